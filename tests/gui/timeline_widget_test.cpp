// The timeline editor: loading and layout, frame arithmetic, rows, key points
// and spans, selection and dragging within bounds (alone and as a group), the
// scale, the labels and the panel's own dragging.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>

#include "gui/timeline_widget.h"
#include "gui/widget_factory.h"
#include "gui_fixtures.h"

using namespace guitest;
using velm::gui::CTimeLineWidget;

namespace {

typedef CTimeLineWidget TL;
typedef TL::CKeyPointWidget Key;

// The root is 400 by 200 and holds the named panels the timeline looks up. The attributes go
// straight into the root tag, so an empty string loads with no length at all, which the loading
// test reads as 0 frames.
std::string TimelineXml(const std::string& attributes) {
    return "<time_line_widget id=\"tl\" width=\"400\" height=\"200\" " + attributes +
           ">"
           "<button_widget id=\"button_close\" abs_pos=\"true\" width=\"16\" height=\"16\"/>"
           "<image_widget id=\"panel_labels\" abs_pos=\"true\" width=\"80\" height=\"10\"/>"
           "<image_widget id=\"panel_main\" abs_pos=\"true\" x=\"80\" width=\"300\" height=\"200\">"
           "<image_widget id=\"panel_scale\" abs_pos=\"true\" width=\"300\" height=\"24\"/>"
           "<image_widget id=\"panel_animations\" abs_pos=\"true\" y=\"24\" width=\"300\" height=\"150\"/>"
           "</image_widget>"
           "<image_widget id=\"panel_animation_bar\" abs_pos=\"true\" width=\"10\" height=\"20\"/>"
           "</time_line_widget>";
}

// A timeline loaded from XML inside a parent that records actions.
class Timeline : public ::testing::Test {
protected:
    // Each call replaces xml, parent and tl, so one test may load several timelines in turn. The
    // widget comes from the factory after the standard widgets are registered, and it is loaded
    // with an empty template group before it joins the parent.
    void Load(const std::string& attributes = "length=\"12\"") {
        xml = ParseSettings(TimelineXml(attributes));
        parent = Probe(L"parent");
        velm::gui::RegisterStandardWidgets();
        tl = dynamic_cast<TL*>(velm::gui::CWidgetFactory::Instance().CreateObject(L"time_line_widget"));
        ASSERT_TRUE(tl);
        tl->Load(xml->GetFirstChild(), velm::core::CSettingsGroup::GetEmpty());
        parent->AddWidget(tl);
    }
    // Swapping empties the parent's record, so each check sees only the actions raised since the
    // previous call.
    std::vector<std::wstring> TakeActions() {
        std::vector<std::wstring> out;
        out.swap(parent->actions);
        return out;
    }
    // The frames of a row's key points and spans, as text.
    static std::string Frames(const TL::CAnimationBarWidget& bar) {
        // Key points print in list order, then a bar, then one left-right pair per span: key
        // points 10 and 30 give "10 30 | 10-30".
        std::string out;
        for (const auto& k : bar.GetKeyPointList()) out += std::to_string(k->GetFrame()) + " ";
        out += "|";
        for (const auto& s : bar.GetAnimationList())
            out += " " + std::to_string(s->GetLeft()->GetFrame()) + "-" + std::to_string(s->GetRight()->GetFrame());
        return out;
    }
    // Presses the key point directly at its own origin; mods carries modifier bits such as
    // ControlPressed, which makes the later key points follow.
    void Press(Key* key, int mods = 0) {
        key->OnMouseDown(Vector<int>(0, 0), CBaseWidget::LeftButton, mods, false);
    }
    void DragTo(TL::CAnimationBarWidget* bar, int frame) {
        // Moves with the button held to 2 pixels past the given frame's position, so the pointer
        // falls inside that frame rather than on its edge.
        bar->OnMouseMove(Vector<int>((int)tl->GetPosByFrame(frame) + 2, 5), 0, true);
    }

