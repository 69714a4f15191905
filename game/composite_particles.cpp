/*
 * Runs several particle emitters as one effect. Load makes one emitter per particle child, loads
 * each by id from the Particles library and keeps its base sizes. Static emitters sit at 0,0 and
 * are drawn translated by the effect position, while the others move with it. Position, scale and
 * stop flags are stored and reapplied after Load, so they may be set before or after it.
 */
#include "game/composite_particles.h"

#include "core/timer.h"
#include "game/game_services.h"
#include "game/game_settings.h"
#include "graphics/renderer.h"

using velm::core::CSettingsGroup;
using velm::graphics::CParticleSystem;

namespace kesta {

// Without any time manager, NewTimer yields null timers.
CCompositeParticleSystem::CCompositeParticleSystem(velm::core::CTimeManager* timeManager)
    : m_timeManager(timeManager ? timeManager : GetTimeManager()) {}

CCompositeParticleSystem::~CCompositeParticleSystem() {}

velm::core::CTimer* CCompositeParticleSystem::NewTimer() {
    return m_timeManager ? m_timeManager->AttachTimer(L"", nullptr) : nullptr;
}

// Emitters are sized to the number of particle children, and each gets a new system and timer
// before the children are loaded in document order.
void CCompositeParticleSystem::Load(const CSettingsGroup& effect) {
    const unsigned n = effect.EnumChildren(L"particle");
    m_emitters.resize(n);
    for (Emitter& e : m_emitters) {
        e.system.reset(new CParticleSystem(NewTimer()));
        e.isStatic = e.active = false;
        for (float& s : e.baseSizes) s = 0;
    }
    const CSettingsGroup& library = GetRootGroup(L"Particles");
    size_t next = 0;
    for (const CSettingsGroup* c = effect.GetFirstChildRef(); c && next < m_emitters.size(); c = c->GetNextSiblingRef()) {
        if (c->GetId() != L"particle") continue;
        Emitter& e = m_emitters[next++];
        e.system->Load(library.GetChildByAttribute(L"particle", L"id", c->GetValue(L"id"), false));
        const float* sizes = e.system->GetSizeParams();
        // Base sizes keep the library values so SetScale multiplies from them rather than
        // compounding: scale 2 then 3 gives three times the base, not six.
        for (int i = 0; i < 5; ++i) e.baseSizes[i] = sizes[i];
        // Only the exact value "true" makes an emitter static.
        e.isStatic = c->IsValue(L"static_draw") && c->GetValue(L"static_draw") == L"true";
        e.active = true;
        if (e.isStatic)
            e.system->MoveEmitter(0, 0);
        else
            e.system->MoveEmitter(m_position[0], m_position[1]);
    }
    SetScale(m_scale);
    SetStopEmitAll(m_stopAll);
    SetStopEmitMoving(m_stopMoving);
}

void CCompositeParticleSystem::Start() {
    for (Emitter& e : m_emitters) e.system->SetTimer(NewTimer());
}

bool CCompositeParticleSystem::Update() {
    bool finished = true;
    for (Emitter& e : m_emitters) {
        e.system->Update();
        // An emitter is finished only when dead with no live particles. With no emitters the
        // effect counts as finished at once.
        if (!e.system->IsDead() || e.system->GetLifeParticlesCount() != 0) finished = false;
    }
    m_allFinished = finished;
    return finished;
}

void CCompositeParticleSystem::Draw(velm::graphics::CRenderer* renderer) {
    if (!renderer) return;
    for (Emitter& e : m_emitters) {
        if (!e.active) continue;
        if (e.isStatic) {
            renderer->PushState();
            velm::graphics::CRenderStateGuard guard(renderer);
            renderer->ApplyMatrix(velm::misc::Matrix<float>(1, 0, 0, 0, 1, 0, m_position[0], m_position[1], 1));
            e.system->Render(renderer);
        } else {
            e.system->Render(renderer);
        }
    }
}

void CCompositeParticleSystem::SetPosition(float x, float y) {
    m_position[0] = x;
    m_position[1] = y;
    for (Emitter& e : m_emitters) {
        if (e.isStatic)
            e.system->MoveEmitter(0, 0);
        else
            e.system->MoveEmitter(x, y);
    }
}

void CCompositeParticleSystem::SetScale(float scale) {
    m_scale = scale;
    for (Emitter& e : m_emitters)
        e.system->SetSizeParams(scale * e.baseSizes[0], scale * e.baseSizes[1], scale * e.baseSizes[2],
                                scale * e.baseSizes[3], scale * e.baseSizes[4]);
}

static void SetStopEmit(CParticleSystem& system, bool stop) {
    int flags = system.GetFlags();
    // Only the IsStopEmit bit changes; the other flags are kept.
    system.SetFlags(stop ? (flags | CParticleSystem::IsStopEmit) : (flags & ~CParticleSystem::IsStopEmit));
}

void CCompositeParticleSystem::SetStopEmitAll(bool stop) {
    m_stopAll = stop;
    for (Emitter& e : m_emitters) SetStopEmit(*e.system, stop);
}

void CCompositeParticleSystem::SetStopEmitMoving(bool stop) {
    m_stopMoving = stop;
    // Static emitters keep emitting.
    for (Emitter& e : m_emitters)
        if (!e.isStatic) SetStopEmit(*e.system, stop);
}

const CSettingsGroup& FindEffectDescription(const std::wstring& id) {
    return GetRootGroup(L"Effects").GetChildByAttribute(L"effect", L"id", id, true);
}

} // namespace kesta
