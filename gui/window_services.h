#pragma once
// What windows reach outside the toolkit: the window host that owns the host
// window and runs the (nested) message loops, and the application's window
// stack, whose innermost open window is the top window. The application frame
// sets both at start-up; tests set their own. Either may be null: modal runs
// then return at once and nothing takes the mouse capture.
#include <windows.h>

#include "misc/geometry.h"

namespace velm { namespace gui {

class CBaseWidget;
class CBaseWindow;
class CWindowManager;

class IWindowHost {
public:
    // The window the application draws into; null before it exists.
    virtual HWND GetHostWindow() = 0;
    // A nested message loop that runs the frame and paint steps until EndModal.
    virtual void RunModal() = 0;
    // Ends the innermost running message loop.
    virtual void EndModal() = 0;

protected:
    ~IWindowHost() {}
};

void SetWindowHost(IWindowHost* host);
IWindowHost* GetWindowHost();

void SetWindowManager(CWindowManager* manager);
CWindowManager* GetWindowManager();

// The main window's chain of child windows followed to its end; null without
// a window stack or a main window.
CBaseWindow* GetTopWindow();

// The nearest window among the widget's ancestors, the widget itself when it
// is one; null for a widget in no window.
CBaseWindow* GetWindowOf(CBaseWidget* widget);
// Whether a window is open over the window that holds the widget: the widget
// then takes no input and its window shows no tool tip.
bool IsUnderChildWindow(CBaseWidget* widget);
// A point far outside every widget: a move there is what the pointer
// leaving looks like to them.
misc::Vector<int> FarOffPoint();
// True while the window stack lets go of the buttons still down for a modal
// window (CWindowManager::EndMouseCapture): such a release ends a press
// without a click.
bool IsEndingMouseCapture();
// The widget that took the press the window stack is sending (the deepest one
// that consumed it notes itself), or one that takes it over from that widget:
// a double click whose first press's widget was hidden or removed meanwhile
// reaches nothing. Does nothing outside such a press.
void NotePressTaker(CBaseWidget& widget);
void TakeOverPress(CBaseWidget& widget);

}} // namespace velm::gui
