// The table's own drawing on the device: the grid of the 15 line pieces over the
// cells' backs, and a titled table whose rows scroll under a title that stays.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/image.h"
#include "graphics/image_fixtures.h"
#include "graphics/renderer_surface_factory.h"
#include "graphics/resource_manager.h"
#include "gui/gui_services.h"
#include "gui/slider_widget.h"
#include "gui/table_widget.h"
#include "gui/widget_factory.h"
#include "gui_fixtures.h"
#include "support/device_fixture.h"
#include "support/test_support.h"

using namespace guitest;
using namespace velm::gui;

namespace {

// Line piece i in one colour of its own (blue 60 or 200); row backs carry blue 128.
testsupport::Rgb PieceColor(int i) { return {20 + 15 * i, 240 - 15 * i, i % 2 ? 60 : 200}; }
testsupport::Rgb RowColor(int r) { return {30 + 40 * r, 30, 128}; }
std::uint32_t Argb(const testsupport::Rgb& c) { return 0xFF000000u | std::uint32_t(c.r << 16 | c.g << 8 | c.b); }

const char* const kTemplates =
    "<GUITemplates>"
    "<table_template id='grid' lines_image='lines'/>"
    "<table_template id='scrolled' lines_image='lines' scroll_template='sb'/>"
    "<table_template id='thin' lines_image='thin' scroll_template='sb'/>"
    "<scroll_template id='sb' back_image='bar' thumb_image='bar' top_image='bar' bottom_image='bar'"
    " vertical='true'/>"
    "</GUITemplates>";

class TableDraw : public testsupport::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        if (HasFatalFailure()) return;
        // The strip: 15 pieces of 10 pixels, each with a black pixel either side
        // that the table leaves out.
        std::vector<std::uint32_t> lines(150 * 10);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 150; ++x)
                lines[y * 150 + x] = x % 10 == 0 || x % 10 == 9 ? 0xFF000000u : Argb(PieceColor(x / 10));
        ASSERT_TRUE(fixtures::WritePng(m_dir.File(L"lines.png"), 150, 10, lines));
        // As the game's strip: clear pieces of 12 pixels with a line 2 wide through the
        // middle of the drawn 10, across the borders and separators; the corners,
        // junctions and crossings left clear.
        std::vector<std::uint32_t> thin(180 * 10, 0);
        for (int i = 9; i < 15; ++i) {
            const bool across = i == CTableWidget::PieceTopBorder || i == CTableWidget::PieceBottomBorder ||
                                i == CTableWidget::PieceHorizontal;
            for (int y = 0; y < 10; ++y)
                for (int x = 1; x < 11; ++x)
                    if (across ? y == 4 || y == 5 : x == 5 || x == 6) thin[y * 180 + 12 * i + x] = Argb(PieceColor(i));
        }
        ASSERT_TRUE(fixtures::WritePng(m_dir.File(L"thin.png"), 180, 10, thin));
        std::string xml = "<R><image id='lines' file='lines.png'/><image id='thin' file='thin.png'/>"
                          "<image id='bar' file='bar.png'/>";
        ASSERT_TRUE(fixtures::WritePng(m_dir.File(L"bar.png"), 16, 16, std::vector<std::uint32_t>(256, 0xFF5A5A5Au)));
        for (int r = 0; r < 6; ++r) {
            const std::wstring name = L"row" + std::to_wstring(r) + L".png";
            ASSERT_TRUE(fixtures::WritePng(m_dir.File(name), 8, 8, std::vector<std::uint32_t>(64, Argb(RowColor(r)))));
            xml += "<image id='row" + std::to_string(r) + "' file='row" + std::to_string(r) + ".png'/>";
        }
        xml += "</R>";

        wchar_t old[MAX_PATH];
        GetCurrentDirectoryW(MAX_PATH, old);
        m_oldDir = old;
        SetCurrentDirectoryW(m_dir.Path().c_str());
        m_factory.reset(new velm::core::CRendererSurfaceFactory(&R()));
        m_resources.reset(new velm::core::CResourceManager());
        m_resources->SetSurfaceFactory(m_factory.get());
        velm::graphics::CImage::SetResourceManager(m_resources.get());
        velm::graphics::CImage::SetTimeManager(&m_time);
        SetRenderer(&R());
        SetTimeManager(&m_time);
        R().SetSourceResolution(1024, 768);
        auto resources = ParseSettings(xml);
        m_resources->LoadResources(resources->GetFirstChild());
        RegisterProbeKinds();
        RegisterStandardWidgets();
        m_templates = ParseSettings(kTemplates);
    }
    void TearDown() override {
        m_table.reset();
        SetRenderer(nullptr);
        SetTimeManager(nullptr);
        velm::graphics::CImage::SetResourceManager(nullptr);
        velm::graphics::CImage::SetTimeManager(nullptr);
        m_resources.reset();
        m_factory.reset();
        if (!m_oldDir.empty()) SetCurrentDirectoryW(m_oldDir.c_str());
    }

    // A table at (100, 100) of `rows` rows of three cells 60, 80 and 50 wide and
    // 30 high, each row on its own back.
    void Load(const std::string& attributes, int rows) {
        std::string xml = "<table_widget " + attributes + "><named_object name='rows'><rows>";
        for (int r = 0; r < rows; ++r) {
            xml += "<row>";
            for (int w : {60, 80, 50})
                xml += "<cell back_image='row" + std::to_string(r) + "'><probe_widget pref_w='" + std::to_string(w) +
                       "' pref_h='30'/></cell>";
            xml += "</row>";
        }
        m_xml = ParseSettings(xml + "</rows></named_object></table_widget>");
        m_table = new CTableWidget();
        m_table->Load(m_xml->GetFirstChild(), m_templates->GetFirstChild());
        m_table->SetOffset(100, 100);
        m_root.AddWidget(m_table);
    }

    // The pixel at (x, y) of the table.
    ::testing::AssertionResult Is(int x, int y, const testsupport::Rgb& c) {
        return testsupport::Near(Pixel(100 + x, 100 + y), c.r, c.g, c.b) << " at (" << x << ", " << y << ")";
    }

    testsupport::TempDir m_dir;
    std::wstring m_oldDir;
    std::int64_t m_now = 0;
    velm::core::CTimeManager m_time{[this] { return m_now; }};
    std::unique_ptr<velm::core::CRendererSurfaceFactory> m_factory;
    std::unique_ptr<velm::core::CResourceManager> m_resources;
    std::unique_ptr<velm::core::CSettings> m_templates, m_xml;
    ProbeWidget m_root{L"root"};
    CTableWidgetPtrT m_table;
};

} // namespace

