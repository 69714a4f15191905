#pragma once
// Windows that record what reaches them, and a real host window whose messages
// go to a window stack, with nested message loops for modal runs.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "gui/base_window.h"
#include "gui/window_manager.h"
#include "gui/window_services.h"
#include "gui_fixtures.h"

namespace guitest {

using velm::gui::CBaseWindow;
using velm::gui::CBaseWindowPtrT;
using velm::gui::CWindowManager;

// Logs its opening, closing, updates and the events the base window routes.
class ProbeWindow : public CBaseWindow {
public:
    explicit ProbeWindow(const std::wstring& id) : CBaseWindow(id) {}

    EventLog* log = nullptr;
    bool agreeToClose = true;
    int updates = 0;
    int releases = 0;  // mouse releases of either pass
    std::function<void(ProbeWindow&, int key)> onKeyDown;  // runs inside OnKeyDown
    std::function<void(ProbeWindow&)> onUpdate;   // runs inside DoUpdate
    std::function<void(ProbeWindow&)> onClose;    // runs inside OnClose

    void OnOpen() override { Note("open"); }
    bool OnClose() override {
        Note("close");
        if (onClose) onClose(*this);
        return agreeToClose;
    }
    void DoUpdate() override {
        ++updates;
        if (onUpdate) onUpdate(*this);
        CBaseWindow::DoUpdate();
    }
    bool OnKeyDown(int key, int modifiers, int keyData, bool broadcast) override {
        Note("keydown " + std::to_string(key) + " m" + std::to_string(modifiers));
        if (onKeyDown) onKeyDown(*this, key);
        return CBaseWindow::OnKeyDown(key, modifiers, keyData, broadcast);
    }
    bool OnMouseDown(const Vector<int>& p, MouseButtons button, int modifiers, bool broadcast) override {
        Note("down " + std::to_string(p.X) + "," + std::to_string(p.Y) + " button" + std::to_string(button) + " m" +
             std::to_string(modifiers) + (broadcast ? " b" : " d"));
        return CBaseWindow::OnMouseDown(p, button, modifiers, broadcast);
    }
    bool OnMouseUp(const Vector<int>& p, MouseButtons button, int modifiers, bool broadcast) override {
        ++releases;
        return CBaseWindow::OnMouseUp(p, button, modifiers, broadcast);
    }
    bool OnDoubleClick(const Vector<int>& p, int modifiers, bool broadcast) override {
        Note("dblclick " + std::to_string(p.X) + "," + std::to_string(p.Y) + (broadcast ? " b" : " d"));
        return CBaseWindow::OnDoubleClick(p, modifiers, broadcast);
    }
    bool OnMouseWheel(const Vector<int>& p, int delta, int modifiers, bool broadcast) override {
        Note("wheel " + std::to_string(delta) + (broadcast ? " b" : " d"));
        return CBaseWindow::OnMouseWheel(p, delta, modifiers, broadcast);
    }

private:
    void Note(const std::string& what) {
        if (log) log->push_back(std::string(GetId().begin(), GetId().end()) + " " + what);
    }
};
typedef boost::intrusive_ptr<ProbeWindow> ProbeWindowPtr;

inline ProbeWindowPtr MakeWindow(const std::wstring& id, EventLog* log = nullptr) {
    ProbeWindowPtr w(new ProbeWindow(id));
    w->log = log;
    return w;
}

// A shown top-level window of 1024 by 768 whose messages reach the window stack
// given; the window host of the toolkit while it lives. Its modal loops pump
// messages and run the frame callback until EndModal.
class StackHost : public velm::gui::IWindowHost {
public:
    explicit StackHost(CWindowManager& manager);
    ~StackHost();
    StackHost(const StackHost&) = delete;
    StackHost& operator=(const StackHost&) = delete;

    HWND GetHostWindow() override { return m_window; }
    void RunModal() override;
    void EndModal() override { m_stop = true; }

    // Sends a message to the window and returns once it was handled.
    void Send(UINT message, WPARAM wparam = 0, LPARAM lparam = 0) { SendMessageW(m_window, message, wparam, lparam); }
    void Post(UINT message, WPARAM wparam = 0, LPARAM lparam = 0) { PostMessageW(m_window, message, wparam, lparam); }

    // Runs in every pass of a modal loop, after the messages.
    std::function<void()> onFrame;
    int loopDepth = 0;
    // Whether a loop gave up waiting for its end.
    bool timedOut = false;

    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

private:
    CWindowManager& m_manager;
    HWND m_window = nullptr;
    bool m_stop = false;
};

} // namespace guitest
