// Resuming a saved game: whatever its layout file holds, every piece comes back
// on the table and the game can still be finished; catalogue entries never
// resume, read or write another game's layout; damaged player files never stop
// the screens that show them.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "game/dialog_windows.h"
#include "game/main_menu_window.h"
#include "game/record_windows.h"
#include "gui/toolbar_widget.h"
#include "player_fixture.h"
#include "puzzle_test_pieces.h"
#include "screens_fixture.h"

using kesta::CPuzzlePtr;
using kesta::CPuzzleStatePtr;

namespace {

// Prefixed to every layout and description written by hand here, so the damage cases that leave it
// out ("empty file", "not xml") differ from the rest only by that.
const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

// Each test starts on the menu with one player, a1 ("Ann"), and one 90 x 60 picture, "pic", which
// the tests cut into 3 columns by 2 rows.
class Resume : public screenstest::Screens {
protected:
    // The base set-up runs first; the repository with the player is opened before the picture is
    // added, and the main window is shown last.
    void SetUp() override {
        Screens::SetUp();
        OpenRepository({{"a1", "Ann"}});
        AddPicture(L"pic", 90, 60);  // 3 x 2 pieces at full coefficient
        ShowMainWindow();
    }
    // Starts the puzzle as the menu does and gives the puzzle the game window got.
    CPuzzlePtr Start(const CPuzzlePtr& puzzle) {
        CPuzzlePtr started;
        // The maker keeps the puzzle it is handed and returns an empty window, so no game window
        // is built; it is cleared right after the start so the lambda, which holds a reference to
        // the local, is never called once Start has returned.
        kesta::SetGameWindowMaker([&](const CPuzzlePtr& p) {
            started = p;
            return velm::gui::CBaseWindowPtrT();
        });
        // If the start never reaches the maker, started stays null, which the callers assert
        // against.
        kesta::StartPuzzle(puzzle);
        kesta::SetGameWindowMaker(nullptr);
        return started;
    }
    // The layout files of player a1 sit under appdata\saves\a1\Puzzles of the test folder; the
    // name is the state's save file name, such as "0.xml".
    std::wstring Layout(const std::wstring& name) const {
        return dir.File(L"appdata\\saves\\a1\\Puzzles\\" + name);
    }
    std::string Read(const std::wstring& path) const {
        std::string text;
        return testsupport::ReadBytes(path, text) ? text : "(missing)";
    }
    // Joins the piece of the second cell into the group of the first, as play does.
    static void Join(const CPuzzlePtr& puzzle, int c0, int r0, int c1, int r1) {
        // Only b's first piece moves, which is its whole group while the second cell has not been
        // joined yet; an ASSERT failing here ends only this function, not the test.
        kesta::CCompositePuzzlePiecePtr a = puzzle->FindComposite(c0, r0), b = puzzle->FindComposite(c1, r1);
        ASSERT_TRUE(a && b);
        a->Add(b->GetAt(0));
        puzzle->Remove(b);
        // Kept equal to the group count, as ExpectWholeOnTable checks: one join on the 3 x 2 grid
        // leaves 5.
        puzzle->GetState()->GetGameState().PieceAmount = int(puzzle->GetCount());
    }
};

// Every cell of the grid once, each group turned by 0 to 3 quarters (0 without
// rotation), partly at least on the table around the play area 10 20 800 600,
// and the count of groups left as play keeps it.
void ExpectWholeOnTable(const kesta::CPuzzle& puzzle, int columns, int rows, bool rotate) {
    // Pieces counts every piece and cells only distinct ones; both equal to columns * rows means
    // each cell appears exactly once.
    std::set<std::pair<int, int>> cells;
    int pieces = 0;
    for (const kesta::CCompositePuzzlePiecePtr& g : puzzle.GetElements()) {
        for (const kesta::CPuzzlePiecePtr& p : g->GetElements()) {
            cells.insert(std::make_pair(p->GetColumn(), p->GetRow()));
            ++pieces;
        }
        const int a = g->GetAngleNumber();
        EXPECT_TRUE(a >= 0 && a < 4) << a;
        if (!rotate) {
            EXPECT_EQ(a, 0);
        }
        // Sizes and positions go to long long so that huge offsets, such as 2147483647, cannot
        // overflow in the subtractions below.
        const long long sw = (long long)g->GetSize().X, sh = (long long)g->GetSize().Y;
        const long long x = g->GetPosition().X, y = g->GetPosition().Y;
        // The box a turn covers: with a 60 x 30 group at 100,200 and a = 1, left = 100 - 30 = 70,
        // top = 200, and the odd turn swaps the sides to w = 30, h = 60.
        const long long left = a == 1 ? x - sh : a == 2 ? x - sw : x, top = a == 2 ? y - sh : a == 3 ? y - sw : y;
        const long long w = (a & 1) ? sh : sw, h = (a & 1) ? sw : sh;
        // The box must overlap the open rectangle from 0,0 to 820,640 by at least one unit.
        EXPECT_TRUE(left + w > 0 && left < 820 && top + h > 0 && top < 640)
            << puzzletest::Cells(*g) << " at " << x << "," << y << " a" << a;
    }
    EXPECT_EQ(pieces, columns * rows);
    EXPECT_EQ(cells.size(), size_t(columns * rows));
    for (const auto& cell : cells) {
        EXPECT_TRUE(cell.first >= 0 && cell.first < columns && cell.second >= 0 && cell.second < rows);
    }
    EXPECT_EQ(puzzle.GetState()->GetGameState().PieceAmount, int(puzzle.GetCount()));
}

// Attributes go in as raw text, and each cell becomes a piece whose offset_in_piece is "column
// row".
std::string Group(const char* attributes, std::initializer_list<const char*> cells) {
    std::string xml = std::string("<composite_puzzle_piece ") + attributes + ">";
    for (const char* c : cells) xml += std::string("<piece offset_in_piece=\"") + c + "\"/>";
    return xml + "</composite_puzzle_piece>";
}

TEST_F(Resume, DamagedLayoutsResumeWithEveryPieceOnTheTable) {
    // The one join most cases use: cells 0 0 and 1 0 at 100,200, turned once; a layout that keeps
    // it ends with 5 groups, and one that is thrown away leaves the 6 groups of a fresh cut.
    const std::string pair = Group("layer=\"3\" offset=\"100 200\" angle_number=\"1\"", {"0 0", "1 0"});
    const struct {
        const char* what;
        std::string file;  // empty: no file
        bool unreadable;
        bool rotate;
        int groups;  // after the resume
    } cases[] = {
        {"missing file", "", false, true, 6},
        {"empty file", " ", true, true, 6},
        {"truncated", std::string(kDeclaration) + "<puzzle>" + pair.substr(0, 40), true, true, 6},
        {"wrong root", std::string(kDeclaration) + "<layout>" + pair + "</layout>", true, true, 6},
        {"not xml", "garbage \x01\x02", true, true, 6},
        {"missing pieces", std::string(kDeclaration) + "<puzzle>" + pair + "</puzzle>", false, true, 5},
        {"no groups", std::string(kDeclaration) + "<puzzle/>", false, true, 6},
        {"duplicate pieces",
         std::string(kDeclaration) + "<puzzle>" + pair + Group("offset=\"300 300\"", {"1 0", "2 0", "2 0"}) +
             Group("offset=\"50 50\"", {"0 0"}) + "</puzzle>",
         false, true, 5},
        {"out-of-range cells",
         std::string(kDeclaration) + "<puzzle>" + Group("offset=\"60 70\"", {"7 7", "-1 0", "3 0", "0 2", "0 1", "1 1"}) +
             Group("", {"99999999999 1"}) + "</puzzle>",
         false, true, 5},
        {"NaN offsets",
         std::string(kDeclaration) + "<puzzle>" + Group("offset=\"nan nan\" angle_number=\"2\"", {"0 0", "1 0"}) +
             Group("offset=\"-inf 1e999\"", {"2 0"}) + "</puzzle>",
         false, true, 5},
        {"huge offsets",
         std::string(kDeclaration) + "<puzzle>" + Group("offset=\"2147483647 -2147483648\" angle_number=\"1\"", {"0 0", "1 0"}) +
             Group("offset=\"-2147483648 2147483647\" angle_number=\"3\"", {"2 0"}) +
             Group("offset=\"5000 20\"", {"0 1"}) + Group("offset=\"30 -900\"", {"1 1"}) + "</puzzle>",
         false, true, 5},
        {"bad angles",
         std::string(kDeclaration) + "<puzzle>" + Group("offset=\"400 300\" angle_number=\"-7\"", {"0 0", "1 0"}) +
             Group("offset=\"400 300\" angle_number=\"99999999999\"", {"2 0"}) +
             Group("offset=\"400 300\" angle_number=\"-2147483648\"", {"0 1"}) +
             Group("offset=\"400 300\" angle_number=\"2147483647\"", {"1 1"}) + "</puzzle>",
         false, true, 5},
        {"turned without rotation", std::string(kDeclaration) + "<puzzle>" + pair + "</puzzle>", false, false, 5},
        {"unknown owner", std::string(kDeclaration) + "<puzzle>" + Group("owner_id=\"gone\" offset=\"40 40\"", {"0 0", "1 0"}) + "</puzzle>",
         false, true, 5},
    };
    // In "out-of-range cells" only 0 1 and 1 1 are inside the 3 x 2 grid, so they stay joined and
    // the 5 other cells come back as 4 single groups, 5 in all.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Ann's game as she left it: a time, hints, tools, and a layout file.
        CPuzzlePtr first = Start(MakePuzzle(L"pic", 1.0f, c.rotate));
        ASSERT_TRUE(first);
        const CPuzzleStatePtr state = first->GetState();
        const std::wstring name = state->GetSaveFileName();
        first.reset();
        kesta::CGameState& game = state->GetGameState();
        // Set after leaving so the resume must keep them; PieceAmount 4 matches no group count, so
        // the check in ExpectWholeOnTable shows the resume recounts it.
        game.PlayTime = 65000;
        game.UsedHintAmount = 3;
        game.Ghost = true;
        game.PieceAmount = 4;
        // Deleted so that "missing file" has none; every other case then writes its text.
        DeleteFileW(Layout(name).c_str());
        if (!c.file.empty()) Write(Layout(name), c.file);

        testsupport::LogCapture log;
        // A new puzzle over the saved state itself.
        CPuzzlePtr resumed = Start(CPuzzlePtr(new kesta::CPuzzle(state, false)));
        ASSERT_TRUE(resumed);
        EXPECT_EQ(resumed->GetState(), state) << "the saved game itself, not a copy";
        EXPECT_EQ(kesta::GetCurrentProfile()->GetPuzzle(0), state);
        ExpectWholeOnTable(*resumed, 3, 2, c.rotate);
        EXPECT_EQ(resumed->GetCount(), unsigned(c.groups));
        EXPECT_EQ(game.PlayTime, 65000) << "the rest of the game stays";
        EXPECT_EQ(game.UsedHintAmount, 3);
        EXPECT_TRUE(game.Ghost);

        // An unreadable layout must be reported by a level 30 record on the "game" channel that
        // names a .bad file, and a readable one must not be.
        bool keptAside = false;
        for (const testsupport::LogRecord& r : log.Records())
            keptAside = keptAside || (r.level == 30 && r.channel == L"game" && r.text.find(L".bad") != std::wstring::npos);
        EXPECT_EQ(keptAside, c.unreadable);
        if (c.unreadable) {
            // The file kept aside holds the damaged bytes unchanged.
            EXPECT_EQ(Read(Layout(name + L".bad")), c.file);
        }
        // Clean-up so that the next case starts with no .bad file and without this game in Ann's
        // list.
        DeleteFileW(Layout(name + L".bad").c_str());
        resumed.reset();
        kesta::GetCurrentProfile()->RemovePuzzle(state);
    }
}

