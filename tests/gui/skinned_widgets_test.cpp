// Tab and table widgets loaded from XML templates whose images come from the
// resource manager (small TGA pictures written by the test, on the device).
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <functional>
#include <set>
#include <memory>

#include "graphics/renderer_surface_factory.h"
#include "graphics/resource_manager.h"
#include "graphics/image.h"
#include "gui/checkbox_widget.h"
#include "gui/gui_services.h"
#include "gui/table_widget.h"
#include "gui/toolbar_widget.h"
#include "gui/widget_factory.h"
#include "gui/widget_sound.h"
#include "gui_fixtures.h"
#include "support/device_fixture.h"
#include "support/test_support.h"

using namespace guitest;
using namespace velm::gui;
using velm::core::CResourceManager;

namespace {

// A white 32-bit top-down TGA of that size.
void WriteTga(const std::string& path, int w, int h) {
    // The 18-byte TGA header: type 2 is uncompressed true colour, and width and height are stored
    // little-endian in bytes 12 to 15, so sizes must fit 16 bits.
    unsigned char header[18] = {};
    header[2] = 2;
    header[12] = (unsigned char)(w & 0xFF);
    header[13] = (unsigned char)(w >> 8);
    header[14] = (unsigned char)(h & 0xFF);
    header[15] = (unsigned char)(h >> 8);
    // 32 bits per pixel; descriptor 0x28 sets 8 alpha bits and the top-left origin.
    header[16] = 32;
    header[17] = 0x28;
    // "wb" replaces any file left by an earlier run.
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f != nullptr);
    std::fwrite(header, 1, sizeof header, f);
    // Every pixel is 0xFFFFFFFF, opaque white, written row by row with no padding.
    std::vector<unsigned> pixels((size_t)w * h, 0xFFFFFFFFu);
    std::fwrite(pixels.data(), 4, pixels.size(), f);
    std::fclose(f);
}

// The sizes the tests expect come from these templates and the picture sizes below. Tab "t": row
// starts at x 10, neighbours overlap by 6, content insets 3 left and 4 top. Table "tt": cell backs
// 8 by 8, vertical scroll bar "sb". Slider "knob": a 22 px knob on a 12 px track. Checkbox "cb":
// caption colour written as "#255 10 20 30".
const char* const kTemplates =
    "<GUITemplates>"
    "<tab_template id='t' button_template='tab' tab_offset_left='10' tab_space='6' back_image='tab_back'>"
    "<named_object name='tab_insets'><tab_insets left='3' top='4'/></named_object></tab_template>"
    "<tab_template id='side' button_template='tab' alignment_left='true' back_image='tab_back'/>"
    "<button_template id='tab' image='tab_strip'/>"
    "<button_template id='wide' image='wide_strip'/>"
    "<table_template id='tt' default_back_image='cell' default_selection_back='cell_sel' lines_image='lines'"
    " scroll_template='sb'/>"
    "<scroll_template id='sb' back_image='sb_back' thumb_image='sb_thumb' top_image='sb_up'"
    " bottom_image='sb_down' vertical='true'/>"
    "<slider_template id='sl' slider_image='sb_back' thumb_image='cell' sound='tick'>"
    "<named_object name='insets'><insets left='2' right='4'/></named_object></slider_template>"
    "<slider_template id='knob' slider_image='knob_track' thumb_image='knob'>"
    "<named_object name='insets'><insets left='2' right='2'/></named_object></slider_template>"
    "<checkbox_template id='cb' box_image='tab_back' check_image='cell' gray_box_image='sb_back'"
    " gray_check_image='cell_sel' check_time='200' sound_on_check='click'"
    " text_color='#255 10 20 30'/>"
    "</GUITemplates>";

