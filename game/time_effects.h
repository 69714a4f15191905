#pragma once
// The game's time-driven widget effects: a progress base (0 at the start, 1 at
// the end), random-moment actions, a turn about a fixed point, a counted move, a
// rising and falling image, and linear changes of someone else's colour or point.
// Every one runs on an unnamed timer of its own, so a delay counts from the moment
// the effect is attached.
#include <memory>
#include <vector>

#include "core/timer.h"
#include "graphics/image.h"
#include "gui/effect.h"
#include "misc/geometry.h"

namespace kesta {

class CCompositePuzzlePieceWidget;

// An unnamed timer under the parent, or under the root timer of the game's time manager;
// null without a time manager (what runs on it then stands at time 0).
velm::core::CTimer* AttachGameTimer(velm::core::CTimer* parent);
// Removes a timer made so, and forgets it.
void DestroyGameTimer(velm::core::CTimer*& timer);

// Progress over a duration; descendants act in Apply.
class CTimeEffect : public velm::gui::CEffect {
public:
    // parentTimer null: the timer lives under the root timer.
    CTimeEffect(float duration, float delay, velm::core::CTimer* parentTimer);
    ~CTimeEffect() override;

    void InitWidget(velm::gui::CBaseWidget& widget) override;
    // Applies the progress once the start has come; the last call passes exactly 1.
    void UpdateWidget(velm::gui::CBaseWidget& widget) override;
    virtual void Apply(velm::gui::CBaseWidget& widget, float progress) {}

    // max(0, duration - time since the start).
    float GetRemainingTime() const;
    float GetStartTime() const { return m_startTime; }
    float GetDuration() const { return m_duration; }
    velm::core::CTimer* GetTimer() const { return m_timer; }

protected:
    velm::core::CTimer* m_timer;
    float m_startTime;  // the delay until InitWidget makes it a time
    float m_duration;
};

// Fires DoAction at `count` random moments of the duration.
class CActionGenerateEffect : public CTimeEffect {
public:
    // A duration under 1 ms leaves no moment to draw: no action fires.
    CActionGenerateEffect(unsigned count, float duration, float delay, velm::core::CTimer* parentTimer);
    ~CActionGenerateEffect() override;

    void Apply(velm::gui::CBaseWidget& widget, float progress) override;
    virtual void DoAction(velm::gui::CBaseWidget& widget) {}

    const std::vector<float>& GetActionTimes() const { return m_actionTimes; }

protected:
    std::vector<float> m_actionTimes;  // ascending
};

// Holds one unit of a piece widget's count of running turns and moves, and gives it
// back when the effect ends or is dropped, whichever comes first.
class CEffectCountToken {
public:
    CEffectCountToken() {}
    ~CEffectCountToken() { Release(); }
    CEffectCountToken(const CEffectCountToken&) = delete;
    CEffectCountToken& operator=(const CEffectCountToken&) = delete;
    // Takes a unit when the widget is a piece widget.
    void Take(velm::gui::CBaseWidget& widget);
    void Release();

private:
    std::shared_ptr<int> m_count;
};

// Turns the widget between two angles about a point that stays where it is on screen.
class CAngleChangeEffect : public velm::gui::CEffect {
public:
    // pivot in the parent's coordinates; angles in radians.
    CAngleChangeEffect(const velm::misc::Vector<int>& pivot, float startAngle, float endAngle, float duration,
                       float delay);
    ~CAngleChangeEffect() override;

    void InitWidget(velm::gui::CBaseWidget& widget) override;
    void UpdateWidget(velm::gui::CBaseWidget& widget) override;
    // Ends the turn at once where it was going.
    void Land(velm::gui::CBaseWidget& widget);

    const velm::misc::Vector<int>& GetPivot() const { return m_pivot; }
    velm::core::CTimer* GetTimer() const { return m_timer; }

private:
    void Apply(velm::gui::CBaseWidget& widget, float progress);

    velm::misc::Vector<int> m_pivot;  // widget-local after InitWidget
    float m_endAngle;
    float m_startAngle;
    float m_startTime;
    float m_duration;
    velm::core::CTimer* m_timer;
    CEffectCountToken m_count;
};

// The engine's move, counted on a piece widget while it runs.
class CPositionChangeEffect : public velm::gui::CPositionChangeEffect {
public:
    CPositionChangeEffect(const velm::misc::Vector<float>& target, float duration, float delay,
                          velm::core::CTimer* parentTimer);
    ~CPositionChangeEffect() override;

    void InitWidget(velm::gui::CBaseWidget& widget) override;
    void OnFinished(velm::gui::CBaseWidget& widget) override;

private:
    CEffectCountToken m_count;
};

// The sort's glide to a heap. Not counted among the group's turns and moves:
// the player may turn a gliding piece, which ends the glide first.
class CGlideEffect : public velm::gui::CPositionChangeEffect {
public:
    CGlideEffect(const velm::misc::Vector<float>& target, float duration)
        : velm::gui::CPositionChangeEffect(target, duration, 0, nullptr) {}
};

// A group's fade in or out: only the alpha moves. The colour is the held set's
// (the tint of a selection, or plain), which a click may change during the fade.
class CAlphaFadeEffect : public velm::gui::CColorChangeEffect {
public:
    CAlphaFadeEffect(int alpha, float duration)
        : velm::gui::CColorChangeEffect(velm::graphics::Color(255, 255, 255, alpha), duration, 0, nullptr) {}

    void UpdateWidget(velm::gui::CBaseWidget& widget) override;
};

// An image over the widget whose alpha goes from start to end and back.
class CTwinklingEffect : public CTimeEffect {
public:
    CTwinklingEffect(velm::graphics::CImage* image, float x, float y, int startAlpha, int endAlpha, float duration,
                     float delay, velm::core::CTimer* parentTimer);

    void PostDraw(velm::gui::CBaseWidget& widget, velm::graphics::CRenderer& renderer) override;
    void Apply(velm::gui::CBaseWidget& widget, float progress) override;

    int GetCurrentAlpha() const { return m_currentAlpha; }
    velm::graphics::CImage* GetImage() const { return m_image; }
    float GetX() const { return m_x; }
    float GetY() const { return m_y; }

private:
    velm::graphics::CImage* m_image;
    float m_x, m_y;
    int m_startAlpha, m_endAlpha, m_currentAlpha = 0;
};

// Moves a colour that belongs to someone else (who must outlive the effect).
class ColorChangeEffect : public CTimeEffect {
public:
    ColorChangeEffect(velm::graphics::Color* target, float duration, float delay, int red, int green, int blue,
                      int alpha);
    void Apply(velm::gui::CBaseWidget& widget, float progress) override;

private:
    velm::graphics::Color* m_target;
    velm::graphics::Color m_start;
    velm::graphics::Color m_end;
};

// Moves a point that belongs to someone else (who must outlive the effect).
template <class T>
class VectorChangeEffect : public CTimeEffect {
public:
    VectorChangeEffect(velm::misc::Vector<T>* target, const velm::misc::Vector<T>& end, float duration, float delay)
        : CTimeEffect(duration, delay, nullptr), m_target(target), m_start(*target), m_end(end) {}
    void Apply(velm::gui::CBaseWidget&, float progress) override {
        m_target->X = m_start.X + (m_end.X - m_start.X) * progress;
        m_target->Y = m_start.Y + (m_end.Y - m_start.Y) * progress;
    }

private:
    velm::misc::Vector<T>* m_target;
    velm::misc::Vector<T> m_start;
    velm::misc::Vector<T> m_end;
};

} // namespace kesta
