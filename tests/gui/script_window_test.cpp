// Script-driven windows: the handler table's functions, their arguments and
// results, failures reported once, on_action_script, opening and closing,
// dragging and the tool-tip label.
#include <gtest/gtest.h>

#include "gui/button_widget.h"
#include "gui/effect_factory.h"
#include "gui/gui_services.h"
#include "gui/widget_sound.h"
#include "gui/window.h"
#include "lua/lua_host.h"
#include "support/test_support.h"
#include "window_fixtures.h"

using namespace guitest;
using namespace velm::gui;

namespace {

// Each wide character is converted to a char on its own, which keeps ASCII text, the only kind
// these tests compare, unchanged.
std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

// What scripts see of the objects they are handed.
const char* TextOf(const std::wstring& text) {
    // The static string keeps the returned pointer valid after the function returns, and each call
    // overwrites it; scripts get it as t.Text, which turns an action name into a plain string.
    static std::string out;
    out = Narrow(text);
    return out.c_str();
}
const char* IdOf(CWidget* widget) {
    static std::string out;
    // A null sender is shown as the text "nil", so a script that concatenates the result never
    // meets a Lua nil.
    out = widget ? Narrow(widget->GetId()) : "nil";
    return out.c_str();
}

// A script host "guiscript" with the script classes a window hands to its
// handlers (or without them), and a window loaded from XML against it.
class ScriptWindow : public ::testing::Test {
protected:
    // Windows made during the test read the global time manager, so it is installed before any
    // window exists.
    void SetUp() override { SetTimeManager(&time); }
    void TearDown() override {
        // The window and the host are released while the time manager is still installed; only
        // then is the global pointer cleared, so it never outlives the member `time`.
        window.reset();
        lua.reset();
        SetTimeManager(nullptr);
    }

    void StartHost(bool withClasses) {
        // Any earlier host is destroyed here; windows loaded against it keep running without it,
        // as the host-gone test shows.
        lua.reset(new velm::lua::CLua(L"guiscript", false));
        // Without the bindings below, handlers still run, but a window passed to them arrives as
        // nil and one report names the missing class.
        if (!withClasses) return;
        using namespace mluabind;
        // Scripts reach the two free functions as t.Text and t.IdOf; IntVector gives mouse
        // positions their X and Y, and CWindow exposes only IsCanDrag.
        NamespaceDeclaration ns("t");
        ns.AddClass(Class<CWidget>("CWidget"));
        ns.AddClass(Class<CWindow>("CWindow").AddMethod("IsCanDrag", &CWindow::IsCanDrag));
        ns.AddClass(Class<velm::misc::Vector<int>>("IntVector")
                        .AddProperty("X", &velm::misc::Vector<int>::X)
                        .AddProperty("Y", &velm::misc::Vector<int>::Y));
        ns.AddClass(Class<std::wstring>("wstring"));
        ns.AddFunction(Function("Text", &TextOf));
        ns.AddFunction(Function("IdOf", &IdOf));
        lua->InsertNamespace(ns);
    }
    void Load(const std::string& attributes) {
        // The attributes go straight into one element, so Load("") gives a window with no script
        // at all.
        auto xml = ParseSettings("<window " + attributes + "/>");
        // Assigning a new window releases the previous one unless the test still holds it.
        window = new CWindow();
        window->Load(xml->GetFirstChild(), velm::core::CSettingsGroup::GetEmpty());
        // A 400 by 300 size gives hit tests an area: (200, 100) falls inside it and (500, 5) does
        // not.
        window->SetSize(400, 300);
    }
    bool Run(const std::string& code) { return lua->Run(code); }
    std::string Global(const char* expression) {
        // tostring turns nil and booleans into text, so every probe reads back a string such as
        // "nil" or "true".
        Run(std::string("__probe = tostring(") + expression + ")");
        lua_State* L = lua->GetState();
        lua_getglobal(L, "__probe");
        // The value is copied before the pop, because the pointer from lua_tostring is only valid
        // while the value stays on the stack.
        std::string s = lua_tostring(L, -1);
        lua_pop(L, 1);
        return s;
    }
    std::vector<std::string> Reports() {
        std::vector<std::string> out;
        // Only the message text of each captured report is kept.
        for (auto& r : errors.Reports()) out.push_back(Narrow(r.second));
        return out;
    }

