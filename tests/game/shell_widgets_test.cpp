// The game's own widget kinds: the fixed table, the sizing button and check
// box, and the image tool bar.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/settings.h"
#include "core/timer.h"
#include "game/fixed_table_widget.h"
#include "game/game_services.h"
#include "game/game_widgets.h"
#include "game/image_toolbar_widget.h"
#include "game/sizing_widgets.h"
#include "graphics/image.h"
#include "graphics/resource_manager.h"
#include "gui/widget_factory.h"
#include "gui/widget_sound.h"
#include "memory_surfaces.h"
#include "misc/utils.h"
#include "support/test_support.h"

using kesta::CFixedTableWidget;
using velm::core::CSettingsGroup;
using velm::misc::Vector;

namespace {

// Receives the actions of its children.
struct Parent : velm::gui::CWidget {
    Parent() : CWidget(L"parent", 0, 0) {}
    // Records each action its children raise, in order, for the tests to compare.
    void OnChildAction(const std::wstring& action, velm::gui::CWidget*) override { actions.push_back(action); }
    std::vector<std::wstring> actions;
};

// Pictures from the data folder in a device-less resource manager, a clock the
// test moves, and the sounds widgets play.
class ShellWidgets : public ::testing::Test {
protected:
    // Installs process-wide hooks (standard widgets, a device-less surface factory, the resource
    // manager for images and the game, a clock the test moves, and a sound listener), which
    // TearDown clears again.
    void SetUp() override {
        velm::gui::RegisterStandardWidgets();
        manager.SetSurfaceFactory(&factory);
        velm::graphics::CImage::SetResourceManager(&manager);
        kesta::SetResourceManager(&manager);
        kesta::SetTimeManager(&time);
        // Picture files are found from the current directory.
        wchar_t cwd[MAX_PATH];
        GetCurrentDirectoryW(MAX_PATH, cwd);
        // Picture paths are relative, so the data folder must be the current directory while
        // resources load; the previous directory is restored right after.
        ASSERT_TRUE(SetCurrentDirectoryW(testsupport::SourcePath(L"data").c_str()));
        std::string xml = "<?xml version=\"1.0\"?><Resources>";
        // Each picture id maps to images/gui/<id>.png, for example check_box to
        // images/gui/check_box.png.
        for (const char* picture : {"app_close", "check_box", "check_mark", "toolbar_back", "table_cell"})
            xml += std::string("<image id='") + picture + "' file='images/gui/" + picture + ".png'/>";
        xml += "</Resources>";
        EXPECT_TRUE(resources.ParseXml(xml.data(), (int)xml.size()));
        manager.LoadResources(resources.GetChild(L"Resources"));
        SetCurrentDirectoryW(cwd);
        // The previous listener is kept so TearDown can put it back.
        previousListener = velm::gui::SetWidgetSoundListener([this](const std::wstring& s) { sounds.push_back(s); });
    }
    // Each global is set back to null, so nothing keeps pointing at this fixture's members once
    // they are destroyed.
    void TearDown() override {
        velm::gui::SetWidgetSoundListener(previousListener);
        kesta::SetTimeManager(nullptr);
        kesta::SetResourceManager(nullptr);
        velm::graphics::CImage::SetResourceManager(nullptr);
    }
    // Wraps the body in a root element; the returned group lives inside the tree, which must
    // outlive it.
    const CSettingsGroup& Parse(velm::core::CSettings& tree, const std::string& body) {
        std::string xml = "<?xml version=\"1.0\"?><root>" + body + "</root>";
        EXPECT_TRUE(tree.ParseXml(xml.data(), (int)xml.size()));
        return tree.GetChild(L"root");
    }
    // The clock counts 1000 ticks per millisecond, so Advance(150) adds 150000; Update makes the
    // time manager read the new value.
    void Advance(int ms) {
        now += (std::int64_t)ms * 1000;
        time.Update();
    }