// Three columns (inner lines at 60 and 140, pieces 8 wide centred on them) and
// four rows (lines at 30, 60 and 90, pieces 10 high): every piece shows where the
// grid puts it, corners over borders over junctions over separators over the cells.
TEST_F(TableDraw, TheGridPiecesLieOnTheCellBoundaries) {
    Load("table_template='grid'", 4);
    ASSERT_EQ(velm::misc::Vector<float>(190, 120), m_table->GetSize());
    ASSERT_EQ(velm::misc::Vector<float>(8, 10), m_table->GetPieceSize());
    ASSERT_TRUE(Frame([&] { m_root.Render(R()); }));
    const struct {
        const char* what;
        int x, y, piece;
    } samples[] = {
        {"top-left corner", 4, 5, 0},      {"top-right corner", 186, 5, 1},     {"bottom-left corner", 4, 115, 2},
        {"bottom-right corner", 186, 115, 3}, {"left junction", 4, 30, 4},      {"top junction", 60, 5, 5},
        {"right junction", 186, 60, 6},    {"bottom junction", 140, 115, 7},   {"crossing", 140, 90, 8},
        {"top border", 30, 5, 9},          {"bottom border", 100, 115, 10},    {"left border", 4, 45, 11},
        {"right border", 186, 75, 12},     {"row separator", 100, 60, 13},     {"column separator", 60, 75, 14},
    };
    for (const auto& s : samples) EXPECT_TRUE(Is(s.x, s.y, PieceColor(s.piece))) << s.what;
    // Each cell's back between the lines, and nothing beyond the table.
    for (int r = 0; r < 4; ++r) {
        EXPECT_TRUE(Is(30, 30 * r + 15, RowColor(r))) << "row " << r;
        EXPECT_TRUE(Is(170, 30 * r + 15, RowColor(r))) << "row " << r;
    }
    EXPECT_TRUE(Is(195, 50, {0, 0, 0}));
    EXPECT_TRUE(Is(100, 125, {0, 0, 0}));
}

