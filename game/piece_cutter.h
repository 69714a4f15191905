#pragma once
// Cuts a whole puzzle, piece after piece in cell order (rows from the top, each from
// the left), a time budget at a time, on the calling thread: the cutting window calls
// Cut once a frame and shows the pieces as they come. The pieces' images are packed
// into shared atlas surfaces, and only the images that can be drawn are kept.
#include <boost/intrusive_ptr.hpp>

#include <memory>
#include <vector>

#include "game/piece_cutting.h"
#include "game/piece_images.h"

namespace kesta {

class CPieceCutter {
public:
    // The picture's pixels are held in memory (read back once) until the cutter goes.
    // turns: the pieces are turned in play (a lit image for each quarter turn).
    CPieceCutter(const velm::core::CSettingsGroup& sizeClass, velm::graphics::CSurface* picture,
                 CPuzzleCurveBuilder* builder, int columns, int rows, bool turns = true);
    ~CPieceCutter();
    CPieceCutter(const CPieceCutter&) = delete;
    CPieceCutter& operator=(const CPieceCutter&) = delete;

    // Makes pieces in cell order, at least one while cells are left, until budgetMs has
    // passed, and appends each to pieces (null for a cell that gives no piece, logged).
    // With upload the pieces' images are on the device when it returns (else at the next
    // call that uploads, or when the cutter goes). True while cells are left.
    bool Cut(double budgetMs, std::vector<boost::intrusive_ptr<CPuzzlePiece>>& pieces, bool upload = true);

    int GetCellCount() const { return m_cells; }
    int GetCutCount() const { return m_taken; }
    // Surfaces the pieces' images were packed into so far.
    int GetSurfaceCount() const { return m_store ? m_store->GetSurfaceCount() : 0; }
    // How much of those surfaces the images fill, 0 to 1.
    double GetFillRatio() const {
        return m_store && m_store->GetSurfacePixels() ? double(m_store->GetPlacedPixels()) / m_store->GetSurfacePixels() : 0;
    }

private:
    PieceLook m_look;
    velm::graphics::CSurface* m_picture;
    CPuzzleCurveBuilder* m_builder;
    int m_columns, m_rows, m_cells;
    std::unique_ptr<CPictureBufferHold> m_hold;
    std::unique_ptr<CPieceAtlas> m_store;
    CMaskPainter m_painter;
    CutPiecePixels m_pixels;  // reused: its images keep their memory from piece to piece
    int m_taken = 0;
};

} // namespace kesta
