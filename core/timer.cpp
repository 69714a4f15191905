/*
 * Keeps a tree of timers per time manager, fed from a microsecond clock. Each frame, Update reads
 * the clock, turns the gap since the last update into milliseconds and passes it down from the
 * root, and each timer scales it by K unless paused. The manager owns its timers through m_timers
 * and m_timersById under a recursive lock. Every manager also sits in a process-wide live set, so
 * static calls can check a raw timer pointer and its serial before touching it. Removal goes
 * through Retire, which frees a timer at once or, while holders remain, leaves it cut loose until
 * the last Release.
 */
#include "core/timer.h"

#include <windows.h>
#include <mmsystem.h>
#include <x86intrin.h>

#include <atomic>
#include <memory>
#include <vector>

#include "core/log_client.h"

namespace velm { namespace core {

namespace {
// The live time managers, so that a held timer pointer can be checked
// without following it.
std::mutex g_liveLock;
// Serials start at 1: 0 names no timer.
std::atomic<std::uint64_t> g_nextSerial{1};
// Allocated once and never freed, so managers destroyed during static teardown can still erase
// themselves from it.
std::set<CTimeManager*>& LiveManagers()
{
    static std::set<CTimeManager*>* managers = new std::set<CTimeManager*>();
    return *managers;
}
} // namespace

// ---- CTimer -------------------------------------------------------------------

CTimer::CTimer(CTimeManager* manager, const std::wstring& id, CTimer* parent)
    : m_serial(g_nextSerial++), m_id(id), m_parent(parent), m_manager(manager)
{
}

// Children receive this timer's scaled delta, so speed factors multiply down the tree: with K 2
// above K 0.5, a 10 ms frame becomes 20 ms here and 10 ms in the child. A paused timer passes 0,
// which freezes its whole subtree while each child's time is kept.
void CTimer::Update(double delta)
{
    if (m_pauseCount != 0) {
        m_frameDelta = 0.0;
    } else {
        m_frameDelta = delta * static_cast<double>(m_k);
        m_time += m_frameDelta;
    }
    for (CTimer* child : m_children) child->Update(m_frameDelta);
}

// Extra releases are ignored, so the count never drops below 0.
void CTimer::Pause(bool pause)
{
    if (pause)
        ++m_pauseCount;
    else if (m_pauseCount > 0)
        --m_pauseCount;
}

CTimer* CTimer::GetChildTimer(const std::wstring& id) const
{
    if (id.empty()) return nullptr;
    auto it = m_childrenById.find(id);
    return it == m_childrenById.end() ? nullptr : it->second;
}

CTimer* CTimer::AttachTimer(const std::wstring& id)
{
    return m_manager ? m_manager->AttachTimer(id, this) : nullptr;
}

void CTimer::Destroy()
{
    if (m_manager) m_manager->RemoveTimer(this);
}

CTimer* CTimer::Clone(CTimer* newParent)
{
    if (!m_manager) return nullptr;
    if (!newParent) newParent = m_parent;
    // Snapshot the subtree before attaching anything, so that cloning under this
    // timer or one of its descendants copies only what existed before.
    struct Node { const CTimer* source; size_t parent; };
    std::vector<Node> nodes{{this, 0}};
    // Breadth-first walk: each child is appended after its parent, so in the next loop
    // made[nodes[i].parent] is already filled when a child is attached.
    for (size_t i = 0; i < nodes.size(); ++i)
        for (CTimer* child : nodes[i].source->m_children) nodes.push_back({child, i});
    std::vector<CTimer*> made(nodes.size(), nullptr);
    for (size_t i = 0; i < nodes.size(); ++i) {
        CTimer* parent = i == 0 ? newParent : made[nodes[i].parent];
        CTimer* clone = m_manager->AttachTimer(std::wstring(), parent);
        // When an attach fails partway, the copies already made stay attached and the top copy is
        // returned (null if none was made).
        if (!clone) return made[0];
        const CTimer* source = nodes[i].source;
        // Only time state is copied; the id stays empty and the script-made flag and holds keep
        // their defaults.
        clone->m_pauseCount = source->m_pauseCount;
        clone->m_time = source->m_time;
        clone->m_frameDelta = source->m_frameDelta;
        clone->m_k = source->m_k;
        made[i] = clone;
    }
    return made[0];
}

void CTimer::AddChild(CTimer* child)
{
    if (!child) return;
    m_children.insert(child);
    // Only named children enter the id map; a later child with the same id replaces the earlier
    // entry there.
    if (!child->GetId().empty()) m_childrenById[child->GetId()] = child;
}

void CTimer::RemoveChild(CTimer* child)
{
    if (!child) return;
    m_children.erase(child);
    if (!child->GetId().empty()) {
        auto it = m_childrenById.find(child->GetId());
        // Erased only when the entry is this very child, so a mapping taken over by another child
        // with the same id is kept.
        if (it != m_childrenById.end() && it->second == child) m_childrenById.erase(it);
    }
}

void CTimer::Hold() { m_hold += kHoldUnit; }

void CTimer::Release(CTimer* timer)
{
    // fetch_sub returns the value before the decrement. A value of 3 (one hold plus the removed
    // bit) means this was the last hold on a timer the manager already retired, so it is freed
    // here.
    if (timer && timer->m_hold.fetch_sub(kHoldUnit) == (kHoldUnit | kRemovedBit)) delete timer;
}

void CTimer::Retire(CTimer* timer)
{
    // Cut loose before the removed bit is set, so a holder that keeps it afterwards sees no
    // manager, parent or children.
    timer->m_manager = nullptr;
    timer->m_parent = nullptr;
    timer->m_children.clear();
    timer->m_childrenById.clear();
    // A previous value below kHoldUnit means no holds, so nothing else will free it; otherwise the
    // last Release does.
    if (timer->m_hold.fetch_or(kRemovedBit) < kHoldUnit) delete timer;
}

// ---- CWrapExtender --------------------------------------------------------------

std::int64_t CWrapExtender::Extend(std::uint32_t reading)
{
    // The first reading starts the total as it is; later ones add the 32-bit difference from the
    // last. For example, last 0xFFFFFFF0 and reading 0x10 add 0x20, so the total rises by 32
    // across the wrap.
    if (!m_started) {
        m_started = true;
        m_last = reading;
        m_total = reading;
        return m_total;
    }
    // Unsigned difference steps over the wrap.
    m_total += static_cast<std::uint32_t>(reading - m_last);
    m_last = reading;
    return m_total;
}

// ---- CTimeManager -------------------------------------------------------------------

namespace {

// Process-wide readings shared by every manager on the system clock.
struct MultimediaClock {
    std::mutex lock;
    CWrapExtender extender;
    std::int64_t Read()
    {
        std::lock_guard<std::mutex> guard(lock);
        // Shared by every manager, so the lock keeps the one extender consistent; milliseconds
        // times 1000 give the microseconds a Clock returns.
        return extender.Extend(timeGetTime()) * 1000;
    }
};

struct ProcessorClock {
    double ticksPerMicrosecond = 1.0;
    std::uint64_t base = 0;
    std::int64_t Read() const
    {
        // Ticks since the calibration start, divided by the measured rate, give microseconds.
        std::uint64_t ticks = __rdtsc() - base;
        return static_cast<std::int64_t>(static_cast<double>(ticks) / ticksPerMicrosecond);
    }
};

} // namespace

// The clock must be set before m_start is read. The root is attached while m_root is still null,
// so it gets no parent; the manager joins the live set last.
CTimeManager::CTimeManager()
{
    InitSystemClock();
    m_start = m_clock();
    m_root = AttachTimer(std::wstring(), nullptr);
    std::lock_guard<std::mutex> live(g_liveLock);
    LiveManagers().insert(this);
}

CTimeManager::CTimeManager(Clock clock) : m_clock(std::move(clock))
{
    m_start = m_clock();
    m_root = AttachTimer(std::wstring(), nullptr);
    std::lock_guard<std::mutex> live(g_liveLock);
    LiveManagers().insert(this);
}

void CTimeManager::InitSystemClock()
{
    // With the 1 ms period granted, the multimedia clock is used and the period stays held until
    // the destructor ends it.
    if (timeBeginPeriod(1) == TIMERR_NOERROR) {
        m_periodHeld = true;
        m_processorCounter = false;
        static MultimediaClock multimedia;
        m_clock = [] { return multimedia.Read(); };
        GetCoreLog().LogString(CLogClient::Info, L"Time system choose multimedia timer");
        return;
    }
    // No 1 ms period: measure the processor counter's rate against the coarse timer.
    m_processorCounter = true;
    timeBeginPeriod(1);
    DWORD ms0 = timeGetTime();
    std::uint64_t c0 = __rdtsc();
    Sleep(1000);
    std::uint64_t c1 = __rdtsc();
    DWORD ms1 = timeGetTime();
    timeEndPeriod(1);
    auto processor = std::make_shared<ProcessorClock>();
    DWORD ms = ms1 - ms0;
    // Rate in ticks per microsecond: 3,000,000,000 ticks over 1000 ms gives 3e9 / 1000 / 1000 =
    // 3000. A zero interval or rate falls back to 1.
    double rate = ms ? static_cast<double>(c1 - c0) / static_cast<double>(ms) / 1000.0 : 0.0;
    processor->ticksPerMicrosecond = rate > 0.0 ? rate : 1.0;
    processor->base = c0;
    m_clock = [processor] { return processor->Read(); };
    GetCoreLog().LogString(CLogClient::Info, L"Time system choose rdtsc");
}

CTimeManager::~CTimeManager()
{
    {
        // Leaving the live set first means static lookups stop finding this manager before its
        // timers are dropped.
        std::lock_guard<std::mutex> live(g_liveLock);
        LiveManagers().erase(this);
    }
    if (m_periodHeld) timeEndPeriod(1);
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Timers still registered are left to their holders, cut off from this
    // manager: a holder that outlives it then destroys nothing instead of
    // reaching freed memory.
    for (CTimer* timer : m_timers) timer->m_manager = nullptr;
    m_timers.clear();
    m_timersById.clear();
    m_root = nullptr;
}

std::int64_t CTimeManager::Elapsed() const
{
    return m_clock() - m_start;
}

CTimer* CTimeManager::AttachTimer(const std::wstring& id, CTimer* parent)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Only non-empty ids must be unique; unnamed timers never clash.
    if (!id.empty() && m_timersById.count(id)) {
        GetCoreLog().LogString(CLogClient::Warning, L"Timer with id=\"" + id + L"\" already exist!");
        return nullptr;
    }
    if (!parent) parent = m_root;
    CTimer* timer = new CTimer(this, id, parent);
    m_timers.insert(timer);
    if (!id.empty()) m_timersById[id] = timer;
    // parent stays null when there is no root, either during construction or after the root was
    // removed.
    if (parent) parent->AddChild(timer);
    return timer;
}

void CTimeManager::RemoveTimer(CTimer* timer)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Unknown pointers, including timers already removed, return here before anything is
    // dereferenced.
    if (!timer || !m_timers.count(timer)) return;
    if (!timer->GetId().empty()) {
        auto it = m_timersById.find(timer->GetId());
        if (it != m_timersById.end() && it->second == timer) m_timersById.erase(it);
    }
    CTimer* parent = timer->GetParent();
    // The parent is unlinked only while it is still registered.
    if (parent && m_timers.count(parent)) parent->RemoveChild(timer);
    // Each child is removed depth-first through this same method; the recursive mutex lets the
    // nested calls take the lock again.
    while (!timer->GetChildren().empty()) {
        // Unlinked first: removing the child may free it.
        CTimer* child = *timer->GetChildren().begin();
        timer->RemoveChild(child);
        RemoveTimer(child);
    }
    if (timer == m_root) m_root = nullptr;
    m_timers.erase(timer);
    // Frees the timer now, or leaves it to its last holder.
    CTimer::Retire(timer);
}

