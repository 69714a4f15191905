/*
 * Builds the play screen's effects from settings read out of the constants tree, and hangs them on
 * widgets as effects that run alongside each other. Particle systems are loaded by effect id and
 * then driven by each effect's UpdateWidget and drawn in PreDraw or PostDraw. The generator
 * effects fire DoAction over time, and each action adds a short twinkle or burst as a new effect
 * on the host widget. CLevelWinEffect chains its parts by start delays counted from the rotation,
 * sparkle and hide-lines times, then keeps a blink going itself. CStarsEffect and CLevelWinEffect
 * each attach a game timer and destroy it in their destructor.
 */
#include "game/play_effects.h"

#include <algorithm>
#include <cmath>

#include "game/game_services.h"
#include "game/game_settings.h"
#include "graphics/renderer.h"
#include "gui/gui_services.h"
#include "misc/random.h"

namespace kesta {

using velm::core::CSettingsGroup;
using velm::core::CTimer;
using velm::graphics::Color;
using velm::graphics::CRenderer;
using velm::gui::CBaseWidget;
using velm::misc::Vector;

namespace {

// Each call builds a fresh system on the game's time manager and loads the description found for
// the id; it does not call Start.
CCompositeParticleSystemPtr LoadParticles(const std::wstring& effectId) {
    CCompositeParticleSystemPtr system(new CCompositeParticleSystem(GetTimeManager()));
    system->Load(FindEffectDescription(effectId));
    return system;
}

// Starts from 0, so the result is 0 unless ReadInt writes a value.
int ReadInt(const CSettingsGroup& group, const wchar_t* name) {
    int v = 0;
    group.ReadInt(name, v);
    return v;
}

// Where the group's widget draws the piece.
Vector<float> PlaceInGroup(const CCompositePuzzlePiece& group, const CPuzzlePiece& piece) {
    // Offset of the piece from the group origin, cut toward zero on each axis: position (130.7,
    // 40.2) with origin (100, 20) gives (30, 20).
    const Vector<float> origin = group.GetOrigin();
    return Vector<float>(float(int(piece.GetPosition().X - origin.X)), float(int(piece.GetPosition().Y - origin.Y)));
}

} // namespace

// ---------------------------------------------------------------- hint

std::wstring FindHintEffectId(int size) {
    // Classes are scanned in settings order and the first whose inclusive min..max range holds
    // size wins, so with ranges 1..3 and 3..6 a size of 3 takes the first.
    const CSettingsGroup& classes = GetConstantsSettings().GetChild(L"hint");
    for (const CSettingsGroup* c = classes.GetFirstChildRef(); c; c = c->GetNextSiblingRef())
        if (ReadInt(*c, L"min") <= size && size <= ReadInt(*c, L"max")) return c->GetString(L"effect");
    return std::wstring();
}

CHintEffect::CHintEffect(const Vector<float>& position, velm::graphics::CImage* silhouette, int sizeA, int sizeB)
    : m_silhouette(silhouette), m_x(position.X), m_y(position.Y) {
    m_effectId = FindHintEffectId(std::max(sizeA, sizeB));
    m_particles = LoadParticles(m_effectId);
    m_particles->Start();
    // Centres the glow on the silhouette with integer halves: a 65x40 texture at (10, 10) puts the
    // particles at (42, 30); with no silhouette they sit at position itself.
    const Vector<int> size = silhouette ? silhouette->GetTextureSize() : Vector<int>();
    m_particles->SetPosition(position.X + float(size.X / 2), position.Y + float(size.Y / 2));
}

CHintEffect::~CHintEffect() {}

void CHintEffect::UpdateWidget(CBaseWidget& widget) {
    // The old twinkle is advanced first; a missing or dead one is replaced, initialised and
    // updated in the same frame, so the pulse restarts for ever without a frame lacking it. The
    // alphas are ordered low to high, so start 200 and end 50 both give 50..200.
    if (m_twinkle) m_twinkle->UpdateWidget(widget);
    if (!m_twinkle || m_twinkle->IsDead()) {
        const CSettingsGroup& twinkling = GetConstantsSettings().GetChild(L"twinkling");
        const float a = twinkling.GetFloat(L"twinkling_start_alpha");
        const float b = twinkling.GetFloat(L"twinkling_end_alpha");
        m_twinkle = new CTwinklingEffect(m_silhouette, m_x, m_y, int(std::min(a, b)), int(std::max(a, b)),
                                         twinkling.GetFloat(L"twinkling_period"), 0, nullptr);
        m_twinkle->InitWidget(widget);
        m_twinkle->UpdateWidget(widget);
    }
    // The result of Update is ignored here, so the glow never ends the effect.
    m_particles->Update();
}

void CHintEffect::PostDraw(CBaseWidget& widget, CRenderer& renderer) {
    // The additive blend is pushed and popped around the particles only, so the twinkle draws
    // afterwards with the renderer's earlier state.
    renderer.PushState();
    renderer.SetBlendMode(CRenderer::BlendAdditive);
    m_particles->Draw(&renderer);
    renderer.PopState();
    if (m_twinkle) m_twinkle->PostDraw(widget, renderer);
}

// ---------------------------------------------------------------- sparkles

static unsigned TwinkleCount(const CCompositePuzzlePieceWidgetPtr& widget, float coefficient) {
    // sqrt(pieces) times the coefficient, cut down: 20 pieces at 1.5 gives 6. A null widget or
    // group gives 0, and so does a count that is not above 0.
    const unsigned pieces = widget && widget->GetPiece() ? widget->GetPiece()->GetCount() : 0;
    const float count = std::sqrt(float(pieces)) * coefficient;
    return count > 0 ? unsigned(count) : 0;
}

CManyTwinklingEffect::CManyTwinklingEffect(const CCompositePuzzlePieceWidgetPtr& widget, float amountCoefficient,
                                           float twinklePeriod, int startAlpha, int endAlpha, float duration,
                                           float delay, CTimer* parentTimer)
    : CActionGenerateEffect(TwinkleCount(widget, amountCoefficient), duration, delay, parentTimer),
      m_twinklePeriod(twinklePeriod), m_startAlpha(startAlpha), m_endAlpha(endAlpha) {}

CManyTwinklingEffect::~CManyTwinklingEffect() {}

void CManyTwinklingEffect::DoAction(CBaseWidget& widget) {
    // On a widget that is not a group widget, or has no group, the action does nothing.
    auto* groupWidget = dynamic_cast<CCompositePuzzlePieceWidget*>(&widget);
    if (!groupWidget || !groupWidget->GetPiece()) return;
    const CCompositePuzzlePiecePtr group = groupWidget->GetPiece();
    const Vector<int> grid = group->GetGridSize();
    // An empty grid returns before the modulo, which would divide by zero.
    if (grid.X < 1 || grid.Y < 1) return;
    const int column = velm::misc::Random() % grid.X;
    const int row = velm::misc::Random() % grid.Y;
    const CPuzzlePiecePtr piece = group->FindPiece(column, row);
    // An empty cell drops this action, so a grid with holes gets fewer twinkles than the count.
    if (!piece) return;
    const Vector<float> at = PlaceInGroup(*group, *piece);
    groupWidget->AddEffect(new CTwinklingEffect(piece->GetImage(CPuzzlePiece::ImageSilhouette), at.X, at.Y, m_startAlpha,
                                             m_endAlpha, m_twinklePeriod, 0, nullptr));
}

// ---------------------------------------------------------------- bursts

CParticleEffect::CParticleEffect(const std::wstring& effectId, const Vector<float>& position, bool drawBefore)
    : m_particles(LoadParticles(effectId)), m_drawBefore(drawBefore) {
    m_particles->SetPosition(position.X, position.Y);
}

CParticleEffect::~CParticleEffect() {}

// Update returning true ends the burst: the system is released and the effect marked dead, which
// is why the draw methods check for null.
void CParticleEffect::UpdateWidget(CBaseWidget&) {
    if (m_particles && m_particles->Update()) {
        m_particles.reset();
        SetDead(true);
    }
}

// drawBefore sends the burst to PreDraw, under the widget's drawing, or to PostDraw, never both.
void CParticleEffect::PreDraw(CBaseWidget&, CRenderer& renderer) {
    if (m_particles && m_drawBefore) m_particles->Draw(&renderer);
}

void CParticleEffect::PostDraw(CBaseWidget&, CRenderer& renderer) {
    if (m_particles && !m_drawBefore) m_particles->Draw(&renderer);
}

CParticleGenerateEffect::CParticleGenerateEffect(unsigned count, const std::wstring& effectId, float duration,
                                                 float delay)
    : CActionGenerateEffect(count, duration, delay, nullptr), m_effectId(effectId) {}

CParticleGenerateEffect::~CParticleGenerateEffect() {}

void CParticleGenerateEffect::DoAction(CBaseWidget& widget) {
    const int height = int(widget.GetSize().Y), width = int(widget.GetSize().X);
    // y first, then x; a side under one pixel has only 0.
    const int y = height >= 1 ? velm::misc::Random() % height : 0;
    const int x = width >= 1 ? velm::misc::Random() % width : 0;
    // Each burst is drawn over the widget.
    widget.AddEffect(new CParticleEffect(m_effectId, Vector<float>(float(x), float(y)), false));
}

// The timer is attached without a parent and destroyed in the destructor.
CStarsEffect::CStarsEffect(const std::wstring& effectId, int batchSize, float batchDuration, float startDelay)
    : m_effectId(effectId), m_batchSize(batchSize), m_batchDuration(batchDuration), m_timer(AttachGameTimer(nullptr)),
      m_startDelay(startDelay) {}

CStarsEffect::~CStarsEffect() { DestroyGameTimer(m_timer); }

void CStarsEffect::InitWidget(CBaseWidget&) {
    // Resetting here counts the start delay from when the effect joins a widget.
    if (m_timer) m_timer->SetTime(0);
}

void CStarsEffect::UpdateWidget(CBaseWidget& widget) {
    if (m_batch) m_batch->UpdateWidget(widget);
    const float now = m_timer ? m_timer->GetTime() : 0.0f;
    // Batches begin only strictly after the delay and never overlap: a new one waits until the
    // last is dead. A negative batch size gives empty batches.
    if (now > m_startDelay && (!m_batch || m_batch->IsDead())) {
        m_batch = new CParticleGenerateEffect(unsigned(std::max(0, m_batchSize)), m_effectId, m_batchDuration, 0);
        m_batch->InitWidget(widget);
        m_batch->UpdateWidget(widget);
    }
}

CImageDrawEffect::CImageDrawEffect(const velm::gui::CBaseWidgetPtrT& widget) : m_widget(widget) {}

CImageDrawEffect::~CImageDrawEffect() {}

void CImageDrawEffect::PostDraw(CBaseWidget&, CRenderer& renderer) {
    // With no widget nothing is drawn; otherwise the widget renders additively inside a pushed
    // state.
    if (!m_widget) return;
    renderer.PushState();
    renderer.SetBlendMode(CRenderer::BlendAdditive);
    m_widget->Render(renderer);
    renderer.PopState();
}

// ---------------------------------------------------------------- level win

CLevelWinEffect::CLevelWinEffect(const CCompositePuzzlePieceWidgetPtr& finishedGroup,
                                 const velm::gui::CImageWidgetPtrT& picture, CTimer* parentTimer)
    : m_timer(AttachGameTimer(parentTimer)), m_group(finishedGroup) {
    const CSettingsGroup& constants = GetConstantsSettings();
    const float rt = constants.GetChild(L"game_window").GetChild(L"effects").GetFloat(L"rotation_time");
    const CSettingsGroup& many = constants.GetChild(L"many_twinkling");
    const float mt = many.GetFloat(L"time");
    const float hl = constants.GetChild(L"hide_lines_effect").GetFloat(L"time");
    const int s = ReadInt(constants.GetChild(L"draw"), L"shadow_size");
    const CSettingsGroup& blink = constants.GetChild(L"blink");
    m_startAlpha = ReadInt(blink, L"start_color_alpha");
    m_endAlpha = ReadInt(blink, L"end_color_alpha");
    m_blinkTime = blink.GetFloat(L"time");

    // The blink copy is made before any early return, so StartBlink and UpdateWidget always have
    // it, even with no picture (an empty image) or no group.
    const velm::graphics::CImage image = picture ? picture->GetImage() : velm::graphics::CImage();
    m_blinkCopy = new velm::gui::CImageWidget(image, std::wstring(), 0, 0);
    if (!m_group) return;
    if (picture) AlignPieceWidget(m_group, picture);

    // Shifted by the shadow margin to sit over the pieces, it starts clear and turns opaque over
    // hl seconds so that it ends at 2*rt+mt: with rt 0.5, mt 2 and hl 1 the fade runs from 2 to 3.
    m_hidingCopy = new velm::gui::CImageWidget(image, std::wstring(), 0, 0);
    m_hidingCopy->SetOffset(float(s), float(s));
    m_group->AddWidget(m_hidingCopy);
    m_hidingCopy->SetColor(Color(255, 255, 255, 0));
    m_hidingCopy->AddEffect(new velm::gui::CColorChangeEffect(Color(255, 255, 255, 255), hl, 2 * rt + mt - hl, nullptr));

    // The sparkles wait 2*rt, the time AlignPieceWidget takes, then run for mt.
    m_group->AddEffect(new CManyTwinklingEffect(m_group, many.GetFloat(L"_action_amount_coefficient"),
                                                many.GetFloat(L"twinkling_period"),
                                                ReadInt(many, L"twinkling_start_alpha"),
                                                ReadInt(many, L"twinkling_end_alpha"), mt, 2 * rt, nullptr));
    // t0 is when the sparkles end (3 in the example above); the blink and all three star rains
    // start then.
    const float t0 = 2 * rt + mt;
    // Set before StartBlink so its first step heads to the end alpha.
    m_blinkCopy->SetColor(Color(255, 255, 255, m_startAlpha));
    m_hidingCopy->AddEffect(new CImageDrawEffect(m_blinkCopy));
    StartBlink(t0);
    m_hidingCopy->AddWidget(m_blinkCopy);
    // Each rain reads its own settings group: effect id, batch size and batch time.
    for (const wchar_t* name : {L"stars", L"stars2", L"stars3"}) {
        const CSettingsGroup& stars = constants.GetChild(name);
        m_group->AddEffect(new CStarsEffect(stars.GetString(L"effect"), ReadInt(stars, L"action_amount"),
                                            stars.GetFloat(L"time"), t0));
    }
}

CLevelWinEffect::~CLevelWinEffect() { DestroyGameTimer(m_timer); }

void CLevelWinEffect::StartBlink(float delay) {
    // Only one step runs at a time. A new step goes to the end alpha when the copy is at the start
    // alpha, and back to the start alpha from any other value.
    if (m_blinkStep && !m_blinkStep->IsDead()) return;
    const int to = m_blinkCopy->GetColor().Alpha == m_startAlpha ? m_endAlpha : m_startAlpha;
    m_blinkStep = new velm::gui::CColorChangeEffect(Color(255, 255, 255, to), m_blinkTime, delay, nullptr);
    // The step is initialised on the blink copy, not on the host widget.
    m_blinkStep->InitWidget(*m_blinkCopy);
}

void CLevelWinEffect::UpdateWidget(CBaseWidget&) {
    // After a step dies the next one is queued with no delay, so the blink runs back and forth
    // without pause.
    if (m_blinkStep) m_blinkStep->UpdateWidget(*m_blinkCopy);
    StartBlink(0);
}

// ---------------------------------------------------------------- border chase

CBorderEffect::CBorderEffect(const CCompositePuzzlePieceWidgetPtr& widget, float twinkleDuration, int startAlpha,
                             int endAlpha, float sweepTime, float startDelay) {
    // A missing widget, missing group or empty grid leaves the effect with no twinkles.
    if (!widget || !widget->GetPiece()) return;
    const CCompositePuzzlePiecePtr group = widget->GetPiece();
    const Vector<int> grid = group->GetGridSize(), origin = group->GetGridOrigin();
    const int w = grid.X, h = grid.Y;
    if (w < 1 || h < 1) return;
    std::vector<Vector<int>> cells;
    if (w == 1 || h == 1) {
        // A single row or column: every cell once.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) cells.push_back(Vector<int>(x, y));
    } else {
        // Each side stops one short of its end, so every border cell, corners included, comes
        // once: a 3x2 grid gives (0,0), (1,0), (2,0), (2,1), (1,1), (0,1), which is 2*(w+h)-4
        // cells.
        for (int x = 0; x <= w - 2; ++x) cells.push_back(Vector<int>(x, 0));
        for (int y = 0; y <= h - 2; ++y) cells.push_back(Vector<int>(w - 1, y));
        for (int x = w - 1; x >= 1; --x) cells.push_back(Vector<int>(x, h - 1));
        for (int y = h - 1; y >= 1; --y) cells.push_back(Vector<int>(0, y));
    }
    // cells is never empty here. A sweep of 3 s over 6 cells spaces the twinkles 0.5 s apart, so
    // the last starts 2.5 s after startDelay.
    const float step = sweepTime / float(cells.size());
    for (size_t i = 0; i < cells.size(); ++i) {
        // Cells are relative, so the grid origin is added before the lookup.
        const CPuzzlePiecePtr piece = group->FindPiece(origin.X + cells[i].X, origin.Y + cells[i].Y);
        // A missing piece is skipped but keeps its time slot, leaving a pause in the chase.
        if (!piece) continue;
        const Vector<float> at = PlaceInGroup(*group, *piece);
        widget->AddEffect(new CTwinklingEffect(piece->GetImage(CPuzzlePiece::ImageSilhouette), at.X, at.Y, startAlpha,
                                               endAlpha, twinkleDuration, startDelay + float(i) * step, nullptr));
    }
}

CBorderEffect::~CBorderEffect() {}

} // namespace kesta
