// The audio manager against a stand-in of the audio library that records its
// calls, on timers advanced by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/timer.h"
#include "sound/audio_manager.h"
#include "sound/bass_library.h"
#include "support/test_support.h"

using velm::sound::CAudioManager;
using velm::sound::CBassLibrary;
namespace bass = velm::bass;

namespace {

// State the test keeps for one handle; freq -1 and pan -1000 lie outside any value the manager
// sends, so they mark attributes never set.
struct FakeChannel {
    bool memory = false;
    DWORD state = bass::StateStopped;
    int freq = -1, volume = -1, pan = -1000;
};

// One recorded call; its arguments are widened to long long so DWORDs, ints, BOOLs and
// pointer-present flags share one vector.
struct Call {
    std::string name;
    std::vector<long long> args;
};

// The stand-in library: channels in a table, every call recorded.
struct FakeBass {
    // Every recorded call, in the order it was made.
    std::vector<Call> calls;
    std::map<DWORD, FakeChannel> channels;
    // Export names FakeLookup reports as absent.
    std::set<std::string> missing;
    // Handed out after an increment, so the first handle is 101 and none is ever 0.
    DWORD next = 100;
    BOOL initResult = TRUE;
    // Reported by ChannelGetInfo, and by ChannelGetAttributes while a channel has no positive
    // frequency.
    DWORD nativeRate = 22050;

    void Record(const char* name, std::vector<long long> args) { calls.push_back({name, std::move(args)}); }
    int Count(const std::string& name) const {
        int n = 0;
        // Adds the bool, so each match counts 1.
        for (const Call& c : calls) n += c.name == name;
        return n;
    }
    // Searches from the newest call backwards; nullptr when the name never occurs.
    const Call* Last(const std::string& name) const {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->name == name) return &*it;
        return nullptr;
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        for (const Call& c : calls) out.push_back(c.name);
        return out;
    }
};
// The fake exports are plain WINAPI functions with no context, so they reach the test's FakeBass
// through this pointer, set in SetUp and cleared in TearDown.
FakeBass* g_fake = nullptr;

BOOL WINAPI FakeInit(int device, DWORD freq, DWORD flags, HWND window, const GUID* id) {
    // Pointers are recorded only as present (1) or absent (0).
    g_fake->Record("Init", {device, static_cast<long long>(freq), static_cast<long long>(flags), window != nullptr, id != nullptr});
    return g_fake->initResult;
}
BOOL WINAPI FakeStop() {
    g_fake->Record("Stop", {});
    return TRUE;
}
BOOL WINAPI FakeFree() {
    g_fake->Record("Free", {});
    return TRUE;
}
DWORD WINAPI FakeStreamCreateFile(BOOL mem, const void* file, DWORD offset, DWORD length, DWORD flags) {
    g_fake->Record("StreamCreateFile", {mem, static_cast<long long>(offset), static_cast<long long>(length), static_cast<long long>(flags)});
    // For files the path is read as wide and only has to exist, so "music bytes" opens; memory
    // streams always succeed, whatever the bytes.
    if (!mem && GetFileAttributesW(static_cast<const wchar_t*>(file)) == INVALID_FILE_ATTRIBUTES) return 0;
    DWORD h = ++g_fake->next;
    g_fake->channels[h].memory = mem != FALSE;
    return h;
}
BOOL WINAPI FakeStreamFree(DWORD stream) {
    g_fake->Record("StreamFree", {static_cast<long long>(stream)});
    // erase returns the number removed, so an unknown or already-freed handle gives FALSE.
    return g_fake->channels.erase(stream) ? TRUE : FALSE;
}
BOOL WINAPI FakeChannelGetInfo(DWORD channel, bass::ChannelInfo* info) {
    g_fake->Record("ChannelGetInfo", {static_cast<long long>(channel)});
    if (!g_fake->channels.count(channel)) return FALSE;
    // Only freq is filled in; other fields keep whatever the caller put there.
    info->freq = g_fake->nativeRate;
    return TRUE;
}
BOOL WINAPI FakeChannelGetAttributes(DWORD channel, DWORD* freq, DWORD* volume, int* pan) {
    g_fake->Record("ChannelGetAttributes", {static_cast<long long>(channel), freq != nullptr, volume != nullptr, pan != nullptr});
    auto it = g_fake->channels.find(channel);
    if (it == g_fake->channels.end()) return FALSE;
    // Fills only freq: a set positive rate, otherwise nativeRate. Volume and pan are never
    // written.
    if (freq) *freq = it->second.freq > 0 ? static_cast<DWORD>(it->second.freq) : g_fake->nativeRate;
    return TRUE;
}
BOOL WINAPI FakeChannelSetAttributes(DWORD channel, int freq, int volume, int pan) {
    // Stores the values exactly as sent, with no clamping, so tests see what the manager computed.
    g_fake->Record("ChannelSetAttributes", {static_cast<long long>(channel), freq, volume, pan});
    auto it = g_fake->channels.find(channel);
    if (it == g_fake->channels.end()) return FALSE;
    it->second.freq = freq;
    it->second.volume = volume;
    it->second.pan = pan;
    return TRUE;
}
BOOL WINAPI FakeChannelPlay(DWORD channel, BOOL restart) {
    g_fake->Record("ChannelPlay", {static_cast<long long>(channel), restart});
    auto it = g_fake->channels.find(channel);
    if (it == g_fake->channels.end()) return FALSE;
    // restart is only recorded; either way the state becomes playing.
    it->second.state = bass::StatePlaying;
    return TRUE;
}
BOOL WINAPI FakeChannelPause(DWORD channel) {
    g_fake->Record("ChannelPause", {static_cast<long long>(channel)});
    auto it = g_fake->channels.find(channel);
    if (it == g_fake->channels.end()) return FALSE;
    it->second.state = bass::StatePaused;
    return TRUE;
}
BOOL WINAPI FakeChannelStop(DWORD channel) {
    g_fake->Record("ChannelStop", {static_cast<long long>(channel)});
    auto it = g_fake->channels.find(channel);
    if (it == g_fake->channels.end()) return FALSE;
    it->second.state = bass::StateStopped;
    return TRUE;
}
DWORD WINAPI FakeChannelIsActive(DWORD channel) {
    // Asked every frame: not recorded.
    auto it = g_fake->channels.find(channel);
    // Unknown handles report stopped, just as an ended channel does.
    return it == g_fake->channels.end() ? bass::StateStopped : it->second.state;
}

