// The game from a copy of the checkout's data folder, played with the mouse as a player
// double-clicks the buttons that close its dialogs: the first click closes the dialog, and
// the second, meant for the button that went, reaches nothing of what lay under it.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "game/dialog_windows.h"
#include "game/game_flow.h"
#include "game/game_window.h"
#include "game/play_flow.h"
#include "game/puzzle.h"
#include "gui/window_manager.h"
#include "gui/window_services.h"
#include "whole_game_fixture.h"

using velm::misc::Vector;

namespace {

class DoubleClick : public kestatest::WholeGame {
protected:
    DoubleClick() : WholeGame("Kesta double click test") {}

    // The first puzzle of the catalogue started, unturned, on its table once that is the main
    // window; null when no table came.
    kesta::CGameWindow* PlayAPuzzle() {
        if (app->GetRepository()->Catalogue.empty()) return nullptr;
        const kesta::CPuzzlePtr chosen = app->GetRepository()->Catalogue.begin()->second->Clone();
        chosen->GetState()->GetCut().SetRotate(false);
        kesta::StartPuzzle(chosen);
        kesta::CGameWindow* game = nullptr;
        for (int i = 0; i < 3000 && !game; ++i) {
            Step();
            game = dynamic_cast<kesta::CGameWindow*>(app->GetMainWindow().get());
        }
        return game;
    }
    // The second press of the double click and its release.
    void SecondPress(const Vector<int>& p) {
        Send(WM_LBUTTONDBLCLK, MK_LBUTTON, p);
        Send(WM_LBUTTONUP, 0, p);
    }
    // Opens the dialog with open; once it is on top, a click on its button must close it. Where
    // the click landed comes back in clicked.
    void ClickThroughDialog(const wchar_t* dialog, const wchar_t* button, const std::function<void()>& open,
                            Vector<int>& clicked) {
        bool seen = false, ended = false;
        int frames = 0;
        app->onFrame = [&] {
            velm::gui::CBaseWindow* top = velm::gui::GetTopWindow();
            if (!top || top == app->GetMainWindow().get()) return;
            if (!seen && top->GetId() == dialog) {
                seen = true;
                if (velm::gui::CWidgetPtrT b = top->GetWidget(button, true)) {
                    clicked = MiddleOf(*b);
                    Click(clicked);
                }
                return;
            }
            // A window that stays up (the dialog the click left open, or another) is ended:
            // the test fails instead of waiting for it.
            if (++frames > 100) {
                ended = true;
                top->EndModal(0);
            }
        };
        open();
        app->onFrame = nullptr;
        ASSERT_TRUE(seen) << "the dialog came";
        ASSERT_FALSE(ended) << "the click closed it";
    }
    // Runs what the player does, then some frames; a window that opens meanwhile is noted and
    // closed. Returns its id.
    std::wstring Noting(const std::function<void()>& act) {
        std::wstring opened;
        velm::gui::CBaseWindow* under = velm::gui::GetTopWindow();
        app->onFrame = [&] {
            velm::gui::CBaseWindow* top = velm::gui::GetTopWindow();
            if (top && top != under && opened.empty()) {
                opened = top->GetId();
                top->EndModal(0);
            }
        };
        act();
        for (int i = 0; i < 5; ++i) Step();
        app->onFrame = nullptr;
        return opened;
    }
    // The capture and the buttons are as after a plain click: nothing left held.
    void ExpectNothingHeld() {
        velm::gui::CWindowManager* windows = velm::gui::GetWindowManager();
        ASSERT_TRUE(windows);
        EXPECT_EQ(windows->GetCaptureCount(), 0);
        const unsigned ends = windows->GetCaptureEndCount();
        windows->EndMouseCapture();
        EXPECT_EQ(windows->GetCaptureEndCount(), ends) << "a button was left down";
    }
};

} // namespace

