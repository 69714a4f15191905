/*
 * Copies a surface's pixels into two GDI bitmaps, one holding the colour and one holding the alpha
 * spread into grey, so the caller can draw into their device contexts. On destruction it merges
 * them back: the alpha bitmap's low byte becomes the alpha and the colour bitmap's low 24 bits
 * become the colour, and then the surface is committed. Make and Free pair up each bitmap's device
 * context, its DIB section and the object selected before it.
 */
#include "graphics/gdi_canvas.h"

#include <cstddef>

#include "core/log_client.h"
#include "graphics/surface.h"

namespace velm { namespace graphics {

// A 32-bit top-down DIB section: its pixels are plain memory in the surface's own
// layout, whatever the screen's depth (a device-dependent bitmap of four 8-bit planes
// is refused by some drivers, which would leave every mask unapplied).
bool CGdiCanvas::Make(HDC screen, Bitmap& b, int width, int height) {
    b.dc = CreateCompatibleDC(screen);
    if (!b.dc) return false;
    BITMAPINFO info;
    ZeroMemory(&info, sizeof info);
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height makes the DIB top-down, so its pixel i matches index i of the surface
    // buffer, row by row.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    b.bitmap = CreateDIBSection(b.dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!b.bitmap || !bits) {
        if (b.bitmap) DeleteObject(b.bitmap);
        b.bitmap = nullptr;
        DeleteDC(b.dc);
        b.dc = nullptr;
        return false;
    }
    // The previously selected object is kept so that Free can select it back before deleting the
    // bitmap.
    b.previous = SelectObject(b.dc, b.bitmap);
    b.pixels = static_cast<std::uint32_t*>(bits);
    return true;
}

void CGdiCanvas::Free(Bitmap& b) {
    if (b.dc && b.previous) SelectObject(b.dc, b.previous);
    if (b.bitmap) DeleteObject(b.bitmap);
    if (b.dc) DeleteDC(b.dc);
    b = Bitmap();
}

CGdiCanvas::CGdiCanvas(CSurface* surface) : m_surface(surface) {
    const int w = surface ? surface->GetWidth() : 0;
    const int h = surface ? surface->GetHeight() : 0;
    std::uint32_t* buffer = surface ? surface->GetBuffer() : nullptr;
    if (!buffer || w <= 0 || h <= 0) {
        core::GetGraphicsLog().LogFormat(core::CLogClient::Error,
                                         L"GDI canvas: the surface has no pixels to draw on (%ix%i)", w, h);
        return;
    }
    HDC screen = GetDC(nullptr);
    const bool color = Make(screen, m_color, w, h);
    const bool alpha = Make(screen, m_alpha, w, h);
    if (screen) ReleaseDC(nullptr, screen);
    if (!color || !alpha) {
        core::GetGraphicsLog().LogFormat(core::CLogClient::Error,
                                         L"GDI canvas: cannot make a %ix%i bitmap (error %lu); nothing is drawn", w,
                                         h, (unsigned long)GetLastError());
        // Freeing both bitmaps clears their dc handles, so IsValid is false and the destructor
        // writes nothing back.
        Free(m_alpha);
        Free(m_color);
        return;
    }
    const std::size_t n = std::size_t(w) * std::size_t(h);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t p = buffer[i];
        const std::uint32_t a = p >> 24;
        m_color.pixels[i] = p;
        // For alpha 0x80 the grey pixel is 0x808080, and only its low byte is read back.
        m_alpha.pixels[i] = a | (a << 8) | (a << 16);
    }
}

CGdiCanvas::~CGdiCanvas() {
    if (IsValid()) {
        GdiFlush();  // GDI may batch drawing into the DIB sections
        std::uint32_t* buffer = m_surface->GetBuffer();
        if (buffer) {
            const std::size_t n = std::size_t(m_surface->GetWidth()) * std::size_t(m_surface->GetHeight());
            for (std::size_t i = 0; i < n; ++i)
                buffer[i] = ((m_alpha.pixels[i] & 0xFFu) << 24) | (m_color.pixels[i] & 0xFFFFFFu);
        }
    }
    // The surface is committed even when the canvas could not be made, with its buffer unchanged.
    if (m_surface) m_surface->CommitBits();
    Free(m_alpha);
    Free(m_color);
}

}} // namespace velm::graphics
