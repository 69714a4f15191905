// Text drawn through the renderer under Wine, checked by reading the back buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "graphics/animated_texture.h"
#include "graphics/font.h"
#include "graphics/font_file.h"
#include "graphics/image_readers.h"
#include "graphics/render_batch.h"
#include "graphics/renderer.h"
#include "graphics/surface.h"
#include "graphics/text_render.h"
#include "graphics/texture.h"
#include "support/device_fixture.h"
#include "support/test_support.h"

using namespace velm::graphics;
using velm::misc::Rect;
using velm::misc::Vector;
using TR = CTextRender;
using testsupport::Rgb;

namespace {



// A font of the game's data with its atlas on one surface, or split over two.
struct LoadedFont {
    // The surfaces are owned here and deleted by the destructor, including one whose creation
    // failed during Load.
    std::vector<CSurface*> surfaces;
    CAnimatedTexture texture;
    CFont font;
    ImageBuffer image;

    ~LoadedFont() {
        // The frames are cleared first, so the tiles that count uses of these surfaces are gone
        // before the surfaces are deleted. Otherwise the texture member would be destroyed after
        // the destructor body, when the surfaces are already freed.
        texture.Frames.clear();
        for (CSurface* s : surfaces) delete s;
        image.Free();
    }

    // The atlas on one surface, or, with splitY, its rows above splitY on one surface and the
    // rest 8 rows down another one (so that tile and surface positions differ).
    bool Load(CRenderer& r, const std::wstring& name, int splitY = 0) {
        if (!LoadImageFile(testsupport::SourcePath(L"data/fonts/" + name + L".png"), false, &image)) return false;
        std::vector<CTexture::CTile> tiles;
        const int w = image.width;
        // Each surface is as tall as the whole picture, so rows copied 8 rows down still fit. Its
        // tile maps surface rows surfaceY onward to texture row from, so glyph positions stay
        // those of the picture while the surface positions differ.
        auto strip = [&](int from, int rows, int surfaceY) {
            CSurface* surface = new CSurface(w, image.height, CSurface::PF_A8R8G8B8, 0);
            surfaces.push_back(surface);
            // The surface is recorded before CreateSurface, so the destructor frees it even when
            // creation fails.
            if (!r.CreateSurface(*surface, false)) return false;
            surface->CreateBuffer();
            for (int y = 0; y < rows; ++y)
                std::memcpy(surface->GetBuffer() + size_t(y + surfaceY) * w, image.pixels + size_t(y + from) * w,
                            size_t(w) * 4);
            surface->CommitBits();
            tiles.emplace_back(surface, 0, surfaceY, w, rows, 0, from);
            return true;
        };
        if (splitY <= 0) {
            if (!strip(0, image.height, 0)) return false;
        } else if (!strip(0, splitY, 0) || !strip(splitY, image.height - splitY, 8)) {
            return false;
        }
        CAnimatedTexture::CFrame frame;
        frame.Texture = CTexture(tiles);
        texture.Frames.push_back(frame);
        font.Id = name;
        // The glyph metrics come from the XML next to the picture. BindGlyphs runs only after
        // Texture is set and gives each glyph the surface its cell lies on.
        if (!LoadFontProperties(testsupport::SourcePath(L"data/fonts/" + name + L".xml"), font)) return false;
        font.Texture = &texture;
        return font.BindGlyphs();
    }

