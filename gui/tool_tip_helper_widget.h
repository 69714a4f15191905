#pragma once
// Gives a widget a tool tip: an invisible child covering the widget that
// notices the pointer resting on it for more than half a second and asks the
// top window to show its text 30 pixels below the pointer, and hides the tip
// again when the pointer leaves. The hover time is the system's millisecond
// clock, so it runs on while the application's timers stand still.
#include <cstdint>
#include <functional>

#include "gui/widget.h"
#include "misc/string_table.h"

namespace velm { namespace gui {

class CToolTipHelperWidget : public CWidget {
public:
    static const std::uint32_t kHoverMilliseconds = 500;
    static const int kTipDistance = 30;

    // The millisecond clock (timeGetTime), replaceable by tests.
    typedef std::function<std::uint32_t()> Clock;
    static void SetClock(Clock clock);

    CToolTipHelperWidget();
    ~CToolTipHelperWidget() override;

    void SetText(const std::wstring& text);
    const std::wstring& GetText() const { return m_text.GetText(); }
    bool IsShown() const { return m_shown; }

    // Notes where the pointer rests (hit-test pass) and hides the tip when it
    // has left (broadcast pass). Never consumes the move.
    bool OnMouseMove(const misc::Vector<int>& position, int modifiers, bool broadcast) override;
    // Shows the tip once the pointer has rested long enough.
    void DoUpdate() override;
    // Keeps covering the parent: anchored to all four sides.
    void SetParent(CBaseWidget* parent) override;

    // Registers the maker that widget loading uses for "tool_tip_text".
    static void RegisterMaker();

private:
    std::uint32_t m_hoverStart = 0;
    bool m_shown = false;
    misc::Vector<int> m_hoverPoint;
    misc::CLocalString m_text;
};

typedef boost::intrusive_ptr<CToolTipHelperWidget> CToolTipHelperWidgetPtrT;

}} // namespace velm::gui
