#pragma once
// The audio manager: sound types defined once (by the resource loader) and
// played as numbered sounds through the audio library, with per-sound volume,
// balance, speed and repeats, group and master volumes, and glides that run on
// timers under the audio timer (so they stand still while it is paused).
//
// A value of -2 passed to Play keeps the type's value; the priority, repeat
// count, balance and speed setters keep the current value on -2.
#include <windows.h>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "misc/interned_string.h"


namespace velm { namespace core { class CTimer; } }

namespace velm { namespace sound {

// Group names: many sounds share a few groups.
typedef misc::CInternedString GroupName;

class CAudioManager {
public:
    // A glide of some amount over a duration after a delay, measured on a
    // timer of its own under the audio timer. Copies clone the timer.
    class CFade {
    public:
        CFade(core::CTimer* audioTimer, float amount, float durationMs, float delayMs);
        // The empty (inactive) fade.
        static CFade Empty(core::CTimer* audioTimer) { return CFade(audioTimer, 0, 0, -1000); }
        CFade(const CFade& other);
        CFade(CFade&& other) noexcept;
        CFade& operator=(const CFade& other);
        CFade& operator=(CFade&& other) noexcept;
        ~CFade();

        bool IsActive() const;
        // The share of the amount due since the previous step (the steps add
        // up to the amount).
        float Step();
        bool IsFinished() const { return m_end <= m_start ? m_spent : m_last >= m_end; }
        core::CTimer* GetTimer() const { return m_timer; }
        float GetAmount() const { return m_amount; }

    private:
        float Now() const;

        core::CTimer* m_timer;
        float m_start;
        float m_end;
        float m_last;
        float m_amount;
        bool m_spent = false;  // an instant fade has delivered its amount
    };

    // What sound types and playing sounds share.
    class CBaseSound {
    public:
        explicit CBaseSound(core::CTimer* audioTimer);
        CBaseSound(const CBaseSound&) = default;
        CBaseSound(CBaseSound&&) = default;
        CBaseSound& operator=(const CBaseSound&) = default;
        CBaseSound& operator=(CBaseSound&&) = default;
        virtual ~CBaseSound() {}

        virtual void ChangeVolume(float delta, float durationMs, float delayMs);
        virtual void SetVolume(float volume, float durationMs, float delayMs);
        virtual void SetPriority(int priority);
        virtual void SetRepeatCount(int repeatCount);
        virtual void SetBalance(float balance, float durationMs, float delayMs);
        virtual void SetSpeed(float speed);

        bool IsStopping() const { return m_stopping; }
        int GetPriority() const { return m_priority; }
        int GetRepeatCount() const { return m_repeatCount; }
        float GetVolume() const { return m_volume; }
        float GetBalance() const { return m_balance; }
        float GetSpeed() const { return m_speed; }
        int GetBaseFrequency() const { return m_baseFrequency; }
        const GroupName& GetGroup() const { return m_group; }
        size_t GetVolumeFadeCount() const { return m_volumeFades.size(); }

    protected:
        bool m_stopping = false;
        int m_priority = 0;
        int m_repeatCount = 1;
        float m_volume = 100;
        float m_balance = 0;
        float m_speed = 1;
        int m_baseFrequency = 44100;
        std::list<CFade> m_volumeFades;
        CFade m_balanceFade;
        CFade m_stopFade;
        GroupName m_group;
        core::CTimer* m_audioTimer;

        friend class CAudioManager;
    };

    class CSoundType : public CBaseSound {
    public:
        explicit CSoundType(core::CTimer* audioTimer);
        ~CSoundType() override;
        CSoundType(const CSoundType&) = delete;
        CSoundType& operator=(const CSoundType&) = delete;

        DWORD GetStream() const { return m_stream; }
        int GetPlayingCount() const { return m_playingCount; }
        int GetMaxPlays() const { return m_maxPlays; }
        float GetMinStartInterval() const { return m_minStartInterval; }
        bool CanStart() const;

    private:
        DWORD m_stream = 0;
        int m_playingCount = 0;
        int m_maxPlays = -1;
        float m_lastStart = 0;
        bool m_started = false;  // the interval holds only after a first start
        float m_minStartInterval = -1;
        std::shared_ptr<std::vector<char>> m_fileData;
        uint32_t m_fileDataSize = 0;
        core::CTimer* m_timer;

        friend class CAudioManager;
    };

