#pragma once
// A visible 1024x768 window with a DirectDraw/Direct3D renderer over it, made
// once per test suite; frames are drawn and read back pixel by pixel.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "graphics/renderer.h"
#include "support/test_support.h"

namespace testsupport {

// Counts the renderer's calls back into its host; hooks let a test act in them.
class DeviceHost : public velm::graphics::CRendererHost {
public:
    HWND window = nullptr;
    int invalidated = 0;
    int restored = 0;
    std::function<void()> onInvalidate, onRestore;

    HWND GetRenderWindow() override { return window; }
    void InvalidateSurfaces() override;
    void RestoreLostSurfaces() override;
    bool IsShutDown() override { return false; }
};

// Sets the host's hooks and clears them on every way out of the scope, a failed
// assertion's return included: a later device loss must not call into a finished
// test's locals.
class HostHooks {
public:
    HostHooks(DeviceHost* host, std::function<void()> invalidate, std::function<void()> restore) : m_host(host) {
        host->onInvalidate = std::move(invalidate);
        host->onRestore = std::move(restore);
    }
    ~HostHooks() {
        m_host->onInvalidate = nullptr;
        m_host->onRestore = nullptr;
    }
    HostHooks(const HostHooks&) = delete;
    HostHooks& operator=(const HostHooks&) = delete;

private:
    DeviceHost* m_host;
};

void PumpMessages();
// A shown top-level window whose client area has the given size.
HWND MakeTestWindow(int clientWidth, int clientHeight);

struct Rgb {
    int r, g, b;
};

// A drawn pixel is (r, g, b) give or take the device's rounding.
inline ::testing::AssertionResult Near(const Rgb& got, int r, int g, int b, int tolerance = 3) {
    if (std::abs(got.r - r) <= tolerance && std::abs(got.g - g) <= tolerance && std::abs(got.b - b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << got.r << ", " << got.g << ", " << got.b << ") expected ("
                                         << r << ", " << g << ", " << b << ")";
}

class DeviceTest : public ::testing::Test {
protected:
    static DeviceHost* s_host;
    static velm::graphics::CRenderer* s_renderer;
    // What the suite's set-up logged when it made no device.
    static std::wstring s_setUpLog;

    static void SetUpTestSuite();
    static void TearDownTestSuite();
    // Fails the test without a device; the source resolution is reset to none.
    void SetUp() override;

    velm::graphics::CRenderer& R() { return *s_renderer; }
    // The renderer's set-up for the window as it is now (32 bits a pixel); a
    // failure carries the records the set-up logged.
    ::testing::AssertionResult InitWindow(bool fullscreen, unsigned width, unsigned height);
    // Pumps messages, then draws one scene; false when the scene could not begin.
    bool Frame(const std::function<void()>& draw);
    // The presented frame's pixel: the back buffer in a window, the primary
    // surface after a flip in full screen. (-1, -1, -1) when it cannot be read.
    Rgb Pixel(int x, int y);
    // The window's back buffer, 1024 by 768, row by row (0x00RRGGBB, or the raw
    // 16-bit value); empty when it cannot be read.
    std::vector<std::uint32_t> BackBufferPixels();
};

} // namespace testsupport
