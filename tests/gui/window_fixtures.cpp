/*
 * Routes the messages of one shared, visible top-level window to a window manager and runs modal
 * loops over it. SharedWindow registers the class and creates the window the first time, then
 * hands back the same window while it still exists. Each StackHost takes that window, becomes the
 * receiver through the file-level pointer, and installs itself as the toolkit's host and its
 * manager as the window manager. Proc forwards a message only while a host is current and only for
 * that host's window. RunModal counts nesting in loopDepth and ends on EndModal or after ten
 * seconds.
 */
#include "window_fixtures.h"

namespace guitest {

namespace {
const wchar_t* const kClassName = L"VelmWindowStackTest";
StackHost* s_current = nullptr;
} // namespace

LRESULT CALLBACK StackHost::Proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    // The manager's return value is dropped, so every message also gets default handling.
    if (s_current && hwnd == s_current->m_window) s_current->m_manager.WindowProc(hwnd, message, wparam, lparam);
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

// One window for the whole run: making and destroying windows costs seconds under Wine.
HWND SharedWindow() {
    static HWND window = nullptr;
    if (window && IsWindow(window)) return window;
    WNDCLASSW wc = {};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &StackHost::Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClassName;
    RegisterClassW(&wc);
    RECT r = {0, 0, 1024, 768};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    window = CreateWindowExW(0, kClassName, L"window stack", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                             r.right - r.left, r.bottom - r.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    return window;
}

StackHost::StackHost(CWindowManager& manager) : m_manager(manager) {
    m_window = SharedWindow();
    s_current = this;
    velm::gui::SetWindowHost(this);
    velm::gui::SetWindowManager(&m_manager);
    // Messages left over from an earlier test go nowhere.
    MSG msg;
    // With no receiver set, the drained leftovers reach only default handling and never the new
    // manager.
    s_current = nullptr;
    while (PeekMessageW(&msg, m_window, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    s_current = this;
}

StackHost::~StackHost() {
    velm::gui::SetWindowHost(nullptr);
    velm::gui::SetWindowManager(nullptr);
    s_current = nullptr;
    ReleaseCapture();
}

void StackHost::RunModal() {
    ++loopDepth;
    const DWORD start = GetTickCount();
    while (!m_stop) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        // A handler that called EndModal ends the pass before another Update and frame callback
        // run.
        if (m_stop) break;
        m_manager.Update();
        if (onFrame) onFrame();
        // A broken test must not hang the run.
        if (GetTickCount() - start > 10000) {
            timedOut = true;
            break;
        }
        Sleep(1);
    }
    // Cleared on every exit, including a timeout, so the next loop doesn't end at once.
    m_stop = false;
    --loopDepth;
}

} // namespace guitest
