#include "game/piece_sorting.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <utility>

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

namespace {
// Places to a row of a heap of count.
int SideOf(size_t count) { return int(std::sqrt(double(count)) + 1); }

// A heap's grid and its largest landing box.
struct HeapShape {
    int side = 0, rows = 0;
    Vector<float> box;
    explicit HeapShape(const std::vector<HeapMember>& members) {
        const int n = int(members.size());
        if (n == 0) return;
        side = SideOf(members.size());
        rows = (n + side - 1) / side;
        for (const HeapMember& m : members) {
            box.X = std::max(box.X, m.box.Width);
            box.Y = std::max(box.Y, m.box.Height);
        }
    }
};

bool FromRight(int corner) { return corner == 1 || corner == 2; }
bool FromBottom(int corner) { return corner == 2 || corner == 3; }

// The step along one axis (lo to hi, split at split) of a heap of count places along
// it, each box long, at most start. From the near end the heap ends a step before the
// split; from the far end its boxes lie beyond the split; both keep their boxes inside.
// Negative when even the boxes have no room (the split must move).
float AxisStep(int count, float box, float start, float lo, float hi, float split, bool far) {
    float step = start;
    if (far) {
        const float room = hi - split - box;
        if (count > 1) step = std::min(step, room / float(count - 1));
        else if (room < 0) step = room;
    } else {
        step = std::min(step, (split - lo) / float(count));
        if (count > 1) step = std::min(step, (hi - lo - box) / float(count - 1));
    }
    return step;
}

// A heap's step between its columns (across) or its rows.
float HeapAxisStep(const HeapShape& shape, bool across, float split, bool far, const HeapLayout& layout) {
    const Rect<float>& a = layout.area;
    return across ? AxisStep(shape.side, shape.box.X, layout.cell.X * layout.multiply.X * layout.start.X, a.X,
                             a.X + a.Width, split, far)
                  : AxisStep(shape.rows, shape.box.Y, layout.cell.Y * layout.multiply.Y * layout.start.Y, a.Y,
                             a.Y + a.Height, split, far);
}

// A heap's steps across and down in its part of the area.
Vector<float> HeapStep(const HeapShape& shape, int corner, const HeapSplit& split, const HeapLayout& layout) {
    const float x = corner == 0 || corner == 1 ? split.top : split.bottom;
    const float y = corner == 0 || corner == 3 ? split.left : split.right;
    return Vector<float>(std::max(0.0f, HeapAxisStep(shape, true, x, FromRight(corner), layout)),
                         std::max(0.0f, HeapAxisStep(shape, false, y, FromBottom(corner), layout)));
}

// Halves the span between a point that passes a monotone test and one that fails it:
// the last point found to pass and the first found to fail.
template <class Test>
std::pair<float, float> Bisect(float pass, float fail, const Test& passes) {
    for (int i = 0; i < 60; ++i) {
        const float m = (pass + fail) / 2;
        (passes(m) ? pass : fail) = m;
    }
    return std::make_pair(pass, fail);
}

// The split of one axis between the near heaps, whose smallest step grows as it moves
// away from them, and the far heaps, whose smallest step shrinks: the largest smallest
// step of the two sides, at the split nearest the middle that gives it.
template <class NearStep, class FarStep>
float SplitAxis(float lo, float hi, const NearStep& nearStep, const FarStep& farStep) {
    auto least = [&](float x) { return std::min(nearStep(x), farStep(x)); };
    const std::pair<float, float> crossing = Bisect(lo, hi, [&](float x) { return nearStep(x) < farStep(x); });
    const float best = std::max(least(crossing.first), least(crossing.second)) - 1e-3f;
    // The near heaps have it from first on, the far heaps up to last.
    const float first =
        nearStep(lo) >= best ? lo : Bisect(crossing.second, lo, [&](float x) { return nearStep(x) >= best; }).first;
    const float last =
        farStep(hi) >= best ? hi : Bisect(crossing.first, hi, [&](float x) { return farStep(x) >= best; }).first;
    if (first > last) return (crossing.first + crossing.second) / 2;
    return std::min(std::max((lo + hi) / 2, first), last);
}

HeapSplit Quarters(const Rect<float>& area) {
    HeapSplit split;
    split.top = split.bottom = area.X + area.Width / 2;
    split.left = split.right = area.Y + area.Height / 2;
    return split;
}

// The splits of the area for the heaps' shapes (by corner; side 0 where there is none).
class AreaSplitter {
public:
    AreaSplitter(const std::vector<HeapShape>& shapes, const HeapLayout& layout) : m_shapes(shapes), m_layout(layout) {}

