/*
 * Pools the text of settings values: each handle points at one map entry holding the string, a
 * reference count and a queued flag, in one of 17 sets chosen by length. Every change to counts,
 * sizes and sets happens under one critical section. Acquire finds or inserts an entry, copies add
 * a reference, and destruction or reassignment releases one. An entry whose count reaches 0 goes
 * on an idle list, and a collection erases those still unused once enough of the pool is idle.
 * Sizes are measured in characters plus one.
 */
#include "core/string_pool.h"

#include <windows.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/log_client.h"

namespace velm { namespace core {

namespace {

// Sets 0 to 15 hold strings of exactly that length, and set 16 holds every longer string.
const int kSetCount = 17;        // lengths 0..15, then everything longer
// A collection needs the pool above 4096 units and more than 10 percent of it unused.
const unsigned kCollectFloor = 4096;
const unsigned kCollectPercent = 10;

// The unordered_map is node-based, so the Entry pointers that handles keep stay valid when an
// insert rehashes it.
typedef std::unordered_map<std::wstring, CSettingsRefCountedConstString::EntryState> PoolSet;

struct Pool {
    CRITICAL_SECTION lock;
    PoolSet sets[kSetCount];
    unsigned pooledSize = 0;
    unsigned usedSize = 0;
    std::wstring scratch;  // lookup key, only touched under the lock
    // Entries whose count fell to 0 since the last collection, so that a
    // collection visits those rather than the whole pool.
    std::vector<CSettingsRefCountedConstString::Entry*> idle;

