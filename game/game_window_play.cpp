// The play screen's answers to the player: picking groups up, carrying them,
// turning them, the selection rectangle, the put, the pocket by hover, the
// tool and button actions and the keys.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "core/timer.h"
#include "game/sizing_widgets.h"
#include "game/game_services.h"
#include "game/game_settings.h"
#include "game/game_window.h"
#include "game/group_joining.h"
#include "game/held_groups.h"
#include "game/icon_panel_widget.h"
#include "game/play_effects.h"
#include "game/play_flow.h"
#include "game/repository.h"
#include "graphics/renderer.h"
#include "gui/gui_services.h"
#include "gui/window_manager.h"
#include "gui/window_services.h"
#include "sound/audio_manager.h"

namespace kesta {

using velm::core::CSettingsGroup;
using velm::misc::Rect;
using velm::misc::Vector;

namespace {

const CSettingsGroup& WindowConstants() { return GetConstantsSettings().GetChild(L"game_window"); }

bool CheatsOn() { return GetGameSettings().GetValue(L"cheats") == L"true"; }

// How many siblings are drawn over the widget.
size_t DepthAmongSiblings(const velm::gui::CWidget& widget) {
    size_t depth = 0;
    if (const velm::gui::CBaseWidget* parent = widget.GetParent())
        for (const velm::gui::CWidgetPtrT& c : parent->GetChildren()) {
            if (c.get() == &widget) break;
            ++depth;
        }
    return depth;
}

unsigned ButtonBit(velm::gui::CBaseWidget::MouseButtons button) { return 1u << unsigned(button); }

Vector<int> SourceResolution() {
    if (velm::graphics::CRenderer* renderer = velm::gui::GetRenderer()) return renderer->GetSourceResolution();
    return Vector<int>(1024, 768);
}

} // namespace

void CGameWindow::PlayTableSound(const std::wstring& id) {
    if (id.empty()) return;
    if (velm::sound::CAudioManager* audio = GetAudioManager()) audio->Play(id);
}

// ---------------------------------------------------------------- coordinates

// Widgets of groups lie on the window or in the pocket; these convert between
// a group widget's own coordinates and the window's.
Vector<int> CGameWindow::GroupToWindow(const CCompositePuzzlePieceWidget& w, const Vector<int>& local) const {
    Vector<int> p = w.LocalToParentPos(local);
    if (const velm::gui::CBaseWidget* parent = w.GetParent())
        if (parent != this) p = p + parent->GetAbsPos(false) - GetAbsPos(false);
    return p;
}

Vector<int> CGameWindow::WindowToGroup(const CCompositePuzzlePieceWidget& w, const Vector<int>& pos) const {
    Vector<int> p = pos;
    if (const velm::gui::CBaseWidget* parent = w.GetParent())
        if (parent != this) p = p - (parent->GetAbsPos(false) - GetAbsPos(false));
    return w.AdaptPos(p);
}

velm::misc::Poly<4> CGameWindow::GroupPolyInWindow(const CCompositePuzzlePieceWidget& w) const {
    velm::misc::Poly<4> poly = w.GetPoly();
    if (const velm::gui::CBaseWidget* parent = w.GetParent())
        if (parent != this) poly = poly.Translate(parent->GetAbsPos(false) - GetAbsPos(false));
    return poly;
}

bool CGameWindow::IsInPocket(const CCompositePuzzlePiece& group) const {
    return m_Pocket && group.GetOwnerId() == m_Pocket->GetId();
}

bool CGameWindow::IsInPocketArea(const Vector<int>& pos) const { return m_Pocket && m_Pocket->GetPoly().IsContains(pos); }

bool CGameWindow::IsVisibleAt(const CCompositePuzzlePieceWidget& w, const Vector<int>& pos) const {
    return IsInPocketArea(pos) == IsInPocket(*w.GetPiece());
}

std::vector<const velm::gui::CWidget*> CGameWindow::ShownPanels() const {
    // The pocket is not among them: its own groups show on it (IsVisibleAt).
    std::vector<const velm::gui::CWidget*> shown;
    for (const velm::gui::CWidget* panel : {static_cast<const velm::gui::CWidget*>(m_ImageToolbar.get()),
                                            static_cast<const velm::gui::CWidget*>(m_MacOsPanel.get())})
        if (panel && !panel->IsHidden()) shown.push_back(panel);
    return shown;
}

bool CGameWindow::IsUnderPanel(const Vector<int>& pos) const {
    for (const velm::gui::CWidget* panel : ShownPanels())
        if (panel->GetPoly().IsContains(pos)) return true;
    return false;
}

bool CGameWindow::IsHeld(const CCompositePuzzlePieceWidget* w) const {
    for (const CCompositePuzzlePieceWidgetPtr& h : m_HeldWidgets)
        if (h.get() == w) return true;
    return false;
}

// ---------------------------------------------------------------- actions

void CGameWindow::OnChildAction(const std::wstring& action, velm::gui::CWidget* sender) {
    CCompositePuzzlePieceWidgetPtr piece(dynamic_cast<CCompositePuzzlePieceWidget*>(sender));
    if (action == L"piece_overed") {
        if (piece) OnPieceOvered(piece);
    } else if (action == L"active_changed") {
        if (sender && sender->GetId() == L"mac_os_panel") OnIconPanelChanged();
    } else if (action == L"check_changed") {
        OnToolAction(action, sender);
    } else if (action == L"pressed") {
        // A button pressed before the hand filled may be let go on while it is full: the
        // hand's groups stay out of the sort, the hint and the dialogs.
        if (IsHandFull()) return;
        const std::wstring id = sender ? sender->GetId() : std::wstring();
        if (!m_SortButtons.empty() && m_SortButtons[0] && id == m_SortButtons[0]->GetId()) {
            SortPieces();
        } else if (id == L"close_image") {
            OnToolAction(action, sender);
        } else if (id == L"over_sizeable_options") {
            ShowOptions();
        } else if (id == L"over_sizeable_hint") {
            ShowHint();
        } else if (id == L"over_sizeable_end_puzzle") {
            if (ShowConfirmationDialog(this, L"game_end_puzzle") != 0) GetPlayFlow().OpenMainMenu();
        } else {
            OnToolAction(action, sender);  // the picture sizes
        }
    } else if (action == L"select") {
        if (piece) {
            // As for a pick-up: a table group under the pocket is not the press's.
            const bool visible = IsVisibleAt(*piece, GroupToWindow(*piece, piece->GetPressPoint()));
            if (visible && IsHeld(piece.get()))
                ReleaseWidget(piece);
            else if (visible)
                HoldWidget(piece, true);
            m_PressTaken = true;
            return;
        }
    } else if (action == L"up") {
        if (piece) PickUp(piece);
    } else if (action == L"rotate") {
        if (piece) {
            Rotate(piece);
            return;
        }
    } else if (action == L"color_select") {
        UpdateBackground();
    }
    velm::gui::CWindow::OnChildAction(action, sender);
}

void CGameWindow::OnPieceOvered(const CCompositePuzzlePieceWidgetPtr& w) {
    const Vector<int> p = GroupToWindow(*w, w->GetPressPoint());
    const bool over = IsVisibleAt(*w, p) && !IsUnderPanel(p);
    const bool magnifier = m_Puzzle && m_Puzzle->GetState()->GetGameState().Magnifier.Enable;
    if (!magnifier && over) {
        if (m_OveredWidget && m_OveredWidget != w) m_OveredWidget->SetOvered(false);
        m_OveredWidget = w;
        return;
    }
    if (m_OveredWidget) m_OveredWidget->SetOvered(false);
    m_OveredWidget.reset();
    w->SetOvered(false);
}

void CGameWindow::OnIconPanelChanged() {
    if (!m_MacOsPanel || !m_MacOsLabel) return;
    const std::wstring id = m_MacOsPanel->GetActiveId();
    if (id.empty()) {
        m_MacOsLabel->SetText(std::wstring());
        return;
    }
    m_MacOsLabel->SetText(GetConstantsSettings().GetChild(L"label_text").GetChild(id).GetValue(L"text"));
    const Vector<float> size = m_MacOsLabel->GetPreferredSize();
    m_MacOsLabel->SetSize(size.X, size.Y);
    if (velm::gui::CWidgetPtrT icon = m_MacOsPanel->GetWidget(id, true))
        m_MacOsLabel->SetOffset(icon->GetAbsPos(false).X + (icon->GetSize().X - size.X) * 0.5f,
                                m_MacOsLabel->GetOffset().Y);
}

void CGameWindow::PickUp(const CCompositePuzzlePieceWidgetPtr& w) {
    const velm::gui::CWindowManager* stack = velm::gui::GetWindowManager();
    const unsigned captureEnds = stack ? stack->GetCaptureEndCount() : 0;
    ShowHelpOnce(L"help_pocket");
    // The help window took the press: the group stays where it lies.
    if (stack && stack->GetCaptureEndCount() != captureEnds) return;
    const Vector<int> p = GroupToWindow(*w, w->GetPressPoint());
    if (!IsVisibleAt(*w, p)) return;
    m_PressTaken = true;
    PlayTableSound(L"element_pickup");
    if (m_Holding) {
        // A click while the hand holds groups: the next release puts them.
        m_PutOnRelease = true;
    } else {
        if (!IsHeld(w.get())) {
            ReleaseAllWidgets();
            HoldWidget(w, false);
        }
        m_Holding = true;
        m_HandPresses |= ButtonBit(LeftButton);  // the press that filled the hand is its own
        // So it is for a double click: its second press goes to the hand, also when the
        // group taken out of the pocket left the widget that was pressed.
        velm::gui::TakeOverPress(*this);
        const CGameState& game = m_Puzzle->GetState()->GetGameState();
        if (m_HeldWidgets.size() > 1) {
            ClearHint();
        } else if (m_HeldWidgets.size() == 1) {
            const CCompositePuzzlePiece& g = *m_HeldWidgets.front()->GetPiece();
            if (!g.FindPiece(game.FirstHintPiece.X, game.FirstHintPiece.Y) &&
                !g.FindPiece(game.SecondHintPiece.X, game.SecondHintPiece.Y))
                ClearHint();
        }
        const PieceWidgetListT held = m_HeldWidgets;
        m_PickUpPlaces.clear();
        for (const CCompositePuzzlePieceWidgetPtr& h : held) {
            // The hand takes the group where it is: nothing else moves it from here on.
            EndGroupMotion(*h, false);
            m_GroupsArriveList.remove(h);
            h->SetPressPoint(WindowToGroup(*h, p));
            h->SetRotatePoint(p);
            h->SetLayer(kCarriedLayer);
            const Rect<float> box = GroupPolyInWindow(*h).GetBoundingRect();
            m_PickUpPlaces.emplace_back(h->GetPiece(),
                                        Vector<float>(box.X + box.Width * 0.5f, box.Y + box.Height * 0.5f));
            MovePieceWidgetTo(h, this)->SetLifted(true);
        }
    }
    UpdatePocketBlink();
}

void CGameWindow::Rotate(const CCompositePuzzlePieceWidgetPtr& w) {
    if (!m_Puzzle->GetState()->GetCut().IsRotate()) {
        PlayTableSound(L"element_rotation_wrong");
        ShowHelpOnce(L"help_without_rotation");
        return;
    }
    if (!IsVisibleAt(*w, GroupToWindow(*w, w->GetPressPoint())) && !(m_PutOnRelease && m_Holding)) return;
    if (!IsHeld(w.get())) {
        ReleaseAllWidgets();
        HoldWidget(w, false);
    }
    TurnHeldGroups(w->GetRotatePoint());
    // A group lying on the table was held for its turn only: untinted, it is no
    // selection, and the held set is what the player sees.
    if (!m_Holding && m_HeldUntinted) ReleaseAllWidgets();
}

void CGameWindow::TurnHeldGroups(const Vector<int>& pivot) {
    // A piece still flying in or gliding to a heap turns where it is now.
    for (const CCompositePuzzlePieceWidgetPtr& h : m_HeldWidgets) {
        if (m_StartArrival) m_StartArrival->Release(*h);
        h->StopGlides();
    }
    for (const CCompositePuzzlePieceWidgetPtr& h : m_HeldWidgets)
        if (h->GetEffectCount() != 0) return;  // still turning or moving
    PlayTableSound(L"element_rotation");
    if (!m_PutOnRelease && !m_Holding) {
        // Groups turned out of the play area come back once the turn is over.
        float rotationTime = 0;
        WindowConstants().GetChild(L"effects").ReadFloat(L"rotation_time", rotationTime);
        ArriveHeldGroups(rotationTime);
    }
    for (const CCompositePuzzlePieceWidgetPtr& h : m_HeldWidgets)
        h->SetAngleNumber(h->GetPiece()->GetAngleNumber() + 1, 1, pivot.X, pivot.Y);
}

// ---------------------------------------------------------------- keys

bool CGameWindow::OnKeyDown(int key, int modifiers, int keyData, bool broadcast) {
    if (!broadcast && !GetChildWindow() && key == VK_ESCAPE) {
        ShowOptions();
        return true;
    }
    // Under a dialog the table waits, as it does for the player's hand; the
    // fly-in lands (and its help comes) before anything joins.
    if (!GetChildWindow() && (key == 'W' || key == 'B') && CheatsOn()) {
        LandArrivingPieces();
        if (key == 'W')
            JoinAll();
        else
            JoinBorder();
    }
    return velm::gui::CWindow::OnKeyDown(key, modifiers, keyData, broadcast);
}

// Joins every group into the first; the finished picture lies on the table as
// after the last put.
void CGameWindow::JoinAll() {
    while (m_PieceWidgets.size() > 1) MergeGroups(m_PieceWidgets.front(), m_PieceWidgets.back());
    OnGroupsJoined();
    if (!m_PieceWidgets.empty() && m_Pocket && m_PieceWidgets.front()->GetParent() == m_Pocket.get())
        MovePieceWidgetTo(m_PieceWidgets.front(), this);
    ArriveHeldGroups(0);
    CheckPuzzleComplete();
}

// Joins every edge group into the group of the top-left corner and lays it on the ghost.
void CGameWindow::JoinBorder() {
    CCompositePuzzlePieceWidgetPtr corner;
    for (const CCompositePuzzlePieceWidgetPtr& w : m_PieceWidgets)
        if (w->GetPiece()->FindPiece(0, 0)) {
            corner = w;
            break;
        }
    if (!corner) return;  // the corner piece is in no shown group
    for (bool merged = true; merged;) {
        merged = false;
        for (const CCompositePuzzlePieceWidgetPtr& v : m_PieceWidgets)
            if (v != corner && IsEdgeGroup(*v->GetPiece())) {
                MergeGroups(corner, CCompositePuzzlePieceWidgetPtr(v));
                merged = true;
                break;
            }
    }
    OnGroupsJoined();
    corner->SetAngleNumber(0, 0, 0, 0);
    if (m_Ghost) corner->SetOffset(m_Ghost->GetOffset().X, m_Ghost->GetOffset().Y);
    // A whole border on the ghost is the finished border, as a join or a resumed table makes it.
    CheckBorderComplete(*corner, false);
    UpdateGroupLayer(*corner);
    StartBorderPulse();
}

// ---------------------------------------------------------------- mouse

bool CGameWindow::OnMouseMove(const Vector<int>& pos, int modifiers, bool broadcast) {
    // Under a dialog the pointer is the dialog's: a group carried by a click
    // waits where it is, and the pocket neither opens nor closes.
    if (GetChildWindow()) return velm::gui::CWindow::OnMouseMove(pos, modifiers, broadcast);
    if (m_PocketTimer && m_Pocket) {
        const bool inside = IsInPocketArea(pos);
        const bool shouldRun = inside != m_PocketOpen;
        if (shouldRun == m_PocketTimer->IsPaused()) {
            m_PocketTimer->Pause(!shouldRun);
            m_PocketTimer->SetTime(0);
        }
    }
    if (m_FullPocketImage && m_EmptyPocketImage && m_Pocket) {
        const Vector<float> at = m_Pocket->GetOffset();
        const bool over = m_FullPocketImage->GetPoly().Translate(at).IsContains(pos) ||
                          m_EmptyPocketImage->GetPoly().Translate(at).IsContains(pos);
        if (m_PocketOverEffect && !over) {
            m_PocketOverEffect->SetDead(true);
            m_PocketOverEffect.reset();
        } else if (!m_PocketOverEffect && over) {
            const std::wstring id =
                GetConstantsSettings().GetChild(L"effects").GetChild(L"pocket_over_particle_effect").GetValue(L"id");
            const Vector<float> size = m_FullPocketImage->GetSize();
            m_PocketOverEffect = new CParticleEffect(id, Vector<float>(size.X * 0.5f, size.Y * 0.5f), true);
            m_EmptyPocketImage->AddEffect(m_PocketOverEffect);
        }
    }
    if (!broadcast) {
        if (m_Puzzle && m_Puzzle->GetState()->GetGameState().Magnifier.Enable && m_MagnifierToolbar) FollowMagnifier(pos);
        if (!m_SelectOwnerId.empty()) {
            DragSelection(pos);
            return true;
        }
        if (m_Holding && !m_HeldWidgets.empty()) {
            for (const CCompositePuzzlePieceWidgetPtr& h : m_HeldWidgets) {
                const Vector<int> g = GroupToWindow(*h, h->GetPressPoint());
                h->SetOffset(h->GetOffset().X + float(pos.X - g.X), h->GetOffset().Y + float(pos.Y - g.Y));
                if (!m_PutOnRelease) {
                    const Vector<int> r = h->GetRotatePoint();
                    const float dx = float(pos.X - r.X), dy = float(pos.Y - r.Y);
                    if (dx * dx + dy * dy > m_MinimalDragDistanceSq) m_PutOnRelease = true;
                }
            }
            return true;
        }
    }
    const bool result = velm::gui::CWindow::OnMouseMove(pos, modifiers, broadcast);
    if (m_ImageToolbar) {
        // The picture toolbar stays inside the picture.
        const Vector<int> screen = SourceResolution();
        const Vector<float> size = m_ImageToolbar->GetSize();
        Vector<float> at = m_ImageToolbar->GetOffset();
        if (at.X < 0) at.X = 0;
        if (at.Y < 0) at.Y = 0;
        if (at.X + size.X > float(screen.X)) at.X = float(screen.X) - size.X;
        if (at.Y + size.Y > float(screen.Y)) at.Y = float(screen.Y) - size.Y;
        if (at != m_ImageToolbar->GetOffset()) m_ImageToolbar->SetOffset(at.X, at.Y);
    }
    return result;
}

void CGameWindow::FollowMagnifier(const Vector<int>& pos) {
    const Vector<int> screen = SourceResolution();
    const Vector<int> p = velm::misc::ClampPoint(pos, Vector<int>(0, 0), screen);
    const Vector<float> size = m_MagnifierToolbar->GetSize();
    const int hw = int(size.X * 0.5f), hh = int(size.Y * 0.5f);
    m_MagnifierToolbar->SetOffset(float(p.X - hw), float(p.Y - hh));
    velm::gui::CImageWidgetPtrT frame = velm::gui::GetChildWidget<velm::gui::CImageWidget>(m_MagnifierToolbar.get(),
                                                                                           L"magnifier_frame");
    if (!frame) return;
    const Vector<int> tl(p.X - hw, p.Y - hh);
    const Vector<int> br(int(float(p.X) + size.X * 0.5f), int(float(p.Y) + size.Y * 0.5f));
    const Vector<int> c1 = velm::misc::ClampPoint(tl, Vector<int>(0, 0), screen);
    const Vector<int> c2 = velm::misc::ClampPoint(br, Vector<int>(0, 0), screen);
    frame->SetSize(float(c2.X - c1.X), float(c2.Y - c1.Y));
    frame->SetOffset(float(c1.X - tl.X), float(c1.Y - tl.Y));
}

void CGameWindow::DragSelection(const Vector<int>& pos) {
    m_SelectEnd = pos;
    if (m_Pocket) m_SelectPocketAt = m_Pocket->GetOffset();
    ToggleSelectedWidgets();
    m_SelectedWidgets.clear();
    m_SelectRect = Rect<float>(float(std::min(pos.X, m_SelectStart.X)), float(std::min(pos.Y, m_SelectStart.Y)),
                               float(std::abs(pos.X - m_SelectStart.X)), float(std::abs(pos.Y - m_SelectStart.Y)));
    const std::vector<Rect<int> > parts = SelectionInSight();
    for (const CCompositePuzzlePieceWidgetPtr& w : m_PieceWidgets) {
        const CCompositePuzzlePiece& g = *w->GetPiece();
        if (g.GetOwnerId() != m_SelectOwnerId || w->IsDisabled()) continue;
        const Rect<float> box = GroupPolyInWindow(*w).GetBoundingRect();
        for (const Rect<int>& part : parts) {
            const Rect<float> r(float(part.X), float(part.Y), float(part.Width), float(part.Height));
            if (!box.IsIntersects(r)) continue;
            const Rect<int> local(WindowToGroup(*w, Vector<int>(part.X, part.Y)),
                                  WindowToGroup(*w, Vector<int>(part.Right(), part.Bottom())));
            if (g.IsOpaqueInRect(local.X, local.Y, local.Width, local.Height)) {
                m_SelectedWidgets.push_back(w);
                break;
            }
        }
    }
    ToggleSelectedWidgets();
}

// The rectangle takes only what the player sees in it: the pocket hides the table under it
// and shows nothing of its own outside it, and the panels over the table hide both.
std::vector<Rect<int> > CGameWindow::SelectionInSight() const {
    const Vector<int> a(int(m_SelectRect.X), int(m_SelectRect.Y));
    const Vector<int> b(int(m_SelectRect.X + m_SelectRect.Width), int(m_SelectRect.Y + m_SelectRect.Height));
    std::vector<Rect<int> > parts(1, Rect<int>(a, b));
    auto boxOf = [](const velm::gui::CWidget& w) {
        const Rect<float> r = w.GetPoly().GetBoundingRect();
        return Rect<int>(Vector<int>(int(std::floor(r.X)), int(std::floor(r.Y))),
                         Vector<int>(int(std::ceil(r.X + r.Width)), int(std::ceil(r.Y + r.Height))));
    };
    std::vector<Rect<int> > covers;
    if (m_Pocket) {
        if (m_SelectOwnerId == m_Pocket->GetId()) {
            const Rect<int> pocket = boxOf(*m_Pocket);
            parts[0] = parts[0].GetIntersection(pocket);
        } else {
            covers.push_back(boxOf(*m_Pocket));
        }
    }
    for (const velm::gui::CWidget* panel : ShownPanels()) covers.push_back(boxOf(*panel));
    for (const Rect<int>& cover : covers) {
        std::vector<Rect<int> > left;
        for (const Rect<int>& p : parts) {
            if (!p.IsIntersects(cover)) {
                left.push_back(p);
                continue;
            }
            // What lies beside the cover: the bands above and below it, then left and right of it.
            const int top = std::max(p.Y, cover.Y), bottom = std::min(p.Bottom(), cover.Bottom());
            if (cover.Y > p.Y) left.emplace_back(p.X, p.Y, p.Width, cover.Y - p.Y);
            if (cover.Bottom() < p.Bottom()) left.emplace_back(p.X, cover.Bottom(), p.Width, p.Bottom() - cover.Bottom());
            if (cover.X > p.X) left.emplace_back(p.X, top, cover.X - p.X, bottom - top);
            if (cover.Right() < p.Right()) left.emplace_back(cover.Right(), top, p.Right() - cover.Right(), bottom - top);
        }
        parts.swap(left);
    }
    return parts;
}

bool CGameWindow::EndLevelWinOnPress() {
    if (!m_LevelWinEffect) return false;
    float noReaction = 0;
    GetConstantsSettings().GetChild(L"effects").GetChild(L"level_win_effect").ReadFloat(L"no_reaction_time", noReaction);
    if (m_LevelWinEffect->GetTimer() && m_LevelWinEffect->GetTimer()->GetTime() > noReaction)
        m_LevelWinEffect->SetDead(true);
    return true;
}

bool CGameWindow::OnMouseDown(const Vector<int>& pos, MouseButtons button, int modifiers, bool broadcast) {
    return TakePress(pos, button, modifiers, broadcast, false);
}

bool CGameWindow::OnDoubleClick(const Vector<int>& pos, int modifiers, bool broadcast) {
    return TakePress(pos, LeftButton, modifiers, broadcast, true);
}

bool CGameWindow::TakePress(const Vector<int>& pos, MouseButtons button, int modifiers, bool broadcast,
                            bool doubleClick) {
    const unsigned bit = ButtonBit(button);
    // The broadcast pass of a press the hand took is the hand's too.
    const bool handsPress = broadcast ? (m_HandPresses & bit) != 0 : IsHandFull() && !GetChildWindow();
    if (!broadcast) m_HandPresses &= ~bit;
    if (EndLevelWinOnPress()) return true;
    // A press puts the magnifier away, unless it is meant for a dialog over the table.
    if (!broadcast && !GetChildWindow() && m_Puzzle && m_Puzzle->GetState()->GetGameState().Magnifier.Enable &&
        m_ToolCheckboxes.size() > 3 && m_ToolCheckboxes[3]) {
        m_ToolCheckboxes[3]->SetChecked(false, true);
        PlayTableSound(L"tools_off");
        return true;
    }
    if (!broadcast) {
        m_PressTaken = false;
        // Only a left press has the release that the lay-down keeps from putting.
        if (button == LeftButton) m_KeepHandOnRelease = false;
    }
    const bool onPocketTab = !broadcast && m_FullPocketImage && m_Pocket &&
                             m_FullPocketImage->GetPoly().Translate(m_Pocket->GetOffset()).IsContains(pos);
    if (handsPress) {
        // Nothing under the pointer takes it, whatever lies there.
        if (!broadcast) {
            m_HandPresses |= bit;
            PressWithHand(pos, button, modifiers);
        }
        if (onPocketTab) SetPocketOpen(!m_PocketOpen);
        return true;
    }
    // The second press of a double click goes where a press goes, as a double click.
    bool consumed = doubleClick ? velm::gui::CWindow::OnDoubleClick(pos, modifiers, broadcast)
                                : velm::gui::CWindow::OnMouseDown(pos, button, modifiers, broadcast);
    if (onPocketTab) {
        SetPocketOpen(!m_PocketOpen);
        consumed = true;
    } else if (!consumed && !m_PressTaken && !m_PutOnRelease && !broadcast && button == LeftButton &&
               !GetChildWindow()) {
        m_SelectedWidgets.clear();
        if (modifiers != ControlPressed) ReleaseAllWidgets();
        m_SelectStart = m_SelectEnd = pos;
        m_SelectOwnerId = IsInPocketArea(pos) ? m_Pocket->GetId() : m_id;
        m_SelectRect = Rect<float>(float(pos.X), float(pos.Y), 0, 0);
        if (m_Pocket) m_SelectPocketAt = m_Pocket->GetOffset();
        consumed = true;
    }
    return consumed;
}

// As a press on the group in front under the pointer was before: a right press turns
// the hand about the pointer, Ctrl+click on a group of the hand lays it down alone,
// any other left press puts the hand on its release.
void CGameWindow::PressWithHand(const Vector<int>& pos, MouseButtons button, int modifiers) {
    m_PressTaken = true;
    const CCompositePuzzlePieceWidgetPtr under = HeldGroupAt(pos);
    if (button == RightButton) {
        const CCompositePuzzlePieceWidgetPtr w = under ? under : m_HeldWidgets.front();
        w->SetRotatePoint(pos);
        Rotate(w);
        return;
    }
    if (button != LeftButton) return;
    if (modifiers == ControlPressed && under) {
        // Its release puts nothing, also one that a window opened by the put sends.
        m_KeepHandOnRelease = true;
        PutDownAlone(under, pos);
        return;
    }
    PlayTableSound(L"element_pickup");
    m_PutOnRelease = true;
    UpdatePocketBlink();
}

CCompositePuzzlePieceWidgetPtr CGameWindow::HeldGroupAt(const Vector<int>& pos) const {
    // The children lie front first, as the press reaches them.
    for (const velm::gui::CWidgetPtrT& c : GetChildren()) {
        CCompositePuzzlePieceWidget* w = dynamic_cast<CCompositePuzzlePieceWidget*>(c.get());
        if (!w || w->IsDead() || !IsHeld(w)) continue;
        const Vector<int> local = w->AdaptPos(pos);
        if (w->GetPiece()->HitTest(local.X, local.Y)) return CCompositePuzzlePieceWidgetPtr(w);
    }
    return nullptr;
}

bool CGameWindow::OnMouseUp(const Vector<int>& pos, MouseButtons button, int modifiers, bool broadcast) {
    // A release goes where its press went: only those of the hand's presses are the hand's.
    const unsigned bit = ButtonBit(button);
    const bool handsRelease = (m_HandPresses & bit) != 0;
    if (broadcast) m_HandPresses &= ~bit;  // the release's last pass
    if (broadcast || GetChildWindow() || button != LeftButton) {
        if (handsRelease && !GetChildWindow()) return true;
        return velm::gui::CWindow::OnMouseUp(pos, button, modifiers, broadcast);
    }
    if (!m_SelectOwnerId.empty()) {
        // What shows in the rectangle as it ends is what it selects.
        DragSelection(pos);
        m_SelectOwnerId.clear();
        return true;
    }
    // The release a window opened during a put sends: the put under way is that release's.
    if (m_PutRunning) return true;
    if (m_KeepHandOnRelease) {
        m_KeepHandOnRelease = false;
        return true;
    }
    if (!m_Holding || !handsRelease) return velm::gui::CWindow::OnMouseUp(pos, button, modifiers, broadcast);
    // A click picks up; the next click puts. A press that a modal window ended
    // puts at once: nothing may stay in the hand under it.
    if (!m_PutOnRelease && !velm::gui::IsEndingMouseCapture()) {
        m_PutOnRelease = true;
        return true;
    }
    Put(pos);
    return true;
}

void CGameWindow::Put(const Vector<int>& pos) {
    // No put runs inside another: a window its join opens sends a release meanwhile.
    if (m_PutRunning) return;
    m_PutRunning = true;
    int edgeGroups = 0;
    for (const CCompositePuzzlePieceWidgetPtr& w : m_PieceWidgets)
        if (IsEdgeGroup(*w->GetPiece())) ++edgeGroups;
    const bool edgeCheck = !m_HeldWidgets.empty() && edgeGroups != 1;
    Rect<int> pocketArea;
    WindowConstants().GetChild(L"pocket").ReadIntRect(L"play_area", pocketArea);
    const Rect<float> pocket = m_Pocket ? m_Pocket->GetPoly().GetBoundingRect() : Rect<float>(0, 0, -1, -1);
    const std::wstring pocketId = m_Pocket ? m_Pocket->GetId() : std::wstring();
    int largest = m_HeldWidgets.empty() ? 0 : 1;
    // The put groups lie down by size; those of one size in the order they were drawn in the hand.
    SortWidgets(false);
    for (const CCompositePuzzlePieceWidgetPtr& h : m_HeldWidgets) {
        // Each at its angle, its turn ended, before the hand's groups are fitted to each other.
        const velm::misc::Rect<float> box = GroupPolyInWindow(*h).GetBoundingRect();
        h->SetAngleNumber(h->GetPiece()->GetAngleNumber(), 0, int(box.X + box.Width * 0.5f),
                          int(box.Y + box.Height * 0.5f));
    }
    const std::vector<CCompositePuzzlePiecePtr> joinedInHand = JoinHandGroups();
    std::vector<std::pair<CCompositePuzzlePiecePtr, size_t> > groups;
    for (const CCompositePuzzlePieceWidgetPtr& h : m_HeldWidgets)
        groups.emplace_back(h->GetPiece(), DepthAmongSiblings(*h));
    std::vector<std::pair<size_t, CCompositePuzzlePieceWidgetPtr> > laid;
    // The joins replace and remove held widgets: the loop walks the groups held at the
    // start, each put through the widget that shows it now, and passes over a group
    // that an earlier put merged away.
    for (const std::pair<CCompositePuzzlePiecePtr, size_t>& group : groups) {
        const PieceWidgetListT::const_iterator held =
            std::find_if(m_HeldWidgets.begin(), m_HeldWidgets.end(),
                         [&group](const CCompositePuzzlePieceWidgetPtr& w) { return w->GetPiece() == group.first; });
        if (held == m_HeldWidgets.end()) continue;
        const CCompositePuzzlePieceWidgetPtr h = *held;
        const size_t depth = group.second;
        h->SetLifted(false);
        const bool onPocket = m_Pocket && IsDropOnPocket(pos, pocket);
        const bool intoPocket = onPocket && IsDropIntoPocket(pos, pocket, h->GetSize(), pocketArea);
        // Only the open pocket would hide a refused group; one let go on the closed
        // pocket's strip lies there and slides into the play area with the others.
        if (onPocket && !intoPocket && m_PocketOpen) ReturnToPickUpPlace(*h);
        const bool unionOfTheHand =
            std::find(joinedInHand.begin(), joinedInHand.end(), group.first) != joinedInHand.end();
        const UniteResult r = UniteGroups(h, intoPocket ? pocketId : m_id, unionOfTheHand);
        laid.emplace_back(depth, r.widget);
        if (r.joined) {
            largest = std::max(largest, r.pieceCount);
            if (CProfilePtr profile = GetCurrentProfile()) profile->SetTabName(L"save");
        }
    }
    std::stable_sort(laid.begin(), laid.end(),
                     [](const std::pair<size_t, CCompositePuzzlePieceWidgetPtr>& a,
                        const std::pair<size_t, CCompositePuzzlePieceWidgetPtr>& b) { return a.first > b.first; });
    for (const std::pair<size_t, CCompositePuzzlePieceWidgetPtr>& l : laid)
        if (!l.second->IsDead()) UpdateGroupLayer(*l.second);  // a group merged into a later one is gone
    for (const CCompositePuzzlePieceWidgetPtr& h : m_HeldWidgets)
        if (h->GetPiece()->GetFlags() & GroupFrameComplete) {
            ReleaseWidget(CCompositePuzzlePieceWidgetPtr(h));
            break;
        }
    std::wstring sound = ConnectionSound(largest);
    if (edgeCheck && StartBorderPulse()) sound = L"border";
    if (CheckPuzzleComplete()) sound = L"level_win";
    ArriveHeldGroups(0);
    PlayTableSound(sound);
    // A group taken by a plain click was no selection: once down, it is no longer held.
    // A tinted selection stays one.
    if (m_HeldUntinted) ReleaseAllWidgets();
    ReleaseGroupsInClosedPocket();
    m_PutOnRelease = false;
    m_Holding = false;
    m_PickUpPlaces.clear();
    m_PutRunning = false;
}

void CGameWindow::PutDownAlone(const CCompositePuzzlePieceWidgetPtr& widget, const Vector<int>& pos) {
    if (m_PutRunning) return;
    PieceWidgetListT rest = m_HeldWidgets;
    rest.remove(widget);
    const auto places = m_PickUpPlaces;
    const bool putOnRelease = m_PutOnRelease;
    m_HeldWidgets.assign(1, widget);
    Put(pos);
    ReleaseAllWidgets();
    // A carried group its join went into was laid with it: that one is out of the hand too.
    rest.remove_if([](const CCompositePuzzlePieceWidgetPtr& w) {
        if (w->IsDead()) return true;
        if (w->GetLayer() == kCarriedLayer) return false;
        w->SetLifted(false);
        return true;
    });
    if (rest.empty()) return;
    m_HeldWidgets = rest;
    m_Holding = true;
    m_PutOnRelease = putOnRelease;
    m_PickUpPlaces = places;
}

void CGameWindow::ReturnToPickUpPlace(CCompositePuzzlePieceWidget& widget) {
    for (const auto& place : m_PickUpPlaces) {
        if (place.first != widget.GetPiece()) continue;
        // By its middle: a group turned in the hand comes back turned about it.
        const Rect<float> box = GroupPolyInWindow(widget).GetBoundingRect();
        const Vector<float> shift = place.second - Vector<float>(box.X + box.Width * 0.5f, box.Y + box.Height * 0.5f);
        widget.SetOffset(widget.GetOffset().X + shift.X, widget.GetOffset().Y + shift.Y);
        return;
    }
}

} // namespace kesta
