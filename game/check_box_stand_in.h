#pragma once
// Stand-in for the game's sizing checkbox until the game's own widget kinds land:
// the state and its "check_changed" action only, so the play screen builds and
// runs. Goes away with the real one.
#include "gui/widget.h"

namespace kesta {

class CCheckboxWidget : public velm::gui::CWidget {
public:
    CCheckboxWidget() : CWidget(std::wstring(), 0, BroadcastOnMouseMove) {}

    void SetChecked(bool checked, bool notify) {
        m_checked = checked;
        if (notify && m_parent) m_parent->OnChildAction(L"check_changed", this);
    }
    bool IsChecked() const { return m_checked; }

    bool OnMouseDown(const velm::misc::Vector<int>& position, MouseButtons button, int modifiers,
                     bool broadcast) override {
        if (broadcast) return false;
        SetChecked(!m_checked, true);
        return true;
    }

private:
    bool m_checked = false;
};

} // namespace kesta
