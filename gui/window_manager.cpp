#include "gui/window_manager.h"

#include <windowsx.h>

#include "gui/cursor.h"
#include "gui/window_services.h"
#include "lua/lua_host.h"

namespace velm { namespace gui {

namespace {

bool IsKeyDown(const CWindowManager::KeyStateQuery& query, int key) { return (query(key) & 0x8000) != 0; }

// Lets go of a window that left the stack. One still held elsewhere may be held
// only by script objects nothing reaches any more (a script handed it as an
// argument, long returned): they let go of it now, not at some later collection.
void LetGo(CBaseWindowPtrT& window) {
    if (!window) return;
    const bool heldElsewhere = window->GetRefCount() > 1;
    window.reset();
    if (heldElsewhere) lua::CLua::CollectAllGarbage();
}

// The stack whose press is being sent: the widgets that take it note themselves there.
CWindowManager* s_pressSender = nullptr;

misc::Vector<int> PointOf(LPARAM lparam) {
    return misc::Vector<int>((int)(short)LOWORD(lparam), (int)(short)HIWORD(lparam));
}

} // namespace

CWindowManager::CWindowManager() : m_scale(1.0f, 1.0f), m_keyState([](int key) { return GetAsyncKeyState(key); }) {}

CWindowManager::~CWindowManager() {
    m_main.reset();
    m_pending.reset();
}

void CWindowManager::SetMainWindow(CBaseWindowPtrT window) { m_pending = window; }

CBaseWindowPtrT CWindowManager::GetTopWindow() const {
    CBaseWindowPtrT window = m_main;
    while (window && window->GetChildWindow()) window = window->GetChildWindow();
    return window;
}

void CWindowManager::Update() {
    if (m_pending && !m_switching) Switch();
    if (!m_main) return;
    if (m_main->GetFlags() & CBaseWidget::FlagDead) {
        CBaseWindowPtrT dead = m_main;
        m_main.reset();
        LetGo(dead);
        return;
    }
    if (!(m_main->GetFlags() & CBaseWidget::FlagDisabled)) {
        CBaseWindowPtrT main = m_main;
        main->Update();
    }
}

void CWindowManager::Switch() {
    // The old window's OnClose, its release and the new window's OnOpen may run
    // modal loops, whose frames update the stack again: those find the switch
    // under way and leave it to this call, so the old window stays main until
    // its OnClose is over and each window is closed and opened once.
    m_switching = true;
    const unsigned clears = m_clears;
    CBaseWindowPtrT next = m_pending, old = m_main;
    m_pending.reset();
    if (old) old->OnClose();
    // A quit inside it cleared the stack: nothing opens any more.
    if (m_clears == clears) {
        m_main = next;
        LetGo(old);
        if (m_clears == clears && m_main == next) next->OnOpen();
    } else {
        LetGo(old);
        LetGo(next);
    }
    m_switching = false;
}

void CWindowManager::Draw(graphics::CRenderer* renderer) {
    if (!renderer || !IsMainReceiving()) return;
    CBaseWindowPtrT main = m_main;
    main->Render(*renderer);
}

void CWindowManager::Clear() {
    ++m_clears;
    CBaseWindowPtrT main = m_main, pending = m_pending;
    m_main.reset();
    m_pending.reset();
    LetGo(main);
    LetGo(pending);
}

void CWindowManager::SetViewport(const misc::Rect<float>& viewport, const misc::Vector<float>& scale) {
    m_viewport = viewport;
    m_scale = scale;
}

misc::Vector<int> CWindowManager::ScreenToPicture(const misc::Vector<int>& point) const {
    int dx = point.X - (int)m_viewport.X;
    int dy = point.Y - (int)m_viewport.Y;
    return misc::Vector<int>((int)((float)dx / m_scale.X), (int)((float)dy / m_scale.Y));
}

misc::Vector<int> CWindowManager::ScreenToWindow(const misc::Vector<int>& point) const {
    misc::Vector<int> picture = ScreenToPicture(point);
    return m_main ? m_main->AdaptPos(picture) : picture;
}

void CWindowManager::ReleaseMouseCapture() {
    m_captureCount = 0;
    m_buttonsDown = 0;
    ReleaseCapture();
}

void CWindowManager::SetButtonDown(CBaseWidget::MouseButtons button, bool down) {
    if (down)
        m_buttonsDown |= 1 << button;
    else
        m_buttonsDown &= ~(1 << button);
}

void CWindowManager::EndMouseCapture() {
    if (m_buttonsDown == 0 && m_captureCount == 0) return;
    ++m_captureEnds;
    // A release handler may open a modal window of its own, which ends the rest.
    const bool outer = m_endingCapture;
    m_endingCapture = true;
    const int modifiers = GetKeyModifiers();
    for (CBaseWidget::MouseButtons button :
         {CBaseWidget::LeftButton, CBaseWidget::RightButton, CBaseWidget::MiddleButton}) {
        if (!(m_buttonsDown & (1 << button))) continue;
        SetButtonDown(button, false);
        SendMouseUp(m_pointer, button, modifiers);
    }
    m_endingCapture = outer;
    ReleaseMouseCapture();
}

bool CWindowManager::SuspendEndingCapture() {
    const bool ending = m_endingCapture;
    m_endingCapture = false;
    return ending;
}

void CWindowManager::ChangeMouseCapture(bool press) {
    // A release without its press (the button went down outside the window)
    // must not push the count below zero, or capture would never be taken again.
    if (press)
        ++m_captureCount;
    else if (m_captureCount > 0)
        --m_captureCount;
    else
        return;
    if (m_captureCount == 1 && press) {
        IWindowHost* host = GetWindowHost();
        HWND window = host ? host->GetHostWindow() : nullptr;
        if (window) SetCapture(window);
    } else if (m_captureCount == 0) {
        ReleaseCapture();
    }
}

void CWindowManager::SetKeyStateQuery(KeyStateQuery query) {
    m_keyState = query ? query : KeyStateQuery([](int key) { return GetAsyncKeyState(key); });
}

int CWindowManager::GetKeyModifiers() const {
    int modifiers = 0;
    if (IsKeyDown(m_keyState, VK_SHIFT)) modifiers |= CBaseWidget::ShiftPressed;
    if (IsKeyDown(m_keyState, VK_CONTROL)) modifiers |= CBaseWidget::ControlPressed;
    if (IsKeyDown(m_keyState, VK_MENU)) modifiers |= CBaseWidget::AltPressed;
    return modifiers;
}

int CWindowManager::GetMouseModifiers(WPARAM wparam) const {
    int modifiers = (int)((wparam & (MK_SHIFT | MK_CONTROL)) >> 2);
    if (IsKeyDown(m_keyState, VK_MENU)) modifiers |= CBaseWidget::AltPressed;
    return modifiers;
}

void CWindowManager::NotePressWindow() {
    const CBaseWindowPtrT top = GetTopWindow();
    m_pressWindow = top ? top->GetBoxAnchor() : CBaseWidget::BoxAnchorT();
}

bool CWindowManager::IsPressWindowOnTop() const {
    const CBaseWindowPtrT top = GetTopWindow();
    return top && m_pressWindow && *m_pressWindow == top.get();
}

void CWindowManager::NotePressTaker(CBaseWidget& widget) {
    if (!m_pressTaker) m_pressTaker = widget.GetBoxAnchor();
}

void CWindowManager::TakeOverPress(CBaseWidget& widget) { m_pressTaker = widget.GetBoxAnchor(); }

void NotePressTaker(CBaseWidget& widget) {
    if (s_pressSender) s_pressSender->NotePressTaker(widget);
}

void TakeOverPress(CBaseWidget& widget) {
    if (s_pressSender) s_pressSender->TakeOverPress(widget);
}

bool CWindowManager::IsPressTakerShown() const {
    if (!m_pressTaker) return true;  // the window itself took it, or nothing did
    const CBaseWidget* node = *m_pressTaker;
    if (!node) return false;
    const int gone = CBaseWidget::FlagDisabled | CBaseWidget::FlagDead;
    // Up to its window: a hidden panel hides the button on it. Whether a child shows is its
    // parent's to say: a hidden one may be drawn by its parent.
    while (const CWidget* widget = dynamic_cast<const CWidget*>(node)) {
        if (widget->GetFlags() & gone) return false;
        node = widget->GetParent();
        if (!node || !node->IsChildShown(*widget)) return false;  // taken out of the window, or hidden
    }
    return !(node->GetFlags() & (gone | CBaseWidget::FlagHidden));
}

void CWindowManager::Press(CBaseWidget::MouseButtons button, const misc::Vector<int>& client, int modifiers,
                           bool doubleClick) {
    const int bit = 1 << button;
    m_dropReleases &= ~bit;
    if (doubleClick && (!IsPressWindowOnTop() || !IsPressTakerShown())) {
        // The first press closed its window, left a screen, or hid or removed the widget
        // that took it: the second was meant for what went, and reaches nothing, nor does
        // its release.
        m_pressWindow.reset();
        m_pressTaker.reset();
        m_dropReleases |= bit;
        return;
    }
    NotePressWindow();
    m_pressTaker.reset();
    ChangeMouseCapture(true);
    SetButtonDown(button, true);
    CWindowManager* const outer = s_pressSender;
    s_pressSender = this;
    SendTwoPass(client, [&](CBaseWindow& w, const misc::Vector<int>& p, bool broadcast) {
        if (doubleClick && button == CBaseWidget::LeftButton)
            w.OnDoubleClick(p, modifiers, broadcast);
        else
            w.OnMouseDown(p, button, modifiers, broadcast);
    });
    s_pressSender = outer;
}

bool CWindowManager::IsMainReceiving() const {
    return m_main && !(m_main->GetFlags() & (CBaseWidget::FlagDisabled | CBaseWidget::FlagDead));
}

// The hit-test pass, then the broadcast pass; a handler of the first pass may
// have switched or disabled the main window, so it is looked at again.
template <class Send>
void CWindowManager::SendTwoPass(const misc::Vector<int>& client, Send send) {
    for (bool broadcast : {false, true}) {
        if (!IsMainReceiving()) continue;
        CBaseWindowPtrT main = m_main;
        send(*main, ScreenToWindow(client), broadcast);
    }
}

void CWindowManager::SendMouseUp(const misc::Vector<int>& client, CBaseWidget::MouseButtons button, int modifiers) {
    SendTwoPass(client, [&](CBaseWindow& w, const misc::Vector<int>& p, bool broadcast) {
        w.OnMouseUp(p, button, modifiers, broadcast);
    });
}

void CWindowManager::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    typedef CBaseWidget::MouseButtons Button;
    auto sendKey = [&](auto call) {
        if (!IsMainReceiving()) return;
        CBaseWindowPtrT main = m_main;
        call(*main);
    };
    auto press = [&](Button button, bool doubleClick) {
        Press(button, PointOf(lparam), GetMouseModifiers(wparam), doubleClick);
    };
    auto release = [&](Button button) {
        if (m_dropReleases & (1 << button)) {
            m_dropReleases &= ~(1 << button);  // its press went nowhere: no capture or button to end
            return;
        }
        ChangeMouseCapture(false);
        SetButtonDown(button, false);
        SendMouseUp(PointOf(lparam), button, GetMouseModifiers(wparam));
    };

