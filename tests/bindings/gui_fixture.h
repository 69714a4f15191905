#pragma once
// velm.gui tests: the engine registrations plus stand-ins for the geometry and
// graphics classes of tables not in the engine yet (same names, so manifests
// and scripts read as they will).
#include "bindings_fixture.h"

#include <typeindex>

#include "graphics/font.h"
#include "graphics/image.h"
#include "graphics/renderer.h"
#include "misc/geometry.h"

namespace bindingstest {

template <class T>
bool HasClass(mluabind::CHost& host) {
    return host.FindClass(std::type_index(typeid(T))) != nullptr;
}

// Stand-ins, same names, for the geometry and graphics classes that no table
// of the engine registers yet.
inline void AddStandIns(mluabind::CHost& host) {
    using mluabind::Class;
    typedef velm::misc::Vector<float> V;
    typedef velm::misc::Vector<int> IV;
    mluabind::NamespaceDeclaration misc("misc"), graphics("graphics");
    if (!HasClass<V>(host))
        misc.AddClass(Class<V>("FloatVector").AddConstructor<float, float>().AddProperty("X", &V::X).AddProperty("Y", &V::Y));
    if (!HasClass<IV>(host))
        misc.AddClass(Class<IV>("IntVector").AddConstructor<int, int>().AddProperty("X", &IV::X).AddProperty("Y", &IV::Y));
    if (!HasClass<velm::misc::Matrix<float>>(host)) misc.AddClass(Class<velm::misc::Matrix<float>>("FloatMatrix"));
    typedef velm::misc::Poly<4> P;
    typedef velm::misc::Location L;
    if (!HasClass<P>(host))
        misc.AddClass(Class<P>("Poly4").AddConstructor<>().AddMethod("Point", static_cast<V& (P::*)(int)>(&P::Point)));
    if (!HasClass<L>(host))
        misc.AddClass(Class<L>("Location")
                          .AddConstructor<>()
                          .AddConstructor<const L&>()
                          .AddProperty("Pos", &L::Pos)
                          .AddProperty("Contour", &L::Contour)
                          .AddProperty("Angle", &L::Angle));
    if (!HasClass<velm::graphics::Color>(host))
        graphics.AddClass(Class<velm::graphics::Color>("Color")
                              .AddConstructor<int, int, int, int>()
                              .AddProperty("Red", &velm::graphics::Color::Red)
                              .AddProperty("Alpha", &velm::graphics::Color::Alpha));
    if (!HasClass<velm::graphics::CImage>(host)) graphics.AddClass(Class<velm::graphics::CImage>("CImage").AddConstructor<>());
    if (!HasClass<velm::graphics::CFont>(host)) graphics.AddClass(Class<velm::graphics::CFont>("CFont"));
    if (!HasClass<velm::graphics::CRenderer>(host)) graphics.AddClass(Class<velm::graphics::CRenderer>("CRenderer"));
    host.InsertNamespace(mluabind::NamespaceDeclaration("velm").Merge(misc).Merge(graphics));
}

class GuiBindings : public BindingsCases {
protected:
    void SetUp() override {
        BindingsCases::SetUp();
        AddStandIns(*host);
    }
};

} // namespace bindingstest
