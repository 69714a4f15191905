// Options, profiles, records and the puzzle catalogue with real files.
#include "player_fixture.h"

#include "game/profile.h"

using kesta::COptionsValue;
using kesta::CProfileManager;
using kesta::CProfilePtr;
using kesta::CPuzzleState;
using kesta::CPuzzleStatePtr;
using playertest::PlayerFolder;

namespace {

// Every written file is compared as exact text starting with this declaration line.
const char kHeader[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// Puzzle states built for tests, with an empty settings group.
CPuzzleStatePtr NewState() { return CPuzzleStatePtr(new CPuzzleState(velm::core::CSettingsGroup::GetEmpty())); }

// ---------------------------------------------------------------- options

class Options : public PlayerFolder {};

// A default-built COptionsValue takes its values from the built-in constants and has no file path.
TEST_F(Options, DefaultsComeFromTheConstants) {
    COptionsValue o;
    EXPECT_EQ(o.GetMusicVolume(), 0.75f);
    EXPECT_EQ(o.GetSoundVolume(), 0.25f);
    EXPECT_FALSE(o.GetFullScreen());
    EXPECT_EQ(o.GetBackgroundColor(), velm::graphics::Color(10, 20, 30, 255));
    EXPECT_TRUE(o.GetPath().empty());

    // SetDefaults replaces those defaults. An empty music value reads as 0, "TRUE" is not "true",
    // and a missing background_color gives a fully transparent black.
    SetDefaults("music_volume=\"\" full_screen=\"TRUE\" game_cursor=\"true\"");
    COptionsValue other;
    EXPECT_EQ(other.GetMusicVolume(), 0.0f);
    EXPECT_FALSE(other.GetFullScreen());  // only exactly "true"
    EXPECT_TRUE(other.GetGameCursor());
    EXPECT_EQ(other.GetBackgroundColor(), velm::graphics::Color(0, 0, 0, 0));

    // Without a path nothing is written anywhere.
    other.Save();
    EXPECT_FALSE(Exists(dir.File(L"appdata")));
}

// Colours are stored as one signed 32-bit int with alpha in the top byte, then red, green and
// blue. For example, Color(1,2,3,4) is 0x04010203 = 67174915, opaque black is 0xFF000000 =
// -16777216, and opaque white is -1. Note that the file says "music" and "sound" while the
// defaults say "music_volume" and "sound_volume".
TEST_F(Options, FileRoundTrip) {
    struct Case {
        float music, sound;
        bool full, cursor;
        velm::graphics::Color colour;
        const char* text;
    };
    const Case cases[] = {
        {0.5f, 1.0f, true, false, velm::graphics::Color(0, 0, 0, 255),
         "<options music=\"0.500\" sound=\"1\" full_screen=\"true\" game_cursor=\"false\" background_color=\"-16777216\" />"},
        {0.0f, 0.125f, false, true, velm::graphics::Color(1, 2, 3, 4),
         "<options music=\"0\" sound=\"0.125\" full_screen=\"false\" game_cursor=\"true\" background_color=\"67174915\" />"},
        {2.0f, 0.333f, false, false, velm::graphics::Color(255, 255, 255, 255),
         "<options music=\"2\" sound=\"0.333\" full_screen=\"false\" game_cursor=\"false\" background_color=\"-1\" />"},
    };
    const std::wstring path = dir.File(L"options.xml");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        COptionsValue o;
        o.Load(path);  // missing: the defaults stay, the path is kept
        o.SetMusicVolume(c.music);
        o.SetSoundVolume(c.sound);
        o.SetFullScreen(c.full);
        o.SetGameCursor(c.cursor);
        o.SetBackgroundColor(c.colour);
        o.Save();
        EXPECT_EQ(Read(path), std::string(kHeader) + c.text + "\n");

        COptionsValue back;
        back.Load(path);
        EXPECT_EQ(back.GetMusicVolume(), c.music);
        EXPECT_EQ(back.GetSoundVolume(), c.sound);
        EXPECT_EQ(back.GetFullScreen(), c.full);
        EXPECT_EQ(back.GetGameCursor(), c.cursor);
        EXPECT_EQ(back.GetBackgroundColor(), c.colour);
        // Deleting the file makes the next case's Load miss again and start from the defaults.
        DeleteFileW(path.c_str());
    }
}

// Only music is in the file, so sound, full screen, cursor and colour come from SetDefaults.
TEST_F(Options, FileWithOnlyMusicKeepsTheRest) {
    SetDefaults("sound_volume=\"0.25\" full_screen=\"true\" game_cursor=\"true\" background_color=\"#255 0 0 0\"");
    WriteXml(dir.File(L"options.xml"), "<options music=\"0.4\"/>");
    COptionsValue o;
    o.Load(dir.File(L"options.xml"));
    EXPECT_EQ(o.GetMusicVolume(), 0.4f);
    EXPECT_EQ(o.GetSoundVolume(), 0.25f);
    EXPECT_TRUE(o.GetFullScreen());
    EXPECT_TRUE(o.GetGameCursor());
    o.Save();
    // The default colour string "#255 0 0 0" saves with the same value as Color(0,0,0,255) in the
    // round trip above.
    EXPECT_NE(Read(dir.File(L"options.xml")).find("background_color=\"-16777216\""), std::string::npos);
}

// A transparent table colour would hide the table's picture: the default stays.
TEST_F(Options, TransparentColourInFileKeepsTheDefault) {
    // By the packing above, "0" is alpha 0, which is rejected in favour of the default colour.
    WriteXml(dir.File(L"options.xml"), "<options background_color=\"0\"/>");
    COptionsValue o;
    o.Load(dir.File(L"options.xml"));
    EXPECT_EQ(o.GetBackgroundColor(), velm::graphics::Color(10, 20, 30, 255));
}

TEST_F(Options, ApplySetsModeVolumesAndCursor) {
    struct Case {
        const char* name;
        bool rendererFull, forced, recordFull;
        std::vector<std::wstring> calls;
        bool recordAfter;
    };
    // Traced cases: a differing mode produces one mode call. A renderer forced into full screen
    // turns a windowed record into full screen. A windowed renderer ignores the forced flag, and
    // an equal mode produces no mode call.
    const Case cases[] = {
        {"window to full screen", false, false, true,
         {L"mode 1 0x0", L"music 50", L"sound 100", L"cursor on"}, true},
        {"full screen to window", true, false, false,
         {L"mode 0 1024x768", L"music 50", L"sound 100", L"cursor on"}, false},
        {"forced keeps full screen", true, true, false,
         {L"mode 1 0x0", L"music 50", L"sound 100", L"cursor on"}, true},
        {"forced but windowed renderer: no change", false, true, false,
         {L"music 50", L"sound 100", L"cursor on"}, false},
        {"same mode: no change", true, false, true, {L"music 50", L"sound 100", L"cursor on"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        target.calls.clear();
        target.fullscreen = c.rendererFull;
        target.forced = c.forced;
        COptionsValue o;
        o.SetMusicVolume(0.5f);
        o.SetSoundVolume(1.0f);
        o.SetGameCursor(true);
        o.SetFullScreen(c.recordFull);
        o.Apply();
        EXPECT_EQ(target.calls, c.calls);
        EXPECT_EQ(o.GetFullScreen(), c.recordAfter);
    }
}

// ---------------------------------------------------------------- profiles

class Profiles : public PlayerFolder {};

// A save folder with no list starts with no profiles, and an index past the end yields an empty
// GUID.
TEST_F(Profiles, FirstProfileOfAnEmptySaveFolder) {
    CProfileManager& m = Open().ProfileManager;
    EXPECT_EQ(m.GetProfileAmount(), 0u);
    EXPECT_EQ(m.GetCurrentProfileGUID(), L"");
    EXPECT_FALSE(m.GetCurrentProfile());
    EXPECT_EQ(m.GetProfileGUID(0), L"");

    target.calls.clear();
    // The first profile gets a lowercase hex GUID of 11 to 32 characters and folder "profile 0",
    // becomes current and gets its Puzzles folder. Its options are applied, which makes three
    // target calls with no mode change.
    const std::wstring guid = m.AddProfile(L"Ann & \"Bo\"");
    EXPECT_GE(guid.size(), 11u);
    EXPECT_LE(guid.size(), 32u);
    EXPECT_EQ(guid.find_first_not_of(L"0123456789abcdef"), std::wstring::npos);
    EXPECT_EQ(m.GetCurrentProfileGUID(), guid);
    EXPECT_EQ(m.GetProfileFolder(guid), L"profile 0");
    ASSERT_TRUE(m.GetCurrentProfile());
    EXPECT_TRUE(Exists(Saves(L"profile 0\\Puzzles")));
    EXPECT_EQ(target.calls.size(), 3u);  // its options were applied
    EXPECT_EQ(m.GetProfileGUID(m.GetProfileAmount()), L"");

    m.GetCurrentProfile()->SetTabName(L"nature");
    Close();
    // The & and the quotes in the name are written as XML entities. next_folder_number is 1
    // because folder 0 was used.
    EXPECT_EQ(Read(Saves(L"profiles.xml")), std::string(kHeader) + "<profiles current_guid=\"" +
                                                 velm::misc::WideToUtf8(guid) +
                                                 "\" next_folder_number=\"1\" >\n<profile guid=\"" +
                                                 velm::misc::WideToUtf8(guid) +
                                                 "\" name=\"Ann &amp; &quot;Bo&quot;\" folder=\"profile 0\" />\n</profiles>\n");
    EXPECT_EQ(Read(Saves(L"profile 0\\state.xml")), std::string(kHeader) + "<state tab_name=\"nature\" />\n");
    EXPECT_NE(Read(Saves(L"profile 0\\options.xml")).find("<options music=\"0.750\" sound=\"0.250\""),
              std::string::npos);

    // Reopening reads the escaped name back exactly and restores the saved tab name.
    CProfileManager& again = Open().ProfileManager;
    EXPECT_EQ(again.GetProfileName(guid), L"Ann & \"Bo\"");
    ASSERT_TRUE(again.GetCurrentProfile());
    EXPECT_EQ(again.GetCurrentProfile()->GetTabName(), L"nature");
}

// The list holds an empty counter, a non-profile element and a duplicate GUID "b". Reading keeps
// the first "b" ("First", folder "one"), ignores the other element and orders the profiles by
// GUID.
TEST_F(Profiles, ListReading) {
    WriteXml(Saves(L"profiles.xml"),
          "<profiles current_guid=\"b\" next_folder_number=\"\">"
          "<profile guid=\"b\" name=\"First\" folder=\"one\"/><other guid=\"x\" folder=\"x\"/>"
          "<profile guid=\"b\" name=\"Second\" folder=\"two\"/><profile guid=\"a\" name=\"Al\" folder=\"al\"/>"
          "</profiles>");
    CProfileManager& m = Open().ProfileManager;
    ASSERT_EQ(m.GetProfileAmount(), 2u);
    EXPECT_EQ(m.GetProfileGUID(0), L"a");  // GUID order
    EXPECT_EQ(m.GetProfileName(L"b"), L"First");
    EXPECT_EQ(m.GetCurrentProfile()->GetFolderName(), L"one");
    EXPECT_EQ(m.GetProfileName(L"zz"), L"");
    // Both calls name an unknown GUID and change nothing, so there are still 2 profiles.
    m.SetProfileName(L"zz", L"Nobody");
    m.RemoveProfile(L"zz");
    EXPECT_EQ(m.GetProfileAmount(), 2u);
    Close();
    const std::string list = Read(Saves(L"profiles.xml"));
    EXPECT_EQ(list.find("Second"), std::string::npos);
    // The duplicate is not written back, and the empty counter is written as 0.
    EXPECT_NE(list.find("next_folder_number=\"0\""), std::string::npos);
}

TEST_F(Profiles, HintsImplyTheCombinedHelp) {
    WriteProfiles({{"g", "Ann", "ann"}});
    // A hint without an id is read as the empty string, and the tip element is ignored.
    WriteXml(Saves(L"ann\\hints.xml"), "<hints><hint id=\"help_rotation\"/><hint/><tip id=\"x\"/></hints>");
    CProfilePtr p = Open().ProfileManager.GetCurrentProfile();
    ASSERT_TRUE(p);
    // Loading "help_rotation" alone yields the set shown, which also contains
    // "help_rotation_moving".
    EXPECT_EQ(p->GetHints(), (std::set<std::wstring>{L"", L"help_rotation", L"help_rotation_moving"}));
    EXPECT_FALSE(p->IsHintShown(L"help_moving"));

    p->SetHintShown(L"help_moving");
    EXPECT_TRUE(p->IsHintShown(L"help_moving"));
    Close();
    p.reset();
    // Hints are written in set order, which includes the empty id.
    EXPECT_EQ(Read(Saves(L"ann\\hints.xml")),
              std::string(kHeader) + "<hints >\n<hint id=\"\" />\n<hint id=\"help_moving\" />\n<hint "
                                     "id=\"help_rotation\" />\n<hint id=\"help_rotation_moving\" />\n</hints>\n");

    WriteXml(Saves(L"ann\\hints.xml"), "<hints/>");
    p = Open().ProfileManager.GetCurrentProfile();
    // Marking the combined hint also marks both of its parts.
    p->SetHintShown(L"help_rotation_moving");
    EXPECT_EQ(p->GetHints(), (std::set<std::wstring>{L"help_moving", L"help_rotation", L"help_rotation_moving"}));
}

// The counter read from the file is 7. Unnamed puzzles take 7 and then 8, a null puzzle is
// ignored, and a puzzle that already has a name takes no number, so the counter ends at 9.
TEST_F(Profiles, StartedPuzzlesAreNumberedNewestFirst) {
    WriteProfiles({{"g", "Ann", "ann"}});
    WriteXml(Saves(L"ann\\puzzles.xml"), "<puzzles next_puzzle_number=\"7\"/>");
    CProfilePtr p = Open().ProfileManager.GetCurrentProfile();
    CPuzzleStatePtr first = NewState(), second = NewState(), named = NewState();
    first->SetWidgetOffset(velm::misc::Vector<float>(5.0f, 6.0f));
    p->AddPuzzle(first);
    p->AddPuzzle(second);
    p->AddPuzzle(nullptr);
    EXPECT_EQ(first->GetSaveFileName(), L"7.xml");
    EXPECT_EQ(second->GetSaveFileName(), L"8.xml");
    // AddPuzzle resets the widget offset set just before it was added.
    EXPECT_EQ(first->GetWidgetOffset().X, 0.0f);
    named->SetSaveFileName(L"mine.xml");
    named->GetCut().SetGrid(2, 2);
    p->AddPuzzle(named);
    EXPECT_EQ(p->GetNextPuzzleNumber(), 9);
    ASSERT_EQ(p->GetPuzzleCount(), 3u);
    // The newest puzzle is at index 0 and the oldest at the end.
    EXPECT_EQ(p->GetPuzzle(0), named);
    EXPECT_EQ(p->GetPuzzle(2), first);

    // Finished: every piece joined (one group per cell left means none).
    second->GetCut().SetGrid(2, 2);
    second->GetGameState().PieceAmount = 4;
    first->GetCut().SetGrid(2, 2);
    first->GetGameState().PieceAmount = 3;
    // Traced through the reload below: `second`, with 4 pieces on a 2×2 grid, is removed, while
    // `first`, with 3, stays and is found again as "7.xml".
    p->RemoveFinishedPuzzles();
    ASSERT_EQ(p->GetPuzzleCount(), 2u);
    p->RemovePuzzle(named);
    ASSERT_EQ(p->GetPuzzleCount(), 1u);
    Close();
    p.reset();

    p = Open().ProfileManager.GetCurrentProfile();
    ASSERT_EQ(p->GetPuzzleCount(), 1u);
    EXPECT_EQ(p->GetPuzzle(0)->GetSaveFileName(), L"7.xml");
    // The counter stays at 9 after the reload, so removed numbers are not handed out again.
    EXPECT_EQ(p->GetNextPuzzleNumber(), 9);
}

TEST_F(Profiles, CopyAddCancelLeavesNothingBehind) {
    // The second argument makes the stored folder counter 4, as the final list text shows.
    WriteProfiles({{"g", "Ann", "ann"}}, 4);
    Open();
    const std::string listBefore = Read(Saves(L"profiles.xml"));
    CProfileManager& m = repository->ProfileManager;
    CProfilePtr loaded = m.GetCurrentProfile();
    m.Copy();
    // Inside the copy the new profile becomes current by GUID, yet the loaded profile object stays
    // Ann's.
    const std::wstring guid = m.AddProfile(L"Temp");
    EXPECT_EQ(m.GetProfileAmount(), 2u);
    EXPECT_EQ(m.GetCurrentProfileGUID(), guid);
    EXPECT_EQ(m.GetCurrentProfile(), loaded);
    m.SetProfileName(L"g", L"Renamed");
    // Cancel drops the addition and the rename. No folder "profile 4" was made, and the list on
    // disk keeps counter 4.
    m.Cancel();
    EXPECT_EQ(m.GetProfileAmount(), 1u);
    EXPECT_EQ(m.GetCurrentProfileGUID(), L"g");
    EXPECT_EQ(m.GetProfileName(L"g"), L"Ann");
    EXPECT_EQ(m.GetCurrentProfile(), loaded);
    EXPECT_FALSE(Exists(Saves(L"profile 4")));
    loaded.reset();
    Close();
    EXPECT_EQ(Read(Saves(L"profiles.xml")), std::string(kHeader) + "<profiles current_guid=\"g\" "
                                                                   "next_folder_number=\"4\" >\n<profile "
                                                                   "guid=\"g\" name=\"Ann\" folder=\"ann\" />\n</profiles>\n");
    (void)listBefore;
}

// After Copy, switching to Bob changes only the copy, and Ann stays loaded until Apply. Apply then
// loads Bob's saved state but makes no option calls to the target.
TEST_F(Profiles, CopySwitchApplyLoadsTheOtherWithoutApplyingItsOptions) {
    WriteProfiles({{"a", "Ann", "ann"}, {"b", "Bob", "bob"}});
    WriteXml(Saves(L"bob\\state.xml"), "<state tab_name=\"bobs\"/>");
    CProfileManager& m = Open().ProfileManager;
    CProfilePtr ann = m.GetCurrentProfile();
    m.Copy();
    m.SetCurrentProfile(L"b");
    EXPECT_EQ(m.GetCurrentProfile(), ann);
    // Saving meanwhile: the committed list, never the copy's entries.
    m.RemoveProfile(L"a");
    // m.Save writes the committed list, so Ann and current_guid "a" are still present although she
    // was removed in the copy.
    m.Save();
    const std::string saved = Read(Saves(L"profiles.xml"));
    EXPECT_NE(saved.find("current_guid=\"a\""), std::string::npos);
    EXPECT_NE(saved.find("guid=\"a\" name"), std::string::npos);
    target.calls.clear();
    m.Apply();
    ASSERT_TRUE(m.GetCurrentProfile());
    EXPECT_EQ(m.GetCurrentProfile()->GetTabName(), L"bobs");
    EXPECT_TRUE(target.calls.empty());
    // Apply commits both the switch and the removal, leaving only Bob.
    EXPECT_EQ(m.GetCurrentProfileGUID(), L"b");
    EXPECT_EQ(m.GetProfileAmount(), 1u);
}

// Removing the current profile leaves it current and loaded, and Close still saves its state to
// its folder.
TEST_F(Profiles, RemovingTheCurrentKeepsItLoadedAndSaved) {
    WriteProfiles({{"a", "Ann", "ann"}});
    CProfileManager& m = Open().ProfileManager;
    m.RemoveProfile(L"a");
    EXPECT_EQ(m.GetCurrentProfileGUID(), L"a");
    ASSERT_TRUE(m.GetCurrentProfile());
    m.GetCurrentProfile()->SetTabName(L"kept");
    Close();
    EXPECT_EQ(Read(Saves(L"ann\\state.xml")), std::string(kHeader) + "<state tab_name=\"kept\" />\n");
}

// ---------------------------------------------------------------- records

class Records : public PlayerFolder {};

TEST_F(Records, ReadKeepsFileOrderAndDefaults) {
    // Contains a non-record element, two identical records, a record without a state and one
    // without a player.
    WriteXml(Saves(L"records.xml"),
          "<records><record player_guid=\"Ann\"/><note/>"
          "<record player_guid=\"Ann\"><puzzle_state image_id=\"sea\"/></record>"
          "<record player_guid=\"Ann\"><puzzle_state image_id=\"sea\"/></record><record/></records>");
    kesta::CRepository& r = Open();
    // The note is skipped and the duplicates are both kept in file order, giving 4 records.
    ASSERT_EQ(r.Records.size(), 4u);
    auto it = r.Records.begin();
    // A record with no puzzle_state gets an empty default state.
    EXPECT_EQ(it->State->GetImageId(), L"");
    EXPECT_EQ(it->State->GetGameState().PieceAmount, 0);
    ++it;
    EXPECT_EQ(it->State->GetImageId(), L"sea");
    ++it;
    EXPECT_EQ(it->State->GetImageId(), L"sea");
    ++it;
    EXPECT_EQ(it->Player, L"");
}

// The record pushed to the front stays first after saving and reloading, and its play time
// survives.
TEST_F(Records, NewRecordComesFirstAndSurvivesSaveAndReload) {
    WriteXml(Saves(L"records.xml"), "<records><record player_guid=\"Old\"><puzzle_state image_id=\"a\"/></record></records>");
    kesta::CRepository& r = Open();
    CPuzzleStatePtr state = NewState();
    state->SetImageId(L"b");
    state->GetGameState().PlayTime = 12.5f;
    r.Records.push_front(kesta::CRecord{L"Zoë", state});
    r.Save();
    Close();

    kesta::CRepository& again = Open();
    ASSERT_EQ(again.Records.size(), 2u);
    EXPECT_EQ(again.Records.front().Player, L"Zoë");
    EXPECT_EQ(again.Records.front().State->GetImageId(), L"b");
    EXPECT_EQ(again.Records.front().State->GetGameState().PlayTime, 12.5f);
    EXPECT_EQ(again.Records.back().Player, L"Old");

    again.Records.clear();
    Close();
    // An emptied list is written as an empty records element.
    EXPECT_EQ(Read(Saves(L"records.xml")), std::string(kHeader) + "<records />\n");
}

// ---------------------------------------------------------------- catalogue

class Catalogue : public PlayerFolder {};

TEST_F(Catalogue, ScanFindsNewDescriptionsAndKeepsReadOnes) {
    const char description[] =
        "<Puzzle><puzzle_state default_file_name=\"properties\\puzzles\\%s.xml\" image_id=\"%s\"/></Puzzle>";
    // Writes a description whose default_file_name and image_id fill in the two %s. The 512-byte
    // buffer bounds the formatted text.
    auto write = [&](const std::string& name, const std::string& image) {
        char text[512];
        std::snprintf(text, sizeof text, description, name.c_str(), image.c_str());
        WriteXml(dir.File(L"properties\\puzzles\\" + velm::misc::Utf8ToWide(name) + L".xml"), text);
    };
    kesta::CRepository& r = Open();
    // Scanning before the folder exists leaves the catalogue empty.
    r.ScanPuzzles();  // no folder yet
    EXPECT_TRUE(r.Catalogue.empty());

    write("sea", "sea");
    Write(dir.File(L"properties\\puzzles\\notes.txt"), "x");
    // The .txt file is ignored, so only sea.xml is read.
    r.ScanPuzzles();
    ASSERT_EQ(r.Catalogue.size(), 1u);
    kesta::CPuzzlePtr sea = r.FindPuzzle(dir.File(L"properties\\puzzles\\sea.xml"));
    ASSERT_TRUE(sea);
    EXPECT_EQ(sea->GetState()->GetImageId(), L"sea");
    EXPECT_FALSE(r.FindPuzzle(dir.File(L"properties\\puzzles\\hill.xml")));

    write("sea", "changed");
    write("hill", "hill");
    // A rescan adds hill.xml but keeps the already-read sea object and does not reread its changed
    // file, so its image stays "sea".
    r.ScanPuzzles();
    ASSERT_EQ(r.Catalogue.size(), 2u);
    EXPECT_EQ(r.FindPuzzle(dir.File(L"properties\\puzzles\\sea.xml")), sea);
    EXPECT_EQ(sea->GetState()->GetImageId(), L"sea");
    ASSERT_TRUE(r.FindPuzzle(dir.File(L"properties\\puzzles\\hill.xml")));
}

} // namespace
