#include "game/piece_images.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "graphics/renderer.h"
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
    Close(m_sheets[Plain], false);
    Close(m_sheets[Kept], true);
    Close(m_sheets[Bordered], false);
}

namespace {

// Images queued for a sheet without a buffer are written once they hold this many pixels.
const size_t kQueuePixels = 64 * 1024;

bool Writes32(int format) { return format == CSurface::PF_A8R8G8B8 || format == CSurface::PF_X8R8G8B8; }

// How many rings from the outside of the image are all 0, at most `most`.
int ClearRings(const uint32_t* pixels, int width, int height, int most) {
    const auto at = [&](int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; };
    for (int k = 0; k < most; ++k) {
        if (2 * k >= width || 2 * k >= height) return k;
        const int right = width - 1 - k, bottom = height - 1 - k;
        for (int x = k; x <= right; ++x)
            if (at(x, k) || at(x, bottom)) return k;
        for (int y = k; y <= bottom; ++y)
            if (at(k, y) || at(right, y)) return k;
    }
    return most;
}

} // namespace

void CPieceAtlas::Close(Sheet& sheet, bool keepPixels) {
    if (!sheet.surface) return;
    if (sheet.dirty) sheet.surface->CommitBits();
    Flush(sheet);
    if (!keepPixels) sheet.surface->DropBuffer();
    sheet.surface->RemoveUse();  // the pieces' tiles hold it from now on
    const int inset = sheet.inset, tallest = sheet.tallest;
    const long long footprint = sheet.footprint;
    std::vector<uint32_t> queue;
    queue.swap(sheet.queue);  // its memory serves the next sheet
    queue.clear();
    sheet = Sheet();
    sheet.inset = inset;
    sheet.footprint = footprint;
    sheet.tallest = tallest;
    sheet.queue.swap(queue);
}

void CPieceAtlas::Flush(Sheet& sheet) {
    if (!sheet.surface || sheet.surface->HasBuffer() || (sheet.cleared && sheet.pending.empty())) return;
    IDirectDrawSurface7* dd = sheet.surface->GetDirectDrawSurface();
    DDSURFACEDESC2 desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    // Kept queued while the surface cannot be locked (a lost device): the next call writes them.
    if (!dd || FAILED(dd->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr))) return;
    unsigned char* bits = static_cast<unsigned char*>(desc.lpSurface);
    const int w = std::min(int(desc.dwWidth), m_side), h = std::min(int(desc.dwHeight), sheet.height);
    if (!sheet.cleared) {
        // A new surface holds no promise of zeros: the gaps between images stay transparent.
        for (int r = 0; r < int(desc.dwHeight); ++r) std::memset(bits + size_t(r) * desc.lPitch, 0, size_t(w) * 4);
        sheet.cleared = true;
    }
    for (const Pending& p : sheet.pending) {
        const int rows = std::min(p.height, h - p.y), columns = std::min(p.width, w - p.x);
        for (int r = 0; r < rows; ++r)
            std::memcpy(bits + size_t(p.y + r) * desc.lPitch + size_t(p.x) * 4,
                        sheet.queue.data() + p.at + size_t(r) * size_t(p.width), size_t(columns) * 4);
    }
    dd->Unlock(nullptr);
    // Written past CSurface: counted here, once the pixels are in, as CSurface counts its writes.
    velm::graphics::CRenderer::CountTextureWrite();
    sheet.pending.clear();
    sheet.queue.clear();
}

void CPieceAtlas::Commit() {
    for (Sheet& sheet : m_sheets) {
        if (sheet.surface && sheet.dirty) {
            sheet.surface->CommitBits();
            sheet.dirty = false;
        }
        Flush(sheet);
    }
}

// Each image claims a pixel more to its right and below (clipped at the sheet's edge):
// the next image keeps a transparent pixel away from it.
bool CPieceAtlas::FindPlace(const Sheet& sheet, int width, int height, int& x, int& y) const {
    // The skyline holds the images less their inset, in a sheet less the inset on each
    // side: a place there is the image's own top-left corner.
    const int side = m_side - 2 * sheet.inset, bottom = sheet.height - 2 * sheet.inset;
    width -= 2 * sheet.inset;
    height -= 2 * sheet.inset;
    const std::vector<Span>& spans = sheet.skyline;
    int bestTop = bottom + 1, bestX = 0, bestY = 0;
    for (size_t i = 0; i < spans.size(); ++i) {
        const int left = spans[i].x;
        if (left + width > side) break;
        const int right = std::min(left + width + 1, side);
        int top = 0;
        for (size_t j = i; j < spans.size() && spans[j].x < right; ++j) top = std::max(top, spans[j].y);
        if (top + height > bottom || top + height >= bestTop) continue;
        bestTop = top + height;
        bestX = left;
        bestY = top;
    }
    if (bestTop > bottom) return false;
    x = bestX;
    y = bestY;
    return true;
}