    // Where the heaps of the near corners meet those of the far corners, across or down.
    float Split(bool across, std::initializer_list<int> nearCorners, std::initializer_list<int> farCorners) const {
        const Rect<float>& a = m_layout.area;
        const float lo = across ? a.X : a.Y, hi = across ? a.X + a.Width : a.Y + a.Height;
        return SplitAxis(lo, hi, [&](float at) { return LeastStep(nearCorners, across, at, false); },
                         [&](float at) { return LeastStep(farCorners, across, at, true); });
    }
    // The smallest area between a heap's steps: how much of a piece is sure to show.
    float LeastSight(const HeapSplit& split) const {
        float least = std::numeric_limits<float>::max();
        for (int c = 0; c < 4; ++c)
            if (m_shapes[size_t(c)].side > 0) {
                const Vector<float> step = HeapStep(m_shapes[size_t(c)], c, split, m_layout);
                least = std::min(least, step.X * step.Y);
            }
        return least;
    }

private:
    float LeastStep(std::initializer_list<int> corners, bool across, float split, bool far) const {
        float least = std::numeric_limits<float>::max();
        for (int c : corners)
            if (m_shapes[size_t(c)].side > 0)
                least = std::min(least, HeapAxisStep(m_shapes[size_t(c)], across, split, far, m_layout));
        return least;
    }

    const std::vector<HeapShape>& m_shapes;
    const HeapLayout& m_layout;
};
} // namespace

HeapSplit SplitPlayArea(const std::vector<std::vector<HeapMember> >& heaps, const HeapLayout& layout) {
    std::vector<HeapShape> shapes;
    for (size_t c = 0; c < 4; ++c) shapes.emplace_back(c < heaps.size() ? heaps[c] : std::vector<HeapMember>());
    const AreaSplitter splitter(shapes, layout);
    // One x for all, each side's own y; or one y for all, each row's own x.
    HeapSplit across;
    across.top = across.bottom = splitter.Split(true, {0, 3}, {1, 2});
    across.left = splitter.Split(false, {0}, {3});
    across.right = splitter.Split(false, {1}, {2});
    HeapSplit down;
    down.left = down.right = splitter.Split(false, {0, 1}, {3, 2});
    down.top = splitter.Split(true, {0}, {1});
    down.bottom = splitter.Split(true, {3}, {2});
    return splitter.LeastSight(across) >= splitter.LeastSight(down) ? across : down;
}

std::vector<Vector<float> > LayOutHeap(const std::vector<HeapMember>& members, int corner, const HeapLayout& layout) {
    std::vector<Vector<float> > targets;
    const HeapShape shape(members);
    if (shape.side == 0) return targets;
    const Rect<float>& area = layout.area;
    const float right = area.X + area.Width, bottom = area.Y + area.Height;
    const bool fromRight = FromRight(corner), fromBottom = FromBottom(corner);
    const Vector<float> step = HeapStep(shape, corner, layout.split ? *layout.split : Quarters(area), layout);
    const Rect<int> areaInt(int(area.X), int(area.Y), int(area.Width), int(area.Height));
    for (size_t i = 0; i < members.size(); ++i) {
        const HeapMember& m = members[i];
        const float dx = float(i % size_t(shape.side)) * step.X, dy = float(i / size_t(shape.side)) * step.Y;
        // The landing box's upper left corner, and the offset that puts the box there.
        const Vector<float> at(fromRight ? right - shape.box.X - dx : area.X + dx,
                               fromBottom ? bottom - shape.box.Y - dy : area.Y + dy);
        const Vector<float> target(at.X + m.offset.X - m.box.X, at.Y + m.offset.Y - m.box.Y);
        const Rect<int> box(int(at.X), int(at.Y), int(m.box.Width), int(m.box.Height));
        const Vector<int> shift = GetShiftIntoRect(box, areaInt);
        targets.push_back(Vector<float>(target.X + float(shift.X), target.Y + float(shift.Y)));
    }
    return targets;
}

std::vector<size_t> FanOrder(const std::vector<HeapLanding>& landings, const HeapSplit& split) {
    // By corner: the top left heap lowest, the bottom right one highest; the top right one
    // over the bottom left one where one x splits them.
    const bool sideBySide = split.top == split.bottom;
    const int kRank[4] = {0, sideBySide ? 2 : 1, 3, sideBySide ? 1 : 2};
    struct Key {
        int rank;
        long long row, column;  // on the screen: from the top, from the left
    };
    std::vector<Key> keys;
    for (const HeapLanding& l : landings) {
        const size_t side = size_t(SideOf(l.count));
        const long long row = (long long)(l.place / side), column = (long long)(l.place % side);
        keys.push_back(Key{kRank[l.corner & 3], FromBottom(l.corner) ? -row : row, FromRight(l.corner) ? -column : column});
    }
    std::vector<size_t> order(landings.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t i, size_t j) {
        const Key &a = keys[i], &b = keys[j];
        if (a.rank != b.rank) return a.rank < b.rank;
        return a.row < b.row || (a.row == b.row && a.column < b.column);
    });
    return order;
}

float GlideTime(float distance, float speed) { return speed > 0 ? distance / speed : 0.0f; }

} // namespace kesta
