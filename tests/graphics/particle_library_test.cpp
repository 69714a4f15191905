/*
 * Checks how a particle system reads its settings from an XML element, and how the particle
 * library is gathered from disk and searched by id. Doc parses one document into CSettings and
 * hands out its first element. The fixture gives each system a timer from a manager whose clock
 * reads 0, seeds the particle generator with 7, and installs a texture lookup that knows only
 * "spark". Each test builds systems through Make, loads them from a Doc, and reads back fields,
 * capacity and, in a few cases, live particle counts after timer steps. The library tests switch
 * the working directory with CurrentDir, because LoadParticles finds its files relative to it.
 */
#include "graphics/particle_library.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <string>

#include "core/settings.h"
#include "core/timer.h"
#include "graphics/particle_system.h"
#include "support/test_support.h"

using velm::core::CSettings;
using velm::core::CSettingsGroup;
using velm::core::CTimeManager;
using velm::graphics::CAnimatedTexture;
using velm::graphics::CParticleSystem;

namespace {

// Prepended to every body that is parsed or written, so the snippets in the tests can stay bare
// elements.
const char kDecl[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// Parses one document and hands out its first top-level element.
struct Doc {
    CSettings settings;
    explicit Doc(const std::string& body) {
        std::string text = kDecl + body;
        // The parse result is only an EXPECT, so a failed parse is reported and the test goes on
        // with whatever was read.
        EXPECT_TRUE(settings.ParseXml(text.data(), int(text.size())));
    }
    // Tests call First() on a temporary Doc inside the Load argument, so the reference lives until
    // the end of that full expression, which covers the Load call.
    const CSettingsGroup& First() const { return settings.GetFirstChild(); }
};

class ParticleLoadTest : public ::testing::Test {
protected:
    // The clock returns 0, so time moves only through the explicit timer Update calls in the
    // tests.
    CTimeManager manager{[] { return std::int64_t(0); }};
    CAnimatedTexture spark;

    void SetUp() override {
        // Seeding makes every run draw the same random numbers.
        velm::graphics::SetParticleRandomState(7);
        CAnimatedTexture::CFrame frame;
        // This 16 by 12 rectangle is what GetFrameRect is later expected to return, as floats.
        frame.Texture.SetRect(velm::misc::Rect<int>(0, 0, 16, 12));
        spark.Frames.push_back(frame);
        // FrameMap holds the single index 0, pointing at the one frame.
        spark.FrameMap.push_back(0);
        // The lookup captures this and returns the fixture's own spark; any other id gives null,
        // which is how the tests produce a missing texture.
        CParticleSystem::SetTextureLookup([this](const std::wstring& id) -> const CAnimatedTexture* {
            return id == L"spark" ? &spark : nullptr;
        });
    }
    // Installing an empty lookup keeps later tests from calling a lambda whose fixture is gone.
    void TearDown() override { CParticleSystem::SetTextureLookup(CParticleSystem::TextureLookup()); }

    // The caller owns the returned system; each test wraps it in a unique_ptr.
    CParticleSystem* Make() { return new CParticleSystem(manager.AttachTimer(L"", nullptr)); }
};

} // namespace

TEST_F(ParticleLoadTest, ReadsEveryAttribute) {
    Doc doc("<particle id='glow' pos='10 20' emiter_size='30 40' emiter_angle='0.5' emission='12' direction='1.5'"
            " wind_direction='3.14159265' spread='0.25' angle_shift='0.125' start_speed_min='1' start_speed_max='2'"
            " life_time_min='300' life_time_max='400' grav_min='3' grav_max='4' wind_min='5' wind_max='6'"
            " rad_acc_min='7' rad_acc_max='8' tang_acc_min='9' tang_acc_max='10' system_life_time='900'"
            " size='1 2 3 -4 5' spin='-1 0.5' start_color='#10 20 30 40' mid_color='#50 60 70 80'"
            " end_color='#90 100 110 120' var_color='#255 51 0 255' base_var_color='#1 2 3 4'"
            " tex_id='spark' flags='2048' max_life_particles='100'/>");
    std::unique_ptr<CParticleSystem> s(Make());
    s->Load(doc.First());
    EXPECT_EQ(velm::misc::Vector<float>(10, 20), s->GetPosition());
    // Loading a position is not treated as a move: no old position is recorded.
    EXPECT_FALSE(s->IsOldPosValid());
    EXPECT_EQ(velm::misc::Vector<float>(30, 40), s->GetEmitterSize());
    EXPECT_FLOAT_EQ(0.5f, s->GetEmitterAngle());
    EXPECT_FLOAT_EQ(12.0f, s->GetEmission());
    EXPECT_FLOAT_EQ(1.5f, s->GetDirection());
    EXPECT_FLOAT_EQ(3.14159265f, s->GetWindDirection());
    EXPECT_FLOAT_EQ(0.25f, s->GetSpread());
    EXPECT_FLOAT_EQ(0.125f, s->GetAngleShift());
    // Each Range is checked against its _min and _max attribute pair.
    struct R { const CParticleSystem::Range& r; float min, max; } ranges[] = {
        {s->StartSpeed, 1, 2}, {s->LifeTime, 300, 400}, {s->Gravity, 3, 4},
        {s->Wind, 5, 6},       {s->RadialAcc, 7, 8},    {s->TangentialAcc, 9, 10},
    };
    for (const R& r : ranges) {
        EXPECT_EQ(r.min, r.r.Min);
        EXPECT_EQ(r.max, r.r.Max);
    }
    EXPECT_FLOAT_EQ(900.0f, s->GetSystemLifeTime());
    const float size[5] = {1, 2, 3, -4, 5}, spin[5] = {-1, 0.5f, 0, 0, 0};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(size[i], s->GetSizeParams()[i]);  // negatives kept
        EXPECT_EQ(spin[i], s->GetSpinParams()[i]);  // missing numbers 0
    }
    // Colours are "#a r g b"; rows are kept red, green, alpha, blue.
    const float* start = s->GetColorParam(CParticleSystem::ParamStart);
    // "#10 20 30 40" is alpha 10, red 20, green 30, blue 40, so the row reads 20, 30, 10, 40.
    EXPECT_EQ(20.0f, start[0]);
    EXPECT_EQ(30.0f, start[1]);
    EXPECT_EQ(10.0f, start[2]);
    EXPECT_EQ(40.0f, start[3]);
    // In the end colour "#90 100 110 120", blue 120 lands in the last slot.
    EXPECT_EQ(120.0f, s->GetColorParam(CParticleSystem::ParamEnd)[3]);
    const float* var = s->GetColorParam(CParticleSystem::ParamVariation);
    // var_color is scaled by 1/255: red 51 gives 0.2, green 0 gives 0, and alpha 255 gives 1.
    EXPECT_FLOAT_EQ(0.2f, var[0]);
    EXPECT_FLOAT_EQ(0.0f, var[1]);
    EXPECT_FLOAT_EQ(1.0f, var[2]);
    // base_var_color is not scaled, so its blue 4 stays 4.
    EXPECT_EQ(4.0f, s->GetColorParam(CParticleSystem::ParamBaseVariation)[3]);
    EXPECT_EQ(&spark, s->GetTexture());
    // The frame rect comes from the first frame of the looked-up texture.
    EXPECT_EQ(velm::misc::Rect<float>(0, 0, 16, 12), s->GetFrameRect());
    EXPECT_EQ(L"spark", s->GetTextureId().GetString());
    // flags='2048' reads back as exactly IsContinuous.
    EXPECT_EQ(CParticleSystem::IsContinuous, s->GetFlags());
    EXPECT_EQ(L"glow", s->GetId().GetString());
    // 400 ms of life * 1.5 = 0.6 s of emission at 12 per second.
    EXPECT_FLOAT_EQ(0.6f, s->GetCapacityFactor());
    // Capacity is emission times factor, 12 * 0.6 = 7.2, rounded down to 7, which is under the
    // max_life_particles cap of 100.
    EXPECT_EQ(7, s->GetCapacity());
}

