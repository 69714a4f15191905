/*
 * Exercises the application object through the frame fixture. The tests cover the global pointer,
 * reading game.xml into names and a window title, start-up and shut-down, window messages that
 * pause time and sounds, input and modal runs, screen-mode changes and display-mode matching,
 * letterbox geometry, and how Init connects the resource manager to the other managers. Most tests
 * go through Start or StartWindowed and then drive the CTestApplication in m_app beside the
 * standalone host in m_host. Tests that build their own pair create the host first, hand it over
 * with SetSystemIntegration, and only then call Init. The test application records steps, counters
 * and activations, and its hooks (onUpdate, allowScreenMode, keepActive) steer the cases.
 */
#include "frame_fixture.h"

#include <shlobj.h>

#include <atomic>

#include "graphics/image.h"
#include "graphics/image_fixtures.h"
#include "graphics/particle_system.h"
#include "misc/anim/clip_services.h"
#include "misc/utils.h"
#include "support/device_fixture.h"

using namespace frametest;
using velm::core::CApplication;

namespace {
// Any result other than INVALID_FILE_ATTRIBUTES counts as existing, so a directory passes as well
// as a file; it is used here on the data folder.
bool PathExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
} // namespace

using ApplicationTest = FrameTest;

// The application registers itself in g_Application while it lives, and leaving the inner scope
// must set the pointer back to null. Before Init there is no renderer and the load state is 0.
TEST_F(ApplicationTest, ConstructionSetsGlobalAndDefaults) {
    {
        CTestApplication app;
        EXPECT_EQ(g_Application, &app);
        EXPECT_EQ(app.GetCompany(), L"Oskiva Mirrowen");
        EXPECT_EQ(app.GetProduct(), L"Untitled VELM Product");
        EXPECT_EQ(app.GetLoadState(), 0);
        EXPECT_EQ(app.GetRenderer(), nullptr);
        EXPECT_FALSE(app.IsShutDown());
    }
    EXPECT_EQ(g_Application, nullptr);
}

// The numeric version splits into hundreds and remainder with no padding: 105 gives 1.5, 110 gives
// 1.10, 7 gives 0.7, and an empty value gives 0.0. full_version replaces the number, and
// window_title replaces the whole title.
TEST_F(ApplicationTest, InitReadsGameXmlAndComposesTitle) {
    struct Case {
        const char* attributes;
        const wchar_t* title;
    } cases[] = {
        {"product=\"P\" version=\"105\"", L"P 1.5"},
        {"product=\"P\" version=\"105\" full_version=\"2.0 beta\"", L"P 2.0 beta"},
        {"product=\"P\" version=\"110\"", L"P 1.10"},
        {"product=\"P\" version=\"7\"", L"P 0.7"},
        {"product=\"P\" version=\"\"", L"P 0.0"},
        {"product=\"P\" version=\"300\" window_title=\"Own Title\"", L"Own Title"},
        {"product=\"P\" window_title=\"Save $$5\"", L"Save $5"}, // expanded by the string table
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        // Each case writes its own file before starting, so the company always reads back as the
        // one written here.
        WriteGameXml(std::string("company=\"VelmFrameTests\" ") + c.attributes);
        CTestApplication& app = Start();
        EXPECT_EQ(app.GetTitle(), c.title);
        EXPECT_EQ(app.GetCompany(), L"VelmFrameTests");
        EXPECT_EQ(app.GetProduct(), L"P");
        // Both are dropped at the end of each pass so the next Start builds a fresh host and
        // application that read the newly written file.
        m_app.reset();
        m_host.reset();
    }
}

TEST_F(ApplicationTest, MissingGameXmlLeavesEmptyNames) {
    CTestApplication& app = Start(); // writes the default file...
    m_app.reset();
    m_host.reset();
    // With the file gone Init still succeeds, but the names stay empty and the title is an empty
    // product, a space and 0.0.
    DeleteFileW(m_dir.File(L"game.xml").c_str());
    // The host is made first because the application needs it before Init.
    m_host.reset(new velm::core::CStandaloneApplication(false, true));
    m_app.reset(new CTestApplication());
    m_app->SetSystemIntegration(m_host.get());
    ASSERT_TRUE(m_app->Init());
    EXPECT_EQ(m_app->GetCompany(), L"");
    EXPECT_EQ(m_app->GetProduct(), L"");
    EXPECT_EQ(m_app->GetTitle(), L" 0.0");
    (void)app;
}

