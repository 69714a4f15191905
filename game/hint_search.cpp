/*
 * Chooses two touching groups to hint at, plus a walk value from which the next call continues.
 * FindHintPair keeps non-null, enabled groups and marks those with an empty owner id or the
 * table's id as on the table. CHintWalk orders them by piece count both ways and lists each
 * group's neighbours once; Run scans large groups against smaller touching ones from a start
 * position, and Pair picks the two cells.
 */
#include "game/hint_search.h"

#include <algorithm>

#include "game/cell_index.h"

namespace kesta {

using velm::misc::Vector;

bool AreGroupsAdjacent(const CCompositePuzzlePiece* b, const CCompositePuzzlePiece* a) {
    // A null group, or a group compared with itself, is never adjacent.
    if (!a || !b || a == b) return false;
    for (const CPuzzlePiecePtr& p : b->GetElements())
        for (const Vector<int>& step : kNeighbourSteps)
            if (a->FindPiece(p->GetColumn() + step.X, p->GetRow() + step.Y)) return true;
    return false;
}

namespace {
// Where the hinted piece looks for its partner: above, below, left, right.
const Vector<int> kPartnerSteps[4] = {Vector<int>(0, -1), Vector<int>(0, 1), Vector<int>(-1, 0), Vector<int>(1, 0)};

// The walk over the pairs (b over the larger-first list, a over the
// smaller-first list up to b's own place), done per row: a row is the run of
// a up to B itself, so s drops by B's place + 1 per row, and only places a >=
// s, before B's place, are new pairs.
class CHintWalk {
public:
    CHintWalk(const std::vector<const CCompositePuzzlePiece*>& groups, const std::vector<bool>& onTable)
        : m_groups(groups), m_cells(groups) {
        const size_t n = groups.size();
        std::vector<int> order(n);
        for (size_t i = 0; i < n; ++i) order[i] = int(i);
        m_ascending = order;
        // Both orders sort by piece count and break ties with on-table groups first; stable_sort
        // keeps list order otherwise.
        std::stable_sort(m_ascending.begin(), m_ascending.end(), [&](int x, int y) {
            if (groups[x]->GetCount() != groups[y]->GetCount()) return groups[x]->GetCount() < groups[y]->GetCount();
            return onTable[x] && !onTable[y];
        });
        m_descending = order;
        std::stable_sort(m_descending.begin(), m_descending.end(), [&](int x, int y) {
            if (groups[x]->GetCount() != groups[y]->GetCount()) return groups[x]->GetCount() > groups[y]->GetCount();
            return onTable[x] && !onTable[y];
        });
        m_place.resize(n);
        for (size_t a = 0; a < n; ++a) m_place[m_ascending[a]] = int(a);
        // Each group's neighbours as places in the ascending list.
        m_neighbours.resize(n);
        for (size_t g = 0; g < n; ++g) {
            std::vector<int>& list = m_neighbours[g];
            for (const CPuzzlePiecePtr& p : groups[g]->GetElements())
                for (const Vector<int>& step : kNeighbourSteps) {
                    const int o = m_cells.At(p->GetColumn() + step.X, p->GetRow() + step.Y);
                    // Neighbours are stored as ascending places, sorted and deduplicated so Run
                    // can binary-search them.
                    if (o >= 0 && size_t(o) != g) list.push_back(m_place[o]);
                }
            std::sort(list.begin(), list.end());
            list.erase(std::unique(list.begin(), list.end()), list.end());
        }
    }

    bool Run(long long s, Vector<int>& first, Vector<int>& second, int& walk) const {
        const long long n = (long long)m_groups.size();
        for (long long b = 0; b < n; ++b) {
            // While s exceeds n a whole row is skipped and s drops by n; otherwise places from
            // max(s, 0) below own are tried, then s drops by own + 1.
            if (s > n) {
                s -= n;
                continue;
            }
            const int big = m_descending[b];
            const long long own = m_place[big];
            const long long from = s > 0 ? s : 0;
            const std::vector<int>& touching = m_neighbours[big];
            auto it = std::lower_bound(touching.begin(), touching.end(), int(from));
            if (it != touching.end() && *it < own) {
                const int a = *it;
                Pair(m_ascending[a], big, first, second);
                // Example: n = 4, row b = 0, own place 3, neighbour places {1, 3}: lower_bound(0)
                // finds 1 < 3, pairing ascending[1] with the big group, and walk = 0*4 + 1 + 1 =
                // 2.
                walk = int(n * b + a + 1);
                return true;
            }
            s -= own + 1;
        }
        return false;
    }

private:
    void Pair(int small, int big, Vector<int>& first, Vector<int>& second) const {
        // The first small-group piece with the big group above, below, left or right, in that
        // order, gives first; the big group's cell gives second.
        for (const CPuzzlePiecePtr& p : m_groups[small]->GetElements())
            for (const Vector<int>& step : kPartnerSteps) {
                const Vector<int> cell(p->GetColumn() + step.X, p->GetRow() + step.Y);
                if (m_cells.At(cell.X, cell.Y) == big) {
                    first = Vector<int>(p->GetColumn(), p->GetRow());
                    second = cell;
                    return;
                }
            }
    }

    // Held by reference, so a walk lives only as long as the vector it was built from.
    const std::vector<const CCompositePuzzlePiece*>& m_groups;
    CCellIndex m_cells;
    std::vector<int> m_ascending, m_descending, m_place;
    std::vector<std::vector<int> > m_neighbours;
};
} // namespace

void FindHintPair(const std::vector<HintGroup>& groups, Vector<int>& first, Vector<int>& second, int& walk,
                  const std::wstring& tableId) {
    std::vector<const CCompositePuzzlePiece*> eligible;
    std::vector<bool> onTable;
    for (const HintGroup& g : groups) {
        if (g.disabled || !g.group) continue;
        eligible.push_back(g.group);
        onTable.push_back(g.group->GetOwnerId().empty() || g.group->GetOwnerId() == tableId);
    }
    // Both cells become (-1, -1) and walk -1 first, which is what the caller gets with fewer than
    // two eligible groups or no touching pair.
    first = second = Vector<int>(-1, -1);
    const int k = walk;
    walk = -1;
    if (eligible.size() < 2) return;
    const CHintWalk search(eligible, onTable);
    const long long pairs = (long long)eligible.size() * (long long)eligible.size();
    // A saved walk resumes at walk mod n squared; when nothing is found from there the search
    // restarts from -1, the very start.
    if (k != -1 && search.Run(k % pairs, first, second, walk)) return;
    search.Run(-1, first, second, walk);
}

} // namespace kesta
