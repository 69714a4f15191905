// Timed widget effects against a clock the test moves by hand.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>

#include "core/timer.h"
#include "gui/effect.h"
#include "gui/gui_services.h"
#include "gui_fixtures.h"

using namespace guitest;
using velm::core::CTimeManager;
using velm::core::CTimer;
using velm::graphics::Color;
using velm::gui::CColorChangeEffect;
using velm::gui::CEffect;
using velm::gui::CEffectPtrT;
using velm::gui::CFlagsChangeEffect;
using velm::gui::CPositionChangeEffect;

namespace {

// The clock is a shared counter that the manager reads through the lambda. SetUp installs the
// manager for the GUI, and TearDown removes it, so the clockless test further down sees none.
class Effects : public ::testing::Test {
protected:
    std::shared_ptr<std::int64_t> m_now = std::make_shared<std::int64_t>(0);
    CTimeManager m_manager{[this] { return *m_now; }};
    ProbeWidget m_widget{L"w"};

    void SetUp() override { velm::gui::SetTimeManager(&m_manager); }
    void TearDown() override { velm::gui::SetTimeManager(nullptr); }

    // Moves the clock, advances the timers and updates the widget: one frame.
    void Frame(double ms) {
        *m_now += static_cast<std::int64_t>(ms * 1000.0);
        // The order is the clock first, then the timers, then the widget, so the widget sees time
        // that has already moved.
        m_manager.Update();
        m_widget.Update();
    }
    // Dead effects are still counted until an update removes them.
    size_t EffectCount() const { return m_widget.GetEffectList().size(); }
};

// Counts its finishes; with keep set it stays alive after the end.
class CountingMove : public CPositionChangeEffect {
public:
    CountingMove(Vector<float> target, float duration, float delay, CTimer* parent, bool keep)
        : CPositionChangeEffect(target, duration, delay, parent), m_keep(keep) {}
    // Skipping the base call keeps the effect in the list after its end, and the keep test shows
    // it then finishes again on later updates.
    void OnFinished(CBaseWidget& widget) override {
        ++finishes;
        if (!m_keep) CPositionChangeEffect::OnFinished(widget);
    }
    int finishes = 0;

private:
    bool m_keep;
};

} // namespace

TEST_F(Effects, PositionGlidesFinishesOnceAndIsDroppedAtTheNextUpdate) {
    boost::intrusive_ptr<CountingMove> move(new CountingMove(Vector<float>(100, 0), 1000, 0, nullptr, false));
    m_widget.AddEffect(move);
    // The start is taken from the widget's offset when the effect is added.
    EXPECT_EQ(Vector<float>(0, 0), move->GetStart());

    Frame(250);
    // After 250 of 1000 milliseconds the move is a quarter done: 100 × 0.25 = 25.
    EXPECT_EQ(Vector<float>(25, 0), m_widget.GetOffset());
    Frame(750);
    EXPECT_EQ(Vector<float>(100, 0), m_widget.GetOffset());
    EXPECT_EQ(1, move->finishes);
    EXPECT_TRUE(move->IsDead());
    // Finished and dead in this frame but still listed; the next update removes it, and it does
    // not finish again.
    EXPECT_EQ(1u, EffectCount());  // still drawn with this frame
    Frame(16);
    EXPECT_EQ(0u, EffectCount());
    EXPECT_EQ(1, move->finishes);
}

// The move waits 500 milliseconds, and the zero-length colour change waits 300. At 250 neither has
// started, and the colour is still the default white.
TEST_F(Effects, DelayHoldsTheStartAndZeroDurationJumps) {
    m_widget.SetOffset(10, 10);
    m_widget.AddEffect(new CPositionChangeEffect(Vector<float>(50, 90), 1000, 500, nullptr));
    m_widget.AddEffect(new CColorChangeEffect(Color(0, 0, 0, 0), 0, 300, nullptr));
    Frame(250);
    EXPECT_EQ(Vector<float>(10, 10), m_widget.GetOffset());
    EXPECT_EQ(Color(255, 255, 255, 255), m_widget.GetColor());
    Frame(250);  // 500: the move starts, the jump is long done
    EXPECT_EQ(Vector<float>(10, 10), m_widget.GetOffset());
    EXPECT_EQ(Color(0, 0, 0, 0), m_widget.GetColor());
    Frame(500);
    // Halfway through the move: 10 + (50 − 10) × 0.5 = 30 and 10 + (90 − 10) × 0.5 = 50.
    EXPECT_EQ(Vector<float>(30, 50), m_widget.GetOffset());
}

