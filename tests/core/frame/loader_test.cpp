/*
 * Exercises how the frame application loads resources: the walk over the Resources and Fonts
 * sections of game.xml, the loader thread and its load states, pausing on a full-screen
 * deactivation, and shutdown while a load is under way. The fixture hooks onLoad and onResource
 * run on the loader thread, while the test thread polls with WaitFor, so the values both threads
 * touch are atomics. The tests expect state 1 while loading, 2 while paused, 3 once the walk is
 * done and 4 after shutdown. Window messages are sent with SendMessageW, so their handling runs on
 * the test thread before the call returns.
 */
#include "frame_fixture.h"

#include <atomic>

#include "graphics/image_fixtures.h"

using namespace frametest;

namespace {

// Waits (pumping nothing) until the condition holds or the time is up.
template <class F>
bool WaitFor(F condition, DWORD ms = 5000) {
    // GetTickCount is unsigned, so the subtraction still gives the elapsed time across a counter
    // wrap. No messages are dispatched here, so nothing that needs the window's queue can happen
    // while waiting.
    DWORD start = GetTickCount();
    while (!condition()) {
        // Sleeping 2 ms between checks keeps the poll from spinning a core while the loader thread
        // works.
        if (GetTickCount() - start > ms) return false;
        Sleep(2);
    }
    return true;
}

} // namespace

using LoaderTest = FrameTest;

