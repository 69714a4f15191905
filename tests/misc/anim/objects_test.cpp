// Particle and text objects without a device: how the contour scales the
// particle system, how the system is placed for drawing and restarted, and how
// a text lays itself out.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <memory>

#include "graphics/font.h"
#include "graphics/surface.h"
#include "graphics/texture.h"
#include "misc/anim/particle_object.h"
#include "misc/anim/text_object.h"
#include "clip_fixture.h"

using namespace velm::misc::anim;
using velm::misc::Matrix;
using velm::misc::Poly4FromPoints;
using velm::misc::Rect;
using velm::misc::Vector;

namespace {

typedef Vector<float> V;

velm::misc::Poly<4> Square(float side) {
    return Poly4FromPoints(V(-side / 2, -side / 2), V(side / 2, -side / 2), V(side / 2, side / 2),
                           V(-side / 2, side / 2));
}

class Kinds : public cliptest::ClipFixture {
protected:
    Kinds() {
        AddSettings(Doc("<Settings><Particles><group><particle id='small' emiter_size='20 20' emission='10' "
                        "life_time_min='500' life_time_max='500' flags='2048' max_life_particles='100'/></group>"
                        "<particle id='big' emiter_size='100 100' emission='10' life_time_min='500' "
                        "life_time_max='500' flags='2048' max_life_particles='100'/></Particles></Settings>"));
    }
};

TEST_F(Kinds, TheContourScalesEmitterAndRate) {
    CParticleObject small("small");  // found below a nested group
    EXPECT_EQ("small", small.GetParticleId());
    EXPECT_EQ("small", small.GetResourceId());
    small.SetPoly(Square(100));
    // 50 is the least template size: 100 / 50 = 2, and the fixed emitter grows to 40.
    EXPECT_EQ(V(40, 40), small.GetSystem().GetEmitterSize());
    EXPECT_EQ(Square(100), small.GetPoly());
    EXPECT_FLOAT_EQ(40.0f, small.GetSystem().GetEmission());

    CParticleObject big("big");
    big.SetFixEmitter(false);
    big.SetPoly(Square(200));
    EXPECT_EQ(V(200, 200), big.GetSystem().GetEmitterSize());
    EXPECT_FLOAT_EQ(40.0f, big.GetSystem().GetEmission());
    EXPECT_EQ(V(1, 1), big.GetSystem().GetBirthScale());

    big.SetScaleParticles(true);  // loose emitter: the template's size and rate again
    EXPECT_EQ(V(100, 100), big.GetSystem().GetEmitterSize());
    EXPECT_FLOAT_EQ(10.0f, big.GetSystem().GetEmission());
    big.SetFixEmitter(true);  // fixed: the particles themselves grow
    EXPECT_EQ(V(2, 2), big.GetSystem().GetBirthScale());
    big.Play();
    Advance(200);
    big.Update();
    ASSERT_GT(big.GetSystem().GetLifeParticlesCount(), 0u);
    EXPECT_EQ(2.0f, big.GetSystem().GetParticle(0).WidthScale);
    EXPECT_EQ(2.0f, big.GetSystem().GetParticle(0).HeightScale);
    big.ResetPoly();
    EXPECT_EQ(Square(100), big.GetPoly());

    CParticleObject unknown("no-such-template");
    EXPECT_EQ(0.0f, unknown.GetSystem().GetEmission());
}

TEST_F(Kinds, DrawingPlacesTheSystemByFixAndFlips) {
    CParticleObject o("small");
    o.SetRawPos(V(300, 200));
    EXPECT_EQ(V(300, 200), o.GetSystem().GetPosition());  // a fixed emitter moves along
    Matrix<float> m;
    EXPECT_FALSE(o.GetDrawMatrix(m));  // where it stands, untransformed
    o.SetFlipFlags(FlipVertical);
    ASSERT_TRUE(o.GetDrawMatrix(m));
    EXPECT_EQ(V(300, 190), V(300, 210).Transform(m));  // mirrored about the emitter's height
    o.SetAngle(1.0f);
    EXPECT_FLOAT_EQ(1.0f, o.GetSystem().GetAngleShift());

    CParticleObject loose("small");
    loose.SetFixEmitter(false);
    loose.SetAngle(1.0f);
    EXPECT_EQ(0.0f, loose.GetSystem().GetAngleShift());
    loose.SetRawPos(V(50, 60));
    EXPECT_EQ(V(0, 0), loose.GetSystem().GetPosition());  // the emitter stays; drawing moves it
    Matrix<float> plain, flipped;
    loose.SetAngle(0);
    ASSERT_TRUE(loose.GetDrawMatrix(plain));
    EXPECT_EQ(V(60, 70), V(10, 10).Transform(plain));
    loose.SetFlipFlags(FlipHorizontal | FlipVertical);
    ASSERT_TRUE(loose.GetDrawMatrix(flipped));
    EXPECT_EQ(plain, flipped);  // without scaled particles flips do nothing

    EXPECT_FALSE(loose.IsAdditiveBlend());
    loose.SetAdditiveBlend(true);
    EXPECT_TRUE(loose.GetSystem().GetFlags() & velm::graphics::CParticleSystem::IsAdditive);
}

TEST_F(Kinds, OnlyAStoppedObjectRestartsItsSystem) {
    CParticleObject o("small");
    o.SetAdvanceTime(100);
    EXPECT_EQ(0.0f, o.GetSystem().GetTimer()->GetTime());  // takes effect at the next start
    o.Play();
    EXPECT_FLOAT_EQ(100.0f, o.GetSystem().GetTimer()->GetTime());
    Advance(50);
    o.Update();
    EXPECT_FLOAT_EQ(150.0f, o.GetSystem().GetTimer()->GetTime());
    EXPECT_GT(o.GetSystem().GetLifeParticlesCount(), 0u);
    o.Pause();
    o.Play();
    EXPECT_FLOAT_EQ(150.0f, o.GetSystem().GetTimer()->GetTime());
    o.Stop();
    o.Play();
    EXPECT_FLOAT_EQ(100.0f, o.GetSystem().GetTimer()->GetTime());

    // A run-ahead of days is cut to a minute rather than simulated.
    o.SetAdvanceTime(INT_MAX);
    o.Stop();
    const auto started = std::chrono::steady_clock::now();
    o.Play();
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 30.0);
    EXPECT_FLOAT_EQ(float(CParticleObject::kMaxAdvanceTime), o.GetSystem().GetTimer()->GetTime());
    EXPECT_EQ(INT_MAX, o.GetAdvanceTime());
}

