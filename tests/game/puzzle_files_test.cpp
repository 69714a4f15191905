// Puzzle description files and piece layout files on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "graphics/resource_manager.h"
#include "game/game_services.h"
#include "game/curve_builder.h"
#include "game/piece_cutting.h"
#include "game/puzzle.h"
#include "game/repository.h"
#include "graphics/image_fixtures.h"
#include "memory_surfaces.h"
#include "puzzle_test_pieces.h"
#include "misc/utils.h"
#include "support/test_support.h"

using kesta::CCompositePuzzlePiece;
using kesta::CPuzzle;
using kesta::CPuzzlePtr;
using kesta::CPuzzleState;
using kesta::CPuzzleStatePtr;
using velm::graphics::CSurface;

namespace {

using gametest::MemorySurfaces;

// A temporary game folder: the working directory, the saves under it, one
// current profile and a resource manager, installed while alive.
class PuzzleFiles : public ::testing::Test {
protected:
    // Order matters here. The process folder is switched before RecordWorkingDirectory, because
    // the game finds resource files from the process's folder. profiles.xml is written before the
    // repository is built, so Ann is the current profile when the repository reads the saves.
    void SetUp() override {
        // Resource files are found from the process's folder, as in the game.
        GetCurrentDirectoryW(MAX_PATH, m_previousFolder);
        // The previous folder saved just above is put back in TearDown. Without that, later tests
        // would run inside a deleted temporary folder.
        SetCurrentDirectoryW(dir.Path().c_str());
        kesta::RecordWorkingDirectory();
        EXPECT_EQ(kesta::GetWorkingDirectory(), dir.Path());
        kesta::SetAppDataFolder(dir.File(L"appdata"));
        Write(dir.File(L"appdata\\saves\\profiles.xml"),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<profiles current_guid=\"a1\"><profile guid=\"a1\" name=\"Ann\" folder=\"Ann\"/></profiles>");
        repository.reset(new kesta::CRepository());
        kesta::SetRepository(repository.get());
        // The factory is set before the manager is installed. That way, every texture a
        // description registers gets an in-memory surface.
        manager.SetSurfaceFactory(&surfaces);
        kesta::SetResourceManager(&manager);
    }
    // Teardown reverses SetUp. Each global is cleared before the object it points to is freed, and
    // the process folder is restored last.
    void TearDown() override {
        kesta::SetResourceManager(nullptr);
        kesta::SetRepository(nullptr);
        repository.reset();
        kesta::SetAppDataFolder(L"");
        kesta::SetWorkingDirectory(L"");
        SetCurrentDirectoryW(m_previousFolder);
    }
    // Layouts live under the current profile's folder, Ann, as set up in SetUp, in its Puzzles
    // subfolder.
    std::wstring LayoutFile(const std::wstring& name) {
        return dir.File(L"appdata\\saves\\Ann\\Puzzles\\" + name);
    }
    void Write(const std::wstring& path, const std::string& text) {
        velm::misc::CreateFoldersForPath(path);
        ASSERT_TRUE(testsupport::WriteBytes(path, text));
    }
    std::string Read(const std::wstring& path) {
        std::string text;
        testsupport::ReadBytes(path, text);
        // Stripping '\r' lets the expected strings use plain "\n" line ends.
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());  // written in text mode
        return text;
    }
    // A state whose layout is kept: a save name and one join made.
    CPuzzleStatePtr SavedState(int columns, int rows) {
        // A PieceAmount one below the cell count stands for one join made. For example, 3x2 gives
        // 5 pieces against 6 cells, which makes the puzzle's release write its layout. A
        // PieceAmount of 6 would leave nothing to keep.
        CPuzzleStatePtr s(new CPuzzleState(velm::core::CSettingsGroup::GetEmpty()));
        s->SetSaveFileName(L"game 1.xml");
        s->GetCut().SetGrid(columns, rows);
        s->GetGameState().PieceAmount = columns * rows - 1;
        return s;
    }

    // This is filled by GetCurrentDirectoryW in SetUp and handed back to SetCurrentDirectoryW in
    // TearDown.
    wchar_t m_previousFolder[MAX_PATH];
    testsupport::TempDir dir;
    std::unique_ptr<kesta::CRepository> repository;
    MemorySurfaces surfaces;
    velm::core::CResourceManager manager;
    // Cut(puzzle, columns, rows) gives one group per cell, in row order, each at 0,0 with angle 0,
    // layer 0 and no owner. The fresh-cut expectations below rely on this.
    puzzletest::PieceMaker maker;
};

