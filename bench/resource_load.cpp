// Loads a resource group of 50 pictures of 1024x768 (half PNG, half JPEG) through the resource
// manager and prints pictures per second; then the decoding alone per format, against the
// same files decoded by the machine's native libraries (bench/native_decode.py, Debian's
// Python image library; run from the checkout). Surfaces are the renderer's managed textures in a
// 1024x768 window; without a device they fall back to system-memory DirectDraw surfaces.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>
#include <cstdio>
#include <string>

#include "bench/bench_window.h"
#include "graphics/renderer_surface_factory.h"
#include "graphics/resource_manager.h"
#include "core/settings.h"
#include "tests/graphics/ddraw_fixture.h"
#include "tests/support/memory_surfaces.h"
#include "tests/graphics/image_fixtures.h"

using namespace velm::graphics;

namespace {

typedef testsupport::MemorySurfaces SystemMemorySurfaces;

// A picture with some texture to it, so the encoders do real work.
std::vector<uint32_t> Picture(int w, int h, int seed) {
    std::vector<uint32_t> p(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t r = uint32_t((x * 3 + seed * 17) & 0xFF), g = uint32_t((y * 5 + x / 7) & 0xFF);
            uint32_t b = uint32_t(((x ^ y) + seed) & 0xFF);
            p[size_t(y) * w + x] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
    return p;
}

// The Unix path of a Windows path (Wine's own call), empty when not under Wine.
std::string UnixPath(const std::wstring& path) {
    typedef char*(CDECL * ToUnix)(const wchar_t*);
    auto toUnix = reinterpret_cast<ToUnix>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!toUnix) return std::string();
    char* unix = toUnix(path.c_str());
    if (!unix) return std::string();
    std::string result(unix);
    HeapFree(GetProcessHeap(), 0, unix);
    return result;
}

// Seconds per file decoded by the machine's native image libraries (Debian's Python with
// its image library, started as a Unix program through Wine); empty when that cannot run.
std::vector<double> NativeDecodeSeconds(const std::vector<std::wstring>& files, const std::wstring& script) {
    const std::string scriptUnix = UnixPath(script);
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    const std::wstring out = std::wstring(tmp) + L"kesta_native_decode.txt";
    const std::string outUnix = UnixPath(out);
    if (scriptUnix.empty() || outUnix.empty() || GetFileAttributesW(script.c_str()) == INVALID_FILE_ATTRIBUTES)
        return {};
    std::wstring command = L"Z:\\usr\\bin\\python3 \"" + std::wstring(scriptUnix.begin(), scriptUnix.end()) + L"\" \"" +
                           std::wstring(outUnix.begin(), outUnix.end()) + L"\"";
    std::vector<std::string> unixFiles;
    for (const auto& f : files) {
        unixFiles.push_back(UnixPath(f));
        command += L" \"" + std::wstring(unixFiles.back().begin(), unixFiles.back().end()) + L"\"";
    }
    DeleteFileW(out.c_str());
    STARTUPINFOW si;
    std::memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return {};
    WaitForSingleObject(pi.hProcess, 120000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    // The helper is a Unix process: its end is seen as the file's, so wait for the lines.
    std::vector<double> seconds;
    for (int attempt = 0; attempt < 600 && seconds.size() != files.size(); ++attempt) {
        seconds.clear();
        if (FILE* f = _wfopen(out.c_str(), L"r")) {
            char name[1024];
            double s = 0;
            for (size_t i = 0; i < files.size() && std::fscanf(f, "%1023s %lf", name, &s) == 2; ++i)
                if (unixFiles[i] == name && s > 0) seconds.push_back(s);
            std::fclose(f);
        }
        if (seconds.size() != files.size()) Sleep(100);
    }
    DeleteFileW(out.c_str());
    if (seconds.size() != files.size()) return {};
    return seconds;
}

} // namespace

int main() {
    bench::Host host;
    host.window = bench::MakeWindow(L"resource load bench");
    CRenderer renderer(&host);
    const bool device = renderer.InitWindow(false, true, 1024, 768);
    velm::core::CRendererSurfaceFactory rendererSurfaces(&renderer);

    const int count = 50, w = 1024, h = 768;
    wchar_t here[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, here);
    const std::wstring checkout = here;  // run from the checkout, where bench\native_decode.py is
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    std::wstring dir = std::wstring(tmp) + L"kesta_bench_resource_load";
    CreateDirectoryW(dir.c_str(), nullptr);
    SetCurrentDirectoryW(dir.c_str());

    std::string xml = "<?xml version=\"1.0\"?>\n<Resources>\n";
    for (int i = 0; i < count; ++i) {
        const bool png = i % 2 == 0;
        std::wstring name = L"pic" + std::to_wstring(i) + (png ? L".png" : L".jpg");
        auto px = Picture(w, h, i);
        bool ok = png ? fixtures::WritePng(dir + L"\\" + name, w, h, px) : fixtures::WriteJpeg(dir + L"\\" + name, w, h, px, false, 90);
        if (!ok) {
            std::printf("cannot write %ls\n", name.c_str());
            return 1;
        }
        xml += "  <image id=\"pic" + std::to_string(i) + "\" file=\"pic" + std::to_string(i) + (png ? ".png" : ".jpg") + "\"/>\n";
    }
    xml += "</Resources>\n";

    velm::core::CSettings settings;
    if (!settings.ParseXml(xml.data(), int(xml.size()))) return 1;
    SystemMemorySurfaces systemMemory;
    velm::core::CResourceManager manager;
    if (device) manager.SetSurfaceFactory(&rendererSurfaces);
    else manager.SetSurfaceFactory(&systemMemory);

    auto start = std::chrono::steady_clock::now();
    manager.LoadResources(settings);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (manager.GetTextureCount() != size_t(count)) {
        std::printf("only %u of %d pictures loaded\n", unsigned(manager.GetTextureCount()), count);
        return 1;
    }
    std::printf("resource group of %d pictures %dx%d (PNG and JPEG) into %s: %.3f s, %.1f pictures per second\n",
                count, w, h, device ? "managed textures" : "system-memory surfaces", seconds, count / seconds);
    // The same files decoded alone, each the best of three, per format; then by the
    // machine's native libraries for comparison.
    std::vector<std::wstring> files;
    std::vector<double> ours;
    for (int i = 0; i < count; ++i) {
        files.push_back(dir + L"\\pic" + std::to_wstring(i) + (i % 2 == 0 ? L".png" : L".jpg"));
        double best = 1e9;
        for (int round = 0; round < 3; ++round) {
            auto t0 = std::chrono::steady_clock::now();
            ImageBuffer img;
            LoadImageFile(files.back(), false, &img);
            img.Free();
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
        ours.push_back(best);
    }
    std::vector<double> native = NativeDecodeSeconds(files, checkout + L"\\bench\\native_decode.py");
    for (int kind = 0; kind < 2; ++kind) {
        double sum = 0, nativeSum = 0, worst = 0;
        for (int i = kind; i < count; i += 2) {
            sum += ours[size_t(i)];
            if (!native.empty()) {
                nativeSum += native[size_t(i)];
                worst = std::max(worst, ours[size_t(i)] / native[size_t(i)]);
            }
        }
        const int n = (count + 1 - kind) / 2;
        std::printf("  decoding alone, %s: %.2f ms per picture", kind == 0 ? "PNG" : "JPEG", sum * 1000 / n);
        if (native.empty()) std::printf(" (no native decoding to compare with)\n");
        else
            std::printf(", native %.2f ms: %.2fx native (worst picture %.2fx)\n", nativeSum * 1000 / n, sum / nativeSum,
                        worst);
    }
    for (int i = 0; i < count; ++i) {
        std::wstring name = dir + L"\\pic" + std::to_wstring(i) + (i % 2 == 0 ? L".png" : L".jpg");
        DeleteFileW(name.c_str());
    }
    SetCurrentDirectoryW(tmp);
    RemoveDirectoryW(dir.c_str());
    return 0;
}
