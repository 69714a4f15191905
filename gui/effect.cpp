/*
 * Implements the effect timer and the three timed widget effects. Each effect's constructor stores
 * its delay in the start-time field. InitWidget, called when the effect is attached, adds the
 * timer's current time to that delay to make it an absolute start. UpdateWidget then compares the
 * timer's time with that start: it interpolates linearly while running, and once the end is
 * reached it snaps to the target and marks the effect dead.
 */
#include "gui/effect.h"

#include "gui/gui_services.h"

namespace velm { namespace gui {

CEffectTimer::CEffectTimer(core::CTimer* parent) {
    // A parent that is gone (a script may pass any timer it held) stands for none.
    if (!core::CTimeManager::IsLiveTimer(parent)) parent = nullptr;
    // A live parent's own manager puts the new timer on the same manager as its parent. Without a
    // parent the toolkit's manager is used, and if neither exists m_timer stays empty and GetTime
    // returns 0.
    core::CTimeManager* manager = parent ? parent->GetManager() : GetTimeManager();
    if (manager) m_timer.Reset(manager->AttachTimer(std::wstring(), parent));
}

core::CTimer* CEffectTimer::Get() const { return m_timer.GetLive(); }

float CEffectTimer::GetTime() const {
    core::CTimer* timer = Get();
    return timer ? timer->GetTime() : 0.0f;
}

// ---- position ----

CPositionChangeEffect::CPositionChangeEffect(const misc::Vector<float>& target, float duration, float delay,
                                             core::CTimer* parentTimer)
    : m_target(target), m_startTime(delay), m_duration(duration), m_timer(parentTimer) {}

void CPositionChangeEffect::InitWidget(CBaseWidget& widget) {
    m_start = widget.GetOffset();
    m_startTime = m_timer.GetTime() + m_startTime;
}

void CPositionChangeEffect::UpdateWidget(CBaseWidget& widget) {
    const float now = m_timer.GetTime();
    // This is checked first, so a zero duration lands on the target at the first update from its
    // start time on and never divides by zero.
    if (m_startTime + m_duration <= now) {
        widget.SetOffset(m_target.X, m_target.Y);
        OnFinished(widget);
    } else if (m_duration != 0 && m_startTime <= now) {
        const float t = now - m_startTime;
        // Example: start X 0, target 100, duration 200 and 50 ms past the start give 0 +
        // 100*50/200 = 25.
        const float x = m_start.X + ((m_target.X - m_start.X) * t) / m_duration;
        const float y = m_start.Y + (t * (m_target.Y - m_start.Y)) / m_duration;
        widget.SetOffset(x, y);
    }
}

void CPositionChangeEffect::OnFinished(CBaseWidget&) { SetDead(true); }

// ---- colour ----

CColorChangeEffect::CColorChangeEffect(const graphics::Color& target, float duration, float delay,
                                       core::CTimer* parentTimer)
    : m_target(target), m_startTime(delay), m_duration(duration), m_timer(parentTimer) {}

void CColorChangeEffect::InitWidget(CBaseWidget& widget) {
    m_start = widget.GetColor();
    m_startTime = m_timer.GetTime() + m_startTime;
}

void CColorChangeEffect::UpdateWidget(CBaseWidget& widget) {
    const float now = m_timer.GetTime();
    if (m_startTime + m_duration <= now) {
        widget.SetColor(m_target);
        SetDead(true);
    } else if (m_duration != 0 && m_startTime <= now) {
        const double t = now - m_startTime;
        // A NaN time or duration gives no colour between the two.
        if (!(t / m_duration >= 0 && t / m_duration <= 1)) return;
        // The difference in double: the two colours may lie at opposite ends of the int range.
        auto mix = [&](int from, int to) { return (int)(((double)to - from) * t / m_duration + from); };
        graphics::Color c(mix(m_start.Red, m_target.Red), mix(m_start.Green, m_target.Green),
                          mix(m_start.Blue, m_target.Blue), mix(m_start.Alpha, m_target.Alpha));
        c.Clamp();
        widget.SetColor(c);
    }
}

// ---- flags ----

CFlagsChangeEffect::CFlagsChangeEffect(int flags, bool set, float delay, core::CTimer* parentTimer)
    : m_flags(flags), m_set(set), m_time(delay), m_timer(parentTimer) {}

void CFlagsChangeEffect::InitWidget(CBaseWidget&) { m_time = m_timer.GetTime() + m_time; }

void CFlagsChangeEffect::UpdateWidget(CBaseWidget& widget) {
    // Until the delay has passed the effect does nothing; after that, one update applies the flags
    // and ends it.
    if (m_time > m_timer.GetTime()) return;
    widget.SetFlags(m_set ? (widget.GetFlags() | m_flags) : (widget.GetFlags() & ~m_flags));
    SetDead(true);
}

}} // namespace velm::gui
