// The renderer on a real DirectDraw/Direct3D device in a plain window: frames are
// drawn and the back buffer is read back pixel by pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "graphics/dx_errors.h"
#include "graphics/render_batch.h"
#include "graphics/renderer.h"
#include "graphics/screen_copy.h"
#include "graphics/surface.h"
#include "graphics/texture.h"
#include "support/device_fixture.h"
#include "support/test_support.h"

using namespace velm::graphics;
using velm::misc::Matrix;
using velm::misc::Poly;
using velm::misc::Rect;
using velm::misc::Vector;
typedef Vector<float> V;
using testsupport::PumpMessages;
using testsupport::Rgb;

namespace {

// A texture surface filled from 0xAARRGGBB pixels, drawn as one tile: stands in
// for the engine's surfaces in these tests.
struct TestTexture {
    IDirectDrawSurface7* surface = nullptr;
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;

    ~TestTexture() { Release(); }
    void Release() {
        if (surface) surface->Release();
        surface = nullptr;
    }
    bool Create(CRenderer& r) {
        Release();
        if (!r.CreateTextureSurface(width, height, TexFormatA8R8G8B8, 0, false, &surface)) return false;
        DDSURFACEDESC2 desc;
        std::memset(&desc, 0, sizeof(desc));
        desc.dwSize = sizeof(desc);
        if (FAILED(surface->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr))) return false;
        for (int y = 0; y < height; ++y)
            std::memcpy((char*)desc.lpSurface + y * desc.lPitch, &pixels[(size_t)y * width], width * 4);
        surface->Unlock(nullptr);
        CRenderer::CountTextureWrite();
        return true;
    }
    TextureTile Tile() const {
        TextureTile t;
        t.Surface = surface;
        t.SurfaceWidth = width;
        t.SurfaceHeight = height;
        t.PixelX = t.PixelY = t.X = t.Y = 0;
        t.Width = width;
        t.Height = height;
        t.U0 = t.V0 = 0;
        t.U1 = t.V1 = 1;
        return t;
    }
};

// 64x64 in four quadrants: red, green / blue, white (opaque).
void FillQuadrants(TestTexture& t) {
    t.width = t.height = 64;
    t.pixels.assign(64 * 64, 0);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            t.pixels[y * 64 + x] = y < 32 ? (x < 32 ? 0xFFFF0000u : 0xFF00FF00u) : (x < 32 ? 0xFF0000FFu : 0xFFFFFFFFu);
}


void ResizeClient(HWND hwnd, int w, int h) {
    RECT rc = { 0, 0, w, h };
    AdjustWindowRect(&rc, WS_OVERLAPPEDWINDOW, FALSE);
    SetWindowPos(hwnd, nullptr, 0, 0, rc.right - rc.left, rc.bottom - rc.top, SWP_NOZORDER | SWP_NOMOVE);
    PumpMessages();
}


class RendererDevice : public testsupport::DeviceTest {
protected:
    static Poly<4> Quad(float x, float y, float w, float h) {
        return velm::misc::Poly4FromRect(Rect<float>(x, y, w, h));
    }
};


using testsupport::Near;

} // namespace

// ------------------------------------------------------------------ result names

TEST(DirectXResultNames, NamesAliasesAndFallback) {
    struct Row {
        HRESULT code;
        const wchar_t* name;
    } rows[] = {
        { (HRESULT)0x887600FF, L"DDERR_NOTFOUND" },
        { (HRESULT)0x887601C2, L"DDERR_SURFACELOST" },
        { (HRESULT)0x88760208, L"DDERR_UNSUPPORTEDMASK" },
        { (HRESULT)0x8876024B, L"DDERR_WRONGMODE" },
        { (HRESULT)0x8876024E, L"DDERR_UNSUPPORTEDMODE" },
        { (HRESULT)0x887602BC, L"D3DERR_BADMAJORVERSION" },
        { (HRESULT)0x88760836, L"D3DERR_NOTINBEGINSTATEBLOCK" },
        { (HRESULT)0x80070057, L"DDERR_INVALIDPARAMS" },
        { (HRESULT)0x80004001, L"DDERR_UNSUPPORTED" },
        { (HRESULT)0x800401F0, L"DDERR_NOTINITIALIZED" },
        { (HRESULT)0x8007000E, L"E_OUTOFMEMORY" },
        // Not in the table: hexadecimal without prefix.
        { (HRESULT)0x80004005, L"80004005" },
        { DDERR_NEWMODE, L"887602b5" },
        { D3DERR_EXECUTE_FAILED, L"887602cc" },
        { D3DERR_TOOMANYVERTICES, L"88760825" },
        { 0, L"0" },
        { 1, L"1" },
        { (HRESULT)0x12345678, L"12345678" },
    };
    for (const Row& row : rows) EXPECT_EQ(row.name, GetDirectXResultName(row.code)) << std::hex << row.code;
}

TEST(DirectXResultNames, EveryFailureCodeOfTheHeadersHasAText) {
    int named = 0;
    for (unsigned code = 0x88760000; code < 0x88760900; ++code) {
        std::wstring name = GetDirectXResultName((HRESULT)code);
        ASSERT_FALSE(name.empty());
        if (name.compare(0, 6, L"DDERR_") == 0 || name.compare(0, 7, L"D3DERR_") == 0) ++named;
    }
    // 180 names in all; four of them are not in the DirectDraw facility range.
    EXPECT_EQ(176, named);
}

// ------------------------------------------------------------------ pure parts

TEST(RendererModes, DisplayModeFilter) {
    struct Row {
        unsigned w, h, bpp;
        bool listed;
    } rows[] = {
        { 1152, 864, 16, true }, { 1280, 1024, 32, true }, { 1024, 768, 32, true }, { 800, 600, 16, true },
        { 640, 480, 32, true },  { 960, 600, 32, false },  { 720, 480, 32, false }, { 768, 1024, 32, false },
        { 1280, 1024, 8, false }, { 1280, 1024, 24, false }, { 1024, 1024, 32, true }, { 320, 240, 32, false },
    };
    for (const Row& r : rows) EXPECT_EQ(r.listed, IsListedDisplayMode(r.w, r.h, r.bpp)) << r.w << "x" << r.h << "x" << r.bpp;
}

TEST(RendererModes, Letterbox) {
    V scale, offset;
    ComputeLetterbox(1024, 768, 1280, 800, scale, offset);
    EXPECT_FLOAT_EQ(107.0f, offset.X);
    EXPECT_FLOAT_EQ(0.0f, offset.Y);
    EXPECT_FLOAT_EQ(1066.0f / 1024.0f, scale.X);
    EXPECT_FLOAT_EQ(800.0f / 768.0f, scale.Y);

    ComputeLetterbox(1024, 768, 1024, 1024, scale, offset);   // bars top and bottom
    EXPECT_FLOAT_EQ(0.0f, offset.X);
    EXPECT_FLOAT_EQ(128.0f, offset.Y);
    EXPECT_FLOAT_EQ(1.0f, scale.X);
    EXPECT_FLOAT_EQ(1.0f, scale.Y);

    for (auto size : { std::make_pair(1024, 768), std::make_pair(0, 0) }) {
        ComputeLetterbox(size.first, size.second, 1024, 768, scale, offset);
        EXPECT_EQ(V(1, 1), scale);
        EXPECT_EQ(V(0, 0), offset);
    }
    // Aspects within 0.001: stretched, no bars.
    ComputeLetterbox(2048, 1536, 2049, 1536, scale, offset);
    EXPECT_EQ(V(0, 0), offset);
    EXPECT_FLOAT_EQ(2049.0f / 2048.0f, scale.X);
    EXPECT_FLOAT_EQ(1.0f, scale.Y);
    // A zero height never divides.
    ComputeLetterbox(1024, 0, 1024, 768, scale, offset);
    EXPECT_EQ(V(1, 1), scale);
    ComputeLetterbox(1024, 768, 1024, 0, scale, offset);
    EXPECT_EQ(V(1, 1), scale);
}

TEST(RendererSurfaces, MipLevelCountAndPixelFormats) {
    EXPECT_EQ(4, GetMipLevelCount(256, 256, true));
    EXPECT_EQ(4, GetMipLevelCount(32, 32, true));
    EXPECT_EQ(0, GetMipLevelCount(256, 256, false));
    EXPECT_EQ(0, GetMipLevelCount(256, 128, true));
    EXPECT_EQ(0, GetMipLevelCount(16, 16, true));
    EXPECT_EQ(0, GetMipLevelCount(100, 100, true));

    DDPIXELFORMAT pf = GetTexturePixelFormat(TexFormatA4R4G4B4);
    EXPECT_EQ(32u, pf.dwSize);
    EXPECT_EQ(0x41u, pf.dwFlags);
    EXPECT_EQ(16u, pf.dwRGBBitCount);
    EXPECT_EQ(0xF000u, pf.dwRGBAlphaBitMask);
    pf = GetTexturePixelFormat(TexFormatX8R8G8B8);
    EXPECT_EQ(0x40u, pf.dwFlags);
    EXPECT_EQ(0xFF0000u, pf.dwRBitMask);
    EXPECT_EQ(0u, pf.dwRGBAlphaBitMask);
    pf = GetTexturePixelFormat(7);
    EXPECT_EQ(32u, pf.dwSize);
    EXPECT_EQ(0u, pf.dwFlags);
    EXPECT_EQ(0u, pf.dwRBitMask);
}