TEST_F(ApplicationTest, InitMakesUserDataFolderAndLogs) {
    // The capture must exist before Start to catch the lines Init logs.
    testsupport::LogCapture log;
    WriteGameXml("company=\"VelmFrameTests\" product=\"Frame\" version=\"100\" full_version=\"1.0\"");
    auto& app = Start();
    EXPECT_TRUE(log.Contains(L"Initing..."));
    EXPECT_TRUE(log.Contains(L"Init finished..."));
    const std::wstring& folder = app.GetAppDataFolder();
    // Wine reports NT 6.1, which the version codes leave at 0: it is a current
    // system all the same, so the data goes to the common application-data folder.
    wchar_t common[MAX_PATH] = L"";
    ASSERT_TRUE(SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, common)));
    // The folder is the common application-data path followed by company and product, and Init
    // also creates it.
    EXPECT_EQ(folder, std::wstring(common) + L"\\VelmFrameTests\\Frame");
    EXPECT_TRUE(PathExists(folder));
    EXPECT_NE(app.GetResourceManager(), nullptr);
    EXPECT_NE(app.GetRenderer(), nullptr);
    EXPECT_NE(app.GetAudioManager(), nullptr);
}

// Registering the main window class beforehand makes the host's own registration of that name
// fail. Init then returns false, logs the integration failure and stops before any renderer is
// made.
TEST_F(ApplicationTest, InitFailsWhenWindowClassCannotBeRegistered) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VELMMainWindow";
    ASSERT_TRUE(RegisterClassW(&wc));
    testsupport::LogCapture log;
    m_host.reset(new velm::core::CStandaloneApplication(false, true));
    m_app.reset(new CTestApplication());
    m_app->SetSystemIntegration(m_host.get());
    EXPECT_FALSE(m_app->Init());
    EXPECT_TRUE(log.Contains(L"An error occurs while m_SystemIntegration->Init()"));
    EXPECT_EQ(m_app->GetRenderer(), nullptr);
    // Unregistering lets later tests register the class again.
    UnregisterClassW(L"VELMMainWindow", GetModuleHandleW(nullptr));
}

TEST_F(ApplicationTest, FrameThenPaintAndQuitAfterThatFramesUpdate) {
    auto& app = StartWindowed();
    // onUpdate receives the running update count; shutting down on the third makes Run return.
    app.onUpdate = [&](int n) {
        if (n == 3) app.Shutdown();
    };
    app.Run();
    // Showing the window may have painted before the first frame.
    while (!app.steps.empty() && app.steps.front() == L"render") app.steps.erase(app.steps.begin());
    // Shutdown takes effect at the end of the frame step that saw it: no paint after it.
    std::vector<std::wstring> expected = {L"update", L"render", L"update", L"render", L"update", L"deinit"};
    EXPECT_EQ(app.steps, expected);
    EXPECT_TRUE(app.IsShutDown());
    // After Run ends the host holds no window.
    EXPECT_EQ(m_host->GetWindow(), nullptr);
}

// The second Deinit must do nothing, which is checked by counting the shutting-down line in the
// log.
TEST_F(ApplicationTest, DeinitRunsOnceAndClosesEverything) {
    testsupport::LogCapture log;
    auto& app = StartWindowed();
    HWND hwnd = m_host->GetWindow();
    app.Deinit();
    app.Deinit();
    int shuttingDown = 0;
    for (const auto& r : log.Records())
        if (r.text == L"Shutting down...") ++shuttingDown;
    EXPECT_EQ(shuttingDown, 1);
    EXPECT_TRUE(log.Contains(L"Shutdown complete"));
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_TRUE(m_host->IsQuitRequested());
    EXPECT_EQ(app.GetLoadState(), 4);
    // After shutdown the paint step and the window procedure do nothing of their own.
    app.renders = 0;
    app.Paint();
    EXPECT_EQ(app.renders, 0);
}

