// The game flow: texts, the checked formatter, the scatter, cutting behind the
// progress window and starting puzzles in the current profile.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "bindings/bindings.h"
#include "game/fixed_table_widget.h"
#include "game/game_flow.h"
#include "game/game_services.h"
#include "game/game_widgets.h"
#include "game/game_window.h"
#include "game/load_level_window.h"
#include "game/main_menu_window.h"
#include "game/script_registration.h"
#include "gui/button_widget.h"
#include "gui/checkbox_widget.h"
#include "gui/label_widget.h"
#include "gui/progress_bar_widget.h"
#include "gui/tool_tip_helper_widget.h"
#include "lua/lua_host.h"
#include "misc/random.h"
#include "misc/string_table.h"
#include "misc/xml_writer.h"
#include "puzzle_test_pieces.h"
#include "screens_fixture.h"

using kesta::FormatText;
using velm::misc::Vector;

namespace {

using screenstest::Screens;

TEST(FlowTexts, TimeToString) {
    const struct {
        float ms;
        const wchar_t* text;
    } cases[] = {
        {0, L"000:00:00"},          {59999, L"000:00:59"},         {60000, L"000:01:00"},
        {3723000, L"001:02:03"},    {36000000, L"010:00:00"},      {360000000, L"100:00:00"},
        {3600000000.0f, L"1000:00:00"}, {-5000, L"000:00:00"},
        // From damaged files: shown within the widest text, never as garbage.
        {1e30f, L"999999:59:59"},   {INFINITY, L"999999:59:59"}, {-INFINITY, L"000:00:00"}, {NAN, L"000:00:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(kesta::TimeToString(c.ms), c.text) << c.ms;
}

TEST(FlowTexts, CompletionPercentNeverDividesByZero) {
    const struct {
        long long pieces, left;
        int percent;
    } cases[] = {
        {100, 100, 0}, {100, 1, 100}, {12, 6, 54}, {2, 1, 100}, {1, 1, 100}, {0, 0, 0}, {10, 20, 0},
        // Counts from damaged files.
        {10000000000LL, 1, 100}, {10000000000LL, 5000000001LL, 49}, {2, INT_MIN, 100}, {INT_MAX, INT_MIN, 100},
        {-5, 3, 0}, {4611686014132420609LL, INT_MAX, 99},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kesta::GetCompletionPercent(c.pieces, c.left), c.percent) << c.pieces << " " << c.left;
}

// Formats come from data: only conversions that fit the next argument are filled.
TEST(FlowTexts, FormatFillsOnlyMatchingConversions) {
    const struct {
        const wchar_t* format;
        std::wstring text;
    } cases[] = {
        {L"%d pieces, %ls", L"12 pieces, turned"},
        {L"%d pieces, %s", L"12 pieces, turned"},
        {L"%5d|%-4d|%03d", L"   12|%-4d|%03d"},  // a text argument waits for its conversion
        {L"%s first", L"%s first"},                      // a text conversion meets a number: as it stands
        {L"%d %d %d %n %p", L"12 %d %d %n %p"},           // the text argument cannot fill %d; %n never
        {L"100%% of %d", L"100% of 12"},
        {L"%ls", L"%ls"},
        {L"trailing %", L"trailing %"},
        {L"%.2ls!", L"%.2ls!"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatText(c.format, {12, L"turned"}), c.text) << c.format;
    EXPECT_EQ(FormatText(L"%d %ls %d %ls %ls", {3, L"a", 40, L"b", L"c"}), L"3 a 40 b c");
    EXPECT_EQ(FormatText(L"%d %d", {}), L"%d %d");
    // Counts past an int are written whole.
    EXPECT_EQ(FormatText(L"%d pieces, %5d|%x", {10000000000LL, -3, 255}), L"10000000000 pieces,    -3|ff");
    EXPECT_EQ(FormatText(L"%s", {std::wstring(2000, L'x')}).size(), 1023u);
}

TEST(FlowTexts, LiteralLabelTextSurvivesStringTableExpansion) {
    EXPECT_EQ(kesta::LiteralLabelText(L"Ann $58 $$"), L"Ann $$58 $$$$");
    EXPECT_EQ(kesta::LiteralLabelText(L"plain"), L"plain");
}

TEST(LoadLevel, SizeClassByTheLongerSideFirstMatchWins) {
    velm::core::CSettings tree;
    const std::string xml = "<?xml version=\"1.0\"?><draw><a min=\"0\" max=\"30\"/><b min=\"31\" max=\"60\"/>"
                            "<c min=\"0\" max=\"50\"/><d min=\"40\" max=\"100\"/><e max=\"\" min=\"\"/></draw>";
    ASSERT_TRUE(tree.ParseXml(xml.data(), int(xml.size())));
    const velm::core::CSettingsGroup& draw = tree.GetChild(L"draw");
    auto pick = [&](unsigned w, unsigned h) {
        const velm::core::CSettingsGroup* c = kesta::CLoadLevelWindow::ChooseSizeClass(draw, w, h);
        return c ? c->GetId() : std::wstring(L"none");
    };
    EXPECT_EQ(pick(40, 25), L"b");
    EXPECT_EQ(pick(25, 40), L"b");
    EXPECT_EQ(pick(30, 30), L"a");
    EXPECT_EQ(pick(0, 0), L"a");
    EXPECT_EQ(pick(99, 10), L"d");
    EXPECT_EQ(pick(101, 10), L"none");
    // Empty bounds read as 0: the last class holds only a side of 0, which the first takes.
    velm::core::CSettings first;
    const std::string only = "<?xml version=\"1.0\"?><draw><c min=\"0\" max=\"50\"/><d min=\"40\" max=\"100\"/></draw>";
    ASSERT_TRUE(first.ParseXml(only.data(), int(only.size())));
    EXPECT_EQ(kesta::CLoadLevelWindow::ChooseSizeClass(first.GetChild(L"draw"), 45, 45)->GetId(), L"c");
}

// A 90 x 60 picture with 30-pixel sides gives a 3 x 2 grid at full coefficient.
TEST_F(Screens, ProgressWindowCutsRowByRowAndMovesTheBar) {
    AddPicture(L"pic", 90, 60);
    kesta::CPuzzlePtr puzzle = MakePuzzle(L"pic", 1.0f);
    boost::intrusive_ptr<kesta::CLoadLevelWindow> window(new kesta::CLoadLevelWindow(puzzle));
    window->Load(settings.GetChild(L"GUI").GetChildByAttribute(L"window", L"id", L"main_menu_progress"),
                 velm::core::CSettingsGroup::GetEmpty());
    ASSERT_EQ(window->GetColumnCount(), 3u);
    ASSERT_EQ(window->GetRowCount(), 2u);
    auto bar = velm::gui::GetChildWidget<velm::gui::CProgressBarWidget>(window.get(), L"progress");
    ASSERT_TRUE(bar);
    // Frames until every cell is cut; the bar shows the share of cells cut so far.
    float last = 0;
    for (int frame = 0; frame < 50 && !window->IsFinished(); ++frame) {
        window->DoUpdate();
        EXPECT_GE(bar->GetValue(), last);
        EXPECT_FLOAT_EQ(bar->GetValue(), float(puzzle->GetCount()) / 6);
        last = bar->GetValue();
    }
    ASSERT_TRUE(window->IsFinished());
    EXPECT_FLOAT_EQ(bar->GetValue(), 1.0f);
    ASSERT_EQ(puzzle->GetCount(), 6u);
    const int order[6][2] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}};
    for (unsigned i = 0; i < 6; ++i) {
        ASSERT_EQ(puzzle->GetAt(i)->GetCount(), 1u) << "each piece its own group";
        const kesta::CPuzzlePiecePtr piece = puzzle->GetAt(i)->GetAt(0);
        EXPECT_EQ(piece->GetColumn(), order[i][0]) << i;
        EXPECT_EQ(piece->GetRow(), order[i][1]) << i;
    }

    // One cell: the first frame cuts it, fills the bar and ends.
    AddPicture(L"one", 30, 30);
    kesta::CPuzzlePtr single = MakePuzzle(L"one", 1.0f);
    boost::intrusive_ptr<kesta::CLoadLevelWindow> small(new kesta::CLoadLevelWindow(single));
    small->Load(Window(L"main_menu_progress"), velm::core::CSettingsGroup::GetEmpty());
    ASSERT_EQ(small->GetColumnCount() * small->GetRowCount(), 1u);
    small->DoUpdate();
    EXPECT_TRUE(small->IsFinished());
    EXPECT_EQ(single->GetCount(), 1u);
    EXPECT_FLOAT_EQ(velm::gui::GetChildWidget<velm::gui::CProgressBarWidget>(small.get(), L"progress")->GetValue(), 1.0f);
}

// Nothing to cut ends the run at the first frame with no pieces: a missing picture fails
// the cut (nothing to play); a grid without columns or rows is cut whole at once, the
// bar untouched.
TEST_F(Screens, ProgressWindowWithNothingToCutEndsWithNoPieces) {
    AddPicture(L"wide", 90, 60);
    AddPicture(L"tall", 60, 90);
    const struct {
        const wchar_t* picture;
        float pieces;  // the cut's coefficient: 0 asks for the fewest, here none
        bool failed;
    } cases[] = {
        {L"missing", 1.0f, true},
        {L"wide", 0.0f, false},   // no rows, so no columns
        {L"tall", 0.0f, false},   // no columns, so no rows
        {L"wide", -1.0f, false},  // counts below zero, from a damaged file
    };
    for (const auto& c : cases) {
        kesta::CPuzzlePtr puzzle = MakePuzzle(c.picture, c.pieces);
        testsupport::LogCapture log;
        boost::intrusive_ptr<kesta::CLoadLevelWindow> window(new kesta::CLoadLevelWindow(puzzle));
        window->Load(Window(L"main_menu_progress"), velm::core::CSettingsGroup::GetEmpty());
        window->DoUpdate();
        EXPECT_TRUE(window->IsFinished()) << c.picture << " " << c.pieces;
        EXPECT_EQ(window->IsFailed(), c.failed) << c.picture << " " << c.pieces;
        EXPECT_EQ(puzzle->GetCount(), 0u) << c.picture << " " << c.pieces;
        EXPECT_EQ(log.Contains(L"missing"), c.failed) << c.picture << " " << c.pieces;
        if (c.failed) continue;
        EXPECT_EQ(velm::gui::GetChildWidget<velm::gui::CProgressBarWidget>(window.get(), L"progress")->GetValue(), 0.0f)
            << c.picture << " " << c.pieces;
    }
}

// A cell that gives no piece fails the whole cut: the pieces cut before it go too (never
// a puzzle with a hole), the label says so and the button takes the bar's place; the
// button, Enter or Escape end the run with the failed result.
TEST_F(Screens, ProgressWindowFailsTheCutWhenACellGivesNoPiece) {
    AddPicture(L"pic", 90, 60);
    for (int ender : {0, screenstest::kEnter, screenstest::kEscape}) {
        kesta::CPuzzlePtr puzzle = MakePuzzle(L"pic", 1.0f);
        boost::intrusive_ptr<kesta::CLoadLevelWindow> window(new kesta::CLoadLevelWindow(puzzle));
        window->Load(Window(L"main_menu_progress"), velm::core::CSettingsGroup::GetEmpty());
        auto ok = velm::gui::GetChildWidget<velm::gui::CButtonWidget>(window.get(), L"ok");
        auto bar = velm::gui::GetChildWidget<velm::gui::CProgressBarWidget>(window.get(), L"progress");
        auto label = velm::gui::GetChildWidget<velm::gui::CLabelWidget>(window.get(), L"message");
        ASSERT_TRUE(ok && bar && label);
        EXPECT_TRUE(ok->IsHidden());
        EXPECT_TRUE(ok->IsDisabled());
        window->OnKeyDown(screenstest::kEnter, 0, 0, false);
        EXPECT_EQ(window->GetEndModalCount(), 0u) << "no ending by key while it cuts";

        testsupport::LogCapture log;
        surfaces.failAfter = 0;  // no image of any piece can be made
        window->DoUpdate();
        surfaces.failAfter = -1;
        EXPECT_TRUE(window->IsFinished());
        EXPECT_TRUE(window->IsFailed());
        EXPECT_EQ(puzzle->GetCount(), 0u);
        EXPECT_TRUE(log.Contains(L"Cannot cut the picture \"pic\": cell (0, 0) gives no piece"));
        EXPECT_EQ(label->GetText(), kesta::CLoadLevelWindow::kFailureText);
        EXPECT_TRUE(bar->IsHidden());
        EXPECT_FALSE(ok->IsHidden());
        EXPECT_FALSE(ok->IsDisabled());
        window->DoUpdate();  // nothing more is cut
        EXPECT_EQ(puzzle->GetCount(), 0u);

        velm::gui::CWindowPtrT main = ShowMainWindow();
        host.onFrame = [&] {
            host.onFrame = nullptr;
            if (ender) window->OnKeyDown(ender, 0, 0, false);
            else window->OnChildAction(L"pressed", ok.get());
        };
        const int result = main->DoModal(window);
        EXPECT_EQ(result, kesta::CLoadLevelWindow::kFailedResult) << ender;
        EXPECT_LT(host.frames, host.maxFrames);
        host.frames = 0;
    }
}

// Cut through the game flow's modal run, a failed cut waits for the player, then leaves
// the window it ran over as it was.
TEST_F(Screens, FailedCutWaitsForThePlayer) {
    AddPicture(L"pic", 90, 60);
    velm::gui::CWindowPtrT main = ShowMainWindow();
    kesta::CPuzzlePtr puzzle = MakePuzzle(L"pic", 1.0f);
    int frames = 0;
    host.onFrame = [&] {
        if (frames++ == 0) {
            surfaces.failAfter = 0;
            return;
        }
        surfaces.failAfter = -1;
        if (frames < 5) return;  // the message stays up
        host.onFrame = nullptr;
        velm::gui::CBaseWindow* top = velm::gui::GetTopWindow();
        ASSERT_TRUE(top->GetWidget(L"ok", true));
        top->OnChildAction(L"pressed", top->GetWidget(L"ok", true).get());
    };
    kesta::CutPuzzle(puzzle);
    surfaces.failAfter = -1;
    EXPECT_EQ(host.runs, 1);
    EXPECT_EQ(frames, 5);
    EXPECT_EQ(puzzle->GetCount(), 0u);
    EXPECT_FALSE(main->GetChildWindow()) << "the progress window is gone";
}

// The cut runs modally over the topmost window, which the cutting ends itself,
// also while the application's clock stands still.
TEST_F(Screens, CutPuzzleRunsModallyUnderAFrozenClock) {
    AddPicture(L"pic", 90, 60);
    velm::gui::CWindowPtrT main = ShowMainWindow();
    kesta::CPuzzlePtr puzzle = MakePuzzle(L"pic", 1.0f);
    kesta::CutPuzzle(puzzle);
    EXPECT_EQ(host.runs, 1);
    EXPECT_LT(host.frames, host.maxFrames);
    EXPECT_EQ(puzzle->GetCount(), 6u);
    EXPECT_FALSE(main->GetChildWindow()) << "the progress window is gone";
}

// The window the cut runs over may leave the window stack meanwhile: the run ends
// before the cut is done, which is no puzzle to play.
TEST_F(Screens, CutSurvivesItsWindowLeavingTheStack) {
    AddPicture(L"pic", 90, 60);
    ShowMainWindow();
    host.maxFrames = 20;
    host.onFrame = [this] {
        host.onFrame = nullptr;
        windows.SetMainWindow(new velm::gui::CWindow());
    };
    const kesta::CPuzzlePtr puzzle = MakePuzzle(L"pic", 1.0f);
    EXPECT_FALSE(kesta::CutPuzzle(puzzle));
    EXPECT_EQ(host.runs, 1);
    EXPECT_EQ(puzzle->GetCount(), 0u);
}

TEST_F(Screens, ScatterKeepsUnturnedGroupsInsideThePlayArea) {
    puzzletest::PieceMaker maker;
    kesta::CPuzzlePtr puzzle = MakePuzzle(L"pic", 1.0f);
    puzzle->GetState()->GetCut().SetGrid(4, 5);
    for (int i = 0; i < 20; ++i) {
        kesta::CCompositePuzzlePiecePtr g(new kesta::CCompositePuzzlePiece);
        g->Add(maker.Make(i % 4, i / 4, 0, 0, 100, 60));
        puzzle->Add(g);
    }
    puzzle->GetState()->GetGameState().PlayTime = 5;
    puzzle->GetState()->GetGameState().UsedHintAmount = 3;
    velm::misc::SeedRandom(11);
    kesta::ScatterPieces(puzzle);
    const kesta::CGameState& game = puzzle->GetState()->GetGameState();
    EXPECT_EQ(game.PieceAmount, 20);
    EXPECT_EQ(game.PlayTime, 0.0f);
    EXPECT_EQ(game.UsedHintAmount, 0);
    std::set<int> xs;
    for (const auto& g : puzzle->GetElements()) {
        EXPECT_EQ(g->GetAngleNumber(), 0);
        EXPECT_GE(g->GetPosition().X, 10);
        EXPECT_LT(g->GetPosition().X, 10 + 800 - 100);
        EXPECT_GE(g->GetPosition().Y, 20);
        EXPECT_LT(g->GetPosition().Y, 20 + 600 - 60);
        xs.insert(g->GetPosition().X);
    }
    EXPECT_GT(xs.size(), 10u) << "spread at random";
}

TEST_F(Screens, ScatterOffsetsTurnedGroupsAboutTheirCorner) {
    puzzletest::PieceMaker maker;
    kesta::CPuzzlePtr puzzle = MakePuzzle(L"pic", 1.0f, true);
    for (int i = 0; i < 200; ++i) {
        kesta::CCompositePuzzlePiecePtr g(new kesta::CCompositePuzzlePiece);
        g->Add(maker.Make(0, 0, 0, 0, 100, 60));
        puzzle->Add(g);
    }
    velm::misc::SeedRandom(3);
    kesta::ScatterPieces(puzzle);
    // (x lower bound, x range, y lower bound, y range) per quarter turn, for 100 x 60 in 10 20 800 600.
    const int bounds[4][4] = {{10, 700, 20, 540}, {70, 740, 20, 500}, {110, 700, 80, 540}, {10, 740, 120, 500}};
    std::set<int> angles;
    for (const auto& g : puzzle->GetElements()) {
        const int a = g->GetAngleNumber();
        ASSERT_TRUE(a >= 0 && a < 4);
        angles.insert(a);
        EXPECT_GE(g->GetPosition().X, bounds[a][0]) << a;
        EXPECT_LT(g->GetPosition().X, bounds[a][0] + bounds[a][1]) << a;
        EXPECT_GE(g->GetPosition().Y, bounds[a][2]) << a;
        EXPECT_LT(g->GetPosition().Y, bounds[a][2] + bounds[a][3]) << a;
    }
    EXPECT_EQ(angles.size(), 4u);
}

TEST_F(Screens, ScatterPutsGroupsLargerThanTheAreaAtItsEdge) {
    velm::core::CSettings small;
    const std::string xml = "<?xml version=\"1.0\"?><Constants><game_window play_area=\"5 7 50 40\"/></Constants>";
    ASSERT_TRUE(small.ParseXml(xml.data(), int(xml.size())));
    kesta::SetSettingsRoot(&small);
    puzzletest::PieceMaker maker;
    kesta::CPuzzlePtr puzzle = MakePuzzle(L"pic", 1.0f);
    for (int w : {50, 51, 300}) {
        kesta::CCompositePuzzlePiecePtr g(new kesta::CCompositePuzzlePiece);
        g->Add(maker.Make(0, 0, 0, 0, w, 40));
        puzzle->Add(g);
    }
    kesta::ScatterPieces(puzzle);
    for (const auto& g : puzzle->GetElements()) EXPECT_EQ(g->GetPosition(), Vector<int>(5, 7));
}

// Starting goes through the current profile: a catalogue puzzle twice gives two
// games of their own; the catalogue's state is never touched.
TEST_F(Screens, StartingACataloguePuzzleTwiceGivesTwoSavedGames) {
    OpenRepository({{"a1", "Ann"}});
    AddPicture(L"pic", 90, 60);
    ShowMainWindow();
    std::vector<kesta::CPuzzlePtr> started;
    kesta::SetGameWindowMaker([&](const kesta::CPuzzlePtr& p) {
        started.push_back(p);
        return velm::gui::CBaseWindowPtrT(new velm::gui::CWindow());
    });
    kesta::CPuzzlePtr catalogue = MakePuzzle(L"pic", 1.0f);
    kesta::StartPuzzle(catalogue);
    windows.Update();  // the game window takes over; the next start cuts over it
    kesta::StartPuzzle(catalogue);
    kesta::SetGameWindowMaker(nullptr);
    ASSERT_EQ(started.size(), 2u);
    EXPECT_NE(started[0], catalogue);
    EXPECT_NE(started[0]->GetState(), started[1]->GetState());
    EXPECT_EQ(started[0]->GetCount(), 6u) << "cut";
    EXPECT_EQ(started[0]->GetState()->GetGameState().PieceAmount, 6);
    EXPECT_NE(started[0]->GetState()->GetSaveFileName(), started[1]->GetState()->GetSaveFileName());
    EXPECT_TRUE(catalogue->GetState()->GetSaveFileName().empty());
    EXPECT_EQ(catalogue->GetCount(), 0u);
    kesta::CProfilePtr profile = kesta::GetCurrentProfile();
    ASSERT_EQ(profile->GetPuzzleCount(), 2u);
    EXPECT_EQ(profile->GetPuzzle(0), started[1]->GetState()) << "the newest first";
    // Started again, a saved game moves to the front.
    kesta::SetGameWindowMaker([&](const kesta::CPuzzlePtr& p) {
        started.push_back(p);
        return velm::gui::CBaseWindowPtrT();
    });
    windows.Update();  // the second game window takes over: a cut over the first would end as it leaves
    kesta::StartPuzzle(kesta::CPuzzlePtr(new kesta::CPuzzle(profile->GetPuzzle(1), false)));
    kesta::SetGameWindowMaker(nullptr);
    EXPECT_EQ(profile->GetPuzzle(0), started[0]->GetState());
    EXPECT_EQ(profile->GetPuzzleCount(), 2u);
}

// A cut that fails starts nothing: no game window and no new saved game; the player stays
// where the cut was asked for.
TEST_F(Screens, AFailedCutStartsNoGame) {
    OpenRepository({{"a1", "Ann"}});
    AddPicture(L"pic", 90, 60);
    velm::gui::CWindowPtrT main = ShowMainWindow();
    int made = 0;
    kesta::SetGameWindowMaker([&](const kesta::CPuzzlePtr&) {
        ++made;
        return velm::gui::CBaseWindowPtrT(new velm::gui::CWindow());
    });
    auto failThenPressOk = [this] {
        int frames = 0;
        host.onFrame = [this, frames]() mutable {
            surfaces.failAfter = frames++ == 0 ? 0 : -1;
            if (frames < 3) return;
            host.onFrame = nullptr;
            velm::gui::CBaseWindow* top = velm::gui::GetTopWindow();
            top->OnChildAction(L"pressed", top->GetWidget(L"ok", true).get());
        };
    };
    failThenPressOk();
    kesta::StartPuzzle(MakePuzzle(L"pic", 1.0f));
    EXPECT_EQ(host.runs, 1);
    EXPECT_EQ(made, 0);
    EXPECT_EQ(velm::gui::GetWindowManager()->GetMainWindow(), main);
    EXPECT_EQ(kesta::GetCurrentProfile()->GetPuzzleCount(), 0u) << "a new game leaves no trace";

    kesta::SetGameWindowMaker(nullptr);
    surfaces.failAfter = -1;
}

TEST_F(Screens, NothingStartsWithoutAPlayer) {
    OpenRepository({});
    AddPicture(L"pic", 90, 60);
    ShowMainWindow();
    int made = 0;
    kesta::SetGameWindowMaker([&](const kesta::CPuzzlePtr&) {
        ++made;
        return velm::gui::CBaseWindowPtrT();
    });
    kesta::StartPuzzle(MakePuzzle(L"pic", 1.0f));
    kesta::StartPuzzle(nullptr);
    kesta::SetGameWindowMaker(nullptr);
    EXPECT_EQ(made, 0);
    EXPECT_EQ(host.runs, 0) << "nothing was cut";
    // Options without a player: nothing to change and nothing to crash on.
    EXPECT_EQ(kesta::RunOptions(false), 0);
}

TEST_F(Screens, EnsureProfileAsksNothingWhenAPlayerIsCurrent) {
    OpenRepository({{"a1", "Ann"}});
    EXPECT_FALSE(kesta::EnsureProfile());
}

TEST_F(Screens, FinishedPuzzleBecomesTheNewestRecordUnderThePlayersName) {
    OpenRepository({{"a1", "Ann $5"}});
    kesta::CPuzzlePtr first = MakePuzzle(L"pic", 1.0f), second = MakePuzzle(L"pic", 0.5f);
    kesta::CProfilePtr profile = kesta::GetCurrentProfile();
    profile->AddPuzzle(first->GetState());
    profile->AddPuzzle(second->GetState());
    kesta::RemovePuzzleFromProfile(first);
    kesta::AddPuzzleRecord(first->GetState());
    kesta::AddPuzzleRecord(second->GetState());
    EXPECT_EQ(profile->GetPuzzleCount(), 1u);
    ASSERT_EQ(repository->Records.size(), 2u);
    EXPECT_EQ(repository->Records.front().Player, L"Ann $5");
    EXPECT_FLOAT_EQ(repository->Records.front().State->GetCut().GetPiecesCoefficient(), 0.5f);
    EXPECT_NE(repository->Records.front().State, second->GetState()) << "a copy";
    kesta::AddPuzzleRecord(nullptr);
    EXPECT_EQ(repository->Records.size(), 2u);
}

} // namespace

// ---- the table after the options dialog -------------------------------------------

namespace {

// The game window of the data with a dock button for the options; the options
// dialog of the data, handled by its script.
const char kTableWindows[] =
    "<window id=\"game_window\" width=\"1024\" height=\"768\">"
    "<image_widget id=\"background\" abs_pos=\"true\"/><image_widget id=\"frame\" abs_pos=\"true\"/>"
    "<button_widget id=\"over_sizeable_options\" abs_pos=\"true\" x=\"400\" y=\"700\" width=\"48\" height=\"48\"/>"
    "</window>"
    "<window id=\"options\" lua=\"main\" lua_overload_table=\"options_window\" width=\"540\" height=\"470\">"
    "<slider_widget id=\"music\" width=\"280\" height=\"24\"/><slider_widget id=\"sound\" width=\"280\" height=\"24\"/>"
    "<checkbox_widget id=\"full_screen\" width=\"24\" height=\"24\"/>"
    "<checkbox_widget id=\"game_cursor\" width=\"24\" height=\"24\"/>"
    "<button_widget id=\"color\"/><label_widget id=\"color_name\"/>"
    "<button_widget id=\"ok\"/><button_widget id=\"cancel\"/></window>";

// Tells when it goes.
class WatchedGameWindow : public kesta::CGameWindow {
public:
    WatchedGameWindow(const kesta::CPuzzlePtr& puzzle, bool& gone) : CGameWindow(puzzle), m_gone(gone) {}
    ~WatchedGameWindow() override { m_gone = true; }

private:
    bool& m_gone;
};
class WatchedPuzzle : public kesta::CPuzzle {
public:
    WatchedPuzzle(const kesta::CPuzzleStatePtr& state, bool& gone) : CPuzzle(state, false), m_gone(gone) {}
    ~WatchedPuzzle() override { m_gone = true; }

private:
    bool& m_gone;
};

// A saved game of the player played on the game's own window, with the game's
// script host running the options dialog over it.
class TableFlow : public Screens {
protected:
    void SetUp() override {
        Screens::SetUp();
        std::string gui = screenstest::kWindows;
        gui.insert(gui.rfind("</GUI>"), kTableWindows + extraWindows);
        for (const std::string& body : {std::string(screenstest::kConstants), gui, extraSettings}) {
            if (body.empty()) continue;
            const std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + body;
            ASSERT_TRUE(tree.ParseXml(xml.data(), int(xml.size())));
        }
        kesta::SetSettingsRoot(&tree);
        kesta::RegisterGameWidgets();
        lua.reset(new velm::lua::CLua(L"main", false));
        velm::lua::RegisterEngineBindings(*lua);
        kesta::RegisterScriptBindings(*lua);
        lua->LoadScript(testsupport::SourcePath(L"data/scripts/main.lua"));
        OpenRepository({{"a1", "Ann"}});
        AddPicture(L"pic", 90, 60);
        ShowMainWindow();
        kesta::SetGameWindowMaker([this](const kesta::CPuzzlePtr& puzzle) {
            // Two pieces joined: a game that is kept.
            kesta::CCompositePuzzlePiecePtr first = puzzle->GetAt(0), second = puzzle->GetAt(1);
            first->Add(second->GetAt(0));
            puzzle->Remove(second);
            puzzle->GetState()->GetGameState().PieceAmount = int(puzzle->GetCount());
            startPlaces.clear();
            for (const kesta::CCompositePuzzlePiecePtr& g : puzzle->GetElements())
                startPlaces.push_back(velm::misc::ValueToString(g->GetPosition()));
            boost::intrusive_ptr<WatchedGameWindow> window(new WatchedGameWindow(puzzle, windowGone));
            window->Load(kesta::GetGUISettings().GetChildByAttribute(L"window", L"id", L"game_window"),
                         kesta::GetGUITemplatesSettings());
            table = window.get();
            return velm::gui::CBaseWindowPtrT(window);
        });
    }
    void TearDown() override {
        kesta::SetGameWindowMaker(nullptr);
        windows.Clear();
        lua.reset();
        Screens::TearDown();
    }

