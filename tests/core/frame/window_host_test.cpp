/*
 * Tests the standalone window host behind the frame application. It covers registering and
 * removing the window class, the style and placement chosen for windowed and full-screen modes,
 * and restyling the same window when the mode changes. It also covers how EndModal, RequestQuit,
 * Shutdown and close messages end nested loops, how each kind of window handles resizing, and the
 * fixture's RunDeadline. onUpdate runs inside the frame step of whatever loop is active, so the
 * tests start and end loops from within a frame and count frames through its argument.
 */
#include "frame_fixture.h"

#include <gtest/gtest-spi.h>

using namespace frametest;
using velm::core::CStandaloneApplication;

namespace {

// Works out the expected placement. AdjustWindowRect grows the client size to the outer size for
// the style, and the window is centred on the size of the work area only, without adding its left
// or top.
RECT ExpectedWindowRect(DWORD style, unsigned width, unsigned height) {
    RECT outer = {0, 0, (LONG)width, (LONG)height};
    AdjustWindowRect(&outer, style, FALSE);
    // Outer width and height, which include the caption and borders.
    int ow = outer.right - outer.left, oh = outer.bottom - outer.top;
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    int x = (work.right - work.left) / 2 - ow / 2;
    int y = (work.bottom - work.top) / 2 - oh / 2;
    return RECT{x, y, x + ow, y + oh};
}

// Dispatches every queued message for the given time, so that resize messages reach the window
// procedure. The signed cast keeps the end test right across a wrap of the tick counter.
void PumpFor(DWORD ms) {
    DWORD end = GetTickCount() + ms;
    do {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(5);
    } while ((LONG)(end - GetTickCount()) > 0);
}

} // namespace

using WindowHostTest = FrameTest;

// Init registers the class but makes no window, and Deinit removes the class again.
TEST_F(WindowHostTest, InitRegistersClassAndCloseUnregistersIt) {
    auto& app = Start();
    WNDCLASSW wc;
    HINSTANCE instance = GetModuleHandleW(nullptr);
    ASSERT_TRUE(GetClassInfoW(instance, L"VELMMainWindow", &wc));
    // The class asks only for double clicks, with no background brush and no class cursor.
    EXPECT_EQ(wc.style, (UINT)CS_DBLCLKS);
    EXPECT_EQ(wc.hbrBackground, nullptr);
    EXPECT_EQ(wc.hCursor, nullptr);
    EXPECT_EQ(m_host->GetInstance(), instance);
    EXPECT_EQ(m_host->GetWindow(), nullptr) << "Init makes no window";

    app.Deinit();
    EXPECT_FALSE(GetClassInfoW(instance, L"VELMMainWindow", &wc));
}

TEST_F(WindowHostTest, WindowedModeIsCentredOnWorkAreaWithFixedFrame) {
    auto& app = StartWindowed();
    HWND hwnd = m_host->GetWindow();
    ASSERT_TRUE(IsWindow(hwnd));

    wchar_t cls[64];
    GetClassNameW(hwnd, cls, 64);
    EXPECT_STREQ(cls, L"VELMMainWindow");
    wchar_t title[128];
    GetWindowTextW(hwnd, title, 128);
    EXPECT_EQ(std::wstring(title), app.GetTitle());

    // A windowed window has a caption, a system menu and a minimise box, but it cannot be resized
    // or maximised and is not topmost.
    DWORD style = (DWORD)GetWindowLongW(hwnd, GWL_STYLE);
    const DWORD wanted = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    EXPECT_EQ(style & wanted, wanted);
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MAXIMIZEBOX), 0u);
    EXPECT_EQ((DWORD)GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST, 0u);

    RECT expected = ExpectedWindowRect(WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 1024, 768);
    RECT actual;
    GetWindowRect(hwnd, &actual);
    EXPECT_EQ(actual.left, expected.left);
    EXPECT_EQ(actual.top, expected.top);
    EXPECT_EQ(actual.right - actual.left, expected.right - expected.left);
    EXPECT_EQ(actual.bottom - actual.top, expected.bottom - expected.top);
    RECT client;
    GetClientRect(hwnd, &client);
    // The client area is exactly the requested size, because the outer rectangle was grown to fit
    // around it.
    EXPECT_EQ(client.right, 1024);
    EXPECT_EQ(client.bottom, 768);
}

