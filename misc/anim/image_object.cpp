/*
 * The image object keeps its placement in a Location and builds its drawn quad lazily. Every
 * setter of position, contour, angle or flips marks the quad dirty, and GetDrawnQuad rebuilds it
 * once, from the location and the flip flags, before it is next used. Each object owns a frame
 * timer: copies clone it and the destructor destroys it. At draw time the timer's time selects the
 * animated texture's frame.
 */
#include "misc/anim/image_object.h"

#include <utility>

#include "graphics/resource_manager.h"
#include "core/settings.h"
#include "misc/anim/clip_file.h"
#include "misc/utils.h"
#include "misc/xml_writer.h"

namespace velm { namespace misc { namespace anim {

CImageObject::CImageObject(const char* imageId) : m_frameTimer(AttachClipTimer(nullptr)) {
    // SetImage must come before ResetPoly, because ResetPoly sizes the contour from the texture
    // and does nothing when there is none.
    SetImage(imageId);
    ResetPoly();
    SetAngle(0);
    m_dirty = true;
    SetPos(Vector<float>(0, 0));
}

CImageObject::CImageObject(const CImageObject& o)
    : CClipObject(o), m_texture(o.m_texture), m_imageId(o.m_imageId), m_location(o.m_location), m_color(o.m_color),
      m_frameTimer(o.m_frameTimer ? o.m_frameTimer->Clone(nullptr) : nullptr), m_additive(o.m_additive),
      m_flipFlags(o.m_flipFlags), m_quad(o.m_quad), m_dirty(o.m_dirty) {}

CImageObject::~CImageObject() {
    if (m_frameTimer) m_frameTimer->Destroy();
}

void CImageObject::SetImage(const char* id) {
    m_imageId = id ? id : "";
    core::CResourceManager* resources = GetClipResources();
    // If there is no resource manager or the lookup fails, m_texture stays null, and Draw then
    // draws nothing.
    m_texture = resources ? resources->GetTexture(AnsiToWide(m_imageId)) : nullptr;
}

void CImageObject::SetRawPos(const Vector<float>& pos) {
    m_location.Pos = pos;
    m_dirty = true;
}

void CImageObject::SetPoly(const velm::misc::Poly<4>& poly) {
    m_location.Contour = poly;
    m_dirty = true;
}

void CImageObject::ResetPoly() {
    if (!m_texture) return;
    const float w = float(m_texture->GetWidth()), h = float(m_texture->GetHeight());
    // For example, a 64-by-32 texture gives a contour from (-32,-16) to (32,16).
    SetPoly(Poly4FromPoints(Vector<float>(-w / 2, -h / 2), Vector<float>(w / 2, -h / 2), Vector<float>(w / 2, h / 2),
                            Vector<float>(-w / 2, h / 2)));
}

void CImageObject::SetAngle(float angle) {
    m_location.Angle = angle;
    m_dirty = true;
}

void CImageObject::SetFlipFlags(int flags) {
    m_flipFlags = flags;
    m_dirty = true;
}

// The id is copied first because SetImage assigns m_imageId from the pointer it is given. Passing
// m_imageId.c_str() directly would read the very string being overwritten.
void CImageObject::Reload() { SetImage(std::string(m_imageId).c_str()); }

const velm::misc::Poly<4>& CImageObject::GetDrawnQuad() const {
    if (m_dirty) {
        m_quad = m_location.GetPoly();
        // A vertical flip swaps the top and bottom corners and a horizontal flip swaps left and
        // right. With both flags set, points 0..3 end up as 2,3,0,1, which is a half turn.
        if (m_flipFlags & FlipVertical) {
            std::swap(m_quad.Points[0], m_quad.Points[3]);
            std::swap(m_quad.Points[1], m_quad.Points[2]);
        }
        if (m_flipFlags & FlipHorizontal) {
            std::swap(m_quad.Points[0], m_quad.Points[1]);
            std::swap(m_quad.Points[2], m_quad.Points[3]);
        }
        m_dirty = false;
        ++m_quadBuilds;
    }
    return m_quad;
}

void CImageObject::Draw(graphics::CRenderer* renderer) const {
    if (!IsVisible() || !m_texture || !renderer) return;
    const velm::misc::Poly<4>& quad = GetDrawnQuad();
    // Additive blending is set between PushState and PopState, so the renderer's previous blend
    // mode is restored after this draw.
    if (m_additive) {
        renderer->PushState();
        renderer->SetBlendMode(graphics::CRenderer::BlendAdditive);
    }
    // With no frame timer, time 0 is used. If the texture gives no frame for that time, nothing is
    // drawn.
    const float time = m_frameTimer ? m_frameTimer->GetTime() : 0.0f;
    if (const graphics::CTexture* frame = m_texture->GetTexture(time)) renderer->RenderTexturePoly4(frame, quad, m_color);
    if (m_additive) renderer->PopState();
}

void CImageObject::Load(const core::CSettingsGroup& element, const LoadPathHelper& paths) {
    SetImage(GetNarrowValue(element, L"i_id").c_str());
    LoadCommon(element, paths);
}

void CImageObject::SaveAttributes(CXmlElement& element) const {
    // The common attributes are written before "i_id", while Load reads "i_id" before the common
    // attributes.
    CClipObject::SaveAttributes(element);
    WriteText(element, "i_id", m_imageId);
}

}}} // namespace velm::misc::anim
