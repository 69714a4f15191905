/*
 * Loads and saves the data all players share. The constructor reads the records file into Records,
 * ScanPuzzles fills Catalogue from the puzzles folder keyed by full path, and Save writes the
 * puzzle descriptions, then the records, then the profiles. One repository pointer is installed
 * through SetRepository; GetRepository and GetCurrentProfile read it and give null while none is
 * installed.
 */
#include "game/repository.h"

#include <windows.h>

#include "game/game_services.h"
#include "game/player_files.h"
#include "misc/utils.h"

namespace kesta {

using velm::core::CSettingsGroup;
using velm::misc::AppendPath;

namespace {
CRepository* g_repository = nullptr;
const wchar_t kPuzzlesFolder[] = L"properties\\puzzles";
} // namespace

std::wstring GetRecordsPath() { return AppendPath(GetSavesFolder(), L"records.xml"); }

CRepository::CRepository() { ReadRecords(); }

void CRepository::ReadRecords() {
    velm::core::CSettings tree;
    const CSettingsGroup* records = LoadPlayerFile(tree, GetRecordsPath(), L"records");
    if (!records) return;
    for (const auto& child : records->GetChildren()) {
        // Children with any other id are skipped.
        if (child->GetId() != L"record") continue;
        const CSettingsGroup* state = child->GetChildRef(L"puzzle_state");
        CRecord record;
        record.Player = child->GetValue(L"player_guid");
        // A record without "puzzle_state" still gets a state built from an empty group, so no
        // record read here has a null State.
        record.State.reset(new CPuzzleState(state ? *state : CSettingsGroup::GetEmpty()));
        Records.push_back(record);
    }
}

void CRepository::ScanPuzzles() {
    const std::wstring folder = AppendPath(GetWorkingDirectory(), kPuzzlesFolder);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(AppendPath(folder, L"*.xml").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const std::wstring key = AppendPath(folder, found.cFileName);
        // The key is the full path, so a rescan keeps the puzzle object already held; the puzzle
        // itself is built from the path relative to the working directory.
        if (Catalogue.count(key)) continue;
        Catalogue[key] = CPuzzlePtr(new CPuzzle(AppendPath(kPuzzlesFolder, found.cFileName)));
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

CPuzzlePtr CRepository::FindPuzzle(const std::wstring& path) const {
    auto it = Catalogue.find(path);
    return it == Catalogue.end() ? CPuzzlePtr() : it->second;
}

void CRepository::Save() {
    for (const auto& entry : Catalogue) entry.second->SaveDescription();

    velm::misc::CXmlWriter writer(true);
    velm::misc::CXmlElement records(writer, "records");
    for (const CRecord& r : Records) {
        velm::misc::CXmlElement record(records, "record");
        record.Attr("player_guid", velm::misc::ToXmlUtf8(r.Player).c_str());
        // Needs a non-null State for every record in the list.
        r.State->Save(record);
        record.Flush();
    }
    records.Flush();
    const std::wstring path = GetRecordsPath();
    // The folders are made first so that the first save into a new saves folder can write its
    // file.
    velm::misc::CreateFoldersForPath(path);
    SavePlayerFile(writer, path);

    ProfileManager.Save();
}

CRepository* GetRepository() { return g_repository; }
void SetRepository(CRepository* repository) { g_repository = repository; }

CProfilePtr GetCurrentProfile() {
    CRepository* repository = GetRepository();
    return repository ? repository->ProfileManager.GetCurrentProfile() : CProfilePtr();
}

} // namespace kesta