    // Resumes a saved game of the player on the table.
    void Resume() {
        kesta::CPuzzlePtr saved = MakePuzzle(L"pic", 1.0f)->Clone();
        state = saved->GetState();
        kesta::GetCurrentProfile()->AddPuzzle(state);
        Play(new WatchedPuzzle(state, puzzleGone));
    }
    // Plays the puzzle on the table once its pieces have flown in.
    void Play(const kesta::CPuzzlePtr& puzzle) {
        table = nullptr;
        kesta::StartPuzzle(puzzle);
        windows.Update();
        ASSERT_TRUE(table);
        ASSERT_EQ(windows.GetMainWindow().get(), table);
        // The pieces fly in.
        for (int i = 0; i < 200 && table->GetStartArrival() && !table->GetStartArrival()->IsFinished(); ++i) {
            Tick(50);
            windows.Update();
        }
        ASSERT_TRUE(!table->GetStartArrival() || table->GetStartArrival()->IsFinished());
    }

    // Opens the options from the dock; each run of the dialog does what its step
    // does and then presses the step's button.
    struct Step {
        bool toggleFullScreen;
        const wchar_t* button;
    };
    void RunOptions(const Step& step) {
        host.onFrame = [this, step] {
            velm::gui::CBaseWindow* top = velm::gui::GetTopWindow();
            if (!top || top->GetId() != L"options") return;
            host.onFrame = nullptr;
            if (step.toggleFullScreen) {
                auto* box = dynamic_cast<velm::gui::CCheckboxWidget*>(top->GetWidget(L"full_screen", true).get());
                ASSERT_TRUE(box);
                box->Check(!box->IsChecked(), true);
            }
            top->OnChildAction(L"pressed", top->GetWidget(step.button, true).get());
        };
        const int runs = host.runs;
        table->OnChildAction(L"pressed", table->GetWidget(L"over_sizeable_options", true).get());
        EXPECT_EQ(host.runs, runs + 1) << "the options ran over the table";
        EXPECT_FALSE(table->GetChildWindow());
    }

