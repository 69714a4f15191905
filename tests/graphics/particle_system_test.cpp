/*
 * Pins the behaviour of CParticleSystem and its random generator: the order and count of random
 * draws for each particle, emission timing, lifetimes, the two-half interpolation of size, colour
 * and spin, forces, emitter motion, stepping and copying. ReferenceRandom reproduces the
 * generator's rule so that tests can predict each draw from seed 7, which the fixture sets before
 * every test. Systems are driven either through Frame, which advances the timer and then calls
 * Update, or by calling Emit and UpdateParticles directly with a step in milliseconds. Comparing
 * generator states after emission shows that no draw was added or skipped.
 */
#include "graphics/particle_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/timer.h"
#include "support/test_support.h"

using velm::core::CTimeManager;
using velm::core::CTimer;
using velm::graphics::CParticleSystem;
using velm::graphics::FastNormalize;
using velm::graphics::ParticleRandom;
using velm::graphics::SetParticleRandomState;

namespace {

const float kPi = 3.14159265f;

// The generator's rule, written out independently as the tests' oracle.
struct ReferenceRandom {
    // Unsigned arithmetic wraps the product modulo 2^32, as a 32-bit state does.
    std::uint32_t state;
    explicit ReferenceRandom(std::uint32_t s) : state(s) {}
    // Draws fall in [0, 1]: bits 16 to 30 of the new state divided by 32767.
    float Next() {
        state *= 16807u;
        return float((state >> 16) & 0x7FFF) * (1.0f / 32767.0f);
    }
};

class ParticleTest : public ::testing::Test {
protected:
    // The clock returns 0, so only explicit timer updates move time.
    CTimeManager manager{[] { return std::int64_t(0); }};

    // Every test starts from seed 7, the state the ReferenceRandom oracles also start from.
    void SetUp() override { SetParticleRandomState(7); }

    CTimer* NewTimer() { return manager.AttachTimer(L"", nullptr); }

    // A system whose particles fly straight up at 100 px/s for a fixed life.
    std::unique_ptr<CParticleSystem> MakeSystem(int flags, float emission, int capacity, float life = 10000) {
        std::unique_ptr<CParticleSystem> s(new CParticleSystem(NewTimer()));
        s->SetFlags(flags);
        // With equal min and max, every draw gives exactly this value.
        s->LifeTime = {life, life};
        s->StartSpeed = {100, 100};
        s->SetSizeParams(1, 1, 1, 0, 0);
        // With the default factor of -1, the later SetEmission leaves this capacity as set.
        s->SetCapacity(capacity);
        s->SetEmission(emission);
        return s;
    }

    // One frame of `ms` through the timer, as the game runs it.
    static void Frame(CParticleSystem& s, float ms) {
        // The timer advances first so that Update sees this frame's elapsed time.
        s.GetTimer()->Update(ms);
        s.Update();
    }
};

// Compares particles byte for byte, so any difference in float bits fails. The counts are checked
// first so that both arrays are read over the same range.
bool SameParticles(const CParticleSystem& a, const CParticleSystem& b) {
    if (a.GetLifeParticlesCount() != b.GetLifeParticlesCount()) return false;
    for (unsigned i = 0; i < a.GetLifeParticlesCount(); ++i)
        if (std::memcmp(&a.GetParticle(i), &b.GetParticle(i), sizeof(CParticleSystem::Particle)) != 0) return false;
    return true;
}

} // namespace

TEST(ParticleRandom, StartsAtSevenWithTheMultiplicativeRule) {
    SetParticleRandomState(7);
    // States 117649, 1977326743, 2768600449, 192061479: bits 16..30 are 1, 30171, 9477, 2930.
    const int expected[] = {1, 30171, 9477, 2930, 4720, 4043};
    for (int v : expected) EXPECT_FLOAT_EQ(float(v) * (1.0f / 32767.0f), ParticleRandom());
    // Six draws from 7 end at this state.
    EXPECT_EQ(265001655u, velm::graphics::GetParticleRandomState());
}

