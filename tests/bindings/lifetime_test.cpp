// Lifetimes across the binding: what a script holds stays safe to use after
// the engine or the script let go of it elsewhere. Each case did harm before
// (freed memory read, a double destroy, a divide fault) and now either works
// or is refused with a report.
#include "gui_fixture.h"

#include <string>

#include "core/timer.h"
#include "graphics/particle_system.h"
#include "gui/effect.h"
#include "gui/lua_widget.h"
#include "gui/tree_widget.h"
#include "gui/window.h"

namespace bindingstest {
namespace {

// An empty subclass, so these cases run with the script-window fixture (win, window, T) under
// their own suite name.
class Lifetimes : public ScriptWindowCases {};

// A script prefix that binds tm to the application's time manager for the timer cases.
const std::string kTm = "local tm = velm.core.g_Application.GetTimeManager() ";
// The texts below are the exact reports the bindings give for a refused cycle, or for an iterator
// used after its container or child list changed.
const std::string kCycle = "CSettingsGroup::AddChild: a group can't hold itself or a group that holds it.";
const std::string kWidgetLoop = "CBaseWidget::AddWidget: a widget can't hold itself or a widget that holds it.";
const std::string kWindowLoop = "CBaseWindow::AddChildWindow: a window can't hold itself or a window that holds it.";
const std::string kChanged = "iterator: its container changed since the iterator was taken.";
const std::string kChildren = "iterator: its widget's child list changed since the iterator was taken.";

// A settings group stays alive as long as a script reference, a pointer or a tree holds it,
// including when AddChild refuses it.
TEST_F(Lifetimes, SettingsGroupsLiveWhileTheScriptHoldsThem) {
    // In the self-child case, g.AddAttribute = nil writes an unknown symbol and gives the second
    // report; EnumChildren('') returns 0, so nothing was added. In the two-group case, a keeps b
    // (a reads 1 child, b reads 0), and the refused reverse link leaves no cycle. The two
    // collections in each case run the finalizers, which must leave the held groups readable.
    Check({
        // The refused call's temporary pointer was the group's only owner.
        {"a group refused as its own child",
         "local g = velm.core.CSettingsGroup('g') g.AddChild(g, '') collectgarbage() collectgarbage() "
         "g.AddAttribute = nil r = g.GetId().c_str() .. g.EnumChildren('')",
         "g0", {kCycle, "MetaOperatorIndex: error - unknown symbol AddAttribute."}},
        {"two groups refused as each other's child",
         "local a, b = velm.core.CSettingsGroup('a'), velm.core.CSettingsGroup('b') a.AddChild(b, '') "
         "b.AddChild(a, '') collectgarbage() collectgarbage() "
         "r = a.GetId().c_str() .. a.EnumChildren('') .. b.EnumChildren('') .. a.GetFirstChild().GetId().c_str()",
         "a10b", {kCycle}},
        {"a child outlives its tree",
         "local t = velm.core.CSettingsGroup('t') t.AddChild(velm.core.CSettingsGroup('c'), '') "
         "local c = t.GetFirstChild() t = nil collectgarbage() collectgarbage() r = c.GetId().c_str()",
         "c", {}},
        {"a removed child lives on while held",
         "local t = velm.core.CSettingsGroup('t') t.AddChild(velm.core.CSettingsGroup('c'), '') "
         "local c = t.GetChildRef('c', false) t.RemoveChild(c) collectgarbage() collectgarbage() "
         "r = c.GetId().c_str() .. t.EnumChildren('')",
         "c0", {}},
        {"the group a pointer gives outlives the pointer",
         "local g = velm.core.SettingsGroupPtrT(velm.core.CSettingsGroup('g')).get() collectgarbage() collectgarbage() "
         "r = g.GetId().c_str()",
         "g", {}},
        {"a pointer shares the group a tree holds",
         "local t = velm.core.CSettingsGroup('t') local p = velm.core.SettingsGroupPtrT(velm.core.CSettingsGroup('c')) "
         "t.AddChild(p, '') t = nil collectgarbage() collectgarbage() r = p.get().GetId().c_str()",
         "c", {}},
    });
}

// Timers handed to particle systems, wrappers and effects are checked before each use, and are
// destroyed exactly once, even when the script destroyed them first.
TEST_F(Lifetimes, TimersHandedToEngineObjectsAreCheckedBeforeUse) {
    velm::core::CTimeManager& manager = app->GetTimeManager();
    // The live timer count before the cases; every timer a case attached must be gone afterward.
    const size_t base = manager.GetTimerCount();
    // tostring(tm.GetTimer(id)) reading "nil" shows each timer was destroyed. In the effect case,
    // a runs on a destroyed timer and b's parent timer is destroyed before UpdateWidget. Neither
    // moves the widget, so its X offset stays 0.
    Check({
        {"a particle system whose timer the script destroyed",
         kTm + "local t = tm.AttachTimer('p1', nil) local p = velm.graphics.CParticleSystem(t) t.Destroy() "
               "p.Update() p.Reset() local copy = velm.graphics.CParticleSystem(p) p = nil copy = nil "
               "collectgarbage() collectgarbage() r = tostring(tm.GetTimer('p1'))",
         "nil", {}},
        {"two systems on one timer destroy it once",
         kTm + "local t = tm.AttachTimer('p2', nil) do local a = velm.graphics.CParticleSystem(t) "
               "local b = velm.graphics.CParticleSystem(t) end collectgarbage() collectgarbage() "
               "r = tostring(tm.GetTimer('p2'))",
         "nil", {}},
        {"a wrapper beside a system",
         kTm + "local t = tm.AttachTimer('p3', nil) do local w = velm.core.CTimerWrapper(t) "
               "local p = velm.graphics.CParticleSystem(t) end collectgarbage() collectgarbage() "
               "r = tostring(tm.GetTimer('p3'))",
         "nil", {}},
        {"an effect made on a destroyed timer, and one whose parent goes",
         kTm + "local gone = tm.AttachTimer('e1', nil) gone.Destroy() local v = velm.misc.FloatVector(5, 5) "
               "local w = velm.gui.CWidget('w', 0, 0) local a = velm.gui.CPositionChangeEffect(v, 10, 0, gone) "
               "local parent = tm.AttachTimer('e2', nil) local b = velm.gui.CPositionChangeEffect(v, 10, 0, parent) "
               "a.InitWidget(w) b.InitWidget(w) parent.Destroy() a.UpdateWidget(w) b.UpdateWidget(w) "
               "r = w.GetOffset().X",
         "0", {}},
    });
    // The count matches the start, so no case leaked a timer. A second destroy of a shared timer
    // would be a double free rather than a count change.
    EXPECT_EQ(manager.GetTimerCount(), base);
}

// A timer's subtree goes with it; what the script still holds of it answers
// as gone instead of reaching freed timers.
TEST_F(Lifetimes, TimersEndedWithTheirParentAnswerAsGone) {
    // The cases below destroy a parent timer and then use what the script still holds of its
    // children and grandchildren.
    velm::core::CTimeManager& manager = app->GetTimeManager();
    const size_t base = manager.GetTimerCount();
    // The trailing newline is part of the report text as the fixture collects it.
    const std::string gone = "velm.core.CTimer: the engine object this refers to is gone.\n";
    // In case one, k was read as a bound GetK method before p.Destroy, so the later call returns
    // nil and reports. AttachTimer given the gone grandchild g as parent finds no matching
    // overload. In case two, c.Destroy and constructing a wrapper on c give a gone report and a
    // failed constructor match. A new timer may still reuse the id 'tc'. In case three, the timer
    // a wrapper held is destroyed when the wrapper is collected.
    Check({
        {"children after their parent's Destroy",
         kTm + "local p = tm.AttachTimer('tp', nil) local c = p.AttachTimer('tc') local g = c.AttachTimer('') "
               "local k = g.GetK k() k() p.Destroy() local x = k() "
               "r = tostring(c.SetK) .. tostring(x) .. tostring(tm.GetTimer('tc')) .. tostring((tm.AttachTimer('tx', g))) "
               ".. tostring(p.GetId)",
         "nilnilnilnilnil", {gone, gone, "Can't match method to call 'velm.core.CTimeManager.AttachTimer'", gone}},
        {"a child after the manager removed its parent",
         kTm + "local p = tm.AttachTimer('tp', nil) local c = p.AttachTimer('tc') tm.RemoveTimer(p) "
               "local again = tm.AttachTimer('tc', nil) again.Destroy() "
               "r = tostring(c.Destroy) .. tostring((velm.core.CTimerWrapper(c))) .. tostring(again ~= nil)",
         "nilniltrue", {gone, "Can't match constructor to create velm.core.CTimerWrapper"}},
        {"the timer of a collected wrapper",
         kTm + "local w = velm.core.CTimerWrapper(tm.AttachTimer('tw', nil)) local t = w.Get() w = nil "
               "collectgarbage() collectgarbage() r = tostring(t.GetTime) .. tostring(tm.GetTimer('tw'))",
         "nilnil", {gone}},
    });
    // Every timer and subtree created in the cases is gone again.
    EXPECT_EQ(manager.GetTimerCount(), base);
}

// getmetatable(o).__gc(o) frees the object once; everything the script took
// from it (views, member and element references, iterators) then answers as
// gone rather than reaching the freed object.
TEST_F(Lifetimes, FinalizersCalledByHand) {
    // Calls the finalizer directly, the way a script could. Case one calls it twice on l to show a
    // second call does nothing.
    const std::string gc = "local function gc(o) getmetatable(o).__gc(o) end ";
    // Builds the report text for a given class name.
    auto gone = [](const std::string& cls) { return cls + ": the engine object this refers to is gone.\n"; };
    const std::string resolution = gone("velm.graphics.CRenderer.Resolution");
    const std::string iterator = gone("velm.graphics.CRenderer.ResolutionsT.iterator");
    // Every access after the finalizer reads nil and adds one gone report, in order. In case one,
    // these come from the view, the position and l.Pos. In case two, they come from element
    // references, the inc closure and it.value. The counts of reports match the accesses made.
    Check({
        {"a location, its view and its position",
         gc + "local l = velm.misc.Location() local v = __cast(l, 'velm.misc.Location') local p = l.Pos gc(l) gc(l) "
              "v.Angle = 1 p.X = 5 r = tostring(v.Angle) .. tostring(p.X) .. tostring(l.Pos)",
         "nilnilnil", {gone("velm.misc.Location"), gone("velm.misc.FloatVector"), gone("velm.misc.Location"),
                       gone("velm.misc.FloatVector"), gone("velm.misc.Location")}},
        {"elements and iterators of a list",
         gc + "local l = velm.graphics.CRenderer.ResolutionsT(3) local f = l.front() local it = l.begin() "
              "local e, inc = it.value, it.inc gc(l) f.Width = 7 e.Width = 8 inc() "
              "r = tostring(f.Width) .. tostring(e.Width) .. tostring(it.value)",
         "nilnilnil", {resolution, resolution, iterator, resolution, resolution, iterator}},
    });
}

// A timer created at the freed address of an older one must not be taken for it by the objects
// that held the older one.
TEST_F(Lifetimes, ATimerMadeWhereAGoneOneWasIsNotTakenForIt) {
    using velm::core::CTimeManager;
    using velm::core::CTimer;
    CTimeManager& manager = app->GetTimeManager();
    const size_t base = manager.GetTimerCount();
    // Timers that TimerAtAddress created at a freed address are collected here, so the test itself
    // removes them at the end.
    std::vector<CTimer*> spares;
    // Counts the blocks in which the heap actually handed the freed address out again; only those
    // blocks check anything.
    int reused = 0;
    {
        CTimer* given = manager.AttachTimer(L"", nullptr);
        velm::graphics::CParticleSystem system(given);
        // The timer is removed behind the system's back while the system still holds its address.
        manager.RemoveTimer(given);
        // TimerAtAddress is given the freed address and the spares list; a non-null result is a
        // live timer sitting at that same address.
        if (CTimer* other = testsupport::TimerAtAddress(manager, given, spares)) {
            ++reused;
            // The system must answer that it has no timer, even though a timer now lives at the
            // address it stored.
            EXPECT_EQ(system.GetTimer(), nullptr);
            system.SetTimer(other);  // the same address, now the new timer: taken as given
            EXPECT_EQ(system.GetTimer(), other);
        }
    }
    {
        // An effect given only a parent makes a timer of its own under the manager's root.
        velm::gui::CPositionChangeEffect effect(velm::misc::Vector<float>(1, 1), 10, 0, manager.GetRoot());
        CTimer* own = effect.GetTimer();
        ASSERT_NE(own, nullptr);
        // Destroys the effect's own timer directly, without the effect knowing.
        CTimeManager::DestroyLiveTimer(own);
        if (CTimer* other = testsupport::TimerAtAddress(manager, own, spares)) {
            ++reused;
            EXPECT_EQ(effect.GetTimer(), nullptr);
            // Kept so the final loop can check that destroying the effect at block end left this
            // new timer alive.
            spares.push_back(other);
        }
    }
    {
        CTimer* given = manager.AttachTimer(L"", nullptr);
        velm::graphics::CParticleSystem system(given);
        // A wrapper and a particle system both hold the same timer.
        velm::core::CTimerWrapper wrapper(given);
        manager.RemoveTimer(given);
        if (CTimer* other = testsupport::TimerAtAddress(manager, given, spares)) {
            ++reused;
            // The wrapper reports no live timer, rather than the new timer that reused the
            // address.
            EXPECT_EQ(wrapper.GetLive(), nullptr);
            spares.push_back(other);
        }
    }
    // Neither the system, the effect nor the wrapper destroyed a timer made
    // after theirs went.
    for (CTimer* t : spares) EXPECT_TRUE(CTimeManager::IsLiveTimer(t));
    // The test removes the spares itself, bringing the count back to base.
    for (CTimer* t : spares) manager.RemoveTimer(t);
    EXPECT_EQ(manager.GetTimerCount(), base);
    // Skipping marks a run where none of the address checks could happen, rather than passing
    // silently.
    if (reused == 0) GTEST_SKIP() << "the heap never gave a timer's address out again";
}

// A lua widget whose named host is collected drops it, and any references the script kept to that
// host answer as gone.
TEST_F(Lifetimes, ALuaWidgetWhoseHostWasCollected) {
    // The host "side" lives only in the global side. found keeps a second reference to it, and
    // getId keeps a method value bound to it.
    ASSERT_TRUE(Run("side = velm.lua.CLua('side', false) side.Run('T = {} function T.DoUpdate(w) return true end') "
                    "local lw = velm.gui.CLuaWidget('lw', 0, 0) lw.SetLua('side') lw.SetOverloadTable('T') "
                    "win.AddWidget(lw) found = velm.lua.CLua.GetLua('side') getId = found.GetId"));
    velm::gui::CWidgetPtrT lw = window->GetWidget(L"lw", false);
    ASSERT_TRUE(lw);
    auto* luaWidget = dynamic_cast<velm::gui::CLuaWidget*>(lw.get());
    ASSERT_NE(luaWidget, nullptr);
    // Scripting is active while the widget has a host.
    EXPECT_TRUE(luaWidget->IsScriptingActive());
    // Clearing the only strong global and collecting twice lets the host be finalized.
    ASSERT_TRUE(Run("side = nil collectgarbage() collectgarbage()"));
    // The widget no longer points at the freed host.
    EXPECT_EQ(luaWidget->GetLua(), nullptr);
    EXPECT_FALSE(luaWidget->IsScriptingActive());
    // A frame runs with no host behind the widget.
    window->Update();
    // The host found by name answers as gone.
    size_t before = ReportCount();
    EXPECT_TRUE(Run("r = tostring(found.GetId)"));
    EXPECT_EQ(Global("r"), "nil");
    std::vector<std::string> reports = Reports();
    // Exactly one new report, from reading a member of the gone host.
    ASSERT_EQ(reports.size(), before + 1);
    EXPECT_EQ(reports.back(), "velm.lua.CLua: the engine object this refers to is gone.\n");
    // So does a method value read while it was alive.
    EXPECT_TRUE(Run("r = tostring((getId()))"));
    EXPECT_EQ(Global("r"), "nil");
    reports = Reports();
    ASSERT_EQ(reports.size(), before + 2);
    EXPECT_EQ(reports.back(), "velm.lua.CLua: the engine object this refers to is gone.\n");
}

// A window loaded from XML that names a script-made host keeps working, without reports, after
// that host is collected.
TEST_F(Lifetimes, AWindowOutlivesTheScriptMadeHostItNames) {
    testsupport::TempDir dir;
    const std::wstring path = dir.File(L"probe.xml");
    // The lua attribute names the host the window binds to, and lua_overload_table names the table
    // holding its handlers.
    ASSERT_TRUE(testsupport::WriteBytes(path, "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                                              "<window id=\"probe\" lua=\"probe_host\" lua_overload_table=\"ProbeT\"/>"));
    // The path is handed to the script as the global probeFile through the Lua C API, so no
    // quoting of the path is needed.
    lua_pushstring(host->GetState(), Narrow(path).c_str());
    lua_setglobal(host->GetState(), "probeFile");
    // The probe host is created before the window loads, so the load can find it by its id. The
    // button is 50 by 20 at the window's origin, so the point (5, 5) lies on it.
    ASSERT_TRUE(Run("h = velm.lua.CLua('probe_host', false) "
                    "h.Run('ProbeT = {} function ProbeT.OnChildAction() end function ProbeT.OnKeyDown() end "
                    "function ProbeT.OnMouseDown() end function ProbeT.DoUpdate() end') "
                    "local s = velm.core.CSettings() s.LoadXml(probeFile) "
                    "probe = velm.gui.CWindow() probe.Load(s.GetFirstChild(), velm.core.CSettingsGroup('')) "
                    "probe.SetSize(200, 100) button = velm.gui.CButtonWidget(velm.graphics.CImage(nil), nil, 'b', 0, 0) "
                    "button.SetSize(50, 20) probe.AddWidget(button) win.AddChildWindow(probe)"));
    auto* probe = dynamic_cast<velm::gui::CWindow*>(window->GetChildWindow().get());
    ASSERT_NE(probe, nullptr);
    // Loading bound the window to the probe host.
    ASSERT_NE(probe->GetLua(), nullptr);
    const size_t before = ReportCount();
    // After the host is collected, the window's action handler and the button press are called;
    // both must work without the host.
    ASSERT_TRUE(Run("h = nil collectgarbage() collectgarbage() probe.OnChildAction('b', nil) button.OnButtonPressed() "
                    "r = tostring(velm.lua.CLua.GetLua('probe_host'))"));
    EXPECT_EQ(Global("r"), "nil");
    // The window dropped its pointer to the collected host.
    EXPECT_EQ(probe->GetLua(), nullptr);
    // Keys, presses and frames reach the window as they reach one without a host.
    EXPECT_FALSE(probe->OnKeyDown(65, 0, 0, false));
    const velm::misc::Vector<int> onButton(5, 5);
    // A press at (5, 5) lands on the button, so it is handled.
    EXPECT_TRUE(probe->OnMouseDown(onButton, velm::gui::CBaseWidget::LeftButton, 0, false));
    probe->OnMouseUp(onButton, velm::gui::CBaseWidget::LeftButton, 0, false);
    probe->Update();
    // None of these calls may report. On failure, the last report is shown.
    EXPECT_EQ(ReportCount(), before) << Reports().back();
    // Drops the script's references to the window and button.
    EXPECT_TRUE(Run("probe, button = nil"));
}

// Adding a widget, settings group or window that would close a loop is refused with a report, and
// the trees stay walkable.
TEST_F(Lifetimes, TreesRefuseToBecomeLoops) {
    // Counts a widget's children by walking its iterator until IsEnd.
    const std::string count = "local function count(w) local n, it = 0, w.GetWidgets() "
                              "while not it.IsEnd() do n = n + 1 it.Next() end return n end ";
    // In the self-child case, a keeps 0 children, a search under it finds nothing, and its
    // absolute X is 0. In the two-widget case, a holds b, while b's attempt to hold a is refused.
    // In the settings case, gp's group ends with no children (0), and p's copy holds one child
    // (1). In the window case, there are two refusals: first a.AddChildWindow(b), which would
    // close a to b to c to a, then a.AddChildWindow(a). Together they leave a with no child
    // window.
    Check({
        {"a widget as its own child",
         count + "local a = velm.gui.CWidget('a', 0, 0) a.AddWidget(a) "
                 "r = count(a) .. tostring(a.GetWidget('x', true).get()) .. a.GetAbsPos(false).X",
         "0nil0", {kWidgetLoop}},
        {"two widgets as each other's child",
         count + "local a, b = velm.gui.CWidget('a', 0, 0), velm.gui.CWidget('b', 0, 0) a.AddWidget(b) b.AddWidget(a) "
                 "r = count(a) .. count(b) .. a.GetChildrenBroadcastMask()",
         "100", {kWidgetLoop}},
        {"a widget under one held by a second parent as well",
         count + "local a, b, c = velm.gui.CWidget('a', 0, 0), velm.gui.CWidget('b', 0, 0), velm.gui.CWidget('c', 0, 0) "
                 "a.AddWidget(b) c.AddWidget(b) b.AddWidget(a) r = count(b) .. tostring(b.GetWidget('x', true).get())",
         "0nil", {kWidgetLoop}},
        {"a settings group given its first parent after a second one took it",
         "local p, q = velm.core.CSettingsGroup('p'), velm.core.CSettingsGroup('q') "
         "local gp = velm.core.SettingsGroupPtrT(velm.core.CSettingsGroup('g')) local g = gp.get() "
         "p.AddChild(gp, '') q.AddChild(gp, '') g.AddChild(p, '') local copy = velm.core.CSettingsGroup('') p.CopyTo(copy) "
         "r = tostring(p.GetChildRef('x', true)) .. tostring(p.GetChildByAttributeRef('x', 'id', 'y', true)) .. "
         "g.EnumChildren('') .. copy.EnumChildren('')",
         "nilnil01", {kCycle}},
        {"a child window chain closed through an earlier holder",
         "local a, b, c = velm.gui.CBaseWindow('a'), velm.gui.CBaseWindow('b'), velm.gui.CBaseWindow('c') "
         "b.AddChildWindow(c) c.AddChildWindow(a) win.AddChildWindow(a) a.AddChildWindow(b) a.AddChildWindow(a) "
         "r = tostring(a.GetChildWindow().get()) .. a.GetAbsPos(true).X",
         "nil0", {kWindowLoop, kWindowLoop}},
    });
    // The frame after the refusals runs.
    EXPECT_TRUE(Run("function T.DoUpdate() end"));
    // A frame runs after all the refusals without looping.
    window->Update();
    // Detaches whatever child window the cases left on win.
    EXPECT_TRUE(Run("win.RemoveChildWindow()"));
}

// A child moved from one parent to another inside a handler stays with its new parent across
// frames.
TEST_F(Lifetimes, AWidgetMovedToAnotherParentInAHandlerStays) {
    // The handler moves m from p1 to p2 for any action except 'back', which moves it back.
    ASSERT_TRUE(Run("function T.DoUpdate() end "
                    "p1, p2 = velm.gui.CWidget('p1', 0, 0), velm.gui.CWidget('p2', 0, 0) win.AddWidget(p1) "
                    "win.AddWidget(p2) p1.AddWidget(velm.gui.CWidget('m', 0, 0)) "
                    "function T.OnChildAction(w, action) local from, to = p1, p2 "
                    "if action.c_str() == 'back' then from, to = p2, p1 end "
                    "local m = from.GetWidget('m', false) from.RemoveWidget(m) to.AddWidget(m) end "
                    "win.OnChildAction('go', nil)"));
    // The handler's removal and addition are applied across these frames.
    window->Update();
    window->Update();
    EXPECT_TRUE(Run("r = p2.GetWidget('m', false).get().GetId().c_str() .. tostring(p1.GetWidget('m', false).get())"));
    EXPECT_EQ(Global("r"), "mnil");
    // And back again, twice in one frame.
    EXPECT_TRUE(Run("win.OnChildAction('back', nil) win.OnChildAction('go', nil) win.OnChildAction('back', nil)"));
    window->Update();
    EXPECT_TRUE(Run("local m = p1.GetWidget('m', false).get() "
                    "r = m.GetId().c_str() .. m.GetFlags() .. tostring(p2.GetWidget('m', false).get()) p1, p2 = nil"));
    // m sits under p1 with flags 0 and is absent from p2.
    EXPECT_EQ(Global("r"), "m0nil");
    // The moves must not report. On failure, the last report is shown.
    EXPECT_EQ(ReportCount(), 0u) << (ReportCount() ? Reports().back() : "");
}

TEST_F(Lifetimes, IntegerVectorsAndRectanglesWrapInsteadOfTrapping) {
    // Overflow wraps modulo 2^32, as these numbers show. -2147483648 / -1 gives -2147483648, and
    // division by zero is refused. m + m gives -2^32 for X, which wraps to 0, and 4294967294 for
    // Y, which wraps to -2. m * 3 gives 2147483648 for X, which wraps to -2147483648, and
    // 2147483645 for Y. 65536^2 * 2 = 2^33, so ModSqr and Dot are 0. 46341^2 = 2147488281, which
    // wraps to -2147479015. Float inputs beyond the int range saturate instead. A rect width from
    // -2^31 to 2^31 - 1 is 4294967295, which wraps to -1.
    Check({
        {"the one quotient that does not fit", "r = (velm.misc.IntVector(-2147483648, 6) / -1).X", "-2147483648", {}},
        {"and inside pcall",
         "local ok, v = pcall(function() return velm.misc.IntVector(-2147483648, 0) / -1 end) r = tostring(ok) .. v.Y",
         "true0", {}},
        {"division by zero is refused", "r = tostring(velm.misc.IntVector(1, 1) / 0)", "nil",
         {"IntVector: division by zero."}},
        {"negation, sums, products",
         "local m = velm.misc.IntVector(-2147483648, 2147483647) local n = -m local s = m + m local p = m * 3 "
         "local d = m - velm.misc.IntVector(1, -1) "
         "r = n.X .. ',' .. n.Y .. ',' .. s.X .. ',' .. s.Y .. ',' .. p.X .. ',' .. p.Y .. ',' .. d.X .. ',' .. d.Y",
         "-2147483648,-2147483647,0,-2,-2147483648,2147483645,2147483647,-2147483648", {}},
        {"squares and dot products",
         "local v = velm.misc.IntVector(65536, 65536) r = v.ModSqr() .. ',' .. v.Dot(v) .. ',' .. "
         "velm.misc.IntVector(46341, 0).ModSqr()",
         "0,0,-2147479015", {}},
        {"huge floats saturate",
         "local v = velm.misc.IntVector(velm.misc.FloatVector(1e30, -1e30)) "
         "local s = velm.misc.IntVector(2147483647, 0) + velm.misc.FloatVector(1e10, 0) r = v.X .. ',' .. v.Y .. ',' .. s.X",
         "2147483647,-2147483648,2147483647", {}},
        {"rectangles near the edge of int",
         "local a = velm.misc.IntRect(2147483640, 0, 100, 10) local b = velm.misc.IntRect(2147483645, 0, 100, 10) "
         "r = tostring(a.IsContains(2147483645, 5)) .. tostring(a.IsIntersects(b)) .. tostring(a.IsContains(b)) .. "
         "a.GetIntersection(b).Width .. ',' .. a.GetUnion(b).Width .. ',' .. "
         "velm.misc.IntRect(velm.misc.IntVector(-2147483648, 0), velm.misc.IntVector(2147483647, 0)).Width",
         "truetruefalse95,105,-1", {}},
    });
}

// List iterators and element references refuse use once their list changes, and keep working while
// it is unchanged.
TEST_F(Lifetimes, ContainerIteratorsAndElementsAfterAChange) {
    const std::string list = "local l = velm.graphics.CRenderer.ResolutionsT(3) ";
    const std::string gone = "velm.graphics.CRenderer.Resolution: the element this reference stands for is gone";
    // Every refused use reads nil and adds one report. In case two, pop, swap and merge each
    // invalidate one of f, b and g, while the merged list still counts 3. In case three, a stale
    // _end position is refused by both erase and insert, and the earlier push_back leaves the size
    // at 4. In the unchanged case, the second element's write shows through back (8 is not read
    // back, while 7 is).
    Check({
        {"an iterator after erase",
         list + "local it = l.begin() it.inc() l.erase(l.begin()) r = tostring(it.value)", "nil", {kChanged}},
        {"front and back after pop, swap and merge",
         list + "local f, b = l.front(), l.back() local o = velm.graphics.CRenderer.ResolutionsT(1) local g = o.front() "
                "l.pop_front() local x = f.Width l.swap(o) local y = b.Width l.merge(o) local z = g.Width "
                "r = tostring(x) .. tostring(y) .. tostring(z) .. l.size()",
         "nilnilnil3", {gone, gone, gone}},
        {"a stale position is refused by erase and insert",
         list + "local e = l._end() l.push_back(l.front()) local a = l.erase(e) l.insert(e, l.front()) "
                "r = tostring(a) .. l.size()",
         "nil4", {kChanged, kChanged}},
        {"unchanged lists keep working",
         list + "local it = l.begin() it.value.Width = 7 it.inc() it.value.Width = 8 local f = l.front() "
                "r = f.Width .. l.back().Width .. tostring(it == l.begin()) .. l.size()",
         "70false3", {}},
    });
}

// The script-facing queue of selected tree nodes refuses huge counts and stale iterators, and it
// keeps the nodes it holds alive.
TEST_F(Lifetimes, SelectedNodesQueueIteratorsAfterAChange) {
    // max_size is 4294967295. Each of the four calls asking for 4294967295 or more elements, or
    // that would reach it, is refused with one report. The one allowed call, assign of 2000000,
    // does not count toward that limit. The queue ends with a size of 1. Nodes pushed, inserted,
    // assigned or written through an iterator stay readable after tree.Clear and two collections.
    // GetSelectedNodes counts as a change, so the older iterator is refused.
    Check({
        {"size, empty and max_size are methods",
         "local q = velm.gui.CTreeWidget.SelectedNodesT(2) r = q.size() .. tostring(q.empty()) .. q.max_size()",
         "2false4294967295", {}},
        {"counts near 2^32 are refused at once",
         "local Q = velm.gui.CTreeWidget.SelectedNodesT local q = Q(1) q.resize(4000000000, nil) "
         "q.insert(q.begin(), 3000000000, nil) q.assign(2000000, nil) local m = Q(4294967295) r = tostring(m) .. q.size()",
         "nil1", std::vector<std::string>(4, "deque: too many elements")},
        {"a stale iterator is refused by value, erase and insert",
         "local q = velm.gui.CTreeWidget.SelectedNodesT(3) local it = q.begin() q.erase(q.begin()) "
         "local v = it.value q.erase(it) q.insert(it, nil) r = tostring(v) .. q.size()",
         "nil2", {kChanged, kChanged, kChanged}},
        {"a node the tree dropped lives on in a script's queue",
         "local tree = velm.gui.CTreeWidget() local q = velm.gui.CTreeWidget.SelectedNodesT() "
         "q.push_back(tree.AddNode(velm.graphics.CImage(nil), 'n', 0, 1)) tree.Clear() collectgarbage() collectgarbage() "
         "r = q.front().GetText().c_str() .. q.at(0).GetUserData()",
         "n1", {}},
        {"nodes written through an iterator's value live on",
         "local tree = velm.gui.CTreeWidget() local q = velm.gui.CTreeWidget.SelectedNodesT(2) "
         "local it, rit = q.begin(), q.rbegin() it.value = tree.AddNode(velm.graphics.CImage(nil), 'w', 0, 2) "
         "rit.value = tree.AddNode(velm.graphics.CImage(nil), 'v', 0, 3) tree.Clear() collectgarbage() collectgarbage() "
         "r = q.front().GetText().c_str() .. q.back().GetUserData() .. q.at(1).GetText().c_str()",
         "w3v", {}},
        {"inserted and assigned nodes live on",
         "local tree = velm.gui.CTreeWidget() local q = velm.gui.CTreeWidget.SelectedNodesT() "
         "q.insert(q.begin(), tree.AddNode(velm.graphics.CImage(nil), 'i', 0, 4)) "
         "local o = velm.gui.CTreeWidget.SelectedNodesT() o.assign(1, tree.AddNode(velm.graphics.CImage(nil), 'a', 0, 5)) "
         "q.insert(q._end(), o.begin(), o._end()) o = nil tree.Clear() collectgarbage() collectgarbage() "
         "r = q.front().GetText().c_str() .. q.back().GetText().c_str() .. q.size()",
         "ia2", {}},
        {"filling from the tree moves the version on",
         "local tree = velm.gui.CTreeWidget() local q = velm.gui.CTreeWidget.SelectedNodesT(1) local it = q.begin() "
         "tree.GetSelectedNodes(q) it.inc() r = q.size()",
         "0", {kChanged}},
    });
}

// Repeated refills must not make the queue hold references to nodes it has already given up.
TEST_F(Lifetimes, ANodeThatLeftTheQueueIsLetGoInTime) {
    boost::intrusive_ptr<velm::gui::CTreeWidget> tree(new velm::gui::CTreeWidget());
    // The test keeps its own reference to "once", so its reference count can be compared.
    velm::gui::CTreeWidget::CNodePtrT once(tree->AddNode(velm::graphics::CImage(), L"once", nullptr, 0, 1));
    tree->AddNode(velm::graphics::CImage(), L"often", nullptr, 0, 2);
    // The count before any script touches the node.
    const int base = once->GetRefCount();
    // The tree is published to scripts as "tree".
    SetGlobal("tree", tree.get());
    // Refilled again and again, the queue keeps what it holds, not all it held.
    ASSERT_TRUE(Run("local q = velm.gui.CTreeWidget.SelectedNodesT() q.push_back(tree.FindNodeByUserData(1)) "
                    "q.pop_back() local n = tree.FindNodeByUserData(2) "
                    "for i = 1, 200 do q.push_back(n) q.insert(q.begin(), n) q.clear() end "
                    "q.push_back(n) held = q collectgarbage() collectgarbage()"));
    // The "once" node was pushed and popped; its count back at base shows the queue let it go.
    EXPECT_EQ(once->GetRefCount(), base);
    // The queue still holds the "often" node; both globals are then cleared.
    EXPECT_TRUE(Run("r = held.front().GetText().c_str() held = nil tree = nil"));
    EXPECT_EQ(Global("r"), "often");
}

// A window taken from a parent keeps its own state after that parent is collected.
TEST_F(Lifetimes, AWindowOutlivesTheParentItWasTakenFrom) {
    // The offset of 5 should remain its absolute X once it has no parent.
    const std::string held = "local w = velm.gui.CBaseWindow('w') w.SetOffset(5, 0); ";
    // Run after each case: no parent is left, so GetAbsPos(true).X equals the window's own offset
    // of 5.
    const std::string after = " collectgarbage() collectgarbage() "
                              "r = tostring(w.GetParentWindow()) .. w.GetAbsPos(true).X";
    Check({
        {"closed, then its parent collected",
         held + "(function() local a = velm.gui.CBaseWindow('a') a.AddChildWindow(w) a.RemoveChildWindow() end)()" + after,
         "nil5", {}},
        {"replaced, then its parent collected",
         held + "(function() local a = velm.gui.CBaseWindow('a') a.AddChildWindow(w) "
                "a.AddChildWindow(velm.gui.CBaseWindow('b')) end)()" + after,
         "nil5", {}},
    });
}

// A widget's child iterator refuses use after its child list is reordered or emptied, but not
// after a child is added.
TEST_F(Lifetimes, WidgetIteratorsAfterTheChildrenChanged) {
    // The walk yields b before a, as the final case's "ba" shows.
    const std::string parent = "local p = velm.gui.CWidget('p', 0, 0) p.AddWidget(velm.gui.CWidget('a', 1, 0)) "
                               "p.AddWidget(velm.gui.CWidget('b', 1, 0)) ";
    // Get, Next and IsEnd on a stale iterator each add one report, which is why each stale case
    // expects three.
    const std::string use = "local g = it.Get() it.Next() local e = it.IsEnd() "
                            "r = tostring(g and g.get().GetId().c_str()) .. tostring(e) ";
    // The iterator holds its widget alive, so in case four p survives collection and the walk
    // still yields b. A child taken from the walk outlives the emptied list. A child added during
    // the walk is not visited, and the walk ends after b and a.
    Check({
        {"after RemoveAllWidgets", parent + "local it = p.GetWidgets() it.Next() p.RemoveAllWidgets() " + use,
         "nilnil", {kChildren, kChildren, kChildren}},
        {"after a child was laid in front of another",
         parent + "local it = p.GetWidgets() p.LayChildWidgetInFront(p.GetWidget('b', false).get(), "
                  "p.GetWidget('a', false).get()) " + use,
         "nilnil", {kChildren, kChildren, kChildren}},
        {"the read-only walk the same",
         parent + "local it = __const(velm.gui.CWidgetPtrT(p).get()).GetWidgets() p.RemoveAllWidgets() " + use,
         "nilnil", {kChildren, kChildren, kChildren}},
        {"an iterator keeps its widget",
         "local it = (function() " + parent + "return p.GetWidgets() end)() collectgarbage() collectgarbage() " + use,
         "bfalse", {}},
        {"a child taken from an iterator outlives the list",
         parent + "local it = p.GetWidgets() local c = it.Get() p.RemoveAllWidgets() collectgarbage() collectgarbage() "
                  "r = c.get().GetId().c_str()",
         "b", {}},
        {"adding a child does not stop the walk",
         parent + "local it = p.GetWidgets() p.AddWidget(velm.gui.CWidget('c', 0, 0)) r = '' "
                  "while not it.IsEnd() do r = r .. it.Get().get().GetId().c_str() it.Next() end",
         "ba", {}},
    });
}

// RemoveWidget only marks the child; the next Update unlinks it, and both iterators taken earlier
// are then refused.
TEST_F(Lifetimes, AWidgetIteratorAfterRemoveWidgetAndAnUpdate) {
    ASSERT_TRUE(Run("win.AddWidget(velm.gui.CWidget('a', 1, 0)) win.AddWidget(velm.gui.CWidget('b', 1, 0)) "
                    "it = win.GetWidgets() kept = win.GetWidgets() win.RemoveWidget(win.GetWidget('b', false)) "
                    "r = it.Get().get().GetId().c_str()"));
    // Marked, not yet unlinked: the walk still stands.
    EXPECT_EQ(Global("r"), "b");
    // This frame unlinks the marked child, which counts as a change for both iterators.
    window->Update();
    const size_t before = ReportCount();
    EXPECT_TRUE(Run("it.Next() local g = it.Get() local e = kept.IsEnd() "
                    "r = tostring(g and g.get().GetId().c_str()) .. tostring(e) it = nil kept = nil"));
    EXPECT_EQ(Global("r"), "nilnil");
    std::vector<std::string> reports = Reports();
    // Three reports: from it.Next, it.Get and kept.IsEnd.
    ASSERT_EQ(reports.size(), before + 3);
    // Only the opening of each report is compared, so any text after it does not matter.
    for (size_t i = before; i < reports.size(); ++i) EXPECT_EQ(reports[i].substr(0, kChildren.size()), kChildren);
}

// Button numbers outside the defined buttons, such as 100, -7 and the largest int, are simply not
// handled; each call returns false.
TEST_F(Lifetimes, AnyButtonNumberReachesTheWindowWithoutATrap) {
    Check({
        {"out of the buttons' range",
         "local at = velm.misc.IntVector(1, 1) r = tostring(win.SuperOnMouseUp(at, 100, 0, false)) .. "
         "tostring(win.SuperOnMouseDown(at, -7, 0, true)) .. tostring(win.SuperOnMouseDown(at, 2147483647, 0, false))",
         "falsefalsefalse", {}},
    });
}

// Key states and path points held by a script answer as gone once deleted or cleared, but survive
// the collection of their object.
TEST_F(Lifetimes, KeyStatesAndPathPoints) {
    const std::string object = "local o = velm.misc.anim.CImageObject() "
                               "o.InsertKeyState(0, false, velm.misc.anim.CClipObjectState(), false) "
                               "o.InsertKeyState(10, false, velm.misc.anim.CClipObjectState(), false) ";
    // Reports for a gone element reference; the cases match them by their opening text.
    const std::string keyGone = "velm.misc.anim.CClipObject.KeyState: the element this reference stands for is gone";
    const std::string pointGone = "velm.misc.anim.CPath.Point: the element this reference stands for is gone";
    // Zero vectors are used because only the points' existence matters here, not their values.
    const std::string v = "velm.misc.FloatVector(0, 0)";
    // Case one: ClearKeyStates leaves both the key and the state read from another key gone. Case
    // two: a key outlives its collected object and still reads 10. Case three: deleting a key
    // invalidates the iterator, so Next and IsEnd are refused and one key remains. Case four:
    // insertion keeps both the key and the iterator, whose next key is the new one at 5. Case
    // five: the path keeps one point, and the iterator and both point references are refused.
    Check({
        {"a key state after ClearKeyStates, its state after DeleteKeyState",
         object + "local k, s = o.FindKeyState(0), o.FindKeyState(10).State o.ClearKeyStates() "
                  "r = tostring(k.Time) .. tostring(s.Angle)",
         "nilnil", {keyGone, "velm.misc.anim.CClipObjectState: the element"}},
        {"a key state outlives the collection of its object",
         "local k do " + object + "k = o.FindKeyState(10) end collectgarbage() collectgarbage() r = k.Time", "10", {}},
        {"a key iterator after DeleteKeyState",
         object + "local it = o.GetKeyStates() local k = it.Get() o.DeleteKeyState(k, false) it.Next() "
                  "local e = it.IsEnd() r = tostring(e) .. o.EnumKeyStates()",
         "nil1", {"iterator: its list changed", "iterator: its list changed"}},
        {"inserting keeps keys and iterators",
         object + "local k = o.FindKeyState(10) local it = o.GetKeyStates() "
                  "o.InsertKeyState(5, false, velm.misc.anim.CClipObjectState(), false) it.Next() "
                  "r = k.Time .. it.Get().Time",
         "105", {}},
        {"path points after DeletePoint, and the path data of a collected object",
         "local p = velm.misc.anim.CPath() local a = p.AddAbsPoint(" + v + ", " + v + ", " + v + ") "
         "local b = p.AddAbsPoint(" + v + ", " + v + ", " + v + ") local it = p.GetPoints() p.DeletePoint(a) "
         "local data do local po = velm.misc.anim.CPathObject(p) data = po.GetPathData() end collectgarbage() "
         "local g = it.Get() r = tostring(a.Pos) .. tostring(b.Pos) .. tostring(g) .. data.EnumPoints()",
         "nilnilnil1", {"iterator: its list changed", pointGone, pointGone}},
    });
}

// References a script takes from widgets, pointers and images keep their objects alive after the
// holder is collected.
TEST_F(Lifetimes, WidgetReferencesKeepTheirWidget) {
    // Each object is read after two collections. An image's rect keeps its width of 3, and its
    // default color alpha reads 255, so r is "3255". An image widget's image and a label's text
    // survive their widgets.
    Check({
        {"a widget from a collected pointer",
         "local w = velm.gui.CWidgetPtrT(velm.gui.CWidget('inner', 0, 0)).get() collectgarbage() collectgarbage() "
         "r = w.GetId().c_str()",
         "inner", {}},
        {"a child whose parent went",
         "local p = velm.gui.CWidget('p', 0, 0) p.AddWidget(velm.gui.CWidget('c', 0, 0)) "
         "local c = p.GetWidget('c', false).get() p = nil collectgarbage() collectgarbage() r = c.GetId().c_str()",
         "c", {}},
        {"what an image's getters give outlives the image",
         "local rect, color do local i = velm.graphics.CImage(nil) i.SetRect(velm.misc.FloatRect(1, 2, 3, 4)) "
         "rect, color = i.GetRect(), i.GetColor() end collectgarbage() collectgarbage() r = rect.Width .. color.Alpha",
         "3255", {}},
        {"an image and a text read from collected widgets",
         "local img, text do local w = velm.gui.CImageWidget('', 'i', 0, 0) img = w.GetImage() "
         "local l = velm.gui.CLabelWidget(nil, 'words', 'l', 0, 0) text = l.GetText() end "
         "collectgarbage() collectgarbage() r = img.GetFlags() .. text.c_str()",
         "0words", {}},
    });
}

} // namespace
} // namespace bindingstest
