// The game application on a real window: the application buttons' share of
// the mouse, the click bursts, the loading screen's shortest time and the
// saving at shutdown.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>

#include "core/window_host.h"
#include "game/game_services.h"
#include "game/game_settings.h"
#include "game/kesta_application.h"
#include "game/load_window.h"
#include "game/puzzle.h"
#include "game/puzzle_state.h"
#include "game/repository.h"
#include "gui/cursor.h"
#include "gui/window.h"
#include "lua/lua_host.h"
#include "misc/utils.h"
#include "support/device_fixture.h"
#include "support/test_support.h"

using kesta::CKestaApplication;
using velm::misc::Vector;

namespace {

// Counts the mouse events the GUI passes to it.
struct RecordingWindow : velm::gui::CWindow {
    int downs = 0, ups = 0, moves = 0;
    bool OnMouseDown(const Vector<int>& p, MouseButtons b, int m, bool broadcast) override {
        ++downs;
        return CWindow::OnMouseDown(p, b, m, broadcast);
    }
    bool OnMouseUp(const Vector<int>& p, MouseButtons b, int m, bool broadcast) override {
        ++ups;
        return CWindow::OnMouseUp(p, b, m, broadcast);
    }
    bool OnMouseMove(const Vector<int>& p, int m, bool broadcast) override {
        ++moves;
        return CWindow::OnMouseMove(p, m, broadcast);
    }
};

// Stays active: another program's window on a shared display may take the focus,
// and an inactive application drops the input the tests send and runs no frames.
struct ActiveApplication : CKestaApplication {
    LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) override {
        if (message == WM_ACTIVATEAPP && !wparam) return 0;
        return CKestaApplication::WindowProc(hwnd, message, wparam, lparam);
    }
};

class KestaApplication : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t cwd[MAX_PATH];
        GetCurrentDirectoryW(MAX_PATH, cwd);
        oldDir = cwd;
        SetCurrentDirectoryW(dir.Path().c_str());
        CreateDirectoryW(L"properties", nullptr);
        Write(L"game.xml", "<settings company='VelmShellTests' product='Shell' version='100'/>");
        Write(L"properties\\xml.xml",
              "<Load_xml><file file='properties/constants.xml'/><file file='properties/resources.xml'/></Load_xml>");
        // The buttons' picture, loaded before the loading screen.
        CopyFileW(testsupport::SourcePath(L"data/images/gui/app_close.png").c_str(), dir.File(L"app_close.png").c_str(),
                  FALSE);
        Write(L"properties\\resources.xml",
              "<Resources><group id='load'><image id='app_close' file='app_close.png'/></group></Resources>");
    }
    void TearDown() override {
        app.reset();
        host.reset();
        SetCurrentDirectoryW(oldDir.c_str());
        if (!appData.empty()) {
            testsupport::RemoveTree(appData);
            RemoveDirectoryW(appData.substr(0, appData.find_last_of(L'\\')).c_str());
        }
    }
    void Write(const std::wstring& name, const std::string& body) {
        ASSERT_TRUE(testsupport::WriteBytes(dir.File(name), "<?xml version=\"1.0\"?>\n" + body));
    }
    void Constants(const std::string& loadingTime) {
        Write(L"properties\\constants.xml",
              "<Constants><loading time='" + loadingTime +
                  "'/><application><buttons>"
                  "<close image='app_close' coordinate='990 6'/><win image='app_close' coordinate='958 6'/>"
                  "<minimize image='app_close' coordinate='926 6'/>"
                  "</buttons></application></Constants>");
    }
    void Start() {
        host.reset(new velm::core::CStandaloneApplication(false, true));
        app.reset(new ActiveApplication());
        app->SetSystemIntegration(host.get());
        ASSERT_TRUE(app->Init());
        appData = app->GetAppDataFolder();
        ASSERT_NE(host->GetWindow(), nullptr);
    }
    // Loads behind the scenes and runs frames until the buttons exist.
    void Load() {
        app->StartLoadingThread();
        for (int i = 0; i < 500 && !app->IsLoadingFinished(); ++i) app->Tick();
        ASSERT_TRUE(app->IsLoadingFinished());
    }
    LRESULT Send(UINT message, int x, int y) {
        return app->WindowProc(host->GetWindow(), message, message == WM_LBUTTONDOWN ? MK_LBUTTON : 0,
                               MAKELPARAM(x, y));
    }

    testsupport::TempDir dir;
    std::wstring oldDir, appData;
    std::unique_ptr<velm::core::CStandaloneApplication> host;
    std::unique_ptr<CKestaApplication> app;
};

