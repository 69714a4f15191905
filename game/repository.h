#pragma once
// The game's persistent player-facing data in one place: the puzzle catalogue,
// the players' profiles and the records of finished puzzles, which all
// players share.
#include <list>
#include <string>
#include <unordered_map>

#include "game/profile.h"
#include "game/puzzle.h"

namespace kesta {

// One finished puzzle: the name its player had then, and a copy of its state.
struct CRecord {
    std::wstring Player;
    CPuzzleStatePtr State;
};

class CRepository {
public:
    typedef std::unordered_map<std::wstring, CPuzzlePtr> CatalogueT;

    // Reads the profile list with the current profile, then "records.xml".
    CRepository();
    CRepository(const CRepository&) = delete;
    CRepository& operator=(const CRepository&) = delete;

    // Adds every description file of "properties\puzzles" (under the working
    // directory) not held yet; those already held stay as they are.
    void ScanPuzzles();
    // The puzzle read from that full path, or null.
    CPuzzlePtr FindPuzzle(const std::wstring& path) const;
    // Descriptions marked for saving, "records.xml", then the profiles.
    void Save();

    // Destroyed in reverse: the records, the profiles (which save), the catalogue.
    CatalogueT Catalogue;
    CProfileManager ProfileManager{true};
    // Newest first.
    std::list<CRecord> Records;

private:
    void ReadRecords();
};

// The save file of the records.
std::wstring GetRecordsPath();

// The game's repository; null until the game (or a test) installs one.
CRepository* GetRepository();
void SetRepository(CRepository* repository);

// The current profile of the installed repository, or null.
CProfilePtr GetCurrentProfile();

} // namespace kesta
