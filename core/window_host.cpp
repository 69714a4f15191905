/*
 * Runs the main window of a standalone application. Init registers one window class whose
 * procedure forwards every message to the client held in a process-wide pointer, and SetVideoMode
 * either creates the window or restyles it for full screen or windowed mode. Run and RunModal
 * share a loop that drains messages and then calls the client's Tick and Paint. A client must be
 * set through SetClient to receive messages, and Close destroys the window before unregistering
 * the class. Resizes reach the client through DefaultWindowProc, guarded against the WM_SIZE its
 * own handling sends.
 */
#include "core/window_host.h"

namespace velm { namespace core {

const wchar_t* const CStandaloneApplication::WindowClassName = L"VELMMainWindow";

namespace {

// One window class per process, so one client receives its messages.
CWindowHostClient* g_client = nullptr;

LRESULT CALLBACK MainWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    // With no client set, messages go to the default procedure.
    if (g_client) return g_client->WindowProc(hwnd, message, wparam, lparam);
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

// Set while a resize re-initialises the renderer: that work sends WM_SIZE itself.
bool g_inResize = false;

// SetWindowLongW returns 0 both for failure and for a previous value of 0.
bool SetWindowLongChecked(HWND hwnd, int index, LONG value) {
    // Cleared first so that an older error code is not read as failure when the previous value was
    // 0.
    SetLastError(0);
    if (SetWindowLongW(hwnd, index, value) == 0 && GetLastError() != 0) return false;
    return true;
}

} // namespace

CStandaloneApplication::CStandaloneApplication(bool resizable, bool ignoreResize)
    : m_instance(GetModuleHandleW(nullptr)), m_resizable(resizable), m_ignoreResize(ignoreResize) {}

CStandaloneApplication::~CStandaloneApplication() { SetClient(nullptr); }

void CStandaloneApplication::SetClient(CWindowHostClient* client) {
    // The global is replaced only while it points at this application's client, so a client set by
    // another instance is left alone; the destructor uses this to withdraw its own.
    if (g_client == m_client) g_client = client;
    m_client = client;
}

bool CStandaloneApplication::Init() {
    WNDCLASSW wc = {};
    // CS_DBLCLKS makes the window receive double-click messages.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = MainWindowProc;
    wc.hInstance = m_instance;
    wc.hIcon = LoadIconW(m_instance, L"IDI_MAIN_ICON");
    wc.lpszClassName = WindowClassName;
    return RegisterClassW(&wc) != 0;
}

void CStandaloneApplication::Run() { MessageLoop(); }

void CStandaloneApplication::RequestQuit() { m_quit = true; }

void CStandaloneApplication::Close() {
    if (m_window) {
        HWND window = m_window;
        DestroyWindow(window);
        m_window = nullptr;
    }
    // Unregistered after the window is destroyed, since a class cannot be unregistered while a
    // window of it exists.
    UnregisterClassW(WindowClassName, m_instance);
}

HWND CStandaloneApplication::GetWindow() { return m_window; }

HINSTANCE CStandaloneApplication::GetInstance() { return m_instance; }

void CStandaloneApplication::RunModal() { MessageLoop(); }

void CStandaloneApplication::EndModal() { m_stop = true; }

void CStandaloneApplication::MessageLoop() {
    // A stop requested before the loop starts ends it at once and is consumed.
    if (m_stop) {
        m_stop = false;
        return;
    }
    // m_quit is never cleared, so once set every loop, nested or later, exits; m_stop ends only
    // the current one. Each pass drains the queue without waiting, then ticks and paints.
    while (!m_stop) {
        if (m_quit) break;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // WM_QUIT is still dispatched, then the inner drain stops.
            if (msg.message == WM_QUIT) m_quit = true;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            if (m_quit) break;
        }
        if (m_quit) break;
        if (m_client) {
            m_client->Tick();
            m_client->Paint();
        }
    }
    m_stop = false;
}

void CStandaloneApplication::ComputePlacement(bool fullscreen, bool resizable, unsigned width, unsigned height,
                                              DWORD& style, DWORD& exStyle, RECT& placement) {
    if (fullscreen) {
        style = WS_POPUP | WS_VISIBLE;
        exStyle = WS_EX_TOPMOST;
        // Full screen covers width by height from the screen origin, with no frame.
        placement = {0, 0, (LONG)width, (LONG)height};
        return;
    }
    style = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    if (resizable) style |= WS_THICKFRAME | WS_MAXIMIZEBOX;
    exStyle = 0;
    RECT outer = {0, 0, (LONG)width, (LONG)height};
    // Grows the client size to the outer window size for this style, so the client area comes out
    // exactly width by height.
    AdjustWindowRect(&outer, style, FALSE);
    int outerWidth = outer.right - outer.left;
    int outerHeight = outer.bottom - outer.top;
    RECT work = {0, 0, 0, 0};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    int workWidth = work.right - work.left;
    int workHeight = work.bottom - work.top;
    // Centred by the work area's size: a 1920×1040 area and an 816×639 window give x = 960 − 408 =
    // 552 and y = 520 − 319 = 201.
    int x = workWidth / 2 - outerWidth / 2;
    int y = workHeight / 2 - outerHeight / 2;
    placement = {x, y, x + outerWidth, y + outerHeight};
}

bool CStandaloneApplication::SetVideoMode(bool fullscreen, bool bpp32, unsigned width, unsigned height) {
    DWORD style = 0, exStyle = 0;
    RECT placement;
    ComputePlacement(fullscreen, m_resizable, width, height, style, exStyle, placement);
    int w = placement.right - placement.left;
    int h = placement.bottom - placement.top;

    if (m_window) {
        // Full screen minimises the window when another program takes the focus:
        // the new size would go to the icon and leave no client area to set the
        // renderer up on. The window is shown again, without taking the focus back.
        if (IsIconic(m_window)) ShowWindow(m_window, SW_SHOWNOACTIVATE);
        if (!SetWindowLongChecked(m_window, GWL_EXSTYLE, (LONG)exStyle)) return false;
        if (!SetWindowLongChecked(m_window, GWL_STYLE, (LONG)style)) return false;
        // The frame is recomputed only when told to; without it the client
        // area keeps the old style's borders.
        return SetWindowPos(m_window, nullptr, 0, 0, w, h,
                            SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED) != FALSE;
    }

    HWND window = CreateWindowExW(exStyle, WindowClassName, L"", style, placement.left, placement.top, w, h,
                                  nullptr, nullptr, m_instance, nullptr);
    if (!window) return false;
    m_window = window;
    if (m_client) SetWindowTextW(window, m_client->GetWindowTitle().c_str());
    ShowWindow(window, SW_SHOW);
    return true;
}

LRESULT CStandaloneApplication::DefaultWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    // g_inResize stops WM_SIZE sent by the client's own resize work from re-entering. When the
    // client reports the resize unhandled, the default procedure still runs.
    if (m_resizable && message == WM_SIZE && !m_ignoreResize && !g_inResize && m_client) {
        g_inResize = true;
        RECT client = {0, 0, 0, 0};
        GetClientRect(hwnd, &client);
        bool handled = m_client->OnClientResize((unsigned)(client.right - client.left),
                                                (unsigned)(client.bottom - client.top));
        g_inResize = false;
        if (handled) return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

}} // namespace velm::core
