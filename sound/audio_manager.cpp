/*
 * Keeps a catalogue of named sound types, each opened once from a file, and plays numbered sound
 * instances through the wrapped audio library. AddSound builds a CSoundType. Play copies the
 * type's values into a CSound, stores it under a fresh handle and starts its channel. Update,
 * called regularly, advances each sound's CFade glides, restarts repeating sounds and erases
 * stopped ones. Types count their playing sounds for start limits, and pausing, stopping and
 * repeating all adjust that count. One recursive mutex guards the maps, so public methods may call
 * one another while holding it.
 */
#include "sound/audio_manager.h"

#include <algorithm>
#include <limits>

#include "core/log_client.h"
#include "core/timer.h"
#include "misc/geometry.h"
#include "misc/utils.h"
#include "sound/bass_library.h"

namespace velm { namespace sound {

namespace {

// Marker value meaning "keep the current value". Play's defaults and the balance, volume and speed
// parameters compare against it exactly.
const float Keep = -2.0f;

// The few timer operations the manager needs, null-safe (a manager may be
// made without an audio timer; its glides then never advance).
core::CTimer* NewTimer(core::CTimer* parent) { return parent ? parent->AttachTimer(std::wstring()) : nullptr; }
// Every helper below accepts a null timer; a null timer reads as time 0.
void DestroyTimer(core::CTimer* timer) {
    if (timer) timer->Destroy();
}
core::CTimer* CloneTimer(core::CTimer* timer) { return timer ? timer->Clone(nullptr) : nullptr; }
float TimeOf(const core::CTimer* timer) { return timer ? timer->GetTime() : 0.0f; }
void PauseTimer(core::CTimer* timer, bool pause) {
    if (timer) timer->Pause(pause);
}
// The pause counts of the timer and all its ancestors.
int TotalPauseCount(const core::CTimer* timer) {
    // Sums the timer's own pause count with those of all its parents. Play uses this to pause a
    // new sound as deeply as the clock it runs under.
    int total = 0;
    for (; timer; timer = timer->GetParent()) total += timer->GetPauseCount();
    return total;
}

// Float wrapper around misc::Clamp, so every call passes float bounds.
float ClampF(float value, float a, float b) { return misc::Clamp(value, a, b); }

// Logs at error level, with the one string filled into the format's %ls.
void LogCore(const wchar_t* format, const std::wstring& argument) {
    core::GetCoreLog().LogFormat(core::CLogClient::Error, format, argument.c_str());
}

} // namespace

// ---- CFade ------------------------------------------------------------------

CAudioManager::CFade::CFade(core::CTimer* audioTimer, float amount, float durationMs, float delayMs)
    : m_timer(NewTimer(audioTimer)), m_start(delayMs), m_end(delayMs + durationMs), m_last(delayMs), m_amount(amount) {}

// Clones the timer so that the copy measures the same elapsed time, independently of the original.
// A CSound copied from its type gets its own clones of the type's pending volume fades this way.
CAudioManager::CFade::CFade(const CFade& other)
    : m_timer(CloneTimer(other.m_timer)), m_start(other.m_start), m_end(other.m_end), m_last(other.m_last),
      m_amount(other.m_amount), m_spent(other.m_spent) {}

// Takes the timer over. The source is left null so that its destructor destroys nothing.
CAudioManager::CFade::CFade(CFade&& other) noexcept
    : m_timer(other.m_timer), m_start(other.m_start), m_end(other.m_end), m_last(other.m_last), m_amount(other.m_amount),
      m_spent(other.m_spent) {
    other.m_timer = nullptr;
}

// Builds the clone before the move below destroys this fade's own timer.
CAudioManager::CFade& CAudioManager::CFade::operator=(const CFade& other) {
    if (this != &other) {
        CFade copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// Destroys the timer held so far, then steals the other's, so each timer has exactly one owning
// fade.
CAudioManager::CFade& CAudioManager::CFade::operator=(CFade&& other) noexcept {
    if (this != &other) {
        DestroyTimer(m_timer);
        m_timer = other.m_timer;
        other.m_timer = nullptr;
        m_start = other.m_start;
        m_end = other.m_end;
        m_last = other.m_last;
        m_amount = other.m_amount;
        m_spent = other.m_spent;
    }
    return *this;
}

// Destroys the timer this fade owns. A moved-from fade holds null here, which DestroyTimer
// ignores.
CAudioManager::CFade::~CFade() { DestroyTimer(m_timer); }

// An instant fade with an amount (a delayed jump of the balance, say) is
// active too: only the empty fade, which has neither, is not.
bool CAudioManager::CFade::IsActive() const { return m_end != m_start || (m_amount != 0 && !m_spent); }

// Elapsed milliseconds on the fade's own timer. With no audio timer this stays 0, so a fade with a
// positive delay never starts.
float CAudioManager::CFade::Now() const { return TimeOf(m_timer); }

// Returns only the part of the amount that falls between the previous call and now, clipped to
// [m_start, m_end]. Example: amount 10, delay 0, duration 1000. A call at t=250 gives 10·250/1000
// = 2.5. A later call at t=1200 clips to 1000 and gives 7.5, for a total of exactly 10.
float CAudioManager::CFade::Step() {
    float t = Now();
    // Still inside the delay: nothing is due yet. m_last is recorded anyway.
    if (t < m_start) {
        m_last = t;
        return 0;
    }
    float step;
    // An instant fade pays its amount on the first step at or after the delay, then 0 ever after.
    // Example: delay 500 with amount 0.4 yields 0.4 once t reaches 500.
    if (m_end <= m_start) {
        // No duration (or a negative one): the whole amount at once.
        step = m_spent ? 0 : m_amount;
        m_spent = true;
    } else {
        // Clipping to m_end stops the steps from adding up past the amount. Taking max(m_start,
        // m_last) skips time spent in the delay.
        float x = std::min(t, m_end);
        float from = std::max(m_start, m_last);
        step = x > from ? m_amount * (x - from) / (m_end - m_start) : 0;
    }
    m_last = t;
    return step;
}

// ---- CBaseSound ---------------------------------------------------------------

CAudioManager::CBaseSound::CBaseSound(core::CTimer* audioTimer)
    : m_balanceFade(CFade::Empty(audioTimer)), m_stopFade(CFade::Empty(audioTimer)), m_audioTimer(audioTimer) {}

// Both zero means an immediate change, clamped to 0..100. Otherwise a fade is appended, and
// several pending fades add their steps together.
void CAudioManager::CBaseSound::ChangeVolume(float delta, float durationMs, float delayMs) {
    if (durationMs == 0 && delayMs == 0)
        m_volume = ClampF(m_volume + delta, 0, 100);
    else
        m_volumeFades.push_back(CFade(m_audioTimer, delta, durationMs, delayMs));
}

void CAudioManager::CBaseSound::SetVolume(float volume, float durationMs, float delayMs) {
    // Pending fades are dropped first, so the glide reaches the target from the current volume.
    // Example: volume 30, SetVolume(80, 1000, 0) queues one fade of +50.
    m_volumeFades.clear();
    ChangeVolume(ClampF(volume, 0, 100) - m_volume, durationMs, delayMs);
}

// -2 keeps the current priority; any other negative becomes 0.
void CAudioManager::CBaseSound::SetPriority(int priority) {
    if (priority != -2) m_priority = std::max(priority, 0);
}

// -2 keeps the count; any other negative becomes -1, meaning repeat without end. Per OnChannelEnd,
// both 0 and 1 play once.
void CAudioManager::CBaseSound::SetRepeatCount(int repeatCount) {
    if (repeatCount != -2) m_repeatCount = repeatCount < 0 ? -1 : repeatCount;
}

void CAudioManager::CBaseSound::SetBalance(float balance, float durationMs, float delayMs) {
    // Keep leaves the balance untouched, including any glide already running.
    if (balance == Keep) return;
    balance = ClampF(balance, -1, 1);
    // A glide or delayed change replaces any earlier balance fade; only one exists at a time. Its
    // amount is fixed from the balance at the moment of the call.
    if (durationMs == 0 && delayMs == 0)
        m_balance = balance;
    else
        m_balanceFade = CFade(m_audioTimer, balance - m_balance, durationMs, delayMs);
}

// Speed multiplies the base frequency later, so 0..10 bounds the rate sent to the library.
void CAudioManager::CBaseSound::SetSpeed(float speed) {
    if (speed != Keep) m_speed = ClampF(speed, 0, 10);
}

// ---- CSoundType ---------------------------------------------------------------

CAudioManager::CSoundType::CSoundType(core::CTimer* audioTimer) : CBaseSound(audioTimer), m_timer(NewTimer(audioTimer)) {}

// Frees the stream the type opened, then the timer that measures the interval between its starts.
CAudioManager::CSoundType::~CSoundType() {
    if (m_stream) CBassLibrary::StreamFree(m_stream);
    DestroyTimer(m_timer);
}

bool CAudioManager::CSoundType::CanStart() const {
    // A negative limit means unlimited.
    bool underLimit = m_maxPlays < 0 || m_playingCount < m_maxPlays;
    // A negative interval disables the check, and the first start always passes it. Example:
    // interval 200 and last start at 1000 on the type timer: refused at 1150, allowed from 1200.
    bool intervalPassed = m_minStartInterval < 0 || !m_started || TimeOf(m_timer) >= m_lastStart + m_minStartInterval;
    return underLimit && intervalPassed;
}

// ---- CSound -------------------------------------------------------------------

CAudioManager::CSound::CSound(CAudioManager* manager, const CBaseSound& values, CSoundType* type)
    : CBaseSound(values), m_type(type), m_manager(manager) {}

// Each override updates the shared values, then pushes them to the channel at once. That push can
// also end or repeat a channel that has stopped playing. SetVolume reaches the channel through the
// virtual ChangeVolume.
void CAudioManager::CSound::ChangeVolume(float delta, float durationMs, float delayMs) {
    CBaseSound::ChangeVolume(delta, durationMs, delayMs);
    m_manager->ApplyChannelAttributes(*this);
}

void CAudioManager::CSound::SetPriority(int priority) {
    CBaseSound::SetPriority(priority);
    m_manager->ApplyChannelAttributes(*this);
}

void CAudioManager::CSound::SetBalance(float balance, float durationMs, float delayMs) {
    CBaseSound::SetBalance(balance, durationMs, delayMs);
    m_manager->ApplyChannelAttributes(*this);
}

void CAudioManager::CSound::SetSpeed(float speed) {
    CBaseSound::SetSpeed(speed);
    m_manager->ApplyChannelAttributes(*this);
}

// ---- CAudioManager ------------------------------------------------------------

CAudioManager::CAudioManager(core::CTimer* audioTimer) : m_audioTimer(audioTimer) {
    // If loading fails, m_libraryReady stays false and OpenTypeFile refuses every file, so
    // AddSound fails and nothing ever plays.
    if (!CBassLibrary::Load()) return;
    // Initialises output at 44100 Hz; success alone marks the library ready.
    if (CBassLibrary::Init(1, 44100, 0, nullptr, nullptr)) {
        m_libraryReady = true;
        return;
    }
    // Without output nothing could play; behave as if the library were missing.
    core::GetCoreLog().LogString(core::CLogClient::Error, L"Cannot initialise the sound output; playing no sound");
    CBassLibrary::Unload();
}

// Stops every sound and drops every type while the library is still loaded, so their channels and
// streams are freed through it.
CAudioManager::~CAudioManager() {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    StopAll(0);
    RemoveAllSounds();
    if (m_libraryReady) {
        CBassLibrary::Stop();
        CBassLibrary::Free();
        m_libraryReady = false;
        // The sounds keep no channel now; drop them before the library goes.
        m_playing.clear();
        // Unloading comes last, after Stop and Free, and only when this manager initialised the
        // library.
        CBassLibrary::Unload();
    }
    m_playing.clear();
    m_groupVolumes.clear();
}

// Returns false when the name already exists (the existing type is untouched) or when the file
// cannot be opened.
bool CAudioManager::AddSound(const std::wstring& name, const std::wstring& group, const std::wstring& file, int maxPlays) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // Constructs the non-copyable CSoundType in place, inside the map node, so its address stays
    // fixed for the sounds that will point to it.
    auto added = m_types.emplace(std::piecewise_construct, std::forward_as_tuple(name), std::forward_as_tuple(m_audioTimer));
    if (!added.second) return false;
    CSoundType& type = added.first->second;
    // A failed open removes the half-made type again, so a later AddSound of that name may retry.
    if (!OpenTypeFile(type, file, maxPlays)) {
        m_types.erase(added.first);
        return false;
    }
    // emplace inside AddGroup keeps the volume of an existing group. A new group starts at 100.
    AddGroup(group);
    type.m_group = GroupName(group);
    type.m_maxPlays = maxPlays;
    return true;
}

bool CAudioManager::OpenTypeFile(CSoundType& type, const std::wstring& file, int maxPlays) {
    // Refuses a type that already has a stream, and any file once the library is not ready.
    if (type.m_stream || !m_libraryReady) return false;
    if (!misc::CheckPlainFile(file, L"CAudioManager")) return false;
    // One-at-a-time types play the type's own stream directly. Other types load the bytes into
    // memory so that each sound can open its own stream over them.
    if (maxPlays == 1) {
        // Music and other one-at-a-time sounds stream from their file.
        type.m_stream = CBassLibrary::StreamCreateFile(FALSE, file.c_str(), 0, 0, 0x80000000u | bass::FlagUnicode);
    } else {
        // The file is read with plain Windows calls into a vector shared by the type and all its
        // sounds.
        HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            LARGE_INTEGER size;
            // Accepts only a size that is positive and fits the 32-bit length passed to the
            // library.
            bool ok = GetFileSizeEx(handle, &size) && size.QuadPart > 0 &&
                      static_cast<uint64_t>(size.QuadPart) <= std::numeric_limits<uint32_t>::max();
            std::shared_ptr<std::vector<char>> data;
            if (ok) {
                data = std::make_shared<std::vector<char>>(static_cast<size_t>(size.QuadPart));
                size_t done = 0;
                while (ok && done < data->size()) {
                    DWORD got = 0;
                    // Reads in chunks of at most 16 MiB (1 << 24 bytes). A read that returns 0
                    // bytes ends the loop as a failure, so a shrinking file cannot loop forever.
                    DWORD chunk = static_cast<DWORD>(std::min<size_t>(data->size() - done, 1u << 24));
                    ok = ReadFile(handle, data->data() + done, chunk, &got, nullptr) && got > 0;
                    done += got;
                }
            }
            CloseHandle(handle);
            if (ok) {
                // The type keeps its own memory stream over the bytes too, and reads the base
                // frequency from it below.
                type.m_fileData = data;
                type.m_fileDataSize = static_cast<uint32_t>(data->size());
                type.m_stream = CBassLibrary::StreamCreateFile(TRUE, data->data(), 0, type.m_fileDataSize, 0);
            }
        }
    }
    bass::ChannelInfo info = {};
    // On failure of ChannelGetInfo, the default frequency of 44100 stays in place.
    if (type.m_stream && CBassLibrary::ChannelGetInfo(type.m_stream, &info)) type.m_baseFrequency = static_cast<int>(info.freq);
    if (type.m_stream) return true;
    // Drops the bytes of a failed open, so a failed type holds no memory.
    type.m_fileData.reset();
    type.m_fileDataSize = 0;
    LogCore(L"Cannot create sound from file \"%ls\"", file);
    return false;
}

void CAudioManager::DetachSoundsOf(const CSoundType* type) {
    for (auto& entry : m_playing) {
        CSound& sound = entry.second;
        if (sound.m_type != type) continue;
        // A sound on the type's own stream cannot outlive it; one on its own
        // memory stream keeps the file data and plays on without a type.
        if (sound.m_channel && sound.m_channel == type->m_stream) StopAfter(sound, 0);
        // The pointer is cleared because the type is about to be destroyed. Type-less sounds skip
        // all playing-count bookkeeping.
        sound.m_type = nullptr;
    }
}

// Stops every sound of the type at once, then detaches them before the map entry, and with it the
// stream, is destroyed.
bool CAudioManager::RemoveSound(const std::wstring& name) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    auto it = m_types.find(name);
    if (it == m_types.end()) return false;
    // Stop(…, 0) marks these sounds stopping without erasing them, so the loop over m_playing
    // stays valid. Update erases them later.
    for (auto& entry : m_playing)
        if (entry.second.m_type == &it->second) Stop(entry.first, 0);
    DetachSoundsOf(&it->second);
    m_types.erase(it);
    return true;
}

void CAudioManager::RemoveAllSounds() {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // Unlike RemoveSound, playing sounds are not stopped here. Only those on a type's own stream
    // are stopped, in DetachSoundsOf.
    for (auto& type : m_types) DetachSoundsOf(&type.second);
    m_types.clear();
}

// Returns 0 when no sound started: the type is unknown, or it is at its play limit or inside its
// start interval.
unsigned CAudioManager::Play(const std::wstring& name, float balance, float volume, int priority, int repeatCount,
                             float speed) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    auto it = m_types.find(name);
    if (it == m_types.end() || !it->second.CanStart()) return 0;
    CSoundType& type = it->second;
    // Handle 0 is skipped on wrap-around, because 0 is Play's failure value.
    if (++m_lastHandle == 0) ++m_lastHandle;
    unsigned handle = m_lastHandle;
    // The sound starts as a copy of the type's volume, balance, speed, repeats, group and pending
    // fades.
    CSound& sound = m_playing.emplace(handle, CSound(this, type, &type)).first->second;
    StartSound(sound, balance, volume, priority, repeatCount, speed);
    // Started while time stands still: it waits, and resumes with the others.
    for (int n = TotalPauseCount(m_audioTimer); n > 0; --n) PauseSound(sound);
    return handle;
}

