#pragma once
// GDI drawing into a surface's pixel buffer: the colour as it is, and the alpha as a
// grey picture (drawing white makes pixels opaque, black transparent). The canvas
// lives for one drawing; its destructor writes the result back and uploads it.
#include <windows.h>

#include <cstdint>

namespace velm { namespace graphics {

class CSurface;

class CGdiCanvas {
public:
    // The surface must have its pixel buffer for the canvas's whole life.
    explicit CGdiCanvas(CSurface* surface);
    ~CGdiCanvas();
    CGdiCanvas(const CGdiCanvas&) = delete;
    CGdiCanvas& operator=(const CGdiCanvas&) = delete;

    // Null when the canvas could not be made (logged).
    HDC GetColorDC() const { return m_color.dc; }
    HDC GetAlphaDC() const { return m_alpha.dc; }
    bool IsValid() const { return m_color.dc && m_alpha.dc; }

private:
    struct Bitmap {
        HDC dc = nullptr;
        HBITMAP bitmap = nullptr;
        HGDIOBJ previous = nullptr;
        std::uint32_t* pixels = nullptr;  // the bitmap's own memory, rows from the top
    };
    bool Make(HDC screen, Bitmap& b, int width, int height);
    static void Free(Bitmap& b);

    Bitmap m_color;
    Bitmap m_alpha;
    CSurface* m_surface;
};

}} // namespace velm::graphics
