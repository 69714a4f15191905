// Fonts and text layout without a device: measuring, wrapping, alignment, hit tests.
#include <gtest/gtest.h>

#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "graphics/animated_texture.h"
#include "graphics/font.h"
#include "graphics/surface.h"
#include "graphics/text_render.h"
#include "graphics/texture.h"
#include "support/test_support.h"

using namespace velm::graphics;
using velm::misc::Rect;
using velm::misc::Vector;
using TR = CTextRender;

namespace {

// A font on a fake texture (one 256 x 256 surface, no device): every letter advances 10,
// 'i' 4, ',' and '.' 5; V keeps -2 after A and A keeps -3 after V.
struct TestFont {
    explicit TestFont(int symbolGap = 0) : surface(256, 256, CSurface::PF_A8R8G8B8, 0) {
        CAnimatedTexture::CFrame frame;
        frame.Texture = CTexture(&surface);
        texture.Frames.push_back(frame);
        texture.Width = texture.Height = 256;

        font.Id = L"test";
        font.PixHeight = 20;
        font.LineSpacing = 4;
        font.SpaceWidth = 6;
        font.SymbolGap = symbolGap;
        font.PaddingLeft = font.PaddingRight = font.PaddingTop = font.PaddingBottom = 2;
        font.Descent = 5;
        int x = 0;
        auto add = [&](wchar_t c, int advance) {
            CFont::CGlyph g;
            g.Advance = advance;
            g.X = x % 240;
            g.Y = (x / 240) * 24;
            g.Width = advance + 4;
            g.Height = 24;
            x += 16;
            font.Glyphs[c] = g;
        };
        for (wchar_t c = L'a'; c <= L'z'; ++c) add(c, c == L'i' ? 4 : 10);
        for (wchar_t c = L'A'; c <= L'Z'; ++c) add(c, 10);
        add(L',', 5);
        add(L'.', 5);
        add(L'-', 6);
        font.Glyphs[L'V'].Kerning[L'A'] = -2;
        font.Glyphs[L'A'].Kerning[L'V'] = -3;
        font.Texture = &texture;
        EXPECT_TRUE(font.BindGlyphs());
    }
    CSurface surface;
    CAnimatedTexture texture;
    CFont font;
};

// Records the calls a walk makes.
struct Recorder : TR::WalkModule {
    struct Line { int index, top, left, width; };
    bool OnBegin(TR::WalkContext&) override { calls += "B"; return true; }
    bool OnLineBegin(TR::WalkContext&, int, int) override { calls += "b"; return true; }
    bool OnLine(TR::WalkContext&, int line, int top, int left, int width) override {
        calls += "L";
        lines.push_back({line, top, left, width});
        return true;
    }
    bool OnChar(TR::WalkContext&, const TR::CharRecord& c) override {
        calls += "c";
        chars.push_back(c);
        return stopAt < 0 || c.Index < stopAt;
    }
    bool OnEnd(TR::WalkContext&) override { calls += "E"; return true; }
    std::string calls;
    std::vector<Line> lines;
    std::vector<TR::CharRecord> chars;
    int stopAt = -1;
};

// Runs the layout of a text with a recorder, through the same walk the operations use.
struct Layout {
    Layout(const CFont& font, const std::wstring& text, int width, int height, int flags)
        : text(text), rect(0, 0, width, height) {
        context.Font = &font;
        context.Text = this->text.c_str();
        context.Length = int(this->text.size());
        context.Rect = &rect;
        context.Flags = flags;
        EXPECT_TRUE(TR::ValidateFlags(context.Flags));
    }
    // Lines as the texts they hold (consumed characters).
    std::vector<std::wstring> Lines() const {
        std::vector<std::wstring> out;
        int start = 0;
        while (start < context.Length) {
            TR::LineMeasure m = TR::MeasureLine(context, start);
            out.push_back(text.substr(start, m.Consumed));
            start += m.Consumed;
        }
        return out;
    }
    std::wstring text;
    Rect<int> rect;
    TR::WalkContext context;
};

} // namespace