// Also used by OnChannelEnd to restart a repeating sound with Keep values. In that case the
// channel exists and only the attributes, counts and play call run again.
void CAudioManager::StartSound(CSound& sound, float balance, float volume, int priority, int repeatCount, float speed) {
    CSoundType* type = sound.m_type;
    if (!sound.m_channel && type) {
        // One-at-a-time types share their stream with the sound. Other types get a fresh memory
        // stream over the shared bytes. A type with neither leaves the sound without a channel.
        if (type->m_maxPlays == 1) {
            sound.m_channel = type->m_stream;
        } else if (type->m_fileData) {
            sound.m_fileData = type->m_fileData;
            sound.m_channel = CBassLibrary::StreamCreateFile(TRUE, sound.m_fileData->data(), 0, type->m_fileDataSize, 0);
        }
        DWORD frequency = 0;
        if (sound.m_channel && CBassLibrary::ChannelGetAttributes(sound.m_channel, &frequency, nullptr, nullptr))
            sound.m_baseFrequency = static_cast<int>(frequency);
    }
    // Calls the base versions, which set values only. The attributes are sent to the channel once,
    // at the end.
    sound.CBaseSound::SetBalance(balance, 0, 0);
    if (volume != Keep) sound.m_volume = ClampF(volume, 0, 100);
    sound.CBaseSound::SetPriority(priority);
    sound.CBaseSound::SetRepeatCount(repeatCount);
    if (speed != Keep) sound.m_speed = ClampF(speed, 0, 10);
    // Every start, first or repeat, counts as a play and restarts the interval measured by
    // CanStart.
    if (type) {
        ++type->m_playingCount;
        type->m_lastStart = TimeOf(type->m_timer);
        type->m_started = true;
    }
    if (sound.m_channel) {
        // Frequency is speed times base frequency; pan is balance × 100. Example: speed 1.5 at
        // 44100 Hz gives 66150, and balance -1 gives -100.
        CBassLibrary::ChannelSetAttributes(sound.m_channel, static_cast<int>(sound.m_speed * sound.m_baseFrequency),
                                           GetEffectiveVolume(sound), static_cast<int>(sound.m_balance * 0.5f * 200));
        CBassLibrary::ChannelPlay(sound.m_channel, TRUE);
    }
}