TEST(RendererSurfaces, ReducedCopyAveragesWholeBoxes) {
    std::vector<std::uint32_t> src(100 * 100);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) src[y * 100 + x] = 0xFF000000u | (unsigned)(x << 16) | (unsigned)(y << 8) | (unsigned)((x + y) & 0xFF);
    std::vector<std::uint32_t> dst(30 * 30, 0xDEADBEEF);
    ASSERT_TRUE(ReducePixels(src.data(), 100, 100, dst.data(), 30, 30));
    // Box j spans columns j*100/30 .. (j+1)*100/30 - 1: three or four of them, and
    // the last box ends on the last column and row (96..99, mean 97.5).
    EXPECT_EQ(0xFF010102u, dst[0]);
    EXPECT_EQ(0xFF040105u, dst[1]);        // columns 3..5
    EXPECT_EQ(0xFF070108u, dst[2]);        // columns 6..9
    EXPECT_EQ(0xFF0B010Cu, dst[3]);        // columns 10..12
    EXPECT_EQ(0xFF610162u, dst[29]);
    EXPECT_EQ(0xFF6161C3u, dst[29 * 30 + 29]);
    // Every source pixel counts: a lone bright pixel in the last column and row shows.
    src[99 * 100 + 99] = 0xFFFFFFFFu;
    ASSERT_TRUE(ReducePixels(src.data(), 100, 100, dst.data(), 30, 30));
    EXPECT_NE(0xFF6161C3u, dst[29 * 30 + 29]);

    // Sums are divided and truncated per channel.
    std::uint32_t pair[2] = { 0x01010101u, 0x02020202u }, one = 0;
    ASSERT_TRUE(ReducePixels(pair, 2, 1, &one, 1, 1));
    EXPECT_EQ(0x01010101u, one);
}

TEST(RendererSurfaces, LargerCopyTakesNearestPixelsAndEmptySizesFail) {
    std::uint32_t src[4] = { 1, 2, 3, 4 };   // 2x2
    std::vector<std::uint32_t> dst(16, 0);
    ASSERT_TRUE(ReducePixels(src, 2, 2, dst.data(), 4, 4));
    const std::uint32_t expect[16] = { 1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4 };
    for (int i = 0; i < 16; ++i) EXPECT_EQ(expect[i], dst[i]) << i;

    // Shrinking one way and growing the other.
    std::uint32_t row[4] = { 0x10, 0x20, 0x30, 0x50 };   // 4x1 -> 2x3
    std::vector<std::uint32_t> mixed(6, 0);
    ASSERT_TRUE(ReducePixels(row, 4, 1, mixed.data(), 2, 3));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(0x18u, mixed[i * 2]);
        EXPECT_EQ(0x40u, mixed[i * 2 + 1]);
    }
    EXPECT_FALSE(ReducePixels(src, 2, 2, dst.data(), 0, 4));
    EXPECT_FALSE(ReducePixels(src, 0, 2, dst.data(), 4, 4));
}

// ------------------------------------------------------------------ state stack and batch

namespace {

std::vector<TLVertex> Vertices(std::initializer_list<V> points, float u = 0, float v = 0) {
    std::vector<TLVertex> out;
    for (const V& p : points) {
        TLVertex t;
        std::memset(&t, 0, sizeof(t));
        t.X = p.X;
        t.Y = p.Y;
        t.Rhw = 1;
        t.Diffuse = 0xFFFFFFFF;
        t.U = u;
        t.V = v;
        out.push_back(t);
    }
    return out;
}

Rect<float> Bounds(const std::vector<V>& poly) {
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (const V& p : poly) {
        x0 = std::min(x0, p.X);
        y0 = std::min(y0, p.Y);
        x1 = std::max(x1, p.X);
        y1 = std::max(y1, p.Y);
    }
    return Rect<float>(x0, y0, x1 - x0, y1 - y0);
}

Poly<4> RectQuad(float x, float y, float w, float h) { return velm::misc::Poly4FromRect(Rect<float>(x, y, w, h)); }

// A square of side 2*half about (cx, cy) turned by angle.
Poly<4> TurnedSquare(float cx, float cy, float half, float angle) {
    Poly<4> q;
    for (int i = 0; i < 4; ++i) {
        float a = angle + i * 1.5707963f;
        q.Point(i) = V(cx + half * std::cos(a) * 1.41421356f, cy + half * std::sin(a) * 1.41421356f);
    }
    return q;
}

} // namespace

TEST(RendererState, LaterMatrixActsFirstThenHalfPixel) {
    CRenderer r(nullptr);
    CRenderer::CStateStack& s = r.GetStateStack();
    s.Reset();
    r.ApplyMatrix(velm::misc::MatrixTranslation(10, 0));
    r.ApplyMatrix(velm::misc::MatrixScale(2, 2));
    auto v = Vertices({ V(1, 0), V(3, 4) });
    int count = 2;
    s.TransformAndClip(v, count, V(1, 1), V(0, 0));
    EXPECT_FLOAT_EQ(11.5f, v[0].X);
    EXPECT_FLOAT_EQ(-0.5f, v[0].Y);
    // Then the letterbox: scale and offset.
    count = 2;
    v = Vertices({ V(1, 0), V(3, 4) });
    s.TransformAndClip(v, count, V(0.5f, 2), V(100, 10));
    EXPECT_FLOAT_EQ(12 * 0.5f + 100 - 0.5f, v[0].X);
    EXPECT_FLOAT_EQ(8 * 2 + 10 - 0.5f, v[1].Y);
}

TEST(RendererState, ClipPolygonsNarrowAndPopRestores) {
    CRenderer r(nullptr);
    CRenderer::CStateStack& s = r.GetStateStack();
    s.Reset();
    EXPECT_EQ(nullptr, s.GetClipPoly());
    r.SetClipPoly(RectQuad(0, 0, 100, 100));
    r.PushState();
    r.SetClipPoly(RectQuad(50, 20, 100, 100));
    r.SetClipPoly(RectQuad(60, 0, 100, 50));   // same level: intersection again
    ASSERT_NE(nullptr, s.GetClipPoly());
    Rect<float> b = Bounds(*s.GetClipPoly());
    EXPECT_NEAR(60, b.X, 1e-3);
    EXPECT_NEAR(20, b.Y, 1e-3);
    EXPECT_NEAR(40, b.Width, 1e-3);
    EXPECT_NEAR(30, b.Height, 1e-3);
    r.PopState();
    b = Bounds(*s.GetClipPoly());
    EXPECT_EQ(Rect<float>(0, 0, 100, 100), b);

    // A clip set inside a push is gone after the pop.
    CRenderer::CStateStack& t = r.GetStateStack();
    t.Reset();
    r.PushState();
    r.SetClipPoly(RectQuad(0, 0, 10, 10));
    r.PopState();
    EXPECT_EQ(nullptr, t.GetClipPoly());
}

TEST(RendererState, ClipToleranceAndMappedByMatrixAndLetterbox) {
    CRenderer r(nullptr);
    CRenderer::CStateStack& s = r.GetStateStack();
    s.Reset();
    r.SetClipPoly(RectQuad(0, 0, 100, 100));
    r.SetClipPoly(RectQuad(-0.05f, 10, 50, 50));   // 0.05 outside the left edge still counts as inside
    EXPECT_FLOAT_EQ(-0.05f, Bounds(*s.GetClipPoly()).X);
    s.Reset();
    r.SetClipPoly(RectQuad(0, 0, 100, 100));
    r.SetClipPoly(RectQuad(-0.2f, 10, 50, 50));
    EXPECT_NEAR(0.0f, Bounds(*s.GetClipPoly()).X, 1e-4);

    s.Reset();
    r.ApplyMatrix(velm::misc::MatrixTranslation(5, 0));
    s.IntersectClipPoly(RectQuad(0, 0, 10, 10), V(2, 3), V(7, 1));
    EXPECT_EQ(Rect<float>(17, 1, 20, 30), Bounds(*s.GetClipPoly()));
}

TEST(RendererState, EmptyClipDropsEverythingButOtherClipsLeaveLines) {
    CRenderer r(nullptr);
    CRenderer::CStateStack& s = r.GetStateStack();
    s.Reset();
    r.SetClipPoly(RectQuad(0, 0, 50, 50));
    auto line = Vertices({ V(-100, 10), V(200, 10) });
    int count = 2;
    s.TransformAndClip(line, count, V(1, 1), V(0, 0));
    EXPECT_EQ(2, count);
    EXPECT_FLOAT_EQ(-100.5f, line[0].X);

    r.SetClipPoly(RectQuad(100, 100, 50, 50));   // disjoint: empty clip
    ASSERT_NE(nullptr, s.GetClipPoly());
    EXPECT_TRUE(s.GetClipPoly()->empty());
    line = Vertices({ V(-100, 10), V(200, 10) });
    count = 2;
    s.TransformAndClip(line, count, V(1, 1), V(0, 0));
    EXPECT_EQ(0, count);
}

TEST(RendererState, ClippedQuadInterpolatesAndClampsTextureCoordinates) {
    CRenderer r(nullptr);
    CRenderer::CStateStack& s = r.GetStateStack();
    s.Reset();
    r.SetClipPoly(RectQuad(-10, -10, 60.5f, 200));   // the left half of the quad below, in window pixels
    auto v = Vertices({ V(0, 0), V(100, 0), V(100, 100), V(0, 0), V(100, 100), V(0, 100) });
    const float us[6] = { 0, 1, 1, 0, 1, 0 }, vs[6] = { 0, 0, 1, 0, 1, 1 };
    for (int i = 0; i < 6; ++i) {
        v[i].U = us[i];
        v[i].V = vs[i];
    }
    int count = 6;
    s.TransformAndClip(v, count, V(1, 1), V(0, 0));
    ASSERT_GT(count, 0);
    EXPECT_EQ(0, count % 3);
    for (int i = 0; i < count; ++i) {
        EXPECT_LE(v[i].X, 50.6f);
        EXPECT_GE(v[i].U, 0.0f);
        EXPECT_LE(v[i].U, 1.0f);
        EXPECT_NEAR((v[i].X + 0.5f) / 100.0f, v[i].U, 1e-4);   // u follows x across the quad
        EXPECT_NEAR((v[i].Y + 0.5f) / 100.0f, v[i].V, 1e-4);
    }
}

