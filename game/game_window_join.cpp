// Joining groups after a put: the put group goes into its container, the
// groups that fit it merge into one, the union shows its particles and
// twinkles, and a complete frame settles on the ghost picture.
#include <algorithm>
#include <cmath>

#include "game/game_services.h"
#include "game/game_settings.h"
#include "game/game_window.h"
#include "game/group_joining.h"
#include "game/particle_move_widget.h"
#include "game/time_effects.h"
#include "misc/random.h"

namespace kesta {

using velm::core::CSettingsGroup;
using velm::misc::Rect;
using velm::misc::Vector;

namespace {

// Replaces the first entry holding the old widget.
void ReplaceFirst(PieceWidgetListT& list, const CCompositePuzzlePieceWidget* old,
                  const CCompositePuzzlePieceWidgetPtr& replacement) {
    for (CCompositePuzzlePieceWidgetPtr& w : list)
        if (w.get() == old) {
            w = replacement;
            return;
        }
}

void RemoveAll(PieceWidgetListT& list, const CCompositePuzzlePieceWidget* widget) {
    list.remove_if([widget](const CCompositePuzzlePieceWidgetPtr& w) { return w.get() == widget; });
}

// rand() % n for a range that may be empty.
int RandomBelow(int n) { return n > 0 ? velm::misc::Random() % n : 0; }

} // namespace

CGameWindow::UniteResult CGameWindow::UniteGroups(const CCompositePuzzlePieceWidgetPtr& widget,
                                                  const std::wstring& containerId, bool joinedInHand) {
    velm::gui::CBaseWidget* container = this;
    velm::gui::CWidgetPtrT found;
    if (containerId != m_id) {
        found = GetWidget(containerId, true);
        container = found.get();
    }
    const CCompositePuzzlePieceWidgetPtr w = MovePieceWidgetTo(widget, container);
    UniteResult result = {joinedInHand, int(w->GetPiece()->GetCount()), w};

    CCompositePuzzlePieceWidgetPtr v = w;
    // A join can bring the union up to groups that fit none of its parts alone
    // (or one whose own turn an earlier put of the hand merged away): the union
    // is looked at again until nothing more fits it.
    while (JoinFittingGroups(v)) result.joined = true;
    if (result.joined) {
        OnGroupsJoined();
        // A border the join finishes is fixed before it is laid down: it goes under every group.
        CheckBorderComplete(*v, true);
        UpdateGroupLayer(*v);
        ShowUnion(*v);
    }
    if (m_Pocket && containerId == m_Pocket->GetId()) {
        // A group too large for the pocket goes back onto the table.
        Rect<int> area;
        GetConstantsSettings().GetChild(L"game_window").GetChild(L"pocket").ReadIntRect(L"play_area", area);
        if (v->GetSize().X > float(area.Width) || v->GetSize().Y > float(area.Height)) {
            v = MovePieceWidgetTo(v, this);
            // Where it lay it would be under the pocket, which lies over the table
            // at its right edge: it comes out to the pocket's left.
            const Rect<float> box = v->GetPoly().GetBoundingRect();
            const float under = box.X + box.Width - m_Pocket->GetPoly().GetBoundingRect().X;
            if (under > 0) v->SetOffset(std::floor(v->GetOffset().X - under), v->GetOffset().Y);
        }
    }
    result.pieceCount = int(v->GetPiece()->GetCount());
    result.widget = v;
    return result;
}

std::vector<CCompositePuzzlePiecePtr> CGameWindow::JoinHandGroups() {
    // The middle of each group of the hand before it takes others in: its pick-up place
    // moves as its box grows, so a union the pocket refuses goes back where it was taken.
    std::vector<std::pair<CCompositePuzzlePiecePtr, Vector<float> > > middles;
    for (const CCompositePuzzlePieceWidgetPtr& h : m_HeldWidgets) {
        const Rect<float> box = GroupPolyInWindow(*h).GetBoundingRect();
        middles.emplace_back(h->GetPiece(), Vector<float>(box.X + box.Width * 0.5f, box.Y + box.Height * 0.5f));
    }
    std::vector<CCompositePuzzlePiecePtr> unions;
    const PieceWidgetListT hand = m_HeldWidgets;
    for (const CCompositePuzzlePieceWidgetPtr& h : hand) {
        if (!IsHeld(h.get())) continue;  // merged into a group of the hand already
        CCompositePuzzlePieceWidgetPtr v = h;
        bool joined = false;
        while (JoinFittingGroups(v, true)) joined = true;
        if (!joined) continue;
        const CCompositePuzzlePiecePtr group = v->GetPiece();
        unions.push_back(group);
        const Rect<float> box = GroupPolyInWindow(*v).GetBoundingRect();
        const Vector<float> middle(box.X + box.Width * 0.5f, box.Y + box.Height * 0.5f);
        for (const auto& before : middles) {
            if (before.first != group) continue;
            for (auto& place : m_PickUpPlaces)
                if (place.first == group) place.second = place.second + (middle - before.second);
        }
    }
    return unions;
}

bool CGameWindow::JoinFittingGroups(CCompositePuzzlePieceWidgetPtr& v, bool handOnly) {
    const PieceWidgetListT& among = handOnly ? m_HeldWidgets : m_PieceWidgets;
    std::vector<CCompositePuzzlePieceWidgetPtr> widgets(among.begin(), among.end());
    std::vector<JoinGroup> groups;
    size_t put = widgets.size();
    for (size_t i = 0; i < widgets.size(); ++i) {
        groups.push_back(JoinGroup{widgets[i].get(), widgets[i]->GetPiece().get()});
        if (widgets[i] == v) put = i;
    }
    if (put == widgets.size()) return false;
    std::vector<size_t> candidates = FindJoinCandidates(groups, put, m_CompositeDistance);
    if (candidates.empty()) return false;
    const size_t s = ChooseSurvivor(groups, put, candidates,
                                    [&](size_t from, size_t to) { ReplaceHeldWidget(widgets[from], widgets[to]); });
    v = widgets[s];
    // They join where the player saw them: a glide or turn of theirs ends first.
    EndGroupMotion(*v, false);
    for (size_t c : candidates) EndGroupMotion(*widgets[c], false);
    std::vector<const CCompositePuzzlePiece*> others;
    for (size_t c : candidates) others.push_back(groups[c].group);
    const Vector<int> offset = MergedOffset(groups[s], others);
    v->SetOffset(float(offset.X), float(offset.Y));
    v->SetAngleNumber(v->GetPiece()->GetAngleNumber(), 0, 0, 0);
    while (!candidates.empty()) {
        MergeGroups(v, widgets[candidates.back()]);
        candidates.pop_back();
    }
    return true;
}

void CGameWindow::ShowUnion(CCompositePuzzlePieceWidget& survivor) {
    const CSettingsGroup& u = GetConstantsSettings().GetChild(L"union");
    float amountOnPixel = 0, twinklingTime = 0;
    int shiftX = 0, shiftY = 0, min = 0, max = 0, minAlpha = 0, maxAlpha = 0;
    u.ReadFloat(L"amount_on_pixel", amountOnPixel);
    u.ReadInt(L"shift_x", shiftX);
    u.ReadInt(L"shift_y", shiftY);
    u.ReadInt(L"min", min);
    u.ReadInt(L"max", max);
    u.ReadInt(L"twinkling_min_alpha", minAlpha);
    u.ReadInt(L"twinkling_max_alpha", maxAlpha);
    u.ReadFloat(L"twinkling_time", twinklingTime);

    const CCompositePuzzlePiecePtr group = survivor.GetPiece();
    const std::vector<CPuzzlePiecePtr>& pieces = group->GetElements();
    const Vector<float> origin = group->GetOrigin();
    const int n = int(pieces.size());
    Vector<int> picture;
    if (m_Ghost && m_Ghost->GetImage().GetTexture()) picture = m_Ghost->GetImage().GetTextureSize();
    const int count =
        n > 0 ? UnionParticleCount(amountOnPixel, picture.X, picture.Y, n, int(m_Puzzle->GetCount()), min, max) : 0;
    // The particles fly to the progress text; without one of some size there is nowhere to go.
    velm::gui::CWidgetPtrT target = GetWidget(L"precent", true);
    const int tw = target ? int(target->GetSize().X) : 0, th = target ? int(target->GetSize().Y) : 0;
    if (count > 0 && tw > 0 && th > 0) {
        const CParticleMoveWidget::Flight flight = CParticleMoveWidget::Flight::FromConstants();
        const Vector<float> abs = survivor.GetAbsPos(false), targetAbs = target->GetAbsPos(false);
        const auto& m = survivor.GetRotation().m;
        for (int i = 0; i < count; ++i) {
            const CPuzzlePiece& piece = *pieces[size_t(velm::misc::Random() % n)];
            const Vector<float> p = piece.GetPosition() - origin;
            const Vector<int> size = piece.GetSize();
            const int ry = RandomBelow(size.Y);
            const int rx = RandomBelow(size.X);
            const float lx = p.X + float(rx), ly = p.Y + float(ry);
            const Vector<float> start(abs.X + lx * m[0][0] + ly * m[1][0] + m[2][0],
                                      abs.Y + lx * m[0][1] + ly * m[1][1] + m[2][1]);
            const float ty = targetAbs.Y + float(velm::misc::Random() % th);
            const float tx = targetAbs.X + float(velm::misc::Random() % tw);
            const int y1 = velm::misc::Random() % (2 * shiftY + 1) - shiftY;
            const int x1 = velm::misc::Random() % (2 * shiftX + 1) - shiftX;
            const int y2 = velm::misc::Random() % (2 * shiftY + 1) - shiftY;
            const int x2 = velm::misc::Random() % (2 * shiftX + 1) - shiftX;
            const Vector<float> s1{float(x1), float(y1)}, s2{float(x2), float(y2)};
            boost::intrusive_ptr<CParticleMoveWidget> particle(
                new CParticleMoveWidget(Vector<float>(tx, ty) - start - s1 - s2, s1, s2, flight));
            particle->SetLayer(-1);
            particle->SetOffset(start.X, start.Y);
            AddWidget(particle);
        }
    }
    for (const CPuzzlePiecePtr& piece : pieces) {
        const Vector<float> at = piece->GetPosition() - origin;
        survivor.AddEffect(new CTwinklingEffect(piece->GetImage(CPuzzlePiece::ImageSilhouette), at.X, at.Y, minAlpha,
                                                maxAlpha, twinklingTime, 0, nullptr));
    }
}

// The start's flight holds plain pointers to the widgets: before one is replaced or
// removed, every piece still flying in is set down where it was going.
void CGameWindow::LandArrivingPieces() {
    if (!m_StartArrival) return;
    const std::shared_ptr<CStartLevelArrival> arrival = m_StartArrival;
    if (!arrival->IsFinished()) arrival->Finish();
    if (m_StartArrival == arrival) m_StartArrival.reset();
}

void CGameWindow::EndGroupMotion(CCompositePuzzlePieceWidget& widget, bool land) {
    if (m_StartArrival) m_StartArrival->Release(widget);
    widget.EndMoves(land);
}

void CGameWindow::OnGroupsJoined() {
    if (!m_Puzzle) return;
    m_Puzzle->GetState()->GetGameState().PieceAmount = int(m_Puzzle->GetCount());
    UpdateProgressText();
}

void CGameWindow::MergeGroups(const CCompositePuzzlePieceWidgetPtr& base, const CCompositePuzzlePieceWidgetPtr& other) {
    if (!base || !other || base == other) return;
    const CCompositePuzzlePieceWidgetPtr keep = other;  // the lists may hold the caller's only reference
    // Before anything changes: the help the landing brings up runs over a whole table.
    LandArrivingPieces();
    // The joined group lies where it is: no glide of the survivor's may carry it on.
    base->EndMoves(false);
    ClearHint();
    m_Puzzle->GetState()->GetGameState().LastHintNumber = -1;
    if (velm::gui::CBaseWidget* parent = keep->GetParent()) parent->RemoveWidget(keep.get());
    const CCompositePuzzlePiecePtr group = keep->GetPiece();
    m_Puzzle->Remove(group);
    RemovePieceWidget(keep);
    const CCompositePuzzlePiecePtr into = base->GetPiece();
    for (const CPuzzlePiecePtr& piece : group->GetElements()) into->Add(piece);
    base->SetSize(into->GetSize().X, into->GetSize().Y);
    // Edge-only hides inner groups only: a union that holds an edge piece is in play.
    if ((base->GetFlags() & (FlagHidden | FlagDisabled)) && IsEdgeGroup(*into)) BringIntoPlay(*base);
}

CCompositePuzzlePieceWidgetPtr CGameWindow::MovePieceWidgetTo(const CCompositePuzzlePieceWidgetPtr& widget,
                                                              velm::gui::CBaseWidget* container) {
    velm::gui::CBaseWidget* parent = widget->GetParent();
    if (parent && parent == container) return widget;
    const CCompositePuzzlePieceWidgetPtr old = widget;
    LandArrivingPieces();
    // Offsets are kept in the window's coordinates on the way (the window itself adds nothing).
    Vector<float> offset = old->GetOffset();
    if (parent && parent != this) offset = offset + parent->GetOffset();
    if (container) {
        if (container != this) offset = offset - container->GetOffset();
        old->GetPiece()->SetOwnerId(container->GetId());
    } else {
        old->GetPiece()->SetOwnerId(std::wstring());
    }
    old->SetOffset(offset.X, offset.Y);
    const CCompositePuzzlePieceWidgetPtr copy = old->Clone();
    if (container) container->AddWidget(copy);
    if (parent) parent->RemoveWidget(old.get());
    ReplaceFirst(m_HeldWidgets, old.get(), copy);
    ReplaceFirst(m_SelectedWidgets, old.get(), copy);
    ReplaceFirst(m_PieceWidgets, old.get(), copy);
    // Nothing may keep the old widget: it no longer shows the group.
    ReplaceFirst(m_GroupsArriveList, old.get(), copy);
    if (m_OveredWidget == old) m_OveredWidget.reset();
    return copy;
}

void CGameWindow::ReplaceHeldWidget(const CCompositePuzzlePieceWidgetPtr& oldWidget,
                                    const CCompositePuzzlePieceWidgetPtr& newWidget) {
    if (!oldWidget || !newWidget) return;
    ReplaceFirst(m_SelectedWidgets, oldWidget.get(), newWidget);
    if (!IsHeld(oldWidget.get())) return;
    // A held group that takes in another held one stays held once.
    if (IsHeld(newWidget.get()))
        m_HeldWidgets.erase(std::find(m_HeldWidgets.begin(), m_HeldWidgets.end(), oldWidget));
    else
        ReplaceFirst(m_HeldWidgets, oldWidget.get(), newWidget);
    // The group that took a held one in shows what the held one showed: a selection stays tinted.
    newWidget->SetColor(oldWidget->GetColor());
}

void CGameWindow::RemovePieceWidget(const CCompositePuzzlePieceWidgetPtr& widget) {
    if (!widget) return;
    const CCompositePuzzlePieceWidgetPtr keep = widget;
    LandArrivingPieces();
    RemoveAll(m_HeldWidgets, keep.get());
    RemoveAll(m_SelectedWidgets, keep.get());
    RemoveAll(m_PieceWidgets, keep.get());
    RemoveAll(m_GroupsArriveList, keep.get());
    if (m_OveredWidget == keep) m_OveredWidget.reset();
    if (velm::gui::CBaseWidget* parent = keep->GetParent()) parent->RemoveWidget(keep.get());
}

void CGameWindow::CheckBorderComplete(CCompositePuzzlePieceWidget& widget, bool withEffect) {
    const CCompositePuzzlePiecePtr group = widget.GetPiece();
    if (!group || !m_Puzzle || (group->GetFlags() & GroupFrameComplete)) return;
    const Vector<int> grid = m_Puzzle->GetGridSize();
    const int cols = grid.X, rows = grid.Y;
    if (int(group->GetCount()) < 2 * (cols + rows - 2)) return;
    for (int c = 0; c <= cols - 2; ++c)
        if (!group->FindPiece(c, 0)) return;
    for (int r = 0; r <= rows - 2; ++r)
        if (!group->FindPiece(cols - 1, r)) return;
    for (int c = cols - 1; c >= 1; --c)
        if (!group->FindPiece(c, rows - 1)) return;
    for (int r = rows - 1; r >= 1; --r)
        if (!group->FindPiece(0, r)) return;
    group->SetFlags(group->GetFlags() | GroupFrameComplete | GroupFrameMark | GroupFixed);
    if (withEffect && m_Ghost) AlignPieceWidget(CCompositePuzzlePieceWidgetPtr(&widget), m_Ghost);
}

} // namespace kesta
