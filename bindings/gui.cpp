// velm.gui: the widget and window bases, their pointer and iterator classes,
// the date record, insets, the justification constants and the log channel.
// The widget kinds, effects, cursor and network clients register in their
// own files on top of these bases.
#include "bindings/bindings.h"
#include "bindings/gui_script.h"

#include "core/log_client.h"
#include "core/settings.h"
#include "gui/base_window.h"
#include "gui/effect.h"
#include "gui/label_widget.h"
#include "gui/window.h"
#include "lua/lua_host.h"

#include <windows.h>

#include <stdexcept>
#include <string>
#include <typeinfo>

namespace velm { namespace gui {

namespace script {
// Merges the given gui declaration under a "velm" namespace and inserts that into the host, so its
// classes are reached as velm.gui.Name; both registration functions end by calling it.
void InsertGuiNamespace(lua::CLua& host, NamespaceDeclaration& gui) {
    host.InsertNamespace(NamespaceDeclaration("velm").Merge(gui));
}
} // namespace script

namespace {

using mluabind::Class;
using mluabind::Function;
using mluabind::NamespaceDeclaration;
typedef misc::Vector<int> IntVec;
typedef CBaseWidget::WidgetIteratorT WidgetIt;
typedef CBaseWidget::ConstWidgetIteratorT ConstWidgetIt;

// ---- CBaseWidget -----------------------------------------------------------------------

void LayChildInFront(CBaseWidget& w, CWidget& child, const CWidget& other) {
    // The engine call takes a non-const pointer for the widget to lay in front of, so the script's
    // const reference is cast back.
    w.LayChildWidgetInFront(&child, const_cast<CWidget*>(&other));
}
// A widget under itself would make the tree a loop that every walk follows for good.
void AddWidget(CBaseWidget& w, const CWidgetPtrT& child) {
    // A null child skips the loop check and goes straight to the engine's AddWidget.
    if (child && w.IsInTreeOf(*child))
        throw std::invalid_argument("CBaseWidget::AddWidget: a widget can't hold itself or a widget that holds it.\n");
    w.AddWidget(child);
}
// The overload for counted pointers; the raw-pointer RemoveWidget is bound straight to the member
// below.
bool RemoveWidgetPtr(CBaseWidget& w, CWidgetPtrT child) { return w.RemoveWidget(child); }
CWidgetPtrT GetWidget(CBaseWidget& w, const std::wstring& id, bool recursive) { return w.GetWidget(id, recursive); }
// Const overload: a script holding the widget as const gets back a const pointer, so the found
// child can't be changed through it.
const CWidgetPtrT GetWidgetConst(const CBaseWidget& w, const std::wstring& id, bool recursive) {
    return w.GetWidget(id, recursive);
}
// The one-argument forms search only the direct children, as if recursive were false.
CWidgetPtrT GetDirectWidget(CBaseWidget& w, const std::wstring& id) { return w.GetWidget(id, false); }
const CWidgetPtrT GetDirectWidgetConst(const CBaseWidget& w, const std::wstring& id) { return w.GetWidget(id, false); }
// Both iterator getters are bound with KeepHolder below.
WidgetIt GetWidgets(CBaseWidget& w) { return w.GetWidgets(); }
ConstWidgetIt GetWidgetsConst(const CBaseWidget& w) { return w.GetWidgets(); }

// Iterators give nil at the end instead of reading past it; the child comes
// as a pointer of the script's own, so it outlives any change to the list.
// An iterator whose widget's children changed since it was taken throws: the
// call is refused with a report.
template <class It>
const CWidgetPtrT* ItGetConst(const It& it) {
    // Each call allocates a fresh counted pointer that Adopt(-1) in the registration hands to the
    // script.
    return it.IsEnd() ? nullptr : new CWidgetPtrT(it.Get());
}
// Non-template form for the mutable iterator only; the const iterator class binds just ItGetConst,
// so scripts can't get a mutable child through it.
CWidgetPtrT* ItGet(WidgetIt& it) { return it.IsEnd() ? nullptr : new CWidgetPtrT(it.Get()); }
template <class It>
void ItNext(It& it) {
    it.Next();
}
template <class It>
bool ItIsEnd(const It& it) {
    return it.IsEnd();
}

// ---- CWidget ---------------------------------------------------------------------------

// Layers travel as unsigned numbers: -1 and 4294967295 are the same layer.
CWidget* NewWidget(const std::wstring& id, unsigned layer, int broadcastMask) {
    // A layer of 4294967295 arrives here as -1 after the cast.
    return new CWidget(id, static_cast<int>(layer), broadcastMask);
}
// The reverse cast, so a layer of -1 reads back in the script as 4294967295.
unsigned GetLayer(const CWidget& w) { return static_cast<unsigned>(w.GetLayer()); }
void SetLayer(CWidget& w, unsigned layer) { w.SetLayer(static_cast<int>(layer)); }
// Without a parent there is nothing to lay it in front in.
void LayInFront(CWidget& w, const CWidget& other) {
    // A parentless widget is left as it is, with no error raised.
    if (w.GetParent()) w.LayInFront(other);
}

// ---- windows ---------------------------------------------------------------------------

CBaseWindow* NewBaseWindow(const std::wstring& id) { return new CBaseWindow(id); }
// A window nothing counts yet is not the script's nor the engine's to run:
// the temporary pointer would delete it when the modal run ends.
int DoModalPtr(CBaseWindow& w, CBaseWindowPtrT window) { return w.DoModal(window); }
// A window with a count of zero would be owned by the temporary CBaseWindowPtrT alone and go when
// the call returns. A null window passes the check and reaches DoModal as an empty pointer.
int DoModalRaw(CBaseWindow& w, CBaseWindow* window) {
    if (window && window->GetRefCount() == 0)
        throw std::invalid_argument("CBaseWindow::DoModal: the window is not held by anything.\n");
    return w.DoModal(CBaseWindowPtrT(window));
}
// The same for child windows: the chain below the window must not lead back to it.
void AddChildWindow(CBaseWindow& w, CBaseWindowPtrT window) {
    // IsInChainOf is asked of the window being added. A null window skips the check and goes to
    // the engine as it is.
    if (window && w.IsInChainOf(*window))
        throw std::invalid_argument(
            "CBaseWindow::AddChildWindow: a window can't hold itself or a window that holds it.\n");
    w.AddChildWindow(window);
}
// Bound as-is, so the script gets the raw parent pointer and no counted one.
CBaseWindow* GetParentWindow(CBaseWindow& w) { return w.GetParentWindow(); }
// Const and non-const overloads share the name GetChildWindow in the registration.
const CBaseWindowPtrT GetChildWindowConst(const CBaseWindow& w) { return w.GetChildWindow(); }
CBaseWindowPtrT GetChildWindow(CBaseWindow& w) { return w.GetChildWindow(); }

CWindow* NewWindowWithBackground(const graphics::CImage& background, const std::wstring& id) {
    // The background image is the first argument here, but the id comes first in every other
    // constructor of this file.
    return new CWindow(background, id);
}

// The handling of the window base, whatever class the window really has.
bool SuperOnChar(CWindow& w, wchar_t c, int modifiers, int keyData, bool broadcast) {
    // Each Super* call runs the window base's own handler, so a script that overrides an event can
    // still pass it on to the default handling.
    return w.BaseOnChar(c, modifiers, keyData, broadcast);
}
bool SuperOnKeyDown(CWindow& w, int key, int modifiers, int keyData, bool broadcast) {
    return w.BaseOnKeyDown(key, modifiers, keyData, broadcast);
}
bool SuperOnKeyUp(CWindow& w, int key, int modifiers, int keyData, bool broadcast) {
    return w.BaseOnKeyUp(key, modifiers, keyData, broadcast);
}
bool SuperOnMouseMove(CWindow& w, const IntVec& point, int modifiers, bool broadcast) {
    return w.BaseOnMouseMove(point, modifiers, broadcast);
}
bool SuperOnMouseUp(CWindow& w, const IntVec& point, CBaseWidget::MouseButtons button, int modifiers, bool broadcast) {
    return w.BaseOnMouseUp(point, button, modifiers, broadcast);
}
bool SuperOnMouseDown(CWindow& w, const IntVec& point, CBaseWidget::MouseButtons button, int modifiers,
                      bool broadcast) {
    return w.BaseOnMouseDown(point, button, modifiers, broadcast);
}
bool SuperOnDoubleClick(CWindow& w, const IntVec& point, int modifiers, bool broadcast) {
    return w.BaseOnDoubleClick(point, modifiers, broadcast);
}
bool SuperOnMouseWheel(CWindow& w, const IntVec& point, int steps, int modifiers, bool broadcast) {
    return w.BaseOnMouseWheel(point, steps, modifiers, broadcast);
}
void SuperOnChildAction(CWindow& w, const std::wstring& action, CWidget* sender) {
    // The qualified call skips virtual dispatch, so it runs CBaseWidget's handler even where a
    // CWindow class overrides OnChildAction.
    w.CBaseWidget::OnChildAction(action, sender);
}

// ---- values ----------------------------------------------------------------------------

SYSTEMTIME* NewTime() {
    SYSTEMTIME* t = new SYSTEMTIME;
    // Zeroed so that every field reads 0 until the script sets it, rather than whatever the heap
    // held.
    ZeroMemory(t, sizeof(*t));
    return t;
}

// Shared by both inset kinds: a default constructor, one taking the four edge values, and a
// read-write property per edge. The template keyword is needed because Class<I> depends on V.
template <class V>
mluabind::impl::CustomClass<Insets<V>>& InsetsClass(const std::string& name) {
    typedef Insets<V> I;
    return Class<I>(name)
        .template AddConstructor<>()
        .template AddConstructor<V, V, V, V>()
        .AddProperty("Left", &I::Left)
        .AddProperty("Right", &I::Right)
        .AddProperty("Top", &I::Top)
        .AddProperty("Bottom", &I::Bottom);
}

} // namespace

void RegisterScriptClasses(lua::CLua& host) {
    typedef CBaseWidget B;
    NamespaceDeclaration gui("gui");

    // GetLog is exposed as a free function of the namespace.
    gui.AddFunction(Function("GetLog", &lua::GetLog));
    // Each justification constant is cast to int, so scripts see plain numbers to combine or
    // compare.
    gui.AddConstant("JustifyLeft", static_cast<int>(JustifyLeft))
        .AddConstant("JustifyCenterH", static_cast<int>(JustifyCenterH))
        .AddConstant("JustifyRight", static_cast<int>(JustifyRight))
        .AddConstant("JustifyTop", static_cast<int>(JustifyTop))
        .AddConstant("JustifyCenterV", static_cast<int>(JustifyCenterV))
        .AddConstant("JustifyBottom", static_cast<int>(JustifyBottom));
    // The float and int forms register as two separate classes with the same members.
    gui.AddClass(InsetsClass<float>("FloatInsets")).AddClass(InsetsClass<int>("IntInsets"));

    // Held by reference so that the constants and methods can be added in steps before the class
    // goes into the namespace.
    auto& base = Class<B>("CBaseWidget");
    // The misc registration makes velm.misc.CRefCountedObj; link to it once it exists.
    if (host.FindClass(std::type_index(typeid(misc::CRefCountedObj)))) base.AddBase<misc::CRefCountedObj>();
    // Overloads of the same name (RemoveWidget, GetWidget, GetWidgets) are told apart by their
    // argument lists and by whether the object is const.
    base.AddConstant("FlagHidden", B::FlagHidden)
        .AddConstant("FlagDisabled", B::FlagDisabled)
        .AddConstant("FlagClipDraw", B::FlagClipDraw)
        .AddConstant("FlagDead", B::FlagDead)
        .AddConstant("FlagDrawFloatRect", B::FlagDrawFloatRect)
        .AddConstant("LeftButton", B::LeftButton)
        .AddConstant("RightButton", B::RightButton)
        .AddConstant("MiddleButton", B::MiddleButton)
        .AddConstant("ShiftPressed", B::ShiftPressed)
        .AddConstant("ControlPressed", B::ControlPressed)
        .AddConstant("AltPressed", B::AltPressed)
        .AddMethod("UpdateLayout", &B::UpdateLayout)
        .AddMethod("UpdateLayoutOffsets", &B::UpdateLayoutOffsets)
        .AddMethod("SetOffset", &B::SetOffset)
        .AddMethod("GetOffset", &B::GetOffset)
        .AddMethod("SetSize", &B::SetSize)
        .AddMethod("GetSize", &B::GetSize)
        .AddMethod("GetPreferredSize", &B::GetPreferredSize)
        .AddMethod("SetInsets", &B::SetInsets)
        .AddMethod("GetInsets", &B::GetInsets)
        .AddMethod("SetRotation", &B::SetRotation)
        .AddMethod("GetRotation", &B::GetRotation)
        .AddMethod("GetPoly", &B::GetPoly)
        .AddMethod("SetColor", &B::SetColor)
        .AddMethod("GetColor", &B::GetColor)
        .AddMethod("SetChildFocused", &B::SetChildFocused)
        .AddMethod("AddWidget", &AddWidget)
        .AddMethod("RemoveWidget", static_cast<bool (B::*)(CWidget*)>(&B::RemoveWidget))
        .AddMethod("RemoveWidget", &RemoveWidgetPtr)
        .AddMethod("RemoveAllWidgets", &B::RemoveAllWidgets)
        .AddMethod("GetWidget", &GetWidget)
        .AddMethod("GetWidget", &GetWidgetConst)
        .AddMethod("GetWidget", &GetDirectWidget)
        .AddMethod("GetWidget", &GetDirectWidgetConst)
        .AddMethod("GetWidgets", &GetWidgets, mluabind::KeepHolder())
        .AddMethod("GetWidgets", &GetWidgetsConst, mluabind::KeepHolder())
        .AddMethod("LayChildWidgetInFront", &LayChildInFront)
        .AddMethod("AddEffect", &B::AddEffect)
        .AddMethod("RemoveAllEffects", &B::RemoveAllEffects)
        .AddMethod("GetId", &B::GetId)
        .AddMethod("GetFlags", &B::GetFlags)
        .AddMethod("AddFlags", &B::AddFlags)
        .AddMethod("RemFlags", &B::RemFlags)
        .AddMethod("SetFlags", &B::SetFlags)
        .AddMethod("AdaptPos", &B::AdaptPos)
        .AddMethod("OnChildAction", &B::OnChildAction)
        .AddMethod("Load", &B::Load);
    // The PtrClass entry lets the class be handed about as a counted pointer under the same name.
    gui.AddClass(base).AddClass(script::PtrClass<B>("CBaseWidget"));

    // A namespace named like the class. It is merged after CBaseWidget is added, so the iterator
    // classes end up in that class's table.
    NamespaceDeclaration baseNested("CBaseWidget");
    // The mutable iterator offers both Get forms. The const one returns a const child even from a
    // mutable iterator.
    baseNested.AddClass(Class<WidgetIt>("WidgetIteratorT")
                            .AddMethod("Get", &ItGetConst<WidgetIt>, mluabind::Adopt(-1))
                            .AddMethod("Get", &ItGet, mluabind::Adopt(-1))
                            .AddMethod("Next", &ItNext<WidgetIt>)
                            .AddMethod("IsEnd", &ItIsEnd<WidgetIt>));
    // The const iterator has no mutable Get, which keeps its children read-only.
    baseNested.AddClass(Class<ConstWidgetIt>("ConstWidgetIteratorT")
                            .AddMethod("Next", &ItNext<ConstWidgetIt>)
                            .AddMethod("Get", &ItGetConst<ConstWidgetIt>, mluabind::Adopt(-1))
                            .AddMethod("IsEnd", &ItIsEnd<ConstWidgetIt>));

    typedef CWidget W;
    // CWidget derives from the base in script as well, and its creator goes through NewWidget for
    // the unsigned layer.
    gui.AddClass(Class<W>("CWidget")
                     .AddBase<B>()
                     .AddCreator(&NewWidget)
                     .AddConstant("BroadcastOnChar", W::BroadcastOnChar)
                     .AddConstant("BroadcastOnKeyDown", W::BroadcastOnKeyDown)
                     .AddConstant("BroadcastOnKeyUp", W::BroadcastOnKeyUp)
                     .AddConstant("BroadcastOnMouseMove", W::BroadcastOnMouseMove)
                     .AddConstant("BroadcastOnMouseDrag", W::BroadcastOnMouseDrag)
                     .AddConstant("BroadcastOnMouseDown", W::BroadcastOnMouseDown)
                     .AddConstant("BroadcastOnMouseUp", W::BroadcastOnMouseUp)
                     .AddConstant("BroadcastOnDoubleClick", W::BroadcastOnDoubleClick)
                     .AddConstant("BroadcastOnMouseWheel", W::BroadcastOnMouseWheel)
                     .AddConstant("AnchorLeft", W::AnchorLeft)
                     .AddConstant("AnchorRight", W::AnchorRight)
                     .AddConstant("AnchorTop", W::AnchorTop)
                     .AddConstant("AnchorBottom", W::AnchorBottom)
                     .AddConstant("LayerTop", W::LayerTop)
                     .AddConstant("LayerAlwaysOnTop", W::LayerAlwaysOnTop)
                     .AddMethod("SetAnchors", &W::SetAnchors)
                     .AddMethod("GetAnchors", &W::GetAnchors)
                     .AddMethod("GetBroadcastMask", &W::GetBroadcastMask)
                     .AddMethod("GetChildrenBroadcastMask", &W::GetChildrenBroadcastMask)
                     .AddMethod("GetLayer", &GetLayer)
                     .AddMethod("IsFocused", &W::IsFocused)
                     .AddMethod("LayInFront", &LayInFront)
                     .AddMethod("SetLayer", &SetLayer)
                     .AddMethod("GetAbsPos", &B::GetAbsPos))
        .AddClass(script::PtrClass<W>("CWidget"));
    // Merged only after CWidget is registered, with the CBaseWidget class already in place to take
    // the iterator classes.
    gui.Merge(baseNested);

    typedef CBaseWindow BW;
    // Both DoModal overloads are bound: one for counted pointers, and one for raw pointers that
    // are checked for a reference first.
    gui.AddClass(Class<BW>("CBaseWindow")
                     .AddBase<B>()
                     .AddCreator(&NewBaseWindow)
                     .AddMethod("DoModal", &DoModalPtr)
                     .AddMethod("DoModal", &DoModalRaw)
                     .AddMethod("EndModal", &BW::EndModal)
                     .AddMethod("AddChildWindow", &AddChildWindow)
                     .AddMethod("RemoveChildWindow", &BW::RemoveChildWindow)
                     .AddMethod("GetAbsPos", &B::GetAbsPos)
                     .AddMethod("GetParentWindow", &GetParentWindow)
                     .AddMethod("GetChildWindow", &GetChildWindowConst)
                     .AddMethod("GetChildWindow", &GetChildWindow))
        .AddClass(script::PtrClass<BW>("CBaseWindow"));

    // Two creators: a default one, and one taking a background image and an id.
    gui.AddClass(Class<CWindow>("CWindow")
                     .AddBase<BW>()
                     .AddCreator(&script::MakeDefault<CWindow>)
                     .AddCreator(&NewWindowWithBackground)
                     .AddMethod("SetCanDrag", &CWindow::SetCanDrag)
                     .AddMethod("IsCanDrag", &CWindow::IsCanDrag)
                     .AddMethod("SuperOnChar", &SuperOnChar)
                     .AddMethod("SuperOnKeyDown", &SuperOnKeyDown)
                     .AddMethod("SuperOnKeyUp", &SuperOnKeyUp)
                     .AddMethod("SuperOnMouseMove", &SuperOnMouseMove)
                     .AddMethod("SuperOnMouseUp", &SuperOnMouseUp)
                     .AddMethod("SuperOnMouseDown", &SuperOnMouseDown)
                     .AddMethod("SuperOnDoubleClick", &SuperOnDoubleClick)
                     .AddMethod("SuperOnMouseWheel", &SuperOnMouseWheel)
                     .AddMethod("SuperOnChildAction", &SuperOnChildAction))
        .AddClass(script::PtrClass<CWindow>("CWindow"));

    // The Windows SYSTEMTIME record, exposed under its own field names, with NewTime as its only
    // creator.
    gui.AddClass(Class<SYSTEMTIME>("Time")
                     .AddCreator(&NewTime)
                     .AddProperty("wMilliseconds", &SYSTEMTIME::wMilliseconds)
                     .AddProperty("wSecond", &SYSTEMTIME::wSecond)
                     .AddProperty("wMinute", &SYSTEMTIME::wMinute)
                     .AddProperty("wHour", &SYSTEMTIME::wHour)
                     .AddProperty("wDay", &SYSTEMTIME::wDay)
                     .AddProperty("wMonth", &SYSTEMTIME::wMonth)
                     .AddProperty("wYear", &SYSTEMTIME::wYear)
                     .AddProperty("wDayOfWeek", &SYSTEMTIME::wDayOfWeek));

    // Runs last, so that all the classes and constants gathered above reach the host together.
    script::InsertGuiNamespace(host, gui);
}

}} // namespace velm::gui