// Resolves export names for CBassLibrary; names in missing give nullptr first, which the manager
// sees as an absent export.
void* FakeLookup(const char* name) {
    static const std::map<std::string, void*> exports = {
        {"BASS_Init", reinterpret_cast<void*>(&FakeInit)},
        {"BASS_Stop", reinterpret_cast<void*>(&FakeStop)},
        {"BASS_Free", reinterpret_cast<void*>(&FakeFree)},
        {"BASS_StreamCreateFile", reinterpret_cast<void*>(&FakeStreamCreateFile)},
        {"BASS_StreamFree", reinterpret_cast<void*>(&FakeStreamFree)},
        {"BASS_ChannelGetInfo", reinterpret_cast<void*>(&FakeChannelGetInfo)},
        {"BASS_ChannelGetAttributes", reinterpret_cast<void*>(&FakeChannelGetAttributes)},
        {"BASS_ChannelSetAttributes", reinterpret_cast<void*>(&FakeChannelSetAttributes)},
        {"BASS_ChannelPlay", reinterpret_cast<void*>(&FakeChannelPlay)},
        {"BASS_ChannelPause", reinterpret_cast<void*>(&FakeChannelPause)},
        {"BASS_ChannelStop", reinterpret_cast<void*>(&FakeChannelStop)},
        {"BASS_ChannelIsActive", reinterpret_cast<void*>(&FakeChannelIsActive)},
    };
    if (g_fake->missing.count(name)) return nullptr;
    auto it = exports.find(name);
    return it == exports.end() ? nullptr : it->second;
}

class AudioManagerTest : public ::testing::Test {
protected:
    // g_fake is set before the lookup is installed, because creating a manager calls Init. The
    // clock returns now, kept in microseconds. click.wav holds the 11 bytes of "click bytes", the
    // length later expected for its memory stream.
    void SetUp() override {
        g_fake = &fake;
        CBassLibrary::SetStandIn(FakeLookup);
        time.reset(new velm::core::CTimeManager([this] { return now; }));
        audio = time->AttachTimer(L"AudioManager", nullptr);
        ASSERT_TRUE(testsupport::WriteBytes(dir.File(L"music.ogg"), "music bytes"));
        ASSERT_TRUE(testsupport::WriteBytes(dir.File(L"click.wav"), "click bytes"));
    }
    void TearDown() override {
        // The manager goes first, so its shutdown calls still reach the fake; after it the timers,
        // then the lookup and the pointer.
        manager.reset();
        time.reset();
        CBassLibrary::ClearStandIn();
        g_fake = nullptr;
    }

