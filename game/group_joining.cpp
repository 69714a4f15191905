/*
 * Settles what happens when a group is put down among others. FindJoinCandidates indexes every
 * group's cells and follows the put group's pieces to grid neighbours in other groups, keeping a
 * group when PiecesFit finds one touching pair placed as the picture places it. ChooseSurvivor
 * picks the group that remains, MergedOffset places its widget so no piece moves, and
 * UnionParticleCount and ConnectionSound size the show.
 */
#include "game/group_joining.h"

#include <algorithm>

#include "game/cell_index.h"

namespace kesta {

using velm::misc::Vector;

namespace {
Vector<int> Truncated(const Vector<float>& v) { return Vector<int>(int(v.X), int(v.Y)); }

// A displacement seen on screen turned back by n quarter turns.
Vector<int> UnTurn(const Vector<int>& v, int n) {
    // Adding 4 before the second modulo maps negative turns into 0..3, so n = -1 acts like 3; case
    // 1 sends (x, y) to (y, -x).
    switch (((n % 4) + 4) % 4) {
    case 1: return Vector<int>(v.Y, -v.X);
    case 2: return Vector<int>(-v.X, -v.Y);
    case 3: return Vector<int>(-v.Y, v.X);
    default: return v;
    }
}
} // namespace

bool PiecesFit(const CPuzzlePiece& k, const JoinGroup& p, const CPuzzlePiece& l, const JoinGroup& q, float distance) {
    const int dc = k.GetColumn() - l.GetColumn(), dr = k.GetRow() - l.GetRow();
    // Only pieces one grid step apart horizontally or vertically can fit; a diagonal pair gives 2
    // and is rejected.
    if (dc * dc + dr * dr != 1) return false;
    const Vector<int> expected = Truncated(k.GetPosition() - l.GetPosition());
    const Vector<int> kLocal = Truncated(k.GetPosition() - p.group->GetOrigin());
    const Vector<int> lLocal = Truncated(l.GetPosition() - q.group->GetOrigin());
    // Each piece's offset inside its group is mapped through its own widget into the container,
    // and the difference is turned back by p's angle so it compares with the picture's offset.
    const Vector<int> actual =
        UnTurn(p.widget->LocalToParentPos(kLocal) - q.widget->LocalToParentPos(lLocal), p.group->GetAngleNumber());
    const float ex = float(actual.X - expected.X), ey = float(actual.Y - expected.Y);
    // Squared lengths are compared: with distance 10, an error of (6, 7) gives 85 < 100 and fits.
    return ex * ex + ey * ey < distance * distance;
}

std::vector<size_t> FindJoinCandidates(const std::vector<JoinGroup>& groups, size_t put, float distance) {
    std::vector<const CCompositePuzzlePiece*> all(groups.size());
    for (size_t i = 0; i < groups.size(); ++i) all[i] = groups[i].group;
    const CCellIndex cells(all);
    const JoinGroup& p = groups[put];
    std::vector<char> found(groups.size(), 0);
    // Every touching pair of pieces is met from the put group's side: a piece
    // with a neighbour in another group is a border piece of both groups.
    for (const CPuzzlePiecePtr& k : p.group->GetElements()) {
        for (const Vector<int>& step : kNeighbourSteps) {
            const int o = cells.At(k->GetColumn() + step.X, k->GetRow() + step.Y);
            // found marks groups already accepted, so each group is tested only until one pair
            // fits; empty cells (o < 0) and the put group itself are skipped.
            if (o < 0 || size_t(o) == put || found[o]) continue;
            const JoinGroup& q = groups[o];
            if (q.widget->IsDisabled() || q.group->GetAngleNumber() != p.group->GetAngleNumber() ||
                q.group->GetOwnerId() != p.group->GetOwnerId())
                continue;
            const CPuzzlePiecePtr l = q.group->FindPiece(k->GetColumn() + step.X, k->GetRow() + step.Y);
            if (l && PiecesFit(*k, p, *l, q, distance)) found[o] = 1;
        }
    }
    std::vector<size_t> candidates;
    for (size_t i = 0; i < groups.size(); ++i)
        if (found[i]) candidates.push_back(i);
    return candidates;
}

size_t ChooseSurvivor(const std::vector<JoinGroup>& groups, size_t put, std::vector<size_t>& candidates,
                      const std::function<void(size_t, size_t)>& onReplace) {
    size_t survivor = put;
    for (size_t& c : candidates) {
        const CCompositePuzzlePiece& candidate = *groups[c].group;
        const CCompositePuzzlePiece& current = *groups[survivor].group;
        // A fixed group (the finished frame, aligned on the ghost) always survives.
        const bool takeOver = (candidate.GetFlags() & GroupFixed) ||
                              (!(current.GetFlags() & GroupFixed) && current.GetCount() < candidate.GetCount());
        // Example: put group 0 has 3 pieces and candidates are [2 (5 pieces), 4 (1 piece)]; 2
        // takes over and its slot becomes 0, 4 does not, so survivor 2 returns with candidates [0,
        // 4].
        if (takeOver) {
            if (onReplace) onReplace(survivor, c);
            std::swap(survivor, c);
        }
    }
    return survivor;
}

Vector<int> MergedOffset(const JoinGroup& survivor, const std::vector<const CCompositePuzzlePiece*>& others) {
    const Vector<float> origin = survivor.group->GetOrigin();
    Vector<float> least = origin;
    for (const CCompositePuzzlePiece* g : others) {
        const Vector<float> o = g->GetOrigin();
        least.X = std::min(least.X, o.X);
        least.Y = std::min(least.Y, o.Y);
    }
    // least is the componentwise smallest origin; its offset from the survivor's origin is
    // truncated to int and mapped into the parent's coordinates.
    return survivor.widget->LocalToParentPos(Truncated(least - origin));
}

int UnionParticleCount(float amountOnPixel, int pictureWidth, int pictureHeight, int pieces, int groupsLeft, int min,
                       int max) {
    // A groupsLeft of 0 or less counts as 1. With 0.001, a 100 by 100 picture, 4 pieces and 2
    // groups left: 0.001*10000*4/2 = 20, kept as 20 even for min 30 and max 10.
    const double amount =
        double(amountOnPixel) * pictureWidth * pictureHeight * pieces / double(groupsLeft > 0 ? groupsLeft : 1);
    const long long count = (long long)amount;
    const int lo = std::min(min, max), hi = std::max(min, max);
    if (count < lo) return lo;
    if (count > hi) return hi;
    return int(count);
}

// 2 pieces give the low sound, 3 to 5 the medium one, 6 or more the high one; fewer than 2 give an
// empty string.
std::wstring ConnectionSound(int pieces) {
    if (pieces >= 6) return L"element_connection_high";
    if (pieces >= 3) return L"element_connection_med";
    if (pieces == 2) return L"element_connection_low";
    return std::wstring();
}

} // namespace kesta
