// Font properties files: metrics, glyph cells, kerning; the game's own fonts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "graphics/animated_texture.h"
#include "graphics/font.h"
#include "graphics/font_file.h"
#include "graphics/image_readers.h"
#include "graphics/surface.h"
#include "graphics/text_render.h"
#include "graphics/texture.h"
#include "support/test_support.h"

using namespace velm::graphics;
using velm::misc::Rect;
using velm::misc::Vector;
using TR = CTextRender;

namespace {

bool LoadText(const testsupport::TempDir& dir, const std::string& xml, CFont& font) {
    const std::wstring path = dir.File(L"font.xml");
    EXPECT_TRUE(testsupport::WriteBytes(path, xml));
    return LoadFontProperties(path, font);
}

} // namespace

TEST(FontFileTest, MetricsCellsAndKerning) {
    testsupport::TempDir dir;
    CFont font;
    font.Id = L"f";
    ASSERT_TRUE(LoadText(dir,
                         "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                         "<data>\n"
                         "  <Font Padding=\"1 2 3 4\" Space=\"5\" PixHeight=\"26\" Baseline=\"17\" SymbolGap=\"1\""
                         " LineGap=\"3\" KernPairs=\"AV To  Wa\" KernData=\"-2\"/>\n"
                         "  <Char Code=\"A\" Rect=\"0 0 10 9\" Width=\"8\"/>\n"
                         "  <Char Code=\"V\" Rect=\"10 0 20 9\" Width=\"7\"/>\n"
                         "  <Char Code=\"o\" Rect=\"20 0 28\"/>\n"
                         "  <Char Code=\"V\" Rect=\"30 5 41 14\" Width=\"9\"/>\n"
                         "  <Char Code=\"\xC3\xA9\" Rect=\"0 20 6 29\" Width=\"6\"/>\n"
                         "  <Char Code=\"xy\" Rect=\"0 0 1 1\" Width=\"1\"/>\n"
                         "  <Other Code=\"z\"/>\n"
                         "</data>\n",
                         font));
    EXPECT_EQ(1, font.PaddingLeft);
    EXPECT_EQ(2, font.PaddingTop);
    EXPECT_EQ(3, font.PaddingRight);
    EXPECT_EQ(4, font.PaddingBottom);
    EXPECT_EQ(5, font.SpaceWidth);
    EXPECT_EQ(20, font.PixHeight);  // the cell height less the top and bottom padding
    EXPECT_EQ(3, font.Descent);     // 20 - 17
    EXPECT_EQ(17, font.GetBaseline());
    EXPECT_EQ(26, font.GetLineHeight());
    EXPECT_EQ(1, font.SymbolGap);
    EXPECT_EQ(3, font.LineSpacing);

    ASSERT_EQ(4u, font.Glyphs.size());  // A, V, o, e-acute; "xy" is not one character
    const CFont::CGlyph& a = font.Glyphs[L'A'];
    EXPECT_EQ(0, a.X);
    EXPECT_EQ(10, a.Width);   // the right edge does not count
    EXPECT_EQ(10, a.Height);  // both edge rows count
    EXPECT_EQ(8, a.Advance);
    // The later V replaces the earlier one; it keeps -2 after A.
    const CFont::CGlyph& v = font.Glyphs[L'V'];
    EXPECT_EQ(30, v.X);
    EXPECT_EQ(5, v.Y);
    EXPECT_EQ(11, v.Width);
    EXPECT_EQ(9, v.Advance);
    EXPECT_EQ(-2, v.GetKerning(L'A'));
    // The second pair has no number: 0.
    const CFont::CGlyph& o = font.Glyphs[L'o'];
    ASSERT_EQ(1u, o.Kerning.count(L'T'));
    EXPECT_EQ(0, o.GetKerning(L'T'));
    EXPECT_EQ(0, o.Advance);     // no Width
    EXPECT_EQ(8, o.Width);
    EXPECT_EQ(1, o.Height);      // the missing y2 reads as 0
    EXPECT_EQ(6, font.Glyphs[L'\x00E9'].Advance);
}