    CAudioManager& Make() {
        manager.reset(new CAudioManager(audio));
        return *manager;
    }
    // A manager with "music" (streamed, one at a time, group "music") and
    // "click" (in memory, no limit, group "sfx").
    CAudioManager& MakeWithSounds() {
        Make();
        EXPECT_TRUE(manager->AddSound(L"music", L"music", dir.File(L"music.ogg"), 1));
        EXPECT_TRUE(manager->AddSound(L"click", L"sfx", dir.File(L"click.wav"), -1));
        return *manager;
    }
    // Moves the clock on and runs one frame: timers, then the manager.
    void Frame(double ms) {
        // now counts microseconds, so 10 ms adds 10000. Timers update before the manager, so the
        // manager sees the advanced time.
        now += static_cast<int64_t>(ms * 1000);
        time->Update();
        manager->Update();
    }
    DWORD ChannelOf(unsigned handle) {
        const CAudioManager::CSound* s = manager->FindSound(handle);
        return s ? s->GetChannel() : 0;
    }
    // Makes the library's channel for that sound report stopped, as if it had played out.
    void EndChannel(unsigned handle) { fake.channels[ChannelOf(handle)].state = bass::StateStopped; }
    FakeChannel& Channel(unsigned handle) { return fake.channels[ChannelOf(handle)]; }
    int PlayingCount(const wchar_t* type) { return manager->FindSoundType(type)->GetPlayingCount(); }

    FakeBass fake;
    testsupport::TempDir dir;
    int64_t now = 0;
    std::unique_ptr<velm::core::CTimeManager> time;
    velm::core::CTimer* audio = nullptr;
    std::unique_ptr<CAudioManager> manager;
};

} // namespace

TEST_F(AudioManagerTest, InitAndShutdownCallTheLibrary) {
    MakeWithSounds();
    ASSERT_EQ(fake.calls.at(0).name, "Init");
    // Init gets device 1, 44100 Hz, no flags, and no window or GUID.
    EXPECT_EQ(fake.calls[0].args, (std::vector<long long>{1, 44100, 0, 0, 0}));
    unsigned h = manager->Play(L"click");
    ASSERT_NE(h, 0u);
    DWORD channel = ChannelOf(h);
    fake.calls.clear();
    manager.reset();
    std::vector<std::string> names = fake.Names();
    ASSERT_GE(names.size(), 4u);
    // Shutdown frees the play's and the types' streams first and ends with Stop, then Free.
    EXPECT_EQ(names[names.size() - 2], "Stop");
    EXPECT_EQ(names.back(), "Free");
    EXPECT_EQ(fake.channels.count(channel), 0u);  // the play's memory stream was freed
    EXPECT_TRUE(fake.channels.empty());            // and so were the types' streams
}

TEST_F(AudioManagerTest, AddSoundOpensStreamsAndMemoryCopies) {
    testsupport::LogCapture log;
    MakeWithSounds();
    const Call* music = nullptr;
    const Call* click = nullptr;
    for (const Call& c : fake.calls)
        if (c.name == "StreamCreateFile") (c.args[0] ? click : music) = &c;
    ASSERT_TRUE(music && click);
    EXPECT_EQ(music->args, (std::vector<long long>{0, 0, 0, static_cast<long long>(0x80000000u | bass::FlagUnicode)}));
    // 11 is the length of "click bytes", so the whole file goes into memory.
    EXPECT_EQ(click->args, (std::vector<long long>{1, 0, 11, 0}));  // the whole file, from memory
    // The base frequency comes from the library's native rate of 22050.
    EXPECT_EQ(manager->FindSoundType(L"music")->GetBaseFrequency(), 22050);
    EXPECT_EQ(manager->FindSoundType(L"click")->GetMaxPlays(), -1);
    EXPECT_EQ(manager->GetGroupVolume(L"sfx"), 100.0f);

    EXPECT_FALSE(manager->AddSound(L"music", L"music", dir.File(L"click.wav"), 1));  // name taken
    EXPECT_FALSE(manager->AddSound(L"gone", L"g", dir.File(L"gone.ogg"), 1));
    // Missing files fail for both the streamed and the in-memory case, and each is logged with its
    // path.
    EXPECT_FALSE(manager->AddSound(L"gone2", L"g", dir.File(L"gone.wav"), 3));
    EXPECT_FALSE(manager->FindSoundType(L"gone"));
    EXPECT_TRUE(log.Contains(L"Cannot create sound from file \"" + dir.File(L"gone.ogg") + L"\""));
    EXPECT_TRUE(log.Contains(L"Cannot create sound from file \"" + dir.File(L"gone.wav") + L"\""));
    for (const auto& r : log.Records()) {
        EXPECT_EQ(r.channel, L"core");
        // Every message goes to the core channel at level 30.
        EXPECT_EQ(r.level, 30);
    }
}

