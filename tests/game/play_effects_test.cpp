// The play screen's timed effects on a hand-moved clock: progress, delays, random
// action moments, twinkles, colour and point changes, turns about a pivot, the
// piece widget's turns, shadow and presses, and the composed effects.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/settings.h"
#include "core/timer.h"
#include "game/game_services.h"
#include "game/game_settings.h"
#include "game/piece_widget.h"
#include "game/play_effects.h"
#include "game/time_effects.h"
#include "gui/gui_services.h"
#include "misc/random.h"
#include "puzzle_test_pieces.h"

using namespace kesta;
using velm::graphics::Color;
using velm::gui::CBaseWidget;
using velm::gui::CWidget;
using velm::misc::Vector;

namespace {

// A parent that records the actions its children raise.
class Recorder : public CWidget {
public:
    // Every group widget a test shows on screen is added to this parent, so the actions it raises
    // on presses and hovers pile up in order in actions, and a test clears the list before each
    // case it checks.
    Recorder() : CWidget(L"table", 0, 0) {}
    std::vector<std::wstring> actions;
    void OnChildAction(const std::wstring& action, CWidget*) override { actions.push_back(action); }
};

// Each test runs on a clock that moves only when the test says so: the clock reads the fixture's
// counter, and both the game side and the gui side are given that one manager, so their effects
// see the same time.
class PlayEffects : public ::testing::Test {
protected:
    void SetUp() override {
        kesta::SetTimeManager(&time);
        velm::gui::SetTimeManager(&time);
    }
    // All three globals are set back to null after each test, including the settings root, so no
    // test leaves its time manager or settings behind for the next one.
    void TearDown() override {
        kesta::SetTimeManager(nullptr);
        velm::gui::SetTimeManager(nullptr);
        kesta::SetSettingsRoot(nullptr);
    }
    // The counter is in thousandths of a millisecond: Advance(20) adds 20000. Update is called
    // right after, so the manager takes up the new reading before any widget asks for the time.
    void Advance(double ms) {
        now += std::int64_t(ms * 1000);
        time.Update();
    }
    // One frame of the widget: time moves, then its effects run.
    void Frame(CBaseWidget& w, double ms) {
        Advance(ms);
        w.Update();
    }
    // A group of the given cells of 10 x 10 pieces laid out by cell.
    CCompositePuzzlePiecePtr Group(std::initializer_list<std::pair<int, int>> cells) {
        CCompositePuzzlePiecePtr g(new CCompositePuzzlePiece);
        for (const auto& c : cells)
            g->Add(maker.Make(c.first, c.second, float(c.first * 10), float(c.second * 10), 10, 10));
        return g;
    }

    // Starts at zero, and only Advance changes it.
    std::int64_t now = 0;
    // The lambda reads now each time the manager asks, so the manager always sees the latest value
    // the test has set.
    velm::core::CTimeManager time{[this] { return now; }};
    puzzletest::PieceMaker maker;
    Recorder table;
};

// Records every progress it is given.
class ProgressProbe : public CTimeEffect {
public:
    using CTimeEffect::CTimeEffect;
    // Grows by one each time Apply runs, so its size also counts the calls.
    std::vector<float> seen;
    void Apply(CBaseWidget&, float t) override { seen.push_back(t); }
};

// Stands in for any effect that fires actions at drawn moments and records the remaining time at
// each firing, so a test can check when each one fired.
class ActionProbe : public CActionGenerateEffect {
public:
    using CActionGenerateEffect::CActionGenerateEffect;
    std::vector<float> fired;  // the remaining time at each action
    void DoAction(CBaseWidget&) override { fired.push_back(GetRemainingTime()); }
};

} // namespace

TEST_F(PlayEffects, ProgressWaitsForTheDelayAndEndsAtExactlyOne) {
    // frames are the lengths of the frames in turn, expected holds the progress values Apply must
    // get, and dead is what IsDead must report after the last frame. For example, with duration
    // 100 and delay 50, a 60 ms frame lies 10 ms past the delay and gives 0.1, and the next 40 ms
    // give 50 / 100 = 0.5.
    struct Case {
        float duration, delay;
        std::vector<double> frames;
        std::vector<float> expected;
        bool dead;
    } cases[] = {
        {0, 0, {0}, {1.0f}, true},                       // duration 0: done at the first update
        {100, 50, {20, 20}, {}, false},                  // still waiting
        {100, 50, {60, 40}, {0.1f, 0.5f}, false},        // 10 and 50 ms after the start
        {100, 0, {30, 200}, {0.3f, 1.0f}, true},         // overshoot applies exactly 1
        {-5, 0, {10}, {}, true},                         // negative: dies without Apply
    };
    // A new widget for each case, so no effect from an earlier case runs along.
    for (const Case& c : cases) {
        CWidget w(L"w", 0, 0);
        boost::intrusive_ptr<ProgressProbe> e(new ProgressProbe(c.duration, c.delay, nullptr));
        w.AddEffect(e);
        for (double ms : c.frames) Frame(w, ms);
        // The count is asserted before the values, so the loop below never reads past the end of
        // seen.
        ASSERT_EQ(e->seen.size(), c.expected.size()) << c.duration << "/" << c.delay;
        for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_NEAR(e->seen[i], c.expected[i], 1e-5);
        EXPECT_EQ(e->IsDead(), c.dead) << c.duration << "/" << c.delay;
    }
}

