#pragma once
// The hint: a piece of one group and the touching piece of another. Repeated
// presses walk through every touching pair of groups, larger groups first,
// each against the smaller groups upwards; the walk position is saved with the
// puzzle so a reloaded puzzle goes on where it stood.
#include <string>
#include <vector>

#include "game/puzzle.h"

namespace kesta {

// A group as the hint sees it, in the order of the game window's widget list.
struct HintGroup {
    const CCompositePuzzlePiece* group;
    bool disabled;  // its widget is disabled: it takes no part
};

// Some piece of b has a piece of a at one of its four grid neighbours; false
// for the same group or a null one.
bool AreGroupsAdjacent(const CCompositePuzzlePiece* b, const CCompositePuzzlePiece* a);

// The pair after walk position walk (-1: from the start), wrapping once at the
// end. Writes the hinted cell of the smaller group, the touching cell of the
// larger group and the new walk position; (-1, -1), (-1, -1), -1 when no two
// groups touch. Groups owned by tableId (or by nobody) come before pocketed
// groups of the same size.
void FindHintPair(const std::vector<HintGroup>& groups, velm::misc::Vector<int>& first,
                  velm::misc::Vector<int>& second, int& walk, const std::wstring& tableId);

} // namespace kesta