    // The clock always returns 0, so no timer in these tests ever advances on its own.
    velm::core::CTimeManager time{[] { return (std::int64_t)0; }};
    testsupport::ErrorCapture errors;
    std::unique_ptr<velm::lua::CLua> lua;
    boost::intrusive_ptr<CWindow> window;
};

} // namespace

TEST_F(ScriptWindow, KeyHandlerResultDecidesConsumption) {
    StartHost(true);
    // `last` records every argument the handler gets, plus w.IsCanDrag(), which is true because
    // this window sets no moveable attribute.
    Run("T = {} function T.OnKeyDown(w, key, mods, data, b) last = key .. ' ' .. mods .. ' ' .. data .. ' ' .. "
        "tostring(b) .. ' ' .. tostring(w.IsCanDrag()) return result end");
    Load("lua=\"guiscript\" lua_overload_table=\"T\"");
    ASSERT_TRUE(window->HasHandlerTable());
    struct Case {
        const char* result;
        bool consumed;
    };
    // The result is expected to count as consumed only when it is true or a number whose whole
    // part is non-zero: -2.5 consumes, while 0.5, like 0, does not.
    const Case cases[] = {{"true", true}, {"1", true}, {"-2.5", true}, {"0", false}, {"0.5", false}, {"false", false}};
    for (const Case& c : cases) {
        Run(std::string("result = ") + c.result);
        EXPECT_EQ(window->OnKeyDown(65, 3, 77, true), c.consumed) << c.result;
    }
    // After the last pass `last` is "65 3 77 true true": key 65, modifiers 3, data 77, the
    // broadcast flag, and IsCanDrag.
    EXPECT_EQ(Global("last"), "65 3 77 true true");
    EXPECT_TRUE(Reports().empty());
}

TEST_F(ScriptWindow, NilResultIsReportedOncePerWindowAndHandler) {
    StartHost(true);
    Run("T = {} calls = 0 function T.OnKeyDown(w) calls = calls + 1 end "
        "function T.OnKeyUp(w) return nil end");
    Load("lua=\"guiscript\" lua_overload_table=\"T\"");
    // The child window logs its events, so the log shows whether the key was passed on to it.
    ProbeWindowPtr child = MakeWindow(L"child");
    EventLog log;
    child->log = &log;
    window->AddChildWindow(child);
    // The OnKeyDown handler returns nothing, so no pass is consumed.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(window->OnKeyDown(65, 0, 0, false));
    EXPECT_EQ(Global("calls"), "3") << "the handler still runs every time";
    // The only entry is the child's opening: a nil result from the handler does not hand the key
    // on to the child.
    EXPECT_EQ(log, EventLog{"child open"}) << "the script did not pass the key on";
    window->OnKeyUp(65, 0, 0, false);
    const std::string mismatch = "CallLuaFunction: return value can't be converted to desired type.";
    // Three failing OnKeyDown calls give one report, and OnKeyUp gives its own, so two in all.
    EXPECT_EQ(Reports(), (std::vector<std::string>{mismatch, mismatch})) << "one per handler";

    // A second window of the same script reports for itself.
    boost::intrusive_ptr<CWindow> first = window;
    // `first` keeps the first window alive while the second is loaded from the same table; the
    // second window's first failure adds a third report.
    Load("lua=\"guiscript\" lua_overload_table=\"T\"");
    window->OnKeyDown(65, 0, 0, false);
    EXPECT_EQ(Reports().size(), 3u);
}

