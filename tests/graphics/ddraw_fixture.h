/*
 * Makes DirectDraw surfaces in system memory for tests, with no window and no 3D device. The
 * constructor creates one IDirectDraw7 object, and Get returns it, or null when creation failed.
 * Make builds an RGB surface from one row of a fixed mask table, optionally as a mipmapped
 * texture, and returns null when DirectDraw refuses it.
 */
#pragma once
// System-memory DirectDraw surfaces for tests: no window or 3D device needed.
#include <windows.h>
#include <ddraw.h>

#include <cstring>

namespace fixtures {

// DirectDraw without a window or device: surfaces in system memory are enough to test the
// conversions and the mip chain walk.
class DirectDraw {
public:
    DirectDraw() {
        // On failure m_dd stays null, so Get lets a test check for that before going on.
        if (FAILED(DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&m_dd), IID_IDirectDraw7, nullptr))) return;
        m_dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
    }
    ~DirectDraw() {
        if (m_dd) m_dd->Release();
    }
    IDirectDraw7* Get() const { return m_dd; }

    // format picks a row of masks and must be 0 to 4; mipLevels 0 makes a plain offscreen surface,
    // anything else a texture with that many levels.
    IDirectDrawSurface7* Make(int w, int h, int format, int mipLevels = 0) {
        DDSURFACEDESC2 d;
        std::memset(&d, 0, sizeof d);
        d.dwSize = sizeof d;
        d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        d.dwWidth = w;
        d.dwHeight = h;
        DDPIXELFORMAT& pf = d.ddpfPixelFormat;
        pf.dwSize = sizeof pf;
        pf.dwFlags = DDPF_RGB;
        // Each row holds the bit count, then the red, green, blue and alpha masks; an alpha mask
        // of 0 leaves DDPF_ALPHAPIXELS unset.
        static const DWORD masks[5][5] = {{16, 0xF800, 0x07E0, 0x001F, 0},
                                          {16, 0x7C00, 0x03E0, 0x001F, 0x8000},
                                          {16, 0x0F00, 0x00F0, 0x000F, 0xF000},
                                          {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
                                          {32, 0xFF0000, 0xFF00, 0xFF, 0}};
        pf.dwRGBBitCount = masks[format][0];
        pf.dwRBitMask = masks[format][1];
        pf.dwGBitMask = masks[format][2];
        pf.dwBBitMask = masks[format][3];
        pf.dwRGBAlphaBitMask = masks[format][4];
        if (masks[format][4]) pf.dwFlags |= DDPF_ALPHAPIXELS;
        d.ddsCaps.dwCaps = DDSCAPS_SYSTEMMEMORY | (mipLevels ? DDSCAPS_TEXTURE : DDSCAPS_OFFSCREENPLAIN);
        if (mipLevels) {
            d.dwFlags |= DDSD_MIPMAPCOUNT;
            d.dwMipMapCount = mipLevels;
            // A mip chain needs the MIPMAP and COMPLEX caps on top of TEXTURE, or the count is not
            // honoured.
            d.ddsCaps.dwCaps |= DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;
        }
        IDirectDrawSurface7* s = nullptr;
        // The returned surface carries the one reference CreateSurface gave, which the caller then
        // holds.
        if (FAILED(m_dd->CreateSurface(&d, &s, nullptr))) return nullptr;
        return s;
    }

private:
    IDirectDraw7* m_dd = nullptr;
};

} // namespace fixtures
