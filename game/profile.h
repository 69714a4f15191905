#pragma once
// Players' profiles: one folder per player under the saves folder with the
// player's options, the help windows already shown, the started puzzles and
// the main menu's last tab; and the list of all profiles with the current one.
#include <boost/intrusive_ptr.hpp>

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "game/options_value.h"
#include "game/puzzle_state.h"
#include "misc/ref_counted.h"

namespace kesta {

class CProfile : public velm::misc::CRefCountedObj {
public:
    // The profile of that folder: the object already loaded when there is one
    // (so that two holders never keep diverging copies of one player's files),
    // else a new one read from its files. Null for a folder name that is not
    // one plain name.
    static boost::intrusive_ptr<CProfile> Open(const std::wstring& name, const std::wstring& folder);
    // Saves the files.
    ~CProfile() override;
    CProfile(const CProfile&) = delete;
    CProfile& operator=(const CProfile&) = delete;

    // Writes options.xml, hints.xml, puzzles.xml and state.xml.
    void Save();

    // Showing either single help window also counts the combined one;
    // showing the combined one counts all three.
    void SetHintShown(const std::wstring& id);
    bool IsHintShown(const std::wstring& id) const { return m_hints.count(id) != 0; }
    const std::set<std::wstring>& GetHints() const { return m_hints; }

    // Puts the state first and names its layout file when it has none yet.
    void AddPuzzle(const CPuzzleStatePtr& state);
    // Drops every entry of that very state; its layout file stays.
    void RemovePuzzle(const CPuzzleStatePtr& state);
    // Whether that very state is one of the started puzzles.
    bool HasPuzzle(const CPuzzleStatePtr& state) const;
    // 0 is the newest; index < GetPuzzleCount().
    CPuzzleStatePtr GetPuzzle(unsigned index) const { return m_puzzles[index]; }
    unsigned GetPuzzleCount() const { return unsigned(m_puzzles.size()); }
    // Drops the states whose pieces are all joined.
    void RemoveFinishedPuzzles();
    int GetNextPuzzleNumber() const { return m_nextPuzzleNumber; }

    const std::wstring& GetName() const { return m_name; }
    const std::wstring& GetFolderName() const { return m_folder; }
    const std::wstring& GetTabName() const { return m_tabName; }
    void SetTabName(const std::wstring& name) { m_tabName = name; }
    COptionsValue& GetOptions() { return m_options; }
    // The saves folder joined with the folder name.
    std::wstring GetFolderPath() const;
    // The one way to a piece layout file: the "Puzzles" folder joined with the
    // name. False (logged) for a name that is not one plain file name.
    bool GetLayoutPath(const std::wstring& name, std::wstring& path) const;
    // The profile folder and its "Puzzles" folder.
    void CreateFolders() const;

private:
    CProfile(const std::wstring& name, const std::wstring& folder);
    std::wstring FilePath(const wchar_t* name) const;

    std::wstring m_name;
    std::wstring m_tabName;
    std::wstring m_folder;
    COptionsValue m_options;
    std::set<std::wstring> m_hints;
    std::deque<CPuzzleStatePtr> m_puzzles;
    int m_nextPuzzleNumber = 0;
    std::wstring m_registryKey;
};

typedef boost::intrusive_ptr<CProfile> CProfilePtr;

// A new GUID as the profile list writes it: Data1, Data2, Data3 and the eight
// bytes of Data4 in lower-case hexadecimal without leading zeros, unseparated.
std::wstring CreateGuidString();

class CProfileManager {
public:
    struct ProfileList {
        std::map<std::wstring, std::pair<std::wstring, std::wstring>> Profiles;  // guid: (name, folder)
        std::wstring CurrentGuid;
        int NextFolderNumber = 0;
    };

    // A manager of its own (made by a script): reads "profiles.xml" and loads
    // the saved current profile, but never writes the list: only the
    // repository's manager does.
    CProfileManager();
    // writesList: the repository's manager, which saves the list.
    explicit CProfileManager(bool writesList);
    // Takes the other's current profile (shared) and committed list; an open
    // edit copy of this one is dropped. Who writes the list does not change.
    CProfileManager& operator=(const CProfileManager& other);
    CProfileManager(const CProfileManager&) = delete;
    // Saves (when it writes the list), then lets the current profile go.
    ~CProfileManager();

    unsigned GetProfileAmount() const { return unsigned(GetActiveList().Profiles.size()); }
    const std::wstring& GetProfileGUID(unsigned index) const;
    const std::wstring& GetProfileName(const std::wstring& guid) const;
    const std::wstring& GetProfileFolder(const std::wstring& guid) const;
    void SetProfileName(const std::wstring& guid, const std::wstring& name);
    void SetCurrentProfile(const std::wstring& guid);
    const std::wstring& GetCurrentProfileGUID() const { return GetActiveList().CurrentGuid; }
    std::wstring AddProfile(const std::wstring& name);
    void RemoveProfile(const std::wstring& guid);
    // The edit copy of a profile dialog: opened, committed, dropped.
    void Copy();
    void Apply();
    void Cancel();
    bool IsEditing() const { return m_edit != nullptr; }

    CProfilePtr GetCurrentProfile() const { return m_current; }
    // "profiles.xml" and the current profile's files (only the repository's manager).
    void Save();
    bool WritesList() const { return m_writesList; }

    const ProfileList& GetActiveList() const { return m_edit ? *m_edit : m_committed; }

private:
    ProfileList& ActiveList() { return m_edit ? *m_edit : m_committed; }
    void Read();
    // The profile the list's current GUID names, or null (and no current GUID)
    // when it names no entry with a usable folder.
    CProfilePtr OpenCurrent(ProfileList& list);

    CProfilePtr m_current;
    ProfileList m_committed;
    std::unique_ptr<ProfileList> m_edit;
    bool m_writesList = false;
};

} // namespace kesta
