// Images drawn through the renderer under Wine, checked by reading the back buffer.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "graphics/animated_texture.h"
#include "graphics/image.h"
#include "graphics/renderer.h"
#include "graphics/surface.h"
#include "graphics/texture.h"
#include "support/device_fixture.h"

using namespace velm::graphics;
using velm::misc::Rect;

namespace {

// A 64 by 64 picture of four quadrants: red, green (top), blue, white (bottom).
class ImageDraw : public testsupport::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        ASSERT_TRUE(R().CreateSurface(m_surface, false));
        m_surface.CreateBuffer();
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                m_surface.GetBuffer()[y * 64 + x] = y < 32 ? (x < 32 ? 0xFFFF0000u : 0xFF00FF00u)
                                                            : (x < 32 ? 0xFF0000FFu : 0xFFFFFFFFu);
        m_surface.CommitBits();
        m_surface.DropBuffer();
        m_texture.Frames.resize(1);
        m_texture.Frames[0].Texture = CTexture(&m_surface);
        m_texture.Width = m_texture.Height = 64;
    }
    void TearDown() override { m_texture.Frames.clear(); }

    // The presented pixel at (x, y) is (r, g, b), give or take rounding.
    ::testing::AssertionResult Is(int x, int y, int r, int g, int b) {
        return testsupport::Near(Pixel(x, y), r, g, b) << " at (" << x << ", " << y << ")";
    }

    CSurface m_surface{64, 64, CSurface::PF_A8R8G8B8, 0};
    CAnimatedTexture m_texture;
};

} // namespace

TEST_F(ImageDraw, AtItsRectTintedAndFromASourceRectangle) {
    CImage plain(&m_texture);
    plain.SetRect(Rect<float>(100, 100, 0, 0));  // its own size

    CImage tinted(&m_texture);
    tinted.SetRect(Rect<float>(300, 100, 128, 128));
    tinted.SetColor(Color(255, 128, 255, 255));

    CImage part(&m_texture);
    part.SetSourceRect(Rect<int>(32, 32, 32, 32));  // the white quadrant
    part.SetRect(Rect<float>(500, 100, 64, 32));
    part.SetColor(Color(0, 255, 255, 255));

    CImage hidden(&m_texture);
    hidden.SetRect(Rect<float>(700, 100, 0, 0));
    hidden.SetColor(Color(255, 255, 255, 0));

    ASSERT_TRUE(Frame([&] {
        plain.Draw(&R());
        tinted.Draw(&R());
        part.Draw(&R());
        hidden.Draw(&R());
        plain.Draw(&R(), Rect<float>(100, 300, 32, 32));  // another destination, shrunk by half
    }));

    // Unscaled at its rect: each quadrant where it belongs, nothing outside.
    EXPECT_TRUE(Is(101, 101, 255, 0, 0));
    EXPECT_TRUE(Is(162, 101, 0, 255, 0));
    EXPECT_TRUE(Is(101, 162, 0, 0, 255));
    EXPECT_TRUE(Is(162, 162, 255, 255, 255));
    EXPECT_TRUE(Is(99, 130, 0, 0, 0));
    EXPECT_TRUE(Is(165, 130, 0, 0, 0));
    EXPECT_TRUE(Is(130, 165, 0, 0, 0));

    // Stretched to 128 and tinted: the colour multiplies each texel.
    EXPECT_TRUE(Is(310, 110, 255, 0, 0));
    EXPECT_TRUE(Is(410, 110, 0, 128, 0));
    EXPECT_TRUE(Is(310, 210, 0, 0, 255));
    EXPECT_TRUE(Is(410, 210, 255, 128, 255));
    EXPECT_TRUE(Is(430, 150, 0, 0, 0));

    // Only the source rectangle, stretched over the whole destination and tinted cyan.
    EXPECT_TRUE(Is(502, 102, 0, 255, 255));
    EXPECT_TRUE(Is(561, 129, 0, 255, 255));
    EXPECT_TRUE(Is(566, 115, 0, 0, 0));
    EXPECT_TRUE(Is(530, 134, 0, 0, 0));

    // A tint of alpha 0 draws nothing.
    EXPECT_TRUE(Is(710, 110, 0, 0, 0));

    // The destination overload draws the whole picture into that rectangle.
    EXPECT_TRUE(Is(104, 304, 255, 0, 0));
    EXPECT_TRUE(Is(127, 327, 255, 255, 255));
    EXPECT_TRUE(Is(134, 310, 0, 0, 0));
}

// Rectangles a script may give: a source reaching out of the picture is cut to it, one
// wholly outside draws nothing, and destinations at the limits draw what the screen shows
// of them within the frame (the test build traps on any overflow).
TEST_F(ImageDraw, RectanglesAtTheLimits) {
    const int hi = INT_MAX;
    const float inf = HUGE_VALF;
    // The white quadrant and the nothing beyond it, stretched: only the white is stretched.
    CImage beyond(&m_texture);
    beyond.SetSourceRect(Rect<int>(32, 32, 64, 64));
    beyond.SetRect(Rect<float>(500, 100, 64, 32));

    struct Case {
        Rect<int> source;
        Rect<float> rect;
        int flags;
    } cases[] = {
        {Rect<int>(hi, hi, 30, 30), Rect<float>(600, 300, 100, 100), CImage::FlagBoxImage},
        {Rect<int>(hi - 10, 0, hi, hi), Rect<float>(600, 300, 100, 100), 0},
        {Rect<int>(-hi, -hi, 30, 30), Rect<float>(600, 300, 100, 100), CImage::FlagBoxImage},
        {Rect<int>(0, 0, 64, 64), Rect<float>(inf, 300, 100, 100), CImage::FlagBoxImage | CImage::FlagIntDest},
        {Rect<int>(0, 0, 64, 64), Rect<float>(600, 300, std::nanf(""), 100), CImage::FlagBoxImage},
        {Rect<int>(0, 0, 64, 64), Rect<float>(600, 300, inf, inf), 0},
    };
    // The whole picture however far the source reaches, and a box as wide as floats go.
    CImage whole(&m_texture);
    whole.SetSourceRect(Rect<int>(0, 0, hi, hi));
    whole.SetRect(Rect<float>(100, 300, 100, 100));
    whole.SetFlags(CImage::FlagBoxImage);
    CImage huge(&m_texture);
    huge.SetSourceRect(Rect<int>(1, 1, hi, hi));
    huge.SetRect(Rect<float>(300, 450, 1e30f, 1e30f));
    huge.SetFlags(CImage::FlagBoxImage | CImage::FlagIntDest);

    ASSERT_TRUE(Frame([&] {
        beyond.Draw(&R());
        for (const Case& c : cases) {
            CImage image(&m_texture);
            image.SetSourceRect(c.source);
            image.SetRect(c.rect);
            image.SetFlags(c.flags);
            image.Draw(&R());
        }
        whole.Draw(&R());
        huge.Draw(&R());
    }));
    EXPECT_TRUE(Is(502, 102, 255, 255, 255));
    EXPECT_TRUE(Is(561, 129, 255, 255, 255));
    EXPECT_TRUE(Is(650, 350, 0, 0, 0));   // nothing of the cases outside the picture or not finite
    EXPECT_TRUE(Is(105, 305, 255, 0, 0)); // the box's corners keep their quadrants
    EXPECT_TRUE(Is(194, 394, 255, 255, 255));
    EXPECT_TRUE(Is(305, 455, 255, 0, 0));  // the huge box's corner, and its middle to the screen's edge
    const testsupport::Rgb edge = Pixel(1000, 700);
    EXPECT_GT(edge.r + edge.g + edge.b, 0);
}