TEST(RendererState, ManyCornerClipOfAQuadFanNeverOverflows) {
    CRenderer r(nullptr);
    CRenderer::CStateStack& s = r.GetStateStack();
    s.Reset();
    // Eight turned squares give a clip polygon of many corners.
    for (int i = 0; i < 8; ++i) r.SetClipPoly(TurnedSquare(100, 100, 60, i * 0.19634954f));
    ASSERT_GE(s.GetClipPoly()->size(), 16u);
    // The four fan triangles of a quad around its centre, as textured quads are drawn.
    V c(100, 100), p[4] = { V(20, 20), V(180, 20), V(180, 180), V(20, 180) };
    auto v = Vertices({ c, p[0], p[3], c, p[1], p[0], c, p[2], p[1], c, p[3], p[2] });
    v.resize(12);
    int count = 12;
    s.TransformAndClip(v, count, V(1, 1), V(0, 0));
    EXPECT_GT(count, 64);
    EXPECT_EQ(0, count % 3);
    ASSERT_GE((int)v.size(), count);
    for (int i = 0; i < count; ++i) {
        EXPECT_LT(std::hypot(v[i].X - 100, v[i].Y - 100), 60 * 1.4143f + 0.2f);
    }
}

TEST(RendererState, StackBeyondItsDepthStaysBalanced) {
    CRenderer r(nullptr);
    CRenderer::CStateStack& s = r.GetStateStack();
    s.Reset();
    r.SetColor(Color(1, 2, 3, 4));
    for (int i = 0; i < 1500; ++i) {
        r.PushState();
        r.SetColor(Color(i & 0xFF, 0, 0, 255));
    }
    EXPECT_EQ(1501, s.GetDepth());
    for (int i = 0; i < 1500; ++i) r.PopState();
    EXPECT_EQ(1, s.GetDepth());
    EXPECT_EQ(Color(1, 2, 3, 4), r.GetColor());
    r.PopState();   // unmatched: the base level stays
    EXPECT_EQ(1, s.GetDepth());
    EXPECT_EQ(Color(1, 2, 3, 4), r.GetColor());
}

TEST(RendererBatch, OverfullAddSplitsOnWholePrimitives) {
    CRenderer r(nullptr);
    CRenderBatch batch(&r);
    batch.BeginFrame();
    std::vector<TLVertex> many(99999);
    batch.AddTLVertices(D3DPT_TRIANGLELIST, many.data(), 99999);
    EXPECT_EQ(34464u, batch.GetVertexCount());
    EXPECT_EQ(1u, CRenderBatch::s_DrawCalls);
    EXPECT_EQ(21845u, CRenderBatch::s_Triangles);
    // A new primitive type draws what was gathered first.
    batch.AddTLVertices(D3DPT_LINELIST, many.data(), 2);
    EXPECT_EQ(2u, batch.GetVertexCount());
    EXPECT_EQ(2u, CRenderBatch::s_DrawCalls);
    // Same type, no state change: gathered together.
    batch.AddTLVertices(D3DPT_LINELIST, many.data(), 2);
    EXPECT_EQ(4u, batch.GetVertexCount());
    // A blend change flushes.
    batch.SetAdditive(true);
    batch.AddTLVertices(D3DPT_LINELIST, many.data(), 2);
    EXPECT_EQ(2u, batch.GetVertexCount());
    batch.EndFrame();
    EXPECT_EQ(0u, batch.GetVertexCount());
}

// A buffer filled to its last byte takes the next vertices after a draw, and
// nothing is indexed past its end (this build checks every index).
TEST(RendererBatch, AFullBufferTakesMoreAfterADraw) {
    const unsigned full = CRenderBatch::kBufferBytes / sizeof(TLVertex);
    struct Case {
        const char* name;
        D3DPRIMITIVETYPE type;
        std::vector<unsigned> adds;
        unsigned left;       // vertices gathered after the adds
        unsigned triangles;  // drawn by then
    };
    const std::vector<Case> cases = {
        {"filled at once, then more", D3DPT_TRIANGLELIST, {full, 3}, 3, full / 3},
        {"filled at once, then nothing", D3DPT_TRIANGLELIST, {full, 0}, full, 0},
        {"filled in two adds, then more", D3DPT_TRIANGLELIST, {full - 6, 6, 6}, 6, full / 3},
        {"points filled, then more", D3DPT_POINTLIST, {full, 1}, 1, 0},
    };
    std::vector<TLVertex> many(full);
    CRenderer r(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRenderBatch batch(&r);
        batch.BeginFrame();
        for (unsigned n : c.adds) batch.AddTLVertices(c.type, many.data(), n);
        EXPECT_EQ(c.left, batch.GetVertexCount());
        EXPECT_EQ(c.triangles, CRenderBatch::s_Triangles);
        batch.EndFrame();
        EXPECT_EQ(0u, batch.GetVertexCount());
    }
}

TEST(RendererResults, CheckResultLogsOnlyFailures) {
    CRenderer r(nullptr);
    testsupport::LogCapture log;
    EXPECT_FALSE(r.CheckResult(S_OK, L"Begin scene", 30));
    EXPECT_FALSE(r.CheckResult(S_FALSE, L"Begin scene", 30));
    EXPECT_FALSE(r.CheckResult(0x00000123, L"Begin scene", 30));
    EXPECT_TRUE(log.Records().empty());
    EXPECT_TRUE(r.CheckResult(DDERR_SURFACELOST, L"CreateDevice", 40));
    auto records = log.Records();
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(L"graphics", records[0].channel);
    EXPECT_EQ(40, records[0].level);
    EXPECT_EQ(L"CreateDevice failed, result: DDERR_SURFACELOST", records[0].text);
}

TEST(RendererModes, ConstructionListsOnlyAllowedModes) {
    CRenderer r(nullptr);
    std::vector<CRenderer::Resolution> modes;
    r.GetAvailableResolutions(modes);
    EXPECT_FALSE(modes.empty());
    for (const auto& m : modes) EXPECT_TRUE(IsListedDisplayMode(m.Width, m.Height, m.Bpp32 ? 32 : 16));
    EXPECT_FALSE(r.IsFullscreen());
    EXPECT_EQ(0u, r.GetWidth());
}

// ------------------------------------------------------------------ real frames

TEST_F(RendererDevice, WindowedSetUpMatchesTheWindow) {
    EXPECT_FALSE(R().IsFullscreen());
    EXPECT_EQ(1024u, R().GetWidth());
    EXPECT_EQ(768u, R().GetHeight());
    EXPECT_FALSE(R().IsDeviceLost());
    const int restored = s_host->restored;
    EXPECT_TRUE(InitWindow(false, 1024, 768));   // nothing changes
    EXPECT_EQ(restored, s_host->restored);
    ASSERT_TRUE(Frame([] {}));
    EXPECT_TRUE(Near(Pixel(10, 10), 0, 0, 0));
}

TEST_F(RendererDevice, LetterboxedQuadFillsOnlyThePicture) {
    R().SetSourceResolution(512, 768);   // half as wide as the window: bars left and right
    EXPECT_EQ(Rect<float>(256, 0, 512, 768), R().GetActiveRect());
    ASSERT_TRUE(Frame([&] { R().RenderFilledPoly4(Quad(0, 0, 512, 768), Color(255, 255, 255, 255)); }));
    EXPECT_TRUE(Near(Pixel(255, 384), 0, 0, 0));
    EXPECT_TRUE(Near(Pixel(256, 384), 255, 255, 255));
    EXPECT_TRUE(Near(Pixel(767, 0), 255, 255, 255));
    EXPECT_TRUE(Near(Pixel(768, 384), 0, 0, 0));
    // A quad at design (0,0)-(256,384) lands on the letterboxed quarter.
    ASSERT_TRUE(Frame([&] { R().RenderFilledPoly4(Quad(0, 0, 256, 384), Color(0, 255, 0, 255)); }));
    EXPECT_TRUE(Near(Pixel(300, 300), 0, 255, 0));
    EXPECT_TRUE(Near(Pixel(520, 300), 0, 0, 0));
    EXPECT_TRUE(Near(Pixel(300, 390), 0, 0, 0));
}

TEST_F(RendererDevice, AlphaAndAdditiveBlending) {
    ASSERT_TRUE(Frame([&] {
        R().RenderFilledPoly4(Quad(0, 0, 400, 100), Color(255, 0, 0, 255));
        R().RenderFilledPoly4(Quad(0, 0, 100, 100), Color(0, 0, 255, 128));   // normal: source alpha
        R().PushState();
        R().SetBlendMode(CRenderer::BlendAdditive);
        R().RenderFilledPoly4(Quad(200, 0, 100, 100), Color(0, 255, 0, 255));
        R().RenderFilledPoly4(Quad(300, 0, 100, 100), Color(0, 255, 0, 128));
        R().PopState();
        R().RenderFilledPoly4(Quad(500, 0, 100, 100), Color(255, 255, 255, 255));   // blend back to normal
        R().RenderFilledPoly4(Quad(500, 0, 100, 100), Color(0, 0, 0, 128));
    }));
    EXPECT_TRUE(Near(Pixel(50, 50), 127, 0, 128));
    EXPECT_TRUE(Near(Pixel(150, 50), 255, 0, 0));
    EXPECT_TRUE(Near(Pixel(250, 50), 255, 255, 0));
    EXPECT_TRUE(Near(Pixel(350, 50), 255, 128, 0));
    EXPECT_TRUE(Near(Pixel(550, 50), 127, 127, 127));
}

TEST_F(RendererDevice, TintAndZeroAlpha) {
    ASSERT_TRUE(Frame([&] {
        R().SetColor(Color(128, 255, 64, 255));
        R().RenderFilledPoly4(Quad(0, 0, 100, 100), Color(255, 255, 255, 255));
        R().SetColor(Color(255, 255, 255, 0));   // alpha 0 after tint: nothing drawn
        R().RenderFilledPoly4(Quad(200, 0, 100, 100), Color(255, 255, 255, 255));
        R().RenderLine(V(200, 150), V(300, 150), Color(255, 255, 255, 255));
    }));
    EXPECT_TRUE(Near(Pixel(50, 50), 128, 255, 64));
    EXPECT_TRUE(Near(Pixel(250, 50), 0, 0, 0));
    EXPECT_TRUE(Near(Pixel(250, 150), 0, 0, 0));
}