TEST_F(ApplicationTest, EndSessionShutsDownOnlyWhenSessionEnds) {
    auto& app = StartWindowed();
    // wParam FALSE on WM_ENDSESSION means the session is not ending.
    SendMessageW(m_host->GetWindow(), WM_ENDSESSION, FALSE, 0);
    EXPECT_FALSE(app.IsShutDown()) << "a cancelled log-off keeps the game running";
    EXPECT_FALSE(m_host->IsQuitRequested());
    // wParam TRUE means the session ends: the application shuts down and asks the host to quit.
    SendMessageW(m_host->GetWindow(), WM_ENDSESSION, TRUE, 0);
    EXPECT_TRUE(app.IsShutDown());
    EXPECT_TRUE(m_host->IsQuitRequested());
}

TEST_F(ApplicationTest, ActivationPausesTimeAndSounds) {
    auto& app = StartWindowed();
    HWND hwnd = m_host->GetWindow();
    // Activating first gives a known starting state; the cleared list then holds only the two
    // changes that follow.
    SendMessageW(hwnd, WM_ACTIVATEAPP, TRUE, 0);
    app.activations.clear();
    auto paused = [&] { return app.GetTimeManager().GetRoot()->IsPaused(); };

    SendMessageW(hwnd, WM_ACTIVATEAPP, FALSE, 0);
    EXPECT_FALSE(app.IsActive());
    EXPECT_TRUE(paused());
    EXPECT_TRUE(app.AreSoundsPausedByFrame());

    // Minimising while inactive changes nothing; restoring while still inactive
    // leaves the sounds held until the activation.
    SendMessageW(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
    EXPECT_TRUE(app.IsMinimized());
    EXPECT_TRUE(app.AreSoundsPausedByFrame());
    SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(1024, 768));
    EXPECT_TRUE(app.AreSoundsPausedByFrame());
    EXPECT_TRUE(paused());

    SendMessageW(hwnd, WM_ACTIVATEAPP, TRUE, 0);
    EXPECT_FALSE(paused());
    EXPECT_FALSE(app.AreSoundsPausedByFrame());
    EXPECT_EQ(app.activations, (std::vector<bool>{false, true}));
    // A count of 0 shows that the resume on activation matched the single pause from deactivation.
    EXPECT_EQ(app.GetTimeManager().GetRoot()->GetPauseCount(), 0) << "pauses and resumes balance";
}

