// Image file readers: every format decoded to exact pixels, masks, size probing, bad files.
#include <gtest/gtest.h>

#include <cstdlib>

#include "graphics/image_fixtures.h"
#include "graphics/image_readers.h"
#include "support/test_support.h"

using namespace velm::graphics;
using testsupport::TempDir;

namespace {

// Holds one decoded image and frees its buffer when the test scope ends; At indexes the pixels
// row-major from the top.
struct Loaded {
    ImageBuffer img;
    bool ok = false;
    ~Loaded() { img.Free(); }
    uint32_t At(int x, int y) const { return img.pixels[size_t(y) * img.width + x]; }
};

// Stores LoadImageFile's result in l.ok; mask asks the loader to look for a companion mask file.
void Load(const std::wstring& path, Loaded& l, bool mask = false) { l.ok = LoadImageFile(path, mask, &l.img); }

// Checks the size, format 3 and every pixel exactly; the first differing pixel is reported as x,y.
void ExpectPixels(const Loaded& l, int w, int h, const std::vector<uint32_t>& want) {
    ASSERT_TRUE(l.ok);
    ASSERT_EQ(l.img.width, w);
    ASSERT_EQ(l.img.height, h);
    EXPECT_EQ(l.img.format, 3);
    for (int i = 0; i < w * h; ++i)
        ASSERT_EQ(l.img.pixels[i], want[i]) << "pixel " << (i % w) << "," << (i / w);
}

// True when each of the four bytes differs by at most tolerance.
bool Near(uint32_t a, uint32_t b, int tolerance) {
    for (int s = 0; s < 32; s += 8)
        if (std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)) > tolerance) return false;
    return true;
}

} // namespace