TEST(ParticleRandom, FastNormalizeIsCloseAndKeepsZero) {
    struct Case { float x, y; } cases[] = {{3, 4}, {-0.001f, 0.002f}, {1000, -1}, {0, 5}};
    for (const Case& c : cases) {
        float v[2] = {c.x, c.y};
        float len = std::sqrt(c.x * c.x + c.y * c.y);
        // FastNormalize works in place and returns the same array.
        EXPECT_EQ(v, FastNormalize(v));
        // It is an approximation: each component lies within 2e-3 of the exact unit vector, for
        // example (3, 4) comes out near (0.6, 0.8).
        EXPECT_NEAR(c.x / len, v[0], 2e-3f);
        EXPECT_NEAR(c.y / len, v[1], 2e-3f);
    }
    // A zero vector is left at zero instead of being divided by its zero length.
    float zero[2] = {0, 0};
    FastNormalize(zero);
    EXPECT_EQ(0.0f, zero[0]);
    EXPECT_EQ(0.0f, zero[1]);
}

TEST_F(ParticleTest, ConstructorDefaults) {
    CParticleSystem s(NewTimer());
    EXPECT_EQ(0u, s.GetLifeParticlesCount());
    EXPECT_EQ(0, s.GetCapacity());
    // A factor of -1 means there is no capacity factor, so changes to emission leave the capacity
    // alone.
    EXPECT_EQ(-1.0f, s.GetCapacityFactor());
    // A new system starts with its burst pending.
    EXPECT_TRUE(s.IsBurstPending());
    EXPECT_FALSE(s.IsOldPosValid());
    for (int p = 0; p < 5; ++p)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(p <= 2 ? 255.0f : 0.0f, s.GetColorParam(p)[c]);
    EXPECT_EQ(nullptr, s.GetTexture());
    EXPECT_TRUE(s.GetId().empty());
}

// Every draw of one particle lands in the field the order gives it.
TEST_F(ParticleTest, DrawsComeInTheirFixedOrder) {
    CParticleSystem s(NewTimer());
    s.SetFlags(CParticleSystem::IsOneShot | CParticleSystem::IsWind | CParticleSystem::IsRandomSpin |
               CParticleSystem::IsRandomFrame);
    // Each Range has Max 0, so its value is Min times its draw, which ties every field to one draw
    // index.
    s.RadialAcc = {1, 0};
    s.Gravity = {2, 0};
    s.Wind = {3, 0};
    s.TangentialAcc = {4, 0};
    s.StartSpeed = {5, 0};
    s.LifeTime = {1000, 0};
    s.SetCapacity(1);
    s.SetEmission(1);
    s.SetColorParams(CParticleSystem::ParamBaseVariation, 10, 20, 30, 40);
    // With mid 100 and start 0, each start channel is 100 times its draw plus the truncated base
    // variation.
    s.SetColorParams(CParticleSystem::ParamMid, 100, 100, 100, 100);
    s.SetColorParams(CParticleSystem::ParamStart, 0, 0, 0, 0);
    s.SetColorParams(CParticleSystem::ParamVariation, 1, 1, 1, 1);
    s.SetSizeParams(0, 1, 0, 1, 7);
    s.SetSpinParams(0, 1, 0, 1, 9);
    // A zero emitter size means the two position draws, d[0] and d[1], move nothing.
    s.SetEmitterSize(0, 0);

    ReferenceRandom r(7);
    std::vector<float> d;
    // 23 draws: the twenty of the flagless test, plus one each for IsWind (d[4]), IsRandomSpin
    // (d[20]) and IsRandomFrame (d[22]).
    for (int i = 0; i < 23; ++i) d.push_back(r.Next());

    // Emit(0) makes one particle because the burst is pending.
    s.Emit(0);
    ASSERT_EQ(1u, s.GetLifeParticlesCount());
    const CParticleSystem::Particle& p = s.GetParticle(0);
    EXPECT_FLOAT_EQ(1 * d[2], p.RadialAcc);
    EXPECT_FLOAT_EQ(2 * d[3], p.Gravity);
    EXPECT_FLOAT_EQ(3 * d[4], p.Wind);
    EXPECT_FLOAT_EQ(4 * d[5], p.TangentialAcc);
    // Direction 0, no spread: the direction draw counts but changes nothing.
    EXPECT_FLOAT_EQ(0.0f, p.Velocity[0]);
    EXPECT_FLOAT_EQ(-5 * d[7], p.Velocity[1]);
    EXPECT_FLOAT_EQ(1000 * d[8], p.LifeTime);
    // Base variations drawn alpha, red, green, blue; start values alpha, red, blue, green.
    using C = CParticleSystem;
    float base[4];
    base[C::ChannelAlpha] = float(int(d[9] * 40));
    base[C::ChannelRed] = float(int(d[10] * 10));
    base[C::ChannelGreen] = float(int(d[11] * 20));
    base[C::ChannelBlue] = float(int(d[12] * 30));
    EXPECT_FLOAT_EQ(100 * d[13] + base[C::ChannelAlpha], p.Color[C::ChannelAlpha]);
    EXPECT_FLOAT_EQ(100 * d[14] + base[C::ChannelRed], p.Color[C::ChannelRed]);
    EXPECT_FLOAT_EQ(100 * d[15] + base[C::ChannelBlue], p.Color[C::ChannelBlue]);
    EXPECT_FLOAT_EQ(100 * d[16] + base[C::ChannelGreen], p.Color[C::ChannelGreen]);
    EXPECT_FLOAT_EQ(d[18] + 7 * d[17], p.Size);
    EXPECT_FLOAT_EQ(d[21] + 9 * d[19], p.Angle);
    // A d[20] above 0.5 turns the spin the other way.
    const float sign = d[20] > 0.5f ? -1.0f : 1.0f;
    const float half = p.LifeTime / 2;
    // The first spin speed carries the angle to 9 * d[19] + 1 by half life.
    EXPECT_FLOAT_EQ((9 * d[19] + 1 - p.Angle) / half * sign, p.SpinSpeed1);
    EXPECT_FLOAT_EQ(-1 / half * sign, p.SpinSpeed2);
    EXPECT_FLOAT_EQ(0.0f, p.FrameTimeOffset);  // no texture: animation time 0
    EXPECT_EQ(1.0f, p.WidthScale);
    EXPECT_EQ(1.0f, p.HeightScale);
    // Equal states show that exactly 23 draws were taken.
    EXPECT_EQ(r.state, velm::graphics::GetParticleRandomState());
}

