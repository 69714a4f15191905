// Surfaces (pixel conversion, mip levels), textures and animated textures.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "graphics/animated_texture.h"
#include "graphics/ddraw_fixture.h"
#include "graphics/surface.h"
#include "graphics/texture.h"
#include "support/test_support.h"

using namespace velm::graphics;
using fixtures::DirectDraw;

namespace {

// Reads a surface's raw words (16 or 32 bits) row by row.
std::vector<uint32_t> Raw(IDirectDrawSurface7* s, int bytesPerPixel) {
    // The descriptor is zeroed and its dwSize set before Lock, as DirectDraw requires; Lock then
    // fills in the width, height, pitch and pixel pointer that the loops read.
    DDSURFACEDESC2 d;
    std::memset(&d, 0, sizeof d);
    d.dwSize = sizeof d;
    std::vector<uint32_t> out;
    // A failed lock returns an empty vector, so the callers' size assertions fail instead of
    // comparing stale words.
    if (FAILED(s->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_READONLY, nullptr))) return out;
    for (DWORD y = 0; y < d.dwHeight; ++y)
        for (DWORD x = 0; x < d.dwWidth; ++x) {
            // Rows are stepped by lPitch rather than width times bytesPerPixel, since a surface's
            // rows may be padded past their pixels.
            const unsigned char* p = static_cast<unsigned char*>(d.lpSurface) + y * d.lPitch + x * bytesPerPixel;
            // A 16-bit word is zero-extended into the uint32_t, so it compares directly with the
            // case table's raw values, such as 0xFFFF.
            out.push_back(bytesPerPixel == 2 ? *reinterpret_cast<const uint16_t*>(p) : *reinterpret_cast<const uint32_t*>(p));
        }
    s->Unlock(nullptr);
    return out;
}

} // namespace