TEST(PngReader, DecodesEveryColourTypeDepthAndInterlace) {
    TempDir dir;
    const int w = 13, h = 11;  // odd sizes exercise every interlace pass
    auto rgba = fixtures::Pattern(w, h);
    struct Case {
        const char* name;
        fixtures::PngKind kind;
        int depth;
        bool interlaced;
    } cases[] = {
        {"rgba8", fixtures::PngRgba, 8, false},   {"rgba16", fixtures::PngRgba, 16, false},
        {"rgb8", fixtures::PngRgb, 8, false},     {"rgb16i", fixtures::PngRgb, 16, true},
        {"rgba8i", fixtures::PngRgba, 8, true},   {"grey8", fixtures::PngGrey, 8, false},
        {"grey16i", fixtures::PngGrey, 16, true}, {"greyalpha8", fixtures::PngGreyAlpha, 8, false},
        {"palette", fixtures::PngPalette, 8, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // src is what gets written; want is what the reader must return after the kind's
        // conversion.
        std::vector<uint32_t> src = rgba, want = rgba;
        if (c.kind == fixtures::PngPalette) {
            // at most 256 colours: fold the pattern
            for (auto& p : src) p &= 0xF0F0F0F0u;
            want = src;
        }
        for (size_t i = 0; i < want.size(); ++i) {
            uint32_t p = want[i], r = (p >> 16) & 0xFF;
            switch (c.kind) {
            // RGB files carry no alpha, so the reader returns opaque pixels.
            case fixtures::PngRgb: want[i] = p | 0xFF000000u; break;
            // Grey files store red only, and the reader repeats it in all three channels, e.g. red
            // 0x07 becomes 0xFF070707; the 16-bit cases expect the same 8-bit values.
            case fixtures::PngGrey: want[i] = 0xFF000000u | r * 0x010101u; break;
            // Grey-alpha keeps the source alpha.
            case fixtures::PngGreyAlpha: want[i] = (p & 0xFF000000u) | r * 0x010101u; break;
            default: break;
            }
        }
        std::wstring path = dir.File(std::wstring(c.name, c.name + strlen(c.name)) + L".png");
        fixtures::PngOptions o;
        o.kind = c.kind;
        o.bitDepth = c.depth;
        o.interlaced = c.interlaced;
        ASSERT_TRUE(fixtures::WritePng(path, w, h, src, o));
        Loaded l;
        Load(path, l);
        ExpectPixels(l, w, h, want);
        int sw = 0, sh = 0;
        // The size probe must agree with the decoded size in every PNG case.
        EXPECT_TRUE(GetImageFileSize(path, &sw, &sh));
        EXPECT_EQ(sw, w);
        EXPECT_EQ(sh, h);
    }
}

TEST(JpegReader, DecodesColourAndGreyscale) {
    TempDir dir;
    const int w = 32, h = 16;
    // Flat 8x8 blocks survive quality 100 almost exactly.
    std::vector<uint32_t> px(w * h);
    const uint32_t colours[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF808080u,
                                0xFFFFFFFFu, 0xFF000000u, 0xFF204060u, 0xFFC0A080u};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px[y * w + x] = colours[(x / 8 + (y / 8) * 4) % 8];
    ASSERT_TRUE(fixtures::WriteJpeg(dir.File(L"c.jpg"), w, h, px));
    Loaded l;
    Load(dir.File(L"c.jpg"), l);
    ASSERT_TRUE(l.ok);
    ASSERT_EQ(l.img.width, w);
    ASSERT_EQ(l.img.height, h);
    // JPEG is lossy, so colour pixels may differ by up to 6 per channel.
    for (int i = 0; i < w * h; ++i) ASSERT_TRUE(Near(l.img.pixels[i], px[i], 6)) << std::hex << l.img.pixels[i];

    // Greyscale: one component widened to three, alpha opaque; flat areas decode exactly.
    std::vector<uint32_t> grey(w * h);
    // Grey steps per 8-pixel column: 10, 70, 130, 190.
    for (int i = 0; i < w * h; ++i) grey[i] = 0xFF000000u | ((i % w) / 8 * 60 + 10) * 0x010101u;
    ASSERT_TRUE(fixtures::WriteJpeg(dir.File(L"g.JPG"), w, h, grey, true));
    Loaded g;
    Load(dir.File(L"g.JPG"), g);  // upper-case extension
    ExpectPixels(g, w, h, grey);

    int sw = -1, sh = -1;
    EXPECT_TRUE(GetJpegFileSize(dir.File(L"c.jpg"), &sw, &sh));
    EXPECT_EQ(sw, w);
    EXPECT_EQ(sh, h);
    // A missing file fails and zeroes both outputs.
    EXPECT_FALSE(GetJpegFileSize(dir.File(L"missing.jpg"), &sw, &sh));
    EXPECT_EQ(sw, 0);
    EXPECT_EQ(sh, 0);
}

TEST(GifReader, DecodesTablesTransparencyAndCodeGrowth) {
    TempDir dir;
    std::vector<uint32_t> table = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF, 0xFFFFFF};
    const int w = 40, h = 9;
    std::vector<uint8_t> idx(w * h);
    // Index pattern mixing all eight colours; the i/13 term shifts it every 13 pixels.
    for (int i = 0; i < w * h; ++i) idx[i] = uint8_t((i * 7 + i / 13) % 8);
    std::vector<uint32_t> want(w * h);
    // The reader returns opaque pixels built from the table's RGB.
    for (int i = 0; i < w * h; ++i) want[i] = 0xFF000000u | table[idx[i]];

    struct Case {
        const wchar_t* name;
        fixtures::GifOptions opt;
    } cases[] = {{L"plain", {}}, {L"interlaced", {}}, {L"local", {}}, {L"transparent", {}}};
    cases[1].opt.interlaced = true;
    cases[2].opt.localTable = true;
    // The local-table case also drops the comment and application blocks.
    cases[2].opt.comment = false;
    cases[3].opt.transparent = 5;
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.name, c.name + wcslen(c.name)));
        ASSERT_TRUE(testsupport::WriteBytes(dir.File(std::wstring(c.name) + L".gif"),
                                            fixtures::MakeGif(w, h, table, idx, c.opt)));
        std::vector<uint32_t> expect = want;
        if (c.opt.transparent >= 0)
            for (int i = 0; i < w * h; ++i)
                if (idx[i] == c.opt.transparent) expect[i] = 0;
        Loaded l;
        Load(dir.File(c.name), l);  // no extension: found as .gif
        ExpectPixels(l, w, h, expect);
    }

    // A large image with a 256-colour table fills the 4096-entry table several times.
    const int bw = 300, bh = 200;
    std::vector<uint32_t> big(256);
    // Colours i*0x010203 exceed 24 bits for large i (255 gives 0x010100FD); MakeGif stores only
    // the low 24 bits, so bwant masks them off too.
    for (int i = 0; i < 256; ++i) big[i] = uint32_t(i * 0x010203);
    std::vector<uint8_t> bidx(bw * bh);
    uint32_t s = 12345;
    for (auto& v : bidx) {
        // Fixed-seed linear congruential generator, so the picture is the same on each run.
        s = s * 1103515245u + 12345u;
        v = uint8_t((s >> 16) % 256);
    }
    for (int i = 0; i < bw * bh; i += 3) bidx[i] = bidx[i / 2];  // some repeats so strings form
    ASSERT_TRUE(testsupport::WriteBytes(dir.File(L"big.gif"), fixtures::MakeGif(bw, bh, big, bidx)));
    std::vector<uint32_t> bwant(bw * bh);
    for (int i = 0; i < bw * bh; ++i) bwant[i] = 0xFF000000u | (big[bidx[i]] & 0xFFFFFF);
    Loaded b;
    Load(dir.File(L"big.gif"), b);
    ExpectPixels(b, bw, bh, bwant);

    int sw, sh;
    // The size probe is expected to fail for GIF files.
    EXPECT_FALSE(GetImageFileSize(dir.File(L"big.gif"), &sw, &sh));
}

