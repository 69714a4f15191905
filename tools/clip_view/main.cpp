// clip_view: plays an animation clip of the game's data folder the way scripts do and
// writes its frames as PNG files, so a person can author clips and look at them.
//
//   clip_view [--data DIR] [--frames N] [--fps F] [--scale S] [--background RRGGBB] --id ID --out DIR
//   clip_view [--data DIR] --list
//
// DIR is the game's data folder (default "data"): its resource files, particle
// descriptions and the clips of "clips\". Frame 0 is the clip as loaded; each later
// frame is 1000/F ms on. Key sounds are printed with the frame they fall in.
#include <windows.h>
#include <ddraw.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "bench/bench_window.h"
#include "graphics/renderer_surface_factory.h"
#include "graphics/resource_manager.h"
#include "core/settings.h"
#include "core/timer.h"
#include "graphics/particle_library.h"
#include "graphics/particle_system.h"
#include "misc/anim/clip.h"
#include "misc/anim/clip_library.h"
#include "misc/anim/clip_services.h"
#include "misc/utils.h"
#include "tests/graphics/image_fixtures.h"

using velm::core::CSettingsGroup;

namespace {

// Prints both command forms to standard error; wmain calls it for an unknown flag, a flag missing
// its value, or a missing or non-positive required value, and then returns 2.
void Usage() {
    std::fwprintf(stderr, L"usage: clip_view [--data DIR] [--frames N] [--fps F] [--scale S] [--background RRGGBB] "
                          L"--id ID --out DIR\n       clip_view [--data DIR] --list\n");
}

// Every clip of the library's tree, with the groups it stands in.
void ListClips(const CSettingsGroup& group, const std::wstring& indent) {
    // Walks the children of one group in sibling order, recursing into each "group" child with the
    // indent two spaces deeper, so nesting shows as indentation; children with any other id are
    // skipped.
    for (const CSettingsGroup* c = group.GetFirstChildRef(); c; c = c->GetNextSiblingRef()) {
        if (c->GetId() == L"group") {
            std::wprintf(L"%lsgroup %ls\n", indent.c_str(), c->GetValue(L"name").c_str());
            ListClips(*c, indent + L"  ");
        } else if (c->GetId() == L"Clip") {
            // A clip is shown by its id, with its guid as the file name and its w and h values
            // printed as the text they hold.
            std::wprintf(L"%ls%ls (file %ls.xml, %ls x %ls)\n", indent.c_str(), c->GetValue(L"id").c_str(),
                         c->GetValue(L"guid").c_str(), c->GetValue(L"w").c_str(), c->GetValue(L"h").c_str());
        }
    }
}

// The rectangle (x, y, w, h) of the presented frame as opaque 0xAARRGGBB pixels.
bool ReadFrame(velm::graphics::CRenderer& renderer, int x, int y, int w, int h, std::vector<std::uint32_t>& out) {
    // Reads the back buffer after EndScene, so the pixels are those of the frame just drawn.
    IDirectDrawSurface7* back = renderer.GetBackBuffer();
    DDSURFACEDESC2 desc;
    std::memset(&desc, 0, sizeof(desc));
    desc.dwSize = sizeof(desc);
    // Fails when there is no back buffer or the read-only lock fails; DDLOCK_WAIT makes the lock
    // wait for the surface instead of failing while it is busy.
    if (!back || FAILED(back->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr))) return false;
    // Every pixel starts as opaque black before the copy overwrites it.
    out.assign(size_t(w) * h, 0xFF000000u);
    for (int r = 0; r < h; ++r) {
        // Rows are lPitch bytes apart, which can be more than the width times the pixel size, so
        // the row start is computed in bytes before indexing pixels.
        const char* row = static_cast<const char*>(desc.lpSurface) + (y + r) * desc.lPitch;
        for (int c = 0; c < w; ++c) {
            std::uint32_t p;
            // Any pixel depth other than 32 bits is read as 16-bit 5-6-5.
            if (desc.ddpfPixelFormat.dwRGBBitCount == 32) {
                p = reinterpret_cast<const std::uint32_t*>(row)[x + c];
            } else {
                const std::uint16_t q = reinterpret_cast<const std::uint16_t*>(row)[x + c];
                // Each 5-6-5 field is shifted up to 8 bits: q = 0xFFFF gives red 31<<3 = 248,
                // green 63<<2 = 252 and blue 248, so full white reads as 0xF8FCF8.
                p = (std::uint32_t((q >> 11) << 3) << 16) | (std::uint32_t(((q >> 5) & 0x3F) << 2) << 8) |
                    std::uint32_t((q & 0x1F) << 3);
            }
            // The source's top byte is dropped and alpha forced to 0xFF, so the PNGs are always
            // opaque.
            out[size_t(r) * w + c] = 0xFF000000u | (p & 0xFFFFFFu);
        }
    }
    // Unlocks only after the whole rectangle is copied, because lpSurface is valid only while the
    // lock is held.
    back->Unlock(nullptr);
    return true;
}

} // namespace