// Composes master, group and sound volumes as percentages. Example: master 50, group 80, sound 100
// → 50/100 · (80/100 · 100) = 40. An unknown group counts as 100.
int CAudioManager::GetEffectiveVolume(const CSound& sound) const {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    auto group = m_groupVolumes.find(sound.m_group);
    float groupVolume = group == m_groupVolumes.end() ? 100.0f : group->second;
    float volume = m_masterVolume / 100.0f * (groupVolume / 100.0f * sound.m_volume);
    return static_cast<int>(ClampF(volume, 0, 100));
}

void CAudioManager::ApplyChannelAttributes(CSound& sound) {
    if (!sound.m_channel) return;
    CBassLibrary::ChannelSetAttributes(sound.m_channel, static_cast<int>(sound.m_speed * sound.m_baseFrequency),
                                       GetEffectiveVolume(sound), static_cast<int>(sound.m_balance * 0.5f * 200));
    // A sound that is not paused but whose channel no longer plays is handled as ended right here,
    // even from a setter.
    if (sound.m_pauseDepth == 0 && CBassLibrary::ChannelIsActive(sound.m_channel) != bass::StatePlaying) OnChannelEnd(sound);
}

void CAudioManager::OnChannelEnd(CSound& sound) {
    // -1 repeats endlessly. A count of 2 or more is lowered by one, the sound is restarted, and
    // the playing count is balanced by StartSound's increment.
    if (!sound.m_stopping && (sound.m_repeatCount == -1 || sound.m_repeatCount >= 2)) {
        if (sound.m_repeatCount != -1) --sound.m_repeatCount;
        LowerPlayingCount(sound.m_type);
        // Keep and -2 preserve the sound's current balance, volume, priority, repeat count and
        // speed.
        StartSound(sound, Keep, Keep, -2, -2, Keep);
    } else {
        StopAfter(sound, 0);
    }
}

