// velm.gui's bases as scripts see them: constants, the widget tree, counted
// lifetimes, windows and the handlers' chaining to the window base.
#include "gui_fixture.h"

#include <string>
#include <vector>

#include "gui/base_window.h"
#include "gui/window.h"

namespace bindingstest {
namespace {

using velm::gui::CBaseWindow;
using velm::gui::CWidget;
using velm::gui::CWindow;

// Records the keys it is offered; consumes them when told to.
class KeyWidget : public CWidget {
public:
    // The two trailing zeros go to CWidget. The second constructor argument is the layer (compare
    // CWidget('c', velm.gui.CWidget.LayerAlwaysOnTop, 0).GetLayer() in the scripts), so this
    // widget sits on layer 0.
    explicit KeyWidget(const std::wstring& id, bool consume) : CWidget(id, 0, 0), m_consume(consume) {}
    bool OnKeyDown(int key, int, int, bool broadcast) override {
        // A broadcast delivery is stored negated, so a direct 65 and a broadcast -65 can be told
        // apart in one vector. A key of 0 would look the same both ways, and none is sent.
        keys.push_back(broadcast ? -key : key);
        // The return value tells the routing whether the key was consumed. A focused widget
        // returning false lets the window go on to the broadcast step.
        return m_consume;
    }
    std::vector<int> keys;

private:
    bool m_consume;
};

// Stands in as a child window. It records every key it is offered and never consumes one. The test
// still expects the parent's OnKeyDown to return true while this child is attached, so that result
// comes from the routing, not from this return.
class KeyWindow : public CBaseWindow {
public:
    KeyWindow() : CBaseWindow(L"child") {}
    bool OnKeyDown(int key, int, int, bool) override {
        keys.push_back(key);
        return false;
    }
    std::vector<int> keys;
};

// Constants are read through derived class tables, on instances, and at namespace level. Insets
// trace as FloatInsets(1, 2, 3, 4) giving Left 1, Right 3, Top 2, Bottom 4, hence "1324" plus the
// default IntInsets().Bottom of 0. Date fields store 16-bit unsigned values: 2008.9 drops its
// fraction, true becomes 1 and -1 wraps to 65535. A text is refused and the old 5 stays.
TEST_F(GuiBindings, ConstantsAndValues) {
    // Each entry is a name, a script that sets r, the expected r as text, and the messages the
    // case is expected to report (empty where none should appear).
    Check({
        {"base constants through derived tables",
         "local g = velm.gui r = g.CWindow.FlagHidden .. g.CWidget.AltPressed .. g.CBaseWidget.FlagDrawFloatRect .. "
         "g.CBaseWindow.MiddleButton .. g.CWidget.LayerAlwaysOnTop .. g.CWidget.BroadcastOnMouseWheel",
         "14162-1256", {}},
        {"constants on objects", "r = velm.gui.CWidget('w', 0, 0).FlagDead", "8", {}},
        {"justifications",
         "local g = velm.gui r = g.JustifyLeft .. g.JustifyCenterH .. g.JustifyRight .. g.JustifyTop .. "
         "g.JustifyCenterV .. g.JustifyBottom",
         "-101-101", {}},
        {"insets take left, top, right, bottom",
         "local i = velm.gui.FloatInsets(1, 2, 3, 4) r = i.Left .. i.Right .. i.Top .. i.Bottom .. "
         "velm.gui.IntInsets().Bottom",
         "13240", {}},
        {"a new date is all zeros",
         "local t = velm.gui.Time() r = t.wYear + t.wMonth + t.wDay + t.wHour + t.wMinute + t.wSecond + "
         "t.wMilliseconds + t.wDayOfWeek",
         "0", {}},
        {"date fields are 16-bit unsigned",
         "local t = velm.gui.Time() t.wYear = 2008.9 t.wDay = true t.wMonth = -1 r = t.wYear .. ',' .. t.wDay .. ',' .. t.wMonth",
         "2008,1,65535", {}},
        {"a date field refuses a text", "local t = velm.gui.Time() t.wYear = 5 t.wYear = 'x' r = t.wYear", "5",
         {"MemberClass::PerformNewIndexOperator: can't convert a variable to assign."}},
        {"one log channel", "r = tostring(rawequal(velm.gui.GetLog, nil)) .. __get_type(velm.gui.GetLog())",
         "falsevelm.core.CSubSystemLogClient", {}},
        {"a bare base widget cannot be made", "r = pcall(velm.gui.CBaseWidget)", "false", {}},
    });
}

// SetLayer(-1) and SetLayer(4294967295) both read back 4294967295, so the layer is kept as a
// 32-bit unsigned value. A plain GetWidget only looks at direct children: 'leaf' under 'mid' gives
// a pointer whose get() is nil. A failed search still yields a CWidgetPtrT, not nil. Children are
// walked from the higher layer down, and Next past the end leaves Get at nil. FlagHidden plus
// FlagClipDraw, with ClipDraw then removed and the unset FlagDead removed, leaves 1. RemoveWidget
// sets FlagDead (8) and returns false for a widget that was never added.
TEST_F(GuiBindings, LayersAndTheTree) {
    Check({
        {"the always-on-top layer reads unsigned",
         "local a, b = velm.gui.CWidget('a', 0, 0), velm.gui.CWidget('b', 0, 0) a.SetLayer(-1) b.SetLayer(4294967295) "
         "r = a.GetLayer() .. ',' .. b.GetLayer() .. ',' .. velm.gui.CWidget('c', velm.gui.CWidget.LayerAlwaysOnTop, 0).GetLayer()",
         "4294967295,4294967295,4294967295", {}},
        {"direct and recursive search",
         "local root, mid, leaf = velm.gui.CBaseWindow('root'), velm.gui.CWidget('mid', 1, 0), velm.gui.CWidget('leaf', 1, 0) "
         "root.AddWidget(mid) mid.AddWidget(leaf) "
         "r = tostring(root.GetWidget('leaf').get()) .. ',' .. root.GetWidget('leaf', true).get().GetId().c_str() .. ',' .. "
         "root.GetWidget('mid').get().GetId().c_str() .. ',' .. __get_type(root.GetWidget('none', true))",
         "nil,leaf,mid,velm.gui.CWidgetPtrT", {}},
        {"the const search gives a read-only pointer",
         "local root = velm.gui.CBaseWindow('root') root.AddWidget(velm.gui.CWidget('a', 1, 0)) "
         "r = __get_typeex(__const(root).GetWidget('a'))",
         "velm.gui.CWidgetPtrT const owned", {}},
        {"walking the children front to back, and past the end",
         "local root = velm.gui.CBaseWindow('root') root.AddWidget(velm.gui.CWidget('low', 1, 0)) "
         "root.AddWidget(velm.gui.CWidget('high', 2, 0)) local it = root.GetWidgets() r = '' "
         "while not it.IsEnd() do r = r .. it.Get().get().GetId().c_str() .. ' ' it.Next() end "
         "it.Next() r = r .. tostring(it.Get()) .. tostring(__const(root).GetWidgets().IsEnd())",
         "high low nilfalse", {}},
        {"no children: at the end at once",
         "local it = velm.gui.CWidget('x', 0, 0).GetWidgets() r = tostring(it.IsEnd()) .. tostring(it.Get())", "truenil", {}},
        {"laying in front needs a parent",
         "local a, b = velm.gui.CWidget('a', 1, 0), velm.gui.CWidget('b', 3, 0) a.LayInFront(b) r = a.GetLayer()", "1", {}},
        {"laying in front takes the other's layer",
         "local p, a, b = velm.gui.CBaseWindow('p'), velm.gui.CWidget('a', 1, 0), velm.gui.CWidget('b', 3, 0) "
         "p.AddWidget(a) p.AddWidget(b) a.LayInFront(b) r = a.GetLayer()",
         "3", {}},
        {"flags through SetFlags",
         "local w = velm.gui.CWidget('w', 0, 0) w.AddFlags(velm.gui.CWidget.FlagHidden + velm.gui.CWidget.FlagClipDraw) "
         "w.RemFlags(velm.gui.CWidget.FlagClipDraw) w.RemFlags(velm.gui.CWidget.FlagDead) r = w.GetFlags()",
         "1", {}},
        {"removing marks dead",
         "local p, a = velm.gui.CBaseWindow('p'), velm.gui.CWidget('a', 1, 0) p.AddWidget(a) "
         "r = tostring(p.RemoveWidget(a)) .. a.GetFlags() .. tostring(p.RemoveWidget(velm.gui.CWidgetPtrT(velm.gui.CWidget('z', 0, 0))))",
         "true8false", {}},
    });
}

// A script-owned record holds one counted reference: the tree and the script
// share the widget, and whichever lets go last frees it.
TEST_F(GuiBindings, ScriptObjectsAreCounted) {
    // The cases run in order and share the global root. Later cases reach 'kept' and root, so the
    // first case must stay first. collectgarbage() after a do-block checks that the tree's
    // reference alone keeps a widget. The other direction is checked after RemoveAllWidgets.
    Check({
        {"a widget added and let go lives in the tree",
         "root = velm.gui.CBaseWindow('root') do root.AddWidget(velm.gui.CWidget('kept', 1, 0)) end collectgarbage() "
         "collectgarbage() r = root.GetWidget('kept').get().GetId().c_str()",
         "kept", {}},
        {"a pointer takes a widget that the tree counts",
         "local p = velm.gui.CWidgetPtrT(root.GetWidget('kept', false).get()) r = p.get().GetId().c_str()", "kept", {}},
        {"a widget dropped by the tree lives on in the script",
         "local w = velm.gui.CWidget('mine', 1, 0) root.AddWidget(w) root.RemoveAllWidgets() collectgarbage() "
         "r = w.GetId().c_str()",
         "mine", {}},
        {"a window shown as a child window and taken away again",
         "local child = velm.gui.CBaseWindow('child') child.AddWidget(velm.gui.CWidget('inner', 1, 0)) "
         "root.AddChildWindow(child) root.RemoveChildWindow() collectgarbage() "
         "r = tostring(root.GetChildWindow().get()) .. child.GetWidget('inner').get().GetId().c_str()",
         "nilinner", {}},
        {"a pointer shares an owned widget",
         "local w = velm.gui.CWidget('w', 0, 0) local p = velm.gui.CWidgetPtrT(w) r = __get_typeex(w) .. ',' .. p.get().GetId().c_str()",
         "velm.gui.CWidget owned,w", {}},
        {"a parent window reads back",
         "local child = velm.gui.CWindow() root.AddChildWindow(child) r = child.GetParentWindow().GetId().c_str() .. "
         "tostring(root.GetParentWindow()) root.RemoveChildWindow()",
         "rootnil", {}},
    });
    // Releases the script's last reference to root and collects, so the window and anything still
    // attached to it are freed inside this test.
    Run("root = nil");
    Collect();
}

// DoModal(nil) returns 0. SuperOnChildAction returns no values at all (select('#') is 0), both
// with a nil sender and with a widget.
TEST_F(GuiBindings, MissingTargetsDoNothing) {
    Check({
        {"a modal run of nothing", "r = velm.gui.CBaseWindow('w').DoModal(nil)", "0", {}},
        {"removing a child window that is not there",
         "local w = velm.gui.CBaseWindow('w') w.RemoveChildWindow() r = tostring(w.GetChildWindow().get())", "nil", {}},
        {"the base's action handling does nothing",
         "local w = velm.gui.CWindow() r = select('#', w.SuperOnChildAction('x', nil)) .. "
         "select('#', w.SuperOnChildAction('y', velm.gui.CWidget('s', 0, 0)))",
         "00", {}},
    });
}

// The window's Lua handler replaces its key handling; SuperOnKeyDown runs the
// base's routing: child window first, else focus and then broadcast.
TEST_F(GuiBindings, SuperOnKeyDownRoutesLikeTheBase) {
    // Key 99 returns false without calling SuperOnKeyDown, so the base routing never runs for it.
    // Every other key goes through the base. The global seen collects each key the handler was
    // called with.
    ASSERT_TRUE(Run(R"(
        T = {}
        function T.OnKeyDown(w, key, modifiers, keyData, broadcast)
            seen = (seen or '') .. key .. ','
            if key == 99 then return false end
            return w.SuperOnKeyDown(key, modifiers, keyData, broadcast)
        end
    )"));
    // The window is bound to the host and then to the table T. T already exists because the Run
    // above has executed.
    boost::intrusive_ptr<CWindow> window(new CWindow());
    window->SetLua(host.get());
    window->SetLuaOverloadTable("T");
    boost::intrusive_ptr<KeyWidget> focused(new KeyWidget(L"focused", false));
    // listener consumes, and its broadcast mask lets it receive key-downs as broadcasts. focused
    // does not consume, so routing goes on past it.
    boost::intrusive_ptr<KeyWidget> listener(new KeyWidget(L"listener", true));
    listener->SetBroadcastMask(CWidget::BroadcastOnKeyDown);
    window->AddWidget(focused);
    window->AddWidget(listener);
    // focused and listener are kept alive by the intrusive pointers as well as by the window's
    // tree, so the recorded key vectors can be read after the calls.
    window->SetChildFocused(focused.get());

    EXPECT_FALSE(window->OnKeyDown(99, 0, 0, false));  // the handler kept it
    EXPECT_TRUE(focused->keys.empty());
    // 65 reaches focused directly (stored as 65). focused returns false, so the key is broadcast
    // to listener (stored as -65), which consumes it and makes the result true.
    EXPECT_TRUE(window->OnKeyDown(65, 0, 0, false));  // focus, then the broadcast consumed it
    EXPECT_EQ(focused->keys, std::vector<int>({65}));
    EXPECT_EQ(listener->keys, std::vector<int>({-65}));

    // With a child window attached, the key goes to the child ahead of focus. focused still holds
    // only its first key afterwards, even though the child returns false.
    boost::intrusive_ptr<KeyWindow> child(new KeyWindow());
    window->AddChildWindow(child);
    EXPECT_TRUE(window->OnKeyDown(66, 0, 0, false));  // the child window takes it, consumed either way
    EXPECT_EQ(child->keys, std::vector<int>({66}));
    EXPECT_EQ(focused->keys.size(), 1u);
    // A disabled child window is not called at all, so its vector keeps one key, and the window
    // still reports the key as consumed.
    child->AddFlags(CWidget::FlagDisabled);
    EXPECT_TRUE(window->OnKeyDown(67, 0, 0, false));  // a disabled child gets nothing, still consumed
    EXPECT_EQ(child->keys.size(), 1u);
    // The handler saw all four keys, 99 included, because it runs before any base routing.
    EXPECT_EQ(Global("seen"), "99,65,66,67,");
    EXPECT_TRUE(Reports().empty());
}

}  // namespace
}  // namespace bindingstest
