// Stand-ins for services the frame drives; see core/frame_standins.h.
#include "core/frame_standins.h"

#include <cstdio>

#include "core/application.h"

namespace velm { namespace standin {

// With no OnLoadResource handler set, the element is silently dropped.
void CResourceManager::LoadResource(const core::CSettingsGroup& element) {
    if (OnLoadResource) OnLoadResource(element);
}

CRenderer::CRenderer(core::CApplication*) {}

// The mode is stored and the letterbox recomputed before the result, so a failing init
// (m_failInit) still leaves the new size and depth in place.
bool CRenderer::InitWindow(bool fullscreen, bool bpp32, unsigned width, unsigned height) {
    m_fullscreen = fullscreen;
    m_bpp32 = bpp32;
    m_width = width;
    m_height = height;
    UpdateLetterbox();
    return !m_failInit;
}

void CRenderer::SetSourceResolution(int width, int height) {
    m_source = misc::Vector<int>(width, height);
    UpdateLetterbox();
}

// Fits the source into the screen keeping its aspect ratio. For example, a 640x480 source (1.333)
// on 1280x720 (1.778) is wider, so w = 960, offset X = 160 and scale 1.5 both ways. A non-positive
// source or an unset screen size keeps scale 1 and no offset.
void CRenderer::UpdateLetterbox() {
    m_scale = misc::Vector<float>(1.0f, 1.0f);
    m_offset = misc::Vector<float>();
    if (m_source.X <= 0 || m_source.Y <= 0 || m_width == 0 || m_height == 0) return;
    float sourceAspect = (float)m_source.X / (float)m_source.Y;
    float aspect = (float)m_width / (float)m_height;
    if (aspect > sourceAspect) {
        int w = (int)((float)m_height * sourceAspect);
        m_offset.X = (float)(((int)m_width - w) / 2);
        m_scale = misc::Vector<float>((float)w / (float)m_source.X, (float)m_height / (float)m_source.Y);
    } else {
        // Screen narrower or of equal aspect: full width with bars above and below; an equal
        // aspect gives h = height and offset 0.
        int h = (int)((float)m_width / sourceAspect);
        m_offset.Y = (float)(((int)m_height - h) / 2);
        m_scale = misc::Vector<float>((float)m_width / (float)m_source.X, (float)h / (float)m_source.Y);
    }
}

// Inset by the offset on both sides; in the example above this gives (160, 0, 960, 720).
misc::Rect<float> CRenderer::GetActiveRect() const {
    return misc::Rect<float>(m_offset.X, m_offset.Y, (float)m_width - 2 * m_offset.X,
                             (float)m_height - 2 * m_offset.Y);
}

// Only the shape is recorded, so tests can inspect it; the color is ignored.
void CRenderer::RenderFilledPoly4(const misc::Poly<4>& poly, const graphics::Color&) {
    m_filledPolys.push_back(poly);
}

// Same deferred switch as SetMainWindow expects: the pending window becomes the main window only
// here.
void CWindowManager::Update() {
    if (m_pending) {
        m_main = m_pending;
        m_pending.reset();
    }
}

void CWindowManager::WindowProc(HWND, UINT message, WPARAM, LPARAM) {
    if (OnMessage) OnMessage(message);
}

// Created on the first call and shared by every caller afterwards.
CCursor& CCursor::Instance() {
    static CCursor cursor;
    return cursor;
}

void RegisterStandardWidgets() {}


}} // namespace velm::standin