class Skinned : public testsupport::DeviceTest {
protected:
    // Runs once for the suite: writes each picture, describes it in one resources element, and
    // loads them through a surface factory on the shared device renderer.
    static void SetUpTestSuite() {
        DeviceTest::SetUpTestSuite();
        // If the folder already exists the call fails harmlessly and the files are overwritten.
        CreateDirectoryA("skin_fixture", nullptr);
        const struct {
            const char* id;
            int w, h;
        } pictures[] = {{"tab_strip", 320, 30}, {"wide_strip", 400, 30}, {"tab_back", 40, 40},
                        {"lines", 150, 10},     {"cell", 8, 8},          {"cell_sel", 8, 8},
                        {"sb_back", 16, 30},    {"sb_thumb", 64, 30},    {"sb_up", 64, 16},
                        {"sb_down", 64, 16},    {"knob_track", 60, 12},  {"knob", 22, 22}};
        std::string resources = "<resources>";
        for (const auto& p : pictures) {
            WriteTga(std::string("skin_fixture\\") + p.id + ".tga", p.w, p.h);
            resources += std::string("<image id='") + p.id + "' file='skin_fixture\\" + p.id + ".tga'/>";
        }
        resources += "</resources>";
        s_factory = new velm::core::CRendererSurfaceFactory(s_renderer);
        s_resources = new CResourceManager();
        s_resources->SetSurfaceFactory(s_factory);
        auto xml = ParseSettings(resources);
        s_resources->LoadResources(xml->GetFirstChild());
        // CImage finds images by id through this global manager, so template image names resolve
        // only after this line.
        velm::graphics::CImage::SetResourceManager(s_resources);
    }
    static void TearDownTestSuite() {
        // The global is cleared before the manager is deleted, and the manager goes before the
        // factory it was given.
        velm::graphics::CImage::SetResourceManager(nullptr);
        delete s_resources;
        delete s_factory;
        DeviceTest::TearDownTestSuite();
    }
    void SetUp() override {
        DeviceTest::SetUp();
        // The probe kinds and standard widgets are registered so the nested <probe_widget> and
        // template elements can be built.
        RegisterProbeKinds();
        RegisterStandardWidgets();
        // The templates are parsed fresh for every test.
        m_templates = ParseSettings(kTemplates);
    }

    // Loads a widget of class T from the element.
    template <class T>
    boost::intrusive_ptr<T> Load(const std::string& xml) {
        // The parsed element is kept in a member, so it lives as long as the test, not just this
        // call.
        m_xml = ParseSettings(xml);
        boost::intrusive_ptr<T> w(new T());
        w->Load(m_xml->GetFirstChild(), m_templates->GetFirstChild());
        return w;
    }
    // Gives the texture the resource manager holds for an id, to compare with the texture a widget
    // shows.
    static const velm::graphics::CAnimatedTexture* Texture(const wchar_t* id) { return s_resources->GetTexture(id); }

    static CResourceManager* s_resources;
    static velm::core::CRendererSurfaceFactory* s_factory;
    std::unique_ptr<velm::core::CSettings> m_templates, m_xml;
    // The probe records each action a child passes up in `actions`, which the tests compare.
    ProbeWidget parent{L"parent"};
};
CResourceManager* Skinned::s_resources = nullptr;
velm::core::CRendererSurfaceFactory* Skinned::s_factory = nullptr;

// Each tab holds a 100 by 50 probe, and an <other/> element follows each tab; the tests expect
// only <tab> elements to become panels.
std::string Tabs(const char* tabTemplate, const char* extra, int count) {
    std::string xml = std::string("<tab_widget tab_template='") + tabTemplate + "' " + extra +
                      "><named_object name='tabs'><tabs>";
    for (int i = 0; i < count; ++i)
        xml += "<tab id='page" + std::to_string(i) + "' caption='P" + std::to_string(i) +
               "'><probe_widget pref_w='100' pref_h='50'/></tab><other/>";
    return xml + "</tabs></named_object></tab_widget>";
}

} // namespace

