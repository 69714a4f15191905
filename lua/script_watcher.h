#pragma once
// Change detection for the script host's files. Same interface as the
// engine's file watcher, so the host can switch to it without other changes;
// this one compares last-write times whenever it is asked.
#include <windows.h>

#include <string>
#include <vector>

namespace velm { namespace lua {

class CScriptWatcher {
public:
    // Returns true; a path already watched is kept once. A file that cannot be
    // read when added is never reported (as with the engine's watcher).
    bool WatchFile(const std::wstring& path, bool initiallyChanged);
    bool IsFilesChanged();
    std::vector<std::wstring> GetChangedFiles() const;
    void ResetChanges();

private:
    struct Entry {
        std::wstring path;
        bool changed;
        bool known;
        FILETIME lastWrite;
    };
    static bool ReadWriteTime(const std::wstring& path, FILETIME& out);
    std::vector<Entry> m_entries;
};

}} // namespace velm::lua
