/*
 * The particle object wraps a particle system loaded from a template in the settings group
 * "Particles". It records the template's emitter size and emission rate when the template is
 * loaded. A contour then becomes scale factors relative to that template, applied according to the
 * fix-emitter and scale-particles modes. With a fixed emitter, position and angle are handed to
 * the system itself. With a free emitter, they are applied as a draw matrix.
 */
#include "misc/anim/particle_object.h"

#include <algorithm>
#include <cmath>

#include "core/settings.h"
#include "misc/anim/clip_file.h"
#include "misc/utils.h"
#include "misc/xml_writer.h"

namespace velm { namespace misc { namespace anim {

CParticleObject::CParticleObject(const char* particleId) : m_system(AttachClipTimer(nullptr)) {
    SetFixEmitter(true);
    SetParticle(particleId);
}

CParticleObject::CParticleObject(const CParticleObject& o)
    : CClipObject(o), m_system(o.m_system), m_particleId(o.m_particleId), m_angle(o.m_angle), m_color(o.m_color),
      m_fixEmitter(o.m_fixEmitter), m_advanceTime(o.m_advanceTime), m_scaleX(o.m_scaleX), m_scaleY(o.m_scaleY),
      m_scaleParticles(o.m_scaleParticles), m_templateWidth(o.m_templateWidth),
      m_templateHeight(o.m_templateHeight), m_templateRate(o.m_templateRate), m_flipFlags(o.m_flipFlags),
      m_position(o.m_position) {}

void CParticleObject::Simulate() {
    // The advance time is clamped before simulating ahead: a negative value simulates nothing, and
    // a value above kMaxAdvanceTime is cut to kMaxAdvanceTime.
    const int ahead = std::min(std::max(m_advanceTime, 0), int(kMaxAdvanceTime));
    m_system.Simulate(float(ahead), 20.0f);
}

void CParticleObject::SetParticle(const char* id) {
    const std::string text = id ? id : "";
    m_system.Reset();
    const core::CSettingsGroup* settings = GetClipSettings();
    const core::CSettingsGroup* found = nullptr;
    if (settings) {
        if (const core::CSettingsGroup* particles = settings->GetChildRef(L"Particles", true))
            found = particles->GetChildByAttributeRef(L"particle", L"id", AnsiToWide(text), true);
    }
    // A missing settings root, group or template loads the empty group instead. The requested id
    // is still kept either way.
    m_system.Load(found ? *found : core::CSettingsGroup::GetEmpty());
    m_particleId = text;
    Simulate();
    // The template values are read after loading and pre-simulating. SetPoly scales against these
    // values later.
    const Vector<float> size = m_system.GetEmitterSize();
    m_templateWidth = size.X;
    m_templateHeight = size.Y;
    m_templateRate = m_system.GetEmission();
}

void CParticleObject::SetRawPos(const Vector<float>& pos) {
    m_position = pos;
    // Only a fixed emitter follows the position. A free emitter stays where it is, and m_position
    // is applied through the draw matrix instead.
    if (m_fixEmitter) m_system.MoveEmitter(pos.X, pos.Y);
}

void CParticleObject::SetAngle(float angle) {
    m_angle = angle;
    // A fixed emitter rotates the system itself. Otherwise the shift is zero and GetDrawMatrix
    // applies the angle.
    m_system.SetAngleShift(m_fixEmitter ? angle : 0.0f);
}

void CParticleObject::SetFixEmitter(bool fix) {
    m_fixEmitter = fix;
    // Position, angle and contour are each routed differently per mode, so all three are
    // re-applied after the mode changes.
    SetRawPos(GetPos());
    m_system.DropOldPos();  // the next move is a jump, not a motion
    SetAngle(GetAngle());
    SetPoly(GetPoly());
}

void CParticleObject::SetScaleParticles(bool scale) {
    m_scaleParticles = scale;
    SetPoly(GetPoly());
}

// The floor of 50 keeps an emitter of zero size from dividing by zero. A 0-by-0 template is scaled
// as if it were 50 by 50.
float CParticleObject::TemplateWidth() const { return std::max(m_templateWidth, 50.0f); }
float CParticleObject::TemplateHeight() const { return std::max(m_templateHeight, 50.0f); }

void CParticleObject::SetPoly(const velm::misc::Poly<4>& poly) {
    // For example, a contour 100 wide over a 200-wide template gives m_scaleX = 0.5.
    m_scaleX = std::fabs(poly.Points[2].X - poly.Points[0].X) / TemplateWidth();
    m_scaleY = std::fabs(poly.Points[2].Y - poly.Points[0].Y) / TemplateHeight();
    // When particles are not scaled, the emission follows the area, so a 2-by-2 scale gives four
    // times the template rate. A fixed emitter with scaled particles scales the newborn particles
    // instead. A free emitter with scaled particles keeps the template's values and gets its scale
    // from the draw matrix.
    if (!m_scaleParticles) {
        m_system.SetEmission(m_templateRate * m_scaleX * m_scaleY);
        m_system.SetBirthScale(1, 1);
    } else if (m_fixEmitter) {
        m_system.SetBirthScale(m_scaleX, m_scaleY);
    } else {
        m_system.SetEmission(m_templateRate);
        m_system.SetEmitterSize(m_templateWidth, m_templateHeight);
        m_system.SetBirthScale(1, 1);
    }
    // This runs for the first two cases only; the free, scaled case keeps the template emitter
    // size set just above.
    if (m_fixEmitter || !m_scaleParticles)
        m_system.SetEmitterSize(m_scaleX * m_templateWidth, m_scaleY * m_templateHeight);
}

velm::misc::Poly<4> CParticleObject::GetPoly() const {
    // The contour is rebuilt from the scale factors, always centred and unrotated.
    const float w = m_scaleX * TemplateWidth(), h = m_scaleY * TemplateHeight();
    return Poly4FromPoints(Vector<float>(-w / 2, -h / 2), Vector<float>(w / 2, -h / 2), Vector<float>(w / 2, h / 2),
                           Vector<float>(-w / 2, h / 2));
}

void CParticleObject::ResetPoly() {
    // Scale 1 gives the template size, floored at 50.
    m_scaleX = m_scaleY = 1;
    SetPoly(GetPoly());
}

void CParticleObject::SetAdditiveBlend(bool additive) {
    const int flags = m_system.GetFlags();
    // Only the additive bit changes; the other flags are kept.
    m_system.SetFlags(additive ? flags | graphics::CParticleSystem::IsAdditive
                               : flags & ~int(graphics::CParticleSystem::IsAdditive));
}

bool CParticleObject::IsAdditiveBlend() const {
    return (m_system.GetFlags() & graphics::CParticleSystem::IsAdditive) != 0;
}

void CParticleObject::Reload() { m_system.SetTexture(m_system.GetTextureId().GetString()); }

void CParticleObject::Play() {
    // Restarting from a stop clears the live particles and pre-simulates again. In any other state
    // the particles are kept.
    if (m_animationState == AnimationStateStoped) {
        m_system.Reset();
        Simulate();
    }
    CClipObject::Play();
}

bool CParticleObject::GetDrawMatrix(Matrix<float>& out) const {
    // A fixed emitter with no flips is already placed by the system, so no matrix is needed.
    if (m_fixEmitter && !(m_flipFlags & (FlipHorizontal | FlipVertical))) return false;
    const Vector<float> e = m_system.GetPosition();
    const float fx = (m_flipFlags & FlipHorizontal) ? -1.0f : 1.0f;
    const float fy = (m_flipFlags & FlipVertical) ? -1.0f : 1.0f;
    // The emitter is taken to the origin, rotated and scaled or mirrored there, and then placed at
    // the object's position.
    Matrix<float> m = MatrixTranslation(-e.X, -e.Y);
    if (!m_fixEmitter) {
        m *= MatrixRotation(m_angle);
        if (m_scaleParticles) m *= MatrixScale(fx * m_scaleX, fy * m_scaleY);
    } else {
        // A fixed emitter is already moved and rotated, so only the flips mirror it about its own
        // position.
        m *= MatrixScale(fx, fy);
    }
    m *= MatrixTranslation(m_position.X, m_position.Y);
    out = m;
    return true;
}

void CParticleObject::Draw(graphics::CRenderer* renderer) const {
    if (!IsVisible() || !renderer) return;
    renderer->PushState();
    graphics::CRenderStateGuard guard(renderer);
    // The object's colour tints whatever colour the renderer already has.
    renderer->SetColor(renderer->GetColor() * m_color);
    Matrix<float> m;
    if (GetDrawMatrix(m)) renderer->ApplyMatrix(m);
    // Render is non-const, so the system is cast for this const draw.
    const_cast<graphics::CParticleSystem&>(m_system).Render(renderer);
}

void CParticleObject::Load(const core::CSettingsGroup& element, const LoadPathHelper& paths) {
    const std::string id = GetNarrowValue(element, L"p_id");
    // "adv_time" is read before SetParticle because SetParticle simulates ahead by that time.
    element.ReadInt(L"adv_time", m_advanceTime);
    SetParticle(id.c_str());
    SetFixEmitter(element.GetValue(L"fix_emit") == L"true");
    // scale is assigned directly, and the SetPoly call below then applies it once with the final
    // fix-emitter mode.
    m_scaleParticles = element.GetValue(L"scale") == L"true";
    SetPoly(GetPoly());
    LoadCommon(element, paths);
}

void CParticleObject::SaveAttributes(CXmlElement& element) const {
    CClipObject::SaveAttributes(element);
    // The id asked for, which is the template's own when it exists; kept also when it does not.
    WriteText(element, "p_id", m_particleId);
    // These three attributes are the ones Load reads back with the common attributes.
    element.Attr("fix_emit", ValueToString(m_fixEmitter));
    element.Attr("adv_time", ValueToString(m_advanceTime));
    element.Attr("scale", ValueToString(m_scaleParticles));
}

}}} // namespace velm::misc::anim
