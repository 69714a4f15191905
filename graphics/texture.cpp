/*
 * Tiles map rectangles of a texture onto regions of shared surfaces and count their use of each
 * surface. A global era advances whenever surfaces are declared gone. Every tile made before that
 * then stops touching its surface, so copying or destroying an old tile neither adds nor removes a
 * use. CTexture keeps its tiles, takes its size and texture coordinates from them, and passes
 * buffer work on to their surfaces.
 */
#include "graphics/texture.h"

#include <set>

namespace velm { namespace graphics {

namespace {
// Counts the ends of the surfaces' owners: a tile made before the last end no
// longer touches its surface, also once a new owner has come.
volatile unsigned g_surfacesEra = 0;
}

void CTexture::CTile::SetSurfacesGone(bool gone) {
    // Only true advances the era; each existing tile then fails HoldsLiveSurface.
    if (gone) ++g_surfacesEra;
}

bool CTexture::CTile::HoldsLiveSurface() const { return m_surface && m_era == g_surfacesEra; }

CTexture::CTile::CTile(CSurface* surface, int pixelX, int pixelY, int width, int height, int x, int y)
    : PixelX(pixelX), PixelY(pixelY), Width(width), Height(height), X(x), Y(y), m_surface(surface),
      m_era(g_surfacesEra) {
    if (m_surface) m_surface->AddUse();
}

CTexture::CTile::CTile(const CTile& o)
    : PixelX(o.PixelX), PixelY(o.PixelY), Width(o.Width), Height(o.Height), X(o.X), Y(o.Y), U0(o.U0), V0(o.V0),
      U1(o.U1), V1(o.V1), m_surface(o.m_surface), m_era(o.m_era) {
    // A copy of a stale tile stays stale and takes no use.
    if (HoldsLiveSurface()) m_surface->AddUse();
}

CTexture::CTile& CTexture::CTile::operator=(const CTile& o) {
    if (this == &o) return *this;
    // The source's use is added before this tile's use is removed, so assigning between two tiles
    // that share a surface never lets its count pass through zero.
    if (o.HoldsLiveSurface()) o.m_surface->AddUse();
    if (HoldsLiveSurface()) m_surface->RemoveUse();
    m_surface = o.m_surface;
    m_era = o.m_era;
    PixelX = o.PixelX;
    PixelY = o.PixelY;
    Width = o.Width;
    Height = o.Height;
    X = o.X;
    Y = o.Y;
    U0 = o.U0;
    V0 = o.V0;
    U1 = o.U1;
    V1 = o.V1;
    return *this;
}

CTexture::CTile::~CTile() {
    if (HoldsLiveSurface()) m_surface->RemoveUse();
}

void CTexture::CTile::SetSurface(CSurface* surface) {
    // A stale tile given its old pointer again takes a fresh use and the current era.
    if (surface == m_surface && m_era == g_surfacesEra) return;
    if (surface) surface->AddUse();
    if (HoldsLiveSurface()) m_surface->RemoveUse();
    m_surface = surface;
    m_era = g_surfacesEra;
}

CTexture::CTexture(const std::vector<CTile>& tiles) : m_tiles(tiles) {
    UpdateTexCoords();
    UpdateRect();
}

CTexture::CTexture(CSurface* surface) {
    if (surface) m_tiles.emplace_back(surface, 0, 0, surface->GetWidth(), surface->GetHeight(), 0, 0);
    UpdateTexCoords();
    UpdateRect();
}

void CTexture::UpdateRect() {
    int w = 0, h = 0;
    for (const auto& t : m_tiles) {
        // The size reaches from the origin to the furthest tile edge. Tiles at X 0 with width 256
        // and at X 256 with width 44 give width 300; no tiles give 0 by 0.
        if (t.X + t.Width > w) w = t.X + t.Width;
        if (t.Y + t.Height > h) h = t.Y + t.Height;
    }
    m_rect = misc::Rect<int>(0, 0, w, h);
}

const CTexture::CTile* CTexture::GetTile(unsigned index) const {
    return index < m_tiles.size() ? &m_tiles[index] : nullptr;
}

CTexture::CTile* CTexture::GetTile(unsigned index) { return index < m_tiles.size() ? &m_tiles[index] : nullptr; }

CSurface* CTexture::GetTileSurface(unsigned index) const {
    return index < m_tiles.size() ? m_tiles[index].GetSurface() : nullptr;
}

uint32_t* CTexture::GetPixelPtr(int x, int y) const {
    for (const auto& t : m_tiles) {
        // The first tile that contains the point is used.
        if (x < t.X || y < t.Y || x >= t.X + t.Width || y >= t.Y + t.Height) continue;
        CSurface* s = t.GetSurface();
        if (!s || !s->GetBuffer()) return nullptr;
        // Example: x 260 in a tile at X 256 with PixelX 0 maps to surface column 4; the buffer is
        // read as rows of the surface width.
        int sx = t.PixelX + (x - t.X), sy = t.PixelY + (y - t.Y);
        // A tile reaching past its surface must not lead outside the buffer.
        if (sx < 0 || sy < 0 || sx >= s->GetWidth() || sy >= s->GetHeight()) return nullptr;
        return s->GetBuffer() + size_t(sy) * s->GetWidth() + sx;
    }
    return nullptr;
}

void CTexture::UpdateTexCoords() {
    for (auto& t : m_tiles) {
        CSurface* s = t.GetSurface();
        if (!s || s->GetWidth() <= 0 || s->GetHeight() <= 0) continue;
        float w = float(s->GetWidth()), h = float(s->GetHeight());
        // Example: PixelX 64 and Width 32 on a 128-wide surface give U0 0.5 and U1 0.75.
        t.U0 = t.PixelX / w;
        t.V0 = t.PixelY / h;
        t.U1 = (t.PixelX + t.Width) / w;
        t.V1 = (t.PixelY + t.Height) / h;
    }
}

void CTexture::CreateBuffer() {
    for (auto& t : m_tiles)
        if (t.GetSurface() && !t.GetSurface()->HasBuffer()) t.GetSurface()->CreateBuffer();
}

void CTexture::DropBuffer() {
    for (auto& t : m_tiles)
        if (t.GetSurface()) t.GetSurface()->DropBuffer();
}

void CTexture::CommitBits() {
    // A set is used so that a surface shared by several tiles is committed only once.
    std::set<CSurface*> surfaces;
    for (auto& t : m_tiles)
        if (t.GetSurface()) surfaces.insert(t.GetSurface());
    for (CSurface* s : surfaces) s->CommitBits();
}

void CTexture::LoadBuffer() {
    std::set<CSurface*> surfaces;
    for (auto& t : m_tiles)
        if (t.GetSurface()) surfaces.insert(t.GetSurface());
    for (CSurface* s : surfaces) s->LoadBuffer();
}

}} // namespace velm::graphics
