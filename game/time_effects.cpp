/*
 * Runs widget effects on game timers: each effect attaches its own timer when built and destroys
 * it when destroyed. CTimeEffect turns the timer's time into a progress from 0 to 1 over a
 * duration after a delay, and hands it to Apply in its subclasses: random timed actions, a twinkle
 * drawn after the widget, and a colour blended in place. InitWidget must run before UpdateWidget,
 * since it moves the start to the timer's current time. Turn and move effects hold a
 * CEffectCountToken that raises a piece widget's shared effect counter while they run and lowers
 * it when they land.
 */
#include "game/time_effects.h"

#include <algorithm>
#include <cmath>

#include "game/game_services.h"
#include "game/piece_widget.h"
#include "graphics/renderer.h"
#include "gui/gui_services.h"
#include "misc/random.h"

namespace kesta {

using velm::core::CTimer;
using velm::gui::CBaseWidget;
using velm::misc::Vector;

namespace {

// With no timer, time reads as zero throughout.
float TimeOf(const CTimer* timer) { return timer ? timer->GetTime() : 0.0f; }

} // namespace

CTimer* AttachGameTimer(CTimer* parent) {
    // The parent's manager comes first, then the game's, then the gui's; with none of these there
    // is no timer, and time reads as zero.
    velm::core::CTimeManager* manager = parent ? parent->GetManager() : GetTimeManager();
    if (!manager) manager = velm::gui::GetTimeManager();
    return manager ? manager->AttachTimer(std::wstring(), parent) : nullptr;
}

// The caller's pointer is cleared, so a second call does nothing.
void DestroyGameTimer(CTimer*& timer) {
    if (timer) velm::core::CTimeManager::DestroyLiveTimer(timer);
    timer = nullptr;
}

// ---------------------------------------------------------------- progress

CTimeEffect::CTimeEffect(float duration, float delay, CTimer* parentTimer)
    : m_timer(AttachGameTimer(parentTimer)), m_startTime(delay), m_duration(duration) {}

CTimeEffect::~CTimeEffect() { DestroyGameTimer(m_timer); }

// The delay counts from the moment the effect is attached, not from when it was built.
void CTimeEffect::InitWidget(CBaseWidget&) { m_startTime = m_startTime + TimeOf(m_timer); }

void CTimeEffect::UpdateWidget(CBaseWidget& widget) {
    float now = TimeOf(m_timer);
    // Clamping makes the last Apply get exactly 1: start 100, duration 50, now 170 gives now 150
    // and progress 1.
    if (now >= m_startTime + m_duration) {
        SetDead(true);
        now = m_startTime + m_duration;
    }
    // A zero duration gives progress 1 at once; before the start, nothing is applied.
    if (now >= m_startTime) Apply(widget, m_duration == 0 ? 1.0f : (now - m_startTime) / m_duration);
}

float CTimeEffect::GetRemainingTime() const {
    return std::max(0.0f, m_duration - (TimeOf(m_timer) - m_startTime));
}

// ---------------------------------------------------------------- actions

CActionGenerateEffect::CActionGenerateEffect(unsigned count, float duration, float delay, CTimer* parentTimer)
    : CTimeEffect(duration, delay, parentTimer) {
    // The duration is cut to whole units and times fall in 0 to span − 1: a duration of 2.7 gives
    // span 2, so times of 0 or 1.
    const int span = int(duration);
    // Under one whole millisecond there is no moment to draw.
    if (span < 1) return;
    m_actionTimes.reserve(count);
    for (unsigned i = 0; i < count; ++i) m_actionTimes.push_back(float(velm::misc::Random() % span));
    std::sort(m_actionTimes.begin(), m_actionTimes.end());
}

CActionGenerateEffect::~CActionGenerateEffect() {}

void CActionGenerateEffect::Apply(CBaseWidget& widget, float) {
    while (!m_actionTimes.empty()) {
        const float largest = m_actionTimes.back();
        // Times are compared with the time left, so the largest fires first. For a duration of
        // 1000 and times {200, 700}, 700 fires once more than 300 has passed and 200 once more
        // than 800 has. Sorted times of zero end the loop unfired.
        if (largest == 0 || !(GetRemainingTime() < largest)) break;
        m_actionTimes.pop_back();
        DoAction(widget);
    }
}

// ---------------------------------------------------------------- effect count

void CEffectCountToken::Take(CBaseWidget& widget) {
    // Releasing first keeps a repeated Take from counting twice; a widget that is not a piece
    // leaves the token holding nothing.
    Release();
    if (auto* piece = dynamic_cast<CCompositePuzzlePieceWidget*>(&widget)) {
        m_count = piece->GetEffectCounter();
        ++*m_count;
    }
}

void CEffectCountToken::Release() {
    if (m_count) --*m_count;
    // After the reset a further Release lowers nothing.
    m_count.reset();
}

// ---------------------------------------------------------------- turn

CAngleChangeEffect::CAngleChangeEffect(const Vector<int>& pivot, float startAngle, float endAngle, float duration,
                                       float delay)
    : m_pivot(pivot), m_endAngle(endAngle), m_startAngle(startAngle), m_startTime(delay), m_duration(duration),
      m_timer(AttachGameTimer(nullptr)) {}

CAngleChangeEffect::~CAngleChangeEffect() { DestroyGameTimer(m_timer); }

void CAngleChangeEffect::InitWidget(CBaseWidget& widget) {
    m_count.Take(widget);
    m_startTime = m_startTime + TimeOf(m_timer);
    m_pivot = widget.AdaptPos(m_pivot);
}

void CAngleChangeEffect::UpdateWidget(CBaseWidget& widget) {
    const float now = TimeOf(m_timer);
    // Once the time is up, Land applies the end angle. The IsDead check there keeps later updates
    // from applying it again or releasing the count twice.
    if (m_startTime + m_duration <= now)
        Land(widget);
    else if (m_duration != 0 && m_startTime <= now)
        Apply(widget, (now - m_startTime) / m_duration);
}

void CAngleChangeEffect::Land(CBaseWidget& widget) {
    if (IsDead()) return;
    Apply(widget, 1.0f);
    SetDead(true);
    m_count.Release();
}

void CAngleChangeEffect::Apply(CBaseWidget& widget, float progress) {
    // The offset is set so the pivot stays where it was in the parent: its rotated position is
    // taken from p. At angle 0 this is p minus the pivot.
    const Vector<int> p = widget.LocalToParentPos(m_pivot);
    const float angle = m_startAngle + progress * (m_endAngle - m_startAngle);
    const float c = std::cos(angle), s = std::sin(angle);
    widget.SetRotation(velm::misc::MatrixRotation(angle));
    const float px = float(m_pivot.X), py = float(m_pivot.Y);
    widget.SetOffset(float(p.X) - (px * c - py * s), float(p.Y) - (px * s + py * c));
}

// ---------------------------------------------------------------- counted move

CPositionChangeEffect::CPositionChangeEffect(const Vector<float>& target, float duration, float delay,
                                             CTimer* parentTimer)
    : velm::gui::CPositionChangeEffect(target, duration, delay, parentTimer) {}

CPositionChangeEffect::~CPositionChangeEffect() {}

// The count is taken before the base setup runs.
void CPositionChangeEffect::InitWidget(CBaseWidget& widget) {
    m_count.Take(widget);
    velm::gui::CPositionChangeEffect::InitWidget(widget);
}

void CPositionChangeEffect::OnFinished(CBaseWidget& widget) {
    velm::gui::CPositionChangeEffect::OnFinished(widget);
    m_count.Release();
}

// ---------------------------------------------------------------- twinkle

CTwinklingEffect::CTwinklingEffect(velm::graphics::CImage* image, float x, float y, int startAlpha, int endAlpha,
                                   float duration, float delay, CTimer* parentTimer)
    : CTimeEffect(duration, delay, parentTimer), m_image(image), m_x(x), m_y(y), m_startAlpha(startAlpha),
      m_endAlpha(endAlpha) {}

void CTwinklingEffect::Apply(CBaseWidget&, float progress) {
    // A triangle over progress: start alpha at 0 and 1, end alpha at 0.5. Start 0, end 200 and
    // progress 0.25 give 100.
    m_currentAlpha = int(float(m_startAlpha) + float(m_endAlpha - m_startAlpha) * (1.0f - std::fabs(2 * progress - 1)));
}

void CTwinklingEffect::PostDraw(CBaseWidget&, velm::graphics::CRenderer& renderer) {
    // Draws nothing without an image, a texture or a first frame.
    if (!m_image || !m_image->GetTexture() || m_image->GetTexture()->Frames.empty()) return;
    renderer.RenderTexture(&m_image->GetTexture()->Frames[0].Texture, m_x, m_y,
                           velm::graphics::Color(255, 255, 255, m_currentAlpha));
}

// ---------------------------------------------------------------- colour

ColorChangeEffect::ColorChangeEffect(velm::graphics::Color* target, float duration, float delay, int red, int green,
                                     int blue, int alpha)
    : CTimeEffect(duration, delay, nullptr), m_target(target), m_start(*target), m_end(red, green, blue, alpha) {}

// The start colour was read from the target when the effect was built; each Apply writes the blend
// back through the pointer.
void ColorChangeEffect::Apply(CBaseWidget&, float progress) {
    auto mix = [progress](int from, int to) { return int(float(from) + float(to - from) * progress); };
    m_target->Alpha = mix(m_start.Alpha, m_end.Alpha);
    m_target->Red = mix(m_start.Red, m_end.Red);
    m_target->Green = mix(m_start.Green, m_end.Green);
    m_target->Blue = mix(m_start.Blue, m_end.Blue);
}

void CAlphaFadeEffect::UpdateWidget(velm::gui::CBaseWidget& widget) {
    // The base effect may change the whole colour; only its alpha is kept, and red, green and blue
    // go back to the values held before.
    const velm::graphics::Color held = widget.GetColor();
    velm::gui::CColorChangeEffect::UpdateWidget(widget);
    velm::graphics::Color faded = held;
    faded.Alpha = widget.GetColor().Alpha;
    widget.SetColor(faded);
}

} // namespace kesta