// Never lets the count go negative; an extra decrement is logged and the count is held at 0.
void CAudioManager::LowerPlayingCount(CSoundType* type) {
    if (!type) return;
    if (type->m_playingCount <= 0) {
        core::GetCoreLog().LogString(core::CLogClient::Error, L"Try stop more sound, than we have");
        type->m_playingCount = 0;
        return;
    }
    --type->m_playingCount;
}

void CAudioManager::ReleaseChannel(CSound& sound) {
    if (!sound.m_channel) return;
    // Only sounds on their type's own stream can share a channel, so only those are checked for
    // other users.
    bool ownStream = sound.m_type && sound.m_channel == sound.m_type->m_stream;
    // Sounds started while paused may share their type's stream: the one
    // that gives it up must not silence the other.
    bool shared = false;
    if (ownStream) {
        for (auto& entry : m_playing)
            shared |= &entry.second != &sound && !entry.second.m_stopping && entry.second.m_channel == sound.m_channel;
    }
    // The channel is stopped only when no other live sound still plays it.
    if (!shared) CBassLibrary::ChannelStop(sound.m_channel);
    // Only a sound's own memory stream is freed. A type's stream stays with the type and is freed
    // by its destructor.
    if (!ownStream && sound.m_fileData) CBassLibrary::StreamFree(sound.m_channel);
    sound.m_channel = 0;
    sound.m_fileData.reset();
}

