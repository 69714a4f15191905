/*
 * Checks the seeded random generator, the grid a CCutParameter derives from a picture size, and
 * the side curves a CPuzzleCurveBuilder builds on that grid. The constructor's arguments are
 * rotation, seed, skew coefficient, pieces coefficient, columns and rows. GenerateGrid fills in
 * the largest grid the picture allows, the working counts, and the tab and node tables drawn from
 * the seed. A builder fills its cut's grid when it is constructed and turns each cell side into a
 * point list, where -1 or +1 picks top or bottom, left or right. The tests check the counts, that
 * equal seeds give equal tables and points, and that neighbouring cells agree on every side they
 * share.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "game/curve_builder.h"
#include "game/cut_parameter.h"
#include "misc/random.h"

using kesta::CCutParameter;
using kesta::CPuzzleCurveBuilder;
using velm::misc::Vector;

namespace {
// Control points given as fractions: xs run from 0.30 to 0.70, and ys start and end at 0 and peak
// at 0.28 in the middle.
kesta::CurveTemplate TabTemplate() {
    kesta::CurveTemplate t;
    t.xs = {0.30f, 0.42f, 0.38f, 0.35f, 0.50f, 0.65f, 0.62f, 0.58f, 0.70f};
    t.ys = {0.00f, 0.02f, 0.12f, 0.22f, 0.28f, 0.22f, 0.12f, 0.02f, 0.00f};
    return t;
}
} // namespace

// Pinning the exact values keeps every seeded cut reproducible. Seeds 1 and 0 start different
// sequences.
TEST(SeededRandom, FixedSequence) {
    velm::misc::SeedRandom(1);
    EXPECT_EQ(velm::misc::Random(), 41);
    EXPECT_EQ(velm::misc::Random(), 18467);
    EXPECT_EQ(velm::misc::Random(), 6334);
    velm::misc::SeedRandom(0);
    EXPECT_EQ(velm::misc::Random(), 38);
    EXPECT_EQ(velm::misc::Random(), 7719);
    EXPECT_EQ(velm::misc::Random(), 21238);
}

TEST(CutGrid, MaximumGridForPictureSizes) {
    // The maximum grid keeps the picture's proportion: 36 x 27 is 4:3 like 1024 x 768, the
    // portrait picture swaps the two, and a side of 8 or 9 pixels allows no grid at all.
    struct Case { int w, h, cols, rows; } cases[] = {
        {1024, 768, 36, 27}, {768, 1024, 27, 36}, {800, 800, 30, 30}, {8, 600, 0, 0}, {600, 9, 0, 0},
    };
    for (const auto& c : cases) {
        CCutParameter p(false, 7, 1.0f, 1.0f, 0, 0);
        p.GenerateGrid(c.w, c.h);
        EXPECT_EQ(p.GetMaxColumns(), c.cols) << c.w << "x" << c.h;
        EXPECT_EQ(p.GetMaxRows(), c.rows) << c.w << "x" << c.h;
        if (c.cols == 0) {
            EXPECT_TRUE(p.GetTabTableA().empty());
            EXPECT_TRUE(p.GetNodeTable().empty());
        } else {
            // There is one tab per inner edge in each direction and one node per grid corner. For
            // 36 x 27 that is 35 * 27 = 945, 26 * 36 = 936 and 37 * 28 = 1036.
            EXPECT_EQ(p.GetTabTableA().size(), size_t((c.cols - 1) * c.rows));
            EXPECT_EQ(p.GetTabTableB().size(), size_t((c.rows - 1) * c.cols));
            EXPECT_EQ(p.GetNodeTable().size(), size_t((c.cols + 1) * (c.rows + 1)));
        }
    }
}

TEST(CutGrid, CountsFollowCoefficientAndProportion) {
    // A pieces coefficient of 1 gives the maximum grid, 36 x 27.
    CCutParameter p(false, 3, 1.0f, 1.0f, 0, 0);
    p.GenerateGrid(1024, 768);
    EXPECT_EQ(p.GetRows(), 27);
    EXPECT_EQ(p.GetColumns(), 36);
    p.SetPiecesCoefficient(0.5f, 1024, 768);
    // At 0.5 the rows come to 13, and the columns follow the proportion: 13 * 1024 / 768 = 17 in
    // integer arithmetic.
    EXPECT_EQ(p.GetRows(), 13);
    EXPECT_EQ(p.GetColumns(), 13 * 1024 / 768);
    p.SetPiecesCoefficient(0.0f, 1024, 768);
    EXPECT_EQ(p.GetRows(), 0);  // min_y_size defaults to 0
    CCutParameter portrait(false, 3, 1.0f, 1.0f, 0, 0);
    portrait.GenerateGrid(768, 1024);
    EXPECT_EQ(portrait.GetColumns(), 27);
    EXPECT_EQ(portrait.GetRows(), 36);
}

TEST(CutGrid, SameSeedSameTablesAndCopiesKeepThem) {
    // a and b differ in rotation, skew and pieces but share a seed, so their tables must match.
    CCutParameter a(true, 12345, 0.7f, 0.6f, 0, 0), b(false, 12345, 0.1f, 0.2f, 0, 0);
    a.GenerateGrid(1024, 768);
    b.GenerateGrid(1024, 768);
    EXPECT_EQ(a.GetTabTableA(), b.GetTabTableA());
    EXPECT_EQ(a.GetTabTableB(), b.GetTabTableB());
    ASSERT_EQ(a.GetNodeTable().size(), b.GetNodeTable().size());
    for (size_t i = 0; i < a.GetNodeTable().size(); ++i) {
        EXPECT_EQ(a.GetNodeTable()[i], b.GetNodeTable()[i]);
        float len = std::sqrt(a.GetNodeTable()[i].ModSqr());
        // Every node offset has a length between 0.39 and 0.91.
        EXPECT_GE(len, 0.39f);
        EXPECT_LE(len, 0.91f);
    }
    CCutParameter c(a);
    // A copy starts with a reference count of 0 but keeps the tables and the maximum grid.
    EXPECT_EQ(c.GetRefCount(), 0);
    EXPECT_EQ(c.GetTabTableB(), a.GetTabTableB());
    EXPECT_EQ(c.GetMaxColumns(), 36);
    CCutParameter other(false, 1, 0, 0, 0, 0);
    other.GenerateGrid(1024, 768);
    EXPECT_NE(other.GetTabTableA(), a.GetTabTableA());
    // ClearGrid empties the node table but leaves the maximum columns as they were.
    a.ClearGrid();
    EXPECT_TRUE(a.GetNodeTable().empty());
    EXPECT_EQ(a.GetMaxColumns(), 36);
}

// Parameters are picture width, picture height, skew coefficient and pieces coefficient.
class CurveSides : public ::testing::TestWithParam<std::tuple<int, int, float, float>> {};

// Both cells of every inner edge get the same points in opposite order, border
// sides are two corners, and consecutive sides of a cell share their corners.
TEST_P(CurveSides, NeighboursMatchAndOutlinesClose) {
    int w = std::get<0>(GetParam()), h = std::get<1>(GetParam());
    CCutParameter cut(false, 4242, std::get<2>(GetParam()), std::get<3>(GetParam()), 0, 0);
    // The cut starts with no grid; constructing the builder fills it, which is why the counts are
    // read afterwards.
    CPuzzleCurveBuilder b(&cut, w, h, TabTemplate());
    int nc = cut.GetColumns(), nr = cut.GetRows();
    ASSERT_GT(nc, 0);
    ASSERT_GT(nr, 0);
    for (int r = 0; r < nr; ++r)
        for (int c = 0; c < nc; ++c) {
            CPuzzleCurveBuilder::Points top, right, bottom, left;
            // The returned flag is true for border sides, and, as checked below, true for exactly
            // one of the two cells that share an inner edge.
            bool topTab = b.BuildHorizontalSide(c, r, -1, top);
            b.BuildVerticalSide(c, r, +1, right);
            bool bottomTab = b.BuildHorizontalSide(c, r, +1, bottom);
            b.BuildVerticalSide(c, r, -1, left);
            // Each side ends where the next one clockwise starts, so the four sides close the
            // cell's outline.
            EXPECT_EQ(top.back(), right.front());
            EXPECT_EQ(right.back(), bottom.front());
            EXPECT_EQ(bottom.back(), left.front());
            EXPECT_EQ(left.back(), top.front());
            if (r == 0) {
                EXPECT_EQ(top.size(), 2u);
                EXPECT_TRUE(topTab);
            }
            if (r == nr - 1) {
                EXPECT_EQ(bottom.size(), 2u);
                EXPECT_TRUE(bottomTab);
            }
            if (c == 0) {
                EXPECT_EQ(left.size(), 2u);
            }
            if (c == nc - 1) {
                EXPECT_EQ(right.size(), 2u);
            }
            if (r > 0) {
                CPuzzleCurveBuilder::Points above;
                bool aboveTab = b.BuildHorizontalSide(c, r - 1, +1, above);
                ASSERT_EQ(above.size(), top.size());
                // The cell above builds the same edge as its bottom side, running the other way,
                // so its points are compared reversed.
                EXPECT_TRUE(std::equal(top.begin(), top.end(), above.rbegin())) << c << "," << r;
                EXPECT_NE(aboveTab, topTab);  // exactly one of the two gets the tab
            }
            if (c > 0) {
                CPuzzleCurveBuilder::Points leftCell;
                b.BuildVerticalSide(c - 1, r, +1, leftCell);
                ASSERT_EQ(leftCell.size(), left.size());
                // The left neighbour's right side is likewise the same points in reverse.
                EXPECT_TRUE(std::equal(left.begin(), left.end(), leftCell.rbegin())) << c << "," << r;
            }
        }
}

// The cases cover a landscape and a portrait picture, a low pieces coefficient, and zero skew on a
// square picture.
INSTANTIATE_TEST_SUITE_P(Pictures, CurveSides,
                         ::testing::Values(std::make_tuple(1024, 768, 0.8f, 1.0f),  // full grid: bits past tables
                                           std::make_tuple(768, 1024, 0.8f, 1.0f),
                                           std::make_tuple(1024, 768, 1.0f, 0.3f),
                                           std::make_tuple(640, 640, 0.0f, 0.5f)));

TEST(CurveBuilder, BorderNodesSlideAlongBorderAndZeroSkewIsStill) {
    CCutParameter cut(false, 99, 1.0f, 0.5f, 0, 0);
    CPuzzleCurveBuilder b(&cut, 1024, 768, TabTemplate());
    int nc = cut.GetColumns(), nr = cut.GetRows();
    // Nodes on the left and right borders get no X offset, and nodes on the top and bottom borders
    // get no Y offset, so the outline stays a rectangle.
    for (int y = 0; y <= nr; ++y) {
        EXPECT_EQ(b.GetNodeJitter(0, y).X, 0.0f);
        EXPECT_EQ(b.GetNodeJitter(nc, y).X, 0.0f);
    }
    for (int x = 0; x <= nc; ++x) {
        EXPECT_EQ(b.GetNodeJitter(x, 0).Y, 0.0f);
        EXPECT_EQ(b.GetNodeJitter(x, nr).Y, 0.0f);
    }
    CCutParameter still(false, 99, 0.0f, 0.5f, 0, 0);
    CPuzzleCurveBuilder s(&still, 1024, 768, TabTemplate());
    CPuzzleCurveBuilder::Points top;
    s.BuildHorizontalSide(2, 3, -1, top);
    // With skew 0, the side's ends sit exactly on the grid lines at x 2 and 3 and y 3.
    EXPECT_EQ(top.front(), Vector<int>(s.GetLineX(2), s.GetLineY(3)));
    EXPECT_EQ(top.back(), Vector<int>(s.GetLineX(3), s.GetLineY(3)));
}

TEST(CurveBuilder, EmptyTemplateGivesCorners) {
    CCutParameter cut(false, 5, 1.0f, 0.5f, 0, 0);
    // A default-constructed template has no points, so each side is only its two corners.
    CPuzzleCurveBuilder b(&cut, 1024, 768, kesta::CurveTemplate());
    CPuzzleCurveBuilder::Points pts;
    b.BuildHorizontalSide(1, 1, -1, pts);
    EXPECT_EQ(pts.size(), 2u);
}

TEST(CurveBuilder, SameSeedSamePointsEveryTime) {
    CPuzzleCurveBuilder::Points first, second;
    // Two separate cuts and builders with seed 777 must give identical points. Every side of the
    // grid is built into the same vector.
    for (auto* out : {&first, &second}) {
        CCutParameter cut(false, 777, 0.9f, 0.7f, 0, 0);
        CPuzzleCurveBuilder b(&cut, 1024, 768, TabTemplate());
        for (int r = 0; r < cut.GetRows(); ++r)
            for (int c = 0; c < cut.GetColumns(); ++c) {
                b.BuildHorizontalSide(c, r, -1, *out);
                b.BuildVerticalSide(c, r, -1, *out);
            }
    }
    EXPECT_EQ(first, second);
}
