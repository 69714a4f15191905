/*
 * Moves one particle effect along a curved path over time. The constructor loads the effect named
 * in the Flight and attaches a timer that starts at minus the time shift. Each DoUpdate advances
 * the effect, turns the timer's time into progress t, clamped to 0..1, and places the emitters at
 * PathPoint(t). Once the effect's Update returns true, the system is released and the widget flags
 * itself dead, so drawing then stops.
 */
#include "game/particle_move_widget.h"

#include <algorithm>
#include <cmath>

#include "core/settings.h"
#include "core/timer.h"
#include "game/game_services.h"
#include "game/game_settings.h"
#include "graphics/renderer.h"

using velm::misc::Vector;

namespace kesta {

CParticleMoveWidget::Flight CParticleMoveWidget::Flight::FromConstants() {
    const velm::core::CSettingsGroup& settings = GetConstantsSettings().GetChild(L"union");
    Flight flight;
    flight.effectId = settings.GetValue(L"effect");
    settings.ReadFloat(L"time", flight.time);
    settings.ReadFloat(L"time_shift", flight.timeShift);
    return flight;
}

CParticleMoveWidget::CParticleMoveWidget(const Vector<float>& d, const Vector<float>& s1, const Vector<float>& s2,
                                         const Flight& flight, velm::core::CTimeManager* timeManager)
    : CWidget(L"", 0, 0),
      m_FirstSwing(s1),
      m_SecondSwing(s2),
      m_Displacement(d),
      m_ParticleSystem(new CCompositeParticleSystem(timeManager)),
      m_timeManager(timeManager ? timeManager : GetTimeManager()),
      m_FlightTime(flight.time) {
    // With no time manager there is no timer, and DoUpdate then keeps the effect at progress 0.
    if (m_timeManager) m_Timer = m_timeManager->AttachTimer(L"", nullptr);
    // Progress stays at 0 until the shift has passed.
    if (m_Timer) m_Timer->SetTime(-flight.timeShift);
    m_ParticleSystem->Load(FindEffectDescription(flight.effectId));
    m_ParticleSystem->Start();
}

CParticleMoveWidget::~CParticleMoveWidget() {
    // The timer belongs to the manager it was attached to, so it is handed back there.
    if (m_Timer && m_timeManager) m_timeManager->RemoveTimer(m_Timer);
    m_ParticleSystem.reset();
}

// Example at t = 0.25: the square root 0.5 gives 0.5·d, plus 4·0.0625·s1 = 0.25·s1. At t = 0.5,
// 4·0.25·s1 = s1 is reached and u = 0 adds nothing from s2. At t = 1 the point is d + s1 + s2.
Vector<float> CParticleMoveWidget::PathPoint(float t, const Vector<float>& d, const Vector<float>& s1,
                                             const Vector<float>& s2) {
    const float root = std::sqrt(t);
    Vector<float> p(root * d.X, root * d.Y);
    if (t <= 0.5f) {
        p.X += 4 * t * t * s1.X;
        p.Y += 4 * t * t * s1.Y;
    } else {
        p.X += s1.X;
        p.Y += s1.Y;
    }
    if (t >= 0.5f) {
        const float u = t - 0.5f;
        p.X += 4 * u * u * s2.X;
        p.Y += 4 * u * u * s2.Y;
    }
    return p;
}

void CParticleMoveWidget::DoUpdate() {
    CWidget::DoUpdate();
    if (!m_ParticleSystem) return;
    if (m_ParticleSystem->Update()) {
        m_ParticleSystem.reset();
        AddFlags(FlagDead);
        return;
    }
    float t = 1;
    // A zero flight time jumps straight to the end point. Timer time below zero, during the shift,
    // clamps to 0.
    if (m_FlightTime != 0) t = (m_Timer ? m_Timer->GetTime() : 0) / m_FlightTime;
    t = std::min(1.0f, std::max(0.0f, t));
    const Vector<float> p = PathPoint(t, m_Displacement, m_FirstSwing, m_SecondSwing);
    m_ParticleSystem->SetPosition(p.X, p.Y);
}

void CParticleMoveWidget::DoDraw(velm::graphics::CRenderer& renderer) {
    CWidget::DoDraw(renderer);
    if (m_ParticleSystem) m_ParticleSystem->Draw(&renderer);
}

} // namespace kesta