TEST_F(Skinned, TabsLieInARowOverlappingByTheTabSpace) {
    CTabWidgetPtrT tabs = Load<CTabWidget>(Tabs("t", "selected='1'", 3));
    parent.AddWidget(tabs);
    ASSERT_EQ(3, tabs->EnumPanels());
    // Each button is 80 wide, a quarter of the 320-wide strip, and starts 80 - 6 = 74 after the
    // one before it: 10, 84, 158.
    const float xs[] = {10, 84, 158};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Vector<float>(xs[i], 0), tabs->GetPanelButton(i)->GetOffset()) << i;
        EXPECT_EQ(Vector<float>(80, 30), tabs->GetPanelButton(i)->GetSize()) << i;
        // Content sits under the 30-high button row, and its left inset 3 comes from the
        // template's tab_insets.
        EXPECT_EQ(Vector<float>(0, 30), tabs->GetPanelContent(i)->GetOffset()) << i;
        EXPECT_EQ(3.0f, tabs->GetPanelContent(i)->GetInsets().Left);
    }
    // The contents share one size: the tab row's reach and each content's own.
    EXPECT_EQ(Vector<float>(238, 54), tabs->GetPanelContent(0)->GetSize());
    // The widget's own height is the button row plus the content: 30 + 54 = 84.
    EXPECT_EQ(Vector<float>(238, 84), tabs->GetSize());
    EXPECT_EQ(1, tabs->GetSelectedPanel());
    EXPECT_FALSE(tabs->GetPanelContent(1)->IsHidden());
    // Unselected content is hidden and disabled, so it takes no input.
    EXPECT_TRUE(tabs->GetPanelContent(0)->IsHidden() && tabs->GetPanelContent(0)->IsDisabled());
    EXPECT_EQ(CButtonWidget::StateDisabled, tabs->GetPanelButton(1)->GetButtonState());
    EXPECT_EQ(CWidget::LayerAlwaysOnTop, tabs->GetPanelButton(1)->GetLayer());
    // Unselected buttons lie lower the further right they are (5 for the first, 3 for the third),
    // and the back lies below all of them at 1; the selected button is always on top and disabled
    // so it cannot be pressed again.
    EXPECT_EQ(5, tabs->GetPanelButton(0)->GetLayer());
    EXPECT_EQ(3, tabs->GetPanelButton(2)->GetLayer());
    EXPECT_EQ(1, tabs->GetBack()->GetLayer());
    EXPECT_EQ(2, tabs->GetPanelIndex(L"page2"));
    EXPECT_EQ(-1, tabs->GetPanelIndex(L"nope"));
    EXPECT_EQ(tabs->GetPanelContent(2), tabs->GetPanelContent(L"page2"));
    EXPECT_EQ(nullptr, tabs->GetPanelContent(3));
    EXPECT_EQ(nullptr, tabs->GetPanelButton(-1));

    // Selecting: once per change, the old button back to its layer.
    tabs->SelectPanel(1);
    // Selecting the panel already selected raises no action.
    EXPECT_TRUE(parent.actions.empty());
    tabs->SelectPanel(2);
    EXPECT_EQ(std::vector<std::wstring>{L"panel_selected:"}, parent.actions);
    // The old button gets back its layer 4, between its neighbours.
    EXPECT_EQ(4, tabs->GetPanelButton(1)->GetLayer());
    EXPECT_EQ(CButtonWidget::StateNormal, tabs->GetPanelButton(1)->GetButtonState());
    EXPECT_TRUE(tabs->GetPanelContent(1)->IsHidden());

    // A pressed tab: "pressed" goes up first, then the panel changes.
    parent.actions.clear();
    tabs->OnChildAction(L"pressed", tabs->GetPanelButton(0));
    // The press is passed up first, then the selection raises its own action.
    EXPECT_EQ((std::vector<std::wstring>{L"pressed:t", L"panel_selected:"}), parent.actions);
    EXPECT_EQ(0, tabs->GetSelectedPanel());
}

TEST_F(Skinned, TabsOnTheLeftAndOutOfRangeOrMissingTabs) {
    // An out-of-range selection becomes -1, and no panel shows.
    CTabWidgetPtrT side = Load<CTabWidget>(Tabs("side", "selected='5'", 2));
    EXPECT_EQ(-1, side->GetSelectedPanel());
    EXPECT_TRUE(side->GetPanelContent(0)->IsHidden() && side->GetPanelContent(1)->IsHidden());
    // Left alignment puts the buttons in a column 80 wide and the content right of them; with no
    // tab_space in this template the buttons do not overlap, so the second one starts at y 30.
    EXPECT_EQ(Vector<float>(80, 0), side->GetPanelContent(1)->GetOffset());
    EXPECT_EQ(Vector<float>(0, 30), side->GetPanelButton(1)->GetOffset());

    // With no tabs element the widget has no panels, no back and no children.
    CTabWidgetPtrT none = Load<CTabWidget>("<tab_widget tab_template='t'/>");
    EXPECT_EQ(0, none->EnumPanels());
    EXPECT_EQ(-1, none->GetSelectedPanel());
    EXPECT_FALSE(none->GetBack());
    EXPECT_TRUE(none->GetChildren().empty());
}

namespace {

// A table of `rows` rows (the first a title when asked) of two cells 50 by 20.
std::string Table(int rows, const char* attributes) {
    // Each row's first cell is a fixed 50 by 20 probe with id a<row>; the second cell is a 30 by
    // 20 probe in a flex column.
    std::string xml = std::string("<table_widget table_template='tt' ") + attributes +
                      "><named_object name='rows'><rows>";
    for (int r = 0; r < rows; ++r)
        xml += "<row><cell><probe_widget id='a" + std::to_string(r) +
               "' pref_w='50' pref_h='20'/></cell><cell flex='1'><probe_widget pref_w='30' pref_h='20'/></cell>"
               "</row>";
    return xml + "</rows></named_object></table_widget>";
}

} // namespace