    // The places of the groups, as the layout file writes them.
    std::vector<std::string> Places() const {
        std::vector<std::string> places;
        for (const kesta::CCompositePuzzlePiecePtr& g : table->GetPuzzle()->GetElements())
            places.push_back(velm::misc::ValueToString(g->GetPosition()));
        return places;
    }
    std::vector<std::string> PlacesInTheFile() const {
        std::vector<std::string> places;
        std::wstring path;
        if (!kesta::GetCurrentProfile()->GetLayoutPath(state->GetSaveFileName(), path)) return places;
        velm::core::CSettings file;
        if (!file.LoadXml(path)) return places;
        const velm::core::CSettingsGroup& root = file.GetChild(L"puzzle");
        for (const velm::core::CSettingsGroup* g = root.GetFirstChildRef(); g; g = g->GetNextSiblingRef()) {
            const std::wstring offset = g->GetValue(L"offset");
            places.push_back(std::string(offset.begin(), offset.end()));
        }
        return places;
    }

    velm::core::CSettings tree;
    std::string extraWindows, extraSettings;  // for the fixtures built on this one
    std::unique_ptr<velm::lua::CLua> lua;
    kesta::CPuzzleStatePtr state;
    kesta::CGameWindow* table = nullptr;
    bool windowGone = false, puzzleGone = false;
    // The groups' places as the last table was made, before its pieces flew.
    std::vector<std::string> startPlaces;
};

// Leaving or quitting the table after the options dialog lets the game window and
// its puzzle go as leaving without it does, and the layout holds the new places.
TEST_F(TableFlow, LeavingAfterTheOptionsKeepsTheLayoutAndLetsTheTableGo) {
    const Step ok = {false, L"ok"}, cancel = {false, L"cancel"}, fullScreen = {true, L"ok"};
    const struct {
        const char* name;
        std::vector<Step> runs;
        bool quit;  // the application ends from the table instead of leaving it
    } cases[] = {
        {"no options", {}, false},
        {"ok", {ok}, false},
        {"cancel", {cancel}, false},
        {"full screen on and off", {fullScreen, fullScreen}, false},
        {"full screen on, cancelled", {{true, L"cancel"}}, false},
        {"ok, quit", {ok}, true},
        {"full screen on and off, quit", {fullScreen, fullScreen}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        windowGone = puzzleGone = false;
        table = nullptr;
        Resume();
        if (HasFatalFailure()) return;
        for (const Step& step : c.runs) RunOptions(step);
        EXPECT_EQ(kesta::GetCurrentProfile()->GetOptions().GetFullScreen(), false);
        // Moved on the table since the game was opened.
        int i = 0;
        for (const kesta::CCompositePuzzlePiecePtr& g : table->GetPuzzle()->GetElements()) {
            g->SetPosition(Vector<int>(40 + 90 * i, 300 + 7 * i));
            ++i;
        }
        const std::vector<std::string> places = Places();
        table = nullptr;
        if (c.quit) {
            windows.Clear();
        } else {
            kesta::GetPlayFlow().OpenMainMenu();
            windows.Update();
        }
        EXPECT_TRUE(windowGone) << "the game window outlived its leaving";
        EXPECT_TRUE(puzzleGone) << "the puzzle outlived its leaving";
        EXPECT_EQ(PlacesInTheFile(), places);
        if (c.quit) ShowMainWindow();
        // Nothing left from this case for the next.
        kesta::GetCurrentProfile()->RemovePuzzle(state);
        state.reset();
    }
}

// "Table colour" in the options opened on the table shows the next colour on the
// table at once; Cancel gives the table its colour back, OK keeps the new one.
TEST_F(TableFlow, TheTableTakesTheColourChosenInTheOptionsAtOnce) {
    Resume();
    if (HasFatalFailure()) return;
    auto background = [&] { return table->GetWidget(L"background", true)->GetColor().GetPacked(); };
    for (const wchar_t* button : {L"cancel", L"ok"}) {
        SCOPED_TRACE(std::string(button, button + wcslen(button)));
        const uint32_t before = background();
        uint32_t shown = before, chosen = before;
        host.onFrame = [&] {
            velm::gui::CBaseWindow* top = velm::gui::GetTopWindow();
            if (!top || top->GetId() != L"options") return;
            host.onFrame = nullptr;
            top->OnChildAction(L"pressed", top->GetWidget(L"color", true).get());
            shown = background();
            chosen = kesta::GetCurrentProfile()->GetOptions().GetBackgroundColor().GetPacked();
            top->OnChildAction(L"pressed", top->GetWidget(button, true).get());
        };
        table->OnChildAction(L"pressed", table->GetWidget(L"over_sizeable_options", true).get());
        host.onFrame = nullptr;  // its captures end with this pass
        EXPECT_NE(chosen, before) << "the button chose another colour";
        EXPECT_EQ(shown, chosen) << "the table showed it while the dialog was open";
        EXPECT_EQ(background(), std::wstring(button) == L"ok" ? chosen : before);
    }
}

// A script that keeps the window it was handed keeps it alive, but leaving the
// table still writes the layout; the window goes once the script lets go.
TEST_F(TableFlow, LeavingWritesTheLayoutWhileAScriptStillHoldsTheTable) {
    ASSERT_TRUE(lua->Run("local run = options.RunOptions\n"
                         "options.RunOptions = function(parent, ...) kept = parent return run(parent, ...) end"));
    Resume();
    RunOptions({false, L"ok"});
    int i = 0;
    for (const kesta::CCompositePuzzlePiecePtr& g : table->GetPuzzle()->GetElements()) {
        g->SetPosition(Vector<int>(500 - 60 * i, 100 + 50 * i));
        ++i;
    }
    const std::vector<std::string> places = Places();
    kesta::GetPlayFlow().OpenMainMenu();
    windows.Update();
    EXPECT_FALSE(windowGone) << "the script still holds it";
    EXPECT_EQ(PlacesInTheFile(), places);
    ASSERT_TRUE(lua->Run("kept = nil"));
    lua_gc(lua->GetState(), LUA_GCCOLLECT, 0);
    EXPECT_TRUE(windowGone);
    EXPECT_TRUE(puzzleGone);
    EXPECT_EQ(PlacesInTheFile(), places);
}

// A table left while a script still holds it, then the same game resumed,
// played and left: letting the old table go at last writes nothing over the
// newer layout, nor into the folder of the player current by then.
TEST_F(TableFlow, ALateReleaseOfALeftTableWritesNothingOverANewerGame) {
    OpenRepository({{"a1", "Ann"}, {"b2", "Bo"}});
    ASSERT_TRUE(lua->Run("local run = options.RunOptions\n"
                         "options.RunOptions = function(parent, ...) kept = parent return run(parent, ...) end"));
    for (bool otherPlayer : {false, true}) {
        SCOPED_TRACE(otherPlayer ? "another player current at the release" : "the same player");
        windowGone = puzzleGone = false;
        Resume();
        if (HasFatalFailure()) return;
        RunOptions({false, L"ok"});
        int i = 0;
        for (const kesta::CCompositePuzzlePiecePtr& g : table->GetPuzzle()->GetElements())
            g->SetPosition(Vector<int>(500 - 60 * i++, 100));
        const std::vector<std::string> older = Places();
        kesta::GetPlayFlow().OpenMainMenu();
        windows.Update();
        ASSERT_FALSE(windowGone) << "the script holds the first table";
        ASSERT_EQ(PlacesInTheFile(), older);

        bool secondGone = false;
        Play(new WatchedPuzzle(state, secondGone));
        if (HasFatalFailure()) return;
        const kesta::CCompositePuzzlePiecePtr moved = table->GetPuzzle()->GetAt(0);
        moved->SetPosition(moved->GetPosition() + Vector<int>(33, 44));
        const std::vector<std::string> newer = Places();
        ASSERT_NE(newer, older);
        kesta::GetPlayFlow().OpenMainMenu();
        windows.Update();
        EXPECT_TRUE(secondGone);
        ASSERT_EQ(PlacesInTheFile(), newer);

        std::wstring otherFile;
        if (otherPlayer) {
            repository->ProfileManager.SetCurrentProfile(L"b2");
            ASSERT_EQ(kesta::GetCurrentProfile()->GetName(), L"Bo");
            ASSERT_TRUE(kesta::GetCurrentProfile()->GetLayoutPath(state->GetSaveFileName(), otherFile));
        }
        ASSERT_TRUE(lua->Run("kept = nil"));
        lua_gc(lua->GetState(), LUA_GCCOLLECT, 0);
        EXPECT_TRUE(puzzleGone) << "the first table and its puzzle went";
        if (otherPlayer) {
            EXPECT_EQ(GetFileAttributesW(otherFile.c_str()), INVALID_FILE_ATTRIBUTES)
                << "nothing in another player's folder";
            repository->ProfileManager.SetCurrentProfile(L"a1");
        }
        EXPECT_EQ(PlacesInTheFile(), newer);
    }
}

// Leaving the table stamps the last play date as the layout is written, before the
// menu that replaces the table saves the player and builds its boxes: the saved
// box's tool tip, in the shipped texts and scripts, names the pieces, rotation,
// share solved, play time and the date of leaving, and so does the saved state.
// Letting the table go afterwards stamps nothing over it.
TEST_F(TableFlow, LeavingStampsTheDateThatTheMenuSavesAndShows) {
    const std::wstring noStrings = dir.File(L"no_strings.xml");
    ASSERT_TRUE(testsupport::WriteBytes(noStrings, "<?xml version=\"1.0\"?><Strings></Strings>"));
    ASSERT_TRUE(velm::misc::CStringTable::Instance()->LoadFile(testsupport::SourcePath(L"data/properties/strings.xml")));
    Resume();
    ASSERT_FALSE(HasFatalFailure());
    const SYSTEMTIME never = {};
    ASSERT_EQ(std::memcmp(&state->GetGameState().LastPlayDate, &never, sizeof never), 0);
    state->GetGameState().PlayTime = 307000.0f;
    SYSTEMTIME before;
    GetLocalTime(&before);
    kesta::GetPlayFlow().OpenMainMenu();
    const SYSTEMTIME left = state->GetGameState().LastPlayDate;
    EXPECT_EQ(left.wYear, before.wYear) << "stamped as the table was left";
    EXPECT_GE(left.wMonth, 1);
    EXPECT_GE(left.wDay, 1);

    // The menu saved the player on its creation, with the date.
    std::string puzzles;
    ASSERT_TRUE(testsupport::ReadBytes(
        velm::misc::AppendPath(kesta::GetCurrentProfile()->GetFolderPath(), L"puzzles.xml"), puzzles));
    const std::wstring written = kesta::DateToString(left);
    EXPECT_NE(puzzles.find("last_play_date=\"" + std::string(written.begin(), written.end()) + "\""), std::string::npos)
        << puzzles;

    windows.Update();
    EXPECT_TRUE(windowGone);
    EXPECT_TRUE(puzzleGone);
    EXPECT_EQ(std::memcmp(&state->GetGameState().LastPlayDate, &left, sizeof left), 0) << "the release stamps nothing";
    auto* menu = dynamic_cast<kesta::CMainMenuWindow*>(windows.GetMainWindow().get());
    ASSERT_TRUE(menu);
    auto table = velm::gui::GetChildWidget<kesta::CFixedTableWidget>(menu, L"save_table");
    ASSERT_TRUE(table && table->GetCellWidget(0, 0));
    velm::gui::CToolTipHelperWidget* tip = nullptr;
    for (const auto& box : table->GetCellWidget(0, 0)->GetChildren())
        for (const auto& child : box->GetChildren())
            if (auto* t = dynamic_cast<velm::gui::CToolTipHelperWidget*>(child.get())) tip = t;
    ASSERT_TRUE(tip);
    wchar_t expected[256];
    std::swprintf(expected, 256, L"6 pieces, without rotation\nSolved: 20%%\nTime: 000:05:07\nLast played: %02d.%02d.%04d %02d:%02d",
                  left.wDay, left.wMonth, left.wYear, left.wHour, left.wMinute);
    EXPECT_EQ(tip->GetText(), expected);
    velm::misc::CStringTable::Instance()->LoadFile(noStrings);
}

// ---- a new player's first game ------------------------------------------------------------

// The help the fly-in ends with, closed by its button as the data's is.
const char kStartHelp[] = "<window id=\"help_moving\" lua=\"main\" lua_overload_table=\"help_window\" width=\"560\""
                          " height=\"320\"><button_widget id=\"ok\"/></window>";

// A player who has seen no help starts a new game of the catalogue; the test
// begins while its pieces are still in the air. The cheat keys are on.
class FirstGame : public TableFlow {
protected:
    void SetUp() override {
        extraWindows = kStartHelp;
        extraSettings = "<settings cheats=\"true\"/>";
        TableFlow::SetUp();
    }
    void Start() {
        ASSERT_FALSE(Seen());
        kesta::StartPuzzle(MakePuzzle(L"pic", 1.0f));
        windows.Update();
        ASSERT_TRUE(table);
        ASSERT_EQ(windows.GetMainWindow().get(), table);
        state = table->GetPuzzle()->GetState();
        ASSERT_TRUE(table->GetStartArrival() && !table->GetStartArrival()->IsFinished());
        ASSERT_NE(Places(), startPlaces) << "the pieces fly in";
    }
    // From now on, a start help on top is seen for a few frames, gets what
    // `also` does and is closed by a click on its button.
    void CloseTheHelp(std::function<void()> also = nullptr) {
        host.onFrame = [this, also] {
            velm::gui::CBaseWindow* top = velm::gui::GetTopWindow();
            if (!top || top->GetId() != L"help_moving" || ++framesOnTop < 3) return;
            framesOnTop = 0;
            ++helpsShown;
            helpOverTheTable = table && windows.GetMainWindow().get() == table;
            if (also) also();
            top->OnChildAction(L"pressed", top->GetWidget(L"ok", true).get());
        };
    }
    bool Seen() const { return kesta::GetCurrentProfile()->IsHintShown(L"help_moving"); }
    // The player files hold the help as seen.
    bool SeenInTheFile() const {
        std::string hints;
        testsupport::ReadBytes(velm::misc::AppendPath(kesta::GetCurrentProfile()->GetFolderPath(), L"hints.xml"), hints);
        return hints.find("help_moving") != std::string::npos;
    }
    int Pieces() const {
        int n = 0;
        for (const kesta::CCompositePuzzlePiecePtr& g : table->GetPuzzle()->GetElements()) n += int(g->GetCount());
        return n;
    }

    int helpsShown = 0, framesOnTop = 0;
    bool helpOverTheTable = false;
};

// Left while the pieces fly in: they land, the help comes over the table while
// it is still the main window, the player closes it, and only then does the
// menu come, once. Quitting afterwards saves the help as seen.
TEST_F(FirstGame, LeavingDuringTheFlyInShowsTheHelpOverTheTableBeforeTheMenu) {
    Start();
    CloseTheHelp();
    const int runs = host.runs;
    kesta::GetPlayFlow().OpenMainMenu();
    windows.Update();
    EXPECT_EQ(helpsShown, 1);
    EXPECT_EQ(host.runs, runs + 1);
    EXPECT_TRUE(helpOverTheTable);
    EXPECT_TRUE(Seen());
    ASSERT_TRUE(windows.GetMainWindow());
    EXPECT_EQ(windows.GetMainWindow()->GetId(), L"main_menu_window");
    EXPECT_TRUE(windowGone) << "the table went with the switch";
    table = nullptr;
    EXPECT_EQ(PlacesInTheFile(), startPlaces) << "landed, then written";
    for (int i = 0; i < 5; ++i) windows.Update();
    EXPECT_EQ(helpsShown, 1);

    // Quitting from the menu.
    repository->Save();
    windows.Clear();
    EXPECT_TRUE(SeenInTheFile());
}

// Quitting from the table while the pieces fly in lands them and keeps the game,
// but shows no help and so does not count it as seen.
TEST_F(FirstGame, QuittingDuringTheFlyInKeepsTheGameAndLeavesTheHelpUnseen) {
    Start();
    CloseTheHelp();
    const int runs = host.runs;
    // What the application does when it quits from the table.
    table->KeepGameAtQuit();
    repository->Save();
    windows.Clear();
    EXPECT_EQ(host.runs, runs) << "no dialog at quit";
    EXPECT_EQ(helpsShown, 0);
    EXPECT_TRUE(windowGone);
    table = nullptr;
    EXPECT_EQ(PlacesInTheFile(), startPlaces);
    EXPECT_FALSE(Seen());
    EXPECT_FALSE(SeenInTheFile());
}

// The cheat keys do nothing while a dialog is over the table: the help the
// fly-in brings up from its own frame, or the options. On the table "W" lands
// the fly-in and brings its help before anything joins, and finishes the
// puzzle as the last put does.
TEST_F(FirstGame, CheatKeysWaitForDialogsAndLandTheFlyInFirst) {
    for (bool landedFirst : {true, false}) {
        SCOPED_TRACE(landedFirst ? "keys under the dialogs first" : "W while the pieces fly");
        OpenRepository({{landedFirst ? "a1" : "c3", "Ann"}});
        helpsShown = 0;
        Start();
        if (HasFatalFailure()) return;
        const size_t groups = table->GetPieceWidgets().size(), records = repository->Records.size();
        if (landedFirst) {
            size_t underTheHelp = 0;
            CloseTheHelp([&] {
                table->OnKeyDown('B', 0, 0, false);
                table->OnKeyDown('W', 0, 0, false);
                underTheHelp = table->GetPieceWidgets().size();
            });
            // The pieces land; the help comes from the fly-in's own frame.
            for (int i = 0; i < 200 && table->GetStartArrival(); ++i) {
                Tick(50);
                windows.Update();
            }
            EXPECT_EQ(helpsShown, 1);
            EXPECT_EQ(underTheHelp, groups);
            EXPECT_FALSE(table->GetStartArrival());
            Tick(50);
            windows.Update();

            host.onFrame = [this] {
                velm::gui::CBaseWindow* top = velm::gui::GetTopWindow();
                if (!top || top->GetId() != L"options") return;
                host.onFrame = nullptr;
                table->OnKeyDown('W', 0, 0, false);
                table->OnKeyDown('B', 0, 0, false);
                top->OnChildAction(L"pressed", top->GetWidget(L"ok", true).get());
            };
            table->OnChildAction(L"pressed", table->GetWidget(L"over_sizeable_options", true).get());
            EXPECT_FALSE(table->GetChildWindow());
            EXPECT_EQ(table->GetPieceWidgets().size(), groups) << "nothing joined under the options";
            EXPECT_EQ(repository->Records.size(), records);
        } else {
            int piecesUnderTheHelp = 0;
            CloseTheHelp([&] { piecesUnderTheHelp = Pieces(); });
            table->OnKeyDown('W', 0, 0, false);
            EXPECT_EQ(helpsShown, 1);
            EXPECT_EQ(piecesUnderTheHelp, 6) << "the help came before anything joined";
            EXPECT_EQ(Places().size(), 1u);
        }
        EXPECT_FALSE(table->GetStartArrival());
        table->OnKeyDown('W', 0, 0, false);
        EXPECT_EQ(table->GetPieceWidgets().size(), 1u);
        EXPECT_EQ(Pieces(), 6);
        EXPECT_TRUE(table->GetLevelWinEffect()) << "the end runs at once";
        EXPECT_EQ(repository->Records.size(), records + 1);
        Tick(50);
        windows.Update();
        EXPECT_EQ(helpsShown, 1);
        kesta::GetPlayFlow().OpenMainMenu();
        windows.Update();
        table = nullptr;
    }
}

} // namespace
