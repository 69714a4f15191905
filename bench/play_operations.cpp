// The one-off operations of the play on a puzzle of about 1000 pieces (40 x 25
// cells of 25 pixels): joining two halves, rebuilding the border pieces of the
// whole group, the hint search on a fresh table and at the wrap of its walk, and the
// sort of 1000 single pieces into heaps. Prints the median and the worst of
// several runs of each, in milliseconds; each must stay under one frame (16 ms).
#include <windows.h>

#include <boost/intrusive_ptr.hpp>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "game/group_joining.h"
#include "game/hint_search.h"
#include "game/piece_sorting.h"
#include "gui/widget.h"
#include "misc/random.h"

using kesta::CCompositePuzzlePiece;
using kesta::CCompositePuzzlePiecePtr;
using kesta::CPuzzlePiece;
using kesta::CPuzzlePiecePtr;
using velm::misc::Vector;

namespace {

const int kColumns = 40, kRows = 25, kCell = 25;

double Now() {
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return double(c.QuadPart) * 1000.0 / double(f.QuadPart);
}

// Runs setup then the timed step, several times; prints median and worst.
void Measure(const char* name, int runs, const std::function<void()>& setup, const std::function<void()>& step) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        setup();
        const double t0 = Now();
        step();
        times.push_back(Now() - t0);
    }
    std::sort(times.begin(), times.end());
    std::printf("%-40s median %7.3f ms  worst %7.3f ms\n", name, times[times.size() / 2], times.back());
}

CPuzzlePiecePtr Piece(int c, int r) { return new CPuzzlePiece(c, r, Vector<float>(float(c * kCell), float(r * kCell))); }

typedef boost::intrusive_ptr<velm::gui::CWidget> WidgetPtr;

WidgetPtr WidgetAt(const CCompositePuzzlePiece& g, float dx, float dy) {
    WidgetPtr w(new velm::gui::CWidget(L"", 0, 0));
    w->SetOffset(g.GetOrigin().X + dx, g.GetOrigin().Y + dy);
    return w;
}

} // namespace

int main() {
    // Joining two halves: the put right half fits the left half.
    {
        CCompositePuzzlePiecePtr left, right;
        WidgetPtr lw, rw;
        Measure("join two halves (500 + 500 pieces)", 21,
                [&]() {
                    left = new CCompositePuzzlePiece;
                    right = new CCompositePuzzlePiece;
                    for (int r = 0; r < kRows; ++r)
                        for (int c = 0; c < kColumns; ++c) (c < kColumns / 2 ? left : right)->Add(Piece(c, r));
                    left->SetOwnerId(L"table");
                    right->SetOwnerId(L"table");
                    lw = WidgetAt(*left, 100, 50);
                    rw = WidgetAt(*right, 102, 49);
                },
                [&]() {
                    std::vector<kesta::JoinGroup> groups = {{lw.get(), left.get()}, {rw.get(), right.get()}};
                    std::vector<size_t> candidates = kesta::FindJoinCandidates(groups, 1, 5.0f);
                    const size_t s = kesta::ChooseSurvivor(groups, 1, candidates, nullptr);
                    std::vector<const CCompositePuzzlePiece*> others;
                    for (size_t c : candidates) others.push_back(groups[c].group);
                    const Vector<int> offset = kesta::MergedOffset(groups[s], others);
                    CCompositePuzzlePiece* survivor = const_cast<CCompositePuzzlePiece*>(groups[s].group);
                    for (size_t c : candidates)
                        for (const CPuzzlePiecePtr& p : groups[c].group->GetElements()) survivor->Add(p);
                    (s == 0 ? lw : rw)->SetOffset(float(offset.X), float(offset.Y));
                    if (candidates.size() != 1 || survivor->GetCount() != unsigned(kColumns * kRows))
                        std::printf("join failed\n");
                });
    }

    // The border pieces of the whole puzzle as one group, rebuilt after a join.
    {
        CCompositePuzzlePiecePtr whole(new CCompositePuzzlePiece);
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kColumns; ++c) whole->Add(Piece(c, r));
        Measure("border rebuild (1000 pieces)", 21, [&]() { whole->SetDirty(); },
                [&]() {
                    if (whole->GetEdgePieces()->GetCount() != unsigned(2 * (kColumns + kRows) - 4))
                        std::printf("wrong border\n");
                });
    }

    // The hint on 1000 single pieces listed in a shuffled order: the first
    // press, and the press that wraps after the last pair.
    {
        std::vector<CCompositePuzzlePiecePtr> singles;
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kColumns; ++c) {
                singles.push_back(new CCompositePuzzlePiece);
                singles.back()->Add(Piece(c, r));
                singles.back()->SetOwnerId(L"table");
            }
        velm::misc::SeedRandom(7);
        for (size_t i = singles.size() - 1; i > 0; --i) std::swap(singles[i], singles[size_t(velm::misc::Random()) % (i + 1)]);
        std::vector<kesta::HintGroup> view;
        for (const CCompositePuzzlePiecePtr& g : singles) view.push_back(kesta::HintGroup{g.get(), false});
        Vector<int> first, second;
        int walk = -1;
        Measure("hint, first press (1000 groups)", 21, [&]() { walk = -1; },
                [&]() { kesta::FindHintPair(view, first, second, walk, L"table"); });
        // Walk to the last pair.
        int last = -1, pairs = 0;
        walk = -1;
        for (;;) {
            kesta::FindHintPair(view, first, second, walk, L"table");
            if (walk <= last) break;
            last = walk;
            ++pairs;
        }
        std::printf("  (%d pairs in the walk)\n", pairs);
        Measure("hint, press at the wrap (1000 groups)", 21, [&]() { walk = last; },
                [&]() { kesta::FindHintPair(view, first, second, walk, L"table"); });
    }

    // Sorting 1000 single pieces of varied colours into heaps and laying them out.
    {
        std::vector<kesta::SortItem> items;
        velm::misc::SeedRandom(9);
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kColumns; ++c)
                items.push_back(kesta::SortItem{velm::graphics::Color(velm::misc::Random() % 256, (c * 6) % 256,
                                                                      (r * 10) % 256, 255),
                                                Vector<int>(c * kCell, r * kCell), 400u + unsigned(c + r)});
        kesta::SortRanges ranges(items.front().origin);
        for (const kesta::SortItem& it : items) ranges.Include(it.color, it.origin);
        const kesta::HeapLayout layout{velm::misc::Rect<float>(0, 0, 1024, 700), Vector<float>(kCell, kCell),
                                       Vector<float>(1, 1), Vector<float>(1, 1)};
        Measure("sort 1000 single pieces", 11, []() {},
                [&]() {
                    std::vector<kesta::SortHeap> heaps = kesta::SortIntoHeaps(items, ranges);
                    std::vector<std::vector<kesta::HeapMember> > members(heaps.size());
                    for (size_t h = 0; h < heaps.size(); ++h) {
                        kesta::ShuffleHeap(heaps[h].members);
                        for (size_t m : heaps[h].members) {
                            const Vector<float> o(float(items[m].origin.X), float(items[m].origin.Y));
                            members[h].push_back(kesta::HeapMember{o, velm::misc::Rect<float>(o.X, o.Y, kCell, kCell)});
                        }
                    }
                    kesta::HeapLayout placed = layout;
                    placed.split = kesta::SplitPlayArea(members, layout);
                    for (size_t h = 0; h < heaps.size(); ++h) kesta::LayOutHeap(members[h], int(h), placed);
                });
    }
    return 0;
}
