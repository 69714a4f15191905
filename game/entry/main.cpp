// kesta.exe entry point.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "core/log_client.h"
#include "platform/error_report.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    for (int i = 1; argv && i < argc; ++i) {
        if (std::wstring(argv[i]) == L"--headless") velm::platform::SetHeadless(true);
    }
    if (argv) LocalFree(argv);

    velm::core::GetCoreLog().LogString(velm::core::CLogClient::Info, L"kesta: nothing to show yet");
    return 0;
}
