// The particle-move widget: the flight path, the delay, burning out and cleanup.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/settings.h"
#include "core/timer.h"
#include "game/game_settings.h"
#include "game/particle_move_widget.h"

using kesta::CParticleMoveWidget;
using velm::misc::Vector;

namespace {

// Fixture: parses two particle kinds and two effects into one settings tree, makes it the game's
// settings root, and drives a time manager from a clock that only moves when Frame is called.
class ParticleMove : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* body :
             {"<Particles><particle id='trail' flags='2048' max_life_particles='10' emission='20'/>"
              "<particle id='puff' flags='4096' max_life_particles='4' emission='4' life_time_min='50'"
              " life_time_max='50'/></Particles>",
              "<Effects><effect id='fly'><particle id='trail'/></effect><effect id='puff'><particle id='puff'/>"
              "</effect></Effects>"}) {
            // Each body gets its own XML declaration and is parsed into the same tree, so both
            // effects can name the particles.
            std::string xml = std::string("<?xml version=\"1.0\"?>") + body;
            ASSERT_TRUE(tree.ParseXml(xml.data(), (int)xml.size()));
        }
        kesta::SetSettingsRoot(&tree);
    }
    // Clears the root so no later test reaches this fixture's destroyed tree.
    void TearDown() override { kesta::SetSettingsRoot(nullptr); }

    // The widget shares the fixture's time manager; the flight and shift are in milliseconds.
    boost::intrusive_ptr<CParticleMoveWidget> Make(const wchar_t* effect, float flightMs, float shiftMs) {
        CParticleMoveWidget::Flight flight;
        flight.effectId = effect;
        flight.time = flightMs;
        flight.timeShift = shiftMs;
        return new CParticleMoveWidget(d, s1, s2, flight, &time);
    }
    Vector<float> EmitterAt(CParticleMoveWidget& w) { return w.GetParticleSystem()->GetEmitter(0).GetPosition(); }
    void Frame(int ms) {
        // The clock counts microseconds: Frame(20) moves it by 20000 before the timers are
        // updated.
        now += std::int64_t(ms) * 1000;
        time.Update();
    }

    Vector<float> d{100, 0}, s1{0, -40}, s2{0, 30};
    std::int64_t now = 0;
    // Declared after now, so the lambda reads an initialized clock.
    velm::core::CTimeManager time{[this] { return now; }};
    velm::core::CSettings tree;
};

// At t = 0.25: sqrt(0.25) * (100, 0) = (50, 0), plus 0.25 * (0, -40) = (0, -10). The path ends at
// (100, -10), which is d plus both swings, not at d.
TEST_F(ParticleMove, PathRunsFromTheStartThroughBothSwingsToTheEnd) {
    struct { float t; Vector<float> expected; } cases[] = {
        {0.0f, {0, 0}},
        {0.25f, {50, -10}},  // sqrt(0.25) * D + 4 * 0.0625 * S1
        {0.5f, {100 / std::sqrt(2.0f), -40}},
        {0.75f, {100 * std::sqrt(0.75f), -40 + 7.5f}},
        {1.0f, {100, -10}},
    };
    for (const auto& c : cases) {
        Vector<float> p = CParticleMoveWidget::PathPoint(c.t, d, s1, s2);
        EXPECT_NEAR(p.X, c.expected.X, 1e-4) << c.t;
        EXPECT_NEAR(p.Y, c.expected.Y, 1e-4) << c.t;
    }
}

TEST_F(ParticleMove, WaitsForTheShiftThenFliesAndStaysAtTheEnd) {
    auto w = Make(L"fly", 400, 100);
    Frame(20);
    w->DoUpdate();
    EXPECT_EQ(EmitterAt(*w), Vector<float>(0, 0)) << "still in the shift";
    // Clock at 300 ms: the 100 ms shift, then 200 of the 400 ms flight, so t = 0.5.
    Frame(80 + 200);  // 100 ms shift, then half the flight
    w->DoUpdate();
    EXPECT_NEAR(EmitterAt(*w).X, 100 / std::sqrt(2.0f), 1e-3);
    EXPECT_NEAR(EmitterAt(*w).Y, -40, 1e-3);
    // Far past the flight, the emitter stays at the end point.
    Frame(1000);
    w->DoUpdate();
    EXPECT_EQ(EmitterAt(*w), Vector<float>(100, -10));
    EXPECT_FALSE(w->IsDead()) << "the continuous trail still burns";

    auto instant = Make(L"fly", 0, 0);
    Frame(20);
    instant->DoUpdate();
    EXPECT_EQ(EmitterAt(*instant), Vector<float>(100, -10)) << "no flight time: at the end at once";
}

TEST_F(ParticleMove, RemovesItselfWhenTheEffectBurnsOutAndReleasesItsTimers) {
    // Timers in use before any widget; each widget made in the scope below must release its own.
    const size_t timers = time.GetTimerCount();
    {
        auto missing = Make(L"no such effect", 100, 0);
        missing->DoUpdate();
        EXPECT_TRUE(missing->IsDead()) << "nothing to carry";
        EXPECT_EQ(missing->GetParticleSystem(), nullptr);

        auto puff = Make(L"puff", 100, 0);
        Frame(10);
        puff->DoUpdate();
        EXPECT_FALSE(puff->IsDead());
        // Past puff's fixed particle life of 50, nothing is left burning.
        Frame(500);
        puff->DoUpdate();
        EXPECT_TRUE(puff->IsDead());

        // Kept only so a live widget still holds timers when the scope closes.
        auto early = Make(L"fly", 100, 0);  // destroyed mid-flight
        EXPECT_GT(time.GetTimerCount(), timers);
    }
    EXPECT_EQ(time.GetTimerCount(), timers);
}

} // namespace
