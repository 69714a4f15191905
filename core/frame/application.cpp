/*
 * Builds the game's core objects and links them to the toolkit's global services. The constructor
 * registers its window manager and GUI host. `Init` reads `game.xml`, then creates the resource
 * manager, renderer and audio manager and hands them to images, particle systems, clips and the
 * GUI. Each frame goes through `Tick` (pacing, `Update`) and through `Paint`, while `WindowProc`
 * tracks minimize and activation and pauses timers, sounds and loading to match. Resources load on
 * a loader thread, steered by the atomic `m_loadState` that `Deinit` and activation changes also
 * write. A limiter thread signals the event that `Tick` waits on.
 */
#include "core/frame/application.h"

#include <shlobj.h>

#include <cstdlib>
#include <vector>

#include "graphics/image.h"
#include "graphics/particle_system.h"
#include "gui/cursor.h"
#include "gui/gui_services.h"
#include "gui/widget_factory.h"
#include "misc/random.h"
#include "misc/anim/clip_services.h"
#include "misc/string_table.h"
#include "misc/utils.h"

// Set by the constructor and cleared by the destructor only while it still names that instance;
// the loader thread reaches the application only through this pointer.
velm::core::CApplication* g_Application = nullptr;

namespace velm { namespace core {

namespace {

// Binds this thread to the lowest processor the process may use: the time source
// reads the processor's counter, which must not hop between cores. The rest of the
// process stays free: binding it all put the loader and the graphics driver's own
// threads on that one core (start-up and frames took several times as long).
void BindToOneProcessor() {
    DWORD_PTR processMask = 0, systemMask = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask)) return;
    for (int bit = 0; bit < 32; ++bit) {
        DWORD_PTR one = (DWORD_PTR)1 << bit;
        if (processMask & one) {
            SetThreadAffinityMask(GetCurrentThread(), one);
            return;
        }
    }
}

// Takes `expected` by value so the caller's constant is never overwritten on failure; returns
// whether the swap from `desired`'s counterpart actually happened.
bool CompareExchange(std::atomic<int>& value, int expected, int desired) {
    return value.compare_exchange_strong(expected, desired);
}

} // namespace

// The main-window getter reads `m_SystemIntegration` at each call, so it follows any later
// `SetSystemIntegration`, and yields null until one is set.
CApplication::CApplication() {
    BindToOneProcessor();
    misc::SeedRandom(GetTickCount());
    g_Application = this;
    gui::SetWindowManager(&m_windowManager);
    gui::SetWindowHost(&m_guiHost);
    // Dialogs and the clipboard belong to the game's window.
    misc::SetMainWindowGetter([this]() -> HWND { return m_SystemIntegration ? m_SystemIntegration->GetWindow() : nullptr; });
}

// `Deinit` runs first and joins the loader, so nothing is released under it. Each global is reset
// only if it still points at this object's members, leaving another instance's registrations
// intact. The resource manager drops its audio manager and surface factory before those are freed.
CApplication::~CApplication() {
    CApplication::Deinit();
    JoinLoader();
    LinkToolkit(false);
    if (gui::GetWindowManager() == &m_windowManager) gui::SetWindowManager(nullptr);
    if (gui::GetWindowHost() == &m_guiHost) gui::SetWindowHost(nullptr);
    misc::SetMainWindowGetter(nullptr);
    if (m_resourceManager) m_resourceManager->SetAudioManager(nullptr);
    delete m_audioManager;
    m_audioManager = nullptr;
    delete m_renderer;
    m_renderer = nullptr;
    if (m_resourceManager) m_resourceManager->SetSurfaceFactory(nullptr);
    m_surfaceFactory.reset();
    if (m_resourceManager && graphics::CImage::GetResourceManager() == m_resourceManager)
        graphics::CImage::SetResourceManager(nullptr);
    delete m_resourceManager;
    m_resourceManager = nullptr;
    // Images and particle systems made later must not reach the managers that are gone.
    if (graphics::CImage::GetTimeManager() == &m_timeManager) graphics::CImage::SetTimeManager(nullptr);
    graphics::CParticleSystem::SetTextureLookup(graphics::CParticleSystem::TextureLookup());
    if (misc::anim::GetClipServices().TimeManager == &m_timeManager)
        misc::anim::SetClipServices(misc::anim::ClipServices());
    if (m_SystemIntegration) m_SystemIntegration->SetClient(nullptr);
    if (g_Application == this) g_Application = nullptr;
}