    class CSound : public CBaseSound {
    public:
        CSound(CAudioManager* manager, const CBaseSound& values, CSoundType* type);
        CSound(CSound&&) = default;
        CSound(const CSound&) = delete;
        CSound& operator=(const CSound&) = delete;

        void ChangeVolume(float delta, float durationMs, float delayMs) override;
        void SetPriority(int priority) override;
        void SetBalance(float balance, float durationMs, float delayMs) override;
        void SetSpeed(float speed) override;

        CSoundType* GetType() const { return m_type; }
        DWORD GetChannel() const { return m_channel; }
        int GetPauseDepth() const { return m_pauseDepth; }

    private:
        CSoundType* m_type;       // null once its type was removed
        DWORD m_channel = 0;
        int m_pauseDepth = 0;
        CAudioManager* m_manager;
        std::shared_ptr<std::vector<char>> m_fileData;  // keeps a memory stream's bytes alive

        friend class CAudioManager;
    };

    explicit CAudioManager(core::CTimer* audioTimer);
    ~CAudioManager();
    CAudioManager(const CAudioManager&) = delete;
    CAudioManager& operator=(const CAudioManager&) = delete;

    bool AddSound(const std::wstring& name, const std::wstring& group, const std::wstring& file, int maxPlays);
    bool RemoveSound(const std::wstring& name);
    void RemoveAllSounds();

    unsigned Play(const std::wstring& name, float balance = -2, float volume = -2, int priority = -2,
                  int repeatCount = -2, float speed = -2);
    bool Stop(unsigned handle, float fadeMs = 0);
    void StopAll(float fadeMs = 0);
    void PauseAll(bool pause);
    void Update();

    bool IsPlaying(unsigned handle) const;
    int GetPlayingSoundCount() const;

    bool SetVolume(unsigned handle, float volume, float durationMs = 0, float delayMs = 0);
    float GetVolume(unsigned handle) const;
    float GetBalance(unsigned handle) const;
    float GetSpeed(unsigned handle) const;
    int GetPriority(unsigned handle) const;
    int GetRepeatCount(unsigned handle) const;

    bool SetVolume(const std::wstring& type, float volume, float durationMs = 0, float delayMs = 0);
    bool SetPriority(const std::wstring& type, int priority);
    bool SetRepeatCount(const std::wstring& type, int repeatCount);
    bool SetBalance(const std::wstring& type, float balance, float durationMs = 0, float delayMs = 0);
    bool SetSpeed(const std::wstring& type, float speed);
    bool SetConcurrentPlayDelay(const std::wstring& type, float milliseconds);

    void AddGroup(const std::wstring& group);
    void SetGroupVolume(const std::wstring& group, float volume);
    float GetGroupVolume(const std::wstring& group) const;
    void SetGlobalVolume(float volume);
    float GetGlobalVolume() const { return m_masterVolume; }

    // For tests and tools: the type of that name, the playing sound of that handle (null when none).
    const CSoundType* FindSoundType(const std::wstring& name) const;
    const CSound* FindSound(unsigned handle) const;
    CSound* FindSound(unsigned handle);
    // The volume (0 to 100) that reaches the library for a sound.
    int GetEffectiveVolume(const CSound& sound) const;

private:
    bool OpenTypeFile(CSoundType& type, const std::wstring& file, int maxPlays);
    void DestroyType(CSoundType& type);
    void DetachSoundsOf(const CSoundType* type);

    void StartSound(CSound& sound, float balance, float volume, int priority, int repeatCount, float speed);
    void ApplyChannelAttributes(CSound& sound);
    void OnChannelEnd(CSound& sound);
    void UpdateFades(CSound& sound);
    void StopAfter(CSound& sound, float ms);
    void ReleaseChannel(CSound& sound);
    void PauseSound(CSound& sound);
    void ResumeSound(CSound& sound);
    void LowerPlayingCount(CSoundType* type);
    CSound* Find(unsigned handle);

    float m_masterVolume = 100;
    core::CTimer* m_audioTimer;
    std::map<std::wstring, CSoundType> m_types;
    std::map<unsigned, CSound> m_playing;
    std::map<std::wstring, float> m_groupVolumes;
    unsigned m_lastHandle = 0;
    bool m_libraryReady = false;
    mutable std::recursive_mutex m_lock;  // types and groups: the loader thread defines them
};

}} // namespace velm::sound
