// velm.gui's advanced widgets through the real host: lines and selection of
// lists and combo boxes, the edit box's text, the radio group, and the tree
// with its nodes, its selected-nodes queue and its Lua event handler.
#include "gui_fixture.h"

#include <memory>
#include <string>

#include "gui/text_fixtures.h"
#include "gui/tree_widget.h"
#include "gui/window.h"
#include "lua/lua_host.h"

namespace bindingstest {
namespace {

// The script window of the fixture, and the global `font`, a fixed-pitch font.
class AdvancedCases : public ScriptWindowCases {
protected:
    // Adds the global `font` to the base fixture's script window. FixedFont gives every glyph the
    // same width, so measured sizes can be stated exactly.
    void SetUp() override {
        ScriptWindowCases::SetUp();
        SetGlobal("font", &fixed.font);
    }
    // The Lua reference to `fixed.font` is dropped before the base teardown and before the member
    // holding the font is destroyed.
    void TearDown() override {
        Run("font = nil");
        ScriptWindowCases::TearDown();
    }
    guitest::FixedFont fixed;
};

// The Lua source for an image without a texture, used wherever a widget takes an image.
const std::string kImg = "velm.graphics.CImage(nil)";

TEST_F(AdvancedCases, ListLinesAndSelection) {
    // Builds a list named 'l' with the fixed font and adds it to the window. In that window,
    // actions append "event:id;" to the global `actions`.
    const std::string list = "local l = velm.gui.CListWidget(" + kImg + ", nil, font, 'l', 0, 0) win.AddWidget(l) ";
    // Worked examples. A missing line is 4294967295, unsigned -1, and an index past the end gives
    // an empty string. The fixed font lays 'aa aa' out on one line as 50x20, 10 per character.
    // Wrapped at width 30 it becomes 30x40, two lines. "240" is ListColorTextOver (2) followed by
    // the height for two lines (40).
    Check({
        {"a list without a font takes no lines",
         "local l = velm.gui.CListWidget(" + kImg + ", nil, nil, 'l', 0, 0) l.AddLine('x') r = l.EnumLines()", "0", {}},
        {"a text no line has is the unsigned -1",
         list + "l.AddLine('a') r = l.FindLine('zz') .. ',' .. l.FindLine('a') .. ',' .. l.GetLine(7).c_str() .. '.'",
         "4294967295,0,.", {}},
        {"removing the selected line reports and clears it",
         "actions = '' " + list + "l.AddLine('a') l.AddLine('b') l.AddLine('c') l.SelectLine(1, false) "
                                  "l.RemoveLine(1) r = actions .. l.GetSelectedLine()",
         "line_selected:l;-1", {}},
        {"removing a line before it moves it up and reports",
         "actions = '' " + list + "l.AddLine('a') l.AddLine('b') l.AddLine('c') l.SelectLine(2, false) "
                                  "l.RemoveLine(0) r = actions .. l.GetSelectedLine() .. l.GetLine(1).c_str()",
         "line_selected:l;1c", {}},
        {"ClearLines keeps the selected index",
         list + "l.AddLine('a') l.AddLine('b') l.AddLine('c') l.SelectLine(2, false) l.ClearLines() "
                "r = l.GetSelectedLine() .. ',' .. l.EnumLines()",
         "2,0", {}},
        {"a line's label is the line itself; past the last line there is none",
         list + "l.AddLine('a') l.GetLineLabel(0).get().SetText('b') "
                "r = l.GetLine(0).c_str() .. tostring(l.GetLineLabel(1).get())",
         "bnil", {}},
        {"a line's label measures its text wrapped or on one line",
         list + "l.AddLine('aa aa') local t = l.GetLineLabel(0).get() t.SetSize(30, 20) t.SetMultiLine(true) "
                "local wrapped = t.GetPreferredSize() t.SetMultiLine(false) local line = t.GetPreferredSize() "
                "r = wrapped.X .. ' ' .. wrapped.Y .. ', ' .. line.X .. ' ' .. line.Y",
         "30 40, 50 20", {}},
        {"a negative index clears the selection",
         list + "l.AddLine('a') l.SelectLine(0, false) l.SelectLine(-7, false) r = l.GetSelectedLine()", "-1", {}},
        {"colour roles are the class constants",
         list + "l.SetListColors(velm.gui.CListWidget.ListColorSelection, velm.graphics.Color(1, 2, 3, 4)) "
                "l.SetListHeight(0) r = velm.gui.CListWidget.ListColorTextOver .. l.CalcHeightToFitLines(2)",
         "240", {}},
        {"an unknown colour role is refused", list + "l.SetListColors(9, velm.graphics.Color(1, 2, 3, 4)) r = 1", "1",
         {"SetListColors: no colour role 9"}},
    });
}

TEST_F(AdvancedCases, EditTextAndActions) {
    // Builds an edit box named 'e' holding 'start', with the fixed font and two texture-less
    // images, and adds it to the window.
    const std::string edit = "local e = velm.gui.CEditWidget(" + kImg + ", " + kImg +
                             ", 'start', font, velm.gui.FloatInsets(), 'e', 0, 0) win.AddWidget(e) ";
    // GetText returns a const view of the field's own string, so it reads 'new' after a later
    // SetText. SetMaxChars does not cut the current 'start'. It applies at the next SetText, which
    // cuts 'abcdef' to 'abc'. Out-of-range selection and justification values raise no report.
    Check({
        {"SetText reports also an unchanged text",
         "actions = '' " + edit + "e.SetText('start') e.SetText('start') r = actions",
         "text_changed:e;text_changed:e;", {}},
        {"GetText is the field's own string",
         edit + "local t = e.GetText() e.SetText('new') r = t.c_str() .. ' ' .. __get_typeex(t)",
         "new std.wstring const", {}},
        {"the maximum cuts at the next commit",
         edit + "e.SetMaxChars(3) local before = e.GetText().c_str() e.SetText('abcdef') "
                "r = before .. ',' .. e.GetText().c_str()",
         "start,abc", {}},
        {"selection, justification and colours",
         edit + "e.SelectText(9, -1) e.SetTextJustification(5) e.SetTextJustification(1) "
                "e.SetEditColors(2, velm.graphics.Color(1, 2, 3, 4)) e.OnTextChanged() r = 'ok'",
         "ok", {}},
    });
}

// A combo box built only from an id has no list. Its line calls change nothing and report no
// action, and FindLine gives unsigned -1. In a radio group, Check(0) leaves GetChecked at -1,
// while OnChangeChecked still reports change_checked.
TEST_F(AdvancedCases, ComboAndRadioGroup) {
    Check({
        {"a combo box that was never loaded does nothing",
         "actions = '' local c = velm.gui.CComboBoxWidget('c', 0, 0) win.AddWidget(c) c.AddLine('a') "
         "c.SelectLine(0, true) c.ShowList(true) c.ClearLines() "
         "r = actions .. c.EnumLines() .. ',' .. c.GetSelectedLine() .. ',' .. c.FindLine('a')",
         "0,-1,4294967295", {}},
        {"a new radio group has nothing checked; its texts and font stand for nothing",
         "actions = '' local g = velm.gui.CRadioButtonGroupWidget('one', 'two', font, 'g', 0, 0) win.AddWidget(g) "
         "g.Check(0) g.OnChangeChecked() r = g.GetChecked() .. actions .. g.GetId().c_str()",
         "-1change_checked:g;g", {}},
        {"pointer classes adopt their widgets",
         "local p = velm.gui.CEditWidgetPtrT(velm.gui.CEditWidget(" + kImg + ", " + kImg +
             ", 'x', nil, velm.gui.FloatInsets(), 'e', 0, 0)) "
             "r = p.get().GetText().c_str() .. __get_type(velm.gui.CListWidgetPtrT(velm.gui.CListWidget(" + kImg +
             ", nil, nil, 'l', 0, 0)))",
         "xvelm.gui.CListWidgetPtrT", {}},
    });
}

TEST_F(AdvancedCases, TreeNodesAndHandler) {
    // The handler appends "event node other;" to `log`, where `other` is written as its text, as
    // 'root' when it has no parent, or as 'nil'. It returns answers[event] when one is set and
    // true otherwise, so a test vetoes an event by setting its answer to false. `main` is the
    // fixture's host, found by name, and `N` aliases the node class for its flag constants.
    ASSERT_TRUE(Run(R"(
        log = ''
        answers = {}
        handlers = { tree = {} }
        function handlers.tree.On(t, event, node, other)
            log = log .. event .. ' ' .. node.GetText().c_str() .. ' ' ..
                  (other and (other.GetParent() and other.GetText().c_str() or 'root') or 'nil') .. ';'
            local a = answers[event]
            if a == nil then return true end
            return a
        end
        main = velm.lua.CLua.GetLua('main')
        tree = velm.gui.CTreeWidgetPtrT(velm.gui.CTreeWidget())
        tree.SetEventHandler(main, 'handlers.tree.On')
        icon = velm.graphics.CImage(nil)
        N = velm.gui.CTreeWidget.CNode
    )"));
    // Each case runs against the same tree and handler, so later cases call tree.Clear() or look
    // nodes up by user data. In "moves", the handler's false answer to EventCheckNodeParent makes
    // the third MoveNode return false; `answers` is reset right after so later cases are not
    // vetoed. The selected-nodes queue is refilled by GetSelectedNodes, which takes it from 3
    // records to 1. The queue's third pop_back on two elements gives the one "queue is empty"
    // report.
    Check({
        {"a top-level node with its user type and data",
         "log = '' local n = tree.AddNode(icon, 'a', 7, 42) "
         "r = n.GetUserType() .. ',' .. n.GetUserData() .. ',' .. tostring(tree.FindNodeByUserData(42).GetText().c_str()) .. ',' .. log",
         "7,42,a,0 a nil;", {}},
        {"no child under a node that is no group, until it is one",
         "log = '' local p = tree.AddNode(icon, 'p', 0, 1) log = '' local none = tree.AddNode(icon, 'x', p, 0, 2) "
         "p.RaiseFlag(N.FlagGroup) local some = tree.AddNode(icon, 'y', p, 0, 3) "
         "r = tostring(none) .. ',' .. some.GetParent().GetText().c_str() .. ',' .. log",
         "nil,p,0 y nil;", {}},
        {"RaiseFlag sets nothing when any bit is set; ClearFlag clears them",
         "local n = tree.AddNode(icon, 'f', 0, 4) n.RaiseFlag(N.FlagSelected) n.RaiseFlag(3) "
         "local s = tostring(n.ReadFlag(N.FlagExpanded)) .. tostring(n.ReadFlag(3)) n.ClearFlag(3) "
         "r = s .. tostring(n.ReadFlag(N.FlagSelected))",
         "falsetruefalse", {}},
        {"moves: first child, after a sibling, the veto, back to the top",
         "tree.Clear() local g = tree.AddNode(icon, 'g', 0, 10) g.RaiseFlag(N.FlagGroup) "
         "local a = tree.AddNode(icon, 'a', 0, 11) local b = tree.AddNode(icon, 'b', g, 0, 12) log = '' "
         "local m1 = tree.MoveNode(a, g, nil) local first = g.GetFirstChild().GetText().c_str() "
         "local m2 = tree.MoveNode(a, g, b) local after = b.GetNextSibling().GetText().c_str() "
         "answers[velm.gui.CTreeWidget.EventCheckNodeParent] = false "
         "local m3 = tree.MoveNode(a, a.GetParent().GetParent(), nil) answers = {} "
         "r = tostring(m1) .. first .. tostring(m2) .. after .. tostring(m3) .. ' ' .. log",
         "trueatrueafalse 3 a g;1 a root;3 a g;1 a g;3 a nil;", {}},
        {"moving into its own subtree or to nil is refused without asking",
         "tree.Clear() local g = tree.AddNode(icon, 'g', 0, 10) g.RaiseFlag(N.FlagGroup) "
         "local c = tree.AddNode(icon, 'c', g, 0, 11) c.RaiseFlag(N.FlagGroup) log = '' "
         "r = tostring(tree.MoveNode(g, c, nil)) .. tostring(tree.MoveNode(c, nil, nil)) .. log",
         "falsefalse", {}},
        {"the selected nodes, collapsed groups included, and UpdateNodes",
         "tree.Clear() local g = tree.AddNode(icon, 'g', 0, 10) g.RaiseFlag(N.FlagGroup) "
         "local c = tree.AddNode(icon, 'c', g, 0, 11) c.RaiseFlag(N.FlagSelected) "
         "local q = velm.gui.CTreeWidget.SelectedNodesT(3) local before = q.size() tree.GetSelectedNodes(q) "
         "tree.UpdateNodes() r = before .. q.size() .. q.front().GetText().c_str() .. tostring(g.ReadFlag(N.FlagExpanded))",
         "31ctrue", {}},
        {"the queue: its size, its iterators and its refusals",
         "local q = velm.gui.CTreeWidget.SelectedNodesT() local a = tree.FindNodeByUserData(10) "
         "local b = tree.FindNodeByUserData(11) q.push_back(a) q.push_back(b) local it = q.rbegin() "
         "local s = it.value.GetText().c_str() it.inc() s = s .. it.value.GetText().c_str() "
         "q.pop_back() q.pop_back() q.pop_back() "
         "r = s .. q.max_size() .. tostring(q.empty())",
         "cg4294967295true", {"deque: the queue is empty"}},
        {"a handler that answers nothing still lets the node in, with a report each time",
         "function handlers.tree.On() end tree.Clear() local n = tree.AddNode(icon, 'n', 0, 20) r = n.GetText().c_str()",
         "n", {"CallLuaFunction: return value can't be converted to desired type."}},
        {"a name that does not resolve is reported with the whole name",
         "tree.SetEventHandler(main, 'handlers.nothing.On') local n = tree.AddNode(icon, 'n', 0, 21) r = n.GetUserData()",
         "21", {"CallLuaFunction: error - can't find function handlers.nothing.On."}},
        {"nil removes the handler",
         "tree.SetEventHandler(main, nil) local n = tree.AddNode(icon, 'n', 0, 22) r = n.GetUserData()", "22", {}},
    });
}

// A second host that the handler names is destroyed after the handler is set. Asking that gone
// host must refuse the move without calling anything, and without any report.
TEST_F(AdvancedCases, TreeHandlerOfAGoneHostAnswersNo) {
    std::unique_ptr<velm::lua::CLua> other(new velm::lua::CLua(L"", false));
    SetGlobal("other", other.get());
    ASSERT_TRUE(Run("tree = velm.gui.CTreeWidget() tree.SetEventHandler(other, 'f') "
                    "g = tree.AddNode(velm.graphics.CImage(nil), 'g', 0, 1) g.RaiseFlag(4) "
                    "a = tree.AddNode(velm.graphics.CImage(nil), 'a', 0, 2) other = nil"));
    // The script's own reference `other` was cleared first, so the C++ reset is the host's last
    // owner.
    other.reset();
    Check({{"the move is refused, nothing is called", "r = tostring(tree.MoveNode(a, g, nil))", "false", {}}});
    // The tree and its nodes are released and collected while the fixture's host is still alive.
    Run("tree = nil g = nil a = nil");
    Collect();
}

} // namespace
} // namespace bindingstest