// Re-setting the same host keeps its client link; passing null detaches the current host.
void CApplication::SetSystemIntegration(CSystemIntegration* host) {
    if (m_SystemIntegration && m_SystemIntegration != host) m_SystemIntegration->SetClient(nullptr);
    m_SystemIntegration = host;
    if (host) host->SetClient(this);
}

// Ignored in fullscreen or before `Init` (no renderer), returning false. Otherwise the windowed
// target is rebuilt at the new size, that size becomes the source resolution, and the main window
// takes the renderer's resulting size.
bool CApplication::OnClientResize(unsigned width, unsigned height) {
    if (!m_renderer || m_renderer->IsFullscreen()) return false;
    m_renderer->InitWindow(m_renderer->IsFullscreen(), m_renderer->Is32BPP(), width, height);
    m_renderer->SetSourceResolution((int)width, (int)height);
    m_windowManager.SetViewport(m_renderer->GetActiveRect(), m_renderer->GetScale());
    if (auto main = GetMainWindow()) {
        main->SetSize((float)m_renderer->GetWidth(), (float)m_renderer->GetHeight());
        main->UpdateLayout();
    }
    return true;
}

// `SetSystemIntegration` must come first, or this logs and returns false. A repeated call deletes
// and replaces the managers.
bool CApplication::Init() {
    gui::RegisterStandardWidgets();
    m_settings.LoadXml(L"game.xml");

    const CSettingsGroupT& settings = m_settings.GetChild(L"settings");
    m_company = misc::CStringTable::Instance()->FormatByStringsID(settings.GetValue(L"company"));
    m_product = misc::CStringTable::Instance()->FormatByStringsID(settings.GetValue(L"product"));
    if (settings.IsValue(L"version")) {
        std::wstring text = settings.GetValue(L"version");
        // A value of "105" gives 105; an empty value gives 0.
        m_version = text.empty() ? 0 : (int)std::wcstol(text.c_str(), nullptr, 10);
    }
    settings.ReadString(L"full_version", m_fullVersion);
    m_title = misc::CStringTable::Instance()->FormatByStringsID(settings.GetValue(L"window_title"));
    // The current size is the starting value, so a setting replaces it only when both dimensions
    // come out positive.
    int windowSize[2] = {(int)m_windowWidth, (int)m_windowHeight};
    settings.ReadInt(L"window_width", windowSize[0]);
    settings.ReadInt(L"window_height", windowSize[1]);
    if (windowSize[0] > 0 && windowSize[1] > 0) {
        m_windowWidth = (unsigned)windowSize[0];
        m_windowHeight = (unsigned)windowSize[1];
    }
    // With no title, one is made from the product and either the full version or `m_version` split
    // as major and minor: 105 gives "1.5", 1012 gives "10.12".
    if (m_title.empty()) {
        m_title = m_product + L" ";
        if (!m_fullVersion.empty())
            m_title += m_fullVersion;
        else
            m_title += std::to_wstring(m_version / 100) + L"." + std::to_wstring(m_version % 100);
    }

    // Every current Windows (and Wine), whatever version code it gets, keeps the
    // players' data in the per-machine folder rather than beside the program.
    if (misc::IsCurrentWindows()) {
        // If the folder lookup fails, `m_appDataFolder` is left as it was.
        wchar_t common[MAX_PATH] = L"";
        if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, common))) {
            std::wstring companyFolder = misc::AppendPath(common, m_company);
            m_appDataFolder = misc::AppendPath(companyFolder, m_product);
            if (GetFileAttributesW(m_appDataFolder.c_str()) == INVALID_FILE_ATTRIBUTES) {
                // An existing folder counts as success; any other result is logged, and the access
                // change below is still attempted on the company folder.
                int rc = SHCreateDirectoryExW(nullptr, m_appDataFolder.c_str(), nullptr);
                if (rc != ERROR_SUCCESS && rc != ERROR_ALREADY_EXISTS)
                    GetLog().LogFormat(CLogClient::Error, L"Cannot create the folder %ls (error %d)",
                                       m_appDataFolder.c_str(), rc);
                misc::SetNamedFullAccess(companyFolder, true);
            }
        }
    }

    GetLog().LogString(CLogClient::Info, L"Initing...");
    // The platform layer must be up before the managers are built, since the renderer asks it for
    // its window.
    if (!m_SystemIntegration || !m_SystemIntegration->Init()) {
        GetLog().LogString(CLogClient::Error, L"An error occurs while m_SystemIntegration->Init()");
        return false;
    }

    // The old manager goes first: its destruction marks surfaces gone for every texture tile.
    delete m_resourceManager;
    m_resourceManager = new CResourceManagerT();
    delete m_renderer;
    // The renderer calls back through `m_rendererHost` for its window and to invalidate or restore
    // surfaces.
    m_renderer = new CRendererT(&m_rendererHost);
    // Surfaces the resource manager creates are made on this renderer's device.
    m_surfaceFactory.reset(new CRendererSurfaceFactory(m_renderer));
    m_resourceManager->SetSurfaceFactory(m_surfaceFactory.get());
    delete m_audioManager;
    m_audioManager = new CAudioManagerT(m_timeManager.AttachTimer(L"AudioManager", nullptr));
    m_resourceManager->SetAudioManager(m_audioManager);

    // Images animate on the application's timers and find textures here, as particle systems do.
    graphics::CImage::SetTimeManager(&m_timeManager);
    graphics::CImage::SetResourceManager(m_resourceManager);
    // The lookup checks `m_resourceManager` at each call, so it answers null instead of touching a
    // manager that is gone.
    graphics::CParticleSystem::SetTextureLookup([this](const std::wstring& id) -> const graphics::CAnimatedTexture* {
        return m_resourceManager ? m_resourceManager->GetTexture(id) : nullptr;
    });
    // Runs after the managers exist so the GUI receives the new pointers, not the ones just
    // deleted.
    LinkToolkit(true);
    // Clips animate on the same timers, find particle templates in the settings and play key sounds here.
    misc::anim::ClipServices clips;
    clips.TimeManager = &m_timeManager;
    clips.Resources = m_resourceManager;
    clips.Audio = m_audioManager;
    clips.Settings = &m_settings;
    misc::anim::SetClipServices(clips);

    GetLog().LogString(CLogClient::Info, L"Init finished...");
    return true;
}