TEST(GifReader, InterlacedRowsFillInPassOrder) {
    // Height 3: rows 0, 2, 1. Row values are the index in display order.
    TempDir dir;
    std::vector<uint32_t> table = {0x111111, 0x222222, 0x333333, 0x444444};
    std::vector<uint8_t> idx = {0, 0, 1, 1, 2, 2};
    fixtures::GifOptions o;
    o.interlaced = true;
    ASSERT_TRUE(testsupport::WriteBytes(dir.File(L"i.gif"), fixtures::MakeGif(2, 3, table, idx, o)));
    Loaded l;
    Load(dir.File(L"i.gif"), l);
    // Rows come back in display order, one table colour per row.
    ExpectPixels(l, 2, 3, {0xFF111111u, 0xFF111111u, 0xFF222222u, 0xFF222222u, 0xFF333333u, 0xFF333333u});
}

TEST(GifReader, RefusesFilesWithoutImageOrWithImpossibleData) {
    TempDir dir;
    std::vector<uint32_t> table = {0, 0xFFFFFF};
    std::vector<uint8_t> idx(16, 1);
    std::string good = fixtures::MakeGif(4, 4, table, idx);
    // 19 bytes: 6 of signature, 7 of screen descriptor and a 2-entry table of 3 bytes each.
    std::string header = good.substr(0, 13 + 3 * 2);  // header, screen, global table
    // Each case is one malformed file: only a trailer after the table, end of file, a wrong
    // signature, zero width, LZW code sizes 0 and 12 in the byte after the descriptor's packed
    // field, and data cut by 4 bytes, which removes the trailer, the block terminator and 2 data
    // bytes.
    struct Case {
        const wchar_t* name;
        std::string bytes;
    } cases[] = {
        {L"trailer", header + ";"},
        {L"eof", header},
        {L"badsig", "GIF90a" + good.substr(6)},
        {L"zero_width", [&] {
             // The first ',' byte in this file is the image descriptor's separator; bytes p+5 and
             // p+6 hold the width.
             std::string s = good;
             size_t p = s.find(',');
             s[p + 5] = 0;
             s[p + 6] = 0;
             return s;
         }()},
        {L"code_size_0", [&] { std::string s = good; s[s.find(',') + 10] = 0; return s; }()},
        {L"code_size_12", [&] { std::string s = good; s[s.find(',') + 10] = 12; return s; }()},
        {L"truncated_data", good.substr(0, good.size() - 4)},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.name, c.name + wcslen(c.name)));
        ASSERT_TRUE(testsupport::WriteBytes(dir.File(std::wstring(c.name) + L".gif"), c.bytes));
        // Captures log output so the refusal message can be checked.
        testsupport::LogCapture log;
        Loaded l;
        Load(dir.File(std::wstring(c.name) + L".gif"), l);
        EXPECT_FALSE(l.ok);
        EXPECT_TRUE(log.Contains(L"Cannot decode image")) << "refusal is logged";
    }
    // The good file still reads.
    ASSERT_TRUE(testsupport::WriteBytes(dir.File(L"good.gif"), good));
    Loaded l;
    Load(dir.File(L"good.gif"), l);
    EXPECT_TRUE(l.ok);
}