TEST_F(KestaApplication, ButtonsTakePressesFromTheGuiButShareMoves) {
    Constants("0");
    Start();
    Load();
    // A window: the buttons stay hidden and out of the way.
    ASSERT_TRUE(app->GetCloseButton());
    EXPECT_TRUE(app->GetCloseButton()->IsHidden());
    boost::intrusive_ptr<RecordingWindow> window(new RecordingWindow());
    window->SetSize(1024, 768);
    app->SetMainWindow(window);
    app->Tick();
    ASSERT_EQ(app->GetMainWindow(), window);

    Send(WM_LBUTTONDOWN, 995, 10);
    EXPECT_GT(window->downs, 0) << "hidden buttons take nothing";
    Send(WM_LBUTTONUP, 995, 10);

    // Full screen shows them (the mode change itself is not needed for this).
    app->OnChangeScreenMode(true, true, 1024, 768);
    EXPECT_FALSE(app->GetCloseButton()->IsHidden());
    EXPECT_FALSE(app->GetWindowedButton()->IsHidden());
    window->downs = window->ups = window->moves = 0;

    Send(WM_MOUSEMOVE, 995, 10);
    EXPECT_GT(window->moves, 0) << "moves reach the GUI too";
    EXPECT_EQ(app->GetCloseButton()->GetButtonState(), velm::gui::CButtonWidget::StateOver);
    Send(WM_LBUTTONDOWN, 995, 10);
    EXPECT_EQ(window->downs, 0) << "a press on a button reaches no widget";
    Send(WM_LBUTTONDOWN, 500, 400);
    EXPECT_GT(window->downs, 0);

    // Releasing on "close" asks the game to end: the next frame shuts it down.
    Send(WM_LBUTTONUP, 995, 10);
    EXPECT_EQ(window->ups, 0);
    EXPECT_FALSE(app->IsShutDown());
    app->Tick();
    EXPECT_TRUE(app->IsShutDown());
}

TEST_F(KestaApplication, ForcedFullScreenHidesOnlyTheWindowedButton) {
    Constants("0");
    Start();
    struct Forcing : CKestaApplication {
        using CKestaApplication::SetFullScreenForced;
    };
    static_cast<Forcing*>(app.get())->SetFullScreenForced(true);
    // The display forces full screen although the player prefers a window: the
    // end of loading still shows close and minimize.
    Load();
    EXPECT_FALSE(app->GetCloseButton()->IsHidden());
    EXPECT_FALSE(app->GetMinimizeButton()->IsHidden());
    EXPECT_TRUE(app->GetWindowedButton()->IsHidden());
    app->OnChangeScreenMode(false, true, 1024, 768);
    app->OnChangeScreenMode(true, true, 0, 0);
    EXPECT_FALSE(app->GetCloseButton()->IsHidden());
    EXPECT_FALSE(app->GetMinimizeButton()->IsHidden());
    EXPECT_TRUE(app->GetWindowedButton()->IsHidden());
    app->OnChangeScreenMode(false, true, 1024, 768);
    EXPECT_TRUE(app->GetCloseButton()->IsHidden());
}

TEST_F(KestaApplication, LeftPressesMakeClickBurstsOnlyWithTheGameCursor) {
    Constants("0");
    Start();
    Load();
    boost::intrusive_ptr<RecordingWindow> window(new RecordingWindow());
    app->SetMainWindow(window);
    app->Tick();
    app->EnableCustomCursors(false);
    Send(WM_LBUTTONDOWN, 300, 300);
    EXPECT_EQ(app->GetClickParticleCount(), 0u);
    app->EnableCustomCursors(true);
    Send(WM_LBUTTONDOWN, 300, 300);
    Send(WM_LBUTTONDOWN, 310, 300);
    EXPECT_EQ(app->GetClickParticleCount(), 2u);
    app->EnableCustomCursors(false);
}

