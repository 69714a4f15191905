/*
 * Checks the GDI canvas over a 32-bit surface's pixel buffer. The canvas gives one device context
 * for the colours and one for the alpha, which GDI sees as a grey picture: white writes alpha 0xFF
 * and black writes 0. When the canvas goes out of scope, its drawing is written back into the
 * buffer, and into any DirectDraw surface behind it. The colour channels stay as they were.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>

#include "graphics/ddraw_fixture.h"
#include "graphics/gdi_canvas.h"
#include "graphics/surface.h"
#include "support/test_support.h"

using velm::graphics::CGdiCanvas;
using velm::graphics::CSurface;

namespace {

// Creates the buffer first, then writes the same pixel to all width times height entries in row
// order.
void FillSurface(CSurface& s, uint32_t pixel) {
    s.CreateBuffer();
    for (int i = 0; i < s.GetWidth() * s.GetHeight(); ++i) s.GetBuffer()[i] = pixel;
}

void FillAlpha(CGdiCanvas& canvas, COLORREF color, RECT rect) {
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(canvas.GetAlphaDC(), &rect, brush);
    DeleteObject(brush);
}

} // namespace

TEST(GdiCanvas, AlphaIsAGreyPictureAndRoundTripsUnchanged) {
    CSurface s(3, 2, CSurface::PF_A8R8G8B8, 0);
    FillSurface(s, 0x80FF0000u);
    // Index 5 of a 3-wide surface is (2, 1); its alpha 0 must read as black.
    s.GetBuffer()[5] = 0x00123456u;
    {
        CGdiCanvas canvas(&s);
        ASSERT_TRUE(canvas.IsValid());
        // GDI reads blue, green, red: the alpha shows as grey 0x80 in every channel.
        EXPECT_EQ(GetPixel(canvas.GetAlphaDC(), 0, 0), RGB(0x80, 0x80, 0x80));
        EXPECT_EQ(GetPixel(canvas.GetColorDC(), 0, 0), RGB(0xFF, 0, 0));
        EXPECT_EQ(GetPixel(canvas.GetAlphaDC(), 2, 1), RGB(0, 0, 0));
    }
    EXPECT_EQ(s.GetBuffer()[0], 0x80FF0000u);
    EXPECT_EQ(s.GetBuffer()[4], 0x80FF0000u);
    EXPECT_EQ(s.GetBuffer()[5], 0x00123456u);
}

TEST(GdiCanvas, WhiteMakesOpaqueBlackTransparentColoursStay) {
    CSurface s(8, 6, CSurface::PF_A8R8G8B8, 0);
    FillSurface(s, 0x8040C020u);
    {
        CGdiCanvas canvas(&s);
        ASSERT_TRUE(canvas.GetAlphaDC());
        // RECT excludes its right and bottom edges, so this covers x 1 to 3 and y 1 to 2, which
        // matches the check below.
        FillAlpha(canvas, RGB(255, 255, 255), RECT{1, 1, 4, 3});
        FillAlpha(canvas, RGB(0, 0, 0), RECT{5, 2, 8, 6});
    }
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            const uint32_t p = s.GetBuffer()[y * 8 + x];
            uint32_t alpha = 0x80;
            if (x >= 1 && x < 4 && y >= 1 && y < 3) alpha = 0xFF;
            // The black fill covers x 5 to 7 and y 2 to 5.
            if (x >= 5 && y >= 2) alpha = 0;
            EXPECT_EQ(p >> 24, alpha) << x << "," << y;
            EXPECT_EQ(p & 0xFFFFFFu, 0x40C020u) << x << "," << y;
        }
}

TEST(GdiCanvas, FilledPathWritesAlphaInsideOnly) {
    CSurface s(20, 20, CSurface::PF_A8R8G8B8, 0);
    FillSurface(s, 0x00102030u);
    {
        CGdiCanvas canvas(&s);
        HDC dc = canvas.GetAlphaDC();
        ASSERT_TRUE(dc);
        HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
        HGDIOBJ old = SelectObject(dc, pen);
        POINT pts[] = {{4, 4}, {15, 4}, {15, 15}, {4, 15}};
        BYTE types[] = {PT_MOVETO, PT_LINETO, PT_LINETO, PT_LINETO | PT_CLOSEFIGURE};
        BeginPath(dc);
        PolyDraw(dc, pts, types, 4);
        EndPath(dc);
        StrokeAndFillPath(dc);
        SelectObject(dc, old);
        DeleteObject(pen);
    }
    // (10, 10) lies inside the square, (4, 4) and (15, 15) are its corners, and (10, 2) and (17,
    // 10) lie outside it.
    EXPECT_EQ(s.GetBuffer()[10 * 20 + 10] >> 24, 255u);
    EXPECT_EQ(s.GetBuffer()[4 * 20 + 4] >> 24, 255u);    // the outline belongs to it
    EXPECT_EQ(s.GetBuffer()[15 * 20 + 15] >> 24, 255u);
    EXPECT_EQ(s.GetBuffer()[2 * 20 + 10] >> 24, 0u);
    EXPECT_EQ(s.GetBuffer()[10 * 20 + 17] >> 24, 0u);
    EXPECT_EQ(s.GetBuffer()[10 * 20 + 10] & 0xFFFFFFu, 0x102030u);
}

TEST(GdiCanvas, DestructionUploadsTheResult) {
    fixtures::DirectDraw dd;
    ASSERT_TRUE(dd.Get());
    CSurface s(16, 8, CSurface::PF_A8R8G8B8, 0);
    s.SetDirectDrawSurface(dd.Make(16, 8, CSurface::PF_A8R8G8B8));
    ASSERT_TRUE(s.IsValid());
    FillSurface(s, 0x00AABBCCu);
    {
        CGdiCanvas canvas(&s);
        FillAlpha(canvas, RGB(255, 255, 255), RECT{0, 0, 16, 4});
    }
    // Dropping the buffer and loading a fresh one reads back what the DirectDraw surface holds, so
    // the fill shows there only if the canvas wrote it through on destruction.
    s.DropBuffer();
    s.CreateBuffer();
    s.LoadBuffer();  // what the device surface now holds
    EXPECT_EQ(s.GetBuffer()[0], 0xFFAABBCCu);
    // Row 5 lies below the filled rows 0 to 3, so its alpha stays 0.
    EXPECT_EQ(s.GetBuffer()[5 * 16 + 3], 0x00AABBCCu);
}

TEST(GdiCanvas, SurfaceWithoutPixelsGivesNoContextAndIsLogged) {
    testsupport::LogCapture log;
    // No CreateBuffer here, so the surface has no pixels for the canvas to use.
    CSurface s(4, 4, CSurface::PF_A8R8G8B8, 0);
    {
        CGdiCanvas canvas(&s);
        EXPECT_FALSE(canvas.IsValid());
        EXPECT_EQ(canvas.GetAlphaDC(), nullptr);
    }
    // The canvas does not create a buffer of its own.
    EXPECT_FALSE(s.HasBuffer());
    bool logged = false;
    for (const auto& r : log.Records()) logged |= r.channel == L"graphics" && r.level == velm::core::CLogClient::Error;
    EXPECT_TRUE(logged);
}

TEST(GdiCanvas, LargeSurfaceIsAccepted) {
    // The largest piece cell of a big picture: the bitmap must not be refused.
    CSurface s(1024, 768, CSurface::PF_A8R8G8B8, 0);
    FillSurface(s, 0u);
    {
        CGdiCanvas canvas(&s);
        ASSERT_TRUE(canvas.IsValid());
        FillAlpha(canvas, RGB(255, 255, 255), RECT{1000, 700, 1024, 768});
    }
    // Index 767 * 1024 + 1023 is the last pixel, inside the filled corner; index 0 lies outside
    // it.
    EXPECT_EQ(s.GetBuffer()[767 * 1024 + 1023], 0xFF000000u);
    EXPECT_EQ(s.GetBuffer()[0], 0u);
}
