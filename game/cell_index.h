#pragma once
// Which group holds the piece of each grid cell: the join and the hint search
// ask it for the neighbours of every piece instead of searching each group.
#include <vector>

#include "game/puzzle.h"

namespace kesta {

class CCellIndex {
public:
    // Indexes the groups by position in the vector; null entries hold nothing.
    explicit CCellIndex(const std::vector<const CCompositePuzzlePiece*>& groups);

    // The index of the group with a piece in that cell, -1 for none.
    int At(int column, int row) const {
        const int x = column - m_origin.X, y = row - m_origin.Y;
        if (x < 0 || y < 0 || x >= m_size.X || y >= m_size.Y) return -1;
        return m_cells[size_t(y) * size_t(m_size.X) + size_t(x)];
    }

private:
    velm::misc::Vector<int> m_origin, m_size;
    std::vector<int> m_cells;
};

// The four grid neighbours of a cell in the order the join and the hint
// adjacency test visit them: above, below, right, left.
extern const velm::misc::Vector<int> kNeighbourSteps[4];

} // namespace kesta
