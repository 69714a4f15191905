#pragma once
// Carries one particle effect along a curved path (a swing to one side in the
// first half of the flight, to another in the second) and removes itself once
// the effect has burnt out. The widget stays at the start point; its emitters move.
#include <memory>
#include <string>

#include "game/composite_particles.h"
#include "gui/widget.h"

namespace velm { namespace core { class CTimer; class CTimeManager; } }

namespace kesta {

class CParticleMoveWidget : public velm::gui::CWidget {
public:
    // What the joining of groups reads once from Constants/union.
    struct Flight {
        std::wstring effectId;  // "effect"
        float time = 0;         // "time", ms
        float timeShift = 0;    // "time_shift", ms before the flight starts
        static Flight FromConstants();
    };

    // Flies by D + S1 + S2 (s1 reached at half time, s2 added in the second half).
    CParticleMoveWidget(const velm::misc::Vector<float>& d, const velm::misc::Vector<float>& s1,
                        const velm::misc::Vector<float>& s2, const Flight& flight = Flight::FromConstants(),
                        velm::core::CTimeManager* timeManager = nullptr);
    ~CParticleMoveWidget() override;

    void DoDraw(velm::graphics::CRenderer& renderer) override;
    void DoUpdate() override;

    // The path point at progress t (0 .. 1), relative to the widget's origin.
    static velm::misc::Vector<float> PathPoint(float t, const velm::misc::Vector<float>& d,
                                               const velm::misc::Vector<float>& s1, const velm::misc::Vector<float>& s2);
    CCompositeParticleSystem* GetParticleSystem() const { return m_ParticleSystem.get(); }

private:
    velm::misc::Vector<float> m_FirstSwing;
    velm::misc::Vector<float> m_SecondSwing;
    velm::misc::Vector<float> m_Displacement;
    CCompositeParticleSystemPtr m_ParticleSystem;
    velm::core::CTimeManager* m_timeManager;
    velm::core::CTimer* m_Timer = nullptr;
    float m_FlightTime = 0;
};

} // namespace kesta
