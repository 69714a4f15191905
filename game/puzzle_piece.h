#pragma once
// One puzzle piece: its cell in the cutting grid, where its images lie in the
// picture, and the seven images the cutting makes for it.
#include <list>
#include <cstdint>
#include <map>
#include <vector>

#include "graphics/animated_texture.h"
#include "graphics/image.h"
#include "graphics/surface.h"
#include "misc/geometry.h"
#include "misc/ref_counted.h"

namespace velm { namespace core { class CSettingsGroup; } }

namespace kesta {

class CPuzzlePiece : public velm::misc::CRefCountedObj {
public:
    // Image keys.
    enum { ImagePiece = -3, ImageShadow = -2, ImageSilhouette = -1 };  // 0..3: lit, by angle number

    // The cut piece: F is the trimmed piece image with its margin; (x, y) its
    // picture position. Makes the shadow, silhouette and lit images and the
    // average colour (piece cutting).
    CPuzzlePiece(const velm::core::CSettingsGroup& sizeClass, velm::graphics::CSurface*& image, int column, int row,
                 int x, int y);
    // A piece without images yet (tests and tools add their own).
    CPuzzlePiece(int column, int row, const velm::misc::Vector<float>& position);
    ~CPuzzlePiece();
    CPuzzlePiece(const CPuzzlePiece&) = delete;
    CPuzzlePiece& operator=(const CPuzzlePiece&) = delete;

    // An image of the whole surface under the key (one-frame texture owned by the piece).
    void AddImage(velm::graphics::CSurface* surface, int key);
    // An image of the width x height tile at (x, y) of the surface.
    void AddImage(velm::graphics::CSurface* surface, int key, int x, int y, int width, int height);

    // Frame size of the piece image's texture; (0, 0) without one.
    velm::misc::Vector<int> GetSize() const;
    // Which pixels of the piece image show (alpha not 0), width x height pixels, rows from
    // the top: the hit tests read these bits, so the image's pixels need not stay in memory.
    void SetHitMask(const uint32_t* pixels, int width, int height);
    // Picture coordinates: on a pixel of the piece image whose alpha is not 0.
    bool HitTest(int x, int y) const;
    bool IsOpaqueInRect(int x, int y, int width, int height) const;

    int GetColumn() const { return m_column; }
    int GetRow() const { return m_row; }
    const velm::misc::Vector<float>& GetPosition() const { return m_position; }
    void SetPosition(const velm::misc::Vector<float>& position) { m_position = position; }
    // Null when the piece has no image under the key.
    const velm::graphics::CImage* GetImage(int key) const;
    velm::graphics::CImage* GetImage(int key);
    const std::map<int, velm::graphics::CImage>& GetImages() const { return m_images; }
    // The surface behind an image (its texture's one tile), or null.
    velm::graphics::CSurface* GetImageSurface(int key) const;
    const velm::graphics::Color& GetAverageColor() const { return m_averageColor; }
    int GetOpaquePixelCount() const { return m_opaquePixelCount; }
    void SetColorStatistics(const velm::graphics::Color& average, int opaquePixelCount) {
        m_averageColor = average;
        m_opaquePixelCount = opaquePixelCount;
    }

private:
    // The piece image's tile, its surface given its pixel buffer on first use; null
    // without pixels.
    const velm::graphics::CTexture::CTile* PixelTile() const;
    bool MaskShows(long long x, long long y) const {
        const size_t at = size_t(y) * size_t(m_maskWidth) + size_t(x);
        return (m_mask[at >> 3] >> (at & 7)) & 1;
    }

    int m_column, m_row;
    velm::misc::Vector<float> m_position;
    std::map<int, velm::graphics::CImage> m_images;
    velm::graphics::Color m_averageColor;  // 255 255 255 255 until computed
    int m_opaquePixelCount = 0;
    std::vector<uint8_t> m_mask;  // a bit a pixel; empty: the hit tests read the piece image
    int m_maskWidth = 0, m_maskHeight = 0;
    // A list: the images point at these, so they never move.
    std::list<velm::graphics::CAnimatedTexture> m_textures;
};

} // namespace kesta