TEST(FontTest, StringWidthCountsEveryKerningPair) {
    TestFont f;
    EXPECT_EQ(0, f.font.GetStringWidth(L""));
    // The last pair counts too: measuring and layout must agree.
    EXPECT_EQ(18, f.font.GetStringWidth(L"AV"));
    EXPECT_EQ(10 + 8 + 7, f.font.GetStringWidth(L"AVA"));
    EXPECT_EQ(20, f.font.GetStringWidth(L"a\x4E00" L"b"));  // a character without a glyph adds nothing
    EXPECT_EQ(10 + 6 + 10, f.font.GetStringWidth(L"a b"));
    TestFont gap(3);
    EXPECT_EQ(3 * 13 - 2, gap.font.GetStringWidth(L"xAV"));
}

TEST(FontTest, StringWidthAgreesWithLayout) {
    TestFont f(1);
    TR render;
    const Rect<int> box(0, 0, 1000, 100);
    for (const wchar_t* s : {L"AV", L"AVA", L"VAV AV.", L"hello, world", L"a\x4E00V", L"i-i-i", L"Vi"}) {
        Vector<int> size;
        ASSERT_TRUE(render.CalculateTextSize(&f.font, s, &box, 0, 0, size)) << s;
        EXPECT_EQ(f.font.GetStringWidth(s), size.X) << s;
        // A box exactly as wide as the text keeps it on one line when wrapping.
        const Rect<int> exact(0, 0, f.font.GetStringWidth(s), 100);
        Rect<int> last;
        const int n = int(std::wcslen(s));
        ASSERT_TRUE(render.CalculateCharPos(&f.font, s, &exact, TR::FlagWordWrap, 0, n - 1, last)) << s;
        EXPECT_EQ(0, last.Y) << s;
    }
}

TEST(FontTest, BindGlyphsPlacesCellsInTheirTiles) {
    CSurface a(128, 64, CSurface::PF_A8R8G8B8, 0), b(64, 32, CSurface::PF_A8R8G8B8, 0);
    CAnimatedTexture texture;
    {
        CAnimatedTexture::CFrame frame;
        // Tile b sits at (128, 0) of the picture, taken from (16, 8) of its surface.
        frame.Texture = CTexture({CTexture::CTile(&a, 0, 0, 128, 64, 0, 0), CTexture::CTile(&b, 16, 8, 48, 24, 128, 0)});
        texture.Frames.push_back(frame);
    }
    CFont font;
    font.Id = L"two";
    font.SpaceWidth = 7;
    font.Texture = &texture;
    CFont::CGlyph g;
    g.X = 10; g.Y = 4; g.Width = 8; g.Height = 16; g.Advance = 6;
    font.Glyphs[L'a'] = g;
    g.X = 130; g.Y = 2; g.Width = 10; g.Height = 20;
    font.Glyphs[L'b'] = g;
    g.Advance = 99;
    font.Glyphs[L' '] = g;  // whatever the file says, the space takes the font's space width
    ASSERT_TRUE(font.BindGlyphs());

    const CFont::CGlyph& ga = font.Glyphs[L'a'];
    EXPECT_EQ(&a, ga.Surface);
    EXPECT_FLOAT_EQ(10, ga.PixelX);
    EXPECT_FLOAT_EQ(10.0f / 128, ga.U0);
    EXPECT_FLOAT_EQ(20.0f / 64, ga.V1);
    const CFont::CGlyph& gb = font.Glyphs[L'b'];
    EXPECT_EQ(&b, gb.Surface);
    EXPECT_FLOAT_EQ(18, gb.PixelX);  // 130 + 16 - 128
    EXPECT_FLOAT_EQ(10, gb.PixelY);  // 2 + 8 - 0
    EXPECT_FLOAT_EQ(10, gb.PixelWidth);
    EXPECT_FLOAT_EQ(20, gb.PixelHeight);
    EXPECT_FLOAT_EQ(28.0f / 64, gb.U1);
    EXPECT_FLOAT_EQ(30.0f / 32, gb.V1);
    EXPECT_EQ(7, font.Glyphs[L' '].Advance);
    EXPECT_EQ(0, font.Glyphs[L' '].Width);
    EXPECT_EQ(&a, font.Glyphs[L' '].Surface);
    ASSERT_TRUE(font.FindGlyph(L'\n'));
    EXPECT_EQ(0, font.FindGlyph(L'\n')->Advance);

    // A copy is a value of its own.
    CFont copy = font;
    copy.Glyphs[L'a'].Advance = 1;
    EXPECT_EQ(6, font.Glyphs[L'a'].Advance);
}

