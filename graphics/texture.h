#pragma once
// A picture made of tiles, each a rectangle of some surface placed in the picture.
#include <cstdint>
#include <vector>

#include "graphics/surface.h"
#include "misc/geometry.h"

namespace velm { namespace graphics {

class CTexture {
public:
    // One tile; it counts itself as a use of its surface while it lives.
    class CTile {
    public:
        CTile() = default;
        CTile(CSurface* surface, int pixelX, int pixelY, int width, int height, int x, int y);
        CTile(const CTile& o);
        CTile& operator=(const CTile& o);
        ~CTile();

        CSurface* GetSurface() const { return m_surface; }
        void SetSurface(CSurface* surface);

        // Once the surfaces' owner is gone (true), the tiles made so far no longer
        // touch their surfaces, also after a new owner has come (false: nothing).
        static void SetSurfacesGone(bool gone);

        int PixelX = 0, PixelY = 0;  // top-left corner in the surface
        int Width = 0, Height = 0;
        int X = 0, Y = 0;            // position in the texture
        float U0 = 0, V0 = 0, U1 = 0, V1 = 0;

    private:
        bool HoldsLiveSurface() const;

        CSurface* m_surface = nullptr;
        unsigned m_era = 0;  // the owners' ends counted when the surface was set
    };

    CTexture() = default;
    explicit CTexture(const std::vector<CTile>& tiles);
    explicit CTexture(CSurface* surface);

    const CTile* GetTile(unsigned index) const;
    CTile* GetTile(unsigned index);
    CSurface* GetTileSurface(unsigned index) const;
    unsigned GetTileCount() const { return unsigned(m_tiles.size()); }
    const std::vector<CTile>& GetTiles() const { return m_tiles; }
    std::vector<CTile>& GetTiles() { return m_tiles; }
    const misc::Rect<int>& GetRect() const { return m_rect; }
    void SetRect(const misc::Rect<int>& rect) { m_rect = rect; }

    // Address of the texture's pixel (x, y) in its surface's buffer; null outside every tile
    // or when that surface has no buffer.
    uint32_t* GetPixelPtr(int x, int y) const;
    void UpdateTexCoords();
    // The rectangle that holds every tile, from (0, 0).
    void UpdateRect();

    void CreateBuffer();
    void DropBuffer();
    void CommitBits();
    void LoadBuffer();

private:
    std::vector<CTile> m_tiles;
    misc::Rect<int> m_rect;
};

}} // namespace velm::graphics