// A window that draws one square, in a shade that moves on while it animates,
// and counts its draws.
struct ShadedWindow : velm::gui::CWindow {
    bool animating = false;
    int shade = 0, draws = 0;
    void DoDraw(velm::graphics::CRenderer& renderer) override {
        ++draws;
        if (animating) shade = (shade + 1) % 200;
        renderer.RenderFilledPoly4(velm::misc::Poly4FromRect(velm::misc::Rect<float>(100, 100, 200, 200)),
                                   velm::graphics::Color(shade, 40, 40, 255));
    }
};

TEST_F(KestaApplication, AnIdleScreenIsDrawnOnlyWhileItChanges) {
    Constants("0");
    Start();
    Load();
    app->EnableCustomCursors(false);
    boost::intrusive_ptr<ShadedWindow> window(new ShadedWindow());
    window->SetSize(1024, 768);
    app->SetMainWindow(window);
    app->Tick();
    auto draws = [&](int turns) {
        const int before = window->draws;
        for (int i = 0; i < turns; ++i) app->Paint();
        return window->draws - before;
    };
    // Input keeps every turn drawing (sent each turn: a slow machine may take a second for a few frames).
    auto drawsWithInput = [&](UINT message, int turns) {
        int drawn = 0;
        for (int i = 0; i < turns; ++i) {
            Send(message, 10 + i, 10);
            drawn += draws(1);
        }
        return drawn;
    };
    EXPECT_EQ(drawsWithInput(WM_MOUSEMOVE, 10), 10) << "just after input every turn draws";
    Sleep(CKestaApplication::IdleAfterMs + 100);
    EXPECT_EQ(draws(20), 20 / (int)CKestaApplication::IdlePaintDivisor) << "an unchanged screen is only looked at";
    EXPECT_FALSE(app->GetRenderer()->WasLastFrameChanged());

    // Something moves without input: once a changed frame is seen, every turn draws.
    window->animating = true;
    EXPECT_GE(draws(20), 20 - (int)CKestaApplication::IdlePaintDivisor);
    EXPECT_EQ(draws(20), 20);
    window->animating = false;
    draws(2);
    EXPECT_EQ(draws(20), 20 / (int)CKestaApplication::IdlePaintDivisor);

    EXPECT_EQ(drawsWithInput(WM_KEYDOWN, 10), 10) << "input draws at the full rate again";
}

TEST_F(KestaApplication, TheWindowIsFirstDrawnByTheFrameStep) {
    Constants("0");
    Start();
    boost::intrusive_ptr<ShadedWindow> window(new ShadedWindow());
    window->SetSize(1024, 768);
    app->SetMainWindow(window);
    HWND hwnd = host->GetWindow();
    auto paintMessage = [&] {
        InvalidateRect(hwnd, nullptr, FALSE);
        app->WindowProc(hwnd, WM_PAINT, 0, 0);
    };
    // Before any frame step the screen has nothing to show: the damage is acknowledged, not drawn.
    paintMessage();
    EXPECT_EQ(window->draws, 0);
    EXPECT_FALSE(GetUpdateRect(hwnd, nullptr, FALSE)) << "an unacknowledged paint would come back at once";
    app->Tick();
    app->Paint();
    EXPECT_EQ(window->draws, 1);
    paintMessage();
    EXPECT_EQ(window->draws, 2) << "after the first step a damaged window is drawn again at once";
    EXPECT_FALSE(GetUpdateRect(hwnd, nullptr, FALSE));
}

TEST_F(KestaApplication, OnlyTheFramesThreadIsBoundToOneProcessor) {
    DWORD_PTR processBefore = 0, system = 0;
    ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &processBefore, &system));
    Constants("0");
    Start();
    DWORD_PTR processAfter = 0;
    ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &processAfter, &system));
    EXPECT_EQ(processAfter, processBefore) << "the loader and the driver's threads keep every processor";
    // Setting a mask answers the one it replaces.
    const DWORD_PTR thread = SetThreadAffinityMask(GetCurrentThread(), processBefore);
    EXPECT_EQ(thread, processBefore & (~processBefore + 1)) << "the lowest processor the process may use";
}