TEST_F(ParticleLoadTest, MissingAttributesResetOrKeepAsTheirKindSays) {
    std::unique_ptr<CParticleSystem> s(Make());
    s->Load(Doc("<particle pos='5 6' emiter_size='7 8' emission='9' direction='1' size='1 1 1 0 0' spin='2 2 2 0 0'"
                " spread='3' start_speed_max='4' tex_id='spark' start_color='#255 255 255 255' id='a'/>")
                .First());
    // The capture starts before the second Load so that its texture error can be found.
    testsupport::LogCapture log;
    // An element with no attributes shows which fields keep their earlier value and which are
    // reset.
    s->Load(Doc("<particle/>").First());
    // Kept when missing.
    EXPECT_EQ(velm::misc::Vector<float>(5, 6), s->GetPosition());
    EXPECT_EQ(velm::misc::Vector<float>(7, 8), s->GetEmitterSize());
    EXPECT_EQ(9.0f, s->GetEmission());
    EXPECT_EQ(1.0f, s->GetDirection());
    EXPECT_EQ(1.0f, s->GetSizeParams()[0]);
    EXPECT_EQ(2.0f, s->GetSpinParams()[0]);
    EXPECT_EQ(&spark, s->GetTexture());  // a failed texture keeps the earlier one
    // Zero or empty otherwise; no start colour means transparent black.
    EXPECT_EQ(0.0f, s->GetSpread());
    EXPECT_EQ(0.0f, s->StartSpeed.Max);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(0.0f, s->GetColorParam(CParticleSystem::ParamStart)[c]);
    EXPECT_TRUE(s->GetId().empty());
    EXPECT_EQ(0, s->GetFlags());
    EXPECT_EQ(0, s->GetCapacity());  // no max_life_particles
    bool logged = false;
    // The message names the empty id, so its text ends right after tex_id=.
    for (const auto& r : log.Records())
        if (r.channel == L"graphics" && r.level == 30 && r.text == L"Error setting texture tex_id=") logged = true;
    EXPECT_TRUE(logged);

    // Present but empty reads as 0.
    s->Load(Doc("<particle emission='' direction=''/>").First());
    EXPECT_EQ(0.0f, s->GetEmission());
    EXPECT_EQ(0.0f, s->GetDirection());
}

