/*
 * Starts, watches and drives kesta.exe for the end-to-end tests. GameExePath finds the game beside
 * the test build; GameProcess starts it headless in a data folder, giving it the test's standard
 * handles, and polls the top-level windows for its VELMMainWindow. Screenshot copies that window's
 * client area into 32-bit pixels, which At, Count and SaveBmp read. The mouse and keyboard helpers
 * inject real input through SendInput, so the game window must be on screen, and in front for
 * keys. EndStaleGames ends kesta.exe processes left running by earlier runs.
 */
#include "kesta_process.h"

#include <tlhelp32.h>

#include <cstdio>
#include <cwctype>

#include "support/test_support.h"

namespace kestatest {

// Climbs two folders from the test binary: a test at build\tests\x.exe gives build\kesta.exe.
std::wstring GameExePath() {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path = self;
    path = path.substr(0, path.find_last_of(L"\\/")); // tests
    path = path.substr(0, path.find_last_of(L"\\/")); // build folder
    return path + L"\\kesta.exe";
}

// Returns only the number of games that had to be terminated; a game that exits within waitMs, or
// that cannot be opened, is not counted, and a failed snapshot gives 0.
int EndStaleGames(DWORD waitMs) {
    int ended = 0;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        std::wstring name = entry.szExeFile;
        // Lowercased first, so a differently cased name still matches; the test's own process is
        // always skipped.
        for (auto& c : name) c = (wchar_t)std::towlower(c);
        if (name != L"kesta.exe" || entry.th32ProcessID == GetCurrentProcessId()) continue;
        HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, entry.th32ProcessID);
        if (!process) continue;
        // A game that is closing gets its time; one that hangs on is ended.
        if (WaitForSingleObject(process, waitMs) != WAIT_OBJECT_0) {
            std::fprintf(stderr, "ending a kesta.exe left running (process %lu)\n", entry.th32ProcessID);
            // Exit code 98 tells these apart from the 99 used by the GameProcess destructor.
            TerminateProcess(process, 98);
            WaitForSingleObject(process, 10000);
            ++ended;
        }
        CloseHandle(process);
    }
    CloseHandle(snapshot);
    return ended;
}

namespace {

// Carries the process id to look for in, and the matching window out.
struct FindData {
    DWORD pid;
    HWND window;
};

// Returning FALSE stops EnumWindows at the first window of the game's class owned by that process.
BOOL CALLBACK FindGameWindow(HWND hwnd, LPARAM lparam) {
    auto* data = reinterpret_cast<FindData*>(lparam);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    wchar_t cls[64] = L"";
    GetClassNameW(hwnd, cls, 64);
    if (pid == data->pid && std::wstring(cls) == L"VELMMainWindow") {
        data->window = hwnd;
        return FALSE;
    }
    return TRUE;
}

} // namespace

// When the game is missing, or a private data folder cannot be made, it returns before starting
// anything. With no folder given, one is made and owned by m_ownData, so it lasts as long as this
// object.
GameProcess::GameProcess(const std::wstring& dataFolder) {
    std::wstring exe = GameExePath();
    if (GetFileAttributesW(exe.c_str()) == INVALID_FILE_ATTRIBUTES) return;
    std::wstring data = dataFolder;
    if (data.empty()) {
        m_ownData.reset(new testsupport::PrivateDataFolder("Kesta entry test"));
        if (!m_ownData->Ready()) return;
        data = m_ownData->Path();
    }
    std::wstring command = L"\"" + exe + L"\" --headless";
    // The game writes into the test's output: its own reports and a crash's backtrace land in the log.
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    // Inheriting handles is what lets the standard handles above reach the game; the data folder
    // becomes its current directory.
    if (!CreateProcessW(exe.c_str(), &command[0], nullptr, nullptr, TRUE, 0, nullptr, data.c_str(), &si, &pi))
        return;
    FindData found = {pi.dwProcessId, nullptr};
    // Polls up to 300 times at 50 ms, about 15 seconds, and stops early if the game exits, leaving
    // window null, as a second instance does.
    for (int i = 0; i < 300 && !found.window && Running(); ++i) {
        EnumWindows(FindGameWindow, reinterpret_cast<LPARAM>(&found));
        if (!found.window) Sleep(50);
    }
    window = found.window;
}

