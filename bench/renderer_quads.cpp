// Frame time of N textured, alpha-blended 64x64 quads in a 1024x768 window.
// Usage: bench_renderer_quads [frames]   (default 60 measured frames per N)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/bench_window.h"
#include "graphics/renderer.h"
#include "graphics/surface.h"
#include "graphics/texture.h"

using namespace velm::graphics;

int main(int argc, char** argv) {
    // A non-numeric argument gives 0 from atoi, which is then raised to 1 frame.
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    bench::Host host;
    host.window = bench::MakeWindow(L"renderer bench");
    CRenderer renderer(&host);
    if (!renderer.InitWindow(false, true, 1024, 768)) {
        std::fprintf(stderr, "renderer set-up failed\n");
        return 1;
    }
    renderer.SetSourceResolution(1024, 768);

    // A soft round sprite with varying alpha.
    CSurface surface(64, 64, CSurface::PF_A8R8G8B8, 0);
    if (!renderer.CreateSurface(surface, false)) {
        std::fprintf(stderr, "texture creation failed\n");
        return 1;
    }
    surface.CreateBuffer();
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            int dx = x - 32, dy = y - 32;
            // Alpha is 255 minus a quarter of the squared distance. At the edge midpoint (0,32),
            // 1024 / 4 = 256, so it clamps to 0, which leaves a round sprite.
            int a = std::max(0, 255 - (dx * dx + dy * dy) / 4);
            // Red rises with x and green with y, each up to 63 * 4 = 252, while blue stays at
            // 0x80.
            surface.GetBuffer()[y * 64 + x] = (unsigned)a << 24 | (unsigned)(x * 4) << 16 | (unsigned)(y * 4) << 8 | 0x80;
        }
    surface.CommitBits();
    CTexture texture(&surface);

    std::printf("textured alpha-blended 64x64 quads, 1024x768 window, %d frames each\n", frames);
    for (int n : { 100, 1000, 5000 }) {
        std::vector<double> times, submits;
        for (int f = 0; f < frames + 5; ++f) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
            const double start = bench::NowMs();
            if (!renderer.BeginScene()) continue;
            // The seed resets every frame, so each frame draws the same N positions and frames
            // stay comparable.
            unsigned seed = 12345;
            for (int i = 0; i < n; ++i) {
                seed = seed * 214013u + 2531011u;
                // 960 is 1024 - 64 and 704 is 768 - 64, so each 64-pixel quad stays inside the
                // window.
                float x = (float)((seed >> 16) % 960);
                seed = seed * 214013u + 2531011u;
                float y = (float)((seed >> 16) % 704);
                renderer.RenderTexture(&texture, x, y, Color(255, 255, 255, 200));
            }
            const double submitted = bench::NowMs();
            renderer.EndScene();
            if (f >= 5) {   // the first frames warm up
                times.push_back(bench::NowMs() - start);
                submits.push_back(submitted - start);
            }
        }
        if (times.empty()) {
            std::printf("N=%5d: no frame could be drawn\n", n);
            continue;
        }
        // The lists are sorted for the median, minimum and maximum. With 60 samples the median is
        // index 30, the upper middle.
        std::sort(times.begin(), times.end());
        std::sort(submits.begin(), submits.end());
        // "until EndScene" is the engine's own work: building, mapping and batching the vertices.
        std::printf("N=%5d: median %.2f ms  (min %.2f, max %.2f; until EndScene: median %.2f ms)\n", n,
                    times[times.size() / 2], times.front(), times.back(), submits[submits.size() / 2]);
    }
    // Released explicitly after the last frame that draws the texture.
    surface.Release();
    return 0;
}
