#include "gui/base_window.h"

#include <vector>

#include "core/log_client.h"
#include "gui/window_manager.h"
#include "gui/window_services.h"

namespace velm { namespace gui {

namespace {

// One running DoModal: the window it opened over its parent.
struct ModalRun {
    const CBaseWindow* parent;
    CBaseWindow* window;
    bool ending;  // its loop was asked to end
};

// The modal runs under way, the innermost last.
std::vector<ModalRun*> s_modalRuns;

bool HasLeft(const ModalRun& run) { return run.parent->GetChildWindow().get() != run.window; }

// The run's window left, or hangs from the window of a run around it that left.
bool IsCutOff(const ModalRun& run) {
    if (HasLeft(run)) return true;
    for (const ModalRun* outer : s_modalRuns) {
        if (outer == &run || !HasLeft(*outer)) continue;
        for (const CBaseWindow* w = run.parent; w; w = w->GetParentWindow())
            if (w == outer->window) return true;
    }
    return false;
}

} // namespace

CBaseWindow::CBaseWindow(const std::wstring& id) : CBaseWidget(id) {}

CBaseWindow::~CBaseWindow() {
    // A child window that someone else still holds must not point back here.
    if (m_childWindow && m_childWindow->ParentWindow() == this) m_childWindow->m_parentWindow.reset();
    m_childWindow.reset();
    m_focused.reset();
}

misc::Vector<float> CBaseWindow::GetAbsPos(bool withWindows) const {
    if (!withWindows) return misc::Vector<float>();
    const CBaseWindow* parentWindow = ParentWindow();
    misc::Vector<float> parent = parentWindow ? parentWindow->GetAbsPos(true) : misc::Vector<float>();
    return m_offset + parent;
}

// A widget belongs to this window while its parent chain ends here.
void CBaseWindow::ForgetLostFocus() {
    if (!m_focused) return;
    const CBaseWidget* node = m_focused.get();
    while (const CWidget* widget = dynamic_cast<const CWidget*>(node)) node = widget->GetParent();
    if (node == this) return;
    CWidgetPtrT lost;
    lost.swap(m_focused);
    lost->SetFocused(false);
}

CWidget* CBaseWindow::GetFocusedWidget() const {
    const_cast<CBaseWindow*>(this)->ForgetLostFocus();
    return m_focused.get();
}

void CBaseWindow::SetChildFocused(CWidget* widget) {
    ForgetLostFocus();
    if (widget == m_focused.get()) return;
    CWidgetPtrT previous = m_focused;  // kept alive through its SetFocused
    CWidgetPtrT next(widget);
    if (previous && IsAlive(*previous)) previous->SetFocused(false);
    if (next && IsAlive(*next)) next->SetFocused(true);
    m_focused = next;
}

// The child window, or the focused widget and then the key broadcast over the
// window's children. The window counts what the broadcast receivers answer
// (the widget base's broadcast ignores it), so a receiver can consume a key.
template <class Call>
bool CBaseWindow::RouteKey(int broadcastBit, bool broadcast, Call call) {
    if (m_childWindow) {
        CBaseWindowPtrT child = m_childWindow;
        if (IsAlive(*child)) call(*child, broadcast);
        return true;
    }
    ForgetLostFocus();
    bool consumed = false;
    if (m_focused && IsAlive(*m_focused)) {
        CWidgetPtrT focused = m_focused;
        consumed = call(*focused, broadcast);
    }
    const unsigned generation = m_childrenGeneration;
    for (auto it = m_children.begin(); it != m_children.end(); ++it) {
        if (!IsAlive(**it) || !((*it)->GetChildrenBroadcastMask() & broadcastBit)) continue;
        CWidgetPtrT hold = *it;
        if (call(*hold, true)) consumed = true;
        if (m_childrenGeneration != generation) break;  // a handler emptied the list
    }
    return consumed;
}

bool CBaseWindow::BaseOnChar(wchar_t character, int modifiers, int keyData, bool broadcast) {
    return RouteKey(CWidget::BroadcastOnChar, broadcast,
                    [&](CBaseWidget& w, bool b) { return w.OnChar(character, modifiers, keyData, b); });
}

bool CBaseWindow::BaseOnKeyDown(int key, int modifiers, int keyData, bool broadcast) {
    return RouteKey(CWidget::BroadcastOnKeyDown, broadcast,
                    [&](CBaseWidget& w, bool b) { return w.OnKeyDown(key, modifiers, keyData, b); });
}

bool CBaseWindow::BaseOnKeyUp(int key, int modifiers, int keyData, bool broadcast) {
    return RouteKey(CWidget::BroadcastOnKeyUp, broadcast,
                    [&](CBaseWidget& w, bool b) { return w.OnKeyUp(key, modifiers, keyData, b); });
}

// With a child window the event goes to it in its own coordinates and counts
// as consumed; otherwise the widget base dispatches it.
#define VELM_ROUTE_MOUSE(Handler, ...)                                                  \
    if (m_childWindow) {                                                                 \
        CBaseWindowPtrT child = m_childWindow;                                           \
        if (IsAlive(*child)) child->Handler(child->AdaptPos(position), __VA_ARGS__);     \
        return true;                                                                     \
    }                                                                                    \
    return CBaseWidget::Handler(position, __VA_ARGS__)

bool CBaseWindow::BaseOnMouseMove(const misc::Vector<int>& position, int modifiers, bool broadcast) {
    VELM_ROUTE_MOUSE(OnMouseMove, modifiers, broadcast);
}

bool CBaseWindow::BaseOnMouseDown(const misc::Vector<int>& position, MouseButtons button, int modifiers,
                                  bool broadcast) {
    VELM_ROUTE_MOUSE(OnMouseDown, button, modifiers, broadcast);
}

bool CBaseWindow::BaseOnMouseUp(const misc::Vector<int>& position, MouseButtons button, int modifiers,
                                bool broadcast) {
    VELM_ROUTE_MOUSE(OnMouseUp, button, modifiers, broadcast);
}

bool CBaseWindow::BaseOnDoubleClick(const misc::Vector<int>& position, int modifiers, bool broadcast) {
    VELM_ROUTE_MOUSE(OnDoubleClick, modifiers, broadcast);
}

bool CBaseWindow::BaseOnMouseWheel(const misc::Vector<int>& position, int delta, int modifiers, bool broadcast) {
    VELM_ROUTE_MOUSE(OnMouseWheel, delta, modifiers, broadcast);
}

#undef VELM_ROUTE_MOUSE

bool CBaseWindow::OnChar(wchar_t character, int modifiers, int keyData, bool broadcast) {
    return BaseOnChar(character, modifiers, keyData, broadcast);
}
bool CBaseWindow::OnKeyDown(int key, int modifiers, int keyData, bool broadcast) {
    return BaseOnKeyDown(key, modifiers, keyData, broadcast);
}
bool CBaseWindow::OnKeyUp(int key, int modifiers, int keyData, bool broadcast) {
    return BaseOnKeyUp(key, modifiers, keyData, broadcast);
}
bool CBaseWindow::OnMouseMove(const misc::Vector<int>& position, int modifiers, bool broadcast) {
    return BaseOnMouseMove(position, modifiers, broadcast);
}
bool CBaseWindow::OnMouseDown(const misc::Vector<int>& position, MouseButtons button, int modifiers,
                              bool broadcast) {
    return BaseOnMouseDown(position, button, modifiers, broadcast);
}
bool CBaseWindow::OnMouseUp(const misc::Vector<int>& position, MouseButtons button, int modifiers, bool broadcast) {
    return BaseOnMouseUp(position, button, modifiers, broadcast);
}
bool CBaseWindow::OnDoubleClick(const misc::Vector<int>& position, int modifiers, bool broadcast) {
    return BaseOnDoubleClick(position, modifiers, broadcast);
}
bool CBaseWindow::OnMouseWheel(const misc::Vector<int>& position, int delta, int modifiers, bool broadcast) {
    return BaseOnMouseWheel(position, delta, modifiers, broadcast);
}

void CBaseWindow::DoDraw(graphics::CRenderer& renderer) {
    if (!(GetFlags() & FlagHidden)) CBaseWidget::DoDraw(renderer);
    if (m_childWindow) {
        CBaseWindowPtrT child = m_childWindow;
        child->Render(renderer);
    }
}

void CBaseWindow::DoUpdate() {
    CBaseWidget::DoUpdate();
    ForgetLostFocus();
    if (m_childWindow && (m_childWindow->GetFlags() & FlagDead)) RemoveChildWindow();
    if (m_childWindow) {
        CBaseWindowPtrT child = m_childWindow;
        child->Update();
    }
}

bool CBaseWindow::IsInChainOf(const CBaseWindow& window) const {
    // Down the child links: a parent link outlives the closing of its child.
    for (const CBaseWindow* w = &window; w; w = w->m_childWindow.get())
        if (w == this) return true;
    return false;
}

void CBaseWindow::AddChildWindow(CBaseWindowPtrT window) {
    if (!window) return;
    if (IsInChainOf(*window)) {
        core::GetGuiLog().LogFormat(core::CLogClient::Warning,
                                    L"Window \"%ls\" can't take \"%ls\" as its child window: that is the window "
                                    L"itself or holds it",
                                    m_id.c_str(), window->GetId().c_str());
        return;
    }
    m_childWindow = window;
    window->m_parentWindow = GetBoxAnchor();
    EndLeftModalRun();
    window->OnOpen();
}

void CBaseWindow::RemoveChildWindow() {
    if (!m_childWindow) return;
    CBaseWindowPtrT child = m_childWindow;
    if (child->OnClose() && m_childWindow == child) {
        m_childWindow.reset();
        EndLeftModalRun();
    }
}

void CBaseWindow::OnOpen() {}

bool CBaseWindow::OnClose() { return true; }

void CBaseWindow::EndLeftModalRun() {
    if (s_modalRuns.empty()) return;
    ModalRun& inner = *s_modalRuns.back();
    if (inner.ending || !IsCutOff(inner)) return;
    inner.ending = true;
    inner.window->m_modalResult = 0;
    // A loop not yet running returns at once.
    if (IWindowHost* host = GetWindowHost()) host->EndModal();
}

int CBaseWindow::DoModal(CBaseWindowPtrT window) {
    if (!window) return 0;
    CWindowManager* manager = GetWindowManager();
    if (manager) manager->EndMouseCapture();
    // The widgets alone hear it: this window keeps its own state.
    CBaseWidget::OnMouseMove(FarOffPoint(), 0, true);

    ModalRun run = {this, window.get(), false};
    s_modalRuns.push_back(&run);
    AddChildWindow(window);
    // Refused (it would close a loop of windows): nothing runs.
    const bool refused = m_childWindow != window && !run.ending;
    IWindowHost* host = GetWindowHost();
    if (!refused && host) {
        // Opened while the stack lets go of the buttons: its own clicks are real.
        const bool ending = manager && manager->SuspendEndingCapture();
        host->RunModal();
        if (manager && GetWindowManager() == manager) manager->RestoreEndingCapture(ending);
    }
    s_modalRuns.pop_back();
    if (refused) return 0;
    // Whatever took its place stays.
    if (m_childWindow == window) RemoveChildWindow();
    const int result = window->m_modalResult;
    EndLeftModalRun();
    return result;
}

void CBaseWindow::EndModal(int result) {
    m_modalResult = result;
    ++m_endModalCount;
    // The host ends the innermost loop, whichever window asks.
    if (!s_modalRuns.empty()) s_modalRuns.back()->ending = true;
    if (IWindowHost* host = GetWindowHost()) host->EndModal();
}

}} // namespace velm::gui