TEST(FontTest, BindGlyphsFailures) {
    testsupport::LogCapture log;
    CFont font;
    font.Id = L"lost";
    EXPECT_FALSE(font.BindGlyphs());
    EXPECT_TRUE(log.Contains(L"Font 'lost' has no texture"));

    CSurface s(32, 32, CSurface::PF_A8R8G8B8, 0);
    CAnimatedTexture texture;
    texture.Frames.push_back(CAnimatedTexture::CFrame());
    font.Texture = &texture;
    EXPECT_FALSE(font.BindGlyphs());  // a frame without tiles fails quietly

    texture.Frames[0].Texture = CTexture(&s);
    CFont::CGlyph g;
    g.X = 30; g.Width = 4; g.Height = 4;  // crosses the right edge
    font.Glyphs[L'Q'] = g;
    EXPECT_FALSE(font.BindGlyphs());
    EXPECT_TRUE(log.Contains(L"Character 'Q' do not found in font 'lost'"));
}

TEST(TextLayoutTest, FlagChecks) {
    struct Case { int in; bool ok; int out; const wchar_t* message; };
    const Case cases[] = {
        {0, true, 0x120, nullptr},
        {0x8 | 0x80 | 0x400, true, 0x488, nullptr},
        {0x1 | 0x8 | 0x40 | 0x200 | 0x800, true, 0x923, nullptr},  // plain: top-left, no wrap
        {0x40 | 0x80, false, 0, L"Invalid horizontal text alignment"},
        {0x100 | 0x400, false, 0, L"Invalid vertical text alignment"},
        {0x8 | 0x2, false, 0, L"Invalid text wrapping flags"},
        {0x8 | 0x4, false, 0, L"Invalid text wrapping flags"},
        {0x1 | 0x40 | 0x80, true, 0x123, nullptr},  // plain clears the alignment before the check
    };
    for (const Case& c : cases) {
        testsupport::LogCapture log;
        int flags = c.in;
        EXPECT_EQ(c.ok, TR::ValidateFlags(flags)) << std::hex << c.in;
        if (c.ok) {
            EXPECT_EQ(c.out, flags) << std::hex << c.in;
        }
        if (c.message) {
            ASSERT_EQ(1u, log.Records().size());
            EXPECT_EQ(L"graphics", log.Records()[0].channel);
            EXPECT_EQ(20, log.Records()[0].level);
            EXPECT_EQ(c.message, log.Records()[0].text);
        }
    }
}

TEST(TextLayoutTest, BadArgumentsFailEveryOperation) {
    TestFont f;
    TR render;
    const Rect<int> box(0, 0, 100, 100);
    Rect<int> r;
    Vector<int> size;
    int index = 5;
    bool left, upper;
    {
        testsupport::LogCapture log;
        EXPECT_FALSE(render.CalculateCharPos(&f.font, nullptr, &box, 0, 0, 0, r));
        EXPECT_FALSE(render.HitTest(&f.font, nullptr, &box, 0, 0, Vector<int>(1, 1), true, index, left, upper));
        EXPECT_EQ(-1, index);
        EXPECT_FALSE(render.CalculateTextSize(&f.font, nullptr, &box, 0, 0, size));
        ASSERT_EQ(3u, log.Records().size());
        for (const auto& rec : log.Records()) {
            EXPECT_EQ(30, rec.level);
            EXPECT_EQ(L"CTextRender::RenderText - invalid string pointer", rec.text);
        }
    }
    testsupport::LogCapture log;
    EXPECT_FALSE(render.CalculateCharPos(&f.font, L"ab", &box, 0x40 | 0x80, 0, 0, r));
    EXPECT_TRUE(log.Contains(L"Invalid horizontal text alignment"));
    EXPECT_FALSE(render.CalculateCharPos(nullptr, L"ab", &box, 0, 0, 0, r));
    EXPECT_FALSE(render.CalculateCharPos(&f.font, L"ab", nullptr, 0, 0, 0, r));
}