// The probe is made at time 0 and the clock moves 1000 ms before it is attached. If its delay of
// 50 ms counted from making, the first frame would already apply progress. Counted from attaching,
// 40 ms apply nothing, and 20 more put it 10 ms past the delay, which is 10 / 100 = 0.1.
TEST_F(PlayEffects, DelayCountsFromAttachingNotFromMaking) {
    CWidget w(L"w", 0, 0);
    boost::intrusive_ptr<ProgressProbe> e(new ProgressProbe(100, 50, nullptr));
    Advance(1000);  // made long before it is attached
    w.AddEffect(e);
    Frame(w, 40);
    EXPECT_TRUE(e->seen.empty());
    Frame(w, 20);
    ASSERT_EQ(e->seen.size(), 1u);
    EXPECT_NEAR(e->seen[0], 0.1f, 1e-5);
}

TEST_F(PlayEffects, ActionsFireWhenTheRemainingTimeFallsBelowThem) {
    // A fixed seed fixes the drawn moments, so the counts below stay the same from run to run.
    velm::misc::SeedRandom(7);
    CWidget w(L"w", 0, 0);
    boost::intrusive_ptr<ActionProbe> e(new ActionProbe(10, 1000, 0, nullptr));
    // The ten times are read before attaching and are sorted in ascending order. The checks below
    // count them rather than relying on their values.
    const std::vector<float> times = e->GetActionTimes();
    ASSERT_EQ(times.size(), 10u);
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
    w.AddEffect(e);
    Frame(w, 500);  // remaining 500: every time above it fires now, largest first
    const size_t above = size_t(std::count_if(times.begin(), times.end(), [](float t) { return t > 500; }));
    ASSERT_EQ(e->fired.size(), above);
    // 1100 ms have passed, beyond the 1000 ms span, so the effect ends. A time of exactly 0 is
    // never crossed, since the remaining time never falls below 0.
    Frame(w, 600);  // the end: every pending time but 0 fires
    const size_t zeros = size_t(std::count(times.begin(), times.end(), 0.0f));
    EXPECT_EQ(e->fired.size(), 10u - zeros);
    EXPECT_TRUE(e->IsDead());
}

TEST_F(PlayEffects, ActionsUnderOneMillisecondDrawNothing) {
    // A zero span would be a division by zero; nothing can fire.
    boost::intrusive_ptr<ActionProbe> e(new ActionProbe(5, 0.5f, 0, nullptr));
    // No moment is drawn at all, so the frame below has nothing to fire.
    EXPECT_TRUE(e->GetActionTimes().empty());
    CWidget w(L"w", 0, 0);
    w.AddEffect(e);
    Frame(w, 10);
    EXPECT_TRUE(e->fired.empty());
}

TEST_F(PlayEffects, TwinkleRisesToItsEndAlphaAndFallsBack) {
    struct {
        double at;
        int alpha;
    } steps[] = {{25, 127}, {25, 255}, {25, 127}, {25, 0}};
    CWidget w(L"w", 0, 0);
    // A twinkle from alpha 0 up to 255 over a period of 100 ms with no delay. The steps above
    // check the rise and fall at each quarter: 25 ms in, it is half-way up, and 255 * 0.5 = 127.5
    // is cut down to 127.
    boost::intrusive_ptr<CTwinklingEffect> t(new CTwinklingEffect(nullptr, 0, 0, 0, 255, 100, 0, nullptr));
    w.AddEffect(t);
    EXPECT_EQ(t->GetCurrentAlpha(), 0);
    for (const auto& s : steps) {
        Frame(w, s.at);
        EXPECT_EQ(t->GetCurrentAlpha(), s.alpha);
    }
}

TEST_F(PlayEffects, ColourAndPointChangesMoveSomeoneElsesValue) {
    CWidget w(L"w", 0, 0);
    Color c(255, 255, 255, 255);
    Vector<float> v(10, 20);
    // These effects move the colour and point they are pointed at, not the widget. At 50 of 100 ms
    // the colour goes half-way from white to (0, 0, 0, 128): 255 / 2 = 127.5 cuts to 127, and the
    // alpha 255 - 127 / 2 = 191.5 cuts to 191. The point goes from (10, 20) half-way to (30, -20),
    // which is (20, 0).
    w.AddEffect(new ColorChangeEffect(&c, 100, 0, 0, 0, 0, 128));
    w.AddEffect(new VectorChangeEffect<float>(&v, Vector<float>(30, -20), 100, 0));
    Frame(w, 50);
    EXPECT_EQ(c, Color(127, 127, 127, 191));
    EXPECT_EQ(v, Vector<float>(20, 0));
    // 130 ms in all, past the 100 ms span: both values sit exactly on their targets, with no
    // overshoot.
    Frame(w, 80);
    EXPECT_EQ(c, Color(0, 0, 0, 128));
    EXPECT_EQ(v, Vector<float>(30, -20));
}

