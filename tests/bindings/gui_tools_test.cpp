// The script classes of the Lua widget, the transformation handles and the
// timeline editor through the real host "main".
#include "gui_fixture.h"

#include <memory>
#include <string>

#include "core/settings.h"
#include "gui/lua_widget.h"
#include "gui/timeline_widget.h"
#include "gui/transformation_widget.h"
#include "gui/widget_factory.h"

namespace bindingstest {
namespace {

using velm::gui::CTimeLineWidget;

// Gives the tool tests their own suite name on the same fixture.
typedef GuiBindings ToolBindings;

TEST_F(ToolBindings, LuaWidgetMakesItsInstanceThroughTheHost) {
    // Dial.__CreateInstance makes the global dial1 and returns the name 'dial1'. Once the widget
    // has a host, that returned name replaces 'Dial' as the overload table. Bare has no such
    // function, so its own name is kept and a lookup error is reported. Without SetLua('main') the
    // name is only stored and dial1 stays nil.
    ASSERT_TRUE(Run(R"(
        Dial = {}
        function Dial.__CreateInstance() dial1 = {} return 'dial1' end
        Bare = {}
    )"));
    Check({
        {"a new widget has no host: the name is only stored",
         "local w = velm.gui.CLuaWidget('lw', 0, 0) w.SetOverloadTable('Dial') r = w.GetOverloadTable() .. tostring(dial1)",
         "Dialnil", {}},
        {"with the host the class makes an instance",
         "local w = velm.gui.CLuaWidget('lw', 0, 0) w.SetLua('main') w.SetOverloadTable('Dial') "
         "r = w.GetOverloadTable() .. type(dial1)",
         "dial1table", {}},
        {"a class without __CreateInstance keeps its own name and says so",
         "local w = velm.gui.CLuaWidget('lw', 0, 0) w.SetLua('main') w.SetOverloadTable('Bare') r = w.GetOverloadTable()",
         "Bare", {"CallLuaFunction: error - can't find function Bare.__CreateInstance."}},
        {"it is a widget", "r = __get_type(velm.gui.CLuaWidget('x', 0, 0).GetId())", "std.wstring", {}},
    });
}

// The four transform flags add up to 15. Both constructors give an empty id and transform flags 7.
// With no transforming locations, both getters return false and leave the argument's Angle at 2.
// EndMoving sets the drag type back to 0. Move to (5, 5) with pivot (1, 2) puts the location X at
// 5 and shifts the pivot by the same amount, so its Y becomes 2 + 5 = 7.
TEST_F(ToolBindings, TransformationWidgetMembers) {
    Check({
        {"the constants", "local T = velm.gui.CTransformationWidget "
                          "r = T.FlagCanResize + T.FlagCanRotate + T.FlagCanDistort + T.FlagMaintainRatio .. ',' .. "
                          "T.NoDrag .. T.DragResizePoint .. T.DragRotatePoint .. T.DragPivotPoint .. T.DragAll",
         "15,01234", {}},
        {"both constructors make the same widget",
         "local a, b = velm.gui.CTransformationWidget(), velm.gui.CTransformationWidget('') "
         "r = a.GetId().c_str() .. '|' .. b.GetId().c_str() .. '|' .. a.GetTransformFlags() .. b.GetTransformFlags()",
         "||77", {}},
        {"no following locations: false and the argument untouched",
         "local t = velm.gui.CTransformationWidget() local l = velm.misc.Location() l.Angle = 2 "
         "r = tostring(t.GetFirstTransformingLocation(l)) .. l.Angle .. tostring(t.GetNextTransformingLocation(l))",
         "false2false", {}},
        {"a moving drag starts at whole numbers",
         "local t = velm.gui.CTransformationWidget() t.BeginMoving(velm.misc.FloatVector(10.7, 3.2)) "
         "local k = t.GetDragType() t.EndMoving() r = k .. t.GetDragType()",
         "40", {}},
        {"Move carries location and pivot",
         "local t = velm.gui.CTransformationWidget() t.SetPivot(velm.misc.FloatVector(1, 2)) "
         "t.Move(velm.misc.FloatVector(5, 5)) r = t.GetLocation().Pos.X .. ',' .. t.GetPivot().Y",
         "5,7", {}},
    });
}

// A timeline of 12 s at 30 frames per second, loaded from XML, as `tl`.
class TimelineBindings : public ToolBindings {
protected:
    // The standard widget kinds are registered first because the XML below names its children by
    // widget tags.
    void SetUp() override {
        ToolBindings::SetUp();
        velm::gui::RegisterStandardWidgets();
        // length 12 at 30 frames per second gives the 360 total frames that the tests expect.
        const std::string text =
            "<?xml version=\"1.0\"?><time_line_widget id=\"tl\" width=\"400\" height=\"200\" length=\"12\" "
            "frames_per_second=\"30\">"
            "<button_widget id=\"button_close\" abs_pos=\"true\" width=\"16\" height=\"16\"/>"
            "<image_widget id=\"panel_labels\" abs_pos=\"true\" width=\"80\" height=\"10\"/>"
            "<image_widget id=\"panel_main\" abs_pos=\"true\" x=\"80\" width=\"300\" height=\"200\">"
            "<image_widget id=\"panel_scale\" abs_pos=\"true\" width=\"300\" height=\"24\"/>"
            "<image_widget id=\"panel_animations\" abs_pos=\"true\" y=\"24\" width=\"300\" height=\"150\"/>"
            "</image_widget><image_widget id=\"panel_animation_bar\" abs_pos=\"true\" width=\"10\" height=\"20\"/>"
            "</time_line_widget>";
        // The parsed settings are a fixture member, so they last as long as the test does.
        xml.reset(new velm::core::CSettings());
        xml->ParseXml(text.data(), (int)text.size());
        // timeline is loaded from the XML. unloaded never is, and serves the cases that expect no
        // rows before loading.
        timeline = new CTimeLineWidget();
        timeline->Load(xml->GetFirstChild(), velm::core::CSettingsGroup::GetEmpty());
        // The script gets the raw widget. The intrusive pointers keep their own references, so the
        // widgets outlive the script's use of them.
        SetGlobal("tl", timeline.get());
        unloaded = new CTimeLineWidget();
        SetGlobal("unloaded", unloaded.get());
    }
    // The script globals are dropped and collected first. Only then are the C++ references
    // released and the base torn down, so the script's records are freed while the host still
    // exists.
    void TearDown() override {
        Run("tl = nil unloaded = nil");
        Collect();
        timeline.reset();
        unloaded.reset();
        ToolBindings::TearDown();
    }
    std::unique_ptr<velm::core::CSettings> xml;
    boost::intrusive_ptr<CTimeLineWidget> timeline, unloaded;
};

// The cases share the rows they add: the bar with user data 7 from the third case is reused by all
// later ones. FrameToTime(30) gives 990 and TimeToFrame(1000) gives 30. Positions are 10 per
// frame: frame 4 is at 40, and 44.9 falls back to frame 4. Inserting at frame 12 twice returns the
// first key point, which stays interpolating. Nearest by frame 19 is 12, while frame 3 and the
// exact lookup of 13 give nil. A locked key point refuses SetFrame(25) and stays at 20. The key
// points' frames add up to 12 + 20 = 32.
TEST_F(TimelineBindings, FramesRowsAndKeyPoints) {
    // SetCurrentFrame(500) reads back 500 although the timeline has 360 frames. At the limits
    // results are kept in int range: TimeToFrame(2147483647) gives 64424509 (2147483647 × 30 /
    // 1000, truncated), plus or minus infinity give the int bounds, and NaN gives 0.
    Check({
        {"frame arithmetic at 30 frames per second",
         "r = tl.FrameToTime(30) .. ',' .. tl.TimeToFrame(1000) .. ',' .. tl.GetTotalFrames() .. ',' .. "
         "tl.GetFramesPerSecond() .. ',' .. tl.GetPosByFrame(4) .. ',' .. tl.GetFrameByPos(44.9)",
         "990,30,360,30,40,4", {}},
        {"no rows before loading", "r = tostring(unloaded.AddAnimationBar('x', 1))", "nil", {}},
        {"rows are found by their user data",
         "local b = tl.AddAnimationBar('walk', 7) r = tl.GetAnimationBarByUserData(7).GetUserData() .. "
         "tostring(tl.GetAnimationBarByUserData(8)) .. tl.EnumAnimationBars()",
         "7nil1", {}},
        {"inserting at a taken frame gives the same key point",
         "local b = tl.GetAnimationBarByUserData(7) local k = b.InsertKeyPoint(12, true, 0) "
         "local again = b.InsertKeyPoint(12, false, 0) "
         "r = b.EnumKeyPoints() .. tostring(k.IsInterpolate()) .. tostring(again.IsInterpolate())",
         "1truetrue", {}},
        {"the nearest key point is the last one not after the frame",
         "local b = tl.GetAnimationBarByUserData(7) b.InsertKeyPoint(20, false, 0) "
         "r = b.GetNearestKeyPointByFrame(19).GetFrame() .. tostring(b.GetNearestKeyPointByFrame(3)) .. "
         "tostring(b.GetKeyPointByFrame(13))",
         "12nilnil", {}},
        {"a locked key point keeps its frame",
         "local k = tl.GetAnimationBarByUserData(7).GetKeyPointByFrame(20) k.SetLock(true) k.SetFrame(25, true) "
         "r = k.GetFrame() .. tostring(k.IsLock()) .. tostring(k.IsSelected())",
         "20truefalse", {}},
        {"spans know their ends, read-only",
         "local it = tl.GetAnimationBarByUserData(7).GetAnimations() local s = it.Get() s.SetAssigned(true) "
         "r = s.GetLeft().GetFrame() .. '-' .. s.GetRight().GetFrame() .. __get_typeex(s.GetLeft()) .. "
         "tostring(s.GetLeft().IsInterpolate())",
         "12-20velm.gui.CTimeLineWidget.CKeyPointWidget consttrue", {}},
        {"a key point reached through its pointer class",
         "local it = tl.GetAnimationBarByUserData(7).GetKeyPoints() local n = 0 "
         "while not it.IsEnd() do n = n + it.Get().GetFrame() it.Next() end r = n",
         "32", {}},
        {"the current frame with notify",
         "tl.SetCurrentFrame(500, true) r = tl.GetCurrentFrame()", "500", {}},
        {"frames, times and positions at their limits give the nearest ints",
         "r = tl.FrameToTime(2147483647) .. ',' .. tl.FrameToTime(-2147483648) .. ',' .. tl.TimeToFrame(2147483647) .. "
         "',' .. tl.GetFrameByPos(math.huge) .. ',' .. tl.GetFrameByPos(-math.huge) .. ',' .. tl.GetFrameByPos(0 / 0) .. "
         "',' .. type(tl.FrameToTime(math.huge))",
         "2147483647,-2147483648,64424509,2147483647,-2147483648,0,number", {}},
    });
}

// Each test gets a fresh fixture, so this one starts with no rows. After adding two rows and
// removing one, EnumAnimationBars gives 1. A row entry is a pair: first is the bar, second is the
// label that holds its text. Rows are walked in the order they were added.
TEST_F(TimelineBindings, RowEntriesAndTheNestedClasses) {
    Check({
        {"walking the rows gives bar and label",
         "tl.AddAnimationBar('walk', 1) tl.AddAnimationBar('jump', 2) local it = tl.GetAnimationBars() local s = '' "
         "while not it.IsEnd() do local e = it.Get() "
         "s = s .. e.first.GetUserData() .. e.second.GetText().c_str() .. ';' it.Next() end r = s",
         "1walk;2jump;", {}},
        {"a row removed no longer counts",
         "local b = tl.GetAnimationBarByUserData(1) r = tostring(tl.RemoveAnimationBar(b)) .. tl.EnumAnimationBars()",
         "true1", {}},
        {"the nested classes are fields of the class table",
         "local T = velm.gui.CTimeLineWidget local s = '' "
         "for _, n in ipairs({'CAnimationBarWidget', 'CAnimationWidget', 'CKeyPointWidget', 'CAnimationBarWidgetPtrT', "
         "'CKeyPointWidgetPtrT', 'CAnimationWidgetPtrT', 'KeyPointIteratorT', 'ConstKeyPointIteratorT', "
         "'AnimationIteratorT', 'ConstAnimationIteratorT', 'AnimationBarIteratorT', 'ConstAnimationBarIteratorT'}) do "
         "s = s .. (type(T[n]) == 'table' and '+' or n) end r = s",
         "++++++++++++", {}},
        // Last: __const marks the script object itself.
        {"read-only entries cannot be assigned",
         "local it = __const(tl).GetAnimationBars() local e = it.Get() e.first = nil r = __get_typeex(e.first)",
         "velm.gui.CTimeLineWidget.CAnimationBarWidgetPtrT const",
         {"MetaOperatorNewIndex: can't assign a value to a member 'first' of a const object."}},
    });
}

} // namespace
} // namespace bindingstest