TEST_F(WindowHostTest, PlacementIgnoresWorkAreaOrigin) {
    // On the 1280 by 1024 display: x = 640 - outer width / 2, y = 512 - outer height / 2
    // (the work area's own left and top are not added).
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    DWORD style, ex;
    RECT placement;
    // Takes the full-screen flag, the resizable flag and the size, and fills in the style, the
    // extended style and the rectangle.
    CStandaloneApplication::ComputePlacement(false, false, 1024, 768, style, ex, placement);
    RECT outer = {0, 0, 1024, 768};
    AdjustWindowRect(&outer, style, FALSE);
    int ow = outer.right - outer.left, oh = outer.bottom - outer.top;
    EXPECT_EQ(placement.left, (work.right - work.left) / 2 - ow / 2);
    EXPECT_EQ(placement.top, (work.bottom - work.top) / 2 - oh / 2);
    EXPECT_EQ(placement.right - placement.left, ow);
    EXPECT_EQ(placement.bottom - placement.top, oh);
    // The exact figures are checked only when the work area has that size.
    if (work.right - work.left == 1280 && work.bottom - work.top == 1024) {
        EXPECT_EQ(placement.left, 640 - ow / 2);
        EXPECT_EQ(placement.top, 512 - oh / 2);
    }

    // Full screen is a bare visible popup, topmost, at the origin and exactly the mode's size.
    CStandaloneApplication::ComputePlacement(true, false, 800, 600, style, ex, placement);
    EXPECT_EQ(style, (DWORD)(WS_POPUP | WS_VISIBLE));
    EXPECT_EQ(ex, (DWORD)WS_EX_TOPMOST);
    EXPECT_EQ(placement.left, 0);
    EXPECT_EQ(placement.top, 0);
    EXPECT_EQ(placement.right, 800);
    EXPECT_EQ(placement.bottom, 600);

    // A resizable window adds the thick frame and the maximise box.
    CStandaloneApplication::ComputePlacement(false, true, 640, 480, style, ex, placement);
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MAXIMIZEBOX), (DWORD)(WS_THICKFRAME | WS_MAXIMIZEBOX));
}

TEST_F(WindowHostTest, LaterModeChangesRestyleTheSameWindow) {
    auto& app = StartWindowed();
    HWND hwnd = m_host->GetWindow();
    RECT before;
    GetWindowRect(hwnd, &before);

    // Switching to full screen keeps the same HWND, drops the caption and the system menu, and
    // leaves the window's left edge where it was.
    ASSERT_TRUE(m_host->SetVideoMode(true, true, 1280, 1024));
    EXPECT_EQ(m_host->GetWindow(), hwnd);
    DWORD style = (DWORD)GetWindowLongW(hwnd, GWL_STYLE);
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU), 0u);
    EXPECT_NE(style & WS_POPUP, 0u);
    RECT client;
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right, 1280);
    EXPECT_EQ(client.bottom, 1024);
    RECT after;
    GetWindowRect(hwnd, &after);
    EXPECT_EQ(after.left, before.left) << "a restyle keeps the window's place";

    // Going back to windowed restores the caption, drops topmost and sizes the client area to the
    // new mode.
    ASSERT_TRUE(m_host->SetVideoMode(false, true, 800, 600));
    style = (DWORD)GetWindowLongW(hwnd, GWL_STYLE);
    EXPECT_NE(style & WS_CAPTION, 0u);
    EXPECT_EQ((DWORD)GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST, 0u);
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right, 800);
    EXPECT_EQ(client.bottom, 600);
    (void)app;
}

// An EndModal issued before any modal loop is kept. The next RunModal therefore returns before any
// frame and clears the request.
TEST_F(WindowHostTest, EndModalBeforeRunModalEndsNextLoopAtOnce) {
    auto& app = StartWindowed();
    m_host->EndModal();
    m_host->RunModal();
    EXPECT_EQ(app.updates, 0) << "the loop returned before any frame step";
    // Stop was cleared: the next modal loop runs until ended again.
    app.onUpdate = [&](int n) {
        if (n == 3) m_host->EndModal();
    };
    m_host->RunModal();
    // The first loop ran no frames, so all three frames came from the second loop.
    EXPECT_EQ(app.updates, 3);
}

// A RunModal started inside frame 2 runs frames 3 and 4. EndModal in frame 4 returns control into
// frame 2's step, the main loop goes on with frame 5, and Shutdown in frame 6 ends it and also
// requests quit.
TEST_F(WindowHostTest, NestedModalLoopsEndInnermostFirst) {
    auto& app = StartWindowed();
    std::vector<std::wstring> trace;
    int depth = 0;
    app.onUpdate = [&](int n) {
        trace.push_back(L"frame" + std::to_wstring(n) + L"@" + std::to_wstring(depth));
        if (n == 2) {
            ++depth;
            m_host->RunModal(); // runs frames 3.. until EndModal
            --depth;
            trace.push_back(L"modal returned");
        } else if (n == 4) {
            m_host->EndModal();
        } else if (n == 6) {
            m_app->Shutdown();
        }
    };
    app.Run();
    std::vector<std::wstring> expected = {L"frame1@0", L"frame2@0", L"frame3@1", L"frame4@1",
                                          L"modal returned", L"frame5@0", L"frame6@0"};
    EXPECT_EQ(trace, expected);
    EXPECT_TRUE(app.IsShutDown());
    EXPECT_TRUE(m_host->IsQuitRequested());
}

