// The music playlist over a real audio manager (our bass.dll) and a folder of
// files in a temporary directory, on a clock moved by hand.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "core/timer.h"
#include "game/music_playlist.h"
#include "misc/utils.h"
#include "sound/audio_manager.h"
#include "support/test_support.h"

using kesta::CMusicPlaylist;

namespace {

// Builds the path of a file under tests\platform\audio in the source tree; each track is a copy of
// the same tone file under a new name.
std::wstring Fixture(const wchar_t* name) {
    return velm::misc::AppendPath(velm::misc::Utf8ToWide(KESTA_SOURCE_DIR), std::wstring(L"tests\\platform\\audio\\") + name);
}

// Each test gets a fresh temporary music folder and an audio manager whose timer reads `now`, so
// time moves only when a test calls Advance.
class MusicPlaylist : public ::testing::Test {
protected:
    void SetUp() override {
        folder = velm::misc::AppendPath(dir.Path(), L"music");
        CreateDirectoryW(folder.c_str(), nullptr);
        audio.reset(new velm::sound::CAudioManager(time.AttachTimer(L"audio", nullptr)));
    }
    void AddTrack(const wchar_t* name) {
        ASSERT_TRUE(CopyFileW(Fixture(L"tone441_left.ogg").c_str(), velm::misc::AppendPath(folder, name).c_str(), FALSE));
    }
    // The clock counts thousandths of a millisecond, so Advance(3) adds 3000. The time manager is
    // updated before the audio manager so that audio sees the new time.
    void Advance(int ms) {
        now += std::int64_t(ms) * 1000;
        time.Update();
        audio->Update();
    }
    // If the path has no backslash, find_last_of gives npos and npos + 1 wraps to 0, so the whole
    // path is returned.
    std::wstring Name(const std::wstring& path) { return path.substr(path.find_last_of(L'\\') + 1); }

    testsupport::TempDir dir;
    std::wstring folder;
    std::int64_t now = 0;
    velm::core::CTimeManager time{[this] { return now; }};
    std::unique_ptr<velm::sound::CAudioManager> audio;
};

TEST_F(MusicPlaylist, ListsFilesOfTheMaskOnlyAndNoFolders) {
    AddTrack(L"b.ogg");
    AddTrack(L"a.mp3");
    // A folder whose name fits the mask must not be listed as a track.
    CreateDirectoryW(velm::misc::AppendPath(folder, L"folder.ogg").c_str(), nullptr);
    std::vector<std::wstring> list;
    CMusicPlaylist::ListFiles(list, folder, L"*.ogg");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], velm::misc::AppendPath(folder, L"b.ogg"));
    // ListFiles adds to the list rather than clearing it, so the mp3 joins the ogg already there.
    CMusicPlaylist::ListFiles(list, folder, L"*.mp3");
    EXPECT_EQ(list.size(), 2u) << "appended";
    // A folder that does not exist adds nothing and does not fail.
    CMusicPlaylist::ListFiles(list, velm::misc::AppendPath(dir.Path(), L"missing"), L"*.ogg");
    EXPECT_EQ(list.size(), 2u);
}

TEST_F(MusicPlaylist, NeverPlaysOneTrackThreeTimesInARow) {
    AddTrack(L"one.ogg");
    AddTrack(L"two.ogg");
    CMusicPlaylist playlist(audio.get(), &time, folder);
    std::vector<std::wstring> played;
    for (int i = 0; i < 200; ++i) {
        // Steps vary between 1 and 11 ms, for example i = 1 gives 1 + 37 % 11 = 5, so that picks
        // seeded from the clock differ.
        Advance(1 + (i * 37) % 11);  // the pick is seeded from the clock
        playlist.PlayNext();
        ASSERT_NE(playlist.GetSoundHandle(), 0u) << i;
        ASSERT_TRUE(audio->IsPlaying(playlist.GetSoundHandle()));
        played.push_back(Name(playlist.GetHistory().back()));
    }
    int repeats = 0;
    // Starting from the third pick, no track may match both of the two before it. A track
    // following itself once is counted in repeats.
    for (size_t i = 2; i < played.size(); ++i) {
        EXPECT_FALSE(played[i] == played[i - 1] && played[i] == played[i - 2]) << i;
        repeats += played[i] == played[i - 1];
    }
    EXPECT_GT(repeats, 0) << "a track may follow itself once";
    playlist.Stop();
    // One update after Stop lets the audio manager drop the sound, which clears the handle.
    Advance(1);
    EXPECT_EQ(playlist.GetSoundHandle(), 0u);
    EXPECT_EQ(audio->GetPlayingSoundCount(), 0);
}

TEST_F(MusicPlaylist, OneTrackPlaysOverAndOver) {
    AddTrack(L"only.ogg");
    CMusicPlaylist playlist(audio.get(), &time, folder);
    for (int i = 0; i < 5; ++i) {
        Advance(3);
        playlist.PlayNext();
        EXPECT_EQ(Name(playlist.GetHistory().back()), L"only.ogg");
        EXPECT_TRUE(audio->IsPlaying(playlist.GetSoundHandle()));
    }
}

TEST_F(MusicPlaylist, NoPlayableMusicWaitsAndSkipsWhatFailed) {
    testsupport::LogCapture log;
    CMusicPlaylist playlist(audio.get(), &time, folder);
    playlist.PlayNext();
    EXPECT_EQ(playlist.GetSoundHandle(), 0u);
    EXPECT_TRUE(log.Records().empty()) << "an empty folder is no failure";
    EXPECT_FALSE(playlist.IsIdle()) << "waits before looking again";

    // A broken file appears, then a good one: the folder is looked at again only after the wait.
    {
        HANDLE f = CreateFileW(velm::misc::AppendPath(folder, L"broken.ogg").c_str(), GENERIC_WRITE, 0, nullptr,
                               CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(f, "not music", 9, &written, nullptr);
        CloseHandle(f);
    }
    // This is one millisecond short of the wait, so PlayNext must not look at the folder yet.
    Advance(CMusicPlaylist::RetryMs - 1);
    playlist.PlayNext();
    EXPECT_TRUE(playlist.GetHistory().empty());
    // The last millisecond ends the wait, and only then does the playlist become idle.
    Advance(1);
    EXPECT_TRUE(playlist.IsIdle());
    playlist.PlayNext();
    EXPECT_EQ(playlist.GetSoundHandle(), 0u);
    EXPECT_TRUE(log.Contains(L"broken.ogg")) << "reported once";

    AddTrack(L"good.ogg");
    // The good track is seen only after another full wait.
    Advance(CMusicPlaylist::RetryMs);
    // The log size is kept so the loop can check that the broken file is never reported again.
    const size_t reports = log.Records().size();
    for (int i = 0; i < 4; ++i) {
        Advance(7);
        playlist.PlayNext();
        EXPECT_EQ(Name(playlist.GetHistory().back()), L"good.ogg") << "the broken file is never picked again";
        EXPECT_NE(playlist.GetSoundHandle(), 0u);
    }
    EXPECT_EQ(log.Records().size(), reports);
    EXPECT_FALSE(playlist.IsIdle()) << "a track plays";
}

} // namespace