TEST(FontFileTest, MissingPartsAndFiles) {
    testsupport::TempDir dir;
    {
        // No Font element: no metrics, and the baseline follows PixHeight.
        CFont font;
        ASSERT_TRUE(LoadText(dir, "<?xml version=\"1.0\"?><data><Char Code=\"a\" Rect=\"0 0 4 4\"/></data>", font));
        EXPECT_EQ(1u, font.Glyphs.size());
        EXPECT_EQ(0, font.PixHeight);
        EXPECT_EQ(0, font.Descent);
    }
    {
        CFont font;
        ASSERT_TRUE(LoadText(dir, "<?xml version=\"1.0\"?><other/>", font));
        EXPECT_TRUE(font.Glyphs.empty());
    }
    {
        // Only what the file gives changes; PixHeight still loses the padding.
        CFont font;
        font.SpaceWidth = 9;
        font.PixHeight = 30;
        ASSERT_TRUE(LoadText(dir, "<?xml version=\"1.0\"?><data><Font Padding=\"2 2 2 2\" Baseline=\"20\"/></data>",
                             font));
        EXPECT_EQ(9, font.SpaceWidth);
        EXPECT_EQ(26, font.PixHeight);
        EXPECT_EQ(6, font.Descent);
    }
    testsupport::LogCapture log;
    CFont font;
    font.Id = L"gone";
    EXPECT_FALSE(LoadFontProperties(dir.File(L"missing.xml"), font));
    bool found = false;
    for (const auto& r : log.Records())
        if (r.text == L"Cannot find 'gone' font's properties file '" + dir.File(L"missing.xml") + L"'") {
            found = true;
            EXPECT_EQ(L"core", r.channel);
            EXPECT_EQ(30, r.level);
        }
    EXPECT_TRUE(found);
}

// The fonts the game ships: every cell fits the atlas, a cell is one line high, and the
// measured width of a text is the width its layout takes.
TEST(FontFileTest, GameFontsLoadAndMeasureConsistently) {
    for (const wchar_t* name : {L"sans_14", L"sans_18", L"sans_bold_18", L"sans_bold_28"}) {
        ImageBuffer image;
        ASSERT_TRUE(LoadImageFile(testsupport::SourcePath(L"data/fonts/" + std::wstring(name) + L".png"), false,
                                  &image))
            << name;
        CSurface surface(image.width, image.height, CSurface::PF_A8R8G8B8, 0);
        image.Free();
        CAnimatedTexture texture;
        CAnimatedTexture::CFrame frame;
        frame.Texture = CTexture(&surface);
        texture.Frames.push_back(frame);

        CFont font;
        font.Id = name;
        ASSERT_TRUE(LoadFontProperties(testsupport::SourcePath(L"data/fonts/" + std::wstring(name) + L".xml"), font));
        font.Texture = &texture;
        ASSERT_TRUE(font.BindGlyphs()) << name;
        EXPECT_GE(font.Glyphs.size(), 200u) << name;
        for (wchar_t c = 0x21; c < 0x100; ++c)
            if (c < 0x7F || (c >= 0xA0 && c != 0xAD)) {
                EXPECT_TRUE(font.FindGlyph(c)) << name << " " << int(c);
            }
        for (const auto& g : font.Glyphs)
            if (g.second.Width) {
                EXPECT_EQ(font.GetLineHeight(), g.second.Height) << name << " " << int(g.first);
            }
        // The no-break space is as wide as a space.
        EXPECT_EQ(font.SpaceWidth, font.FindGlyph(0xA0)->Advance) << name;
        EXPECT_GT(font.GetBaseline(), font.PaddingTop) << name;
        EXPECT_LT(font.GetBaseline(), font.GetLineHeight()) << name;
        // The font's own kerning came along, every pair of it.
        std::string raw;
        ASSERT_TRUE(testsupport::ReadBytes(testsupport::SourcePath(L"data/fonts/" + std::wstring(name) + L".xml"), raw));
        const size_t from = raw.find("KernPairs=\"") + 11;
        const size_t pairs = std::count(raw.begin() + from, raw.begin() + raw.find('"', from), ' ') + 1;
        size_t kerned = 0;
        for (const auto& g : font.Glyphs) kerned += g.second.Kerning.size();
        EXPECT_EQ(pairs, kerned) << name;
        EXPECT_LT(font.FindGlyph(L'V')->GetKerning(L'A'), 0) << name;

        TR render;
        const Rect<int> box(0, 0, 2000, 100);
        for (const wchar_t* s : {L"AVATAR To You", L"Wavy \x00C5ngstr\x00F6m, fj\x00E4ll!", L"\x201CQuoted\x201D \x2014 yes\x2026"}) {
            Vector<int> size;
            ASSERT_TRUE(render.CalculateTextSize(&font, s, &box, 0, 0, size));
            EXPECT_EQ(font.GetStringWidth(s), size.X) << name;
            EXPECT_EQ(font.GetLineHeight(), size.Y) << name;
        }
    }
}