// Each group's nested elements are handed over before the group itself, in document order. Both
// Resources sections are walked, and Fonts comes after all of them, so a font can find the picture
// it uses.
TEST_F(LoaderTest, GroupWalkLoadsNestedElementsFirstInDocumentOrder) {
    // Real resources beside game.xml: a picture, a font atlas with its properties, a sound.
    ASSERT_TRUE(fixtures::WritePng(m_dir.File(L"pic.png"), 16, 8, fixtures::Pattern(16, 8)));
    // Copies each data file from the source tree into the flat test folder. For example
    // "fonts/sans_14.xml" becomes "sans_14.xml" once everything up to and including the first '/'
    // is cut.
    for (const wchar_t* name : {L"fonts/sans_14.xml", L"fonts/sans_14.png", L"sounds/click.ogg"}) {
        std::string bytes;
        ASSERT_TRUE(testsupport::ReadBytes(testsupport::SourcePath(std::wstring(L"data/") + name), bytes));
        const std::wstring file = name;
        WriteFile(m_dir.File(file.substr(file.find(L'/') + 1)), bytes);
    }
    // Several root elements follow the settings. "lost" names a properties file that does not
    // exist, and "Other" is a section that should be skipped.
    WriteFile(m_dir.File(L"game.xml"),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              "<settings company=\"VelmFrameTests\" product=\"Frame\"/>\n"
              "<Fonts><font id=\"f1\" file=\"sans_14.xml\" image=\"atlas\" color=\"-15720400\"/>"
              "<font id=\"lost\" file=\"missing.xml\" image=\"atlas\"/></Fonts>\n"
              "<Resources><group id=\"g1\"><image id=\"a\" file=\"pic.png\"/><image id=\"atlas\" file=\"sans_14.png\"/>"
              "</group><sound id=\"c\" file=\"click.ogg\" group_template=\"fx\" volume=\"80\"/></Resources>\n"
              "<Other><image id=\"never\" file=\"pic.png\"/></Other>\n"
              "<Resources><image id=\"d\" file=\"pic.png\" cols=\"2\"/></Resources>\n");
    auto& app = StartWindowed(); // images need the renderer's device
    // Captures the log during Load so the start and end messages can be checked.
    testsupport::LogCapture log;
    app.Load();
    // g1 follows its children a and atlas, d comes from the second Resources section, and both
    // fonts come last.
    EXPECT_EQ(app.handedOver, (std::vector<std::wstring>{L"a", L"atlas", L"g1", L"c", L"d", L"f1", L"lost"}));
    // Load runs on the calling thread here, so it has already reached the finished state when it
    // returns.
    EXPECT_EQ(app.GetLoadState(), 3);
    EXPECT_TRUE(log.Contains(L"Start load..."));
    EXPECT_TRUE(log.Contains(L"... end load"));

    // What the real manager made of them.
    auto* resources = app.GetResourceManager();
    const velm::graphics::CAnimatedTexture* a = resources->GetTexture(L"a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetWidth(), 16);
    ASSERT_NE(resources->GetTexture(L"d"), nullptr);
    // cols="2" cuts the picture into two frames.
    EXPECT_EQ(resources->GetTexture(L"d")->Frames.size(), 2u);
    EXPECT_EQ(resources->GetTexture(L"never"), nullptr) << "only Resources and Fonts are walked";
    // The group is handed to the manager but makes no texture of its own.
    EXPECT_EQ(resources->GetTexture(L"g1"), nullptr);
    const velm::graphics::CFont* font = resources->GetFont(L"f1");
    ASSERT_NE(font, nullptr) << "fonts come after the pictures they use";
    // The font's image attribute names a texture id, and the font holds that very texture.
    EXPECT_EQ(font->Texture, resources->GetTexture(L"atlas"));
    EXPECT_NE(font->FindGlyph(L'A'), nullptr);
    EXPECT_EQ(font->FontColor, velm::graphics::Color(0x10, 0x20, 0x30, 0xFF));
    // A font whose properties file is missing is not created. Its error is logged, and the walk
    // still handed it over and carried on.
    EXPECT_EQ(resources->GetFont(L"lost"), nullptr);
    EXPECT_TRUE(log.Contains(L"Cannot find 'lost' font's properties file 'missing.xml'"));
    // The sound became a sound type of the application's audio manager.
    ASSERT_NE(app.GetAudioManager(), nullptr);
    const auto* type = app.GetAudioManager()->FindSoundType(L"c");
    ASSERT_NE(type, nullptr);
    // The volume attribute is taken over unchanged.
    EXPECT_FLOAT_EQ(type->GetVolume(), 80);
}

// The loader runs on its own thread. A frame step taken while it runs leaves it alone, and a frame
// step taken after it finishes joins it.
TEST_F(LoaderTest, LoaderThreadRunsStatesAndFrameJoinsIt) {
    auto& app = StartWindowed();
    std::atomic<bool> release{false};
    std::atomic<int> seenState{-1};
    // Stands in for the whole walk and blocks until released, so the test can look at the state
    // and run a frame while the loader is busy.
    app.onLoad = [&] {
        seenState = app.GetLoadState();
        while (!release) Sleep(1);
    };
    app.StartLoadingThread();
    ASSERT_TRUE(WaitFor([&] { return seenState.load() == 1; }));
    EXPECT_EQ(app.GetLoadState(), 1);
    // Tick is the frame step, here driven by hand from the test thread.
    app.Tick();
    EXPECT_TRUE(app.IsLoaderRunning()) << "the frame leaves a running loader alone";
    release = true;
    ASSERT_TRUE(WaitFor([&] { return app.GetLoadState() == 3; }));
    // The thread is joined only by a later Tick, so the test keeps ticking until a frame has
    // joined it.
    ASSERT_TRUE(WaitFor([&] {
        app.Tick();
        return !app.IsLoaderRunning();
    }));
}

// In full screen, losing the activation pauses the walk (state 2) between elements, while the time
// manager keeps running. Getting the activation back resumes the walk, and it loads the rest.
TEST_F(LoaderTest, FullScreenDeactivationPausesLoadingUntilReactivated) {
    WriteFile(m_dir.File(L"game.xml"),
              "<?xml version=\"1.0\"?>\n<settings company=\"VelmFrameTests\" product=\"Frame\"/>\n"
              "<Resources><image id=\"a\"/><image id=\"b\"/></Resources>\n");
    auto& app = Start();
    app.ChangeScreenMode(true, true, 0, 0);
    ASSERT_TRUE(app.GetRenderer()->IsFullscreen());
    HWND hwnd = m_host->GetWindow();
    // Activates first, so that the later deactivation is a real change.
    SendMessageW(hwnd, WM_ACTIVATEAPP, TRUE, 0);

    std::atomic<int> loaded{0};
    std::atomic<bool> release{false};
    // Holds the walk inside the first element, so the deactivation arrives in the middle of the
    // walk.
    app.onResource = [&](const CTestApplication::CSettingsGroupT&) {
        ++loaded;
        while (!release) Sleep(1);
    };
    app.StartLoadingThread();
    ASSERT_TRUE(WaitFor([&] { return loaded.load() == 1; }));

    SendMessageW(hwnd, WM_ACTIVATEAPP, FALSE, 0);
    EXPECT_EQ(app.GetLoadState(), 2);
    EXPECT_FALSE(app.GetTimeManager().GetRoot()->IsPaused()) << "time runs on while loading";
    release = true;
    // Gives the loader time it could use to reach the second element, had the pause not held it
    // back.
    Sleep(200);
    EXPECT_EQ(loaded.load(), 1) << "the walk waits while paused";
    EXPECT_EQ(app.GetLoadState(), 2);

    // Coming back may also restore a full-screen window minimised on the way out.
    SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, 0);
    // Reactivation must leave state 2 at once, before the walk has finished.
    SendMessageW(hwnd, WM_ACTIVATEAPP, TRUE, 0);
    EXPECT_NE(app.GetLoadState(), 2);
    ASSERT_TRUE(WaitFor([&] { return app.GetLoadState() == 3; }));
    // The second element is handed over only after the reactivation.
    EXPECT_EQ(loaded.load(), 2);
    EXPECT_NE(app.GetResourceManager()->GetTexture(L"a"), nullptr);
    EXPECT_NE(app.GetResourceManager()->GetTexture(L"b"), nullptr);
}

