#pragma once
// The sort button's heaps: single pieces are grouped by colour and by where
// they belong in the picture into a grid of 5^5 clusters, the clusters are
// merged pairwise until four are left, and each heap is laid out from one
// corner of the play area.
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

struct HeapLayout {
    velm::misc::Rect<float> area;       // the table's play area
    velm::misc::Vector<float> cell;     // picture size / grid size
    velm::misc::Vector<float> start;    // start dispersion coefficients
    velm::misc::Vector<float> multiply; // multiply dispersion coefficients
};

// A member's widget as the layout sees it.
struct HeapMember {
    velm::misc::Vector<float> offset;  // the widget's offset
    velm::misc::Rect<float> box;       // bounding box of its polygon, parent coordinates
    velm::misc::Vector<float> size;    // its group's pixel size
    int angle;                         // its group's angle number
};

// Target offsets of a heap's members, rows from the corner (0 top left, 1 top
// right, 2 bottom right, 3 bottom left) growing away from it; turned groups
// are placed by their visible box, and every box is kept inside the area.
std::vector<velm::misc::Vector<float> > LayOutHeap(const std::vector<HeapMember>& members, int corner,
                                                   const HeapLayout& layout);

// Milliseconds a piece takes to glide that far; no speed means at once.
float GlideTime(float distance, float speed);

} // namespace kesta