TEST_F(ParticleTest, WithoutOptionalFlagsTheirDrawsAreSkipped) {
    CParticleSystem s(NewTimer());
    s.SetFlags(CParticleSystem::IsOneShot);
    s.SetCapacity(1);
    s.SetEmission(1);
    s.Emit(0);
    // r1, r2, radial, gravity, tangential, direction, speed, life, 8 colour, 2 size, 2 spin.
    ReferenceRandom r(7);
    for (int i = 0; i < 20; ++i) r.Next();
    EXPECT_EQ(r.state, velm::graphics::GetParticleRandomState());
    // Wind stays 0 while IsWind is off.
    EXPECT_EQ(0.0f, s.GetParticle(0).Wind);
}

TEST_F(ParticleTest, CapacityZeroNeverShowsAParticle) {
    // Emission of 1000 per second, but capacity 0.
    auto s = MakeSystem(CParticleSystem::IsContinuous, 1000, 0);
    for (int i = 0; i < 20; ++i) Frame(*s, 16);
    EXPECT_EQ(0u, s->GetLifeParticlesCount());
}

// 10 per second in 16 ms frames: the remainder carries over, one particle per 100 ms.
TEST_F(ParticleTest, RateEmissionCarriesTheRemainder) {
    // 10 per second means one particle for each 100 ms of accumulated time.
    auto s = MakeSystem(CParticleSystem::IsContinuous, 10, 100);
    // Frame 6 ends at 96 ms with none made; frame 7, at 112 ms, makes the first; frames 13 and 19
    // cross 200 and 300 ms.
    struct Step { int frame; unsigned live; } steps[] = {{6, 0}, {7, 1}, {12, 1}, {13, 2}, {19, 3}, {63, 10}};
    int frame = 0;
    for (const Step& st : steps) {
        while (frame < st.frame) {
            Frame(*s, 16);
            ++frame;
        }
        EXPECT_EQ(st.live, s->GetLifeParticlesCount()) << "after frame " << frame;
    }
    // 63 frames = 1008 ms: ten made, 8 ms left over.
    EXPECT_NEAR(8.0f, s->GetEmissionRemainder(), 1e-3f);
}

