#include "game/piece_images.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "graphics/resource_manager.h"

namespace kesta {

using velm::graphics::CSurface;

CSurface* CSurfacePerImage::Place(const uint32_t* pixels, int width, int height, bool keepPixels, int& x, int& y) {
    x = y = 0;
    if (width <= 0 || height <= 0) return nullptr;
    CSurface* s = m_resources.CreateSurface(unsigned(width), unsigned(height), m_format, false);
    if (!s) return nullptr;
    s->CreateBuffer();
    if (!s->HasBuffer()) return nullptr;
    std::memcpy(s->GetBuffer(), pixels, size_t(width) * size_t(height) * 4);
    s->CommitBits();
    if (!keepPixels) s->DropBuffer();
    return s;
}

} // namespace kesta

namespace kesta {

CPieceAtlas::CPieceAtlas(velm::core::CResourceManager& resources, int format, int side)
    : m_resources(resources), m_format(format), m_side(side) {}

CPieceAtlas::~CPieceAtlas() {
    Close(m_sheets[0], false);
    Close(m_sheets[1], true);
    std::free(m_spare);
}

void CPieceAtlas::Close(Sheet& sheet, bool keepPixels) {
    if (!sheet.surface) return;
    if (sheet.dirty) sheet.surface->CommitBits();
    if (!keepPixels) {
        std::free(m_spare);
        m_spare = sheet.surface->DetachBuffer();
    }
    sheet.surface->RemoveUse();  // the pieces' tiles hold it from now on
    sheet = Sheet();
}

void CPieceAtlas::Commit() {
    for (Sheet& sheet : m_sheets)
        if (sheet.surface && sheet.dirty) {
            sheet.surface->CommitBits();
            sheet.dirty = false;
        }
}

CSurface* CPieceAtlas::Place(const uint32_t* pixels, int width, int height, bool keepPixels, int& x, int& y) {
    x = y = 0;
    if (width <= 0 || height <= 0) return nullptr;
    if (width > m_side || height > m_side) {
        CSurfacePerImage own(m_resources, m_format);
        CSurface* s = own.Place(pixels, width, height, keepPixels, x, y);
        if (s) {
            ++m_surfaces;
            m_placed += (long long)width * height;
            m_surfacePixels += (long long)width * height;
        }
        return s;
    }
    Sheet& sheet = m_sheets[keepPixels ? 1 : 0];
    if (sheet.surface && sheet.x + width > m_side) {  // the next row
        sheet.x = 0;
        sheet.y += sheet.rowHeight + 1;
        sheet.rowHeight = 0;
    }
    if (sheet.surface && sheet.y + height > m_side) Close(sheet, keepPixels);
    if (!sheet.surface) {
        CSurface* s = m_resources.CreateSurface(unsigned(m_side), unsigned(m_side), m_format, false);
        if (!s) return nullptr;
        if (m_spare && !keepPixels) {
            std::memset(m_spare, 0, size_t(m_side) * size_t(m_side) * 4);
            s->AdoptBuffer(m_spare);
            m_spare = nullptr;
        } else {
            s->CreateBuffer();
        }
        if (!s->HasBuffer()) return nullptr;  // zeros: the gaps between images stay transparent
        s->AddUse();  // not collected while it is filled, before any tile holds it
        ++m_surfaces;
        m_surfacePixels += (long long)m_side * m_side;
        sheet.surface = s;
    }
    uint32_t* dst = sheet.surface->GetBuffer();
    for (int r = 0; r < height; ++r)
        std::memcpy(dst + size_t(sheet.y + r) * size_t(m_side) + size_t(sheet.x), pixels + size_t(r) * size_t(width),
                    size_t(width) * 4);
    x = sheet.x;
    y = sheet.y;
    sheet.x += width + 1;
    sheet.rowHeight = std::max(sheet.rowHeight, height);
    sheet.dirty = true;
    m_placed += (long long)width * height;
    return sheet.surface;
}

} // namespace kesta