TEST_F(ScriptWindow, EachDistinctFailureOfAHandlerIsReportedOnce) {
    StartHost(true);
    Run("T = {} mode = 'nil' n = 0 function T.OnKeyDown(w) n = n + 1 "
        "if mode == 'nil' then return nil elseif mode == 'count' then error('broke ' .. n) end error(mode) end");
    Load("lua=\"guiscript\" lua_overload_table=\"T\"");
    // Each step runs the handler twice, and `reports` is the expected total so far; a text already
    // seen stays quiet even after a different failure.
    const struct {
        const char* mode;
        size_t reports;
    } steps[] = {
        {"nil", 1},           // the result that is no answer
        {"key broke", 2},     // a new failure after it is seen
        {"key broke", 2},     // and only once
        {"nil", 2},           // an earlier failure stays quiet
        {"other fault", 3},
    };
    for (const auto& step : steps) {
        Run(std::string("mode = '") + step.mode + "'");
        for (int i = 0; i < 2; ++i) window->OnKeyDown(65, 0, 0, false);
        EXPECT_EQ(Reports().size(), step.reports) << step.mode;
    }
    // The second report carries the Lua error message.
    EXPECT_NE(Reports()[1].find("key broke"), std::string::npos);
    // A text that changes every time is not reported without end.
    Run("mode = 'count'");
    for (int i = 0; i < 50; ++i) window->OnKeyDown(65, 0, 0, false);
    // Each call raises a new text ("broke 1", "broke 2", ...), but the total stops at the
    // per-handler limit, and the three earlier texts count toward it.
    EXPECT_EQ(Reports().size(), CScriptReports::MaxTextsPerHandler);
}

TEST_F(ScriptWindow, MissingFunctionsAndScriptErrorsAreReportedOnce) {
    StartHost(true);
    Run("T = {} function T.DoUpdate(w) error('update broke') end");
    Load("lua=\"guiscript\" lua_overload_table=\"T\"");
    // DoUpdate fails three times and T has no OnMouseWheel, which is never consumed; each problem
    // is expected in exactly one report.
    for (int i = 0; i < 3; ++i) {
        window->Update();
        EXPECT_FALSE(window->OnMouseWheel(Vector<int>(1, 1), 1, 0, false));
    }
    const std::vector<std::string> reports = Reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_NE(reports[0].find("update broke"), std::string::npos);
    // The missing function is named with its table, as "T.OnMouseWheel".
    EXPECT_EQ(reports[1], "CallLuaFunction: error - can't find function T.OnMouseWheel.");
}

TEST_F(ScriptWindow, WithoutScriptClassesHandlersRunAndTheGapIsReportedOnce) {
    StartHost(false);
    // DoUpdate stores tostring(w); with no CWindow class bound, w arrives as nil.
    Run("T = {} calls = 0 function T.DoUpdate(w) calls = calls + 1 seen = tostring(w) end "
        "function T.OnKeyDown(w) return true end");
    Load("lua=\"guiscript\" lua_overload_table=\"T\"");
    for (int i = 0; i < 3; ++i) window->Update();
    // Return values still convert without the classes, so true consumes the key.
    EXPECT_TRUE(window->OnKeyDown(1, 0, 0, false));
    EXPECT_EQ(Global("calls"), "3");
    EXPECT_EQ(Global("seen"), "nil");
    // Four calls across two handlers give a single report for the missing class, not one per
    // handler.
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_NE(Reports()[0].find("can't find GenericClass"), std::string::npos);
}