TEST(TextLayoutTest, WordWrap) {
    TestFont f;
    struct Case { const wchar_t* text; int width; std::vector<std::wstring> lines; };
    const Case cases[] = {
        // The first b crosses the width: the a's stay together and the space goes with their line.
        {L"aaaa bbbb", 50, {L"aaaa ", L"bbbb"}},
        {L"aaaa bbbb", 45, {L"aaaa ", L"bbbb"}},  // the space itself crosses
        // One word wider than the line breaks after the character that crossed it.
        {L"abcdefgh", 35, {L"abcd", L"efgh"}},
        // Punctuation stays on its line.
        {L"ab,cdef", 30, {L"ab,", L"cdef"}},
        {L"ab-cd-ef", 40, {L"ab-", L"cd-", L"ef"}},
        // Exactly as wide as the box: no wrap.
        {L"ab cd", 46, {L"ab cd"}},
        // Line feeds end lines; the feed belongs to its line.
        {L"ab\ncd\n", 1000, {L"ab\n", L"cd\n"}},
        {L"\n\nx", 1000, {L"\n", L"\n", L"x"}},
    };
    for (const Case& c : cases) {
        Layout l(f.font, c.text, c.width, 100, TR::FlagWordWrap);
        EXPECT_EQ(c.lines, l.Lines()) << c.text;
    }
    // Without word wrap only line feeds break.
    Layout plain(f.font, L"aaaa bbbb", 45, 100, 0);
    EXPECT_EQ(std::vector<std::wstring>{L"aaaa bbbb"}, plain.Lines());
}

TEST(TextLayoutTest, LineCountForVerticalPlacement) {
    TestFont f;
    struct Case { const wchar_t* text; int width; int flags; int lines; };
    const Case cases[] = {
        {L"", 100, 0, 1},
        {L"ab", 100, 0, 1},
        {L"ab\n", 100, 0, 2},     // the empty line after a final feed counts
        {L"ab\ncd", 100, 0, 2},
        {L"aaaa bbbb", 45, TR::FlagWordWrap, 2},
        {L"aaaa bbbb ", 45, TR::FlagWordWrap, 2},  // a wrap that takes the rest leaves no empty line
    };
    for (const Case& c : cases) {
        Layout l(f.font, c.text, c.width, 100, c.flags);
        EXPECT_EQ(c.lines, TR::CountLines(l.context)) << c.text;
    }
}

