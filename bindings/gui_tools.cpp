// velm.gui's script-defined widget (CLuaWidget) and transformation handles
// (CTransformationWidget). Neither has a pointer class.
#include "bindings/bindings.h"
#include "bindings/gui_script.h"

#include "gui/lua_widget.h"
#include "gui/transformation_widget.h"
#include "lua/lua_host.h"

#include <string>

namespace velm { namespace gui {

namespace {

// Layers come in as unsigned numbers, so -1 and 4294967295 are one layer.
CLuaWidget* NewLuaWidget(const std::wstring& id, unsigned layer, int mask) {
    // Id and mask pass straight through; only the layer needs the cast because it arrives
    // unsigned.
    return new CLuaWidget(id, static_cast<int>(layer), mask);
}

// Only the id is given, so everything else keeps the constructor's defaults.
CTransformationWidget* NewTransformation(const std::wstring& id) { return new CTransformationWidget(id); }

} // namespace

// Registers both tool widgets into one gui declaration and inserts it once at the end.
void RegisterToolWidgetScriptClasses(lua::CLua& host) {
    script::NamespaceDeclaration gui("gui");

    // Script-defined widgets have a single creator taking id, layer and mask. SetOverloadTable and
    // GetOverloadTable give scripts read and write access to the widget's overload table.
    gui.AddClass(mluabind::Class<CLuaWidget>("CLuaWidget")
                     .AddBase<CWidget>()
                     .AddCreator(&NewLuaWidget)
                     .AddMethod("SetLua", &CLuaWidget::SetLua)
                     .AddMethod("SetOverloadTable", &CLuaWidget::SetOverloadTable)
                     .AddMethod("GetOverloadTable", &CLuaWidget::GetOverloadTable));

    typedef CTransformationWidget T;
    // The Flag and Drag values are exposed as class constants so scripts need not hard-code the
    // numbers. There are two creators: one with no arguments (as the widget factory makes it) and
    // one taking only an id.
    gui.AddClass(mluabind::Class<T>("CTransformationWidget")
                     .AddBase<CWidget>()
                     .AddConstant("FlagCanResize", T::FlagCanResize)
                     .AddConstant("FlagCanRotate", T::FlagCanRotate)
                     .AddConstant("FlagCanDistort", T::FlagCanDistort)
                     .AddConstant("FlagMaintainRatio", T::FlagMaintainRatio)
                     .AddConstant("NoDrag", T::NoDrag)
                     .AddConstant("DragResizePoint", T::DragResizePoint)
                     .AddConstant("DragRotatePoint", T::DragRotatePoint)
                     .AddConstant("DragPivotPoint", T::DragPivotPoint)
                     .AddConstant("DragAll", T::DragAll)
                     .AddCreator(&script::MakeDefault<T>)
                     .AddCreator(&NewTransformation)
                     .AddMethod("SetLocation", &T::SetLocation)
                     .AddMethod("GetLocation", &T::GetLocation)
                     .AddMethod("AdaptTransformingLocations", &T::AdaptTransformingLocations)
                     .AddMethod("FitLocation", &T::FitLocation)
                     .AddMethod("SetPivot", &T::SetPivot)
                     .AddMethod("GetPivot", &T::GetPivot)
                     .AddMethod("PivotToCenter", &T::PivotToCenter)
                     .AddMethod("SetTransformFlags", &T::SetTransformFlags)
                     .AddMethod("GetTransformFlags", &T::GetTransformFlags)
                     .AddMethod("BeginMoving", &T::BeginMoving)
                     .AddMethod("EndMoving", &T::EndMoving)
                     .AddMethod("Move", &T::Move)
                     .AddMethod("ResetTransformingLocations", &T::ResetTransformingLocations)
                     .AddMethod("AddTransformingLocation", &T::AddTransformingLocation)
                     .AddMethod("GetFirstTransformingLocation", &T::GetFirstTransformingLocation)
                     .AddMethod("GetNextTransformingLocation", &T::GetNextTransformingLocation)
                     .AddMethod("GetDragType", &T::GetDragType));

    // Inserts the finished declaration under velm once both classes are complete.
    script::InsertGuiNamespace(host, gui);
}

}} // namespace velm::gui
