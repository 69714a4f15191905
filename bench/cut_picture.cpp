// Cuts a picture of the catalogue's size into the largest grid the cut allows (about 1000 pieces), the way
// the game's cutting window does, and prints the seconds for the whole cut, the cost per
// piece over the first and the last hundred pieces, the working set before and at its peak
// after (the memory the cut adds), and the surfaces alive. Then the same cut in frame-sized
// steps. Run from the checkout (it reads data/properties/constants.xml; without it a
// built-in tab template and light are used); bind it to two cores (`taskset -c 0,1`) to
// see a small machine.
// --turning cuts pieces that turn in play (a lit image for each quarter turn) instead.
// --one-by-one also times CutPuzzlePiece cell after cell, each image a surface of its own,
// with a collection of unused resources after every piece.
#include <windows.h>
#include <psapi.h>

#include <boost/intrusive_ptr.hpp>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_picture.h"
#include "bench/bench_window.h"
#include "graphics/renderer_surface_factory.h"
#include "graphics/resource_manager.h"
#include "core/settings.h"
#include "game/curve_builder.h"
#include "game/cut_parameter.h"
#include "game/game_services.h"
#include "game/game_settings.h"
#include "game/load_level_window.h"
#include "game/piece_cutter.h"
#include "game/piece_cutting.h"
#include "game/puzzle_piece.h"

using velm::graphics::CSurface;

namespace {

// The size class the game's cutting window picks for the cell (the first class when none holds it).
const velm::core::CSettingsGroup& SizeClassFor(int cellWidth, int cellHeight) {
    const velm::core::CSettingsGroup& draw = kesta::GetConstantsSettings().GetChild(L"draw");
    const velm::core::CSettingsGroup* c = kesta::CLoadLevelWindow::ChooseSizeClass(draw, unsigned(cellWidth),
                                                                                   unsigned(cellHeight));
    return c ? *c : draw.GetFirstChild();
}

// CPU seconds the process has used on all its threads: on a busy machine the wall clock
// also counts the time other programs had the cores.
double CpuSeconds() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto seconds = [](const FILETIME& t) { return double((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7; };
    return seconds(kernel) + seconds(user);
}

double WorkingSetMiB(bool peak) {
    PROCESS_MEMORY_COUNTERS mem;
    std::memset(&mem, 0, sizeof mem);
    mem.cb = sizeof mem;
    GetProcessMemoryInfo(GetCurrentProcess(), &mem, sizeof mem);
    return (peak ? mem.PeakWorkingSetSize : mem.WorkingSetSize) / 1048576.0;
}

// Seconds for the whole cut; firstMs and lastMs: milliseconds per piece over the first and
// the last hundred pieces (the cost per piece must not grow with the pieces made). With
// oneByOne the pieces are cut with CutPuzzlePiece, one surface per image, else by the
// cutter in steps of budgetMs (a frame's worth).
double CutAll(CSurface* picture, kesta::CPuzzleCurveBuilder& builder, int cols, int rows, bool oneByOne,
              double budgetMs, bool turns, std::vector<boost::intrusive_ptr<kesta::CPuzzlePiece>>& pieces,
              int& made, double& firstMs, double& lastMs, int& steps, double& cpu, int& surfaces, double& fill) {
    pieces.clear();
    pieces.reserve(size_t(cols) * rows);
    const velm::core::CSettingsGroup& sizeClass = SizeClassFor(picture->GetWidth() / cols, picture->GetHeight() / rows);
    const int total = cols * rows;
    double start = bench::NowMs(), mark = start, firstDone = start;
    const double cpuStart = CpuSeconds();
    auto note = [&] {
        const int done = int(pieces.size());
        if (done >= 100 && firstDone == start) firstDone = bench::NowMs();
        if (done >= total - 100 && mark == start) mark = bench::NowMs();
    };
    steps = 0;
    if (oneByOne) {
        kesta::CPictureBufferHold hold(picture);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                pieces.push_back(kesta::CutPuzzlePiece(sizeClass, c, r, picture, &builder));
                // As a window collecting every frame would: the collection must not cost
                // more as the surfaces alive grow.
                kesta::GetResourceManager()->CollectUnusedResources();
                note();
            }
    } else {
        // A budget of 0 makes one piece a call, uploading when the cutter goes: the cost of
        // each piece shows.
        kesta::CPieceCutter cutter(sizeClass, picture, &builder, cols, rows, turns);
        bool more = true;
        while (more) {
            more = cutter.Cut(budgetMs, pieces, budgetMs > 0);
            ++steps;
            note();
        }
        surfaces = cutter.GetSurfaceCount();
        fill = cutter.GetFillRatio();
    }
    const double end = bench::NowMs();
    cpu = CpuSeconds() - cpuStart;
    firstMs = (firstDone - start) / 100.0;
    lastMs = (end - mark) / 100.0;
    made = 0;
    for (const auto& p : pieces) made += p ? 1 : 0;
    return (end - start) / 1000.0;
}

} // namespace

