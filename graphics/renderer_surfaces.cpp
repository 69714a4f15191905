// The renderer's side of surfaces and textures: creating their Direct3D
// surfaces, copies, and drawing textures tile by tile.
#include <cstring>

#include "graphics/renderer.h"
#include "graphics/surface.h"
#include "graphics/texture.h"

namespace velm { namespace graphics {

// Sizes the mip chain from the surface's mipmap flag and clears any old Direct3D surface pointer.
// A new surface is attached only when creation succeeds. A zero or negative width or height fails
// without calling CreateTextureSurface.
bool CRenderer::CreateSurface(CSurface& surface, bool waitForDevice) {
    LockRenderer();
    const int mipLevels =
        GetMipLevelCount(surface.GetWidth(), surface.GetHeight(), (surface.GetFlags() & CSurface::FlagMipmaps) != 0);
    // Cleared first so that a failed creation leaves no stale surface pointer behind.
    surface.SetDirectDrawSurface(nullptr);
    surface.SetMipLevels(mipLevels);
    IDirectDrawSurface7* created = nullptr;
    bool ok = surface.GetWidth() > 0 && surface.GetHeight() > 0 &&
              CreateTextureSurface((unsigned)surface.GetWidth(), (unsigned)surface.GetHeight(), surface.GetFormat(),
                                   mipLevels, waitForDevice, &created);
    if (ok) surface.SetDirectDrawSurface(created);
    UnlockRenderer();
    return ok;
}

// Both copies report whether the target was made and filled.
bool CRenderer::CreateSurfaceCopy(const CSurface& source, CSurface& target) {
    LockRenderer();
    target.SetFormat(source.GetFormat());
    target.SetSize(source.GetWidth(), source.GetHeight());
    target.SetMipLevels(source.GetMipLevels());
    target.SetFlags(source.GetFlags() & CSurface::FlagMipmaps);
    // The target takes the source's format, size, mip levels and mipmap flag before creation, so
    // the new surface matches the source and one byte count serves the copy below.
    bool ok = CreateSurface(target, false);
    if (ok) {
        if (!target.HasBuffer()) target.CreateBuffer();
        CSurfaceBufferHold pixels(&source);
        ok = target.HasBuffer() && pixels.Get();
        if (ok) {
            // Copies width × height × 4 bytes, four per pixel: a 64×32 source gives 8192 bytes.
            std::memcpy(target.GetBuffer(), pixels.Get(), (size_t)source.GetWidth() * source.GetHeight() * 4);
            target.CommitBits();
        }
    }
    UnlockRenderer();
    return ok;
}

bool CRenderer::CreateSurfaceCopy(const CSurface& source, CSurface& target, unsigned width, unsigned height) {
    LockRenderer();
    target.SetFormat(source.GetFormat());
    target.SetSize((int)width, (int)height);
    target.SetMipLevels(source.GetMipLevels());
    target.SetFlags(source.GetFlags() & CSurface::FlagMipmaps);
    // The int casts turn a width or height above INT_MAX into a negative number, which fails here
    // just as zero does.
    bool ok = (int)width > 0 && (int)height > 0 && CreateSurface(target, false);
    if (ok) {
        target.CreateBuffer();
        CSurfaceBufferHold pixels(&source);
        // ReducePixels scales the source pixels into the new width × height buffer, rather than
        // copying them. A missing buffer on either side fails the copy.
        ok = target.HasBuffer() && pixels.Get() &&
             ReducePixels(pixels.Get(), source.GetWidth(), source.GetHeight(), target.GetBuffer(), (int)width,
                          (int)height);
        if (ok) target.CommitBits();
    }
    UnlockRenderer();
    return ok;
}

// Rebuilds m_textureTiles from the texture's tiles, copying each tile's placement, texture
// coordinates, Direct3D surface and surface size. A tile without a surface gets null and zero
// size. Every RenderTexture variant reuses this vector, so its contents last only until the next
// call.
void CRenderer::TextureTiles(const CTexture* texture) {
    m_textureTiles.clear();
    for (const CTexture::CTile& t : texture->GetTiles()) {
        TextureTile tile;
        CSurface* surface = t.GetSurface();
        tile.Surface = surface ? surface->GetDirectDrawSurface() : nullptr;
        tile.SurfaceWidth = surface ? surface->GetWidth() : 0;
        tile.SurfaceHeight = surface ? surface->GetHeight() : 0;
        tile.PixelX = t.PixelX;
        tile.PixelY = t.PixelY;
        tile.Width = t.Width;
        tile.Height = t.Height;
        tile.X = t.X;
        tile.Y = t.Y;
        tile.U0 = t.U0;
        tile.V0 = t.V0;
        tile.U1 = t.U1;
        tile.V1 = t.V1;
        m_textureTiles.push_back(tile);
    }
}

void CRenderer::RenderTexture(const CTexture* texture, float x, float y, const Color& color) {
    std::uint32_t packed;
    // Nothing is drawn for a null texture or when TintColor returns false for the color.
    if (!texture || !TintColor(color, packed)) return;
    TextureTiles(texture);
    RenderTiles(m_textureTiles.data(), (int)m_textureTiles.size(), x, y, color);
}

void CRenderer::RenderTexture(const CTexture* texture, const misc::Rect<float>& destination,
                              const misc::Rect<int>& source, const Color& color) {
    std::uint32_t packed;
    if (!texture || !TintColor(color, packed)) return;
    TextureTiles(texture);
    // The texture's full width and height go along with the destination and source rectangles.
    RenderTiles(m_textureTiles.data(), (int)m_textureTiles.size(), texture->GetRect().Width,
                texture->GetRect().Height, destination, source, color);
}

void CRenderer::RenderTexturePoly4(const CTexture* texture, const misc::Poly<4>& quad, const Color& color) {
    std::uint32_t packed;
    // Only single-tile textures can be drawn onto a four-point quad; any other tile count draws
    // nothing.
    if (!texture || texture->GetTileCount() != 1 || !TintColor(color, packed)) return;
    TextureTiles(texture);
    RenderTilesPoly4(m_textureTiles.data(), (int)m_textureTiles.size(), quad, color);
}

void CRenderer::RenderTextureBox(const CTexture* texture, const misc::Rect<float>& destination,
                                 const misc::Rect<int>& source, const Color& color) {
    std::uint32_t packed;
    if (!texture || !TintColor(color, packed)) return;
    TextureTiles(texture);
    // Takes the same arguments as the rectangle form of RenderTexture, but hands them to the box
    // drawer.
    RenderTilesBox(m_textureTiles.data(), (int)m_textureTiles.size(), texture->GetRect().Width,
                   texture->GetRect().Height, destination, source, color);
}

}} // namespace velm::graphics
