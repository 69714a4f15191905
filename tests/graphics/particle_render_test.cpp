// Particles drawn through the renderer, read back from the back buffer.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <functional>
#include <memory>

#include "core/timer.h"
#include "graphics/animated_texture.h"
#include "graphics/particle_system.h"
#include "graphics/renderer.h"
#include "graphics/surface.h"
#include "graphics/texture.h"
#include "support/device_fixture.h"
#include "support/test_support.h"

using namespace velm::graphics;
using testsupport::Rgb;

namespace {

class ParticleRender : public testsupport::DeviceTest {
protected:
    velm::core::CTimeManager manager{[] { return std::int64_t(0); }};
    std::unique_ptr<CSurface> surface;
    CAnimatedTexture bar;

    void SetUp() override {
        ASSERT_TRUE(s_renderer->GetDevice() != nullptr) << "no Direct3D device";
        s_renderer->SetSourceResolution(1024, 768);
        // A white bar 32 wide and 8 high.
        surface.reset(new CSurface(32, 8, CSurface::PF_A8R8G8B8, 0));
        ASSERT_TRUE(s_renderer->CreateSurface(*surface, false));
        surface->CreateBuffer();
        for (int i = 0; i < 32 * 8; ++i) surface->GetBuffer()[i] = 0xFFFFFFFFu;
        surface->CommitBits();
        CAnimatedTexture::CFrame frame;
        frame.Texture = CTexture(surface.get());
        bar.Frames.push_back(frame);
        bar.FrameMap.push_back(0);
        CParticleSystem::SetTextureLookup([this](const std::wstring&) -> const CAnimatedTexture* { return &bar; });
    }
    void TearDown() override {
        CParticleSystem::SetTextureLookup(CParticleSystem::TextureLookup());
        bar.Frames.clear();
        if (surface) surface->Release();
    }

    // One still particle at (x, y) with the given size, angle and colour (r, g, b, a).
    std::unique_ptr<CParticleSystem> One(float x, float y, float size, float angle, float r, float g, float b,
                                         float a, int flags = 0) {
        std::unique_ptr<CParticleSystem> s(new CParticleSystem(manager.AttachTimer(L"", nullptr)));
        s->SetFlags(CParticleSystem::IsOneShot | flags);
        EXPECT_TRUE(s->SetTexture(L"bar"));
        s->LifeTime = {10000, 10000};
        // A negative size comes only of a negative base variation.
        if (size < 0) s->SetSizeParams(0, 0, 0, 0, size);
        else s->SetSizeParams(size, size, size, 0, 0);
        s->SetSpinParams(angle, angle, angle, 0, 0);
        for (int p = CParticleSystem::ParamStart; p <= CParticleSystem::ParamEnd; ++p) s->SetColorParams(p, r, g, b, a);
        s->SetCapacity(1);
        s->SetEmission(1);
        s->MoveEmitter(x, y);
        s->Emit(0);
        return s;
    }

};


// Blended particle colours round a little more than plain fills.
::testing::AssertionResult NearBlend(const Rgb& got, int r, int g, int b) {
    return testsupport::Near(got, r, g, b, 4);
}

} // namespace

// Size scales the frame about the particle, the spin turns it, colours clamp.
TEST_F(ParticleRender, SizeAngleAndClampedColour) {
    auto flat = One(200, 200, 2, 0, 300, -40, 100, 255);  // 64 x 16, red clamped to 255, green to 0
    auto turned = One(500, 300, 1, 1.5707964f, 0, 255, 0, 255);  // 8 wide, 32 high
    ASSERT_TRUE(Frame([&] {
        flat->Render(s_renderer);
        turned->Render(s_renderer);
    }));
    EXPECT_TRUE(NearBlend(Pixel(200, 200), 255, 0, 100));
    EXPECT_TRUE(NearBlend(Pixel(228, 205), 255, 0, 100));
    EXPECT_TRUE(NearBlend(Pixel(236, 200), 0, 0, 0));
    EXPECT_TRUE(NearBlend(Pixel(200, 212), 0, 0, 0));
    EXPECT_TRUE(NearBlend(Pixel(500, 312), 0, 255, 0));
    EXPECT_TRUE(NearBlend(Pixel(512, 300), 0, 0, 0));
}

TEST_F(ParticleRender, BlendModesNegativeSizeAndEmitterOutline) {
    auto under = One(300, 300, 1, 0, 0, 0, 200, 255);
    auto additive = One(300, 300, 1, 0, 200, 0, 0, 128, CParticleSystem::IsAdditive);
    auto hidden = One(600, 300, -1, 0, 255, 255, 255, 255);
    ASSERT_LT(hidden->GetParticle(0).Size, 0.0f);
    auto outlined = One(800, 500, 1, 0, 0, 0, 0, 0, CParticleSystem::IsShowEmitter);
    outlined->SetEmitterSize(100, 40);
    ASSERT_TRUE(Frame([&] {
        under->Render(s_renderer);
        additive->Render(s_renderer);
        hidden->Render(s_renderer);
        outlined->Render(s_renderer);
    }));
    // Additive: 128/255 of red added onto the blue.
    EXPECT_TRUE(NearBlend(Pixel(300, 300), 100, 0, 200));
    EXPECT_TRUE(NearBlend(Pixel(600, 300), 0, 0, 0));
    // The top side of the emitter rectangle, on whichever row the line rasterises.
    bool line = false;
    for (int y = 478; y <= 482; ++y) line = line || NearBlend(Pixel(800, y), 255, 255, 255);
    EXPECT_TRUE(line);
    EXPECT_TRUE(NearBlend(Pixel(800, 500), 0, 0, 0));  // fully transparent particle draws nothing
}