TEST_F(KestaApplication, LoadingHoldsStateOneForTheShortestTime) {
    Constants("600");
    Start();
    const DWORD start = GetTickCount();
    app->StartLoadingThread();
    int state = 0;
    // Waits for the end however slow a loaded machine is; a time read in seconds
    // would hold the state for ten minutes and still fail.
    while ((state = app->GetLoadState()) != CKestaApplication::Loaded && GetTickCount() - start < 60000) {
        EXPECT_LE(state, CKestaApplication::Loading);
        Sleep(10);
    }
    const DWORD took = GetTickCount() - start;
    EXPECT_EQ(state, CKestaApplication::Loaded);
    EXPECT_GE(took, 550u);
}

// The loading window's bar follows the loader: it never goes back, moves by steps
// rather than jumping, and is full when the window gives way to the menu.
TEST_F(KestaApplication, LoadingBarFollowsTheLoaderAndFillsAtTheEnd) {
    Constants("600");
    Write(L"properties\\xml.xml",
          "<Load_xml><file file='properties/constants.xml'/><file file='properties/resources.xml'/>"
          "<file file='properties/gui.xml'/></Load_xml>");
    Write(L"properties\\gui.xml",
          "<GUI><window id='loading'><progress_bar_widget id='progress' width='300' height='20'/></window></GUI>");
    Start();
    kesta::CLoadWindowPtrT loading = kesta::OpenLoadWindow();
    ASSERT_TRUE(loading->GetProgressBar());
    EXPECT_EQ(loading->GetProgressBar()->GetValue(), 0.0f);
    float last = 0;
    int between = 0;
    for (int i = 0; i < 500 && !loading->IsMainMenuOpened(); ++i) {
        app->Tick();
        const float value = loading->GetProgressBar()->GetValue();
        EXPECT_GE(value, last);
        between += value > 0.1f && value < 0.9f;
        last = value;
    }
    ASSERT_TRUE(loading->IsMainMenuOpened());
    EXPECT_EQ(app->GetLoadState(), CKestaApplication::Loaded);
    EXPECT_EQ(loading->GetProgressBar()->GetValue(), 1.0f);
    EXPECT_GE(between, 3) << "the bar fills over the shortest loading time";
}

// The catalogue is scanned behind the loading screen: Init leaves it to the loader.
TEST_F(KestaApplication, TheLoaderScansThePuzzleCatalogue) {
    Constants("0");
    CreateDirectoryW(L"properties\\puzzles", nullptr);
    Write(L"properties\\puzzles\\sea.xml",
          "<Puzzle><puzzle_state default_file_name='properties\\puzzles\\sea.xml' image_id='sea'/></Puzzle>");
    Start();
    EXPECT_TRUE(app->GetRepository()->Catalogue.empty());
    Load();
    ASSERT_EQ(app->GetRepository()->Catalogue.size(), 1u);
    EXPECT_EQ(app->GetRepository()->Catalogue.begin()->second->GetState()->GetImageId(), L"sea");
}

TEST_F(KestaApplication, DeinitSavesOnceAndStopsLoading) {
    // The loading screen would stay ten minutes: only shutdown can end the loader this soon.
    Constants("600000");
    Start();
    app->StartLoadingThread();
    const DWORD begun = GetTickCount();
    while (app->GetLoadState() != CKestaApplication::Loading && GetTickCount() - begun < 30000) Sleep(10);
    ASSERT_EQ(app->GetLoadState(), CKestaApplication::Loading);
    const std::wstring records = velm::misc::AppendPath(kesta::GetSavesFolder(), L"records.xml");
    const DWORD start = GetTickCount();
    app->Deinit();
    // Generous for a loaded machine, far below the loading time.
    EXPECT_LT(GetTickCount() - start, 60000u) << "shutdown ends the loader's wait";
    EXPECT_TRUE(app->IsShutDown());
    ASSERT_NE(GetFileAttributesW(records.c_str()), INVALID_FILE_ATTRIBUTES);
    ASSERT_TRUE(DeleteFileW(records.c_str()));
    app->Deinit();
    app.reset();
    EXPECT_EQ(GetFileAttributesW(records.c_str()), INVALID_FILE_ATTRIBUTES) << "saved exactly once";
}