TEST(TextLayoutTest, WalkPlacesLinesAndCharacters) {
    TestFont f;
    TR render;
    // Horizontal and vertical alignment: line pitch 24, line height 24.
    struct Case { const wchar_t* text; int flags; std::vector<Recorder::Line> lines; };
    const Case cases[] = {
        {L"ab", 0, {{0, 0, 0, 20}}},
        {L"ab", TR::FlagCenterH, {{0, 0, 40, 20}}},
        {L"abc", TR::FlagCenterH, {{0, 0, 35, 30}}},
        {L"ab", TR::FlagRight | TR::FlagBottom, {{0, 76, 80, 20}}},
        {L"ab\nabcd", TR::FlagCenterH | TR::FlagCenterV, {{0, 26, 40, 20}, {1, 50, 30, 40}}},
        // The empty line after the feed counts for the centring but is not walked.
        {L"ab\n", TR::FlagCenterV, {{0, 26, 0, 20}}},
        // Wider than the box: starts at the left edge, never left of it.
        {L"abcdefghijklm", TR::FlagCenterH, {{0, 0, 0, 124}}},
        {L"abcdefghijklm", TR::FlagRight, {{0, 0, 0, 124}}},
        // Taller than the box: starts at the top.
        {L"a\nb\nc\nd\ne", TR::FlagBottom, {{0, 0, 0, 10}, {1, 24, 0, 10}, {2, 48, 0, 10}, {3, 72, 0, 10},
                                            {4, 96, 0, 10}}},
    };
    for (const Case& c : cases) {
        Recorder rec;
        Rect<int> box(0, 0, 100, 100);
        Rect<int> out;
        ASSERT_TRUE(render.CalculateCharPos(&f.font, c.text, &box, c.flags, 0, 0, out)) << c.text;
        EXPECT_EQ(c.lines[0].left, out.X) << c.text;
        EXPECT_EQ(c.lines[0].top, out.Y) << c.text;
        ASSERT_TRUE(render.WalkWith(&f.font, c.text, &box, c.flags, 0, &rec)) << c.text;
        ASSERT_EQ(c.lines.size(), rec.lines.size()) << c.text;
        for (size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_EQ(c.lines[i].index, rec.lines[i].index) << c.text;
            EXPECT_EQ(c.lines[i].top, rec.lines[i].top) << c.text << " line " << i;
            EXPECT_EQ(c.lines[i].left, rec.lines[i].left) << c.text << " line " << i;
            EXPECT_EQ(c.lines[i].width, rec.lines[i].width) << c.text << " line " << i;
        }
    }
}

TEST(TextLayoutTest, WalkOrderKerningAndStops) {
    TestFont f(1);
    TR render;
    Rect<int> box(10, 20, 100, 100);
    Recorder rec;
    // 'A' then 'V' (kerned -2), a character without a glyph, then a feed and one more line.
    ASSERT_TRUE(render.WalkWith(&f.font, L"AV\x4E00\nA", &box, 0, 0, &rec));
    EXPECT_EQ("BbLcccbLcE", rec.calls);
    ASSERT_EQ(4u, rec.chars.size());
    EXPECT_EQ(0, rec.chars[0].X);
    EXPECT_EQ(11 - 2, rec.chars[1].X);
    EXPECT_EQ(L'\n', rec.chars[2].Char);
    EXPECT_EQ(3, rec.chars[2].Index);
    EXPECT_EQ(20, rec.chars[2].X);  // the pen does not move over the missing glyph or the feed
    EXPECT_EQ(0, rec.chars[3].X);
    EXPECT_EQ(24, rec.chars[3].Top);

    // A module that stops the walk still gets its end call.
    Recorder stop;
    stop.stopAt = 0;
    ASSERT_TRUE(render.WalkWith(&f.font, L"abc\nd", &box, 0, 0, &stop));
    EXPECT_EQ("BbLcE", stop.calls);
    // An empty text begins and ends without lines.
    Recorder empty;
    ASSERT_TRUE(render.WalkWith(&f.font, L"", &box, 0, 0, &empty));
    EXPECT_EQ("BE", empty.calls);
    // An explicit length walks only that much.
    Recorder part;
    ASSERT_TRUE(render.WalkWith(&f.font, L"abcdef", &box, 0, 2, &part));
    EXPECT_EQ(2u, part.chars.size());
}

