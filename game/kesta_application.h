#pragma once
// The game's application object: the engine frame plus the frame tick that
// paces it, the game's start-up and shutdown order, the resource loading behind
// the loading screen, the three application buttons that float over every
// full-screen screen, the cursor trail and click bursts, the music playlist and
// the frame-rate overlay.
#include <windows.h>

#include <atomic>
#include <list>
#include <memory>
#include <string>

#include "core/frame/application.h"
#include "game/composite_particles.h"
#include "game/options_value.h"
#include "gui/button_widget.h"

namespace velm { namespace lua { class CLua; } }

namespace kesta {

class CRepository;
class CMusicPlaylist;

class CKestaApplication : public velm::core::CApplication, public COptionsTarget {
public:
    CKestaApplication();
    ~CKestaApplication() override;

    bool Init() override;
    void Deinit() override;
    LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) override;
    bool OnChangeScreenMode(bool fullscreen, bool bpp32, unsigned width, unsigned height) override;
    void Render(CRendererT* renderer) override;
    void Update() override;
    // Runs on the loader thread.
    void LoadResources() override;
    // What the loading screen's bar shows, 0 to 1: the share of resource elements loaded,
    // held back to the share of the shortest loading time gone by, so that the bar is
    // full exactly when loading ends.
    float GetLoadingProgress() const { return m_loadingProgress.load(); }
    // An idle screen is drawn less often (see ShouldPaint).
    void Paint() override;

    // The first screen after loading; the loading window asks for it once.
    void CreateMainMenu();
    // Hands every element below the group to the resource manager, nested
    // elements first; false when loading was stopped by shutdown.
    bool LoadGroups(const CSettingsGroupT& group);

    // The application buttons' share of the mouse (main-window coordinates);
    // false means the message was taken and the GUI must not see it.
    bool OnMouseDown(const velm::misc::Vector<int>& point);
    bool OnMouseUp(const velm::misc::Vector<int>& point);
    bool OnMouseMove(const velm::misc::Vector<int>& point);

    static DWORD WINAPI FrameTickThreadProc(void*);

    // COptionsTarget: what applying a player's options changes.
    bool IsFullscreen() const override;
    bool IsFullScreenForced() const override { return m_FullScreenForced; }
    void ChangeScreenMode(bool fullscreen, unsigned width, unsigned height) override;
    void SetGroupVolume(const std::wstring& group, float volume) override;
    void EnableCustomCursors(bool enable) override;
    using CApplication::ChangeScreenMode;

    bool IsFullScreenPreferred() const { return m_FullScreenPreferred; }
    velm::lua::CLua& GetMainLua() { return *m_MainLua; }
    CRepository* GetRepository() const { return m_Repository.get(); }
    CMusicPlaylist& GetPlaylist() { return *m_Playlist; }
    velm::gui::CButtonWidgetPtrT GetCloseButton() const { return m_CloseButton; }
    velm::gui::CButtonWidgetPtrT GetWindowedButton() const { return m_WindowedButton; }
    velm::gui::CButtonWidgetPtrT GetMinimizeButton() const { return m_MinimizeButton; }
    CCompositeParticleSystem& GetCursorParticles() { return *m_CursorParticles; }
    size_t GetClickParticleCount() const { return m_ClickParticles.size(); }
    const std::wstring& GetWorkingFolder() const { return m_WorkingFolder; }
    // True once the end of loading has made the buttons and the cursor trail.
    bool IsLoadingFinished() const { return m_loadingFinished; }
    // Whether this turn of the loop draws: every turn while loading, for a
    // second after any input or window change and while the frames drawn keep
    // changing (animations, particles); otherwise every IdlePaintDivisor-th turn
    // looks for a change. An unchanged frame costs no device work (the renderer
    // shows only frames that differ), so an idle screen leaves the core alone.
    bool ShouldPaint();
    static const unsigned IdleAfterMs = 1000;
    static const unsigned IdlePaintDivisor = 5;
    // Frame steps the cursor trail keeps emitting after the cursor stopped.
    static const int TrailHoldSteps = 8;
    // How long the last frame step waited for its tick (benchmarks take it out
    // of a frame's time).
    double GetLastTickWaitMs() const { return m_lastTickWaitMs; }

protected:
    // Tests force the display check's outcome.
    void SetFullScreenForced(bool forced) { m_FullScreenForced = forced; }
    // Loader thread: one element handed over, the bar moves on.
    void LoadResource(const CSettingsGroupT& element) override;

private:
    // The end of loading, on the UI thread once the loader has finished: the
    // cursor trail, the buttons and their visibility.
    void FinishLoading();
    void ShowButtons(bool fullscreen);
    void ReadDisplayCheck();
    void DrawOverlay(CRendererT* renderer);
    // Loader thread: publishes the bar's value from the counts and the clock.
    void UpdateLoadingProgress();
    // The three buttons in their fixed order: close, "win", minimize.
    velm::gui::CButtonWidget* Button(int index) const;
    static bool TakesPart(const velm::gui::CButtonWidget* button);

    std::unique_ptr<velm::lua::CLua> m_MainLua;
    bool m_FullScreenPreferred = false;
    velm::gui::CButtonWidgetPtrT m_CloseButton;
    velm::gui::CButtonWidgetPtrT m_MinimizeButton;
    velm::gui::CButtonWidgetPtrT m_WindowedButton;
    std::unique_ptr<CRepository> m_Repository;
    std::unique_ptr<CMusicPlaylist> m_Playlist;
    velm::core::CTimer* m_MainTimer = nullptr;
    CCompositeParticleSystemPtr m_CursorParticles;
    velm::misc::Vector<float> m_CursorParticleShift;
    std::list<CCompositeParticleSystemPtr> m_ClickParticles;  // newest first
    std::wstring m_WorkingFolder;
    bool m_FullScreenForced = false;

    bool m_loadingFinished = false;
    bool m_showFps = false;
    // The frame-rate overlay: frames counted over each second of its timer.
    velm::core::CTimer* m_fpsTimer = nullptr;
    float m_fpsSince = 0;
    int m_fpsFrames = 0, m_fpsRate = 0;
    float m_lastScriptCheck = -1;
    double m_loadStart = 0;
    float m_minimumLoadingTime = -1;
    // Written by the loader thread only; the bar reads the published value.
    unsigned m_loadTotal = 0, m_loadDone = 0;
    std::atomic<float> m_loadingProgress{0.0f};
    DWORD m_lastActivity = 0;
    unsigned m_paintTurn = 0;
    bool m_frameStepped = false;  // the screen has had its first frame step
    velm::misc::Vector<int> m_trailCursor{-100000, -100000};  // where the trail last saw the cursor
    int m_trailStillSteps = 0;  // frame steps since it moved
    double m_lastTickWaitMs = 0;
    bool m_customCursors = false;  // this application gave the cursor its images
};

// The running game's application (g_Application), or null.
CKestaApplication* GetKestaApplication();

// Direct children of the settings root: "Particles" and "Effects" (the shared
// empty group when missing). The others are in game/game_settings.h.
const velm::core::CSettingsGroup& GetParticlesSettings();
const velm::core::CSettingsGroup& GetEffectsSettings();

// The frame tick's period: the frame step runs at most once per this many ms.
const unsigned kFrameTickMs = 20;

} // namespace kesta
