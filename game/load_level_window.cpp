/*
 * Cuts a puzzle's picture into pieces over many frames inside a modal window. The constructor
 * finds the picture's first tile surface, takes a use on it and builds the curve builder and the
 * piece cutter from the puzzle state's cut. A missing picture is only noted in m_missing and
 * reported on the first update. Each DoUpdate takes the cutter's pieces for one frame's time,
 * wraps each in a group of its own, adds it to the puzzle and moves the bar. Finish, Fail and
 * Abandon all set m_finished, after which updates do nothing; Fail and Abandon also drop the
 * cutter and clear the puzzle's pieces.
 */
#include "game/load_level_window.h"

#include <cmath>

#include "game/game_services.h"
#include "game/game_settings.h"
#include "graphics/image.h"
#include "gui/button_widget.h"
#include "gui/label_widget.h"

namespace kesta {

using velm::core::CSettingsGroup;

const wchar_t* const CLoadLevelWindow::kFailureText = L"The picture could not be cut into pieces.";

namespace {

// The first tile surface of the picture with that id, its pixels restored; null without one.
velm::graphics::CSurface* PictureSurface(const std::wstring& imageId) {
    velm::graphics::CImage image(imageId);
    const velm::graphics::CAnimatedTexture* animated = image.GetTexture();
    // Only frame 0 of the texture and tile 0 of that frame are used; a null at any step of the
    // chain gives null.
    const velm::graphics::CTexture* texture = animated ? animated->GetTexture(0) : nullptr;
    velm::graphics::CSurface* surface = texture ? texture->GetTileSurface(0) : nullptr;
    if (surface) surface->GetDirectDrawSurface();  // a picture loaded on demand comes back
    return surface;
}

} // namespace

CLoadLevelWindow::CLoadLevelWindow(const CPuzzlePtr& puzzle) : m_Puzzle(puzzle) {
    // Without a puzzle or its state nothing is set up and m_missing stays empty, so the first
    // DoUpdate takes the Finish path: the run ends with 0 and IsCut is true with no piece added.
    if (!m_Puzzle || !m_Puzzle->GetState()) return;
    CPuzzleState& state = *m_Puzzle->GetState();
    m_Picture = PictureSurface(state.GetImageId());
    // A zero-sized surface counts as missing. The pointer is cleared before any use is taken, so
    // the destructor gives none back.
    if (!m_Picture || m_Picture->GetWidth() <= 0 || m_Picture->GetHeight() <= 0) {
        m_missing = L"the picture \"" + state.GetImageId() + L"\" is missing";
        m_Picture = nullptr;
        return;
    }
    // Given back in the destructor, only while m_Picture is still set.
    m_Picture->AddUse();
    const int w = m_Picture->GetWidth(), h = m_Picture->GetHeight();
    // The builder generates the grid (counts, tab bits, node jitter) from the cut's seed.
    m_CurveBuilder.reset(new CPuzzleCurveBuilder(&state.GetCut(), w, h));
    const int columns = state.GetCut().GetColumns(), rows = state.GetCut().GetRows();
    // With no cells no cutter is made, so the first update finishes the window with an empty
    // puzzle and both counts left at 0.
    if (columns <= 0 || rows <= 0) return;
    m_ColumnCount = unsigned(columns);
    m_RowCount = unsigned(rows);
    // Cell size comes from integer division: a 1000x600 picture in 10 columns and 6 rows gives
    // 100x100 cells. A null size class hands the cutter the shared empty group instead.
    m_SizeClass = ChooseSizeClass(GetConstantsSettings().GetChild(L"draw"), unsigned(w) / m_ColumnCount,
                                  unsigned(h) / m_RowCount);
    m_Cutter.reset(new CPieceCutter(m_SizeClass ? *m_SizeClass : CSettingsGroup::GetEmpty(), m_Picture,
                                    m_CurveBuilder.get(), columns, rows, state.GetCut().IsRotate()));
}

CLoadLevelWindow::~CLoadLevelWindow() {
    // The cutter reads the picture and the curves: it goes first.
    m_Cutter.reset();
    // The curve builder goes before the picture's use is given back, keeping the reverse of the
    // constructor's order.
    m_CurveBuilder.reset();
    if (m_Picture) m_Picture->RemoveUse();
}

const CSettingsGroup* CLoadLevelWindow::ChooseSizeClass(const CSettingsGroup& draw, unsigned cellWidth,
                                                        unsigned cellHeight) {
    // Example: a 120x80 cell gives 120, matched by a child with min 100 and max 150. Children are
    // tried in order, and the first match wins.
    const long long size = cellHeight > cellWidth ? cellHeight : cellWidth;
    for (const CSettingsGroup* c = draw.GetFirstChildRef(); c; c = c->GetNextSiblingRef()) {
        int min = 0, max = 0;
        // A missing or empty "min" or "max" stays 0, so a child without "max" holds only a
        // zero-sized cell.
        if (!c->GetValue(L"min").empty()) c->ReadInt(L"min", min);
        if (!c->GetValue(L"max").empty()) c->ReadInt(L"max", max);
        if (min <= size && size <= max) return c;
    }
    return nullptr;
}

void CLoadLevelWindow::Load(const CSettingsGroup& element, const CSettingsGroup& templates) {
    velm::gui::CWindow::Load(element, templates);
    // May be null; every later use of the bar checks it.
    m_ProgressBar = velm::gui::GetChildWidget<velm::gui::CProgressBarWidget>(this, L"progress");
    // Kept hidden and disabled until Fail shows it.
    if (auto ok = velm::gui::GetChildWidget<velm::gui::CButtonWidget>(this, L"ok"))
        ok->AddFlags(FlagHidden | FlagDisabled);
}

void CLoadLevelWindow::DoUpdate() {
    if (m_finished) return;
    // Fail runs here rather than in the constructor because it looks up the "ok" and "message"
    // children, which exist only after Load.
    if (!m_missing.empty()) {
        Fail(m_missing);
        return;
    }
    if (!m_Cutter) {
        Finish();
        return;
    }
    std::vector<boost::intrusive_ptr<CPuzzlePiece>> pieces;
    // The cutter returns only the pieces of this call, and more is false once no cell is left.
    const bool more = m_Cutter->Cut(kFrameBudgetMs, pieces);
    for (size_t i = 0; i < pieces.size(); ++i) {
        const boost::intrusive_ptr<CPuzzlePiece>& piece = pieces[i];
        if (!piece) {
            // Logged by the cutter; a puzzle with a hole could never be finished.
            const int cell = m_Cutter->GetCutCount() - int(pieces.size()) + int(i);
            Fail(L"cell (" + std::to_wstring(cell % int(m_ColumnCount)) + L", " +
                 std::to_wstring(cell / int(m_ColumnCount)) + L") gives no piece");
            return;
        }
        CCompositePuzzlePiecePtr group(new CCompositePuzzlePiece());
        group->Add(piece);
        m_Puzzle->Add(group);
    }
    const unsigned total = m_ColumnCount * m_RowCount;
    // The guard keeps a zero total out of the division; 30 of 48 cells cut shows 0.625.
    if (m_ProgressBar && total) m_ProgressBar->SetValue(float(m_Cutter->GetCutCount()) / float(total));
    // Finishes only after this frame's pieces are in the puzzle.
    if (!more) Finish();
}

void CLoadLevelWindow::Finish() {
    m_finished = m_cut = true;
    EndModal(0);
}

void CLoadLevelWindow::Abandon() {
    // After any end, Abandon does nothing, so a completed cut keeps its pieces.
    if (m_finished) return;
    m_finished = true;
    DropPieces();
}

void CLoadLevelWindow::DropPieces() {
    m_Cutter.reset();  // its sheets go with the pieces
    if (m_Puzzle) m_Puzzle->CCompositeContainer::Clear();  // not a play of the puzzle: its date stays
}

void CLoadLevelWindow::Fail(const std::wstring& why) {
    m_finished = m_failed = true;
    // The image id is only for the log; it is empty without a puzzle state.
    const std::wstring picture = m_Puzzle && m_Puzzle->GetState() ? m_Puzzle->GetState()->GetImageId() : std::wstring();
    GetGameLog().LogFormat(velm::core::CLogClient::Error, L"Cannot cut the picture \"%ls\": %ls", picture.c_str(),
                           why.c_str());
    DropPieces();
    auto ok = velm::gui::GetChildWidget<velm::gui::CButtonWidget>(this, L"ok");
    if (!ok) {
        EndModal(kFailedResult);  // nothing to show the message with: the log has it
        return;
    }
    if (auto message = velm::gui::GetChildWidget<velm::gui::CLabelWidget>(this, L"message")) message->SetText(kFailureText);
    // Without a bar, the button stays where the layout put it.
    if (m_ProgressBar) {
        // The button takes the bar's place.
        m_ProgressBar->AddFlags(FlagHidden);
        // The button is centred on the bar. A bar at (100, 400) sized 200x20 has its centre at
        // (200, 410), so an 80x30 button goes to (160, 395).
        const velm::misc::Vector<float> at = m_ProgressBar->GetOffset() + m_ProgressBar->GetSize() * 0.5f;
        ok->SetOffset(std::round(at.X - ok->GetSize().X / 2), std::round(at.Y - ok->GetSize().Y / 2));
    }
    ok->RemFlags(FlagHidden | FlagDisabled);
}

void CLoadLevelWindow::OnChildAction(const std::wstring& action, velm::gui::CWidget* sender) {
    // The button ends the run only after a failure; any other action goes to the base window.
    if (m_failed && action == L"pressed" && sender && sender->GetId() == L"ok") {
        EndModal(kFailedResult);
        return;
    }
    velm::gui::CWindow::OnChildAction(action, sender);
}

bool CLoadLevelWindow::OnKeyDown(int key, int modifiers, int keyData, bool broadcast) {
    // Broadcast keys are left alone. Enter or Escape end a failed run and are consumed by
    // returning true.
    if (m_failed && !broadcast && (key == VK_RETURN || key == VK_ESCAPE)) {
        EndModal(kFailedResult);
        return true;
    }
    return velm::gui::CWindow::OnKeyDown(key, modifiers, keyData, broadcast);
}

} // namespace kesta
