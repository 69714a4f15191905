#pragma once
// Stand-ins for the services the application frame drives whose own
// subsystems are not in the engine yet. Each offers only what the frame
// calls, under the real operation names, so that swapping one for the real
// class is a change of the matching alias in core/frame/application.h.
#include <windows.h>

#include <boost/intrusive_ptr.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "misc/geometry.h"
#include "core/settings.h"
#include "graphics/renderer.h"
#include "core/timer.h"
#include "misc/ref_counted.h"

namespace velm { namespace core { class CApplication; } }

namespace velm { namespace standin {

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
    void Draw(graphics::CRenderer* renderer) {}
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
    void Draw(graphics::CRenderer* renderer) {}
};

void RegisterStandardWidgets();

}} // namespace velm::standin