// A description file holds two blocks: a Resources block registering the picture and its
// thumbnail, then the Puzzle block with the stored state. piece_amount "8 6" on the cut is read as
// 8 columns and 6 rows.
const char kDescription[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<Resources><group flags=\"load_on_demand\"><image id=\"sea\" file=\"pictures\\sea.png\"/></group>"
    "<group><image id=\"sea_small\" file=\"%THUMB%\"/></group></Resources>\n"
    "<Puzzle><puzzle_state default_file_name=\"puzzles\\sea.xml\" image_id=\"sea\" owner_tab_id=\"nature\">"
    "<cut pieces_coefficient=\"0.5\" skew_coefficient=\"1\" seed=\"77\" rotate=\"true\" piece_amount=\"8 6\"/>"
    "<widget_state offset=\"4 5\"/><game_state piece_amount=\"48\" play_time=\"2.5\"/></puzzle_state></Puzzle>\n";

// The number 7 is the length of "%THUMB%". An empty argument leaves file="" so the thumbnail name
// gets derived.
std::string Description(const std::string& thumbnail) {
    std::string text = kDescription;
    text.replace(text.find("%THUMB%"), 7, thumbnail);
    return text;
}

// Constructing a CPuzzle from a description both reads the state and registers the file's images
// with the installed manager. No pieces exist until something cuts the puzzle, hence a count of 0.
TEST_F(PuzzleFiles, DescriptionRegistersPicturesAndRoundTrips) {
    ASSERT_TRUE(CreateDirectoryW(dir.File(L"pictures").c_str(), nullptr));
    ASSERT_TRUE(fixtures::WritePng(dir.File(L"pictures\\sea.png"), 8, 6, fixtures::Pattern(8, 6)));
    ASSERT_TRUE(fixtures::WritePng(dir.File(L"pictures\\sea_tn.png"), 4, 3, fixtures::Pattern(4, 3)));
    Write(dir.File(L"puzzles\\sea.xml"), Description("pictures\\sea_tn.png"));

    CPuzzle puzzle(L"puzzles\\sea.xml");
    EXPECT_EQ(puzzle.GetDescriptionPath(), L"puzzles\\sea.xml");
    EXPECT_EQ(puzzle.GetPictureFile(), L"pictures\\sea.png");
    EXPECT_EQ(puzzle.GetThumbnailFile(), L"pictures\\sea_tn.png");
    CPuzzleStatePtr state = puzzle.GetState();
    EXPECT_EQ(state->GetImageId(), L"sea");
    EXPECT_EQ(state->GetOwnerTabId(), L"nature");
    EXPECT_EQ(state->GetCut().GetSeed(), 77);
    EXPECT_EQ(state->GetCut().GetColumns(), 8);
    EXPECT_EQ(state->GetGameState().PieceAmount, 48);
    EXPECT_EQ(state->GetWidgetOffset().Y, 5.0f);
    ASSERT_TRUE(manager.GetTexture(L"sea"));
    ASSERT_TRUE(manager.GetTexture(L"sea_small"));
    // A width of 4 shows that the thumbnail texture came from the 4x3 sea_tn.png, not from the
    // picture.
    EXPECT_EQ(manager.GetTexture(L"sea_small")->GetWidth(), 4);
    EXPECT_EQ(puzzle.GetCount(), 0u);

    // Saved back (as the game does at exit) and read again: nothing changes.
    puzzletest::GameSettings settings("<settings save_as_default=\"true\"/>");
    // Changed values, including a negative seed, prove the save writes the live state and not the
    // text that was read.
    state->GetGameState().PlayTime = 99.0f;
    state->GetCut().SetSeed(-5);
    puzzle.SaveDescription();
    std::string text = Read(dir.File(L"puzzles\\sea.xml"));
    EXPECT_EQ(text.find("<?xml"), 0u) << text;
    // Saved image entries carry every attribute spelled out, defaults included, and keep their
    // group's flags.
    EXPECT_NE(text.find("<group flags=\"load_on_demand\" >\n<image id=\"sea\" file=\"pictures\\sea.png\" "
                        "anim_type=\"none\" cols=\"1\" rows=\"1\" frame_delay=\"100\" frame_map=\"\" />"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("<group >\n<image id=\"sea_small\" file=\"pictures\\sea_tn.png\" "), std::string::npos) << text;
    // The Resources block must precede the Puzzle block, as in the file that was read.
    EXPECT_LT(text.find("</Resources>"), text.find("<Puzzle >\n<puzzle_state "));

    // A fresh manager proves that reading the saved file registers the textures again, rather than
    // reusing the first registration.
    velm::core::CResourceManager other;
    other.SetSurfaceFactory(&surfaces);
    kesta::SetResourceManager(&other);
    CPuzzle again(L"puzzles\\sea.xml");
    EXPECT_EQ(again.GetPictureFile(), puzzle.GetPictureFile());
    EXPECT_EQ(again.GetThumbnailFile(), puzzle.GetThumbnailFile());
    EXPECT_EQ(again.GetState()->GetGameState().PlayTime, 99.0f);
    EXPECT_EQ(again.GetState()->GetCut().GetSeed(), -5);
    EXPECT_EQ(again.GetState()->GetOwnerTabId(), L"nature");
    EXPECT_TRUE(other.GetTexture(L"sea"));
    // The fixture manager is reinstalled before `other` goes out of scope, so the global never
    // points at a destroyed local.
    kesta::SetResourceManager(&manager);
}

// Saving a description is allowed only by a settings root with save_as_default exactly "true". A
// different root, a missing attribute, "True" and "yes" all leave the file byte for byte as it
// was.
TEST_F(PuzzleFiles, DescriptionIsSavedOnlyWhenAllowed) {
    Write(dir.File(L"d.xml"), Description("t.png"));
    const std::string before = Read(dir.File(L"d.xml"));
    CPuzzle puzzle(L"d.xml");
    puzzle.GetState()->GetGameState().PlayTime = 7.0f;
    for (const char* settings : {"<other/>", "<settings/>", "<settings save_as_default=\"True\"/>",
                                 "<settings save_as_default=\"yes\"/>"}) {
        puzzletest::GameSettings installed(settings);
        puzzle.SaveDescription();
        EXPECT_EQ(Read(dir.File(L"d.xml")), before) << settings;
    }
    puzzletest::GameSettings allowed("<settings save_as_default=\"true\"/>");
    // A puzzle built from a state, rather than from a path, has no description path. So even an
    // allowed save has nowhere to go.
    CPuzzle around(puzzle.GetState(), false);
    around.SaveDescription();  // no description path: nowhere to write
    EXPECT_EQ(Read(dir.File(L"d.xml")), before);
    puzzle.SaveDescription();
    // The same allowed settings, with a puzzle that has a path, do rewrite the file, because
    // PlayTime became 7.
    EXPECT_NE(Read(dir.File(L"d.xml")), before);
}

TEST_F(PuzzleFiles, ThumbnailNameFromThePicture) {
    struct Case {
        const wchar_t *picture, *thumbnail;
    } cases[] = {
        {L"pictures/sea.png", L"pictures/sea_small.png"},
        {L"a.jpg", L"a_small.jpg"},
        {L".png", L"_small.png"},
        {L"a.p", L"a_small.p"},
        {L"ab", L"ab_small"},
        {L".", L"_small."},
        {L"", L""},
    };
    // "_small" goes before the last dot, for example "a.jpg" becomes "a_small.jpg". Without a dot
    // it is appended, so "ab" becomes "ab_small". An empty name stays empty.
    for (const Case& c : cases) EXPECT_EQ(CPuzzle::ThumbnailFileFor(c.picture), c.thumbnail) << c.picture;

    // A description without a thumbnail file derives it.
    Write(dir.File(L"d.xml"), Description(""));
    // With file="" the thumbnail is derived from pictures\sea.png, giving pictures\sea_small.png.
    CPuzzle puzzle(L"d.xml");
    EXPECT_EQ(puzzle.GetThumbnailFile(), L"pictures\\sea_small.png");
}

TEST_F(PuzzleFiles, MissingDescriptionGivesDefaults) {
    testsupport::LogCapture log;
    // The manager stays uninstalled for the rest of this test, so neither puzzle below can
    // register textures. That is why the final count on the fixture manager is 0.
    kesta::SetResourceManager(nullptr);
    Write(dir.File(L"d.xml"), Description("t.png"));
    CPuzzle unregistered(L"d.xml");
    EXPECT_EQ(unregistered.GetPictureFile(), L"pictures\\sea.png") << "the files are read without a manager";
    EXPECT_TRUE(log.Contains(L"No resource manager"));

    // A missing description still yields a state with defaults, so callers can use GetState
    // without a null check.
    CPuzzle missing(L"nowhere\\none.xml");
    EXPECT_TRUE(missing.GetPictureFile().empty());
    EXPECT_TRUE(missing.GetThumbnailFile().empty());
    ASSERT_TRUE(missing.GetState());
    EXPECT_EQ(missing.GetState()->GetGameState().ImageTool.Size, 2);
    EXPECT_EQ(manager.GetTextureCount(), 0u);
}

// Groups of a puzzle as "cells @ position angle layer owner" lines.
std::string Describe(const CPuzzle& puzzle) {
    // Groups appear in the puzzle's element order. An empty owner leaves a trailing space, which
    // the expected strings include.
    std::string out;
    for (const kesta::CCompositePuzzlePiecePtr& g : puzzle.GetElements()) {
        out += puzzletest::Cells(*g) + " @" + std::to_string(g->GetPosition().X) + "," +
               std::to_string(g->GetPosition().Y) + " a" + std::to_string(g->GetAngleNumber()) + " l" +
               std::to_string(g->GetLayer()) + " " + velm::misc::WideToUtf8(g->GetOwnerId()) + "\n";
    }
    return out;
}

// The state is shared by both puzzles. The layout written when the first one is released is read
// back into a fresh cut of the same grid.
TEST_F(PuzzleFiles, LayoutRoundTripRegroupsAFreshCut) {
    CPuzzleStatePtr state = SavedState(3, 2);
    {
        CPuzzle played(state, false);
        maker.Cut(played, 3, 2);
        // Join (1, 0) into (0, 0)'s group and (2, 1) into (1, 1)'s; place and turn them.
        kesta::CCompositePuzzlePiecePtr a = played.FindComposite(0, 0), b = played.FindComposite(1, 0);
        a->Add(b->GetAt(0));
        played.Remove(b);
        kesta::CCompositePuzzlePiecePtr c = played.FindComposite(1, 1), d = played.FindComposite(2, 1);
        c->Add(d->GetAt(0));
        played.Remove(d);
        a->SetPosition(velm::misc::Vector<int>(30, -40));
        a->SetAngleNumber(3);
        a->SetLayer(7);
        // This owner has a non-ASCII letter, '&' and quotes, so the write must escape it and the
        // read must unescape it. It comes back as the UTF-8 bytes C3 A9 for the accented e.
        a->SetOwnerId(L"\u00e9ve & \"bob\"");
        c->SetPosition(velm::misc::Vector<int>(5, 6));
        c->SetAngleNumber(1);
        // Six cells less two joins give 4 groups. With PieceAmount 5 below 6, leaving the scope
        // writes the layout.
        ASSERT_EQ(played.GetCount(), 4u);
    }  // released: the layout is written
    const std::string text = Read(LayoutFile(L"game 1.xml"));
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.find("<composite_puzzle_piece layer=\"7\" offset=\"30 -40\" angle_number=\"3\" owner_id="),
              std::string::npos)
        << text;
    // Pieces are recorded by their column and row in the grid, so cell (1, 0) is written as "1 0".
    EXPECT_NE(text.find("<piece offset_in_piece=\"1 0\" />"), std::string::npos) << text;

    CPuzzle resumed(state, false);
    maker.Cut(resumed, 3, 2);
    // The pointers are captured before loading, to check that regrouping reuses the cut's objects
    // instead of making new ones.
    kesta::CCompositePuzzlePiecePtr cutA = resumed.FindComposite(0, 0);
    kesta::CPuzzlePiecePtr cutPiece = resumed.FindComposite(1, 0)->GetAt(0);
    resumed.LoadLayout();
    // Regrouped records come first, in file order, with the cells no record names after them in
    // cut order. The joined cells' own groups are gone.
    EXPECT_EQ(Describe(resumed),
              "0,0 1,0 @30,-40 a3 l7 \xC3\xA9ve & \"bob\"\n"
              "2,0 @0,0 a0 l0 \n"
              "0,1 @0,0 a0 l0 \n"
              "1,1 2,1 @5,6 a1 l0 \n");
    EXPECT_EQ(resumed.GetAt(0), cutA) << "a record takes the group the cut made for its first cell";
    EXPECT_EQ(resumed.GetAt(0)->GetAt(1), cutPiece) << "and the pieces the cut made";
    // With PieceAmount equal to the 6 cells, resumed's release writes nothing over the file just
    // checked.
    state->GetGameState().PieceAmount = 6;  // nothing joined: the release writes nothing more
}

// The cells the file does not place stay, as cut, and are handed back to be laid out.
TEST_F(PuzzleFiles, LayoutListingTwoCellsKeepsTheOthersUnplaced) {
    Write(LayoutFile(L"game 1.xml"),
          "<?xml version=\"1.0\"?>\n<puzzle><composite_puzzle_piece layer=\"2\" offset=\"11 12\" owner_id=\"pocket\">"
          "<piece offset_in_piece=\"0 0\"/><piece offset_in_piece=\"1 0\"/></composite_puzzle_piece></puzzle>");
    CPuzzleStatePtr state = SavedState(2, 2);
    // PieceAmount 4 equals the 2x2 cells, so the release leaves the prepared file alone.
    state->GetGameState().PieceAmount = 4;
    CPuzzle puzzle(state, false);
    maker.Cut(puzzle, 2, 2);
    // The expected output shows 1,1 with no owner. Loading clears the owner on cells the file does
    // not place.
    puzzle.FindComposite(1, 1)->SetOwnerId(L"stale");
    std::vector<kesta::CCompositePuzzlePiecePtr> unplaced;
    EXPECT_TRUE(puzzle.LoadLayout(&unplaced));
    EXPECT_EQ(Describe(puzzle), "0,0 1,0 @11,12 a0 l2 pocket\n0,1 @0,0 a0 l0 \n1,1 @0,0 a0 l0 \n");
    // The unplaced groups are the two single cells, 0,1 and 1,1, in puzzle order.
    ASSERT_EQ(unplaced.size(), 2u);
    EXPECT_EQ(unplaced[0], puzzle.GetAt(1));
    EXPECT_EQ(unplaced[1], puzzle.GetAt(2));
}

// The records use <g> and <p> tags, and they still load, so records are read from child elements
// whatever their names. Each corrupt record loses only what it cannot use, and all four cells stay
// in some group. Angles are taken modulo 4 into 0 to 3: 6 becomes 2, -5 becomes 3, and -4 and
// INT_MIN become 0, since both divide by 4. The cells "garbage" and "" land on 0,0, and "1 zz"
// lands on 1,0. In the first case, the second record's first cell is already taken, so it claims
// only 0,1.
TEST_F(PuzzleFiles, CorruptLayoutRecordsAreSkippedAndNoPieceIsLost) {
    struct Case {
        const char* records;
        const char* expected;
    } cases[] = {
        // A cell named twice: its second mention names nothing left.
        {"<g><p offset_in_piece=\"0 0\"/><p offset_in_piece=\"1 0\"/><p offset_in_piece=\"1 0\"/></g>"
         "<g><p offset_in_piece=\"1 0\"/><p offset_in_piece=\"0 1\"/></g>",
         "0,0 1,0 @0,0 a0 l0 \n0,1 @0,0 a0 l0 \n1,1 @0,0 a0 l0 \n"},
        // Cells outside the grid, before and after the group's first cell.
        {"<g offset=\"1 2\"><p offset_in_piece=\"9 9\"/><p offset_in_piece=\"1 1\"/><p offset_in_piece=\"-1 0\"/>"
         "<p offset_in_piece=\"2 0\"/></g>",
         "1,1 @1,2 a0 l0 \n0,0 @0,0 a0 l0 \n1,0 @0,0 a0 l0 \n0,1 @0,0 a0 l0 \n"},
        // Angles turn by quarters, negative ones the other way.
        {"<g angle_number=\"6\"><p offset_in_piece=\"0 0\"/></g><g angle_number=\"-5\"><p offset_in_piece=\"1 0\"/></g>"
         "<g angle_number=\"-4\"><p offset_in_piece=\"0 1\"/></g>"
         "<g angle_number=\"-2147483648\"><p offset_in_piece=\"1 1\"/></g>",
         "0,0 @0,0 a2 l0 \n1,0 @0,0 a3 l0 \n0,1 @0,0 a0 l0 \n1,1 @0,0 a0 l0 \n"},
        // Garbage numbers read as far as they go.
        {"<g layer=\"x\" angle_number=\"1.5\" offset=\"a b\"><p offset_in_piece=\"garbage\"/>"
         "<p offset_in_piece=\"1 zz\"/><p offset_in_piece=\"\"/></g>",
         "0,0 1,0 @0,0 a0 l0 \n0,1 @0,0 a0 l0 \n1,1 @0,0 a0 l0 \n"},
        // A record with no usable cell, and an empty one.
        {"<g><p offset_in_piece=\"5 5\"/></g><g/><g><p/></g>",
         "0,0 @0,0 a0 l0 \n1,0 @0,0 a0 l0 \n0,1 @0,0 a0 l0 \n1,1 @0,0 a0 l0 \n"},
    };
    for (const Case& c : cases) {
        Write(LayoutFile(L"game 1.xml"), std::string("<?xml version=\"1.0\"?>\n<puzzle>") + c.records + "</puzzle>");
        CPuzzleStatePtr state = SavedState(2, 2);
        CPuzzle puzzle(state, false);
        maker.Cut(puzzle, 2, 2);
        // LoadLayout reports success because the file itself was read, however bad its records.
        EXPECT_TRUE(puzzle.LoadLayout());
        EXPECT_EQ(Describe(puzzle), c.expected) << c.records;
        // This keeps the release from writing a layout of its own.
        state->GetGameState().PieceAmount = 4;
    }
}

// A layout that cannot be read is kept aside, as every player file is, and the
// pieces stay as cut; a missing one is just missing.
TEST_F(PuzzleFiles, UnreadableLayoutIsKeptAsideAndTheCutStays) {
    // A 2x1 cut left as it was: two single-cell groups at the origin.
    const std::string freshCut = "0,0 @0,0 a0 l0 \n1,0 @0,0 a0 l0 \n";
    // The first entry means no file at all. The others are truncated XML, a wrong root, non-XML
    // text and a bare declaration, each unreadable as a layout.
    for (const char* file : {"", "<?xml version=\"1.0\"?>\n<puzzle><composite_puzzle_piece offset=\"1",
                             "<?xml version=\"1.0\"?>\n<other/>", "not xml at all", "<?xml version=\"1.0\"?>\n"}) {
        testsupport::LogCapture log;
        if (*file)
            Write(LayoutFile(L"game 1.xml"), file);
        else
            DeleteFileW(LayoutFile(L"game 1.xml").c_str());
        CPuzzleStatePtr state = SavedState(2, 1);
        // PieceAmount 2 equals the 2x1 cells, so the release writes no layout that would disturb
        // the next case's checks.
        state->GetGameState().PieceAmount = 2;
        CPuzzle puzzle(state, false);
        maker.Cut(puzzle, 2, 1);
        std::vector<kesta::CCompositePuzzlePiecePtr> unplaced;
        // A failed load leaves the out list untouched and the cut as it was.
        EXPECT_FALSE(puzzle.LoadLayout(&unplaced)) << file;
        EXPECT_TRUE(unplaced.empty());
        EXPECT_EQ(Describe(puzzle), freshCut) << file;
        // After any failed load, the layout name is free. A bad file was moved aside, and a
        // missing one stays missing.
        EXPECT_FALSE(GetFileAttributesW(LayoutFile(L"game 1.xml").c_str()) != INVALID_FILE_ATTRIBUTES) << file;
        bool keptAside = false;
        // Being kept aside shows up as a level-30 record on the "game" channel that names the .bad
        // file.
        for (const testsupport::LogRecord& r : log.Records())
            keptAside = keptAside || (r.level == 30 && r.channel == L"game" &&
                                      r.text.find(L"game 1.xml.bad") != std::wstring::npos);
        if (*file) {
            EXPECT_EQ(Read(LayoutFile(L"game 1.xml.bad")), file);
            EXPECT_TRUE(keptAside) << file;
            // The .bad file is removed so the next case cannot find the previous one's leftovers.
            DeleteFileW(LayoutFile(L"game 1.xml.bad").c_str());
        } else {
            EXPECT_FALSE(keptAside);
        }
    }
}

// Layout names reach the file system only as one plain name in the puzzles folder.
TEST_F(PuzzleFiles, LayoutNamesThatAreNotPlainAreRefused) {
    // Relative to Ann\Puzzles, "..\..\outside.xml" reaches exactly this file. Its content must
    // survive both loading and writing.
    Write(dir.File(L"appdata\\saves\\outside.xml"),
          "<?xml version=\"1.0\"?>\n<puzzle><g offset=\"5 5\"><p offset_in_piece=\"0 0\"/><p offset_in_piece=\"1 0\"/></g></puzzle>");
    const std::string outside = Read(dir.File(L"appdata\\saves\\outside.xml"));
    // The names cover backslash and slash climbs, a drive-relative name, a subfolder and a bare
    // "..". Each one is refused.
    for (const wchar_t* name : {L"..\\..\\outside.xml", L"../../outside.xml", L"C:outside.xml", L"sub\\x.xml", L".."}) {
        testsupport::LogCapture log;
        CPuzzleStatePtr state = SavedState(2, 1);
        state->SetSaveFileName(name);
        {
            CPuzzle puzzle(state, false);
            maker.Cut(puzzle, 2, 1);
            EXPECT_FALSE(puzzle.LoadLayout());
            EXPECT_EQ(Describe(puzzle), "0,0 @0,0 a0 l0 \n1,0 @0,0 a0 l0 \n");
            // SavedState(2, 1) gives PieceAmount 1 against 2 cells, so the release tries to write
            // under the refused name.
            puzzle.Remove(puzzle.GetAt(1));  // as if joined: the release would write
        }
        // The refusal is logged with the name quoted as given.
        EXPECT_TRUE(log.Contains(std::wstring(L"\"") + name + L"\" is not a plain file name")) << velm::misc::WideToUtf8(name);
    }
    EXPECT_EQ(Read(dir.File(L"appdata\\saves\\outside.xml")), outside);
    // The "sub\x.xml" case must not create the folder its path would need.
    EXPECT_EQ(GetFileAttributesW(dir.File(L"appdata\\saves\\Ann\\sub").c_str()), INVALID_FILE_ATTRIBUTES);
}

// Each case lacks one thing a layout needs: a join, any groups, or a save name. The check covers
// both the explicit SaveLayout and the write on release.
TEST_F(PuzzleFiles, LayoutIsWrittenOnlyWhenThereIsSomethingToKeep) {
    struct Case {
        const char* what;
        const wchar_t* saveName;
        int pieceAmount;
        int groups;
    } cases[] = {
        {"nothing joined", L"game 1.xml", 6, 6},
        {"no groups", L"game 1.xml", 5, 0},
        {"no save name", L"", 5, 6},
    };
    for (const Case& c : cases) {
        CPuzzleStatePtr state = SavedState(3, 2);
        state->SetSaveFileName(c.saveName);
        state->GetGameState().PieceAmount = c.pieceAmount;
        {
            CPuzzle puzzle(state, false);
            if (c.groups) maker.Cut(puzzle, 3, 2);
            puzzle.SaveLayout();
        }
        EXPECT_EQ(GetFileAttributesW(LayoutFile(L"game 1.xml").c_str()), INVALID_FILE_ATTRIBUTES) << c.what;
        WIN32_FIND_DATAW found;
        // Searching *.xml catches a file written under any name, including one made from an empty
        // save name.
        HANDLE any = FindFirstFileW(LayoutFile(L"*.xml").c_str(), &found);
        EXPECT_EQ(any, INVALID_HANDLE_VALUE) << c.what;
        if (any != INVALID_HANDLE_VALUE) FindClose(any);
    }
    // Huge counts from a damaged record do not overflow the comparison.
    CPuzzleStatePtr state = SavedState(3, 2);
    // 0x40000000 squared is 2^60, well beyond 32 bits. If the cell count were computed in int it
    // would wrap to 0, and "5 below 0" would fail. The file appearing shows that the comparison
    // holds against the true count.
    state->GetCut().SetGrid(0x40000000, 0x40000000);
    CPuzzle puzzle(state, false);
    // A 1x1 cut supplies the single group there is to write.
    maker.Cut(puzzle, 1, 1);
    puzzle.SaveLayout();
    EXPECT_NE(GetFileAttributesW(LayoutFile(L"game 1.xml").c_str()), INVALID_FILE_ATTRIBUTES);
    // Making the cells, 1 times 0x40000000, equal to PieceAmount leaves nothing to keep, so the
    // release writes nothing more.
    state->GetGameState().PieceAmount = 0x40000000;  // keep the release quiet
    state->GetCut().SetGrid(1, 0x40000000);
}

TEST_F(PuzzleFiles, NoProfileLeavesLayoutAlone) {
    // An empty name leaves the repository with no current profile, so there is no folder for
    // layouts.
    repository->ProfileManager.SetCurrentProfile(L"");
    testsupport::LogCapture log;
    CPuzzleStatePtr state = SavedState(2, 1);
    {
        CPuzzle puzzle(state, false);
        maker.Cut(puzzle, 2, 1);
        puzzle.LoadLayout();
        EXPECT_EQ(puzzle.GetCount(), 2u);
        puzzle.SaveLayout();
    }
    EXPECT_EQ(GetFileAttributesW(LayoutFile(L"game 1.xml").c_str()), INVALID_FILE_ATTRIBUTES);
    bool warned = false;
    for (const testsupport::LogRecord& r : log.Records())
        if (r.text.find(L"No current profile") != std::wstring::npos) warned = r.level == 20 && r.channel == L"game";
    EXPECT_TRUE(warned);

    // Without a repository, loading still keeps the cut. This puzzle's release at the end of the
    // test also runs without one.
    kesta::SetRepository(nullptr);  // no repository at all
    CPuzzle puzzle(state, false);
    maker.Cut(puzzle, 2, 1);
    puzzle.LoadLayout();
    EXPECT_EQ(puzzle.GetCount(), 2u);
}

TEST_F(PuzzleFiles, ProfileFolderUnderTheSaves) {
    EXPECT_EQ(kesta::GetSavesFolder(), dir.File(L"appdata\\saves"));
    // The profile folder is the saves folder joined with the folder named in profiles.xml.
    EXPECT_EQ(kesta::GetCurrentProfile()->GetFolderPath(), dir.File(L"appdata\\saves\\Ann"));
}

} // namespace