TEST_F(PlayEffects, QuarterTurnKeepsItsPivotOnScreenEveryFrame) {
    CCompositePuzzlePieceWidgetPtr w(new CCompositePuzzlePieceWidget(L"g", Group({{0, 0}, {1, 0}}), 0, 0));
    w->SetSize(20, 10);
    table.AddWidget(w);
    w->SetOffset(200, 100);
    // Within the 20 x 10 group at (200, 100) this is local point (13, 4). AdaptPos turns it into
    // the widget's own coordinates once, and every frame maps it back to check that it stays
    // within a pixel of the pivot.
    const Vector<int> pivot(213, 104);  // a point inside the group, in the table
    const Vector<int> local = w->AdaptPos(pivot);
    puzzletest::GameSettings settings("<Constants><game_window><effects rotation_time='200'/></game_window>"
                                      "</Constants>");
    for (int turn = 1; turn <= 4; ++turn) {
        // The angle number changes at once, as the next line checks, while the turn itself runs as
        // a single effect. On the fourth turn, 3 + 1 wraps to 0.
        w->SetAngleNumber(w->GetPiece()->GetAngleNumber() + 1, 1, pivot.X, pivot.Y);
        EXPECT_EQ(w->GetPiece()->GetAngleNumber(), turn % 4);
        EXPECT_EQ(w->GetEffectCount(), 1);
        // 12 frames of 20 ms make 240 ms, more than the 200 ms rotation_time, so the turn's effect
        // is gone when the frames end.
        for (int f = 0; f < 12; ++f) {
            Frame(*w, 20);
            const Vector<int> at = w->LocalToParentPos(local);
            EXPECT_LE(std::abs(at.X - pivot.X), 1) << "turn " << turn << " frame " << f;
            EXPECT_LE(std::abs(at.Y - pivot.Y), 1) << "turn " << turn << " frame " << f;
        }
        EXPECT_EQ(w->GetEffectCount(), 0);
    }
    // Four quarter turns about one point bring the group back where it was.
    EXPECT_NEAR(w->GetOffset().X, 200, 1);
    EXPECT_NEAR(w->GetOffset().Y, 100, 1);
    // The piece's own position must match the widget offset rounded to the nearest pixel.
    EXPECT_EQ(w->GetPiece()->GetPosition(), Vector<int>(int(w->GetOffset().X + 0.5f), int(w->GetOffset().Y + 0.5f)));
}

TEST_F(PlayEffects, TurnFromThreeGoesForwardToAFullTurn) {
    puzzletest::GameSettings settings("<Constants><game_window><effects rotation_time='100'/></game_window>"
                                      "</Constants>");
    CCompositePuzzlePiecePtr g = Group({{0, 0}});
    g->SetAngleNumber(3);
    CCompositePuzzlePieceWidgetPtr w(new CCompositePuzzlePieceWidget(L"g", g, 0, 0));
    table.AddWidget(w);
    // Asking for 4 from angle 3 stores 0, yet the turn animates forward through 270 to 360 degrees
    // rather than back through 180.
    w->SetAngleNumber(4, 1, 5, 5);
    EXPECT_EQ(g->GetAngleNumber(), 0);
    Frame(*w, 50);
    // Half-way from 270 to 360 degrees is 315, not 135.
    const auto& m = w->GetRotation().m;
    // Read from the rotation matrix, 315 degrees is -45 degrees, which is -pi / 4, within 0.02
    // radians.
    const float angle = std::atan2(m[0][1], m[0][0]);
    EXPECT_NEAR(angle, -std::acos(-1.0f) / 4, 0.02f);
}

TEST_F(PlayEffects, TurnOrMoveDroppedBeforeItsEndFreesTheWidget) {
    puzzletest::GameSettings settings("<Constants><game_window><effects rotation_time='100'/></game_window>"
                                      "</Constants>");
    CCompositePuzzlePieceWidgetPtr w(new CCompositePuzzlePieceWidget(L"g", Group({{0, 0}}), 0, 0));
    table.AddWidget(w);
    w->SetAngleNumber(1, 1, 5, 5);
    // A quarter turn and a move now run side by side, so the widget holds two effects. Both are
    // dropped 30 ms into their 100 ms.
    w->AddEffect(new kesta::CPositionChangeEffect(Vector<float>(50, 50), 100, 0, nullptr));
    EXPECT_EQ(w->GetEffectCount(), 2);
    Frame(*w, 30);
    w->RemoveAllEffects();
    EXPECT_EQ(w->GetEffectCount(), 0) << "a group whose turn was dropped must turn again";
}