// A non-zero delay only schedules the stop: an amount-0 fade over ms, which UpdateFades completes
// by calling back here with 0.
void CAudioManager::StopAfter(CSound& sound, float ms) {
    if (ms != 0) {
        sound.m_stopFade = CFade(m_audioTimer, 0, ms, 0);
        return;
    }
    ReleaseChannel(sound);
    // A paused sound already gave up its count in PauseSound, and a stopping one gave it up
    // before, so neither lowers it twice.
    if (!sound.m_stopping && sound.m_pauseDepth == 0) LowerPlayingCount(sound.m_type);
    sound.m_stopping = true;
    sound.m_repeatCount = 0;
}

// Only the outermost pause and resume count: nested pauses (the application's
// and a script's, say) must not move the type's playing count more than once.
void CAudioManager::PauseSound(CSound& sound) {
    // Sounds without a channel are never counted as paused.
    if (!sound.m_channel) return;
    // Only the first pause takes effect. Deeper pauses only raise the depth.
    if (sound.m_pauseDepth++ > 0) return;
    LowerPlayingCount(sound.m_type);
    for (CFade& fade : sound.m_volumeFades) PauseTimer(fade.GetTimer(), true);
    PauseTimer(sound.m_balanceFade.GetTimer(), true);
    CBassLibrary::ChannelPause(sound.m_channel);
}