TEST_F(Effects, ColourFadesEveryComponentTruncatedAndEndsOnTheTarget) {
    m_widget.SetColor(Color(255, 255, 255, 255));
    CEffectPtrT fade(new CColorChangeEffect(Color(255, 255, 255, 0), 1000, 0, nullptr));
    m_widget.AddEffect(fade);
    Frame(500);
    // 255 × 0.5 = 127.5, truncated to 127.
    EXPECT_EQ(Color(255, 255, 255, 127), m_widget.GetColor());

    m_widget.SetColor(Color(0, 100, 200, 255));
    CEffectPtrT second(new CColorChangeEffect(Color(255, 0, 100, 55), 1000, 0, nullptr));
    m_widget.AddEffect(second);
    Frame(100);
    // At a tenth of the way: 0 + 25.5 truncates to 25, 100 − 10 = 90, 200 − 10 = 190, and 255 − 20
    // = 235.
    EXPECT_EQ(Color(25, 90, 190, 235), m_widget.GetColor());
    Frame(2000);
    // Past the end, the colour is exactly the target and the effect is dead.
    EXPECT_EQ(Color(255, 0, 100, 55), m_widget.GetColor());
    EXPECT_TRUE(second->IsDead());
}

// Colours and durations a script may give: the way between colours at opposite ends
// of the int range is taken in double, and a NaN duration changes nothing.
TEST_F(Effects, ColourFadeBetweenTheIntLimits) {
    m_widget.SetColor(Color(INT_MIN, INT_MAX, 0, INT_MIN));
    m_widget.AddEffect(new CColorChangeEffect(Color(INT_MAX, INT_MIN, 255, INT_MAX), 1000, 0, nullptr));
    Frame(500);
    // Halfway between INT_MIN and INT_MAX is -0.5, which truncates to 0.
    EXPECT_EQ(Color(0, 0, 127, 0), m_widget.GetColor());
    Frame(250);
    // At three quarters, the first and last components land far above 255 and come out as 255, and
    // the second lands far below 0 and comes out as 0. The third is 255 × 0.75 = 191.25, giving
    // 191. Values in between therefore stay within 0..255.
    EXPECT_EQ(Color(255, 0, 191, 255), m_widget.GetColor());
    Frame(1000);
    // The finished fade sets the target components as given, outside 0..255 too.
    EXPECT_EQ(Color(INT_MAX, INT_MIN, 255, INT_MAX), m_widget.GetColor());

    m_widget.SetColor(Color(1, 2, 3, 4));
    CEffectPtrT never(new CColorChangeEffect(Color(INT_MAX, INT_MIN, 255, INT_MAX), std::nanf(""), 0, nullptr));
    m_widget.AddEffect(never);
    Frame(500);
    // With a NaN duration the colour stays as set.
    EXPECT_EQ(Color(1, 2, 3, 4), m_widget.GetColor());
}

TEST_F(Effects, FlagsChangeAtTheirTime) {
    m_widget.AddEffect(new CFlagsChangeEffect(CBaseWidget::FlagHidden, true, 0, nullptr));
    m_widget.AddFlags(CBaseWidget::FlagClipDraw);
    CEffectPtrT clear(new CFlagsChangeEffect(CBaseWidget::FlagClipDraw, false, 100, nullptr));
    m_widget.AddEffect(clear);
    Frame(0);
    // The delay-free flag effect applies on the first frame, and the hidden change is recorded
    // once.
    EXPECT_EQ(CBaseWidget::FlagHidden | CBaseWidget::FlagClipDraw, m_widget.GetFlags());
    EXPECT_EQ(std::vector<bool>{true}, m_widget.hiddenChanges);
    Frame(99);
    EXPECT_FALSE(clear->IsDead());
    Frame(1);
    // The clearing effect applies at exactly its 100-millisecond delay and dies in that frame.
    EXPECT_EQ(CBaseWidget::FlagHidden, m_widget.GetFlags());
    EXPECT_TRUE(clear->IsDead());
    Frame(1);
    // Both flag effects were dead and are removed at this update.
    EXPECT_EQ(0u, EffectCount());
}