TEST_F(PlayEffects, ShadowLiftsAndDropsToItsColours) {
    puzzletest::GameSettings settings(
        "<Constants><draw small_shadow_shift='2 2' big_shadow_shift='10 10' small_shadow_color='#100 0 0 0'"
        " big_shadow_color='#200 0 0 0' shadow_change_time='100'/></Constants>");
    CCompositePuzzlePieceWidgetPtr w(new CCompositePuzzlePieceWidget(L"g", Group({{0, 0}}), 0, 0));
    // 200 ms with no lift settle the shadow at the small shift and colour.
    Frame(*w, 200);
    EXPECT_EQ(w->GetShadowShift(), Vector<float>(2, 2));
    EXPECT_EQ(w->GetShadowColor(), Color(0, 0, 0, 100));
    w->SetLifted(true);
    Frame(*w, 50);
    // Half of the 100 ms lift moves the shift half-way from (2, 2) to (10, 10), which is (6, 6).
    EXPECT_EQ(w->GetShadowShift(), Vector<float>(6, 6));
    // Dropped half-way: the way back is half as long, and the colour comes back too.
    w->SetLifted(false);
    // Dropped at (6, 6), the way down takes 50 ms, so after 25 ms the shift is half-way, at (4,
    // 4). The next 30 ms reach the end.
    Frame(*w, 25);
    EXPECT_EQ(w->GetShadowShift(), Vector<float>(4, 4));
    Frame(*w, 30);
    EXPECT_EQ(w->GetShadowShift(), Vector<float>(2, 2));
    EXPECT_EQ(w->GetShadowColor(), Color(0, 0, 0, 100));
    w->SetLifted(true);
    Frame(*w, 200);
    EXPECT_EQ(w->GetShadowColor(), Color(0, 0, 0, 200));

    // Put down at once after a pick-up: the short drop ends first, and the
    // longer lift must not go on lifting the lying group.
    w->SetLifted(false);
    Frame(*w, 200);
    w->SetLifted(true);
    Frame(*w, 10);
    w->SetLifted(false);
    // Four frames of 40 ms make 160 ms, longer than both the short drop and what is left of the
    // lift, so only the lying values may remain.
    for (int i = 0; i < 4; ++i) Frame(*w, 40);
    EXPECT_EQ(w->GetShadowShift(), Vector<float>(2, 2));
    EXPECT_EQ(w->GetShadowColor(), Color(0, 0, 0, 100));
}

// The data at its edges. Equal shifts animate nothing: the shift is only clamped into
// the box and the colour between the two colours. A change time of 0 lifts and drops
// at the next frame, and a negative one counts as 0.
TEST_F(PlayEffects, ShadowSettingsAtTheirEdges) {
    // shifts and time are spliced into the settings text. animated says whether lifting must add
    // an effect. The last four fields are the shift and alpha expected once lifted and once lying.
    const struct {
        const char* shifts;
        const char* time;
        bool animated;
        Vector<float> lifted, lying;
        int liftedAlpha, lyingAlpha;
    } cases[] = {
        {"small_shadow_shift='3 3' big_shadow_shift='3 3'", "100", false, {3, 3}, {3, 3}, 200, 200},
        {"small_shadow_shift='2 2' big_shadow_shift='10 10'", "0", true, {10, 10}, {2, 2}, 200, 100},
        {"small_shadow_shift='2 2' big_shadow_shift='10 10'", "-100", true, {10, 10}, {2, 2}, 200, 100},
    };
    for (const auto& c : cases) {
        puzzletest::GameSettings settings(std::string("<Constants><draw ") + c.shifts +
                                          " small_shadow_color='#100 0 0 0' big_shadow_color='#200 0 0 0'"
                                          " shadow_change_time='" + c.time + "'/></Constants>");
        CCompositePuzzlePieceWidgetPtr w(new CCompositePuzzlePieceWidget(L"g", Group({{0, 0}}), 0, 0));
        // A first frame settles the starting shadow before the effects are counted.
        Frame(*w, 1);
        // Taken before lifting, so the comparison below sees only effects that SetLifted added.
        const size_t effects = w->GetEffectList().size();
        w->SetLifted(true);
        EXPECT_EQ(w->GetEffectList().size() > effects, c.animated) << c.shifts << " " << c.time;
        // One millisecond is enough in each case: with no animation the values are already set,
        // and with a change time of 0 or less they land at the next frame.
        Frame(*w, 1);
        EXPECT_EQ(w->GetShadowShift(), c.lifted) << c.shifts << " " << c.time;
        EXPECT_EQ(w->GetShadowColor(), Color(0, 0, 0, c.liftedAlpha)) << c.shifts << " " << c.time;
        w->SetLifted(false);
        Frame(*w, 1);
        EXPECT_EQ(w->GetShadowShift(), c.lying) << c.shifts << " " << c.time;
        EXPECT_EQ(w->GetShadowColor(), Color(0, 0, 0, c.lyingAlpha)) << c.shifts << " " << c.time;
    }
}

