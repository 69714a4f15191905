#pragma once
// A particle effect made of several emitters that start, move and end together
// (hint sparkles, cursor trail, flying particles), described by an `effect`
// element of the `Effects` group whose `particle` children name emitters of the
// `Particles` group.
#include <memory>
#include <vector>

#include "core/settings.h"
#include "graphics/particle_system.h"
#include "misc/ref_counted.h"

namespace velm { namespace core { class CTimeManager; } }
namespace velm { namespace graphics { class CRenderer; } }

namespace kesta {

class CCompositeParticleSystem : public velm::misc::CRefCountedObj {
public:
    // Timers come from the game's time manager unless one is given (tests).
    explicit CCompositeParticleSystem(velm::core::CTimeManager* timeManager = nullptr);
    ~CCompositeParticleSystem() override;

    void Load(const velm::core::CSettingsGroup& effect);
    // Every emitter starts its life again from time 0 on a new timer.
    void Start();
    // True when every emitter is dead and has no live particle.
    bool Update();
    void Draw(velm::graphics::CRenderer* renderer);

    void SetPosition(float x, float y);
    void SetScale(float scale);
    void SetStopEmitAll(bool stop);
    void SetStopEmitMoving(bool stop);

    bool IsAllFinished() const { return m_allFinished; }
    float GetX() const { return m_position[0]; }
    float GetY() const { return m_position[1]; }
    float GetScale() const { return m_scale; }
    size_t GetEmitterCount() const { return m_emitters.size(); }
    velm::graphics::CParticleSystem& GetEmitter(size_t index) { return *m_emitters[index].system; }
    bool IsEmitterStatic(size_t index) const { return m_emitters[index].isStatic; }

private:
    // Emitters own their timers, so each is held by pointer and never copied.
    struct Emitter {
        std::unique_ptr<velm::graphics::CParticleSystem> system;
        bool isStatic = false;
        bool active = false;
        float baseSizes[5] = {0, 0, 0, 0, 0};
    };
    velm::core::CTimer* NewTimer();

    velm::core::CTimeManager* m_timeManager;
    bool m_allFinished = false;
    float m_position[2] = {0, 0};
    std::vector<Emitter> m_emitters;
    float m_scale = 1.0f;
    bool m_stopAll = false;
    bool m_stopMoving = false;
};

typedef boost::intrusive_ptr<CCompositeParticleSystem> CCompositeParticleSystemPtr;

// The `effect` element of `Effects` with that id (searched depth first); the
// shared empty group when there is none.
const velm::core::CSettingsGroup& FindEffectDescription(const std::wstring& id);

} // namespace kesta