    gametest::MemorySurfaces factory;
    velm::core::CResourceManager manager;
    velm::core::CSettings resources;
    std::int64_t now = 0;
    // Declared after now, so now is already initialized when the clock reads it.
    velm::core::CTimeManager time{[this]() { return now; }};
    std::vector<std::wstring> sounds;
    velm::gui::WidgetSoundListener previousListener;
    // Widgets under test are added here so their actions reach Parent.
    boost::intrusive_ptr<Parent> parent{new Parent};
};

// After RegisterGameWidgets, the factory builds a widget for each of the five game keys.
TEST_F(ShellWidgets, GameKindsAreInTheFactory) {
    EXPECT_NE(manager.GetTexture(L"app_close"), nullptr) << "the fixture's pictures load";
    kesta::RegisterGameWidgets();
    for (const wchar_t* key : {L"size_change_button", L"size_change_check_box", L"fixed_table_widget",
                               L"image_toolbar_widget", L"mac_os_panel"}) {
        SCOPED_TRACE(key);
        std::unique_ptr<velm::gui::CWidget> widget(velm::gui::CWidgetFactory::Instance().CreateObject(key));
        EXPECT_NE(widget.get(), nullptr);
    }
}

// ---- fixed table ------------------------------------------------------------

class FixedTable : public ShellWidgets {
protected:
    // Each call parses a new tree and makes a new table, replacing the previous ones; without
    // scroll the template names no scroll_template. Actions and sounds from loading are cleared,
    // so tests see only their own.
    CFixedTableWidget& Load(const std::string& attributes, bool scroll = true) {
        const std::string templates =
            std::string("<templates><fixed_table_template id='ft' sound_on_over='over' sound_on_select='select' "
                        "default_cell_back_image='table_cell'") +
            (scroll ? " scroll_template='sc'" : "") + "/><scroll_template id='sc' vertical='true'/></templates>";
        tree.reset(new velm::core::CSettings());
        const CSettingsGroup& root =
            Parse(*tree, "<fixed_table_widget fixed_table_template='ft' " + attributes + "/>" + templates);
        table = new CFixedTableWidget();
        parent->AddWidget(table);
        table->Load(root.GetChild(L"fixed_table_widget"), root.GetChild(L"templates"));
        parent->actions.clear();
        sounds.clear();
        return *table;
    }
    velm::gui::CWidgetPtrT Item() { return new velm::gui::CWidget(L"item", 0, 0); }

    std::unique_ptr<velm::core::CSettings> tree;
    kesta::CFixedTableWidgetPtrT table;
};

// Four columns of 100 by 80: items fill a row left to right before starting the next, and CellT
// reads (column, row).
TEST_F(FixedTable, AddItemFillsRowsAndGrowsByWholeRows) {
    Load("cell_size_x='100' cell_size_y='80' size_in_imagebox_x='4' size_in_imagebox_y='0' visible_height='3'");
    EXPECT_EQ(table->GetRows(), 0);
    std::vector<CFixedTableWidget::CellT> cells;
    for (int i = 0; i < 5; ++i) cells.push_back(table->AddItem(Item()));
    EXPECT_EQ(cells[0], CFixedTableWidget::CellT(0, 0));
    EXPECT_EQ(cells[3], CFixedTableWidget::CellT(3, 0));
    EXPECT_EQ(cells[4], CFixedTableWidget::CellT(0, 1));
    EXPECT_EQ(table->GetRows(), 2);
    // A named cell that exists takes the item even when it already holds one.
    EXPECT_EQ(table->AddItem(Item(), 0, 2), CFixedTableWidget::CellT(2, 0));
    // One outside the grid goes to the first free cell of the last row.
    EXPECT_EQ(table->AddItem(Item(), 7, 7), CFixedTableWidget::CellT(1, 1));
    ASSERT_NE(table->GetCellWidget(1, 1), nullptr);
    // Column 1 times 100 and row 1 times 80.
    EXPECT_EQ(table->GetCellWidget(1, 1)->GetOffset(), Vector<float>(100, 80));
    // Column 4 is outside a four-column grid, as is -1.
    EXPECT_EQ(table->GetCellWidget(4, 0), nullptr);
    EXPECT_EQ(table->GetCellWidget(-1, 0), nullptr);

    table->ClearTable();
    EXPECT_EQ(table->GetRows(), 0);
    EXPECT_EQ(table->AddItem(Item()), CFixedTableWidget::CellT(0, 0));
}

// Two columns with size_in_imagebox_y='3' start at three rows, so the height is 3 × 80 = 240, and
// the bar stays hidden and disabled until a fourth row appears.
TEST_F(FixedTable, ScrollBarShowsOnlyWhenRowsExceedTheVisibleOnes) {
    Load("cell_size_x='100' cell_size_y='80' size_in_imagebox_x='2' size_in_imagebox_y='3' visible_height='3'");
    velm::gui::CScrollWidgetPtrT bar = table->GetScrollBar();
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->IsHidden());
    EXPECT_TRUE(bar->IsDisabled());
    EXPECT_FLOAT_EQ(table->GetSize().Y, 240.0f);
    // Items go to the last row: two fill it, the third starts a fourth row.
    for (int i = 0; i < 3; ++i) table->AddItem(Item());
    EXPECT_EQ(table->GetRows(), 4);
    EXPECT_FALSE(bar->IsHidden());
    EXPECT_FALSE(bar->IsDisabled());
    // Four rows of 80 give 320; the page is the three visible rows, the wheel step half a row and
    // the button step one row.
    EXPECT_FLOAT_EQ(bar->GetMaxValue(), 320.0f);
    EXPECT_FLOAT_EQ(bar->GetPageSize(), 240.0f);
    EXPECT_FLOAT_EQ(bar->GetMouseWheelK(), 40.0f);
    EXPECT_FLOAT_EQ(bar->GetButtonValue(), 80.0f);
    // Scrolling moves the cells up by the bar's value.
    bar->SetValue(80);
    // Row 1 sits at 80, minus the bar value of 80.
    EXPECT_FLOAT_EQ(table->GetCellWidget(0, 1)->GetOffset().Y, 0.0f);
}

