#pragma once
// Effects change one widget over time: InitWidget when attached, UpdateWidget
// from every Update of the widget, PreDraw / PostDraw around its DoDraw (in the
// widget's coordinates). An effect that is done sets its dead flag and the
// widget drops it at its next Update.
//
// The timed effects run on an unnamed timer of their own below the parent
// timer they are given (a root timer without one), so pausing or slowing that
// timer pauses or slows them. Times are that timer's milliseconds.
#include "core/timer.h"
#include "gui/widget.h"

namespace velm { namespace gui {

class CEffect : public misc::CRefCountedObj {
public:
    CEffect() {}
    virtual ~CEffect() {}
    CEffect(const CEffect&) = delete;
    CEffect& operator=(const CEffect&) = delete;

    virtual void InitWidget(CBaseWidget& widget) {}
    virtual void UpdateWidget(CBaseWidget& widget) {}
    virtual void PreDraw(CBaseWidget& widget, graphics::CRenderer& renderer) {}
    virtual void PostDraw(CBaseWidget& widget, graphics::CRenderer& renderer) {}

    void SetDead(bool dead) { m_dead = dead; }
    bool IsDead() const { return m_dead; }

private:
    bool m_dead = false;
};

// The timer every timed effect owns: attached below the parent timer (on the
// parent's time manager, else on the toolkit's), destroyed with the effect.
class CEffectTimer {
public:
    explicit CEffectTimer(core::CTimer* parent);
    CEffectTimer(const CEffectTimer&) = delete;
    CEffectTimer& operator=(const CEffectTimer&) = delete;
    // 0 when no time manager was reachable, or the timer was destroyed
    // elsewhere (a script reaches it through GetTimer).
    float GetTime() const;
    // The timer while it lives, else null.
    core::CTimer* Get() const;

private:
    core::CTimerWrapper m_timer;
};

// Moves the widget's offset in a straight line to the target.
class CPositionChangeEffect : public CEffect {
public:
    CPositionChangeEffect(const misc::Vector<float>& target, float duration, float delay, core::CTimer* parentTimer);

    void InitWidget(CBaseWidget& widget) override;
    void UpdateWidget(CBaseWidget& widget) override;
    // Runs at every update from the end on; the default ends the effect.
    virtual void OnFinished(CBaseWidget& widget);

    const misc::Vector<float>& GetTarget() const { return m_target; }
    const misc::Vector<float>& GetStart() const { return m_start; }
    float GetStartTime() const { return m_startTime; }
    float GetDuration() const { return m_duration; }
    core::CTimer* GetTimer() const { return m_timer.Get(); }

protected:
    misc::Vector<float> m_target;
    misc::Vector<float> m_start;
    float m_startTime;  // the delay until InitWidget makes it a time
    float m_duration;
    CEffectTimer m_timer;
};

// Fades the widget's colour (all four components) to the target.
class CColorChangeEffect : public CEffect {
public:
    CColorChangeEffect(const graphics::Color& target, float duration, float delay, core::CTimer* parentTimer);

    void InitWidget(CBaseWidget& widget) override;
    void UpdateWidget(CBaseWidget& widget) override;

    const graphics::Color& GetTarget() const { return m_target; }
    const graphics::Color& GetStart() const { return m_start; }
    float GetStartTime() const { return m_startTime; }
    float GetDuration() const { return m_duration; }
    core::CTimer* GetTimer() const { return m_timer.Get(); }

protected:
    graphics::Color m_target;
    graphics::Color m_start;
    float m_startTime;
    float m_duration;
    CEffectTimer m_timer;
};

// Sets (set true) or clears widget flags once the delay has passed.
class CFlagsChangeEffect : public CEffect {
public:
    CFlagsChangeEffect(int flags, bool set, float delay, core::CTimer* parentTimer);

    void InitWidget(CBaseWidget& widget) override;
    void UpdateWidget(CBaseWidget& widget) override;

    core::CTimer* GetTimer() const { return m_timer.Get(); }

protected:
    int m_flags;
    bool m_set;
    float m_time;  // the delay until InitWidget makes it a time
    CEffectTimer m_timer;
};

}} // namespace velm::gui