// Returns 2 for bad usage, 1 when setup fails or fewer PNGs were written than frames asked for,
// and 0 for --list or a full run.
int wmain(int argc, wchar_t** argv) {
    std::wstring data = L"data", out, id;
    int frames = 30;
    float fps = 30, scale = 1;
    unsigned background = 0x202028;
    bool list = false;
    for (int i = 1; i < argc; ++i) {
        const std::wstring a = argv[i];
        // A value-taking flag given as the last argument fails this test and falls through to
        // Usage.
        const bool more = i + 1 < argc;
        if (a == L"--data" && more) data = argv[++i];
        else if (a == L"--out" && more) out = argv[++i];
        else if (a == L"--id" && more) id = argv[++i];
        else if (a == L"--frames" && more) frames = _wtoi(argv[++i]);
        else if (a == L"--fps" && more) fps = float(_wtof(argv[++i]));
        else if (a == L"--scale" && more) scale = float(_wtof(argv[++i]));
        else if (a == L"--background" && more) background = unsigned(std::wcstoul(argv[++i], nullptr, 16));
        else if (a == L"--list") list = true;
        else {
            Usage();
            return 2;
        }
    }
    // !(fps > 0) also rejects NaN, and _wtof returns 0 for text that is not a number, which is
    // rejected as well.
    if (!list && (id.empty() || out.empty() || frames < 1 || !(fps > 0) || !(scale > 0))) {
        Usage();
        return 2;
    }
    // The output path is made absolute before the working directory moves to the data folder, so a
    // relative --out stays relative to where the tool was started.
    if (!out.empty()) {
        wchar_t full[MAX_PATH];
        if (!GetFullPathNameW(out.c_str(), MAX_PATH, full, nullptr)) return 1;
        out = full;
        // The result is ignored: an existing folder is fine, and a failed create shows up later as
        // PNG writes that fail and an exit code of 1.
        CreateDirectoryW(out.c_str(), nullptr);
    }
    // Every later relative path, including the clip library and the resource patterns, resolves
    // inside the data folder from here on.
    if (!SetCurrentDirectoryW(data.c_str())) {
        std::fwprintf(stderr, L"no data folder %ls\n", data.c_str());
        return 1;
    }

    using namespace velm;
    misc::anim::CClipLibrary& library = misc::anim::CClipLibrary::Instance();
    // Listing needs only the library, so it returns before any window or device is made.
    if (list) {
        ListClips(library.GetClipsInfo().GetChild(L"Clips"), L"");
        return 0;
    }
    // An unknown id yields the shared empty group, so the check compares addresses with it.
    if (&library.GetClip(misc::WideToAnsi(id)) == &CSettingsGroup::GetEmpty()) {
        std::fwprintf(stderr, L"no clip \"%ls\" in clips\\ (try --list)\n", id.c_str());
        return 1;
    }

    core::CSettings settings;
    core::LoadSettingsFiles(settings, L"properties\\resources\\*.xml", L"");
    graphics::LoadParticles(settings, false);

    bench::Host host;
    host.window = bench::MakeWindow(L"clip view");
    graphics::CRenderer renderer(&host);
    if (!renderer.InitWindow(false, true, 1024, 768)) {
        std::fwprintf(stderr, L"no Direct3D device\n");
        return 1;
    }
    core::CRendererSurfaceFactory factory(&renderer);
    core::CResourceManager resources;
    resources.SetSurfaceFactory(&factory);
    // All Resources groups are loaded before any Fonts group, each pass scanning every top-level
    // group of the settings.
    for (const wchar_t* group : {L"Resources", L"Fonts"})
        for (const CSettingsGroup* g = settings.GetFirstChildRef(); g; g = g->GetNextSiblingRef())
            if (g->GetId() == group) resources.LoadResources(*g);
    // Particle textures are looked up through the resource manager; the lambda holds a reference
    // to it, so it is cleared at the end before resources is destroyed.
    graphics::CParticleSystem::SetTextureLookup(
        [&resources](const std::wstring& t) { return resources.GetTexture(t); });

    // The clock is driven by hand: the time manager reads now through the lambda, so time moves
    // only when the frame loop adds to it.
    std::int64_t now = 0;
    core::CTimeManager time([&now] { return now; });
    int frame = 0;
    misc::anim::ClipServices services;
    services.TimeManager = &time;
    services.Resources = &resources;
    services.Settings = &settings;
    // frame is captured by reference, so a sound printed during clip.Update carries the number of
    // the frame being produced.
    services.PlaySound = [&frame](const std::wstring& name) { std::wprintf(L"frame %d: sound %ls\n", frame, name.c_str()); };
    misc::anim::SetClipServices(services);

    int written = 0;
    {
        misc::anim::CClip clip;
        clip.Load(misc::WideToAnsi(id), true);
        const misc::Vector<float> view = clip.GetViewSize();
        const int w = std::max(1, std::min(1024, int(view.X * scale + 0.5f)));
        const int h = std::max(1, std::min(768, int(view.Y * scale + 0.5f)));
        const int x = (1024 - w) / 2, y = (768 - h) / 2;
        clip.SetSize(misc::Vector<float>(view.X * scale, view.Y * scale));
        // (512, 384) is the centre of the 1024 x 768 buffer, the same point the crop rectangle is
        // centred on.
        clip.SetPos(misc::Vector<float>(512, 384));
        // This quad covers the whole buffer; filling it each frame clears what the last frame
        // drew.
        const misc::Poly<4> screen = misc::Poly4FromPoints(misc::Vector<float>(0, 0), misc::Vector<float>(1024, 0),
                                                          misc::Vector<float>(1024, 768), misc::Vector<float>(0, 768));
        const graphics::Color back(int((background >> 16) & 0xFF), int((background >> 8) & 0xFF),
                                   int(background & 0xFF), 255);
        std::vector<std::uint32_t> pixels;
        // frame is assigned here rather than declared, because the sound callback reads this same
        // variable.
        for (frame = 0; frame < frames; ++frame) {
            if (frame > 0) {
                // Frame 0 keeps time 0; each later frame adds 1000000/F ticks, so the clock runs
                // in microseconds: at 30 fps that is 33333, truncated.
                now += std::int64_t(1000000.0 / fps);
                time.Update();
            }
            clip.Update();
            // A failed scene ends the run early; written is then below frames and the exit code is
            // 1.
            if (!renderer.BeginScene()) break;
            renderer.RenderFilledPoly4(screen, back);
            clip.Draw(&renderer);
            renderer.EndScene();
            if (!ReadFrame(renderer, x, y, w, h, pixels)) break;
            wchar_t name[32];
            std::swprintf(name, 32, L"frame_%04d.png", frame);
            // Names run frame_0000.png, frame_0001.png and so on; a failed write is not counted.
            if (fixtures::WritePng(out + L"\\" + name, w, h, pixels)) ++written;
        }
        std::wprintf(L"wrote %d frames of %ls (%d x %d) to %ls\n", written, id.c_str(), w, h, out.c_str());
    }
    // Both global hooks are set back to empty so they no longer reference locals of this function.
    misc::anim::SetClipServices(misc::anim::ClipServices());
    graphics::CParticleSystem::SetTextureLookup(graphics::CParticleSystem::TextureLookup());
    return written == frames ? 0 : 1;
}
