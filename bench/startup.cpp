// The game from its data folder: seconds from process start to the first frame
// and to the main menu's first frame, the CPU an idle menu uses (all threads,
// the mouse still over it), the median frame of the cursor trail moving across
// the menu with click bursts, and the CPU of one frame with the trail and 20
// click bursts; all with the options a new player has (the game cursor on).
//   bench_startup.exe [data folder]   (default: the checkout's data/)
#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/window_host.h"
#include "game/game_settings.h"
#include "game/kesta_application.h"
#include "game/load_window.h"
#include "game/repository.h"
#include "graphics/render_batch.h"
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
// Wall time of the last turn's frame step and paint, without the wait for the tick.
double g_turnWall = 0;

double WallMs() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return (double)t.QuadPart * 1000.0 / (double)frequency.QuadPart;
}

double ProcessCpuMs() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    return FileTimeMs(kernel) + FileTimeMs(user);
}

// The host's load average (Wine shows the host's /proc as Z:), so that figures can be
// judged against how busy the machine was.
std::string HostLoad() {
    FILE* f = std::fopen("Z:\\proc\\loadavg", "r");
    if (!f) return "unknown";
    char line[128] = "";
    if (!std::fgets(line, sizeof line, f)) line[0] = 0;
    std::fclose(f);
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// CPU time of every thread of the process, by thread id.
std::map<DWORD, double> ThreadTimes() {
    std::map<DWORD, double> times;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return times;
    THREADENTRY32 entry;
    entry.dwSize = sizeof(entry);
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != GetCurrentProcessId()) continue;
        HANDLE thread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ThreadID);
        if (!thread) continue;
        FILETIME created, exited, kernel, user;
        if (GetThreadTimes(thread, &created, &exited, &kernel, &user))
            times[entry.th32ThreadID] = FileTimeMs(kernel) + FileTimeMs(user);
        CloseHandle(thread);
    }
    CloseHandle(snapshot);
    return times;
}

std::wstring ThreadName(DWORD id) {
    typedef HRESULT(WINAPI * GetDescription)(HANDLE, PWSTR*);
    static GetDescription get =
        (GetDescription)(void*)GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription");
    std::wstring name;
    HANDLE thread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, id);
    PWSTR text = nullptr;
    if (get && thread && SUCCEEDED(get(thread, &text)) && text) {
        name = text;
        LocalFree(text);
    }
    if (thread) CloseHandle(thread);
    return name;
}

// The busiest threads between two snapshots, as shares of one core.
void PrintThreadShares(const std::map<DWORD, double>& before, const std::map<DWORD, double>& after, double wallMs) {
    std::vector<std::pair<double, DWORD>> shares;
    for (const auto& t : after) {
        auto old = before.find(t.first);
        const double used = t.second - (old == before.end() ? 0.0 : old->second);
        if (used > 0) shares.push_back(std::make_pair(used * 100.0 / wallMs, t.first));
    }
    std::sort(shares.rbegin(), shares.rend());
    for (size_t i = 0; i < shares.size() && i < 6; ++i)
        std::printf("    thread %5lu %-24ls %5.1f %%%s\n", (unsigned long)shares[i].second,
                    ThreadName(shares[i].second).c_str(), shares[i].first,
                    shares[i].second == GetCurrentThreadId() ? " (UI thread)" : "");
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
    const double wall = WallMs();
    app.Tick();
    const double mid = ThreadCpuMs();
    g_tickCpu += mid - t;
    app.Paint();
    g_paintCpu += ThreadCpuMs() - mid;
    g_turnWall = WallMs() - wall - app.GetLastTickWaitMs();
    return !app.IsShutDown();
}

} // namespace

