#pragma once
// Plays every music file of the folder "music" one after another in random order;
// the game asks for the next track whenever the current one has ended.
#include <deque>
#include <set>
#include <string>
#include <vector>

namespace velm { namespace core { class CTimeManager; } }
namespace velm { namespace sound { class CAudioManager; } }

namespace kesta {

class CMusicPlaylist {
public:
    // Managers default to the game's; the folder is relative to the working directory.
    explicit CMusicPlaylist(velm::sound::CAudioManager* audio = nullptr, velm::core::CTimeManager* time = nullptr,
                            const std::wstring& folder = L"music");
    ~CMusicPlaylist();
    CMusicPlaylist(const CMusicPlaylist&) = delete;
    CMusicPlaylist& operator=(const CMusicPlaylist&) = delete;

    // Stops the current track and starts a newly picked one. When the last look
    // found nothing playable, the folder is looked at again only after RetryMs.
    void PlayNext();
    // Stops the current track at once and removes its sound type.
    void Stop();
    // Lists the music files and picks one; empty when there is none.
    std::wstring PickNextTrack();
    // Appends the path of every file (not folder) of the folder that matches the mask.
    static void ListFiles(std::vector<std::wstring>& list, const std::wstring& folder, const std::wstring& mask);

    unsigned GetSoundHandle() const { return m_SoundHandle; }
    const std::deque<std::wstring>& GetHistory() const { return m_History; }
    // True while nothing plays and no retry is pending: the frame step may call PlayNext.
    bool IsIdle() const;

    static const int RetryMs = 5000;

private:
    velm::sound::CAudioManager* Audio() const;
    velm::core::CTimeManager* Time() const;
    double Now() const;

    std::deque<std::wstring> m_History;
    unsigned m_SoundHandle = 0;
    velm::sound::CAudioManager* m_audio;
    velm::core::CTimeManager* m_time;
    std::wstring m_folder;
    std::set<std::wstring> m_failed;  // tracks that could not be played: never picked again
    bool m_waiting = false;           // the last look found nothing playable
    double m_lastLook = 0;
};

} // namespace kesta