TEST_F(AudioManagerTest, WithoutTheLibraryNothingPlaysAndNothingBreaks) {
    // nullptr with false leaves the library absent: nothing reaches the fake and nothing is
    // logged.
    CBassLibrary::SetStandIn(nullptr, false);
    testsupport::LogCapture log;
    Make();
    EXPECT_FALSE(manager->AddSound(L"music", L"music", dir.File(L"music.ogg"), 1));
    EXPECT_EQ(manager->Play(L"music"), 0u);
    manager->PauseAll(true);
    manager->Update();
    manager.reset();
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_TRUE(log.Records().empty());
}

TEST_F(AudioManagerTest, FailedInitIsReportedAndTreatedAsNoLibrary) {
    fake.initResult = FALSE;
    testsupport::LogCapture log;
    Make();
    EXPECT_TRUE(log.Contains(L"Cannot initialise the sound output"));
    EXPECT_FALSE(manager->AddSound(L"music", L"music", dir.File(L"music.ogg"), 1));
    manager.reset();
    EXPECT_EQ(fake.Names(), std::vector<std::string>{"Init"});  // no Stop or Free for output never made
}

TEST_F(AudioManagerTest, MissingExportsAreSkipped) {
    fake.missing = {"BASS_ChannelGetAttributes", "BASS_ChannelGetInfo"};
    MakeWithSounds();
    // Without GetInfo and GetAttributes the base frequency stays 44100, so speed 0.5 gives 22050.
    EXPECT_EQ(manager->FindSoundType(L"music")->GetBaseFrequency(), 44100);  // the default stays
    unsigned h = manager->Play(L"music", -2, -2, -2, -2, 0.5f);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(Channel(h).freq, 22050);
}

TEST_F(AudioManagerTest, ChannelAttributesFollowVolumesBalanceAndSpeed) {
    struct Case {
        float master, group, volume, balance, speed;
        int freq, vol, pan;
    };
    // Traces: volume = master × group × volume, 50% × 50% × 100 = 25; 99.9 truncates to 99; 80% ×
    // 50 = 40 with speed 1.5 × 22050 = 33075; balance × 100 gives pan, so -0.5 becomes -50.
    const Case cases[] = {
        {50, 50, 100, 0, 1, 22050, 25, 0},
        {100, 100, 99.9f, 1, 1, 22050, 99, 100},
        {100, 80, 50, -0.5f, 1.5f, 33075, 40, -50},
        {0, 100, 100, 0.25f, 0, 0, 0, 25},     // speed 0: the library's own rate
        {100, 100, 100, -3, 20, 220500, 100, -100},  // clamped to -1 and 10
    };
    for (const Case& c : cases) {
        MakeWithSounds();
        manager->SetGlobalVolume(c.master);
        manager->SetGroupVolume(L"sfx", c.group);
        unsigned h = manager->Play(L"click", c.balance, c.volume, -2, -2, c.speed);
        ASSERT_NE(h, 0u);
        const Call* set = fake.Last("ChannelSetAttributes");
        ASSERT_TRUE(set);
        EXPECT_EQ(set->args, (std::vector<long long>{static_cast<long long>(ChannelOf(h)), c.freq, c.vol, c.pan}))
            << c.master << "/" << c.group << "/" << c.volume;
        EXPECT_EQ(manager->GetEffectiveVolume(*manager->FindSound(h)), c.vol);
        ASSERT_TRUE(fake.Last("ChannelPlay"));
        EXPECT_EQ(fake.Last("ChannelPlay")->args[1], 1);  // a start restarts
    }
}

TEST_F(AudioManagerTest, PlayTakesTypeValuesUnlessGiven) {
    MakeWithSounds();
    EXPECT_TRUE(manager->SetVolume(std::wstring(L"click"), 40));
    EXPECT_TRUE(manager->SetBalance(std::wstring(L"click"), 0.5f));
    EXPECT_TRUE(manager->SetSpeed(L"click", 2));
    EXPECT_TRUE(manager->SetPriority(L"click", 7));
    EXPECT_TRUE(manager->SetRepeatCount(L"click", 4));
    EXPECT_FALSE(manager->SetSpeed(L"nothing", 2));
    unsigned a = manager->Play(L"click");
    EXPECT_EQ(manager->GetVolume(a), 40.0f);
    EXPECT_EQ(manager->GetBalance(a), 0.5f);
    EXPECT_EQ(manager->GetSpeed(a), 2.0f);
    EXPECT_EQ(manager->GetPriority(a), 7);
    EXPECT_EQ(manager->GetRepeatCount(a), 4);
    // Argument order is balance, volume, priority, repeat, speed; given values replace the type's,
    // while -2 (as in other tests) takes them from the type.
    unsigned b = manager->Play(L"click", -1, 70, 1, 0, 3);
    // Handles go up by one for each play.
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(manager->GetVolume(b), 70.0f);
    EXPECT_EQ(manager->GetBalance(b), -1.0f);
    EXPECT_EQ(manager->GetSpeed(b), 3.0f);
    EXPECT_EQ(manager->GetPriority(b), 1);
    EXPECT_EQ(manager->GetRepeatCount(b), 0);
    // Unknown handles give 0.
    EXPECT_EQ(manager->GetVolume(999), 0.0f);
    EXPECT_EQ(manager->GetRepeatCount(999), 0);
    EXPECT_FALSE(manager->Stop(999));
    EXPECT_FALSE(manager->SetVolume(999u, 5));
    EXPECT_EQ(manager->Play(L"nothing"), 0u);
}

