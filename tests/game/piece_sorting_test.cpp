// The sort button's heaps: grouping by colour and place, merging to four
// heaps, and the layout from the corners of the play area.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "game/piece_sorting.h"
#include "misc/random.h"

using kesta::HeapLayout;
using kesta::HeapMember;
using kesta::SortHeap;
using kesta::SortItem;
using kesta::SortRanges;
using velm::graphics::Color;
using velm::misc::Rect;
using velm::misc::Vector;

namespace {

SortRanges RangesOf(const std::vector<SortItem>& items) {
    SortRanges r(items.empty() ? Vector<int>() : items.front().origin);
    for (const SortItem& it : items) r.Include(it.color, it.origin);
    return r;
}

// The grouping written out plainly: every item against all 3125 clusters,
// then the closest pair over all ordered pairs merged until four are left.
std::vector<SortHeap> PlainSort(const std::vector<SortItem>& items, const SortRanges& r) {
    auto level = [](int min, int max, int k) { return int(min + (k + 0.5) * double(max - min) / 5); };
    std::vector<SortHeap> grid;
    for (int a = 0; a < 5; ++a)
        for (int b = 0; b < 5; ++b)
            for (int c = 0; c < 5; ++c)
                for (int x = 0; x < 5; ++x)
                    for (int y = 0; y < 5; ++y) {
                        SortHeap h;
                        h.color = Color(level(r.minRed, r.maxRed, a), level(r.minGreen, r.maxGreen, b),
                                        level(r.minBlue, r.maxBlue, c), 255);
                        h.position = Vector<int>(level(r.minOrigin.X, r.maxOrigin.X, x),
                                                 level(r.minOrigin.Y, r.maxOrigin.Y, y));
                        grid.push_back(h);
                    }
    auto distance = [](const Color& c, const Vector<int>& p, const SortHeap& h) {
        auto sq = [](int d) { return (long long)d * d; };
        return sq(c.Red - h.color.Red) + sq(c.Green - h.color.Green) + sq(c.Blue - h.color.Blue) +
               sq(c.Alpha - h.color.Alpha) + sq(p.X - h.position.X) + sq(p.Y - h.position.Y);
    };
    for (size_t i = 0; i < items.size(); ++i) {
        size_t best = 0;
        for (size_t k = 1; k < grid.size(); ++k)
            if (distance(items[i].color, items[i].origin, grid[k]) < distance(items[i].color, items[i].origin, grid[best]))
                best = k;
        grid[best].members.push_back(i);
    }
    std::vector<SortHeap> heaps;
    for (SortHeap& h : grid) {
        if (h.members.empty()) continue;
        unsigned long long s[4] = {0, 0, 0, 0}, w = 0;
        for (size_t m : h.members) {
            s[0] += (unsigned long long)items[m].color.Red * items[m].pixelCount;
            s[1] += (unsigned long long)items[m].color.Green * items[m].pixelCount;
            s[2] += (unsigned long long)items[m].color.Blue * items[m].pixelCount;
            s[3] += (unsigned long long)items[m].color.Alpha * items[m].pixelCount;
            w += items[m].pixelCount;
        }
        h.color = Color(int(s[0] / w), int(s[1] / w), int(s[2] / w), int(s[3] / w));
        heaps.push_back(h);
    }
    while (heaps.size() > 4) {
        size_t bi = 0, bj = 1;
        long long best = distance(heaps[0].color, heaps[0].position, heaps[1]);
        for (size_t i = 0; i < heaps.size(); ++i)
            for (size_t j = 0; j < heaps.size(); ++j) {
                if (i == j) continue;
                const long long d = distance(heaps[i].color, heaps[i].position, heaps[j]);
                if (d < best) {
                    best = d;
                    bi = i;
                    bj = j;
                }
            }
        heaps[bi].members.insert(heaps[bi].members.end(), heaps[bj].members.begin(), heaps[bj].members.end());
        heaps.erase(heaps.begin() + bj);
    }
    return heaps;
}

std::string Describe(const std::vector<SortHeap>& heaps) {
    std::string out;
    for (const SortHeap& h : heaps) {
        out += "[" + std::to_string(h.color.Red) + " " + std::to_string(h.color.Green) + " " +
               std::to_string(h.color.Blue) + " " + std::to_string(h.color.Alpha) + " @" +
               std::to_string(h.position.X) + "," + std::to_string(h.position.Y) + ":";
        for (size_t m : h.members) out += " " + std::to_string(m);
        out += "]";
    }
    return out;
}

// Random tables, some with few colours (many ties), some with many pieces.
TEST(PieceSorting, GroupsExactlyAsTheFullComparison) {
    std::mt19937 rng(11);
    for (int round = 0; round < 25; ++round) {
        const int n = round < 5 ? 1 + round : 10 + int(rng() % 300);
        const int palette = round % 2 ? 4 : 256;
        std::vector<SortItem> items;
        for (int i = 0; i < n; ++i) {
            SortItem it;
            it.color = Color(int(rng() % palette) * (255 / std::max(1, palette - 1)), int(rng() % palette),
                             int(rng() % 256), round % 3 ? 255 : int(rng() % 256));
            it.origin = Vector<int>(int(rng() % 40) * 25, int(rng() % 30) * 25);
            it.pixelCount = 1 + unsigned(rng() % 600);
            items.push_back(it);
        }
        const SortRanges ranges = RangesOf(items);
        EXPECT_EQ(Describe(kesta::SortIntoHeaps(items, ranges)), Describe(PlainSort(items, ranges))) << "round " << round;
    }
}

TEST(PieceSorting, NoPiecesNoHeapsAndWeightlessPiecesCountAlike) {
    EXPECT_TRUE(kesta::SortIntoHeaps({}, SortRanges(Vector<int>())).empty());
    // The first two share a cluster (the third stretches the ranges) and weigh nothing.
    std::vector<SortItem> items = {{Color(10, 20, 30, 255), Vector<int>(0, 0), 0},
                                   {Color(12, 22, 32, 255), Vector<int>(0, 0), 0},
                                   {Color(250, 250, 250, 255), Vector<int>(500, 500), 7}};
    const std::vector<SortHeap> heaps = kesta::SortIntoHeaps(items, RangesOf(items));
    ASSERT_EQ(heaps.size(), 2u);
    EXPECT_EQ(heaps[0].members, (std::vector<size_t>{0, 1}));
    EXPECT_EQ(heaps[0].color, Color(11, 21, 31, 255));
}

TEST(PieceSorting, ShuffleDrawsFromTheGameGenerator) {
    velm::misc::SeedRandom(3);
    std::vector<size_t> a = {0, 1, 2, 3, 4};
    kesta::ShuffleHeap(a);
    velm::misc::SeedRandom(3);
    std::vector<size_t> b = {0, 1, 2, 3, 4};
    // Three swaps (5 / 2 + 1) of two drawn places.
    for (int k = 0; k < 3; ++k) {
        const int i = velm::misc::Random() % 5, j = velm::misc::Random() % 5;
        std::swap(b[i], b[j]);
    }
    EXPECT_EQ(a, b);
    std::vector<size_t> none;
    kesta::ShuffleHeap(none);
}

HeapMember Piece(float x, float y, int angle = 0, float w = 20, float h = 20) {
    // A turned group's widget offset is a turned corner; its box lies beside it.
    Rect<float> box(x, y, angle % 2 ? h : w, angle % 2 ? w : h);
    if (angle == 1) box.X -= h;
    if (angle == 2) { box.X -= w; box.Y -= h; }
    if (angle == 3) box.Y -= w;
    return HeapMember{Vector<float>(x, y), box};
}

std::string Str(const std::vector<Vector<float> >& v) {
    std::string out;
    for (const Vector<float>& p : v) out += (out.empty() ? "" : " ") + std::to_string(int(p.X)) + "," + std::to_string(int(p.Y));
    return out;
}

// Five pieces lie three to a row in two rows, from each corner inwards.
TEST(PieceSorting, HeapsGrowFromTheFourCorners) {
    HeapLayout layout{Rect<float>(100, 50, 800, 600), Vector<float>(20, 20), Vector<float>(1, 1), Vector<float>(1.5f, 2)};
    std::vector<HeapMember> five;
    for (int i = 0; i < 5; ++i) five.push_back(Piece(400, 300));
    // Steps: 20 * 1.5 = 30 across, 20 * 2 = 40 down.
    EXPECT_EQ(Str(kesta::LayOutHeap(five, 0, layout)), "100,50 130,50 160,50 100,90 130,90");
    EXPECT_EQ(Str(kesta::LayOutHeap(five, 1, layout)), "880,50 850,50 820,50 880,90 850,90");
    EXPECT_EQ(Str(kesta::LayOutHeap(five, 2, layout)), "880,630 850,630 820,630 880,590 850,590");
    EXPECT_EQ(Str(kesta::LayOutHeap(five, 3, layout)), "100,630 130,630 160,630 100,590 130,590");
}

// A turned group is placed by its visible box, and a heap too wide for the
// area is squeezed and kept inside.
TEST(PieceSorting, TurnedGroupsAndTheEdgesOfTheArea) {
    HeapLayout layout{Rect<float>(0, 0, 800, 600), Vector<float>(20, 20), Vector<float>(1, 1), Vector<float>(1, 1)};
    // A 20 x 40 group at each angle, alone in the top-left corner: its visible box starts at (0, 0).
    for (int angle = 0; angle < 4; ++angle) {
        std::vector<HeapMember> one = {Piece(300, 300, angle, 20, 40)};
        const Vector<float> t = kesta::LayOutHeap(one, 0, layout)[0];
        const Rect<float>& box = one[0].box;
        EXPECT_EQ(int(box.X + t.X - one[0].offset.X), 0) << angle;
        EXPECT_EQ(int(box.Y + t.Y - one[0].offset.Y), 0) << angle;
    }
    // A big group in the bottom-right heap is pushed back inside.
    std::vector<HeapMember> big = {Piece(300, 300, 0, 100, 80)};
    EXPECT_EQ(Str(kesta::LayOutHeap(big, 2, layout)), "700,520");
    // 100 pieces with large dispersion: the heap spreads over at most half the area.
    HeapLayout wide = layout;
    wide.start = Vector<float>(10, 10);
    std::vector<HeapMember> many(100, Piece(300, 300));
    const std::vector<Vector<float> > t = kesta::LayOutHeap(many, 0, wide);
    float right = 0, bottom = 0;
    for (const Vector<float>& p : t) {
        right = std::max(right, p.X);
        bottom = std::max(bottom, p.Y);
    }
    EXPECT_LE(right, 400.0f);
    EXPECT_LE(bottom, 300.0f);
    EXPECT_GT(right, 300.0f);
}

// The upper left corners of the members' landing boxes.
std::vector<Vector<float> > Places(const std::vector<HeapMember>& members, const std::vector<Vector<float> >& targets) {
    std::vector<Vector<float> > places;
    for (size_t i = 0; i < members.size(); ++i)
        places.push_back(Vector<float>(members[i].box.X + targets[i].X - members[i].offset.X,
                                       members[i].box.Y + targets[i].Y - members[i].offset.Y));
    return places;
}

// Pieces of many sizes (tabs out or in on each side), as a crowded heap holds them.
std::vector<HeapMember> Crowd(int n, float cell, float scale) {
    std::vector<HeapMember> crowd;
    for (int i = 0; i < n; ++i)
        crowd.push_back(Piece(500, 300, 0, cell * scale + float(i * 7 % 13), cell * scale + float(i * 5 % 11)));
    return crowd;
}

// A heap that needs more room than its quarter closes up evenly: every column one like step
// from the next, every row one like step, and no row pressed onto an edge; every box inside
// the area. The left heaps end a step before the middle, the right heaps' boxes lie right of
// it (and the same for top and bottom). Boxes as large as the cell, and with large tabs.
TEST(PieceSorting, CrowdedHeapsCloseUpEvenly) {
    const HeapLayout layout{Rect<float>(40, 40, 912, 640), Vector<float>(22, 22), Vector<float>(1.35f, 1.35f),
                            Vector<float>(1, 1)};
    for (float scale : {1.0f, 1.6f})
        for (int corner = 0; corner < 4; ++corner) {
            SCOPED_TRACE("scale " + std::to_string(scale) + ", corner " + std::to_string(corner));
            const std::vector<HeapMember> heap = Crowd(400, 22, scale);  // 21 to a row, 20 rows
            const std::vector<Vector<float> > at = Places(heap, kesta::LayOutHeap(heap, corner, layout));
            const int side = 21;
            const float stepX = std::fabs(at[1].X - at[0].X), stepY = std::fabs(at[side].Y - at[0].Y);
            EXPECT_GT(stepX, 10.0f);
            EXPECT_GT(stepY, 10.0f);
            for (size_t i = 0; i < at.size(); ++i) {
                if (i % side) {
                    EXPECT_NEAR(std::fabs(at[i].X - at[i - 1].X), stepX, 0.01f) << i;
                    EXPECT_NEAR(at[i].Y, at[i - 1].Y, 0.01f) << i;
                }
                if (i >= size_t(side)) {
                    EXPECT_NEAR(std::fabs(at[i].Y - at[i - side].Y), stepY, 0.01f) << i;
                }
                const Rect<float>& box = heap[i].box;
                EXPECT_GE(at[i].X, 39.99f) << i;
                EXPECT_GE(at[i].Y, 39.99f) << i;
                EXPECT_LE(at[i].X + box.Width, 952.01f) << i;
                EXPECT_LE(at[i].Y + box.Height, 680.01f) << i;
                // The near heaps end a step before the middle (496, 360), the far ones lie beyond it.
                const float nearX = corner == 0 || corner == 3 ? at[i].X + stepX : 496.0f;
                const float farX = corner == 0 || corner == 3 ? 496.0f : at[i].X;
                const float nearY = corner < 2 ? at[i].Y + stepY : 360.0f, farY = corner < 2 ? 360.0f : at[i].Y;
                EXPECT_LE(nearX, farX + 0.01f) << i;
                EXPECT_LE(nearY, farY + 0.01f) << i;
            }
        }
}

// Where the heaps' parts meet: at the middle while each heap has room at its start step; a
// heap that needs more takes what it needs from the other side, and where both sides need
// more, they close up alike. Large pieces in the bottom corners get room for their boxes.
TEST(PieceSorting, TheHeapsShareThePlayArea) {
    HeapLayout layout{Rect<float>(0, 0, 800, 600), Vector<float>(20, 20), Vector<float>(1.5f, 1.5f),
                      Vector<float>(1, 1)};
    const std::vector<HeapMember> nine(9, Piece(300, 300));  // 4 to a row, 3 rows
    std::vector<std::vector<HeapMember> > heaps = {nine, nine, nine, nine};
    kesta::HeapSplit split = kesta::SplitPlayArea(heaps, layout);
    EXPECT_EQ(std::vector<float>({split.top, split.bottom, split.left, split.right}),
              std::vector<float>({400, 400, 300, 300}));
    split = kesta::SplitPlayArea({nine}, layout);  // alone, with room in its quarter
    EXPECT_EQ(std::vector<float>({split.top, split.left}), std::vector<float>({400, 300}));

    // 400 pieces at the top left: 21 to a row at 30 px need 630 px across, and the bottom
    // left heap's rows the height below the top left's 20 rows.
    heaps[0] = std::vector<HeapMember>(400, Piece(300, 300));
    split = kesta::SplitPlayArea(heaps, layout);
    EXPECT_NEAR(split.top, 630, 0.5f);
    layout.split = split;
    const std::vector<Vector<float> > top = Places(heaps[0], kesta::LayOutHeap(heaps[0], 0, layout));
    const std::vector<Vector<float> > below = Places(heaps[3], kesta::LayOutHeap(heaps[3], 3, layout));
    const float topStep = top[21].Y - top[0].Y, belowStep = below[0].Y - below[4].Y;
    EXPECT_NEAR(top[1].X - top[0].X, 30, 0.01f);
    EXPECT_LT(topStep, 30);
    EXPECT_NEAR(topStep, belowStep, 0.05f);
    EXPECT_LE(top.back().Y + topStep, split.left + 0.01f);
    EXPECT_GE(below.back().Y, split.left - 0.01f);

    // Three pieces of 200 px cells in each corner, their boxes 330 px high: more than half of
    // the 640 px. The bottom heaps' two rows do not lie on one another.
    layout = HeapLayout{Rect<float>(0, 0, 912, 640), Vector<float>(200, 200), Vector<float>(1.35f, 1.35f),
                        Vector<float>(1, 1)};
    const std::vector<HeapMember> three(3, Piece(300, 300, 0, 300, 330));
    heaps = {three, three, three, three};
    layout.split = kesta::SplitPlayArea(heaps, layout);
    for (int corner = 0; corner < 4; ++corner) {
        const std::vector<Vector<float> > at = Places(three, kesta::LayOutHeap(three, corner, layout));
        EXPECT_NEAR(std::fabs(at[2].Y - at[0].Y), 310.0f / 3, 0.01f) << corner;
        EXPECT_GE(at[0].Y, 0.0f) << corner;
        EXPECT_LE(at[0].Y + 330, 640.01f) << corner;
    }
}

// The pieces are laid down heap by heap, the top left first and the bottom right last; in a
// heap row by row from the top, each row from the left, as their places put their landing
// boxes: the rows of the bottom heaps grow upwards and the columns of the right heaps leftwards.
// The top right heap lies over the bottom left one where they meet side by side, under it
// where one lies above the other.
TEST(PieceSorting, PiecesAreLaidDownAsFannedCards) {
    // Heaps of 5 (3 to a row) at the top left and the bottom right, 2 at the top right, 1 at the bottom left.
    const std::vector<kesta::HeapLanding> landings = {
        {2, 0, 5}, {0, 1, 5}, {3, 0, 1}, {0, 3, 5}, {1, 0, 2}, {0, 0, 5}, {1, 1, 2},
        {2, 4, 5}, {0, 4, 5}, {2, 3, 5}, {0, 2, 5}, {2, 1, 5}, {2, 2, 5}};
    kesta::HeapSplit split;
    split.top = split.bottom = 400;  // one x: the right heaps over the left ones
    split.left = 200;
    split.right = 350;
    EXPECT_EQ(kesta::FanOrder(landings, split), (std::vector<size_t>{5, 1, 10, 3, 8, 2, 6, 4, 7, 9, 12, 11, 0}));
    split.left = split.right = 300;  // one y: the bottom heaps over the top ones
    split.top = 450;
    EXPECT_EQ(kesta::FanOrder(landings, split), (std::vector<size_t>{5, 1, 10, 3, 8, 6, 4, 2, 7, 9, 12, 11, 0}));
}

TEST(PieceSorting, GlideTime) {
    EXPECT_FLOAT_EQ(kesta::GlideTime(100, 0.5f), 200.0f);
    EXPECT_FLOAT_EQ(kesta::GlideTime(100, 0), 0.0f);   // no speed: at once
    EXPECT_FLOAT_EQ(kesta::GlideTime(100, -1), 0.0f);
}

// Ten single pieces of four colours in the four quarters of the picture end in four heaps.
TEST(PieceSorting, TenPiecesFallIntoFourHeaps) {
    std::vector<SortItem> items;
    const Color colors[4] = {Color(250, 10, 10, 255), Color(10, 250, 10, 255), Color(10, 10, 250, 255),
                             Color(240, 240, 240, 255)};
    const Vector<int> places[4] = {Vector<int>(0, 0), Vector<int>(300, 0), Vector<int>(300, 200), Vector<int>(0, 200)};
    const int kinds[10] = {0, 1, 2, 3, 0, 1, 2, 3, 0, 0};
    for (int k : kinds) items.push_back(SortItem{colors[k], places[k], 100});
    const std::vector<SortHeap> heaps = kesta::SortIntoHeaps(items, RangesOf(items));
    ASSERT_EQ(heaps.size(), 4u);
    EXPECT_EQ(Describe(heaps), Describe(PlainSort(items, RangesOf(items))));
    size_t total = 0;
    for (const SortHeap& h : heaps) {
        total += h.members.size();
        for (size_t m : h.members) EXPECT_EQ(kinds[m], kinds[h.members[0]]);  // a heap holds one kind
    }
    EXPECT_EQ(total, 10u);
}

} // namespace
