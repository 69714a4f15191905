/*
 * Cuts a puzzle a slice at a time. The constructor reads the piece look once, holds the picture's
 * pixels and creates the atlas store. Each Cut resumes at m_taken and fills the reused m_pixels
 * for one cell. It turns that into a piece (or null) with MakeCutPiece, then commits uploads when
 * asked.
 */
#include "game/piece_cutter.h"

#include <algorithm>
#include <chrono>
#include <new>

#include "graphics/resource_manager.h"
#include "game/game_services.h"
#include "game/puzzle_piece.h"

namespace kesta {

using velm::graphics::CSurface;

namespace {

// A steady clock keeps the budget unaffected by changes to the wall clock.
double NowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

CPieceCutter::CPieceCutter(const velm::core::CSettingsGroup& sizeClass, CSurface* picture,
                           CPuzzleCurveBuilder* builder, int columns, int rows, bool turns)
    : m_look(ReadPieceLook(sizeClass)), m_picture(picture), m_builder(builder), m_columns(std::max(columns, 0)),
      m_rows(std::max(rows, 0)), m_cells(m_columns * m_rows) {
    m_look.turns = turns;
    if (m_picture) m_hold.reset(new CPictureBufferHold(m_picture));
    if (velm::core::CResourceManager* resources = GetResourceManager())
        m_store.reset(new CPieceAtlas(*resources, m_picture ? m_picture->GetFormat() : CSurface::PF_A8R8G8B8));
}

CPieceCutter::~CPieceCutter() {
    m_store.reset();  // uploads the last images before the picture's buffer goes
}

bool CPieceCutter::Cut(double budgetMs, std::vector<boost::intrusive_ptr<CPuzzlePiece>>& pieces, bool upload) {
    const double start = NowMs();
    bool first = true;
    // The first cell is always cut, so a call with a zero budget still makes progress.
    while (m_taken < m_cells && (first || NowMs() - start < budgetMs)) {
        first = false;
        // m_cells is 0 whenever m_columns is 0, so the loop never divides by zero. Example: with 3
        // columns, cell 4 is column 1, row 1.
        const int column = m_taken % m_columns, row = m_taken / m_columns;
        ++m_taken;
        CutPiecePixels& pixels = m_pixels;
        // The reused pixels carry the last piece's flags and images. They are reset, while the
        // images keep their capacity.
        pixels.failure = nullptr;
        pixels.traceClosed = pixels.walkClosed = true;
        pixels.column = column;
        pixels.row = row;
        for (std::vector<uint32_t>& image : pixels.images) image.clear();
        // Missing inputs still yield one logged null entry per cell, keeping pieces in cell order.
        if (!m_store || !m_picture || !m_builder) {
            pixels.failure = !m_store ? L"no resource manager" : !m_picture ? L"no picture" : L"no curve builder";
        } else {
            try {
                CutPiecePixelsOf(m_look, *m_builder, m_picture->GetBuffer(), m_picture->GetWidth(),
                                 m_picture->GetHeight(), column, row, m_painter, pixels);
            } catch (const std::bad_alloc&) {
                pixels.failure = L"out of memory";
            }
        }
        // Passes the store this cell's zero-based index and the total cell count before its images
        // are placed.
        if (m_store) m_store->ExpectPieces(m_taken - 1, m_cells);
        pieces.push_back(boost::intrusive_ptr<CPuzzlePiece>(MakeCutPiece(pixels, m_store.get(), true)));
    }
    if (m_store && upload) m_store->Commit();
    return m_taken < m_cells;
}

} // namespace kesta