TEST_F(Skinned, ATitledTableScrollsItsRowsUnderTheTitle) {
    CTableWidgetPtrT table =
        Load<CTableWidget>(Table(20, "table_height='5' has_title='true' enable_selection='true'"));
    parent.SetSize(1000, 1000);
    parent.AddWidget(table);
    // The counts are columns then rows, 2 by 20.
    ASSERT_EQ(Vector<int>(2, 20), table->GetCellsCount());
    CScrollWidgetPtrT bar = table->GetScrollBar();
    ASSERT_TRUE(bar);
    EXPECT_FALSE(bar->IsHidden());
    // 20 rows of 20 px with the first as title leave 19 × 20 = 380 to scroll; the page shows
    // table_height 5 minus the title, 4 rows, so 80.
    EXPECT_FLOAT_EQ(380, bar->GetMaxValue());
    EXPECT_FLOAT_EQ(80, bar->GetPageSize());
    // The wheel step 16 is a fifth of the page.
    EXPECT_FLOAT_EQ(16, bar->GetMouseWheelK());
    EXPECT_FLOAT_EQ(35, bar->GetButtonValue());
    // Width is the two columns, 50 + 30, plus the bar's 16-wide strip; height is 5 rows of 20.
    EXPECT_EQ(Vector<float>(80 + 16, 100), table->GetSize());
    // The bar starts right of the columns and under the title, so it is 100 - 20 high.
    EXPECT_EQ(Vector<float>(80, 20), bar->GetOffset());
    EXPECT_EQ(100.0f - 20.0f, bar->GetSize().Y);

    // One notch towards the user scrolls down by a fifth of a page; the title stays.
    EXPECT_TRUE(table->OnMouseWheel(Vector<int>(10, 50), -1, 0, false));
    EXPECT_FLOAT_EQ(16, bar->GetValue());
    EXPECT_EQ(std::vector<std::wstring>{L"value_changed:tt"}, parent.actions);  // the bar's, passed up
    parent.actions.clear();
    // GetCell takes row then column; the title row stays at 0, while row 1 moves from 20 to 20 -
    // 16 = 4 and row 2 from 40 to 24.
    EXPECT_EQ(0.0f, table->GetCell(0, 0)->GetOffset().Y);
    EXPECT_EQ(4.0f, table->GetCell(1, 0)->GetOffset().Y);
    EXPECT_EQ(24.0f, table->GetCell(2, 1)->GetOffset().Y);
    EXPECT_EQ(50.0f, table->GetCell(2, 1)->GetOffset().X);

    // Over the title band the row hidden beneath it is not selected.
    table->OnMouseDown(Vector<int>(10, 10), CBaseWidget::LeftButton, 0, false);
    // y 10 lies in row 1's band, 4 to 24, but the title covers it there.
    EXPECT_EQ(-1, table->GetSelectedRow());
    table->OnMouseDown(Vector<int>(10, 30), CBaseWidget::LeftButton, 0, false);
    // y 30 falls in row 2, which spans 24 to 44 after the scroll.
    EXPECT_EQ(2, table->GetSelectedRow());
    const CTableWidget::CCell* cell = table->GetCellRecord(2, 0);
    // Every cell of the selected row shows the selection back; selecting another row puts the old
    // one back to "cell".
    EXPECT_EQ(Texture(L"cell_sel"), cell->Back->GetImage().GetTexture());
    table->SelectRow(4);
    EXPECT_EQ(Texture(L"cell"), cell->Back->GetImage().GetTexture());
    EXPECT_EQ(Texture(L"cell_sel"), table->GetCellRecord(4, 1)->Back->GetImage().GetTexture());
    EXPECT_EQ((std::vector<std::wstring>{L"row_selected:", L"row_selected:"}), parent.actions);
    parent.actions.clear();
    // Reselecting row 4, selecting the title row 0, a row past the end and -1 all raise nothing.
    for (int row : {4, 0, 20, -1}) table->SelectRow(row);
    EXPECT_TRUE(parent.actions.empty());

    // Double clicks count below the title only.
    table->OnDoubleClick(Vector<int>(10, 10), 0, false);
    EXPECT_TRUE(parent.actions.empty());
    // (60, 40) falls in row 2, second column.
    table->OnDoubleClick(Vector<int>(60, 40), 0, false);
    EXPECT_EQ(std::vector<std::wstring>{L"table_double_click:"}, parent.actions);
}

namespace {
// A parent whose action handler runs `react` after recording the action.
struct ReactingParent : ProbeWidget {
    // The probe's id is "parent", like the fixture's parent.
    ReactingParent() : ProbeWidget(L"parent") {}
    std::function<void(const std::wstring&)> react;
    void OnChildAction(const std::wstring& action, CWidget* sender) override {
        ProbeWidget::OnChildAction(action, sender);
        // The reaction runs after the action is recorded, inside the table's own call, so the
        // handler changes the table while the table is still handling the press.
        if (react) react(action);
    }
};
} // namespace