void CAudioManager::ResumeSound(CSound& sound) {
    // Ignores sounds that are not paused, so surplus resumes do nothing.
    if (!sound.m_channel || sound.m_pauseDepth <= 0) return;
    if (sound.m_pauseDepth > 1) {
        --sound.m_pauseDepth;
        return;
    }
    // A resume is no new start: only the limit on plays applies, not the
    // interval between starts.
    CSoundType* type = sound.m_type;
    if (type && type->m_maxPlays >= 0 && type->m_playingCount >= type->m_maxPlays) {
        // Depth is still above 0 here, so StopAfter leaves the playing count alone. It was already
        // lowered when the sound paused.
        StopAfter(sound, 0);  // counted as paused: the count stays
        sound.m_pauseDepth = 0;
        return;
    }
    if (type) ++type->m_playingCount;
    for (CFade& fade : sound.m_volumeFades) PauseTimer(fade.GetTimer(), false);
    PauseTimer(sound.m_balanceFade.GetTimer(), false);
    sound.m_pauseDepth = 0;
    CBassLibrary::ChannelPlay(sound.m_channel, FALSE);
}

// Fades the volume to 0 over fadeMs and stops when the fade ends. With 0, the volume drops at once
// and the sound is marked stopping.
bool CAudioManager::Stop(unsigned handle, float fadeMs) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    CSound* sound = Find(handle);
    if (!sound) return false;
    sound->SetVolume(0, fadeMs, 0);
    StopAfter(*sound, fadeMs);
    return true;
}

