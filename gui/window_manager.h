#pragma once
// The window stack: the one main window the application shows, switched at
// the start of a frame step, updated and drawn every frame; and the input
// root that turns the host window's key and mouse messages into widget events
// in the main window's coordinates (through the letterbox) and keeps the
// mouse capture while a button is down.
#include <windows.h>

#include <functional>

#include "gui/base_window.h"
#include "misc/geometry.h"

namespace velm { namespace gui {

class CWindowManager {
public:
    // The system's asynchronous key state (GetAsyncKeyState), replaceable by tests.
    typedef std::function<short(int)> KeyStateQuery;

    CWindowManager();
    ~CWindowManager();
    CWindowManager(const CWindowManager&) = delete;
    CWindowManager& operator=(const CWindowManager&) = delete;

    // The window becomes main at the next Update (a window set before and not
    // yet taken over is dropped). Null only discards a pending window.
    void SetMainWindow(CBaseWindowPtrT window);
    CBaseWindowPtrT GetMainWindow() const { return m_main; }
    // The main window's chain of child windows followed to its end; null
    // without a main window.
    CBaseWindowPtrT GetTopWindow() const;

    // Takes a pending window over (OnClose of the old, OnOpen of the new), drops
    // a main window marked dead, and updates the main window unless disabled.
    // An Update from a modal loop run inside a switch updates the stack as it
    // stands and leaves the switch to the Update that began it.
    // A window that left while something else still holds it has the script
    // hosts collect their garbage, so that no script object left over from a
    // call keeps it.
    void Update();
    // Draws the main window unless it is disabled or dead.
    void Draw(graphics::CRenderer* renderer);
    // Releases the main and the pending window (collecting as Update does).
    void Clear();

    // The picture's place in the host window's client area and its scale.
    void SetViewport(const misc::Rect<float>& viewport, const misc::Vector<float>& scale);
    const misc::Rect<float>& GetViewport() const { return m_viewport; }
    const misc::Vector<float>& GetScale() const { return m_scale; }
    // A client point in picture coordinates (before the main window's offset).
    misc::Vector<int> ScreenToPicture(const misc::Vector<int>& point) const;
    // A client point in the main window's own coordinates; needs a main window.
    misc::Vector<int> ScreenToWindow(const misc::Vector<int>& point) const;

    // Forgets the buttons held and releases the system's mouse capture.
    void ReleaseMouseCapture();
    int GetCaptureCount() const { return m_captureCount; }
    // Lets go of the buttons still down, for a modal window that takes the
    // pointer: each gets its release where the pointer last was, sent as the
    // player's would be, and the capture ends.
    void EndMouseCapture();
    // True while EndMouseCapture sends those releases: they end a press
    // without a click.
    bool IsEndingCapture() const { return m_endingCapture; }
    // A modal window opened by a handler of those releases runs without the
    // mark: the releases it gets are the player's. Returns the mark to give
    // back to RestoreEndingCapture once its run is over.
    bool SuspendEndingCapture();
    void RestoreEndingCapture(bool ending) { m_endingCapture = ending; }
    // How often EndMouseCapture let go of a button: a handler that opened a
    // modal window can tell whether its press ended meanwhile.
    unsigned GetCaptureEndCount() const { return m_captureEnds; }

    // Turns one message of the host window into widget events; never consumes it.
    void WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

    // The widget that took the press being sent (see velm::gui::NotePressTaker): the
    // deepest one that consumed it. Only the first note of a press counts.
    void NotePressTaker(CBaseWidget& widget);
    // A widget takes over the press being sent from the one that took it (which
    // it replaces, say): the press's double click is judged by it.
    void TakeOverPress(CBaseWidget& widget);

    void SetKeyStateQuery(KeyStateQuery query);
    int GetKeyModifiers() const;
    int GetMouseModifiers(WPARAM wparam) const;

private:
    void Switch();
    void ChangeMouseCapture(bool press);
    void SetButtonDown(CBaseWidget::MouseButtons button, bool down);
    bool IsMainReceiving() const;
    // The top window when a button went down; a double click counts only while
    // that window is still on top and the widget that took the first press
    // still shows in it.
    void NotePressWindow();
    bool IsPressWindowOnTop() const;
    bool IsPressTakerShown() const;
    // Sends a press; a double click's second press only while its first press's
    // window and widget are still there, else it and its release reach nothing.
    void Press(CBaseWidget::MouseButtons button, const misc::Vector<int>& client, int modifiers, bool doubleClick);
    template <class Send>
    void SendTwoPass(const misc::Vector<int>& client, Send send);
    void SendMouseUp(const misc::Vector<int>& client, CBaseWidget::MouseButtons button, int modifiers);

    CBaseWindowPtrT m_pending;
    CBaseWindowPtrT m_main;
    bool m_switching = false;
    unsigned m_clears = 0;  // Clear calls, so that a switch can tell one ran inside it
    misc::Rect<float> m_viewport;
    misc::Vector<float> m_scale;
    int m_captureCount = 0;
    int m_buttonsDown = 0;  // a bit per MouseButtons value
    misc::Vector<int> m_pointer;  // the client point of the last mouse message
    CBaseWidget::BoxAnchorT m_pressWindow;  // empties when that window goes
    CBaseWidget::BoxAnchorT m_pressTaker;   // empties when that widget goes; null when none took it
    int m_dropReleases = 0;  // a bit per button whose press was a dropped double click
    bool m_endingCapture = false;
    unsigned m_captureEnds = 0;
    KeyStateQuery m_keyState;
};

}} // namespace velm::gui
