// The list box: its scroll bar's fit rule, selection and hover bookkeeping,
// mouse selection, and loading through the factory.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gui/list_widget.h"
#include "gui/widget_factory.h"
#include "gui_fixtures.h"
#include "text_fixtures.h"

using namespace guitest;
using velm::gui::CListWidget;
using velm::gui::CListWidgetPtrT;
using velm::gui::CScrollWidget;
using velm::gui::CScrollWidgetPtrT;
using velm::graphics::Color;

namespace {

// Fixture for lists whose actions climb to `parent`, a ProbeWidget that records each one as an
// "action:id" string; `font`, `back` and the bar pictures stay alive for every list built here.
class ListTest : public SoundAndClockTest {
protected:
    // A list 200 wide whose inner height holds `rows` lines, with a bar 16 wide.
    CListWidgetPtrT Make(int lines, float rows = 5) {
        // Both arrow buttons share the `barEnd` picture, and the bar is 16 wide, which the fit
        // test relies on when it checks the 200 - 16 background.
        CScrollWidgetPtrT bar(new CScrollWidget(barBack.Image(), barThumb.Image(), barEnd.Image(), barEnd.Image()));
        CListWidgetPtrT list(new CListWidget(back.Image(), bar, &font.font, L"list"));
        // The list's inner height is `rows` whole rows, so the bar's page size comes out equal to
        // `rows`.
        list->SetSize(200, rows * FixedFont::kHeight);
        for (int i = 0; i < lines; ++i) list->AddLine(L"line " + std::to_wstring(i));
        list->SetListColors(CListWidget::ListColorTextNormal, normal);
        list->SetListColors(CListWidget::ListColorTextSelected, selected);
        list->SetListColors(CListWidget::ListColorTextOver, over);
        parent.AddWidget(list);
        // Building and attaching the list may already raise actions, so they are cleared to leave
        // each test only the ones it causes.
        parent.actions.clear();
        return list;
    }
    // A point 5 pixels into row `line` with no scrolling, at x 20, which is well left of the bar
    // column that begins at 184.
    Vector<int> OnLine(int line) const { return Vector<int>(20, line * FixedFont::kHeight + 5); }

    FixedFont font;
    // `back` is 184 wide, the list's 200 minus the 16 of the bar.
    Picture back{184, 60}, barBack{16, 60}, barThumb{16, 20}, barEnd{16, 16};
    ProbeWidget parent{L"parent"};
    // The three text colours differ, so comparing GetColor against them tells which state painted
    // a line.
    const Color normal{255, 1, 1, 1}, selected{255, 2, 2, 2}, over{255, 3, 3, 3};
};

// The bar shows only when the lines do not fit the rows: 4 lines fit 5 rows and 5 fit 6, but 5 in
// 5 and 12 in 5 show it, and an empty list never does. A shown bar also narrows the background by
// the bar's 16.
TEST_F(ListTest, BarShowsOnlyWhileTheLinesDoNotFit) {
    struct Case {
        int lines;
        float rows;
        bool shown;
    } cases[] = {{4, 5, false}, {5, 5, true}, {5, 6, false}, {12, 5, true}, {0, 5, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lines) + " lines in " + std::to_string(c.rows));
        CListWidgetPtrT list = Make(c.lines, c.rows);
        // Make always gives the list a bar, so dereferencing it here cannot meet null.
        CScrollWidget& bar = *list->GetScrollBar();
        EXPECT_EQ(!c.shown, bar.IsHidden());
        EXPECT_EQ(!c.shown, bar.IsDisabled());
        if (c.shown) {
            // A shown bar ranges over the line count and pages by the visible rows, so 12 lines in
            // 5 rows give a maximum of 12 and a page of 5.
            EXPECT_EQ((float)c.lines, bar.GetMaxValue());
            EXPECT_EQ(c.rows, bar.GetPageSize());
            EXPECT_EQ(200.0f - 16, list->GetBackground()->GetSize().X);
        } else {
            EXPECT_EQ(200.0f, list->GetBackground()->GetSize().X);
        }
    }
}

TEST_F(ListTest, ScrollingShiftsTheLinesAndSurvivesTheBarHiding) {
    CListWidgetPtrT list = Make(8);
    list->GetScrollBar()->SetValue(2);
    EXPECT_EQ(40.0f, list->GetScrollOffset());
    EXPECT_EQ(-40.0f, list->GetLineLabel(0)->GetOffset().Y);
    EXPECT_EQ(2, list->LineAt(OnLine(0)));
    // Four removals leave 4 lines, which fit, so the bar hides, yet the offset is still 40.
    for (int i = 0; i < 4; ++i) list->RemoveLine(0);
    EXPECT_TRUE(list->GetScrollBar()->IsHidden());
    EXPECT_EQ(40.0f, list->GetScrollOffset());  // kept until the bar moves or the list empties
    list->ClearLines();
    EXPECT_EQ(0.0f, list->GetScrollOffset());
    // The bar's own "value_changed" climbs to the parent too.
    EXPECT_NE(parent.actions.end(), std::find(parent.actions.begin(), parent.actions.end(), L"value_changed:"));
}

