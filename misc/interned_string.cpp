#include "misc/interned_string.h"

#include <windows.h>

#include <cwchar>

namespace velm { namespace misc {

namespace {

// The set, its lock and the scratch text used for lookups by pointer and
// length. Never destroyed: handles in static objects may outlive main.
struct InternStore {
    CRITICAL_SECTION lock;
    CInternedString::SetT set;
    std::wstring scratch;

    InternStore() : set(100) {
        InitializeCriticalSection(&lock);
        scratch.reserve(1024);
    }
};

InternStore& Store() {
    static InternStore* store = new InternStore;
    return *store;
}

class Guard {
public:
    explicit Guard(CRITICAL_SECTION& cs) : m_cs(cs) { EnterCriticalSection(&m_cs); }
    ~Guard() { LeaveCriticalSection(&m_cs); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
private:
    CRITICAL_SECTION& m_cs;
};

// Built before main so the store exists before a second thread can start.
const std::wstring* const g_emptyText = CInternedString::Intern(std::wstring());

} // namespace

const std::wstring* CInternedString::Intern(const std::wstring& text) {
    InternStore& s = Store();
    Guard g(s.lock);
    return &*s.set.insert(text).first;
}

const std::wstring* CInternedString::Intern(const wchar_t* text, std::size_t length) {
    InternStore& s = Store();
    Guard g(s.lock);
    // The scratch text is shared, so it is only touched under the lock.
    s.scratch.assign(text, length);
    auto it = s.set.find(s.scratch);
    if (it != s.set.end()) return &*it;
    return &*s.set.insert(s.scratch).first;
}

const std::wstring* CInternedString::Intern(const wchar_t* text) {
    if (!text) text = L"";
    return Intern(text, std::wcslen(text));
}

const CInternedString::SetT& CInternedString::GetSet() { return Store().set; }

CInternedString::CInternedString() : m_text(g_emptyText ? g_emptyText : Intern(std::wstring())) {}
CInternedString::CInternedString(const std::wstring& text) : m_text(Intern(text)) {}
CInternedString::CInternedString(const wchar_t* text) : m_text(Intern(text)) {}
CInternedString::CInternedString(const wchar_t* text, std::size_t length) : m_text(Intern(text, length)) {}

}} // namespace velm::misc
