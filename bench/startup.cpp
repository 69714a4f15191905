// The game from its data folder: seconds from process start to the first frame
// and to the main menu's first frame, the CPU an idle menu uses, and the CPU of
// one frame with the cursor trail and 20 click bursts.
//   bench_startup.exe [data folder]   (default: the checkout's data/)
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <memory>
#include <string>

#include "core/window_host.h"
#include "game/game_settings.h"
#include "game/kesta_application.h"
#include "game/load_window.h"
#include "gui/cursor.h"
#include "platform/error_report.h"

namespace {

double FileTimeMs(const FILETIME& t) {
    ULARGE_INTEGER v;
    v.LowPart = t.dwLowDateTime;
    v.HighPart = t.dwHighDateTime;
    return (double)v.QuadPart / 10000.0;
}

double NowMs() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return FileTimeMs(now);
}

double ProcessStartMs() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    return FileTimeMs(created);
}

double ThreadCpuMs() {
    FILETIME created, exited, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    return FileTimeMs(kernel) + FileTimeMs(user);
}

double g_tickCpu = 0, g_paintCpu = 0;

double ProcessCpuMs() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    return FileTimeMs(kernel) + FileTimeMs(user);
}

std::wstring ExeFolder() {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path = self;
    return path.substr(0, path.find_last_of(L"\\/"));
}

std::wstring Parent(const std::wstring& path) { return path.substr(0, path.find_last_of(L"\\/")); }

// One turn of the message loop: messages, the frame step and the paint step.
bool Step(kesta::CKestaApplication& app, velm::core::CStandaloneApplication& host) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) return false;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (host.IsQuitRequested() || app.IsShutDown()) return false;
    double t = ThreadCpuMs();
    app.Tick();
    const double mid = ThreadCpuMs();
    g_tickCpu += mid - t;
    app.Paint();
    g_paintCpu += ThreadCpuMs() - mid;
    return !app.IsShutDown();
}

} // namespace

int main() {
    const double processStart = ProcessStartMs();
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    const std::wstring build = Parent(ExeFolder());  // build/<kind>/bin -> build/<kind>
    const std::wstring data = argc > 1 ? std::wstring(argv[1]) : Parent(Parent(build)) + L"\\data";
    SetDllDirectoryW(build.c_str());  // bass.dll
    if (!SetCurrentDirectoryW(data.c_str())) {
        std::fwprintf(stderr, L"no data folder %ls\n", data.c_str());
        return 2;
    }
    velm::platform::SetHeadless(true);

    static velm::core::CStandaloneApplication host(false, true);
    std::unique_ptr<kesta::CKestaApplication> app(new kesta::CKestaApplication());
    app->SetSystemIntegration(&host);
    if (!app->Init()) {
        std::fwprintf(stderr, L"the game could not start\n");
        return 1;
    }
    kesta::CLoadWindowPtrT loading = kesta::OpenLoadWindow();

    Step(*app, host);
    const double firstFrame = NowMs() - processStart;
    while (Step(*app, host) && (app->GetMainWindow() == loading || !app->IsLoadingFinished())) {
    }
    Step(*app, host);
    const double menuFrame = NowMs() - processStart;
    loading.reset();

    // Idle: the menu open, nothing moving, the system cursor.
    app->EnableCustomCursors(false);
    for (int i = 0; i < 50; ++i) Step(*app, host);
    double cpu0 = ProcessCpuMs(), wall0 = NowMs();
    g_tickCpu = g_paintCpu = 0;
    while (NowMs() - wall0 < 5000) Step(*app, host);
    const double idleWall = NowMs() - wall0;
    const double idle = (ProcessCpuMs() - cpu0) * 100.0 / idleWall;
    const double idleTick = g_tickCpu * 100.0 / idleWall, idlePaint = g_paintCpu * 100.0 / idleWall;

    // The game cursor with its trail and 20 click bursts.
    app->EnableCustomCursors(true);
    HWND window = host.GetWindow();
    for (int i = 0; i < 20; ++i) {
        const LPARAM at = MAKELPARAM(100 + (i * 37) % 800, 100 + (i * 53) % 500);
        app->WindowProc(window, WM_MOUSEMOVE, 0, at);
        app->WindowProc(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
        app->WindowProc(window, WM_LBUTTONUP, 0, at);
    }
    const int frames = 25;
    cpu0 = ProcessCpuMs();
    wall0 = NowMs();
    for (int i = 0; i < frames; ++i) Step(*app, host);
    const double busyCpu = (ProcessCpuMs() - cpu0) / frames;
    const double busyWall = (NowMs() - wall0) / frames;

    std::printf("start to first frame:         %.2f s\n", firstFrame / 1000.0);
    std::printf("start to main menu frame:     %.2f s (splash and shortest loading time included)\n",
                menuFrame / 1000.0);
    std::printf("idle main menu CPU:           %.1f %% of one core (frame step %.1f %%, paint %.1f %%)\n", idle,
                idleTick, idlePaint);
    std::printf("trail + 20 bursts, per frame: %.2f ms CPU, %.2f ms wall (tick %u ms)\n", busyCpu, busyWall,
                kesta::kFrameTickMs);
    app->Deinit();
    app.reset();
    return 0;
}