CTimer* CTimeManager::GetTimer(const std::wstring& id) const
{
    if (id.empty()) return nullptr;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    auto it = m_timersById.find(id);
    return it == m_timersById.end() ? nullptr : it->second;
}

void CTimeManager::Pause(bool pause)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_root) return;
    bool wasPaused = m_root->IsPaused();
    m_root->Pause(pause);
    // m_lastTime moves to now only when the last pause lifts, so the next Update feeds the time
    // since resuming instead of the whole paused span.
    if (!pause && wasPaused && !m_root->IsPaused()) m_lastTime = Elapsed();
}

void CTimeManager::Update()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    std::int64_t now = Elapsed();
    // delta is in microseconds and is divided by 1000 below, so 16,667 µs becomes 16.667 ms. A
    // negative gap is clamped to 0.
    std::int64_t delta = now - m_lastTime;
    if (delta < 0) delta = 0;
    m_lastTime = now;
    if (m_root) m_root->Update(static_cast<double>(delta) / 1000.0);
}

size_t CTimeManager::GetTimerCount() const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_timers.size();
}

// A serial of 0 matches any serial.
bool CTimeManager::HasTimer(const CTimer* timer, std::uint64_t serial) const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Only a timer found in the set is followed to read its serial.
    return m_timers.count(const_cast<CTimer*>(timer)) && (serial == 0 || timer->m_serial == serial);
}