    // Alpha of the atlas at a picture position.
    int Alpha(int x, int y) const {
        // Positions outside the picture count as transparent, so callers can step past a cell's
        // edges without checking them.
        if (x < 0 || y < 0 || x >= image.width || y >= image.height) return 0;
        return int(image.pixels[size_t(y) * image.width + x] >> 24);
    }
};

class TextDraw : public testsupport::DeviceTest {
protected:
    // The text is rendered inside one frame. The result is false when the frame fails, and
    // RenderText's own result otherwise. Fully transparent default colours and a selection of -1
    // draw neither background nor selection.
    bool Draw(TR& render, const CFont& font, const std::wstring& text, const Rect<int>& box, int flags,
              const Color& color, const Color& back = Color(0, 0, 0, 0), int selStart = -1, int selEnd = -1,
              const Color& selText = Color(0, 0, 0, 0), const Color& selection = Color(0, 0, 0, 0)) {
        bool ok = false;
        if (!Frame([&] {
                ok = render.RenderText(&R(), &R().GetStateStack(), &font, text.c_str(), &box, flags, 0, color, back,
                                       selText, selection, selStart, selEnd);
            }))
            return false;
        return ok;
    }

    // The back buffer's pixels of a rectangle.
    std::vector<Rgb> Grab(const Rect<int>& r) {
        // Every pixel starts at -1, so a failed lock makes each one a mismatch rather than a match
        // with black.
        std::vector<Rgb> out(size_t(r.Width) * r.Height, Rgb{-1, -1, -1});
        // In fullscreen the primary surface is read, otherwise the back buffer.
        IDirectDrawSurface7* back = R().IsFullscreen() ? R().GetPrimarySurface() : R().GetBackBuffer();
        DDSURFACEDESC2 desc;
        std::memset(&desc, 0, sizeof(desc));
        desc.dwSize = sizeof(desc);
        if (!back || FAILED(back->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr))) return out;
        for (int y = 0; y < r.Height; ++y) {
            const char* row = (const char*)desc.lpSurface + (r.Y + y) * desc.lPitch;
            for (int x = 0; x < r.Width; ++x) {
                Rgb& o = out[size_t(y) * r.Width + x];
                if (desc.ddpfPixelFormat.dwRGBBitCount == 32) {
                    std::uint32_t p = ((const std::uint32_t*)row)[r.X + x];
                    o = {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
                } else {
                    // Other depths are read as R5G6B5, and each channel is shifted up without
                    // filling its low bits, so 0xFFFF reads as (248, 252, 248).
                    std::uint16_t p = ((const std::uint16_t*)row)[r.X + x];
                    o = {(p >> 11) << 3, ((p >> 5) & 0x3F) << 2, (p & 0x1F) << 3};
                }
            }
        }
        back->Unlock(nullptr);
        return out;
    }

    // What white text on black must look like: every glyph's cell composited at its place.
    static std::vector<int> Expected(const LoadedFont& f, const std::wstring& text, const Rect<int>& area,
                                     const Rect<int>& box, int flags) {
        // Each glyph's atlas cell is placed at CalculateCharPos's position less the font's left
        // padding, and is composited as white over the grey so far. For example, alpha 128 over 0
        // gives 128, and over 128 gives (32640 + 127 × 128) / 255, which is 191. Missing and
        // zero-width glyphs, such as spaces, add nothing.
        std::vector<int> grey(size_t(area.Width) * area.Height, 0);
        TR measure;
        for (int i = 0; i < int(text.size()); ++i) {
            const CFont::CGlyph* g = f.font.FindGlyph(text[i]);
            if (!g || g->Width == 0) continue;
            Rect<int> at;
            if (!measure.CalculateCharPos(&f.font, text.c_str(), &box, flags, 0, i, at)) continue;
            const int left = at.X - f.font.PaddingLeft - area.X, top = at.Y - area.Y;
            for (int y = 0; y < g->Height; ++y)
                for (int x = 0; x < g->Width; ++x) {
                    const int px = left + x, py = top + y;
                    if (px < 0 || py < 0 || px >= area.Width || py >= area.Height) continue;
                    const int a = f.Alpha(g->X + x, g->Y + y);
                    int& d = grey[size_t(py) * area.Width + px];
                    d = (a * 255 + (255 - a) * d) / 255;
                }
        }
        return grey;
    }