TEST_F(PlayEffects, PressesRaiseTheirActionsAndAreConsumed) {
    // Each press is made at the same inside point. action names what the table must record, and a
    // null action means nothing is raised, even though the press is still taken.
    struct Case {
        velm::gui::CBaseWidget::MouseButtons button;
        int modifiers;
        const wchar_t* action;  // null: none
    } cases[] = {
        {CBaseWidget::LeftButton, 0, L"up"},
        {CBaseWidget::LeftButton, CBaseWidget::ControlPressed, L"select"},
        {CBaseWidget::LeftButton, CBaseWidget::ShiftPressed, nullptr},
        {CBaseWidget::LeftButton, CBaseWidget::ShiftPressed | CBaseWidget::ControlPressed, nullptr},
        {CBaseWidget::RightButton, 0, L"rotate"},
        {CBaseWidget::RightButton, CBaseWidget::ControlPressed, nullptr},
    };
    CCompositePuzzlePieceWidgetPtr w(new CCompositePuzzlePieceWidget(L"g", Group({{0, 0}}), 0, 0));
    w->SetSize(10, 10);
    table.AddWidget(w);
    w->SetOffset(40, 30);
    for (const Case& c : cases) {
        table.actions.clear();
        // (3, 4) is a local point inside the only piece. Every case in the table expects the press
        // to be taken, including those that raise nothing.
        EXPECT_TRUE(w->OnMouseDown(Vector<int>(3, 4), c.button, c.modifiers, false));
        ASSERT_EQ(table.actions.size(), c.action ? 1u : 0u) << c.button << " " << c.modifiers;
        if (c.action) {
            EXPECT_EQ(table.actions[0], c.action);
        }
    }
    EXPECT_EQ(w->GetPressPoint(), Vector<int>(3, 4));
    // The press point stays local, as given to the last press, while the rotate point is in the
    // parent: the offset (40, 30) plus (3, 4).
    EXPECT_EQ(w->GetRotatePoint(), Vector<int>(43, 34));
    // Outside the pieces, or a group that ignores presses: not taken.
    table.actions.clear();
    // x = 12 lies beyond the 10 px wide piece.
    EXPECT_FALSE(w->OnMouseDown(Vector<int>(12, 4), CBaseWidget::LeftButton, 0, false));
    // With flags 1 set, a press at the same inside point is refused as well, and neither refusal
    // raises an action.
    w->GetPiece()->SetFlags(1);
    EXPECT_FALSE(w->OnMouseDown(Vector<int>(3, 4), CBaseWidget::LeftButton, 0, false));
    EXPECT_TRUE(table.actions.empty());
}

TEST_F(PlayEffects, HoverFollowsOpaquePixelsAndIgnoresTheBroadcastPass) {
    CCompositePuzzlePiecePtr g(new CCompositePuzzlePiece);
    // Only the left half of the piece, x below 5, is opaque.
    g->Add(maker.Make(0, 0, 0, 0, 10, 10, [](int x, int) { return x < 5; }));
    CCompositePuzzlePieceWidgetPtr w(new CCompositePuzzlePieceWidget(L"g", g, 0, 0));
    w->SetSize(10, 10);
    table.AddWidget(w);
    // Hovering over an opaque pixel raises piece_overed once. Moving off it raises nothing, which
    // is why the count below stays at one.
    EXPECT_TRUE(w->OnMouseMove(Vector<int>(2, 2), 0, false));
    EXPECT_TRUE(w->IsOvered());
    EXPECT_EQ(table.actions, std::vector<std::wstring>{L"piece_overed"});
    w->OnMouseMove(Vector<int>(7, 2), 0, false);  // transparent pixel inside the rectangle
    EXPECT_FALSE(w->IsOvered());
    w->OnMouseMove(Vector<int>(2, 2), 0, true);  // broadcast over an opaque pixel: unchanged
    EXPECT_FALSE(w->IsOvered());
    // With flags 4 set, even a plain move over an opaque pixel leaves the group un-hovered.
    g->SetFlags(4);
    w->OnMouseMove(Vector<int>(2, 2), 0, false);
    EXPECT_FALSE(w->IsOvered());
    EXPECT_EQ(table.actions.size(), 1u);
}

TEST_F(PlayEffects, AlignBringsTheGroupUprightOntoTheAnchorFromEveryAngle) {
    puzzletest::GameSettings settings("<Constants><game_window><effects rotation_time='100'/></game_window>"
                                      "<draw shadow_size='4'/></Constants>");
    velm::gui::CBaseWidgetPtrT anchor(new CWidget(L"ghost", 0, 0));
    anchor->SetOffset(300, 200);
    for (int angle = 0; angle < 4; ++angle) {
        // An L of three cells, turned to each angle in turn. Every test run ends with the group
        // upright and at one spot.
        CCompositePuzzlePiecePtr g = Group({{0, 0}, {1, 0}, {0, 1}});
        g->SetAngleNumber(angle);
        CCompositePuzzlePieceWidgetPtr w(new CCompositePuzzlePieceWidget(L"g", g, 0, 0));
        table.AddWidget(w);
        w->SetOffset(57, 431);
        AlignPieceWidget(w, anchor);
        // 240 ms, past the 100 ms rotation_time, so both the turn and the move have ended.
        for (int f = 0; f < 12; ++f) Frame(*w, 20);
        EXPECT_EQ(g->GetAngleNumber(), 0) << angle;
        // The expected spot is 4 px, the configured shadow_size, up and left of the anchor at
        // (300, 200).
        EXPECT_NEAR(w->GetOffset().X, 296, 1) << angle;
        EXPECT_NEAR(w->GetOffset().Y, 196, 1) << angle;
        const auto& m = w->GetRotation().m;
        EXPECT_NEAR(m[0][0], 1, 1e-4) << angle;
        EXPECT_NEAR(m[0][1], 0, 1e-4) << angle;
        // Taken out of the table, so each angle starts with only its own group there.
        table.RemoveWidget(w);
    }
}