TEST_F(ParticleTest, OneShotBurstsOnceUntilReset) {
    // Emission 20 is the burst size, and capacity 30 leaves room for all of it.
    auto s = MakeSystem(CParticleSystem::IsOneShot, 20, 30);
    Frame(*s, 16);
    EXPECT_EQ(20u, s->GetLifeParticlesCount());
    EXPECT_FALSE(s->IsBurstPending());
    // Later frames emit nothing more, and the 10000 ms lives keep all 20 alive.
    for (int i = 0; i < 10; ++i) Frame(*s, 16);
    EXPECT_EQ(20u, s->GetLifeParticlesCount());
    EXPECT_FALSE(s->IsDead());

    // Reset clears the particles, rewinds the timer and re-arms the burst.
    s->Reset();
    EXPECT_EQ(0u, s->GetLifeParticlesCount());
    EXPECT_TRUE(s->IsDead());  // one-shot with nothing alive
    EXPECT_EQ(0.0f, s->GetTimer()->GetTime());
    Frame(*s, 16);
    EXPECT_EQ(20u, s->GetLifeParticlesCount());

    // The burst of 20 is cut to the capacity of 8.
    auto small = MakeSystem(CParticleSystem::IsOneShot, 20, 8);
    Frame(*small, 16);
    EXPECT_EQ(8u, small->GetLifeParticlesCount());
}

