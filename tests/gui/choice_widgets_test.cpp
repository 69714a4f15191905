// The radio group's ring of positions and column counts, the image box's
// input, and a combo box that was never loaded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/combo_box_widget.h"
#include "gui/image_box_widget.h"
#include "gui/radio_group_widget.h"
#include "gui_fixtures.h"

using namespace guitest;
using namespace velm::gui;

namespace {

// Builds the group's XML with one button per caption, named c0, c1 and so on, and splices
// `columns` into the opening tag as given, so it must start with a space. The group is loaded from
// the parsed element's first child with empty settings, then attached to `parent` so its
// notifications land in `parent.actions`.
CRadioButtonGroupWidgetPtrT LoadGroup(int captions, const std::string& columns, ProbeWidget& parent) {
    std::string xml = "<radio_group_widget id='r'" + columns + "><buttons>";
    for (int i = 0; i < captions; ++i) xml += "<b caption='c" + std::to_string(i) + "'/>";
    xml += "</buttons></radio_group_widget>";
    auto element = ParseSettings(xml);
    CRadioButtonGroupWidgetPtrT group(new CRadioButtonGroupWidget());
    group->Load(element->GetFirstChild(), velm::core::CSettingsGroup::GetEmpty());
    parent.AddWidget(group);
    return group;
}

// The four boxes and the unchecked place form a ring of five, and the cases follow the position
// taken modulo five with a non-negative remainder. A remainder of 4 means nothing is checked. For
// example, 9 gives 4, which is -1; -2 gives 3; -7 gives 3; -6 gives 4, which is -1; 10 gives 0.
TEST(RadioGroup, CheckWalksARingWithOneEmptyPlace) {
    ProbeWidget parent(L"parent");
    CRadioButtonGroupWidgetPtrT group = LoadGroup(4, "", parent);
    // A freshly loaded group has no box checked.
    EXPECT_EQ(-1, group->GetChecked());
    struct Case {
        int position, checked;
    } cases[] = {{0, 0}, {3, 3}, {4, -1}, {5, 0}, {-1, -1}, {-2, 3}, {-5, 0}, {-6, -1}, {-7, 3}, {9, -1}, {10, 0}};
    for (const Case& c : cases) {
        // Cleared for each case, so a case sees only the notifications its own Check raised.
        parent.actions.clear();
        group->Check(c.position);
        EXPECT_EQ(c.checked, group->GetChecked()) << c.position;
        // The boxes' own "check_changed" stops at the group.
        const std::vector<std::wstring> expected =
            c.checked < 0 ? std::vector<std::wstring>() : std::vector<std::wstring>{L"change_checked:r"};
        // Landing on the empty place reports nothing, even right after box 3 was checked, so
        // clearing the check is silent. Only a real check adds the one group action.
        EXPECT_EQ(expected, parent.actions) << c.position;
    }
}

// A missing, empty or zero `columns_count` all give one column. "-1" gives 4294967295, which is -1
// wrapped to a 32-bit unsigned value.
TEST(RadioGroup, ColumnCounts) {
    ProbeWidget parent(L"parent");
    struct Case {
        const char* attribute;
        unsigned columns;
    } cases[] = {{"", 1}, {" columns_count=''", 1}, {" columns_count='0'", 1}, {" columns_count='3'", 3},
                 {" columns_count='-1'", 4294967295u}};
    // Each case loads a fresh seven-button group onto the same parent and reads its column count.
    for (const Case& c : cases) EXPECT_EQ(c.columns, LoadGroup(7, c.attribute, parent)->GetColumns()) << c.attribute;
    // Pressing between boxes (they have no size here) finds nothing.
    CRadioButtonGroupWidgetPtrT group = LoadGroup(3, "", parent);
    // False means the press was not handled.
    EXPECT_FALSE(group->OnMouseDown(Vector<int>(1, 1), CWidget::LeftButton, 0, false));
}

// The child consumes events and logs them, yet its log stays empty, so the box answers moves,
// wheels and presses itself. The box always returns true and reports a press to its parent once it
// has one.
TEST(ImageBox, SwallowsMovesAndWheelsAndReportsPresses) {
    ProbeWidget parent(L"parent");
    CImageBoxWidgetPtrT box(new CImageBoxWidget());
    ProbePtr inside = Probe(L"inside", 0, 0, 10, 10);
    EventLog log;
    inside->log = &log;
    inside->consume = true;
    box->AddWidget(inside);
    EXPECT_TRUE(box->OnMouseMove(Vector<int>(5, 5), 0, false));
    EXPECT_TRUE(box->OnMouseWheel(Vector<int>(5, 5), 1, 0, false));
    EXPECT_TRUE(box->OnMouseDown(Vector<int>(5, 5), CWidget::MiddleButton, 0, true));  // no parent: silent
    EXPECT_TRUE(log.empty());
    parent.AddWidget(box);
    // The press at x=500 lies outside the 10-by-10 child and uses the right button, and it is
    // still reported. The text after the colon is empty because the box was built with the default
    // constructor.
    EXPECT_TRUE(box->OnMouseDown(Vector<int>(500, 5), CWidget::RightButton, 0, false));
    EXPECT_EQ((std::vector<std::wstring>{L"on_mouse_down:"}), parent.actions);
    // A template that is not there: zero insets; the frame still comes from the element.
    auto element = ParseSettings("<image_box_widget imagebox_template='none' width='30' height='20'/>");
    // Loading happens after the box already has a child and a parent.
    box->Load(element->GetFirstChild(), velm::core::CSettingsGroup::GetEmpty());
    EXPECT_EQ(Insets<float>(), box->GetInsets());
    EXPECT_EQ(velm::misc::Rect<float>(0, 0, 30, 20), box->GetFrame().GetRect());
}

TEST(ComboBox, DoesNothingBeforeLoad) {
    ProbeWidget parent(L"parent");
    CComboBoxWidgetPtrT combo(new CComboBoxWidget(L"c"));
    parent.AddWidget(combo);
    combo->ShowList(true);
    combo->SelectLine(0, false);
    combo->ClearLines();
    combo->AddLine(L"no font");
    EXPECT_FALSE(combo->IsListShown());
    EXPECT_EQ(0u, combo->EnumLines());
    EXPECT_EQ(4294967295u, (unsigned)combo->FindLine(L"x"));
    EXPECT_FALSE(combo->OnMouseDown(Vector<int>(1, 1), CWidget::LeftButton, 0, false));
    EXPECT_TRUE(parent.actions.empty());
}

} // namespace