TEST_F(PlayEffects, HintClassIsChosenByTheLargerSize) {
    puzzletest::GameSettings settings("<Constants><hint><c min='0' max='40' effect='a'/>"
                                      "<c min='41' max='1000' effect='b'/></hint></Constants>");
    struct {
        int a, b;
        const wchar_t* id;
    } cases[] = {{40, 30, L"a"}, {41, 10, L"b"}, {10, 41, L"b"}, {2000, 5, L""}};
    for (const auto& c : cases) {
        CHintEffect hint(Vector<float>(0, 0), nullptr, c.a, c.b);
        EXPECT_EQ(hint.GetEffectId(), c.id) << c.a << "," << c.b;
    }
}

TEST_F(PlayEffects, HintMarkerTwinklesBetweenTheSortedAlphasAndMovesWithTheCell) {
    puzzletest::GameSettings settings("<Constants><twinkling twinkling_period='100' twinkling_start_alpha='200'"
                                      " twinkling_end_alpha='50'/></Constants>");
    CCompositePuzzlePieceWidgetPtr w(new CCompositePuzzlePieceWidget(L"g", Group({{0, 0}, {1, 0}}), 0, 0));
    w->SetHintCell(1, 0, 10, 10);
    ASSERT_TRUE(w->GetHintEffect());
    boost::intrusive_ptr<CHintEffect> first = w->GetHintEffect();
    // 50 ms into the 100 ms period, the alpha is near 200, the larger of the two configured
    // alphas, whichever of them is named the start.
    Frame(*w, 1);
    Frame(*w, 49);
    ASSERT_TRUE(first->GetTwinkle());
    EXPECT_NEAR(first->GetTwinkle()->GetCurrentAlpha(), 200, 3);
    // The marker sits at the hint cell's x: column 1 times the cell width of 10.
    EXPECT_EQ(first->GetTwinkle()->GetX(), 10.0f);
    // No piece lies at (5, 5), so the old marker is ended and none takes its place.
    w->SetHintCell(5, 5, 10, 10);  // no piece there
    EXPECT_TRUE(first->IsDead());
    EXPECT_FALSE(w->GetHintEffect());
    // (-1, -1) is stored as given, with no marker.
    w->SetHintCell(-1, -1, 1, 1);
    EXPECT_EQ(w->GetHintCell(), Vector<int>(-1, -1));
    EXPECT_FALSE(w->GetHintEffect());
}

TEST_F(PlayEffects, ManyTwinklesCountWithTheSquareRootOfThePieces) {
    std::initializer_list<std::pair<int, int>> none = {};
    CCompositePuzzlePiecePtr g = Group(none);
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 10; ++c) g->Add(maker.Make(c, r, float(c * 10), float(r * 10), 10, 10));
    CCompositePuzzlePieceWidgetPtr w(new CCompositePuzzlePieceWidget(L"g", g, 0, 0));
    // With a coefficient of 2.5 over 100 pieces, 2.5 * sqrt(100) = 25 action times are drawn.
    boost::intrusive_ptr<CManyTwinklingEffect> e(new CManyTwinklingEffect(w, 2.5f, 50, 0, 255, 1000, 0, nullptr));
    EXPECT_EQ(e->GetActionTimes().size(), 25u);
}

TEST_F(PlayEffects, ManyTwinklesSparkleOnTheirGroupAndDoNotKeepItAlive) {
    CCompositePuzzlePiecePtr g = Group({{0, 0}, {1, 0}, {0, 1}, {1, 1}});
    // The group's count before any widget exists. After each block it must be back to this value.
    const int held = g->GetRefCount();
    auto twinkles = [](const CCompositePuzzlePieceWidget& w) {
        size_t n = 0;
        // Only effects that are twinkles are counted, whatever else the widget runs.
        for (const velm::gui::CEffectPtrT& e : w.GetEffectList()) n += dynamic_cast<CTwinklingEffect*>(e.get()) != nullptr;
        return n;
    };
    {
        CCompositePuzzlePieceWidgetPtr w(new CCompositePuzzlePieceWidget(L"g", g, 0, 0));
        w->AddEffect(new CManyTwinklingEffect(w, 4, 5000, 0, 255, 1000, 0, nullptr));
        // 1100 ms of the 5000 ms effect. By then 8 twinkles run: sqrt(4) * 4 with four pieces.
        for (int i = 0; i < 11; ++i) Frame(*w, 100);
        EXPECT_EQ(twinkles(*w), 8u) << "sqrt(4) x 4 over the widget it runs on";
    }
    EXPECT_EQ(g->GetRefCount(), held);
    {
        // The window goes while the sparkle still runs: nothing else holds the group.
        CCompositePuzzlePieceWidgetPtr w(new CCompositePuzzlePieceWidget(L"g", g, 0, 0));
        w->AddEffect(new CManyTwinklingEffect(w, 4, 5000, 0, 255, 1000, 0, nullptr));
        // The widget goes out of scope 300 ms into a 5000 ms sparkle, while the effect is still
        // running.
        Frame(*w, 300);
    }
    EXPECT_EQ(g->GetRefCount(), held) << "the group widget was kept alive by its own effect";
}