TEST_F(ParticleLoadTest, CapacityFollowsTheKindOfSystem) {
    // For continuous or timed systems, the factor is the shorter of the system life and the
    // longest particle life, in seconds, times 1.5. For example, 2 s gives 3.0 and capacity 10 * 3
    // = 30, while a 500 ms system life gives 0.75 and 10 * 0.75 = 7.5, rounded down to 7.
    struct Case {
        const char* attrs;
        int capacity;
        // -1 marks a capacity that is fixed rather than scaled by emission.
        float factor;
    } cases[] = {
        {"flags='2048' emission='10' life_time_max='2000' max_life_particles='100'", 30, 3.0f},
        {"system_life_time='500' life_time_max='2000' emission='10' max_life_particles='100'", 7, 0.75f},
        {"system_life_time='5000' life_time_max='2000' emission='10' max_life_particles='100'", 30, 3.0f},
        {"flags='4096' emission='20' max_life_particles='8'", 8, -1.0f},
        {"flags='4096' emission='20' max_life_particles='50'", 20, 1.0f},
        {"flags='2048' emission='10' life_time_max='2000'", 0, -1.0f},
        {"flags='2048' emission='10' life_time_max='2000' max_life_particles='-5'", 0, -1.0f},
    };
    // With flags='4096' the capacity is the emission, 20, cut to max_life_particles 8 when that is
    // smaller. A missing or negative max_life_particles leaves capacity 0 and no factor.
    for (const Case& c : cases) {
        std::unique_ptr<CParticleSystem> s(Make());
        // tex_id is given so that the load finds a texture and logs no error.
        s->Load(Doc(std::string("<particle tex_id='spark' ") + c.attrs + "/>").First());
        EXPECT_EQ(c.capacity, s->GetCapacity()) << c.attrs;
        EXPECT_FLOAT_EQ(c.factor, s->GetCapacityFactor()) << c.attrs;
    }
    // The burst is cut to the capacity.
    std::unique_ptr<CParticleSystem> s(Make());
    s->Load(Doc("<particle flags='4096' emission='20' max_life_particles='8' life_time_max='1000'/>").First());
    // One 16 ms step is enough to fire the burst of 20, which is cut to 8.
    s->GetTimer()->Update(16);
    s->Update();
    EXPECT_EQ(8u, s->GetLifeParticlesCount());
    // A fixed capacity stays when the emission changes later; a factor lets it grow.
    s->SetEmission(100);
    EXPECT_EQ(8, s->GetCapacity());
    std::unique_ptr<CParticleSystem> grows(Make());
    grows->Load(Doc("<particle flags='2048' emission='10' life_time_max='2000' max_life_particles='100'/>").First());
    grows->SetEmission(20);
    // The factor of 3 from the 2 s particle life scales the new emission: 20 * 3 = 60.
    EXPECT_EQ(60, grows->GetCapacity());
}