TEST(TextLayoutTest, CharacterPositions) {
    TestFont f;
    TR render;
    const Rect<int> box(100, 50, 45, 200);
    Rect<int> r;
    EXPECT_TRUE(render.CalculateCharPos(&f.font, L"", &box, 0, 0, 3, r));
    EXPECT_EQ(Rect<int>(100, 50, 0, 0), r);
    EXPECT_FALSE(render.CalculateCharPos(&f.font, L"abc", &box, 0, 0, 3, r));

    const wchar_t* text = L"aaaa bbbb";
    struct Case { int index; Rect<int> rect; };
    const Case cases[] = {
        {0, Rect<int>(100, 50, 10, 20)},
        {3, Rect<int>(130, 50, 10, 20)},
        {4, Rect<int>(140, 50, 6, 20)},   // the wrapping space stays at its line's end
        {5, Rect<int>(100, 74, 10, 20)},
        {8, Rect<int>(130, 74, 10, 20)},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(render.CalculateCharPos(&f.font, text, &box, TR::FlagWordWrap, 0, c.index, r)) << c.index;
        EXPECT_EQ(c.rect, r) << c.index;
    }
    // A character without a glyph gives the rectangle of the next one that has one.
    ASSERT_TRUE(render.CalculateCharPos(&f.font, L"a\x4E00V", &box, 0, 0, 1, r));
    EXPECT_EQ(Rect<int>(110, 50, 10, 20), r);
    // Kerning moves the character.
    ASSERT_TRUE(render.CalculateCharPos(&f.font, L"AV", &box, 0, 0, 1, r));
    EXPECT_EQ(108, r.X);
}

TEST(TextLayoutTest, HitTests) {
    TestFont f;
    TR render;
    const Rect<int> box(300, 300, 100, 100);
    const wchar_t* text = L"abc\nde";  // line 0 at top 0, line 1 at top 24 (line height 24)
    struct Case { Vector<int> point; bool exact; int index; bool left, upper; };
    const Case cases[] = {
        {Vector<int>(12, 3), true, 1, true, true},
        {Vector<int>(17, 20), true, 1, false, false},
        {Vector<int>(4, 30), true, 4, true, true},
        {Vector<int>(60, 5), true, -1, false, false},   // right of the line: no hit when exact
        {Vector<int>(60, 5), false, 3, false, true},    // nearest: the feed at the line's end
        {Vector<int>(-20, 30), false, 4, true, true},   // left of a line: its first character
        {Vector<int>(25, 200), false, -1, false, false},
    };
    for (const Case& c : cases) {
        int index = 99;
        bool left = false, upper = false;
        ASSERT_TRUE(render.HitTest(&f.font, text, &box, 0, 0, c.point, c.exact, index, left, upper));
        EXPECT_EQ(c.index, index) << c.point.X << "," << c.point.Y;
        if (c.index >= 0) {
            EXPECT_EQ(c.left, left) << c.point.X << "," << c.point.Y;
            EXPECT_EQ(c.upper, upper) << c.point.X << "," << c.point.Y;
        }
    }
    // Nearest across a centred line.
    int index;
    bool left, upper;
    ASSERT_TRUE(render.HitTest(&f.font, L"ab", &box, TR::FlagCenterH, 0, Vector<int>(0, 10), false, index, left,
                               upper));
    EXPECT_EQ(0, index);
    ASSERT_TRUE(render.HitTest(&f.font, L"ab", &box, TR::FlagCenterH, 0, Vector<int>(99, 10), false, index, left,
                               upper));
    EXPECT_EQ(1, index);
    EXPECT_FALSE(left);
}

TEST(TextLayoutTest, TextSize) {
    TestFont f;
    TR render;
    const Rect<int> box(5, 5, 45, 10);
    Vector<int> size;
    ASSERT_TRUE(render.CalculateTextSize(&f.font, L"", &box, 0, 0, size));
    EXPECT_EQ(Vector<int>(0, 0), size);
    // Wrapping and alignment are ignored: the unwrapped size.
    ASSERT_TRUE(render.CalculateTextSize(&f.font, L"aaaa bbbb", &box, TR::FlagWordWrap | TR::FlagBottom, 0, size));
    EXPECT_EQ(Vector<int>(86, 24), size);
    ASSERT_TRUE(render.CalculateTextSize(&f.font, L"ab\nabcd\nc", &box, TR::FlagCenterH, 0, size));
    EXPECT_EQ(Vector<int>(40, 2 * 24 + 24), size);
}
