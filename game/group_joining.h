#pragma once
// Which groups join a group that was put down, which of them survives the
// join, where the survivor goes so that no piece moves on the screen, and the
// size of the union's show.
#include <functional>
#include <string>
#include <vector>

#include "game/puzzle.h"
#include "gui/widget.h"

namespace kesta {

// Group state flags (never saved; the game window rebuilds them).
enum GroupStateFlags {
    GroupFrameComplete = 1,  // holds every border cell of the picture; cannot be held
    GroupFrameMark = 2,      // set together with GroupFrameComplete
    GroupFixed = 4,          // no hover; always the survivor of a join
    GroupFinished = 8        // the puzzle is finished
};

// One group as the join sees it: the widget that shows it (offset and matrix
// in the container's coordinates) and its pieces.
struct JoinGroup {
    const velm::gui::CBaseWidget* widget;
    const CCompositePuzzlePiece* group;
};

// Piece k of group p (shown by wp) and its grid neighbour l of q (shown by wq)
// lie, in the picture's frame, closer than distance to where the picture puts
// them relative to each other. p's quarter turn is undone exactly.
bool PiecesFit(const CPuzzlePiece& k, const JoinGroup& p, const CPuzzlePiece& l, const JoinGroup& q, float distance);

// The groups that join groups[put]: same angle number, same owner id, widget
// not disabled, and some pair of touching pieces fits. Indices in list order.
std::vector<size_t> FindJoinCandidates(const std::vector<JoinGroup>& groups, size_t put, float distance);

// The survivor: a candidate takes over when its group is fixed, or else when
// it has more pieces than the current survivor (a tie, or a fixed survivor,
// keeps the survivor).
// Each take-over calls onReplace(old, new) and puts the old survivor into the
// candidate's slot, so candidates ends holding every group to merge away.
size_t ChooseSurvivor(const std::vector<JoinGroup>& groups, size_t put, std::vector<size_t>& candidates,
                      const std::function<void(size_t oldSurvivor, size_t newSurvivor)>& onReplace);

// The survivor widget's new offset: its group's origin becomes the smallest
// origin of the union, which keeps every piece where it is on the screen.
velm::misc::Vector<int> MergedOffset(const JoinGroup& survivor, const std::vector<const CCompositePuzzlePiece*>& others);

// Union particles: amountOnPixel x picture area x pieces / groups left,
// clamped between min and max taken in either order.
int UnionParticleCount(float amountOnPixel, int pictureWidth, int pictureHeight, int pieces, int groupsLeft, int min,
                       int max);

// The connection sound of a put whose largest joined group has that many
// pieces; empty for none.
std::wstring ConnectionSound(int pieces);

} // namespace kesta
