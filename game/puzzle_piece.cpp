#include "game/puzzle_piece.h"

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
    CAnimatedTexture texture;
    CAnimatedTexture::CFrame frame;
    frame.Texture = CTexture(surface);
    frame.Duration = 0;
    texture.Frames.push_back(frame);
    texture.FrameMap.push_back(0);
    texture.Width = surface ? surface->GetWidth() : 0;
    texture.Height = surface ? surface->GetHeight() : 0;
    m_textures.push_back(texture);
    m_images.erase(key);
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
    return texture->Frames[0].Texture.GetTileSurface(0);
}

velm::misc::Vector<int> CPuzzlePiece::GetSize() const {
    const CImage* image = GetImage(ImagePiece);
    const CAnimatedTexture* texture = image ? image->GetTexture() : nullptr;
    if (!texture) return velm::misc::Vector<int>(0, 0);
    return velm::misc::Vector<int>(texture->Width, texture->Height);
}

} // namespace kesta
