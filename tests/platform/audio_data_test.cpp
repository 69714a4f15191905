// The sound effects and music shipped in data/, decoded by our audio library: what the
// game plays must be there, decode, and be the kind of file its sound type expects.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "core/settings.h"
#include "platform/bass/decoder.h"
#include "support/test_support.h"

using velm::bass::CDecoder;
using velm::bass::CSource;

namespace {

std::wstring DataPath(const std::wstring& relative) { return testsupport::SourcePath(L"data/" + relative); }

// Decodes the whole file; false when it does not open. Seconds and channels out.
bool Decode(const std::wstring& path, double* seconds, int* channels, int* peak) {
    std::unique_ptr<CDecoder> d = CDecoder::Open(CSource::FromFile(path, 0, 0));
    if (!d) return false;
    *channels = d->Channels();
    std::vector<int16_t> block(4096 * d->Channels());
    size_t frames = 0;
    *peak = 0;
    for (size_t n; (n = d->Read(block.data(), 4096)) != 0; frames += n)
        for (size_t i = 0; i < n * d->Channels(); ++i) *peak = std::max(*peak, std::abs(static_cast<int>(block[i])));
    *seconds = static_cast<double>(frames) / d->Rate();
    return true;
}

std::vector<std::wstring> List(const std::wstring& mask) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileW(mask.c_str(), &fd);
    if (find == INVALID_HANDLE_VALUE) return names;
    do names.push_back(fd.cFileName);
    while (FindNextFileW(find, &fd));
    FindClose(find);
    return names;
}

} // namespace

TEST(SoundData, EveryEffectIsAShortAudibleClipKeptInMemory) {
    velm::core::CSettings tree;
    ASSERT_TRUE(tree.LoadXml(DataPath(L"properties/resources/sounds.xml")));
    const velm::core::CSettingsGroup& sounds = tree.GetChild(L"Sounds");
    std::set<std::wstring> ids;
    for (const auto& s : sounds.GetChildren()) {
        const std::wstring id = s->GetValue(L"id");
        SCOPED_TRACE(id);
        EXPECT_TRUE(ids.insert(id).second) << "defined twice";
        // The player's sound volume is the volume of the group "sound".
        EXPECT_EQ(s->GetValue(L"group_template"), L"sound");
        EXPECT_GT(s->GetFloat(L"volume"), 0.0f);
        // One play at a time would stream the file from disk, as music does.
        int plays = 0;
        s->ReadInt(L"max_concurrent_sound_play", plays);
        EXPECT_GE(plays, 2);
        double seconds = 0;
        int channels = 0, peak = 0;
        ASSERT_TRUE(Decode(DataPath(s->GetValue(L"file")), &seconds, &channels, &peak));
        EXPECT_GT(seconds, 0.01);
        EXPECT_LT(seconds, 5.0);
        EXPECT_GT(peak, 1000) << "silent";
        EXPECT_LT(peak, 32767) << "clipped";
    }
    // The ids the play screen, the main menu and the interface play.
    for (const wchar_t* id : {L"element_arrive", L"element_pickup", L"element_put", L"element_rotation",
                              L"element_rotation_wrong", L"element_connection_low", L"element_connection_med",
                              L"element_connection_high", L"border", L"level_win", L"tools_off", L"groups_arrive",
                              L"use_pocket", L"close_pocket", L"puzzle_selection", L"button_press", L"button_over",
                              L"check_on", L"check_off"})
        EXPECT_EQ(ids.count(id), 1u) << id;
}

TEST(SoundData, MusicIsSeveralCalmTracksOfModestSize) {
    const std::vector<std::wstring> tracks = List(DataPath(L"music/*.ogg"));
    EXPECT_GE(tracks.size(), 3u);
    for (const std::wstring& name : tracks) {
        SCOPED_TRACE(name);
        std::string bytes;
        ASSERT_TRUE(testsupport::ReadBytes(DataPath(L"music/" + name), bytes));
        EXPECT_LT(bytes.size(), 2u * 1024 * 1024);
        double seconds = 0;
        int channels = 0, peak = 0;
        ASSERT_TRUE(Decode(DataPath(L"music/" + name), &seconds, &channels, &peak));
        EXPECT_GE(seconds, 60.0);
        EXPECT_LE(seconds, 180.0);
        EXPECT_EQ(channels, 2);
        EXPECT_GT(peak, 8000);
        EXPECT_LT(peak, 32767);
    }
}