TEST_F(Effects, APausedParentTimerHoldsTheEffect) {
    CTimer* parent = m_manager.AttachTimer(L"gui", nullptr);
    m_widget.AddEffect(new CPositionChangeEffect(Vector<float>(100, 0), 1000, 0, parent));
    Frame(100);
    EXPECT_EQ(Vector<float>(10, 0), m_widget.GetOffset());
    parent->Pause(true);
    Frame(500);
    // While the parent timer is paused, the 500 milliseconds do not reach the effect.
    EXPECT_EQ(Vector<float>(10, 0), m_widget.GetOffset());
    parent->Pause(false);
    parent->SetK(2);
    Frame(100);
    // With a factor of 2, 100 milliseconds advance the effect by 200: 10 + 20 = 30.
    EXPECT_EQ(Vector<float>(30, 0), m_widget.GetOffset());
}

TEST_F(Effects, AnOnFinishedThatKeepsTheEffectHoldsTheTarget) {
    boost::intrusive_ptr<CountingMove> keep(new CountingMove(Vector<float>(5, 5), 100, 0, nullptr, true));
    m_widget.AddEffect(keep);
    Frame(200);
    m_widget.SetOffset(0, 0);
    Frame(16);
    // The kept effect sets the target again over the moved offset and counts a second finish.
    EXPECT_EQ(Vector<float>(5, 5), m_widget.GetOffset());
    EXPECT_EQ(2, keep->finishes);
    EXPECT_EQ(1u, EffectCount());
}

TEST_F(Effects, TimersLiveAsLongAsTheirEffects) {
    const size_t before = m_manager.GetTimerCount();
    CTimer* parent = m_manager.AttachTimer(L"parent", nullptr);
    {
        CEffectPtrT a(new CPositionChangeEffect(Vector<float>(), 10, 0, parent));
        CEffectPtrT b(new CFlagsChangeEffect(1, true, 0, nullptr));
        // The parent timer plus one timer per effect: the first under the parent and the second
        // under none.
        EXPECT_EQ(before + 3, m_manager.GetTimerCount());
        EXPECT_EQ(1u, parent->GetChildren().size());
        m_widget.AddEffect(a);
        m_widget.AddEffect(b);
        EXPECT_EQ(2u, EffectCount());
    }
    m_widget.RemoveAllEffects();
    EXPECT_EQ(0u, EffectCount());
    // Once the widget held the last references, removing the effects dropped both of their timers
    // and emptied the parent's children.
    EXPECT_EQ(before + 1, m_manager.GetTimerCount());
    EXPECT_TRUE(parent->GetChildren().empty());
}

TEST_F(Effects, SetDeadFromOutsideDropsTheEffectAtTheNextUpdate) {
    CEffectPtrT effect(new CPositionChangeEffect(Vector<float>(100, 0), 1000, 0, nullptr));
    m_widget.AddEffect(effect);
    effect->SetDead(true);
    Frame(500);
    // Marked dead before any frame, the effect never moves the widget and is removed at the first
    // update.
    EXPECT_EQ(Vector<float>(0, 0), m_widget.GetOffset());
    EXPECT_EQ(0u, EffectCount());
    // Only the local pointer still holds it.
    EXPECT_EQ(1, effect->GetRefCount());
}

TEST(EffectsWithoutClock, NoTimeManagerMeansTimeStandsAtZero) {
    ProbeWidget w(L"w");
    w.AddEffect(new CPositionChangeEffect(Vector<float>(8, 8), 0, 0, nullptr));
    CEffectPtrT waiting(new CColorChangeEffect(Color(0, 0, 0, 0), 1000, 10, nullptr));
    w.AddEffect(waiting);
    // With no time manager, time stays at zero. The zero-length move due at 0 completes, while the
    // colour change, delayed by 10, never starts.
    w.Update();
    w.Update();
    EXPECT_EQ(Vector<float>(8, 8), w.GetOffset());  // the one due at time 0 is done
    EXPECT_EQ(Color(255, 255, 255, 255), w.GetColor());
    EXPECT_FALSE(waiting->IsDead());
}
