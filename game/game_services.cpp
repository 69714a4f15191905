/*
 * Keeps the game shell's process-wide values in file-local globals: the recorded working
 * directory, the application-data folder, and the installed resource, time and audio managers,
 * each with a plain setter and getter. It also builds the saves folder path, the game log channel
 * made on first use, and the date text of records.
 */
#include "game/game_services.h"

#include <cwchar>
#include <vector>

#include "misc/utils.h"

namespace kesta {

namespace {
// Set once at start-up (or by a test) and read on the UI thread afterwards.
std::wstring g_workingDirectory;
std::wstring g_appDataFolder;
velm::core::CResourceManager* g_resourceManager = nullptr;
velm::core::CTimeManager* g_timeManager = nullptr;
velm::sound::CAudioManager* g_audioManager = nullptr;
} // namespace

void SetWorkingDirectory(const std::wstring& folder) { g_workingDirectory = folder; }
const std::wstring& GetWorkingDirectory() { return g_workingDirectory; }

void RecordWorkingDirectory() {
    std::vector<wchar_t> buffer(1024);
    DWORD n = GetCurrentDirectoryW(DWORD(buffer.size()), buffer.data());
    // On success GetCurrentDirectoryW returns the length without the terminator; when the buffer
    // is too small it returns the size needed, terminator included.
    if (n >= buffer.size()) {
        // Deeper than the usual buffer: ask again with the size the system named.
        buffer.resize(n + 1);
        n = GetCurrentDirectoryW(DWORD(buffer.size()), buffer.data());
    }
    // A second call that fails (returns 0) or still does not fit records an empty directory
    // instead of a cut-off path.
    g_workingDirectory.assign(buffer.data(), n < buffer.size() ? n : 0);
}

void SetAppDataFolder(const std::wstring& folder) { g_appDataFolder = folder; }
const std::wstring& GetAppDataFolder() { return g_appDataFolder; }
std::wstring GetSavesFolder() { return velm::misc::AppendPath(g_appDataFolder, L"saves"); }

void SetResourceManager(velm::core::CResourceManager* manager) { g_resourceManager = manager; }

void SetTimeManager(velm::core::CTimeManager* manager) { g_timeManager = manager; }
velm::core::CTimeManager* GetTimeManager() { return g_timeManager; }
void SetAudioManager(velm::sound::CAudioManager* manager) { g_audioManager = manager; }
velm::sound::CAudioManager* GetAudioManager() { return g_audioManager; }
velm::core::CResourceManager* GetResourceManager() { return g_resourceManager; }

velm::core::CSubSystemLogClient& GetGameLog() {
    // Made on first use and never deleted, so the channel stays usable while other statics are
    // destroyed at exit.
    static velm::core::CSubSystemLogClient& c =
        *new velm::core::CSubSystemLogClient(&velm::core::GetLogConnection(), L"game");
    return c;
}

std::wstring DateToString(const SYSTEMTIME& date) {
    wchar_t text[256];
    // Fields are unpadded and space-separated, so 9 seconds gives "9", not "09".
    std::swprintf(text, 256, L"%i %i %i %i %i %i", int(date.wYear), int(date.wMonth), int(date.wDay),
                  int(date.wHour), int(date.wMinute), int(date.wSecond));
    return text;
}

} // namespace kesta