    // The moves and the buttons carry client points (the wheel a screen point).
    if (message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK) m_pointer = PointOf(lparam);

    switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
        const int modifiers = GetKeyModifiers();
        sendKey([&](CBaseWindow& w) { w.OnKeyDown((int)wparam, modifiers, (int)lparam, false); });
        break;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP: {
        const int modifiers = GetKeyModifiers();
        sendKey([&](CBaseWindow& w) { w.OnKeyUp((int)wparam, modifiers, (int)lparam, false); });
        break;
    }
    case WM_CHAR: {
        const int modifiers = GetKeyModifiers();
        sendKey([&](CBaseWindow& w) { w.OnChar((wchar_t)wparam, modifiers, (int)lparam, false); });
        break;
    }
    case WM_MOUSEMOVE: {
        const misc::Vector<int> client = PointOf(lparam);
        CCursor* cursor = CCursor::Instance();
        cursor->SetPosition(ScreenToPicture(client));
        const int modifiers = GetMouseModifiers(wparam);
        SendTwoPass(client, [&](CBaseWindow& w, const misc::Vector<int>& p, bool broadcast) {
            w.OnMouseMove(p, modifiers, broadcast);
        });
        cursor->UpdateCursor();
        break;
    }
    // The double clicks stand for their second press.
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        press(CBaseWidget::LeftButton, message == WM_LBUTTONDBLCLK);
        break;
    case WM_LBUTTONUP:
        release(CBaseWidget::LeftButton);
        break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
        press(CBaseWidget::RightButton, message == WM_RBUTTONDBLCLK);
        break;
    case WM_RBUTTONUP:
        release(CBaseWidget::RightButton);
        break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
        press(CBaseWidget::MiddleButton, message == WM_MBUTTONDBLCLK);
        break;
    case WM_MBUTTONUP:
        release(CBaseWidget::MiddleButton);
        break;
    case WM_MOUSEWHEEL: {
        POINT screen = {(LONG)(short)LOWORD(lparam), (LONG)(short)HIWORD(lparam)};
        ScreenToClient(window, &screen);
        const int delta = (int)(short)HIWORD(wparam) / WHEEL_DELTA;
        const int modifiers = GetMouseModifiers(LOWORD(wparam));
        SendTwoPass(misc::Vector<int>(screen.x, screen.y),
                    [&](CBaseWindow& w, const misc::Vector<int>& p, bool broadcast) {
                        w.OnMouseWheel(p, delta, modifiers, broadcast);
                    });
        break;
    }
    default:
        break;
    }
}

}} // namespace velm::gui
