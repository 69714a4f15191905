// Nothing a player owns is lost: unreadable files are kept aside, numbers are
// never reused, one object per profile folder, only the game's own manager
// writes the list, and names read from files stay inside the saves folder.
#include "player_fixture.h"

#include <map>

#include "game/player_files.h"
#include "game/profile.h"

using kesta::CProfileManager;
using kesta::CProfilePtr;
using kesta::CPuzzleState;
using kesta::CPuzzleStatePtr;
using playertest::PlayerFolder;

namespace {

using playertest::Files;
using playertest::Snapshot;

// Converts wide text to UTF-8 so that gtest traces and failure messages can print file names.
std::string Narrow(const std::wstring& w) { return velm::misc::WideToUtf8(w); }

// Builds a filled save folder through the real repository and snapshots it, so each test can
// reopen the game and compare every file byte for byte with what was there before.
class DataLoss : public PlayerFolder {
protected:
    // Two players, Ann current with a started puzzle and its layout, a record.
    Files MakePlayers() {
        // Open hands back the repository over the fixture's folder. The Close below is what puts
        // everything on disk, as later tests read files only after closing.
        kesta::CRepository& r = Open();
        ann = r.ProfileManager.AddProfile(L"Ann");
        bob = r.ProfileManager.AddProfile(L"Bob");
        r.ProfileManager.SetCurrentProfile(ann);
        CProfilePtr p = r.ProfileManager.GetCurrentProfile();
        p->SetHintShown(L"help_moving");
        p->SetTabName(L"nature");
        p->GetOptions().SetMusicVolume(0.5f);
        CPuzzleStatePtr state(new CPuzzleState(velm::core::CSettingsGroup::GetEmpty()));
        state->SetImageId(L"sea");
        state->GetCut().SetGrid(4, 3);
        state->GetGameState().PieceAmount = 9;
        p->AddPuzzle(state);
        // Writes the layout file that Ann's puzzle, numbered 0 by AddPuzzle, refers to, so the
        // Puzzles folder has content that must survive too.
        WriteXml(Saves(L"profile 0\\Puzzles\\0.xml"), "<puzzle/>");
        // Adds a record so that records.xml also holds data the damage tests must keep.
        r.Records.push_front(kesta::CRecord{L"Ann", state->Clone()});
        p.reset();
        Close();
        // Snapshot keys are paths relative to appdata, such as "saves\\profile 0\\hints.xml", and
        // the values are the raw file contents.
        return Snapshot(dir.File(L"appdata"));
    }
    std::wstring ann, bob;
};

TEST_F(DataLoss, UnreadableFilesAreKeptAsideAndNothingElseIsLost) {
    const Files before = MakePlayers();
    // Covers the list, the records and each of Ann's four profile files.
    const std::vector<std::wstring> names = {L"saves\\records.xml",           L"saves\\profiles.xml",
                                             L"saves\\profile 0\\options.xml", L"saves\\profile 0\\hints.xml",
                                             L"saves\\profile 0\\puzzles.xml", L"saves\\profile 0\\state.xml"};
    // The three damages are an empty file, a file cut off inside an attribute value, and
    // well-formed XML with the wrong root element. With six names this makes 18 runs.
    const std::vector<std::string> damages = {"", "<?xml version=\"1.0\"?>\n<records><record player_guid=\"A",
                                              "<unexpected top=\"1\"/>"};
    for (const std::wstring& name : names) {
        for (const std::string& damage : damages) {
            SCOPED_TRACE(Narrow(name) + " <- " + damage);
            // Restores every original file before each run, so a file rewritten in one run cannot
            // leak into the next.
            for (const auto& f : before) Write(dir.File(L"appdata\\" + f.first), f.second);
            Write(dir.File(L"appdata\\" + name), damage);
            // The capture must exist before Open, because the damaged file is found and reported
            // while loading.
            testsupport::LogCapture log;
            Open();
            Close();
            const Files after = Snapshot(dir.File(L"appdata"));
            for (const auto& f : before) {
                // The damaged file itself is written afresh by the game, so it is the one file not
                // compared.
                if (f.first == name) continue;
                EXPECT_EQ(after.at(f.first), f.second) << Narrow(f.first);
            }
            ASSERT_TRUE(after.count(name + L".bad"));
            EXPECT_EQ(after.at(name + L".bad"), damage);
            EXPECT_TRUE(after.count(name));  // the game went on and saved afresh
            // The report is matched on the bare file name plus ".bad". For example,
            // "saves\\profile 0\\hints.xml" must produce a level-30 record on the "game" channel
            // whose text contains "hints.xml.bad".
            bool reported = false;
            for (const auto& r : log.Records())
                reported = reported || (r.level == 30 && r.channel == L"game" &&
                                        r.text.find(name.substr(name.find_last_of(L'\\') + 1) + L".bad") !=
                                            std::wstring::npos);
            EXPECT_TRUE(reported);
            // Removes the kept copy so that the next run's damage is again kept as ".bad" rather
            // than ".bad2".
            DeleteFileW(dir.File(L"appdata\\" + name + L".bad").c_str());
        }
    }
}

// Shows that an existing ".bad" file keeps its bytes and that the next unreadable copy gets the
// next free suffix, ".bad2".
TEST_F(DataLoss, AnEarlierBadFileIsNotOverwritten) {
    Write(Saves(L"records.xml.bad"), "first");
    Write(Saves(L"records.xml"), "second");
    Open();
    Close();
    EXPECT_EQ(Read(Saves(L"records.xml.bad")), "first");
    EXPECT_EQ(Read(Saves(L"records.xml.bad2")), "second");
}

// MakePlayers left folders "profile 0" and "profile 1" on disk. With the list deleted, the folder
// counter is lost and numbering restarts, skipping every folder that exists.
TEST_F(DataLoss, NumbersOfExistingFoldersAndFilesAreSkipped) {
    MakePlayers();
    // The list and Ann's puzzles are gone; the folders and layout files stay.
    DeleteFileW(Saves(L"profiles.xml").c_str());
    // Creates the folder "profile 3" by writing a file into it, so that the number 3 is taken on
    // disk only.
    Write(Saves(L"profile 3\\x"), "");
    CProfileManager& m = Open().ProfileManager;
    const std::wstring carol = m.AddProfile(L"Carol");
    // Numbers 0 and 1 are taken, so the first free number is 2. Dan then skips 3, which exists,
    // and gets 4.
    EXPECT_EQ(m.GetProfileFolder(carol), L"profile 2");
    EXPECT_EQ(m.GetProfileFolder(m.AddProfile(L"Dan")), L"profile 4");

    m.SetCurrentProfile(carol);
    // Puts layouts 0 and 1 on disk in Carol's folder, so puzzle numbering must skip them.
    WriteXml(Saves(L"profile 2\\Puzzles\\0.xml"), "<puzzle/>");
    WriteXml(Saves(L"profile 2\\Puzzles\\1.xml"), "<puzzle/>");
    CPuzzleStatePtr a(new CPuzzleState(velm::core::CSettingsGroup::GetEmpty()));
    CPuzzleStatePtr b(new CPuzzleState(velm::core::CSettingsGroup::GetEmpty()));
    b->SetSaveFileName(L"3.xml");
    CProfilePtr p = m.GetCurrentProfile();
    // b keeps its given name "3.xml". a, added afterwards, skips 0 and 1 on disk and gets 2.
    p->AddPuzzle(b);
    p->AddPuzzle(a);
    EXPECT_EQ(a->GetSaveFileName(), L"2.xml");
    CPuzzleStatePtr c(new CPuzzleState(velm::core::CSettingsGroup::GetEmpty()));
    p->AddPuzzle(c);
    EXPECT_EQ(c->GetSaveFileName(), L"4.xml");  // 3.xml is named by the list
}

// Shows that the loaded profile object is kept, not reloaded. Selecting it again, switching away
// and back inside a Copy/Apply, and asking a second manager all yield the same pointer. An edit
// made through it before these calls is therefore not lost.
TEST_F(DataLoss, MakingTheLoadedProfileCurrentAgainKeepsItsChanges) {
    MakePlayers();
    CProfileManager& m = Open().ProfileManager;
    CProfilePtr first = m.GetCurrentProfile();
    first->SetHintShown(L"help_zoom");
    m.SetCurrentProfile(ann);
    EXPECT_EQ(m.GetCurrentProfile(), first);
    m.SetCurrentProfile(bob);
    m.Copy();
    m.SetCurrentProfile(ann);
    m.Apply();
    EXPECT_EQ(m.GetCurrentProfile(), first);
    {
        CProfileManager scripts;  // a dialog's own manager shares the loaded profile
        EXPECT_EQ(scripts.GetCurrentProfile(), first);
    }
    first.reset();
    Close();
    // The hint set through `first` reaches disk, so the shared object is the one Close saves.
    EXPECT_NE(Read(Saves(L"profile 0\\hints.xml")).find("help_zoom"), std::string::npos);
}

// A separately constructed manager may edit profiles, but only the repository's manager writes
// profiles.xml. Profile data such as the tab name is still saved.
TEST_F(DataLoss, OnlyTheGamesOwnManagerWritesTheList) {
    MakePlayers();
    kesta::CRepository& r = Open();
    const std::string list = Read(Saves(L"profiles.xml"));
    {
        CProfileManager scripts;
        scripts.AddProfile(L"Eve");
        scripts.SetCurrentProfile(ann);
        r.ProfileManager.GetCurrentProfile()->SetTabName(L"newer");
        r.Save();
    }
    // Eve, added by the dialog's manager, does not reach the list even though the repository
    // saved.
    EXPECT_EQ(Read(Saves(L"profiles.xml")), list);
    EXPECT_NE(Read(Saves(L"profile 0\\state.xml")).find("newer"), std::string::npos);

    // Assigning a manager takes its list and profile; the repository's still writes.
    {
        CProfileManager scripts;
        scripts.AddProfile(L"Eve");
        // Assignment copies the list and the current profile, but the repository's manager keeps
        // the role of writing the list.
        r.ProfileManager = scripts;
    }
    EXPECT_TRUE(r.ProfileManager.WritesList());
    // Ann, Bob and Eve. Eve is current because AddProfile makes the new profile current.
    EXPECT_EQ(r.ProfileManager.GetProfileAmount(), 3u);
    EXPECT_EQ(r.ProfileManager.GetCurrentProfile()->GetName(), L"Eve");
    Close();
    EXPECT_NE(Read(Saves(L"profiles.xml")).find("Eve"), std::string::npos);
}

// In each case current_guid points at no entry, or at an entry whose folder is missing, empty or
// not a single plain name. Loading must then leave no current profile and create no folder.
TEST_F(DataLoss, CurrentGuidWithoutAUsableEntryMeansNoProfile) {
    struct Case {
        const char* name;
        const char* list;
    };
    const Case cases[] = {
        {"no entry", "<profiles current_guid=\"zz\"><profile guid=\"a\" name=\"A\" folder=\"a\"/></profiles>"},
        {"empty folder", "<profiles current_guid=\"a\"><profile guid=\"a\" name=\"A\" folder=\"\"/></profiles>"},
        {"missing folder", "<profiles current_guid=\"a\"><profile guid=\"a\" name=\"A\"/></profiles>"},
        {"parent folder", "<profiles current_guid=\"a\"><profile guid=\"a\" name=\"A\" folder=\"..\"/></profiles>"},
        {"escaping path", "<profiles current_guid=\"a\"><profile guid=\"a\" name=\"A\" folder=\"..\\..\\out\"/></profiles>"},
        {"nested path", "<profiles current_guid=\"a\"><profile guid=\"a\" name=\"A\" folder=\"x/y\"/></profiles>"},
        {"drive", "<profiles current_guid=\"a\"><profile guid=\"a\" name=\"A\" folder=\"C:out\"/></profiles>"},
        {"trailing dot", "<profiles current_guid=\"a\"><profile guid=\"a\" name=\"A\" folder=\"out.\"/></profiles>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is rebuilt by hand with appdata two levels down ("data\\appdata"). An escape
        // through ".." or "..\\..\\out" would then still land inside the snapshot root and be
        // caught below.
        TearDown();
        testsupport::TempDir folder;
        // After TearDown the app-data folder and the options target are registered again for the
        // new temporary folder.
        kesta::SetAppDataFolder(folder.File(L"data\\appdata"));
        kesta::SetOptionsTarget(&target);
        WriteXml(folder.File(L"data\\appdata\\saves\\profiles.xml"), c.list);
        CProfileManager& m = Open().ProfileManager;
        EXPECT_FALSE(m.GetCurrentProfile());
        EXPECT_EQ(m.GetCurrentProfileGUID(), L"");
        Close();
        // Snapshots the whole temporary root. Only the list and records.xml may exist, so no
        // profile folder was created anywhere, escaped or not.
        const Files all = Snapshot(folder.Path());
        for (const auto& f : all)
            EXPECT_TRUE(f.first == L"data\\appdata\\saves\\profiles.xml" ||
                        f.first == L"data\\appdata\\saves\\records.xml")
                << Narrow(f.first);
    }
}

// Of the four entries, the two whose names leave the Puzzles folder are dropped and logged.
// "1.xml" is kept, and the entry with no name is kept with an empty name, which gives a count of
// 2.
TEST_F(DataLoss, PuzzleFileNamesStayInsideThePuzzlesFolder) {
    WriteProfiles({{"a", "Ann", "ann"}});
    WriteXml(Saves(L"ann\\puzzles.xml"),
          "<puzzles next_puzzle_number=\"2\">"
          "<puzzle><puzzle_state save_file_name=\"..\\..\\..\\escape.xml\"/></puzzle>"
          "<puzzle><puzzle_state save_file_name=\"C:\\escape.xml\"/></puzzle>"
          "<puzzle><puzzle_state save_file_name=\"1.xml\"/></puzzle>"
          "<puzzle><puzzle_state/></puzzle></puzzles>");
    testsupport::LogCapture log;
    CProfilePtr p = Open().ProfileManager.GetCurrentProfile();
    ASSERT_EQ(p->GetPuzzleCount(), 2u);
    EXPECT_EQ(p->GetPuzzle(0)->GetSaveFileName(), L"1.xml");
    EXPECT_EQ(p->GetPuzzle(1)->GetSaveFileName(), L"");
    EXPECT_TRUE(log.Contains(L"..\\..\\..\\escape.xml"));
    EXPECT_TRUE(log.Contains(L"C:\\escape.xml"));
}

// The game may save while the players dialog is open (closed from outside):
// the list written is the applied one, never the dialog's edit copy.
TEST_F(DataLoss, SavingWhileTheDialogEditsWritesTheAppliedList) {
    // After Copy, the removal, the addition and the rename all act on the edit copy, and r.Save
    // writes the applied list. Bob stays, Ann keeps her name and Eve is absent until Apply.
    MakePlayers();
    kesta::CRepository& r = Open();
    CProfileManager& m = r.ProfileManager;
    m.Copy();
    m.RemoveProfile(bob);
    m.AddProfile(L"Eve");
    m.SetProfileName(ann, L"Annie");
    r.Save();
    const std::string list = Read(Saves(L"profiles.xml"));
    EXPECT_NE(list.find("name=\"Bob\""), std::string::npos) << list;
    EXPECT_NE(list.find("name=\"Ann\""), std::string::npos) << list;
    EXPECT_EQ(list.find("Eve"), std::string::npos) << list;
    EXPECT_EQ(list.find("Annie"), std::string::npos) << list;
    // Applied, the changes are what the next save writes.
    m.Apply();
    Close();
    const std::string applied = Read(Saves(L"profiles.xml"));
    EXPECT_EQ(applied.find("name=\"Bob\""), std::string::npos) << applied;
    EXPECT_NE(applied.find("Eve"), std::string::npos) << applied;
}

// Counters read from files hand out valid numbers up to the last int and then
// start again from 0, skipping those in use; a negative one starts at 0.
TEST_F(DataLoss, CountersAtTheirLimitStayValid) {
    // Folders 0 and 1 are Ann's and Bob's, layout 0 is Ann's.
    const struct {
        // The counter text is written both as next_folder_number and as next_puzzle_number. The
        // expected results follow in folders and layouts.
        const char* counter;
        const wchar_t* folders[2];
        const wchar_t* layouts[2];
    } cases[] = {
        {"2147483647", {L"2147483647", L"2"}, {L"2147483647", L"1"}},
        {"-7", {L"2", L"3"}, {L"1", L"2"}},
        {"99999999999", {L"2", L"3"}, {L"1", L"2"}},  // unreadable: the default
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.counter);
        // Each case uses its own temporary folder, so the numbers in use are always exactly
        // folders 0 and 1 and layout 0.
        testsupport::TempDir folder;
        kesta::SetAppDataFolder(folder.File(L"appdata"));
        const std::wstring saves = folder.File(L"appdata\\saves\\");
        WriteXml(saves + L"profiles.xml", std::string("<profiles current_guid=\"a\" next_folder_number=\"") + c.counter +
                                              "\"><profile guid=\"a\" name=\"Ann\" folder=\"profile 0\"/>"
                                              "<profile guid=\"b\" name=\"Bob\" folder=\"profile 1\"/></profiles>");
        WriteXml(saves + L"profile 0\\puzzles.xml", std::string("<puzzles next_puzzle_number=\"") + c.counter +
                                                       "\"><puzzle><puzzle_state save_file_name=\"0.xml\"/></puzzle></puzzles>");
        WriteXml(saves + L"profile 1\\puzzles.xml", "<puzzles/>");
        CProfileManager& m = Open().ProfileManager;
        EXPECT_EQ(m.GetProfileFolder(m.AddProfile(L"Carol")), L"profile " + std::wstring(c.folders[0]));
        EXPECT_EQ(m.GetProfileFolder(m.AddProfile(L"Dan")), L"profile " + std::wstring(c.folders[1]));
        // Ann is already current through current_guid. The ASSERT then checks that her entry
        // loaded into a usable profile.
        m.SetCurrentProfile(L"a");
        CProfilePtr p = m.GetCurrentProfile();
        ASSERT_TRUE(p);
        CPuzzleStatePtr a(new CPuzzleState(velm::core::CSettingsGroup::GetEmpty()));
        CPuzzleStatePtr b(new CPuzzleState(velm::core::CSettingsGroup::GetEmpty()));
        p->AddPuzzle(a);
        p->AddPuzzle(b);
        EXPECT_EQ(a->GetSaveFileName(), std::wstring(c.layouts[0]) + L".xml");
        EXPECT_EQ(b->GetSaveFileName(), std::wstring(c.layouts[1]) + L".xml");
        p.reset();
        Close();
    }
}

// Accepts one name that may contain spaces, digits, dots or non-ASCII letters. It rejects empty
// names, "." and "..", either slash, a drive prefix, a trailing dot or space, wildcards, control
// characters and a leading double backslash.
TEST(PlainNames, OnlySinglePlainNamesPass) {
    const std::pair<const wchar_t*, bool> cases[] = {
        {L"profile 0", true}, {L"0.xml", true},   {L"Zoë", true},     {L"", false},      {L".", false},
        {L"..", false},       {L"a\\b", false},   {L"a/b", false},    {L"C:x", false},   {L"x.", false},
        {L"x ", false},       {L"a*b", false},    {L"a?b", false},    {L"a\tb", false},  {L"\\\\srv", false},
    };
    for (const auto& c : cases) EXPECT_EQ(kesta::IsPlainName(c.first), c.second) << Narrow(c.first);
}

// Damaging any player file anywhere: no crash, and no other file changes.
TEST_F(DataLoss, MutatedPlayerFilesChangeNothingElse) {
    const Files before = MakePlayers();
    Files files;
    for (const auto& f : before)
        if (f.first.find(L"Puzzles") == std::wstring::npos) files.insert(f);  // layouts are read only in play
    // Counts completed runs. A failing ASSERT inside the lambda returns from that run only and
    // skips the increment.
    int runs = 0;
    playertest::ForEachDamagedFile(files, [&](const std::wstring& victim, const std::string& damaged) {
        testsupport::TempDir folder;
        kesta::SetAppDataFolder(folder.File(L"appdata"));
        for (const auto& f : before) Write(folder.File(L"appdata\\" + f.first), f.second);
        Write(folder.File(L"appdata\\" + victim), damaged);
        Open();
        Close();
        const Files after = Snapshot(folder.File(L"appdata"));
        for (const auto& f : before) {
            if (f.first == victim) continue;
            auto it = after.find(f.first);
            ASSERT_TRUE(it != after.end()) << Narrow(f.first);
            ASSERT_EQ(it->second, f.second) << Narrow(f.first);
        }
        ++runs;
    });
    // Shows that the helper produced many damaged variants, not just a few.
    EXPECT_GT(runs, 100);
}

} // namespace