TEST_F(AudioManagerTest, SettersKeepOnMinusTwoAndClamp) {
    MakeWithSounds();
    // Plays with balance 0.5, volume 60, priority 3, repeat 2, speed 1.5.
    unsigned h = manager->Play(L"click", 0.5f, 60, 3, 2, 1.5f);
    CAudioManager::CSound* s = manager->FindSound(h);
    s->SetPriority(-2);
    s->SetRepeatCount(-2);
    s->SetBalance(-2, 0, 0);
    s->SetSpeed(-2);
    EXPECT_EQ(s->GetPriority(), 3);
    EXPECT_EQ(s->GetRepeatCount(), 2);
    EXPECT_EQ(s->GetBalance(), 0.5f);
    EXPECT_EQ(s->GetSpeed(), 1.5f);
    // Priority is held at 0 or above, repeat at -1 or above (endless, as in RepeatCounts), and
    // speed at 10 or below.
    s->SetPriority(-5);
    s->SetRepeatCount(-7);
    s->SetSpeed(11);
    EXPECT_EQ(s->GetPriority(), 0);
    EXPECT_EQ(s->GetRepeatCount(), -1);
    EXPECT_EQ(s->GetSpeed(), 10.0f);
    // Speed 10 × 22050 = 220500.
    EXPECT_EQ(Channel(h).freq, 220500);  // setters reach the channel
    EXPECT_TRUE(manager->SetVolume(h, -2));  // only Play keeps on -2: here it is a volume
    EXPECT_EQ(manager->GetVolume(h), 0.0f);
    EXPECT_EQ(Channel(h).volume, 0);
    manager->SetGlobalVolume(150);
    // Global volume is held to 100.
    EXPECT_EQ(manager->GetGlobalVolume(), 100.0f);
    manager->SetGroupVolume(L"new group", -5);
    // A new group's volume is held to 0; a group never set reads 100.
    EXPECT_EQ(manager->GetGroupVolume(L"new group"), 0.0f);
    EXPECT_EQ(manager->GetGroupVolume(L"no such group"), 100.0f);
}

TEST_F(AudioManagerTest, GroupVolumeReachesPlayingSoundsAtOnce) {
    MakeWithSounds();
    unsigned click = manager->Play(L"click", -2, 80);
    unsigned music = manager->Play(L"music", -2, 60);
    manager->SetGroupVolume(L"sfx", 50);
    // Only the sfx group changes: 80 × 50% = 40, while the music sound stays at 60.
    EXPECT_EQ(Channel(click).volume, 40);
    EXPECT_EQ(Channel(music).volume, 60);
    manager->SetGlobalVolume(50);
    // Master 50% is applied on top: click 80 × 50% × 50% = 20, music 60 × 50% = 30.
    EXPECT_EQ(Channel(click).volume, 20);
    EXPECT_EQ(Channel(music).volume, 30);
}

TEST_F(AudioManagerTest, PlayLimitsAndStartIntervals) {
    MakeWithSounds();
    ASSERT_TRUE(manager->AddSound(L"never", L"sfx", dir.File(L"click.wav"), 0));
    // A type with a limit of 0 never plays.
    EXPECT_EQ(manager->Play(L"never"), 0u);

    unsigned first = manager->Play(L"music");
    ASSERT_NE(first, 0u);
    // music allows one play at a time, so a second start is refused.
    EXPECT_EQ(manager->Play(L"music"), 0u);
    EXPECT_TRUE(manager->Stop(first));
    EXPECT_TRUE(manager->IsPlaying(first));  // until the next update
    Frame(10);
    EXPECT_FALSE(manager->IsPlaying(first));
    EXPECT_NE(manager->Play(L"music"), 0u);

    // Starts have to be 500 ms apart: refused after 200 ms, allowed once 500 ms have passed.
    EXPECT_TRUE(manager->SetConcurrentPlayDelay(L"click", 500));
    EXPECT_NE(manager->Play(L"click"), 0u);
    Frame(200);
    EXPECT_EQ(manager->Play(L"click"), 0u);
    Frame(300);
    EXPECT_NE(manager->Play(L"click"), 0u);
}

