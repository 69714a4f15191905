/*
 * An invisible helper that times how long the pointer rests on it and then asks the top window to
 * show its text. OnMouseMove starts the timer on the hit-test pass and hides the tip on the
 * broadcast pass once the pointer is outside. DoUpdate shows the tip when the time is up. All
 * instances share one replaceable clock.
 */
#include "gui/tool_tip_helper_widget.h"

#include <windows.h>
#include <mmsystem.h>

#include "gui/window.h"
#include "gui/window_services.h"

namespace velm { namespace gui {

namespace {

CToolTipHelperWidget::Clock& TheClock() {
    static CToolTipHelperWidget::Clock clock = [] { return (std::uint32_t)timeGetTime(); };
    return clock;
}

CWidgetPtrT MakeToolTip(const std::wstring& text) {
    boost::intrusive_ptr<CToolTipHelperWidget> helper(new CToolTipHelperWidget());
    helper->SetText(text);
    return helper;
}

} // namespace

void CToolTipHelperWidget::SetClock(Clock clock) {
    // A null clock puts the system clock back, so this call never leaves TheClock empty.
    TheClock() = clock ? clock : Clock([] { return (std::uint32_t)timeGetTime(); });
}

void CToolTipHelperWidget::RegisterMaker() { SetToolTipMaker(&MakeToolTip); }

CToolTipHelperWidget::CToolTipHelperWidget() : CWidget(L"ToolTipHelperWidget", 0, BroadcastOnMouseMove) {
    AddFlags(FlagHidden);
}

CToolTipHelperWidget::~CToolTipHelperWidget() {}

void CToolTipHelperWidget::SetText(const std::wstring& text) { m_text = text; }

void CToolTipHelperWidget::SetParent(CBaseWidget* parent) {
    CWidget::SetParent(parent);
    SetAnchors(AnchorLeft | AnchorRight | AnchorTop | AnchorBottom);
}

bool CToolTipHelperWidget::OnMouseMove(const misc::Vector<int>& position, int modifiers, bool broadcast) {
    const bool inside = 0 <= position.X && (float)position.X < m_size.X && 0 <= position.Y &&
                        (float)position.Y < m_size.Y;
    if (!broadcast) {
        if (inside) {
            // Zero means no hover: the first move inside starts the timer, and later moves only
            // update the point the tip appears under.
            if (m_hoverStart == 0) m_hoverStart = TheClock()();
            m_hoverPoint = position;
        }
    } else if (!inside) {
        if (m_shown) {
            if (CWindow* window = dynamic_cast<CWindow*>(GetTopWindow())) window->HideToolTip();
            m_shown = false;
        }
        m_hoverStart = 0;
    }
    return false;
}

void CToolTipHelperWidget::DoUpdate() {
    CBaseWindow* window = GetWindowOf(this);
    CWindow* scripted = dynamic_cast<CWindow*>(window);
    // The window took the tip away (the widget was hidden, a window opened over
    // it): it comes back only after the pointer rests on the widget again.
    if (m_shown && !(scripted && scripted->GetToolTipOwner() == this)) {
        m_shown = false;
        m_hoverStart = 0;
    }
    // The unsigned 32-bit difference stays right across a wrap of the clock, and showing needs
    // strictly more than kHoverMilliseconds.
    if (m_hoverStart == 0 || m_shown || (std::uint32_t)(TheClock()() - m_hoverStart) <= kHoverMilliseconds) return;
    const misc::Vector<float> at = GetAbsPos(false);
    if (scripted && window == GetTopWindow()) {
        misc::Vector<int> point = m_hoverPoint + at;
        point.Y += kTipDistance;
        scripted->ShowToolTip(point, m_text.GetText(), this);
    }
    // The shown state is set even when the window is not on top, so the next update's first check
    // clears it and a fresh hover is needed.
    m_hoverStart = 0;
    m_shown = true;
}

}} // namespace velm::gui
