#pragma once
// kesta.exe driven from outside, as a player would: the process, its window,
// what the window shows and the mouse and keyboard.
#include <windows.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace kestatest {

// kesta.exe beside the test folder.
std::wstring GameExePath();

// Ends a kesta.exe left over by an earlier run in this Wine prefix: a second
// game would otherwise exit at once. Returns how many were ended.
int EndStaleGames(DWORD waitMs);

// kesta.exe started in a data folder (by default a copy of the checkout's, with
// saves of its own), with its window once it is there; terminated on destruction
// if still running.
class GameProcess {
public:
    explicit GameProcess(const std::wstring& dataFolder = std::wstring());
    ~GameProcess();
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;

    // Asks the window to close as its close button does; true once the process ended in time.
    bool Close(DWORD waitMs);
    bool Running() const;

    PROCESS_INFORMATION pi = {};
    HWND window = nullptr;

private:
    // Outlives the process: its saves go once the game has ended.
    std::unique_ptr<testsupport::PrivateDataFolder> m_ownData;
};

struct Rgb {
    int r, g, b;
};

inline bool Near(const Rgb& p, int r, int g, int b, int tolerance) {
    return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance && std::abs(p.b - b) <= tolerance;
}

// The window's client area as the screen shows it.
class Screenshot {
public:
    explicit Screenshot(HWND window);
    Rgb At(int x, int y) const;
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // Pixels in the rectangle (step apart) for which the test holds.
    int Count(int x, int y, int w, int h, int step, const std::function<bool(const Rgb&)>& test) const;
    // A 24-bit bottom-up BMP of the whole picture.
    bool SaveBmp(const std::wstring& path) const;

private:
    int m_width = 0, m_height = 0;
    std::vector<DWORD> m_pixels;
};

// Real input through the system's input queue, at client coordinates of the window.
void MoveMouse(HWND window, int x, int y);
void Click(HWND window, int x, int y);
void Drag(HWND window, int fromX, int fromY, int toX, int toY);
void PressKey(HWND window, WORD virtualKey);
void TypeText(HWND window, const std::wstring& text);

// Polls until the condition holds or the time is up; true when it held.
bool WaitUntil(DWORD timeoutMs, DWORD pollMs, const std::function<bool()>& condition);

} // namespace kestatest
