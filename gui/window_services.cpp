/*
 * Holds the window host and the window stack in two file-level pointers that the setters replace
 * and the getters return as they stand. The stack helpers return null or false while no stack is
 * set. GetWindowOf walks widget parent links and needs neither pointer.
 */
#include "gui/window_services.h"

#include "gui/base_window.h"
#include "gui/widget.h"
#include "gui/window_manager.h"

namespace velm { namespace gui {

namespace {
IWindowHost* s_host = nullptr;
CWindowManager* s_manager = nullptr;
} // namespace

void SetWindowHost(IWindowHost* host) { s_host = host; }
IWindowHost* GetWindowHost() { return s_host; }

void SetWindowManager(CWindowManager* manager) { s_manager = manager; }
CWindowManager* GetWindowManager() { return s_manager; }

CBaseWindow* GetTopWindow() { return s_manager ? s_manager->GetTopWindow().get() : nullptr; }

CBaseWindow* GetWindowOf(CBaseWidget* widget) {
    while (widget) {
        if (CBaseWindow* window = dynamic_cast<CBaseWindow*>(widget)) return window;
        // A widget that is neither a window nor a CWidget has no parent link to follow, so the
        // walk ends there with null.
        CWidget* child = dynamic_cast<CWidget*>(widget);
        widget = child ? child->GetParent() : nullptr;
    }
    return nullptr;
}

bool IsUnderChildWindow(CBaseWidget* widget) {
    CBaseWindow* window = GetWindowOf(widget);
    return window && window->GetChildWindow();
}

misc::Vector<int> FarOffPoint() { return misc::Vector<int>(-32768, -32768); }

bool IsEndingMouseCapture() { return s_manager && s_manager->IsEndingCapture(); }

}} // namespace velm::gui