TEST(GifReader, StopsWritingAtImageEnd) {
    // More data than pixels: the extra codes must not be written past the buffer.
    TempDir dir;
    std::vector<uint32_t> table = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00};
    std::vector<uint8_t> many(4096, 2);
    std::string bytes = fixtures::MakeGif(3, 2, table, many);
    ASSERT_TRUE(testsupport::WriteBytes(dir.File(L"over.gif"), bytes));
    Loaded l;
    Load(dir.File(L"over.gif"), l);
    // Only the first 6 decoded pixels are kept, all index 2, red.
    ExpectPixels(l, 3, 2, std::vector<uint32_t>(6, 0xFFFF0000u));
}

TEST(TgaReader, ReadsOnly32BitTopDown) {
    TempDir dir;
    auto px = fixtures::Pattern(5, 3);
    // MakeTga defaults: 32 bits, descriptor 0x28, top-down.
    ASSERT_TRUE(testsupport::WriteBytes(dir.File(L"a.tga"), fixtures::MakeTga(5, 3, px)));
    Loaded l;
    // The upper-case extension must be accepted.
    Load(dir.File(L"a.TGA"), l);
    ExpectPixels(l, 5, 3, px);
    int sw, sh;
    // The size probe is expected to fail for TGA files.
    EXPECT_FALSE(GetImageFileSize(dir.File(L"a.tga"), &sw, &sh));

    // Each of these must be refused: 24-bit depth, descriptor 0x08 without the top-down bit, pixel
    // data one byte short, a header shorter than 18 bytes, and zero width.
    struct Case {
        const wchar_t* name;
        std::string bytes;
    } bad[] = {
        {L"d24", fixtures::MakeTga(5, 3, px, 24)},
        {L"bottomup", fixtures::MakeTga(5, 3, px, 32, 0x08)},
        {L"short", fixtures::MakeTga(5, 3, px).substr(0, 18 + 5 * 3 * 4 - 1)},
        {L"header", std::string(10, '\0')},
        {L"empty", fixtures::MakeTga(0, 3, {})},
    };
    for (auto& c : bad) {
        SCOPED_TRACE(std::string(c.name, c.name + wcslen(c.name)));
        ASSERT_TRUE(testsupport::WriteBytes(dir.File(std::wstring(c.name) + L".tga"), c.bytes));
        Loaded b;
        Load(dir.File(std::wstring(c.name) + L".tga"), b);
        EXPECT_FALSE(b.ok);
    }
}

TEST(ImageFile, ExtensionsAndProbing) {
    TempDir dir;
    auto px = fixtures::Pattern(4, 4, true);
    ASSERT_TRUE(fixtures::WritePng(dir.File(L"p.png"), 4, 4, px));
    // A 4x4 GIF in which every index is 0, red.
    ASSERT_TRUE(testsupport::WriteBytes(dir.File(L"p.gif"), fixtures::MakeGif(4, 4, {0xFF0000, 0}, std::vector<uint8_t>(16, 0))));
    ASSERT_TRUE(fixtures::WriteJpeg(dir.File(L"j.jpeg"), 8, 8, std::vector<uint32_t>(64, 0xFF000000u)));
    // PNG content under a .bmp name; the test expects a refusal, so the extension and not the
    // content picks the reader.
    ASSERT_TRUE(fixtures::WritePng(dir.File(L"x.bmp"), 4, 4, px));

    Loaded l;
    Load(dir.File(L"p"), l);  // PNG is tried before GIF
    ExpectPixels(l, 4, 4, px);
    Loaded g;
    Load(dir.File(L"p.GIF"), g);
    ExpectPixels(g, 4, 4, std::vector<uint32_t>(16, 0xFFFF0000u));
    Loaded j, b, m;
    // Per this test .jpeg is not an accepted extension, and a missing file also fails.
    Load(dir.File(L"j.jpeg"), j);
    Load(dir.File(L"x.bmp"), b);
    Load(dir.File(L"missing"), m);
    EXPECT_FALSE(j.ok);
    EXPECT_FALSE(b.ok);
    EXPECT_FALSE(m.ok);

    // A dot in a folder name is not an extension.
    CreateDirectoryW(dir.File(L"f.png").c_str(), nullptr);
    ASSERT_TRUE(fixtures::WritePng(dir.File(L"f.png\\pic.png"), 4, 4, px));
    Loaded d;
    Load(dir.File(L"f.png\\pic"), d);
    EXPECT_TRUE(d.ok);
    int sw = 0, sh = 0;
    // The size probe accepts forward slashes too.
    EXPECT_TRUE(GetImageFileSize(dir.File(L"f.png/pic"), &sw, &sh));
    EXPECT_EQ(sw, 4);
}