// Layout names in catalogue descriptions are never used: such an entry starts a
// new game of its own, and neither the file outside the profile its name points
// at nor the real saved game of the same name is read or written.
TEST_F(Resume, CatalogueLayoutNamesAreIgnored) {
    // The first game takes the save name 0.xml, which the "shared" entry below also names.
    CPuzzlePtr saved = Start(MakePuzzle(L"pic", 1.0f));
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->GetState()->GetSaveFileName(), L"0.xml");
    Join(saved, 0, 0, 1, 0);
    // Moved so that its layout differs from a fresh scatter, and any change to the file would
    // show.
    saved->FindComposite(0, 0)->SetPosition(velm::misc::Vector<int>(200, 100));
    saved.reset();  // leaving the game writes its layout
    const std::string savedLayout = Read(Layout(L"0.xml"));
    ASSERT_NE(savedLayout, "(missing)");

    // Two folders above a1\Puzzles, where "..\..\x.xml" leads; it joins four cells, so a game laid
    // out from it would have 3 groups instead of 6.
    const std::wstring outside = dir.File(L"appdata\\saves\\x.xml");
    const std::string outsideLayout = std::string(kDeclaration) + "<puzzle>" +
                                      Group("offset=\"7 7\"", {"0 0", "1 0", "2 0", "0 1"}) + "</puzzle>";
    Write(outside, outsideLayout);
    for (const char* name : {"escape", "shared"}) {
        // "escape" names a path out of the profile's folder, "shared" the layout of the saved
        // game.
        const std::string layoutName = std::string(name) == "escape" ? "..\\..\\x.xml" : "0.xml";
        Write(dir.File(L"properties\\puzzles\\" + std::wstring(name, name + std::char_traits<char>::length(name)) + L".xml"),
              std::string(kDeclaration) + "<Resources/>\n<Puzzle><puzzle_state save_file_name=\"" + layoutName +
                  "\" image_id=\"pic\" owner_tab_id=\"animals\"><cut pieces_coefficient=\"1\" seed=\"3\"/>"
                  "<game_state piece_amount=\"4\" play_time=\"99\"/></puzzle_state></Puzzle>\n");
    }
    repository->ScanPuzzles();
    ASSERT_EQ(repository->Catalogue.size(), 2u);
    // Seeded with 0.xml so that an entry that takes the saved game's name fails the insert.
    std::set<std::wstring> names = {L"0.xml"};
    for (const auto& entry : repository->Catalogue) {
        SCOPED_TRACE(velm::misc::WideToUtf8(entry.first));
        EXPECT_EQ(entry.second->GetState()->GetSaveFileName(), L"");
        CPuzzlePtr started = Start(entry.second);
        ASSERT_TRUE(started);
        EXPECT_NE(started, entry.second) << "a new game of its own";
        EXPECT_TRUE(names.insert(started->GetState()->GetSaveFileName()).second);
        EXPECT_EQ(started->GetCount(), 6u) << "scattered, not laid out from another file";
        ExpectWholeOnTable(*started, 3, 2, false);
        // The join makes each game's own layout differ from a scatter when it is written on
        // leaving.
        Join(started, 0, 1, 1, 1);
        started.reset();  // writes its own layout
    }
    EXPECT_EQ(kesta::GetCurrentProfile()->GetPuzzleCount(), 3u);
    EXPECT_EQ(Read(Layout(L"0.xml")), savedLayout);
    EXPECT_EQ(Read(outside), outsideLayout);
    EXPECT_NE(Read(Layout(L"1.xml")), "(missing)");
    EXPECT_NE(Read(Layout(L"2.xml")), "(missing)");
}