void CApplication::Deinit() {
    // Both flags make repeated calls (from `Tick`, `WM_ENDSESSION`, the destructor) do nothing.
    // `LoadShuttingDown` is stored before the join so the loader stops at its next check instead
    // of being waited out.
    if (m_shutDown || m_shuttingDown) return;
    m_shuttingDown = true;
    m_loadState.store(LoadShuttingDown);
    GetLog().LogString(CLogClient::Info, L"Shutting down...");
    // The loader uses the managers: it must have ended before anything is released.
    JoinLoader();
    m_windowManager.Clear();
    if (m_renderer) m_renderer->ReleaseDDraw(false);
    if (m_SystemIntegration) m_SystemIntegration->RequestQuit();
    ClipCursor(nullptr);
    if (m_SystemIntegration) m_SystemIntegration->Close();
    // Stops and joins the limiter thread and closes its event.
    CFrameRateLimiter::SetFrameRate(0);
    m_shutDown = true;
    GetLog().LogString(CLogClient::Info, L"Shutdown complete");
}

void CApplication::Run() {
    if (m_SystemIntegration) m_SystemIntegration->Run();
}

// While minimized or inactive, each tick sleeps 50 ms and returns without updating, unless a load
// is running or paused.
void CApplication::Tick() {
    if (m_minimized || !m_active) {
        Sleep(50);
        int state = m_loadState.load();
        if (state != Loading && state != LoadPaused) return;
    }
    if (m_loaderThread) {
        int state = m_loadState.load();
        // The handle is kept while the thread still runs, so that shutdown can
        // join it before the managers it uses go away.
        if ((state == Loaded || state == LoadShuttingDown) &&
            WaitForSingleObject(m_loaderThread, 20) == WAIT_OBJECT_0) {
            CloseHandle(m_loaderThread);
            m_loaderThread = nullptr;
        }
    }
    HANDLE limiter = CFrameRateLimiter::GetEvent();
    // The limiter's event is auto-reset, so each tick consumes one signal and waits for the next
    // period; with no limiter, ticks run unpaced.
    if (limiter != INVALID_HANDLE_VALUE) WaitForSingleObject(limiter, INFINITE);
    Update();
    // A quit is acted on only after the frame's update has finished.
    if (m_quitRequested) Deinit();
}

