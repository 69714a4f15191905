/*
 * Manages player profiles and the list of them. CProfile::Open returns the already-loaded object
 * for a folder through a registry keyed by the folded folder path. The constructor reads the
 * profile's files; the destructor saves them and leaves the registry. CProfileManager keeps a
 * committed list plus an optional edit copy (Copy, then Apply or Cancel). Reads and changes go to
 * the edit copy while it exists. The current profile is opened from the committed list's GUID, and
 * Save writes profiles.xml and that profile only in a manager that writes the list.
 */
#include "game/profile.h"

#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <climits>
#include <cwchar>

#include "game/game_services.h"
#include "game/player_files.h"
#include "misc/utils.h"

namespace kesta {

using velm::core::CLogClient;
using velm::core::CSettings;
using velm::core::CSettingsGroup;
using velm::misc::CXmlElement;
using velm::misc::CXmlWriter;
using velm::misc::ToXmlUtf8;
using velm::misc::ValueToString;

namespace {
const std::wstring& EmptyText() {
    // Never freed, so the reference returned for unknown GUIDs or indexes stays valid for the
    // whole run.
    static const std::wstring& empty = *new std::wstring();
    return empty;
}

// The loaded profiles by lower-cased folder path (UI thread only).
std::map<std::wstring, CProfile*>& LoadedProfiles() {
    // The pointers hold no reference: each profile erases its own entry in its destructor, so
    // entries name only live objects.
    static std::map<std::wstring, CProfile*>& loaded = *new std::map<std::wstring, CProfile*>();
    return loaded;
}

// "0 for an empty value, else the decimal value"; a missing attribute keeps it.
// Numbers are handed out from 0 up: a negative one starts again at 0.
void ReadCounter(const CSettingsGroup& g, const wchar_t* name, int& value) {
    // A missing attribute leaves the value as it was; "" gives 0, "12" gives 12, and "-5" is read
    // and then raised to 0.
    if (!g.IsValue(name)) return;
    if (g.GetValue(name).empty())
        value = 0;
    else
        g.ReadInt(name, value);
    if (value < 0) value = 0;
}

// The counter's number, and the counter moved on; after the largest int it
// starts again at 0 (the callers skip the numbers still in use).
int TakeNumber(int& counter) {
    // Counter 7 gives 7 and becomes 8. INT_MAX gives INT_MAX and wraps to 0. A negative counter
    // gives 0 and becomes 1.
    const int number = counter < 0 ? 0 : counter;
    counter = number == INT_MAX ? 0 : number + 1;
    return number;
}

// Hint ids that SetHintShown links: either single one implies the combined one.
const wchar_t kMoving[] = L"help_moving";
const wchar_t kRotation[] = L"help_rotation";
const wchar_t kBoth[] = L"help_rotation_moving";
} // namespace

// ---------------------------------------------------------------- profile

CProfilePtr CProfile::Open(const std::wstring& name, const std::wstring& folder) {
    // Checked before joining with the saves folder, so a name read from profiles.xml cannot point
    // outside it.
    if (!IsPlainName(folder)) {
        GetGameLog().LogFormat(CLogClient::Warning, L"The profile folder \"%ls\" is not a plain folder name; not loaded",
                               folder.c_str());
        return CProfilePtr();
    }
    // The same key the destructor erases through m_registryKey.
    const std::wstring key = FoldCase(velm::misc::AppendPath(GetSavesFolder(), folder));
    auto found = LoadedProfiles().find(key);
    if (found != LoadedProfiles().end()) {
        // A reused object takes the caller's newest name; its files are not read again.
        found->second->m_name = name;
        return CProfilePtr(found->second);
    }
    CProfilePtr profile(new CProfile(name, folder));
    // Only the registered object gets a key, so the destructor erases only an entry it owns.
    profile->m_registryKey = key;
    LoadedProfiles()[key] = profile.get();
    return profile;
}

CProfile::CProfile(const std::wstring& name, const std::wstring& folder) : m_name(name), m_folder(folder) {
    // m_folder is already set by the initializer list, so FilePath can build paths here.
    m_options.Load(FilePath(L"options.xml"));

    CSettings hintsTree;
    if (const CSettingsGroup* hints = LoadPlayerFile(hintsTree, FilePath(L"hints.xml"), L"hints")) {
        for (const auto& child : hints->GetChildren())
            if (child->GetId() == L"hint") SetHintShown(child->GetValue(L"id"));
    }

    CSettings puzzlesTree;
    if (const CSettingsGroup* puzzles = LoadPlayerFile(puzzlesTree, FilePath(L"puzzles.xml"), L"puzzles")) {
        ReadCounter(*puzzles, L"next_puzzle_number", m_nextPuzzleNumber);
        // Every child is read whatever its element name.
        for (const auto& child : puzzles->GetChildren()) {
            const CSettingsGroup* element = child->GetChildRef(L"puzzle_state");
            // A child without puzzle_state still yields a state, built from an empty group.
            CPuzzleStatePtr state(new CPuzzleState(element ? *element : CSettingsGroup::GetEmpty()));
            const std::wstring& file = state->GetSaveFileName();
            // An empty layout name is kept as it is; only a non-empty name that is not plain is
            // dropped.
            if (!file.empty() && !IsPlainName(file)) {
                // It would name a file outside the profile's puzzles folder.
                GetGameLog().LogFormat(CLogClient::Warning, L"Skipped a started puzzle with the layout file \"%ls\"",
                                       file.c_str());
                continue;
            }
            m_puzzles.push_back(state);
        }
    }

    CSettings stateTree;
    if (const CSettingsGroup* state = LoadPlayerFile(stateTree, FilePath(L"state.xml"), L"state"))
        state->ReadString(L"tab_name", m_tabName);

    // Makes sure a brand-new profile has its folders before anything is written.
    CreateFolders();
}

CProfile::~CProfile() {
    // Runs when the last intrusive holder lets go, so releasing a profile writes its files.
    Save();
    if (!m_registryKey.empty()) LoadedProfiles().erase(m_registryKey);
}

std::wstring CProfile::GetFolderPath() const { return velm::misc::AppendPath(GetSavesFolder(), m_folder); }

std::wstring CProfile::FilePath(const wchar_t* name) const { return velm::misc::AppendPath(GetFolderPath(), name); }

void CProfile::CreateFolders() const {
    // Relative saves folders too (no user-data folder): the helper resolves them.
    velm::misc::CreateFoldersForPath(velm::misc::AppendPath(GetFolderPath(), L"Puzzles\\x"));
}

void CProfile::Save() {
    // Folders come first so that the writes below have somewhere to land.
    CreateFolders();
    m_options.Save();
    {
        // One writer per file; SavePlayerFile refuses each protected file on its own, without
        // stopping the others.
        CXmlWriter writer(true);
        CXmlElement hints(writer, "hints");
        for (const std::wstring& id : m_hints) {
            CXmlElement hint(hints, "hint");
            hint.Attr("id", ToXmlUtf8(id).c_str());
            hint.Flush();
        }
        hints.Flush();
        SavePlayerFile(writer, FilePath(L"hints.xml"));
    }
    {
        CXmlWriter writer(true);
        CXmlElement puzzles(writer, "puzzles");
        // Saved so that layout numbering continues after a restart instead of reusing numbers.
        puzzles.Attr("next_puzzle_number", ValueToString(m_nextPuzzleNumber));
        for (const CPuzzleStatePtr& state : m_puzzles) {
            CXmlElement puzzle(puzzles, "puzzle");
            state->Save(puzzle);
            puzzle.Flush();
        }
        puzzles.Flush();
        SavePlayerFile(writer, FilePath(L"puzzles.xml"));
    }
    {
        CXmlWriter writer(true);
        CXmlElement state(writer, "state");
        state.Attr("tab_name", ToXmlUtf8(m_tabName).c_str());
        state.Flush();
        SavePlayerFile(writer, FilePath(L"state.xml"));
    }
}

void CProfile::SetHintShown(const std::wstring& id) {
    // The early return for a known id also ends the recursion: kBoth inserts kMoving and
    // kRotation, whose own re-insert of kBoth is a no-op.
    if (!m_hints.insert(id).second) return;
    if (id == kBoth) {
        SetHintShown(kMoving);
        SetHintShown(kRotation);
    } else if (id == kMoving || id == kRotation) {
        m_hints.insert(kBoth);
    }
}

void CProfile::AddPuzzle(const CPuzzleStatePtr& state) {
    if (!state) return;
    // Pushed to the front, so index 0 is always the newest.
    m_puzzles.push_front(state);
    state->SetWidgetOffset(velm::misc::Vector<float>(0.0f, 0.0f));
    // A state that already has a layout name keeps it; only an unnamed state gets a number.
    if (!state->GetSaveFileName().empty()) return;
    // A number whose file is on disk or in the list belongs to another puzzle
    // (the list may have been lost while the layout files stayed).
    for (;;) {
        // With the counter at 3, "3.xml" is skipped if another state lists it or the file exists,
        // and "4.xml" is tried next. The new state's own empty name never matches.
        const std::wstring name = std::to_wstring(TakeNumber(m_nextPuzzleNumber)) + L".xml";
        const bool listed = std::any_of(m_puzzles.begin(), m_puzzles.end(), [&](const CPuzzleStatePtr& s) {
            return FoldCase(s->GetSaveFileName()) == FoldCase(name);
        });
        std::wstring path;
        if (listed || !GetLayoutPath(name, path) || PathExists(path)) continue;
        state->SetSaveFileName(name);
        return;
    }
}

void CProfile::RemovePuzzle(const CPuzzleStatePtr& state) {
    if (!state) return;
    // Compares pointers, not contents, and removes every occurrence.
    m_puzzles.erase(std::remove(m_puzzles.begin(), m_puzzles.end(), state), m_puzzles.end());
}

bool CProfile::HasPuzzle(const CPuzzleStatePtr& state) const {
    return state && std::find(m_puzzles.begin(), m_puzzles.end(), state) != m_puzzles.end();
}

bool CProfile::GetLayoutPath(const std::wstring& name, std::wstring& path) const {
    if (!IsPlainName(name)) {
        GetGameLog().LogFormat(CLogClient::Warning,
                               L"The piece layout name \"%ls\" is not a plain file name; it is neither read nor written",
                               name.c_str());
        return false;
    }
    path = velm::misc::AppendPath(velm::misc::AppendPath(GetFolderPath(), L"Puzzles"), name);
    return true;
}

void CProfile::RemoveFinishedPuzzles() {
    m_puzzles.erase(std::remove_if(m_puzzles.begin(), m_puzzles.end(),
                                   [](const CPuzzleStatePtr& s) {
                                       const CCutParameter& cut = s->GetCut();
                                       // Widened to long long before multiplying, so columns times
                                       // rows cannot overflow int. A state is dropped when
                                       // PieceAmount equals that product.
                                       return (long long)s->GetGameState().PieceAmount ==
                                              (long long)cut.GetColumns() * cut.GetRows();
                                   }),
                    m_puzzles.end());
}

// ---------------------------------------------------------------- GUID

std::wstring CreateGuidString() {
    GUID guid{};
    // The fallback sets only Data1 to Data3; Data4 stays zero from the brace initialisation.
    if (FAILED(CoCreateGuid(&guid))) {
        // Never expected; a time-and-counter text keeps the format and stays unique in this run.
        static unsigned counter = 0;
        guid.Data1 = GetTickCount();
        guid.Data2 = WORD(GetCurrentProcessId());
        guid.Data3 = WORD(++counter);
    }
    wchar_t text[64];
    // Without padding, lengths vary. At most 8+4+4+16 = 32 digits, well inside the 64-character
    // buffer.
    std::swprintf(text, 64, L"%lx%x%x%x%x%x%x%x%x%x%x", (unsigned long)guid.Data1, unsigned(guid.Data2),
                  unsigned(guid.Data3), unsigned(guid.Data4[0]), unsigned(guid.Data4[1]), unsigned(guid.Data4[2]),
                  unsigned(guid.Data4[3]), unsigned(guid.Data4[4]), unsigned(guid.Data4[5]), unsigned(guid.Data4[6]),
                  unsigned(guid.Data4[7]));
    return text;
}

// ---------------------------------------------------------------- manager

CProfileManager::CProfileManager() { Read(); }

CProfileManager::CProfileManager(bool writesList) : m_writesList(writesList) { Read(); }

CProfileManager::~CProfileManager() {
    Save();
    // The current profile is released after Save, so Save can still write its files.
    m_current.reset();
}

// m_writesList is not copied, so which manager writes the list stays fixed.
CProfileManager& CProfileManager::operator=(const CProfileManager& other) {
    if (this == &other) return *this;
    // Dropping the edit copy makes the copied committed list the active one.
    m_edit.reset();
    m_committed = other.m_committed;
    m_current = other.m_current;
    return *this;
}

void CProfileManager::Read() {
    CSettings tree;
    const std::wstring path = velm::misc::AppendPath(GetSavesFolder(), L"profiles.xml");
    if (const CSettingsGroup* profiles = LoadPlayerFile(tree, path, L"profiles")) {
        for (const auto& child : profiles->GetChildren()) {
            // Children with other element names are ignored.
            if (child->GetId() != L"profile") continue;
            const std::wstring& folder = child->GetValue(L"folder");
            if (!IsPlainName(folder)) {
                GetGameLog().LogFormat(CLogClient::Warning,
                                       L"Skipped the profile \"%ls\": its folder \"%ls\" is not a plain folder name",
                                       child->GetValue(L"name").c_str(), folder.c_str());
                continue;
            }
            // insert keeps the first entry when a GUID appears twice.
            m_committed.Profiles.insert(
                std::make_pair(child->GetValue(L"guid"), std::make_pair(child->GetValue(L"name"), folder)));
        }
        m_committed.CurrentGuid = profiles->GetValue(L"current_guid");
        ReadCounter(*profiles, L"next_folder_number", m_committed.NextFolderNumber);
    }
    // Opens and applies the saved current profile, or clears the current GUID when it names no
    // usable entry.
    SetCurrentProfile(m_committed.CurrentGuid);
}

const std::wstring& CProfileManager::GetProfileGUID(unsigned index) const {
    const ProfileList& list = GetActiveList();
    // Indexes follow the map's order, sorted by GUID text. An index past the end gives the empty
    // text.
    if (index >= list.Profiles.size()) return EmptyText();
    auto it = list.Profiles.begin();
    std::advance(it, index);
    return it->first;
}

const std::wstring& CProfileManager::GetProfileName(const std::wstring& guid) const {
    const ProfileList& list = GetActiveList();
    auto it = list.Profiles.find(guid);
    return it == list.Profiles.end() ? EmptyText() : it->second.first;
}

const std::wstring& CProfileManager::GetProfileFolder(const std::wstring& guid) const {
    const ProfileList& list = GetActiveList();
    auto it = list.Profiles.find(guid);
    return it == list.Profiles.end() ? EmptyText() : it->second.second;
}

void CProfileManager::SetProfileName(const std::wstring& guid, const std::wstring& name) {
    ProfileList& list = ActiveList();
    auto it = list.Profiles.find(guid);
    if (it != list.Profiles.end()) it->second.first = name;
}

CProfilePtr CProfileManager::OpenCurrent(ProfileList& list) {
    // An empty GUID means no profile, without a warning.
    if (list.CurrentGuid.empty()) return CProfilePtr();
    auto it = list.Profiles.find(list.CurrentGuid);
    CProfilePtr profile;
    // Open gives null for a folder that is not plain, which leads to the same warning and
    // clearing.
    if (it != list.Profiles.end()) profile = CProfile::Open(it->second.first, it->second.second);
    if (!profile) {
        // Without an entry there is no folder of its own: its files would land
        // in the saves folder itself. The game asks for a profile instead.
        GetGameLog().LogFormat(CLogClient::Warning, L"The current profile \"%ls\" is not in the list; none is current",
                               list.CurrentGuid.c_str());
        list.CurrentGuid.clear();
    }
    return profile;
}

void CProfileManager::SetCurrentProfile(const std::wstring& guid) {
    ActiveList().CurrentGuid = guid;
    // While editing, only the edit copy's GUID changes; the profile itself is opened in Apply.
    if (m_edit) return;
    CProfilePtr next = OpenCurrent(m_committed);
    m_current.swap(next);
    next.reset();  // the previous one saves when this was its last holder
    // The newly current profile's options take effect at once.
    if (m_current) m_current->GetOptions().Apply();
}

std::wstring CProfileManager::AddProfile(const std::wstring& name) {
    ProfileList& list = ActiveList();
    const std::wstring guid = CreateGuidString();
    // A folder on disk or in the list belongs to another player (the list may
    // have been lost while the folders stayed).
    std::wstring folder;
    for (;;) {
        // Yields "profile 0", "profile 1", and so on. A name is taken if the list holds it in any
        // letter case or its folder exists on disk.
        folder = L"profile " + std::to_wstring(TakeNumber(list.NextFolderNumber));
        const std::wstring key = FoldCase(folder);
        bool listed = false;
        for (const auto& entry : list.Profiles) listed = listed || FoldCase(entry.second.second) == key;
        if (!listed && !PathExists(velm::misc::AppendPath(GetSavesFolder(), folder))) break;
    }
    list.Profiles[guid] = std::make_pair(name, folder);
    // During an edit, this only marks the new entry current in the copy.
    SetCurrentProfile(guid);
    return guid;
}

// Only the list entry goes; the folder and its files stay on disk, and the current GUID is not
// touched.
void CProfileManager::RemoveProfile(const std::wstring& guid) { ActiveList().Profiles.erase(guid); }

void CProfileManager::Copy() {
    // An existing copy is reused and overwritten with the committed list.
    if (!m_edit) m_edit.reset(new ProfileList());
    *m_edit = m_committed;
}

void CProfileManager::Apply() {
    if (!m_edit) return;
    // The profile is reopened only when the current GUID changed.
    if (m_edit->CurrentGuid != m_committed.CurrentGuid) {
        CProfilePtr next = OpenCurrent(*m_edit);
        m_current.swap(next);
    }
    m_committed.CurrentGuid = m_edit->CurrentGuid;
    m_committed.NextFolderNumber = m_edit->NextFolderNumber;
    // Swapped rather than copied, since the edit copy is discarded right after.
    m_committed.Profiles.swap(m_edit->Profiles);
    m_edit.reset();
}

void CProfileManager::Cancel() { m_edit.reset(); }

void CProfileManager::Save() {
    // A manager that does not write the list also skips saving the current profile here.
    if (!m_writesList) return;
    CXmlWriter writer(true);
    CXmlElement profiles(writer, "profiles");
    profiles.Attr("current_guid", ToXmlUtf8(m_committed.CurrentGuid).c_str());
    profiles.Attr("next_folder_number", ValueToString(m_committed.NextFolderNumber));
    // Never the edit copy of an open dialog: what it holds is not applied yet.
    for (const auto& entry : m_committed.Profiles) {
        CXmlElement profile(profiles, "profile");
        profile.Attr("guid", ToXmlUtf8(entry.first).c_str());
        profile.Attr("name", ToXmlUtf8(entry.second.first).c_str());
        profile.Attr("folder", ToXmlUtf8(entry.second.second).c_str());
        profile.Flush();
    }
    profiles.Flush();
    const std::wstring path = velm::misc::AppendPath(GetSavesFolder(), L"profiles.xml");
    // Creates the saves folder on a first run, before anything is written there.
    velm::misc::CreateFoldersForPath(path);
    SavePlayerFile(writer, path);
    if (m_current) m_current->Save();
}

} // namespace kesta