TEST_F(KestaApplication, SettingsGettersReadTheApplicationsTree) {
    Write(L"properties\\constants.xml", "<Constants><cursor small_particle='trail'/></Constants>");
    Write(L"properties\\xml.xml",
          "<Load_xml><file file='properties/constants.xml'/><file file='properties/more.xml'/></Load_xml>");
    Write(L"properties\\more.xml", "<Effects><effect id='trail'/></Effects>");
    Start();
    EXPECT_EQ(kesta::GetConstantsSettings().GetChild(L"cursor").GetValue(L"small_particle"), L"trail");
    EXPECT_NE(kesta::GetEffectsSettings().GetChildRef(L"effect"), nullptr);
    EXPECT_EQ(kesta::GetParticlesSettings().GetChildRef(L"particle"), nullptr);
    EXPECT_EQ(kesta::GetGameSettings().GetValue(L"product"), L"Shell");
    EXPECT_EQ(kesta::GetKestaApplication(), app.get());
    EXPECT_EQ(kesta::GetRepository(), app->GetRepository());
}

// Across a switch of screen mode the game's cursor stands where the pointer
// really is, not at its old spot, and the first frame is drawn whole and shown;
// so is the frame after the display says it changed, unchanged as it may be.
TEST_F(KestaApplication, AModeSwitchPutsTheCursorAtThePointerAndDrawsTheWholeFrame) {
    Constants("0");
    Start();
    Load();
    boost::intrusive_ptr<ShadedWindow> window(new ShadedWindow());
    window->SetSize(1024, 768);
    app->EnableCustomCursors(false);
    app->SetMainWindow(window);
    app->Tick();
    app->Paint();
    HWND hwnd = host->GetWindow();
    // Input keeps every turn painting, however long the switch took.
    auto paint = [&] {
        Send(WM_KEYUP, 0, 0);
        app->Paint();
    };
    velm::graphics::CRenderer& renderer = *app->GetRenderer();
    velm::gui::CCursor& cursor = *velm::gui::CCursor::Instance();
    for (bool fullscreen : {true, false}) {
        SCOPED_TRACE(fullscreen ? "to full screen" : "back to a window");
        Send(WM_MOUSEMOVE, 3, 3);  // the cursor's old spot
        ASSERT_TRUE(SetCursorPos(600, 500));
        if (fullscreen)
            ASSERT_TRUE(app->ChangeScreenMode(true, true, 0, 0));
        else
            ASSERT_TRUE(app->ChangeScreenMode(false, true, 1024, 768));
        ASSERT_EQ(renderer.IsFullscreen(), fullscreen);
        POINT pointer;
        ASSERT_TRUE(GetCursorPos(&pointer) && ScreenToClient(hwnd, &pointer));
        const velm::misc::Rect<float> view = renderer.GetActiveRect();
        const Vector<float> scale = renderer.GetScale();
        const Vector<int> expected(int((float(pointer.x) - view.X) / scale.X),
                                   int((float(pointer.y) - view.Y) / scale.Y));
        EXPECT_EQ(cursor.GetPosition(), expected);
        EXPECT_NE(cursor.GetPosition(), Vector<int>(3, 3));

        const unsigned whole = renderer.GetFullFrameCount(), draws = window->draws;
        paint();
        EXPECT_EQ(window->draws, draws + 1);
        EXPECT_EQ(renderer.GetFullFrameCount(), whole + 1) << "the first frame after the switch";
        EXPECT_EQ(renderer.GetLastDrawnPixels(), renderer.GetWidth() * renderer.GetHeight());
        paint();
        EXPECT_FALSE(renderer.WasLastFrameChanged());
        EXPECT_EQ(renderer.GetFullFrameCount(), whole + 1) << "an unchanged frame is not drawn again";
        app->WindowProc(hwnd, WM_DISPLAYCHANGE, 32, MAKELPARAM(renderer.GetWidth(), renderer.GetHeight()));
        paint();
        EXPECT_EQ(renderer.GetFullFrameCount(), whole + 2) << "the display changed under it";
    }
}