// The letterbox is drawn after the scene and the cursor last, so the cursor stays on top of both.
void CApplication::Paint() {
    if (m_shutDown || !m_renderer) return;
    if (m_renderer->BeginScene()) {
        Render(m_renderer);
        DrawLetterbox();
        gui::CCursor::Instance()->Draw(m_renderer);
        m_renderer->EndScene();
    } else {
        GetLog().LogString(CLogClient::Warning, L"BeginScene failed!");
    }
}

// Bars are in source coordinates and mirror the active rect's offset on both sides. With the
// active rect at X=80 and a 640x480 source, the bars span x -80..0 and 640..720, each 480 high. A
// horizontal offset takes precedence; with no offset there are no bars.
std::vector<misc::Poly<4>> CApplication::GetLetterboxBars(const misc::Rect<float>& active,
                                                          const misc::Vector<int>& source) {
    float ox = active.X, oy = active.Y;
    float w = (float)source.X, h = (float)source.Y;
    auto bar = [](float x, float y, float bw, float bh) {
        return misc::Poly4FromPoints(misc::Vector<float>(x, y), misc::Vector<float>(x + bw, y),
                                     misc::Vector<float>(x + bw, y + bh), misc::Vector<float>(x, y + bh));
    };
    if (ox > 0) return {bar(-ox, 0, ox, h), bar(w, 0, ox, h)};
    if (oy > 0) return {bar(0, -oy, w, oy), bar(0, h, w, oy)};
    return {};
}

void CApplication::DrawLetterbox() {
    const graphics::Color black(0, 0, 0, 255);
    for (const auto& bar : GetLetterboxBars(m_renderer->GetActiveRect(), m_renderer->GetSourceResolution()))
        m_renderer->RenderFilledPoly4(bar, black);
}

// Null until a platform layer is set.
HWND CApplication::CRendererHostLink::GetRenderWindow() {
    return m_app->m_SystemIntegration ? m_app->m_SystemIntegration->GetWindow() : nullptr;
}

// The device's surfaces go with it and come back when it is made again.
void CApplication::CRendererHostLink::InvalidateSurfaces() {
    if (m_app->m_resourceManager) m_app->m_resourceManager->InvalidateSurfaces();
}

void CApplication::CRendererHostLink::RestoreLostSurfaces() {
    if (m_app->m_resourceManager) m_app->m_resourceManager->RestoreLostSurfaces();
}