// The particles of one frame are spread over it: their ages start at k/count of the frame.
TEST_F(ParticleTest, ParticlesOfOneFrameGetStaggeredAges) {
    // 250 per second over a 16 ms frame makes 4 particles, one every 4 ms.
    auto s = MakeSystem(CParticleSystem::IsContinuous, 250, 100);
    s->Emit(16);  // 4 particles at 0, 4, 8, 12 ms
    ASSERT_EQ(4u, s->GetLifeParticlesCount());
    for (unsigned i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(4.0f * i, s->GetParticle(i).Age);
    // A particle life shorter than an age offset makes none for that slot.
    auto shortLived = MakeSystem(CParticleSystem::IsContinuous, 250, 100, 5);
    shortLived->Emit(16);
    EXPECT_EQ(2u, shortLived->GetLifeParticlesCount());
}

TEST_F(ParticleTest, TimedSystemStopsAtItsLifeAndDiesWithItsLastParticle) {
    // Flags 0 makes a system that is neither continuous nor one-shot; it stops at its own system
    // life.
    auto s = MakeSystem(0, 100, 100, 300);
    s->SetSystemLifeTime(1000);
    int frame = 0;
    unsigned made = 0, lastLive = 0;
    // With 50 ms frames, the system age reaches 1000 in the 20th frame.
    while (s->GetSystemAge() < 1000) {
        Frame(*s, 50);
        ++frame;
        // made adds up the rises in the live count, which is a lower bound, because deaths in the
        // same frame hide some emissions.
        if (s->GetLifeParticlesCount() > lastLive) made += s->GetLifeParticlesCount() - lastLive;
        lastLive = s->GetLifeParticlesCount();
        EXPECT_FALSE(s->IsDead());
    }
    EXPECT_EQ(20, frame);
    const unsigned live = s->GetLifeParticlesCount();
    EXPECT_GT(live, 0u);
    Frame(*s, 50);  // age 1050: no new particle
    EXPECT_LE(s->GetLifeParticlesCount(), live);
    while (s->GetLifeParticlesCount() > 0) Frame(*s, 50);
    EXPECT_TRUE(s->IsDead());
    EXPECT_GT(made, 0u);
}

TEST_F(ParticleTest, StopEmitStopsAtOnceAndClearsTheRemainder) {
    auto s = MakeSystem(CParticleSystem::IsContinuous, 10, 100);
    // Five 16 ms frames are 80 ms, under the 100 ms one particle needs, so the whole 80 stays in
    // the remainder.
    for (int i = 0; i < 5; ++i) Frame(*s, 16);
    EXPECT_FLOAT_EQ(80.0f, s->GetEmissionRemainder());
    // IsStopEmit stops emission and drops the remainder at once.
    s->SetFlags(s->GetFlags() | CParticleSystem::IsStopEmit);
    for (int i = 0; i < 20; ++i) Frame(*s, 16);
    EXPECT_EQ(0u, s->GetLifeParticlesCount());
    EXPECT_EQ(0.0f, s->GetEmissionRemainder());
    EXPECT_FALSE(s->IsDead());  // continuous systems never die
}

TEST_F(ParticleTest, SizeColourAndSpinFollowTheTwoHalves) {
    CParticleSystem s(NewTimer());
    s.SetFlags(CParticleSystem::IsOneShot);
    s.LifeTime = {1000, 1000};
    s.SetCapacity(1);
    s.SetEmission(1);
    // Size goes from 1 to 3 over the first half of life and from 3 to 2 over the second.
    s.SetSizeParams(1, 3, 2, 0, 0);
    // The angle goes from 0 to 2, then from 2 to -1.
    s.SetSpinParams(0, 2, -1, 0, 0);
    // SetColorParams takes red, green, blue, alpha.
    s.SetColorParams(CParticleSystem::ParamStart, 0, 100, 200, 255);
    s.SetColorParams(CParticleSystem::ParamMid, 200, 100, 0, 255);
    s.SetColorParams(CParticleSystem::ParamEnd, 50, 250, 100, 0);
    s.Emit(0);
    ASSERT_EQ(1u, s.GetLifeParticlesCount());
    // At 750 ms, halfway through the second half, red is (200 + 50) / 2 = 125 and alpha is 255 / 2
    // = 127.5.
    struct Point { float at, size, angle, red, green, alpha, blue; } points[] = {
        {0, 1, 0, 0, 100, 255, 200},
        {250, 2, 1, 100, 100, 255, 100},
        {500, 3, 2, 200, 100, 255, 0},
        {750, 2.5f, 0.5f, 125, 175, 127.5f, 50},
        {1000, 2, -1, 50, 250, 0, 100},
    };
    float now = 0;
    for (const Point& pt : points) {
        while (now < pt.at) {
            // 1 ms steps keep the stepped values within the tolerances below.
            s.UpdateParticles(1);
            now += 1;
        }
        ASSERT_EQ(1u, s.GetLifeParticlesCount()) << pt.at;
        const CParticleSystem::Particle& p = s.GetParticle(0);
        // The half is chosen by the age after each step, so the 1 ms step that
        // reaches half life already runs at the second speed.
        EXPECT_NEAR(pt.size, p.Size, 0.01f) << pt.at;
        EXPECT_NEAR(pt.angle, p.Angle, 0.011f) << pt.at;
        EXPECT_NEAR(pt.red, p.Color[CParticleSystem::ChannelRed], 1.0f) << pt.at;
        EXPECT_NEAR(pt.green, p.Color[CParticleSystem::ChannelGreen], 1.0f) << pt.at;
        EXPECT_NEAR(pt.alpha, p.Color[CParticleSystem::ChannelAlpha], 1.0f) << pt.at;
        EXPECT_NEAR(pt.blue, p.Color[CParticleSystem::ChannelBlue], 1.0f) << pt.at;
        // Matrix holds the cosine and sine of the current angle.
        EXPECT_NEAR(std::cos(p.Angle), p.Matrix[0], 1e-3f);
        EXPECT_NEAR(std::sin(p.Angle), p.Matrix[1], 1e-3f);
    }
    s.UpdateParticles(1);  // past its life
    EXPECT_EQ(0u, s.GetLifeParticlesCount());
}

TEST_F(ParticleTest, RandomSpinTurnsSomeParticlesTheOtherWay) {
    // Emission 50 is the burst size, giving 50 particles to sample.
    auto s = MakeSystem(CParticleSystem::IsOneShot | CParticleSystem::IsRandomSpin, 50, 50, 1000);
    // Spinning from 0 to 1 by half life, at 500 ms, gives a speed of 1/500 per ms in either
    // direction.
    s->SetSpinParams(0, 1, 1, 0, 0);
    s->Emit(0);
    int forward = 0, backward = 0;
    for (unsigned i = 0; i < s->GetLifeParticlesCount(); ++i) {
        float sp = s->GetParticle(i).SpinSpeed1;
        EXPECT_NEAR(1.0f / 500, std::fabs(sp), 1e-6f);
        (sp > 0 ? forward : backward)++;
    }
    // Seed 7 gives both signs among the 50 particles.
    EXPECT_GT(forward, 0);
    EXPECT_GT(backward, 0);
}

// One 100 ms step of a particle at rest, size 2: the velocity each flag combination gives.
TEST_F(ParticleTest, GravityAndWindFlags) {
    using C = CParticleSystem;
    // Gravity 100 over 0.1 s adds 10 to the y velocity, and size 2 doubles it or, with the inverse
    // flag, halves it. Wind 50 adds 5 along x in the same way.
    struct Case { int flags; float vx, vy; } cases[] = {
        {0, 0, 10},                                            // gravity 100 alone
        {C::IsGravityBySize, 0, 20},                           // times size
        {C::IsGravityBySize | C::IsGravityInverse, 0, 5},      // divided by size
        {C::IsGravityInverse, 0, 10},                          // inverse alone does nothing
        {C::IsWind, 5, 10},                                    // wind 50 along direction 0 (x)
        {C::IsWind | C::IsWindBySize, 10, 10},
        {C::IsWind | C::IsWindBySize | C::IsWindInverse, 2.5f, 10},
        {C::IsWindBySize, 0, 10},                              // no wind without IsWind
    };
    for (const Case& c : cases) {
        // Emission 1 and capacity 1 make a single particle.
        auto s = MakeSystem(C::IsOneShot | c.flags, 1, 1);
        s->StartSpeed = {0, 0};
        s->Gravity = {100, 100};
        s->Wind = {50, 50};
        s->SetSizeParams(2, 2, 2, 0, 0);
        s->Emit(0);
        s->UpdateParticles(100);
        const C::Particle& p = s->GetParticle(0);
        EXPECT_NEAR(c.vx, p.Velocity[0], 1e-4f) << std::hex << c.flags;
        EXPECT_NEAR(c.vy, p.Velocity[1], 1e-4f) << std::hex << c.flags;
    }
    // Inverse forms do nothing for a vanishing size.
    auto s = MakeSystem(C::IsOneShot | C::IsGravityBySize | C::IsGravityInverse | C::IsWind | C::IsWindBySize |
                            C::IsWindInverse, 1, 1);
    s->StartSpeed = {0, 0};
    s->Gravity = {100, 100};
    s->Wind = {50, 50};
    // Size 0 under the inverse flags: neither force is added, and the particle stays at rest.
    s->SetSizeParams(0, 0, 0, 0, 0);
    s->Emit(0);
    s->UpdateParticles(100);
    EXPECT_EQ(0.0f, s->GetParticle(0).Velocity[0]);
    EXPECT_EQ(0.0f, s->GetParticle(0).Velocity[1]);
}

TEST_F(ParticleTest, RadialAndTangentialActAroundTheOrigin) {
    auto s = MakeSystem(CParticleSystem::IsOneShot, 1, 1);
    s->StartSpeed = {100, 100};  // straight up
    s->RadialAcc = {1000, 1000};
    s->TangentialAcc = {500, 500};
    s->Emit(0);
    s->UpdateParticles(100);  // at the origin: no direction yet, so no pull
    EXPECT_NEAR(-10.0f, s->GetParticle(0).Position[1], 1e-3f);
    EXPECT_NEAR(0.0f, s->GetParticle(0).Velocity[0], 1e-6f);
    s->UpdateParticles(100);  // u = (0, -1): radial pushes up, tangential (1, 0) pushes right
    EXPECT_NEAR(50.0f, s->GetParticle(0).Velocity[0], 0.1f);
    // 100 ms of radial 1000 adds 100 upward to the -100, and tangential 500 adds 50 along x.
    EXPECT_NEAR(-200.0f, s->GetParticle(0).Velocity[1], 0.2f);
}

TEST_F(ParticleTest, StatesArePinnedAfterTimerSteps) {
    // 20 per second makes one particle per 50 ms frame.
    auto s = MakeSystem(CParticleSystem::IsContinuous, 20, 100, 2000);
    s->Gravity = {50, 50};
    s->MoveEmitter(100, 200);
    for (int i = 0; i < 3; ++i) Frame(*s, 50);
    // Frames at 50 ms: the first particle comes in frame 1 (age 0), then one per frame.
    ASSERT_EQ(3u, s->GetLifeParticlesCount());
    const CParticleSystem::Particle& first = s->GetParticle(0);
    // Emitted at age 0 in frame 1, then aged by frames 2 and 3.
    EXPECT_FLOAT_EQ(100.0f, first.Age);
    // Two Euler steps of 50 ms: v = -100 + 2.5 + 2.5, y = 200 - 4.875 - 4.75.
    EXPECT_NEAR(-95.0f, first.Velocity[1], 1e-4f);
    EXPECT_NEAR(190.375f, first.Position[1], 1e-3f);
    EXPECT_NEAR(100.0f, first.Position[0], 1e-4f);
    EXPECT_FLOAT_EQ(150.0f, s->GetSystemAge());
    // The box spans x 100 with no width, and y from 190.375 to 195.125: the first particle and the
    // second, which has been stepped once to 200 - 97.5 * 0.05. The particle emitted in frame 3
    // does not widen it.
    const auto& box = s->GetBoundingBox();
    EXPECT_NEAR(100.0f, box.X, 1e-4f);
    EXPECT_NEAR(190.375f, box.Y, 1e-3f);
    EXPECT_NEAR(0.0f, box.Width, 1e-4f);
    EXPECT_NEAR(195.125f - 190.375f, box.Height, 1e-3f);

    // The same steps from the same generator state give the same particles, bit for bit.
    SetParticleRandomState(7);
    auto again = MakeSystem(CParticleSystem::IsContinuous, 20, 100, 2000);
    again->Gravity = {50, 50};
    again->MoveEmitter(100, 200);
    for (int i = 0; i < 3; ++i) Frame(*again, 50);
    EXPECT_TRUE(SameParticles(*s, *again));
}

TEST_F(ParticleTest, EmitterRectangleIsTurnedByItsAngle) {
    // Emission 200 and capacity 200 give a burst of 200 samples.
    auto s = MakeSystem(CParticleSystem::IsOneShot, 200, 200);
    s->SetEmitterSize(100, 0);  // a horizontal line...
    s->SetEmitterAngle(kPi / 2);  // ...turned upright
    s->MoveEmitter(50, 50);
    s->Emit(0);
    for (unsigned i = 0; i < s->GetLifeParticlesCount(); ++i) {
        const CParticleSystem::Particle& p = s->GetParticle(i);
        // x stays at 50, and y falls within 50 of 50, along the turned line.
        EXPECT_NEAR(50.0f, p.Position[0], 0.1f);
        EXPECT_NEAR(50.0f, p.Position[1], 50.2f);
        // At emission, the origin's x equals the position's.
        EXPECT_EQ(p.Position[0], p.Origin[0]);
    }
}

TEST_F(ParticleTest, FollowMotionTrailsBehindTheEmitter) {
    auto s = MakeSystem(CParticleSystem::IsContinuous | CParticleSystem::IsFollowMotion, 100, 100);
    s->MoveEmitter(0, 0);
    // Direction 0 points up, with y down, and the angle points against the move: moving right
    // gives -pi/2, moving down gives 0.
    struct Move { float dx, dy, angle; } moves[] = {{10, 0, -kPi / 2}, {0, 10, 0}, {0, -10, kPi}, {-10, 0, kPi / 2}};
    float x = 0, y = 0;
    for (const Move& m : moves) {
        x += m.dx;
        y += m.dy;
        s->MoveEmitter(x, y);
        EXPECT_NEAR(m.angle, s->GetMotionAngle(), 2e-3f);
    }
    // Moving right emits to the left.
    s->Reset();
    // The move of 20 to the right after Reset sets the angle used by Emit.
    s->MoveEmitter(x + 20, y);
    s->Emit(50);
    ASSERT_GT(s->GetLifeParticlesCount(), 0u);
    for (unsigned i = 0; i < s->GetLifeParticlesCount(); ++i) {
        // Speed 100 along -pi/2 gives a velocity of (-100, 0).
        EXPECT_NEAR(-100.0f, s->GetParticle(i).Velocity[0], 0.1f);
        EXPECT_NEAR(0.0f, s->GetParticle(i).Velocity[1], 0.1f);
    }
    s->MoveEmitter(x + 20, y);  // standing still
    EXPECT_EQ(0.0f, s->GetMotionAngle());

    // Without the flag the motion angle is always 0.
    auto plain = MakeSystem(CParticleSystem::IsContinuous, 100, 100);
    plain->MoveEmitter(0, 0);
    plain->MoveEmitter(10, 0);
    EXPECT_EQ(0.0f, plain->GetMotionAngle());
}

TEST_F(ParticleTest, MovesSpreadEmissionAlongThePathUnlessDropped) {
    auto s = MakeSystem(CParticleSystem::IsContinuous, 1000, 1000);
    s->MoveEmitter(0, 0);
    s->MoveEmitter(100, 0);
    s->Emit(10);  // 10 particles spread from (100, 0) back towards (0, 0)
    ASSERT_EQ(10u, s->GetLifeParticlesCount());
    // Particle i sits 10 * i back along the move, from 100 down to 10.
    for (unsigned i = 0; i < 10; ++i) EXPECT_NEAR(100.0f - 10.0f * i, s->GetParticle(i).Position[0], 1e-3f);
    // Origins move with the emitter, live or not.
    s->MoveEmitter(110, 0);
    EXPECT_NEAR(110.0f, s->GetParticle(0).Origin[0], 1e-3f);

    auto d = MakeSystem(CParticleSystem::IsContinuous, 1000, 1000);
    d->MoveEmitter(0, 0);
    // DropOldPos forgets (0, 0); the next move records an old position again, but the particles
    // all start at the new one.
    d->DropOldPos();
    d->MoveEmitter(100, 0);
    EXPECT_TRUE(d->IsOldPosValid());
    d->Emit(10);
    for (unsigned i = 0; i < 10; ++i) EXPECT_NEAR(100.0f, d->GetParticle(i).Position[0], 1e-3f);
}

TEST_F(ParticleTest, SimulateStepsAndEndsTheTimerAtTheTotal) {
    auto s = MakeSystem(CParticleSystem::IsContinuous, 20, 100, 5000);
    // Starting at 300 shows that Simulate adds to the timer rather than setting it.
    s->GetTimer()->SetTime(300);
    // 20 steps of 50 ms; at 20 per second each step emits one, giving 20 live.
    s->Simulate(1000, 50);
    EXPECT_FLOAT_EQ(1300.0f, s->GetTimer()->GetTime());
    EXPECT_FLOAT_EQ(1000.0f, s->GetSystemAge());
    EXPECT_EQ(20u, s->GetLifeParticlesCount());

    // The same as twenty hand-made steps of 50 ms.
    SetParticleRandomState(7);
    auto byHand = MakeSystem(CParticleSystem::IsContinuous, 20, 100, 5000);
    // Each step updates the existing particles before emitting, the same order Simulate is
    // expected to follow.
    for (int i = 0; i < 20; ++i) {
        byHand->UpdateParticles(50);
        byHand->Emit(50);
    }
    EXPECT_TRUE(SameParticles(*s, *byHand));

    // Uneven totals end with the remainder; non-positive arguments do nothing.
    s->Simulate(120, 50);
    EXPECT_FLOAT_EQ(1420.0f, s->GetTimer()->GetTime());
    EXPECT_FLOAT_EQ(1120.0f, s->GetSystemAge());
    s->Simulate(0, 50);
    s->Simulate(100, 0);
    s->Simulate(-5, 10);
    EXPECT_FLOAT_EQ(1120.0f, s->GetSystemAge());
}

TEST_F(ParticleTest, CopiesKeepParticlesAndCloneTheTimer) {
    auto s = MakeSystem(CParticleSystem::IsContinuous, 50, 100);
    for (int i = 0; i < 5; ++i) Frame(*s, 40);
    CParticleSystem copy(*s);
    // The copy gets its own timer, set to the same time.
    EXPECT_NE(s->GetTimer(), copy.GetTimer());
    EXPECT_FLOAT_EQ(s->GetTimer()->GetTime(), copy.GetTimer()->GetTime());
    EXPECT_TRUE(SameParticles(*s, copy));

    const size_t timers = manager.GetTimerCount();
    CParticleSystem other(NewTimer());
    other = copy;
    EXPECT_EQ(timers + 1, manager.GetTimerCount());  // its own timer went, a clone came
    EXPECT_TRUE(SameParticles(other, copy));
    EXPECT_EQ(copy.GetCapacity(), other.GetCapacity());

    { CParticleSystem gone(*s); }
    EXPECT_EQ(timers + 1, manager.GetTimerCount());
}

TEST_F(ParticleTest, SetEmissionGrowsTheCapacityByTheFactor) {
    CParticleSystem s(NewTimer());
    s.SetCapacity(5);
    s.SetCapacityFactor(2);
    // 10 * 2 = 20, above the set capacity of 5.
    s.SetEmission(10);
    EXPECT_EQ(20, s.GetCapacity());
    s.SetEmission(3);  // never shrinks
    EXPECT_EQ(20, s.GetCapacity());
    // A negative emission clamps to 0 and leaves the capacity as it was.
    s.SetEmission(-1);
    EXPECT_EQ(0.0f, s.GetEmission());
    EXPECT_EQ(20, s.GetCapacity());
    // A factor of -1 turns the growth off.
    s.SetCapacityFactor(-1);
    s.SetEmission(1000);
    EXPECT_EQ(20, s.GetCapacity());
}