TEST_F(AudioManagerTest, RepeatCounts) {
    struct Case {
        int repeat;
        int plays;  // starts before the sound becomes stopping
    };
    // Repeat n gives n starts, 0 gives one; -1 never stops by itself, so it reaches the loop's cap
    // of six ends plus the first start, 7.
    const Case cases[] = {{3, 3}, {1, 1}, {0, 1}, {-1, 7}};
    for (const Case& c : cases) {
        MakeWithSounds();
        unsigned h = manager->Play(L"click", -2, -2, -2, c.repeat);
        ASSERT_NE(h, 0u);
        DWORD channel = ChannelOf(h);
        int plays = 1;
        // Each pass ends the channel and runs a frame; if the sound is not yet stopping it has
        // started again, which counts as a play.
        for (int i = 0; i < 6 && !manager->FindSound(h)->IsStopping(); ++i) {
            EndChannel(h);
            Frame(10);
            if (!manager->FindSound(h)->IsStopping()) ++plays;
        }
        EXPECT_EQ(plays, c.plays) << c.repeat;
        if (c.repeat == -1) {
            EXPECT_EQ(ChannelOf(h), channel);  // repeats reuse the channel
            EXPECT_EQ(PlayingCount(L"click"), 1);
            // An endless repeat has to be stopped by hand.
            manager->Stop(h);
        }
        Frame(10);
        EXPECT_FALSE(manager->IsPlaying(h)) << c.repeat;
        EXPECT_EQ(PlayingCount(L"click"), 0) << c.repeat;
    }
}

TEST_F(AudioManagerTest, StopWithFadeLowersVolumeThenStops) {
    MakeWithSounds();
    unsigned h = manager->Play(L"click");
    DWORD channel = ChannelOf(h);
    // A linear 1000 ms fade from 100: 75 after 250 ms, 50 after 500, 0 after 1000.
    EXPECT_TRUE(manager->Stop(h, 1000));
    Frame(250);
    EXPECT_NEAR(manager->GetVolume(h), 75.0f, 0.01f);
    EXPECT_EQ(fake.channels[channel].volume, 75);
    Frame(250);
    EXPECT_NEAR(manager->GetVolume(h), 50.0f, 0.01f);
    Frame(500);
    EXPECT_NEAR(manager->GetVolume(h), 0.0f, 0.01f);
    EXPECT_TRUE(manager->IsPlaying(h));
    EXPECT_TRUE(manager->FindSound(h)->IsStopping());
    // At zero volume the sound is stopping and its memory stream is freed at once, but its handle
    // stays until the next frame.
    EXPECT_EQ(fake.channels.count(channel), 0u);  // memory stream released
    Frame(10);
    EXPECT_FALSE(manager->IsPlaying(h));
    EXPECT_EQ(manager->GetPlayingSoundCount(), 0);

    // A streamed type keeps its stream when its sound stops.
    unsigned m = manager->Play(L"music");
    DWORD stream = manager->FindSoundType(L"music")->GetStream();
    EXPECT_EQ(ChannelOf(m), stream);
    manager->Stop(m);
    Frame(10);
    // The type's stream stays open, only stopped.
    EXPECT_EQ(fake.channels.count(stream), 1u);
    EXPECT_EQ(fake.channels[stream].state, bass::StateStopped);
}

TEST_F(AudioManagerTest, OverlappingVolumeFadesAddUp) {
    MakeWithSounds();
    unsigned h = manager->Play(L"click", -2, 20);
    CAudioManager::CSound* s = manager->FindSound(h);
    // Two +10 fades over 1000 ms, the second starting 500 ms later. At 1000 ms the first is done
    // and the second half done: 20 + 10 + 5 = 35; at 1500 ms, 40.
    s->ChangeVolume(10, 1000, 0);
    s->ChangeVolume(10, 1000, 500);
    EXPECT_EQ(s->GetVolumeFadeCount(), 2u);
    for (int i = 0; i < 10; ++i) Frame(100);
    EXPECT_NEAR(manager->GetVolume(h), 35.0f, 0.01f);
    for (int i = 0; i < 5; ++i) Frame(100);
    EXPECT_NEAR(manager->GetVolume(h), 40.0f, 0.01f);
    EXPECT_EQ(s->GetVolumeFadeCount(), 0u);
    EXPECT_EQ(Channel(h).volume, 40);
    // A long frame past the end delivers the rest in one step.
    s->ChangeVolume(-30, 1000, 0);
    Frame(5000);
    EXPECT_NEAR(manager->GetVolume(h), 10.0f, 0.01f);
}