TEST_F(Kinds, CopiesRunOnTheirOwnTimers) {
    CParticleObject o("small");
    o.Play();
    std::unique_ptr<CClipObject> copy(o.Clone());
    CParticleObject& c = static_cast<CParticleObject&>(*copy);
    EXPECT_NE(o.GetSystem().GetTimer(), c.GetSystem().GetTimer());
    EXPECT_NE(o.GetTimer(), c.GetTimer());
    c.Pause();
    Advance(40);
    EXPECT_FLOAT_EQ(40.0f, o.GetTimer()->GetTime());
    EXPECT_FLOAT_EQ(0.0f, c.GetTimer()->GetTime());
    copy.reset();  // takes only its own timers along
    Advance(10);
    o.Update();
    EXPECT_FLOAT_EQ(50.0f, o.GetTimer()->GetTime());
}

// A font on a texture without a device: letters advance 10, lines 20 high.
struct TestFont {
    TestFont() : surface(256, 256, velm::graphics::CSurface::PF_A8R8G8B8, 0) {
        velm::graphics::CAnimatedTexture::CFrame frame;
        frame.Texture = velm::graphics::CTexture(&surface);
        texture.Frames.push_back(frame);
        texture.Width = texture.Height = 256;
        font.Id = L"test";
        font.PixHeight = 20;
        font.SpaceWidth = 10;
        int x = 0;
        for (wchar_t c = L'a'; c <= L'z'; ++c) {
            velm::graphics::CFont::CGlyph g;
            g.Advance = 10;
            g.X = x % 240;
            g.Y = (x / 240) * 20;
            g.Width = 10;
            g.Height = 20;
            x += 10;
            font.Glyphs[c] = g;
        }
        font.Texture = &texture;
        font.BindGlyphs();
    }
    velm::graphics::CSurface surface;
    velm::graphics::CAnimatedTexture texture;
    velm::graphics::CFont font;
};

TEST_F(Kinds, TextLaysItselfOutAndNeverShrinks) {
    TestFont f;
    CTextObject t;
    t.SetTextFlags(CTextObject::TextFlagAnchorLeft | CTextObject::TextFlagAnchorTop);
    t.SetPoly(Poly4FromPoints(V(0, 0), V(50, 0), V(50, 10), V(0, 10)));
    t.SetBoundRect(Rect<float>(0, 0, 50, 10), false);
    t.SetText(L"abcdefghijklmnopqrst");  // no font yet: no layout
    EXPECT_EQ(Rect<float>(0, 0, 50, 10), t.GetBoundRect());
    t.SetFont(&f.font);
    EXPECT_EQ(Rect<float>(0, 0, 50, 10), t.GetBoundRect());  // the font alone lays nothing out
    t.UpdateSize();
    const Rect<float> grown = t.GetBoundRect();
    EXPECT_GE(grown.Width, 200.0f);
    EXPECT_GE(grown.Height, 20.0f);
    EXPECT_FLOAT_EQ(grown.Width, t.GetPoly().Points[2].X);  // the contour follows, left and top kept
    EXPECT_EQ(V(0, 0), t.GetPoly().Points[0]);
    t.SetText(L"ab");
    EXPECT_EQ(grown, t.GetBoundRect());

    t.SetTextFlags(CTextObject::kDefaultTextFlags);  // wrapped at the bound's width
    t.SetBoundRect(Rect<float>(0, 0, 60, 20), false);
    t.SetText(L"abcde abcde abcde");
    EXPECT_FLOAT_EQ(60.0f, t.GetBoundRect().Width);
    EXPECT_GE(t.GetBoundRect().Height, 40.0f);
    EXPECT_EQ(L"test", t.GetFontId());
    EXPECT_EQ((8 | ((2 | 16) << 5)), CTextObject::GetRenderFlags(CTextObject::kDefaultTextFlags));
}

} // namespace