TEST_F(ApplicationTest, MinimisePausesAndRestoreResumes) {
    auto& app = StartWindowed();
    HWND hwnd = m_host->GetWindow();
    SendMessageW(hwnd, WM_ACTIVATEAPP, TRUE, 0);
    // The second minimise must not pause again. The time root counts pauses, so only one resume is
    // needed on restore to reach zero.
    SendMessageW(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
    SendMessageW(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
    EXPECT_TRUE(app.AreSoundsPausedByFrame());
    EXPECT_EQ(app.GetTimeManager().GetRoot()->GetPauseCount(), 1) << "paused once";
    SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(1024, 768));
    EXPECT_FALSE(app.AreSoundsPausedByFrame());
    EXPECT_FALSE(app.GetTimeManager().GetRoot()->IsPaused());
}

namespace {

// A window that counts the keys it is sent and can end a modal run from a key.
class KeyWindow : public velm::gui::CBaseWindow {
public:
    explicit KeyWindow(const std::wstring& id) : CBaseWindow(id) {}
    int keys = 0;
    // At -1 keys leave modal runs alone. At zero or more, the next key ends the running modal with
    // that value.
    int endWith = -1;
    bool OnKeyDown(int key, int modifiers, int keyData, bool broadcast) override {
        ++keys;
        if (endWith >= 0) EndModal(endWith);
        // The base handling still runs after counting.
        return CBaseWindow::OnKeyDown(key, modifiers, keyData, broadcast);
    }
};

} // namespace

TEST_F(ApplicationTest, InputReachesWindowStackOnlyWhileActive) {
    auto& app = StartWindowed();
    HWND hwnd = m_host->GetWindow();
    boost::intrusive_ptr<KeyWindow> main(new KeyWindow(L"main"));
    app.SetMainWindow(main);
    // SetMainWindow takes effect only at the next Update, so Update must run before keys are sent.
    app.Update();
    SendMessageW(hwnd, WM_ACTIVATEAPP, TRUE, 0);
    SendMessageW(hwnd, WM_KEYDOWN, 'A', 0);
    EXPECT_EQ(main->keys, 1);
    SendMessageW(hwnd, WM_ACTIVATEAPP, FALSE, 0);
    // Keys that arrive while inactive are dropped before they reach the window stack.
    SendMessageW(hwnd, WM_KEYDOWN, 'A', 0);
    EXPECT_EQ(main->keys, 1);
}

TEST_F(ApplicationTest, ModalRunsGoThroughTheWindowHostsLoop) {
    auto& app = StartWindowed();
    // The run ends only on the posted key, which an inactive application drops.
    app.keepActive = true;
    HWND hwnd = m_host->GetWindow();
    SendMessageW(hwnd, WM_ACTIVATEAPP, TRUE, 0);
    boost::intrusive_ptr<KeyWindow> main(new KeyWindow(L"main")), dialog(new KeyWindow(L"dialog"));
    app.SetMainWindow(main);
    app.Update();
    dialog->endWith = 3;
    // Posted rather than sent so the key waits in the queue until the modal run pumps messages. It
    // then reaches the dialog, which ends the run with 3.
    PostMessageW(hwnd, WM_KEYDOWN, 'A', 0);
    // Snapshot of the update count, to show frames kept running inside DoModal.
    const int updates = app.updates;
    EXPECT_EQ(main->DoModal(dialog), 3);
    EXPECT_EQ(dialog->keys, 1);
    EXPECT_GT(app.updates, updates) << "frames ran during the modal run";
    // Once the run ends the dialog is off the stack and the main window is on top again.
    EXPECT_EQ(app.GetTopWindow(), main);
}

TEST_F(ApplicationTest, DialogsAndTheClipboardBelongToTheGameWindow) {
    StartWindowed();
    // Helpers that need an owner window are given the host's game window.
    EXPECT_EQ(velm::misc::GetMainWindowHandle(), m_host->GetWindow());
}

TEST_F(ApplicationTest, InactiveFrameStepSleepsAndSkipsUpdateUnlessLoading) {
    auto& app = StartWindowed();
    // Deactivated, one Tick must take at least 45 ms and run no update.
    SendMessageW(m_host->GetWindow(), WM_ACTIVATEAPP, FALSE, 0);
    LARGE_INTEGER freq, t0, t1;
    QueryPerformanceFrequency(&freq);
    QueryPerformanceCounter(&t0);
    app.Tick();
    QueryPerformanceCounter(&t1);
    // Counter ticks times 1000 divided by the frequency gives milliseconds.
    EXPECT_GE((t1.QuadPart - t0.QuadPart) * 1000 / freq.QuadPart, 45) << "an inactive step sleeps";
    EXPECT_EQ(app.updates, 0);
    // A nonzero load state makes an inactive tick update all the same. It is set back to 0
    // afterwards so the rest of the test and teardown see the normal state.
    app.SetLoadState(1);
    app.Tick();
    EXPECT_EQ(app.updates, 1) << "loading keeps stepping";
    app.SetLoadState(0);
}

TEST_F(ApplicationTest, ScreenModeZeroSizeGoesFullScreenAtDesktopSize) {
    DEVMODEW dm = {};
    dm.dmSize = sizeof(dm);
    ASSERT_TRUE(EnumDisplaySettingsExW(nullptr, ENUM_CURRENT_SETTINGS, &dm, 0));
    auto& app = Start();
    auto* r = app.GetRenderer();
    std::vector<CApplication::CRendererT::Resolution> modes;
    r->GetAvailableResolutions(modes);
    unsigned w = dm.dmPelsWidth, h = dm.dmPelsHeight;
    bool bpp32 = true;
    // The expected mode is the desktop mode run through MatchDisplayMode against the renderer's
    // list, which can change its size or depth.
    CApplication::MatchDisplayMode(modes, w, h, bpp32);
    struct Case {
        bool fullscreen, bpp32;
    } cases[] = {{true, true}, {false, false}};
    for (const auto& c : cases) {
        // Going windowed at 640 by 480 first makes each zero-size call a real change.
        app.ChangeScreenMode(false, true, 640, 480);
        // A zero size ends in full screen even when fullscreen is false, and the depth is the
        // matched one rather than the case's.
        app.ChangeScreenMode(c.fullscreen, c.bpp32, 0, 0);
        EXPECT_TRUE(r->IsFullscreen());
        EXPECT_EQ(r->Is32BPP(), bpp32);
        EXPECT_EQ(r->GetWidth(), w);
        EXPECT_EQ(r->GetHeight(), h);
    }
}

TEST(DisplayModeMatch, ExactOtherDepthOrLastListed) {
    using Res = CApplication::CRendererT::Resolution;
    const std::vector<Res> modes = {{800, 600, true}, {1000, 700, false}, {1024, 768, false},
                                    {1024, 768, true}, {1280, 1024, true}};
    struct Case {
        unsigned w, h;
        bool bpp32;
        unsigned ew, eh;
        bool ebpp32;
    } cases[] = {
        {800, 600, true, 800, 600, true},      // listed as asked
        {1000, 700, true, 1000, 700, false},   // only in 16 bits: the depth flips
        {1024, 768, true, 1024, 768, true},    // both depths: the asked one stands
        {1024, 768, false, 1024, 768, false},
        {1111, 777, false, 1280, 1024, true},  // unlisted: the last mode, whole
    };
    for (const auto& c : cases) {
        unsigned w = c.w, h = c.h;
        bool bpp32 = c.bpp32;
        // The request is adjusted in place. The depth flips only when the size is listed in the
        // other depth alone, and an unlisted size takes the last listed mode with its depth.
        CApplication::MatchDisplayMode(modes, w, h, bpp32);
        EXPECT_EQ(w, c.ew) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.eh) << c.w << "x" << c.h;
        EXPECT_EQ(bpp32, c.ebpp32) << c.w << "x" << c.h;
    }
    unsigned w = 640, h = 480;
    bool bpp32 = false;
    // With an empty list, width, height and depth all keep the asked values.
    CApplication::MatchDisplayMode({}, w, h, bpp32);
    EXPECT_EQ(w, 640u) << "no listed modes: the request stands";
    EXPECT_FALSE(bpp32);
}

