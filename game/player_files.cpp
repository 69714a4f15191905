/*
 * Loads and saves player XML files so that an unreadable file is never overwritten. A failed load
 * renames the file to a free ".bad" name. When even the rename fails, its case-folded path goes
 * into a process-wide set, and SavePlayerFile refuses to write any path in that set. The name
 * checks here keep names read from these files inside their folder.
 */
#include "game/player_files.h"

#include <windows.h>

#include <cwctype>
#include <set>

#include "game/game_services.h"

namespace kesta {

using velm::core::CLogClient;

namespace {
// Unreadable files that could not be moved aside: kept as they are for the
// rest of the run (case-insensitive paths; UI thread only).
std::set<std::wstring>& ProtectedFiles() {
    // Allocated once and never freed, so the set stays usable even during static destruction at
    // exit.
    static std::set<std::wstring>& files = *new std::set<std::wstring>();
    return files;
}

// Moves the file to the first free "<path>.bad", "<path>.bad2", ...
bool SetAside(const std::wstring& path, std::wstring& aside) {
    // Tries n = 1..999: n=1 gives "<path>.bad", n=2 gives "<path>.bad2". It stops at the first
    // name not on disk and returns that move's result. It gives false only when every candidate
    // exists.
    for (int n = 1; n < 1000; ++n) {
        aside = path + L".bad" + (n == 1 ? std::wstring() : std::to_wstring(n));
        if (PathExists(aside)) continue;
        return MoveFileExW(path.c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
    }
    return false;
}
} // namespace

bool IsPlainName(const std::wstring& name) {
    if (name.empty() || name == L"." || name == L"..") return false;
    for (wchar_t c : name) {
        if (c < 32 || c == L'\\' || c == L'/' || c == L':' || c == L'*' || c == L'?' || c == L'"' || c == L'<' ||
            c == L'>' || c == L'|')
            return false;
    }
    // The emptiness check above guarantees a last character.
    const wchar_t last = name[name.size() - 1];
    return last != L'.' && last != L' ';
}

std::wstring FoldCase(const std::wstring& name) {
    std::wstring folded = name;
    for (wchar_t& c : folded) c = wchar_t(std::towlower(c));
    return folded;
}

bool PathExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

const velm::core::CSettingsGroup* LoadPlayerFile(velm::core::CSettings& tree, const std::wstring& path,
                                                const wchar_t* topElement) {
    if (!PathExists(path)) return nullptr;
    if (tree.LoadXml(path)) {
        // A file that parses but lacks the expected top element is handled like an unreadable one.
        if (const velm::core::CSettingsGroup* top = tree.GetChildRef(topElement)) return top;
    }
    std::wstring aside;
    if (SetAside(path, aside)) {
        GetGameLog().LogFormat(CLogClient::Error, L"The file \"%ls\" cannot be read; it is kept as \"%ls\"",
                               path.c_str(), aside.c_str());
    } else {
        // Case-folded so that a later save spelled in other letter case still matches and is
        // refused.
        ProtectedFiles().insert(FoldCase(path));
        GetGameLog().LogFormat(CLogClient::Error,
                               L"The file \"%ls\" cannot be read nor moved aside (error %lu); it is not written",
                               path.c_str(), (unsigned long)GetLastError());
    }
    return nullptr;
}

bool SavePlayerFile(velm::misc::CXmlWriter& writer, const std::wstring& path) {
    if (ProtectedFiles().count(FoldCase(path))) {
        GetGameLog().LogFormat(CLogClient::Warning, L"\"%ls\" is kept as it is: it could not be read", path.c_str());
        return false;
    }
    return writer.SaveToFile(path);
}

} // namespace kesta