TEST_F(RendererDevice, LinesAndClipPolygons) {
    auto lit = [&](int x, int y) {
        Rgb a = Pixel(x, y), b = Pixel(x, y - 1);
        return a.r > 200 || b.r > 200;
    };
    ASSERT_TRUE(Frame([&] {
        R().RenderLine(V(100, 100), V(400, 100), Color(255, 255, 255, 255));
        RenderRect(&R(), Rect<float>(600, 100, 100, 50), Color(255, 255, 255, 255));
        R().PushState();
        R().SetClipPoly(Quad(0, 200, 200, 400));
        R().RenderFilledPoly4(Quad(0, 250, 400, 100), Color(255, 255, 255, 255));   // cut at x = 200
        R().RenderLine(V(100, 500), V(400, 500), Color(255, 255, 255, 255));       // lines are not cut
        R().SetClipPoly(Quad(500, 0, 10, 10));                                     // disjoint: empty
        R().RenderLine(V(100, 550), V(400, 550), Color(255, 255, 255, 255));
        R().RenderFilledPoly4(Quad(0, 560, 400, 10), Color(255, 255, 255, 255));
        R().PopState();
        R().RenderFilledPoly4(Quad(0, 700, 400, 10), Color(255, 255, 255, 255));   // clip gone again
    }));
    EXPECT_TRUE(lit(250, 100));
    EXPECT_FALSE(lit(250, 130));
    EXPECT_TRUE(lit(650, 100));
    EXPECT_TRUE(Near(Pixel(150, 300), 255, 255, 255));
    EXPECT_TRUE(Near(Pixel(199, 300), 255, 255, 255));
    EXPECT_TRUE(Near(Pixel(201, 300), 0, 0, 0));
    EXPECT_TRUE(lit(300, 500));
    EXPECT_FALSE(lit(300, 550));
    EXPECT_TRUE(Near(Pixel(100, 565), 0, 0, 0));
    EXPECT_TRUE(Near(Pixel(300, 705), 255, 255, 255));
}

TEST_F(RendererDevice, TextureColoursAtAPointStretchedAndTinted) {
    TestTexture tex;
    FillQuadrants(tex);
    ASSERT_TRUE(tex.Create(R()));
    TextureTile tile = tex.Tile();
    ASSERT_TRUE(Frame([&] {
        R().RenderTiles(&tile, 1, 100.0f, 100.0f, Color(255, 255, 255, 255));
        R().RenderTiles(&tile, 1, 64, 64, Rect<float>(300, 100, 128, 128), Rect<int>(32, 0, 32, 32),
                        Color(255, 255, 255, 255));
        R().RenderTiles(&tile, 1, 64, 64, Rect<float>(500, 100, 128, 128), Rect<int>(0, 0, 0, 0),
                        Color(255, 128, 255, 255));
    }));
    EXPECT_TRUE(Near(Pixel(116, 116), 255, 0, 0));
    EXPECT_TRUE(Near(Pixel(148, 116), 0, 255, 0));
    EXPECT_TRUE(Near(Pixel(116, 148), 0, 0, 255));
    EXPECT_TRUE(Near(Pixel(148, 148), 255, 255, 255));
    EXPECT_TRUE(Near(Pixel(99, 116), 0, 0, 0));
    EXPECT_TRUE(Near(Pixel(164, 116), 0, 0, 0));
    // Only the green quadrant, stretched to 128 by 128.
    EXPECT_TRUE(Near(Pixel(302, 102), 0, 255, 0));
    EXPECT_TRUE(Near(Pixel(425, 225), 0, 255, 0));
    EXPECT_TRUE(Near(Pixel(430, 150), 0, 0, 0));
    // The whole texture doubled and tinted: white becomes (255, 128, 255).
    EXPECT_TRUE(Near(Pixel(600, 200), 255, 128, 255));
    EXPECT_TRUE(Near(Pixel(520, 120), 255, 0, 0));
}

TEST_F(RendererDevice, TexturedQuadClippedByManyCornerPolygon) {
    TestTexture tex;
    tex.width = tex.height = 8;
    tex.pixels.assign(64, 0xFFFFFF00u);
    ASSERT_TRUE(tex.Create(R()));
    TextureTile tile = tex.Tile();
    ASSERT_TRUE(Frame([&] {
        for (int i = 0; i < 8; ++i) R().SetClipPoly(TurnedSquare(300, 300, 100, i * 0.19634954f));
        Poly<4> q;
        q.Point(0) = V(150, 150);
        q.Point(1) = V(450, 150);
        q.Point(2) = V(450, 450);
        q.Point(3) = V(150, 450);
        R().RenderTilesPoly4(&tile, 1, q, Color(255, 255, 255, 255));
    }));
    EXPECT_TRUE(Near(Pixel(300, 300), 255, 255, 0));
    EXPECT_TRUE(Near(Pixel(300, 210), 255, 255, 0));
    EXPECT_TRUE(Near(Pixel(390, 300), 255, 255, 0));
    EXPECT_TRUE(Near(Pixel(300, 410), 0, 0, 0));
    EXPECT_TRUE(Near(Pixel(160, 160), 0, 0, 0));   // a corner of the quad, outside the clip
    EXPECT_TRUE(Near(Pixel(440, 440), 0, 0, 0));
}

TEST_F(RendererDevice, TextureBoxKeepsCornersUnscaled) {
    TestTexture tex;
    FillQuadrants(tex);
    ASSERT_TRUE(tex.Create(R()));
    TextureTile tile = tex.Tile();
    ASSERT_TRUE(Frame([&] {
        R().RenderTilesBox(&tile, 1, 64, 64, Rect<float>(100, 100, 300, 200), Rect<int>(0, 0, 0, 0),
                           Color(255, 255, 255, 255));
    }));
    // Corners of 21 pixels keep their colours at the box's corners.
    EXPECT_TRUE(Near(Pixel(105, 105), 255, 0, 0));
    EXPECT_TRUE(Near(Pixel(394, 105), 0, 255, 0));
    EXPECT_TRUE(Near(Pixel(105, 294), 0, 0, 255));
    EXPECT_TRUE(Near(Pixel(394, 294), 255, 255, 255));
    EXPECT_TRUE(Near(Pixel(405, 105), 0, 0, 0));
}

TEST_F(RendererDevice, MipmappedSurfaceHasFourLevels) {
    IDirectDrawSurface7* s = nullptr;
    ASSERT_TRUE(R().CreateTextureSurface(256, 256, TexFormatA8R8G8B8, GetMipLevelCount(256, 256, true), false, &s));
    int levels = 1;
    IDirectDrawSurface7* level = s;
    level->AddRef();
    for (;;) {
        DDSCAPS2 caps;
        std::memset(&caps, 0, sizeof(caps));
        caps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP;
        IDirectDrawSurface7* next = nullptr;
        HRESULT hr = level->GetAttachedSurface(&caps, &next);
        level->Release();
        if (FAILED(hr)) {
            EXPECT_EQ(DDERR_NOTFOUND, hr);
            break;
        }
        ++levels;
        level = next;
    }
    EXPECT_EQ(4, levels);
    s->Release();
}

