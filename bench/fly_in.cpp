// The fly-in of the single pieces when a puzzle opens, with the checkout's constants
// (start_level): for a 20x15 cut (300 pieces) and the largest cut of a picture of the
// catalogue's size, scattered over the play area, how long after the window opens the
// last piece lands (on the game's clock, frames of 20 ms as the game's tick paces them)
// and what a frame of the flight costs to update and draw (median and worst, measured). With --shots FOLDER the screen is
// kept as BMP files every half second of the flight, to look at.
// Usage: bench_fly_in [--shots FOLDER]   Run from the checkout (it reads
// data/properties/constants.xml).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_picture.h"
#include "bench/bench_game.h"
#include "bench/bench_window.h"
#include "core/settings.h"
#include "core/timer.h"
#include "game/curve_builder.h"
#include "game/cut_parameter.h"
#include "game/game_services.h"
#include "game/game_settings.h"
#include "game/game_window.h"
#include "game/piece_cutter.h"
#include "game/play_flow.h"
#include "game/sizing_widgets.h"
#include "graphics/image.h"
#include "graphics/renderer_surface_factory.h"
#include "graphics/resource_manager.h"
#include "gui/gui_services.h"
#include "gui/widget_factory.h"
#include "misc/random.h"

using velm::graphics::CSurface;
using velm::misc::Vector;

namespace {



// The back buffer as a 24-bit BMP file.
bool SaveBmp(velm::graphics::CRenderer& renderer, const std::string& path) {
    // The lock is read-only and waits until the surface can be locked. If there is no back buffer
    // or the lock fails, nothing is written and the call returns false.
    IDirectDrawSurface7* back = renderer.GetBackBuffer();
    DDSURFACEDESC2 desc;
    std::memset(&desc, 0, sizeof(desc));
    desc.dwSize = sizeof(desc);
    if (!back || FAILED(back->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr))) return false;
    // The size is fixed at 1024x768 rather than taken from desc. A stride of 1024*3 = 3072 bytes
    // is a multiple of 4, so the BMP rows need no padding.
    const int w = 1024, h = 768, stride = w * 3;
    std::vector<unsigned char> pixels(size_t(stride) * h);
    // A 32-bit pixel is read with red in bits 16-23, green in 8-15 and blue in 0-7. Any other
    // depth is read as 16-bit 5-6-5.
    const bool wide = desc.ddpfPixelFormat.dwRGBBitCount == 32;
    for (int y = 0; y < h; ++y) {
        const char* row = static_cast<const char*>(desc.lpSurface) + y * desc.lPitch;
        // A BMP with a positive height stores its bottom row first, so source row y goes to output
        // row h-1-y. For example, row 0 lands at row 767.
        unsigned char* out = &pixels[size_t(h - 1 - y) * stride];
        for (int x = 0; x < w; ++x) {
            unsigned r, g, b;
            if (wide) {
                const unsigned p = reinterpret_cast<const unsigned*>(row)[x];
                r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
            } else {
                const unsigned p = reinterpret_cast<const unsigned short*>(row)[x];
                // The 5-6-5 fields are widened by shifting, so the low bits stay zero. Full red 31
                // becomes 248 and full green 63 becomes 252.
                r = (p >> 11 & 0x1F) << 3, g = (p >> 5 & 0x3F) << 2, b = (p & 0x1F) << 3;
            }
            // 24-bit BMP pixels are stored in blue, green, red order.
            out[x * 3] = (unsigned char)b, out[x * 3 + 1] = (unsigned char)g, out[x * 3 + 2] = (unsigned char)r;
        }
    }
    // The surface is unlocked once the pixels are copied, so the file is written from the copy.
    back->Unlock(nullptr);
    BITMAPFILEHEADER file = {};
    BITMAPINFOHEADER info = {};
    // This is the BMP signature "BM" read as a little-endian word.
    file.bfType = 0x4D42;
    // The pixels start after the 14-byte file header and the 40-byte info header, at byte 54. The
    // file size adds 3072*768 = 2359296 bytes of pixels.
    file.bfOffBits = sizeof(file) + sizeof(info);
    file.bfSize = file.bfOffBits + DWORD(pixels.size());
    info.biSize = sizeof(info);
    info.biWidth = w;
    info.biHeight = h;
    info.biPlanes = 1;
    info.biBitCount = 24;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fwrite(&file, sizeof(file), 1, f);
    std::fwrite(&info, sizeof(info), 1, f);
    std::fwrite(pixels.data(), 1, pixels.size(), f);
    std::fclose(f);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::string shots;
    // The loop stops one short of the end, so a trailing "--shots" with no folder is ignored. If
    // the option is given twice, the last folder wins.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--shots") == 0) shots = argv[i + 1];
    bench::GameRig rig;
    if (!rig.Init(L"fly-in bench")) return 1;
    velm::graphics::CRenderer& renderer = rig.renderer;
    velm::core::CResourceManager& manager = rig.manager;
    std::int64_t& now = rig.now;
    velm::core::CTimeManager& time = rig.time;
    bench::PlayFlow& flow = rig.flow;
    const velm::core::CSettingsGroup& startLevel =
        kesta::GetConstantsSettings().GetChild(L"game_window").GetChild(L"effects").GetChild(L"start_level");
    // The constants are printed so that each run records the values the flight was measured with.
    std::printf("start_level max_time %ls, fly_time %ls, scale %ls\n", startLevel.GetValue(L"max_time").c_str(),
                startLevel.GetValue(L"fly_time").c_str(), startLevel.GetValue(L"scale").c_str());


