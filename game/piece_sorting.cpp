#include "game/piece_sorting.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "game/held_groups.h"
#include "misc/random.h"

namespace kesta {

using velm::graphics::Color;
using velm::misc::Rect;
using velm::misc::Vector;

namespace {
const int kLevels = 5;

// The cluster values of one dimension of the grid.
struct Levels {
    int value[kLevels];
    Levels(int min, int max) {
        for (int k = 0; k < kLevels; ++k) value[k] = int(min + (k + 0.5) * double(max - min) / kLevels);
    }
    // The nearest level, the first on a tie.
    int Nearest(int v) const {
        int best = 0;
        long long bestDistance = -1;
        for (int k = 0; k < kLevels; ++k) {
            const long long d = (long long)(v - value[k]) * (v - value[k]);
            if (bestDistance < 0 || d < bestDistance) {
                best = k;
                bestDistance = d;
            }
        }
        return best;
    }
};

long long Sq(int d) { return (long long)d * d; }

long long Distance(const SortHeap& a, const SortHeap& b) {
    return Sq(a.color.Red - b.color.Red) + Sq(a.color.Green - b.color.Green) + Sq(a.color.Blue - b.color.Blue) +
           Sq(a.color.Alpha - b.color.Alpha) + Sq(a.position.X - b.position.X) + Sq(a.position.Y - b.position.Y);
}

void WeighColor(SortHeap& heap, const std::vector<SortItem>& items) {
    std::uint64_t sum[4] = {0, 0, 0, 0}, plain[4] = {0, 0, 0, 0}, weight = 0;
    for (size_t m : heap.members) {
        const SortItem& it = items[m];
        const int channel[4] = {it.color.Red, it.color.Green, it.color.Blue, it.color.Alpha};
        for (int c = 0; c < 4; ++c) {
            sum[c] += std::uint64_t(channel[c]) * it.pixelCount;
            plain[c] += std::uint64_t(channel[c]);
        }
        weight += it.pixelCount;
    }
    // Pieces without weight count alike rather than dividing by nothing.
    const std::uint64_t* s = weight ? sum : plain;
    const std::uint64_t w = weight ? weight : heap.members.size();
    heap.color = Color(int(s[0] / w), int(s[1] / w), int(s[2] / w), int(s[3] / w));
}

// The heaps never change colour or position while merging, so distances stay
// fixed: each heap keeps its nearest later partner, and only heaps whose
// partner went are searched again. The pair taken is the closest, the
// earliest first on a tie, as a scan over all pairs would take it.
void MergeHeaps(std::vector<SortHeap>& heaps, size_t maxHeaps) {
    const size_t n = heaps.size();
    if (n <= maxHeaps) return;
    std::vector<bool> alive(n, true);
    std::vector<long long> bestDistance(n, -1);
    std::vector<size_t> bestPartner(n, n);
    auto findPartner = [&](size_t i) {
        bestDistance[i] = -1;
        bestPartner[i] = n;
        for (size_t j = i + 1; j < n; ++j) {
            if (!alive[j]) continue;
            const long long d = Distance(heaps[i], heaps[j]);
            if (bestDistance[i] < 0 || d < bestDistance[i]) {
                bestDistance[i] = d;
                bestPartner[i] = j;
            }
        }
    };
    for (size_t i = 0; i < n; ++i) findPartner(i);
    for (size_t left = n; left > maxHeaps; --left) {
        size_t i = n;
        for (size_t k = 0; k < n; ++k)
            if (alive[k] && bestPartner[k] < n && (i == n || bestDistance[k] < bestDistance[i])) i = k;
        const size_t j = bestPartner[i];
        heaps[i].members.insert(heaps[i].members.end(), heaps[j].members.begin(), heaps[j].members.end());
        alive[j] = false;
        for (size_t k = 0; k < j; ++k)
            if (alive[k] && bestPartner[k] == j) findPartner(k);
    }
    std::vector<SortHeap> kept;
    for (size_t i = 0; i < n; ++i)
        if (alive[i]) kept.push_back(std::move(heaps[i]));
    heaps.swap(kept);
}
} // namespace

void SortRanges::Include(const Color& color, const Vector<int>& origin) {
    minRed = std::min(minRed, color.Red);
    maxRed = std::max(maxRed, color.Red);
    minGreen = std::min(minGreen, color.Green);
    maxGreen = std::max(maxGreen, color.Green);
    minBlue = std::min(minBlue, color.Blue);
    maxBlue = std::max(maxBlue, color.Blue);
    minOrigin.X = std::min(minOrigin.X, origin.X);
    minOrigin.Y = std::min(minOrigin.Y, origin.Y);
    maxOrigin.X = std::max(maxOrigin.X, origin.X);
    maxOrigin.Y = std::max(maxOrigin.Y, origin.Y);
}

std::vector<SortHeap> SortIntoHeaps(const std::vector<SortItem>& items, const SortRanges& ranges, size_t maxHeaps) {
    const Levels red(ranges.minRed, ranges.maxRed), green(ranges.minGreen, ranges.maxGreen),
        blue(ranges.minBlue, ranges.maxBlue), x(ranges.minOrigin.X, ranges.maxOrigin.X),
        y(ranges.minOrigin.Y, ranges.maxOrigin.Y);
    // Every term of the distance depends on one dimension of the grid alone,
    // so the nearest cluster is the nearest level in each dimension, and the
    // first level on a tie gives the first cluster in grid order.
    const int count = kLevels * kLevels * kLevels * kLevels * kLevels;
    std::vector<SortHeap> grid(count);
    for (size_t i = 0; i < items.size(); ++i) {
        const SortItem& it = items[i];
        const int k[5] = {red.Nearest(it.color.Red), green.Nearest(it.color.Green), blue.Nearest(it.color.Blue),
                          x.Nearest(it.origin.X), y.Nearest(it.origin.Y)};
        const int index = (((k[0] * kLevels + k[1]) * kLevels + k[2]) * kLevels + k[3]) * kLevels + k[4];
        SortHeap& heap = grid[index];
        if (heap.members.empty()) {
            heap.color = Color(red.value[k[0]], green.value[k[1]], blue.value[k[2]], 255);
            heap.position = Vector<int>(x.value[k[3]], y.value[k[4]]);
        }
        heap.members.push_back(i);
    }
    std::vector<SortHeap> heaps;
    for (SortHeap& heap : grid)
        if (!heap.members.empty()) {
            WeighColor(heap, items);
            heaps.push_back(std::move(heap));
        }
    MergeHeaps(heaps, maxHeaps);
    return heaps;
}

void ShuffleHeap(std::vector<size_t>& members) {
    const int n = int(members.size());
    if (n == 0) return;
    for (int k = 0; k < n / 2 + 1; ++k) {
        const int i = velm::misc::Random() % n;
        const int j = velm::misc::Random() % n;
        std::swap(members[i], members[j]);
    }
}

std::vector<Vector<float> > LayOutHeap(const std::vector<HeapMember>& members, int corner, const HeapLayout& layout) {
    std::vector<Vector<float> > targets;
    const int n = int(members.size());
    if (n == 0) return targets;
    const Rect<float>& area = layout.area;
    const Vector<float>& cell = layout.cell;
    const bool fromRight = corner == 1 || corner == 2, fromBottom = corner == 2 || corner == 3;
    const Vector<float> origin(fromRight ? area.X + area.Width - cell.X : area.X,
                               fromBottom ? area.Y + area.Height - cell.Y : area.Y);
    const int side = int(std::sqrt(double(n)) + 1);
    const int rows = (n + side - 1) / side;
    Vector<float> dispersion = layout.start;
    const float rowWidth = float(side) * cell.X, columnHeight = float(rows) * cell.Y;
    if (rowWidth > 0 && rowWidth * dispersion.X > area.Width / 2) dispersion.X = (area.Width / 2) / rowWidth;
    if (columnHeight > 0 && columnHeight * dispersion.Y > area.Height / 2) dispersion.Y = (area.Height / 2) / columnHeight;
    const Vector<float> step(cell.X * layout.multiply.X * dispersion.X, cell.Y * layout.multiply.Y * dispersion.Y);
    const Rect<int> areaInt(int(area.X), int(area.Y), int(area.Width), int(area.Height));
    for (int i = 0; i < n; ++i) {
        const HeapMember& m = members[i];
        const float dx = float(i % side) * step.X, dy = float(i / side) * step.Y;
        Vector<float> target(origin.X + (fromRight ? -dx : dx), origin.Y + (fromBottom ? -dy : dy));
        switch (m.angle) {
        case 1: target.X += m.size.Y; break;
        case 2: target.X += m.size.X; target.Y += m.size.Y; break;
        case 3: target.Y += m.size.X; break;
        default: break;
        }
        const Rect<int> box(int(m.box.X + target.X - m.offset.X), int(m.box.Y + target.Y - m.offset.Y), int(m.box.Width),
                            int(m.box.Height));
        const Vector<int> shift = GetShiftIntoRect(box, areaInt);
        targets.push_back(Vector<float>(target.X + float(shift.X), target.Y + float(shift.Y)));
    }
    return targets;
}

float GlideTime(float distance, float speed) { return speed > 0 ? distance / speed : 0.0f; }

} // namespace kesta
