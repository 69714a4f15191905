// The transformation handles: moving, the pivot, turning (with the Shift snap),
// corner and edge resizes under each modifier, refused shapes, degenerate
// frames, the shared cursor, and the locations that follow the frame.
#include <gtest/gtest.h>

#include <cmath>

#include "gui/cursor.h"
#include "gui/transformation_widget.h"
#include "gui_fixtures.h"

using namespace guitest;
using velm::gui::CCursor;
using velm::gui::CTransformationWidget;
using velm::misc::Location;
using velm::misc::Poly4FromRect;
using velm::misc::Rect;

namespace {

typedef CTransformationWidget T;
// Modifier bits the cases combine, such as kCtrl | kAlt.
const int kShift = CBaseWidget::ShiftPressed, kCtrl = CBaseWidget::ControlPressed, kAlt = CBaseWidget::AltPressed;

// A square of side 100 around (100, 100) inside a parent that records actions;
// handles of 8 by 8 (rotate handles 16 by 16), all counting.
class Handles : public ::testing::Test {
protected:
    // Handles must have a size to be hit, so each one is sized before the location is set. The
    // actions raised while setting up are cleared last, so a test sees only its own. ResizeTable
    // calls this again for each case, replacing parent and widget.
    void SetUp() override {
        parent = Probe(L"parent");
        widget = new T(L"tw");
        parent->AddWidget(widget);
        for (int i = 0; i < 8; ++i) widget->GetResizeHandle(i)->SetSize(8, 8);
        for (int k = 0; k < 4; ++k) widget->GetRotateHandle(k)->SetSize(16, 16);
        widget->GetPivotHandle()->SetSize(6, 6);
        widget->SetTransformFlags(T::FlagCanResize | T::FlagCanRotate | T::FlagCanDistort);
        widget->SetLocation(Square());
        widget->SetPivot(Vector<float>(100, 100));
        parent->actions.clear();
    }
    // Contour points are relative to Pos, so the corners sit at (50, 50), (150, 50), (150, 150)
    // and (50, 150), and the middle of the right edge at (150, 100).
    static Location Square() {
        Location l;
        l.Pos = Vector<float>(100, 100);
        l.Contour = Poly4FromRect(Rect<float>(-50, -50, 100, 100));
        return l;
    }
    bool Press(int x, int y, int mods = 0) {
        return widget->OnMouseDown(Vector<int>(x, y), CBaseWidget::LeftButton, mods, false);
    }
    bool MoveTo(int x, int y, int mods = 0) { return widget->OnMouseMove(Vector<int>(x, y), mods, true); }
    bool Release(int x, int y) { return widget->OnMouseUp(Vector<int>(x, y), CBaseWidget::LeftButton, 0, true); }
    // The contour corners relative to the position, as text.
    std::string Contour() const {
        std::string out;
        for (const auto& p : widget->GetLocation().Contour.Points) {
            char b[48];
            // Rounds to hundredths; adding 0.0 turns -0 into 0, so the text never reads -0.
            snprintf(b, sizeof b, "(%g,%g)", std::round(p.X * 100) / 100 + 0.0, std::round(p.Y * 100) / 100 + 0.0);
            out += b;
        }
        return out;
    }
    std::vector<std::wstring> Actions() const { return parent->actions; }