// Unlinking clears only the GUI globals that still point at this object's members.
void CApplication::LinkToolkit(bool link) {
    if (link) {
        gui::SetTimeManager(&m_timeManager);
        gui::SetAudioManager(m_audioManager);
        gui::SetRenderer(m_renderer);
        gui::SetAppSettings(&m_settings);
        return;
    }
    if (gui::GetTimeManager() == &m_timeManager) gui::SetTimeManager(nullptr);
    if (m_audioManager && gui::GetAudioManager() == m_audioManager) gui::SetAudioManager(nullptr);
    if (m_renderer && gui::GetRenderer() == m_renderer) gui::SetRenderer(nullptr);
    if (gui::GetAppSettings() == &m_settings) gui::SetAppSettings(nullptr);
}

HWND CApplication::CGuiHostLink::GetHostWindow() {
    return m_app->m_SystemIntegration ? m_app->m_SystemIntegration->GetWindow() : nullptr;
}

void CApplication::CGuiHostLink::RunModal() {
    if (m_app->m_SystemIntegration) m_app->m_SystemIntegration->RunModal();
}

void CApplication::CGuiHostLink::EndModal() {
    if (m_app->m_SystemIntegration) m_app->m_SystemIntegration->EndModal();
}

void CApplication::Render(CRendererT* renderer) { m_windowManager.Draw(renderer); }

// Timers advance first, so the window manager and audio see this frame's time.
void CApplication::Update() {
    m_timeManager.Update();
    m_windowManager.Update();
    if (m_audioManager) m_audioManager->Update();
}

// Returning false cancels a mode change before any video mode is set.
bool CApplication::OnChangeScreenMode(bool, bool, unsigned, unsigned) { return true; }

// Called from `UpdateActivation` each time the effective activity changes.
void CApplication::OnActivate(bool) {}

// Messages for other windows, or arriving after shutdown, go straight to the default procedure.
// The window manager sees a message only while the window is visible and active, and never sees
// those that return early below.
LRESULT CApplication::WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (m_shutDown || !hwnd || !m_SystemIntegration || hwnd != m_SystemIntegration->GetWindow())
        return DefWindowProcW(hwnd, message, wparam, lparam);

    switch (message) {
    case WM_SIZE: {
        // Minimizing pauses all sounds at once, whatever the activation.
        bool minimized = wparam == SIZE_MINIMIZED;
        if (minimized != m_minimized) {
            m_minimized = minimized;
            if (minimized) {
                if (!m_soundsPaused && m_audioManager) {
                    m_audioManager->PauseAll(true);
                    m_soundsPaused = true;
                }
            } else if (m_soundsPaused && m_active && m_audioManager) {
                // Restored but still inactive: sounds wait for the activation.
                m_audioManager->PauseAll(false);
                m_soundsPaused = false;
            }
        }
        // The window's picture was laid out anew: what was shown no longer stands.
        if (m_renderer) m_renderer->InvalidateFrame();
        UpdateActivation();
        break;
    }
    case WM_DISPLAYCHANGE:
        // A display mode change settles after the frames that followed the
        // switch: an unchanged frame must still be shown on the new screen.
        if (m_renderer) m_renderer->InvalidateFrame();
        break;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        // The window's picture was damaged: an unchanged frame is shown again.
        if (m_renderer) m_renderer->InvalidateFrame();
        Paint();
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_CLOSE:
    case WM_QUIT:
        // Close and quit messages only ask the platform layer to quit; shutdown itself follows
        // from that request.
        m_SystemIntegration->RequestQuit();
        return 0;
    case WM_ERASEBKGND:
        // Claims the background as erased so the window is not cleared between frames.
        return 1;
    case WM_ENDSESSION:
        // A cancelled log-off (wparam false) leaves the game running.
        if (wparam) Deinit();
        break;
    case WM_ACTIVATEAPP:
        m_active = wparam != 0;
        UpdateActivation();
        break;
    }
    if (!m_minimized && m_active) m_windowManager.WindowProc(hwnd, message, wparam, lparam);
    if (!m_SystemIntegration) return DefWindowProcW(hwnd, message, wparam, lparam);
    return m_SystemIntegration->DefaultWindowProc(hwnd, message, wparam, lparam);
}