    // Pixels whose grey differs from the expectation by more than the tolerance.
    static int Mismatches(const std::vector<Rgb>& got, const std::vector<int>& want, int tolerance = 12) {
        // A pixel counts as wrong if any of its channels is further than the tolerance from the
        // expected grey.
        int bad = 0;
        for (size_t i = 0; i < got.size(); ++i)
            if (std::abs(got[i].r - want[i]) > tolerance || std::abs(got[i].g - want[i]) > tolerance ||
                std::abs(got[i].b - want[i]) > tolerance)
                ++bad;
        return bad;
    }

    // Counts pixels brighter than half, to show that an image holds enough text for a comparison
    // to mean something.
    static int Ink(const std::vector<int>& grey) {
        int n = 0;
        for (int v : grey) n += v > 128;
        return n;
    }
};


} // namespace

TEST_F(TextDraw, GlyphsLandWhereTheLayoutPutsThem) {
    LoadedFont f;
    ASSERT_TRUE(f.Load(R(), L"sans_18"));
    TR render;
    // The compared area reaches 10 pixels past the box on the left and top, so ink drawn just
    // outside the box also counts as a mismatch.
    const Rect<int> area(90, 90, 420, 120);
    struct Case { std::wstring text; Rect<int> box; int flags; };
    const Case cases[] = {
        {L"Hello, AVA! Tyg", Rect<int>(100, 100, 400, 100), 0},
        {L"Wrapped words of text", Rect<int>(100, 100, 150, 100), TR::FlagWordWrap | TR::FlagCenterH},
        {L"right\nand low", Rect<int>(100, 100, 400, 100), TR::FlagRight | TR::FlagBottom},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Draw(render, f.font, c.text, c.box, c.flags, Color(255, 255, 255, 255))) << c.text.size();
        const std::vector<int> want = Expected(f, c.text, area, c.box, c.flags);
        // At least 100 inked pixels are required, so a blank render cannot match a blank
        // expectation.
        ASSERT_GT(Ink(want), 100);
        EXPECT_EQ(0, Mismatches(Grab(area), want)) << c.text.size();
    }
}

TEST_F(TextDraw, ColoursBackgroundAndSelection) {
    LoadedFont f;
    ASSERT_TRUE(f.Load(R(), L"sans_18"));
    TR render;
    const Rect<int> box(100, 100, 400, 100);
    const std::wstring text = L"MMMM MMMM";
    // Red text on a blue line box; characters 5 to 8 selected: green on grey.
    ASSERT_TRUE(Draw(render, f.font, text, box, 0, Color(255, 0, 0, 255), Color(0, 0, 255, 255), 5, 8,
                     Color(0, 255, 0, 255), Color(128, 128, 128, 255)));
    // m5 gives the x where the selection begins; m0 is computed but only m5 is used.
    Rect<int> m0, m5;
    ASSERT_TRUE(render.CalculateCharPos(&f.font, text.c_str(), &box, 0, 0, 0, m0));
    ASSERT_TRUE(render.CalculateCharPos(&f.font, text.c_str(), &box, 0, 0, 5, m5));
    const int width = f.font.GetStringWidth(text);
    const int lineHeight = f.font.GetLineHeight();
    const std::vector<Rgb> px = Grab(Rect<int>(box.X, box.Y, width, lineHeight));
    auto at = [&](int x, int y) { return px[size_t(y - box.Y) * width + (x - box.X)]; };
    // An M's stem fills its first column or two from the top of its letter to the baseline.
    const int stemY = box.Y + f.font.GetBaseline() - 4;
    // Along the stem row, the text colours are counted. Along the box's top row, which only the
    // backgrounds reach, the line box's blue and the selection's grey are counted.
    int redStems = 0, greenStems = 0, blueBack = 0, greyBack = 0;
    for (int x = box.X; x < box.X + width; ++x) {
        const Rgb p = at(x, stemY);
        if (p.r > 200 && p.g < 40 && p.b < 40) ++redStems;
        if (p.g > 200 && p.r < 40 && p.b < 40) ++greenStems;
        const Rgb top = at(x, box.Y);  // the padding row above the letters: only the boxes
        if (top.b > 200 && top.r < 20 && top.g < 20) ++blueBack;
        if (std::abs(top.r - 128) < 8 && std::abs(top.g - 128) < 8 && std::abs(top.b - 128) < 8) ++greyBack;
    }
    EXPECT_GE(redStems, 8);
    EXPECT_GE(greenStems, 8);
    // The selection box starts at the first selected character and runs to the line's end.
    EXPECT_NEAR(box.X + width - m5.X, greyBack, 2);
    // The blue background is expected from the box's left edge up to the first selected character,
    // and grey from there to the end of the line.
    EXPECT_NEAR(m5.X - box.X, blueBack, 2);
    // Nothing outside the line box.
    const std::vector<Rgb> below = Grab(Rect<int>(box.X, box.Y + lineHeight + 1, width, 4));
    // The four rows just under the line box must stay black, so neither background may be taller
    // than the line.
    for (const Rgb& p : below) ASSERT_TRUE(p.r == 0 && p.g == 0 && p.b == 0);
    (void)m0;
}