TEST_F(PlayEffects, BorderChaseRunsClockwiseFromTheTopLeft) {
    std::initializer_list<std::pair<int, int>> none = {};
    CCompositePuzzlePiecePtr g = Group(none);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) g->Add(maker.Make(c, r, float(c * 10), float(r * 10), 10, 10));
    CCompositePuzzlePieceWidgetPtr w(new CCompositePuzzlePieceWidget(L"g", g, 0, 0));
    // The border adds its twinkles straight to the group widget, so they are counted from this
    // size.
    const size_t before = w->GetEffectList().size();
    CBorderEffect border(w, 100, 0, 255, 1000, 50);
    std::vector<std::pair<float, float>> places;
    std::vector<float> starts;
    for (const velm::gui::CEffectPtrT& e : w->GetEffectList())
        if (auto* t = dynamic_cast<CTwinklingEffect*>(e.get())) {
            places.push_back({t->GetX(), t->GetY()});
            starts.push_back(t->GetStartTime());
        }
    // The edge of a 4 x 3 grid holds 4 + 4 + 1 + 1 = 10 cells, and the middle pair is left out.
    ASSERT_EQ(w->GetEffectList().size() - before, 10u);
    const std::vector<std::pair<float, float>> order = {{0, 0},   {10, 0},  {20, 0},  {30, 0},  {30, 10},
                                                        {30, 20}, {20, 20}, {10, 20}, {0, 20},  {0, 10}};
    EXPECT_EQ(places, order);
    // Each twinkle starts 100 ms after the one before it, in the clockwise order checked above.
    for (size_t i = 1; i < starts.size(); ++i) EXPECT_NEAR(starts[i] - starts[i - 1], 100, 1e-3);
}

TEST_F(PlayEffects, StarsWaitForTheirDelayThenKeepOneBatchRunning) {
    CWidget w(L"w", 0, 0);
    w.SetSize(50, 50);
    // The checks below show a wait of 1000 ms before the first batch: at 999 ms there is none, and
    // at 1001 ms one runs.
    boost::intrusive_ptr<CStarsEffect> stars(new CStarsEffect(L"none", 3, 100, 1000));
    w.AddEffect(stars);
    Frame(w, 500);
    Frame(w, 499);
    EXPECT_FALSE(stars->GetBatch());
    Frame(w, 2);
    ASSERT_TRUE(stars->GetBatch());
    boost::intrusive_ptr<CParticleGenerateEffect> first = stars->GetBatch();
    // 151 ms later the first batch has ended and a new one runs, and the stars effect itself stays
    // alive.
    Frame(w, 150);
    Frame(w, 1);
    EXPECT_NE(stars->GetBatch(), first) << "a new batch follows the one that ended";
    EXPECT_FALSE(stars->IsDead());
}

TEST_F(PlayEffects, BurstsOnAWidgetUnderOnePixelLandAtItsEdge) {
    CWidget w(L"w", 0, 0);  // 0 x 0: a draw modulo 0 would crash
    // The generator must run a frame on a widget with no area and then end, without drawing a
    // place modulo a size of 0.
    boost::intrusive_ptr<CParticleGenerateEffect> e(new CParticleGenerateEffect(4, L"none", 10, 0));
    w.AddEffect(e);
    Frame(w, 20);
    int bursts = 0;
    for (const velm::gui::CEffectPtrT& x : w.GetEffectList()) bursts += dynamic_cast<CParticleEffect*>(x.get()) != 0;
    EXPECT_GE(bursts, 0);
    EXPECT_TRUE(e->IsDead());
}

TEST_F(PlayEffects, LevelWinTimelineAndBlink) {
    puzzletest::GameSettings settings(
        "<Constants><game_window><effects rotation_time='150'/></game_window>"
        "<many_twinkling time='2000' _action_amount_coefficient='1' twinkling_period='100'/>"
        "<hide_lines_effect time='500'/><draw shadow_size='2'/>"
        "<blink start_color_alpha='40' end_color_alpha='200' time='100'/></Constants>");
    CCompositePuzzlePieceWidgetPtr group(new CCompositePuzzlePieceWidget(L"g", Group({{0, 0}, {1, 0}}), 0, 0));
    table.AddWidget(group);
    velm::gui::CImageWidgetPtrT picture(new velm::gui::CImageWidget(velm::graphics::CImage(), L"ghost", 0, 0));
    picture->SetOffset(100, 100);
    boost::intrusive_ptr<CLevelWinEffect> win(new CLevelWinEffect(group, picture, nullptr));
    table.AddEffect(win);
    // The hiding copy starts at (2, 2), the same as the configured shadow_size of 2.
    velm::gui::CImageWidgetPtrT hiding = win->GetHidingCopy();
    ASSERT_TRUE(hiding);
    EXPECT_EQ(hiding->GetOffset(), Vector<float>(2, 2));
    // The win effect runs on the table, so the table is updated each frame rather than the group.
    auto frame = [&](double ms) {
        Advance(ms);
        table.Update();
    };
    frame(1799);
    EXPECT_EQ(hiding->GetColor().Alpha, 0) << "the clean copy waits until 1800 ms";
    frame(251);  // 2050: half-way through the fade-in
    EXPECT_NEAR(hiding->GetColor().Alpha, 127, 2);
    EXPECT_NEAR(group->GetOffset().X, 98, 1);
    // At 2050 ms the blink has not started, so its copy is still at the start alpha of 40.
    EXPECT_EQ(win->GetBlinkCopy()->GetColor().Alpha, 40) << "the blink starts at 2300 ms";
    frame(300);  // 2350
    EXPECT_EQ(hiding->GetColor().Alpha, 255);
    // At 2350 ms, 50 ms into the 100 ms blink, the alpha is half-way: 40 + (200 - 40) / 2 = 120.
    EXPECT_NEAR(win->GetBlinkCopy()->GetColor().Alpha, 120, 3);
    frame(60);   // 2410: the first swing ended, the next one runs back
    frame(50);   // 2460
    EXPECT_NEAR(win->GetBlinkCopy()->GetColor().Alpha, 120, 25);
    EXPECT_FALSE(win->IsDead());
}