// The effective activity is active and not minimized; nothing happens unless it changed since the
// last call.
void CApplication::UpdateActivation() {
    bool effective = m_active && !m_minimized;
    if (effective == m_lastEffectiveActivity) return;
    m_lastEffectiveActivity = effective;

    // Timers keep running when focus is lost during a load, so a loading screen goes on animating.
    if (!(m_loadState.load() == Loading && !effective)) m_timeManager.Pause(!effective);

    if (effective) {
        // A load paused by deactivation resumes.
        CompareExchange(m_loadState, LoadPaused, Loading);
        if (m_soundsPaused) {
            if (m_audioManager) m_audioManager->PauseAll(false);
            m_soundsPaused = false;
        }
        OnActivate(true);
    } else {
        // Only in fullscreen does losing focus pause a running load; a windowed load continues in
        // the background.
        if (m_renderer && m_renderer->IsFullscreen()) CompareExchange(m_loadState, Loading, LoadPaused);
        m_windowManager.ReleaseMouseCapture();
        ClipCursor(nullptr);
        if (!m_soundsPaused && m_audioManager) {
            m_audioManager->PauseAll(true);
            m_soundsPaused = true;
        }
        OnActivate(false);
    }
}

// A zero width or height means the current desktop mode, fullscreen and 32-bit: on a 1920x1080
// desktop, 0x0 requests fullscreen 1920x1080 32-bit. That request is then matched against the
// renderer's list. Timers are paused across the change. The result is true only if width, height,
// depth or fullscreen actually differ afterwards, so a failed step or an identical mode returns
// false.
bool CApplication::ChangeScreenMode(bool fullscreen, bool bpp32, unsigned width, unsigned height) {
    if (!m_renderer || !m_SystemIntegration) return false;
    const bool oldFullscreen = m_renderer->IsFullscreen();
    const unsigned oldWidth = m_renderer->GetWidth();
    const unsigned oldHeight = m_renderer->GetHeight();
    const bool oldBpp32 = m_renderer->Is32BPP();

    bool searchModes = fullscreen;
    if (width == 0 || height == 0) {
        DEVMODEW mode = {};
        mode.dmSize = sizeof(mode);
        if (EnumDisplaySettingsExW(nullptr, ENUM_CURRENT_SETTINGS, &mode, 0)) {
            width = mode.dmPelsWidth;
            height = mode.dmPelsHeight;
        }
        bpp32 = true;
        fullscreen = true;
        searchModes = true;
    }
    if (searchModes) {
        std::vector<CRendererT::Resolution> modes;
        m_renderer->GetAvailableResolutions(modes);
        MatchDisplayMode(modes, width, height, bpp32);
    }

    bool changed = false;
    m_timeManager.Pause(true);
    GetLog().LogString(CLogClient::Trace, L"Changing screen mode...");
    if (OnChangeScreenMode(fullscreen, bpp32, width, height) &&
        m_SystemIntegration->SetVideoMode(fullscreen, bpp32, width, height) &&
        m_renderer->InitWindow(fullscreen, bpp32, width, height)) {
        m_windowManager.SetViewport(m_renderer->GetActiveRect(), m_renderer->GetScale());
        // The picture moved under the pointer: the game's cursor goes where the
        // pointer really is, and the first frame is drawn whole and shown.
        POINT pointer;
        HWND window = m_SystemIntegration->GetWindow();
        if (window && GetCursorPos(&pointer) && ScreenToClient(window, &pointer)) {
            const misc::Vector<int> client(pointer.x, pointer.y);
            gui::CCursor::Instance()->SetPosition(m_windowManager.ScreenToPicture(client));
        }
        m_renderer->InvalidateFrame();
        GetLog().LogString(CLogClient::Trace, L"Screen mode changed.");
        changed = m_renderer->GetWidth() != oldWidth || m_renderer->GetHeight() != oldHeight ||
                  m_renderer->Is32BPP() != oldBpp32 || m_renderer->IsFullscreen() != oldFullscreen;
    }
    m_timeManager.Pause(false);
    // Whatever the outcome, the window counts as not minimized and activation is re-evaluated.
    m_minimized = false;
    UpdateActivation();
    return changed;
}

