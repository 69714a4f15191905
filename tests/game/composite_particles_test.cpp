// The game's composite particle effect: emitters named by an effect description,
// moved, scaled, stopped and restarted together.
#include <gtest/gtest.h>

#include <string>

#include "core/settings.h"
#include "core/timer.h"
#include "game/composite_particles.h"
#include "game/game_settings.h"

using kesta::CCompositeParticleSystem;
using velm::graphics::CParticleSystem;

namespace {

// Emitter descriptions. Only direct children of Particles count as emitters, so 'nested', inside a
// group, is never found. The size lists 1..5 and 0.5..2.5 are the values the order and scale
// checks below read back.
const char* kParticles =
    "<Particles>"
    "<particle id='spark' flags='4096' max_life_particles='10' emission='10' size='1 2 3 4 5'"
    " life_time_min='100' life_time_max='100'/>"
    "<group><particle id='nested' size='9 9 9 9 9'/></group>"
    "<particle id='trail' flags='2048' max_life_particles='10' emission='20' size='0.5 1 1.5 2 2.5'/>"
    "</Particles>";
// 'both' sits inside a folder, so effects are searched below nested elements. Its note child is
// skipped by tag, and static_draw 'yes' does not make trail static. 'unknown' names the grouped
// emitter, and 'empty' has no children.
const char* kEffects =
    "<Effects>"
    "<effect id='empty'/>"
    "<folder><effect id='both'>"
    "<particle id='spark' static_draw='true'/><note id='spark'/><particle id='trail' static_draw='yes'/>"
    "</effect></folder>"
    "<effect id='unknown'><particle id='nested'/></effect>"
    "<effect id='burst'><particle id='spark'/></effect>"
    "</Effects>";

class CompositeParticles : public ::testing::Test {
protected:
    // Both documents go into the same tree, each with its own XML declaration. The tree is then
    // installed as the settings root that FindEffectDescription searches.
    void SetUp() override {
        for (const char* body : {kParticles, kEffects}) {
            std::string xml = std::string("<?xml version=\"1.0\"?>") + body;
            ASSERT_TRUE(tree.ParseXml(xml.data(), (int)xml.size()));
        }
        kesta::SetSettingsRoot(&tree);
    }
    // Clearing the root leaves no global pointer to the fixture's tree once the tree is destroyed.
    void TearDown() override { kesta::SetSettingsRoot(nullptr); }

    // Every composite is built on the fixture's time manager, so that manager counts and advances
    // its emitters' timers.
    boost::intrusive_ptr<CCompositeParticleSystem> Make(const wchar_t* id) {
        boost::intrusive_ptr<CCompositeParticleSystem> c(new CCompositeParticleSystem(&time));
        c->Load(kesta::FindEffectDescription(id));
        return c;
    }