// Reloading a running system with a smaller capacity must not leave live
// particles beyond the new array.
TEST_F(ParticleLoadTest, ReloadWithSmallerCapacityCutsTheLiveParticles) {
    std::unique_ptr<CParticleSystem> s(Make());
    // Emission 40 with capacity 40 fills every slot in the first step, and the 5000 ms lives keep
    // the particles alive for the whole test.
    s->Load(Doc("<particle flags='4096' emission='40' max_life_particles='40' life_time_min='5000'"
                " life_time_max='5000' start_speed_max='10'/>")
                .First());
    s->GetTimer()->Update(16);
    s->Update();
    ASSERT_EQ(40u, s->GetLifeParticlesCount());
    // This reload drops the capacity to 5 while 40 particles are live.
    s->Load(Doc("<particle flags='4096' emission='40' max_life_particles='5' life_time_min='5000'"
                " life_time_max='5000'/>")
                .First());
    EXPECT_EQ(5, s->GetCapacity());
    EXPECT_EQ(5u, s->GetLifeParticlesCount());
    // Later steps must neither emit past nor update beyond the 5 slots.
    for (int i = 0; i < 10; ++i) {
        s->GetTimer()->Update(16);
        s->Update();
        EXPECT_LE(s->GetLifeParticlesCount(), 5u);
    }
    // Without max_life_particles the capacity is 0, so this reload empties the system, and a 500
    // ms step then emits nothing.
    s->Load(Doc("<particle flags='2048' emission='10'/>").First());
    EXPECT_EQ(0u, s->GetLifeParticlesCount());
    s->GetTimer()->Update(500);
    s->Update();
    EXPECT_EQ(0u, s->GetLifeParticlesCount());
}

TEST_F(ParticleLoadTest, SetTextureTakesTheFirstFrameOrFails) {
    std::unique_ptr<CParticleSystem> s(Make());
    // A failed lookup leaves the texture null and records no id.
    EXPECT_FALSE(s->SetTexture(L"missing"));
    EXPECT_EQ(nullptr, s->GetTexture());
    EXPECT_TRUE(s->GetTextureId().empty());
    EXPECT_TRUE(s->SetTexture(L"spark"));
    EXPECT_EQ(velm::misc::Rect<float>(0, 0, 16, 12), s->GetFrameRect());
    CParticleSystem::SetTextureLookup(CParticleSystem::TextureLookup());
    EXPECT_FALSE(s->SetTexture(L"spark"));  // nothing to look textures up in
    // The failed call keeps the earlier texture.
    EXPECT_EQ(&spark, s->GetTexture());
}

namespace {

// Runs the body with the working directory set to folder, restoring it after.
struct CurrentDir {
    // Holds the directory to return to; the destructor restores it even when an ASSERT leaves the
    // test early.
    wchar_t previous[MAX_PATH];
    explicit CurrentDir(const std::wstring& folder) {
        GetCurrentDirectoryW(MAX_PATH, previous);
        SetCurrentDirectoryW(folder.c_str());
    }
    ~CurrentDir() { SetCurrentDirectoryW(previous); }
};

// An ASSERT in a void helper leaves only this helper, but the failure is still recorded. The path
// is narrowed one character at a time for the message.
void Write(const std::wstring& path, const std::string& body) {
    ASSERT_TRUE(testsupport::WriteBytes(path, kDecl + body)) << std::string(path.begin(), path.end());
}

} // namespace

