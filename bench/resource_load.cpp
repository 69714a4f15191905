// Loads a resource group of 50 pictures of 1024x768 (half PNG, half JPEG) through the resource
// manager and prints pictures per second. Surfaces are the renderer's managed textures in a
// 1024x768 window; without a device they fall back to system-memory DirectDraw surfaces.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "bench/bench_window.h"
#include "graphics/renderer_surface_factory.h"
#include "graphics/resource_manager.h"
#include "core/settings.h"
#include "tests/graphics/ddraw_fixture.h"
#include "tests/support/memory_surfaces.h"
#include "tests/graphics/image_fixtures.h"

using namespace velm::graphics;

namespace {

typedef testsupport::MemorySurfaces SystemMemorySurfaces;

// A picture with some texture to it, so the encoders do real work.
std::vector<uint32_t> Picture(int w, int h, int seed) {
    std::vector<uint32_t> p(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t r = uint32_t((x * 3 + seed * 17) & 0xFF), g = uint32_t((y * 5 + x / 7) & 0xFF);
            uint32_t b = uint32_t(((x ^ y) + seed) & 0xFF);
            p[size_t(y) * w + x] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
    return p;
}

} // namespace

int main() {
    bench::Host host;
    host.window = bench::MakeWindow(L"resource load bench");
    CRenderer renderer(&host);
    const bool device = renderer.InitWindow(false, true, 1024, 768);
    velm::core::CRendererSurfaceFactory rendererSurfaces(&renderer);

    const int count = 50, w = 1024, h = 768;
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    std::wstring dir = std::wstring(tmp) + L"kesta_bench_resource_load";
    CreateDirectoryW(dir.c_str(), nullptr);
    SetCurrentDirectoryW(dir.c_str());

    std::string xml = "<?xml version=\"1.0\"?>\n<Resources>\n";
    for (int i = 0; i < count; ++i) {
        const bool png = i % 2 == 0;
        std::wstring name = L"pic" + std::to_wstring(i) + (png ? L".png" : L".jpg");
        auto px = Picture(w, h, i);
        bool ok = png ? fixtures::WritePng(dir + L"\\" + name, w, h, px) : fixtures::WriteJpeg(dir + L"\\" + name, w, h, px, false, 90);
        if (!ok) {
            std::printf("cannot write %ls\n", name.c_str());
            return 1;
        }
        xml += "  <image id=\"pic" + std::to_string(i) + "\" file=\"pic" + std::to_string(i) + (png ? ".png" : ".jpg") + "\"/>\n";
    }
    xml += "</Resources>\n";

    velm::core::CSettings settings;
    if (!settings.ParseXml(xml.data(), int(xml.size()))) return 1;
    SystemMemorySurfaces systemMemory;
    velm::core::CResourceManager manager;
    if (device) manager.SetSurfaceFactory(&rendererSurfaces);
    else manager.SetSurfaceFactory(&systemMemory);

    auto start = std::chrono::steady_clock::now();
    manager.LoadResources(settings);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (manager.GetTextureCount() != size_t(count)) {
        std::printf("only %u of %d pictures loaded\n", unsigned(manager.GetTextureCount()), count);
        return 1;
    }
    std::printf("resource group of %d pictures %dx%d (PNG and JPEG) into %s: %.3f s, %.1f pictures per second\n",
                count, w, h, device ? "managed textures" : "system-memory surfaces", seconds, count / seconds);
    // The same files decoded alone, per format, to show where the time goes.
    for (int kind = 0; kind < 2; ++kind) {
        auto t0 = std::chrono::steady_clock::now();
        for (int i = kind; i < count; i += 2) {
            ImageBuffer img;
            LoadImageFile(dir + L"\\pic" + std::to_wstring(i) + (kind == 0 ? L".png" : L".jpg"), false, &img);
            img.Free();
        }
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::printf("  decoding alone, %s: %.1f pictures per second\n", kind == 0 ? "PNG" : "JPEG", (count / 2) / s);
    }
    for (int i = 0; i < count; ++i) {
        std::wstring name = dir + L"\\pic" + std::to_wstring(i) + (i % 2 == 0 ? L".png" : L".jpg");
        DeleteFileW(name.c_str());
    }
    SetCurrentDirectoryW(tmp);
    RemoveDirectoryW(dir.c_str());
    return 0;
}