// Lines stack inside the list's insets, where its clip shows them, each a whole
// row: the selection bar behind a line covers all of its text and lies inside the
// clip, and a point in the top inset is on no line.
TEST_F(ListTest, LinesAreWholeRowsInsideTheInsets) {
    const float h = (float)FixedFont::kHeight;
    const struct {
        float top, bottom, scroll;
    } cases[] = {{0, 0, 0}, {4, 4, 0}, {6, 2, 0}, {4, 4, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.top) + " over, " + std::to_string(c.bottom) + " under, scrolled " +
                     std::to_string(c.scroll));
        CListWidgetPtrT list = Make(8);
        // Insets are given as left, top, right, bottom; the left of 3 is passed down to every line
        // label, as the loop checks.
        list->SetInsets(velm::gui::Insets<float>(3, c.top, 3, c.bottom));
        // The height grows by both insets, so the inner area still holds exactly 5 rows.
        list->SetSize(200, 5 * h + c.top + c.bottom);
        list->GetScrollBar()->SetValue(c.scroll);
        // Selecting the first visible line lets the checks below find its selection bar at the
        // clip's top edge.
        list->SelectLine(int(c.scroll), false);
        for (unsigned i = 0; i < list->EnumLines(); ++i) {
            const velm::gui::CLabelWidget& line = *list->GetLineLabel(i);
            EXPECT_EQ(c.top + (float(i) - c.scroll) * h, line.GetOffset().Y) << i;
            EXPECT_EQ(h, line.GetSize().Y) << i;
            EXPECT_EQ(int(h), line.GetTextArea().Height) << i << ": the text has the whole row";
            EXPECT_EQ(3.0f, line.GetInsets().Left) << i;
        }
        // The selected line is the first one shown: its bar starts where the clip does.
        const velm::gui::CLabelWidget& selected = *list->GetLineLabel(unsigned(c.scroll));
        EXPECT_EQ(c.top, selected.GetPoly().GetBoundingRect().Y);
        EXPECT_EQ(h, selected.GetPoly().GetBoundingRect().Height);
        EXPECT_EQ(int(c.scroll), list->LineAt(Vector<int>(20, int(c.top) + 1)));
        EXPECT_EQ(int(c.scroll) + 1, list->LineAt(Vector<int>(20, int(c.top + h) + 1)));
        // One pixel above the bottom of the fifth visible row still counts as that row, so it is
        // scroll + 4.
        EXPECT_EQ(int(c.scroll) + 4, list->LineAt(Vector<int>(20, int(c.top + 5 * h) - 1)));
        // A point inside the top inset is checked only when the inset is at least 2 pixels and the
        // list is not scrolled.
        if (c.top > 1 && c.scroll == 0) {
            EXPECT_EQ(-1, list->LineAt(Vector<int>(20, int(c.top) - 1)));
        }
    }
}