TEST_F(ApplicationTest, ScreenModeResultAndRefusal) {
    auto& app = Start();
    // The first call differs from the start-up mode, so it returns true.
    EXPECT_TRUE(app.ChangeScreenMode(false, true, 1024, 768));
    EXPECT_FALSE(app.ChangeScreenMode(false, true, 1024, 768)) << "nothing differs";
    // No pause taken during the change outlives the call.
    EXPECT_FALSE(app.GetTimeManager().GetRoot()->IsPaused());

    // With the hook refusing, the call returns false and the window's client area keeps the old
    // 1024 width.
    app.allowScreenMode = [] { return false; };
    EXPECT_FALSE(app.ChangeScreenMode(false, true, 800, 600));
    EXPECT_EQ(app.GetRenderer()->GetWidth(), 1024u) << "a refused change leaves the renderer";
    EXPECT_FALSE(app.GetTimeManager().GetRoot()->IsPaused()) << "timers resume all the same";
    RECT client;
    GetClientRect(m_host->GetWindow(), &client);
    EXPECT_EQ(client.right, 1024);
}

namespace {

// A window of another thread that takes the focus while it lives, as another
// program's window does.
class FocusThief {
public:
    FocusThief() {
        // A manual-reset event lets the constructor wait, for up to ten seconds, until the thread
        // has made its window and taken the foreground.
        m_ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        m_thread = CreateThread(nullptr, 0, &FocusThief::Entry, this, 0, nullptr);
        WaitForSingleObject(m_ready, 10000);
    }
    ~FocusThief() {
        // m_stop ends the worker's loop. The worker then destroys the window itself, because a
        // window can only be destroyed by the thread that created it.
        m_stop = true;
        WaitForSingleObject(m_thread, 10000);
        CloseHandle(m_thread);
        CloseHandle(m_ready);
    }
    HWND Window() const { return m_window; }

private:
    // Runs on the new thread, which owns the window. It therefore has to pump that window's
    // messages every 5 ms until asked to stop.
    static DWORD WINAPI Entry(LPVOID p) {
        FocusThief* self = static_cast<FocusThief*>(p);
        self->m_window = CreateWindowW(L"STATIC", L"thief", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 300, 200, nullptr,
                                       nullptr, GetModuleHandleW(nullptr), nullptr);
        SetForegroundWindow(self->m_window);
        SetEvent(self->m_ready);
        while (!self->m_stop) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
            Sleep(5);
        }
        DestroyWindow(self->m_window);
        return 0;
    }
    HANDLE m_ready = nullptr, m_thread = nullptr;
    HWND m_window = nullptr;
    // Atomic because the test thread writes it while the worker reads it.
    std::atomic<bool> m_stop{false};
};

} // namespace

