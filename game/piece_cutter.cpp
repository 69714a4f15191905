#include "game/piece_cutter.h"

#include <algorithm>
#include <chrono>

#include "graphics/resource_manager.h"
#include "game/game_services.h"
#include "game/puzzle_piece.h"

namespace kesta {

using velm::graphics::CSurface;

namespace {

double NowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

int CPieceCutter::DefaultWorkerCount() {
    // A few are enough: the calling thread's own share (surfaces, placing images) bounds
    // the cut, and more threads only make the cores' other work wait and wake each other.
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 1 ? int(std::min(cores - 1, 2u)) : 0;
}

CPieceCutter::CPieceCutter(const velm::core::CSettingsGroup& sizeClass, CSurface* picture,
                           CPuzzleCurveBuilder* builder, int columns, int rows, int workers)
    : m_look(ReadPieceLook(sizeClass)), m_picture(picture), m_builder(builder), m_columns(std::max(columns, 0)),
      m_rows(std::max(rows, 0)), m_cells(m_columns * m_rows) {
    m_done.resize(size_t(m_cells));
    if (m_picture) m_hold.reset(new CPictureBufferHold(m_picture));
    if (velm::core::CResourceManager* resources = GetResourceManager())
        m_store.reset(new CPieceAtlas(*resources, m_picture ? m_picture->GetFormat() : CSurface::PF_A8R8G8B8));
    if (workers < 0) workers = DefaultWorkerCount();
    if (!m_picture || !m_builder || !m_store) workers = 0;  // every cell fails alike: no work to share
    workers = std::min(workers, m_cells);
    m_window = 4 * workers + 8;
    for (int i = 0; i < workers; ++i) m_threads.emplace_back(&CPieceCutter::Work, this);
}

CPieceCutter::~CPieceCutter() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_room.notify_all();
    for (std::thread& t : m_threads) t.join();
    m_store.reset();  // uploads the last images before the picture's buffer goes
}

void CPieceCutter::Compute(int cell, CMaskPainter& painter, CutPiecePixels& out) const {
    const int column = cell % m_columns, row = cell / m_columns;
    out.column = column;
    out.row = row;
    if (!m_store || !m_picture || !m_builder) {
        out.failure = !m_store ? L"no resource manager" : !m_picture ? L"no picture" : L"no curve builder";
        return;
    }
    try {
        CutPiecePixelsOf(m_look, *m_builder, m_picture->GetBuffer(), m_picture->GetWidth(), m_picture->GetHeight(),
                         column, row, painter, out);
    } catch (const std::bad_alloc&) {
        out.failure = L"out of memory";
    }
}

void CPieceCutter::Work() {
    CMaskPainter painter;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_room.wait(lock, [&] { return m_stop || m_claimed >= m_cells || m_claimed < m_taken + m_window; });
        if (m_stop || m_claimed >= m_cells) return;
        ComputeClaimed(m_claimed++, painter, lock);
    }
}

void CPieceCutter::ComputeClaimed(int cell, CMaskPainter& painter, std::unique_lock<std::mutex>& lock) {
    lock.unlock();
    std::unique_ptr<CutPiecePixels> pixels(new CutPiecePixels);
    Compute(cell, painter, *pixels);
    lock.lock();
    m_done[size_t(cell)] = std::move(pixels);
    m_ready.notify_one();  // only the cutting thread waits for pieces
}

bool CPieceCutter::Cut(double budgetMs, std::vector<boost::intrusive_ptr<CPuzzlePiece>>& pieces, bool upload) {
    const double start = NowMs();
    bool first = true;
    while (m_taken < m_cells && (first || NowMs() - start < budgetMs)) {
        std::unique_ptr<CutPiecePixels> pixels;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            const int cell = m_taken;
            if (!m_done[size_t(cell)] && m_claimed <= cell) {
                // No worker has it: this thread does the pixel work itself.
                m_claimed = cell + 1;
                lock.unlock();
                pixels.reset(new CutPiecePixels);
                Compute(cell, m_painter, *pixels);
                lock.lock();
            } else if (!m_done[size_t(cell)] && m_claimed < m_cells && m_claimed < m_taken + m_window) {
                // A worker has it and is not done (on a busy machine it may not even run):
                // rather than wait, this thread does a cell ahead, then looks again.
                ComputeClaimed(m_claimed++, m_painter, lock);
                continue;
            } else {
                m_ready.wait(lock, [&] { return m_done[size_t(cell)] != nullptr; });
                pixels = std::move(m_done[size_t(cell)]);
            }
            ++m_taken;
        }
        first = false;
        m_room.notify_one();  // room for one more cell
        pieces.push_back(boost::intrusive_ptr<CPuzzlePiece>(MakeCutPiece(*pixels, m_store.get())));
    }
    if (m_store && upload) m_store->Commit();
    return m_taken < m_cells;
}

} // namespace kesta