// An exact match is kept. A listed mode of the same size but other depth flips the depth.
// Otherwise the last listed mode replaces the request. With {1024x768 16-bit, 1280x1024 32-bit},
// asking for 1024x768 32-bit gives 16-bit, and asking for 800x600 gives 1280x1024 32-bit.
void CApplication::MatchDisplayMode(const std::vector<CRendererT::Resolution>& modes, unsigned& width,
                                    unsigned& height, bool& bpp32) {
    bool otherDepth = false;
    for (const auto& mode : modes) {
        if (mode.Width != width || mode.Height != height) continue;
        if (mode.Bpp32 == bpp32) return;
        otherDepth = true;
    }
    if (otherDepth) {
        bpp32 = !bpp32;
    } else if (!modes.empty()) {
        width = modes.back().Width;
        height = modes.back().Height;
        bpp32 = modes.back().Bpp32;
    }
    // With no listed mode at all the request stands as asked.
}

// The parameter is unused; the work goes to whatever `g_Application` names when the thread starts.
DWORD WINAPI CApplication::LoaderThreadProc(void*) {
    if (g_Application) g_Application->RunLoadSteps();
    return 0;
}

// Both loops retry until the swap succeeds, since `compare_exchange_weak` reloads `state` on each
// failure. A paused state is replaced by `Loading` at the start and by `Loaded` at the end.
// `LoadShuttingDown` is never overwritten, and it skips loading entirely.
void CApplication::RunLoadSteps() {
    GetLog().LogString(CLogClient::Trace, L"Start load...");
    // A shutdown that came first stays final.
    int state = m_loadState.load();
    while (state != LoadShuttingDown && !m_loadState.compare_exchange_weak(state, Loading)) {
    }
    if (state != LoadShuttingDown) LoadResources();
    state = m_loadState.load();
    while (state != LoadShuttingDown && !m_loadState.compare_exchange_weak(state, Loaded)) {
    }
    GetLog().LogString(CLogClient::Trace, L"... end load");
}

void CApplication::StartLoadingThread() {
    // The handle stays set until `Tick` reaps the finished thread or `JoinLoader` runs, so a
    // second load cannot start before then.
    if (m_loaderThread) return; // one loader at a time
    m_loaderThread = CreateThread(nullptr, 0, &CApplication::LoaderThreadProc, nullptr, 0, nullptr);
    // A failed start leaves the handle null, so a later call may try again.
    if (!m_loaderThread)
        GetLog().LogFormat(CLogClient::Error, L"Cannot start the loader thread (error %lu)",
                           (unsigned long)GetLastError());
}

// Runs the same steps synchronously on the calling thread, without touching `m_loaderThread`.
void CApplication::Load() { RunLoadSteps(); }

// Blocks without timeout; callers rely on the loader reaching a check of `LoadShuttingDown`.
void CApplication::JoinLoader() {
    if (!m_loaderThread) return;
    WaitForSingleObject(m_loaderThread, INFINITE);
    CloseHandle(m_loaderThread);
    m_loaderThread = nullptr;
}

// Walks the top-level settings twice: every "Resources" group in document order, then every
// "Fonts" group. It stops after any group once shutdown has begun.
void CApplication::LoadResources() {
    for (const wchar_t* tag : {L"Resources", L"Fonts"}) {
        for (const auto& child : m_settings.GetChildren()) {
            if (child->GetId() != tag) continue;
            LoadGroupResources(*child);
            if (m_loadState.load() == LoadShuttingDown) return;
        }
    }
}