TEST_F(ApplicationTest, WindowAfterFullScreenThatLostTheFocusIsSetUp) {
    auto& app = Start();
    ASSERT_TRUE(app.ChangeScreenMode(true, true, 0, 0));
    ASSERT_TRUE(app.GetRenderer()->IsFullscreen());
    HWND hwnd = m_host->GetWindow();
    FocusThief thief;
    // Full screen minimises its window when the focus goes elsewhere.
    for (int i = 0; i < 100 && !IsIconic(hwnd); ++i) {
        // Pumping lets the game window handle the deactivation messages that minimise it.
        testsupport::PumpMessages();
        Sleep(10);
    }
    ASSERT_TRUE(IsIconic(hwnd)) << "the focus was not taken";

    testsupport::LogCapture log;
    // Leaving a minimised full screen must restore the window at the asked size without taking the
    // focus back.
    EXPECT_TRUE(app.ChangeScreenMode(false, true, 1024, 768)) << "the renderer logged:\n" << log.Text();
    EXPECT_FALSE(IsIconic(hwnd));
    EXPECT_EQ(GetForegroundWindow(), thief.Window()) << "the focus stays where the player put it";
    RECT client;
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right, 1024);
    EXPECT_EQ(client.bottom, 768);
    auto* r = app.GetRenderer();
    EXPECT_FALSE(r->IsFullscreen());
    EXPECT_FALSE(r->IsDeviceLost());
    EXPECT_EQ(r->GetWidth(), 1024u);
    EXPECT_EQ(r->GetHeight(), 768u);
    // A scene can begin on the device, so the new device is usable.
    ASSERT_TRUE(r->BeginScene());
    r->EndScene();
}

TEST(LetterboxBars, FrameThePictureInSourceCoordinates) {
    using velm::misc::Rect;
    using velm::misc::Vector;
    // 1024 by 768 in a 1280 by 1024 screen: bars above and below.
    auto bars = CApplication::GetLetterboxBars(Rect<float>(0, 32, 1280, 960), Vector<int>(1024, 768));
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_EQ(bars[0].Points[0], Vector<float>(0, -32));
    EXPECT_EQ(bars[0].Points[1], Vector<float>(1024, -32));
    EXPECT_EQ(bars[0].Points[2], Vector<float>(1024, 0));
    EXPECT_EQ(bars[0].Points[3], Vector<float>(0, 0));
    EXPECT_EQ(bars[1].Points[0], Vector<float>(0, 768));
    EXPECT_EQ(bars[1].Points[2], Vector<float>(1024, 800));
    // In a 1280 by 800 window: bars left and right.
    bars = CApplication::GetLetterboxBars(Rect<float>(107, 0, 1066, 800), Vector<int>(1024, 768));
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_EQ(bars[0].Points[0], Vector<float>(-107, 0));
    EXPECT_EQ(bars[0].Points[2], Vector<float>(0, 768));
    EXPECT_EQ(bars[1].Points[0], Vector<float>(1024, 0));
    EXPECT_EQ(bars[1].Points[2], Vector<float>(1131, 768));
    // A picture that fills the window gets none.
    EXPECT_TRUE(CApplication::GetLetterboxBars(Rect<float>(0, 0, 1024, 768), Vector<int>(1024, 768)).empty());
}

TEST_F(ApplicationTest, FailedSceneSkipsDrawingWithWarning) {
    testsupport::LogCapture log;
    // Without a device BeginScene fails, so Paint draws nothing and logs a warning. The record is
    // matched by its text, level and channel.
    auto& app = Start(); // no window yet: the renderer has no device
    app.Paint();
    EXPECT_EQ(app.renders, 0);
    bool found = false;
    for (const auto& rec : log.Records())
        if (rec.text == L"BeginScene failed!" && rec.level == 20 && rec.channel == L"core") found = true;
    EXPECT_TRUE(found);
}