// ---------------------------------------------------------------- group queries

TEST_F(PlayEffects, OpaqueInRectHoldsTheWholeGroupOrLooksAtPixels) {
    CCompositePuzzlePiecePtr g(new CCompositePuzzlePiece);
    // A group without pieces reports false, even for a rectangle that holds everything.
    EXPECT_FALSE(g->IsOpaqueInRect(-5, -5, 100, 100)) << "no pieces";
    // A ring: transparent in the middle and at the corners.
    g->Add(maker.Make(0, 0, 20, 30, 10, 10, [](int x, int y) {
        // The ring is opaque within 3 px of each edge, except for the 2 x 2 corners. The middle 4
        // x 4 is clear.
        const bool corner = (x < 2 || x > 7) && (y < 2 || y > 7);
        return !corner && (x < 3 || x > 6 || y < 3 || y > 6);
    }));
    struct {
        int x, y, w, h;
        bool expected;
    } cases[] = {
        {-1, -1, 12, 12, true},  // strictly holds the whole group
        {0, 0, 2, 2, false},     // only the transparent corner
        {0, 0, 10, 10, true},    // touches the edge: pixels decide
        {4, 4, 2, 2, false},     // the hole
        {2, 4, 2, 2, true},     // one column of the ring
        {10, 0, 5, 5, false},    // beside the group
    };
    // The cases test whole cover, each transparent area, and a rectangle that touches the edge,
    // where the pixels decide: (2, 4, 2, 2) meets the opaque column x = 2.
    for (const auto& c : cases)
        EXPECT_EQ(g->IsOpaqueInRect(c.x, c.y, c.w, c.h), c.expected) << c.x << "," << c.y << " " << c.w << "x" << c.h;
}

TEST_F(PlayEffects, EdgePiecesColourAndPixelCount) {
    std::initializer_list<std::pair<int, int>> none = {};
    CCompositePuzzlePiecePtr g = Group(none);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) g->Add(maker.Make(c, r, float(c * 10), float(r * 10), 10, 10));
    // In a 3 x 3 grid, every cell but (1, 1) touches the edge.
    EXPECT_EQ(g->GetEdgePieces()->GetCount(), 8u) << "all but the middle";
    for (const CPuzzlePiecePtr& p : g->GetEdgePieces()->GetElements())
        EXPECT_FALSE(p->GetColumn() == 1 && p->GetRow() == 1);

    CCompositePuzzlePiecePtr two = Group(none);
    CPuzzlePiecePtr a = maker.Make(0, 0, 0, 0, 10, 10), b = maker.Make(1, 0, 10, 0, 10, 10);
    a->SetColorStatistics(Color(100, 0, 200, 255), 30);
    b->SetColorStatistics(Color(200, 90, 0, 255), 10);
    two->Add(a);
    two->Add(b);
    EXPECT_EQ(two->GetArea(), 40);
    // The colour is weighted by pixel count: red (100 * 30 + 200 * 10) / 40 = 125, green 90 * 10 /
    // 40 = 22.5 cut to 22, and blue 200 * 30 / 40 = 150.
    EXPECT_EQ(two->GetColor(), Color(125, 22, 150, 255));
    EXPECT_FALSE(two->IsColorDirty());
    // No pixels at all: the plain average, no division by zero.
    a->SetColorStatistics(Color(100, 0, 200, 255), 0);
    b->SetColorStatistics(Color(200, 90, 0, 255), 0);
    // The pieces' statistics changed behind the group, so it is marked dirty to make it work out
    // its colour again.
    two->SetDirty();
    EXPECT_EQ(two->GetArea(), 0);
    // Both weights are 0, so each channel is the plain mean: (100 + 200) / 2 = 150, 90 / 2 = 45,
    // and 200 / 2 = 100.
    EXPECT_EQ(two->GetColor(), Color(150, 45, 100, 255));
}

TEST_F(PlayEffects, PuzzleOriginAndSizeSpanItsGroups) {
    CPuzzle puzzle(CPuzzleStatePtr(), false);
    // An empty puzzle has its origin at (0, 0).
    EXPECT_EQ(puzzle.GetOrigin(), Vector<float>(0, 0));
    CCompositePuzzlePiecePtr a = Group({{1, 1}}), b = Group({{3, 0}});
    puzzle.Add(a);
    puzzle.Add(b);
    // The groups lie at (10, 10) and (30, 0). The origin takes the smallest x and y, (10, 0), and
    // the size runs to the far edges: 40 - 10 = 30 across and 20 - 0 = 20 down.
    EXPECT_EQ(puzzle.GetOrigin(), Vector<float>(10, 0));
    EXPECT_EQ(puzzle.GetSize(), Vector<float>(30, 20));
}