TEST_F(AudioManagerTest, BalanceGlidesAndDelayedJumps) {
    MakeWithSounds();
    unsigned h = manager->Play(L"click");
    CAudioManager::CSound* s = manager->FindSound(h);
    // Glides to 1 over 1000 ms: 0.5 after 500 ms, which the channel gets as pan 50 (balance ×
    // 100).
    s->SetBalance(1, 1000, 0);
    Frame(500);
    EXPECT_NEAR(s->GetBalance(), 0.5f, 0.001f);
    EXPECT_EQ(Channel(h).pan, 50);
    // Past the end the balance stays at its target.
    Frame(600);
    EXPECT_NEAR(s->GetBalance(), 1.0f, 0.001f);
    // A jump after a delay (no duration) happens once the delay has passed.
    s->SetBalance(-1, 0, 300);
    // After 200 of the 300 ms delay the balance has not moved; at 400 ms it has jumped.
    Frame(200);
    EXPECT_NEAR(s->GetBalance(), 1.0f, 0.001f);
    Frame(200);
    EXPECT_NEAR(s->GetBalance(), -1.0f, 0.001f);
    EXPECT_EQ(Channel(h).pan, -100);
    Frame(200);
    EXPECT_NEAR(s->GetBalance(), -1.0f, 0.001f);
}

TEST_F(AudioManagerTest, SoundsStartedWhileTimeStandsStillWaitForTheResume) {
    MakeWithSounds();
    unsigned before = manager->Play(L"click");
    // The application goes inactive: the root stops and every sound pauses.
    time->Pause(true);
    manager->PauseAll(true);
    EXPECT_EQ(Channel(before).state, bass::StatePaused);
    // Started while everything is paused, the sound gets a paused channel and pause depth 1, and
    // is not counted as playing.
    unsigned during = manager->Play(L"click");
    ASSERT_NE(during, 0u);
    EXPECT_EQ(Channel(during).state, bass::StatePaused);
    EXPECT_EQ(manager->FindSound(during)->GetPauseDepth(), 1);
    EXPECT_EQ(PlayingCount(L"click"), 0);
    Frame(100);
    EXPECT_TRUE(manager->IsPlaying(during));  // paused channels are not taken as ended
    time->Pause(false);
    manager->PauseAll(false);
    EXPECT_EQ(Channel(before).state, bass::StatePlaying);
    EXPECT_EQ(Channel(during).state, bass::StatePlaying);
    EXPECT_EQ(fake.Last("ChannelPlay")->args[1], 0);  // resumed, not restarted
    // Both sounds count as playing again after the resume.
    EXPECT_EQ(PlayingCount(L"click"), 2);
}

TEST_F(AudioManagerTest, PauseHoldsVolumeFadesButNotTheStopFade) {
    MakeWithSounds();
    unsigned a = manager->Play(L"click", -2, 50);
    unsigned b = manager->Play(L"click");
    manager->FindSound(a)->ChangeVolume(40, 1000, 0);
    manager->Stop(b, 1000);
    manager->PauseAll(true);
    Frame(1500);
    // During 1500 ms of pause, a's fade holds at 50 while b's stop fade runs on, so b is stopping.
    EXPECT_EQ(manager->GetVolume(a), 50.0f);
    EXPECT_TRUE(manager->FindSound(b)->IsStopping());
    manager->PauseAll(false);
    Frame(500);
    // Resumed, 500 of the 1000 ms fade adds half of 40: 50 + 20 = 70.
    EXPECT_NEAR(manager->GetVolume(a), 70.0f, 0.01f);
}

// Nested pauses used to move the playing count once per level, so that a type
// limited to one play could end up never playing again.
TEST_F(AudioManagerTest, NestedPausesKeepThePlayingCount) {
    MakeWithSounds();
    unsigned h = manager->Play(L"music");
    manager->PauseAll(true);
    manager->PauseAll(true);
    // Two pause levels remove the sound from the count once, not twice.
    EXPECT_EQ(PlayingCount(L"music"), 0);
    manager->PauseAll(false);
    EXPECT_EQ(Channel(h).state, bass::StatePaused);  // still one level down
    manager->PauseAll(false);
    EXPECT_EQ(Channel(h).state, bass::StatePlaying);
    EXPECT_FALSE(manager->FindSound(h)->IsStopping());
    EXPECT_EQ(PlayingCount(L"music"), 1);
    manager->PauseAll(false);  // one too many changes nothing
    EXPECT_EQ(PlayingCount(L"music"), 1);
    manager->Stop(h);
    Frame(10);
    EXPECT_EQ(PlayingCount(L"music"), 0);
    // With the count back at 0 the limited type can play again.
    EXPECT_NE(manager->Play(L"music"), 0u);
}

