// The game window's frame: the fly-in, the end of the level win, the play time,
// the pocket's hover and blink, queued arrivals; drawn with the selection
// rectangle, the magnifier and the play time over the table.
#include "game/game_window.h"

#include "game/game_services.h"
#include "game/game_settings.h"
#include "game/play_effects.h"
#include "game/play_flow.h"
#include "graphics/renderer.h"
#include "graphics/resource_manager.h"
#include "misc/xml_writer.h"

namespace kesta {

using velm::core::CSettingsGroup;
using velm::graphics::Color;
using velm::graphics::CRenderer;
using velm::misc::Vector;

// Collects the pocket's open and close times, the blink time and the selection's image and colour
// from the constants' "game_window" group into a local and copies it over the member as a whole;
// DoUpdate, UpdatePocketBlinking and DrawSelection read only this copy, never the settings
// themselves.
void CGameWindow::ReadFrameSettings() {
    FrameSettings s;
    const CSettingsGroup& window = GetConstantsSettings().GetChild(L"game_window");
    s.OverOpenTime = window.GetChild(L"pocket").GetFloat(L"over_open_time");
    s.NotOverCloseTime = window.GetChild(L"pocket").GetFloat(L"not_over_close_time");
    const CSettingsGroup& effects = window.GetChild(L"effects");
    s.BlinkTime = effects.GetChild(L"pocket_blink").GetFloat(L"time");
    s.SelectImageId = effects.GetChild(L"select").GetString(L"select_area_image_id");
    effects.GetChild(L"select").ReadColor(L"select_area_color", s.SelectColor);
    m_frameSettings = s;
}

void CGameWindow::DoUpdate() {
    velm::gui::CWindow::DoUpdate();
    bool busy = false;
    // The fly-in moves only while this window is on top, so a dialog over the table freezes it.
    // The local copy keeps the arrival alive through its own Update. The member is dropped only if
    // it still holds that same arrival and the arrival has finished; one that was replaced or
    // reset meanwhile is left alone.
    if (m_StartArrival && GetTopmostWindow() == this) {
        busy = true;
        const std::shared_ptr<CStartLevelArrival> arrival = m_StartArrival;
        arrival->Update();
        if (m_StartArrival == arrival && arrival->IsFinished()) m_StartArrival.reset();
    }
    if (m_LevelWinEffect) {
        busy = true;
        // The effect is dropped before the statistics window opens, so later frames do not show it
        // twice. The hold keeps this window alive while the play flow may swap the main window. A
        // nonzero answer clears the puzzle and forgets its save file before the table is cut
        // again.
        if (m_LevelWinEffect->IsDead()) {
            m_LevelWinEffect.reset();
            boost::intrusive_ptr<CGameWindow> hold(this);
            const int replay = ShowStatisticWindow(this, L"game_statistics", m_Puzzle ? m_Puzzle->GetState() : nullptr);
            bool replayed = false;
            if (replay != 0 && m_Puzzle) {
                m_Puzzle->Clear();
                m_Puzzle->GetState()->SetSaveFileName(std::wstring());
                replayed = GetPlayFlow().StartPuzzle(m_Puzzle);
            }
            // A replay that made no table (its cut failed) would leave the player on a cleared one.
            if (!replayed) GetPlayFlow().OpenMainMenu();
        }
    }
    if (m_PlayTimer) {
        // Play time stands still while the fly-in or the level win runs or a child window is open.
        // The puzzle's state copies the timer's reading every frame, so the layout written later
        // has the current time.
        const bool stand = busy || GetChildWindow();
        if (stand && !m_PlayTimer->IsPaused())
            m_PlayTimer->Pause(true);
        else if (!stand && m_PlayTimer->IsPaused())
            m_PlayTimer->Pause(false);
        if (m_Puzzle) m_Puzzle->GetState()->GetGameState().PlayTime = m_PlayTimer->GetTime();
    }
    const FrameSettings& settings = m_frameSettings;
    // A running pocket timer flips the pocket once it reaches the threshold for its current state:
    // closed opens after OverOpenTime, open closes after NotOverCloseTime.
    if (m_PocketTimer && !m_PocketTimer->IsPaused()) {
        if (!m_PocketOpen && m_PocketTimer->GetTime() >= settings.OverOpenTime)
            SetPocketOpen(true);
        else if (m_PocketOpen && m_PocketTimer->GetTime() >= settings.NotOverCloseTime)
            SetPocketOpen(false);
    }
    velm::core::CTimeManager* time = GetTimeManager();
    // Zero means nothing is queued. Otherwise the time is a time-manager reading. ArriveGroups
    // works on a copy of the list, and the queue is emptied after it.
    if (m_GroupsArriveTime != 0 && time && m_GroupsArriveTime < time->GetTime()) {
        m_GroupsArriveTime = 0;
        const PieceWidgetListT arriving = m_GroupsArriveList;
        ArriveGroups(arriving);
        m_GroupsArriveList.clear();
    }
    // Only state 2 (blinking) animates; the empty and full looks are set once by
    // SetPocketBlinkState.
    if (m_PocketBlinkState == 2) UpdatePocketBlinking();
    // The pocket opening or closing under a rectangle held still shows or hides what it may select.
    if (!m_SelectOwnerId.empty() && m_Pocket && m_Pocket->GetOffset() != m_SelectPocketAt) DragSelection(m_SelectEnd);
    UpdateLayout();
}

void CGameWindow::UpdatePocketBlinking() {
    if (!m_PocketBlinkTimer) return;
    // One blink cycle lasts twice BlinkTime: hidden and disabled for the first half, shown for the
    // second. With a blink time of 300, a reading of 700 wraps to 100 (n = 1), and the next frame
    // hides the image again.
    const float half = m_frameSettings.BlinkTime;
    if (m_PocketBlinkTimer->IsPaused()) m_PocketBlinkTimer->Pause(false);
    // Without a blink time the image stays shown.
    if (half <= 0) {
        if (m_FullPocketImage) m_FullPocketImage->RemFlags(FlagHidden | FlagDisabled);
        return;
    }
    const float t = m_PocketBlinkTimer->GetTime();
    if (t < half) {
        if (m_FullPocketImage) m_FullPocketImage->AddFlags(FlagHidden | FlagDisabled);
    } else if (t < 2 * half) {
        if (m_FullPocketImage) m_FullPocketImage->RemFlags(FlagHidden | FlagDisabled);
    } else {
        const int n = int(t / (2 * half));
        m_PocketBlinkTimer->SetTime(t - float(n) * 2 * half);
    }
}

void CGameWindow::DoDraw(CRenderer& renderer) {
    // Hidden first so the table pass, including the magnified one, does not draw the toolbar among
    // the children. DrawMagnifier shows it again only after it has drawn the magnified table. With
    // the magnifier off, the toolbar stays hidden.
    if (m_MagnifierToolbar) m_MagnifierToolbar->AddFlags(FlagHidden);
    velm::gui::CWindow::DoDraw(renderer);
}

// The overlays come after the children but before a dialog open over the
// window, which the base draws after this.
void CGameWindow::DrawChildren(CRenderer& renderer) {
    DrawTable(renderer);
    if (!m_SelectOwnerId.empty()) DrawSelection(renderer);
    if (m_Puzzle && m_Puzzle->GetState()->GetGameState().Magnifier.Enable) DrawMagnifier(renderer);
    if (GetGameSettings().GetValue(L"game_time_show") == L"true") DrawPlayTime(renderer);
}

void CGameWindow::DrawTable(CRenderer& renderer) {
    if (!m_tableCacheOn) {
        velm::gui::CWindow::DrawChildren(renderer);
        return;
    }
    // Made on the first frame the copy is on.
    if (!m_tableCache) m_tableCache.reset(new CTableCache);
    m_tableCache->DrawChildren(renderer, *this);
}

// The copy compares with what it kept, so it needs no reset when it comes back on.
void CGameWindow::SetTableCacheEnabled(bool enabled) { m_tableCacheOn = enabled; }

void CGameWindow::DrawSelection(CRenderer& renderer) {
    const FrameSettings& settings = m_frameSettings;
    // A texture at least as large as the rectangle's width and height is stretched over it; a
    // smaller rectangle gets a flat fill in SelectColor. For example, a 32×32 texture with a 20×50
    // rectangle gives the fill. Without a texture the size counts as 0×0, so the image is always
    // used.
    if (!m_selectAreaImage) m_selectAreaImage = new velm::gui::CImageWidget(settings.SelectImageId, L"", 0, 0);
    const velm::gui::CImageWidget& image = *m_selectAreaImage;
    const Vector<int> texture =
        image.GetImage().GetTexture() ? image.GetImage().GetTextureSize() : Vector<int>(0, 0);
    const velm::misc::Rect<float>& r = m_SelectRect;
    if (r.Width >= float(texture.X) && r.Height >= float(texture.Y)) {
        m_selectAreaImage->SetOffset(r.X, r.Y);
        m_selectAreaImage->SetSize(r.Width, r.Height);
        m_selectAreaImage->Render(renderer);
    } else {
        velm::misc::Poly<4> quad;
        quad.Points[0] = Vector<float>(r.X, r.Y);
        quad.Points[1] = Vector<float>(r.X + r.Width, r.Y);
        quad.Points[2] = Vector<float>(r.X + r.Width, r.Y + r.Height);
        quad.Points[3] = Vector<float>(r.X, r.Y + r.Height);
        renderer.RenderFilledPoly4(quad, settings.SelectColor);
    }
}

void CGameWindow::DrawMagnifier(CRenderer& renderer) {
    if (!m_MagnifierToolbar) return;
    renderer.PushState();
    renderer.SetClipPoly(m_MagnifierToolbar->GetPoly());
    const Vector<float>& at = m_MagnifierToolbar->GetOffset();
    const Vector<float>& size = m_MagnifierToolbar->GetSize();
    // The table is scaled by the magnifier's size about the toolbar's centre, which stays fixed.
    // With the centre at (400,300) and size 2, the table point (410,300) is drawn at (420,300).
    // Drawing is clipped to the toolbar's outline, and the toolbar itself is drawn unclipped after
    // PopState.
    const float cx = at.X + size.X * 0.5f, cy = at.Y + size.Y * 0.5f;
    const float s = float(m_Puzzle->GetState()->GetGameState().Magnifier.Size);
    renderer.ApplyMatrix(velm::misc::MatrixTranslation(cx, cy));
    renderer.ApplyMatrix(velm::misc::MatrixScale(s, s));
    renderer.ApplyMatrix(velm::misc::MatrixTranslation(-cx, -cy));
    DrawTable(renderer);
    renderer.PopState();
    m_MagnifierToolbar->RemFlags(FlagHidden);
    m_MagnifierToolbar->Render(renderer);
}

void CGameWindow::DrawPlayTime(CRenderer& renderer) {
    // Looked up as drawn: a font kept from an earlier resource manager may be gone.
    velm::core::CResourceManager* resources = GetResourceManager();
    const velm::graphics::CFont* font = resources ? resources->GetFont(L"regular_font") : nullptr;
    if (!font || !m_Puzzle) return;
    const std::string number = velm::misc::ValueToString(m_Puzzle->GetState()->GetGameState().PlayTime);
    const std::wstring text = L"time:" + std::wstring(number.begin(), number.end());
    // Drawn at the left edge, four font heights down from the top, in white.
    renderer.RenderString(font, text, 0, 4 * float(font->PixHeight), -1, -1, 1.0f, Color(255, 255, 255, 255),
                          Color(0, 0, 0, 0));
}

} // namespace kesta
