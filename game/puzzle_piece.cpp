/*
 * Holds one puzzle piece: its grid cell, its picture position and a map from key to image, each
 * image pointing at a one-frame texture the piece keeps. Hit tests and opacity queries take
 * picture coordinates and shift them by the piece's position. They read the packed bit mask set by
 * SetHitMask, or without one the alpha of the ImagePiece image's pixel buffer, which PixelTile
 * loads on first use. GetSize comes from the ImagePiece texture, so queries see a zero size until
 * that image is added.
 */
#include "game/puzzle_piece.h"

#include <algorithm>
#include <vector>

namespace kesta {

using velm::graphics::CAnimatedTexture;
using velm::graphics::CImage;
using velm::graphics::CSurface;
using velm::graphics::CTexture;

CPuzzlePiece::CPuzzlePiece(int column, int row, const velm::misc::Vector<float>& position)
    : m_column(column), m_row(row), m_position(position) {}

CPuzzlePiece::~CPuzzlePiece() {
    // Images view the textures: they go first.
    m_images.clear();
    m_textures.clear();
}

void CPuzzlePiece::AddImage(CSurface* surface, int key) {
    // A null surface yields an image of size zero.
    AddImage(surface, key, 0, 0, surface ? surface->GetWidth() : 0, surface ? surface->GetHeight() : 0);
}

void CPuzzlePiece::AddImage(CSurface* surface, int key, int x, int y, int width, int height) {
    CAnimatedTexture texture;
    CAnimatedTexture::CFrame frame;
    // Builds one frame holding one tile made from the surface and the given rectangle; the frame
    // map points at that single frame.
    frame.Texture = surface ? CTexture(std::vector<CTexture::CTile>{CTexture::CTile(surface, x, y, width, height, 0, 0)})
                            : CTexture();
    frame.Duration = 0;
    texture.Frames.push_back(frame);
    texture.FrameMap.push_back(0);
    texture.Width = surface ? width : 0;
    texture.Height = surface ? height : 0;
    m_textures.push_back(texture);
    // emplace does not overwrite an existing key, so the old image is erased first. Its texture
    // stays in m_textures.
    m_images.erase(key);
    // The image points at the texture just appended.
    m_images.emplace(key, CImage(&m_textures.back()));
}

const CImage* CPuzzlePiece::GetImage(int key) const {
    auto it = m_images.find(key);
    return it == m_images.end() ? nullptr : &it->second;
}

CImage* CPuzzlePiece::GetImage(int key) {
    auto it = m_images.find(key);
    return it == m_images.end() ? nullptr : &it->second;
}

CSurface* CPuzzlePiece::GetImageSurface(int key) const {
    const CImage* image = GetImage(key);
    const CAnimatedTexture* texture = image ? image->GetTexture() : nullptr;
    if (!texture || texture->Frames.empty()) return nullptr;
    // Only the first tile of the first frame is looked at.
    return texture->Frames[0].Texture.GetTileSurface(0);
}

velm::misc::Vector<int> CPuzzlePiece::GetSize() const {
    const CImage* image = GetImage(ImagePiece);
    const CAnimatedTexture* texture = image ? image->GetTexture() : nullptr;
    if (!texture) return velm::misc::Vector<int>(0, 0);
    return velm::misc::Vector<int>(texture->Width, texture->Height);
}

const CTexture::CTile* CPuzzlePiece::PixelTile() const {
    const CImage* image = GetImage(ImagePiece);
    const CAnimatedTexture* texture = image ? image->GetTexture() : nullptr;
    if (!texture || texture->Frames.empty()) return nullptr;
    const CTexture::CTile* tile = texture->Frames[0].Texture.GetTile(0);
    CSurface* surface = tile ? tile->GetSurface() : nullptr;
    if (!surface) return nullptr;
    // The pixel buffer is created and loaded on first use. If that still leaves no buffer, null
    // makes callers report no hit.
    if (!surface->HasBuffer()) {
        surface->CreateBuffer();
        surface->LoadBuffer();
    }
    return surface->HasBuffer() ? tile : nullptr;
}

void CPuzzlePiece::SetHitMask(const uint32_t* pixels, int width, int height) {
    m_mask.clear();
    m_maskWidth = m_maskHeight = 0;
    // Invalid input leaves no mask, so hit tests fall back to the image pixels.
    if (!pixels || width <= 0 || height <= 0) return;
    const size_t n = size_t(width) * size_t(height);
    // One bit per pixel in row-major order: pixel i is bit i % 8 of byte i / 8, set when its alpha
    // byte is non-zero. Example: in a mask 10 wide, pixel (3,1) is index 13, which is byte 1, bit
    // 5.
    m_mask.assign((n + 7) / 8, 0);
    for (size_t i = 0; i < n; ++i)
        if (pixels[i] >> 24) m_mask[i >> 3] |= uint8_t(1u << (i & 7));
    m_maskWidth = width;
    m_maskHeight = height;
}

bool CPuzzlePiece::HitTest(int x, int y) const {
    const velm::misc::Vector<int> size = GetSize();
    const float fx = float(x), fy = float(y);
    if (!(m_position.X <= fx && fx < m_position.X + float(size.X) && m_position.Y <= fy &&
          fy < m_position.Y + float(size.Y)))
        return false;
    if (!m_mask.empty()) {
        // Offsets within the piece, with the position truncated to int. They are widened so the
        // bounds checks cannot overflow.
        const long long px = (long long)x - int(m_position.X), py = (long long)y - int(m_position.Y);
        return px >= 0 && py >= 0 && px < m_maskWidth && py < m_maskHeight && MaskShows(px, py);
    }
    const CTexture::CTile* tile = PixelTile();
    if (!tile) return false;
    CSurface* surface = tile->GetSurface();
    // The tile's PixelX and PixelY move the offset from the piece into its surface.
    const int px = x - int(m_position.X) + tile->PixelX, py = y - int(m_position.Y) + tile->PixelY;
    // The frame may claim more than the surface holds.
    if (px < 0 || py < 0 || px >= surface->GetWidth() || py >= surface->GetHeight()) return false;
    return (surface->GetBuffer()[size_t(py) * surface->GetWidth() + px] >> 24) != 0;
}

bool CPuzzlePiece::IsOpaqueInRect(int x, int y, int width, int height) const {
    // The rectangle is made relative to the piece. The scan starts at zero where the rectangle
    // begins before the piece, and stops at its far edge or at the image, mask or surface extent,
    // whichever is smaller.
    const int left = int(float(x) - m_position.X);
    const int top = int(float(y) - m_position.Y);
    const velm::misc::Vector<int> size = GetSize();
    const int startColumn = left > 0 ? left : 0;
    const int startRow = top > 0 ? top : 0;
    if (!m_mask.empty()) {
        const long long right = std::min<long long>((long long)left + width, std::min(size.X, m_maskWidth));
        const long long bottom = std::min<long long>((long long)top + height, std::min(size.Y, m_maskHeight));
        for (long long row = startRow; row < bottom; ++row)
            for (long long column = startColumn; column < right; ++column)
                if (MaskShows(column, row)) return true;
        return false;
    }
    const CTexture::CTile* tile = PixelTile();
    if (!tile) return false;
    CSurface* surface = tile->GetSurface();
    // 64-bit: a far rectangle must not wrap around into the image.
    const long long right = std::min<long long>(
        (long long)left + width, std::min(size.X, surface->GetWidth() - tile->PixelX));
    const long long bottom = std::min<long long>(
        (long long)top + height, std::min(size.Y, surface->GetHeight() - tile->PixelY));
    const uint32_t* pixels = surface->GetBuffer();
    for (long long column = startColumn; column < right; ++column)
        for (long long row = startRow; row < bottom; ++row)
            if (pixels[size_t(row + tile->PixelY) * surface->GetWidth() + size_t(column + tile->PixelX)] >> 24)
                return true;
    // Reached only when no pixel of the clamped rectangle has a non-zero alpha byte, including
    // when that rectangle is empty.
    return false;
}

} // namespace kesta
