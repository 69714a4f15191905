#pragma once
// What the game shell holds for the rest of the game: the folders it starts
// from, the resource manager it loads with, the game's log channel and the
// date text of stored records. Whoever starts the game installs them; tests
// install their own.
#include <windows.h>

#include <string>

#include "core/log_client.h"

namespace velm { namespace core { class CResourceManager; class CTimeManager; } }
namespace velm { namespace sound { class CAudioManager; } }

namespace kesta {

// The process's working directory as recorded when the game started; puzzle
// description paths are relative to it.
void SetWorkingDirectory(const std::wstring& folder);
const std::wstring& GetWorkingDirectory();
// Records the process's current directory as the working directory.
void RecordWorkingDirectory();

// The per-machine folder the game keeps its player data in.
void SetAppDataFolder(const std::wstring& folder);
const std::wstring& GetAppDataFolder();
// The application-data folder joined with "saves"; profiles keep their folders in it.
std::wstring GetSavesFolder();

// The resource manager puzzles register their pictures with; null when none
// is installed.
void SetResourceManager(velm::core::CResourceManager* manager);
velm::core::CResourceManager* GetResourceManager();

// The time manager the game's effects and particles take their timers from, and
// the audio manager that plays its sounds and music; null when none is installed.
void SetTimeManager(velm::core::CTimeManager* manager);
velm::core::CTimeManager* GetTimeManager();
void SetAudioManager(velm::sound::CAudioManager* manager);
velm::sound::CAudioManager* GetAudioManager();

// The "game" log channel.
velm::core::CSubSystemLogClient& GetGameLog();

// "year month day hour minute second" as decimal numbers (no day of week, no milliseconds).
std::wstring DateToString(const SYSTEMTIME& date);

} // namespace kesta
