// velm.gui's timed effects and the mouse cursor.
#include "bindings/bindings.h"
#include "bindings/gui_script.h"

#include "core/timer.h"
#include "gui/cursor.h"
#include "gui/effect.h"
#include "lua/lua_host.h"

namespace velm { namespace gui {

namespace {

using mluabind::Class;
using mluabind::Function;

// Creator that scripts reach as the CPositionChangeEffect constructor. Target, duration, delay and
// timer pass to the constructor unchanged and in the same order, and the effect is allocated with
// new here.
CPositionChangeEffect* NewPositionEffect(const misc::Vector<float>& target, float duration, float delay,
                                         core::CTimer* timer) {
    return new CPositionChangeEffect(target, duration, delay, timer);
}
// Same shape as NewPositionEffect, except the target is a colour. It is taken by const reference,
// so the constructor receives the script's Color object itself.
CColorChangeEffect* NewColorEffect(const graphics::Color& target, float duration, float delay, core::CTimer* timer) {
    return new CColorChangeEffect(target, duration, delay, timer);
}

// The kind is read through a non-const method: a read-only cursor has none.
int GetCursorKind(CCursor& c) { return c.GetCursor(); }
// The kind is a plain int with no range check here; any limit on accepted kinds is up to
// CCursor::SetCursor.
void SetCursorKind(CCursor& c, int kind) { c.SetCursor(kind); }
// Returns the position by value, so a script holds a snapshot that does not follow later mouse
// moves.
misc::Vector<int> GetCursorPosition(const CCursor& c) { return c.GetPosition(); }
// Dereferences the singleton so scripts get a reference rather than a pointer. This needs
// CCursor::Instance() to be non-null whenever a script calls Instance.
CCursor& CursorInstance() { return *CCursor::Instance(); }

} // namespace

// Adds CEffect first, then the two effects that name it with AddBase, then the cursor, and inserts
// everything in one call at the end.
void RegisterEffectScriptClasses(lua::CLua& host) {
    script::NamespaceDeclaration gui("gui");

    // Effects are counted like widgets but show no base to scripts.
    gui.AddClass(Class<CEffect>("CEffect")
                     .AddCreator(&script::MakeDefault<CEffect>)
                     .AddMethod("InitWidget", &CEffect::InitWidget)
                     .AddMethod("UpdateWidget", &CEffect::UpdateWidget)
                     .AddMethod("SetDead", &CEffect::SetDead)
                     .AddMethod("IsDead", &CEffect::IsDead))
        .AddClass(script::PtrClass<CEffect>("CEffect"));
    // Declaring CEffect as base lets scripts call SetDead and IsDead on a position effect.
    // InitWidget and UpdateWidget are bound again with this class's own member pointers.
    gui.AddClass(Class<CPositionChangeEffect>("CPositionChangeEffect")
                     .AddBase<CEffect>()
                     .AddCreator(&NewPositionEffect)
                     .AddMethod("InitWidget", &CPositionChangeEffect::InitWidget)
                     .AddMethod("UpdateWidget", &CPositionChangeEffect::UpdateWidget))
        .AddClass(script::PtrClass<CPositionChangeEffect>("CPositionChangeEffect"));
    gui.AddClass(Class<CColorChangeEffect>("CColorChangeEffect")
                     .AddBase<CEffect>()
                     .AddCreator(&NewColorEffect)
                     .AddMethod("InitWidget", &CColorChangeEffect::InitWidget)
                     .AddMethod("UpdateWidget", &CColorChangeEffect::UpdateWidget))
        .AddClass(script::PtrClass<CColorChangeEffect>("CColorChangeEffect"));

    // CCursor gets no creator and no pointer class, so scripts reach it only through Instance.
    // SetCursor, GetCursor and GetPosition go through the wrappers above, not member pointers.
    gui.AddClass(Class<CCursor>("CCursor")
                     .AddMethod("SetCursor", &SetCursorKind)
                     .AddMethod("GetCursor", &GetCursorKind)
                     .AddMethod("IsCustomCursorsEnabled", &CCursor::IsCustomCursorsEnabled)
                     .AddMethod("EnableCustomCursors", &CCursor::EnableCustomCursors)
                     .AddMethod("GetPosition", &GetCursorPosition));
    // Instance is declared in its own namespace, which is merged into gui so it is inserted
    // together with the classes.
    script::NamespaceDeclaration cursor("g_Cursor");
    cursor.AddFunction(Function("Instance", &CursorInstance));
    gui.Merge(cursor);

    script::InsertGuiNamespace(host, gui);
}

}} // namespace velm::gui
