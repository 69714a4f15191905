#pragma once
// The table of numbered texts that everything on screen draws from, and local
// strings that keep a text with "$N" references expanded against it.
//
// In a text, "$" and a number stand for the entry with that number and "$$" for a
// dollar sign. The table is a process-wide singleton; every living CLocalString is
// re-expanded whenever the table is loaded again. UI thread only.
#include <map>
#include <set>
#include <string>

#include "misc/file_watcher.h"

namespace velm { namespace misc {

class CLocalString;

class CStringTable {
public:
    // The one table, made on first use.
    static CStringTable* Instance();
    // Makes the table; Instance calls it once.
    static CStringTable* CreateInstance();

    CStringTable();
    ~CStringTable();
    CStringTable(const CStringTable&) = delete;
    CStringTable& operator=(const CStringTable&) = delete;

    // Loads the file, watches it for changes and re-expands every local string
    // (also when the load fails: they are expanded against what the table holds).
    void SetFileName(const std::wstring& path);
    // Reloads the file when the watcher has seen it change.
    void CheckChanges();
    // The entry, or a "not found" message held until the next miss.
    const std::wstring& GetString(int id) const;
    std::wstring FormatByStringsID(const std::wstring& text) const;
    // Replaces all entries with the file's; false (entries kept) when it cannot be read.
    bool LoadFile(const std::wstring& path);

    bool HasString(int id) const { return m_entries.count(id) != 0; }
    const std::map<int, std::wstring>& GetEntries() const { return m_entries; }
    const std::wstring& GetFileName() const { return m_fileName; }
    CFileWatcher& GetWatcher() { return m_watcher; }
    size_t GetLocalStringCount() const { return m_localStrings.size(); }

    void RegisterLocalString(CLocalString* text) { m_localStrings.insert(text); }
    void UnregisterLocalString(CLocalString* text) { m_localStrings.erase(text); }

private:
    void UpdateLocalStrings();

    std::map<int, std::wstring> m_entries;
    std::wstring m_fileName;
    std::set<CLocalString*> m_localStrings;
    CFileWatcher m_watcher;
};

// Expands "$N" and "$$" in text against the table.
std::wstring ExpandStringReferences(const std::wstring& text, const CStringTable& table);

// printf into a caller's buffer of 256 characters (terminator included); longer
// results are cut. Returns the characters written, or -1 when cut.
int FormatString(wchar_t* buffer, const wchar_t* format, ...);

class CLocalString {
public:
    CLocalString();
    CLocalString(const std::wstring& source);
    CLocalString(const wchar_t* source);
    CLocalString(const CLocalString& other);
    ~CLocalString();

    CLocalString& operator=(const std::wstring& source);
    CLocalString& operator=(const CLocalString& other);

    // Expands the source again against the table.
    void Update();

    const wchar_t* c_str() const { return m_text.c_str(); }
    const std::wstring& GetText() const { return m_text; }
    const std::wstring& GetSource() const { return m_source; }
    // Set each time a reload of the table re-expanded this text.
    bool IsChanged() const { return m_changed; }
    void SetChanged(bool changed) { m_changed = changed; }

private:
    std::wstring m_source;
    std::wstring m_text;
    bool m_changed = false;
};

}} // namespace velm::misc