// "win" in full screen takes the player's option and the screen back to a window;
// where the change alters nothing, the window "game_options_extended" opens over
// the top window (here it ends its modal run on a key posted before the press).
TEST_F(KestaApplication, TheWindowedButtonGoesBackToAWindowOrSaysItCannot) {
    Constants("0");
    Write(L"properties\\xml.xml",
          "<Load_xml><file file='properties/constants.xml'/><file file='properties/resources.xml'/>"
          "<file file='properties/gui.xml'/></Load_xml>");
    Write(L"properties\\gui.xml",
          "<GUI><screens><window id='game_options_extended' lua='main' lua_overload_table='extended'"
          " width='200' height='100'/></screens></GUI>");
    Start();
    Load();
    SendMessageW(host->GetWindow(), WM_ACTIVATEAPP, TRUE, 0);
    kesta::CRepository& repository = *app->GetRepository();
    repository.ProfileManager.SetCurrentProfile(repository.ProfileManager.AddProfile(L"Ann"));
    kesta::CProfilePtr profile = kesta::GetCurrentProfile();
    ASSERT_TRUE(profile);
    boost::intrusive_ptr<RecordingWindow> window(new RecordingWindow());
    window->SetSize(1024, 768);
    app->SetMainWindow(window);
    app->Tick();
    velm::lua::CLua* lua = velm::lua::CLua::GetLua(L"main");
    ASSERT_TRUE(lua);
    ASSERT_TRUE(lua->Run(
        "extended = {}\n"
        "for _, name in ipairs({'OnChar', 'OnKeyUp', 'OnMouseMove', 'OnMouseDown', 'OnMouseUp', 'OnDoubleClick',\n"
        "                       'OnMouseWheel'}) do\n"
        "  extended[name] = function(window, ...) return window['Super' .. name](...) end\n"
        "end\n"
        "function extended.DoDraw() end\n"
        "function extended.DoUpdate() end\n"
        "function extended.OnChildAction() end\n"
        "function extended.OnKeyDown(window, key)\n"
        "  shown_key = key; shown_x = window.GetOffset().X; shown_y = window.GetOffset().Y\n"
        "  window.EndModal(1); return true\n"
        "end\n"));
    // A press and release on the middle of the button, as the screen shows it.
    auto clickWindowed = [&] {
        const velm::misc::Rect<float> box = app->GetWindowedButton()->GetPoly().GetBoundingRect();
        const velm::misc::Rect<float> view = app->GetRenderer()->GetActiveRect();
        const Vector<float> scale = app->GetRenderer()->GetScale();
        const int x = int(view.X + (box.X + box.Width / 2) * scale.X), y = int(view.Y + (box.Y + box.Height / 2) * scale.Y);
        Send(WM_MOUSEMOVE, x, y);
        Send(WM_LBUTTONDOWN, x, y);
        Send(WM_LBUTTONUP, x, y);
    };

    // Full screen for real: the button brings the window back.
    profile->GetOptions().SetFullScreen(true);
    ASSERT_TRUE(app->ChangeScreenMode(true, true, 0, 0));
    ASSERT_TRUE(app->GetRenderer()->IsFullscreen());
    ASSERT_FALSE(app->GetWindowedButton()->IsHidden());
    PostMessageW(host->GetWindow(), WM_KEYDOWN, 'A', 0);  // ends the window, should it open
    clickWindowed();
    testsupport::PumpMessages();
    EXPECT_FALSE(profile->GetOptions().GetFullScreen());
    EXPECT_FALSE(app->GetRenderer()->IsFullscreen());
    EXPECT_EQ(app->GetRenderer()->GetWidth(), 1024u);
    EXPECT_TRUE(app->GetWindowedButton()->IsHidden());
    auto shownKey = [&] {
        lua_State* L = lua->GetState();
        lua_getglobal(L, "shown_key");
        const int key = lua_isnil(L, -1) ? 0 : int(lua_tointeger(L, -1));
        lua_pop(L, 1);
        return key;
    };
    EXPECT_EQ(shownKey(), 0) << "nothing to say";

    // Already a window (the buttons shown as in full screen): nothing changes, so it says so.
    profile->GetOptions().SetFullScreen(true);
    app->OnChangeScreenMode(true, true, 1024, 768);
    PostMessageW(host->GetWindow(), WM_KEYDOWN, 'X', 0);
    clickWindowed();
    EXPECT_FALSE(profile->GetOptions().GetFullScreen());
    EXPECT_EQ(shownKey(), 'X') << "the window ran and took the key";
    ASSERT_TRUE(lua->Run("assert(shown_x == 412 and shown_y == 334, tostring(shown_x) .. ',' .. tostring(shown_y))"))
        << "centred over the 1024x768 window like every other dialog";
    EXPECT_EQ(app->GetTopWindow(), window);
}

} // namespace
