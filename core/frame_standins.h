#pragma once
// Stand-ins for the services the application frame drives whose own
// subsystems are not in the engine yet. Each offers only what the frame
// calls, under the real operation names, so that swapping one for the real
// class is a change of the matching alias in core/application.h.
#include <windows.h>

#include <boost/intrusive_ptr.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "misc/geometry.h"
#include "core/settings.h"
#include "core/timer.h"
#include "misc/ref_counted.h"

namespace velm { namespace core { class CApplication; } }

namespace velm { namespace standin {

// Hands each resource element to `OnLoadResource` when set (tests watch it).
class CResourceManager {
public:
    void LoadResource(const core::CSettingsGroup& element);
    std::function<void(const core::CSettingsGroup&)> OnLoadResource;
};

class CAudioManager {
public:
    explicit CAudioManager(core::CTimer* timer) : m_timer(timer) {}
    void PauseAll(bool pause) { (pause ? m_pauses : m_resumes)++; }
    void Update() {}
    int GetPauseCount() const { return m_pauses; }
    int GetResumeCount() const { return m_resumes; }
    core::CTimer* GetTimer() const { return m_timer; }
private:
    core::CTimer* m_timer;
    int m_pauses = 0;
    int m_resumes = 0;
};

// Keeps the screen mode and computes the letterbox; draws nothing.
class CRenderer {
public:
    struct Resolution {
        unsigned Width;
        unsigned Height;
        bool Bpp32;
    };

    explicit CRenderer(core::CApplication* application);
    bool InitWindow(bool fullscreen, bool bpp32, unsigned width, unsigned height);
    void ReleaseDDraw(bool keepDirectDraw) {}
    bool BeginScene() { return !m_failScenes && m_width != 0; }
    void EndScene() {}
    void SetSourceResolution(int width, int height);
    misc::Vector<int> GetSourceResolution() const { return m_source; }
    const misc::Vector<float>& GetScale() const { return m_scale; }
    misc::Rect<float> GetActiveRect() const;
    bool IsFullscreen() const { return m_fullscreen; }
    bool Is32BPP() const { return m_bpp32; }
    unsigned GetWidth() const { return m_width; }
    unsigned GetHeight() const { return m_height; }
    void GetAvailableResolutions(std::vector<Resolution>& out) const { out = m_resolutions; }
    void RenderFilledPoly4(const misc::Poly<4>& poly, const graphics::Color& color);

    // Test seams of the stand-in.
    std::vector<Resolution> m_resolutions;
    bool m_failInit = false;
    bool m_failScenes = false;
    std::vector<misc::Poly<4>> m_filledPolys;

private:
    void UpdateLetterbox();
    bool m_fullscreen = false;
    bool m_bpp32 = false;
    unsigned m_width = 0;
    unsigned m_height = 0;
    misc::Vector<int> m_source;
    misc::Vector<float> m_scale{1.0f, 1.0f};
    misc::Vector<float> m_offset;
};

class CBaseWindow : public misc::CRefCountedObj {
public:
    virtual boost::intrusive_ptr<CBaseWindow> GetChildWindow() { return m_child; }
    virtual void SetSize(const misc::Vector<float>& size) { m_size = size; }
    virtual void UpdateLayout() {}
    boost::intrusive_ptr<CBaseWindow> m_child;
    misc::Vector<float> m_size;
};
typedef boost::intrusive_ptr<CBaseWindow> CBaseWindowPtr;

// Window stack: main window switching, viewport and mouse capture only.
class CWindowManager {
public:
    void SetMainWindow(CBaseWindowPtr window) { m_pending = window; }
    CBaseWindowPtr GetMainWindow() const { return m_main; }
    void Update();
    void Draw(CRenderer* renderer) {}
    void Clear() { m_main.reset(); m_pending.reset(); }
    void SetViewport(const misc::Rect<float>& viewport, const misc::Vector<float>& scale) {
        m_viewport = viewport;
        m_scale = scale;
    }
    void ReleaseMouseCapture() { ReleaseCapture(); }
    void WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    const misc::Rect<float>& GetViewport() const { return m_viewport; }

    // Test seam: every message handed in.
    std::function<void(UINT)> OnMessage;
private:
    CBaseWindowPtr m_pending;
    CBaseWindowPtr m_main;
    misc::Rect<float> m_viewport;
    misc::Vector<float> m_scale{1.0f, 1.0f};
};

class CCursor {
public:
    static CCursor& Instance();
    void Draw(CRenderer* renderer) {}
};

void RegisterStandardWidgets();

}} // namespace velm::standin
