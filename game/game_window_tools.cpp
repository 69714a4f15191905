// The game window's small duties: the table's colour, the progress text, the
// options dialog, the pocket and the border pulse, and the table tools (picture
// toolbar, ghost, magnifier, border-only mode).
#include "game/game_window.h"

#include <algorithm>

#include "game/sizing_widgets.h"
#include "game/game_services.h"
#include "game/game_settings.h"
#include "game/play_effects.h"
#include "game/play_flow.h"
#include "game/repository.h"
#include "game/time_effects.h"
#include "graphics/animated_texture.h"
#include "graphics/resource_manager.h"
#include "misc/string_table.h"
#include "sound/audio_manager.h"

namespace kesta {

using velm::core::CSettingsGroup;
using velm::graphics::Color;
using velm::gui::CImageWidget;
using velm::gui::CImageWidgetPtrT;
using velm::misc::Vector;

namespace {

// Every game_window constant in this file comes from this child of the constants settings.
const CSettingsGroup& GameWindowConstants() { return GetConstantsSettings().GetChild(L"game_window"); }

// Fade times, read at each switch.
float OptionFadeTime() {
    return GetConstantsSettings().GetChild(L"effects").GetChild(L"option_hide_puzzle").GetFloat(L"effect_time");
}

float BorderOnlyFadeTime() { return GameWindowConstants().GetChild(L"border_only").GetFloat(L"effect_time"); }

// The one scaled copy of the picture the picture toolbar shows; lives for the run.
velm::graphics::CAnimatedTexture& PictureCopy() {
    // A function-local static made on first use; each SetImageSize call replaces its single frame
    // instead of adding a new texture.
    static velm::graphics::CAnimatedTexture copy;
    return copy;
}

} // namespace

// ---------------------------------------------------------------- background, progress, options

void CGameWindow::UpdateBackground() {
    CImageWidgetPtrT background = velm::gui::GetChildWidget<CImageWidget>(this, L"background");
    CProfilePtr profile = GetCurrentProfile();
    if (background && profile) background->SetColor(profile->GetOptions().GetBackgroundColor());
}

void CGameWindow::UpdateProgressText() {
    // Nothing is shown without the label with id precent or without a puzzle.
    velm::gui::CLabelWidgetPtrT label = velm::gui::GetChildWidget<velm::gui::CLabelWidget>(this, L"precent");
    if (!label || !m_Puzzle) return;
    const CPuzzleState& state = *m_Puzzle->GetState();
    // n is the grid's cell count, columns times rows, computed in 64 bits like the percent below.
    const long long n = (long long)state.GetCut().GetColumns() * state.GetCut().GetRows();
    // left is the game state's PieceAmount; a 10-cell grid with PieceAmount 4 gives (10-4)*100/9 =
    // 66, rounded down, and PieceAmount 1 gives 100.
    const long long left = state.GetGameState().PieceAmount;
    // One piece (or none) is whole from the start.
    const long long percent = n > 1 ? (n - left) * 100 / (n - 1) : 100;
    // The table's text is data, never a format: the number goes where the first
    // "%d" stands (or after the text when there is none).
    std::wstring text = velm::misc::CStringTable::Instance()->FormatByStringsID(L"$13");
    const std::wstring number = std::to_wstring(percent);
    // Only the first %d is replaced; any later %d stays as text.
    const size_t at = text.find(L"%d");
    if (at != std::wstring::npos)
        text.replace(at, 2, number);
    else
        text += number;
    // Each %% then collapses to %; the index steps past the new % so %%%% becomes %% rather than
    // %.
    size_t percentSign = 0;
    while ((percentSign = text.find(L"%%", percentSign)) != std::wstring::npos) text.replace(percentSign++, 2, L"%");
    if (text.size() > 1023) text.resize(1023);
    label->SetText(text);
    // The label takes its preferred size and is centred across the window's width, keeping its
    // vertical offset.
    const Vector<float> preferred = label->GetPreferredSize();
    label->SetSize(preferred.X, preferred.Y);
    label->SetOffset((m_size.X - label->GetSize().X) * 0.5f, label->GetOffset().Y);
}

void CGameWindow::ShowOptions() {
    const float fade = OptionFadeTime();
    std::vector<CCompositePuzzlePieceWidgetPtr> shown;
    std::vector<velm::gui::CEffectPtrT> effects;
    for (const CCompositePuzzlePieceWidgetPtr& w : m_PieceWidgets) {
        // Groups already hidden or disabled are skipped and so are not shown again afterwards.
        if (w->GetFlags() & (FlagHidden | FlagDisabled)) continue;
        shown.push_back(w);
        // Each visible group gets both flags set after the fade time while its alpha fades to 0
        // over the same time.
        velm::gui::CEffectPtrT hide(new velm::gui::CFlagsChangeEffect(FlagHidden | FlagDisabled, true, fade, nullptr));
        velm::gui::CEffectPtrT out(new CAlphaFadeEffect(0, fade));
        w->AddEffect(hide);
        w->AddEffect(out);
        effects.push_back(hide);
        effects.push_back(out);
    }
    // Keeps a reference to this window while RunOptions runs and until the method ends.
    boost::intrusive_ptr<CGameWindow> hold(this);
    GetPlayFlow().RunOptions(1);
    // Effects still pending when RunOptions returns are marked dead, so a late flag change cannot
    // hide a group that is being shown again.
    for (const velm::gui::CEffectPtrT& e : effects) e->SetDead(true);
    for (const CCompositePuzzlePieceWidgetPtr& w : shown) {
        w->RemFlags(FlagHidden | FlagDisabled);
        w->AddEffect(new CAlphaFadeEffect(255, fade));
    }
    UpdateBackground();
}

// ---------------------------------------------------------------- pocket

void CGameWindow::SetPocketOpen(bool open) {
    m_PocketOpen = open;
    ReleaseGroupsInClosedPocket();
    // A running pocket timer is stopped and reset to 0 on each open or close; a paused one is left
    // alone.
    if (m_PocketTimer && !m_PocketTimer->IsPaused()) {
        m_PocketTimer->Pause(true);
        m_PocketTimer->SetTime(0);
    }
    if (!m_Pocket) return;
    const CSettingsGroup& pocket = GameWindowConstants().GetChild(L"pocket");
    // Opening glides the pocket to open_position from the constants, closing glides it back to
    // m_PocketHomePos, each with its own time and sound.
    if (open) {
        Vector<float> at;
        pocket.ReadFloatVector(L"open_position", at);
        m_Pocket->AddEffect(
            new velm::gui::CPositionChangeEffect(at, pocket.GetFloat(L"effect_open_time"), 0, nullptr));
        PlayTableSound(L"use_pocket");
    } else {
        m_Pocket->AddEffect(new velm::gui::CPositionChangeEffect(m_PocketHomePos,
                                                                 pocket.GetFloat(L"effect_close_time"), 0, nullptr));
        PlayTableSound(L"close_pocket");
    }
}

// look 0 means no mark, 1 the full-pocket image shown, 2 the blink timer running with the image's
// flags set; an unchanged look returns early so repeated updates do not restart the timer.
void CGameWindow::SetPocketBlinkState(int look) {
    if (look == m_PocketBlinkState) return;
    m_PocketBlinkState = look;
    if (m_PocketBlinkTimer) m_PocketBlinkTimer->SetTime(0);
    const bool hide = look != 1;
    if (m_FullPocketImage) {
        if (hide)
            m_FullPocketImage->AddFlags(FlagHidden | FlagDisabled);
        else
            m_FullPocketImage->RemFlags(FlagHidden | FlagDisabled);
    }
    if (!m_PocketBlinkTimer) return;
    // The timer runs only for look 2 and is paused otherwise, touched only when its state differs.
    const bool run = look == 2;
    if (run && m_PocketBlinkTimer->IsPaused())
        m_PocketBlinkTimer->Pause(false);
    else if (!run && !m_PocketBlinkTimer->IsPaused())
        m_PocketBlinkTimer->Pause(true);
}

void CGameWindow::UpdatePocketBlink() {
    // A hint cell with any negative coordinate counts as unset; without a puzzle both are unset.
    const CGameState* game = m_Puzzle ? &m_Puzzle->GetState()->GetGameState() : nullptr;
    const Vector<int> first = game ? game->FirstHintPiece : Vector<int>(-1, -1);
    const Vector<int> second = game ? game->SecondHintPiece : Vector<int>(-1, -1);
    const bool firstSet = first.X >= 0 && first.Y >= 0, secondSet = second.X >= 0 && second.Y >= 0;
    const bool hint = firstSet || secondSet;
    const std::wstring pocketId = m_Pocket ? m_Pocket->GetId() : std::wstring();
    // look is 1 once any group's owner id equals the pocket's id, and 2 when such a group holds a
    // hinted piece; without hints the first pocket group ends the search.
    int look = 0;
    if (m_Pocket) {
        for (const CCompositePuzzlePieceWidgetPtr& w : m_PieceWidgets) {
            const CCompositePuzzlePiecePtr group = w->GetPiece();
            if (group->GetOwnerId() != pocketId) continue;
            look = 1;
            if (!hint) break;
            if ((firstSet && group->FindPiece(first.X, first.Y)) || (secondSet && group->FindPiece(second.X, second.Y))) {
                look = 2;
                break;
            }
        }
    }
    SetPocketBlinkState(look);
}

// ---------------------------------------------------------------- border pulse

int CGameWindow::CountEdgeGroups(CCompositePuzzlePieceWidget** last) const {
    // Counts groups with a piece on the grid's outer ring; last, when given, ends on the last such
    // group in m_PieceWidgets and stays untouched when there are none.
    int count = 0;
    for (const CCompositePuzzlePieceWidgetPtr& w : m_PieceWidgets) {
        if (!IsEdgeGroup(*w->GetPiece())) continue;
        ++count;
        if (last) *last = w.get();
    }
    return count;
}

bool CGameWindow::StartBorderPulse() {
    CCompositePuzzlePieceWidget* edge = nullptr;
    // The pulse needs exactly one group touching the border, so every border piece already lies in
    // that group.
    if (CountEdgeGroups(&edge) != 1) return false;
    // Border-only mode ends before the remaining checks, so it ends even when no pulse follows.
    EndBorderOnlyMode(false);
    // No pulse when the puzzle's GetCount() is 1 or the edge group carries flag 8, GroupFinished
    // in GroupStateFlags.
    if (!m_Puzzle || m_Puzzle->GetCount() == 1 || (edge->GetPiece()->GetFlags() & 8)) return false;
    const CSettingsGroup& border = GetConstantsSettings().GetChild(L"border");
    int startAlpha = 0, endAlpha = 0;
    border.ReadInt(L"start_alpha", startAlpha);
    border.ReadInt(L"end_alpha", endAlpha);
    edge->AddEffect(new CBorderEffect(edge, border.GetFloat(L"period"), startAlpha, endAlpha,
                                      border.GetFloat(L"time"), border.GetFloat(L"time_shift")));
    return true;
}

void CGameWindow::EndBorderOnlyMode(bool onlyWhenFrameComplete) {
    // With true the mode ends only when one edge group remains; with false it always ends.
    if (onlyWhenFrameComplete && CountEdgeGroups(nullptr) != 1) return;
    // Checkbox 2 is the border-only box; it is unchecked with true as the second argument and
    // disabled, so it stays off until FlagDisabled is cleared.
    CheckboxPtrT box = m_ToolCheckboxes.size() > 2 ? m_ToolCheckboxes[2] : nullptr;
    if (!box) return;
    box->SetChecked(false, true);
    box->AddFlags(FlagDisabled);
}

// ---------------------------------------------------------------- tools

bool CGameWindow::IsEdgeGroup(const CCompositePuzzlePiece& group) const {
    if (!m_Puzzle) return false;
    const Vector<int> origin = m_Puzzle->GetGridOrigin(), size = m_Puzzle->GetGridSize();
    // With grid origin (0, 0) and size (4, 3), edge cells lie in column 0 or 3 or row 0 or 2; one
    // such piece makes the whole group an edge group.
    const int lastColumn = origin.X + size.X - 1, lastRow = origin.Y + size.Y - 1;
    for (const CPuzzlePiecePtr& p : group.GetElements())
        if (p->GetColumn() == origin.X || p->GetColumn() == lastColumn || p->GetRow() == origin.Y ||
            p->GetRow() == lastRow)
            return true;
    return false;
}

void CGameWindow::SetImageSize(int size) {
    // A saved size out of range must not pick a button that is not there.
    size = std::min(3, std::max(1, size));
    // All size buttons are enabled, then the current size's button is disabled; the index check
    // covers a list of fewer than three buttons.
    for (const velm::gui::CButtonWidgetPtrT& b : m_ImageSizeButtons)
        if (b) b->DisableButton(false);
    if (size_t(size - 1) < m_ImageSizeButtons.size() && m_ImageSizeButtons[size - 1])
        m_ImageSizeButtons[size - 1]->DisableButton(true);
    if (m_Puzzle) m_Puzzle->GetState()->GetGameState().ImageTool.Size = size;
    if (!m_ImageToolbar || !m_Puzzle) return;
    CImageWidgetPtrT image = velm::gui::GetChildWidget<CImageWidget>(m_ImageToolbar.get(), L"image");
    velm::core::CResourceManager* resources = GetResourceManager();
    if (!image || !resources) return;
    const velm::graphics::CAnimatedTexture* picture = resources->GetTexture(m_Puzzle->GetState()->GetImageId());
    velm::graphics::CSurface* source =
        picture && !picture->Frames.empty() ? picture->Frames[0].Texture.GetTileSurface(0) : nullptr;
    const float coefficient = GameWindowConstants().GetChild(L"image").GetFloat(L"size_coefficient");
    // The copy is the picture scaled by size_coefficient times size: 800 by 600 with coefficient
    // 0.1 at size 2 gives 160 by 120, truncated to int.
    const int width = picture ? int(float(picture->Width) * coefficient * float(size)) : 0;
    const int height = picture ? int(coefficient * float(size) * float(picture->Height)) : 0;
    // Without a picture or a coefficient there is no copy to make: the toolbar keeps its image.
    if (!source || width < 1 || height < 1) return;
    velm::graphics::CSurface* copy = resources->CreateSurfaceCopy(*source, unsigned(width), unsigned(height));
    if (!copy) return;
    // The single static texture gets one frame holding one tile that covers the copy, with
    // duration 0 and a one-entry frame map.
    velm::graphics::CAnimatedTexture& texture = PictureCopy();
    velm::graphics::CAnimatedTexture::CFrame frame;
    frame.Texture = velm::graphics::CTexture(std::vector<velm::graphics::CTexture::CTile>{
        velm::graphics::CTexture::CTile(copy, 0, 0, width, height, 0, 0)});
    frame.Duration = 0;
    texture.Frames.assign(1, frame);
    texture.FrameMap.assign(1, 0);
    texture.Width = width;
    texture.Height = height;
    image->SetImage(velm::graphics::CImage(&texture));
    resources->CollectUnusedResources();
    image->SetSize(float(width), float(height));
    // The image's offset serves as the margin on both sides, so the toolbar is the copy plus twice
    // that offset on each axis.
    const Vector<float>& margin = image->GetOffset();
    m_ImageToolbar->SetSize(2 * margin.X + float(width), 2 * margin.Y + float(height));
    m_ImageToolbar->UpdateLayout();
}

void CGameWindow::ShowImageToolbar(bool show) {
    if (m_ImageToolbar) {
        if (show)
            m_ImageToolbar->RemFlags(FlagHidden | FlagDisabled);
        else
            m_ImageToolbar->AddFlags(FlagHidden | FlagDisabled);
    }
    // The enable flag is saved and SetImageSize rebuilds the copy from the saved size, clamped to
    // 1..3.
    if (m_Puzzle) {
        m_Puzzle->GetState()->GetGameState().ImageTool.Enable = show;
        SetImageSize(m_Puzzle->GetState()->GetGameState().ImageTool.Size);
    }
    // Checkbox 0 follows show with false as the second argument, unlike close_image, which passes
    // true.
    if (m_ToolCheckboxes.size() > 0 && m_ToolCheckboxes[0]) m_ToolCheckboxes[0]->SetChecked(show, false);
}

void CGameWindow::UpdateGhost(bool checked) {
    CheckboxPtrT box = m_ToolCheckboxes.size() > 1 ? m_ToolCheckboxes[1] : nullptr;
    // With a box, its own state decides the ghost's visibility and the saved Ghost flag; checked
    // decides only when there is no box, and the box is then set to checked.
    const bool boxChecked = box ? box->IsChecked() : checked;
    if (m_Ghost) {
        if (boxChecked)
            m_Ghost->RemFlags(FlagHidden);
        else
            m_Ghost->AddFlags(FlagHidden);
    }
    if (m_Puzzle) m_Puzzle->GetState()->GetGameState().Ghost = boxChecked;
    if (box) box->SetChecked(checked, false);
}

void CGameWindow::ShowMagnifier(bool show) {
    if (velm::gui::CToolbarWidgetPtrT magnifier =
            velm::gui::GetChildWidget<velm::gui::CToolbarWidget>(this, L"magnifier_toolbar")) {
        if (show)
            magnifier->RemFlags(FlagHidden | FlagDisabled);
        else
            magnifier->AddFlags(FlagHidden | FlagDisabled);
    }
    if (m_Puzzle) m_Puzzle->GetState()->GetGameState().Magnifier.Enable = show;
    if (m_ToolCheckboxes.size() > 3 && m_ToolCheckboxes[3]) m_ToolCheckboxes[3]->SetChecked(show, false);
}

void CGameWindow::SetBorderOnly(bool checked) {
    CheckboxPtrT box = m_ToolCheckboxes.size() > 2 ? m_ToolCheckboxes[2] : nullptr;
    const bool on = box ? box->IsChecked() : checked;
    const float fade = BorderOnlyFadeTime();
    // Inner held groups are gathered into a separate list first, as putting one down may change
    // m_HeldWidgets; each is put down at its press point, in window coordinates, only while the
    // hand is still full and it is still held.
    if (on && IsHandFull()) {
        // A group leaves the hand only by lying down: an inner group in it is laid where
        // it is carried before it fades.
        PieceWidgetListT inner;
        for (const CCompositePuzzlePieceWidgetPtr& h : m_HeldWidgets)
            if (!IsEdgeGroup(*h->GetPiece())) inner.push_back(h);
        for (const CCompositePuzzlePieceWidgetPtr& w : inner)
            if (IsHandFull() && IsHeld(w.get())) PutDownAlone(w, GroupToWindow(*w, w->GetPressPoint()));
    }
    // Only groups with no piece on the grid's border are hidden or shown; edge groups are
    // untouched.
    for (const CCompositePuzzlePieceWidgetPtr& w : m_PieceWidgets) {
        if (IsEdgeGroup(*w->GetPiece())) continue;
        // Pending fades and glides end first so the new fade is the only one acting.
        EndFades(*w);
        if (on) {
            // Out of play from the click: it fades out of the held set, the tint and the
            // pointer's reach, and no press, rectangle or join takes it meanwhile.
            ReleaseWidget(w);
            w->AddFlags(FlagDisabled);
            // A hovered group loses its hover and the window forgets it, so the hover never points
            // at a group out of play.
            if (m_OveredWidget == w) {
                w->SetOvered(false);
                m_OveredWidget.reset();
            }
            // The hidden flag follows after the fade time while alpha falls to 0; FlagDisabled was
            // set at once above.
            w->AddEffect(new velm::gui::CFlagsChangeEffect(FlagHidden, true, fade, nullptr));
            w->AddEffect(new CAlphaFadeEffect(0, fade));
        } else {
            FadeIn(*w, fade);
        }
    }
    if (m_Puzzle) m_Puzzle->GetState()->GetGameState().BorderOnly = on;
    if (box) box->SetChecked(checked, false);
}

void CGameWindow::EndFades(CCompositePuzzlePieceWidget& widget) {
    // A fade still pending would hide or show the group after what comes now: only
    // the latest may act.
    for (const velm::gui::CEffectPtrT& e : widget.GetEffectList()) {
        // Only flag-change and colour-change effects are ended; other effects on the widget keep
        // running.
        if (dynamic_cast<velm::gui::CFlagsChangeEffect*>(e.get()) || dynamic_cast<velm::gui::CColorChangeEffect*>(e.get()))
            e->SetDead(true);
    }
    // A group fading out lies where its glide was taking it, hidden or shown again.
    widget.EndMoves(true);
}

void CGameWindow::FadeIn(CCompositePuzzlePieceWidget& widget, float time) {
    widget.RemFlags(FlagHidden | FlagDisabled);
    widget.AddEffect(new CAlphaFadeEffect(255, time));
}

// Puts one group back in play with the border-only fade time after ending any fade or glide on it.
void CGameWindow::BringIntoPlay(CCompositePuzzlePieceWidget& widget) {
    EndFades(widget);
    FadeIn(widget, BorderOnlyFadeTime());
}

bool CGameWindow::OnToolAction(const std::wstring& action, velm::gui::CWidget* sender) {
    if (!sender) return false;
    // Tool checkboxes are matched by id: 0 the picture toolbar, 1 the ghost, 2 border-only, 3 the
    // magnifier.
    const std::wstring& id = sender->GetId();
    auto is = [&](size_t i) { return m_ToolCheckboxes.size() > i && m_ToolCheckboxes[i] && m_ToolCheckboxes[i]->GetId() == id; };
    if (action == L"check_changed") {
        CCheckboxWidget* box = dynamic_cast<CCheckboxWidget*>(sender);
        if (!box) return false;
        const bool on = box->IsChecked();
        bool tool = false;
        if (is(3)) ShowMagnifier(on), tool = true;
        if (is(0)) ShowImageToolbar(on), tool = true;
        if (is(1)) UpdateGhost(on), tool = true;
        if (is(2)) SetBorderOnly(on), tool = true;
        return tool;
    }
    if (action != L"pressed") return false;
    bool tool = false;
    // close_image unchecks checkbox 0 with true as the second argument; the size buttons are still
    // matched afterwards.
    if (id == L"close_image" && !m_ToolCheckboxes.empty() && m_ToolCheckboxes[0]) {
        m_ToolCheckboxes[0]->SetChecked(false, true);
        tool = true;
    }
    // Button i sets size i + 1, so the first button is size 1.
    for (size_t i = 0; i < m_ImageSizeButtons.size(); ++i) {
        if (m_ImageSizeButtons[i] && m_ImageSizeButtons[i]->GetId() == id) {
            SetImageSize(int(i) + 1);
            return true;
        }
    }
    return tool;
}

} // namespace kesta