    // Time only moves when a test adds to now and then calls time.Update. now is declared before
    // time, so it is initialised before the clock that reads it is built.
    std::int64_t now = 0;
    velm::core::CTimeManager time{[this] { return now; }};
    velm::core::CSettings tree;
};

TEST_F(CompositeParticles, LoadsEmittersInOrderWithTheirStaticFlag) {
    auto both = Make(L"both");  // found below a nested element of Effects
    ASSERT_EQ(both->GetEmitterCount(), 2u) << "children with another tag are skipped";
    EXPECT_TRUE(both->IsEmitterStatic(0));
    EXPECT_FALSE(both->IsEmitterStatic(1)) << "only exactly \"true\" is static";
    // Spark's fifth size (5) and trail's first (0.5) show that the emitters keep the effect's
    // order.
    EXPECT_EQ(both->GetEmitter(0).GetSizeParams()[4], 5.0f);
    EXPECT_EQ(both->GetEmitter(1).GetSizeParams()[0], 0.5f);
    EXPECT_NE(both->GetEmitter(0).GetTimer(), nullptr);

    // Emitter ids are looked up among the direct children of Particles only.
    auto unknown = Make(L"unknown");
    ASSERT_EQ(unknown->GetEmitterCount(), 1u);
    // The id that is not found still yields an emitter, with zero sizes.
    EXPECT_EQ(unknown->GetEmitter(0).GetSizeParams()[0], 0.0f);

    auto empty = Make(L"empty");
    EXPECT_EQ(empty->GetEmitterCount(), 0u);
    EXPECT_TRUE(empty->Update()) << "nothing to wait for";
    // With no emitters, the test only requires Draw to return when given a null argument.
    empty->Draw(nullptr);
}

TEST_F(CompositeParticles, PositionScaleAndStopFlagsReachTheRightEmitters) {
    auto c = Make(L"both");
    c->SetPosition(100, 50);
    EXPECT_EQ(c->GetEmitter(0).GetPosition(), velm::misc::Vector<float>(0, 0)) << "static: drawn moved instead";
    EXPECT_EQ(c->GetEmitter(1).GetPosition(), velm::misc::Vector<float>(100, 50));

    c->SetScale(2);
    // Scale 2 turns spark's third size, 3, into 6 and trail's fifth, 2.5, into 5, whether the
    // emitter is static or not.
    EXPECT_EQ(c->GetEmitter(0).GetSizeParams()[2], 6.0f);
    EXPECT_EQ(c->GetEmitter(1).GetSizeParams()[4], 5.0f);
    c->SetScale(0.5f);
    // 3 * 0.5 = 1.5; starting from the previous 6 the result would have been 3.
    EXPECT_EQ(c->GetEmitter(0).GetSizeParams()[2], 1.5f) << "scaled from the loaded sizes, not compounded";

    // The moving flag stops only the non-static emitter, trail at index 1.
    c->SetStopEmitMoving(true);
    EXPECT_FALSE(c->GetEmitter(0).GetFlags() & CParticleSystem::IsStopEmit);
    EXPECT_TRUE(c->GetEmitter(1).GetFlags() & CParticleSystem::IsStopEmit);
    c->SetStopEmitAll(true);
    EXPECT_TRUE(c->GetEmitter(0).GetFlags() & CParticleSystem::IsStopEmit);
    // Clearing the all-flag also clears the stop that the moving flag set on trail.
    c->SetStopEmitAll(false);
    EXPECT_FALSE(c->GetEmitter(1).GetFlags() & CParticleSystem::IsStopEmit);

    // A reload keeps the composite's settings.
    c->SetScale(2);
    c->SetStopEmitMoving(true);
    // Loading again rebuilds the emitters, and the stored scale (1 * 2 = 2), moving-stop flag and
    // position are applied to the new ones.
    c->Load(kesta::FindEffectDescription(L"both"));
    EXPECT_EQ(c->GetEmitter(0).GetSizeParams()[0], 2.0f);
    EXPECT_TRUE(c->GetEmitter(1).GetFlags() & CParticleSystem::IsStopEmit);
    EXPECT_EQ(c->GetEmitter(1).GetPosition(), velm::misc::Vector<float>(100, 50));
}

TEST_F(CompositeParticles, StartRestartsEveryClockAndTimersAreNotLeaked) {
    // Each emitter registers one timer with the time manager, so 'both' adds two.
    const size_t before = time.GetTimerCount();
    {
        auto c = Make(L"both");
        EXPECT_EQ(time.GetTimerCount(), before + 2);
        now += 500000;
        time.Update();
        EXPECT_GT(c->GetEmitter(0).GetTimer()->GetTime(), 0.0f);
        // Start gives every emitter a fresh timer at zero; the count staying at two shows that the
        // old timers are removed.
        c->Start();
        EXPECT_EQ(c->GetEmitter(0).GetTimer()->GetTime(), 0.0f);
        EXPECT_EQ(time.GetTimerCount(), before + 2) << "the old timers went with Start";
        c->Load(kesta::FindEffectDescription(L"unknown"));
        // Reloading with the one-emitter 'unknown' effect leaves a single timer.
        EXPECT_EQ(time.GetTimerCount(), before + 1);
    }
    // Releasing the last intrusive pointer at the end of the block removes the remaining timer.
    EXPECT_EQ(time.GetTimerCount(), before);
}

TEST_F(CompositeParticles, FinishesWhenEveryEmitterIsDeadAndEmpty) {
    // Spark's particles live 100 at both the minimum and the maximum, so they are alive after the
    // first step and all dead after a further 300000.
    auto burst = Make(L"burst");
    now += 20000;
    time.Update();
    EXPECT_FALSE(burst->Update()) << "the burst's particles are alive";
    EXPECT_GT(burst->GetEmitter(0).GetLifeParticlesCount(), 0u);
    now += 300000;
    time.Update();
    EXPECT_TRUE(burst->Update()) << "every particle outlived its 100 ms";
    EXPECT_TRUE(burst->IsAllFinished());

    auto both = Make(L"both");
    // Even with emission stopped on both emitters, 'both' still reports unfinished after each of
    // 50 steps of 20000.
    both->SetStopEmitAll(true);
    for (int frame = 0; frame < 50; ++frame) {
        now += 20000;
        time.Update();
        EXPECT_FALSE(both->Update()) << "a continuous emitter never dies";
    }
}

} // namespace
