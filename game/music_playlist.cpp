/*
 * Plays the music files of one folder one at a time in random order. PlayNext stops the current
 * track, asks PickNextTrack for a file not in m_failed, adds it as a sound and plays it. A file
 * that fails joins m_failed and the loop tries another; an empty pick sets m_waiting, and PlayNext
 * and IsIdle then hold off for RetryMs. m_History keeps the last two tracks: Stop removes the
 * newest one's sound, and both let PickNextTrack stop a third play in a row. A null manager given
 * to the constructor falls back to the game's each time it is used.
 */
#include "game/music_playlist.h"

#include <windows.h>

#include <algorithm>

#include "core/timer.h"
#include "game/game_services.h"
#include "misc/random.h"
#include "misc/utils.h"
#include "sound/audio_manager.h"

namespace kesta {

CMusicPlaylist::CMusicPlaylist(velm::sound::CAudioManager* audio, velm::core::CTimeManager* time,
                               const std::wstring& folder)
    : m_audio(audio), m_time(time), m_folder(folder) {}

CMusicPlaylist::~CMusicPlaylist() {
    Stop();
    m_History.clear();
}

velm::sound::CAudioManager* CMusicPlaylist::Audio() const { return m_audio ? m_audio : GetAudioManager(); }
velm::core::CTimeManager* CMusicPlaylist::Time() const { return m_time ? m_time : GetTimeManager(); }
double CMusicPlaylist::Now() const {
    velm::core::CTimeManager* time = Time();
    // Without a time manager GetTickCount is used; both values are compared with RetryMs as
    // milliseconds.
    return time ? time->GetTimeExact() : (double)GetTickCount();
}

bool CMusicPlaylist::IsIdle() const {
    velm::sound::CAudioManager* audio = Audio();
    if (m_SoundHandle && audio && audio->IsPlaying(m_SoundHandle)) return false;
    // Idle when the handle is not playing and no wait is pending, or the wait is over: after a
    // look at 10000 it stays busy until 15000.
    return !m_waiting || Now() - m_lastLook >= RetryMs;
}

void CMusicPlaylist::Stop() {
    velm::sound::CAudioManager* audio = Audio();
    if (audio) {
        if (m_SoundHandle) audio->Stop(m_SoundHandle, 0);
        // The newest history entry names the current track's sound, so that sound is removed along
        // with the stop.
        if (!m_History.empty()) audio->RemoveSound(m_History.back());
    }
    m_SoundHandle = 0;
}

void CMusicPlaylist::PlayNext() {
    if (m_waiting && Now() - m_lastLook < RetryMs) return;
    Stop();
    velm::sound::CAudioManager* audio = Audio();
    // A track that fails is skipped from then on; try the others before waiting.
    for (;;) {
        // Set on every try, so the retry wait counts from the last look that failed.
        m_lastLook = Now();
        std::wstring track = PickNextTrack();
        if (track.empty() || !audio) {
            m_waiting = true;
            return;
        }
        m_History.push_back(track);
        while (m_History.size() > 2) m_History.pop_front();
        if (audio->AddSound(track, L"music", track, 1)) {
            m_SoundHandle = audio->Play(track, -2, -2, -2, -2, -2);
            if (m_SoundHandle) {
                m_waiting = false;
                return;
            }
            audio->RemoveSound(track);
        }
        GetGameLog().LogFormat(velm::core::CLogClient::Warning, L"Cannot play music \"%ls\"; it is skipped",
                               track.c_str());
        m_failed.insert(track);
        // A failed track leaves the history again, so it cannot count towards the repeat check.
        m_History.pop_back();
    }
}

std::wstring CMusicPlaylist::PickNextTrack() {
    std::vector<std::wstring> candidates;
    ListFiles(candidates, m_folder, L"*.ogg");
    ListFiles(candidates, m_folder, L"*.mp3");
    candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                    [&](const std::wstring& c) { return m_failed.count(c) != 0; }),
                     candidates.end());
    // A track may follow itself once, never a third time in a row.
    if (m_History.size() >= 2 && candidates.size() >= 2 && m_History[m_History.size() - 1] == m_History[m_History.size() - 2]) {
        const std::wstring repeated = m_History.back();
        // With history A, A and candidates A and B, only B remains; with a single candidate the
        // repeat is allowed.
        candidates.erase(std::remove(candidates.begin(), candidates.end(), repeated), candidates.end());
    }
    if (candidates.empty()) return std::wstring();
    velm::misc::SeedRandom((std::uint32_t)(std::int64_t)Now());
    return candidates[(size_t)velm::misc::Random() % candidates.size()];
}

void CMusicPlaylist::ListFiles(std::vector<std::wstring>& list, const std::wstring& folder, const std::wstring& mask) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(velm::misc::AppendPath(folder, mask).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        list.push_back(velm::misc::AppendPath(folder, data.cFileName));
    } while (FindNextFileW(find, &data));
    FindClose(find);
}

} // namespace kesta
