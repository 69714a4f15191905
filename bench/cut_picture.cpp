// Cuts a 1024x768 picture into the largest grid the cut allows (about 1000 pieces), the way
// the game's cutting window does, and prints the seconds for the whole cut and the peak
// memory of the process. Run from the checkout (it reads data/properties/constants.xml;
// without it a built-in tab template and light are used). --each-reads-back also times
// the cut with the picture read back from the device for every piece.
#include <windows.h>
#include <psapi.h>

#include <boost/intrusive_ptr.hpp>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_window.h"
#include "graphics/renderer_surface_factory.h"
#include "graphics/resource_manager.h"
#include "core/settings.h"
#include "game/curve_builder.h"
#include "game/cut_parameter.h"
#include "game/game_services.h"
#include "game/game_settings.h"
#include "game/piece_cutting.h"
#include "game/puzzle_piece.h"

using velm::graphics::CSurface;

namespace {

const char* kFallbackConstants =
    "<?xml version=\"1.0\"?><Constants>"
    "<puzzle_piece max_piece_amount=\"1000\" min_side_size=\"10\"/>"
    "<curve_coefficient size_increase_power=\"0.1\" skew_power=\"0.4\">"
    "<point x=\"0.22\" y=\"0.0\"/><point x=\"0.44\" y=\"-0.02\"/><point x=\"0.40\" y=\"0.08\"/>"
    "<point x=\"0.30\" y=\"0.19\"/><point x=\"0.35\" y=\"0.29\"/><point x=\"0.50\" y=\"0.29\"/>"
    "<point x=\"0.65\" y=\"0.29\"/><point x=\"0.70\" y=\"0.19\"/><point x=\"0.60\" y=\"0.08\"/>"
    "<point x=\"0.56\" y=\"-0.02\"/><point x=\"0.78\" y=\"0.0\"/></curve_coefficient>"
    "<draw shadow_size=\"4\"><small min_side=\"0\">"
    "<blur radius=\"1\" vector=\"1 1\" k=\"0.8\" color=\"#255 255 250 235\"/>"
    "<blur radius=\"1\" vector=\"-1 -1\" k=\"-0.8\" color=\"#255 255 255 255\"/>"
    "</small></draw></Constants>";

std::vector<uint32_t> Picture(int w, int h) {
    std::vector<uint32_t> p(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p[size_t(y) * w + x] = 0xFF000000u | (uint32_t((x * 3) & 0xFF) << 16) |
                                   (uint32_t((y * 5 + x / 7) & 0xFF) << 8) | uint32_t((x ^ y) & 0xFF);
    return p;
}

// The class with the largest min_side the cell's side reaches (the first without one).
const velm::core::CSettingsGroup& SizeClassFor(int side) {
    const velm::core::CSettingsGroup& draw = kesta::GetConstantsSettings().GetChild(L"draw");
    const velm::core::CSettingsGroup* best = &draw.GetFirstChild();
    int bestMin = -1;
    for (const auto& c : draw.GetChildren()) {
        int m = 0;
        c->ReadInt(L"min_side", m);
        if (m <= side && m > bestMin) best = c.get(), bestMin = m;
    }
    return *best;
}

// Seconds for the whole cut; firstMs and lastMs: milliseconds per piece over the first and
// the last hundred pieces (the cost per piece must not grow with the pieces made).
double CutAll(CSurface* picture, kesta::CPuzzleCurveBuilder& builder, int cols, int rows, bool holdPicture,
              int& made, double& firstMs, double& lastMs) {
    std::vector<boost::intrusive_ptr<kesta::CPuzzlePiece>> pieces;
    pieces.reserve(size_t(cols) * rows);
    const velm::core::CSettingsGroup& sizeClass = SizeClassFor(picture->GetWidth() / cols);
    const double start = bench::NowMs();
    {
        std::unique_ptr<kesta::CPictureBufferHold> hold(holdPicture ? new kesta::CPictureBufferHold(picture) : nullptr);
        const int total = cols * rows;
        double mark = start;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                pieces.push_back(kesta::CutPuzzlePiece(sizeClass, c, r, picture, &builder));
                const int done = int(pieces.size());
                if (done == 100) firstMs = (bench::NowMs() - start) / 100.0;
                if (done == total - 100) mark = bench::NowMs();
            }
        lastMs = (bench::NowMs() - mark) / 100.0;
    }
    const double seconds = (bench::NowMs() - start) / 1000.0;
    made = 0;
    for (const auto& p : pieces) made += p ? 1 : 0;
    return seconds;
}

} // namespace

int main(int argc, char** argv) {
    const bool alsoEach = argc > 1 && std::strcmp(argv[1], "--each-reads-back") == 0;
    velm::core::CSettings constants;
    const bool fromData = constants.LoadXml(L"data\\properties\\constants.xml");
    if (!fromData) {
        constants.~CSettings();
        new (&constants) velm::core::CSettings();
        constants.ParseXml(kFallbackConstants, int(std::strlen(kFallbackConstants)));
    }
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

    const int w = 1024, h = 768;
    CSurface* picture = manager.CreateSurface(w, h, CSurface::PF_A8R8G8B8, false);
    if (!picture) return 1;
    picture->AddUse();
    {
        std::vector<uint32_t> pixels = Picture(w, h);
        picture->CreateBuffer();
        std::memcpy(picture->GetBuffer(), pixels.data(), pixels.size() * 4);
        picture->CommitBits();
        picture->DropBuffer();  // on the device alone, as a loaded picture is
    }

    kesta::CCutParameter cut(false, 4242, 0.2f, 1.0f, 0, 0);
    kesta::CPuzzleCurveBuilder builder(&cut, w, h);
    const int cols = cut.GetMaxColumns(), rows = cut.GetMaxRows();
    cut.SetGrid(cols, rows);

    int made = 0;
    double firstMs = 0, lastMs = 0;
    const double seconds = CutAll(picture, builder, cols, rows, true, made, firstMs, lastMs);
    PROCESS_MEMORY_COUNTERS mem;
    std::memset(&mem, 0, sizeof mem);
    mem.cb = sizeof mem;
    GetProcessMemoryInfo(GetCurrentProcess(), &mem, sizeof mem);
    std::printf("cut %dx%d picture into %dx%d = %d pieces (%d made), constants from %s: %.3f s, %.2f ms per piece\n",
                w, h, cols, rows, cols * rows, made, fromData ? "data" : "built-in", seconds,
                seconds * 1000.0 / (cols * rows));
    std::printf("per piece: %.2f ms over the first 100, %.2f ms over the last 100\n", firstMs, lastMs);
    std::printf("peak working set %.1f MiB, peak pagefile %.1f MiB, surfaces alive %u\n",
                mem.PeakWorkingSetSize / 1048576.0, mem.PagefileUsage ? mem.PeakPagefileUsage / 1048576.0 : 0.0,
                unsigned(manager.GetSurfaceCount()));
    if (alsoEach) {
        manager.CollectUnusedResources();
        const double each = CutAll(picture, builder, cols, rows, false, made, firstMs, lastMs);
        std::printf("the same cut reading the picture back for every piece: %.3f s\n", each);
    }
    picture->RemoveUse();
    kesta::SetResourceManager(nullptr);
    kesta::SetSettingsRoot(nullptr);
    return made == cols * rows ? 0 : 1;
}
