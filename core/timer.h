#pragma once
// Named timers fed once per frame by the time manager. Each timer scales the
// time it receives by its speed factor K, can be paused (nested), and passes its
// scaled time on to its children.
//
// Time is kept in whole microseconds from the clock and in double milliseconds in
// the timers, so that it stays exact over days of play; the float accessors are
// for callers that only need a frame's worth of precision.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace velm { namespace core {

class CTimeManager;

class CTimer {
public:
    // Only the time manager makes timers.
    CTimer(CTimeManager* manager, const std::wstring& id, CTimer* parent);
    CTimer(const CTimer&) = delete;
    CTimer& operator=(const CTimer&) = delete;

    // Adds delta (milliseconds) scaled by K unless paused, then updates the children.
    void Update(double delta);

    // Nested: each Pause(true) needs its own Pause(false).
    void Pause(bool pause);
    bool IsPaused() const { return m_pauseCount != 0; }
    int GetPauseCount() const { return m_pauseCount; }

    float GetTime() const { return static_cast<float>(m_time); }
    void SetTime(float time) { m_time = time; }
    double GetTimeExact() const { return m_time; }
    void SetTimeExact(double time) { m_time = time; }

    float GetK() const { return m_k; }
    void SetK(float k) { m_k = k; }

    float GetFrameDelta() const { return static_cast<float>(m_frameDelta); }
    double GetFrameDeltaExact() const { return m_frameDelta; }

    // Null for an empty id or one that names no child.
    CTimer* GetChildTimer(const std::wstring& id) const;
    // A new child of this timer (null when the id is taken).
    CTimer* AttachTimer(const std::wstring& id);
    // Removes this timer and its subtree; the pointer is dead afterwards.
    // Does nothing once the time manager is gone.
    void Destroy();
    // An unnamed copy of this timer and its whole subtree under newParent
    // (this timer's parent when null).
    CTimer* Clone(CTimer* newParent);

    void AddChild(CTimer* child);
    void RemoveChild(CTimer* child);

    const std::wstring& GetId() const { return m_id; }
    CTimer* GetParent() const { return m_parent; }
    const std::set<CTimer*>& GetChildren() const { return m_children; }
    CTimeManager* GetManager() const { return m_manager; }
    // Unique for the life of the process: a timer made later at the address
    // of a freed one has another serial, so a holder can tell them apart.
    std::uint64_t GetSerial() const { return m_serial; }

    // A holder outside the tree (a script object) keeps the timer's memory:
    // once removed, a held timer is cut loose (no manager, parent or
    // children) and answers IsRemoved until its last Release frees it.
    void Hold();
    static void Release(CTimer* timer);
    bool IsRemoved() const { return (m_hold.load() & kRemovedBit) != 0; }

    // Set for a timer made for a script: only such a timer is the script's to
    // destroy; the engine keeps plain pointers to its own.
    void SetScriptMade(bool made) { m_scriptMade = made; }
    bool IsScriptMade() const { return m_scriptMade; }

private:
    friend class CTimeManager;
    // Called by the manager instead of delete.
    static void Retire(CTimer* timer);

    static constexpr std::uint32_t kRemovedBit = 1, kHoldUnit = 2;
    // Holds times kHoldUnit, plus kRemovedBit once removed.
    std::atomic<std::uint32_t> m_hold{0};
    bool m_scriptMade = false;
    std::uint64_t m_serial;
    std::wstring m_id;
    std::map<std::wstring, CTimer*> m_childrenById;
    std::set<CTimer*> m_children;
    int m_pauseCount = 0;
    double m_time = 0.0;
    double m_frameDelta = 0.0;
    float m_k = 1.0f;
    CTimer* m_parent;
    CTimeManager* m_manager;
};

// Keeps the 32-bit millisecond counter going past its wrap after 49.7 days.
class CWrapExtender {
public:
    std::int64_t Extend(std::uint32_t reading);
private:
    bool m_started = false;
    std::uint32_t m_last = 0;
    std::int64_t m_total = 0;
};

class CTimeManager {
public:
    // Clock reading in whole microseconds; never goes backwards.
    using Clock = std::function<std::int64_t()>;

    // Reads the system clock: the 1 ms multimedia timer, or the processor
    // counter when that period cannot be had.
    CTimeManager();
    // Reads the given clock (tests, tools).
    explicit CTimeManager(Clock clock);
    // Timers still registered are forgotten, not freed: holders may outlive the manager.
    ~CTimeManager();
    CTimeManager(const CTimeManager&) = delete;
    CTimeManager& operator=(const CTimeManager&) = delete;

