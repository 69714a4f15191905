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

class GuiBindings : public BindingsCases {
protected:
    void SetUp() override {
        BindingsCases::SetUp();
        using mluabind::Class;
        typedef velm::misc::Vector<float> V;
        typedef velm::misc::Vector<int> IV;
        mluabind::NamespaceDeclaration misc("misc"), graphics("graphics");
        if (!Has<V>())
            misc.AddClass(Class<V>("FloatVector").AddConstructor<float, float>().AddProperty("X", &V::X).AddProperty("Y", &V::Y));
        if (!Has<IV>())
            misc.AddClass(Class<IV>("IntVector").AddConstructor<int, int>().AddProperty("X", &IV::X).AddProperty("Y", &IV::Y));
        if (!Has<velm::misc::Matrix<float>>()) misc.AddClass(Class<velm::misc::Matrix<float>>("FloatMatrix"));
        if (!Has<velm::misc::Poly<4>>()) misc.AddClass(Class<velm::misc::Poly<4>>("Poly4"));
        if (!Has<velm::graphics::Color>())
            graphics.AddClass(Class<velm::graphics::Color>("Color")
                                  .AddConstructor<int, int, int, int>()
                                  .AddProperty("Red", &velm::graphics::Color::Red)
                                  .AddProperty("Alpha", &velm::graphics::Color::Alpha));
        if (!Has<velm::graphics::CImage>()) graphics.AddClass(Class<velm::graphics::CImage>("CImage").AddConstructor<>());
        if (!Has<velm::graphics::CFont>()) graphics.AddClass(Class<velm::graphics::CFont>("CFont"));
        if (!Has<velm::graphics::CRenderer>()) graphics.AddClass(Class<velm::graphics::CRenderer>("CRenderer"));
        host->InsertNamespace(mluabind::NamespaceDeclaration("velm").Merge(misc).Merge(graphics));
    }
    template <class T>
    bool Has() {
        return host->FindClass(std::type_index(typeid(T))) != nullptr;
    }
};

} // namespace bindingstest
