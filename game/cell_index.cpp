/*
 * Builds a dense grid over the bounding rectangle of all non-empty groups, each cell holding a
 * group's index or -1. For example, groups at (2,3) of size (4,1) and at (5,0) of size (2,2) give
 * origin (2,0) and size (5,4). Where two pieces share a cell, the later group's index wins.
 */
#include "game/cell_index.h"

namespace kesta {

using velm::misc::Vector;

const Vector<int> kNeighbourSteps[4] = {Vector<int>(0, -1), Vector<int>(0, 1), Vector<int>(1, 0), Vector<int>(-1, 0)};

CCellIndex::CCellIndex(const std::vector<const CCompositePuzzlePiece*>& groups) {
    bool any = false;
    Vector<int> least, most;
    for (const CCompositePuzzlePiece* g : groups) {
        if (!g || g->GetCount() == 0) continue;
        const Vector<int> o = g->GetGridOrigin(), s = g->GetGridSize();
        if (!any) {
            least = o;
            most = o + s;
            any = true;
            continue;
        }
        if (o.X < least.X) least.X = o.X;
        if (o.Y < least.Y) least.Y = o.Y;
        if (o.X + s.X > most.X) most.X = o.X + s.X;
        if (o.Y + s.Y > most.Y) most.Y = o.Y + s.Y;
    }
    m_origin = least;
    m_size = most - least;
    m_cells.assign(size_t(m_size.X) * size_t(m_size.Y), -1);
    for (size_t i = 0; i < groups.size(); ++i) {
        if (!groups[i]) continue;
        for (const CPuzzlePiecePtr& p : groups[i]->GetElements())
            m_cells[size_t(p->GetRow() - m_origin.Y) * size_t(m_size.X) + size_t(p->GetColumn() - m_origin.X)] = int(i);
    }
}

} // namespace kesta
