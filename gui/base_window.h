#pragma once
// The root of a widget tree that the window stack shows: the main window or a
// child window opened over it. A window has at most one child window, which
// takes all of its input and is drawn over its widgets; child windows chain
// down to the top window. DoModal opens a child window and runs a nested
// message loop until some window calls EndModal.
#include "gui/widget.h"

namespace velm { namespace gui {

class CBaseWindow;
typedef boost::intrusive_ptr<CBaseWindow> CBaseWindowPtrT;

class CBaseWindow : public CBaseWidget {
public:
    explicit CBaseWindow(const std::wstring& id);
    ~CBaseWindow() override;

    // (0, 0) without windows; with windows the offsets of this window and its
    // parent windows.
    misc::Vector<float> GetAbsPos(bool withWindows) const override;
    // Moves the keyboard focus; null clears it.
    void SetChildFocused(CWidget* widget) override;

    // With a child window the event goes to it (when it is alive) and counts
    // as consumed. Keys otherwise reach the focused widget, then the key
    // broadcast; the mouse reaches the widgets by hit test or broadcast.
    bool OnChar(wchar_t character, int modifiers, int keyData, bool broadcast) override;
    bool OnKeyDown(int key, int modifiers, int keyData, bool broadcast) override;
    bool OnKeyUp(int key, int modifiers, int keyData, bool broadcast) override;
    bool OnMouseMove(const misc::Vector<int>& position, int modifiers, bool broadcast) override;
    bool OnMouseDown(const misc::Vector<int>& position, MouseButtons button, int modifiers, bool broadcast) override;
    bool OnMouseUp(const misc::Vector<int>& position, MouseButtons button, int modifiers, bool broadcast) override;
    bool OnDoubleClick(const misc::Vector<int>& position, int modifiers, bool broadcast) override;
    bool OnMouseWheel(const misc::Vector<int>& position, int delta, int modifiers, bool broadcast) override;

    // The own widgets unless hidden, then the child window whatever its flags.
    void DoDraw(graphics::CRenderer& renderer) override;
    // Removes a child window marked dead (through OnClose), then updates the
    // child window.
    void DoUpdate() override;

    // Makes the window the child window (a previous one is dropped without
    // OnClose) and opens it. Null changes nothing; this window itself or one
    // whose child windows lead here is refused with a log record.
    virtual void AddChildWindow(CBaseWindowPtrT window);
    // True when this window is window or one of the child windows below it.
    bool IsInChainOf(const CBaseWindow& window) const;
    // Asks the child window to close (OnClose) and drops it when it agrees.
    // Nothing without a child window.
    virtual void RemoveChildWindow();
    // Called when the window becomes the main window or a child window.
    virtual void OnOpen();
    // Called when the window stops being the main window (the answer is then
    // ignored) or is about to be removed as a child window (false keeps it).
    virtual bool OnClose();

    // Opens the window as the child window and runs a nested message loop
    // until EndModal, or until the window leaves without it (closed, removed
    // or replaced: then as if ended with 0); returns the window's modal
    // result. First the buttons still down are let go and this window's
    // widgets lose their hover looks: the modal window takes the pointer.
    // Closes the window afterwards only while it is still the child window.
    // Null does nothing and returns 0.
    int DoModal(CBaseWindowPtrT window);
    // Stores the result and ends the innermost running message loop.
    void EndModal(int result);
    int GetModalResult() const { return m_modalResult; }
    // How often EndModal was called on this window: whether a handler ended it.
    unsigned GetEndModalCount() const { return m_endModalCount; }

    CBaseWindowPtrT GetChildWindow() const { return m_childWindow; }
    CBaseWindow* GetParentWindow() const { return ParentWindow(); }
    // The focused widget, null when none (or when it has left the window).
    CWidget* GetFocusedWidget() const;

    // The handlers of this class, for subclasses that replace them and for
    // scripts that pass an event on.
    bool BaseOnChar(wchar_t character, int modifiers, int keyData, bool broadcast);
    bool BaseOnKeyDown(int key, int modifiers, int keyData, bool broadcast);
    bool BaseOnKeyUp(int key, int modifiers, int keyData, bool broadcast);
    bool BaseOnMouseMove(const misc::Vector<int>& position, int modifiers, bool broadcast);
    bool BaseOnMouseDown(const misc::Vector<int>& position, MouseButtons button, int modifiers, bool broadcast);
    bool BaseOnMouseUp(const misc::Vector<int>& position, MouseButtons button, int modifiers, bool broadcast);
    bool BaseOnDoubleClick(const misc::Vector<int>& position, int modifiers, bool broadcast);
    bool BaseOnMouseWheel(const misc::Vector<int>& position, int delta, int modifiers, bool broadcast);

    // Neither disabled nor dead.
    static bool IsAlive(const CBaseWidget& widget) { return (widget.GetFlags() & (FlagDisabled | FlagDead)) == 0; }

private:
    // Ends the innermost modal run once its window left its parent window,
    // or hangs from the window of a run around it that left. Only the
    // innermost loop can end, so a run around it that left ends when the runs
    // inside it have.
    static void EndLeftModalRun();
    // Drops the focus when its widget is no longer in this window's tree.
    void ForgetLostFocus();
    // Routes a key event: child window, focused widget, then the broadcast.
    template <class Call>
    bool RouteKey(int broadcastBit, bool broadcast, Call call);

    int m_modalResult = 0;
    unsigned m_endModalCount = 0;
    // The parent names itself through its anchor cell, which empties when it
    // goes: a window closed or replaced as a child keeps naming its parent,
    // and may outlive it.
    CBaseWindow* ParentWindow() const {
        return m_parentWindow && *m_parentWindow ? static_cast<CBaseWindow*>(*m_parentWindow) : nullptr;
    }
    BoxAnchorT m_parentWindow;
    CBaseWindowPtrT m_childWindow;
    CWidgetPtrT m_focused;
};

}} // namespace velm::gui
