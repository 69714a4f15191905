// The game from a copy of the checkout's data folder, with the options a new player has:
// every frame the renderer draws in part is drawn whole again and the two
// compared pixel for pixel, over the main menu, a dialog, a puzzle's table and
// the magnifier over a turn and a join, and a device loss, with the cursor
// trail moving and clicks bursting.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "core/window_host.h"
#include "game/dialog_windows.h"
#include "game/game_flow.h"
#include "game/kesta_application.h"
#include "game/game_settings.h"
#include "game/game_window.h"
#include "game/load_window.h"
#include "game/puzzle.h"
#include "game/repository.h"
#include "graphics/renderer.h"
#include "gui/cursor.h"
#include "stepped_application.h"
#include "support/test_support.h"

using kestatest::SteppedApplication;
using velm::misc::Vector;

TEST(PartialRedraw, GameScreensEqualWholeFrames) {
    // The game's data with saves of its own: the test's player is made in them, not
    // among the players of whoever plays on this machine.
    const testsupport::PrivateDataFolder data("Kesta redraw test");
    ASSERT_TRUE(data.Ready());
    wchar_t cwd[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, cwd);
    ASSERT_TRUE(SetCurrentDirectoryW(data.Path().c_str()));
    struct Back {
        std::wstring dir;
        ~Back() { SetCurrentDirectoryW(dir.c_str()); }
    } back{cwd};

    velm::core::CStandaloneApplication host(false, true);
    std::unique_ptr<SteppedApplication> app(new SteppedApplication());
    app->SetSystemIntegration(&host);
    ASSERT_TRUE(app->Init());
    kesta::CProfileManager& profiles = app->GetRepository()->ProfileManager;
    const std::wstring player = profiles.AddProfile(L"Redraw test");
    profiles.SetCurrentProfile(player);
    // However the test ends, no frame calls back into it.
    struct Leave {
        SteppedApplication& app;
        ~Leave() { app.onFrame = nullptr; }
    } leave{*app};
    kesta::CLoadWindowPtrT loading = kesta::OpenLoadWindow();
    HWND window = host.GetWindow();
    auto step = [&] {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        app->Tick();
        app->Paint();
    };
    for (int i = 0; i < 3000 && (app->GetMainWindow() == loading || !app->IsLoadingFinished()); ++i) step();
    ASSERT_TRUE(app->IsLoadingFinished());
    loading.reset();
    step();
    velm::graphics::CRenderer* renderer = app->GetRenderer();
    ASSERT_TRUE(renderer);
    ASSERT_TRUE(velm::gui::CCursor::Instance()->IsCustomCursorsEnabled()) << "a new player has the game cursor";

    renderer->SetCheckPartialRedraws(true);
    const unsigned partial0 = renderer->GetPartialFrameCount();
    auto move = [&](int x, int y, bool click) {
        const LPARAM at = MAKELPARAM(x, y);
        app->WindowProc(window, WM_MOUSEMOVE, 0, at);
        if (click) {
            app->WindowProc(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
            app->WindowProc(window, WM_LBUTTONUP, 0, at);
        }
    };
    // Not a pixel differs.
    auto report = [&](const char* where) {
        EXPECT_TRUE(renderer->HasDepthMask()) << where << ": partial redraws clip by the depth buffer";
        EXPECT_EQ(renderer->GetMismatchedPixelCount(), 0u)
            << where << ": in " << renderer->GetMismatchedFrameCount() << " frames, the first at "
            << renderer->GetFirstMismatch().X << "," << renderer->GetFirstMismatch().Y << ", by up to "
            << renderer->GetLargestMismatch();
    };

    // The menu: across its buttons (their hover fades), then bursts on the bare band under them.
    for (int i = 0; i < 40; ++i) {
        move(120 + i * 20, 150 + i * 11, false);
        step();
    }
    for (int i = 0; i < 30; ++i) {
        move(80 + i * 25, 700 + i % 5 * 4, i % 4 == 0);
        step();
    }
    // The last sparks die: frames that change less and less.
    for (int i = 0; i < 40; ++i) step();
    report("main menu");
    const unsigned onMenu = renderer->GetPartialFrameCount() - partial0;
    EXPECT_GE(onMenu, 60u);

    // A dialog over the menu, the trail moving over it, closed after a while.
    int frame = 0;
    app->onFrame = [&] {
        ++frame;
        move(300 + frame * 9 % 400, 250 + frame * 5 % 300, false);
        if (frame == 50) {
            app->onFrame = nullptr;
            if (velm::gui::CBaseWindow* top = kesta::GetTopmostWindow()) top->EndModal(0);
        }
    };
    kesta::ShowConfirmationDialog(kesta::GetTopmostWindow(), L"main_menu_quit");
    app->onFrame = nullptr;
    EXPECT_GE(frame, 50);
    report("dialog");

    // A puzzle of the catalogue on the table, cut behind its progress window: fewer
    // pieces (more lie in reach), turned.
    ASSERT_FALSE(app->GetRepository()->Catalogue.empty());
    const kesta::CPuzzlePtr chosen = app->GetRepository()->Catalogue.begin()->second->Clone();
    chosen->GetState()->GetCut().SetRotate(true);
    chosen->GetState()->GetCut().SetGrid(5, 4);
    kesta::StartPuzzle(chosen);
    const unsigned table0 = renderer->GetPartialFrameCount();
    // A help or other dialog the game opens over the table is closed after a while.
    int modalFrames = 0;
    app->onFrame = [&] {
        velm::gui::CBaseWindow* top = kesta::GetTopmostWindow();
        if (top && top != app->GetMainWindow().get() && ++modalFrames % 20 == 0) top->EndModal(0);
    };
    // The fly-in and the first help redraw most of the screen: go on until some frames
    // were drawn in part, however slowly the pieces land on a loaded machine.
    for (int i = 0; i < 60 || (renderer->GetPartialFrameCount() - table0 < 10u && i < 400); ++i) {
        move(60 + (i % 60) * 14, 120 + (i * 37) % 500, i % 8 == 0);
        step();
    }
    report("table");
    // Presses on the table pick groups up and lay them down: some frames change much.
    EXPECT_GE(renderer->GetPartialFrameCount() - table0, 10u);

    // The magnifier on; a group turned upright by right clicks and another carried
    // to join it. The lens draws the table under a clip polygon wherever the pointer goes.
    kesta::CGameWindow* game = dynamic_cast<kesta::CGameWindow*>(app->GetMainWindow().get());
    ASSERT_TRUE(game);
    // The frames above are counted, not timed: on a fast machine the pieces may still
    // be flying in. A piece in the air moves away from under the pointer between the
    // frames of a click, and one landing later may cover the pair chosen below.
    for (int i = 0; i < 2000 && game->GetStartArrival(); ++i) step();
    ASSERT_FALSE(game->GetStartArrival()) << "the fly-in ends";
    const Vector<float> scale = renderer->GetScale(), offset = renderer->GetOffset();
    auto client = [&](const Vector<int>& p) {
        return Vector<int>(int(p.X * scale.X + offset.X), int(p.Y * scale.Y + offset.Y));
    };
    auto send = [&](UINT message, WPARAM keys, const Vector<int>& p) {
        const Vector<int> c = client(p);
        app->WindowProc(window, message, keys, MAKELPARAM(c.X, c.Y));
        step();
    };
    auto groupOf = [&](int column, int row) -> kesta::CCompositePuzzlePieceWidgetPtr {
        for (const kesta::CCompositePuzzlePieceWidgetPtr& w : game->GetPieceWidgets())
            if (w->GetParent() == game && w->GetPiece()->FindPiece(column, row)) return w;
        return nullptr;
    };
    // The middle of a cell's piece on the screen.
    auto centre = [&](const kesta::CCompositePuzzlePieceWidget& w, int column, int row) {
        const kesta::CPuzzlePiecePtr p = w.GetPiece()->FindPiece(column, row);
        const Vector<float> at = p->GetPosition() - w.GetPiece()->GetOrigin();
        return w.LocalToParentPos(Vector<int>(int(at.X) + p->GetSize().X / 2, int(at.Y) + p->GetSize().Y / 2));
    };
    // Whether the pointer there highlights the cell's own group (not one lying on it).
    auto reachable = [&](int column, int row) {
        const kesta::CCompositePuzzlePieceWidgetPtr w = groupOf(column, row);
        if (!w) return false;
        send(WM_MOUSEMOVE, 0, centre(*w, column, row));
        return w->IsOvered();
    };
    // Inside the play area with room to turn: after a turn about its middle it lies
    // inside still, and no arrival glides it away from under the next click.
    velm::misc::Rect<int> playArea;
    kesta::GetConstantsSettings().GetChild(L"game_window").ReadIntRect(L"play_area", playArea);
    auto roomToTurn = [&](const kesta::CCompositePuzzlePieceWidget& w) {
        const velm::misc::Rect<float> box = w.GetPoly().GetBoundingRect();
        const float half = std::max(box.Width, box.Height) / 2;
        const float x = box.X + box.Width / 2, y = box.Y + box.Height / 2;
        return x - half >= float(playArea.X) && y - half >= float(playArea.Y) &&
               x + half <= float(playArea.X + playArea.Width) && y + half <= float(playArea.Y + playArea.Height);
    };
    // Two lone pieces side by side in the picture, both in reach (looked for with the
    // lens off: under it no group is highlighted).
    game->ShowMagnifier(false);
    // A click picks up and the next puts: the presses above may have left a group in the hand.
    for (int i = 0; i < 3 && game->IsHolding(); ++i) {
        move(500, 400, true);
        step();
    }
    ASSERT_FALSE(game->IsHolding());
    int column = -1, row = -1;
    for (const kesta::CCompositePuzzlePieceWidgetPtr& w : game->GetPieceWidgets()) {
        if (w->GetParent() != game || w->GetPiece()->GetCount() != 1) continue;
        const kesta::CPuzzlePiecePtr p = w->GetPiece()->GetAt(0);
        const kesta::CCompositePuzzlePieceWidgetPtr next = groupOf(p->GetColumn() + 1, p->GetRow());
        if (!next || next->GetPiece()->GetCount() != 1 || !roomToTurn(*w) || !roomToTurn(*next)) continue;
        auto pairInReach = [&] {
            return reachable(p->GetColumn(), p->GetRow()) && reachable(p->GetColumn() + 1, p->GetRow());
        };
        // The presses above may have piled groups on them: bring them up as a put would.
        if (!pairInReach()) {
            game->UpdateGroupLayer(*next);
            game->UpdateGroupLayer(*w);
            step();
        }
        if (pairInReach()) {
            column = p->GetColumn(), row = p->GetRow();
            break;
        }
    }
    ASSERT_GE(column, 0) << "no pair of neighbours lies in reach";
    auto settle = [&](int c, int r) {
        for (int i = 0; i < 300 && groupOf(c, r) && !groupOf(c, r)->GetEffectList().empty(); ++i) step();
    };
    auto rightClick = [&](int c) {
        const Vector<int> at = centre(*groupOf(c, row), c, row);
        send(WM_MOUSEMOVE, 0, at);
        send(WM_RBUTTONDOWN, MK_RBUTTON, at);
        send(WM_RBUTTONUP, 0, at);
        settle(c, row);
        ASSERT_EQ(groupOf(c, row)->GetEffectCount(), 0) << "the turn has ended";
    };
    auto angleOf = [&](int c) { return groupOf(c, row)->GetPiece()->GetAngleNumber(); };
    // With the lens on, the first press only puts it away.
    game->ShowMagnifier(true);
    const int unturned = angleOf(column);
    ASSERT_NO_FATAL_FAILURE(rightClick(column));
    ASSERT_FALSE(game->GetPuzzle()->GetState()->GetGameState().Magnifier.Enable) << "the press put the lens away";
    ASSERT_EQ(angleOf(column), unturned);
    // Then each right click turns the group a quarter about the pointer, until it is
    // upright; the first group turns at least once.
    for (int c : {column, column + 1}) {
        for (bool first = c == column; first || angleOf(c) != 0; first = false) {
            const int angle = angleOf(c);
            ASSERT_NO_FATAL_FAILURE(rightClick(c));
            ASSERT_EQ(angleOf(c), (angle + 1) % 4) << "a right click on the group of " << c << "," << row;
        }
    }
    // Carried in a few steps to where it fits its neighbour; the first press may
    // bring up the pocket's help instead, which the frame hook above closes.
    for (int attempt = 0; attempt < 2 && groupOf(column, row) != groupOf(column + 1, row); ++attempt) {
        const kesta::CCompositePuzzlePieceWidgetPtr moving = groupOf(column + 1, row), anchor = groupOf(column, row);
        const Vector<float> d = moving->GetPiece()->GetOrigin() - anchor->GetPiece()->GetOrigin();
        const Vector<int> from = centre(*moving, column + 1, row);
        const Vector<int> to =
            from + anchor->LocalToParentPos(Vector<int>(int(d.X), int(d.Y))) - moving->LocalToParentPos(Vector<int>());
        send(WM_MOUSEMOVE, 0, from);
        send(WM_LBUTTONDOWN, MK_LBUTTON, from);
        for (int k = 1; k <= 4; ++k) send(WM_MOUSEMOVE, MK_LBUTTON, from + (to - from) * k / 4);
        send(WM_LBUTTONUP, 0, to);
        settle(column, row);
    }
    EXPECT_EQ(groupOf(column, row), groupOf(column + 1, row)) << "the two joined";
    // The lens on again (the pointer alone leaves it on) over the table as it is now.
    game->ShowMagnifier(true);
    const unsigned magnified0 = renderer->GetPartialFrameCount();
    for (int i = 0; i < 40 || (renderer->GetPartialFrameCount() - magnified0 < 10u && i < 400); ++i) {
        move(200 + i % 30 * 20, 500 - i % 25 * 12, false);
        step();
    }
    report("magnifier, a turn and a join");
    EXPECT_GE(renderer->GetPartialFrameCount() - magnified0, 10u);

    // The device lost and made anew: its first frame is whole, the next ones partial again.
    renderer->ReleaseDDraw(false);
    ASSERT_TRUE(renderer->InitDDraw(false));
    const unsigned lost0 = renderer->GetPartialFrameCount();
    for (int i = 0; i < 40 || (renderer->GetPartialFrameCount() - lost0 < 5u && i < 600); ++i) {
        move(900 - i % 40 * 18, 600 - i % 40 * 9, i % 10 == 0);
        step();
    }
    report("after a device loss");
    EXPECT_GE(renderer->GetPartialFrameCount() - lost0, 5u);
    EXPECT_EQ(renderer->GetCheckedFrameCount(), renderer->GetPartialFrameCount() - partial0);
    EXPECT_GT(renderer->GetCheckedUnchangedFrameCount(), 0u) << "frames judged unchanged are checked too";
    renderer->SetCheckPartialRedraws(false);
}