    Pool() {
        InitializeCriticalSection(&lock);
        // Each set reserves room for 100 strings, and the key buffer holds up to 256 characters
        // without reallocating.
        for (auto& s : sets) s.reserve(100);
        scratch.reserve(256);
    }
};

// Never destroyed: settings trees in static objects may release values
// after main has returned.
Pool& GetPool() {
    static Pool* pool = new Pool;
    return *pool;
}
Pool& g_poolAtStart = GetPool();

class Guard {
public:
    explicit Guard(CRITICAL_SECTION& cs) : m_cs(cs) { EnterCriticalSection(&m_cs); }
    ~Guard() { LeaveCriticalSection(&m_cs); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
private:
    CRITICAL_SECTION& m_cs;
};

// Example: a length of 3 gives set 3, and a length of 40 gives set 16.
int SetIndex(std::size_t length) { return length < 16 ? (int)length : 16; }

// Example: "abc" counts 4 units; even the empty string counts 1.
unsigned Units(const CSettingsRefCountedConstString::Entry* e) { return (unsigned)(e->first.length() + 1); }

// Caller holds the lock; the key is in pool.scratch.
CSettingsRefCountedConstString::Entry* AcquireScratch(Pool& pool) {
    PoolSet& set = pool.sets[SetIndex(pool.scratch.length())];
    auto it = set.find(pool.scratch);
    if (it == set.end()) {
        // A new entry starts at count 0 and adds to the pooled size only.
        it = set.emplace(pool.scratch, CSettingsRefCountedConstString::EntryState{0, false}).first;
        pool.pooledSize += Units(&*it);
    }
    // Going from 0 to 1 marks the entry as used. This also revives an idle entry that is still
    // queued; collection later sees its count and keeps it.
    if (it->second.Count == 0) pool.usedSize += Units(&*it);
    ++it->second.Count;
    return &*it;
}

void CollectLocked(Pool& pool) {
    GetCoreLog().LogFormat(CLogClient::Trace, L"CSettingsRefCountedConstString strings gc start. bytes: %u",
                           pool.pooledSize);
    // Every entry with count 0 is in the idle list exactly once.
    for (CSettingsRefCountedConstString::Entry* e : pool.idle) {
        // The flag is reset so that a later drop to 0 queues the entry again.
        if (e->second.Count != 0) {
            e->second.Queued = false;  // in use again
            continue;
        }
        PoolSet& set = pool.sets[SetIndex(e->first.length())];
        auto it = set.find(e->first);
        pool.pooledSize -= Units(e);
        set.erase(it);
    }
    pool.idle.clear();
    GetCoreLog().LogFormat(CLogClient::Trace, L"CSettingsRefCountedConstString strings gc end. bytes: %u",
                           pool.pooledSize);
}

// Held by moved-from handles; in no set and never counted.
CSettingsRefCountedConstString::Entry g_movedFrom(std::wstring(), CSettingsRefCountedConstString::EntryState{0, true});

void AddRef(CSettingsRefCountedConstString::Entry* e) {
    if (e == &g_movedFrom) return;
    Pool& pool = GetPool();
    Guard g(pool.lock);
    if (e->second.Count == 0) pool.usedSize += Units(e);
    ++e->second.Count;
}

void Release(CSettingsRefCountedConstString::Entry* e) {
    if (e == &g_movedFrom) return;
    Pool& pool = GetPool();
    Guard g(pool.lock);
    // Only the drop to 0 queues an entry, and the flag keeps it from being queued twice.
    if (--e->second.Count == 0) {
        pool.usedSize -= Units(e);
        if (!e->second.Queued) {
            e->second.Queued = true;
            pool.idle.push_back(e);
        }
    }
    // 64-bit product: a pool above 42M units would overflow the percentage.
    if (pool.pooledSize > kCollectFloor &&
        (std::uint64_t)(pool.pooledSize - pool.usedSize) * 100 / pool.pooledSize > kCollectPercent)
        CollectLocked(pool);
}

CSettingsRefCountedConstString::Entry* Acquire(const wchar_t* text, std::size_t length) {
    Pool& pool = GetPool();
    Guard g(pool.lock);
    pool.scratch.assign(text, length);
    return AcquireScratch(pool);
}

} // namespace

// Even an empty value holds a pooled, counted entry.
CSettingsRefCountedConstString::CSettingsRefCountedConstString() : m_entry(Acquire(L"", 0)) {}

CSettingsRefCountedConstString::CSettingsRefCountedConstString(const std::wstring& text)
    : m_entry(Acquire(text.data(), text.length())) {}

CSettingsRefCountedConstString::CSettingsRefCountedConstString(const wchar_t* text, std::size_t length)
    : m_entry(Acquire(text, length)) {}

CSettingsRefCountedConstString::CSettingsRefCountedConstString(const CSettingsRefCountedConstString& other)
    : m_entry(other.m_entry) {
    AddRef(m_entry);
}

// The entry is taken without locking or counting, and the source is left on the sentinel, whose
// release does nothing.
CSettingsRefCountedConstString::CSettingsRefCountedConstString(CSettingsRefCountedConstString&& other) noexcept
    : m_entry(other.m_entry) {
    other.m_entry = &g_movedFrom;
}

CSettingsRefCountedConstString& CSettingsRefCountedConstString::operator=(CSettingsRefCountedConstString&& other) noexcept {
    if (this != &other) {
        Entry* old = m_entry;
        m_entry = other.m_entry;
        // The old entry is released only after the switch, and a self-move is skipped entirely.
        other.m_entry = &g_movedFrom;
        Release(old);
    }
    return *this;
}

CSettingsRefCountedConstString& CSettingsRefCountedConstString::operator=(const CSettingsRefCountedConstString& other) {
    // Take the new entry before letting the old one go: assigning a handle
    // its own entry must not let a collection free it in between.
    Entry* old = m_entry;
    AddRef(other.m_entry);
    m_entry = other.m_entry;
    Release(old);
    return *this;
}

CSettingsRefCountedConstString& CSettingsRefCountedConstString::operator=(const std::wstring& text) {
    // Acquiring first keeps the count above 0 when the new text equals the held one, so a
    // collection can't erase the entry in between.
    Entry* old = m_entry;
    m_entry = Acquire(text.data(), text.length());
    Release(old);
    return *this;
}

CSettingsRefCountedConstString::~CSettingsRefCountedConstString() { Release(m_entry); }

unsigned CSettingsRefCountedConstString::GetPooledSize() {
    Pool& pool = GetPool();
    Guard g(pool.lock);
    return pool.pooledSize;
}

unsigned CSettingsRefCountedConstString::GetUsedSize() {
    Pool& pool = GetPool();
    Guard g(pool.lock);
    return pool.usedSize;
}

int CSettingsRefCountedConstString::GetSetIndex(std::size_t length) { return SetIndex(length); }

// An out-of-range index gives 0.
std::size_t CSettingsRefCountedConstString::GetSetEntryCount(int set) {
    if (set < 0 || set >= kSetCount) return 0;
    Pool& pool = GetPool();
    Guard g(pool.lock);
    return pool.sets[set].size();
}

int CSettingsRefCountedConstString::GetCount(const std::wstring& text) {
    Pool& pool = GetPool();
    Guard g(pool.lock);
    const PoolSet& set = pool.sets[SetIndex(text.length())];
    auto it = set.find(text);
    // -1 means the text is not pooled; 0 means it is idle but not yet collected.
    return it == set.end() ? -1 : it->second.Count;
}

// Runs a collection whatever the thresholds say.
void CSettingsRefCountedConstString::Collect() {
    Pool& pool = GetPool();
    Guard g(pool.lock);
    CollectLocked(pool);
}

}} // namespace velm::core
