#pragma once
// Interned texts: one stored copy per distinct text for the whole run, so ids
// and names compare cheaply and never dangle. Safe to use from several threads.
#include <cstddef>
#include <functional>
#include <string>
#include <unordered_set>

namespace velm { namespace misc {

class CInternedString {
public:
    typedef std::unordered_set<std::wstring> SetT;

    CInternedString();
    CInternedString(const std::wstring& text);
    CInternedString(const wchar_t* text);
    CInternedString(const wchar_t* text, std::size_t length);

    // The stored copy of a text; it lives until the process ends.
    static const std::wstring* Intern(const std::wstring& text);
    static const std::wstring* Intern(const wchar_t* text);
    static const std::wstring* Intern(const wchar_t* text, std::size_t length);
    // The set itself; read it only while no other thread interns.
    static const SetT& GetSet();

    const std::wstring& GetString() const { return *m_text; }
    operator const std::wstring&() const { return *m_text; }
    const wchar_t* c_str() const { return m_text->c_str(); }
    std::size_t length() const { return m_text->length(); }
    std::size_t size() const { return m_text->size(); }
    bool empty() const { return m_text->empty(); }

    // Equal texts share one stored copy, so identity is equality.
    bool operator==(const CInternedString& o) const { return m_text == o.m_text; }
    bool operator!=(const CInternedString& o) const { return m_text != o.m_text; }
    bool operator<(const CInternedString& o) const { return m_text != o.m_text && *m_text < *o.m_text; }
    bool operator>(const CInternedString& o) const { return o < *this; }
    bool operator<=(const CInternedString& o) const { return !(o < *this); }
    bool operator>=(const CInternedString& o) const { return !(*this < o); }
    bool operator==(const std::wstring& o) const { return *m_text == o; }
    bool operator!=(const std::wstring& o) const { return *m_text != o; }
    bool operator==(const wchar_t* o) const { return *m_text == o; }
    bool operator!=(const wchar_t* o) const { return *m_text != o; }

private:
    const std::wstring* m_text;
};

}} // namespace velm::misc

namespace std {
template <>
struct hash<velm::misc::CInternedString> {
    size_t operator()(const velm::misc::CInternedString& s) const noexcept {
        return hash<const void*>()(static_cast<const void*>(&s.GetString()));
    }
};
} // namespace std