// The shared damage loop (at fewer places: each run builds every screen), through the screens: with any player file damaged the
// main menu opens on its Started tab, the records and statistics windows open
// and close, and the newest saved game resumes with every piece on the table.
TEST_F(Resume, DamagedPlayerFilesStillOpenEveryScreen) {
    screenstest::StringTable strings(dir);
    // Ann with two started games (one laid out), options, hints and two records.
    {
        CPuzzlePtr a = Start(MakePuzzle(L"pic", 1.0f, true));
        ASSERT_TRUE(a);
        Join(a, 0, 0, 1, 0);
        a->GetState()->GetGameState().PlayTime = 123456;
        a->GetState()->SetOwnerTabId(L"animals");
        kesta::AddPuzzleRecord(a->GetState());
        CPuzzlePtr b = Start(MakePuzzle(L"pic", 1.0f, false, 9));
        ASSERT_TRUE(b);
        Join(b, 0, 0, 1, 0);
        Join(b, 0, 0, 0, 1);
        kesta::AddPuzzleRecord(b->GetState());
        kesta::GetCurrentProfile()->SetTabName(L"save");
        kesta::GetCurrentProfile()->SetHintShown(L"help_moving");
    }
    // Saved, detached and dropped so that every player file is on disk, and no repository is live,
    // before the snapshot.
    repository->Save();
    kesta::SetRepository(nullptr);
    repository.reset();
    const playertest::Files before = playertest::Snapshot(dir.File(L"appdata"));
    ASSERT_GE(before.size(), 7u);

    int runs = 0;
    playertest::ForEachDamagedFile(before, [&](const std::wstring& victim, const std::string& damaged) {
        // Each run gets a fresh folder with the whole snapshot and then only the victim
        // overwritten, so the runs do not affect each other.
        testsupport::TempDir folder;
        kesta::SetAppDataFolder(folder.File(L"appdata"));
        for (const auto& f : before) Write(folder.File(L"appdata\\" + f.first), f.second);
        Write(folder.File(L"appdata\\" + victim), damaged);
        (void)victim;

        // A new repository reads the damaged files, as a new session would.
        repository.reset(new kesta::CRepository());
        kesta::SetRepository(repository.get());
        boost::intrusive_ptr<kesta::CMainMenuWindow> menu(new kesta::CMainMenuWindow());
        menu->Load(Window(L"main_menu_window"), velm::core::CSettingsGroup::GetEmpty());
        menu->UpdateLayout();
        windows.SetMainWindow(menu);
        windows.Update();
        // The Started panel is selected only if the tab and its "save" panel exist, since damage
        // may leave either out.
        if (auto tab = velm::gui::GetChildWidget<velm::gui::CTabWidget>(menu.get(), L"puzzle_manager_tab")) {
            const int saves = tab->GetPanelIndex(L"save");
            if (saves >= 0) tab->SelectPanel(saves);
            menu->Refresh();
            windows.Update();
        }
        // Queued before each window is shown, so the window is closed from its first frame and the
        // show call returns.
        KeyOnFirstFrame(screenstest::kEscape);
        kesta::ShowRecordWindow(menu.get(), L"finished_puzzles");
        for (const kesta::CRecord& record : repository->Records) {
            PressOnFirstFrame(L"other");
            kesta::ShowStatisticWindow(menu.get(), L"game_statistics", record.State);
        }
        // Cleared so that no queued input reaches the resume.
        host.onFrame = nullptr;
        // A damaged profile may have no player or no games; then nothing is resumed, and the grid
        // is read from the resumed state's cut.
        if (kesta::CProfilePtr profile = kesta::GetCurrentProfile()) {
            if (profile->GetPuzzleCount() > 0) {
                const CPuzzleStatePtr state = profile->GetPuzzle(0);
                CPuzzlePtr resumed = Start(CPuzzlePtr(new kesta::CPuzzle(state, false)));
                if (resumed && resumed->GetCount() > 0) {
                    const kesta::CCutParameter& cut = state->GetCut();
                    ExpectWholeOnTable(*resumed, cut.GetColumns(), cut.GetRows(), cut.IsRotate());
                }
            }
        }
        // The windows and the menu go before the repository is saved and dropped.
        windows.Clear();
        menu.reset();
        repository->Save();
        kesta::SetRepository(nullptr);
        repository.reset();
        ++runs;
    }, 5);
    // More than 80 runs show that the loop went through many damaged files, not just a few.
    EXPECT_GT(runs, 80);
}

} // namespace
