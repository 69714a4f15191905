// The sort button's heaps: grouping by colour and place, merging to four
// heaps, and the layout from the corners of the play area.
#include <gtest/gtest.h>

#include <algorithm>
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
    return HeapMember{Vector<float>(x, y), box, Vector<float>(w, h), angle};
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