// A saved puzzle starts again as the player left it: the pieces are cut anew from the
// stored seed with the game's own constants, and the layout file regroups and places
// them. The regrouped pieces are pixel for pixel the pieces of the first cut.
TEST_F(PuzzleFiles, SavedPuzzleIsCutAgainFromItsSeedAndRegrouped) {
    // The constants install themselves as the settings root for exactly their lifetime. That way
    // the root never outlives them.
    struct Constants : velm::core::CSettings {
        Constants() { kesta::SetSettingsRoot(this); }
        ~Constants() { kesta::SetSettingsRoot(nullptr); }
    } constants;
    // The game's own constants file is loaded, so the pieces are cut with the sizes the game uses.
    ASSERT_TRUE(constants.LoadXml(testsupport::SourcePath(L"data/properties/constants.xml")));
    const int W = 240, H = 180;
    // Each pixel encodes x in red and y in green. Both stay below 256 because W is 240 and H is
    // 180, so every pixel in the picture differs. For example, (3, 2) is 0xFF030240. Pieces cut
    // from different places or in different shapes therefore cannot match by chance.
    CSurface* picture = manager.CreateSurface(W, H, CSurface::PF_A8R8G8B8, false);
    ASSERT_TRUE(picture);
    // The extra use keeps the picture alive across both cuts. It is released after the pieces are
    // cleared.
    picture->AddUse();
    picture->CreateBuffer();
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) picture->GetBuffer()[y * W + x] = 0xFF000000u | uint32_t(x << 16) | uint32_t(y << 8) | 0x40u;
    picture->CommitBits();
    // Once committed, the buffer is dropped, so pieces must be read back from the surface, as the
    // pixels helper does.
    picture->DropBuffer();

    // What the cutting window does: one group per cell, row by row.
    auto cutInto = [&](CPuzzle& puzzle) {
        kesta::CCutParameter& cut = puzzle.GetState()->GetCut();
        kesta::CPuzzleCurveBuilder builder(&cut, W, H);
        cut.SetGrid(4, 3);  // as the stored cut names it
        // Pieces are cut with the "large" entry under "draw" in the loaded constants.
        const velm::core::CSettingsGroup& sizeClass = kesta::GetConstantsSettings().GetChild(L"draw").GetChild(L"large");
        kesta::CutAllPieces(sizeClass, cut.GetColumns(), cut.GetRows(), picture, &builder,
                            [&](kesta::CPuzzlePiece* cutPiece, int c, int r) {
                                kesta::CPuzzlePiecePtr piece(cutPiece);
                                // A failed assertion here returns only from this callback, so the
                                // count check after the cut catches a missing cell.
                                ASSERT_TRUE(piece) << c << "," << r;
                                kesta::CCompositePuzzlePiecePtr group(new CCompositePuzzlePiece);
                                group->Add(piece);
                                puzzle.Add(group);
                            });
    };
    auto pixels = [](const kesta::CPuzzlePiece& piece) {
        CSurface* s = piece.GetImageSurface(kesta::CPuzzlePiece::ImagePiece);
        std::vector<uint32_t> p;
        if (!s) return p;
        // When the buffer was already present, it is used as is and kept. Otherwise it is made,
        // loaded and dropped again, leaving the surface as it was found.
        const bool made = !s->HasBuffer();  // the pixels went after upload: read them back
        if (made) {
            s->CreateBuffer();
            s->LoadBuffer();
        }
        if (s->HasBuffer()) p.assign(s->GetBuffer(), s->GetBuffer() + size_t(s->GetWidth()) * s->GetHeight());
        if (made) s->DropBuffer();
        return p;
    };

    CPuzzleStatePtr state(new CPuzzleState(velm::core::CSettingsGroup::GetEmpty()));
    state->SetSaveFileName(L"valley 1.xml");
    // The seed and skew live in the shared state, so the second cut starts from the same values as
    // the first.
    state->GetCut().SetSeed(4242);
    state->GetCut().SetSkewCoefficient(0.2f);
    std::map<std::pair<int, int>, std::vector<uint32_t>> first;
    int columns = 0, rows = 0;
    {
        CPuzzle played(state, false);
        cutInto(played);
        columns = state->GetCut().GetColumns();
        rows = state->GetCut().GetRows();
        // The 4x3 grid gives 12 groups, one per cell.
        ASSERT_EQ(played.GetCount(), unsigned(columns * rows));
        for (const kesta::CCompositePuzzlePiecePtr& g : played.GetElements())
        {
            // Pixels are keyed by the cell of each group's only piece, to compare against the same
            // cell after regrouping.
            std::vector<uint32_t>& p = first[std::make_pair(g->GetAt(0)->GetColumn(), g->GetAt(0)->GetRow())];
            p = pixels(*g->GetAt(0));
            ASSERT_FALSE(p.empty());
        }
        // Join the top-left square of four cells and move it.
        kesta::CCompositePuzzlePiecePtr corner = played.FindComposite(0, 0);
        for (auto cell : {std::make_pair(1, 0), std::make_pair(0, 1), std::make_pair(1, 1)}) {
            kesta::CCompositePuzzlePiecePtr g = played.FindComposite(cell.first, cell.second);
            corner->Add(g->GetAt(0));
            played.Remove(g);
        }
        corner->SetPosition(velm::misc::Vector<int>(300, 120));
        corner->SetAngleNumber(2);
        // 12 cells less 3 joins gives 9. That is below 12, so leaving the scope writes the layout.
        state->GetGameState().PieceAmount = columns * rows - 3;
    }  // leaving the game writes the layout

    CPuzzle resumed(state, false);
    cutInto(resumed);
    resumed.LoadLayout();
    // The layout merges the four corner cells, leaving 9 groups.
    ASSERT_EQ(resumed.GetCount(), unsigned(columns * rows - 3));
    kesta::CCompositePuzzlePiecePtr corner = resumed.GetAt(0);
    EXPECT_EQ(puzzletest::Cells(*corner), "0,0 1,0 0,1 1,1");
    EXPECT_EQ(corner->GetPosition().X, 300);
    EXPECT_EQ(corner->GetPosition().Y, 120);
    EXPECT_EQ(corner->GetAngleNumber(), 2);
    unsigned seen = 0;
    for (const kesta::CCompositePuzzlePiecePtr& g : resumed.GetElements())
        for (const kesta::CPuzzlePiecePtr& p : g->GetElements()) {
            const std::pair<int, int> cell(p->GetColumn(), p->GetRow());
            // Equal pixels for every cell show that the seed reproduced the first cut's shapes,
            // and that regrouping kept each piece on its own cell.
            EXPECT_EQ(pixels(*p), first[cell]) << cell.first << "," << cell.second;
            ++seen;
        }
    EXPECT_EQ(seen, unsigned(columns * rows));
    // PieceAmount equal to the 12 cells keeps the release from rewriting the layout.
    state->GetGameState().PieceAmount = columns * rows;  // the release writes nothing more
    // The pieces are cleared before the picture's use is dropped, ending the picture's last hold.
    resumed.Clear();
    picture->RemoveUse();
}