// The grid is 300 by 160; a sound plays only on entering a cell other than the last one hovered,
// and leaving the grid plays nothing.
TEST_F(FixedTable, HoverPlaysTheOverSoundOnlyWhenTheCellChanges) {
    Load("cell_size_x='100' cell_size_y='80' size_in_imagebox_x='3' size_in_imagebox_y='2' visible_height='2'");
    table->OnMouseMove(Vector<int>(10, 10), 0, true);
    EXPECT_TRUE(sounds.empty()) << "the last hovered cell starts as (0, 0)";
    // Column 1 is a new cell and plays "over"; the move to (160, 20) stays in it and plays
    // nothing.
    table->OnMouseMove(Vector<int>(150, 10), 0, true);
    table->OnMouseMove(Vector<int>(160, 20), 0, true);
    EXPECT_EQ(sounds, std::vector<std::wstring>{L"over"});
    table->OnMouseMove(Vector<int>(500, 500), 0, true);
    EXPECT_EQ(table->GetLastHovered(), CFixedTableWidget::CellT(-1, -1));
    table->OnMouseMove(Vector<int>(10, 10), 0, true);
    // Leaving to (500, 500) played nothing; coming back to (0, 0) played the second sound.
    EXPECT_EQ(sounds.size(), 2u);
}

// A press always reports "mouse_click", but only a cell holding an item is selected;
// "cell_selected" comes before the click action, and the select sound plays only when the
// selection changes.
TEST_F(FixedTable, ClicksSelectCellsWithItemsAndReportEveryPress) {
    Load("cell_size_x='100' cell_size_y='80' size_in_imagebox_x='3' size_in_imagebox_y='1' visible_height='1'",
         false);
    table->AddItem(Item());  // (0, 0); (1, 0) stays empty
    using velm::gui::CBaseWidget;

    // Column 1 holds no item: nothing is selected and no sound plays.
    table->OnMouseDown(Vector<int>(150, 10), CBaseWidget::LeftButton, 0, false);
    EXPECT_EQ(parent->actions, std::vector<std::wstring>{L"mouse_click"});
    EXPECT_EQ(table->GetSelectedCell(), CFixedTableWidget::CellT(-1, -1));
    EXPECT_TRUE(sounds.empty());

    parent->actions.clear();
    table->OnMouseDown(Vector<int>(20, 10), CBaseWidget::LeftButton, 0, false);
    EXPECT_EQ(parent->actions, (std::vector<std::wstring>{L"cell_selected", L"mouse_click"}));
    EXPECT_EQ(table->GetSelectedCell(), CFixedTableWidget::CellT(0, 0));
    EXPECT_EQ(sounds, std::vector<std::wstring>{L"select"});

    parent->actions.clear();
    sounds.clear();
    EXPECT_TRUE(table->OnDoubleClick(Vector<int>(20, 10), 0, false));
    EXPECT_EQ(parent->actions, (std::vector<std::wstring>{L"cell_selected", L"double_click"}));
    EXPECT_TRUE(sounds.empty()) << "the cell was already selected";

    // Selecting outside the grid selects nothing but still tells the parent.
    parent->actions.clear();
    // Column 5 is outside three columns, so the selection resets to (-1, -1).
    table->SelectCell(5, 0);
    EXPECT_EQ(table->GetSelectedCell(), CFixedTableWidget::CellT(-1, -1));
    EXPECT_EQ(parent->actions, std::vector<std::wstring>{L"cell_selected"});
}

