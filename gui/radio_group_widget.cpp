/*
 * Keeps a row of check boxes of which the group's own code leaves at most one checked, rebuilt
 * from the "buttons" captions on each Load and placed in columns by LayOut. Every path that checks
 * a box, Check and OnMouseDown, first unchecks all the boxes, then checks one and raises
 * "change_checked" to the parent through OnChangeChecked. The group keeps the boxes in m_buttons
 * in caption order, so an index from GetChecked or Check is a place in that list.
 */
#include "gui/radio_group_widget.h"

#include <algorithm>

#include "core/settings.h"
#include "gui/widget_values.h"

namespace velm { namespace gui {

CRadioButtonGroupWidget::CRadioButtonGroupWidget(const std::wstring& id, int layer, int broadcastMask)
    : CWidget(id, layer, broadcastMask) {}

CRadioButtonGroupWidget::~CRadioButtonGroupWidget() {}

int CRadioButtonGroupWidget::GetChecked() const {
    for (size_t i = 0; i < m_buttons.size(); ++i)
        if (m_buttons[i]->GetCheckState() == CCheckboxWidget::Checked) return (int)i;
    return -1;
}

void CRadioButtonGroupWidget::UncheckAll() {
    for (const CCheckboxWidgetPtrT& box : m_buttons) box->Check(false, true);
}

void CRadioButtonGroupWidget::Check(int index) {
    UncheckAll();
    // count boxes and the empty place after them make a ring.
    const long long ring = (long long)m_buttons.size() + 1;
    // The double modulo keeps the place non-negative. With 3 boxes the ring is 4: index 5 lands on
    // box 1, index -1 lands on place 3, the empty place, and so does index 3.
    const long long place = (((long long)index % ring) + ring) % ring;
    // On the empty place every box stays unchecked and no "change_checked" is raised.
    if (place >= (long long)m_buttons.size()) return;
    m_buttons[(size_t)place]->Check(true, true);
    OnChangeChecked();
}

void CRadioButtonGroupWidget::OnChangeChecked() {
    if (m_parent) m_parent->OnChildAction(L"change_checked", this);
}

// The boxes' "check_changed" stops here.
void CRadioButtonGroupWidget::OnChildAction(const std::wstring& action, CWidget* sender) {
    // Calls the CBaseWidget version directly, passing over any CWidget override.
    CBaseWidget::OnChildAction(action, sender);
}

misc::Vector<float> CRadioButtonGroupWidget::GetPreferredSize() const {
    misc::Vector<float> size;
    for (const CCheckboxWidgetPtrT& box : m_buttons) {
        // The size reaches the far corner of the furthest box, measured from the group's origin.
        size.X = std::max(size.X, box->GetOffset().X + box->GetSize().X);
        size.Y = std::max(size.Y, box->GetOffset().Y + box->GetSize().Y);
    }
    return size;
}

bool CRadioButtonGroupWidget::OnMouseDown(const misc::Vector<int>& position, MouseButtons, int, bool) {
    for (const CCheckboxWidgetPtrT& box : m_buttons) {
        // Pressing the box already checked, or outside every box, changes nothing and leaves the
        // press unhandled.
        if (box->IsChecked() || !box->GetPoly().IsContains(position)) continue;
        CCheckboxWidgetPtrT hit(box);
        UncheckAll();
        hit->Check(true, true);
        OnChangeChecked();
        return true;
    }
    return false;
}

void CRadioButtonGroupWidget::LayOut() {
    const unsigned n = (unsigned)m_buttons.size();
    // Boxes per column, rounded up: 5 boxes in 2 columns give 3 then 2. Load keeps m_columns at 1
    // or more, so the division has a non-zero divisor.
    const unsigned perColumn = n / m_columns + (n % m_columns ? 1 : 0);
    float x = 0, y = 0, columnWidth = 0, right = 0, bottom = 0;
    unsigned placed = 0;
    for (const CCheckboxWidgetPtrT& box : m_buttons) {
        if (placed == perColumn) {
            // The next column starts 10 units right of the widest box of the one before.
            x += columnWidth + 10;
            y = 0;
            columnWidth = 0;
            placed = 0;
        }
        box->SetOffset(x, y);
        const misc::Vector<float>& size = box->GetSize();
        columnWidth = std::max(columnWidth, size.X);
        right = std::max(right, x + size.X);
        bottom = std::max(bottom, y + size.Y);
        y += size.Y;
        ++placed;
    }
    // The group is sized to the furthest right and bottom edge of the placed boxes; no boxes give
    // 0 by 0.
    SetSize(right, bottom);
}

void CRadioButtonGroupWidget::Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) {
    const core::CSettingsGroup* list = element.GetChildRef(L"buttons");
    // A missing or zero "columns_count" falls back to one column.
    m_columns = (unsigned)GetIntValue(element, L"columns_count", 0);
    if (m_columns == 0) m_columns = 1;
    m_buttons.clear();
    if (list)
        for (const core::SettingsGroupPtrT& child : list->GetChildren()) {
            CCheckboxWidgetPtrT box(new CCheckboxWidget());
            // Each box loads from the group's own element and templates, then gets its caption
            // from its child entry.
            box->Load(element, templates);
            box->SetText(child->GetValue(L"caption"));
            box->SetCheckTime(5);
            AddWidget(box);
            m_buttons.push_back(box);
        }
    // A freshly loaded group has no box checked.
    UncheckAll();
    LayOut();
    CWidget::Load(element, templates);
}

}} // namespace velm::gui