int main(int argc, char** argv) {
    bool alsoOneByOne = false, turning = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--one-by-one") == 0) alsoOneByOne = true;
        else if (std::strcmp(argv[i], "--turning") == 0) turning = true;
    }
    velm::core::CSettings constants;
    const bool fromData = bench::LoadConstants(constants, true);
    kesta::SetSettingsRoot(&constants);

    bench::Host host;
    host.window = bench::MakeWindow(L"cut picture bench");
    velm::graphics::CRenderer renderer(&host);
    if (!renderer.InitWindow(false, true, 1024, 768)) {
        std::printf("no Direct3D device\n");
        return 1;
    }
    velm::core::CRendererSurfaceFactory factory(&renderer);
    velm::core::CResourceManager manager;
    manager.SetSurfaceFactory(&factory);
    kesta::SetResourceManager(&manager);

    const int w = bench::kPictureWidth, h = bench::kPictureHeight;
    CSurface* picture = bench::MakePictureSurface(manager, w, h);
    if (!picture) return 1;

    kesta::CCutParameter cut(turning, 4242, 0.2f, 1.0f, 0, 0);
    kesta::CPuzzleCurveBuilder builder(&cut, w, h);
    const int cols = cut.GetMaxColumns(), rows = cut.GetMaxRows();
    cut.SetGrid(cols, rows);
    std::printf("cut %dx%d picture into %dx%d = %d pieces, constants from %s, pieces %s\n", w, h, cols, rows,
                cols * rows, fromData ? "data" : "built-in", turning ? "turning" : "upright");

    std::vector<boost::intrusive_ptr<kesta::CPuzzlePiece>> pieces;
    int made = 0, steps = 0;
    double firstMs = 0, lastMs = 0, cpu = 0, fill = 0;
    int surfaces = 0;
    auto report = [&](const char* how, double seconds) {
        std::printf("%s: %d made, %.3f s (%.3f s of CPU), %.3f ms per piece; per piece %.3f ms over the first 100, "
                    "%.3f ms over the last 100\n",
                    how, made, seconds, cpu, seconds * 1000.0 / (cols * rows), firstMs, lastMs);
    };
    const double before = WorkingSetMiB(false);
    double seconds = CutAll(picture, builder, cols, rows, false, 0, turning, pieces, made, firstMs, lastMs, steps, cpu,
                            surfaces, fill);
    const double peak = WorkingSetMiB(true);
    report("cutter", seconds);
    std::printf("  working set before %.1f MiB, peak after %.1f MiB (the cut adds %.1f MiB), surfaces alive %u; "
                "the images fill %.0f%% of the %d surfaces made for them\n",
                before, peak, peak - before, unsigned(manager.GetSurfaceCount()), fill * 100, surfaces);
    std::printf("the cut adds: %.1f MiB\n", peak - before);
    const bool allMade = made == cols * rows;

    pieces.clear();
    manager.CollectUnusedResources();
    seconds = CutAll(picture, builder, cols, rows, false, 16.7, turning, pieces, made, firstMs, lastMs, steps, cpu,
                     surfaces, fill);
    report("cutter, 16.7 ms steps", seconds);
    std::printf("  %d steps\n", steps);
    if (alsoOneByOne) {
        pieces.clear();
        manager.CollectUnusedResources();
        seconds = CutAll(picture, builder, cols, rows, true, 0, true, pieces, made, firstMs, lastMs, steps, cpu, surfaces, fill);
        report("one by one, a surface per image, collecting after each", seconds);
    }
    pieces.clear();
    manager.CollectUnusedResources();
    picture->RemoveUse();
    kesta::SetResourceManager(nullptr);
    kesta::SetSettingsRoot(nullptr);
    return allMade ? 0 : 1;
}
