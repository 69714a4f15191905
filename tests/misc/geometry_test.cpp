/*
 * Checks the vector, rectangle, matrix, line, quad and location helpers of the geometry header,
 * along with the colour type. Each test builds small shapes whose results can be checked by hand
 * and compares them exactly or within a tolerance. The anonymous helpers supply a shared 10 by 10
 * square and a per-axis near comparison that most tests use. The tests also pin down rounding
 * rules: mixed int and float arithmetic, colour modulation near the int limits, and float-to-int
 * truncation that saturates instead of overflowing.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "misc/geometry.h"
#include "support/test_support.h"

using namespace velm::misc;
using velm::graphics::Color;

namespace {
const float kPi = 3.14159265f;
// Poly4FromRect starts the corners at 0,0 and puts 10,10 at point 2; the Location test below shows
// this through the contour offsets -5,-5 and 5,5 around the centre.
Poly<4> Square() { return Poly4FromRect(Rect<float>(0, 0, 10, 10)); }
// Checks each axis on its own so a failure shows which coordinate is off; the default 1e-3 absorbs
// float error from trigonometry and inversion.
void ExpectNear(const Vector<float>& v, float x, float y, float eps = 1e-3f) {
    EXPECT_NEAR(v.X, x, eps);
    EXPECT_NEAR(v.Y, y, eps);
}
} // namespace

TEST(Vector, MixedArithmeticTruncatesTowardZero) {
    // The result takes the left operand's type: 3+0.9=3.9 and 4-0.9=3.1 both truncate to 3.
    EXPECT_EQ(Vector<int>(3, 4) + Vector<float>(0.9f, -0.9f), Vector<int>(3, 3));
    // -7/2 gives -3, toward zero rather than down to -4.
    EXPECT_EQ(Vector<int>(7, -7) / 2, Vector<int>(3, -3));
    EXPECT_EQ(Vector<int>(5, 5) - Vector<float>(1.9f, -1.9f), Vector<int>(4, 6));
    // With a float on the left, fractions survive: 1.5+1=2.5.
    EXPECT_TRUE(Vector<float>(1.5f, 2) + Vector<int>(1, 1) == Vector<float>(2.5f, 3));
    EXPECT_TRUE(Vector<float>(2, 3) == Vector<int>(2, 3));
    // Dot follows the left operand's int type, so 0.6+0.6=1.2 becomes 1.
    EXPECT_EQ(Dot(Vector<int>(1, 1), Vector<float>(0.6f, 0.6f)), 1);
    EXPECT_EQ(Vector<int>(3, 4).ModSqr(), 25);
    // Translation gives 3.7, 3.3, which truncates to 3, 3 in the int vector.
    EXPECT_EQ(Vector<int>(3, 4).Transform(MatrixTranslation(0.7f, -0.7f)), Vector<int>(3, 3));
}

TEST(Rect, ContainmentIntersectionUnion) {
    // Rect takes x, y, width and height, and containment is half-open: 0..9 are inside and x=10 is
    // not.
    Rect<int> r(0, 0, 10, 10);
    EXPECT_TRUE(r.IsContains(0, 0));
    EXPECT_TRUE(r.IsContains(9, 9));
    EXPECT_FALSE(r.IsContains(10, 5));
    // Shares only the edge x=10 with r, and that does not count as intersecting.
    Rect<int> touching(10, 0, 5, 5);
    EXPECT_FALSE(r.IsIntersects(touching));
    // The intersection is still the zero-width strip on that edge, not the empty default rect that
    // fully separate rects give.
    EXPECT_EQ(r.GetIntersection(touching), Rect<int>(10, 0, 0, 5));
    EXPECT_EQ(r.GetIntersection(Rect<int>(20, 20, 1, 1)), Rect<int>());
    // The union reaches from 0,0 to the second rect's far corner at 6,6.
    EXPECT_EQ(Rect<int>(0, 0, 1, 1).GetUnion(Rect<int>(5, 5, 1, 1)), Rect<int>(0, 0, 6, 6));
    EXPECT_TRUE(r.IsContains(Rect<int>(0, 0, 10, 10)));
    // Its right edge at 11 passes r's edge at 10.
    EXPECT_FALSE(r.IsContains(Rect<int>(1, 1, 10, 1)));
    // Built from two corners in either order, giving minimum corner 1,1 and size 4 by 3.
    Rect<float> fr(Vector<float>(5, 1), Vector<float>(1, 4));
    EXPECT_EQ(fr, Rect<float>(1, 1, 4, 3));
    EXPECT_TRUE(fr.IsContains(1, 1));
    // The float rect is half-open too, so points just short of 5,4 are inside.
    EXPECT_TRUE(fr.IsContains(4.99f, 3.99f));
}

TEST(Matrix, RotationTranslationAndProductOrder) {
    // 1.5708 is about pi/2, and a positive angle turns the x axis onto the y axis.
    ExpectNear(Vector<float>(1, 0).Transform(MatrixRotation(1.5708f)), 0, 1);
    // Rotating about the centre 3,4 leaves that centre fixed.
    ExpectNear(Vector<float>(3, 4).Transform(MatrixRotation(0.7f, 3, 4)), 3, 4);
    // A * B applies A first.
    Matrix<float> m = MatrixTranslation(1, 0) * MatrixScale(2, 2);
    // The origin moves to 1,0 and is then scaled to 2,0; scaling first would leave it at 1,0.
    ExpectNear(Vector<float>(0, 0).Transform(m), 2, 0);
    Matrix<float> e = MatrixIdentity();
    // The identity's last diagonal element, in the homogeneous row and column, is 1.
    EXPECT_EQ(e.Elem(2, 2), 1.0f);
    EXPECT_EQ(-e * 2.0f, e * -2.0f);
}

TEST(Matrix, InvertRoundTripsAndRefusesSingular) {
    // Mixes rotation about a point, uneven scaling and translation, so the inverse is not a plain
    // diagonal.
    Matrix<float> m = MatrixRotation(0.3f, 10, 20) * MatrixScale(2, 3) * MatrixTranslation(5, -7);
    Matrix<float> inv = MatrixInvert(m);
    ExpectNear(Vector<float>(12, 34).Transform(m).Transform(inv), 12, 34);

    // Collects log output while in scope so the singular report can be checked.
    testsupport::LogCapture log;
    // A zero x scale collapses the plane onto a line, so no inverse exists.
    Matrix<float> singular = MatrixScale(0, 1);
    Matrix<float> out = MatrixTranslation(9, 9);
    // The out-parameter form reports failure and leaves its target as it was.
    EXPECT_FALSE(MatrixInvert(singular, out));
    EXPECT_EQ(out, MatrixTranslation(9, 9));
    // The value form falls back to the identity, with no NaN or infinity in any element.
    Matrix<float> r = MatrixInvert(singular);
    EXPECT_EQ(r, MatrixIdentity());
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_TRUE(std::isfinite(r.Elem(i, j)));
    EXPECT_TRUE(log.Contains(L"singular"));
}

TEST(Lines, IntersectionsAndProjections) {
    Vector<float> out;
    // A vertical and a horizontal line, the case where one slope is infinite.
    EXPECT_TRUE(GetLinesIntersect({3, 0}, {3, 10}, {0, 4}, {10, 4}, out));
    ExpectNear(out, 3, 4);
    // Parallel lines of slope 1 do not meet.
    EXPECT_FALSE(GetLinesIntersect({0, 0}, {1, 1}, {0, 1}, {1, 2}, out));
    EXPECT_TRUE(GetLinesIntersect({0, 0}, {2, 2}, {0, 2}, {2, 0}, out));
    ExpectNear(out, 1, 1);
    // Horizontal line with a slanted one: x from the slanted line.
    EXPECT_TRUE(GetLinesIntersect({0, 5}, {10, 5}, {0, 0}, {1, 1}, out));
    ExpectNear(out, 5, 5);
    // The infinite lines would meet at 2,2, but that lies past the first segment's end at 1,1.
    EXPECT_FALSE(GetSegmentsIntersect({0, 0}, {1, 1}, {0, 4}, {4, 0}, out));
    EXPECT_TRUE(GetSegmentsIntersect({0, 0}, {4, 4}, {0, 4}, {4, 0}, out));

    // Foot of the perpendicular from 0,10 onto the line y=x.
    ExpectNear(GetOrthogonalPos({0, 0}, {10, 10}, {0, 10}), 5, 5);
    // Projecting 15,3 lands at x=15, past the end, so the result is clamped to 10,0; the next
    // line's projection falls inside the segment.
    ExpectNear(GetNearestSegmentPos({0, 0}, {10, 0}, {15, 3}), 10, 0);
    ExpectNear(GetNearestSegmentPos({0, 0}, {10, 0}, {4, 3}), 4, 0);
    // The second argument is the end point and the last two are controls: at t=0.5,
    // x=(0+3*1+3*2+3)/8=1.5 and y=(3*3+3*3)/8=2.25.
    ExpectNear(GetBezierPos({0, 0}, {3, 0}, {1, 3}, {2, 3}, 0.5f), 1.5f, 2.25f);
}

TEST(Lines, AngleSignAndDegenerate) {
    // Returns whether an angle exists and its signed value from the ray to 1,0 round to the ray to
    // 0,1.
    auto r = GetAngle({0, 0}, {1, 0}, {0, 1});
    EXPECT_TRUE(r.first);
    EXPECT_NEAR(std::fabs(r.second), kPi / 2, 1e-4f);
    auto back = GetAngle({0, 0}, {0, 1}, {1, 0});
    // Swapping the rays flips the sign but keeps the size.
    EXPECT_NEAR(back.second, -r.second, 1e-4f);
    // A zero-length ray gives no angle and a value of 0.
    auto none = GetAngle({0, 0}, {0, 0}, {0, 1});
    EXPECT_FALSE(none.first);
    EXPECT_EQ(none.second, 0.0f);
}

TEST(Quad, ContainsAndIntersects) {
    Poly<4> sq = Square();
    EXPECT_TRUE(sq.IsContains(Vector<float>(5, 5)));
    EXPECT_FALSE(sq.IsContains(Vector<float>(0, 5)));  // on an edge
    EXPECT_FALSE(sq.IsContains(Vector<float>(15, 5)));
    // The int vector overload gives the same answer for an inner point.
    EXPECT_TRUE(sq.IsContains(Vector<int>(1, 1)));
    // Containment in either direction counts as intersection, not only crossing edges.
    EXPECT_TRUE(sq.IsIntersects(Poly4FromRect(Rect<float>(2, 2, 1, 1))));  // inside
    EXPECT_TRUE(Poly4FromRect(Rect<float>(2, 2, 1, 1)).IsIntersects(sq));  // around
    EXPECT_TRUE(sq.IsIntersects(Poly4FromRect(Rect<float>(5, 5, 10, 10))));
    EXPECT_FALSE(sq.IsIntersects(Poly4FromRect(Rect<float>(20, 20, 1, 1))));
    EXPECT_EQ(sq.GetBoundingRect(), Rect<float>(0, 0, 10, 10));
}

TEST(Quad, BilinearCoordinatesRoundTrip) {
    Poly<4> sq = Square();
    // For this square u runs along x and v along y: 0.5 and 0.25 of 10 give 5 and 2.5.
    ExpectNear(Poly4ConvertToAbsPos(sq, {0.5f, 0.25f}), 5, 2.5f);
    ExpectNear(Poly4ConvertToLocalPos(sq, {5, 2.5f}), 0.5f, 0.25f);
    // A general convex quad, a trapezoid (parallel edges) and a turned square.
    Poly<4> quads[] = {
        Poly4FromPoints({0, 0}, {12, 2}, {10, 11}, {-1, 9}),
        Poly4FromPoints({0, 0}, {10, 0}, {8, 6}, {2, 6}),
        Location(Square()).GetPoly(),
    };
    // Rebuilds the turned entry with angle 0.6, because a fresh Location gives back the
    // axis-aligned square.
    quads[2] = [] { Location l(Square()); l.Angle = 0.6f; return l.GetPoly(); }();
    for (const auto& q : quads) {
        for (float u : {0.1f, 0.5f, 0.8f})
            for (float v : {0.2f, 0.5f, 0.9f}) {
                // Maps every u,v pair out and back, with a tolerance wider than ExpectNear's
                // default.
                Vector<float> abs = Poly4ConvertToAbsPos(q, {u, v});
                Vector<float> back = Poly4ConvertToLocalPos(q, abs);
                EXPECT_NEAR(back.X, u, 2e-3f) << u << "," << v;
                EXPECT_NEAR(back.Y, v, 2e-3f) << u << "," << v;
            }
    }
}

TEST(Location, FromQuadTurnsAndMoves) {
    // Taking a quad splits it into Pos at its centre and Contour points relative to that centre.
    Location l(Square());
    ExpectNear(l.Pos, 5, 5);
    ExpectNear(l.Contour.Point(0), -5, -5);
    ExpectNear(l.Contour.Point(2), 5, 5);
    Poly<4> back = l.GetPoly();
    for (int i = 0; i < 4; ++i) ExpectNear(back.Point(i), Square().Point(i).X, Square().Point(i).Y);
    // Turning by pi/2 maps the offset -5,-5 to 5,-5, which is 10,0 once Pos 5,5 is added.
    l.Angle = kPi / 2;
    ExpectNear(l.GetPoly().Point(0), 10, 0);
    EXPECT_TRUE(l.IsContains({5, 5}));
    // GetPolyPos and GetAbsPos undo each other even on the turned location.
    ExpectNear(l.GetAbsPos(l.GetPolyPos({3, 7})), 3, 7);
    // Scale multiplies the contour offsets, so -5,-5 becomes -10,-10 around the same centre.
    l.Scale(2, 2);
    ExpectNear(l.Contour.Point(0), -10, -10);
}

TEST(Color, ClampModulateAndPacking) {
    // Components are plain ints, so out-of-range values stay until Clamp bounds each one to
    // 0..255.
    Color c(300, -5, 128, 255);
    c.Clamp();
    EXPECT_EQ(c, Color(255, 0, 128, 255));
    // Modulation multiplies per component and divides by 255: 255*128/255=128, 128*128/255=64.25
    // gives 64, and a factor of 255 keeps 10 and 200.
    Color m = Color(255, 128, 10, 200) * Color(128, 128, 255, 255);
    EXPECT_EQ(m, Color(128, 64, 10, 200));
    // The packed form holds alpha in the top byte, then red, green and blue, as these two lines
    // show in both directions.
    EXPECT_EQ(Color(0x80FF4020UL), Color(255, 64, 32, 128));
    EXPECT_EQ(Color(255, 64, 32, 128).GetPacked(), 0x80FF4020u);
    EXPECT_EQ(Color(), Color(255, 255, 255, 255));
}

// Components may hold any int a script gave: the product is made wide and clamped
// (the test build traps on an overflow or an int that cannot hold the quotient).
TEST(Color, ModulateAtTheIntLimits) {
    const int hi = INT_MAX, lo = INT_MIN;
    // Each row gives a, b and the expected component. Products past 255 clamp to 255 and negative
    // ones to 0. Both -16*-16 and 128*2 make 256, and 256/255 truncates to 1, while -1*-1=1 gives
    // 0.
    struct Case {
        int a, b, product;
    } cases[] = {
        {hi, hi, 255}, {lo, lo, 255}, {hi, lo, 0}, {lo, hi, 0}, {hi, 1, 255}, {hi, 0, 0},
        {lo, 1, 0},    {-1, -1, 0},   {-16, -16, 1}, {300, 255, 255}, {255, 255, 255}, {128, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " * " << c.b);
        EXPECT_EQ(Color(c.a, c.a, c.a, c.a) * Color(c.b, c.b, c.b, c.b),
                  Color(c.product, c.product, c.product, c.product));
    }
}

TEST(Clamp, FloatsOfAnySizeToInt) {
    const double inf = HUGE_VAL;
    // Values truncate toward zero. Anything past the int range, infinities included, saturates to
    // INT_MAX or INT_MIN, and NaN gives 0; 2147483648.0 is one past INT_MAX.
    struct Case {
        double value;
        int result;
    } cases[] = {
        {0.0, 0},         {1.9, 1},         {-1.9, -1},        {2147483647.0, INT_MAX}, {2147483648.0, INT_MAX},
        {1e30, INT_MAX},  {inf, INT_MAX},   {-2147483648.0, INT_MIN}, {-2147483649.0, INT_MIN}, {-inf, INT_MIN},
        {std::nan(""), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(TruncateToInt(c.value), c.result) << c.value;
}

TEST(Clamp, BoundsInEitherOrder) {
    // The bounds are given high first here, and 5 already lies in 2..10.
    EXPECT_EQ(Clamp(5u, 10u, 2u), 5u);
    // 50 is above the range and comes back as 10, just as -1.0 below 0..1 comes back as 0.
    EXPECT_EQ(Clamp(50u, 10u, 2u), 10u);
    EXPECT_EQ(Clamp(-1.0f, 1.0f, 0.0f), 0.0f);
    // Each coordinate is clamped on its own: -3 rises to 0 and 30 falls to 10.
    EXPECT_EQ(ClampPoint(Vector<int>(-3, 30), Vector<int>(10, 10), Vector<int>(0, 0)), Vector<int>(0, 10));
}