TEST_F(RendererDevice, ModeChangesKeepOrRestoreTextures) {
    TestTexture tex;
    FillQuadrants(tex);
    ASSERT_TRUE(tex.Create(R()));
    testsupport::HostHooks hooks(s_host, [&] { tex.Release(); }, [&] { tex.Create(R()); });
    auto drawsTexture = [&]() {
        TextureTile tile = tex.Tile();
        if (!Frame([&] { R().RenderTiles(&tile, 1, 10.0f, 10.0f, Color(255, 255, 255, 255)); })) return false;
        return Near(Pixel(26, 26), 255, 0, 0) && Near(Pixel(58, 58), 255, 255, 255);
    };
    const int invalidated = s_host->invalidated, restored = s_host->restored;
    testsupport::LogCapture log;

    // A windowed resize keeps DirectDraw and every texture.
    ResizeClient(s_host->window, 800, 600);
    ASSERT_TRUE(InitWindow(false, 800, 600));
    EXPECT_EQ(invalidated, s_host->invalidated);
    EXPECT_EQ(800u, R().GetWidth());
    EXPECT_TRUE(drawsTexture());

    // Full screen and back make everything anew and restore the textures. As the
    // application does, the window gets its full-screen style and size first.
    SetWindowLongW(s_host->window, GWL_STYLE, WS_POPUP | WS_VISIBLE);
    SetWindowPos(s_host->window, HWND_TOP, 0, 0, 1280, 1024, SWP_FRAMECHANGED);
    PumpMessages();
    bool full = R().InitWindow(true, true, 1280, 1024);
    if (full) {
        EXPECT_TRUE(R().IsFullscreen());
        EXPECT_EQ(invalidated + 1, s_host->invalidated);
        EXPECT_EQ(restored + 1, s_host->restored);
        EXPECT_TRUE(drawsTexture());
    }
    SetWindowLongW(s_host->window, GWL_STYLE, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    SetWindowPos(s_host->window, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
    ResizeClient(s_host->window, 1024, 768);
    ASSERT_TRUE(InitWindow(false, 1024, 768));
    EXPECT_FALSE(R().IsFullscreen());
    EXPECT_EQ(1024u, R().GetWidth());
    EXPECT_GT(s_host->restored, restored);
    EXPECT_TRUE(drawsTexture());
    EXPECT_TRUE(full) << "full-screen set-up failed; the renderer logged:\n" << log.Text();
}

// ------------------------------------------------------------------ engine surfaces and textures

namespace {

void FillSurfaceQuadrants(CSurface& s) {
    s.CreateBuffer();
    const int w = s.GetWidth(), h = s.GetHeight();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            s.GetBuffer()[y * w + x] =
                y < h / 2 ? (x < w / 2 ? 0xFFFF0000u : 0xFF00FF00u) : (x < w / 2 ? 0xFF0000FFu : 0xFFFFFFFFu);
}

} // namespace

TEST_F(RendererDevice, SurfacesInEveryFormatDrawTheirColoursAndAlpha) {
    // The white quadrant gets alpha 128: each format keeps as much of it as its alpha bits can.
    struct Row {
        int format;
        int grey;
    } rows[] = {
        { CSurface::PF_R5G6B5, 255 },   { CSurface::PF_A1R5G5B5, 255 }, { CSurface::PF_A4R4G4B4, 136 },
        { CSurface::PF_A8R8G8B8, 128 }, { CSurface::PF_X8R8G8B8, 255 },
    };
    for (const Row& row : rows) {
        CSurface surface(64, 64, row.format, 0);
        ASSERT_TRUE(R().CreateSurface(surface, false)) << row.format;
        EXPECT_TRUE(surface.IsValid());
        EXPECT_EQ(0, surface.GetMipLevels());
        FillSurfaceQuadrants(surface);
        for (int y = 32; y < 64; ++y)
            for (int x = 32; x < 64; ++x) surface.GetBuffer()[y * 64 + x] = 0x80FFFFFFu;
        surface.CommitBits();
        surface.DropBuffer();
        {
            CTexture texture(&surface);
            ASSERT_TRUE(Frame([&] { R().RenderTexture(&texture, 100.0f, 100.0f, Color(255, 255, 255, 255)); }));
        }
        EXPECT_TRUE(Near(Pixel(116, 116), 255, 0, 0)) << row.format;
        EXPECT_TRUE(Near(Pixel(148, 116), 0, 255, 0)) << row.format;
        EXPECT_TRUE(Near(Pixel(116, 148), 0, 0, 255)) << row.format;
        EXPECT_TRUE(Near(Pixel(148, 148), row.grey, row.grey, row.grey)) << row.format;
    }
}

TEST_F(RendererDevice, MipmapFlagGivesLevelsOnlyToSquarePowersOfTwo) {
    CSurface big(256, 256, CSurface::PF_A8R8G8B8, CSurface::FlagMipmaps);
    ASSERT_TRUE(R().CreateSurface(big, false));
    EXPECT_EQ(4, big.GetMipLevels());
    CSurface flat(256, 128, CSurface::PF_A8R8G8B8, CSurface::FlagMipmaps);
    ASSERT_TRUE(R().CreateSurface(flat, false));
    EXPECT_EQ(0, flat.GetMipLevels());
    // A failed creation leaves no surface behind and says so.
    CSurface empty(0, 0, CSurface::PF_A8R8G8B8, 0);
    EXPECT_FALSE(R().CreateSurface(empty, true));
    EXPECT_FALSE(empty.IsValid());
}

TEST_F(RendererDevice, SurfaceCopiesSameSizeReducedAndEnlarged) {
    CSurface source(64, 64, CSurface::PF_A8R8G8B8, 0);
    ASSERT_TRUE(R().CreateSurface(source, false));
    FillSurfaceQuadrants(source);
    source.CommitBits();

    CSurface same(1, 1, CSurface::PF_R5G6B5, 0), reduced(1, 1, CSurface::PF_R5G6B5, 0),
        larger(1, 1, CSurface::PF_R5G6B5, 0);
    ASSERT_TRUE(R().CreateSurfaceCopy(source, same));   // from the source's buffer
    source.DropBuffer();
    ASSERT_TRUE(R().CreateSurfaceCopy(source, reduced, 32, 32));   // read back from its surface
    EXPECT_FALSE(source.HasBuffer());
    ASSERT_TRUE(R().CreateSurfaceCopy(source, larger, 128, 96));
    EXPECT_EQ(CSurface::PF_A8R8G8B8, same.GetFormat());
    EXPECT_EQ(64, same.GetWidth());
    EXPECT_EQ(32, reduced.GetWidth());
    EXPECT_EQ(96, larger.GetHeight());
    ASSERT_TRUE(reduced.HasBuffer());
    EXPECT_EQ(0xFFFF0000u, reduced.GetBuffer()[0]);
    EXPECT_EQ(0xFFFFFFFFu, reduced.GetBuffer()[31 * 32 + 31]);
    {
        CTexture a(&same), b(&reduced), c(&larger);
        ASSERT_TRUE(Frame([&] {
            R().RenderTexture(&a, 0.0f, 0.0f, Color(255, 255, 255, 255));
            R().RenderTexture(&b, 100.0f, 0.0f, Color(255, 255, 255, 255));
            R().RenderTexture(&c, 200.0f, 0.0f, Color(255, 255, 255, 255));
        }));
    }
    EXPECT_TRUE(Near(Pixel(48, 16), 0, 255, 0));
    EXPECT_TRUE(Near(Pixel(108, 8), 255, 0, 0));
    EXPECT_TRUE(Near(Pixel(124, 24), 255, 255, 255));
    EXPECT_TRUE(Near(Pixel(132, 8), 0, 0, 0));
    EXPECT_TRUE(Near(Pixel(300, 80), 255, 255, 255));
    EXPECT_TRUE(Near(Pixel(210, 10), 255, 0, 0));

    // A target that cannot be made is a failure, not a silent empty copy.
    CSurface none(1, 1, CSurface::PF_A8R8G8B8, 0);
    testsupport::LogCapture log;
    EXPECT_FALSE(R().CreateSurfaceCopy(source, none, 0, 16));
    EXPECT_FALSE(R().CreateSurfaceCopy(source, none, 1u << 20, 1u << 20));
    EXPECT_FALSE(none.IsValid());
    EXPECT_TRUE(log.Contains(L"Create surface failed"));
}

TEST_F(RendererDevice, TexturesOfSeveralTilesAndSourceRectangles) {
    CSurface left(32, 32, CSurface::PF_A8R8G8B8, 0), right(32, 32, CSurface::PF_A8R8G8B8, 0);
    ASSERT_TRUE(R().CreateSurface(left, false));
    ASSERT_TRUE(R().CreateSurface(right, false));
    left.CreateBuffer();
    right.CreateBuffer();
    for (int i = 0; i < 32 * 32; ++i) {
        left.GetBuffer()[i] = 0xFFFF0000u;
        right.GetBuffer()[i] = 0xFF0000FFu;
    }
    left.CommitBits();
    right.CommitBits();
    {
        std::vector<CTexture::CTile> tiles;
        tiles.emplace_back(&left, 0, 0, 32, 32, 0, 0);
        tiles.emplace_back(&right, 0, 0, 32, 32, 32, 0);
        CTexture texture(tiles);
        ASSERT_EQ(64, texture.GetRect().Width);
        ASSERT_TRUE(Frame([&] {
            R().RenderTexture(&texture, 10.0f, 10.0f, Color(255, 255, 255, 255));
            // Columns 16..47 of the picture, doubled: half red, half blue.
            R().RenderTexture(&texture, Rect<float>(100, 100, 64, 32), Rect<int>(16, 8, 32, 16),
                              Color(255, 255, 255, 255));
            R().RenderTexturePoly4(&texture, Quad(300, 300, 50, 50), Color(255, 255, 255, 255));   // not one tile
            R().RenderTexture(nullptr, 400.0f, 400.0f, Color(255, 255, 255, 255));
        }));
    }
    EXPECT_TRUE(Near(Pixel(20, 20), 255, 0, 0));
    EXPECT_TRUE(Near(Pixel(60, 20), 0, 0, 255));
    EXPECT_TRUE(Near(Pixel(110, 110), 255, 0, 0));
    EXPECT_TRUE(Near(Pixel(150, 125), 0, 0, 255));
    EXPECT_TRUE(Near(Pixel(166, 110), 0, 0, 0));
    EXPECT_TRUE(Near(Pixel(110, 133), 0, 0, 0));
    EXPECT_TRUE(Near(Pixel(325, 325), 0, 0, 0));
}

// ------------------------------------------------------------------ loss, failure and other threads

TEST_F(RendererDevice, FailedFullScreenSetUpStaysLostUntilAGoodMode) {
    TestTexture tex;
    FillQuadrants(tex);
    ASSERT_TRUE(tex.Create(R()));
    testsupport::HostHooks hooks(s_host, [&] { tex.Release(); }, [&] { tex.Create(R()); });
    testsupport::LogCapture log;

    // No display offers 333 by 222.
    SetWindowLongW(s_host->window, GWL_STYLE, WS_POPUP | WS_VISIBLE);
    SetWindowPos(s_host->window, HWND_TOP, 0, 0, 333, 222, SWP_FRAMECHANGED);
    PumpMessages();
    EXPECT_FALSE(R().InitWindow(true, true, 333, 222));
    EXPECT_TRUE(R().IsDeviceLost());
    EXPECT_TRUE(log.Contains(L"SetDisplayMode failed, result: "));
    // The next frame tries the set-up again, with the window's size as it is now.
    auto setUps = [&] {
        int n = 0;
        for (const auto& r : log.Records()) n += r.text == L"Initing DDraw...";
        return n;
    };
    const int before = setUps();
    if (R().BeginScene()) R().EndScene();
    EXPECT_EQ(before + 1, setUps());

    SetWindowLongW(s_host->window, GWL_STYLE, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    SetWindowPos(s_host->window, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
    ResizeClient(s_host->window, 1024, 768);
    ASSERT_TRUE(InitWindow(false, 1024, 768));
    EXPECT_FALSE(R().IsDeviceLost());
    TextureTile tile = tex.Tile();
    ASSERT_TRUE(Frame([&] { R().RenderTiles(&tile, 1, 10.0f, 10.0f, Color(255, 255, 255, 255)); }));
    EXPECT_TRUE(Near(Pixel(26, 26), 255, 0, 0));
}

namespace {

struct ThreadJob {
    std::function<bool()> run;
    bool result = false;
    static DWORD WINAPI Entry(LPVOID p) {
        ThreadJob* job = static_cast<ThreadJob*>(p);
        job->result = job->run();
        return 0;
    }
};

} // namespace

TEST_F(RendererDevice, OtherThreadsWaitForDirectDrawToBeMadeAnew) {
    CSurface source(32, 32, CSurface::PF_A8R8G8B8, 0);
    ASSERT_TRUE(R().CreateSurface(source, false));
    FillSurfaceQuadrants(source);   // keeps its buffer
    source.CommitBits();
    CSurface waited(32, 32, CSurface::PF_A8R8G8B8, 0), copy(1, 1, CSurface::PF_A8R8G8B8, 0);
    testsupport::LogCapture log;

    R().ReleaseDDraw(false);   // DirectDraw is gone until the set-up below
    ASSERT_EQ(nullptr, R().GetDirectDraw());
    ThreadJob create, duplicate;
    create.run = [&] { return R().CreateSurface(waited, true); };
    // A copy holds the lock around its creation; its wait must still let the set-up in.
    duplicate.run = [&] { return R().CreateSurfaceCopy(source, copy, 16, 16); };
    HANDLE threads[2] = { CreateThread(nullptr, 0, &ThreadJob::Entry, &create, 0, nullptr),
                          CreateThread(nullptr, 0, &ThreadJob::Entry, &duplicate, 0, nullptr) };
    Sleep(200);
    EXPECT_EQ(WAIT_TIMEOUT, WaitForMultipleObjects(2, threads, FALSE, 0));
    EXPECT_TRUE(log.Contains(L"Waiting for restore device."));

    ASSERT_TRUE(R().InitDDraw(false));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(2, threads, TRUE, 10000));
    CloseHandle(threads[0]);
    CloseHandle(threads[1]);
    EXPECT_TRUE(create.result);
    EXPECT_TRUE(waited.IsValid());
    EXPECT_TRUE(duplicate.result);
    EXPECT_TRUE(copy.IsValid());
    EXPECT_EQ(16, copy.GetWidth());
    ASSERT_TRUE(copy.HasBuffer());
    EXPECT_EQ(0xFFFF0000u, copy.GetBuffer()[0]);
    EXPECT_EQ(0xFFFFFFFFu, copy.GetBuffer()[15 * 16 + 15]);
}

TEST_F(RendererDevice, ScreenCopyKeepsPixelsAcrossFramesAndDeviceLoss) {
    R().SetSourceResolution(1024, 768);
    const Color red(255, 0, 0, 255), green(0, 255, 0, 255), blue(0, 0, 255, 255), white(255, 255, 255, 255);
    CScreenCopy copy(&R());
    const velm::misc::Rect<int> left(0, 0, 512, 768), all(0, 0, 1024, 768);
    // Red on the left kept, then a green frame; the left comes back over it, queued drawing first.
    ASSERT_TRUE(Frame([&] {
        R().RenderFilledPoly4(Quad(0, 0, 512, 768), red);
        EXPECT_TRUE(copy.Store(left));
    }));
    ASSERT_TRUE(Frame([&] {
        R().RenderFilledPoly4(Quad(0, 0, 1024, 768), green);
        EXPECT_TRUE(copy.Restore(left));
        R().RenderFilledPoly4(Quad(400, 0, 200, 100), blue);
    }));
    EXPECT_TRUE(Near(Pixel(100, 300), 255, 0, 0));
    EXPECT_TRUE(Near(Pixel(800, 300), 0, 255, 0));
    EXPECT_TRUE(Near(Pixel(450, 50), 0, 0, 255)) << "drawing after the copy lies over it";
    // A new DirectDraw object: the old copy went with the old one and a new one is made.
    R().ReleaseDDraw(false);
    EXPECT_FALSE(copy.Store(all));
    ASSERT_TRUE(R().InitDDraw(false));
    ASSERT_TRUE(Frame([&] {
        R().RenderFilledPoly4(Quad(0, 0, 1024, 768), blue);
        EXPECT_TRUE(copy.Store(all));
        R().RenderFilledPoly4(Quad(0, 0, 1024, 768), white);
        EXPECT_TRUE(copy.Restore(left));
    }));
    EXPECT_TRUE(Near(Pixel(100, 300), 0, 0, 255));
    EXPECT_TRUE(Near(Pixel(800, 300), 255, 255, 255));
}

TEST(RendererText, StringLayoutBoxFollowsTheJustifications) {
    struct Row {
        float x, y;
        int h, v;
        Rect<int> box;
        int flags;
    } rows[] = {
        { 512, 384, 0, 0, Rect<int>(12, -116, 1000, 1000), 0x40 | 0x200 },
        { 512.7f, 384.9f, 1, 1, Rect<int>(-487, -615, 1000, 1000), 0x80 | 0x400 },
        { 10.5f, 20.5f, -1, -1, Rect<int>(10, 20, 1000, 1000), 0 },
        { 10, 20, 7, 1, Rect<int>(10, -980, 1000, 1000), 0x400 },
    };
    for (const Row& r : rows) {
        Rect<int> box;
        int flags = -1;
        GetStringLayoutBox(r.x, r.y, r.h, r.v, box, flags);
        EXPECT_EQ(r.box, box) << r.x << "," << r.y;
        EXPECT_EQ(r.flags, flags) << r.x << "," << r.y;
    }
}

namespace {

// Paints one pixel of the back buffer behind the renderer's back, white.
void PokeBackBuffer(CRenderer& r, int x, int y) {
    IDirectDrawSurface7* back = r.GetBackBuffer();
    DDSURFACEDESC2 desc;
    std::memset(&desc, 0, sizeof(desc));
    desc.dwSize = sizeof(desc);
    ASSERT_TRUE(back && SUCCEEDED(back->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr)));
    char* row = (char*)desc.lpSurface + y * desc.lPitch;
    if (desc.ddpfPixelFormat.dwRGBBitCount == 32)
        ((std::uint32_t*)row)[x] = 0xFFFFFFFFu;
    else
        ((std::uint16_t*)row)[x] = 0xFFFF;
    back->Unlock(nullptr);
}

} // namespace

// An unchanged frame is not drawn again: the device's picture is left as it is
// until the draws, a texture's picture or the window's state change.
TEST_F(RendererDevice, OnlyChangedFramesReachTheDevice) {
    ASSERT_FALSE(R().IsFullscreen());
    auto red = [&] { R().RenderFilledPoly4(Quad(0, 0, 100, 100), Color(255, 0, 0, 255)); };
    ASSERT_TRUE(Frame(red));
    ASSERT_TRUE(Frame(red));
    EXPECT_FALSE(R().WasLastFrameChanged());
    PokeBackBuffer(R(), 50, 50);
    ASSERT_TRUE(Frame(red));
    EXPECT_TRUE(Near(Pixel(50, 50), 255, 255, 255)) << "the same frame is not drawn again";
    R().InvalidateFrame();
    ASSERT_TRUE(Frame(red));
    EXPECT_TRUE(R().WasLastFrameChanged());
    EXPECT_TRUE(Near(Pixel(50, 50), 255, 0, 0)) << "an invalidated screen is drawn again";

    ASSERT_TRUE(Frame([&] { R().RenderFilledPoly4(Quad(0, 0, 100, 100), Color(0, 0, 255, 255)); }));
    EXPECT_TRUE(R().WasLastFrameChanged());
    EXPECT_TRUE(Near(Pixel(50, 50), 0, 0, 255));
    ASSERT_TRUE(Frame([&] {
        R().PushState();
        R().SetBlendMode(CRenderer::BlendAdditive);
        R().RenderFilledPoly4(Quad(0, 0, 100, 100), Color(0, 0, 255, 255));
        R().PopState();
    }));
    EXPECT_TRUE(R().WasLastFrameChanged()) << "a blend change alone changes the frame";

    // The same texture drawn the same way, with new pixels: drawn again.
    CSurface surface(32, 32, CSurface::PF_A8R8G8B8, 0);
    ASSERT_TRUE(R().CreateSurface(surface, false));
    surface.CreateBuffer();
    CTexture texture(&surface);
    auto fill = [&](std::uint32_t colour) {
        for (int i = 0; i < 32 * 32; ++i) surface.GetBuffer()[i] = colour;
        surface.CommitBits();
    };
    auto draw = [&] { R().RenderTexture(&texture, 200.0f, 200.0f, Color(255, 255, 255, 255)); };
    fill(0xFF00FF00u);
    ASSERT_TRUE(Frame(draw));
    EXPECT_TRUE(Near(Pixel(210, 210), 0, 255, 0));
    ASSERT_TRUE(Frame(draw));
    EXPECT_FALSE(R().WasLastFrameChanged());
    fill(0xFFFF00FFu);
    ASSERT_TRUE(Frame(draw));
    EXPECT_TRUE(R().WasLastFrameChanged());
    EXPECT_TRUE(Near(Pixel(210, 210), 255, 0, 255));

    // Pixels written straight into the surface and not counted: the frame looks
    // unchanged. The check draws such frames whole too and finds the stale
    // picture, which the next frame replaces.
    R().SetCheckPartialRedraws(true);
    const unsigned checked = R().GetCheckedUnchangedFrameCount(), mismatched = R().GetMismatchedPixelCount();
    ASSERT_TRUE(Frame(draw));
    EXPECT_EQ(R().GetMismatchedPixelCount(), mismatched) << "an unchanged frame that is right";
    DDSURFACEDESC2 desc;
    std::memset(&desc, 0, sizeof(desc));
    desc.dwSize = sizeof(desc);
    ASSERT_EQ(surface.GetDirectDrawSurface()->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr), DD_OK);
    for (DWORD y = 0; y < desc.dwHeight; ++y)
        for (DWORD x = 0; x < desc.dwWidth; ++x)
            reinterpret_cast<std::uint32_t*>(static_cast<char*>(desc.lpSurface) + y * desc.lPitch)[x] = 0xFF00FFFFu;
    surface.GetDirectDrawSurface()->Unlock(nullptr);
    ASSERT_TRUE(Frame(draw));
    EXPECT_FALSE(R().WasLastFrameChanged());
    EXPECT_EQ(R().GetCheckedUnchangedFrameCount(), checked + 2);
    EXPECT_GE(R().GetMismatchedPixelCount(), mismatched + 30 * 30) << "the texture's pixels differ";
    ASSERT_TRUE(Frame(draw));
    EXPECT_TRUE(R().WasLastFrameChanged()) << "a frame found stale is shown anew";
    EXPECT_TRUE(Near(Pixel(210, 210), 0, 255, 255));
    R().SetCheckPartialRedraws(false);
}

// Copies are part of the frame: a frame that only puts kept pixels back is the
// same frame again and is not drawn, one that puts back another rectangle is
// new, and a copy that fails when sent makes the next frame draw and the copy
// give up what it kept.
TEST_F(RendererDevice, ScreenCopiesCountInTheFrameLeftUndrawn) {
    R().SetSourceResolution(1024, 768);
    const Color red(255, 0, 0, 255), green(0, 255, 0, 255);
    CScreenCopy copy(&R());
    const velm::misc::Rect<int> left(0, 0, 512, 768), top(0, 0, 1024, 384);
    ASSERT_TRUE(Frame([&] {
        R().RenderFilledPoly4(Quad(0, 0, 512, 768), red);
        EXPECT_TRUE(copy.Store(left));
    }));
    auto restored = [&](const velm::misc::Rect<int>& rect) {
        return [&, rect] {
            R().RenderFilledPoly4(Quad(0, 0, 1024, 768), green);
            EXPECT_TRUE(copy.Restore(rect));
        };
    };
    ASSERT_TRUE(Frame(restored(left)));
    EXPECT_TRUE(R().WasLastFrameChanged());
    EXPECT_TRUE(Near(Pixel(100, 600), 255, 0, 0));
    ASSERT_TRUE(Frame(restored(left)));
    EXPECT_FALSE(R().WasLastFrameChanged()) << "the same copies again: the same frame";
    PokeBackBuffer(R(), 100, 600);
    ASSERT_TRUE(Frame(restored(left)));
    EXPECT_TRUE(Near(Pixel(100, 600), 255, 255, 255)) << "not drawn again";
    ASSERT_TRUE(Frame(restored(top)));
    EXPECT_TRUE(R().WasLastFrameChanged()) << "another rectangle put back";
    EXPECT_TRUE(Near(Pixel(100, 600), 0, 255, 0));
    EXPECT_TRUE(Near(Pixel(100, 100), 255, 0, 0));

    // A copy the device refuses (a rectangle beyond the small target).
    CSurface small(16, 16, CSurface::PF_A8R8G8B8, 0);
    ASSERT_TRUE(R().CreateSurface(small, false));
    const unsigned failed = R().GetBatch().GetFailedCopyCount();
    const RECT beyond = {0, 0, 300, 300};
    auto refused = [&] {
        R().RenderFilledPoly4(Quad(0, 0, 1024, 768), green);
        R().GetBatch().AddCopy(small.GetDirectDrawSurface(), R().GetBackBuffer(), beyond);
    };
    ASSERT_TRUE(Frame(refused));
    EXPECT_EQ(R().GetBatch().GetFailedCopyCount(), failed + 1);
    ASSERT_TRUE(Frame(refused));
    EXPECT_TRUE(R().WasLastFrameChanged()) << "a frame whose copy failed is drawn again";
    ASSERT_TRUE(Frame([&] { EXPECT_FALSE(copy.Restore(top)) << "the copy gives up after a failed copy"; }));
    ASSERT_TRUE(Frame([&] { EXPECT_TRUE(copy.Store(top)) << "and is made anew"; }));
}

namespace {

// A busy 256x256 picture (gradients and a checker, partly transparent), so that
// filtering, blending and texture coordinates all show in the pixels.
void FillBusy(TestTexture& t, std::uint32_t alpha) {
    t.width = t.height = 256;
    t.pixels.assign(256 * 256, 0);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const std::uint32_t a = ((x / 8 + y / 8) % 2) ? alpha : alpha / 2;
            t.pixels[y * 256 + x] = a << 24 | (std::uint32_t)x << 16 | (std::uint32_t)y << 8 | (std::uint32_t)((x * y) & 0xFF);
        }
}

// The partial-redraw scenes' textures, made on the device: a layer and a spark.
testing::AssertionResult MakeSceneTextures(CRenderer& r, TestTexture& layer, TestTexture& spark) {
    FillBusy(layer, 200);
    FillBusy(spark, 255);
    if (!layer.Create(r) || !spark.Create(r)) return testing::AssertionFailure() << "the textures were not made";
    return testing::AssertionSuccess();
}

// The device lost and made anew, the scenes' textures with it.
testing::AssertionResult RemakeDevice(CRenderer& r, TestTexture& layer, TestTexture& spark) {
    r.ReleaseDDraw(false);
    if (!r.InitDDraw(false)) return testing::AssertionFailure() << "the device was not made anew";
    if (!layer.Create(r) || !spark.Create(r)) return testing::AssertionFailure() << "the textures were not made anew";
    return testing::AssertionSuccess();
}

// The cursor's trail in frame f: twelve turned sparks about (cx, cy), drawn additively.
void DrawSparks(CRenderer& r, const TextureTile& spark, float cx, float cy, int f) {
    r.PushState();
    r.SetBlendMode(CRenderer::BlendAdditive);
    for (int i = 0; i < 12; ++i) {
        const float a = 0.7f * i + 0.3f * f, radius = 4.0f + 2.5f * i;
        const Poly<4> q = RectQuad(cx + radius * std::cos(a) - 6, cy + radius * std::sin(a) - 6, 12.5f, 11.75f);
        r.RenderTilesPoly4(&spark, 1, q, Color(255, 220, 160, (unsigned char)(40 + i * 15)));
    }
    r.PopState();
}

} // namespace