// OK in the options and "Play on" in the leave question, double-clicked over the table: the
// dialog closes, and the piece under the button stays on the table, out of the hand.
TEST_F(DoubleClick, ThroughADialogClosingOverTheTableTakesNoPiece) {
    kesta::CGameWindow* game = PlayAPuzzle();
    ASSERT_TRUE(game) << "the table came";
    game->LandArrivingPieces();
    game->ShowMagnifier(false);  // under the lens no group is pointed at, and a press only puts it away
    Step();

    const struct {
        const char* name;
        const wchar_t *dock, *dialog, *button;
    } dialogs[] = {
        {"OK in the options", L"over_sizeable_options", L"options", L"ok"},
        {"Play on in the leave question", L"over_sizeable_end_puzzle", L"game_end_puzzle", L"no"},
    };
    for (const auto& d : dialogs) {
        SCOPED_TRACE(d.name);
        Vector<int> at;
        ClickThroughDialog(
            d.dialog, d.button,
            [&] { game->OnChildAction(L"pressed", game->GetWidget(d.dock, true).get()); }, at);
        if (HasFatalFailure()) return;
        ASSERT_EQ(app->GetMainWindow().get(), game) << "still on the table";
        // A single piece lies on the table under the button that went.
        kesta::CCompositePuzzlePieceWidgetPtr piece;
        for (const kesta::CCompositePuzzlePieceWidgetPtr& w : game->GetPieceWidgets())
            if (w->GetParent() == game && w->GetPiece()->GetCount() == 1) piece = w;
        ASSERT_TRUE(piece);
        const velm::misc::Rect<float> box = piece->GetPoly().GetBoundingRect();
        piece->SetOffset(piece->GetOffset().X + float(at.X) - (box.X + box.Width / 2),
                         piece->GetOffset().Y + float(at.Y) - (box.Y + box.Height / 2));
        game->UpdateGroupLayer(*piece);
        Send(WM_MOUSEMOVE, 0, at);
        Step();
        ASSERT_EQ(game->GetOveredWidget(), piece) << "a press there would take the piece";
        const Vector<float> place = piece->GetOffset();

        EXPECT_EQ(Noting([&] { SecondPress(at); }), L"") << "the second press opened a window";
        EXPECT_FALSE(game->IsHolding());
        EXPECT_NE(piece->GetLayer(), kesta::CGameWindow::kCarriedLayer) << "the piece is in the hand";
        EXPECT_EQ(piece->GetOffset(), place);
        ExpectNothingHeld();
        // The next click takes the piece, as ever: the table is no longer the dialog's.
        Click(at);
        EXPECT_TRUE(game->IsHolding());
        Click(at);
        EXPECT_FALSE(game->IsHolding());
    }
}

// "Close" in the records, double-clicked: the records close and the menu's "Quit" under the
// button asks nothing.
TEST_F(DoubleClick, CloseInTheRecordsLeavesTheQuitUnderItAlone) {
    velm::gui::CBaseWindowPtrT menu = app->GetMainWindow();
    ASSERT_TRUE(menu && menu->GetId() == L"main_menu_window");
    velm::gui::CWidgetPtrT quit = menu->GetWidget(L"quit", true);
    ASSERT_TRUE(quit);
    Vector<int> at;
    ClickThroughDialog(
        L"finished_puzzles", L"close",
        [&] { menu->OnChildAction(L"pressed", menu->GetWidget(L"finished", true).get()); }, at);
    if (HasFatalFailure()) return;
    const Vector<float> quitAt = quit->GetAbsPos(true), quitSize = quit->GetSize();
    ASSERT_TRUE(float(at.X) >= quitAt.X && float(at.X) < quitAt.X + quitSize.X && float(at.Y) >= quitAt.Y &&
                float(at.Y) < quitAt.Y + quitSize.Y)
        << "Close lies over Quit";
    EXPECT_EQ(Noting([&] { SecondPress(at); }), L"") << "the second press opened a window";
    EXPECT_EQ(app->GetMainWindow(), menu);
    ExpectNothingHeld();
    // A click there now is the player's: Quit asks.
    Send(WM_MOUSEMOVE, 0, at);
    const std::wstring asked = Noting([&] {
        Send(WM_LBUTTONDOWN, MK_LBUTTON, at);
        Send(WM_LBUTTONUP, 0, at);
    });
    EXPECT_EQ(asked, L"main_menu_quit");
}

// A started game's Delete clicked and answered No, then clicked again within the double-click
// time: the question comes again. The Started tab flags the holders of its boxes hidden and draws
// them itself, so the button shows although its holder is flagged hidden.
TEST_F(DoubleClick, ASecondClickOnAStartedGamesDeleteAsksAgain) {
    kesta::CGameWindow* game = PlayAPuzzle();
    ASSERT_TRUE(game) << "the table came";
    // One join: a game that is kept, and the menu opens on the Started tab.
    game->MergeGroups(game->GetPieceWidgets().front(), game->GetPieceWidgets().back());
    game->OnGroupsJoined();
    kesta::GetCurrentProfile()->SetTabName(L"save");
    kesta::GetPlayFlow().OpenMainMenu();
    for (int i = 0; i < 20 && app->GetMainWindow().get() == game; ++i) Step();
    velm::gui::CBaseWindowPtrT menu = app->GetMainWindow();
    ASSERT_TRUE(menu && menu->GetId() == L"main_menu_window");
    velm::gui::CWidgetPtrT remove = menu->GetWidget(L"delete_puzzle", true);
    ASSERT_TRUE(remove) << "the started game's box";
    const auto* box = dynamic_cast<const velm::gui::CWidget*>(remove->GetParent());
    const auto* holder = box ? dynamic_cast<const velm::gui::CWidget*>(box->GetParent()) : nullptr;
    ASSERT_TRUE(holder && holder->IsHidden()) << "its holder is flagged hidden";
    const Vector<int> at = MiddleOf(*remove);
    Send(WM_MOUSEMOVE, 0, at);
    Step();
    EXPECT_EQ(Noting([&] { Click(at); }), L"delete_puzzle");
    EXPECT_EQ(Noting([&] { SecondPress(at); }), L"delete_puzzle") << "the second click asks again";
    ExpectNothingHeld();
    EXPECT_EQ(kesta::GetCurrentProfile()->GetPuzzleCount(), 1u) << "answered No: the game stays";
}