TEST_F(ScriptWindow, MouseHandlersGetBothPassesWithTheirArguments) {
    StartHost(true);
    // Each call appends "x,y button mods broadcast;" and returns false, so the press goes on to
    // the second pass.
    Run("T = {} seen = '' function T.OnMouseDown(w, p, button, mods, b) "
        "seen = seen .. p.X .. ',' .. p.Y .. ' ' .. button .. ' ' .. mods .. ' ' .. tostring(b) .. ';' "
        "return false end");
    Load("lua=\"guiscript\" lua_overload_table=\"T\"");
    CWindowManager stack;
    StackHost host(stack);
    // The stack takes the main window only on Update.
    stack.SetMainWindow(window);
    stack.Update();
    host.Send(WM_RBUTTONDOWN, MK_CONTROL, MAKELPARAM(30, 40));
    // One right-button press with Control held reaches the handler twice, as button 1 and modifier
    // 2: first with the broadcast flag false, then true.
    EXPECT_EQ(Global("seen"), "30,40 1 2 false;30,40 1 2 true;");
    // Releases the right button so the press does not stay open.
    host.Send(WM_RBUTTONUP, 0, MAKELPARAM(30, 40));
}

TEST_F(ScriptWindow, ActionsReachTheTableOrTheActionScript) {
    StartHost(true);
    // Both functions write who called them and what they saw, so the test can tell which one got
    // the action.
    Run("T = {} function T.OnChildAction(w, action, sender) tableSaw = t.Text(action) .. ' ' .. t.IdOf(sender) end "
        "function F(w, action, sender) fSaw = t.Text(action) .. ' ' .. t.IdOf(sender) end");
    Load("lua=\"guiscript\" on_action_script=\"F\"");
    CButtonWidgetPtrT button(new CButtonWidget(velm::graphics::CImage(), CLabelWidgetPtrT(), L"ok"));
    button->SetSize(50, 20);
    window->AddWidget(button);
    // A full press and release on the button raises "pressed" with the button's id "ok" as sender.
    button->OnMouseDown(Vector<int>(5, 5), CBaseWidget::LeftButton, 0, false);
    button->OnMouseUp(Vector<int>(5, 5), CBaseWidget::LeftButton, 0, false);
    EXPECT_EQ(Global("fSaw"), "pressed ok");

    Run("fSaw = nil");
    // The same button is added to a window that has both a table and an action script.
    Load("lua=\"guiscript\" on_action_script=\"F\" lua_overload_table=\"T\"");
    window->AddWidget(button);
    button->OnButtonPressed();
    EXPECT_EQ(Global("tableSaw"), "pressed ok");
    // fSaw was reset to nil before the press, so "nil" shows F did not run.
    EXPECT_EQ(Global("fSaw"), "nil") << "with a table the action script is never called";

    // An unknown host name leaves the window with no script, and no report is raised.
    Load("lua=\"nosuchhost\" lua_overload_table=\"T\"");
    EXPECT_EQ(window->GetLua(), nullptr);
    EXPECT_FALSE(window->HasHandlerTable());
    EXPECT_TRUE(Reports().empty());
}

// Scripts make hosts of their own and drop them; a window loaded against such a
// host outlives it. It then calls no script and acts as a window without one.
TEST_F(ScriptWindow, AWindowWhoseHostWentCallsNothingAndActsAsABaseWindow) {
    // Each case loads a window against the host, drops the host, then drives every path that would
    // call a script.
    for (const char* attributes :
         {"lua=\"guiscript\" lua_overload_table=\"T\"", "lua=\"guiscript\" on_action_script=\"F\""}) {
        SCOPED_TRACE(attributes);
        StartHost(true);
        Run("T = {} function T.OnChildAction() end function F() end function T.OnKeyDown() return true end "
            "function T.OnMouseDown() return true end function T.DoUpdate() end function T.DoDraw() end");
        Load(attributes);
        EventLog log;
        // The focused probe also takes broadcast key downs, so it logs each pass the base window's
        // routing gives it.
        ProbePtr focused = Probe(L"focused", 0, 0, 10, 10, CWidget::BroadcastOnKeyDown);
        focused->log = &log;
        window->AddWidget(focused);
        window->SetChildFocused(focused.get());
        CButtonWidgetPtrT button(new CButtonWidget(velm::graphics::CImage(), CLabelWidgetPtrT(), L"b"));
        // The button sits at (100, 100), away from the probe, so presses on it reach only the
        // button.
        button->SetOffset(100, 100);
        button->SetSize(50, 20);
        window->AddWidget(button);
        ASSERT_NE(window->GetLua(), nullptr);

        // Dropping the host ends the window's link to it: GetLua turns null and the handler table
        // is gone.
        lua.reset();
        EXPECT_EQ(window->GetLua(), nullptr);
        EXPECT_FALSE(window->HasHandlerTable());
        window->OnChildAction(L"b", nullptr);
        button->OnMouseDown(Vector<int>(5, 5), CBaseWidget::LeftButton, 0, false);
        button->OnMouseUp(Vector<int>(5, 5), CBaseWidget::LeftButton, 0, false);
        window->Update();
        // With the host alive, T.OnKeyDown would have returned true; now nothing consumes the key.
        EXPECT_FALSE(window->OnKeyDown(65, 0, 0, false)) << "nothing consumed it";
        EXPECT_EQ((EventLog{"focused keydown d", "focused keydown b"}), log) << "the base window's routing";
        EXPECT_FALSE(window->OnMouseMove(Vector<int>(1, 1), 0, false));
        // No report comes from any of these calls.
        EXPECT_TRUE(Reports().empty());
    }
}