TEST_F(TextDraw, UnderlineSitsBelowTheLetters) {
    for (const wchar_t* name : {L"sans_14", L"sans_18", L"sans_bold_28"}) {
        LoadedFont f;
        ASSERT_TRUE(f.Load(R(), name));
        TR render;
        const Rect<int> box(100, 100, 400, 100);
        const std::wstring text = L"ace BOX";  // no descenders
        const int width = f.font.GetStringWidth(text);
        const Rect<int> area(box.X, box.Y, width, f.font.GetLineHeight());
        ASSERT_TRUE(Draw(render, f.font, text, box, 0, Color(255, 255, 255, 255)));
        const std::vector<Rgb> plain = Grab(area);
        ASSERT_TRUE(Draw(render, f.font, text, box, TR::FlagUnderline, Color(255, 255, 255, 255)));
        const std::vector<Rgb> lined = Grab(area);
        // The row with the most pixels that turn bright only with the underline is taken as the
        // underline. The lowest row with any ink in the plain render marks the bottom of the
        // letters.
        int lowestInk = -1, underline = -1, underlineLength = 0;
        for (int y = 0; y < area.Height; ++y) {
            int ink = 0, added = 0;
            for (int x = 0; x < area.Width; ++x) {
                const size_t i = size_t(y) * area.Width + x;
                ink += plain[i].r > 64;
                added += lined[i].r > 200 && plain[i].r <= 64;
            }
            if (ink) lowestInk = y;
            if (added > underlineLength) {
                underlineLength = added;
                underline = y;
            }
        }
        ASSERT_GE(lowestInk, 0) << name;
        // The underline must lie one to three rows below the letters' lowest ink and cover at
        // least three quarters of the text's width.
        EXPECT_GT(underline, lowestInk) << name;
        EXPECT_LE(underline, lowestInk + 3) << name;
        EXPECT_GE(underlineLength, width * 3 / 4) << name;
    }
}

