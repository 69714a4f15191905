/*
 * The nested-clip object keeps its contour only as the inner clip's width and height, and reads it
 * back as a rectangle centred on the origin. Loading sets the clip from "clip_id" before the
 * common attributes. Saving writes "clip_id" ahead of the common attributes.
 */
#include "misc/anim/clip_view_object.h"

#include <cmath>

#include "core/settings.h"
#include "misc/anim/clip_file.h"
#include "misc/xml_writer.h"

namespace velm { namespace misc { namespace anim {

namespace {
// Axis-aligned w-by-h rectangle centred on the origin, starting at corner (-w/2, -h/2) and going
// round through (w/2, -h/2).
Poly<4> Centred(float w, float h) {
    return Poly4FromPoints(Vector<float>(-w / 2, -h / 2), Vector<float>(w / 2, -h / 2), Vector<float>(w / 2, h / 2),
                           Vector<float>(-w / 2, h / 2));
}
} // namespace

CClipViewObject::CClipViewObject() {}

CClipViewObject::CClipViewObject(const std::string& clipId) { SetClip(clipId); }

CClipViewObject::CClipViewObject(const CClipViewObject& o) : CClipObject(o), m_clipId(o.m_clipId), m_clip(o.m_clip) {}

void CClipViewObject::SetClip(const std::string& clipId) {
    m_clipId = clipId;
    m_clip.Load(clipId, true);
}

void CClipViewObject::SetPoly(const velm::misc::Poly<4>& poly) {
    // Only the span between points 0 and 2 is kept, so any rotation or skew in the given poly is
    // lost. For example, points (-20,-10) and (20,10) give a size of 40 by 20.
    m_clip.SetSize(Vector<float>(std::fabs(poly.Points[2].X - poly.Points[0].X),
                                 std::fabs(poly.Points[2].Y - poly.Points[0].Y)));
}

velm::misc::Poly<4> CClipViewObject::GetPoly() const { return Centred(m_clip.GetSize().X, m_clip.GetSize().Y); }

void CClipViewObject::ResetPoly() {
    // The clip's view size is its natural size, so a reset contour matches it exactly.
    const Vector<float> view = m_clip.GetViewSize();
    SetPoly(Centred(view.X, view.Y));
}

void CClipViewObject::Draw(graphics::CRenderer* renderer) const {
    if (IsVisible()) m_clip.Draw(renderer);
}

void CClipViewObject::Load(const core::CSettingsGroup& element, const LoadPathHelper& paths) {
    // The clip is loaded first, so the common attributes read next are applied to the new clip.
    SetClip(GetNarrowValue(element, L"clip_id"));
    LoadCommon(element, paths);
}

void CClipViewObject::SaveAttributes(CXmlElement& element) const {
    WriteText(element, "clip_id", m_clipId);
    CClipObject::SaveAttributes(element);
}

}}} // namespace velm::misc::anim
