/*
 * Keeps one entry per watched path with its last seen write time. IsFilesChanged polls the times
 * and marks entries whose time moved; GetChangedFiles lists the marked paths, and ResetChanges
 * clears the marks. Callers therefore poll, collect and then reset.
 */
#include "lua/script_watcher.h"

namespace velm { namespace lua {

bool CScriptWatcher::ReadWriteTime(const std::wstring& path, FILETIME& out) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
    out = data.ftLastWriteTime;
    return true;
}

bool CScriptWatcher::WatchFile(const std::wstring& path, bool initiallyChanged) {
    for (const Entry& e : m_entries)
        if (e.path == path) return true;
    Entry e{path, initiallyChanged, false, {}};
    e.known = ReadWriteTime(path, e.lastWrite);
    m_entries.push_back(e);
    return true;
}

bool CScriptWatcher::IsFilesChanged() {
    bool any = false;
    for (Entry& e : m_entries) {
        FILETIME now;
        // A marked entry is not read again until ResetChanges, so several writes between two
        // resets report it once. Any difference in time, earlier or later, counts as a change.
        if (e.known && !e.changed && ReadWriteTime(e.path, now) && CompareFileTime(&now, &e.lastWrite) != 0) {
            e.lastWrite = now;
            e.changed = true;
        }
        any = any || e.changed;
    }
    return any;
}

std::vector<std::wstring> CScriptWatcher::GetChangedFiles() const {
    std::vector<std::wstring> out;
    for (const Entry& e : m_entries)
        if (e.changed) out.push_back(e.path);
    return out;
}

void CScriptWatcher::ResetChanges() {
    for (Entry& e : m_entries) e.changed = false;
}

}} // namespace velm::lua
