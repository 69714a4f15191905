#pragma once
// The play screen's composed effects: the hint marker, sparkles over a finished
// picture, particle bursts (one, at random moments, or an endless rain), the
// additive copy of a widget, the level-win sequence and the chase around a border.
#include <string>

#include "game/composite_particles.h"
#include "game/piece_widget.h"
#include "game/time_effects.h"
#include "gui/image_widget.h"

namespace kesta {

// A pulsing silhouette under a particle glow over one piece; lives until its owner
// marks it dead.
class CHintEffect : public velm::gui::CEffect {
public:
    // position: where the piece lies inside the widget; the larger size picks the
    // particle effect among the classes of Constants/hint.
    CHintEffect(const velm::misc::Vector<float>& position, velm::graphics::CImage* silhouette, int sizeA, int sizeB);
    ~CHintEffect() override;

    void UpdateWidget(velm::gui::CBaseWidget& widget) override;
    void PostDraw(velm::gui::CBaseWidget& widget, velm::graphics::CRenderer& renderer) override;

    const std::wstring& GetEffectId() const { return m_effectId; }
    const boost::intrusive_ptr<CTwinklingEffect>& GetTwinkle() const { return m_twinkle; }
    CCompositeParticleSystem* GetParticles() const { return m_particles.get(); }

private:
    velm::graphics::CImage* m_silhouette;
    float m_x, m_y;
    boost::intrusive_ptr<CTwinklingEffect> m_twinkle;
    CCompositeParticleSystemPtr m_particles;
    std::wstring m_effectId;
};

// The id of the hint particle effect for a piece of that size (the first class of
// Constants/hint with min <= size <= max); empty when none fits.
std::wstring FindHintEffectId(int size);

// Twinkles over random pieces of the group widget it runs on. It keeps no
// pointer to the widget: the widget's effect list holds it, and a counted
// pointer back would keep a group that left the screen alive for good.
class CManyTwinklingEffect : public CActionGenerateEffect {
public:
    // sqrt(pieces) x amountCoefficient twinkles over the duration.
    CManyTwinklingEffect(const CCompositePuzzlePieceWidgetPtr& widget, float amountCoefficient, float twinklePeriod,
                         int startAlpha, int endAlpha, float duration, float delay, velm::core::CTimer* parentTimer);
    ~CManyTwinklingEffect() override;
    void DoAction(velm::gui::CBaseWidget& widget) override;

private:
    float m_twinklePeriod;
    int m_startAlpha, m_endAlpha;
};

// One particle burst at a widget-local point, under or over the widget's own drawing.
class CParticleEffect : public velm::gui::CEffect {
public:
    CParticleEffect(const std::wstring& effectId, const velm::misc::Vector<float>& position, bool drawBefore);
    ~CParticleEffect() override;

    void UpdateWidget(velm::gui::CBaseWidget& widget) override;
    void PreDraw(velm::gui::CBaseWidget& widget, velm::graphics::CRenderer& renderer) override;
    void PostDraw(velm::gui::CBaseWidget& widget, velm::graphics::CRenderer& renderer) override;

    CCompositeParticleSystem* GetParticles() const { return m_particles.get(); }

private:
    CCompositeParticleSystemPtr m_particles;
    bool m_drawBefore;
};

// Bursts at random points of the widget at random moments.
class CParticleGenerateEffect : public CActionGenerateEffect {
public:
    CParticleGenerateEffect(unsigned count, const std::wstring& effectId, float duration, float delay);
    ~CParticleGenerateEffect() override;
    // A widget under 1 px in either direction gets its bursts at 0 on that axis.
    void DoAction(velm::gui::CBaseWidget& widget) override;

private:
    std::wstring m_effectId;
};

// One batch of bursts after another, from the start delay on, for ever.
class CStarsEffect : public velm::gui::CEffect {
public:
    CStarsEffect(const std::wstring& effectId, int batchSize, float batchDuration, float startDelay);
    ~CStarsEffect() override;

    void InitWidget(velm::gui::CBaseWidget& widget) override;
    void UpdateWidget(velm::gui::CBaseWidget& widget) override;

    const boost::intrusive_ptr<CParticleGenerateEffect>& GetBatch() const { return m_batch; }

private:
    std::wstring m_effectId;
    int m_batchSize;
    float m_batchDuration;
    velm::core::CTimer* m_timer;
    float m_startDelay;
    boost::intrusive_ptr<CParticleGenerateEffect> m_batch;
};

// Draws another widget additively after its host.
class CImageDrawEffect : public velm::gui::CEffect {
public:
    explicit CImageDrawEffect(const velm::gui::CBaseWidgetPtrT& widget);
    ~CImageDrawEffect() override;
    void PostDraw(velm::gui::CBaseWidget& widget, velm::graphics::CRenderer& renderer) override;

private:
    velm::gui::CBaseWidgetPtrT m_widget;
};

// The celebration of a finished picture: upright onto its place, sparkles, a clean
// copy fading in over the cut lines, a blinking copy and three star rains. Runs
// until its owner marks it dead.
class CLevelWinEffect : public velm::gui::CEffect {
public:
    CLevelWinEffect(const CCompositePuzzlePieceWidgetPtr& finishedGroup, const velm::gui::CImageWidgetPtrT& picture,
                    velm::core::CTimer* parentTimer);
    ~CLevelWinEffect() override;

    void UpdateWidget(velm::gui::CBaseWidget& widget) override;

    // Time since the level win began.
    velm::core::CTimer* GetTimer() const { return m_timer; }
    const velm::gui::CImageWidgetPtrT& GetBlinkCopy() const { return m_blinkCopy; }
    const velm::gui::CImageWidgetPtrT& GetHidingCopy() const { return m_hidingCopy; }

private:
    void StartBlink(float delay);

    velm::core::CTimer* m_timer;
    boost::intrusive_ptr<velm::gui::CColorChangeEffect> m_blinkStep;
    velm::gui::CImageWidgetPtrT m_blinkCopy;
    CCompositePuzzlePieceWidgetPtr m_group;
    velm::gui::CImageWidgetPtrT m_hidingCopy;
    int m_startAlpha = 0, m_endAlpha = 0;
    float m_blinkTime = 0;
};

// A chase of twinkles once around the border pieces of a group, clockwise from the
// top left; all its work is done at construction.
class CBorderEffect : public velm::gui::CEffect {
public:
    CBorderEffect(const CCompositePuzzlePieceWidgetPtr& widget, float twinkleDuration, int startAlpha, int endAlpha,
                  float sweepTime, float startDelay);
    ~CBorderEffect() override;
};

} // namespace kesta
