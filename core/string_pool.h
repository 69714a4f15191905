#pragma once
// Pooled constant texts: the attribute values of every settings tree. Each
// distinct text is stored once with a count of the handles that use it;
// unused texts are collected once enough of the pool lies idle.
// The pool is locked, so the loader thread and the UI thread can share it.
#include <cstddef>
#include <string>
#include <utility>

namespace velm { namespace core {

class CSettingsRefCountedConstString {
public:
    // A pool entry: the text, the number of handles that refer to it, and
    // whether it waits in the list of entries whose count fell to 0.
    struct EntryState {
        int Count;
        bool Queued;
    };
    typedef std::pair<const std::wstring, EntryState> Entry;

    CSettingsRefCountedConstString();
    CSettingsRefCountedConstString(const std::wstring& text);
    CSettingsRefCountedConstString(const wchar_t* text, std::size_t length);
    CSettingsRefCountedConstString(const CSettingsRefCountedConstString& other);
    // A moved-from handle holds a shared empty text that is never counted.
    CSettingsRefCountedConstString(CSettingsRefCountedConstString&& other) noexcept;
    CSettingsRefCountedConstString& operator=(CSettingsRefCountedConstString&& other) noexcept;
    CSettingsRefCountedConstString& operator=(const CSettingsRefCountedConstString& other);
    CSettingsRefCountedConstString& operator=(const std::wstring& text);
    ~CSettingsRefCountedConstString();

    const std::wstring& GetString() const { return m_entry->first; }
    operator const std::wstring&() const { return m_entry->first; }
    const wchar_t* c_str() const { return m_entry->first.c_str(); }
    std::size_t length() const { return m_entry->first.length(); }
    bool empty() const { return m_entry->first.empty(); }

    // Pool figures, in UTF-16 code units plus one per text.
    static unsigned GetPooledSize();
    static unsigned GetUsedSize();
    // Which of the 17 sets holds texts of this length.
    static int GetSetIndex(std::size_t length);
    // Entries in one set, and the count of a text (-1 when it is not pooled).
    static std::size_t GetSetEntryCount(int set);
    static int GetCount(const std::wstring& text);
    // Drops every unused entry now (tests and shutdown tools).
    static void Collect();

private:
    Entry* m_entry;
};

}} // namespace velm::core
