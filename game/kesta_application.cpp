/*
 * Runs the game's application object: it wires the global services, script host, music playlist
 * and cursor glitter, then starts a 20 ms tick thread whose event paces Update. Init settles the
 * screen mode, forcing full screen on a low colour depth or a small display, creates the
 * repository and loads the first resources. LoadResources runs on the loader and fills a monotonic
 * progress value, while Update calls FinishLoading on the UI thread once the state reads Loaded.
 * Update, Render and WindowProc drive three close/windowed/minimize buttons drawn over every
 * screen in full screen mode. Deinit stops the loader before saving, and the destructor clears
 * only the globals that still point at this object.
 */
#include "game/kesta_application.h"

#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bindings/bindings.h"
#include "game/dialog_windows.h"
#include "game/game_services.h"
#include "game/game_flow.h"
#include "game/game_settings.h"
#include "game/game_widgets.h"
#include "game/game_window.h"
#include "game/main_menu_window.h"
#include "game/music_playlist.h"
#include "game/repository.h"
#include "game/script_registration.h"
#include "graphics/image.h"
#include "graphics/render_batch.h"
#include "gui/cursor.h"
#include "gui/window.h"
#include "gui/window_manager.h"
#include "lua/lua_host.h"
#include "misc/string_table.h"
#include "misc/utils.h"

