/*
 * Declares a clip object that owns a particle system by value and keeps the object-level state
 * beside it: position, angle, color, flip flags, scale and template figures. Most of the clip
 * interface's getters return these fields directly. The setters that reach into the system are
 * defined out of line. An object is duplicated only through the copy constructor, which Clone also
 * uses, because assignment is deleted.
 */
#pragma once
// A clip object that runs a particle system made from one of the application's
// particle templates, placed, turned, scaled and mirrored by the object's state.
#include <string>

#include "graphics/particle_system.h"
#include "misc/anim/clip_object.h"

namespace velm { namespace misc { namespace anim {

class CParticleObject : public CClipObject {
public:
    // Run-ahead is capped: past this a system only repeats itself.
    static constexpr int kMaxAdvanceTime = 60000;

    explicit CParticleObject(const char* particleId = "");
    CParticleObject(const CParticleObject& o);
    CParticleObject& operator=(const CParticleObject& o) = delete;

    static const char* GetClassType() { return "particle"; }

    void Draw(graphics::CRenderer* renderer) const override;
    // Each tick only advances the owned system; no object-level field changes here.
    void Update() override { m_system.Update(); }
    std::string GetResourceId() const override { return m_particleId; }
    Vector<float> GetPos() const override { return m_position; }
    void SetRawPos(const Vector<float>& pos) override;
    void SetPoly(const velm::misc::Poly<4>& poly) override;
    velm::misc::Poly<4> GetPoly() const override;
    void ResetPoly() override;
    void SetAngle(float angle) override;
    float GetAngle() const override { return m_angle; }
    void SetColor(const graphics::Color& color) override { m_color = color; }
    graphics::Color GetColor() const override { return m_color; }
    void SetAdditiveBlend(bool additive) override;
    bool IsAdditiveBlend() const override;
    int GetFlipFlags() const override { return m_flipFlags; }
    void SetFlipFlags(int flags) override { m_flipFlags = flags; }
    void Reload() override;
    void Load(const core::CSettingsGroup& element, const LoadPathHelper& paths) override;
    void SaveAttributes(CXmlElement& element) const override;
    const char* GetType() const override { return GetClassType(); }
    // The returned object comes from new, so the caller must delete it.
    CClipObject* Clone() const override { return new CParticleObject(*this); }
    void Play() override;

    const std::string& GetParticleId() const { return m_particleId; }
    void SetParticle(const char* id);
    // The value is stored as given; nothing in this setter compares it with kMaxAdvanceTime.
    void SetAdvanceTime(int ms) { m_advanceTime = ms; }
    int GetAdvanceTime() const { return m_advanceTime; }
    void SetFixEmitter(bool fix);
    bool IsFixEmitter() const { return m_fixEmitter; }
    void SetScaleParticles(bool scale);
    bool IsScaleParticles() const { return m_scaleParticles; }

    const graphics::CParticleSystem& GetSystem() const { return m_system; }
    // The mutable accessor lets callers change the system without going through this object's
    // setters.
    graphics::CParticleSystem& GetSystem() { return m_system; }
    // The drawing transform of the system (identity when it draws where it stands).
    bool GetDrawMatrix(Matrix<float>& out) const;

private:
    void Simulate();
    float TemplateWidth() const;
    float TemplateHeight() const;

    graphics::CParticleSystem m_system;
    std::string m_particleId;
    float m_angle = 0;
    graphics::Color m_color = graphics::Color(255, 255, 255, 255);
    bool m_fixEmitter = false;
    int m_advanceTime = 0;
    float m_scaleX = 1, m_scaleY = 1;
    bool m_scaleParticles = false;
    // All three stay zero until something assigns them.
    float m_templateWidth = 0, m_templateHeight = 0, m_templateRate = 0;
    int m_flipFlags = 0;
    // Returned unchanged by GetPos.
    Vector<float> m_position;
};

}}} // namespace velm::misc::anim