    // A new timer under parent (the root when null). Null, with a warning, when
    // the id is not empty and already names a timer.
    CTimer* AttachTimer(const std::wstring& id, CTimer* parent);
    // Destroys the timer and its subtree; unknown pointers are ignored.
    void RemoveTimer(CTimer* timer);
    // Null for an empty id or one that names no timer.
    CTimer* GetTimer(const std::wstring& id) const;
    CTimer* GetRoot() const { return m_root; }

    // Milliseconds since the manager was made.
    float GetTime() const { return static_cast<float>(GetTimeExact()); }
    double GetTimeExact() const { return static_cast<double>(Elapsed()) / 1000.0; }

    // Pauses the root; lifting its last pause skips the paused span.
    void Pause(bool pause);
    // Once per frame: feeds the time since the last update down the tree.
    void Update();

    // Whether some live time manager has this timer; the pointer is only
    // compared, never followed, so a dead or foreign pointer is harmless.
    static bool IsLiveTimer(const CTimer* timer);
    // The same, and the live timer there is the one of that serial (not a
    // newer one made at the same address).
    static bool IsLiveTimer(const CTimer* timer, std::uint64_t serial);
    // The serial of a live timer; 0 (no timer has it) when it is not live.
    static std::uint64_t LiveSerial(const CTimer* timer);
    // Destroys the timer through the manager that has it; unknown pointers
    // and root timers are left alone. False when nothing was destroyed.
    static bool DestroyLiveTimer(CTimer* timer);
    // The same for the timer of that serial only.
    static bool DestroyLiveTimer(CTimer* timer, std::uint64_t serial);

    bool IsProcessorCounterChosen() const { return m_processorCounter; }
    size_t GetTimerCount() const;

private:
    std::int64_t Elapsed() const;
    void InitSystemClock();

    Clock m_clock;
    bool m_processorCounter = false;
    bool m_periodHeld = false;
    std::int64_t m_start = 0;

    bool HasTimer(const CTimer* timer, std::uint64_t serial) const;

    std::set<CTimer*> m_timers;
    std::map<std::wstring, CTimer*> m_timersById;
    CTimer* m_root = nullptr;
    std::int64_t m_lastTime = 0;  // microseconds since start
    mutable std::recursive_mutex m_lock;
};

// A timer handed to an engine object, checked before each use: it answers
// the timer while that very timer lives, and null once it is gone, even when
// a new timer was made at its address.
class CTimerRef {
public:
    CTimerRef() = default;
    // A timer that is not live is held as none.
    explicit CTimerRef(CTimer* timer) : m_timer(timer), m_serial(CTimeManager::LiveSerial(timer)) {
        if (!m_serial) m_timer = nullptr;
    }
    CTimer* Get() const { return CTimeManager::IsLiveTimer(m_timer, m_serial) ? m_timer : nullptr; }
    // Destroys the timer when it still lives; the reference then holds none.
    void Destroy() {
        CTimeManager::DestroyLiveTimer(m_timer, m_serial);
        *this = CTimerRef();
    }
    // Holds `timer`, destroying the one held unless it is that very timer.
    void Reset(CTimer* timer) {
        CTimerRef next(timer);
        if (next.m_timer != m_timer || next.m_serial != m_serial) Destroy();
        *this = next;
    }

private:
    CTimer* m_timer = nullptr;
    std::uint64_t m_serial = 0;
};

// Holds one timer and destroys it with itself, through its time manager: a
// timer that is already gone is ignored (also when a new timer took its
// address), and a root timer is never held.
class CTimerWrapper {
public:
    explicit CTimerWrapper(CTimer* timer = nullptr);
    ~CTimerWrapper();
    CTimerWrapper(const CTimerWrapper&) = delete;
    CTimerWrapper& operator=(const CTimerWrapper&) = delete;

    // Destroys the timer held (unless it is the one given) and holds the new one.
    void Reset(CTimer* timer = nullptr);
    // The timer held, also one cut off from a time manager that went.
    CTimer* Get() const { return m_timer; }
    // The timer held while its time manager has it, else null.
    CTimer* GetLive() const { return m_live.Get(); }

private:
    CTimer* m_timer;
    CTimerRef m_live;  // the same timer, while it lives
};

}} // namespace velm::core
