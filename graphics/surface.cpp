/*
 * Moves pixels between a surface's in-memory 0xAARRGGBB buffer and its DirectDraw surface.
 * CommitBits writes the buffer, plus box-filtered mip levels built in a per-thread scratch area,
 * into the surface and its attached mip chain. LoadBuffer reads the surface back into the buffer,
 * widening 16-bit formats. WriteSurfaceBits converts to 16 bits through per-channel lookup tables.
 * Both CommitBits and LoadBuffer need a buffer and a surface, and GetDirectDrawSurface first
 * restores an unloaded load-on-demand surface through the hook given to SetSurfaceRestoreHook.
 */
#include "graphics/surface.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <vector>

#include "core/log_client.h"
#include "graphics/pixel_blocks.h"
#include "graphics/renderer.h"
#if __has_include("graphics/dx_errors.h")
#include "graphics/dx_errors.h"
// Defined only when the error-name header is present, so ResultName falls back to a plain hex code
// without it.
#define VELM_HAVE_DX_NAMES 1
#endif

namespace velm { namespace graphics {

namespace {

// Null until SetSurfaceRestoreHook runs; while it is null, GetDirectDrawSurface returns null for
// an unloaded load-on-demand surface.
SurfaceRestoreHook g_restoreHook = nullptr;

std::wstring ResultName(HRESULT hr) {
#ifdef VELM_HAVE_DX_NAMES
    return GetDirectXResultName(hr);
#else
    // 16 characters hold the eight hex digits and the terminator.
    wchar_t buf[16];
    swprintf(buf, 16, L"%08lx", (unsigned long)hr);
    return buf;
#endif
}

// Per-channel tables for the 16-bit formats, one per format, built once.
struct Tables16 {
    // Indexed as [format][8-bit channel value], with format 0..2 matching PF_R5G6B5..PF_A4R4G4B4.
    // Each entry holds that channel's bits already shifted into place, so a pixel is the OR of
    // four lookups. For R5G6B5, red 0xFF gives 0xF800, green 0xFF gives 0x07E0 and blue 0xFF gives
    // 0x001F.
    uint16_t r[3][256], g[3][256], b[3][256], a[3][256];
    Tables16() {
        for (int v = 0; v < 256; ++v) {
            r[0][v] = uint16_t((v & 0xF8) << 8);
            g[0][v] = uint16_t((v & 0xFC) << 3);
            b[0][v] = uint16_t(v >> 3);
            a[0][v] = 0;
            // One alpha bit: any nonzero alpha sets it, so alpha 1 comes out fully opaque.
            a[1][v] = v ? 0x8000 : 0;
            r[1][v] = uint16_t((v & 0xF8) << 7);
            g[1][v] = uint16_t((v & 0xF8) << 2);
            b[1][v] = uint16_t(v >> 3);
            a[2][v] = uint16_t((v & 0xF0) << 8);
            r[2][v] = uint16_t((v & 0xF0) << 4);
            g[2][v] = uint16_t(v & 0xF0);
            b[2][v] = uint16_t(v >> 4);
        }
    }
};

const Tables16& GetTables() {
    static const Tables16 tables;  // thread-safe first use
    return tables;
}

// Shifts each channel back up to 8 bits with zero low bits, so a 5-bit red of 0x1F becomes 0xF8,
// not 0xFF. The default case handles A4R4G4B4 and any other value.
uint32_t Expand16(int format, uint16_t p) {
    uint32_t a, r, g, b;
    switch (format) {
    case CSurface::PF_R5G6B5:
        a = 255;
        r = uint32_t(p >> 11) << 3;
        g = uint32_t((p >> 5) & 0x3F) << 2;
        b = uint32_t(p & 0x1F) << 3;
        break;
    case CSurface::PF_A1R5G5B5:
        a = (p & 0x8000) ? 255 : 0;
        r = uint32_t((p >> 10) & 0x1F) << 3;
        g = uint32_t((p >> 5) & 0x1F) << 3;
        b = uint32_t(p & 0x1F) << 3;
        break;
    default:
        a = uint32_t((p >> 12) & 0xF) << 4;
        r = uint32_t((p >> 8) & 0xF) << 4;
        g = uint32_t((p >> 4) & 0xF) << 4;
        b = uint32_t(p & 0xF) << 4;
        break;
    }
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// Relies on the three 16-bit formats being numbered 0..2.
bool Is16(int format) { return format >= CSurface::PF_R5G6B5 && format <= CSurface::PF_A4R4G4B4; }
bool Is32(int format) { return format == CSurface::PF_A8R8G8B8 || format == CSurface::PF_X8R8G8B8; }

// Mip levels live in a scratch area of the thread that builds them, sized for the surface at
// hand: two threads may build at once, and no surface size can outgrow it.
struct MipScratch {
    std::vector<uint32_t> pixels;
    struct Level {
        size_t offset;
        int width, height;
    };
    std::vector<Level> levels;
};

MipScratch& Scratch() {
    // Keeps its capacity between builds; the levels stay valid only until the same thread builds
    // again, which is why CommitBits reads them right after building.
    static thread_local MipScratch scratch;
    return scratch;
}

} // namespace

void SetSurfaceRestoreHook(SurfaceRestoreHook hook) { g_restoreHook = hook; }

class CSurfaceMips {
public:
    static void Build(const CSurface& s) {
        MipScratch& m = Scratch();
        m.levels.clear();
        // Levels are cleared first, so a surface with no buffer or no mip levels leaves nothing
        // for CommitBits to write.
        if (!s.m_buffer || s.m_mipLevels <= 0) return;
        size_t total = 0;
        int w = s.m_width, h = s.m_height;
        for (int k = 1; k <= s.m_mipLevels; ++k) {
            w /= 2;
            h /= 2;
            // Each level halves both sides and drops an odd last row or column. For a 5x3 surface,
            // level one is 2x1, and level two would be 1x0, so the build stops after one level.
            if (w <= 0 || h <= 0) break;
            m.levels.push_back({total, w, h});
            total += size_t(w) * h;
        }
        // Only ever grows.
        if (m.pixels.size() < total) m.pixels.resize(total);
        const uint32_t* src = s.m_buffer;
        int srcWidth = s.m_width;
        for (const auto& level : m.levels) {
            uint32_t* dst = m.pixels.data() + level.offset;
            for (int y = 0; y < level.height; ++y) {
                // Rows 2y and 2y+1 of the level before, which exist because the level's height is
                // half of that one's, rounded down.
                const uint32_t* r0 = src + size_t(2 * y) * srcWidth;
                const uint32_t* r1 = r0 + srcWidth;
                for (int x = 0; x < level.width; ++x) {
                    uint32_t p[4] = {r0[2 * x], r0[2 * x + 1], r1[2 * x], r1[2 * x + 1]};
                    uint32_t out = 0;
                    for (int shift = 0; shift < 32; shift += 8) {
                        uint32_t sum = 0;
                        for (uint32_t v : p) sum += (v >> shift) & 0xFF;
                        // Four bytes sum to at most 1020, and shifting right by two keeps the
                        // average under 256, so it never spills into the next channel.
                        out |= (sum >> 2) << shift;
                    }
                    dst[size_t(y) * level.width + x] = out;
                }
            }
            src = dst;
            srcWidth = level.width;
        }
    }
};

CSurface::CSurface(int width, int height, int format, int flags)
    : m_format(format), m_width(width), m_height(height), m_flags(flags) {}

CSurface::~CSurface() { Release(); }

void CSurface::SetSize(int width, int height) {
    // The buffer holds exactly width x height pixels, so it cannot survive a change of size.
    if (width != m_width || height != m_height) DropBuffer();  // the buffer must match the size
    m_width = width;
    m_height = height;
}

void CSurface::CreateBuffer() {
    DropBuffer();
    // A zero or negative size leaves the surface with no buffer.
    if (m_width <= 0 || m_height <= 0) return;
    m_buffer = AllocatePixels(size_t(m_width) * size_t(m_height), true);
}

void CSurface::AdoptBuffer(uint32_t* pixels) {
    DropBuffer();
    m_buffer = pixels;
}

void CSurface::DropBuffer() {
    ReleasePixels(m_buffer, m_width > 0 && m_height > 0 ? size_t(m_width) * size_t(m_height) : 0);
    m_buffer = nullptr;
}

void CSurface::ReleaseDirectDrawSurface() {
    if (m_surface) m_surface->Release();
    m_surface = nullptr;
}

void CSurface::SetDirectDrawSurface(IDirectDrawSurface7* surface) {
    if (m_surface && m_surface != surface) m_surface->Release();
    m_surface = surface;
}

void CSurface::Release() {
    ReleaseDirectDrawSurface();
    DropBuffer();
}

// Keeps the buffer; the flags make the next GetDirectDrawSurface restore the surface through the
// hook.
void CSurface::Unload() {
    ReleaseDirectDrawSurface();
    m_flags |= FlagLoadOnDemand | FlagNotLoaded;
}

IDirectDrawSurface7* CSurface::GetDirectDrawSurface() const {
    if (!m_surface && (m_flags & FlagLoadOnDemand) && g_restoreHook) {
        CSurface* self = const_cast<CSurface*>(this);
        g_restoreHook(*self);
        self->m_flags &= ~FlagNotLoaded;
    }
    return m_surface;
}

void CSurface::BuildMipmaps() { CSurfaceMips::Build(*this); }

void CSurface::CommitBits() {
    // Can restore a load-on-demand surface before writing to it.
    if (!GetDirectDrawSurface() || !m_buffer) return;
    if (m_mipLevels <= 0) {
        WriteSurfaceBits(m_surface, m_format, m_buffer, m_width, m_height, m_width * 4);
        return;
    }
    // The mips come from the full-size buffer and are read from scratch while the chain is walked
    // below.
    BuildMipmaps();
    WriteSurfaceBits(m_surface, m_format, m_buffer, m_width, m_height, m_width * 4);
    const MipScratch& m = Scratch();
    IDirectDrawSurface7* level = m_surface;
    // The loop releases the current level on every pass, the base included, so the base gets an
    // extra reference first. Each level from GetAttachedSurface is released on the next pass or at
    // the break.
    level->AddRef();
    DDSCAPS2 caps;
    std::memset(&caps, 0, sizeof caps);
    caps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP;
    for (size_t k = 0;; ++k) {
        IDirectDrawSurface7* next = nullptr;
        HRESULT hr = level->GetAttachedSurface(&caps, &next);
        level->Release();
        if (FAILED(hr) || !next) {
            // DDERR_NOTFOUND is the normal end of the chain; any other failure is logged as a
            // warning.
            if (hr != DDERR_NOTFOUND) core::GetGraphicsLog().LogString(core::CLogClient::Warning, ResultName(hr));
            break;
        }
        level = next;
        // Attached levels beyond those built are walked but left unwritten.
        if (k < m.levels.size()) {
            const auto& l = m.levels[k];
            WriteSurfaceBits(level, m_format, m.pixels.data() + l.offset, l.width, l.height, l.width * 4);
        }
    }
}

void CSurface::LoadBuffer() {
    if (!GetDirectDrawSurface() || !m_buffer) return;
    DDSURFACEDESC2 desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    // If the lock fails, the buffer keeps its earlier contents.
    if (FAILED(m_surface->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr))) return;
    // Only the overlap of the surface and the buffer is read.
    const int w = int(desc.dwWidth) < m_width ? int(desc.dwWidth) : m_width;
    const int h = int(desc.dwHeight) < m_height ? int(desc.dwHeight) : m_height;
    const unsigned char* bits = static_cast<const unsigned char*>(desc.lpSurface);
    for (int y = 0; y < h; ++y) {
        const unsigned char* row = bits + size_t(y) * desc.lPitch;
        uint32_t* dst = m_buffer + size_t(y) * m_width;
        if (Is16(m_format)) {
            const uint16_t* src = reinterpret_cast<const uint16_t*>(row);
            for (int x = 0; x < w; ++x) dst[x] = Expand16(m_format, src[x]);
        } else {
            // 32-bit formats are copied as stored, including whatever is in X8R8G8B8's unused
            // byte.
            std::memcpy(dst, row, size_t(w) * 4);
        }
    }
    m_surface->Unlock(nullptr);
}

bool WriteSurfaceBits(IDirectDrawSurface7* surface, int format, const uint32_t* pixels, int width, int height,
                      int pitchBytes) {
    // Unknown formats are refused before anything is locked.
    if (!surface || !pixels || (!Is16(format) && !Is32(format))) return false;
    DDSURFACEDESC2 desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    if (FAILED(surface->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr))) return false;
    const int w = int(desc.dwWidth) < width ? int(desc.dwWidth) : width;
    const int h = int(desc.dwHeight) < height ? int(desc.dwHeight) : height;
    unsigned char* bits = static_cast<unsigned char*>(desc.lpSurface);
    const unsigned char* src = reinterpret_cast<const unsigned char*>(pixels);
    if (Is32(format)) {
        // One memcpy is enough only when the surface rows, the source rows and the width all match
        // exactly; otherwise rows are copied one by one with their own pitches.
        if (w == width && desc.lPitch == width * 4 && pitchBytes == width * 4) {
            std::memcpy(bits, src, size_t(w) * h * 4);
        } else {
            for (int y = 0; y < h; ++y)
                std::memcpy(bits + size_t(y) * desc.lPitch, src + size_t(y) * pitchBytes, size_t(w) * 4);
        }
    } else {
        const Tables16& t = GetTables();
        // The format serves directly as the table index, which holds because the 16-bit formats
        // are 0..2.
        const uint16_t *tr = t.r[format], *tg = t.g[format], *tb = t.b[format], *ta = t.a[format];
        for (int y = 0; y < h; ++y) {
            const uint32_t* s = reinterpret_cast<const uint32_t*>(src + size_t(y) * pitchBytes);
            uint16_t* d = reinterpret_cast<uint16_t*>(bits + size_t(y) * desc.lPitch);
            for (int x = 0; x < w; ++x) {
                uint32_t p = s[x];
                d[x] = uint16_t(ta[p >> 24] | tr[(p >> 16) & 0xFF] | tg[(p >> 8) & 0xFF] | tb[p & 0xFF]);
            }
        }
    }
    surface->Unlock(nullptr);
    // Counted once the pixels are in: a frame that read the count before them is drawn again.
    CRenderer::CountTextureWrite();
    return true;
}

CSurfaceBufferHold::CSurfaceBufferHold(const CSurface* surface) : m_surface(const_cast<CSurface*>(surface)) {
    // A buffer that already exists is used as it is and outlives the hold; only a buffer made here
    // is dropped again.
    if (m_surface && !m_surface->HasBuffer()) {
        m_surface->CreateBuffer();
        m_surface->LoadBuffer();
        m_made = true;
    }
}

CSurfaceBufferHold::~CSurfaceBufferHold() {
    if (m_made) m_surface->DropBuffer();
}

}} // namespace velm::graphics