// Vertices given straight to the batch at depths the partial redraw's mask
// would hide: the frame is drawn whole rather than clipped wrongly.
TEST_F(RendererDevice, PartialRedrawOfDrawsOutsideTheMaskDrawsWhole) {
    ASSERT_TRUE(R().HasDepthMask());
    // Each quad a draw of its own: the blend changes between them.
    auto quad = [&](float x, float y, float w, float h, float z, std::uint32_t colour, bool additive) {
        TLVertex v[6] = {MakeVertex(x, y, 0, 0, colour),         MakeVertex(x + w, y, 0, 0, colour),
                         MakeVertex(x, y + h, 0, 0, colour),     MakeVertex(x + w, y, 0, 0, colour),
                         MakeVertex(x + w, y + h, 0, 0, colour), MakeVertex(x, y + h, 0, 0, colour)};
        for (TLVertex& p : v) p.Z = z;
        R().GetBatch().SetTexture(0, nullptr);
        R().GetBatch().SetAdditive(additive);
        R().GetBatch().AddTLVertices(D3DPT_TRIANGLELIST, v, 6);
    };
    struct Row {
        float z;
        bool partial;
    } rows[] = {{0.0f, true}, {0.5f, true}, {1.0f, false}, {-0.25f, false}, {NAN, false}};
    R().SetCheckPartialRedraws(true);
    const unsigned mismatched0 = R().GetMismatchedPixelCount();
    for (const Row& row : rows) {
        // A backdrop at that depth under a small square that moves.
        auto scene = [&](float x) {
            return [&, x] {
                quad(0, 0, 1024, 768, row.z, 0xFF406080, false);
                quad(x, 300, 40, 40, 0.0f, 0xFF402000, true);
            };
        };
        ASSERT_TRUE(Frame(scene(100)));
        const unsigned partial = R().GetPartialFrameCount();
        ASSERT_TRUE(Frame(scene(130)));
        EXPECT_EQ(R().GetPartialFrameCount() - partial, row.partial ? 1u : 0u) << "depth " << row.z;
        if (row.z >= 0.0f && row.z <= 1.0f) {
            EXPECT_TRUE(Near(Pixel(110, 310), 0x40, 0x60, 0x80)) << "depth " << row.z;
        }
    }
    R().SetCheckPartialRedraws(false);
    EXPECT_EQ(R().GetMismatchedPixelCount(), mismatched0);
}

