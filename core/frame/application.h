#pragma once
// The application frame: owns the settings, the window stack, the timers and
// the managers, and runs the frame and paint steps of the message loop, the
// loader thread, activation and screen-mode changes.
#include <windows.h>

#include <boost/intrusive_ptr.hpp>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "core/frame/frame_standins.h"
#include "core/log_client.h"
#include "graphics/renderer_surface_factory.h"
#include "graphics/resource_manager.h"
#include "core/settings.h"
#include "core/timer.h"
#include "graphics/renderer.h"
#include "sound/audio_manager.h"
#include "core/window_host.h"

namespace velm { namespace core {

class CApplication : public CWindowHostClient {
public:
    // Services the frame drives (the window stack is a stand-in until the GUI lands).
    typedef core::CSettings CSettingsT;
    typedef core::CSettingsGroup CSettingsGroupT;
    typedef core::CTimeManager CTimeManagerT;
    typedef core::CResourceManager CResourceManagerT;
    typedef graphics::CRenderer CRendererT;
    typedef sound::CAudioManager CAudioManagerT;
    typedef standin::CWindowManager CWindowManagerT;
    typedef standin::CBaseWindow CBaseWindowT;
    typedef boost::intrusive_ptr<CBaseWindowT> CBaseWindowPtrT;

    enum LoadStates { LoadNotStarted = 0, Loading = 1, LoadPaused = 2, Loaded = 3, LoadShuttingDown = 4 };

    CApplication();
    virtual ~CApplication();
    CApplication(const CApplication&) = delete;
    CApplication& operator=(const CApplication&) = delete;

    virtual bool Init();
    virtual void Deinit();
    LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) override;
    virtual bool OnChangeScreenMode(bool fullscreen, bool bpp32, unsigned width, unsigned height);
    virtual void OnActivate(bool active);
    virtual void Render(CRendererT* renderer);
    virtual void Update();
    virtual void LoadResources();

    // The host outlives the application or is handed back (null) before it goes.
    void SetSystemIntegration(CSystemIntegration* host);
    CSystemIntegration* GetSystemIntegration() const { return m_SystemIntegration; }
    void Run();
    void Tick() override;
    void Paint() override;
    std::wstring GetWindowTitle() const override { return m_title; }
    bool OnClientResize(unsigned width, unsigned height) override;
    void UpdateActivation();
    bool ChangeScreenMode(bool fullscreen, bool bpp32, unsigned width, unsigned height);
    void StartLoadingThread();
    void Load();
    void Shutdown() { m_quitRequested = true; }
    // True from the start of Deinit on: waits elsewhere (surface creation)
    // must end while shutdown joins the loader thread.
    bool IsShutDown() const { return m_shutDown || m_shuttingDown; }

    void SetMainWindow(CBaseWindowPtrT window);
    CBaseWindowPtrT GetMainWindow();
    CBaseWindowPtrT GetTopWindow();

    CSettingsT& GetSettings() { return m_settings; }
    const CSettingsT& GetSettings() const { return m_settings; }
    const std::wstring& GetAppDataFolder() const { return m_appDataFolder; }
    CTimeManagerT& GetTimeManager() { return m_timeManager; }
    CWindowManagerT& GetWindowManager() { return m_windowManager; }
    CResourceManagerT* GetResourceManager() const { return m_resourceManager; }
    CRendererT* GetRenderer() const { return m_renderer; }
    CAudioManagerT* GetAudioManager() const { return m_audioManager; }
    CSubSystemLogClient& GetLog() const { return GetCoreLog(); }

    const std::wstring& GetCompany() const { return m_company; }
    const std::wstring& GetProduct() const { return m_product; }
    int GetVersion() const { return m_version; }
    const std::wstring& GetFullVersion() const { return m_fullVersion; }
    const std::wstring& GetTitle() const { return m_title; }
    // Client size of the game's window ("window_width" and "window_height" of game.xml's settings).
    unsigned GetWindowWidth() const { return m_windowWidth; }
    unsigned GetWindowHeight() const { return m_windowHeight; }
    int GetLoadState() const { return m_loadState.load(); }
    bool IsActive() const { return m_active; }
    bool IsMinimized() const { return m_minimized; }
    bool AreSoundsPausedByFrame() const { return m_soundsPaused; }
    bool IsLoaderRunning() const { return m_loaderThread != nullptr; }

    // Full-screen request matched against the listed display modes: an exact
    // size and depth stands, a size listed only in the other depth flips the
    // depth, an unlisted size takes the last listed mode.
    static void MatchDisplayMode(const std::vector<CRendererT::Resolution>& modes, unsigned& width,
                                 unsigned& height, bool& bpp32);
    // Black bars around the picture, in source coordinates.
    static std::vector<misc::Poly<4>> GetLetterboxBars(const misc::Rect<float>& activeRect,
                                                       const misc::Vector<int>& sourceSize);

    // Walks a resource group: nested elements before their parents, waiting
    // while loading is paused and stopping at shutdown. False when stopped.
    bool LoadGroupResources(const CSettingsGroupT& group);

protected:
    void SetLoadState(int state) { m_loadState.store(state); }
    // Waits out a paused load; false when shutting down.
    bool WaitWhileLoadPaused();
    // Hands one element of a resource group to the resource manager.
    virtual void LoadResource(const CSettingsGroupT& element);
    // Ends the loader thread for good (no time limit) and closes its handle.
    void JoinLoader();

    CSystemIntegration* m_SystemIntegration = nullptr;

private:
    class CRendererHostLink : public graphics::CRendererHost {
    public:
        explicit CRendererHostLink(CApplication* app) : m_app(app) {}
        HWND GetRenderWindow() override;
        void InvalidateSurfaces() override;
        void RestoreLostSurfaces() override;
        bool IsShutDown() override { return m_app->IsShutDown(); }
    private:
        CApplication* m_app;
    };

    static DWORD WINAPI LoaderThreadProc(void*);
    void RunLoadSteps();
    void DrawLetterbox();

    std::atomic<int> m_loadState{LoadNotStarted};
    CSettingsT m_settings;
    std::wstring m_company = L"Oskiva Mirrowen";
    std::wstring m_product = L"Untitled VELM Product";
    int m_version = 0;
    std::wstring m_fullVersion;
    std::wstring m_title;
    unsigned m_windowWidth = 1024;
    unsigned m_windowHeight = 768;
    bool m_minimized = false;
    bool m_active = true;
    bool m_lastEffectiveActivity = true;
    bool m_soundsPaused = false;
    bool m_shutDown = false;
    bool m_shuttingDown = false;
    bool m_quitRequested = false;
    std::wstring m_appDataFolder;
    CWindowManagerT m_windowManager;
    CTimeManagerT m_timeManager;
    CResourceManagerT* m_resourceManager = nullptr;
    CRendererHostLink m_rendererHost{this};
    CRendererT* m_renderer = nullptr;
    std::unique_ptr<CRendererSurfaceFactory> m_surfaceFactory;  // the renderer, for the resource manager
    CAudioManagerT* m_audioManager = nullptr;
    HANDLE m_loaderThread = nullptr;
};

// Optional frame pacing: a thread that sets an event once per period.
class CFrameRateLimiter {
public:
    static void SetFrameRate(unsigned framesPerSecond);
    static HANDLE GetEvent();
};

}} // namespace velm::core

extern velm::core::CApplication* g_Application;