// A game still running is terminated with code 99 and given up to 10 seconds to end before both
// handles are closed.
GameProcess::~GameProcess() {
    if (!pi.hProcess) return;
    if (WaitForSingleObject(pi.hProcess, 0) != WAIT_OBJECT_0) {
        TerminateProcess(pi.hProcess, 99);
        WaitForSingleObject(pi.hProcess, 10000);
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

// A zero timeout only asks: false when nothing was started or the game has already ended.
bool GameProcess::Running() const { return pi.hProcess && WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT; }

// Without a window it only waits; true only when the game ended within waitMs.
bool GameProcess::Close(DWORD waitMs) {
    if (!pi.hProcess) return false;
    if (window) PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    return WaitForSingleObject(pi.hProcess, waitMs) == WAIT_OBJECT_0;
}

Screenshot::Screenshot(HWND window) {
    RECT client = {};
    GetClientRect(window, &client);
    m_width = client.right;
    m_height = client.bottom;
    // A zero-sized client area leaves the shot empty, so every At falls outside it.
    if (m_width <= 0 || m_height <= 0) {
        m_width = m_height = 0;
        return;
    }
    HDC source = GetDC(window);
    HDC memory = CreateCompatibleDC(source);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = m_width;
    // A negative height makes the bitmap top-down, so row 0 is the window's top, as At indexes it.
    info.bmiHeader.biHeight = -m_height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, m_width, m_height, source, 0, 0, SRCCOPY);
    const DWORD* p = static_cast<const DWORD*>(bits);
    // Each pixel is a DWORD with blue in the low byte and red in bits 16 to 23.
    m_pixels.assign(p, p + (size_t)m_width * m_height);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, source);
}

Rgb Screenshot::At(int x, int y) const {
    // Outside the shot every channel is -1, which Count uses to skip the point.
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return Rgb{-1, -1, -1};
    DWORD v = m_pixels[(size_t)y * m_width + x];
    return Rgb{(int)((v >> 16) & 0xFF), (int)((v >> 8) & 0xFF), (int)(v & 0xFF)};
}

// Tests every step-th pixel of the rectangle: w and h of 8 with step 4 test four points.
int Screenshot::Count(int x, int y, int w, int h, int step, const std::function<bool(const Rgb&)>& test) const {
    int n = 0;
    for (int j = y; j < y + h; j += step)
        for (int i = x; i < x + w; i += step) {
            const Rgb p = At(i, j);
            if (p.r >= 0 && test(p)) ++n;
        }
    return n;
}

bool Screenshot::SaveBmp(const std::wstring& path) const {
    if (!m_width || !m_height) return false;
    // Rows are padded to a multiple of four bytes: 1023 pixels need 3069 bytes, stored in 3072.
    const int row = (m_width * 3 + 3) & ~3;
    BITMAPFILEHEADER file = {};
    BITMAPINFOHEADER info = {};
    info.biSize = sizeof(info);
    info.biWidth = m_width;
    // A positive height means bottom-up, hence row y written at m_height - 1 - y below.
    info.biHeight = m_height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biSizeImage = (DWORD)(row * m_height);
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(file) + sizeof(info);
    file.bfSize = file.bfOffBits + info.biSizeImage;
    std::vector<unsigned char> bytes(info.biSizeImage, 0);
    for (int y = 0; y < m_height; ++y) {
        unsigned char* out = &bytes[(size_t)(m_height - 1 - y) * row];
        for (int x = 0; x < m_width; ++x) {
            const DWORD v = m_pixels[(size_t)y * m_width + x];
            // Stored as blue, green, red.
            out[x * 3 + 0] = (unsigned char)(v & 0xFF);
            out[x * 3 + 1] = (unsigned char)((v >> 8) & 0xFF);
            out[x * 3 + 2] = (unsigned char)((v >> 16) & 0xFF);
        }
    }
    FILE* f = _wfopen(path.c_str(), L"wb");
    if (!f) return false;
    const bool ok = std::fwrite(&file, sizeof(file), 1, f) == 1 && std::fwrite(&info, sizeof(info), 1, f) == 1 &&
                    std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose is checked too, since buffered data may fail to write only then.
    return std::fclose(f) == 0 && ok;
}