// Stopping only marks sounds, and erasing waits for Update, so iterating m_playing here stays
// valid.
void CAudioManager::StopAll(float fadeMs) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    for (auto& entry : m_playing) Stop(entry.first, fadeMs);
}

// Each call changes a sound's pause depth by one, so pauses and resumes must pair up.
void CAudioManager::PauseAll(bool pause) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    for (auto& entry : m_playing) {
        if (pause)
            PauseSound(entry.second);
        else
            ResumeSound(entry.second);
    }
}

// Advances every fade of one sound by its latest step. The channel is updated only if something
// changed.
void CAudioManager::UpdateFades(CSound& sound) {
    bool changed = false;
    // Each step goes through the base ChangeVolume, so the volume is clamped to 0..100 at every
    // step.
    for (auto it = sound.m_volumeFades.begin(); it != sound.m_volumeFades.end();) {
        float step = it->Step();
        if (step != 0) {
            sound.CBaseSound::ChangeVolume(step, 0, 0);
            changed = true;
        }
        if (it->IsFinished())
            it = sound.m_volumeFades.erase(it);
        else
            ++it;
    }
    // A finished balance fade is reset to the empty fade, so IsActive skips it afterwards.
    if (sound.m_balanceFade.IsActive()) {
        float step = sound.m_balanceFade.Step();
        if (step != 0) {
            sound.CBaseSound::SetBalance(ClampF(sound.m_balance + step, -1, 1), 0, 0);
            changed = true;
        }
        if (sound.m_balanceFade.IsFinished()) sound.m_balanceFade = CFade::Empty(m_audioTimer);
    }
    // The stop fade carries amount 0, so stepping it only advances its clock until it finishes.
    if (sound.m_stopFade.IsActive()) {
        sound.m_stopFade.Step();
        if (sound.m_stopFade.IsFinished()) {
            // Stops at once and returns; a stopping sound needs no attribute update.
            StopAfter(sound, 0);
            return;
        }
    }
    if (changed) ApplyChannelAttributes(sound);
}

// Sounds marked stopping on an earlier pass are released and erased here. The others are checked
// for an ended channel and then have their fades advanced.
void CAudioManager::Update() {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    for (auto it = m_playing.begin(); it != m_playing.end();) {
        CSound& sound = it->second;
        if (sound.m_stopping) {
            ReleaseChannel(sound);
            it = m_playing.erase(it);
            continue;
        }
        // An ended channel either restarts the sound for a repeat or marks it stopping for the
        // next pass.
        if (sound.m_pauseDepth == 0 && CBassLibrary::ChannelIsActive(sound.m_channel) != bass::StatePlaying) OnChannelEnd(sound);
        if (!sound.m_stopping) UpdateFades(sound);
        ++it;
    }
}

// Takes no lock; each caller holds m_lock already.
CAudioManager::CSound* CAudioManager::Find(unsigned handle) {
    auto it = m_playing.find(handle);
    return it == m_playing.end() ? nullptr : &it->second;
}

// The pointer is returned after the lock is released.
const CAudioManager::CSound* CAudioManager::FindSound(unsigned handle) const {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    auto it = m_playing.find(handle);
    return it == m_playing.end() ? nullptr : &it->second;
}