// Six rows, three shown, the first a title; scrolled by 10 the rows lie from 20 on,
// but nothing of them (nor of their lines) reaches above the title's line at 30.
TEST_F(TableDraw, ScrolledRowsStayUnderTheTitle) {
    Load("table_template='scrolled' has_title='true' table_height='3'", 6);
    CScrollWidgetPtrT bar = m_table->GetScrollBar();
    ASSERT_TRUE(bar);
    ASSERT_FALSE(bar->IsDisabled());
    bar->SetValue(10);
    ASSERT_EQ(20.0f, m_table->GetCell(1, 0)->GetOffset().Y) << "the rows scrolled";
    ASSERT_EQ(0.0f, m_table->GetCell(0, 0)->GetOffset().Y) << "the title stays";
    ASSERT_TRUE(Frame([&] { m_root.Render(R()); }));
    // The title row and its lines, drawn before the clip.
    EXPECT_TRUE(Is(30, 18, RowColor(0))) << "the line above row 1 would lie here";
    EXPECT_TRUE(Is(30, 22, RowColor(0))) << "row 1 and its line would lie here";
    EXPECT_TRUE(Is(100, 5, PieceColor(9))) << "top border";
    // (The title's line reaches 5 below 30, where row 1 lies over it.)
    EXPECT_TRUE(Is(100, 27, PieceColor(13))) << "the title's line";
    EXPECT_TRUE(Is(140, 27, PieceColor(8))) << "a crossing on the title's line";
    EXPECT_TRUE(Is(4, 27, PieceColor(4))) << "left junction of the title's line";
    EXPECT_TRUE(Is(60, 15, PieceColor(14))) << "the title's column line";
    // Below it the scrolled rows and their lines, down to the shown height of 90.
    EXPECT_TRUE(Is(30, 40, RowColor(1)));
    EXPECT_TRUE(Is(100, 50, PieceColor(13))) << "line under row 1";
    EXPECT_TRUE(Is(30, 65, RowColor(2)));
    EXPECT_TRUE(Is(140, 50, PieceColor(8)));
    EXPECT_TRUE(Is(100, 85, PieceColor(10))) << "bottom border";
    EXPECT_TRUE(Is(30, 95, {0, 0, 0})) << "row 3 is cut off";
}

// A strip whose lines run through the middle of its pieces (the line 2 wide at 4
// and 5 of each piece, 10 by 10): the frame's lines meet at the corners with
// nothing of them or of the grid beyond them, and the row line at the bottom of
// what shows is not drawn beside the bottom border.
TEST_F(TableDraw, NoLineReachesPastTheFrame) {
    const struct {
        const char* what;
        const char* attributes;
        float scroll;
        int lastRow;  // the row at the bottom of what shows
    } cases[] = {
        {"all rows shown", "table_template='thin'", 0, 5},
        {"titled rows under a scroll", "table_template='thin' has_title='true' table_height='3'", 0, 2},
        // The line under row 2 lies at 84, beside the bottom border's at 84 and 85.
        {"titled rows scrolled", "table_template='thin' has_title='true' table_height='3'", 6, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Load(c.attributes, 6);
        const bool titled = m_table->HasTitle();
        if (titled) m_table->GetScrollBar()->SetValue(c.scroll);
        ASSERT_EQ(velm::misc::Vector<float>(10, 10), m_table->GetPieceSize());
        const int bottom = titled ? 90 : 180;  // the shown height
        const testsupport::Rgb top = RowColor(0), last = RowColor(c.lastRow);
        ASSERT_TRUE(Frame([&] { m_root.Render(R()); }));
        // The frame: its lines 4 and 5 in from the edges, 190 wide.
        EXPECT_TRUE(Is(30, 4, PieceColor(CTableWidget::PieceTopBorder)));
        EXPECT_TRUE(Is(5, 50, PieceColor(CTableWidget::PieceLeftBorder)));
        EXPECT_TRUE(Is(185, 50, PieceColor(CTableWidget::PieceRightBorder)));
        EXPECT_TRUE(Is(100, bottom - 5, PieceColor(CTableWidget::PieceBottomBorder)));
        // Nothing beyond it: the cells' backs reach the edges.
        for (int x : {1, 188}) {
            EXPECT_TRUE(Is(x, 4, top)) << "the top border past a corner, x " << x;
            EXPECT_TRUE(Is(x, bottom - 5, last)) << "the bottom border past a corner, x " << x;
        }
        for (int y : {1, bottom - 2}) {
            EXPECT_TRUE(Is(5, y, y < 10 ? top : last)) << "the left border past a corner, y " << y;
            EXPECT_TRUE(Is(185, y, y < 10 ? top : last)) << "the right border past a corner, y " << y;
            EXPECT_TRUE(Is(60, y, y < 10 ? top : last)) << "a column line past the frame, y " << y;
        }
        for (int y : {33, 50}) EXPECT_TRUE(Is(60, y, PieceColor(CTableWidget::PieceVertical))) << "the column line at " << y;
        // The line under row 0 (at 29 and 30; row 1 covers the title's at 30), inside the frame only.
        EXPECT_TRUE(Is(100, 29, PieceColor(CTableWidget::PieceHorizontal)));
        EXPECT_TRUE(Is(1, 30, RowColor(1))) << "a row line past the frame";
        EXPECT_TRUE(Is(188, 30, RowColor(1))) << "a row line past the frame";
        // The bottom border alone: no row line at (or just above) the bottom of what shows.
        for (int y : {bottom - 9, bottom - 8, bottom - 7, bottom - 2, bottom - 1})
            EXPECT_FALSE(Is(100, y, PieceColor(CTableWidget::PieceHorizontal))) << "a second bottom line at " << y;
        m_root.RemoveWidget(m_table);
        m_root.Update();
    }
}