namespace kesta {

using velm::core::CLogClient;
using velm::core::CSettingsGroup;
using velm::gui::CBaseWidget;
using velm::gui::CButtonWidget;
using velm::misc::Vector;

namespace {

// The frame tick: a time-critical thread that sets an auto-reset event every
// 20 ms, so that the frame step sleeps between frames instead of spinning.
HANDLE g_FrameTickEvent = nullptr;
HANDLE g_FrameTickThread = nullptr;
// Written by the UI thread and read by the tick thread.
std::atomic<bool> g_FrameTickRunning{false};

// Does nothing if already started. The event is auto-reset, so each wait in Update consumes
// exactly one tick.
void StartFrameTick() {
    if (g_FrameTickThread) return;
    g_FrameTickEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    g_FrameTickRunning = true;
    g_FrameTickThread = CreateThread(nullptr, 0, &CKestaApplication::FrameTickThreadProc, nullptr, 0, nullptr);
    if (g_FrameTickThread) SetThreadPriority(g_FrameTickThread, THREAD_PRIORITY_TIME_CRITICAL);
}

// Can be called twice, from Deinit and from the destructor. Waiting on the thread may take up to
// one tick's sleep.
void StopFrameTick() {
    g_FrameTickRunning = false;
    if (g_FrameTickThread) {
        WaitForSingleObject(g_FrameTickThread, INFINITE);
        CloseHandle(g_FrameTickThread);
        g_FrameTickThread = nullptr;
    }
    if (g_FrameTickEvent) {
        CloseHandle(g_FrameTickEvent);
        g_FrameTickEvent = nullptr;
    }
}

const CSettingsGroup& ButtonElement(const wchar_t* name) {
    const CSettingsGroup& buttons = GetConstantsSettings().GetChild(L"application", true).GetChild(L"buttons", true);
    return buttons.GetChild(name);
}

// Hidden and disabled always change together, so a hidden button also fails TakesPart and skips
// updates and input.
void SetShown(CButtonWidget* button, bool shown) {
    if (!button) return;
    if (shown)
        button->RemFlags(CBaseWidget::FlagHidden | CBaseWidget::FlagDisabled);
    else
        button->AddFlags(CBaseWidget::FlagHidden | CBaseWidget::FlagDisabled);
}

// Also true for a folder, which is how the saves folder is checked.
bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

} // namespace

CKestaApplication::CKestaApplication() {
    // Particle systems and effects made from here on take their timers from the frame.
    SetTimeManager(&CApplication::GetTimeManager());
    SetSettingsRoot(&GetSettings());
    // The script host is made here so that bindings can be registered before Init loads main.lua.
    m_MainLua.reset(new velm::lua::CLua(L"main", true));
    m_Playlist.reset(new CMusicPlaylist());
    m_CursorParticles = new CCompositeParticleSystem();
    SetOptionsTarget(this);
    RegisterGameWidgets();
    velm::lua::RegisterEngineBindings(*m_MainLua);
    RegisterScriptBindings(*m_MainLua);
}

CKestaApplication::~CKestaApplication() {
    // The destructor's own shutdown (when Deinit never ran) must not outlive the tick.
    Deinit();
    StopFrameTick();
    m_Playlist.reset();
    // Each global is cleared only if it still points at this application's object, so a
    // registration made by something else is left alone.
    if (kesta::GetRepository() == m_Repository.get()) SetRepository(nullptr);
    m_Repository.reset();
    m_CursorParticles.reset();
    m_ClickParticles.clear();
    m_CloseButton.reset();
    m_WindowedButton.reset();
    m_MinimizeButton.reset();
    m_MainLua.reset();
    // The cursor outlives the application, its images' textures do not.
    if (m_customCursors) velm::gui::CCursor::Instance()->EnableCustomCursors(false);
    if (GetOptionsTarget() == this) SetOptionsTarget(nullptr);
    if (kesta::GetTimeManager() == &CApplication::GetTimeManager()) kesta::SetTimeManager(nullptr);
    if (kesta::GetAudioManager() && kesta::GetAudioManager() == GetAudioManager()) kesta::SetAudioManager(nullptr);
    if (kesta::GetResourceManager() && kesta::GetResourceManager() == GetResourceManager())
        kesta::SetResourceManager(nullptr);
    SetSettingsRoot(nullptr);
}

// Rechecks the flag after sleeping so a stop requested mid-sleep sends no further tick.
DWORD WINAPI CKestaApplication::FrameTickThreadProc(void*) {
    while (g_FrameTickRunning) {
        Sleep(kFrameTickMs);
        if (!g_FrameTickRunning) break;
        SetEvent(g_FrameTickEvent);
    }
    return 0;
}

// Settings and strings are loaded before CApplication::Init. The global managers are set after it,
// since they come from it.
bool CKestaApplication::Init() {
    InstallGameFlow();
    StartFrameTick();
    RecordWorkingDirectory();
    m_WorkingFolder = GetWorkingDirectory();
    m_MainTimer = CApplication::GetTimeManager().AttachTimer(L"main", nullptr);
    velm::misc::CStringTable::Instance()->SetFileName(L"properties/strings.xml");
    LoadListedSettings(GetSettings(), L"properties/xml.xml");

    if (!CApplication::Init()) return false;
    SetResourceManager(GetResourceManager());
    SetAppDataFolder(GetAppDataFolder());
    SetAudioManager(GetAudioManager());

    if (!GetAppDataFolder().empty()) {
        const std::wstring saves = GetSavesFolder();
        // SHCreateDirectoryExW also creates missing parent folders.
        if (!FileExists(saves)) SHCreateDirectoryExW(nullptr, saves.c_str(), nullptr);
    }

    DEVMODEW mode = {};
    mode.dmSize = sizeof(mode);
    EnumDisplaySettingsExW(nullptr, ENUM_CURRENT_SETTINGS, &mode, 0);
    // A depth of 0 means unknown and is let through. Below 32 bits, full screen is tried and the
    // depth read again; if it is still below 32, Init fails.
    if (mode.dmBitsPerPel != 0 && mode.dmBitsPerPel < 32) {
        CApplication::ChangeScreenMode(true, true, 0, 0);
        EnumDisplaySettingsExW(nullptr, ENUM_CURRENT_SETTINGS, &mode, 0);
        if (mode.dmBitsPerPel < 32) {
            GetGameLog().LogString(CLogClient::Error, L"The display cannot show 32 bits per pixel");
            return false;
        }
        m_FullScreenForced = true;
    }
    // The window is 1024×768, so a display no larger in either direction, or exactly that size,
    // forces full screen. Example: 1280×720 has too small a height.
    if (mode.dmPelsHeight < 768 || mode.dmPelsWidth < 1024 || (mode.dmPelsWidth == 1024 && mode.dmPelsHeight == 768))
        m_FullScreenForced = true;

    // A game without its script still starts; the script host reports a script that fails.
    if (FileExists(L"scripts/main.lua"))
        m_MainLua->LoadScript(L"scripts/main.lua");
    else
        GetGameLog().LogString(CLogClient::Warning, L"No scripts/main.lua");

    m_Repository.reset(new CRepository());
    SetRepository(m_Repository.get());
    // The current profile's option wins; otherwise the default option "full_screen" must read
    // exactly "true".
    if (CProfilePtr profile = GetCurrentProfile())
        m_FullScreenPreferred = profile->GetOptions().GetFullScreen();
    else
        m_FullScreenPreferred = GetConstantsSettings().GetChild(L"default_options").GetValue(L"full_screen") == L"true";

    // Screens are laid out at 1024×768 whatever the actual mode is.
    if (GetRenderer()) GetRenderer()->SetSourceResolution(1024, 768);
    if (m_FullScreenForced || m_FullScreenPreferred)
        CApplication::ChangeScreenMode(true, true, 0, 0);
    else
        CApplication::ChangeScreenMode(false, true, 1024, 768);

    if (GetResourceManager()) {
        // Only the Resources group with id "load" is loaded now, along with the fonts; the
        // remaining groups wait for LoadResources.
        const CSettingsGroup* first =
            GetSettings().GetChild(L"Resources").GetChildByAttributeRef(L"group", L"id", L"load", true);
        if (first) GetResourceManager()->LoadResources(*first);
        GetResourceManager()->LoadResources(GetSettings().GetChild(L"Fonts"));
    }
    // The puzzle catalogue (descriptions and thumbnails) is scanned by the loader,
    // behind the loading screen, so that the first frame comes sooner.
    return true;
}

void CKestaApplication::Deinit() {
    // Runs once; the destructor's call returns here after an earlier Deinit.
    if (IsShutDown()) return;
    m_ClickParticles.clear();
    // The loader may still be filling the catalogue: it ends before the catalogue is saved.
    SetLoadState(LoadShuttingDown);
    // The loader must be finished before the repository is saved below.
    JoinLoader();
    // Quitting from the table keeps the game as leaving it does.
    if (auto* table = dynamic_cast<CGameWindow*>(GetWindowManager().GetMainWindow().get())) table->KeepGameAtQuit();
    if (m_Repository) m_Repository->Save();
    if (m_MainTimer) {
        CApplication::GetTimeManager().RemoveTimer(m_MainTimer);
        m_MainTimer = nullptr;
    }
    CApplication::Deinit();
    StopFrameTick();
}

void CKestaApplication::Update() {
    if (g_FrameTickEvent) {
        LARGE_INTEGER start, end, frequency;
        QueryPerformanceCounter(&start);
        // Blocks until the next tick and records how long the wait lasted in milliseconds.
        WaitForSingleObject(g_FrameTickEvent, INFINITE);
        QueryPerformanceCounter(&end);
        QueryPerformanceFrequency(&frequency);
        m_lastTickWaitMs = double(end.QuadPart - start.QuadPart) * 1000.0 / double(frequency.QuadPart);
    }

    if (m_MainTimer) {
        const float now = m_MainTimer->GetTime();
        // A negative value means not yet started, so the first check comes 1000 timer units after
        // the first frame.
        if (m_lastScriptCheck < 0) m_lastScriptCheck = now;
        if (now - m_lastScriptCheck >= 1000) {
            m_MainLua->CheckFileChanges();
            m_lastScriptCheck = now;
        }
    }

    // Made here, on the UI thread, once the loader is done with them.
    if (!m_loadingFinished && GetLoadState() == Loaded) FinishLoading();

    CApplication::Update();
    // From here on WindowProc lets WM_PAINT through to normal drawing.
    m_frameStepped = true;

    // Disabled buttons are hidden ones (see SetShown), so only the visible buttons update.
    for (int i = 0; i < 3; ++i) {
        CButtonWidget* button = Button(i);
        if (button && !button->IsDisabled()) button->Update();
    }

    // When the current track has ended, the next one starts.
    if (GetAudioManager() && m_Playlist->IsIdle()) m_Playlist->PlayNext();

    if (velm::gui::CCursor::Instance()->IsCustomCursorsEnabled()) {
        const Vector<int>& cursor = velm::gui::CCursor::Instance()->GetPosition();
        // The glitter follows a moving cursor only: a still one lets the last
        // particles die and the screen come to rest. A short hold bridges mouse
        // messages that come slower than the frame steps.
        if (cursor != m_trailCursor) {
            m_trailCursor = cursor;
            m_trailStillSteps = 0;
        } else if (m_trailStillSteps <= TrailHoldSteps) {
            ++m_trailStillSteps;
        }
        m_CursorParticles->SetStopEmitAll(m_trailStillSteps > TrailHoldSteps);
        // The shifted position is cut to whole pixels.
        m_CursorParticles->SetPosition((float)(int)((float)cursor.X + m_CursorParticleShift.X),
                                       (float)(int)((float)cursor.Y + m_CursorParticleShift.Y));
        m_CursorParticles->Update();
        for (auto it = m_ClickParticles.begin(); it != m_ClickParticles.end();) {
            // A burst whose Update returns true is dropped.
            if ((*it)->Update())
                it = m_ClickParticles.erase(it);
            else
                ++it;
        }
    }
}

void CKestaApplication::Render(CRendererT* renderer) {
    CApplication::Render(renderer);
    // The cursor's glitter and what follows move over the screens: the renderer
    // keeps the screens' picture without them.
    renderer->MarkOverlay();
    if (velm::gui::CCursor::Instance()->IsCustomCursorsEnabled()) {
        m_CursorParticles->Draw(renderer);
        for (const auto& burst : m_ClickParticles) burst->Draw(renderer);
    }
    // Drawn last, above the screens and the glitter.
    for (int i = 0; i < 3; ++i) {
        CButtonWidget* button = Button(i);
        if (button && !button->IsHidden()) button->Render(*renderer);
    }
    DrawOverlay(renderer);
}

// Example with IdlePaintDivisor 4: when idle, only every fourth call paints. The turn counter
// advances on every call, including active ones. The unsigned tick subtraction stays correct when
// GetTickCount wraps.
bool CKestaApplication::ShouldPaint() {
    ++m_paintTurn;
    if (GetLoadState() != Loaded) return true;
    if (GetTickCount() - m_lastActivity < IdleAfterMs) return true;
    // Something moved in the last frame drawn: it keeps the tick's pace.
    if (GetRenderer() && GetRenderer()->WasLastFrameChanged()) return true;
    return m_paintTurn % IdlePaintDivisor == 0;
}

void CKestaApplication::Paint() {
    if (ShouldPaint()) CApplication::Paint();
}

void CKestaApplication::DrawOverlay(CRendererT* renderer) {
    // Frames are counted only on frames that draw the overlay, so the rate is frames drawn per
    // 1000 timer units.
    if (!m_showFps) return;
    const velm::graphics::CFont* font = GetResourceManager() ? GetResourceManager()->GetFont(L"regular_font") : nullptr;
    if (!font) return;
    ++m_fpsFrames;
    // The timer is attached again if the time manager no longer holds it.
    if (!m_fpsTimer || !velm::core::CTimeManager::IsLiveTimer(m_fpsTimer)) {
        m_fpsTimer = CApplication::GetTimeManager().AttachTimer(L"", nullptr);
        if (!m_fpsTimer) return;
        m_fpsSince = m_fpsTimer->GetTime();
    }
    if (m_fpsTimer->GetTime() - m_fpsSince > 1000) {
        m_fpsSince = m_fpsTimer->GetTime();
        m_fpsRate = m_fpsFrames;
        m_fpsFrames = 0;
    }
    // Four rows stacked by font height: frame rate, triangle count, draw-call count and playing
    // sounds.
    const unsigned counts[] = {(unsigned)m_fpsRate, velm::graphics::CRenderBatch::s_Triangles,
                               velm::graphics::CRenderBatch::s_DrawCalls};
    const velm::graphics::Color white(255, 255, 255, 255), clear(0, 0, 0, 0);
    const float h = (float)font->PixHeight;
    for (int i = 0; i < 3; ++i)
        renderer->RenderString(font, std::to_wstring(counts[i]), 0, h * i, -1, -1, 1.0f, white, clear);
    const int sounds = GetAudioManager() ? GetAudioManager()->GetPlayingSoundCount() : 0;
    renderer->RenderString(font, L"sound:" + std::to_wstring(sounds), 0, h * 3, -1, -1, 1.0f, white, clear);
}

// Index 0 is close and 1 is windowed; any other index means minimize.
CButtonWidget* CKestaApplication::Button(int index) const {
    switch (index) {
    case 0: return m_CloseButton.get();
    case 1: return m_WindowedButton.get();
    default: return m_MinimizeButton.get();
    }
}

bool CKestaApplication::TakesPart(const CButtonWidget* button) { return button && !button->IsDisabled(); }

LRESULT CKestaApplication::WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    // Input, paint, resize and activation reset the idle clock that ShouldPaint reads.
    if ((message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) || (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
        message == WM_PAINT || message == WM_SIZE || message == WM_ACTIVATEAPP)
        m_lastActivity = GetTickCount();
    velm::core::CSystemIntegration* host = GetSystemIntegration();
    // Before the first frame step the screen has nothing to show yet, and every frame drawn
    // then costs as much as a full one under a software device: the step's own paint follows
    // within a tick, so the damage is only acknowledged here.
    if (message == WM_PAINT && !m_frameStepped && !IsShutDown() && hwnd && host && hwnd == host->GetWindow()) {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        if (GetRenderer()) GetRenderer()->InvalidateFrame();
        EndPaint(hwnd, &ps);
        return 0;
    }
    if (!IsShutDown() && hwnd && host && hwnd == host->GetWindow() &&
        (message == WM_MOUSEMOVE || message == WM_LBUTTONDOWN || message == WM_LBUTTONUP)) {
        CBaseWindowPtrT main = GetMainWindow();
        if (main && !(main->GetFlags() & (CBaseWidget::FlagDisabled | CBaseWidget::FlagDead))) {
            // Cast through short so coordinates left of or above the window stay negative.
            const Vector<int> screen((int)(short)LOWORD(lparam), (int)(short)HIWORD(lparam));
            const Vector<int> point = GetWindowManager().ScreenToWindow(screen);
            bool passOn = true;
            if (message == WM_MOUSEMOVE)
                passOn = OnMouseMove(point);
            else if (message == WM_LBUTTONDOWN)
                passOn = OnMouseDown(point);
            else
                passOn = OnMouseUp(point);
            // A message a button took goes to the default procedure and bypasses CApplication, so
            // the screens under the button never see it.
            if (!passOn) return host->DefaultWindowProc(hwnd, message, wparam, lparam);
        }
    }
    return CApplication::WindowProc(hwnd, message, wparam, lparam);
}

// Every enabled button under the point gets the press, and any hit makes the result false. A click
// burst is added for every press while custom cursors are on, hit or not.
bool CKestaApplication::OnMouseDown(const Vector<int>& point) {
    bool result = true;
    for (int i = 0; i < 3; ++i) {
        CButtonWidget* button = Button(i);
        if (!TakesPart(button) || !button->GetPoly().IsContains(Vector<float>((float)point.X, (float)point.Y)))
            continue;
        button->OnMouseDown(button->AdaptPos(point), CBaseWidget::LeftButton, 0, false);
        result = false;
    }
    if (velm::gui::CCursor::Instance()->IsCustomCursorsEnabled() && !IsShutDown()) {
        CCompositeParticleSystemPtr burst(new CCompositeParticleSystem());
        burst->Load(FindEffectDescription(GetConstantsSettings().GetChild(L"cursor").GetValue(L"click_particle")));
        burst->SetPosition((float)point.X, (float)point.Y);
        m_ClickParticles.push_front(burst);
    }
    return result;
}

// Only the first enabled button under the point acts. Close shuts down, windowed drops full screen
// from the profile unless it is forced, and minimize iconifies the window. Each returns false so
// the release is not passed on.
bool CKestaApplication::OnMouseUp(const Vector<int>& point) {
    for (int i = 0; i < 3; ++i) {
        // Held: a handler below may release the button.
        velm::gui::CButtonWidgetPtrT button(Button(i));
        if (!TakesPart(button.get()) ||
            !button->GetPoly().IsContains(Vector<float>((float)point.X, (float)point.Y)))
            continue;
        button->OnMouseUp(button->AdaptPos(point), CBaseWidget::LeftButton, 0, false);
        if (i == 0) {
            Shutdown();
            return false;
        }
        if (i == 1) {
            CProfilePtr profile = m_Repository ? GetCurrentProfile() : CProfilePtr();
            if (profile && !m_FullScreenForced) profile->GetOptions().SetFullScreen(false);
            // If the switch to a window fails, the extended options dialog opens over the top
            // window.
            if (!CApplication::ChangeScreenMode(false, true, 1024, 768)) {
                // Told like every other dialog: centred over the window it stops.
                if (CBaseWindowPtrT top = GetTopWindow())
                    RunModalWindow(top.get(), new velm::gui::CWindow(), L"game_options_extended");
            }
            return false;
        }
        if (GetSystemIntegration() && GetSystemIntegration()->GetWindow())
            ShowWindow(GetSystemIntegration()->GetWindow(), SW_MINIMIZE);
        return false;
    }
    return true;
}

bool CKestaApplication::OnMouseMove(const Vector<int>& point) {
    for (int i = 0; i < 3; ++i) {
        CButtonWidget* button = Button(i);
        if (!TakesPart(button)) continue;
        const bool outside = !button->GetPoly().IsContains(Vector<float>((float)point.X, (float)point.Y));
        // Buttons outside the point still get the move, flagged as broadcast, so their hover look
        // can end.
        button->OnMouseMove(button->AdaptPos(point), 0, outside);
    }
    return true;
}

bool CKestaApplication::OnChangeScreenMode(bool fullscreen, bool bpp32, unsigned width, unsigned height) {
    // A mode change counts as activity, so the next frames paint at full pace.
    m_lastActivity = GetTickCount();
    ShowButtons(fullscreen);
    return true;
}

void CKestaApplication::ShowButtons(bool fullscreen) {
    SetShown(m_CloseButton.get(), fullscreen);
    SetShown(m_MinimizeButton.get(), fullscreen);
    // The windowed button stays hidden while full screen is forced, because leaving full screen
    // would not work there.
    SetShown(m_WindowedButton.get(), fullscreen && !m_FullScreenForced);
}

bool CKestaApplication::LoadGroups(const CSettingsGroupT& group) { return LoadGroupResources(group); }

namespace {

// Elements below the group at any depth: what LoadGroupResources hands over.
unsigned CountResourceElements(const CSettingsGroup& group) {
    // Example: a group with two children, each holding one child, counts 4.
    unsigned count = 0;
    for (const auto& child : group.GetChildren()) count += 1 + CountResourceElements(*child);
    return count;
}

} // namespace

// Runs on the loader. The total is every element in the three groups plus one for the catalogue
// scan. A failed group or a shutdown during a pause returns early and leaves the progress short of
// 1. Afterwards the loading screen is held, in 50 ms sleeps, until the minimum time has passed.
void CKestaApplication::LoadResources() {
    m_loadStart = CApplication::GetTimeManager().GetTimeExact();
    // The shortest time the loading screen shows, read once.
    if (m_minimumLoadingTime < 0) {
        m_minimumLoadingTime = 0;
        GetConstantsSettings().GetChild(L"loading").ReadFloat(L"time", m_minimumLoadingTime);
    }
    static const wchar_t* const groups[] = {L"Resources", L"Sounds", L"Fonts"};
    m_loadDone = m_loadTotal = 0;
    for (const wchar_t* name : groups) m_loadTotal += CountResourceElements(GetSettings().GetChild(name));
    ++m_loadTotal;  // the catalogue
    UpdateLoadingProgress();
    if (m_Repository) m_Repository->ScanPuzzles();
    ++m_loadDone;
    UpdateLoadingProgress();
    for (const wchar_t* name : groups) {
        if (!LoadGroups(GetSettings().GetChild(name))) return;
    }
    if (!WaitWhileLoadPaused()) return;
    while (GetLoadState() != LoadShuttingDown &&
           CApplication::GetTimeManager().GetTimeExact() < m_loadStart + m_minimumLoadingTime) {
        UpdateLoadingProgress();
        Sleep(50);
    }
    m_loadingProgress.store(1.0f);
}

void CKestaApplication::LoadResource(const CSettingsGroupT& element) {
    CApplication::LoadResource(element);
    ++m_loadDone;
    UpdateLoadingProgress();
}

// The share is also capped by the elapsed fraction of the minimum time. Example: 50 of 100 done,
// minimum 4000, 1000 gone: min(0.5, 0.25) = 0.25.
void CKestaApplication::UpdateLoadingProgress() {
    float share = m_loadTotal ? (float)m_loadDone / (float)m_loadTotal : 1.0f;
    if (m_minimumLoadingTime > 0) {
        const double gone = CApplication::GetTimeManager().GetTimeExact() - m_loadStart;
        share = std::min(share, (float)(gone / m_minimumLoadingTime));
    }
    share = std::max(0.0f, std::min(1.0f, share));
    // Never backwards: a paused clock must not shrink the bar.
    if (share > m_loadingProgress.load()) m_loadingProgress.store(share);
}

// Runs once, on the UI thread, after the loader reports Loaded.
void CKestaApplication::FinishLoading() {
    m_loadingFinished = true;
    m_showFps = GetGameSettings().GetValue(L"show_fps") == L"true";
    const CSettingsGroup& cursor = GetConstantsSettings().GetChild(L"cursor");
    m_CursorParticles->Load(FindEffectDescription(cursor.GetValue(L"small_particle")));
    cursor.ReadFloatVector(L"small_particle_shift", m_CursorParticleShift);

    const wchar_t* names[] = {L"close", L"win", L"minimize"};
    velm::gui::CButtonWidgetPtrT* slots[] = {&m_CloseButton, &m_WindowedButton, &m_MinimizeButton};
    // All three buttons are created before any are placed. Each takes its image and coordinate
    // from its element under application/buttons.
    for (int i = 0; i < 3; ++i)
        *slots[i] = new CButtonWidget(velm::graphics::CImage(ButtonElement(names[i]).GetValue(L"image")));
    for (int i = 0; i < 3; ++i) {
        Vector<float> at;
        ButtonElement(names[i]).ReadFloatVector(L"coordinate", at);
        (*slots[i])->SetOffset(at.X, at.Y);
    }
    // The screen is full when either the player or the display asked for it.
    ShowButtons(m_FullScreenPreferred || m_FullScreenForced);
}

void CKestaApplication::CreateMainMenu() {
    const CSettingsGroup* element = nullptr;
    // "use_test_window" picks the test window first. Otherwise main_menu_window is used, with the
    // test window as a fallback.
    if (GetGameSettings().GetValue(L"use_test_window") == L"true")
        element = GetGUISettings().GetChildByAttributeRef(L"window", L"id", L"test", true);
    if (!element) element = GetGUISettings().GetChildByAttributeRef(L"window", L"id", L"main_menu_window");
    if (!element) element = GetGUISettings().GetChildByAttributeRef(L"window", L"id", L"test", true);
    if (!element) {
        GetGameLog().LogString(CLogClient::Error, L"No window \"main_menu_window\" in the GUI settings");
        return;
    }
    const bool menu = element->GetValue(L"id") == L"main_menu_window";
    // Only the main_menu_window element becomes a CMainMenuWindow; any other becomes a plain
    // CWindow.
    boost::intrusive_ptr<velm::gui::CWindow> window(menu ? new CMainMenuWindow() : new velm::gui::CWindow());
    window->Load(*element, GetGUITemplatesSettings());
    window->UpdateLayout();
    SetMainWindow(window);
}

bool CKestaApplication::IsFullscreen() const { return GetRenderer() && GetRenderer()->IsFullscreen(); }

void CKestaApplication::ChangeScreenMode(bool fullscreen, unsigned width, unsigned height) {
    // Before the window exists Init picks the mode itself from the same option.
    if (!GetSystemIntegration() || !GetSystemIntegration()->GetWindow()) return;
    CApplication::ChangeScreenMode(fullscreen, true, width, height);
}

void CKestaApplication::SetGroupVolume(const std::wstring& group, float volume) {
    if (GetAudioManager()) GetAudioManager()->SetGroupVolume(group, volume);
}

void CKestaApplication::EnableCustomCursors(bool enable) {
    // Recorded so that the destructor turns custom cursors off again.
    m_customCursors = enable;
    velm::gui::CCursor::Instance()->EnableCustomCursors(enable);
}

// Null when the running application is not a CKestaApplication.
CKestaApplication* GetKestaApplication() { return dynamic_cast<CKestaApplication*>(g_Application); }

const CSettingsGroup& GetParticlesSettings() { return GetRootGroup(L"Particles"); }
const CSettingsGroup& GetEffectsSettings() { return GetRootGroup(L"Effects"); }

} // namespace kesta