TEST_F(ApplicationTest, TopWindowFollowsChildChain) {
    auto& app = StartWindowed();
    EXPECT_EQ(app.GetTopWindow(), nullptr);
    // Each window in the chain has a single child, so the top window is the deepest one, the
    // grandchild.
    CApplication::CBaseWindowPtrT main(new CApplication::CBaseWindowT(L"main"));
    CApplication::CBaseWindowPtrT child(new CApplication::CBaseWindowT(L"child"));
    CApplication::CBaseWindowPtrT grandchild(new CApplication::CBaseWindowT(L"grandchild"));
    main->AddChildWindow(child);
    child->AddChildWindow(grandchild);
    app.SetMainWindow(main);
    EXPECT_EQ(app.GetMainWindow(), nullptr) << "taken over at the next update";
    app.Update();
    EXPECT_EQ(app.GetMainWindow(), main);
    EXPECT_EQ(app.GetTopWindow(), grandchild);
}

TEST_F(ApplicationTest, InitWiresTheResourceManagerToTheOtherManagers) {
    // An 8 by 4 pattern, 32 pixels, is written as pic.png for the resource group below to load.
    const auto pixels = fixtures::Pattern(8, 4, true);
    ASSERT_TRUE(fixtures::WritePng(m_dir.File(L"pic.png"), 8, 4, pixels));
    auto& app = StartWindowed();
    auto* resources = app.GetResourceManager();
    ASSERT_NE(resources, nullptr);
    EXPECT_EQ(resources->GetAudioManager(), app.GetAudioManager());
    // Init gives CImage the application's time manager and gives the resource manager the audio
    // manager.
    EXPECT_EQ(velm::graphics::CImage::GetTimeManager(), &app.GetTimeManager());

    // The renderer makes the surfaces: a picture loads onto the device.
    CTestApplication::CSettingsT group;
    const std::string xml = "<?xml version=\"1.0\"?>\n<R><image id=\"pic\" file=\"pic.png\"/></R>\n";
    ASSERT_TRUE(group.ParseXml(xml.data(), int(xml.size())));
    resources->LoadResources(group);
    const velm::graphics::CAnimatedTexture* texture = resources->GetTexture(L"pic");
    ASSERT_NE(texture, nullptr);
    // The first frame's first tile surface is the one checked for a device surface.
    velm::graphics::CSurface* surface = texture->Frames[0].Texture.GetTileSurface(0);
    ASSERT_NE(surface, nullptr);
    EXPECT_NE(surface->PeekDirectDrawSurface(), nullptr);

    // Images and particle systems find the textures by id.
    {
        velm::graphics::CImage image(L"pic");
        EXPECT_EQ(image.GetTexture(), texture);
        velm::graphics::CParticleSystem particles(app.GetTimeManager().AttachTimer(L"", nullptr));
        EXPECT_TRUE(particles.SetTexture(L"pic"));
        EXPECT_FALSE(particles.SetTexture(L"none"));
    }
    // Clips run on the same managers and find particle templates in the settings.
    const velm::misc::anim::ClipServices& clips = velm::misc::anim::GetClipServices();
    EXPECT_EQ(clips.TimeManager, &app.GetTimeManager());
    EXPECT_EQ(clips.Resources, resources);
    EXPECT_EQ(clips.Audio, app.GetAudioManager());
    EXPECT_EQ(clips.Settings, &app.GetSettings());

    // Device loss takes the surfaces with it; the new device gets them back, pixels and all.
    app.GetRenderer()->ReleaseDDraw(false);
    EXPECT_EQ(surface->PeekDirectDrawSurface(), nullptr);
    ASSERT_TRUE(app.GetRenderer()->InitDDraw(false));
    ASSERT_NE(surface->PeekDirectDrawSurface(), nullptr);
    surface->CreateBuffer();
    surface->LoadBuffer();
    EXPECT_EQ(std::vector<uint32_t>(surface->GetBuffer(), surface->GetBuffer() + 32), pixels);
    surface->DropBuffer();

    // Nothing points at the managers once the application is gone.
    m_app.reset();
    EXPECT_EQ(velm::graphics::CImage::GetTimeManager(), nullptr);
    velm::core::CTimeManager time;
    // A particle system on a separate time manager can no longer find pic, since the manager that
    // loaded it is gone.
    velm::graphics::CParticleSystem orphan(time.AttachTimer(L"", nullptr));
    EXPECT_FALSE(orphan.SetTexture(L"pic"));
}
