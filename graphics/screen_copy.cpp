#include "graphics/screen_copy.h"

#include <cstring>

#include "graphics/render_batch.h"
#include "graphics/renderer.h"

namespace velm { namespace graphics {

CScreenCopy::CScreenCopy(CRenderer* renderer)
    : m_renderer(renderer), m_failedCopies(renderer ? renderer->GetBatch().GetFailedCopyCount() : 0) {}

CScreenCopy::~CScreenCopy() { Release(); }

void CScreenCopy::Release() {
    // The DirectDraw object is held as long as its surface: both are still there.
    if (m_surface) m_surface->Release();
    if (m_directDraw) m_directDraw->Release();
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
    // A copy that failed when its frame was sent left the kept pixels unknown.
    const unsigned failed = m_renderer->GetBatch().GetFailedCopyCount();
    if (failed != m_failedCopies) {
        m_failedCopies = failed;
        Release();
        return false;
    }
    // A device made anew may lie at the old one's addresses: its generation tells them apart.
    if (m_surface && back == m_backBuffer && directDraw == m_directDraw && desc.dwWidth == m_width &&
        desc.dwHeight == m_height && m_renderer->GetDeviceGeneration() == m_deviceGeneration) {
        if (m_surface->IsLost() == DD_OK) return true;
        Release();
        return false;
    }
    Release();
    m_surface = CRenderer::CreateSurfaceLike(directDraw, desc, true);
    if (!m_surface) return false;
    m_backBuffer = back;
    m_directDraw = directDraw;
    m_directDraw->AddRef();
    m_deviceGeneration = m_renderer->GetDeviceGeneration();
    m_width = desc.dwWidth;
    m_height = desc.dwHeight;
    return true;
}

bool CScreenCopy::Copy(IDirectDrawSurface7* target, IDirectDrawSurface7* source, const misc::Rect<int>& rect) {
    const misc::Rect<int> r = rect.GetIntersection(misc::Rect<int>(0, 0, int(m_width), int(m_height)));
    if (r.Width <= 0 || r.Height <= 0) return true;
    // In the frame's order: the drawing before it is in the pixels it takes.
    const RECT area = {r.X, r.Y, r.X + r.Width, r.Y + r.Height};
    m_renderer->GetBatch().AddCopy(target, source, area);
    return true;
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