// "row_selected" and "table_double_click" handlers that clear, refill or
// reload the table they came from: the press and the double click stop
// walking the old rows.
TEST_F(Skinned, TableHandlersMayClearRefillOrReloadTheTable) {
    // Six rows of 20 with no title and no height limit, so y 50 falls in row 2, which spans 40 to
    // 60.
    const std::string xml = Table(6, "enable_selection='true'");
    const struct {
        const char* name;
        std::function<void(CTableWidget&)> change;
    } cases[] = {
        {"cleared", [](CTableWidget& t) { t.ClearTable(); }},
        {"refilled", [](CTableWidget& t) {
             t.ClearTable();
             // Rows are built again from the six row templates in turn; FitCells lays them out
             // again.
             for (int i = 0; i < 40; ++i) t.LoadRowByIndex(i % 6);
             t.FitCells();
         }},
        {"grown", [](CTableWidget& t) {
             // Appends 40 copies of row 0 to the rows already there.
             for (int i = 0; i < 40; ++i) t.LoadRowByIndex(0);
         }},
        {"reloaded", [this, &xml](CTableWidget& t) {
             // Replaces the parsed element, then loads the same table from it again.
             m_xml = ParseSettings(xml);
             t.Load(m_xml->GetFirstChild(), m_templates->GetFirstChild());
         }},
    };
    for (const auto& test : cases)
        for (bool press : {true, false}) {
            SCOPED_TRACE(std::string(test.name) + (press ? ", press" : ", double click"));
            // A fresh table and owner for each pairing, so no case sees another's changes.
            CTableWidgetPtrT table = Load<CTableWidget>(xml);
            ReactingParent owner;
            owner.AddWidget(table);
            owner.react = [&](const std::wstring& action) {
                // Only the selection and double-click actions trigger the change, so other actions
                // passed up leave the table alone.
                if (action == L"row_selected" || action == L"table_double_click") test.change(*table);
            };
            // Row 2, both cells of which lie under the point's row.
            if (press)
                table->OnMouseDown(Vector<int>(10, 50), CBaseWidget::LeftButton, 0, false);
            else
                table->OnDoubleClick(Vector<int>(60, 50), 0, false);
            // Once (a reload also passes up its scroll bar's "value_changed").
            EXPECT_EQ(1, std::count(owner.actions.begin(), owner.actions.end(),
                                    press ? L"row_selected:" : L"table_double_click:"));
            // Whatever the change left, the selected row is below the row count (-1 also counts).
            EXPECT_GT(table->GetCellsCount().Y, table->GetSelectedRow());
            // Still usable afterwards.
            owner.react = nullptr;
            // Resizing, a press and an update all run on the changed table.
            table->SetSize(200, 100);
            table->OnMouseDown(Vector<int>(10, 10), CBaseWidget::LeftButton, 0, false);
            owner.Update();
        }
}

TEST_F(Skinned, TableColumnsRowTemplatesAndLinePieces) {
    CTableWidgetPtrT table = Load<CTableWidget>(Table(3, ""));
    // Three rows need no scrolling, so the bar is hidden.
    EXPECT_TRUE(table->GetScrollBar()->IsHidden());
    // The width still includes the bar's 16-wide strip.
    EXPECT_EQ(Vector<float>(80 + 16, 60), table->GetSize());
    table->SetSize(440, 60);
    // The bar is hidden, so the flex column takes all of 440 - 50 = 390.
    EXPECT_EQ((std::vector<float>{50, 390}), table->GetColumnWidths());
    // The 150 by 10 lines image is cut into pieces 8 wide, one every 10 px starting at x 1.
    for (int i = 0; i < CTableWidget::PieceCount; ++i)
        EXPECT_EQ(velm::misc::Rect<int>(1 + 10 * i, 0, 8, 10), table->GetLinePiece(i).GetSourceRect()) << i;
    EXPECT_EQ(Vector<float>(8, 10), table->GetPieceSize());

    // Each loaded row leaves a template, so three rows give three.
    ASSERT_EQ(3, table->GetRowTemplateCount());
    // Index -1 and index 3, one past the last of the three templates, add no row.
    table->LoadRowByIndex(-1);
    table->LoadRowByIndex(3);
    EXPECT_EQ(Vector<int>(2, 3), table->GetCellsCount());
    table->ClearTable();
    table->FitCells();
    // An empty table is only the bar's 16-wide strip.
    EXPECT_EQ(Vector<float>(16, 0), table->GetSize());
    table->LoadRowByIndex(1);
    table->FitCells();
    EXPECT_EQ(Vector<int>(2, 1), table->GetCellsCount());
    // Index 1 builds the second row, so its first probe is "a1".
    EXPECT_EQ(L"a1", table->GetCell(0, 0)->GetChildren().front()->GetId());
    // There is no third column.
    EXPECT_EQ(nullptr, table->GetCell(0, 2));
}