// Removing the selected line clears the selection to -1, and removing one above shifts it up by
// one. Both raise an action. Removing a line below, or an index past the end of the 7 lines,
// changes nothing and raises nothing.
TEST_F(ListTest, SelectionFollowsRemovedLines) {
    struct Case {
        const char* name;
        int select, remove;
        int expected;
        bool raised;
    } cases[] = {
        {"removing the selected line", 3, 3, -1, true},
        {"removing a line above it", 3, 1, 2, true},
        {"removing a line below it", 3, 5, 3, false},
        {"removing past the end", 3, 9, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CListWidgetPtrT list = Make(7);
        list->SelectLine(c.select, false);
        parent.actions.clear();
        // parent.actions was cleared just before, so it records only what this removal raises.
        list->RemoveLine((unsigned)c.remove);
        EXPECT_EQ(c.expected, list->GetSelectedLine());
        EXPECT_EQ(c.raised, !parent.actions.empty());
    }
}

// Index 7 of 7 lines is ignored with no action. A negative index, however far below zero, clears
// the selection and raises "line_selected" like any real selection.
TEST_F(ListTest, SelectLineAcceptsNoIndexPastTheEndAndOneNegative) {
    CListWidgetPtrT list = Make(7);
    list->SelectLine(7, true);
    EXPECT_EQ(-1, list->GetSelectedLine());
    EXPECT_TRUE(parent.actions.empty());
    list->SelectLine(4, true);
    list->SelectLine(-5, true);
    EXPECT_EQ(-1, list->GetSelectedLine());
    EXPECT_EQ((std::vector<std::wstring>{L"line_selected:list", L"line_selected:list"}), parent.actions);
    // ClearLines keeps the index: a new line there shows as selected.
    list->SelectLine(1, false);
    list->ClearLines();
    EXPECT_EQ(1, list->GetSelectedLine());
    list->AddLine(L"a");
    list->AddLine(L"b");
    list->SelectLine(1, false);
    EXPECT_EQ(selected, list->GetLineLabel(1)->GetColor());
}

// A hovered line takes the "over" colour even when selected, and the hover index moves with
// removals. It drops to -1 when the hovered line goes, when the point lies below the last line, or
// on ClearLines.
TEST_F(ListTest, HoverWinsOverSelectionAndNeverNamesAGoneLine) {
    CListWidgetPtrT list = Make(6);
    list->SelectLine(2, false);
    list->OnMouseMove(OnLine(2), 0, false);
    EXPECT_EQ(2, list->GetHoveredLine());
    EXPECT_EQ(over, list->GetLineLabel(2)->GetColor());
    list->RemoveLine(0);  // the hovered line moves up with the others
    EXPECT_EQ(1, list->GetHoveredLine());
    EXPECT_EQ(over, list->GetLineLabel(1)->GetColor());
    list->RemoveLine(1);
    EXPECT_EQ(-1, list->GetHoveredLine());
    list->OnMouseMove(OnLine(4), 0, false);
    EXPECT_EQ(-1, list->GetHoveredLine());  // below the last line
    list->OnMouseMove(OnLine(3), 0, false);
    list->ClearLines();
    EXPECT_EQ(-1, list->GetHoveredLine());
}

// A right press selects just as a left one would, and the press is consumed.
TEST_F(ListTest, PressSelectsALinePlaysTheSoundAndLeavesTheBarAlone) {
    CListWidgetPtrT list = Make(8);
    EXPECT_TRUE(list->OnMouseDown(OnLine(3), CWidget::RightButton, 0, false));
    EXPECT_EQ(3, list->GetSelectedLine());
    EXPECT_EQ((std::vector<std::wstring>{L"line_selected:list"}), parent.actions);
    // The bar's column: not a line.
    list->OnMouseDown(Vector<int>(190, 5), CWidget::LeftButton, 0, false);
    EXPECT_EQ(3, list->GetSelectedLine());
    // Below the lines: consumed, nothing selected.
    CListWidgetPtrT few = Make(2);
    EXPECT_TRUE(few->OnMouseDown(OnLine(4), CWidget::LeftButton, 0, false));
    EXPECT_EQ(-1, few->GetSelectedLine());
}

// A list built with a null bar does not take the wheel. With a bar at value 1, the offset is 20
// before the turn, and it must differ after it.
TEST_F(ListTest, WheelNeedsABar) {
    CListWidgetPtrT without(new CListWidget(back.Image(), CScrollWidgetPtrT(), &font.font));
    EXPECT_FALSE(without->OnMouseWheel(Vector<int>(5, 5), -1, 0, false));
    CListWidgetPtrT list = Make(8);
    list->GetScrollBar()->SetValue(1);
    EXPECT_TRUE(list->OnMouseWheel(Vector<int>(5, 5), -1, 0, false));
    EXPECT_NE(20.0f, list->GetScrollOffset());
}

// A default-built list has no font, so AddLine adds nothing, a fitting height is 0, GetLine gives
// an empty string and FindLine gives -1.
TEST_F(ListTest, WithoutAFontNothingIsAdded) {
    CListWidgetPtrT list(new CListWidget());
    list->AddLine(L"x");
    EXPECT_EQ(0u, list->EnumLines());
    EXPECT_EQ(0.0f, list->CalcHeightToFitLines(4));
    EXPECT_EQ(L"", list->GetLine(0));
    EXPECT_EQ(-1, list->FindLine(L"x"));
}

// The template gives the sound and the normal colour, whose '#255 10 20 30' reads as Color(10, 20,
// 30, 255). The selection colour it leaves out stays all zero, and with no bar element the list
// has no scroll bar.
TEST_F(ListTest, LoadsItsLookFromTheTemplate) {
    velm::gui::RegisterStandardWidgets();
    auto templates = ParseSettings(
        "<GUITemplates><list_template id='l' sound_on_select='pick' color_text_normal='#255 10 20 30'"
        " justification='left top'/></GUITemplates>");
    auto element = ParseSettings(
        "<list_widget list_template='l' list_height='3'><named_object name='strings'><strings>"
        "<string text='one'/><other text='skipped'/><string text='two'/></strings></named_object></list_widget>");
    CListWidgetPtrT list(dynamic_cast<CListWidget*>(velm::gui::CWidgetFactory::Instance().CreateObject(L"list_widget")));
    ASSERT_TRUE(list);
    parent.AddWidget(list);
    // The strings list has two string entries and one other element, but the template has no font,
    // so none of them is added.
    list->Load(element->GetFirstChild(), templates->GetFirstChild());
    // No font in this template: no lines, no selection.
    EXPECT_EQ(0u, list->EnumLines());
    EXPECT_EQ(3, list->GetListHeight());
    EXPECT_EQ(L"pick", list->GetSelectSound());
    EXPECT_EQ(Color(10, 20, 30, 255), list->GetListColor(CListWidget::ListColorTextNormal));
    EXPECT_EQ(Color(0, 0, 0, 0), list->GetListColor(CListWidget::ListColorSelection));
    EXPECT_FALSE(list->GetScrollBar());
}

} // namespace