// A quit requested inside a modal loop ends that loop and the main loop around it, with no frame
// after the request.
TEST_F(WindowHostTest, QuitDuringModalEndsEveryLoopWithoutAnotherFrame) {
    auto& app = StartWindowed();
    int framesAfterQuit = 0;
    bool quit = false;
    app.onUpdate = [&](int n) {
        if (quit) ++framesAfterQuit;
        if (n == 1) {
            // When this returns, control is back in frame 1's step of the main loop, and that loop
            // must not start frame 4.
            m_host->RunModal();
            // Back in the main loop's frame step: no frame may follow.
        } else if (n == 3) {
            m_host->RequestQuit();
            quit = true;
        }
    };
    app.Run();
    EXPECT_EQ(app.updates, 3);
    EXPECT_EQ(framesAfterQuit, 0);
    EXPECT_FALSE(app.IsShutDown()) << "RequestQuit alone does not shut down";
}

// A close command from the system menu, posted in frame 2, is handled before frame 3 can start.
// Quit is requested, but the window itself lasts until Deinit destroys it.
TEST_F(WindowHostTest, CloseMessageEndsTheMainLoop) {
    auto& app = StartWindowed();
    app.onUpdate = [&](int n) {
        if (n == 2) PostMessageW(m_host->GetWindow(), WM_SYSCOMMAND, SC_CLOSE, 0);
        if (n > 200) m_host->RequestQuit(); // safety net
    };
    app.Run();
    EXPECT_EQ(app.updates, 2) << "the close button ended the loop before the next frame";
    EXPECT_TRUE(m_host->IsQuitRequested());
    EXPECT_TRUE(IsWindow(m_host->GetWindow())) << "the window lives until Deinit";
    app.Deinit();
    EXPECT_EQ(m_host->GetWindow(), nullptr);
}

// The window was made fixed, so a WM_SIZE leaves the renderer at the mode's size.
TEST_F(WindowHostTest, ResizeOfFixedWindowGoesToDefaultProcedure) {
    auto& app = StartWindowed();
    // Not resizable: the renderer is not re-initialised on WM_SIZE.
    SendMessageW(m_host->GetWindow(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(500, 400));
    EXPECT_EQ(app.GetRenderer()->GetWidth(), 1024u);
    EXPECT_EQ(app.GetRenderer()->GetHeight(), 768u);
}

TEST_F(WindowHostTest, ResizableWindowReinitialisesRendererToClientSize) {
    // Resizable, and resizes are not ignored.
    auto& app = Start(true, false);
    app.ChangeScreenMode(false, true, 1024, 768);
    HWND hwnd = m_host->GetWindow();
    ASSERT_NE(hwnd, nullptr);
    // Sets the outer size. The client area comes out smaller by the frame, and the renderer must
    // follow that client size once PumpFor has delivered the messages.
    SetWindowPos(hwnd, nullptr, 0, 0, 700, 500, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    PumpFor(50);
    RECT client;
    GetClientRect(hwnd, &client);
    EXPECT_EQ(app.GetRenderer()->GetWidth(), (unsigned)client.right);
    EXPECT_EQ(app.GetRenderer()->GetHeight(), (unsigned)client.bottom);
    // The source resolution follows the new client width too.
    EXPECT_EQ(app.GetRenderer()->GetSourceResolution().X, client.right);
}

// A deactivated application runs no frames, so frame 3 never asks to quit. The 200 ms deadline
// fires during Run's message pump, records one non-fatal failure and asks the host to quit.
TEST_F(WindowHostTest, RunThatNoFrameEndsFailsAtItsDeadline) {
    auto& app = StartWindowed();
    app.onUpdate = [&](int n) {
        if (n == 3) m_host->RequestQuit();
    };
    // Inactive, the application runs no frames: only the deadline ends the run.
    SendMessageW(m_host->GetWindow(), WM_ACTIVATEAPP, FALSE, 0);
    testing::TestPartResultArray failures;
    {
        // Stacks over the fixture's 60 s deadline. Expired finds its deadline by timer id, so only
        // this inner one ends the run. Leaving the block kills its timer and restores the outer
        // one as current.
        RunDeadline deadline(m_host.get(), 200);
        // Catches the deadline's expected failure, so it can be checked here instead of failing
        // this test.
        testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        app.Run();
    }
    EXPECT_EQ(app.updates, 0);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.GetTestPartResult(0).nonfatally_failed());
    EXPECT_NE(std::string(failures.GetTestPartResult(0).message()).find("no frame ended the run"), std::string::npos);
}
