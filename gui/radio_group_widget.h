#pragma once
// Check boxes of which at most one is checked, built from a list of captions
// and laid out in columns. Pressing an unchecked box checks it alone and
// raises "change_checked"; the boxes' own actions stop at the group.
#include <vector>

#include "gui/checkbox_widget.h"

namespace velm { namespace gui {

class CRadioButtonGroupWidget : public CWidget {
public:
    CRadioButtonGroupWidget(const std::wstring& id = std::wstring(), int layer = 0, int broadcastMask = 0);
    ~CRadioButtonGroupWidget() override;

    // The first checked box's index, -1 when none.
    int GetChecked() const;
    // Unchecks all, then walks index steps around the boxes and one empty
    // place after the last (backwards for a negative index) and checks the
    // box it ends on.
    void Check(int index);
    // Raises "change_checked" to the parent.
    void OnChangeChecked();

    const std::vector<CCheckboxWidgetPtrT>& GetButtons() const { return m_buttons; }
    unsigned GetColumns() const { return m_columns; }

    misc::Vector<float> GetPreferredSize() const override;
    void OnChildAction(const std::wstring& action, CWidget* sender) override;
    bool OnMouseDown(const misc::Vector<int>& position, MouseButtons button, int modifiers, bool broadcast) override;
    void Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) override;

private:
    void UncheckAll();
    void LayOut();

    std::vector<CCheckboxWidgetPtrT> m_buttons;
    unsigned m_columns = 1;
};

typedef boost::intrusive_ptr<CRadioButtonGroupWidget> CRadioButtonGroupWidgetPtrT;

}} // namespace velm::gui