// A resume is no new start: the interval between starts must not stop it.
TEST_F(AudioManagerTest, ResumeWithinTheStartIntervalResumes) {
    MakeWithSounds();
    manager->SetConcurrentPlayDelay(L"music", 500);
    unsigned h = manager->Play(L"music");
    manager->PauseAll(true);
    Frame(100);
    manager->PauseAll(false);
    // A resume inside the 500 ms start interval is not refused the way a new start would be.
    EXPECT_FALSE(manager->FindSound(h)->IsStopping());
    EXPECT_EQ(Channel(h).state, bass::StatePlaying);
}

TEST_F(AudioManagerTest, ResumeBeyondThePlayLimitStops) {
    MakeWithSounds();
    time->Pause(true);
    unsigned a = manager->Play(L"music");  // starts paused, so the limit lets a second in
    unsigned b = manager->Play(L"music");
    ASSERT_NE(b, 0u);
    time->Pause(false);
    // On resume only one music play fits the limit, so the second becomes stopping while the first
    // keeps playing.
    manager->PauseAll(false);
    EXPECT_FALSE(manager->FindSound(a)->IsStopping());
    EXPECT_TRUE(manager->FindSound(b)->IsStopping());
    EXPECT_EQ(PlayingCount(L"music"), 1);
    EXPECT_EQ(Channel(a).state, bass::StatePlaying);  // the shared stream plays on
    Frame(10);
    EXPECT_TRUE(manager->IsPlaying(a));
    EXPECT_FALSE(manager->IsPlaying(b));
}

TEST_F(AudioManagerTest, RemovingTypesLeavesNoSoundPointingAtThem) {
    MakeWithSounds();
    unsigned click = manager->Play(L"click");
    unsigned music = manager->Play(L"music");
    EXPECT_FALSE(manager->RemoveSound(L"nothing"));
    EXPECT_TRUE(manager->RemoveSound(L"click"));
    EXPECT_FALSE(manager->FindSoundType(L"click"));
    EXPECT_TRUE(manager->FindSound(click)->IsStopping());
    // Removing a type stops its sounds and clears their type pointer; playing by the removed name
    // gives 0.
    EXPECT_EQ(manager->FindSound(click)->GetType(), nullptr);
    EXPECT_EQ(manager->Play(L"click"), 0u);
    Frame(10);
    EXPECT_FALSE(manager->IsPlaying(click));

    // Removing every type: a sound on a type's stream stops with it, one on
    // its own memory stream plays on by itself.
    unsigned click2 = (manager->AddSound(L"click", L"sfx", dir.File(L"click.wav"), -1), manager->Play(L"click", -2, -2, -2, 2));
    DWORD memory = ChannelOf(click2);
    manager->RemoveAllSounds();
    EXPECT_TRUE(manager->FindSound(music)->IsStopping());
    // After RemoveAllSounds, music (on its type's stream) is stopping, while the click on its own
    // memory stream plays on without a type.
    EXPECT_FALSE(manager->FindSound(click2)->IsStopping());
    EXPECT_EQ(manager->FindSound(click2)->GetType(), nullptr);
    manager->PauseAll(true);
    manager->PauseAll(false);
    // Pausing, resuming and a group volume change all have to work on a sound whose type is gone.
    manager->SetGroupVolume(L"sfx", 30);
    EndChannel(click2);
    Frame(10);  // repeats once more without its type
    EXPECT_FALSE(manager->FindSound(click2)->IsStopping());
    // The second end uses up the repeats, so the sound becomes stopping; one more frame removes it
    // and frees its memory stream.
    EndChannel(click2);
    Frame(10);
    Frame(10);
    EXPECT_FALSE(manager->IsPlaying(click2));
    EXPECT_EQ(fake.channels.count(memory), 0u);
    EXPECT_EQ(manager->GetPlayingSoundCount(), 0);
}

TEST_F(AudioManagerTest, StopAllAndPlayingCount) {
    MakeWithSounds();
    testsupport::LogCapture log;
    manager->Play(L"click");
    manager->Play(L"click");
    manager->Play(L"music");
    EXPECT_EQ(manager->GetPlayingSoundCount(), 3);
    // A 200 ms stop fade: all three still count after 100 ms, and the frame after the fade ends
    // removes them.
    manager->StopAll(200);
    Frame(100);
    EXPECT_EQ(manager->GetPlayingSoundCount(), 3);
    Frame(100);
    Frame(10);
    EXPECT_EQ(manager->GetPlayingSoundCount(), 0);
    EXPECT_EQ(PlayingCount(L"click"), 0);
    // Stopping all three logs no such message.
    EXPECT_FALSE(log.Contains(L"Try stop more sound"));
}