int main() {
    const double processStart = ProcessStartMs();
    const double mainStart = NowMs() - processStart;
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
    // A player exists, so that the menu opens without asking for a name.
    if (kesta::CRepository* repository = app->GetRepository()) {
        kesta::CProfileManager& profiles = repository->ProfileManager;
        if (!profiles.GetCurrentProfile()) profiles.SetCurrentProfile(profiles.AddProfile(L"Bench"));
    }
    const double initDone = NowMs() - processStart;
    kesta::CLoadWindowPtrT loading = kesta::OpenLoadWindow();

    Step(*app, host);
    const double firstFrame = NowMs() - processStart;
    while (Step(*app, host) && (app->GetMainWindow() == loading || !app->IsLoadingFinished())) {
    }
    Step(*app, host);
    const double menuFrame = NowMs() - processStart;
    loading.reset();

    // Idle: the menu open, the mouse still over it, with the options a new player
    // has (the game cursor and its trail); the trail's last sparks die first.
    const bool gameCursor = velm::gui::CCursor::Instance()->IsCustomCursorsEnabled();
    HWND window = host.GetWindow();
    app->WindowProc(window, WM_MOUSEMOVE, 0, MAKELPARAM(512, 420));
    for (double until = NowMs() + 1500; NowMs() < until;) Step(*app, host);
    double cpu0 = ProcessCpuMs(), wall0 = NowMs();
    g_tickCpu = g_paintCpu = 0;
    const std::map<DWORD, double> idleThreads0 = ThreadTimes();
    while (NowMs() - wall0 < 5000) Step(*app, host);
    const double idleWall = NowMs() - wall0;
    const std::map<DWORD, double> idleThreads1 = ThreadTimes();
    const double idle = (ProcessCpuMs() - cpu0) * 100.0 / idleWall;
    const double idleTick = g_tickCpu * 100.0 / idleWall, idlePaint = g_paintCpu * 100.0 / idleWall;

    // The trail moving across the menu's buttons, then along the bare band under
    // them with a click burst every fourth frame: the median frame, its wait for
    // the tick left out.
    app->EnableCustomCursors(true);
    std::vector<double> trailWalls;
    for (int i = 0; i < 100; ++i) {
        const bool band = i >= 50;
        const LPARAM at = band ? MAKELPARAM(80 + (i - 50) * 17, 700 + (i % 5) * 4) : MAKELPARAM(120 + i * 15, 150 + i * 9);
        app->WindowProc(window, WM_MOUSEMOVE, 0, at);
        if (band && i % 4 == 0) {
            app->WindowProc(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
            app->WindowProc(window, WM_LBUTTONUP, 0, at);
        }
        Step(*app, host);
        if (i >= 5) trailWalls.push_back(g_turnWall);
    }
    std::sort(trailWalls.begin(), trailWalls.end());
    const double trailMedian = trailWalls[trailWalls.size() / 2];

    // The game cursor with its trail alone, moving.
    const int trailFrames = 25;
    cpu0 = ProcessCpuMs();
    g_tickCpu = g_paintCpu = 0;
    for (int i = 0; i < trailFrames; ++i) {
        app->WindowProc(window, WM_MOUSEMOVE, 0, MAKELPARAM(200 + i * 8, 300 + i * 4));
        Step(*app, host);
    }
    const double trailCpu = (ProcessCpuMs() - cpu0) / trailFrames, trailPaint = g_paintCpu / trailFrames;

    // The game cursor with its trail and 20 click bursts, on the bare band under the
    // menu's buttons: a click on a button would open another window.
    for (int i = 0; i < 20; ++i) {
        const LPARAM at = MAKELPARAM(60 + (i * 47) % 900, 690 + (i * 7) % 40);
        app->WindowProc(window, WM_MOUSEMOVE, 0, at);
        app->WindowProc(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
        app->WindowProc(window, WM_LBUTTONUP, 0, at);
    }
    const int frames = 25;
    cpu0 = ProcessCpuMs();
    wall0 = NowMs();
    g_tickCpu = g_paintCpu = 0;
    const std::map<DWORD, double> busyThreads0 = ThreadTimes();
    for (int i = 0; i < frames; ++i) Step(*app, host);
    const double busyCpu = (ProcessCpuMs() - cpu0) / frames;
    const double busyWall = (NowMs() - wall0) / frames;
    const double busyTick = g_tickCpu / frames, busyPaint = g_paintCpu / frames;
    const std::map<DWORD, double> busyThreads1 = ThreadTimes();

    std::printf("host load average:            %s\n", HostLoad().c_str());
    std::printf("start to main():              %.2f s (the process and its libraries)\n", mainStart / 1000.0);
    std::printf("start to end of Init:         %.2f s\n", initDone / 1000.0);
    std::printf("start to first frame:         %.2f s\n", firstFrame / 1000.0);
    std::printf("start to main menu frame:     %.2f s (splash and shortest loading time included)\n",
                menuFrame / 1000.0);
    std::printf("idle main menu CPU:           %.1f %% of one core (frame step %.1f %%, paint %.1f %%)\n", idle,
                idleTick, idlePaint);
    PrintThreadShares(idleThreads0, idleThreads1, idleWall);
    std::printf("    game cursor %s (a new player's options), %u frames drawn in part, %u whole\n",
                gameCursor ? "on" : "off", app->GetRenderer() ? app->GetRenderer()->GetPartialFrameCount() : 0,
                app->GetRenderer() ? app->GetRenderer()->GetFullFrameCount() : 0);
    std::printf("idle main menu: %.1f %% of one core (all threads)\n", idle);
    std::printf("trail over menu: median %.1f ms\n", trailMedian);
    std::printf("moving trail, per frame:      %.2f ms CPU (paint %.2f ms)\n", trailCpu, trailPaint);
    std::printf("trail + 20 bursts, per frame: %.2f ms CPU, %.2f ms wall (tick %u ms; frame step %.2f ms, "
                "paint %.2f ms)\n",
                busyCpu, busyWall, kesta::kFrameTickMs, busyTick, busyPaint);
    PrintThreadShares(busyThreads0, busyThreads1, busyWall * frames);
    std::printf("    a frame: %u draw calls, %u triangles\n", velm::graphics::CRenderBatch::s_DrawCalls,
                velm::graphics::CRenderBatch::s_Triangles);
    if (const velm::graphics::CRenderer* renderer = app->GetRenderer())
        std::printf("    %u frames drawn in part (%u over the kept picture of the screen), %u whole\n",
                    renderer->GetPartialFrameCount(), renderer->GetKeptSceneFrameCount(),
                    renderer->GetFullFrameCount());
    std::fflush(stdout);  // the figures survive a fault while shutting down
    app->Deinit();
    app.reset();
    return 0;
}