// While the rows scroll, a flex column takes the width the fixed ones leave beside
// the scroll bar's strip, so the bar shows right of the last column.
TEST_F(Skinned, FlexColumnsLeaveTheScrollBarItsStrip) {
    const struct {
        int rows;
        bool scrolls;
    } cases[] = {{20, true}, {3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        // With a title and table_height 5, 20 rows scroll and 3 do not.
        CTableWidgetPtrT table = Load<CTableWidget>(Table(c.rows, "table_height='5' has_title='true'"));
        parent.AddWidget(table);
        CScrollWidgetPtrT bar = table->GetScrollBar();
        ASSERT_TRUE(bar);
        EXPECT_EQ(!c.scrolls, bar->IsHidden());
        table->SetSize(200, table->GetSize().Y);
        // While scrolling, the flex column takes 200 - 50 - 16 = 134; otherwise 150.
        EXPECT_EQ((std::vector<float>{50, c.scrolls ? 200.0f - 16 - 50 : 200.0f - 50}), table->GetColumnWidths());
        if (c.scrolls) {
            EXPECT_EQ(200.0f - 16, bar->GetOffset().X);
            // The last column ends exactly where the bar starts, at 184.
            EXPECT_EQ(200.0f - 16, table->GetCell(1, 1)->GetOffset().X + table->GetCell(1, 1)->GetSize().X);
        }
    }
}

// A knob taller than its track, as the game's: the loaded slider holds the whole knob, centred
// on the track, so a press on its top, middle or bottom row takes it (the slider's own top edge,
// where the game's knob draws only faint antialiasing, is no widget's); a press on the track
// beside it jumps.
TEST_F(Skinned, ASliderKnobTallerThanItsTrackIsTakenOnEveryRow) {
    CSliderWidgetPtrT slider =
        Load<CSliderWidget>("<slider_widget slider_template='knob' width='360' height='22' value='0.5'/>");
    slider->SetOffset(100, 100);
    parent.SetSize(1000, 1000);
    parent.AddWidget(slider);
    EXPECT_EQ(Vector<float>(360, 22), slider->GetSize());
    const CImageWidgetPtrT knob = slider->GetThumb(), track = slider->GetTrack();
    // Knob travel is 360 - 2 - 2 - 22 = 334, so value 0.5 puts the knob at 2 + 167 = 169, at the
    // top of the 22-high slider.
    EXPECT_EQ(Vector<float>(2 + 0.5f * (360 - 4 - 22), 0), knob->GetOffset());
    // The 12-high track is centred: (22 - 12) / 2 = 5, and it is stretched to the full width.
    EXPECT_EQ(Vector<float>(0, 5), track->GetOffset());
    EXPECT_EQ(Vector<float>(360, 12), track->GetSize());
    // The knob's centre on screen: slider offset 100, inset 2, knob position 167 and half the
    // knob's width, 11.
    const int middle = 100 + 2 + 167 + 11;
    // Rows 1, 11 and 21 are near the knob's top, middle and bottom.
    for (int row : {1, 11, 21}) {
        SCOPED_TRACE(row);
        const Vector<int> at(middle, 100 + row);
        EXPECT_TRUE(parent.OnMouseDown(at, CBaseWidget::LeftButton, 0, false));
        EXPECT_TRUE(slider->IsDragging());
        parent.OnMouseMove(at + Vector<int>(3, 0), 0, true);  // grabbed where pressed: 3 px along
        // 3 px of the 334 px travel adds 3/334 to the value.
        EXPECT_FLOAT_EQ(0.5f + 3.0f / 334, slider->GetValue());
        // Letting go at the press point brings the value back to 0.5.
        parent.OnMouseUp(at, CBaseWidget::LeftButton, 0, true);
        EXPECT_FALSE(slider->IsDragging());
        EXPECT_FLOAT_EQ(0.5f, slider->GetValue());
    }
    // Beside the knob: the track's rows jump there, the rows over and under it are no one's.
    EXPECT_FALSE(parent.OnMouseDown(Vector<int>(100 + 40, 100 + 2), CBaseWidget::LeftButton, 0, false));
    // Row 2 lies above the track (rows 5 to 16) and outside the knob, so nothing takes the press.
    EXPECT_FLOAT_EQ(0.5f, slider->GetValue());
    // x 180 is 80 past the slider's inset, 11 past the knob's half width at travel 0, so the knob
    // centres there at 67/334 without starting a drag.
    EXPECT_TRUE(parent.OnMouseDown(Vector<int>(100 + 2 + 11 + 67, 100 + 11), CBaseWidget::LeftButton, 0, false));
    EXPECT_FALSE(slider->IsDragging());
    EXPECT_NEAR(67.0f / 334, slider->GetValue(), 1e-5f);
}

TEST_F(Skinned, FlexColumnsShareTheWidthLeftByFixedOnes) {
    // "none" names no template, so the table has no scroll bar.
    CTableWidgetPtrT table = Load<CTableWidget>(
        "<table_widget table_template='none'><named_object name='rows'><rows><row>"
        "<cell flex='1'><probe_widget pref_w='10' pref_h='5'/></cell>"
        "<cell flex='3'><probe_widget pref_w='10' pref_h='5'/></cell>"
        "<cell><probe_widget pref_w='40' pref_h='5'/></cell></row><row><cell/></row></rows></named_object>"
        "</table_widget>");
    table->SetSize(440, 10);
    // The fixed column keeps 40; flex 1 and 3 share the 400 left in the ratio 1:3, 100 and 300.
    EXPECT_EQ((std::vector<float>{100, 300, 40}), table->GetColumnWidths());
    EXPECT_EQ(nullptr, table->GetCell(1, 1));  // filled up with an empty cell
    EXPECT_FALSE(table->GetScrollBar());
}

TEST_F(Skinned, SliderScrollBarAndCheckboxTakeTheirLookFromTemplates) {
    CSliderWidgetPtrT slider = Load<CSliderWidget>("<slider_widget slider_template='sl' value='0.5'/>");
    // With no size given, the slider takes the 16 by 30 size of its track image.
    EXPECT_EQ(Vector<float>(16, 30), slider->GetSize());
    EXPECT_EQ(2.0f, slider->GetInsets().Left);
    // The 8-wide thumb travels 16 - 2 - 4 - 8 = 2 px, so value 0.5 puts it at 2 + 1 = 3.
    EXPECT_EQ(2.0f + 0.5f * (16 - 2 - 4 - 8), slider->GetThumb()->GetOffset().X);
    // The 8-high thumb is centred in 30: (30 - 8) / 2 = 11.
    EXPECT_EQ(11.0f, slider->GetThumb()->GetOffset().Y);
    EXPECT_EQ(2u, slider->GetChildren().size());  // only the loaded track and thumb
    EXPECT_EQ(L"tick", slider->GetSound());

    CScrollWidgetPtrT bar = Load<CScrollWidget>(
        "<scroll_widget scroll_template='sb' max_value='10' page_size='20' value='4' mouse_wheel_k='3'/>");
    // 16 wide like the back image; 62 high is the 16-high up button, the 30-high back and the
    // 16-high down button.
    EXPECT_EQ(Vector<float>(16, 62), bar->GetSize());
    EXPECT_FLOAT_EQ(10, bar->GetMaxValue());
    // The page size 20 is cut to the max value 10.
    EXPECT_FLOAT_EQ(10, bar->GetPageSize());
    // The value 4 is expected to end up at 0.
    EXPECT_FLOAT_EQ(0, bar->GetValue());
    EXPECT_FLOAT_EQ(3, bar->GetMouseWheelK());
    EXPECT_EQ(4u, bar->GetChildren().size());
    m_xml = ParseSettings("<scroll_widget scroll_template='sb'/>");
    // Loading again with only the template resets the wheel step and max to 1 and keeps the same
    // four children, with none added.
    bar->Load(m_xml->GetFirstChild(), m_templates->GetFirstChild());
    EXPECT_FLOAT_EQ(1, bar->GetMouseWheelK());
    EXPECT_FLOAT_EQ(1, bar->GetMaxValue());
    EXPECT_EQ(4u, bar->GetChildren().size());

    velm::core::CTimeManager time([] { return std::int64_t(0); });
    // The checkbox's fade timer reads the time manager while loading, so it is installed only for
    // that call.
    velm::gui::SetTimeManager(&time);
    CCheckboxWidgetPtrT box = Load<CCheckboxWidget>("<checkbox_widget checkbox_template='cb' checked='true'/>");
    velm::gui::SetTimeManager(nullptr);
    EXPECT_TRUE(box->IsChecked());
    EXPECT_EQ(Vector<float>(40, 40), box->GetSize());
    // The 8 by 8 check is centred on the 40 by 40 box: (40 - 8) / 2 = 16.
    EXPECT_EQ(Vector<float>(16, 16), box->GetCheck()->GetOffset());
    // A box loaded checked has its fade running at 1, so the check shows at once.
    EXPECT_FALSE(box->GetFadeTimer()->IsPaused());
    EXPECT_EQ(1.0f, box->GetFadeTimer()->GetK());
    EXPECT_TRUE(box->GetGrayBox()->IsHidden());
    // The unspecified state hides the normal box and shows the grey one.
    box->SetUnspecifiedState();
    EXPECT_FALSE(box->GetGrayBox()->IsHidden());
    EXPECT_TRUE(box->GetBox()->IsHidden());
    EXPECT_EQ(5u, box->GetChildren().size());
    // The caption takes the template's colour unless the widget names its own.
    EXPECT_EQ(velm::graphics::Color(10, 20, 30, 255), box->GetLabel()->GetColor());
    // A text_color on the widget wins over the template's.
    EXPECT_EQ(velm::graphics::Color(1, 2, 3, 255),
              Load<CCheckboxWidget>("<checkbox_widget checkbox_template='cb' text_color='#255 1 2 3'/>")
                  ->GetLabel()->GetColor());
    // A press on the unspecified box checks it, then plays the toggle sound.
    std::vector<std::wstring> heard;
    // The previous listener is kept and put back once the press is done.
    auto previous = SetWidgetSoundListener([&](const std::wstring& name) { heard.push_back(name); });
    parent.AddWidget(box);
    box->OnMouseDown(Vector<int>(5, 5), CBaseWidget::LeftButton, 0, false);
    SetWidgetSoundListener(previous);
    EXPECT_TRUE(box->IsChecked());
    // "click" is sound_on_check; the empty name is played for a "checked" sound this template does
    // not set.
    EXPECT_EQ((std::vector<std::wstring>{L"click", L""}), heard);  // no "checked" sound in this look
    EXPECT_EQ(std::vector<std::wstring>{L"check_changed:"}, parent.actions);
}

// The templates in the data folder name only images, sounds and fonts the
// resource descriptions define, and every standard look is there.
TEST(WidgetTemplatesData, LooksNameDefinedResources) {
    // All four files load into one settings tree, so one walk sees every defined resource.
    velm::core::CSettings data;
    for (const wchar_t* file : {L"data/properties/gui/templates.xml", L"data/properties/resources/resources.xml",
                                L"data/properties/resources/sounds.xml", L"data/properties/resources/fonts.xml"})
        ASSERT_TRUE(data.LoadXml(testsupport::SourcePath(file))) << std::string(file, file + wcslen(file));
    std::set<std::wstring> defined;
    // Walks the whole tree and keeps the id of every image, sound and font element, at any depth.
    std::function<void(const velm::core::CSettingsGroup&)> collect = [&](const velm::core::CSettingsGroup& g) {
        for (const auto& child : g.GetChildren()) {
            if (child->GetId() == L"image" || child->GetId() == L"sound" || child->GetId() == L"font")
                defined.insert(child->GetValue(L"id"));
            collect(*child);
        }
    };
    collect(data);
    const velm::core::CSettingsGroup& templates = data.GetChild(L"GUITemplates");
    const struct {
        const wchar_t* tag;
        std::vector<const wchar_t*> names;  // attributes naming resources
    } looks[] = {
        {L"slider_template", {L"slider_image", L"thumb_image", L"sound"}},
        {L"scroll_template",
         {L"back_image", L"thumb_image", L"top_image", L"bottom_image", L"sound_on_drag_and_drop",
          L"sound_on_button_press", L"sound_on_set_value"}},
        {L"checkbox_template",
         {L"box_image", L"check_image", L"gray_box_image", L"gray_check_image", L"font", L"sound_on_check",
          L"sound_on_check_true", L"sound_on_check_false"}},
        {L"tab_template", {L"back_image"}},
        {L"table_template", {L"default_back_image", L"default_selection_back", L"lines_image"}},
        // Editing tools.
        {L"transformation_template",
         {L"resize_point_image", L"pivot_point_image", L"resize_cursor_image", L"rotate_cursor_image",
          L"distort_cursor_image"}},
    };
    for (const auto& look : looks) {
        // Each look must have a template with id "standard".
        const velm::core::CSettingsGroup& t = templates.GetChildByAttribute(look.tag, L"id", L"standard");
        // A miss gives the shared empty group, so the address comparison tells a missing template
        // apart.
        ASSERT_TRUE(&t != &velm::core::CSettingsGroup::GetEmpty()) << "no standard " << look.tag[0];
        for (const wchar_t* name : look.names) {
            const std::wstring& id = t.GetValue(name);
            // Every attribute that names a resource must hold an id defined above.
            EXPECT_TRUE(defined.count(id)) << std::string(id.begin(), id.end()) << " of "
                                           << std::string(name, name + wcslen(name));
        }
    }
    // The table's scroll bar and the tab buttons take looks of their own.
    const velm::core::CSettingsGroup& table = templates.GetChildByAttribute(L"table_template", L"id", L"standard");
    // The standard table's scroll_template must name an existing scroll template.
    EXPECT_TRUE(templates.GetChildByAttributeRef(L"scroll_template", L"id", table.GetValue(L"scroll_template")));
    const velm::core::CSettingsGroup& tab = templates.GetChildByAttribute(L"tab_template", L"id", L"standard");
    // The standard tab's button template must exist, and its image must be defined.
    const velm::core::CSettingsGroup* button =
        templates.GetChildByAttributeRef(L"button_template", L"id", tab.GetValue(L"button_template"));
    ASSERT_TRUE(button);
    EXPECT_TRUE(defined.count(button->GetValue(L"image")));
    // The timeline's close button.
    const velm::core::CSettingsGroup* close =
        templates.GetChildByAttributeRef(L"button_template", L"id", L"timeline_close");
    // The button template "timeline_close" must exist and name a defined image.
    ASSERT_TRUE(close);
    EXPECT_TRUE(defined.count(close->GetValue(L"image")));
}
