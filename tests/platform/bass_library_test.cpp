// bass.dll through its exports, loaded the way the engine loads it.
#include <gtest/gtest.h>

#include <windows.h>

#include <list>
#include <string>
#include <vector>

#include "platform/bass/bass_api.h"
#include "support/test_support.h"
#include "bass_wav.h"

using namespace velm::bass;

namespace {

// Loads the real bass.dll by name and resolves each BASS_ export into a pointer member before
// every test; TearDown then calls Free and unloads the module.
class BassDll : public ::testing::Test {
protected:
    void SetUp() override {
        module = LoadLibraryW(L"bass.dll");
        ASSERT_TRUE(module) << "bass.dll must sit beside the test program";
// FIND pastes the name into both the pointer type (name##Fn) and the export name "BASS_" name. A
// failed ASSERT in SetUp is fatal, so gtest skips the test body.
#define FIND(name) ASSERT_TRUE(name = reinterpret_cast<name##Fn>(reinterpret_cast<void*>(GetProcAddress(module, "BASS_" #name)))) << #name
        FIND(Init);
        FIND(Stop);
        FIND(Free);
        FIND(StreamCreateFile);
        FIND(StreamFree);
        FIND(ChannelGetInfo);
        FIND(ChannelGetAttributes);
        FIND(ChannelSetAttributes);
        FIND(ChannelPlay);
        FIND(ChannelPause);
        FIND(ChannelStop);
        FIND(ChannelIsActive);
        FIND(ChannelGetData);
#undef FIND
    }
    void TearDown() override {
        // Free runs whenever it was resolved, even if the test already freed or never called Init;
        // its result is not checked here.
        if (Free) Free();
        if (module) FreeLibrary(module);
    }

    // Waits (real time) for a channel to stop; false after the limit.
    bool WaitStopped(DWORD channel, DWORD limitMs) {
        // Polls every 10 ms and counts only the sleeps, so the real wait can run longer than
        // limitMs.
        for (DWORD waited = 0; waited < limitMs; waited += 10) {
            if (ChannelIsActive(channel) == StateStopped) return true;
            Sleep(10);
        }
        return false;
    }

    // short mono 16-bit sound of frames frames at rate, kept alive by the fixture
    const std::string& Sound(size_t frames, uint32_t rate) {
        // Each mono 16-bit frame takes two bytes; the list keeps every string at a fixed address,
        // because memory streams read it in place.
        sounds.push_back(bassfixtures::MakeWav(1, 1, rate, 16, std::string(frames * 2, '\x10')));
        return sounds.back();
    }
    DWORD MemoryStream(const std::string& wav, DWORD flags = 0) {
        // TRUE selects a memory source: the pointer is the bytes themselves, offset 0, and the
        // length is the whole string.
        return StreamCreateFile(TRUE, wav.data(), 0, static_cast<DWORD>(wav.size()), flags);
    }

    HMODULE module = nullptr;
    std::list<std::string> sounds;  // memory streams read these in place
    InitFn Init = nullptr;
    StopFn Stop = nullptr;
    FreeFn Free = nullptr;
    StreamCreateFileFn StreamCreateFile = nullptr;
    StreamFreeFn StreamFree = nullptr;
    ChannelGetInfoFn ChannelGetInfo = nullptr;
    ChannelGetAttributesFn ChannelGetAttributes = nullptr;
    ChannelSetAttributesFn ChannelSetAttributes = nullptr;
    ChannelPlayFn ChannelPlay = nullptr;
    ChannelPauseFn ChannelPause = nullptr;
    ChannelStopFn ChannelStop = nullptr;
    ChannelIsActiveFn ChannelIsActive = nullptr;
    ChannelGetDataFn ChannelGetData = nullptr;
};

} // namespace

TEST_F(BassDll, DecodesAFileByWidePathAndByNarrowPath) {
    std::wstring path = testsupport::SourcePath(L"tests/platform/audio/tone441_left.ogg");
    // FlagUnicode makes the path read as wide; FlagDecode asks for a stream that is only read
    // through ChannelGetData.
    DWORD wide = StreamCreateFile(FALSE, path.c_str(), 0, 0, FlagDecode | FlagUnicode);
    ASSERT_NE(wide, 0u);
    ChannelInfo info = {};
    ASSERT_TRUE(ChannelGetInfo(wide, &info));
    EXPECT_EQ(info.freq, 44100u);
    EXPECT_EQ(info.chans, 2u);
    EXPECT_EQ(info.bits, 16u);
    std::vector<int16_t> block(4000);
    size_t frames = 0;
    for (;;) {
        // The length is in bytes (4000 samples × 2). The result is a byte count or DataEnd; a
        // stereo 16-bit frame is 4 bytes, hence n % 4 and n / 4.
        DWORD n = ChannelGetData(wide, block.data(), static_cast<DWORD>(block.size() * 2));
        if (n == DataEnd) break;
        ASSERT_EQ(n % 4, 0u);
        frames += n / 4;
    }
    EXPECT_EQ(frames, 11025u);
    EXPECT_FALSE(ChannelPlay(wide, TRUE));  // decoding streams are not played
    EXPECT_TRUE(StreamFree(wide));
    // Freeing the same handle a second time fails.
    EXPECT_FALSE(StreamFree(wide));

    // Narrows by truncating each wchar, so this only matches for ASCII paths; without FlagUnicode
    // the library reads the path as narrow.
    std::string narrow(path.begin(), path.end());
    DWORD byName = StreamCreateFile(FALSE, narrow.c_str(), 0, 0, FlagDecode);
    EXPECT_NE(byName, 0u);
    StreamFree(byName);
}

