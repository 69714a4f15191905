// kesta.exe: one instance at a time; builds the game application, shows the
// loading window and runs the message loop until the game is closed.
#include <windows.h>
#include <shellapi.h>

#include <memory>
#include <string>

#include "core/window_host.h"
#include "game/game_settings.h"
#include "game/kesta_application.h"
#include "game/load_window.h"
#include "platform/error_report.h"

namespace {
const wchar_t kInstanceMutex[] = L"Kesta Jigsaw Puzzles single instance";
}

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
    HANDLE mutex = CreateMutexW(nullptr, TRUE, kInstanceMutex);
    if (GetLastError() == ERROR_ALREADY_EXISTS) return 0;

    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    for (int i = 1; argv && i < argc; ++i) {
        if (std::wstring(argv[i]) == L"--headless") velm::platform::SetHeadless(true);
    }
    if (argv) LocalFree(argv);

    // The host outlives the application: its Deinit still closes the window through it.
    static velm::core::CStandaloneApplication host(false, true);
    std::unique_ptr<kesta::CKestaApplication> application(new kesta::CKestaApplication());
    application->SetSystemIntegration(&host);
    if (!application->Init()) {
        velm::platform::ReportError(L"kesta", L"The game could not start.");
        application.reset();
        return 1;
    }

    boost::intrusive_ptr<kesta::CLoadWindow> loading(new kesta::CLoadWindow());
    const velm::core::CSettingsGroup* element =
        application->GetSettings().GetChildByAttributeRef(L"window", L"id", L"loading", true);
    loading->Load(element ? *element : velm::core::CSettingsGroup::GetEmpty(), kesta::GetGUITemplatesSettings());
    application->SetMainWindow(loading);
    loading.reset();

    application->Run();
    application->Deinit();
    if (mutex) CloseHandle(mutex);
    application.reset();
    return 0;
}