TEST_F(TextDraw, GlyphPagesOverSeveralSurfaces) {
    LoadedFont one, two;
    ASSERT_TRUE(one.Load(R(), L"sans_18"));
    // Four rows of cells (a row and its gap of air) on the first surface.
    ASSERT_TRUE(two.Load(R(), L"sans_18", 4 * (one.font.GetLineHeight() + 1)));
    // Up to four inked glyphs are picked from each of the two surfaces of the split atlas.
    std::wstring top, bottom;
    for (const auto& g : two.font.Glyphs) {
        if (g.second.Width == 0) continue;
        if (g.second.Surface == two.surfaces[0] && top.size() < 4) top.push_back(g.first);
        if (g.second.Surface == two.surfaces[1] && bottom.size() < 4) bottom.push_back(g.first);
    }
    ASSERT_EQ(4u, top.size());
    ASSERT_EQ(4u, bottom.size());
    // The pages alternate within the text.
    std::wstring text;
    // Alternating the pages makes every character change the surface, for example abcd and wxyz
    // give awbxcydz, which is then repeated after a space.
    for (int i = 0; i < 4; ++i) text = text + top[i] + bottom[i];
    text += L" " + text;

    TR render;
    const Rect<int> box(100, 100, 400, 100);
    const Rect<int> area(90, 90, 420, 60);
    ASSERT_TRUE(Draw(render, one.font, text, box, 0, Color(255, 255, 255, 255)));
    const std::vector<Rgb> single = Grab(area);
    unsigned calls = 0;
    ASSERT_TRUE(Frame([&] {
        // Flushing before the count keeps draws queued earlier in the frame out of it, and the
        // flush after the call counts everything the text queued.
        R().GetBatch().Flush();
        const unsigned before = CRenderBatch::s_DrawCalls;
        render.RenderText(&R(), &R().GetStateStack(), &two.font, text.c_str(), &box, 0, 0, Color(255, 255, 255, 255),
                          Color(0, 0, 0, 0), Color(0, 0, 0, 0), Color(0, 0, 0, 0), -1, -1);
        R().GetBatch().Flush();
        calls = CRenderBatch::s_DrawCalls - before;
    }));
    // One texture change per page, not per glyph.
    EXPECT_EQ(2u, calls);
    // The split font's image is compared with the single-surface one, using the red channel of the
    // single render as the expected grey, with a tolerance of only 4.
    const std::vector<Rgb> split = Grab(area);
    std::vector<int> want(single.size());
    for (size_t i = 0; i < single.size(); ++i) want[i] = single[i].r;
    EXPECT_GT(Ink(want), 50);
    EXPECT_EQ(0, Mismatches(split, want, 4));
}

TEST_F(TextDraw, GlyphsBeyondSixteenSurfacesAreLeftOut) {
    LoadedFont f;
    ASSERT_TRUE(f.Load(R(), L"sans_18"));
    // Eighteen copies of the atlas side by side in the picture, each on a surface of its own;
    // the i-th character of the text takes its cell from the i-th copy.
    const std::wstring text = L"ABCDEFGHJKLMNOPRST";
    // Each copy of the atlas gets its own surface and a tile placed i picture widths to the right
    // in the texture.
    const int n = int(text.size());
    std::vector<CSurface*> copies;
    std::vector<CTexture::CTile> tiles;
    for (int i = 0; i < n; ++i) {
        CSurface* s = new CSurface(f.image.width, f.image.height, CSurface::PF_A8R8G8B8, 0);
        copies.push_back(s);
        ASSERT_TRUE(R().CreateSurface(*s, false));
        s->CreateBuffer();
        std::memcpy(s->GetBuffer(), f.image.pixels, size_t(f.image.width) * f.image.height * 4);
        s->CommitBits();
        tiles.emplace_back(s, 0, 0, f.image.width, f.image.height, i * f.image.width, 0);
    }
    {
        CAnimatedTexture texture;
        CAnimatedTexture::CFrame frame;
        frame.Texture = CTexture(tiles);
        texture.Frames.push_back(frame);
        CFont font = f.font;
        // Moving each character's cell X into its own copy puts character i on surface i, as the
        // assertion for T, the eighteenth character, confirms.
        for (int i = 0; i < n; ++i) font.Glyphs[text[i]].X += i * f.image.width;
        font.Texture = &texture;
        ASSERT_TRUE(font.BindGlyphs());
        ASSERT_EQ(copies[17], font.FindGlyph(L'T')->Surface);

        TR render;
        const Rect<int> box(100, 100, 800, 100);
        ASSERT_TRUE(Draw(render, font, text, box, 0, Color(255, 255, 255, 255)));
        const int height = font.GetLineHeight();
        for (int i = 0; i < n; ++i) {
            Rect<int> at;
            ASSERT_TRUE(render.CalculateCharPos(&font, text.c_str(), &box, 0, 0, i, at));
            const std::vector<Rgb> px = Grab(Rect<int>(at.X, at.Y, at.Width, height));
            int ink = 0;
            for (const Rgb& p : px) ink += p.r > 128;
            // Only the first sixteen characters, on surfaces 0 to 15, may show ink. The characters
            // on the seventeenth and eighteenth surfaces must leave their cells black.
            if (i < 16)
                EXPECT_GT(ink, 10) << i;
            else
                EXPECT_EQ(0, ink) << i;
        }
    }
    // The local tile list still counts uses of the copies, so it is emptied before they are
    // deleted.
    tiles.clear();
    for (CSurface* s : copies) delete s;
}