// With zero columns and cell sizes, AddItem returns (-1, -1) and hovering does nothing; across all
// three calls, a single log record mentions the fixed table.
TEST_F(FixedTable, ZeroColumnsOrCellSizesDoNothingAndLogOnce) {
    testsupport::LogCapture log;
    Load("cell_size_x='0' cell_size_y='0' size_in_imagebox_x='0' size_in_imagebox_y='2' visible_height='2'", false);
    EXPECT_EQ(table->AddItem(Item()), CFixedTableWidget::CellT(-1, -1));
    EXPECT_EQ(table->AddItem(Item()), CFixedTableWidget::CellT(-1, -1));
    table->OnMouseMove(Vector<int>(10, 10), 0, true);
    int records = 0;
    for (const auto& r : log.Records()) records += r.text.find(L"Fixed table") != std::wstring::npos;
    EXPECT_EQ(records, 1);
}

TEST_F(FixedTable, SelectionDrawsUnderTheItemUnlessTheElementSaysOtherwise) {
    // Each Load replaces the tree and the table, so the second check reads a fresh widget.
    EXPECT_TRUE(Load("cell_size_x='10' cell_size_y='10' size_in_imagebox_x='1'").IsSelectionUnderContent());
    EXPECT_FALSE(Load("cell_size_x='10' cell_size_y='10' size_in_imagebox_x='1' draw_selection_before_cell='false'")
                     .IsSelectionUnderContent());
}

// ---- sizing button and check box --------------------------------------------

TEST_F(ShellWidgets, SizingButtonIsOneStatePictureLarge) {
    // The button takes the size of one state of its picture: a 112 by 28 strip of four gives 112 /
    // 4 = 28 wide; its preferred size stays zero.
    velm::core::CSettings tree;
    const CSettingsGroup& root = Parse(tree, "<size_change_button button_template='b'/>"
                                             "<templates><button_template id='b' image='app_close'/></templates>");
    boost::intrusive_ptr<kesta::CButtonWidget> button(new kesta::CButtonWidget());
    button->Load(root.GetChild(L"size_change_button"), root.GetChild(L"templates"));
    EXPECT_EQ(button->GetSize(), Vector<float>(28, 28)) << "a 112 by 28 strip of four";
    EXPECT_EQ(button->GetPreferredSize(), Vector<float>(0, 0));
}

// Check boxes whose template sets the check time, click sound and on and off sounds; per-test
// attributes go on the element.
class SizingCheckbox : public ShellWidgets {
protected:
    // Unlike the table, the box is loaded before it joins the parent, and the parent's actions are
    // cleared afterwards.
    kesta::CCheckboxWidget& Load(const std::string& checkTime, const std::string& attributes = "") {
        const CSettingsGroup& root =
            Parse(tree, "<size_change_check_box checkbox_template='c' " + attributes +
                            "/><templates><checkbox_template id='c' box_image='check_box' check_image='check_mark' "
                            "sound_on_check='click' sound_on_check_true='on' sound_on_check_false='off' " +
                            checkTime + "/></templates>");
        box = new kesta::CCheckboxWidget();
        box->Load(root.GetChild(L"size_change_check_box"), root.GetChild(L"templates"));
        parent->AddWidget(box);
        parent->actions.clear();
        return *box;
    }
    // Opacity of the check mark, which the fade drives from 0 to 255.
    int Alpha() { return box->GetCheckImage()->GetColor().Alpha; }

    velm::core::CSettings tree;
    boost::intrusive_ptr<kesta::CCheckboxWidget> box;
};

// A press during the broadcast pass is ignored and returns false. A direct press toggles the box,
// plays "click" then "on" or "off", and raises "check_changed"; with a check time of 0 the mark
// shows or hides at once.
TEST_F(SizingCheckbox, ClickTogglesPlaysSoundsAndIgnoresTheBroadcastPass) {
    Load("check_time='0'");
    EXPECT_EQ(box->GetSize(), Vector<float>(24, 24));
    EXPECT_FALSE(box->IsChecked());
    EXPECT_TRUE(box->GetCheckImage()->IsHidden());

    EXPECT_FALSE(box->OnMouseDown(Vector<int>(50, 50), velm::gui::CBaseWidget::LeftButton, 0, true));
    EXPECT_FALSE(box->IsChecked());

    EXPECT_TRUE(box->OnMouseDown(Vector<int>(5, 5), velm::gui::CBaseWidget::LeftButton, 0, false));
    EXPECT_TRUE(box->IsChecked());
    EXPECT_FALSE(box->GetCheckImage()->IsHidden()) << "no fade: shown at once";
    EXPECT_EQ(sounds, (std::vector<std::wstring>{L"click", L"on"}));
    EXPECT_EQ(parent->actions, std::vector<std::wstring>{L"check_changed"});

    box->OnMouseDown(Vector<int>(5, 5), velm::gui::CBaseWidget::RightButton, 0, false);
    EXPECT_FALSE(box->IsChecked()) << "any button toggles";
    EXPECT_TRUE(box->GetCheckImage()->IsHidden());
    EXPECT_EQ(sounds.back(), L"off");
}