namespace {

// Only a move carries a position; button events act where the cursor already is.
void SendMouse(DWORD flags, int screenX, int screenY) {
    INPUT input = {};
    input.type = INPUT_MOUSE;
    if (flags & MOUSEEVENTF_MOVE) {
        // Absolute positions are in 65536ths of the primary screen.
        const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
        // Rounded up: x 512 on a 1024-wide screen gives 32768.
        input.mi.dx = (LONG)(((long long)screenX * 65536 + w - 1) / w);
        input.mi.dy = (LONG)(((long long)screenY * 65536 + h - 1) / h);
        flags |= MOUSEEVENTF_ABSOLUTE;
    }
    input.mi.dwFlags = flags;
    SendInput(1, &input, sizeof(input));
}

POINT ToScreen(HWND window, int x, int y) {
    POINT p = {x, y};
    ClientToScreen(window, &p);
    return p;
}

// Keys go to the foreground window: the game's, before any key is sent.
void Activate(HWND window) {
    if (GetForegroundWindow() != window) SetForegroundWindow(window);
}

void SendKey(WORD virtualKey, bool up) {
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtualKey;
    // The scan code is sent along with the virtual key.
    input.ki.wScan = (WORD)MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC);
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    SendInput(1, &input, sizeof(input));
}

} // namespace

void MoveMouse(HWND window, int x, int y) {
    const POINT p = ToScreen(window, x, y);
    SendMouse(MOUSEEVENTF_MOVE, p.x, p.y);
    Sleep(30);
}

void Click(HWND window, int x, int y) {
    // Over the spot first, as a hand arrives: buttons light up before they are pressed.
    MoveMouse(window, x - 2, y);
    Sleep(100);
    MoveMouse(window, x, y);
    Sleep(100);
    // Pressed where the cursor now rests, on the spot itself.
    SendMouse(MOUSEEVENTF_LEFTDOWN, 0, 0);
    Sleep(80);
    SendMouse(MOUSEEVENTF_LEFTUP, 0, 0);
    Sleep(60);
}

void Drag(HWND window, int fromX, int fromY, int toX, int toY) {
    MoveMouse(window, fromX, fromY);
    SendMouse(MOUSEEVENTF_LEFTDOWN, 0, 0);
    Sleep(80);
    // Moved in steps, as a hand does: the game tells a drag from a click by the distance.
    const int steps = 12;
    // Integer steps: from x 100 to 160 the cursor moves 5 pixels each time.
    for (int i = 1; i <= steps; ++i) MoveMouse(window, fromX + (toX - fromX) * i / steps, fromY + (toY - fromY) * i / steps);
    Sleep(80);
    SendMouse(MOUSEEVENTF_LEFTUP, 0, 0);
    Sleep(60);
}

void PressKey(HWND window, WORD virtualKey) {
    Activate(window);
    SendKey(virtualKey, false);
    Sleep(40);
    SendKey(virtualKey, true);
    Sleep(40);
}

void TypeText(HWND window, const std::wstring& text) {
    Activate(window);
    for (wchar_t c : text) {
        // The low byte is the key and bit 0 of the high byte asks for Shift; a character the
        // layout cannot type gives -1 and is skipped.
        const SHORT scan = VkKeyScanW(c);
        if (scan == -1) continue;
        const bool shift = (scan >> 8) & 1;
        if (shift) SendKey(VK_SHIFT, false);
        SendKey((WORD)(scan & 0xFF), false);
        Sleep(30);
        SendKey((WORD)(scan & 0xFF), true);
        if (shift) SendKey(VK_SHIFT, true);
        Sleep(30);
    }
}

// The condition is tried before the clock, so it is seen even with a zero timeout; unsigned
// subtraction keeps the elapsed time right across a tick-count wrap.
bool WaitUntil(DWORD timeoutMs, DWORD pollMs, const std::function<bool()>& condition) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (condition()) return true;
        if (GetTickCount() - start >= timeoutMs) return false;
        Sleep(pollMs);
    }
}

} // namespace kestatest