TEST(ImageFile, MaskGivesAlphaFromBlue) {
    TempDir dir;
    const int w = 8, h = 8;
    std::vector<uint32_t> pic(w * h, 0xFF336699u), mask(w * h), other(4, 0xFF0000FFu);
    for (int i = 0; i < w * h; ++i) mask[i] = 0xFF000000u | uint32_t(i * 4);  // blue carries the alpha
    // The picture itself is opaque grey; only its alpha should come from the mask.
    ASSERT_TRUE(fixtures::WriteJpeg(dir.File(L"pic.jpg"), w, h, std::vector<uint32_t>(w * h, 0xFF808080u)));
    ASSERT_TRUE(fixtures::WritePng(dir.File(L"pic_.png"), w, h, mask));

    Loaded a;
    Load(dir.File(L"pic.jpg"), a, true);  // only the trailing-underscore mask exists
    ASSERT_TRUE(a.ok);
    // Alpha equals the mask's blue, e.g. pixel 10 gets 40; i*4 tops out at 252, so every value
    // fits in a byte.
    for (int i = 0; i < w * h; ++i) ASSERT_EQ(a.img.pixels[i] >> 24, uint32_t(i * 4));

    // "_pic" wins over "pic_".
    std::vector<uint32_t> mask2(w * h, 0xFF000011u);
    // A TGA mask counts too; its blue 0x11 becomes alpha 0x11.
    ASSERT_TRUE(testsupport::WriteBytes(dir.File(L"_pic.tga"), fixtures::MakeTga(w, h, mask2)));
    Loaded b;
    Load(dir.File(L"pic.jpg"), b, true);
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(b.At(3, 3) >> 24, 0x11u);

    // A mask of another size is ignored; without loadMask nothing is looked for.
    ASSERT_TRUE(fixtures::WritePng(dir.File(L"q.png"), w, h, pic));
    // The 2x2 mask does not match the 8x8 picture, so q keeps its own opaque pixels.
    ASSERT_TRUE(fixtures::WritePng(dir.File(L"_q.png"), 2, 2, other));
    Loaded c, d;
    Load(dir.File(L"q.png"), c, true);
    ExpectPixels(c, w, h, pic);
    Load(dir.File(L"pic.jpg"), d, false);
    ASSERT_TRUE(d.ok);
    // Without loadMask the JPEG's alpha stays 0xFF.
    EXPECT_EQ(d.At(0, 0) >> 24, 0xFFu);
}

TEST(ImageFile, BrokenPngAndJpegAreRefusedAndLogged) {
    TempDir dir;
    auto px = fixtures::Pattern(64, 48, true);
    ASSERT_TRUE(fixtures::WritePng(dir.File(L"a.png"), 64, 48, px));
    ASSERT_TRUE(fixtures::WriteJpeg(dir.File(L"a.jpg"), 64, 48, px, false, 90));
    std::string png, jpg;
    ASSERT_TRUE(testsupport::ReadBytes(dir.File(L"a.png"), png));
    ASSERT_TRUE(testsupport::ReadBytes(dir.File(L"a.jpg"), jpg));
    // Truncated PNGs at half and at 40 bytes, a PNG with a byte flipped inside the IDAT data so
    // its CRC fails, truncated JPEGs, and a JPEG start marker and APP0 marker followed by text.
    struct Case {
        const wchar_t* name;
        std::string bytes;
    } cases[] = {
        {L"t1.png", png.substr(0, png.size() / 2)},
        {L"t2.png", png.substr(0, 40)},
        {L"crc.png", [&] { std::string s = png; s[s.find("IDAT") + 10] ^= 0x55; return s; }()},
        {L"t1.jpg", jpg.substr(0, jpg.size() / 2)},
        {L"t2.jpg", jpg.substr(0, 100)},
        {L"junk.jpg", std::string("\xFF\xD8\xFF\xE0 not a real jpeg at all", 28)},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.name, c.name + wcslen(c.name)));
        ASSERT_TRUE(testsupport::WriteBytes(dir.File(c.name), c.bytes));
        testsupport::LogCapture log;
        Loaded l;
        Load(dir.File(c.name), l);
        EXPECT_FALSE(l.ok);
        // A refused file leaves no pixel buffer behind.
        EXPECT_EQ(l.img.pixels, nullptr);
        EXPECT_TRUE(log.Contains(L"Cannot decode image")) << "refusal is logged";
    }
}

