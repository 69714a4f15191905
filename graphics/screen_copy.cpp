#include "graphics/screen_copy.h"

#include <cstring>

#include "graphics/render_batch.h"
#include "graphics/renderer.h"

namespace velm { namespace graphics {

CScreenCopy::CScreenCopy(CRenderer* renderer) : m_renderer(renderer) {}

CScreenCopy::~CScreenCopy() { Release(); }

void CScreenCopy::Release() {
    // A surface of a DirectDraw object that was let go went with it.
    if (m_surface && m_renderer && m_renderer->GetDirectDraw() == m_directDraw) m_surface->Release();
    m_surface = nullptr;
    m_backBuffer = nullptr;
    m_directDraw = nullptr;
    m_width = m_height = 0;
}

bool CScreenCopy::Prepare() {
    IDirectDrawSurface7* back = m_renderer ? m_renderer->GetBackBuffer() : nullptr;
    IDirectDraw7* directDraw = m_renderer ? m_renderer->GetDirectDraw() : nullptr;
    if (!back || !directDraw) {
        Release();
        return false;
    }
    DDSURFACEDESC2 desc;
    std::memset(&desc, 0, sizeof(desc));
    desc.dwSize = sizeof(desc);
    if (FAILED(back->GetSurfaceDesc(&desc))) return false;
    if (m_surface && back == m_backBuffer && directDraw == m_directDraw && desc.dwWidth == m_width &&
        desc.dwHeight == m_height) {
        if (m_surface->IsLost() == DD_OK) return true;
        Release();
        return false;
    }
    Release();
    DDSURFACEDESC2 want;
    std::memset(&want, 0, sizeof(want));
    want.dwSize = sizeof(want);
    want.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    want.dwWidth = desc.dwWidth;
    want.dwHeight = desc.dwHeight;
    want.ddpfPixelFormat = desc.ddpfPixelFormat;
    // In system memory: with a software rasteriser that is where the back buffer
    // lives too, and the copies measured quicker there than on a render target.
    want.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    if (FAILED(directDraw->CreateSurface(&want, &m_surface, nullptr))) {
        want.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
        if (FAILED(directDraw->CreateSurface(&want, &m_surface, nullptr))) {
            m_surface = nullptr;
            return false;
        }
    }
    m_backBuffer = back;
    m_directDraw = directDraw;
    m_width = desc.dwWidth;
    m_height = desc.dwHeight;
    return true;
}

bool CScreenCopy::Copy(IDirectDrawSurface7* target, IDirectDrawSurface7* source, const misc::Rect<int>& rect) {
    const misc::Rect<int> r = rect.GetIntersection(misc::Rect<int>(0, 0, int(m_width), int(m_height)));
    if (r.Width <= 0 || r.Height <= 0) return true;
    m_renderer->GetBatch().Flush();
    RECT area = {r.X, r.Y, r.X + r.Width, r.Y + r.Height};
    if (SUCCEEDED(target->Blt(&area, source, &area, DDBLT_WAIT, nullptr))) return true;
    Release();
    return false;
}

bool CScreenCopy::Store(const misc::Rect<int>& rect) {
    if (!Prepare()) return false;
    return Copy(m_surface, m_backBuffer, rect);
}

bool CScreenCopy::Restore(const misc::Rect<int>& rect) {
    if (!m_surface || !Prepare()) return false;
    return Copy(m_backBuffer, m_surface, rect);
}

}} // namespace velm::graphics
