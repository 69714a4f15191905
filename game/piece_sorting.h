#pragma once
// The sort button's heaps: single pieces are grouped by colour and by where
// they belong in the picture into a grid of 5^5 clusters, the clusters are
// merged pairwise until four are left, and each heap is laid out from one
// corner of the play area.
#include <optional>
#include <vector>

#include "misc/geometry.h"

namespace kesta {

// A piece taking part in the sort.
struct SortItem {
    velm::graphics::Color color;     // its group's average colour
    velm::misc::Vector<int> origin;  // where it belongs in the picture (truncated)
    unsigned pixelCount;             // its colour weight
};

// The spans of colour and picture position the cluster grid covers.
struct SortRanges {
    int minRed = 255, maxRed = 0, minGreen = 255, maxGreen = 0, minBlue = 255, maxBlue = 0;
    velm::misc::Vector<int> minOrigin, maxOrigin;

    // The position ranges start at the origin of the first group of the list.
    explicit SortRanges(const velm::misc::Vector<int>& firstOrigin) : minOrigin(firstOrigin), maxOrigin(firstOrigin) {}
    void Include(const velm::graphics::Color& color, const velm::misc::Vector<int>& origin);
};

struct SortHeap {
    std::vector<size_t> members;  // indices into the sorted items
    velm::graphics::Color color;
    velm::misc::Vector<int> position;
};

// Each item goes to its nearest grid cluster (squared colour and position
// distance; the earlier cluster on a tie); empty clusters go; each heap's
// colour becomes its members' weighted mean; then the closest two heaps merge
// (the later into the earlier, which keeps its colour and position) until at
// most maxHeaps are left.
std::vector<SortHeap> SortIntoHeaps(const std::vector<SortItem>& items, const SortRanges& ranges,
                                    size_t maxHeaps = 4);

// Shuffles a heap's members the way the sort has always done: n / 2 + 1
// swaps of two places drawn from the game's generator.
void ShuffleHeap(std::vector<size_t>& members);

// Where the heaps' parts of the play area meet. Either the left and the right heaps meet
// at one x (top == bottom) and each side's top and bottom heaps at their own y, or the
// top and the bottom heaps at one y (left == right) and each row's at their own x.
struct HeapSplit {
    float top = 0, bottom = 0;  // x between the top heaps' parts, and between the bottom heaps'
    float left = 0, right = 0;  // y between the left heaps' parts, and between the right heaps'
};

struct HeapLayout {
    HeapLayout() = default;
    HeapLayout(const velm::misc::Rect<float>& area, const velm::misc::Vector<float>& cell,
               const velm::misc::Vector<float>& start, const velm::misc::Vector<float>& multiply)
        : area(area), cell(cell), start(start), multiply(multiply) {}

    velm::misc::Rect<float> area;       // the table's play area
    velm::misc::Vector<float> cell;     // picture size / grid size
    velm::misc::Vector<float> start;    // start dispersion coefficients
    velm::misc::Vector<float> multiply; // multiply dispersion coefficients
    // The heaps' parts: the area's quarters unless set (SplitPlayArea).
    std::optional<HeapSplit> split;
};

// A member's widget as the layout sees it.
struct HeapMember {
    velm::misc::Vector<float> offset;  // the widget's offset
    velm::misc::Rect<float> box;       // bounding box of its polygon, parent coordinates: its turned look
};

// The heaps' parts of the play area, for the heaps by corner (0 top left, 1 top right,
// 2 bottom right, 3 bottom left; empty where there is none). The quarters while every
// heap has the room it needs at its start step; otherwise a split moves from the middle
// toward the heaps that need less, until those on either side close up alike (the
// smallest step on one side as large as on the other), and no further than that needs.
// Of the two ways to split, the one whose most crowded heap keeps the larger cells in sight.
HeapSplit SplitPlayArea(const std::vector<std::vector<HeapMember> >& heaps, const HeapLayout& layout);

// Target offsets of a heap's members: the upper left corners of their landing boxes
// on a grid of rows growing away from the corner, every box inside the area. A heap
// that needs more room than its part closes up: its rows and its columns come nearer
// together, each by one step. The heaps of the left corners end a step before their
// split, so that the pieces laid over them from the right leave each its upper left
// in sight; the heaps of the right corners keep their whole boxes right of it (and
// the same with top and bottom).
std::vector<velm::misc::Vector<float> > LayOutHeap(const std::vector<HeapMember>& members, int corner,
                                                   const HeapLayout& layout);

// A member's place in its heap's grid, counted as LayOutHeap counts: rows of places from
// the corner, each row from the corner's side.
struct HeapLanding {
    int corner;    // its heap's corner
    size_t place;  // its place in the heap
    size_t count;  // the heap's member count
};

// The order in which the pieces are laid on the table, the lowest first, as fanned
// cards: each heap over the heaps it meets on its left or above it (the top left heap
// lowest, the bottom right one highest; the top right heap over the bottom left one
// when they meet side by side, under it when one above the other), and in a heap each
// piece over those whose landing box starts above it, or level with it and to its left.
// Every piece keeps its upper left in sight. The places, not the boxes' float corners,
// give the rows: a row is level.
std::vector<size_t> FanOrder(const std::vector<HeapLanding>& landings, const HeapSplit& split);

// Milliseconds a piece takes to glide that far; no speed means at once.
float GlideTime(float distance, float speed);

} // namespace kesta