bool CTimeManager::IsLiveTimer(const CTimer* timer)
{
    if (!timer) return false;
    std::lock_guard<std::mutex> live(g_liveLock);
    for (CTimeManager* manager : LiveManagers())
        if (manager->HasTimer(timer, 0)) return true;
    return false;
}

bool CTimeManager::IsLiveTimer(const CTimer* timer, std::uint64_t serial)
{
    // Serial 0 names no timer, so it never matches.
    if (!timer || !serial) return false;
    std::lock_guard<std::mutex> live(g_liveLock);
    for (CTimeManager* manager : LiveManagers())
        if (manager->HasTimer(timer, serial)) return true;
    return false;
}

std::uint64_t CTimeManager::LiveSerial(const CTimer* timer)
{
    if (!timer) return 0;
    std::lock_guard<std::mutex> live(g_liveLock);
    for (CTimeManager* manager : LiveManagers())
        if (manager->HasTimer(timer, 0)) return timer->m_serial;
    return 0;
}

// The serial is read only while the timer is live, so a dead pointer gives 0 and returns false.
bool CTimeManager::DestroyLiveTimer(CTimer* timer) { return DestroyLiveTimer(timer, LiveSerial(timer)); }

bool CTimeManager::DestroyLiveTimer(CTimer* timer, std::uint64_t serial)
{
    if (!timer || !serial) return false;
    CTimeManager* owner = nullptr;
    {
        std::lock_guard<std::mutex> live(g_liveLock);
        for (CTimeManager* manager : LiveManagers())
            if (manager->HasTimer(timer, serial) && timer != manager->m_root) owner = manager;
    }
    if (!owner) return false;
    // Called after g_liveLock is released; RemoveTimer takes only the owner's lock.
    owner->RemoveTimer(timer);
    return true;
}

// ---- CTimerWrapper --------------------------------------------------------------------

namespace {
bool IsRootTimer(const CTimer* timer)
{
    // Liveness is checked before GetManager is read, so a dead pointer is never followed.
    return timer && CTimeManager::IsLiveTimer(timer) && timer->GetManager() &&
           timer->GetManager()->GetRoot() == timer;
}
} // namespace

// m_timer is declared before m_live, so it is already set when m_live is built from it; a root
// timer becomes null.
CTimerWrapper::CTimerWrapper(CTimer* timer) : m_timer(IsRootTimer(timer) ? nullptr : timer), m_live(m_timer) {}

CTimerWrapper::~CTimerWrapper()
{
    // Goes through the serial-checked reference, so a timer already gone, or replaced at its
    // address, is not touched.
    m_live.Destroy();
    m_timer = nullptr;
}

void CTimerWrapper::Reset(CTimer* timer)
{
    if (IsRootTimer(timer)) timer = nullptr;
    // m_live destroys the old timer unless it is the same timer with the same serial.
    m_live.Reset(timer);
    m_timer = timer;
}

}} // namespace velm::core
