/*
 * Builds one shared Direct3D renderer per DeviceTest suite and reads back what it draws.
 * SetUpTestSuite makes a host, a shown 1024x768 window and a CRenderer over them, keeping the
 * set-up's log when InitWindow fails. Each test's SetUp then stops without a device. Frame draws
 * one scene, and Pixel or BackBufferPixels lock a surface read-only to decode it.
 */
#include "support/device_fixture.h"

#include <cstdint>
#include <cstring>

using velm::graphics::CRenderer;

namespace testsupport {

// Counted so a test can check how often the renderer called back; the hook, if set, runs after the
// count is raised.
void DeviceHost::InvalidateSurfaces() {
    ++invalidated;
    if (onInvalidate) onInvalidate();
}

void DeviceHost::RestoreLostSurfaces() {
    ++restored;
    if (onRestore) onRestore();
}

void PumpMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

namespace {
LRESULT CALLBACK TestWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProcW(hwnd, msg, wp, lp); }
}

HWND MakeTestWindow(int clientWidth, int clientHeight) {
    static bool registered = false;
    if (!registered) {
        WNDCLASSW wc;
        std::memset(&wc, 0, sizeof(wc));
        wc.lpfnWndProc = TestWndProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"VelmDeviceTestWindow";
        RegisterClassW(&wc);
        registered = true;
    }
    RECT rc = {0, 0, clientWidth, clientHeight};
    // Grows the rectangle by this style's frame and caption, so the client area, not the whole
    // window, gets the asked size.
    AdjustWindowRect(&rc, WS_OVERLAPPEDWINDOW, FALSE);
    HWND hwnd = CreateWindowW(L"VelmDeviceTestWindow", L"device test", WS_OVERLAPPEDWINDOW, 0, 0, rc.right - rc.left,
                              rc.bottom - rc.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ShowWindow(hwnd, SW_SHOW);
    return hwnd;
}

DeviceHost* DeviceTest::s_host = nullptr;
CRenderer* DeviceTest::s_renderer = nullptr;
std::wstring DeviceTest::s_setUpLog;

void DeviceTest::SetUpTestSuite() {
    s_host = new DeviceHost;
    s_host->window = MakeTestWindow(1024, 768);
    PumpMessages();
    // Opened before the renderer is made, so the captured text covers its construction as well as
    // InitWindow.
    LogCapture log;
    s_renderer = new CRenderer(s_host);
    // Empty on success; otherwise SetUp prints this text when it finds no device.
    s_setUpLog = s_renderer->InitWindow(false, true, 1024, 768) ? L"" : log.Text();
}

void DeviceTest::TearDownTestSuite() {
    // The renderer goes first, while the window and host it was given still exist.
    delete s_renderer;
    DestroyWindow(s_host->window);
    delete s_host;
    s_renderer = nullptr;
    s_host = nullptr;
}

void DeviceTest::SetUp() {
    ASSERT_TRUE(s_renderer->GetDevice() != nullptr) << "no Direct3D device; the set-up logged:\n" << s_setUpLog;
    s_renderer->SetSourceResolution(0, 0);
}

::testing::AssertionResult DeviceTest::InitWindow(bool fullscreen, unsigned width, unsigned height) {
    LogCapture log;
    if (R().InitWindow(fullscreen, true, width, height)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << (fullscreen ? "full-screen" : "windowed") << " set-up at " << width << "x"
                                         << height << " failed; it logged:\n"
                                         << log.Text();
}

bool DeviceTest::Frame(const std::function<void()>& draw) {
    PumpMessages();
    // EndScene is reached only after a scene began.
    if (!R().BeginScene()) return false;
    draw();
    R().EndScene();
    return true;
}

Rgb DeviceTest::Pixel(int x, int y) {
    // In full screen the presented frame is on the primary surface after the flip; in a window it
    // stays in the back buffer.
    IDirectDrawSurface7* back = R().IsFullscreen() ? R().GetPrimarySurface() : R().GetBackBuffer();
    DDSURFACEDESC2 desc;
    std::memset(&desc, 0, sizeof(desc));
    desc.dwSize = sizeof(desc);
    Rgb out = {-1, -1, -1};
    if (!back || FAILED(back->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr))) return out;
    // lPitch is the row stride in bytes and may exceed the width times the pixel size, so rows are
    // found by byte offset.
    const char* row = (const char*)desc.lpSurface + y * desc.lPitch;
    if (desc.ddpfPixelFormat.dwRGBBitCount == 32) {
        std::uint32_t p = ((const std::uint32_t*)row)[x];
        out = {(int)((p >> 16) & 0xFF), (int)((p >> 8) & 0xFF), (int)(p & 0xFF)};
    } else {
        std::uint16_t p = ((const std::uint16_t*)row)[x];
        // Decodes 5-6-5 and shifts each field up to 8 bits, e.g. 0xFFFF gives (248, 252, 248), so
        // white reads a little under 255.
        out = {(p >> 11) << 3, ((p >> 5) & 0x3F) << 2, (p & 0x1F) << 3};
    }
    back->Unlock(nullptr);
    return out;
}

std::vector<std::uint32_t> DeviceTest::BackBufferPixels() {
    std::vector<std::uint32_t> out;
    IDirectDrawSurface7* back = R().GetBackBuffer();
    DDSURFACEDESC2 desc;
    std::memset(&desc, 0, sizeof(desc));
    desc.dwSize = sizeof(desc);
    if (!back || FAILED(back->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr))) return out;
    const int bytes = int(desc.ddpfPixelFormat.dwRGBBitCount / 8);
    // The size is fixed at the window's 1024x768 rather than taken from the surface description.
    out.reserve(size_t(1024) * 768);
    for (int y = 0; y < 768; ++y) {
        const char* row = static_cast<const char*>(desc.lpSurface) + y * desc.lPitch;
        // Masking drops the top byte, so 32-bit pixels come out as 0x00RRGGBB; 16-bit values stay
        // raw.
        for (int x = 0; x < 1024; ++x)
            out.push_back(bytes == 4 ? reinterpret_cast<const std::uint32_t*>(row)[x] & 0xFFFFFFu
                                     : reinterpret_cast<const std::uint16_t*>(row)[x]);
    }
    back->Unlock(nullptr);
    return out;
}

} // namespace testsupport