TEST_F(BassDll, FailuresGiveNoHandle) {
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteBytes(dir.File(L"noise.ogg"), "not really an ogg file"));
    const std::string& wav = Sound(10, 8000);
    EXPECT_EQ(MemoryStream(wav), 0u);  // playable streams need Init
    ASSERT_TRUE(Init(DeviceNone, 44100, 0, nullptr, nullptr));
    EXPECT_FALSE(Init(DeviceNone, 44100, 0, nullptr, nullptr));  // once only
    EXPECT_EQ(StreamCreateFile(FALSE, dir.File(L"missing.wav").c_str(), 0, 0, FlagUnicode), 0u);
    EXPECT_EQ(StreamCreateFile(FALSE, dir.File(L"noise.ogg").c_str(), 0, 0, FlagUnicode), 0u);
    EXPECT_EQ(StreamCreateFile(TRUE, wav.data(), 0, 0, 0), 0u);  // memory needs a length
    // A null memory pointer fails even with a length given.
    EXPECT_EQ(StreamCreateFile(TRUE, nullptr, 0, 100, 0), 0u);
    ChannelInfo info;
    DWORD freq = 1;
    // 12345 is a handle no stream was created for, so every call on it fails, and ChannelIsActive
    // reports it as stopped.
    EXPECT_FALSE(ChannelGetInfo(12345, &info));
    EXPECT_FALSE(ChannelGetAttributes(12345, &freq, nullptr, nullptr));
    EXPECT_FALSE(ChannelSetAttributes(12345, 0, 50, 0));
    EXPECT_FALSE(ChannelPlay(12345, TRUE));
    EXPECT_EQ(ChannelIsActive(12345), StateStopped);
    // Free succeeds once and then fails, and Init works again after it.
    EXPECT_TRUE(Free());
    EXPECT_FALSE(Free());
    EXPECT_TRUE(Init(DeviceNone, 44100, 0, nullptr, nullptr));  // again after Free
}

TEST_F(BassDll, ChannelsRunOnTheClockWithoutADevice) {
    ASSERT_TRUE(Init(DeviceNone, 44100, 0, nullptr, nullptr));
    DWORD ch = MemoryStream(Sound(4410, 22050));  // 0.2 s
    ASSERT_NE(ch, 0u);
    DWORD freq = 0, volume = 0;
    int pan = 7;
    ASSERT_TRUE(ChannelGetAttributes(ch, &freq, &volume, &pan));
    EXPECT_EQ(freq, 22050u);  // the native rate until set
    EXPECT_EQ(volume, 100u);
    EXPECT_EQ(pan, 0);
    EXPECT_EQ(ChannelIsActive(ch), StateStopped);

    // At 44100 Hz the 4410 frames last 0.1 s.
    ASSERT_TRUE(ChannelSetAttributes(ch, 44100, 30, -40));  // double speed: 0.1 s
    ASSERT_TRUE(ChannelGetAttributes(ch, &freq, &volume, &pan));
    EXPECT_EQ(freq, 44100u);
    EXPECT_EQ(volume, 30u);
    EXPECT_EQ(pan, -40);
    ASSERT_TRUE(ChannelPlay(ch, TRUE));
    EXPECT_EQ(ChannelIsActive(ch), StatePlaying);
    EXPECT_TRUE(ChannelPause(ch));
    EXPECT_EQ(ChannelIsActive(ch), StatePaused);
    // The 300 ms wait is longer than the 0.1 s sound, so a paused channel that kept advancing
    // would show as stopped here.
    Sleep(300);
    EXPECT_EQ(ChannelIsActive(ch), StatePaused);  // paused channels hold
    ASSERT_TRUE(ChannelPlay(ch, FALSE));
    // Resumed, the channel has to play out and stop on its own within 3000 ms.
    EXPECT_TRUE(WaitStopped(ch, 3000));

    ASSERT_TRUE(ChannelPlay(ch, TRUE));  // plays again from the start
    EXPECT_EQ(ChannelIsActive(ch), StatePlaying);
    EXPECT_TRUE(ChannelStop(ch));
    EXPECT_EQ(ChannelIsActive(ch), StateStopped);
    ASSERT_TRUE(ChannelPlay(ch, TRUE));
    EXPECT_TRUE(Stop());  // stops every channel
    EXPECT_EQ(ChannelIsActive(ch), StateStopped);
    EXPECT_TRUE(StreamFree(ch));
}

TEST_F(BassDll, DefaultDeviceOrItsStandInPlaysToTheEnd) {
    // With a sound card the mix reaches it; without one the clock takes over.
    ASSERT_TRUE(Init(1, 44100, 0, nullptr, nullptr));
    std::wstring path = testsupport::SourcePath(L"tests/platform/audio/tone441_left.mp3");
    // The music is streamed from a wide path, and the click-sized effect comes from memory.
    DWORD music = StreamCreateFile(FALSE, path.c_str(), 0, 0, 0x80000000u | FlagUnicode);
    DWORD effect = MemoryStream(Sound(2205, 44100));
    ASSERT_NE(music, 0u);
    ASSERT_NE(effect, 0u);
    // Frequency 0 keeps the native rate; volume 20, pan hard right.
    ASSERT_TRUE(ChannelSetAttributes(music, 0, 20, 100));
    ASSERT_TRUE(ChannelPlay(music, TRUE));
    ASSERT_TRUE(ChannelPlay(effect, TRUE));
    EXPECT_EQ(ChannelIsActive(music), StatePlaying);
    // The 2205-frame effect lasts 0.05 s and the music 0.25 s; both have to finish well inside the
    // 5 s limit.
    EXPECT_TRUE(WaitStopped(effect, 5000));
    EXPECT_TRUE(WaitStopped(music, 5000));
}