// Over a 300 ms check time the mark's alpha moves linearly: 150 ms in gives 255 × 150 / 300 ≈ 127,
// and any longer time holds at the end value.
TEST_F(SizingCheckbox, CheckMarkFadesOverTheCheckTime) {
    Load("check_time='300'");
    box->Update();
    EXPECT_EQ(Alpha(), 0);
    box->OnMouseDown(Vector<int>(5, 5), velm::gui::CBaseWidget::LeftButton, 0, false);
    Advance(150);
    box->Update();
    EXPECT_NEAR(Alpha(), 127, 1);
    Advance(400);
    box->Update();
    EXPECT_EQ(Alpha(), 255) << "held at the end of the fade";
    // Unchecking fades back to 0 over the same 300 ms.
    box->OnMouseDown(Vector<int>(5, 5), velm::gui::CBaseWidget::LeftButton, 0, false);
    Advance(300);
    box->Update();
    EXPECT_EQ(Alpha(), 0);
    EXPECT_FALSE(box->GetCheckImage()->IsHidden()) << "a fading mark is never hidden";
}

TEST_F(SizingCheckbox, CheckedAtLoadStartsTheFadeIn) {
    // Checked at load, the mark fades in over the check time, just as after a click.
    Load("check_time='300'", "checked='true'");
    EXPECT_TRUE(box->IsChecked());
    Advance(300);
    box->Update();
    EXPECT_EQ(Alpha(), 255);
}

// "overed" is raised on entering and "lost_over" on leaving, once per crossing; the box covers x
// from 0 up to but not including its width of 24.
TEST_F(SizingCheckbox, OverAndLostOverAreRaisedOncePerCrossing) {
    Load("check_time='0'");
    box->OnMouseMove(Vector<int>(5, 5), 0, true);
    box->OnMouseMove(Vector<int>(6, 6), 0, true);
    EXPECT_FALSE(box->OnMouseMove(Vector<int>(24, 5), 0, true)) << "x = width is outside";
    box->OnMouseMove(Vector<int>(40, 5), 0, true);
    EXPECT_EQ(parent->actions, (std::vector<std::wstring>{L"overed", L"lost_over"}));
    EXPECT_FALSE(box->IsOver());
}

TEST_F(SizingCheckbox, MarkScalesWithTheBox) {
    Load("check_time='0'");
    // Both pictures are stretched to the new size, and the mark stays at the box's origin.
    box->SetSize(48, 36);
    EXPECT_EQ(box->GetBoxImage()->GetSize(), Vector<float>(48, 36));
    EXPECT_EQ(box->GetCheckImage()->GetSize(), Vector<float>(48, 36));
    EXPECT_EQ(box->GetCheckImage()->GetOffset(), Vector<float>(0, 0));
}

// ---- image tool bar ---------------------------------------------------------

TEST_F(ShellWidgets, ImageToolbarKeepsOneBackgroundThatFollowsItsSize) {
    velm::core::CSettings tree;
    const CSettingsGroup& root =
        Parse(tree, "<image_toolbar_widget background='toolbar_back' width='200' height='60'/>");
    // Loading twice keeps a single background child: the second load puts a new one in place of
    // the first.
    boost::intrusive_ptr<kesta::CImageToolbarWidget> bar(new kesta::CImageToolbarWidget());
    bar->Load(root.GetChild(L"image_toolbar_widget"), CSettingsGroup::GetEmpty());
    velm::gui::CImageWidgetPtrT first = bar->GetBackground();
    bar->Load(root.GetChild(L"image_toolbar_widget"), CSettingsGroup::GetEmpty());
    int backgrounds = 0;
    for (const auto& child : bar->GetChildren()) {
        EXPECT_NE(child, first) << "the second load replaces the background";
        backgrounds += child == bar->GetBackground();
    }
    EXPECT_EQ(backgrounds, 1);
    // The background is drawn as a box image, so it can be stretched to any size.
    EXPECT_EQ(bar->GetBackground()->GetImage().GetFlags(), velm::graphics::CImage::FlagBoxImage);
    // Resizing the bar resizes its background, and the preferred size follows the new size.
    bar->SetSize(300, 120);
    EXPECT_EQ(bar->GetBackground()->GetSize(), Vector<float>(300, 120));
    EXPECT_EQ(bar->GetPreferredSize(), Vector<float>(300, 120));
}

} // namespace
