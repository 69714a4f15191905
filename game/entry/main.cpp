// kesta.exe entry point: opens the game's window from data/game.xml and runs
// the main loop until the window is closed.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "core/frame/application.h"
#include "core/log_client.h"
#include "core/window_host.h"
#include "game/game_services.h"
#include "game/game_settings.h"
#include "platform/error_report.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    for (int i = 1; argv && i < argc; ++i) {
        if (std::wstring(argv[i]) == L"--headless") velm::platform::SetHeadless(true);
    }
    if (argv) LocalFree(argv);

    // The host outlives the application: its Deinit still closes the window through it.
    static velm::core::CStandaloneApplication host(false, true);
    kesta::RecordWorkingDirectory();
    velm::core::CApplication application;
    application.SetSystemIntegration(&host);
    if (!application.Init()) {
        velm::platform::ReportError(L"kesta", L"The game could not start: its window class could not be registered.");
        return 1;
    }
    // The puzzle code reads the settings and makes its surfaces through these.
    kesta::SetSettingsRoot(&application.GetSettings());
    kesta::SetResourceManager(application.GetResourceManager());
    kesta::SetAppDataFolder(application.GetAppDataFolder());
    if (!application.ChangeScreenMode(false, true, application.GetWindowWidth(), application.GetWindowHeight()) && !host.GetWindow()) {
        velm::platform::ReportError(L"kesta", L"The game window could not be opened.");
        application.Deinit();
        return 1;
    }
    application.Run();
    application.Deinit();
    kesta::SetResourceManager(nullptr);
    kesta::SetSettingsRoot(nullptr);
    return 0;
}