namespace {
// Counts every CountedEffect built, so the test can see how many times the factory made the show
// effect.
int g_effectsMade = 0;
class CountedEffect : public CEffect {
public:
    CountedEffect() { ++g_effectsMade; }
};
} // namespace

TEST_F(ScriptWindow, OpeningPlaysTheSoundAndRunsTheShowEffectOnce) {
    // The factory builds "test_fade_in" effects as CountedEffect, so each one made raises the
    // counter.
    CEffectFactory::Instance().Register(L"test_fade_in", [] { return new CountedEffect(); });
    std::vector<std::wstring> sounds;
    // The previous listener is kept and put back at the end of the test.
    auto previous = SetWidgetSoundListener([&](const std::wstring& s) { sounds.push_back(s); });
    auto templates = ParseSettings(
        "<GUITemplates><window_template id=\"dlg\" open_sound=\"whoosh\" close_sound=\"thump\" "
        "show_effect=\"test_fade_in\" hide_effect=\"no_such_effect\"/></GUITemplates>");
    // moveable="false" on the window turns off dragging, while the sounds and effects come from
    // the "dlg" template.
    auto xml = ParseSettings("<window window_template=\"dlg\" moveable=\"false\"/>");
    boost::intrusive_ptr<CWindow> dialog(new CWindow());
    dialog->Load(xml->GetFirstChild(), templates->GetFirstChild());
    EXPECT_FALSE(dialog->IsCanDrag());
    EXPECT_EQ(dialog->GetSize(), Vector<float>(0, 0)) << "no background, no size";

    ProbeWindowPtr main = MakeWindow(L"main");
    // Open, close, open: each opening plays "whoosh" and the close plays "thump".
    main->AddChildWindow(dialog);
    main->RemoveChildWindow();
    main->AddChildWindow(dialog);
    // The show effect is made once and reused on the second opening, so the list holds one entry.
    EXPECT_EQ(g_effectsMade, 1);
    EXPECT_EQ(dialog->GetEffectList().size(), 1u);
    EXPECT_EQ(sounds, (std::vector<std::wstring>{L"whoosh", L"thump", L"whoosh"}));
    // The unknown hide effect kind is tried once when the dialog closes and then cleared.
    EXPECT_TRUE(dialog->GetHideEffect().empty()) << "an unknown kind is dropped after its one try";
    SetWidgetSoundListener(previous);
}