// A frame in which little changed is drawn only where it changed, over the
// frame the back buffer keeps; every such frame is drawn whole again and the
// two compared pixel for pixel. The scene has stretched blended layers, a table
// kept in a screen copy, a fading button in the middle of the draws, a trail of
// turned additive sparks at fractional places, lines and a device loss.
TEST_F(RendererDevice, PartialRedrawsEqualWholeFrames) {
    R().SetSourceResolution(1024, 768);
    TestTexture layer, spark;
    ASSERT_TRUE(MakeSceneTextures(R(), layer, spark));
    CScreenCopy copy(&R());
    const Rect<int> table(0, 100, 1024, 600);
    const Color white(255, 255, 255, 255);
    auto scene = [&](int f, bool storeTable) {
        return [&, f, storeTable] {
            const TextureTile l = layer.Tile(), s = spark.Tile();
            R().RenderTiles(&l, 1, 256, 256, Rect<float>(0, 0, 1024, 768), Rect<int>(0, 0, 256, 256), white);
            if (storeTable) {
                R().RenderTiles(&l, 1, 256, 256, Rect<float>(13.5f, 110, 997, 570), Rect<int>(0, 0, 0, 0),
                                Color(255, 200, 180, 128));
                EXPECT_TRUE(copy.Store(table));
            } else {
                EXPECT_TRUE(copy.Restore(table));
            }
            // A button whose hover fades in and out.
            R().RenderTiles(&l, 1, 256, 256, Rect<float>(300, 20, 180, 60), Rect<int>(10, 10, 90, 30),
                            Color(255, 255, 255, (unsigned char)(f % 8 < 4 ? 255 : 120 + f * 7 % 100)));
            R().RenderLine(V(10, 700), V(900.5f, 720.25f), Color(255, 255, 0, 255));
            for (int i = 0; i < 200; ++i)
                R().RenderTiles(&l, 1, 256, 256, Rect<float>(20.0f + (i % 40) * 24, 650.0f + (i / 40) * 20, 20, 16),
                                Rect<int>(i % 200, 0, 40, 40), white);
            // The trail: a few turned sparks that follow a moving point.
            DrawSparks(R(), s, 50.0f + f * 37.3f, 60.0f + f * 23.7f, f);
        };
    };
    R().SetCheckPartialRedraws(true);
    const unsigned partial0 = R().GetPartialFrameCount(), checked0 = R().GetCheckedFrameCount(),
                   mismatched0 = R().GetMismatchedFrameCount(), mismatchedPixels0 = R().GetMismatchedPixelCount();
    const unsigned long long checkedPixels0 = R().GetCheckedPixelCount();
    ASSERT_TRUE(Frame(scene(0, true)));
    for (int f = 1; f < 24; ++f) {
        if (f == 12) {
            // The device lost: everything is made anew and drawn whole.
            ASSERT_TRUE(RemakeDevice(R(), layer, spark));
            const unsigned full = R().GetFullFrameCount();
            ASSERT_TRUE(Frame(scene(f, true)));
            EXPECT_EQ(full + 1, R().GetFullFrameCount()) << "the first frame after the loss is drawn whole";
            continue;
        }
        ASSERT_TRUE(Frame(scene(f, f == 6)));
        if (f != 1 && f != 6 && f != 7 && f != 13) {
            EXPECT_LT(R().GetLastDrawnPixels(), 1024u * 768u / 3) << "frame " << f;
        }
    }
    EXPECT_GE(R().GetPartialFrameCount() - partial0, 15u);
    EXPECT_EQ(R().GetCheckedFrameCount() - checked0, R().GetPartialFrameCount() - partial0);
    EXPECT_GT(R().GetCheckedPixelCount(), checkedPixels0);
    // Clipped by the depth mask in the whole viewport: not a pixel differs.
    ASSERT_TRUE(R().HasDepthMask()) << "a windowed device gets a depth buffer";
    EXPECT_EQ(R().GetMismatchedPixelCount() - mismatchedPixels0, 0u)
        << "the first at " << R().GetFirstMismatch().X << "," << R().GetFirstMismatch().Y;
    EXPECT_EQ(R().GetMismatchedFrameCount() - mismatched0, 0u);
    // The depth test is on only while a frame is drawn in part.
    DWORD depthTest = 1;
    ASSERT_EQ(R().GetDevice()->GetRenderState(D3DRENDERSTATE_ZENABLE, &depthTest), D3D_OK);
    EXPECT_EQ(depthTest, (DWORD)D3DZB_FALSE);

    // A device without a depth buffer clips each changed part by a viewport of its
    // own: equal but for a rare texel blend rounded the other way, by one step.
    R().SetDepthMaskWanted(false);
    ASSERT_TRUE(RemakeDevice(R(), layer, spark));
    EXPECT_FALSE(R().HasDepthMask());
    const unsigned viewportPartial0 = R().GetPartialFrameCount(), viewportPixels0 = R().GetMismatchedPixelCount();
    const unsigned long long viewportChecked0 = R().GetCheckedPixelCount();
    for (int f = 14; f < 22; ++f) ASSERT_TRUE(Frame(scene(f, f == 14)));
    R().SetCheckPartialRedraws(false);
    EXPECT_GE(R().GetPartialFrameCount() - viewportPartial0, 5u);
    EXPECT_LE(R().GetLargestMismatch(), 1u);
    EXPECT_LE((R().GetMismatchedPixelCount() - viewportPixels0) * 100ull,
              R().GetCheckedPixelCount() - viewportChecked0);
    R().SetDepthMaskWanted(true);
    ASSERT_TRUE(RemakeDevice(R(), layer, spark));
    EXPECT_TRUE(R().HasDepthMask());

    // Without partial redraws every changed frame is drawn whole.
    R().SetPartialRedraws(false);
    const unsigned full = R().GetFullFrameCount();
    ASSERT_TRUE(Frame(scene(30, false)));
    ASSERT_TRUE(Frame(scene(31, false)));
    EXPECT_EQ(full + 2, R().GetFullFrameCount());
    R().SetPartialRedraws(true);
}