    std::unique_ptr<velm::core::CSettings> xml;
    ProbePtr parent;
    boost::intrusive_ptr<TL> tl;
};

// Length is read in seconds and multiplied by the rate: 12 seconds at the default 10 frames per
// second is 120 frames, and a zero or empty rate is taken as 20, giving 240.
TEST_F(Timeline, LoadingReadsFramesAndGuardsZeroes) {
    struct Case {
        const char* attributes;
        int frames, fps;
        float step;
    } cases[] = {
        {"length=\"12\"", 120, 10, 5.0f},
        {"length=\"12\" frames_per_second=\"0\"", 240, 20, 5.0f},
        {"length=\"12\" frames_per_second=\"\"", 240, 20, 5.0f},
        {"length=\"2\" frames_per_second=\"25\" step_line=\"3.5\"", 50, 25, 3.5f},
        // A zero or empty step would divide by zero: the default stays.
        {"length=\"2\" step_line=\"0\"", 20, 10, 5.0f},
        {"length=\"2\" step_line=\"\"", 20, 10, 5.0f},
        {"", 0, 10, 5.0f},
    };
    for (const Case& c : cases) {
        Load(c.attributes);
        EXPECT_EQ(tl->GetTotalFrames(), c.frames) << c.attributes;
        EXPECT_EQ(tl->GetFramesPerSecond(), c.fps) << c.attributes;
        EXPECT_EQ(tl->GetPixelsPerFrame(), c.step) << c.attributes;
    }
    // A separate load for the flags that none of the cases above sets.
    Load("length=\"1\" draggable=\"false\" scale_offset=\"8\"");
    EXPECT_FALSE(tl->IsDraggable());
    EXPECT_EQ(tl->GetScaleOffset(), 8.0f);
}

TEST(TimelineArithmetic, FramesTimesAndPositions) {
    TL at25(L"", 100, 25, 5.0f), at30(L"", 100, 30, 5.0f), at10(L"", 100, 10, 5.0f);
    // The expected values fit whole milliseconds per frame, 1000 / fps cut down: 40 at 25 fps puts
    // frame 3 at 120 ms and makes 1999 ms frame 49.
    EXPECT_EQ(at25.FrameToTime(3), 120);
    EXPECT_EQ(at25.TimeToFrame(1999), 49);
    // At 30 fps a frame is 33 ms, so frame 3 is 99 rather than 100, frame 30 is 990, and 1000 ms
    // is frame 30.
    EXPECT_EQ(at30.FrameToTime(3), 99);
    EXPECT_EQ(at30.FrameToTime(30), 990);
    EXPECT_EQ(at30.TimeToFrame(1000), 30);
    EXPECT_EQ(at10.FrameToTime(5), 500);
    // Positions fit a 20-pixel offset before frame 0: frame 4 at 5 pixels a frame is 20 + 20 = 40,
    // and 44.9 gives (44.9 - 20) / 5 = 4.98, cut to 4.
    EXPECT_EQ(at10.GetPosByFrame(4), 40.0f);
    EXPECT_EQ(at10.GetFrameByPos(44.9f), 4);
    EXPECT_EQ(at10.GetFrameByPos(17), 0);  // toward zero, not -1
    // Zero frames per second from a constructor is read as loading reads it.
    TL zero(L"", 10, 0, 5.0f);
    EXPECT_EQ(zero.GetFramesPerSecond(), 20);
    // At 20 fps a frame is 50 ms, so frame 2 is 100.
    EXPECT_EQ(zero.FrameToTime(2), 100);
    // The current frame is stored as given, beyond the end too.
    at10.SetCurrentFrame(500, false);
    EXPECT_EQ(at10.GetCurrentFrame(), 500);
}

// Frames, times and positions from scripts may be any number: the results are the
// nearest ints (the test build traps on an overflow).
TEST(TimelineArithmetic, NumbersAtTheirLimits) {
    const int hi = INT_MAX, lo = INT_MIN;
    const float inf = HUGE_VALF;
    TL at10(L"", 100, 10, 5.0f), perMilli(L"", 100, 1000, 5.0f), fastest(L"", 100, hi, 5.0f),
        backwards(L"", 100, lo, 5.0f);
    // At 10 fps a frame is 100 ms, so INT_MAX frames saturate at INT_MAX instead of wrapping. At
    // INT_MAX or INT_MIN fps a frame lasts 0 whole milliseconds, so every frame is time 0.
    struct Case {
        const TL& tl;
        int frame, time;
    } toTime[] = {
        {at10, hi, hi}, {at10, lo, lo}, {at10, -3, -300}, {perMilli, hi, hi}, {perMilli, lo, lo},
        {fastest, hi, 0}, {backwards, hi, 0},
    };
    for (const Case& c : toTime) EXPECT_EQ(c.tl.FrameToTime(c.frame), c.time) << c.frame;
    // INT_MAX ms at 10 fps is 2147483647 / 100 = 21474836 frames. With 0 ms per frame the result
    // saturates in the direction of the time, reversed by a negative rate, so INT_MAX ms at
    // INT_MIN fps gives INT_MIN.
    const Case toFrame[] = {
        {at10, 21474836, hi}, {at10, -21474836, lo}, {fastest, hi, hi}, {fastest, lo, lo}, {fastest, lo, -hi},
        {backwards, lo, hi}, {backwards, hi, lo},
    };
    for (const Case& c : toFrame) EXPECT_EQ(c.tl.TimeToFrame(c.time), c.frame) << c.time;
    // Positions beyond the int range saturate, and NaN maps to frame 0.
    EXPECT_EQ(at10.GetFrameByPos(inf), hi);
    EXPECT_EQ(at10.GetFrameByPos(-inf), lo);
    EXPECT_EQ(at10.GetFrameByPos(1e30f), hi);
    EXPECT_EQ(at10.GetFrameByPos(std::nanf("")), 0);
}

// Lengths at the int limits load as the nearest frame counts; scrolling to the end,
// following the pointer on the scale and dragging key points at the limits stay in range.
TEST_F(Timeline, LengthsAtTheLimitsLoadScrollAndDrag) {
    const int hi = INT_MAX, lo = INT_MIN;
    // Frames are length times rate, saturated: INT_MAX seconds at 1000 fps stays INT_MAX, and a
    // negative rate flips the sign, so INT_MIN seconds at INT_MIN fps gives INT_MAX.
    struct Case {
        const char* attributes;
        int frames;
    } cases[] = {
        {"length=\"2147483647\" frames_per_second=\"1000\"", hi},
        {"length=\"-2147483648\" frames_per_second=\"1000\"", lo},
        {"length=\"2147483647\" frames_per_second=\"-2147483648\"", lo},
        {"length=\"-2147483648\" frames_per_second=\"-2147483648\"", hi},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        Load(c.attributes);
        EXPECT_EQ(tl->GetTotalFrames(), c.frames);
        // A scroll far past the end must still leave the scale drawer with a first frame no
        // greater than its last.
        tl->SetScrollValue(false, 1e30f);
        TL::CScaleBarWidget* scale = tl->GetScaleBar();
        const TL::CScaleDrawerWidget* drawer =
            dynamic_cast<const TL::CScaleDrawerWidget*>(scale->GetWidget(L"drawer").get());
        ASSERT_TRUE(drawer);
        EXPECT_LE(drawer->GetFirstFrame(), drawer->GetLastFrame());
        // Press, move and release at the extreme x values; the actions they raise are discarded
        // before the next load.
        scale->OnMouseDown(Vector<int>(hi, 5), CBaseWidget::LeftButton, 0, false);
        scale->OnMouseMove(Vector<int>(lo, 5), 0, true);
        scale->OnMouseUp(Vector<int>(0, 5), CBaseWidget::LeftButton, 0, true);
        TakeActions();
    }
    // The last case's move to x = INT_MIN left the current frame at the lower bound 0.
    EXPECT_EQ(tl->GetCurrentFrame(), 0);

    // Key points at both ends of the int range: a group drag whose followers would
    // leave the range is dropped, a lone drag moves within its neighbours.
    Load();
    TL::CAnimationBarWidget* bar = tl->AddAnimationBar(L"row", 0);
    // These frames lie outside the 120-frame length; insertion does not limit key points to it.
    for (int f : {lo, 0, hi}) bar->InsertKeyPoint(f, false, 0);
    Press(bar->GetKeyPointByFrame(lo), CBaseWidget::ControlPressed);
    // Moving INT_MIN to 0 is a step of 2^31 that the followers 0 and INT_MAX cannot take within
    // range, so nothing moves.
    DragTo(bar, 0);
    EXPECT_EQ(Frames(*bar), "-2147483648 0 2147483647 | -2147483648-0 0-2147483647");
    bar->OnMouseUp(Vector<int>(0, 0), CBaseWidget::LeftButton, 0, true);
    Press(bar->GetKeyPointByFrame(hi));
    // Without Control only INT_MAX moves; its left neighbour is 0 and it has none to its right, so
    // it lands on 50.
    DragTo(bar, 50);
    EXPECT_EQ(Frames(*bar), "-2147483648 0 50 | -2147483648-0 0-50");
}

TEST_F(Timeline, LayoutAfterLoad) {
    Load();
    // 400 less the close button's width of 16 puts the button at the right edge.
    EXPECT_EQ(tl->GetWidget(L"button_close")->GetOffset(), Vector<float>(384, 0));
    CWidgetPtrT main = tl->GetWidget(L"panel_main", true);
    CWidgetPtrT animations = tl->GetWidget(L"panel_animations", true);
    CWidgetPtrT labels = tl->GetWidget(L"panel_labels", true);
    // The main panel is widened from its loaded 300 to 304 and made as tall as the timeline less
    // the horizontal scroll bar.
    EXPECT_EQ(main->GetSize(), Vector<float>(304, 200 - tl->GetScroll(false)->GetSize().Y));
    EXPECT_TRUE(main->GetFlags() & CBaseWidget::FlagClipDraw);
    EXPECT_EQ(animations->GetOffset(), Vector<float>(0, 24));
    EXPECT_EQ(animations->GetSize().X, 304);
    // The label column starts below the 24-pixel scale and takes the animation panel's height.
    EXPECT_EQ(labels->GetOffset(), Vector<float>(0, 24));
    EXPECT_EQ(labels->GetSize(), Vector<float>(80, animations->GetSize().Y));
    // The scale spans every frame plus its offset: 120 * 5 + 20.
    ASSERT_TRUE(tl->GetScaleBar());
    EXPECT_EQ(tl->GetScaleBar()->GetSize(), Vector<float>(620, 24));
    EXPECT_EQ(tl->GetScroll(false)->GetMaxValue(), 124);
    // The horizontal scroll bar starts past the 80-pixel label column.
    EXPECT_EQ(tl->GetScroll(false)->GetOffset().X, 80);
}

TEST_F(Timeline, RowsStackAndScrollResets) {
    // A timeline that was never loaded adds no rows.
    TL unloaded;
    EXPECT_EQ(unloaded.AddAnimationBar(L"x", 1), nullptr);
    Load();
    std::vector<TL::CAnimationBarWidget*> bars;
    for (int i = 0; i < 12; ++i) bars.push_back(tl->AddAnimationBar(L"row", i));
    EXPECT_EQ(tl->EnumAnimationBars(), 12u);
    // Rows are 20 pixels high and stacked by index, so row 2 sits at 40; each row is as wide as
    // the scale.
    EXPECT_EQ(bars[2]->GetOffset().Y, 40);
    EXPECT_EQ(bars[2]->GetSize(), Vector<float>(620, 20));
    EXPECT_EQ(tl->GetAnimationBarByUserData(7), bars[7]);
    EXPECT_EQ(tl->GetAnimationBarByUserData(70), nullptr);

    // The container moves by the negated values: a horizontal 30 becomes -150 (30 frames at 5
    // pixels), and a vertical 40 becomes -40.
    tl->SetScrollValue(true, 40);
    tl->SetScrollValue(false, 30);
    EXPECT_EQ(tl->GetScrollValue(true), 40);
    EXPECT_EQ(tl->GetBarContainer()->GetOffset(), Vector<float>(-150, -40));
    EXPECT_EQ(tl->GetScaleBar()->GetOffset().X, -150);
    // Adding a row resets only the vertical scroll.
    tl->AddAnimationBar(L"more", 12);
    EXPECT_EQ(tl->GetScrollValue(true), 0);
    EXPECT_EQ(tl->GetScrollValue(false), 30);

    TL other;
    // A row that belongs to another timeline is refused.
    TL::CAnimationBarWidget stranger(&other, L"", 0);
    EXPECT_FALSE(tl->RemoveAnimationBar(stranger));
    // Removing row 0 of 13 leaves 12 and moves the next row up to 0.
    EXPECT_TRUE(tl->RemoveAnimationBar(*bars[0]));
    EXPECT_EQ(tl->EnumAnimationBars(), 12u);
    EXPECT_EQ(bars[1]->GetOffset().Y, 0);
    tl->Clear();
    EXPECT_EQ(tl->EnumAnimationBars(), 0u);
}

TEST_F(Timeline, KeyPointsKeepSpansBetweenNeighbours) {
    Load();
    TL::CAnimationBarWidget* bar = tl->AddAnimationBar(L"row", 0);
    ASSERT_TRUE(bar);
    // Each step inserts (+) or removes (-) a key point and names the expected text. Key points
    // stay sorted and each adjacent pair is joined by a span, so an insert between two key points
    // splits their span and removing a middle one merges its two spans.
    struct Step {
        char op;
        int frame;
        const char* after;
    } steps[] = {
        {'+', 10, "10 |"},
        {'+', 30, "10 30 | 10-30"},
        {'+', 20, "10 20 30 | 10-20 20-30"},
        {'+', 5, "5 10 20 30 | 5-10 10-20 20-30"},
        {'+', 40, "5 10 20 30 40 | 5-10 10-20 20-30 30-40"},
        {'-', 20, "5 10 30 40 | 5-10 10-30 30-40"},
        {'-', 5, "10 30 40 | 10-30 30-40"},
        {'-', 40, "10 30 | 10-30"},
        {'-', 10, "30 |"},
        {'-', 30, "|"},  // the only key point: no span to drop
    };
    for (const Step& s : steps) {
        if (s.op == '+')
            bar->InsertKeyPoint(s.frame, false, 0);
        else
            EXPECT_TRUE(bar->RemoveKeyPoint(bar->GetKeyPointByFrame(s.frame)));
        EXPECT_EQ(Frames(*bar), s.after) << s.op << s.frame;
    }
    // A null key point is refused.
    EXPECT_FALSE(bar->RemoveKeyPoint(nullptr));

    // Inserting at a frame that already has a key point returns that key point and keeps its
    // interpolate flag and user value.
    Key* a = bar->InsertKeyPoint(12, true, 7);
    EXPECT_EQ(bar->InsertKeyPoint(12, false, 9), a);
    EXPECT_TRUE(a->IsInterpolate());
    EXPECT_EQ(a->GetUserValue(), 7);
    EXPECT_EQ(bar->EnumKeyPoints(), 1u);
    bar->InsertKeyPoint(2, false, 0);
    bar->InsertKeyPoint(30, false, 0);
    // The answer for 29 is 12, not the nearer 30, and nothing is found for 1, which lies before
    // every key point.
    EXPECT_EQ(bar->GetNearestKeyPointByFrame(29)->GetFrame(), 12);
    EXPECT_EQ(bar->GetNearestKeyPointByFrame(1), nullptr);
    EXPECT_EQ(bar->GetKeyPointByFrame(13), nullptr);
    // Spans lie under key points.
    for (const auto& s : bar->GetAnimationList()) EXPECT_LT(s->GetLayer(), 200);
    EXPECT_EQ(bar->GetKeyPointList().back()->GetLayer(), 202);
}

TEST_F(Timeline, SpansFollowTheInterpolateFlag) {
    Load();
    TL::CAnimationBarWidget* bar = tl->AddAnimationBar(L"row", 0);
    Key* left = bar->InsertKeyPoint(10, false, 0);
    bar->InsertKeyPoint(20, false, 0);
    TL::CAnimationWidget* span = bar->GetAnimationList().front().get();
    // Assigning the span marks its left key point as interpolating; clearing that flag unassigns
    // the span at its next update.
    span->SetAssigned(true);
    EXPECT_TRUE(left->IsInterpolate());
    left->SetInterpolate(false);
    span->DoUpdate();
    EXPECT_FALSE(span->IsAssigned());
}

TEST_F(Timeline, PressingSelectsAndDraggingStaysBetweenNeighbours) {
    Load();
    TL::CAnimationBarWidget* bar = tl->AddAnimationBar(L"row", 0);
    TL::CAnimationBarWidget* other = tl->AddAnimationBar(L"other", 1);
    Key* first = bar->InsertKeyPoint(10, false, 0);
    Key* middle = bar->InsertKeyPoint(15, false, 0);
    Key* last = bar->InsertKeyPoint(20, false, 0);
    Key* elsewhere = other->InsertKeyPoint(3, false, 0);
    // A selection is made in the other row first, so the press below can be seen to clear it.
    Press(elsewhere);
    TakeActions();

    Press(middle);
    // The press moves the current frame to the key point and raises value_changed before
    // key_point_selected.
    EXPECT_EQ(TakeActions(), (std::vector<std::wstring>{L"value_changed:tl", L"key_point_selected:tl"}));
    EXPECT_EQ(tl->GetCurrentFrame(), 15);
    EXPECT_TRUE(middle->IsSelected());
    EXPECT_FALSE(elsewhere->IsSelected());  // the other row lost its selection
    EXPECT_EQ(tl->GetSelectedKeyPoint(), middle);

    // A lone drag stays strictly between the neighbours 10 and 20: frame 40 stops at 19 and frame
    // 0 at 11, with one key_point_changed per step.
    DragTo(bar, 40);
    EXPECT_EQ(middle->GetFrame(), 19);
    DragTo(bar, 0);
    EXPECT_EQ(middle->GetFrame(), 11);
    EXPECT_EQ(TakeActions(), (std::vector<std::wstring>{L"key_point_changed:tl", L"key_point_changed:tl"}));
    bar->OnMouseUp(Vector<int>(0, 0), CBaseWidget::LeftButton, 0, true);
    EXPECT_EQ(TakeActions(), std::vector<std::wstring>{L"key_point_changing_ended:tl"});
    DragTo(bar, 13);  // no drag after the release
    EXPECT_EQ(middle->GetFrame(), 11);

    Press(first);
    // With no neighbour on one side the bounds are 0 and the last frame, 120 - 1 = 119.
    DragTo(bar, -5);
    EXPECT_EQ(first->GetFrame(), 0);
    Press(last);
    DragTo(bar, 500);
    EXPECT_EQ(last->GetFrame(), 119);
    // A locked key point stays.
    last->SetLock(true);
    // The press on last is still held, so this move would drag it but for the lock.
    DragTo(bar, 50);
    EXPECT_EQ(last->GetFrame(), 119);
}

TEST_F(Timeline, ControlDragsTheLaterKeyPointsAlong) {
    Load();
    TL::CAnimationBarWidget* bar = tl->AddAnimationBar(L"row", 0);
    for (int f : {10, 20, 30, 45}) bar->InsertKeyPoint(f, false, 0);
    // Control moves the later key points by the same step: 20 to 25 is +5, so 30 and 45 become 35
    // and 50.
    Press(bar->GetKeyPointByFrame(20), CBaseWidget::ControlPressed);
    DragTo(bar, 25);
    EXPECT_EQ(Frames(*bar), "10 25 35 50 | 10-25 25-35 35-50");
    EXPECT_EQ(bar->GetSelectedKeyPoint()->GetFrame(), 25);
    // Steps are measured from the last frame: 25 to 12 is -13, taking 35 to 22 and 50 to 37, and
    // the left neighbour 10 is not passed.
    DragTo(bar, 12);
    EXPECT_EQ(Frames(*bar), "10 12 22 37 | 10-12 12-22 22-37");
    bar->OnMouseUp(Vector<int>(0, 0), CBaseWidget::LeftButton, 0, true);

    // A plain press moves only this key point, within 12 and 37.
    Press(bar->GetKeyPointByFrame(22));
    DragTo(bar, 30);
    EXPECT_EQ(Frames(*bar), "10 12 30 37 | 10-12 12-30 30-37");
}

TEST_F(Timeline, GroupDragNeverPassesALockedKeyPoint) {
    Load();
    TL::CAnimationBarWidget* bar = tl->AddAnimationBar(L"row", 0);
    for (int f : {10, 20, 30}) bar->InsertKeyPoint(f, false, 0);
    bar->GetKeyPointByFrame(20)->SetLock(true);
    Press(bar->GetKeyPointByFrame(10), CBaseWidget::ControlPressed);
    // Moving 10 to 5 takes the unlocked follower 30 to 25, while the locked 20 stays.
    DragTo(bar, 5);
    EXPECT_EQ(Frames(*bar), "5 20 25 | 5-20 20-25");
    DragTo(bar, 0);  // the last would land on the locked one: the step is dropped
    EXPECT_EQ(Frames(*bar), "5 20 25 | 5-20 20-25");
    // From 5 to 1 is a step of -4, taking 25 to 21, just past the locked key point.
    DragTo(bar, 1);
    EXPECT_EQ(Frames(*bar), "1 20 21 | 1-20 20-21");
    bar->OnMouseUp(Vector<int>(0, 0), CBaseWidget::LeftButton, 0, true);

    // A locked dragged key point stays; its followers move from the pointer's frame.
    bar->Clear();
    Key* locked = bar->InsertKeyPoint(10, false, 0);
    bar->InsertKeyPoint(20, false, 0);
    locked->SetLock(true);
    Press(locked, CBaseWidget::ControlPressed);
    // The pointer's step from 10 to 12 moves the follower 20 to 22.
    DragTo(bar, 12);
    EXPECT_EQ(Frames(*bar), "10 22 | 10-22");
    // From 12 to 0 the follower would reach 10, the locked key point's frame, so nothing changes.
    DragTo(bar, 0);
    EXPECT_EQ(Frames(*bar), "10 22 | 10-22");
}

TEST_F(Timeline, ScaleSetsTheCurrentFrameAndTheCloseButtonAsks) {
    Load();
    TL::CScaleBarWidget* scale = tl->GetScaleBar();
    // One pixel past frame 33's position selects 33 and raises value_changed.
    scale->OnMouseDown(Vector<int>((int)tl->GetPosByFrame(33) + 1, 5), CBaseWidget::LeftButton, 0, false);
    EXPECT_EQ(tl->GetCurrentFrame(), 33);
    EXPECT_EQ(TakeActions(), std::vector<std::wstring>{L"value_changed:tl"});
    // A pointer far beyond the end stops at the last frame, 119.
    scale->OnMouseMove(Vector<int>(10000, 5), 0, true);
    EXPECT_EQ(tl->GetCurrentFrame(), 119);
    scale->OnMouseUp(Vector<int>(0, 5), CBaseWidget::LeftButton, 0, true);
    // After the release, moves no longer set the frame.
    scale->OnMouseMove(Vector<int>(0, 5), 0, true);
    EXPECT_EQ(tl->GetCurrentFrame(), 119);
    // The thumb follows at the next update, centred on the frame.
    scale->DoUpdate();
    EXPECT_EQ(scale->GetThumb()->GetOffset().X + scale->GetThumb()->GetSize().X * 0.5f, tl->GetPosByFrame(119));
    TakeActions();

    // The close button only raises timeline_close; the timeline stays alive.
    tl->OnChildAction(L"pressed", tl->GetWidget(L"button_close").get());
    EXPECT_EQ(TakeActions(), std::vector<std::wstring>{L"timeline_close:tl"});
    EXPECT_FALSE(tl->IsDead());
}

TEST_F(Timeline, BackgroundPressDragsThePanelWhenAllowed) {
    Load();
    tl->SetOffset(10, 10);
    // The step from (200, 150) to (230, 140) is (30, -10), so the offset (10, 10) becomes (40, 0).
    EXPECT_TRUE(tl->OnMouseDown(Vector<int>(200, 150), CBaseWidget::LeftButton, 0, false));
    tl->OnMouseMove(Vector<int>(230, 140), 0, true);
    EXPECT_EQ(tl->GetOffset(), Vector<float>(40, 0));
    tl->OnMouseUp(Vector<int>(200, 150), CBaseWidget::LeftButton, 0, true);
    EXPECT_EQ(tl->GetOffset(), Vector<float>(40, 0));
    tl->SetDraggable(false);
    EXPECT_FALSE(tl->OnMouseDown(Vector<int>(200, 150), CBaseWidget::LeftButton, 0, false));
    // A timeline that was never loaded or attached takes no press.
    TL orphan;
    EXPECT_FALSE(orphan.OnMouseDown(Vector<int>(1, 1), CBaseWidget::LeftButton, 0, false));
}

TEST(TimelineScale, TimeLabelsAndTheirSpacing) {
    typedef TL::CScaleDrawerWidget D;
    // Times are minutes and seconds with fractions cut: 61.5 is 01:01, and 3725 seconds is 62:05,
    // with minutes not folded into hours.
    EXPECT_EQ(D::FormatTime(61.5f), L"01:01");
    EXPECT_EQ(D::FormatTime(3725), L"62:05");
    EXPECT_EQ(D::FormatTime(5), L"00:05");
    EXPECT_EQ(D::FormatTime(0), L"00:00");
    // At 10 fps and 5 pixels a frame, a second is 50 pixels, which meets a 40-pixel minimum, so
    // labels go every 10 frames; a 60-pixel minimum needs two seconds, 20 frames.
    EXPECT_EQ(D::LabelStep(10, 5.0f, 40), 10);
    EXPECT_EQ(D::LabelStep(10, 5.0f, 60), 20);
    // Below a pixel per second the step does not divide by zero.
    EXPECT_EQ(D::LabelStep(1, 0.5f, 40), 41);
    // Rates and steps at their limits give the nearest int.
    EXPECT_EQ(D::LabelStep(INT_MAX, 1e-9f, 40), INT_MAX);
    EXPECT_EQ(D::LabelStep(INT_MAX, 1e30f, 40), INT_MAX);
    EXPECT_EQ(D::LabelStep(INT_MAX, HUGE_VALF, 40), INT_MAX);
    EXPECT_EQ(D::FormatTime(std::nanf("")), L"00:00");
    // 2147483520 / 30 = 71582784 seconds, which is 1193046 minutes and 24 seconds.
    EXPECT_EQ(D::FormatTime(2147483520.0f / 30), L"1193046:24");
    EXPECT_EQ(D::FormatTime(HUGE_VALF), L"2147483647:07");
}

} // namespace
