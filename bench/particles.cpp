// Frame time of a particle system holding 10,000 live particles: update (simulate) and
// drawing through the renderer's batch, in a 1024x768 window.
// Usage: bench_particles [frames]   (default 120 measured frames)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/timer.h"
#include "graphics/animated_texture.h"
#include "graphics/particle_system.h"
#include "bench/bench_window.h"
#include "graphics/renderer.h"
#include "graphics/surface.h"
#include "graphics/texture.h"

using namespace velm::graphics;

int main(int argc, char** argv) {
    // A non-numeric argument makes atoi return 0, which is then raised to 1 frame.
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 120;
    const int kLive = 10000;
    bench::Host host;
    host.window = bench::MakeWindow(L"particle bench");
    CRenderer renderer(&host);
    if (!renderer.InitWindow(false, true, 1024, 768)) {
        std::fprintf(stderr, "renderer set-up failed\n");
        return 1;
    }
    renderer.SetSourceResolution(1024, 768);

    // A soft round 16x16 spark.
    CSurface surface(16, 16, CSurface::PF_A8R8G8B8, 0);
    // The surface is created on the renderer before its buffer is allocated and filled.
    if (!renderer.CreateSurface(surface, false)) {
        std::fprintf(stderr, "texture creation failed\n");
        return 1;
    }
    surface.CreateBuffer();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            int dx = x - 8, dy = y - 8;
            // Alpha falls by 4 per unit of squared distance from the centre. At (8,8) it is 255;
            // at (0,8), 64 * 4 = 256, so it clamps to 0. The colour bits are always white.
            int a = std::max(0, 255 - (dx * dx + dy * dy) * 4);
            surface.GetBuffer()[y * 16 + x] = (unsigned)a << 24 | 0xFFFFFFu;
        }
    // Pushes the filled buffer into the surface, since the texture below is built from the
    // surface.
    surface.CommitBits();
    CAnimatedTexture spark;
    CAnimatedTexture::CFrame frame;
    frame.Texture = CTexture(&surface);
    spark.Frames.push_back(frame);
    // The single frame is mapped to index 0, so the animation always shows the spark.
    spark.FrameMap.push_back(0);
    // The lookup returns the spark for any name, so SetTexture(L"spark") below resolves to it. It
    // captures spark by reference, and spark is declared before system, so it outlives system.
    CParticleSystem::SetTextureLookup([&](const std::wstring&) -> const CAnimatedTexture* { return &spark; });

    // The clock always returns 0; time reaches the particles only through GetTimer()->Update(step)
    // in the loop.
    velm::core::CTimeManager manager([] { return std::int64_t(0); });
    CParticleSystem system(manager.AttachTimer(L"particles", nullptr));
    // Continuous, additive, with wind and random spin: every per-particle path runs.
    system.SetFlags(CParticleSystem::IsContinuous | CParticleSystem::IsAdditive | CParticleSystem::IsWind |
                    CParticleSystem::IsRandomSpin);
    system.SetTexture(L"spark");
    system.LifeTime = {2000, 2000};
    system.StartSpeed = {40, 160};
    system.Gravity = {20, 60};
    system.Wind = {-10, 10};
    system.RadialAcc = {-5, 5};
    system.TangentialAcc = {-5, 5};
    // A full circle in radians, so particles leave in every direction.
    system.SetSpread(6.2831853f);
    system.SetEmitterSize(600, 400);
    system.SetSizeParams(0.5f, 1.0f, 0.3f, 0.5f, 0.2f);
    system.SetSpinParams(0, 2, 4, 1, 0.5f);
    system.SetColorParams(CParticleSystem::ParamStart, 255, 220, 120, 200);
    system.SetColorParams(CParticleSystem::ParamMid, 255, 180, 60, 160);
    system.SetColorParams(CParticleSystem::ParamEnd, 200, 80, 20, 0);
    system.SetCapacity(kLive);
    system.SetEmission(kLive / 2.0f);  // 5000 per second for 2 s of life
    system.MoveEmitter(512, 384);
    // Runs 2100 ms in 16 ms steps before measuring. That is longer than the 2000 ms life time, so
    // the first particles have died and been replaced.
    system.Simulate(2100, 16);

    // A fixed step of 1000 / 60, about 16.67 ms, independent of how long the frame really took.
    const float step = 1000.0f / 60.0f;
    std::vector<double> simulate, batch, total;
    // minLive starts at the largest unsigned value, so the first measured frame replaces it.
    unsigned minLive = ~0u, maxLive = 0;
    for (int f = 0; f < frames + 5; ++f) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        const double start = bench::NowMs();
        system.GetTimer()->Update(step);
        system.Update();
        const double simulated = bench::NowMs();
        // A frame whose BeginScene fails is skipped but still uses up a loop turn, so fewer than
        // frames samples can be gathered.
        if (!renderer.BeginScene()) continue;
        system.Render(&renderer);
        const double submitted = bench::NowMs();
        renderer.EndScene();
        const double end = bench::NowMs();
        if (f < 5) continue;  // warm-up
        simulate.push_back(simulated - start);
        batch.push_back(submitted - simulated);
        total.push_back(end - start);
        minLive = std::min(minLive, system.GetLifeParticlesCount());
        maxLive = std::max(maxLive, system.GetLifeParticlesCount());
    }
    // This happens only when every BeginScene failed or the frames after warm-up were all skipped.
    if (total.empty()) {
        std::printf("no frame could be drawn\n");
        return 1;
    }
    // The frame count printed is the one requested, not the number of samples taken.
    std::printf("particle system, %u..%u live particles, 16x16 additive sprites, 1024x768 window, %d frames\n",
                minLive, maxLive, frames);
    std::printf("simulate (Update): median %.2f ms\n", bench::Median(simulate));
    std::printf("batch (Render until EndScene): median %.2f ms\n", bench::Median(batch));
    std::printf("whole frame (simulate + batch + EndScene): median %.2f ms\n", bench::Median(total));
    surface.Release();
    return 0;
}