// Deterministic mutation loop: flipped bytes, cut files and inserted junk in each format must
// never crash or overrun; when a reader accepts a file its buffer is fully readable.
TEST(ImageFile, MutationLoop) {
    TempDir dir;
    auto px = fixtures::Pattern(24, 20);
    std::vector<uint8_t> idx(24 * 20);
    for (size_t i = 0; i < idx.size(); ++i) idx[i] = uint8_t(i * 5 % 16);
    std::vector<uint32_t> table(16);
    for (int i = 0; i < 16; ++i) table[i] = uint32_t(i * 0x0F0F0F);
    // One valid seed file per format, in the order of ext.
    std::string seeds[4];
    ASSERT_TRUE(fixtures::WritePng(dir.File(L"s.png"), 24, 20, px));
    fixtures::PngOptions io;
    io.interlaced = true;
    io.bitDepth = 16;
    ASSERT_TRUE(fixtures::WriteJpeg(dir.File(L"s.jpg"), 24, 20, px, false, 75));
    ASSERT_TRUE(testsupport::ReadBytes(dir.File(L"s.png"), seeds[0]));
    ASSERT_TRUE(testsupport::ReadBytes(dir.File(L"s.jpg"), seeds[1]));
    fixtures::GifOptions go;
    go.interlaced = true;
    go.transparent = 3;
    seeds[2] = fixtures::MakeGif(24, 20, table, idx, go);
    seeds[3] = fixtures::MakeTga(24, 20, px);
    const wchar_t* ext[4] = {L".png", L".jpg", L".gif", L".tga"};

    // The fixed seed makes the same 1600 mutations run every time.
    uint32_t state = 20261214u;
    // Returns a 15-bit pseudo-random value reduced modulo n; n must be non-zero.
    auto rnd = [&state](uint32_t n) {
        state = state * 214013u + 2531011u;
        return ((state >> 16) & 0x7FFF) % n;
    };
    testsupport::LogCapture quiet;  // the refusals are logged; keep them off the log service
    int accepted[4] = {}, refused[4] = {};
    for (int iter = 0; iter < 1600; ++iter) {
        // The formats take turns, 400 iterations each.
        int f = iter % 4;
        // Each iteration mutates a fresh copy of the seed, so mutations never pile up.
        std::string s = seeds[f];
        switch (rnd(4)) {
        case 0:  // flip a few bytes
            for (uint32_t k = 0, n = 1 + rnd(4); k < n; ++k) s[rnd(uint32_t(s.size()))] ^= char(1 + rnd(255));
            break;
        case 1:  // cut the file
            s.resize(rnd(uint32_t(s.size())));
            break;
        case 2:  // junk inserted
            s.insert(rnd(uint32_t(s.size())), std::string(1 + rnd(40), char(rnd(256))));
            break;
        case 3:  // header fields forced to extremes
            // Positions are limited to the first 40 bytes, where the header fields sit.
            for (uint32_t k = 0; k < 3; ++k) s[rnd(std::min<uint32_t>(40, uint32_t(s.size())))] = char(rnd(2) ? 0xFF : 0);
            break;
        }
        // Eight file names are reused in turn.
        std::wstring path = dir.File(L"m" + std::to_wstring(iter % 8) + ext[f]);
        ASSERT_TRUE(testsupport::WriteBytes(path, s));
        ImageBuffer img;
        if (LoadImageFile(path, false, &img)) {
            ++accepted[f];
            ASSERT_GT(img.width, 0);
            ASSERT_GT(img.height, 0);
            ASSERT_NE(img.pixels, nullptr);
            // volatile keeps the compiler from dropping the reads, so every pixel of the reported
            // size is actually touched.
            volatile uint32_t sum = 0;
            for (int64_t i = 0; i < int64_t(img.width) * img.height; ++i) sum = sum + img.pixels[i];
            img.Free();
        } else {
            ++refused[f];
            // A refusal must leave no buffer.
            EXPECT_EQ(img.pixels, nullptr);
        }
        int w = 0, h = 0;
        // The probe's answer is ignored; it only has to survive the mutated file.
        GetImageFileSize(path, &w, &h);
    }
    // Each format's reader must have refused at least one mutation.
    for (int f = 0; f < 4; ++f) EXPECT_GT(refused[f], 0) << "format " << f;
}
