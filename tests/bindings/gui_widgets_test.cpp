// velm.gui's standard widgets, effects and cursor through the real host: the
// actions they raise into a script-driven window, their values, the default
// constructors against the widget factory, and effects on a hand-moved clock.
#include "gui_fixture.h"

#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/timer.h"
#include "gui/gui_services.h"
#include "gui/label_widget.h"
#include "gui/progress_bar_widget.h"
#include "gui/widget_factory.h"
#include "gui/widget_sound.h"
#include "gui/cursor.h"
#include "gui/window.h"

namespace bindingstest {
namespace {

using velm::gui::CWidget;

// The script window of the fixture, with the standard widget kinds registered.
class GuiWindowCases : public ScriptWindowCases {
protected:
    // The scripts use the fixture's globals win and actions. Each action raised into the window is
    // expected to appear in actions as "kind:id;".
    void SetUp() override {
        ScriptWindowCases::SetUp();
        velm::gui::RegisterStandardWidgets();
    }
};

TEST_F(GuiWindowCases, WidgetsReportTheirOwnActions) {
    std::vector<std::wstring> sounds;
    // The listener captures the local vector by reference. The previous listener is put back
    // before the test ends so nothing writes into the vector after it is gone.
    auto previous = velm::gui::SetWidgetSoundListener([&](const std::wstring& s) { sounds.push_back(s); });
    const std::string img = "velm.graphics.CImage(nil)";
    // The first case relies on actions starting empty; later cases reset it. A check box reports
    // on OnCheckChanged and on Check(…, true), not on Check(…, false). The scroll bar with max 10
    // and page 2 clamps SetValue(50) to 8 (10 − 2), and reports on each of the three SetValue
    // calls and on OnValueChanged, four in all. The slider clamps SetValue(2, true) to 1.
    Check({
        {"a button without a parent plays and reports nothing",
         "local b = velm.gui.CButtonWidget(" + img + ", nil, 'b', 0, 0) b.OnButtonPressed() r = actions", "", {}},
        {"a button in the window reports pressed",
         "local b = velm.gui.CButtonWidget(" + img + ", nil, 'ok', 0, 0) win.AddWidget(b) b.OnButtonPressed() r = actions",
         "pressed:ok;", {}},
        {"a check box reports without changing",
         "actions = '' local c = velm.gui.CCheckboxWidget(" + img + ", " + img + ", nil, 'x', 'c', 0, 0) win.AddWidget(c) "
         "c.OnCheckChanged() c.Check(true, false) c.Check(false, true) r = actions .. tostring(c.IsChecked())",
         "check_changed:c;check_changed:c;false", {}},
        {"the scroll bar reports every SetValue, also of the same value",
         "actions = '' local s = velm.gui.CScrollWidget(" + img + ", " + img + ", " + img + ", " + img + ", true, 's', 0, 0) "
         "win.AddWidget(s) s.SetMaxValue(10) s.SetPageSize(2) s.SetValue(3) s.SetValue(3) s.SetValue(50) s.OnValueChanged() "
         "r = actions .. s.GetValue() .. ',' .. s.GetMaxValue() .. ',' .. s.GetPageSize()",
         "value_changed:s;value_changed:s;value_changed:s;value_changed:s;8,10,2", {}},
        {"the slider reports only when told",
         "actions = '' local s = velm.gui.CSliderWidget(" + img + ", " + img + ", 'sl', 0, 0) win.AddWidget(s) "
         "s.SetValue(0.5, false) s.SetValue(2, true) r = actions .. s.GetValue()",
         "value_changed:sl;1", {}},
        {"the window's own handling is not run again by the base",
         "actions = '' win.SuperOnChildAction('pressed', nil) r = actions", "", {}},
    });
    velm::gui::SetWidgetSoundListener(previous);
    // Two press sounds: the button without a parent plays one even though it reports no action.
    EXPECT_EQ(sounds.size(), 2u);  // one press sound per OnButtonPressed, with or without a parent
}

TEST_F(GuiBindings, ButtonLabelAndImageState) {
    const std::string img = "velm.graphics.CImage(nil)";
    // The button state reads "00", then "33" after two DisableButton(true) calls, then "00" after
    // enabling, and StateDisabled is 3. Label colours for states 7 and -1 are expected to be
    // ignored without any report. GetText returns a const reference to the label's own string, so
    // t reads "new" after SetText. SetUnspecifiedState leaves IsChecked false even after
    // Check(true).
    Check({
        {"both state readers agree",
         "local b = velm.gui.CButtonWidget(" + img + ", nil, 'b', 0, 0) local s = b.GetButtonState() .. b.GetButtonStateInt() "
         "b.DisableButton(true) b.DisableButton(true) s = s .. b.GetButtonState() .. b.GetButtonStateInt() "
         "b.DisableButton(false) r = s .. b.GetButtonState() .. b.GetButtonStateInt() .. velm.gui.CButtonWidget.StateDisabled",
         "0033003", {}},
        {"a label colour of no state is ignored",
         "local b = velm.gui.CButtonWidget(" + img + ", velm.gui.CLabelWidgetPtrT(velm.gui.CLabelWidget()), 'b', 0, 0) "
         "b.SetLabelColor(7, velm.graphics.Color(1, 2, 3, 4)) b.SetLabelColor(-1, velm.graphics.Color(1, 2, 3, 4)) "
         "b.SetText('go') r = 'ok'",
         "ok", {}},
        {"the label's text is its own string",
         "local l = velm.gui.CLabelWidget(nil, 'old', 'l', 0, 0) local t = l.GetText() l.SetText('new') "
         "r = t.c_str() .. __get_typeex(t)",
         "newstd.wstring const", {}},
        {"justifications take the table's numbers",
         "local l = velm.gui.CLabelWidget() l.SetJustifications(velm.gui.JustifyRight, velm.gui.JustifyBottom) "
         "l.SetFontScale(1000) r = 'ok'",
         "ok", {}},
        {"the image widget's image is its own",
         "local w = velm.gui.CImageWidget(" + img + ", 'i', 0, 0) "
         "r = __get_typeex(w.GetImage()) .. ',' .. __get_typeex(__const(w).GetImage())",
         "velm.graphics.CImage,velm.graphics.CImage const", {}},
        {"an unspecified check box is not checked",
         "local c = velm.gui.CCheckboxWidget(" + img + ", " + img + ", nil, 'x', 'c', 0, 0) c.Check(true, false) "
         "c.SetUnspecifiedState() r = tostring(c.IsChecked())",
         "false", {}},
        {"tool bars are not made by scripts", "r = tostring(pcall(velm.gui.CToolbarWidget))", "false", {}},
        {"a widget kind is a CWidget and a CBaseWidget",
         "local b = velm.gui.CProgressBarWidget('p', 5, 0) b.SetValue(3) r = b.GetLayer() .. b.GetId().c_str() .. "
         "__get_type(velm.gui.CWidgetPtrT(b).get())",
         "5pvelm.gui.CWidget", {}},
    });
}

TEST_F(GuiBindings, TablesAndTabsOutOfRange) {
    // GetCellsCount gives a new owned IntVector on each call, so the two results are not rawequal.
    // SelectRow with 0 or -3 on an empty table leaves the selection at -1. The empty tab widget
    // has 0 panels and nil content, whether looked up by index or by name, and its selection stays
    // at -1.
    Check({
        {"an empty table",
         "local t = velm.gui.CTableWidget('t', 0, 0) local a, b = t.GetCellsCount(), t.GetCellsCount() t.SelectRow(0) t.SelectRow(-3) "
         "r = a.X .. a.Y .. tostring(rawequal(a, b)) .. __get_typeex(a) .. tostring(t.GetCell(0, 0)) .. t.GetSelectedRow()",
         "00falsevelm.misc.IntVector ownednil-1", {}},
        {"an empty tab widget",
         "local t = velm.gui.CTabWidget('t', 0, 0) t.SelectPanel(0) r = t.EnumPanels() .. tostring(t.GetPanelContent(0)) .. "
         "tostring(t.GetPanelContent('none')) .. t.GetSelectedPanel()",
         "0nilnil-1", {}},
    });
}

// The no-argument constructors make what the factory makes for the tag.
TEST_F(GuiBindings, DefaultConstructorsMatchTheFactory) {
    // The standard widget kinds must be registered before the factory is asked for them by tag.
    velm::gui::RegisterStandardWidgets();
    ASSERT_TRUE(Run("label = velm.gui.CLabelWidget() bar = velm.gui.CProgressBarWidget()"));
    struct Case {
        const char* global;
        const wchar_t* tag;
    };
    for (const Case& c : {Case{"label", L"label_widget"}, Case{"bar", L"progress_bar_widget"}}) {
        SCOPED_TRACE(c.global);
        // The script's objects are read straight off the Lua stack. owned means the script's
        // record owns the widget it made.
        lua_State* L = host->GetState();
        lua_getglobal(L, c.global);
        auto* ud = mluabind::CHost::ToUserData(L, -1);
        ASSERT_NE(ud, nullptr);
        EXPECT_TRUE(ud->owned);
        // The stored object pointer is converted through the host's class table to its CWidget
        // view, rather than cast directly.
        auto* made = static_cast<CWidget*>(ud->cls->ConvertTo(ud->object, host->FindClass(std::type_index(typeid(CWidget)))));
        // The stack is popped before the ASSERT below, which can return early, so the Lua stack
        // stays balanced either way.
        lua_pop(L, 1);
        velm::gui::CWidgetPtrT loaded(velm::gui::CWidgetFactory::Instance().CreateObject(c.tag));
        ASSERT_TRUE(made && loaded);
        // Compares dynamic types, so the script's default constructor and the factory must build
        // the same concrete class.
        EXPECT_EQ(std::string(typeid(*made).name()), std::string(typeid(*loaded).name()));
        EXPECT_TRUE(made->GetId() == loaded->GetId());
        EXPECT_EQ(made->GetLayer(), loaded->GetLayer());
        EXPECT_EQ(made->GetBroadcastMask(), loaded->GetBroadcastMask());
        EXPECT_EQ(made->GetFlags(), loaded->GetFlags());
        EXPECT_EQ(made->GetAnchors(), loaded->GetAnchors());
    }
    EXPECT_TRUE(Reports().empty());
}

// Effects on the script's widget `w`, driven by a clock the test moves.
class GuiEffects : public GuiBindings {
protected:
    void SetUp() override {
        GuiBindings::SetUp();
        // The fake time manager is installed before the widget is made, so effects added later run
        // on the test's clock.
        velm::gui::SetTimeManager(&m_manager);
        ASSERT_TRUE(Run("w = velm.gui.CWidget('w', 0, 0)"));
        lua_State* L = host->GetState();
        lua_getglobal(L, "w");
        // Raw pointer to the script's widget. It stays valid while the global w holds the record,
        // and TearDown clears w before anything else.
        m_widget = static_cast<CWidget*>(mluabind::CHost::ToUserData(L, -1)->object);
        lua_pop(L, 1);
    }
    void TearDown() override {
        // The widget is released and collected while the fake time manager is still installed. The
        // manager is removed only afterwards.
        Run("w = nil");
        Collect();
        velm::gui::SetTimeManager(nullptr);
        GuiBindings::TearDown();
    }
    // One frame: the clock moves, the timers advance, the widget updates.
    void Frame(double ms) {
        *m_now += static_cast<std::int64_t>(ms * 1000.0);
        // Within a frame the order is clock, then timers, then the widget's update, so the widget
        // sees the moved time. Frame(250) adds 250000 to the clock.
        m_manager.Update();
        m_widget->Update();
    }
    size_t Effects() const { return m_widget->GetEffectList().size(); }
    std::shared_ptr<std::int64_t> m_now = std::make_shared<std::int64_t>(0);
    // The manager reads the clock through this lambda. m_now is declared first, so it is
    // initialised before the manager.
    velm::core::CTimeManager m_manager{[this] { return *m_now; }};
    CWidget* m_widget = nullptr;
};

TEST_F(GuiEffects, AMoveRunsOnTheWidgetAndEnds) {
    // A move of 100 in X over 1000 with no delay. After 250 the offset is 25 and the effect is
    // alive. After 1000 in total the offset is 100 and the effect is dead. The next frame removes
    // it from the widget.
    ASSERT_TRUE(Run("e = velm.gui.CPositionChangeEffect(velm.misc.FloatVector(100, 0), 1000, 0, nil) w.AddEffect(e)"));
    Frame(250);
    ASSERT_TRUE(Run("r = w.GetOffset().X .. tostring(e.IsDead())"));
    EXPECT_EQ(Global("r"), "25false");
    Frame(750);
    ASSERT_TRUE(Run("r = w.GetOffset().X .. tostring(e.IsDead())"));
    EXPECT_EQ(Global("r"), "100true");
    Frame(16);
    EXPECT_EQ(Effects(), 0u);
    // The script's record still holds the effect after the widget dropped it.
    ASSERT_TRUE(Run("r = tostring(e.IsDead()) e = nil"));
    EXPECT_EQ(Global("r"), "true");
    EXPECT_TRUE(Reports().empty());
}

TEST_F(GuiEffects, ZeroDurationJumpsAfterTheDelayAndABareEffectWaitsToBeKilled) {
    // A jump to (40, 30) with duration 0 after a delay of 500. At 400 nothing has moved, and at
    // 600 the full offset is applied at once. The bare CEffect does nothing and stays on the
    // widget until SetDead(true), after which the next frame removes it.
    ASSERT_TRUE(Run("w.AddEffect(velm.gui.CPositionChangeEffect(velm.misc.FloatVector(40, 30), 0, 500, nil)) "
                    "bare = velm.gui.CEffect() w.AddEffect(velm.gui.CEffectPtrT(bare))"));
    Frame(400);
    ASSERT_TRUE(Run("r = w.GetOffset().X"));
    EXPECT_EQ(Global("r"), "0");
    Frame(200);
    ASSERT_TRUE(Run("r = w.GetOffset().X .. ',' .. w.GetOffset().Y"));
    EXPECT_EQ(Global("r"), "40,30");
    Frame(16);
    EXPECT_EQ(Effects(), 1u);  // the bare effect changes nothing and stays
    ASSERT_TRUE(Run("bare.SetDead(true)"));
    Frame(16);
    EXPECT_EQ(Effects(), 0u);
    ASSERT_TRUE(Run("bare = nil"));
    EXPECT_TRUE(Reports().empty());
}

TEST_F(GuiEffects, AColourFadeDrivenByHand) {
    // Steps called by the script run the kind's own code through the base's methods.
    ASSERT_TRUE(Run("c = velm.gui.CColorChangeEffect(velm.graphics.Color(0, 0, 0, 0), 1000, 0, nil) "
                    "local base = __cast(c, 'velm.gui.CEffect') base.InitWidget(w)"));
    Frame(500);
    ASSERT_TRUE(Run("local base = __cast(c, 'velm.gui.CEffect') base.UpdateWidget(w)"));
    EXPECT_EQ(m_widget->GetColor().Red, 127);
    EXPECT_EQ(Effects(), 0u);  // driven by hand, never attached
    ASSERT_TRUE(Run("c = nil"));
    EXPECT_TRUE(Reports().empty());
}

TEST_F(GuiBindings, TheCursorIsOne) {
    Check({
        {"two references to one cursor",
         "local a, b = velm.gui.g_Cursor.Instance(), velm.gui.g_Cursor.Instance() a.SetCursor(1) r = b.GetCursor() .. __get_typeex(a)",
         "1velm.gui.CCursor", {}},
        {"the kind is not read through a read-only cursor",
         "r = __const(velm.gui.g_Cursor.Instance()).GetCursor()", "nil", {"Can't match method to call 'velm.gui.CCursor.GetCursor const'"}},
        {"custom cursors and position",
         "local c = velm.gui.g_Cursor.Instance() r = tostring(c.IsCustomCursorsEnabled()) .. __get_typeex(c.GetPosition())",
         "falsevelm.misc.IntVector owned", {}},
    });
    // The cursor is one shared instance, so its kind is set back to KindNone here and the 1 set
    // above does not carry into other tests.
    velm::gui::CCursor::Instance()->SetCursor(velm::gui::CCursor::KindNone);
}

}  // namespace
}  // namespace bindingstest