CAudioManager::CSound* CAudioManager::FindSound(unsigned handle) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return Find(handle);
}

const CAudioManager::CSoundType* CAudioManager::FindSoundType(const std::wstring& name) const {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    auto it = m_types.find(name);
    return it == m_types.end() ? nullptr : &it->second;
}

// Only sounds still in m_playing count, including ones marked stopping that Update has not yet
// erased.
bool CAudioManager::IsPlaying(unsigned handle) const { return FindSound(handle) != nullptr; }

int CAudioManager::GetPlayingSoundCount() const {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return static_cast<int>(m_playing.size());
}

bool CAudioManager::SetVolume(unsigned handle, float volume, float durationMs, float delayMs) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    CSound* sound = Find(handle);
    if (!sound) return false;
    sound->SetVolume(volume, durationMs, delayMs);
    return true;
}

// These getters return 0 for an unknown handle, which matches a real value of 0.
float CAudioManager::GetVolume(unsigned handle) const {
    const CSound* s = FindSound(handle);
    return s ? s->GetVolume() : 0.0f;
}
float CAudioManager::GetBalance(unsigned handle) const {
    const CSound* s = FindSound(handle);
    return s ? s->GetBalance() : 0.0f;
}
float CAudioManager::GetSpeed(unsigned handle) const {
    const CSound* s = FindSound(handle);
    return s ? s->GetSpeed() : 0.0f;
}
int CAudioManager::GetPriority(unsigned handle) const {
    const CSound* s = FindSound(handle);
    return s ? s->GetPriority() : 0;
}
int CAudioManager::GetRepeatCount(unsigned handle) const {
    const CSound* s = FindSound(handle);
    return s ? s->GetRepeatCount() : 0;
}

// The type setters change only the values that later Play calls copy. Sounds already playing keep
// their own copies.
bool CAudioManager::SetVolume(const std::wstring& type, float volume, float durationMs, float delayMs) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    auto it = m_types.find(type);
    if (it == m_types.end()) return false;
    it->second.SetVolume(volume, durationMs, delayMs);
    return true;
}

bool CAudioManager::SetPriority(const std::wstring& type, int priority) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    auto it = m_types.find(type);
    if (it == m_types.end()) return false;
    it->second.SetPriority(priority);
    return true;
}

bool CAudioManager::SetRepeatCount(const std::wstring& type, int repeatCount) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    auto it = m_types.find(type);
    if (it == m_types.end()) return false;
    it->second.SetRepeatCount(repeatCount);
    return true;
}

bool CAudioManager::SetBalance(const std::wstring& type, float balance, float durationMs, float delayMs) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    auto it = m_types.find(type);
    if (it == m_types.end()) return false;
    it->second.SetBalance(balance, durationMs, delayMs);
    return true;
}

bool CAudioManager::SetSpeed(const std::wstring& type, float speed) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    auto it = m_types.find(type);
    if (it == m_types.end()) return false;
    it->second.SetSpeed(speed);
    return true;
}

// Sets the minimum time between starts that CanStart checks; a negative value disables the check.
bool CAudioManager::SetConcurrentPlayDelay(const std::wstring& type, float milliseconds) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    auto it = m_types.find(type);
    if (it == m_types.end()) return false;
    it->second.m_minStartInterval = milliseconds;
    return true;
}

// emplace leaves an existing group's volume unchanged.
void CAudioManager::AddGroup(const std::wstring& group) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_groupVolumes.emplace(group, 100.0f);
}

void CAudioManager::SetGroupVolume(const std::wstring& group, float volume) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // operator[] creates the group if it is new, then every playing sound is updated to the new
    // volume.
    m_groupVolumes[group] = ClampF(volume, 0, 100);
    for (auto& entry : m_playing) ApplyChannelAttributes(entry.second);
}

float CAudioManager::GetGroupVolume(const std::wstring& group) const {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    auto it = m_groupVolumes.find(group);
    return it == m_groupVolumes.end() ? 100.0f : it->second;
}

// Clamped to 0..100 and pushed to every playing channel at once.
void CAudioManager::SetGlobalVolume(float volume) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_masterVolume = ClampF(volume, 0, 100);
    for (auto& entry : m_playing) ApplyChannelAttributes(entry.second);
}

}} // namespace velm::sound
