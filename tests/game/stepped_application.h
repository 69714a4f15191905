#pragma once
// The whole game in the test's process, its frames stepped by the test.
#include <windows.h>

#include <functional>

#include "game/kesta_application.h"

namespace kestatest {

// Stays active (another program on a shared display may take the focus) and
// calls back at every frame step, modal runs included.
struct SteppedApplication : kesta::CKestaApplication {
    std::function<void()> onFrame;
    LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) override {
        if (message == WM_ACTIVATEAPP && !wparam) return 0;
        return CKestaApplication::WindowProc(hwnd, message, wparam, lparam);
    }
    void Update() override {
        CKestaApplication::Update();
        if (onFrame) {
            const std::function<void()> call = onFrame;  // it may replace itself
            call();
        }
    }
};

} // namespace kestatest
