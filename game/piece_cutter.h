#pragma once
// Cuts a whole puzzle, piece after piece in cell order (rows from the top, each from
// the left), a time budget at a time: the cutting window calls Cut once a frame and
// shows the pieces as they come. The pixel work of cells ahead runs on a few worker
// threads (never more than the machine's cores less one) and on the calling thread while
// it would wait; the calling thread makes the surfaces and the pieces, packed into
// shared atlas surfaces.
#include <boost/intrusive_ptr.hpp>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "game/piece_cutting.h"
#include "game/piece_images.h"

namespace kesta {

class CPieceCutter {
public:
    // The picture's pixels are held in memory (read back once) until the cutter goes.
    // workers < 0: DefaultWorkerCount().
    CPieceCutter(const velm::core::CSettingsGroup& sizeClass, velm::graphics::CSurface* picture,
                 CPuzzleCurveBuilder* builder, int columns, int rows, int workers = -1);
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
    int GetWorkerCount() const { return int(m_threads.size()); }
    // Surfaces the pieces' images were packed into so far.
    int GetSurfaceCount() const { return m_store ? m_store->GetSurfaceCount() : 0; }
    // How much of those surfaces the images fill, 0 to 1.
    double GetFillRatio() const {
        return m_store && m_store->GetSurfacePixels() ? double(m_store->GetPlacedPixels()) / m_store->GetSurfacePixels() : 0;
    }
    // Two, or fewer on a machine with fewer than three cores.
    static int DefaultWorkerCount();

private:
    void Work();
    void Compute(int cell, CMaskPainter& painter, CutPiecePixels& out) const;
    // The pixel work of a cell claimed under the lock, done outside it and handed in.
    void ComputeClaimed(int cell, CMaskPainter& painter, std::unique_lock<std::mutex>& lock);

    PieceLook m_look;
    velm::graphics::CSurface* m_picture;
    CPuzzleCurveBuilder* m_builder;
    int m_columns, m_rows, m_cells;
    std::unique_ptr<CPictureBufferHold> m_hold;
    std::unique_ptr<CPieceAtlas> m_store;
    CMaskPainter m_painter;  // the calling thread's

    // Cells are claimed in order; the workers stay at most a window ahead of the
    // pieces taken, so finished pixels do not pile up.
    std::mutex m_mutex;
    std::condition_variable m_ready, m_room;
    std::vector<std::unique_ptr<CutPiecePixels>> m_done;
    int m_claimed = 0;
    int m_taken = 0;
    int m_window = 0;
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};

} // namespace kesta