// In a window, losing the activation neither pauses loading nor stops time.
TEST_F(LoaderTest, WindowedDeactivationDoesNotPauseLoading) {
    auto& app = StartWindowed();
    SendMessageW(m_host->GetWindow(), WM_ACTIVATEAPP, TRUE, 0);
    // Made public by the fixture, this forces state 1 with no loader thread behind it.
    app.SetLoadState(1);
    SendMessageW(m_host->GetWindow(), WM_ACTIVATEAPP, FALSE, 0);
    EXPECT_EQ(app.GetLoadState(), 1);
    EXPECT_FALSE(app.GetTimeManager().GetRoot()->IsPaused());
    SendMessageW(m_host->GetWindow(), WM_ACTIVATEAPP, TRUE, 0);
    EXPECT_FALSE(app.GetTimeManager().GetRoot()->IsPaused());
    app.SetLoadState(0);
}

// Deinit must join a loader that is paused in state 2 without waiting long, and it moves the state
// to 4.
TEST_F(LoaderTest, ShutdownWhilePausedEndsLoaderPromptly) {
    WriteFile(m_dir.File(L"game.xml"),
              "<?xml version=\"1.0\"?>\n<settings company=\"VelmFrameTests\" product=\"Frame\"/>\n"
              "<Resources><image id=\"a\"/><image id=\"b\"/></Resources>\n");
    auto& app = Start(); // no window: Deinit's time is the loader's stop
    std::atomic<int> loaded{0};
    app.onResource = [&](const CTestApplication::CSettingsGroupT&) {
        ++loaded;
        app.SetLoadState(2); // as if the full-screen game lost the activation
    };
    app.StartLoadingThread();
    ASSERT_TRUE(WaitFor([&] { return loaded.load() == 1; }));
    // Lets the paused walk get past at least one of its 50 ms checks before shutdown starts.
    Sleep(60);
    DWORD start = GetTickCount();
    app.Deinit();
    // The paused walk checks every 50 ms; the bound is loose so a loaded machine passes.
    EXPECT_LT(GetTickCount() - start, 5000u) << "no hang waiting for the loader";
    EXPECT_FALSE(app.IsLoaderRunning()) << "shutdown joins the loader";
    EXPECT_EQ(loaded.load(), 1) << "the walk stopped at state 4";
    EXPECT_NE(app.GetResourceManager()->GetTexture(L"a"), nullptr);
    // The walk ended before the second element, so b was never loaded.
    EXPECT_EQ(app.GetResourceManager()->GetTexture(L"b"), nullptr);
    EXPECT_EQ(app.GetLoadState(), 4) << "4 is final";
}

// Closing the window in the middle of a load must not delete the managers while the loader still
// uses them. Deinit has to wait for the loader to end.
TEST_F(LoaderTest, ClosingWindowDuringLoadingIsSafe) {
    auto& app = StartWindowed();
    std::atomic<bool> loaderSawShutdown{false};
    std::atomic<bool> managersAlive{true};
    std::atomic<bool> started{false};
    // The load keeps checking the managers until the state becomes 4. It then keeps working for
    // 100 ms longer, and checks that the managers still exist and that shutdown is in progress.
    app.onLoad = [&] {
        started = true;
        // A long load that keeps using the managers until it is told to stop.
        while (app.GetLoadState() != 4) {
            if (!app.GetResourceManager() || !app.GetRenderer()) managersAlive = false;
            Sleep(1);
        }
        Sleep(100); // still busy for a while after the stop request
        if (!app.GetResourceManager() || !app.GetRenderer() || app.IsShutDown() == false) managersAlive = false;
        loaderSawShutdown = true;
    };
    // Starts the loader in frame 1. In frame 3 it waits until the load has begun, then posts
    // WM_CLOSE, which is handled by Run's own message loop. The 500-frame limit only stops a run
    // that nothing else ends.
    app.onUpdate = [&](int n) {
        if (n == 1) app.StartLoadingThread();
        if (n == 3) {
            WaitFor([&] { return started.load(); });
            PostMessageW(m_host->GetWindow(), WM_CLOSE, 0, 0);
        }
        if (n > 500) m_host->RequestQuit();
    };
    app.Run();
    // The close ended Run long before the limit.
    EXPECT_LT(app.updates, 500);
    // Joins the loader, which is still in its extra 100 ms.
    app.Deinit();
    EXPECT_TRUE(loaderSawShutdown) << "Deinit returned only after the loader ended";
    EXPECT_TRUE(managersAlive);
    EXPECT_FALSE(app.IsLoaderRunning());
    m_app.reset(); // deletes the managers; no thread left to touch them
}

// Once Deinit has moved the state to 4, a later Load neither walks nor changes the state.
TEST_F(LoaderTest, LoadStartedAfterShutdownKeepsStateFour) {
    auto& app = StartWindowed();
    bool ran = false;
    app.onLoad = [&] { ran = true; };
    app.Deinit();
    app.Load();
    EXPECT_FALSE(ran);
    EXPECT_EQ(app.GetLoadState(), 4);
}
