#pragma once
// The whole game from a copy of the checkout's data folder, with saves of its own and
// a player who has seen every help, stepped by the test on the main menu once loading
// has ended; the mouse reaches it as the window gets it. A test may end the game and
// start it again on the same saves.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>

#include "core/window_host.h"
#include "game/game_services.h"
#include "game/kesta_application.h"
#include "game/load_window.h"
#include "game/profile.h"
#include "game/repository.h"
#include "graphics/renderer.h"
#include "stepped_application.h"
#include "support/test_support.h"

namespace kestatest {

class WholeGame : public ::testing::Test {
protected:
    // company names the private saves; player, the test's player, is current.
    explicit WholeGame(const char* company, const wchar_t* player = L"Test player") : data(company), m_player(player) {}

    void SetUp() override {
        wchar_t cwd[MAX_PATH];
        GetCurrentDirectoryW(MAX_PATH, cwd);
        oldDir = cwd;
        // The game notes its folders as it starts; they go with the private folder.
        oldWorkingDirectory = kesta::GetWorkingDirectory();
        oldAppData = kesta::GetAppDataFolder();
        ASSERT_TRUE(data.Ready());
        ASSERT_TRUE(SetCurrentDirectoryW(data.Path().c_str()));
        StartGame();
    }
    void TearDown() override {
        if (app) app->onFrame = nullptr;
        app.reset();
        host.reset();
        SetCurrentDirectoryW(oldDir.c_str());
        kesta::SetWorkingDirectory(oldWorkingDirectory);
        kesta::SetAppDataFolder(oldAppData);
    }

    // Starts the game and steps it to the main menu. The first start makes the test's player,
    // who has seen every help (no window but the test's comes over the table); later starts
    // find the player in the saves.
    void StartGame() {
        host.reset(new velm::core::CStandaloneApplication(false, true));
        app.reset(new SteppedApplication());
        app->SetSystemIntegration(host.get());
        ASSERT_TRUE(app->Init());
        kesta::CProfileManager& profiles = app->GetRepository()->ProfileManager;
        if (profiles.GetCurrentProfileGUID().empty()) {
            profiles.SetCurrentProfile(profiles.AddProfile(m_player));
            for (const wchar_t* help : {L"help_rotation_moving", L"help_rotation", L"help_moving", L"help_pocket",
                                        L"help_without_rotation"})
                kesta::GetCurrentProfile()->SetHintShown(help);
        }
        kesta::CLoadWindowPtrT loading = kesta::OpenLoadWindow();
        for (int i = 0; i < 3000 && (app->GetMainWindow() == loading || !app->IsLoadingFinished()); ++i) Step();
        ASSERT_TRUE(app->IsLoadingFinished());
        loading.reset();
        Step();
        ASSERT_TRUE(app->GetRenderer());
    }
    // Ends the game as its entry point does once the main loop has ended: the frame's
    // shutdown (nothing when the game already ran it), then the application goes.
    void EndGame() {
        app->onFrame = nullptr;
        app->Deinit();
        app.reset();
        host.reset();
    }

    // One pass of the main loop: the pending messages, then the frame step.
    void Step() {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        app->Tick();
    }
    // A point of the picture where the window shows it, as a mouse message carries it.
    LPARAM WindowPoint(const velm::misc::Vector<int>& p) const {
        const velm::graphics::CRenderer& r = *app->GetRenderer();
        const velm::misc::Vector<float> scale = r.GetScale(), offset = r.GetOffset();
        return MAKELPARAM(int(float(p.X) * scale.X + offset.X), int(float(p.Y) * scale.Y + offset.Y));
    }
    // A mouse message at a point of the picture, as the window gets it.
    void Send(UINT message, WPARAM keys, const velm::misc::Vector<int>& p) {
        app->WindowProc(host->GetWindow(), message, keys, WindowPoint(p));
    }
    // The same click posted, as the player's mouse gives it: taken by the loop that runs
    // then (a dialog's modal run too).
    void PostClick(const velm::misc::Vector<int>& p) {
        const LPARAM at = WindowPoint(p);
        PostMessageW(host->GetWindow(), WM_MOUSEMOVE, 0, at);
        PostMessageW(host->GetWindow(), WM_LBUTTONDOWN, MK_LBUTTON, at);
        PostMessageW(host->GetWindow(), WM_LBUTTONUP, 0, at);
    }
    void Click(const velm::misc::Vector<int>& p) {
        Send(WM_MOUSEMOVE, 0, p);
        Send(WM_LBUTTONDOWN, MK_LBUTTON, p);
        Send(WM_LBUTTONUP, 0, p);
    }
    // The middle of a widget, in the picture (its windows' places included).
    static velm::misc::Vector<int> MiddleOf(const velm::gui::CBaseWidget& w) {
        const velm::misc::Vector<float> at = w.GetAbsPos(true), size = w.GetSize();
        return velm::misc::Vector<int>(int(at.X + size.X / 2), int(at.Y + size.Y / 2));
    }

    testsupport::PrivateDataFolder data;
    std::wstring oldDir, oldWorkingDirectory, oldAppData;
    std::unique_ptr<velm::core::CStandaloneApplication> host;
    std::unique_ptr<SteppedApplication> app;

private:
    std::wstring m_player;
};

} // namespace kestatest