// Tiles under a clip polygon (a list the clipping leaves at an odd number of
// triangles, as the magnifier's or a clipped list's) with a small square moving
// over them: each frame drawn in part equals the frame drawn whole, whichever
// of the list's triangles meet the changed parts.
TEST_F(RendererDevice, PartialRedrawsUnderAClipPolygonEqualWholeFrames) {
    R().SetSourceResolution(1024, 768);
    TestTexture layer, spark;
    ASSERT_TRUE(MakeSceneTextures(R(), layer, spark));
    const Color white(255, 255, 255, 255);
    unsigned clipped = 0;
    auto frame = [&](int f) {
        return [&, f] {
            const TextureTile l = layer.Tile();
            R().PushState();
            R().SetClipPoly(TurnedSquare(420.5f, 380.25f, 300, 0.3f));
            R().SetClipPoly(Quad(110.5f, 90.25f, 640, 560));
            for (int i = 0; i < 79; ++i)
                R().RenderTiles(&l, 1, 256, 256, Rect<float>(100.0f + (i % 10) * 66, 80.0f + (i / 10) * 70, 60, 70),
                                Rect<int>(i * 7 % 190, i * 11 % 180, 60, 70), white);
            R().PopState();
            R().GetBatch().Flush();
            clipped = CRenderBatch::s_Triangles;
            R().RenderFilledPoly4(Quad(280 + f * 17.5f, 260 + f * 9.25f, 36, 30), Color(30, 60, 220, 170));
        };
    };
    R().SetCheckPartialRedraws(true);
    const unsigned partial0 = R().GetPartialFrameCount(), mismatchedPixels0 = R().GetMismatchedPixelCount();
    ASSERT_TRUE(Frame(frame(0)));
    ASSERT_EQ(clipped % 2, 1u) << "the clipped list pairs no triangles up by itself";
    for (int f = 1; f < 16; ++f) ASSERT_TRUE(Frame(frame(f)));
    R().SetCheckPartialRedraws(false);
    EXPECT_EQ(R().GetPartialFrameCount() - partial0, 15u);
    ASSERT_TRUE(R().HasDepthMask());
    EXPECT_EQ(R().GetMismatchedPixelCount() - mismatchedPixels0, 0u)
        << "the first at " << R().GetFirstMismatch().X << "," << R().GetFirstMismatch().Y << ", by up to "
        << R().GetLargestMismatch();
}

// A scene of blended layers under a trail of sparks and a cursor: frames in which
// only the trail moved take the scene from its kept picture, frames in which the
// scene changed too bring that picture up to date, and every one of them equals
// the same frame drawn whole.
TEST_F(RendererDevice, FramesOverTheKeptSceneEqualWholeFrames) {
    R().SetSourceResolution(1024, 768);
    TestTexture layer, spark;
    ASSERT_TRUE(MakeSceneTextures(R(), layer, spark));
    const Color white(255, 255, 255, 255);
    // The scene changes in frames 6, 7 and 15 (a hover fading); the trail moves
    // every frame; frame 11 follows a device loss, frame 18 an uncovered window.
    auto hover = [](int f) { return (unsigned char)(f < 6 ? 255 : f == 6 ? 180 : f < 15 ? 140 : 200); };
    auto frame = [&](int f, bool mark) {
        return [&, f, mark] {
            const TextureTile l = layer.Tile(), s = spark.Tile();
            for (int i = 0; i < 3; ++i)
                R().RenderTiles(&l, 1, 256, 256, Rect<float>(i * 7.5f, i * 5.0f, 1024, 768), Rect<int>(0, 0, 256, 256),
                                Color(255, 255, 255, (unsigned char)(200 - i * 50)));
            R().RenderTiles(&s, 1, 256, 256, Rect<float>(300, 20, 180, 60), Rect<int>(10, 10, 90, 30),
                            Color(255, 255, 255, hover(f)));
            if (mark) R().MarkOverlay();
            const float cx = 60.0f + f * 31.3f, cy = 80.0f + f * 19.7f;
            DrawSparks(R(), s, cx, cy, f);
            R().RenderTiles(&l, 1, 256, 256, Rect<float>(float(int(cx)), float(int(cy)), 24, 24), Rect<int>(0, 0, 24, 24),
                            white);
        };
    };
    R().SetCheckPartialRedraws(true);
    const unsigned kept0 = R().GetKeptSceneFrameCount(), partial0 = R().GetPartialFrameCount(),
                   full0 = R().GetFullFrameCount(), mismatchedPixels0 = R().GetMismatchedPixelCount();
    const unsigned long long checkedPixels0 = R().GetCheckedPixelCount();
    ASSERT_TRUE(Frame(frame(0, true)));
    for (int f = 1; f < 22; ++f) {
        if (f == 11) {
            ASSERT_TRUE(RemakeDevice(R(), layer, spark));
        }
        if (f == 18) R().InvalidateFrame();
        const unsigned kept = R().GetKeptSceneFrameCount(), full = R().GetFullFrameCount();
        ASSERT_TRUE(Frame(frame(f, true)));
        if (f == 11 || f == 18) {
            EXPECT_EQ(full + 1, R().GetFullFrameCount()) << "frame " << f << " is drawn whole";
        } else if (f != 6 && f != 7 && f != 15) {
            EXPECT_EQ(kept + 1, R().GetKeptSceneFrameCount()) << "frame " << f << " takes the scene from its copy";
        } else {
            EXPECT_EQ(kept, R().GetKeptSceneFrameCount()) << "frame " << f << " draws its changed scene";
        }
    }
    EXPECT_EQ(R().GetKeptSceneFrameCount() - kept0, 16u);
    EXPECT_EQ(R().GetPartialFrameCount() - partial0, 19u);
    EXPECT_EQ(R().GetFullFrameCount() - full0, 3u);
    const std::string where = std::to_string(R().GetMismatchedPixelCount() - mismatchedPixels0) +
                              " pixels differ, the first at " + std::to_string(R().GetFirstMismatch().X) + "," +
                              std::to_string(R().GetFirstMismatch().Y);
    // Clipped by the depth mask, every pixel is the whole frame's.
    ASSERT_TRUE(R().HasDepthMask());
    EXPECT_GT(R().GetCheckedPixelCount(), checkedPixels0);
    EXPECT_EQ(R().GetMismatchedPixelCount() - mismatchedPixels0, 0u) << where;

    // Without the mark, or with kept scenes off, the scene is drawn as before.
    R().SetKeptScenes(false);
    const unsigned kept = R().GetKeptSceneFrameCount();
    ASSERT_TRUE(Frame(frame(22, true)));
    ASSERT_TRUE(Frame(frame(23, true)));
    R().SetKeptScenes(true);
    ASSERT_TRUE(Frame(frame(24, false)));
    ASSERT_TRUE(Frame(frame(25, false)));
    EXPECT_EQ(kept, R().GetKeptSceneFrameCount());
    R().SetCheckPartialRedraws(false);
}