// Points and layout boxes a script may give: a point that is no number places no text,
// and boxes at the int limits are laid out without overflow (the test build traps on
// one), drawing nothing on screen; text at a plain point still draws afterwards.
TEST_F(TextDraw, PointsAndBoxesAtTheLimits) {
    LoadedFont f;
    ASSERT_TRUE(f.Load(R(), L"sans_18"));
    const float inf = HUGE_VALF, nan = std::nanf("");
    const int hi = INT_MAX, lo = INT_MIN;
    const Color white(255, 255, 255, 255), blue(0, 0, 255, 255);
    const std::wstring text = L"Limits\nof the layout";
    // The points are infinities, NaN, huge values and values at the edge of int range.
    const Vector<float> points[] = {{inf, 100}, {-inf, 100}, {nan, 100}, {100, inf}, {100, nan}, {1e30f, 1e30f},
                                    {2147483520.0f, 2147483520.0f}, {-2147483648.0f, -2147483648.0f}};
    // The boxes sit at INT_MAX or INT_MIN, or have negative sizes, so their sums overflow int if
    // computed naively.
    const Rect<int> boxes[] = {Rect<int>(hi, hi, hi, hi), Rect<int>(lo, lo, 1000, 1000), Rect<int>(hi - 5, hi - 5, 400, 100),
                               Rect<int>(lo, 100, lo, lo), Rect<int>(hi, 100, lo, hi)};
    const int flags[] = {0, TR::FlagCenterH | TR::FlagCenterV, TR::FlagRight | TR::FlagBottom,
                         TR::FlagWordWrap | TR::FlagUnderline};
    TR render;
    ASSERT_TRUE(Frame([&] {
        for (const Vector<float>& p : points)
            for (int justify : {-1, 0, 1}) R().RenderString(&f.font, text, p.X, p.Y, justify, justify, 1, white, blue);
        for (const Rect<int>& box : boxes)
            for (int flag : flags)
                render.RenderText(&R(), &R().GetStateStack(), &f.font, text.c_str(), &box, flag, 0, white, blue, white,
                                  blue, 2, 9);
    }));
    // Nothing at any limit may reach the 1024 by 768 screen: every pixel must still be black.
    for (const Rgb& p : Grab(Rect<int>(0, 0, 1024, 768))) ASSERT_EQ(p.r + p.g + p.b, 0);

    Rect<int> at;
    const Rect<int> remote(hi, hi, 400, 100);
    // Positions in a box at INT_MAX are still laid out and must come out positive, not wrapped to
    // negative values.
    ASSERT_TRUE(render.CalculateCharPos(&f.font, text.c_str(), &remote, 0, 0, 3, at));
    EXPECT_GT(at.X, 0);
    // A plain point afterwards must still draw text, showing that the calls at the limits left the
    // renderer usable.
    ASSERT_TRUE(Frame([&] { R().RenderString(&f.font, text, 100, 100, -1, -1, 1, white, Color(0, 0, 0, 0)); }));
    int ink = 0;
    for (const Rgb& p : Grab(Rect<int>(100, 100, 200, 60))) ink += p.r > 128;
    EXPECT_GT(ink, 50);
}