TEST(ParticleLibrary, LoadsTheFolderOrTheSingleFileAndFindsById) {
    testsupport::TempDir dir;
    // At first only the single file exists, so LoadParticles has no folder to read.
    CreateDirectoryW(dir.File(L"properties").c_str(), nullptr);
    Write(dir.File(L"properties\\particle.xml"), "<Particles><particle id='single' emission='1'/></Particles>");
    {
        CurrentDir cd(dir.Path());
        CSettings settings;
        EXPECT_TRUE(velm::graphics::LoadParticles(settings, false));  // no folder yet: the single file
        const CSettingsGroup* found = velm::graphics::FindParticleDescription(settings, L"single");
        ASSERT_NE(nullptr, found);
        EXPECT_EQ(L"1", found->GetValue(L"emission"));
    }
    // Once properties\particles exists, its files are read instead of the single file.
    CreateDirectoryW(dir.File(L"properties\\particles").c_str(), nullptr);
    Write(dir.File(L"properties\\particles\\a.xml"),
          "<Particles><particle id='one' emission='1'/><particle id='two' emission='2'/></Particles>");
    Write(dir.File(L"properties\\particles\\b.xml"), "<Particles><particle id='three' emission='3'/></Particles>");
    // This CurrentDir lives to the end of the test and covers both blocks below.
    CurrentDir cd(dir.Path());
    {
        CSettings settings;
        velm::graphics::LoadParticles(settings, false);
        // The descriptions from a.xml and b.xml end up under one Particles group.
        const CSettingsGroup& library = settings.GetChild(L"Particles");
        EXPECT_EQ(3u, library.EnumChildren(L"particle"));
        EXPECT_EQ(nullptr, velm::graphics::FindParticleDescription(settings, L"single"));
        // FindParticleDescription accepts the library group as well as the whole settings.
        const CSettingsGroup* three = velm::graphics::FindParticleDescription(library, L"three");
        ASSERT_NE(nullptr, three);
        CTimeManager manager([] { return std::int64_t(0); });
        CParticleSystem s(manager.AttachTimer(L"", nullptr));
        s.Load(*three);
        EXPECT_EQ(3.0f, s.GetEmission());
        EXPECT_EQ(L"three", s.GetId().GetString());
        EXPECT_EQ(nullptr, velm::graphics::FindParticleDescription(library, L"four"));
    }
    {
        CSettings settings;
        velm::graphics::LoadParticles(settings, true);  // the single file first
        EXPECT_NE(nullptr, velm::graphics::FindParticleDescription(settings, L"single"));
        // With the single file read first, the folder's "one" is not found.
        EXPECT_EQ(nullptr, velm::graphics::FindParticleDescription(settings, L"one"));
    }
}

// The game's own library loads, and its descriptions make visible particles.
TEST(ParticleLibrary, ShippedDescriptionsAreUsable) {
    // The source data folder becomes the working directory so that LoadParticles finds the shipped
    // files.
    CurrentDir cd(testsupport::SourcePath(L"data"));
    CSettings settings;
    velm::graphics::LoadParticles(settings, false);
    const CSettingsGroup* sparkle = velm::graphics::FindParticleDescription(settings, L"puzzle_complete_sparkle");
    ASSERT_NE(nullptr, sparkle);
    CTimeManager manager([] { return std::int64_t(0); });
    CParticleSystem s(manager.AttachTimer(L"", nullptr));
    s.Load(*sparkle);
    EXPECT_GT(s.GetCapacity(), 0);
    EXPECT_GT(s.GetColorParam(CParticleSystem::ParamStart)[CParticleSystem::ChannelAlpha], 0.0f);
    s.MoveEmitter(512, 384);
    // Ten 16 ms frames give the sparkle time to emit.
    for (int i = 0; i < 10; ++i) {
        s.GetTimer()->Update(16);
        s.Update();
    }
    EXPECT_GT(s.GetLifeParticlesCount(), 0u);
    // A positive size means the particle has a visible extent.
    EXPECT_GT(s.GetParticle(0).Size, 0.0f);
}