TEST_F(ScriptWindow, UnconsumedPressDragsTheWindowAndAButtonPressDoesNot) {
    SetRenderer(nullptr);  // no picture size: the move is not clamped here
    // Loaded without a script, so the window's own drag handling runs.
    Load("");
    window->SetOffset(100, 100);
    CButtonWidgetPtrT button(new CButtonWidget(velm::graphics::CImage(), CLabelWidgetPtrT(), L"ok"));
    button->SetSize(50, 20);
    // The button lies at (0, 0) to (50, 20) in the window's coordinates, the same coordinates the
    // presses below use.
    window->AddWidget(button);

    EXPECT_TRUE(window->OnMouseDown(Vector<int>(200, 100), CBaseWidget::LeftButton, 0, false));
    EXPECT_TRUE(window->IsDragging());
    EXPECT_TRUE(window->OnMouseMove(Vector<int>(230, 110), 0, false));
    // A move of (30, 10) from the grab point shifts the offset from (100, 100) to (130, 110).
    EXPECT_EQ(window->GetOffset(), Vector<float>(130, 110));
    EXPECT_TRUE(window->OnMouseMove(Vector<int>(200, 100), 0, true)) << "the second pass finds the grab point";
    EXPECT_EQ(window->GetOffset(), Vector<float>(130, 110));
    window->OnMouseUp(Vector<int>(200, 100), CBaseWidget::LeftButton, 0, false);
    EXPECT_FALSE(window->IsDragging());

    // (5, 5) falls on the button, which takes the press, so no drag starts.
    EXPECT_TRUE(window->OnMouseDown(Vector<int>(5, 5), CBaseWidget::LeftButton, 0, false));
    EXPECT_FALSE(window->IsDragging()) << "the button took the press";
    // 500 is past the width of 400, so the press is outside.
    EXPECT_FALSE(window->OnMouseDown(Vector<int>(500, 5), CBaseWidget::LeftButton, 0, false)) << "outside";
    EXPECT_FALSE(window->OnMouseDown(Vector<int>(200, 100), CBaseWidget::LeftButton, 0, true)) << "broadcast";
    window->SetCanDrag(false);
    EXPECT_FALSE(window->OnMouseDown(Vector<int>(200, 100), CBaseWidget::LeftButton, 0, false));
}

// A main window handed to a script goes when it leaves the window stack, though
// the script object the call left behind was not collected yet; one the script
// still keeps stays with it.
TEST_F(ScriptWindow, AWindowHandedToAScriptGoesWhenItLeavesTheStack) {
    // The destructor sets the flag, so the test sees the moment the window is freed.
    struct Watched : CWindow {
        explicit Watched(bool& gone) : m_gone(gone) {}
        ~Watched() override { m_gone = true; }
        bool& m_gone;
    };
    StartHost(true);
    // `look` only uses the window it is given; `keep` stores it in a global, so the script holds a
    // reference.
    ASSERT_TRUE(Run("function look(w) local seen = w.IsCanDrag() end\n"
                    "function keep(w) kept = w end"));
    const struct {
        const char* function;
        bool cleared;  // the stack is cleared instead of taking another main window
        bool gone;
    } cases[] = {{"look", false, true}, {"look", true, true}, {"keep", false, false}, {"keep", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.function) + (c.cleared ? " cleared" : " replaced"));
        // Collected only when asked.
        lua_gc(lua->GetState(), LUA_GCSTOP, 0);
        CWindowManager stack;
        bool gone = false;
        boost::intrusive_ptr<CWindow> main(new Watched(gone));
        stack.SetMainWindow(main);
        stack.Update();
        // The raw pointer is handed to the script; what keeps the window alive from here on is the
        // stack and whatever the script stored.
        mluabind::CallLuaFunction<void>(*lua, c.function, main.get());
        // Without the test's own reference, only the stack and the script can keep the window
        // alive.
        main.reset();
        if (c.cleared) {
            stack.Clear();
        } else {
            stack.SetMainWindow(new CWindow());
            stack.Update();
        }
        EXPECT_EQ(gone, c.gone);
        // Once `kept` is cleared and a full collection runs, the window is gone in every case.
        ASSERT_TRUE(Run("kept = nil"));
        lua_gc(lua->GetState(), LUA_GCCOLLECT, 0);
        EXPECT_TRUE(gone);
    }
    EXPECT_TRUE(Reports().empty());
}