// Polls every 50 ms while paused; false means shutdown began, and the caller must stop.
bool CApplication::WaitWhileLoadPaused() {
    while (m_loadState.load() == LoadPaused) Sleep(50);
    return m_loadState.load() != LoadShuttingDown;
}

// Depth first: an element's subtree is loaded before the element itself, and groups are passed to
// `LoadResource` too. Pause and shutdown are checked before each step.
bool CApplication::LoadGroupResources(const CSettingsGroupT& group) {
    for (const auto& child : group.GetChildren()) {
        if (!WaitWhileLoadPaused()) return false;
        if (!child->GetChildren().empty() && !LoadGroupResources(*child)) return false;
        if (!WaitWhileLoadPaused()) return false;
        LoadResource(*child);
    }
    return true;
}

void CApplication::LoadResource(const CSettingsGroupT& element) {
    if (m_resourceManager) m_resourceManager->LoadResource(element);
}

void CApplication::SetMainWindow(CBaseWindowPtrT window) { m_windowManager.SetMainWindow(window); }

CApplication::CBaseWindowPtrT CApplication::GetMainWindow() { return m_windowManager.GetMainWindow(); }

CApplication::CBaseWindowPtrT CApplication::GetTopWindow() { return m_windowManager.GetTopWindow(); }

// Frame-rate limiter ---------------------------------------------------------

namespace {
// Period in milliseconds; zero tells the limiter thread to exit after its current sleep.
std::atomic<unsigned> g_limiterPeriod{0};
HANDLE g_limiterEvent = INVALID_HANDLE_VALUE;
HANDLE g_limiterThread = INVALID_HANDLE_VALUE;

// The period is re-read every cycle, so a new rate takes effect after at most one old period.
DWORD WINAPI LimiterThreadProc(void*) {
    unsigned period;
    while ((period = g_limiterPeriod.load()) != 0) {
        Sleep(period);
        SetEvent(g_limiterEvent);
    }
    return 0;
}
} // namespace

// 60 fps gives a 1000/60 = 16 ms period. Once the event exists, later calls only change the
// period. If the thread cannot start, the event is closed again and ticks stay unpaced.
void CFrameRateLimiter::SetFrameRate(unsigned framesPerSecond) {
    if (framesPerSecond > 0) {
        g_limiterPeriod.store(1000 / framesPerSecond);
        if (g_limiterEvent == INVALID_HANDLE_VALUE) {
            HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
            if (!event) return;
            g_limiterEvent = event;
            HANDLE thread = CreateThread(nullptr, 0, LimiterThreadProc, nullptr, 0, nullptr);
            if (thread) {
                SetThreadPriority(thread, THREAD_PRIORITY_TIME_CRITICAL);
                g_limiterThread = thread;
            } else {
                CloseHandle(event);
                g_limiterEvent = INVALID_HANDLE_VALUE;
            }
        }
        return;
    }
    // Zero is stored before the join so the thread leaves its loop; the join then waits at most
    // one period.
    g_limiterPeriod.store(0);
    if (g_limiterThread != INVALID_HANDLE_VALUE) {
        WaitForSingleObject(g_limiterThread, INFINITE);
        CloseHandle(g_limiterThread);
        g_limiterThread = INVALID_HANDLE_VALUE;
    }
    if (g_limiterEvent != INVALID_HANDLE_VALUE) {
        CloseHandle(g_limiterEvent);
        g_limiterEvent = INVALID_HANDLE_VALUE;
    }
}

// Returns `INVALID_HANDLE_VALUE` while no limiter runs, which `Tick` takes as "do not wait".
HANDLE CFrameRateLimiter::GetEvent() { return g_limiterEvent; }

}} // namespace velm::core