// Each case writes one ARGB word to all six pixels, commits it and reads back the surface word,
// then loads it into a buffer again. For R5G6B5 and 0x00123456, red 0x12>>3 gives 2 at bit 11,
// green 0x34>>2 gives 0x0D at bit 5 and blue 0x56>>3 gives 0x0A, so the word is 0x11AA. Back,
// these shift up to 0x10, 0x34 and 0x50, with alpha forced to 0xFF and the low bits left zero.
TEST(Surface, ConvertsEachFormatBothWays) {
    DirectDraw dd;
    ASSERT_NE(dd.Get(), nullptr);
    // in is the word written into the buffer, raw is the expected surface word, and back is what
    // LoadBuffer gives for it.
    struct Case {
        int format;
        uint32_t in;
        uint32_t raw;
        uint32_t back;
    } cases[] = {
        {CSurface::PF_R5G6B5, 0xFFFFFFFFu, 0xFFFF, 0xFFF8FCF8u},
        {CSurface::PF_R5G6B5, 0x00123456u, (0x10 << 8) | (0x34 << 3) | (0x56 >> 3), 0xFF103450u},
        {CSurface::PF_A1R5G5B5, 0x01FFFFFFu, 0xFFFF, 0xFFF8F8F8u},
        {CSurface::PF_A1R5G5B5, 0x00FFFFFFu, 0x7FFF, 0x00F8F8F8u},
        {CSurface::PF_A4R4G4B4, 0x8F3C5A77u, 0x8357, 0x80305070u},
        {CSurface::PF_A8R8G8B8, 0x12345678u, 0x12345678u, 0x12345678u},
        {CSurface::PF_X8R8G8B8, 0x12345678u, 0x12345678u, 0x12345678u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        // The CSurface is built from its size, format and flags alone, and the DirectDraw surface
        // of the same shape is attached afterwards.
        CSurface s(3, 2, c.format, 0);
        s.SetDirectDrawSurface(dd.Make(3, 2, c.format));
        ASSERT_TRUE(s.IsValid());
        s.CreateBuffer();
        for (int i = 0; i < 6; ++i) EXPECT_EQ(s.GetBuffer()[i], 0u) << "new buffers are cleared";
        for (int i = 0; i < 6; ++i) s.GetBuffer()[i] = c.in;
        s.CommitBits();
        // Format codes up to 2 are read as 16-bit words here and the rest as 32-bit ones.
        auto raw = Raw(s.PeekDirectDrawSurface(), c.format <= 2 ? 2 : 4);
        ASSERT_EQ(raw.size(), 6u);
        // Only the last pixel is compared, since all six hold the same value. This also shows that
        // the conversion reaches the end of the second row.
        EXPECT_EQ(raw[5], c.raw);
        // CreateBuffer is called again before LoadBuffer, which fills the buffer from the surface,
        // converting each word back to A8R8G8B8.
        s.CreateBuffer();
        s.LoadBuffer();
        EXPECT_EQ(s.GetBuffer()[5], c.back);
    }
}

// With no DirectDraw surface attached, CommitBits and LoadBuffer must return without effect. A
// buffer can still be created for a sized surface, but not for a 0 by 0 one.
TEST(Surface, NothingHappensWithoutSurfaceOrBuffer) {
    CSurface s(4, 4, CSurface::PF_A8R8G8B8, 0);
    s.CommitBits();
    s.LoadBuffer();
    EXPECT_FALSE(s.IsValid());
    s.CreateBuffer();
    ASSERT_TRUE(s.HasBuffer());
    s.Release();
    EXPECT_FALSE(s.HasBuffer());
    CSurface empty(0, 0, CSurface::PF_A8R8G8B8, 0);
    empty.CreateBuffer();
    EXPECT_FALSE(empty.HasBuffer());
}

// WriteSurfaceBits takes the source pointer, its width and height (16 by 16) and its pitch in
// bytes (16 times 4 is 64), and clips to the 4 by 3 surface.
TEST(Surface, WritesNoMoreThanTheSurfaceHolds) {
    // Source rows wider and more numerous than the surface: only the surface's part is written.
    DirectDraw dd;
    IDirectDrawSurface7* small = dd.Make(4, 3, CSurface::PF_A8R8G8B8);
    ASSERT_NE(small, nullptr);
    std::vector<uint32_t> big(16 * 16);
    for (size_t i = 0; i < big.size(); ++i) big[i] = uint32_t(i);
    EXPECT_TRUE(WriteSurfaceBits(small, CSurface::PF_A8R8G8B8, big.data(), 16, 16, 64));
    auto raw = Raw(small, 4);
    ASSERT_EQ(raw.size(), 12u);
    EXPECT_EQ(raw[0], 0u);
    EXPECT_EQ(raw[5], 17u);  // row 1, column 1 of the 16-wide source
    // Surface index 11 is row 2, column 3, which reads source word 2 times 16 plus 3, that is 35.
    EXPECT_EQ(raw[11], 35u);
    small->Release();
}

namespace {
// Averages four pixels channel by channel at shifts 0, 8, 16 and 24. The sum of four bytes is at
// most 1020, so it cannot spill into the next channel before the shift by 2 truncates it; for
// example 1+2+3+4 is 10, which gives 2.
uint32_t Box(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    uint32_t out = 0;
    for (int s = 0; s < 32; s += 8)
        out |= ((((a >> s) & 0xFF) + ((b >> s) & 0xFF) + ((c >> s) & 0xFF) + ((d >> s) & 0xFF)) >> 2) << s;
    return out;
}

// Fills a mipmapped surface from a pattern and checks every level of its chain.
void CheckMipChain(DirectDraw& dd, int size, uint32_t seed) {
    CSurface s(size, size, CSurface::PF_A8R8G8B8, CSurface::FlagMipmaps);
    // The last argument asks the fixture for a chain of four mip levels, matching SetMipLevels(4)
    // below. For a size of 32 the levels are 32, 16, 8 and 4 pixels wide.
    IDirectDrawSurface7* dds = dd.Make(size, size, CSurface::PF_A8R8G8B8, 4);
    ASSERT_NE(dds, nullptr);
    s.SetDirectDrawSurface(dds);
    s.SetMipLevels(4);
    s.CreateBuffer();
    std::vector<uint32_t> level(size_t(size) * size);
    // Multiplying by 2654435761 (wrapping modulo 2^32) spreads the index over all four bytes, so
    // neighbouring pixels differ in every channel and an averaging error shows up.
    for (size_t i = 0; i < level.size(); ++i) level[i] = s.GetBuffer()[i] = uint32_t(i * 2654435761u + seed);
    s.CommitBits();
    IDirectDrawSurface7* cur = s.PeekDirectDrawSurface();
    // The peeked top surface gets an extra reference, so the loop's Release of cur balances it in
    // the same way as the references GetAttachedSurface adds to the lower levels.
    cur->AddRef();
    int w = size;
    // Each pass compares one level with its expectation, then builds the next expectation by
    // averaging 2 by 2 blocks and steps to the attached mip surface.
    for (int k = 0; k < 4; ++k) {
        auto raw = Raw(cur, 4);
        ASSERT_EQ(raw, level) << "level " << k;
        int nw = w / 2;
        std::vector<uint32_t> next(size_t(nw) * nw);
        for (int y = 0; y < nw; ++y)
            for (int x = 0; x < nw; ++x)
                next[y * nw + x] = Box(level[2 * y * w + 2 * x], level[2 * y * w + 2 * x + 1],
                                       level[(2 * y + 1) * w + 2 * x], level[(2 * y + 1) * w + 2 * x + 1]);
        level.swap(next);
        w = nw;
        DDSCAPS2 caps = {};
        caps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP;
        IDirectDrawSurface7* down = nullptr;
        HRESULT hr = cur->GetAttachedSurface(&caps, &down);
        // The current level is released once its successor has been fetched. On the last pass no
        // successor is required.
        cur->Release();
        if (k < 3) {
            ASSERT_TRUE(SUCCEEDED(hr)) << "chain of 4 levels";
            cur = down;
        }
    }
}
} // namespace

TEST(Surface, MipLevelsAreBoxAverages) {
    DirectDraw dd;
    CheckMipChain(dd, 32, 1);
    CheckMipChain(dd, 64, 7);
}

TEST(Surface, MipLevelsOfLargeSurfacesOnTwoThreads) {
    // 2048 wide: level 1 alone is wider than a fixed 512-pixel scratch row would allow.
    DirectDraw dd;
    // This thread runs alongside the other one's ten 128-pixel chains, so the mip generation of
    // two surfaces overlaps while both share one DirectDraw fixture.
    std::thread a([&] { CheckMipChain(dd, 2048, 11); });
    std::thread b([&] { for (int i = 0; i < 10; ++i) CheckMipChain(dd, 128, 99 + i); });
    a.join();
    b.join();
}

namespace {
// Counts the calls of the restore hook made by the surface code.
int g_restores = 0;
void CountingRestore(CSurface& s) {
    ++g_restores;
    DirectDraw* dd = new DirectDraw;  // kept alive by the surface's reference
    // Gives the surface a new DirectDraw surface of its own width, height and format.
    s.SetDirectDrawSurface(dd->Make(s.GetWidth(), s.GetHeight(), s.GetFormat()));
    delete dd;
}
} // namespace

// The hook is installed before any surface is made and is removed at the end, so other tests see
// no hook.
TEST(Surface, LoadOnDemandRestoresOnFirstUse) {
    SetSurfaceRestoreHook(CountingRestore);
    g_restores = 0;
    CSurface plain(4, 4, CSurface::PF_A8R8G8B8, 0);
    // Without FlagLoadOnDemand, GetDirectDrawSurface neither restores nor creates anything.
    EXPECT_EQ(plain.GetDirectDrawSurface(), nullptr);
    EXPECT_EQ(g_restores, 0);
    CSurface lazy(4, 4, CSurface::PF_A8R8G8B8, CSurface::FlagLoadOnDemand | CSurface::FlagNotLoaded);
    EXPECT_NE(lazy.GetDirectDrawSurface(), nullptr);
    EXPECT_EQ(g_restores, 1);
    // The first use clears FlagNotLoaded, which is why the second call below does not restore
    // again.
    EXPECT_EQ(lazy.GetFlags(), CSurface::FlagLoadOnDemand);
    EXPECT_NE(lazy.GetDirectDrawSurface(), nullptr);
    EXPECT_EQ(g_restores, 1);
    lazy.Unload();
    EXPECT_FALSE(lazy.IsValid());
    // Unload sets FlagNotLoaded again, so the next use restores once more.
    EXPECT_EQ(lazy.GetFlags(), CSurface::FlagLoadOnDemand | CSurface::FlagNotLoaded);
    lazy.CreateBuffer();
    lazy.GetBuffer()[0] = 0xFF112233u;
    lazy.CommitBits();  // restores first, then writes
    EXPECT_EQ(g_restores, 2);
    EXPECT_EQ(Raw(lazy.PeekDirectDrawSurface(), 4)[0], 0xFF112233u);
    SetSurfaceRestoreHook(nullptr);
}

// Every texture tile on a surface counts as one use of it. At the end of the block, a is used by
// t, by copy's retargeted tile and by the five vector elements: 1+1+5 is 7.
TEST(Texture, TilesCountTheirSurfaceUses) {
    CSurface a(64, 64, CSurface::PF_A8R8G8B8, 0), b(32, 32, CSurface::PF_A8R8G8B8, 0);
    {
        CTexture t(&a);
        EXPECT_EQ(a.GetUseCount(), 1);
        CTexture copy = t;
        EXPECT_EQ(a.GetUseCount(), 2);
        CTexture other(&b);
        copy = other;  // assignment moves the count
        EXPECT_EQ(a.GetUseCount(), 1);
        EXPECT_EQ(b.GetUseCount(), 2);
        // Pointing a tile at another surface moves its single count from b to a.
        copy.GetTile(0)->SetSurface(&a);
        EXPECT_EQ(a.GetUseCount(), 2);
        EXPECT_EQ(b.GetUseCount(), 1);
        std::vector<CTexture> many(5, t);
        EXPECT_EQ(a.GetUseCount(), 7);
    }
    // Leaving the block destroys every texture, and with them every tile, so both counts drop to
    // zero.
    EXPECT_EQ(a.GetUseCount(), 0);
    EXPECT_EQ(b.GetUseCount(), 0);
}

// GetPixelPtr maps texture coordinates through the tile covering them to a pointer into that
// tile's surface buffer. It returns null without a buffer or outside every tile.
TEST(Texture, PixelAccessCoordinatesAndBounds) {
    CSurface s(64, 64, CSurface::PF_A8R8G8B8, 0);
    CTexture whole(&s);
    EXPECT_EQ(whole.GetRect(), velm::misc::Rect<int>(0, 0, 64, 64));
    EXPECT_EQ(whole.GetPixelPtr(3, 5), nullptr) << "no buffer yet";
    whole.CreateBuffer();
    EXPECT_EQ(whole.GetPixelPtr(3, 5), s.GetBuffer() + 5 * 64 + 3);
    EXPECT_EQ(whole.GetPixelPtr(64, 0), nullptr);
    EXPECT_EQ(whole.GetPixelPtr(-1, 0), nullptr);
    EXPECT_EQ(whole.GetTile(1), nullptr);
    EXPECT_EQ(whole.GetTileSurface(1), nullptr);
    EXPECT_EQ(whole.GetTileSurface(0), &s);

    // Two tiles of one surface side by side, the second from the surface's right half.
    std::vector<CTexture::CTile> tiles;
    tiles.emplace_back(&s, 0, 0, 32, 16, 0, 0);
    // The tile arguments read as surface, source x and y, width and height, then the position in
    // the texture: this tile takes surface (32,8) to (64,24) and places it at texture x 32.
    tiles.emplace_back(&s, 32, 8, 32, 16, 32, 0);
    CTexture two(tiles);
    EXPECT_EQ(two.GetRect(), velm::misc::Rect<int>(0, 0, 64, 16));
    // Texture (40,2) lies 8 columns into the second tile, so it reads surface (40,10), which is
    // buffer index 10 times 64 plus 40.
    EXPECT_EQ(two.GetPixelPtr(40, 2), s.GetBuffer() + (8 + 2) * 64 + 40);
    EXPECT_EQ(two.GetPixelPtr(10, 16), nullptr);
    const CTexture::CTile* t = two.GetTile(1);
    // The texture coordinates are the tile's source edges over the 64-pixel surface: 32/64 is 0.5,
    // 8/64 is 0.125, 64/64 is 1 and 24/64 is 0.375.
    EXPECT_FLOAT_EQ(t->U0, 0.5f);
    EXPECT_FLOAT_EQ(t->V0, 0.125f);
    EXPECT_FLOAT_EQ(t->U1, 1.0f);
    EXPECT_FLOAT_EQ(t->V1, 0.375f);

    // A tile that claims more than its surface holds never leads outside the buffer.
    std::vector<CTexture::CTile> bad;
    // Only a 4 by 4 corner of this 16 by 16 tile lies inside the 64 by 64 surface. Texture (3,3)
    // reaches surface (63,63), while (4,4) would reach (64,64) and gives null.
    bad.emplace_back(&s, 60, 60, 16, 16, 0, 0);
    CTexture over(bad);
    EXPECT_NE(over.GetPixelPtr(3, 3), nullptr);
    EXPECT_EQ(over.GetPixelPtr(4, 4), nullptr);
    // Dropping the buffer through the texture frees its surface's buffer.
    whole.DropBuffer();
    EXPECT_FALSE(s.HasBuffer());
}

namespace {
// Makes three frames of 100 time units each, played in the given map order. UpdateAnimTime must
// follow any change to the durations or the map, because the total AnimTime is computed there.
CAnimatedTexture ThreeFrames(bool once, std::vector<int> map = {0, 1, 2}) {
    CAnimatedTexture a;
    a.Frames.resize(3);
    for (auto& f : a.Frames) f.Duration = 100;
    a.FrameMap = map;
    a.Once = once;
    a.UpdateAnimTime();
    return a;
}
} // namespace

// A frame's span includes its end, so time 100 still shows frame 0 and 100.5 shows frame 1. The
// looping animation wraps at 300, so 450 acts as 150 and shows frame 1, while the one-shot
// animation stays on its last frame.
TEST(AnimatedTexture, FrameForTime) {
    CAnimatedTexture loop = ThreeFrames(false), once = ThreeFrames(true);
    EXPECT_FLOAT_EQ(loop.AnimTime, 300);
    struct Case {
        float t;
        int loop, once;
    } cases[] = {{0, 0, 0}, {50, 0, 0}, {100, 0, 0}, {100.5f, 1, 1}, {200, 1, 1},
                 {250, 2, 2}, {300, 0, 2}, {301, 0, 2}, {350, 0, 2}, {450, 1, 2}};
    for (const auto& c : cases) {
        EXPECT_EQ(loop.GetFrameIndex(c.t), c.loop) << c.t;
        EXPECT_EQ(once.GetFrameIndex(c.t), c.once) << c.t;
    }
    EXPECT_TRUE(loop.IsAnimated());
    EXPECT_EQ(loop.GetTexture(250), &loop.Frames[2].Texture);
    // GetFrameTime gives the start of a map entry: entry 2 starts at 200, and an entry past the
    // map gives 0.
    EXPECT_FLOAT_EQ(loop.GetFrameTime(2), 200);
    EXPECT_FLOAT_EQ(loop.GetFrameTime(3), 0);

    // With no frames there is no index, no texture and no animation, and the total time stays 0.
    CAnimatedTexture none;
    EXPECT_EQ(none.GetFrameIndex(0), -1);
    EXPECT_EQ(none.GetTexture(0), nullptr);
    EXPECT_FALSE(none.IsAnimated());
    none.UpdateAnimTime();
    EXPECT_FLOAT_EQ(none.AnimTime, 0);
    // A single frame with no map is shown at any time and does not count as animated.
    CAnimatedTexture still;
    still.Frames.resize(1);
    EXPECT_EQ(still.GetFrameIndex(12345), 0);
    EXPECT_FALSE(still.IsAnimated());

    // Map 2 0 2 1: a frame may be shown twice.
    CAnimatedTexture ping = ThreeFrames(false, {2, 0, 2, 1});
    // The total covers the four map entries: 4 times 100 is 400. Time 250 falls in entry 2, which
    // shows frame 2, and time 350 falls in entry 3, which shows frame 1.
    EXPECT_FLOAT_EQ(ping.AnimTime, 400);
    EXPECT_EQ(ping.GetFrameIndex(250), 2);
    EXPECT_EQ(ping.GetFrameIndex(350), 1);
    EXPECT_FLOAT_EQ(ping.GetFrameTime(3), 300);
}

TEST(AnimatedTexture, MapEntriesOutsideTheFramesAreNeverShown) {
    // Entries 7 and -1 name no frame and add no time, so the total is 200 and only frames 0 and 2
    // appear.
    CAnimatedTexture a = ThreeFrames(false, {0, 7, -1, 2});
    EXPECT_FLOAT_EQ(a.AnimTime, 200);
    for (float t = 0; t < 1000; t += 7) {
        int i = a.GetFrameIndex(t);
        EXPECT_TRUE(i == 0 || i == 2) << t;
    }
    // A map whose only entry names no frame leaves nothing to show.
    CAnimatedTexture single = ThreeFrames(false, {9});
    EXPECT_EQ(single.GetFrameIndex(0), -1);
    EXPECT_EQ(single.GetTexture(0), nullptr);
    // All durations 0: no division by a zero length.
    CAnimatedTexture zero = ThreeFrames(false);
    // The durations are changed after ThreeFrames, so UpdateAnimTime must run again to bring the
    // total down to 0.
    for (auto& f : zero.Frames) f.Duration = 0;
    zero.UpdateAnimTime();
    EXPECT_EQ(zero.GetFrameIndex(55), 0);
}
