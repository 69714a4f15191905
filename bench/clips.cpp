// Frame time of an animation clip with 200 keyed images and 20 particle objects:
// the clip's update (key states, particle systems) and its drawing through the
// renderer, in a 1024x768 window.
// Usage: bench_clips [frames]   (default 240 measured frames)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_window.h"
#include "graphics/renderer_surface_factory.h"
#include "graphics/resource_manager.h"
#include "core/settings.h"
#include "core/timer.h"
#include "graphics/particle_system.h"
#include "graphics/renderer.h"
#include "misc/anim/clip.h"
#include "misc/anim/clip_services.h"
#include "tests/graphics/image_fixtures.h"

using namespace velm;

namespace {

// Three decimals for the clip's position attributes.
std::string Num(float v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.3f", double(v));
    return b;
}

// 200 images of 32x32 moving, turning and fading between three keys in loops of
// their own lengths, and 20 particle emitters sliding back and forth.
std::string MakeClip() {
    // Images sit on a grid of 20 columns and 10 rows: x = 50 + (i % 20)·45 runs from 50 to 905,
    // and y = 60 + (i / 20)·60 runs from 60 to 600. Each image has keys at 0, period/2 and period,
    // where period = 800 + (i % 7)·150; for example i = 3 gives keys at 0, 625 and 1250.
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Clip id=\"bench\" x=\"0\" y=\"0\" w=\"1000\" h=\"700\">";
    for (int i = 0; i < 200; ++i) {
        const float x = float(50 + (i % 20) * 45), y = float(60 + (i / 20) * 60);
        const int period = 800 + (i % 7) * 150;
        s += "<image id=\"i" + std::to_string(i) + "\" i_id=\"bench_box\" at=\"" + std::to_string(1 + i % 2) +
             "\" c=\"-1\" py=\"-16 -16 16 -16 16 16 -16 16\">";
        s += "<kp t=\"0\" itpl=\"true\" p=\"" + Num(x) + " " + Num(y) + "\" py=\"-16 -16 16 -16 16 16 -16 16\" c=\"-1\"/>";
        // Middle key: shifted by (20, 10), a = 1.5, a wider and flatter polygon, and its own
        // colour.
        s += "<kp t=\"" + std::to_string(period / 2) + "\" itpl=\"true\" p=\"" + Num(x + 20) + " " + Num(y + 10) +
             "\" a=\"1.5\" py=\"-20 -12 20 -12 20 12 -20 12\" c=\"#128 255 200 100\"/>";
        s += "<kp t=\"" + std::to_string(period) + "\" p=\"" + Num(x) + " " + Num(y) + "\" a=\"3.14\"/>";
        s += "</image>";
    }
    // Emitters on a grid of 5 columns and 4 rows, from (100, 120) to (900, 570), each sliding by
    // (80, 30) between keys 0 and 1200.
    for (int i = 0; i < 20; ++i) {
        const float x = float(100 + (i % 5) * 200), y = float(120 + (i / 5) * 150);
        s += "<particle id=\"p" + std::to_string(i) + "\" p_id=\"bench_spark\" fix_emit=\"true\" at=\"2\" c=\"-1\" "
             "py=\"-25 -25 25 -25 25 25 -25 25\"><kp t=\"0\" itpl=\"true\" p=\"" + Num(x) + " " + Num(y) +
             "\"/><kp t=\"1200\" p=\"" + Num(x + 80) + " " + Num(y + 30) + "\"/></particle>";
    }
    return s + "</Clip>";
}

} // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 240;
    // Image files are named from the working folder: a folder of our own for the one picture.
    wchar_t temp[MAX_PATH];
    // A failure because the folder already exists is ignored; the working folder moves there so
    // that file="box.png" and "spark.png" resolve to the files written here.
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"velm_bench_clips";
    CreateDirectoryW(folder.c_str(), nullptr);
    SetCurrentDirectoryW(folder.c_str());
    std::vector<uint32_t> box(32 * 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) box[y * 32 + x] = (x < 2 || y < 2 || x > 29 || y > 29) ? 0xFFFFFFFFu : 0xC04080FFu;
    fixtures::WritePng(L"box.png", 32, 32, box);
    std::vector<uint32_t> spark(16 * 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // d is the squared distance from (8, 8); the top byte is 255 at the centre and falls
            // by 4 per unit of d, reaching 0 from d = 64 on. The corner (0, 0) has d = 128 and
            // gets 0.
            const int d = (x - 8) * (x - 8) + (y - 8) * (y - 8);
            spark[y * 16 + x] = uint32_t(std::max(0, 255 - d * 4)) << 24 | 0xFFFFFFu;
        }
    fixtures::WritePng(L"spark.png", 16, 16, spark);

    bench::Host host;
    host.window = bench::MakeWindow(L"clip bench");
    graphics::CRenderer renderer(&host);
    if (!renderer.InitWindow(false, true, 1024, 768)) {
        std::fprintf(stderr, "renderer set-up failed\n");
        return 1;
    }
    renderer.SetSourceResolution(1024, 768);
    core::CRendererSurfaceFactory factory(&renderer);
    core::CResourceManager resources;
    resources.SetSurfaceFactory(&factory);
    core::CSettings settings;
    // Images and the particle definition share one settings object; only Resources is loaded here,
    // while Particles is reached through services.Settings.
    const std::string resourceText =
        "<?xml version=\"1.0\"?><Resources><image id=\"bench_box\" file=\"box.png\"/>"
        "<image id=\"bench_spark\" file=\"spark.png\"/></Resources>"
        "<Particles><particle id=\"bench_spark\" tex_id=\"bench_spark\" flags=\"2560\" emission=\"50\" "
        "max_life_particles=\"100\" emiter_size=\"20 20\" spread=\"6.28\" start_speed_min=\"20\" "
        "start_speed_max=\"60\" life_time_min=\"1000\" life_time_max=\"1000\" size=\"1 1 0.5 0 0\"/></Particles>";
    settings.ParseXml(resourceText.data(), int(resourceText.size()));
    resources.LoadResources(settings.GetChild(L"Resources"));
    // The lambda captures resources by reference, so it is reset to an empty lookup once the clip
    // is gone.
    graphics::CParticleSystem::SetTextureLookup([&](const std::wstring& id) { return resources.GetTexture(id); });

    std::int64_t now = 0;
    // Time moves only as the loop adds to now.
    core::CTimeManager time([&now] { return now; });
    misc::anim::ClipServices services;
    services.TimeManager = &time;
    services.Resources = &resources;
    services.Settings = &settings;
    services.PlaySound = [](const std::wstring&) {};
    misc::anim::SetClipServices(services);

    const std::string clipText = MakeClip();
    core::CSettings clipFile;
    clipFile.ParseXml(clipText.data(), int(clipText.size()));
    std::vector<double> update, draw, present, total;
    size_t objects = 0;
    {
        misc::anim::CClip clip;
        clip.Load(clipFile.GetFirstChild(), true);
        objects = clip.GetObjects().size();
        clip.SetPos(misc::Vector<float>(512, 384));
        // Ten extra passes warm up and are not recorded.
        for (int f = 0; f < frames + 10; ++f) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
            // 16667 microseconds, about one 60 Hz frame, per pass, whatever the real time the
            // frame took.
            now += 16667;
            time.Update();
            const double start = bench::NowMs();
            clip.Update();
            const double updated = bench::NowMs();
            // Here the update has already run; a frame that cannot begin records no sample.
            if (!renderer.BeginScene()) continue;
            clip.Draw(&renderer);
            // BeginScene lies inside the draw interval, as the printout says.
            const double drawn = bench::NowMs();
            renderer.EndScene();
            const double end = bench::NowMs();
            if (f < 10) continue;  // warm-up
            update.push_back(updated - start);
            draw.push_back(drawn - updated);
            present.push_back(end - drawn);
            total.push_back(end - start);
        }
    }
    // The globals are reset to defaults before time, resources and settings, locals of main, are
    // destroyed.
    misc::anim::SetClipServices(misc::anim::ClipServices());
    graphics::CParticleSystem::SetTextureLookup(graphics::CParticleSystem::TextureLookup());
    // Empty only when no scene could begin in any measured pass.
    if (total.empty()) {
        std::printf("no frame could be drawn\n");
        return 1;
    }
    std::printf("clip of %u objects (200 keyed images, 20 particle objects), 1024x768 window, %d frames\n",
                unsigned(objects), frames);
    std::printf("update (keys and particles): median %.3f ms\n", bench::Median(update));
    std::printf("draw (BeginScene and the clip's Draw): median %.3f ms\n", bench::Median(draw));
    std::printf("EndScene (the batch to the device, the copy to the window): median %.3f ms\n", bench::Median(present));
    std::printf("whole frame: median %.3f ms\n", bench::Median(total));
    return 0;
}
