// kesta.exe end to end: it opens its window from data/game.xml and ends
// cleanly when the window's close button is used.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "support/test_support.h"

namespace {

// Finds the game beside the test binary: it cuts the file name from its own path, then one folder
// more, so build\tests\x.exe gives build\kesta.exe.
std::wstring GameExePath() {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path = self;
    path = path.substr(0, path.find_last_of(L"\\/")); // tests
    path = path.substr(0, path.find_last_of(L"\\/")); // build folder
    return path + L"\\kesta.exe";
}

// Shared with the EnumWindows callback: the pid to match goes in, and the matching window comes
// back, staying null if none is found.
struct FindData {
    DWORD pid;
    HWND window;
};

// Returning FALSE stops the enumeration at the first window of the game's process with the game's
// class; TRUE moves on to the next window.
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

TEST(GameEntry, OpensWindowFromGameXmlAndClosesFromCloseButton) {
    std::wstring exe = GameExePath();
    ASSERT_NE(GetFileAttributesW(exe.c_str()), INVALID_FILE_ATTRIBUTES) << "kesta.exe beside the tests";
    std::wstring data = testsupport::SourcePath(L"data");
    std::wstring command = L"\"" + exe + L"\" --headless";
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    // The data folder is the working directory, and the command line goes in as a writable buffer,
    // since CreateProcessW may change it.
    ASSERT_TRUE(CreateProcessW(exe.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, data.c_str(), &si, &pi));

    FindData found = {pi.dwProcessId, nullptr};
    // Up to 300 tries 50 ms apart, about 15 seconds, for the window to appear.
    for (int i = 0; i < 300 && !found.window; ++i) {
        EnumWindows(FindGameWindow, reinterpret_cast<LPARAM>(&found));
        if (!found.window) Sleep(50);
    }
    ASSERT_NE(found.window, nullptr) << "the game window appeared";

    // The window is made with an empty name; its title follows at once.
    wchar_t title[256] = L"";
    for (int i = 0; i < 100 && !title[0]; ++i) {
        GetWindowTextW(found.window, title, 256);
        if (!title[0]) Sleep(20);
    }
    EXPECT_EQ(std::wstring(title), L"Kesta Jigsaw Puzzles");
    RECT client;
    GetClientRect(found.window, &client);
    EXPECT_EQ(client.right, 1024);
    EXPECT_EQ(client.bottom, 768);
    EXPECT_NE(GetWindowLongW(found.window, GWL_STYLE) & WS_SYSMENU, 0);

    // The close button: the system command that it sends.
    PostMessageW(found.window, WM_SYSCOMMAND, SC_CLOSE, 0);
    DWORD waited = WaitForSingleObject(pi.hProcess, 20000);
    EXPECT_EQ(waited, WAIT_OBJECT_0);
    // Preset so that a failed read cannot pass as exit code 0; a process still running reports
    // STILL_ACTIVE instead.
    DWORD code = 12345;
    GetExitCodeProcess(pi.hProcess, &code);
    EXPECT_EQ(code, 0u);
    // Only a game that did not end in time is killed, so it cannot hold on to the data folder.
    if (waited != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 99);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}
