// Bezier paths: segments and closing, sampling by arc length, nearest points,
// inserting and deleting points, and the location that places them.
#include <gtest/gtest.h>

#include <cmath>

#include "misc/anim/path.h"

using velm::misc::Location;
using velm::misc::Vector;
using velm::misc::anim::CPath;

namespace {

typedef Vector<float> V;

::testing::AssertionResult Near(const V& got, float x, float y, float tolerance = 0.01f) {
    // The check is per axis, not by distance. The default tolerance is 0.01.
    if (std::fabs(got.X - x) <= tolerance && std::fabs(got.Y - y) <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << got.X << ", " << got.Y << ") expected (" << x << ", " << y << ")";
}

// All three positions coincide, so there are no handles and the path runs straight between
// anchors.
CPath::Point Anchor(float x, float y) { return CPath::Point(V(x, y), V(x, y), V(x, y)); }

// An open straight path from (0, 0) to (1, 0), control points on the anchors.
CPath Straight() {
    CPath p;
    // A new path is closed, so it is opened before adding points; otherwise it would gain a
    // segment back from (1, 0) to (0, 0).
    p.SetClosed(false);
    p.AddLocalPoint(Anchor(0, 0));
    p.AddLocalPoint(Anchor(1, 0));
    return p;
}

TEST(Path, ANewPathIsClosedAndClosesWithASecondPoint) {
    CPath p;
    EXPECT_TRUE(p.IsClosed());
    p.AddLocalPoint(Anchor(0, 0));
    EXPECT_EQ(0, p.EnumSegments());
    p.AddLocalPoint(Anchor(1, 1));
    // With two points a closed path has two segments, the second running from point 1 back to
    // point 0.
    ASSERT_EQ(2, p.EnumSegments());
    EXPECT_EQ(p.GetPoint(1), p.GetSegment(1)->First);
    EXPECT_EQ(p.GetPoint(0), p.GetSegment(1)->Second);
    p.AddLocalPoint(Anchor(0, 1));
    ASSERT_EQ(3, p.EnumSegments());
    EXPECT_EQ(p.GetPoint(2), p.GetSegment(2)->First);  // the closing segment stays last
    p.SetClosed(false);
    // Opening drops only the closing segment: 3 points, 2 segments.
    EXPECT_EQ(2, p.EnumSegments());
    p.SetClosed(true);
    EXPECT_EQ(3, p.EnumSegments());
}

TEST(Path, LocalPointsMustLieInTheUnitSquare) {
    CPath p;
    // The anchor x of 1.2 lies outside the unit square, so the point is refused with nullptr and
    // nothing is stored.
    EXPECT_EQ(nullptr, p.AddLocalPoint(Anchor(1.2f, 0.5f)));
    EXPECT_EQ(0, p.EnumPoints());
    // Only the anchor is checked. The control points (5, -3) and (-2, 9) are kept as given.
    const CPath::Point* added = p.AddLocalPoint(CPath::Point(V(1, 0), V(5, -3), V(-2, 9)));
    ASSERT_NE(nullptr, added);
    EXPECT_EQ(p.GetPoint(0), added);
    EXPECT_EQ(V(5, -3), added->ControlPoints[0]);
}

TEST(Path, PositionsByParameter) {
    const CPath p = Straight();
    EXPECT_NEAR(1.0f, p.GetLength(), 1e-4);
    struct Case {
        float coef, x, y;
    } cases[] = {{0.5f, 0.5f, 0}, {0.25f, 0.25f, 0}, {-3, 0, 0}, {0, 0, 0}, {1, 1, 0}, {2, 1, 0}};
    for (const Case& c : cases) EXPECT_TRUE(Near(p.GetPosByCoef(c.coef), c.x, c.y)) << c.coef;
    EXPECT_EQ(p.GetSegment(0), p.GetSegmentByCoef(0.7f));
    // Unlike GetPosByCoef, GetSegmentByCoef does not clamp: past 1 it returns nullptr.
    EXPECT_EQ(nullptr, p.GetSegmentByCoef(1.5f));

    // The arc length, not the curve parameter: a curve with both handles at one
    // end still reaches its middle at 0.5.
    CPath bent;
    bent.SetClosed(false);
    bent.AddLocalPoint(CPath::Point(V(0, 0), V(0, 0), V(0, 0)));
    bent.AddLocalPoint(CPath::Point(V(1, 0), V(0, 0), V(0, 0)));
    // The wider tolerance of 0.03 allows for the arc length being measured only approximately.
    EXPECT_TRUE(Near(bent.GetPosByCoef(0.5f), 0.5f, 0, 0.03f));
}

TEST(Path, AnEmptyPathAnswersWithoutSegments) {
    CPath p;
    // An empty path answers (-1, -1) for any coefficient.
    EXPECT_EQ(V(-1, -1), p.GetPosByCoef(0.5f));
    V offset(7, 7);
    EXPECT_EQ(0.0f, p.GetCoefByPos(V(3, 3), offset));
    // With no segments, the offset passed in is left as it was.
    EXPECT_EQ(V(7, 7), offset);
    EXPECT_EQ(nullptr, p.GetPointByPos(V(3, 3), offset));
    EXPECT_EQ(nullptr, p.GetSegmentByCoef(0));
    // Nothing to split: a point that is none of the path's, and nothing added.
    const CPath::Point& none = p.InsertPoint(0.5f);
    EXPECT_EQ(-1, p.GetPointNum(&none));
    EXPECT_EQ(0, p.EnumPoints());
}

TEST(Path, NearestPointAndItsOffsets) {
    const CPath p = Straight();
    V offset(9, 9);
    EXPECT_EQ(0.0f, p.GetCoefByPos(V(0, 0), offset));
    EXPECT_EQ(V(0, 0), offset);
    // On the unit-length line, (0.3, 0.5) projects to x 0.3, so the coefficient is 0.3 and the
    // offset from the position to the path is (0, -0.5).
    EXPECT_NEAR(0.3f, p.GetCoefByPos(V(0.3f, 0.5f), offset), 1e-4);
    EXPECT_TRUE(Near(offset, 0, -0.5f, 1e-4));  // from the position to the path
    const CPath::Point* point = p.GetPointByPos(V(0.8f, 0.1f), offset);
    EXPECT_EQ(p.GetPoint(1), point);
    // The offset is position minus anchor: (0.8 - 1, 0.1 - 0).
    EXPECT_TRUE(Near(offset, -0.2f, 0.1f, 1e-4));  // from the anchor to the position
}

TEST(Path, InsertingSplitsASegmentWhereTheParameterLies) {
    CPath p = Straight();
    const CPath::Point& n = p.InsertPoint(0.5f);
    EXPECT_EQ(3, p.EnumPoints());
    EXPECT_EQ(2, p.EnumSegments());
    // The returned reference is the new point, stored between the two old ones at index 1.
    EXPECT_EQ(1, p.GetPointNum(&n));
    EXPECT_TRUE(Near(p.ToAbs(n.Pos), 0.5f, 0));
    EXPECT_NEAR(1.0f, p.GetLength(), 1e-3);
    // Coefficients span the whole path length, not each segment, so 0.75 still lands at x 0.75
    // after the split.
    EXPECT_TRUE(Near(p.GetPosByCoef(0.75f), 0.75f, 0));
}

TEST(Path, InsertingOnAPathOfNoLengthStaysFinite) {
    CPath p;
    p.SetClosed(false);
    p.AddLocalPoint(Anchor(0.5f, 0.5f));
    p.AddLocalPoint(Anchor(0.5f, 0.5f));
    // Both anchors coincide, so the path has zero length; the test asks that inserting, sampling
    // and the nearest-point search still give finite values.
    const CPath::Point& n = p.InsertPoint(0.5f);
    EXPECT_EQ(3, p.EnumPoints());
    EXPECT_TRUE(std::isfinite(n.Pos.X) && std::isfinite(n.Pos.Y));
    EXPECT_TRUE(std::isfinite(p.GetPosByCoef(0.3f).X));
    V offset;
    // On a zero-length path any position maps to coefficient 0.
    EXPECT_EQ(0.0f, p.GetCoefByPos(V(2, 2), offset));
}

TEST(Path, DeletingKeepsTheSegmentsJoined) {
    CPath closed;
    closed.AddLocalPoint(Anchor(0, 0));
    closed.AddLocalPoint(Anchor(1, 0));
    closed.AddLocalPoint(Anchor(1, 1));
    closed.DeletePoint(closed.GetPoint(1));
    ASSERT_EQ(2, closed.EnumPoints());
    // Removing the middle one of three points on a closed path leaves two segments: from point 0
    // to the former point 2, and back.
    ASSERT_EQ(2, closed.EnumSegments());
    EXPECT_EQ(closed.GetPoint(0), closed.GetSegment(0)->First);
    EXPECT_EQ(closed.GetPoint(1), closed.GetSegment(0)->Second);
    EXPECT_EQ(closed.GetPoint(1), closed.GetSegment(1)->First);
    // On a closed path coefficient 1 returns to the first point.
    EXPECT_TRUE(Near(closed.GetPosByCoef(1), 0, 0));  // back at the first point

    CPath open = Straight();
    open.AddLocalPoint(Anchor(1, 1));
    // Deleting the last point of an open path removes the segment that led to it.
    open.DeletePoint(open.GetPoint(2));
    EXPECT_EQ(1, open.EnumSegments());
    EXPECT_TRUE(Near(open.GetPosByCoef(1), 1, 0));
    open.DeletePoint(open.GetPoint(0));
    // A single point leaves no segments and a length of 0.
    EXPECT_EQ(0, open.EnumSegments());
    EXPECT_EQ(0.0f, open.GetLength());

    CPath other = Straight();
    open.DeletePoint(other.GetPoint(0));  // not one of its points
    EXPECT_EQ(1, open.EnumPoints());
}

TEST(Path, IndexLookups) {
    const CPath p = Straight();
    const CPath other = Straight();
    EXPECT_EQ(nullptr, p.GetPoint(-1));
    EXPECT_EQ(nullptr, p.GetPoint(p.EnumPoints()));
    // Straight has exactly one segment, so index 1 is out of range.
    EXPECT_EQ(nullptr, p.GetSegment(1));
    EXPECT_EQ(-1, p.GetPointNum(other.GetPoint(0)));
    EXPECT_EQ(-1, p.GetSegmentNum(other.GetSegment(0)));
    EXPECT_EQ(0, p.GetSegmentNum(p.GetSegment(0)));
    int count = 0;
    // The iterator is walked with IsEnd and Next and visits each point once.
    for (auto it = p.GetPoints(); !it.IsEnd(); it.Next()) ++count;
    EXPECT_EQ(2, count);
}

TEST(Path, AbsolutePointsNormaliseTheLocation) {
    CPath p;
    p.SetClosed(false);
    p.AddAbsPoint(V(100, 100), V(100, 100), V(100, 100));
    p.AddAbsPoint(V(300, 200), V(300, 200), V(300, 200));
    // Adding absolute points refits the location to their bound: (100, 100) to (300, 200) centres
    // it at (200, 150), and the anchors become (0, 0) and (1, 1) in the unit square.
    EXPECT_TRUE(Near(p.GetLocation().Pos, 200, 150));
    EXPECT_TRUE(Near(p.GetPoint(0)->Pos, 0, 0, 1e-4));
    EXPECT_TRUE(Near(p.GetPoint(1)->Pos, 1, 1, 1e-4));
    // GetPosByCoef answers in absolute coordinates.
    EXPECT_TRUE(Near(p.GetPosByCoef(0), 100, 100));
    EXPECT_TRUE(Near(p.GetPosByCoef(0.5f), 200, 150, 0.05f));
    const velm::misc::Rect<float> bound = p.GetBoundRect();
    EXPECT_NEAR(200.0f, bound.Width, 0.01f);
    EXPECT_NEAR(100.0f, bound.Height, 0.01f);

    // Moving the location moves the path; lengths stay as measured.
    Location l = p.GetLocation();
    // Shifting by (10, 5) moves the start from (100, 100) to (110, 105).
    l.Pos = l.Pos + V(10, 5);
    p.SetLocation(l);
    EXPECT_TRUE(Near(p.GetPosByCoef(0), 110, 105));

    // A point set by value: anchors are normalised again.
    p.SetPoint(*p.GetPoint(1), Anchor(2, 1));
    EXPECT_TRUE(Near(p.GetPoint(1)->Pos, 1, 1, 1e-4));
    EXPECT_TRUE(Near(p.GetPosByCoef(1), 510, 205, 0.05f));
}

TEST(Path, CopiesAreIndependent) {
    CPath p = Straight();
    CPath copy(p);
    copy.AddLocalPoint(Anchor(1, 1));
    EXPECT_EQ(2, p.EnumPoints());
    EXPECT_EQ(3, copy.EnumPoints());
    // The copy's segments point at its own points, not at the source's.
    EXPECT_EQ(copy.GetPoint(0), copy.GetSegment(0)->First);
    CPath assigned;
    assigned = copy;
    // Emptying the source afterwards leaves the assigned path with its three points.
    copy = CPath();
    EXPECT_EQ(3, assigned.EnumPoints());
    EXPECT_TRUE(Near(assigned.GetPosByCoef(1), 1, 1));
}

} // namespace