void CPieceAtlas::Occupy(Sheet& sheet, int x, int y, int width, int height) const {
    const int side = m_side - 2 * sheet.inset, bottom = sheet.height - 2 * sheet.inset;
    width -= 2 * sheet.inset;
    height -= 2 * sheet.inset;
    const int right = std::min(x + width + 1, side);
    const Span claimed{x, right - x, std::min(y + height + 1, bottom)};
    std::vector<Span> next;
    next.reserve(sheet.skyline.size() + 2);
    auto add = [&next](const Span& s) {
        if (s.width <= 0) return;
        if (!next.empty() && next.back().y == s.y) next.back().width += s.width;
        else next.push_back(s);
    };
    bool added = false;
    for (const Span& s : sheet.skyline) {
        const int end = s.x + s.width;
        if (end <= x || s.x >= right) {
            if (s.x >= right && !added) add(claimed), added = true;
            add(s);
            continue;
        }
        add(Span{s.x, x - s.x, s.y});  // the part left of the image
        if (!added) add(claimed), added = true;
        add(Span{right, end - right, s.y});  // the part right of it
    }
    if (!added) add(claimed);
    sheet.skyline.swap(next);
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
    // The first image with a transparent border sets the inset of the bordered sheets:
    // their images are alike (one look for all the pieces of a cut).
    const int rings = keepPixels ? 0 : ClearRings(pixels, width, height, 8);
    Sheet& bordered = m_sheets[Bordered];
    if (!bordered.inset && rings >= 2) bordered.inset = rings / 2;
    Sheet& sheet = keepPixels                                         ? m_sheets[Kept]
                   : bordered.inset && rings >= 2 * bordered.inset ? bordered
                                                                    : m_sheets[Plain];
    int px = 0, py = 0;
    if (sheet.surface && !FindPlace(sheet, width, height, px, py)) Close(sheet, keepPixels);
    const int claimedWidth = std::min(width - 2 * sheet.inset + 1, m_side - 2 * sheet.inset);
    sheet.footprint += (long long)claimedWidth * (height - 2 * sheet.inset + 1);
    sheet.tallest = std::max(sheet.tallest, height);
    if (!sheet.surface) {
        int rows = m_side;
        if (m_done > 0 && m_total > m_done) {
            // Rows for the images still to come, with room for a skyline's gaps and the
            // tallest image's ragged top; a shortfall only opens one more sheet.
            const double expected = double(sheet.footprint) * double(m_total - m_done) / double(m_done);
            const double need = expected * 1.15 / double(m_side - 2 * sheet.inset) + sheet.tallest + 2 * sheet.inset;
            if (need < double(m_side)) rows = std::min(m_side, (int(need) + 16) / 16 * 16);
        }
        rows = std::max(rows, std::min(m_side, height + 1));
        CSurface* s = m_resources.CreateSurface(unsigned(m_side), unsigned(rows), m_format, false);
        if (!s) return nullptr;
        // Images that keep their pixels, and formats the queue cannot write, fill a buffer
        // of the sheet (zeros: the gaps between images stay transparent).
        if (keepPixels || !Writes32(m_format)) {
            s->CreateBuffer();
            if (!s->HasBuffer()) return nullptr;
        }
        s->AddUse();  // not collected while it is filled, before any tile holds it
        ++m_surfaces;
        m_surfacePixels += (long long)m_side * rows;
        sheet.surface = s;
        sheet.height = rows;
        sheet.skyline.assign(1, Span{0, m_side - 2 * sheet.inset, 0});
        px = py = 0;
    }
    Occupy(sheet, px, py, width, height);
    if (uint32_t* dst = sheet.surface->GetBuffer()) {
        for (int r = 0; r < height; ++r)
            std::memcpy(dst + size_t(py + r) * size_t(m_side) + size_t(px), pixels + size_t(r) * size_t(width),
                        size_t(width) * 4);
        sheet.dirty = true;
    } else {
        const size_t n = size_t(width) * size_t(height);
        if (!sheet.pending.empty() && sheet.queue.size() + n > kQueuePixels) Flush(sheet);
        sheet.pending.push_back(Pending{px, py, width, height, sheet.queue.size()});
        sheet.queue.insert(sheet.queue.end(), pixels, pixels + n);
    }
    x = px;
    y = py;
    m_placed += (long long)width * height;
    return sheet.surface;
}

} // namespace kesta