    ProbePtr parent;
    boost::intrusive_ptr<T> widget;
};

TEST_F(Handles, MovingCarriesLocationAndPivotAndEndsWithOneAction) {
    // The start (10.7, 3.2) is cut to (10, 3), so the move to (30, 13) is a step of (20, 10).
    // Position and pivot go from (100, 100) to (120, 110), and corner 0 at (70, 60) puts its
    // 8-wide handle at (66, 56).
    widget->BeginMoving(Vector<float>(10.7f, 3.2f));
    EXPECT_EQ(widget->GetDragType(), T::DragAll);
    // Measured from (10, 3): the point's fractions are cut off.
    EXPECT_TRUE(MoveTo(30, 13));
    EXPECT_EQ(widget->GetLocation().Pos, Vector<float>(120, 110));
    EXPECT_EQ(widget->GetPivot(), Vector<float>(120, 110));
    EXPECT_EQ(widget->GetResizeHandle(0)->GetOffset(), Vector<float>(66, 56));
    EXPECT_TRUE(Release(30, 13));
    EXPECT_EQ(widget->GetDragType(), T::NoDrag);
    EXPECT_EQ(Actions(), (std::vector<std::wstring>{L"changed:tw", L"transform_ended:tw"}));

    parent->actions.clear();
    // A direct move raises changed but not transform_ended.
    widget->Move(Vector<float>(-20, -10));
    EXPECT_EQ(widget->GetLocation().Pos, Vector<float>(100, 100));
    EXPECT_EQ(Actions(), std::vector<std::wstring>{L"changed:tw"});
    // EndMoving raises nothing, and a release without a drag is not taken.
    widget->BeginMoving(Vector<float>(0, 0));
    widget->EndMoving();
    EXPECT_FALSE(Release(0, 0));
    EXPECT_EQ(Actions(), std::vector<std::wstring>{L"changed:tw"});
}

TEST_F(Handles, PivotDragMovesOnlyThePivotAndEndsSilently) {
    // The 6 by 6 pivot handle sits at the pivot, (100, 100).
    ASSERT_TRUE(Press(100, 100));
    EXPECT_EQ(widget->GetDragType(), T::DragPivotPoint);
    MoveTo(110, 95);
    EXPECT_EQ(widget->GetPivot(), Vector<float>(110, 95));
    EXPECT_EQ(widget->GetLocation().Pos, Vector<float>(100, 100));
    Release(110, 95);
    // The whole pivot drag raises a single pivot_moved and no changed or transform_ended.
    EXPECT_EQ(Actions(), std::vector<std::wstring>{L"pivot_moved:tw"});
}

TEST_F(Handles, PressesFollowHandleOrderAndFlags) {
    // Corner 1 is (150, 50): its resize handle covers 146..153, the rotate ring 142..157.
    EXPECT_TRUE(Press(150, 50));
    EXPECT_EQ(widget->GetDragType(), T::DragResizePoint);
    Release(150, 50);
    // 156 lies past the resize handle but inside the rotate ring; at (150, 50), which is inside
    // both, the resize handle was chosen.
    EXPECT_TRUE(Press(156, 50));
    EXPECT_EQ(widget->GetDragType(), T::DragRotatePoint);
    Release(156, 50);
    // The press itself changes nothing, and a miss is not taken.
    EXPECT_EQ(widget->GetLocation().Pos, Vector<float>(100, 100));
    EXPECT_FALSE(Press(120, 120));

    widget->SetTransformFlags(T::FlagCanResize | T::FlagMaintainRatio);
    EXPECT_FALSE(Press(150, 100));  // an edge handle is hidden with the ratio kept
    EXPECT_TRUE(Press(150, 150));   // corners still count
    Release(150, 150);
    EXPECT_FALSE(Press(156, 50));   // no turning
    EXPECT_FALSE(Press(100, 100));  // no pivot
    // With no flags set, no handle counts for presses or for hovering.
    widget->SetTransformFlags(0);
    EXPECT_FALSE(Press(150, 50));
    EXPECT_FALSE(MoveTo(150, 50));  // nothing to hover either

    // A widget never loaded shows no handles until its flags are set.
    boost::intrusive_ptr<T> fresh(new T());
    fresh->GetResizeHandle(0)->SetSize(8, 8);
    EXPECT_FALSE(fresh->OnMouseDown(Vector<int>(0, 0), CBaseWidget::LeftButton, 0, false));
}

// Expected turn of one step: from pointer - pivot to pointer - pivot + (pointer - start).
float StepAngle(Vector<float> pointer, Vector<float> start, Vector<float> pivot) {
    // For pointer (156, 60), start (156, 50) and pivot (80, 100): v = (76, -40) and u = (76, -30),
    // so the angle is positive.
    const Vector<float> v = pointer - pivot, u = v + (pointer - start);
    return std::atan2(u.Y, u.X) - std::atan2(v.Y, v.X);
}

TEST_F(Handles, RotationTurnsAboutThePivotStepByStep) {
    widget->SetPivot(Vector<float>(80, 100));
    ASSERT_TRUE(Press(156, 50));
    MoveTo(156, 60);
    const float a1 = StepAngle(Vector<float>(156, 60), Vector<float>(156, 50), Vector<float>(80, 100));
    EXPECT_GT(a1, 0);
    EXPECT_NEAR(widget->GetLocation().Angle, a1, 1e-4);
    // The position turns about the pivot; the pivot stays.
    const Vector<float> expected = Vector<float>(100, 100).Transform(velm::misc::MatrixRotation(a1, 80, 100));
    EXPECT_NEAR(widget->GetLocation().Pos.X, expected.X, 1e-3);
    EXPECT_NEAR(widget->GetLocation().Pos.Y, expected.Y, 1e-3);
    EXPECT_EQ(widget->GetPivot(), Vector<float>(80, 100));
    // The next step is measured from the last pointer.
    MoveTo(150, 70);
    const float a2 = StepAngle(Vector<float>(150, 70), Vector<float>(156, 60), Vector<float>(80, 100));
    EXPECT_NEAR(widget->GetLocation().Angle, a1 + a2, 1e-4);
    Release(150, 70);
    // One changed per move, then a transform_ended on release.
    EXPECT_EQ(Actions(), (std::vector<std::wstring>{L"changed:tw", L"changed:tw", L"transform_ended:tw"}));
}

TEST_F(Handles, ShiftSnapsTheTurnToFixedSteps) {
    ASSERT_TRUE(Press(156, 50, kShift));
    float previous = 0;
    // Each move down the right side turns a little further; the angle must stay a whole number of
    // snap steps and never fall back.
    for (int y = 52; y <= 110; y += 2) {
        MoveTo(156, y, kShift);
        const float steps = widget->GetLocation().Angle / T::kSnapStep;
        EXPECT_NEAR(steps, std::round(steps), 1e-3) << "at y " << y;
        EXPECT_GE(widget->GetLocation().Angle, previous);
        previous = widget->GetLocation().Angle;
    }
    EXPECT_GE(previous, T::kSnapStep * 2);  // it did turn, in whole steps
    // Releasing Shift resumes free turning from the snapped angle.
    MoveTo(156, 114, 0);
    MoveTo(156, 118, 0);
    const float steps = widget->GetLocation().Angle / T::kSnapStep;
    // A fraction of a step left over shows that the snap no longer applies.
    EXPECT_GT(std::fabs(steps - std::round(steps)), 1e-3);
}

// Press and target are in widget pixels; contour is the expected corner list relative to Pos,
// rounded to hundredths.
struct ResizeCase {
    const char* name;
    int press[2];
    int to[2];
    int mods;
    int flags;
    const char* contour;
};

TEST_F(Handles, ResizeTable) {
    const int all = T::FlagCanResize | T::FlagCanRotate | T::FlagCanDistort;
    // Corner 2 at (150, 150) dragged by (10, 20): a plain drag gives (60, 70) with the opposite
    // corner fixed, Shift projects the step onto the diagonal ((10 + 20) / 2 = 15 each way), Alt
    // mirrors it to the opposite corner as (-60, -70), and Control moves that corner alone. The
    // right edge dragged by (10, 7) moves 10 along its normal; with Control both its corners take
    // (10, 7), and with Shift as well only the 7 along the edge.
    const ResizeCase cases[] = {
        {"corner keeps a rectangle", {150, 150}, {160, 170}, 0, all, "(-50,-50)(60,-50)(60,70)(-50,70)"},
        {"corner with shift runs along the diagonal", {150, 150}, {160, 170}, kShift, all,
         "(-50,-50)(65,-50)(65,65)(-50,65)"},
        {"corner with the ratio kept", {150, 150}, {160, 170}, 0, all | T::FlagMaintainRatio,
         "(-50,-50)(65,-50)(65,65)(-50,65)"},
        {"corner with control distorts", {150, 150}, {160, 170}, kCtrl, all, "(-50,-50)(50,-50)(60,70)(-50,50)"},
        {"corner with control but no distortion allowed", {150, 150}, {160, 170}, kCtrl, T::FlagCanResize,
         "(-50,-50)(60,-50)(60,70)(-50,70)"},
        {"corner with alt grows both ways", {150, 150}, {160, 170}, kAlt, all, "(-60,-70)(60,-70)(60,70)(-60,70)"},
        {"corner with control and alt mirrors the opposite", {150, 150}, {160, 170}, kCtrl | kAlt, all,
         "(-60,-70)(50,-50)(60,70)(-50,50)"},
        {"corner with shift and control runs along the nearer edge", {150, 150}, {153, 180}, kShift | kCtrl, all,
         "(-50,-50)(50,-50)(50,80)(-50,50)"},
        {"edge moves along its normal", {150, 100}, {160, 107}, 0, all, "(-50,-50)(60,-50)(60,50)(-50,50)"},
        {"edge with alt moves the opposite edge too", {150, 100}, {160, 107}, kAlt, all,
         "(-60,-50)(60,-50)(60,50)(-60,50)"},
        {"edge with control moves freely", {150, 100}, {160, 107}, kCtrl, all, "(-50,-50)(60,-43)(60,57)(-50,50)"},
        {"edge with control and shift slides along itself", {150, 100}, {160, 107}, kCtrl | kShift, all,
         "(-50,-50)(50,-43)(50,57)(-50,50)"},
    };
    for (const ResizeCase& c : cases) {
        // Each case starts again from the square.
        SetUp();
        widget->SetTransformFlags(c.flags);
        ASSERT_TRUE(Press(c.press[0], c.press[1], c.mods)) << c.name;
        MoveTo(c.to[0], c.to[1], c.mods);
        EXPECT_EQ(Contour(), c.contour) << c.name;
        // Resizing keeps Pos and raises one changed per move.
        EXPECT_EQ(widget->GetLocation().Pos, Vector<float>(100, 100)) << c.name;
        EXPECT_EQ(Actions(), std::vector<std::wstring>{L"changed:tw"}) << c.name;
        Release(c.to[0], c.to[1]);
    }
}

TEST_F(Handles, ResizeOfATurnedFrameWorksInItsOwnAxes) {
    Location l = Square();
    l.Angle = 1.5707964f;  // corner 2 now sits at (50, 150)
    widget->SetLocation(l);
    // The press hits corner 2 at its turned place.
    ASSERT_TRUE(Press(50, 150));
    // 20 to the left in the widget is +20 along the frame's own y.
    MoveTo(30, 150);
    EXPECT_EQ(Contour(), "(-50,-50)(50,-50)(50,70)(-50,70)");
}

TEST_F(Handles, ConcaveOrCrossedResultsAreRefused) {
    ASSERT_TRUE(Press(150, 150, kCtrl));
    // Refused steps leave the contour as it was and raise nothing.
    MoveTo(60, 60, kCtrl);  // corner 2 pulled inside: concave
    EXPECT_EQ(Contour(), "(-50,-50)(50,-50)(50,50)(-50,50)");
    MoveTo(0, 20, kCtrl);   // past the opposite diagonal: crossed
    EXPECT_EQ(Contour(), "(-50,-50)(50,-50)(50,50)(-50,50)");
    EXPECT_TRUE(Actions().empty());
    // A later acceptable step still applies, measured from the press.
    MoveTo(160, 160, kCtrl);
    EXPECT_EQ(Contour(), "(-50,-50)(50,-50)(60,60)(-50,50)");
}

TEST_F(Handles, DegenerateFrameDropsTheStepInsteadOfMakingNaN) {
    boost::intrusive_ptr<T> fresh(new T(L"zero"));
    parent->AddWidget(fresh);
    for (int i = 0; i < 8; ++i) fresh->GetResizeHandle(i)->SetSize(8, 8);
    fresh->SetTransformFlags(T::FlagCanResize);
    fresh->SetLocation(Location());  // every corner at (0, 0)
    parent->actions.clear();
    ASSERT_TRUE(fresh->OnMouseDown(Vector<int>(0, 0), CBaseWidget::LeftButton, 0, false));
    // Each modifier is tried with two moves, and the contour and pivot must be finite after them.
    for (int mods : {0, kShift, kAlt, kCtrl}) {
        fresh->OnMouseMove(Vector<int>(10, 7), mods, true);
        fresh->OnMouseMove(Vector<int>(25, 30), mods, true);
        for (const auto& p : fresh->GetLocation().Contour.Points) {
            EXPECT_TRUE(std::isfinite(p.X) && std::isfinite(p.Y)) << "mods " << mods;
        }
        EXPECT_TRUE(std::isfinite(fresh->GetPivot().X) && std::isfinite(fresh->GetPivot().Y));
    }
}

TEST_F(Handles, ModifierChangeRestartsWithoutAJump) {
    ASSERT_TRUE(Press(150, 150));
    MoveTo(160, 170);
    const std::string before = Contour();
    MoveTo(160, 170, kCtrl);  // Control pressed: measured anew from here
    EXPECT_EQ(Contour(), before);
    MoveTo(165, 170, kCtrl);  // now a free corner move of (5, 0)
    // Only corner 2 moves, from (60, 70) by (5, 0) to (65, 70).
    EXPECT_EQ(Contour(), "(-50,-50)(60,-50)(65,70)(-50,70)");
}

TEST_F(Handles, OffCentrePivotKeepsItsPlaceInTheFrame) {
    widget->SetPivot(Vector<float>(125, 125));  // three quarters along both ways
    ASSERT_TRUE(Press(150, 150));
    // The frame grows from 100 by 100 to 110 by 120 with its corner at (50, 50) fixed, so the
    // pivot goes to 50 + 0.75 * 110 = 132.5 and 50 + 0.75 * 120 = 140.
    MoveTo(160, 170);
    EXPECT_NEAR(widget->GetPivot().X, 100 - 50 + 0.75f * 110, 1e-3);
    EXPECT_NEAR(widget->GetPivot().Y, 100 - 50 + 0.75f * 120, 1e-3);
}

TEST_F(Handles, TheSharedCursorComesBackAfterLeavingAHandle) {
    CCursor* cursor = CCursor::Instance();
    // Hovering a handle hides the shared cursor while the widget shows its own kind; leaving the
    // handle brings the arrow back.
    cursor->SetCursor(CCursor::KindArrow);
    EXPECT_TRUE(MoveTo(150, 150));
    EXPECT_EQ(widget->GetCursorKind(), T::CursorResize);
    EXPECT_EQ(cursor->GetCursor(), CCursor::KindNone);
    EXPECT_TRUE(MoveTo(156, 44, kCtrl));  // the outer ring of a rotate handle
    EXPECT_EQ(widget->GetCursorKind(), T::CursorRotate);
    EXPECT_FALSE(MoveTo(120, 120));
    EXPECT_EQ(widget->GetCursorKind(), T::CursorNone);
    EXPECT_EQ(cursor->GetCursor(), CCursor::KindArrow);
    // A cursor that someone else hid is not ours to show.
    cursor->SetCursor(CCursor::KindNone);
    MoveTo(121, 120);
    EXPECT_EQ(cursor->GetCursor(), CCursor::KindNone);
    // Restores the shared cursor for the tests that follow.
    cursor->SetCursor(CCursor::KindArrow);
}

// Builds a location from the rectangle's corners, then sets its angle.
Location Box(float x, float y, float w, float h, float angle = 0) {
    Location l(Poly4FromRect(Rect<float>(x, y, w, h)));
    l.Angle = angle;
    return l;
}

std::string Corners(const Location& l) {
    std::string out;
    for (const auto& p : l.GetPoly().Points) {
        char b[48];
        // Gives the world corners from GetPoly, rounded to tenths.
        snprintf(b, sizeof b, "(%g,%g)", std::round(p.X * 10) / 10 + 0.0, std::round(p.Y * 10) / 10 + 0.0);
        out += b;
    }
    return out;
}

TEST_F(Handles, FollowersTakeEveryChangeOfTheFrame) {
    Location out = Box(1, 2, 3, 4);
    const Location untouched = out;
    // With no followers the first lookup fails and leaves out as it was.
    EXPECT_FALSE(widget->GetFirstTransformingLocation(out));
    EXPECT_EQ(Corners(out), Corners(untouched));

    widget->AddTransformingLocation(Box(0, 0, 40, 20));
    widget->AddTransformingLocation(Box(60, 40, 40, 60));
    // Fitting without enclosing takes the box around both followers, (0, 0) to (100, 100), centres
    // the pivot and raises nothing.
    widget->FitLocation(false);
    EXPECT_EQ(Corners(widget->GetLocation()), "(0,0)(100,0)(100,100)(0,100)");
    EXPECT_EQ(widget->GetPivot(), Vector<float>(50, 50));
    EXPECT_TRUE(Actions().empty());

    // The move shifts each follower by (10, 5).
    widget->Move(Vector<float>(10, 5));
    ASSERT_TRUE(widget->GetFirstTransformingLocation(out));
    EXPECT_EQ(Corners(out), "(10,5)(50,5)(50,25)(10,25)");
    ASSERT_TRUE(widget->GetNextTransformingLocation(out));
    EXPECT_EQ(Corners(out), "(70,45)(110,45)(110,105)(70,105)");
    EXPECT_FALSE(widget->GetNextTransformingLocation(out));

    // A frame twice as wide stretches them.
    ASSERT_TRUE(Press(110, 55));  // the right edge's handle
    MoveTo(210, 55);
    ASSERT_TRUE(widget->GetFirstTransformingLocation(out));
    EXPECT_EQ(Corners(out), "(10,5)(90,5)(90,25)(10,25)");

    // After a reset the iteration is over rather than walking a stale list.
    widget->ResetTransformingLocations();
    EXPECT_FALSE(widget->GetNextTransformingLocation(out));
    EXPECT_FALSE(widget->GetFirstTransformingLocation(out));
}

TEST_F(Handles, OneFollowerIsTakenExactlyAndTurnsWithTheFrame) {
    const Location turned = Box(20, 30, 40, 20, 0.5f);
    widget->AddTransformingLocation(turned);
    widget->FitLocation(false);
    EXPECT_EQ(Corners(widget->GetLocation()), Corners(turned));
    EXPECT_FLOAT_EQ(widget->GetLocation().Angle, 0.5f);
    Location out;
    // A lone follower becomes the frame itself, angle included.
    ASSERT_TRUE(widget->GetFirstTransformingLocation(out));
    EXPECT_EQ(Corners(out), Corners(turned));
    EXPECT_NEAR(out.Angle, 0.5f, 1e-5);

    // Enclosing always: the axis-aligned box around it, at angle 0.
    widget->ResetTransformingLocations();
    widget->AddTransformingLocation(turned);
    // Enclosing instead takes the axis-aligned bounds of the turned box, at angle 0.
    widget->FitLocation(true);
    EXPECT_EQ(widget->GetLocation().Angle, 0);
    const velm::misc::Rect<float> box = turned.GetPoly().GetBoundingRect();
    EXPECT_EQ(Corners(widget->GetLocation()), Corners(Box(box.X, box.Y, box.Width, box.Height)));
}

TEST(TransformationLoad, TemplateGivesLookAndTransparentLinesWithoutColour) {
    auto xml = ParseSettings(
        "<r><transformation_widget id=\"t\" transformation_template=\"a\"/>"
        "<templates><transformation_template id=\"a\" resize_point_image=\"none\"/>"
        "<transformation_template id=\"b\" color_lines=\"#255 10 20 30\"/></templates></r>");
    const auto& root = xml->GetFirstChild();
    const auto& templates = root.GetChild(L"templates");
    boost::intrusive_ptr<T> w(new T());
    // Template a gives no color_lines, so the lines are fully transparent.
    w->Load(root.GetChild(L"transformation_widget"), templates);
    EXPECT_EQ(w->GetId(), L"t");
    EXPECT_EQ(w->GetLineColor(), velm::graphics::Color(0, 0, 0, 0));
    // Loading refreshes the handles: they count from now on.
    EXPECT_EQ(w->GetResizeHandle(1)->GetFlags(), 0);
    EXPECT_EQ(w->GetPivotHandle()->GetFlags(), 0);

    auto other = ParseSettings("<transformation_widget transformation_template=\"b\"/>");
    boost::intrusive_ptr<T> v(new T());
    v->Load(other->GetFirstChild(), templates);
    // The same templates serve a second widget that picks template b.
    EXPECT_EQ(v->GetLineColor(), velm::graphics::Color(10, 20, 30, 255));
}

} // namespace
