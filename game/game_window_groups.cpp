// The held set and the arrival of put groups, the hint button, the end of the
// puzzle and the sort button.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <utility>

#include "core/timer.h"
#include "game/sizing_widgets.h"
#include "game/game_flow.h"
#include "game/game_services.h"
#include "game/game_settings.h"
#include "game/game_window.h"
#include "game/group_joining.h"
#include "game/held_groups.h"
#include "game/hint_search.h"
#include "game/piece_sorting.h"
#include "game/play_effects.h"
#include "game/repository.h"
#include "game/time_effects.h"
#include "gui/effect.h"
#include "gui/gui_services.h"
#include "sound/audio_manager.h"

namespace kesta {

using velm::core::CSettingsGroup;
using velm::graphics::Color;
using velm::misc::Rect;
using velm::misc::Vector;

namespace {

// The game window's constants group. Every read of constants in this file comes from here or from
// a named child of it.
const CSettingsGroup& WindowConstants() { return GetConstantsSettings().GetChild(L"game_window"); }

// The tint for held groups. c starts at zero in every channel, and the read from the effects child
// may set it.
Color SelectColor() {
    Color c(0, 0, 0, 0);
    WindowConstants().GetChild(L"effects").ReadColor(L"select_color", c);
    return c;
}

const Color kWhite(255, 255, 255, 255);

// Each float is cut toward zero, not floored. For example, a bounding rect of (10.8, -3.7, 40.9,
// 20.2) becomes (10, -3, 40, 20).
Rect<int> TruncatedBox(const velm::gui::CBaseWidget& w) {
    const Rect<float> r = w.GetPoly().GetBoundingRect();
    return Rect<int>(int(r.X), int(r.Y), int(r.Width), int(r.Height));
}

// The finished puzzle leaves the player's list and goes into the records.
void RecordFinishedPuzzle(const CPuzzlePtr& puzzle) {
    // With no state, repository or current profile, nothing changes. Otherwise the puzzle leaves
    // the profile first, and then its play date is updated and its record added.
    const CPuzzleStatePtr state = puzzle->GetState();
    if (!state || !GetRepository() || !GetCurrentProfile()) return;
    RemovePuzzleFromProfile(puzzle);
    state->UpdateLastPlayDate();
    AddPuzzleRecord(state);
}

} // namespace

// ---------------------------------------------------------------- held set

void CGameWindow::HoldWidget(const CCompositePuzzlePieceWidgetPtr& widget, bool tint) {
    // Null widgets, frame-complete groups and groups already held are never added to the hand.
    if (!widget || (widget->GetPiece()->GetFlags() & GroupFrameComplete) || IsHeld(widget.get())) return;
    // Once one group is held, every further group is tinted, so a hand of two or more always shows
    // its selection.
    if (!m_HeldWidgets.empty()) tint = true;
    // The closed pocket hides its groups: a selection there would be carried off unseen.
    if (tint && !m_PocketOpen && IsInPocket(*widget->GetPiece())) return;
    const Color select = SelectColor();
    // The first group may have been held untinted. When a second one joins, the first takes the
    // tint too, so the whole hand looks alike.
    if (m_HeldWidgets.size() == 1) m_HeldWidgets.front()->SetColor(select);
    m_HeldWidgets.push_back(widget);
    if (tint) widget->SetColor(select);
    // This stays true only while the one held group went in untinted. From the second hold on,
    // tint was forced true, so it becomes false.
    m_HeldUntinted = !tint;
}

// Only the first matching entry is erased.
void CGameWindow::ReleaseWidget(const CCompositePuzzlePieceWidgetPtr& widget) {
    for (PieceWidgetListT::iterator it = m_HeldWidgets.begin(); it != m_HeldWidgets.end(); ++it)
        if (*it == widget) {
            // keep holds the widget so that erasing it from the list cannot drop its last
            // reference before it is turned white.
            const CCompositePuzzlePieceWidgetPtr keep = *it;
            m_HeldWidgets.erase(it);
            keep->SetColor(kWhite);
            // An empty hand resets the untinted flag, so the next hold starts fresh.
            if (m_HeldWidgets.empty()) m_HeldUntinted = false;
            return;
        }
}

void CGameWindow::ReleaseAllWidgets() {
    for (const CCompositePuzzlePieceWidgetPtr& w : m_HeldWidgets) w->SetColor(kWhite);
    m_HeldWidgets.clear();
    m_HeldUntinted = false;
}

void CGameWindow::ReleaseGroupsInClosedPocket() {
    if (m_PocketOpen) return;
    // The loop walks a copy because ReleaseWidget erases from m_HeldWidgets, which would break
    // iteration over the list itself.
    const PieceWidgetListT held = m_HeldWidgets;
    for (const CCompositePuzzlePieceWidgetPtr& w : held)
        if (IsInPocket(*w->GetPiece())) ReleaseWidget(w);
}

void CGameWindow::ToggleSelectedWidgets() {
    // The loop walks a copy, so it does not depend on the selection list staying unchanged while
    // groups are held or released.
    const PieceWidgetListT selected = m_SelectedWidgets;
    for (const CCompositePuzzlePieceWidgetPtr& w : selected) {
        // Each selected group flips state: an unheld one is held tinted, and a held one is
        // released. A group in the closed pocket is refused by HoldWidget, since tint is set.
        if (!IsHeld(w.get()))
            HoldWidget(w, true);
        else
            ReleaseWidget(w);
    }
}

void CGameWindow::ArriveHeldGroups(float delay) {
    // The pocket blink is refreshed even when the hand is empty.
    UpdatePocketBlink();
    if (m_HeldWidgets.empty()) return;
    // A zero delay moves the held groups at once. Any other delay queues them for the arrive time.
    if (delay == 0) {
        ArriveGroups(m_HeldWidgets);
        return;
    }
    velm::core::CTimeManager* time = GetTimeManager();
    // Falls back to the gui time manager. With neither, the arrive time is the delay counted from
    // zero.
    if (!time) time = velm::gui::GetTimeManager();
    m_GroupsArriveTime = (time ? time->GetTime() : 0) + delay;
    // Widgets already queued are not added twice, but this call moves the shared arrive time for
    // every queued widget.
    for (const CCompositePuzzlePieceWidgetPtr& w : m_HeldWidgets)
        if (std::find(m_GroupsArriveList.begin(), m_GroupsArriveList.end(), w) == m_GroupsArriveList.end())
            m_GroupsArriveList.push_back(w);
}

// Returns true if any bucket needed a shift.
bool CGameWindow::ArriveGroups(const PieceWidgetListT& widgets, bool sound) {
    // Groups are bucketed by owner, with an empty owner counting as the window itself. Each
    // container's groups then share one shift into their own play area.
    std::map<std::wstring, std::vector<CCompositePuzzlePieceWidgetPtr> > buckets;
    for (const CCompositePuzzlePieceWidgetPtr& w : widgets) {
        const std::wstring& owner = w->GetPiece()->GetOwnerId();
        buckets[owner.empty() ? m_id : owner].push_back(w);
    }
    float moveTime = 0;
    WindowConstants().GetChild(L"effects").ReadFloat(L"move_time", moveTime);
    bool moved = false;
    for (const auto& bucket : buckets) {
        Rect<int> area;
        // Only the pocket's bucket uses the pocket's play area. Every other owner uses the
        // window's.
        const bool pocket = m_Pocket && bucket.first == m_Pocket->GetId();
        (pocket ? WindowConstants().GetChild(L"pocket") : WindowConstants()).ReadIntRect(L"play_area", area);
        std::vector<Rect<int> > boxes;
        for (const CCompositePuzzlePieceWidgetPtr& w : bucket.second) boxes.push_back(TruncatedBox(*w));
        // One common shift moves the bucket as a whole, so its groups keep their spacing. A zero
        // shift means the bucket already fits, so nothing moves and no sound plays.
        const Vector<int> common = GetCommonShift(boxes, area);
        if (common == Vector<int>(0, 0)) continue;
        moved = true;
        // The sound plays once for each bucket that moves.
        if (sound) PlayTableSound(L"groups_arrive");
        for (size_t i = 0; i < bucket.second.size(); ++i) {
            const CCompositePuzzlePieceWidgetPtr& w = bucket.second[i];
            // Frame-complete, fixed and finished groups stay where they are, even when their
            // bucket moves.
            if (w->GetPiece()->GetFlags() & (GroupFrameComplete | GroupFixed | GroupFinished)) continue;
            Rect<int> moved = boxes[i];
            moved.X += common.X;
            moved.Y += common.Y;
            // After the common shift, each box gets its own extra shift into the area.
            const Vector<int> own = GetShiftIntoRect(moved, area);
            // The target is the current offset plus both shifts, reached by an effect lasting
            // move_time.
            const Vector<float> target(w->GetOffset().X + float(common.X + own.X),
                                       w->GetOffset().Y + float(common.Y + own.Y));
            w->AddEffect(new CPositionChangeEffect(target, moveTime, 0, nullptr));
        }
    }
    return moved;
}

void CGameWindow::BringLoadedGroupsOntoTable() {
    Rect<int> area;
    WindowConstants().ReadIntRect(L"play_area", area);
    // A play area without positive width and height skips the whole load step.
    if (area.Width <= 0 || area.Height <= 0) return;
    bool arrived = false;
    for (const CCompositePuzzlePieceWidgetPtr& w : m_PieceWidgets) {
        const CCompositePuzzlePiecePtr group = w->GetPiece();
        // Only the window's own groups that are not frame-complete, fixed or finished are brought
        // in.
        if (group->GetOwnerId() != m_id || (group->GetFlags() & (GroupFrameComplete | GroupFixed | GroupFinished)))
            continue;
        const Vector<int> shift = GetShiftIntoRect(TruncatedBox(*w), area);
        // A zero shift means the box already lies inside the play area.
        if (shift == Vector<int>(0, 0)) continue;
        // A single piece flies in from off the screen: it lands where the arrival would take it.
        if (group->GetCount() == 1)
            w->SetOffset(w->GetOffset().X + float(shift.X), w->GetOffset().Y + float(shift.Y));
        else if (ArriveGroups(PieceWidgetListT(1, w), false))  // each on its own: one group's overhang moves no other
            arrived = true;
    }
    // One sound for the table's load, however many groups come in.
    if (arrived) PlayTableSound(L"groups_arrive");
}

void CGameWindow::AlignLoadedFrames() {
    // Without its picture the ghost marks no place.
    if (!m_Ghost || !m_Ghost->GetImage().GetTexture()) return;
    // The aligned place is computed once. Each frame's offset is then cut to ints and compared
    // with it.
    const Vector<int> place = AlignedPlace(m_Ghost);
    for (const CCompositePuzzlePieceWidgetPtr& w : m_PieceWidgets) {
        const CCompositePuzzlePiecePtr group = w->GetPiece();
        if (group->GetOwnerId() != m_id || !(group->GetFlags() & GroupFrameComplete)) continue;
        // A frame is realigned if it is turned or lies anywhere off the ghost's place.
        if (group->GetAngleNumber() != 0 || Vector<int>(int(w->GetOffset().X), int(w->GetOffset().Y)) != place)
            AlignPieceWidget(w, m_Ghost);
    }
}

// ---------------------------------------------------------------- hint

void CGameWindow::ShowHint() {
    CGameState& game = m_Puzzle->GetState()->GetGameState();
    // The hint counts as used before any search result is known.
    ++game.UsedHintAmount;
    // The earlier hint's cells are reset before the new pair is looked for.
    ClearHint();
    std::vector<HintGroup> groups;
    for (const CCompositePuzzlePieceWidgetPtr& w : m_PieceWidgets)
        groups.push_back(HintGroup{w->GetPiece().get(), w->IsDisabled()});
    // The search writes the two cells and the last hint number into the game state, and
    // ShowHintCell then reads those cells.
    FindHintPair(groups, game.FirstHintPiece, game.SecondHintPiece, game.LastHintNumber, m_id);
    ShowHintCell(game.FirstHintPiece, true, true);
    ShowHintCell(game.SecondHintPiece, true, true);
    UpdatePocketBlink();
}

void CGameWindow::ClearHint() {
    if (m_Puzzle) {
        CGameState& game = m_Puzzle->GetState()->GetGameState();
        // A cell of (-1, -1) marks no hint.
        game.FirstHintPiece = game.SecondHintPiece = Vector<int>(-1, -1);
    }
    // Every widget is reset with a 1 by 1 size, while an unmark in ShowHintCell uses 0 by 0.
    for (const CCompositePuzzlePieceWidgetPtr& w : m_PieceWidgets) w->SetHintCell(-1, -1, 1, 1);
}

void CGameWindow::ShowHintCell(const Vector<int>& cell, bool mark, bool raise) {
    for (const CCompositePuzzlePieceWidgetPtr& w : m_PieceWidgets) {
        // Only the first group that holds the cell is touched. With mark false, that group's hint
        // cell is cleared.
        if (!w->GetPiece()->FindPiece(cell.X, cell.Y)) continue;
        if (!mark) {
            w->SetHintCell(-1, -1, 0, 0);
            return;
        }
        const Vector<float> size = m_Puzzle->GetSize();
        const Vector<int> grid = m_Puzzle->GetGridSize();
        // The cell size is the puzzle size over the grid count. For example, 800 wide over 10
        // columns gives 80. A zero count gives 0 instead of dividing by zero.
        const int sizeA = grid.X > 0 ? int(size.X / float(grid.X)) : 0;
        const int sizeB = grid.Y > 0 ? int(size.Y / float(grid.Y)) : 0;
        w->SetHintCell(cell.X, cell.Y, sizeA, sizeB);
        // Laid down again, in front of the groups of its size; one in the hand stays there.
        if (raise && w->GetLayer() != kCarriedLayer) UpdateGroupLayer(*w);
        return;
    }
}

// ---------------------------------------------------------------- completion

bool CGameWindow::CheckPuzzleComplete() {
    // The puzzle is complete only when it holds exactly one group.
    if (!m_Puzzle || m_Puzzle->GetCount() != 1) return false;
    ShowImageToolbar(false);
    // Recorded once: later checks of the same finished puzzle add nothing.
    if (!m_PuzzleRecorded) {
        m_PuzzleRecorded = true;
        RecordFinishedPuzzle(m_Puzzle);
    }
    // The win effect starts once, and only while this window is topmost and has a widget to play
    // it on.
    if (GetTopmostWindow() == this && !m_LevelWinEffect && !m_PieceWidgets.empty()) {
        m_LevelWinEffect = new CLevelWinEffect(m_PieceWidgets.front(), m_Ghost, nullptr);
        AddEffect(m_LevelWinEffect);
        const CCompositePuzzlePiecePtr group = m_Puzzle->GetAt(0);
        // With these flags set, the arrival and loading code above skips the finished group.
        group->SetFlags(group->GetFlags() | GroupFrameComplete | GroupFrameMark | GroupFixed | GroupFinished);
    }
    return true;
}

// ---------------------------------------------------------------- sort

void CGameWindow::SortPieces() {
    if (m_PieceWidgets.empty() || !m_Puzzle) return;
    // The third tool checkbox, when present and checked, limits the sort to edge groups.
    const bool borderOnly = m_ToolCheckboxes.size() > 2 && m_ToolCheckboxes[2] && m_ToolCheckboxes[2]->IsChecked();
    const Vector<float> firstOrigin = m_PieceWidgets.front()->GetPiece()->GetOrigin();
    // The ranges start at the first widget's origin. Every owned group widens them, including
    // multi-piece ones that are not moved.
    SortRanges ranges(Vector<int>(int(firstOrigin.X), int(firstOrigin.Y)));
    std::vector<SortItem> items;
    std::vector<CCompositePuzzlePieceWidgetPtr> sorted;
    for (const CCompositePuzzlePieceWidgetPtr& w : m_PieceWidgets) {
        const CCompositePuzzlePiece& g = *w->GetPiece();
        if (g.GetOwnerId() != m_id) continue;
        const Vector<float> o = g.GetOrigin();
        const Vector<int> origin(int(o.X), int(o.Y));
        ranges.Include(g.GetColor(), origin);
        // Only single pieces are sorted. With border-only set, inner single pieces are left out
        // too.
        if (g.GetCount() != 1 || (borderOnly && !IsEdgeGroup(g))) continue;
        items.push_back(SortItem{g.GetColor(), origin, unsigned(g.GetArea())});
        sorted.push_back(w);
    }
    if (items.empty()) return;  // nothing moves, nothing is laid anew
    // A sort during the fly-in or an earlier sort's glides lays out from where the pieces are now.
    // Only what it moves stops: every other piece flies or glides on to its place.
    for (const CCompositePuzzlePieceWidgetPtr& w : sorted) {
        EndGroupMotion(*w, false);
        m_GroupsArriveList.remove(w);
    }
    std::vector<SortHeap> heaps = SortIntoHeaps(items, ranges);

    const CSettingsGroup& settings = WindowConstants();
    const CSettingsGroup& sort = settings.GetChild(L"sort");
    HeapLayout layout;
    float area[4] = {0, 0, 0, 0};
    // The play area is read as four floats from its text value. Any value that cannot be read
    // stays 0.
    std::swscanf(settings.GetValue(L"play_area").c_str(), L"%f %f %f %f", &area[0], &area[1], &area[2], &area[3]);
    layout.area = Rect<float>(area[0], area[1], area[2], area[3]);
    const Vector<float> size = m_Puzzle->GetSize();
    const Vector<int> grid = m_Puzzle->GetGridSize();
    // The cell size as in ShowHintCell, but kept as a float.
    layout.cell = Vector<float>(grid.X > 0 ? size.X / float(grid.X) : 0, grid.Y > 0 ? size.Y / float(grid.Y) : 0);
    const float speed = sort.GetFloat(L"move_speed");
    layout.start = sort.GetFloatVector(L"start_dispersion_coefficient");
    layout.multiply = sort.GetFloatVector(L"multiply_dispersion_coefficient");
    // At most four heaps are laid out. Pieces in any later heap get no glide and stay where they
    // are.
    const size_t heapCount = std::min<size_t>(heaps.size(), 4);
    std::vector<std::vector<HeapMember> > members(heapCount);
    for (size_t h = 0; h < heapCount; ++h) {
        // Each heap is shuffled before offsets and boxes are taken, so members[h][i] and
        // heaps[h].members[i] name the same widget.
        ShuffleHeap(heaps[h].members);
        for (size_t m : heaps[h].members) {
            const CCompositePuzzlePieceWidget& w = *sorted[m];
            members[h].push_back(HeapMember{w.GetOffset(), w.GetPoly().GetBoundingRect()});
        }
    }
    layout.split = SplitPlayArea(members, layout);
    std::vector<HeapLanding> landings;
    std::vector<CCompositePuzzlePieceWidget*> landed;
    for (size_t h = 0; h < heapCount; ++h) {
        const std::vector<Vector<float> > targets = LayOutHeap(members[h], int(h), layout);
        for (size_t i = 0; i < targets.size(); ++i) {
            CCompositePuzzlePieceWidget& w = *sorted[heaps[h].members[i]];
            const Vector<float> d = targets[i] - w.GetOffset();
            // The straight-line distance to the target. For example, d = (30, 40) gives 50.
            const float distance = std::sqrt(d.X * d.X + d.Y * d.Y);
            w.AddEffect(new CGlideEffect(targets[i], GlideTime(distance, speed)));
            // Each landing records its heap, index and heap size. landed keeps the widget at the
            // same position, so the indices FanOrder returns map back to widgets.
            landings.push_back(HeapLanding{int(h), i, targets.size()});
            landed.push_back(&w);
        }
    }
    // Laid down in the order they land, each heap piece in front of the single pieces laid
    // before it; larger groups lie under them, as on every table.
    for (size_t k : FanOrder(landings, *layout.split)) UpdateGroupLayer(*landed[k]);
}

} // namespace kesta
