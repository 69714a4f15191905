/*
 * Provides what the benchmarks need outside the engine. Host hands the renderer the window that
 * MakeWindow opens, NowMs reads the performance counter in milliseconds, and Median picks the
 * middle of a set of timings.
 */
#pragma once
// Shared by the benchmarks: a shown window with a 1024x768 client area for the
// renderer, a millisecond clock and the median of timings.
#include <windows.h>

#include <algorithm>
#include <vector>

#include "graphics/renderer.h"

namespace bench {

// Surface loss and restore calls are ignored, and the host never reports a shutdown.
struct Host : velm::graphics::CRendererHost {
    HWND window = nullptr;
    HWND GetRenderWindow() override { return window; }
    void InvalidateSurfaces() override {}
    void RestoreLostSurfaces() override {}
    bool IsShutDown() override { return false; }
};

inline LRESULT CALLBACK WindowProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

inline HWND MakeWindow(const wchar_t* title) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VelmBenchWindow";
    RegisterClassW(&wc);
    RECT rc = {0, 0, 1024, 768};
    // The outer rectangle is grown by the frame and caption so that the client area stays
    // 1024x768.
    AdjustWindowRect(&rc, WS_OVERLAPPEDWINDOW, FALSE);
    return CreateWindowW(L"VelmBenchWindow", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, rc.right - rc.left,
                         rc.bottom - rc.top, nullptr, nullptr, wc.hInstance, nullptr);
}

inline double NowMs() {
    // The counter frequency is read once, on the first call.
    static LARGE_INTEGER freq = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return (double)t.QuadPart * 1000.0 / (double)freq.QuadPart;
}

inline double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    // With an even count this takes the upper of the two middle values: for 4 sorted values it
    // returns index 2.
    return v[v.size() / 2];
}

} // namespace bench