    const int w = bench::kPictureWidth, h = bench::kPictureHeight;
    velm::misc::Rect<int> area;
    // The pieces are scattered inside this rectangle, less 80 px at the right and at the bottom.
    kesta::GetConstantsSettings().GetChild(L"game_window").ReadIntRect(L"play_area", area);
    CSurface* picture = bench::MakePictureSurface(manager, w, h);
    if (!picture) return 1;
    kesta::CCutParameter largest(true, 4242, 0.2f, 1.0f, 0, 0);
    // The builder is built only for its side effect on largest. Its max columns and rows then
    // supply the second grid.
    kesta::CPuzzleCurveBuilder sizing(&largest, w, h);  // gives the cut its largest grid
    const Vector<int> grids[] = {Vector<int>(20, 15), Vector<int>(largest.GetMaxColumns(), largest.GetMaxRows())};
    for (const Vector<int>& grid : grids) {
        // Each grid gets a fresh cut and builder with the same arguments, set up in the same order
        // as the sizing pair before SetGrid.
        kesta::CCutParameter cut(true, 4242, 0.2f, 1.0f, 0, 0);
        kesta::CPuzzleCurveBuilder builder(&cut, w, h);
        cut.SetGrid(grid.X, grid.Y);
        std::vector<boost::intrusive_ptr<kesta::CPuzzlePiece>> pieces;
        kesta::CPuzzlePtr puzzle = bench::ScatteredPuzzle(picture, cut, builder, grid.X, grid.Y, pieces, area.X, area.Y,
                                                            area.Width - 80, area.Height - 80);
        boost::intrusive_ptr<kesta::CGameWindow> window(new kesta::CGameWindow(puzzle));
        flow.top = window.get();
        window->Load(kesta::GetGUISettings().GetChildByAttribute(L"window", L"id", L"game_window"),
                     kesta::GetGUITemplatesSettings());
        // span is the start time of the last arrival item. It is 0 when the window has no start
        // arrival or the arrival has no items.
        const float span = window->GetStartArrival() && !window->GetStartArrival()->GetItems().empty()
                               ? window->GetStartArrival()->GetItems().back().StartTime
                               : 0;
        std::vector<double> frames;
        int frame = 0;
        const int frameMs = 20;
        // The loop ends once the window no longer has a start arrival, or after 100000/20 = 5000
        // frames, which is 100 s on the game's clock.
        while (window->GetStartArrival() && frame < 100000 / frameMs) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
            const double start = bench::NowMs();
            // The clock is stepped by hand, 20*1000 per frame, so game time moves exactly 20 ms
            // per frame whatever the wall time.
            now += frameMs * 1000;
            time.Update();
            window->Update();
            if (!renderer.BeginScene()) continue;
            window->Render(renderer);
            renderer.EndScene();
            // The measured time covers update, render and EndScene of this frame.
            frames.push_back(bench::NowMs() - start);
            ++frame;
            // 500/20 = 25, so a shot is taken every 25th frame. At 300 pieces the first shot is
            // fly_in_300_500ms.bmp.
            if (!shots.empty() && frame % (500 / frameMs) == 0) {
                const std::string name = shots + "\\fly_in_" + std::to_string(grid.X * grid.Y) + "_" +
                                         std::to_string(frame * frameMs) + "ms.bmp";
                if (!SaveBmp(renderer, name)) std::printf("cannot write %s\n", name.c_str());
            }
        }
        std::sort(frames.begin(), frames.end());
        // The landing time counts drawn frames. For example, 150 frames report 3000 ms.
        std::printf("%4d pieces (%dx%d): the last starts at %.0f ms, all landed after %d ms; frame median %.2f ms,"
                    " worst %.2f ms\n",
                    grid.X * grid.Y, grid.X, grid.Y, span, frame * frameMs,
                    frames.empty() ? 0.0 : frames[frames.size() / 2], frames.empty() ? 0.0 : frames.back());
        // The window is released first, then the puzzle it was built on, before the next grid.
        window.reset();
        puzzle.reset();
    }
    // The picture is shared by both grids, so its use is released only after the loop.
    picture->RemoveUse();
    // The global play flow and renderer are cleared before the rig is destroyed.
    kesta::SetPlayFlow(nullptr);
    velm::gui::SetRenderer(nullptr);
    return 0;
}
