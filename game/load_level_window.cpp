#include "game/load_level_window.h"

#include "game/game_services.h"
#include "game/game_settings.h"
#include "graphics/image.h"

namespace kesta {

using velm::core::CSettingsGroup;

namespace {

// The first tile surface of the picture with that id, its pixels restored; null without one.
velm::graphics::CSurface* PictureSurface(const std::wstring& imageId) {
    velm::graphics::CImage image(imageId);
    const velm::graphics::CAnimatedTexture* animated = image.GetTexture();
    const velm::graphics::CTexture* texture = animated ? animated->GetTexture(0) : nullptr;
    velm::graphics::CSurface* surface = texture ? texture->GetTileSurface(0) : nullptr;
    if (surface) surface->GetDirectDrawSurface();  // a picture loaded on demand comes back
    return surface;
}

} // namespace

CLoadLevelWindow::CLoadLevelWindow(const CPuzzlePtr& puzzle) : m_Puzzle(puzzle) {
    if (!m_Puzzle || !m_Puzzle->GetState()) return;
    CPuzzleState& state = *m_Puzzle->GetState();
    m_Picture = PictureSurface(state.GetImageId());
    if (!m_Picture || m_Picture->GetWidth() <= 0 || m_Picture->GetHeight() <= 0) {
        GetGameLog().LogFormat(velm::core::CLogClient::Warning, L"Puzzle picture \"%ls\" is missing: nothing to cut",
                               state.GetImageId().c_str());
        m_Picture = nullptr;
        return;
    }
    m_Picture->AddUse();
    const int w = m_Picture->GetWidth(), h = m_Picture->GetHeight();
    // The builder generates the grid (counts, tab bits, node jitter) from the cut's seed.
    m_CurveBuilder.reset(new CPuzzleCurveBuilder(&state.GetCut(), w, h));
    const int columns = state.GetCut().GetColumns(), rows = state.GetCut().GetRows();
    if (columns <= 0 || rows <= 0) return;
    m_ColumnCount = unsigned(columns);
    m_RowCount = unsigned(rows);
    m_SizeClass = ChooseSizeClass(GetConstantsSettings().GetChild(L"draw"), unsigned(w) / m_ColumnCount,
                                  unsigned(h) / m_RowCount);
    m_Cutter.reset(new CPieceCutter(m_SizeClass ? *m_SizeClass : CSettingsGroup::GetEmpty(), m_Picture,
                                    m_CurveBuilder.get(), columns, rows));
}

CLoadLevelWindow::~CLoadLevelWindow() {
    // The cutter reads the picture and the curves: it goes first.
    m_Cutter.reset();
    m_CurveBuilder.reset();
    if (m_Picture) m_Picture->RemoveUse();
}

const CSettingsGroup* CLoadLevelWindow::ChooseSizeClass(const CSettingsGroup& draw, unsigned cellWidth,
                                                        unsigned cellHeight) {
    const long long size = cellHeight > cellWidth ? cellHeight : cellWidth;
    for (const CSettingsGroup* c = draw.GetFirstChildRef(); c; c = c->GetNextSiblingRef()) {
        int min = 0, max = 0;
        if (!c->GetValue(L"min").empty()) c->ReadInt(L"min", min);
        if (!c->GetValue(L"max").empty()) c->ReadInt(L"max", max);
        if (min <= size && size <= max) return c;
    }
    return nullptr;
}

void CLoadLevelWindow::Load(const CSettingsGroup& element, const CSettingsGroup& templates) {
    velm::gui::CWindow::Load(element, templates);
    m_ProgressBar = velm::gui::GetChildWidget<velm::gui::CProgressBarWidget>(this, L"progress");
}

void CLoadLevelWindow::DoUpdate() {
    if (m_finished) return;
    if (!m_Cutter) {
        Finish();
        return;
    }
    std::vector<boost::intrusive_ptr<CPuzzlePiece>> pieces;
    const bool more = m_Cutter->Cut(kFrameBudgetMs, pieces);
    for (const auto& piece : pieces) {
        if (!piece) continue;  // a cell without pixels (logged by the cutter)
        CCompositePuzzlePiecePtr group(new CCompositePuzzlePiece());
        group->Add(piece);
        m_Puzzle->Add(group);
    }
    const unsigned total = m_ColumnCount * m_RowCount;
    if (m_ProgressBar && total) m_ProgressBar->SetValue(float(m_Cutter->GetCutCount()) / float(total));
    if (!more) Finish();
}

void CLoadLevelWindow::Finish() {
    m_finished = true;
    EndModal(0);
}

} // namespace kesta
