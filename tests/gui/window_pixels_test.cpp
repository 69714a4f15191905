// Standard widgets and windows over the real resource manager on the device:
// pictures and fonts of the game's data, drawn and read back.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "graphics/renderer_surface_factory.h"
#include "graphics/resource_manager.h"
#include "graphics/font.h"
#include "graphics/image.h"
#include "graphics/image_fixtures.h"
#include "gui/button_widget.h"
#include "gui/cursor.h"
#include "gui/gui_services.h"
#include "gui/label_widget.h"
#include "gui/progress_bar_widget.h"
#include "gui/widget_factory.h"
#include "gui/window.h"
#include "gui_fixtures.h"
#include "support/device_fixture.h"
#include "support/test_support.h"

using namespace guitest;
using namespace velm::gui;
using velm::graphics::CImage;

namespace {

// Narrows each wchar_t to a char by value so the path can be placed in the resource XML below.
std::string Utf8Path(const std::wstring& w) { return std::string(w.begin(), w.end()); }

// The renderer's resource manager with a few of the game's pictures and fonts
// and a test strip of four solid quarters (red, green, blue, white).
class GuiPixels : public testsupport::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // A failed device setup leaves no renderer, so nothing below could run.
        if (HasFatalFailure()) return;
        // The square is filled with one opaque colour, the one the cursor test reads back as 255,
        // 0, 255.
        std::vector<std::uint32_t> strip(400 * 30), square(20 * 20, 0xFFFF00FFu);
        const std::uint32_t quarters[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
        // x / 100 picks the quarter: columns 0 to 99 take quarters[0], and x = 150 takes
        // quarters[1].
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 400; ++x) strip[y * 400 + x] = quarters[x / 100];
        // Both pictures go into the temporary folder, which becomes the working folder below.
        ASSERT_TRUE(fixtures::WritePng(m_dir.File(L"strip.png"), 400, 30, strip));
        ASSERT_TRUE(fixtures::WritePng(m_dir.File(L"square.png"), 20, 20, square));

        // Surfaces are made through the device's renderer, and the resource manager loads through
        // this factory.
        m_factory.reset(new velm::core::CRendererSurfaceFactory(&R()));
        m_resources.reset(new velm::core::CResourceManager());
        m_resources->SetSurfaceFactory(m_factory.get());
        // These globals are cleared again in TearDown, and the resources are released there only
        // after they are cleared.
        CImage::SetResourceManager(m_resources.get());
        CImage::SetTimeManager(&m_time);
        SetRenderer(&R());
        SetTimeManager(&m_time);
        // Drawn positions in the tests are in this 1024 by 768 space. In the drag test, 624 and
        // 468 are 1024 − 400 and 768 − 300.
        R().SetSourceResolution(1024, 768);

        // Pictures load from the working folder: the test's own, with copies of the game's.
        wchar_t old[MAX_PATH];
        GetCurrentDirectoryW(MAX_PATH, old);
        // Kept so TearDown can restore it. It stays empty if SetUp stopped earlier, and TearDown
        // then skips the restore.
        m_oldDir = old;
        SetCurrentDirectoryW(m_dir.Path().c_str());
        for (const wchar_t* file : {L"images/gui/window_back.png", L"images/gui/tooltip_back.png",
                                    L"images/gui/progress_fill.png", L"fonts/sans_14.png"}) {
            // Keeps only the file name, so "images/gui/window_back.png" is copied flat as
            // "window_back.png".
            const std::wstring name = std::wstring(file).substr(std::wstring(file).find_last_of(L'/') + 1);
            ASSERT_TRUE(CopyFileW(testsupport::SourcePath(std::wstring(L"data/") + file).c_str(),
                                  m_dir.File(name).c_str(), FALSE));
        }
        // The font's description is read from the source tree by full path, while its image is the
        // copied picture loaded under the id font_sans_14.
        const std::string xml =
            "<R><image id=\"strip\" file=\"strip.png\"/><image id=\"gui_cursors_pointer\" file=\"square.png\"/>"
            "<image id=\"gui_window_back\" file=\"window_back.png\"/>"
            "<image id=\"gui_tooltip_back\" file=\"tooltip_back.png\"/>"
            "<image id=\"gui_progress_fill\" file=\"progress_fill.png\"/>"
            "<image id=\"font_sans_14\" file=\"sans_14.png\"/>"
            "<font id=\"sans_14\" file=\"" + Utf8Path(testsupport::SourcePath(L"data/fonts/sans_14.xml")) +
            "\" image=\"font_sans_14\"/></R>";
        auto settings = ParseSettings(xml);
        // The first child is the <R> element, whose image and font entries are loaded.
        m_resources->LoadResources(settings->GetFirstChild());
        m_font = m_resources->GetFont(L"sans_14");
        // The tests that use m_font dereference it, so a missing font stops the fixture here.
        ASSERT_NE(m_font, nullptr);
        RegisterStandardWidgets();
    }
    void TearDown() override {
        // The cursor is one process-wide instance, so custom cursors switched on by a test are
        // switched off before the next test.
        CCursor::Instance()->EnableCustomCursors(false);
        SetRenderer(nullptr);
        SetTimeManager(nullptr);
        CImage::SetResourceManager(nullptr);
        CImage::SetTimeManager(nullptr);
        // The resource manager goes before the factory because it holds the factory's raw pointer.
        m_resources.reset();
        m_factory.reset();
        if (!m_oldDir.empty()) SetCurrentDirectoryW(m_oldDir.c_str());
    }
    ::testing::AssertionResult Is(int x, int y, int r, int g, int b) {
        // Near allows a tolerance. The appended text names the position when the check fails.
        return testsupport::Near(Pixel(x, y), r, g, b) << " at (" << x << ", " << y << ")";
    }

    testsupport::TempDir m_dir;
    std::wstring m_oldDir;
    std::int64_t m_now = 0;
    // Time reads m_now, so it stays at 0 unless a test sets it.
    velm::core::CTimeManager m_time{[this] { return m_now; }};
    std::unique_ptr<velm::core::CRendererSurfaceFactory> m_factory;
    std::unique_ptr<velm::core::CResourceManager> m_resources;
    const velm::graphics::CFont* m_font = nullptr;
};

} // namespace

TEST_F(GuiPixels, ButtonShowsTheQuarterOfItsState) {
    ProbeWidget root(L"root");
    CButtonWidgetPtrT button(new CButtonWidget(CImage(L"strip")));
    button->SetOffset(100, 100);
    root.AddWidget(button);
    struct Step {
        const char* name;
        std::function<void()> act;
        int r, g, b;
    };
    // Each step keeps the effects of the ones before it: the press comes after the hover, and
    // disabling comes last.
    const Step steps[] = {
        {"normal", [] {}, 255, 0, 0},
        {"over", [&] { button->OnMouseMove(Vector<int>(5, 5), 0, false); }, 0, 255, 0},
        {"pressed", [&] { button->OnMouseDown(Vector<int>(5, 5), CBaseWidget::LeftButton, 0, false); }, 0, 0, 255},
        {"disabled", [&] { button->DisableButton(true); }, 255, 255, 255},
    };
    for (const Step& s : steps) {
        s.act();
        root.Update();
        ASSERT_TRUE(Frame([&] { root.Render(R()); })) << s.name;
        // (150, 115) lies 50 pixels into the button drawn from x = 100. (201, 115) lies just past
        // a 100-pixel width, so it must stay black.
        EXPECT_TRUE(Is(150, 115, s.r, s.g, s.b)) << s.name;
        EXPECT_TRUE(Is(201, 115, 0, 0, 0)) << s.name << ": a quarter wide";
    }
}

TEST_F(GuiPixels, WindowTakesTheSizeOfItsBackgroundTexture) {
    auto templates = ParseSettings("<GUITemplates><window_template id=\"d\" background=\"gui_window_back\"/>"
                                   "</GUITemplates>");
    auto xml = ParseSettings("<window window_template=\"d\"/>");
    boost::intrusive_ptr<CWindow> window(new CWindow());
    window->Load(xml->GetFirstChild(), templates->GetFirstChild());
    // With no size in the XML, the window takes 96 by 96, the size the test expects of the
    // window_back picture.
    EXPECT_EQ(window->GetSize(), Vector<float>(96, 96));
    EXPECT_EQ(window->GetPreferredSize(), Vector<float>(96, 96));
    ASSERT_NE(window->GetBackground(), nullptr);
    EXPECT_EQ(window->GetBackground()->GetSize(), Vector<float>(96, 96));

    // A layout size wins; the background follows through its anchors.
    auto sized = ParseSettings("<window window_template=\"d\" width=\"300\" height=\"200\"/>");
    window = new CWindow();
    window->Load(sized->GetFirstChild(), templates->GetFirstChild());
    EXPECT_EQ(window->GetSize(), Vector<float>(300, 200));
    EXPECT_EQ(window->GetBackground()->GetSize(), Vector<float>(300, 200));
    window->SetOffset(100, 100);
    ASSERT_TRUE(Frame([&] { window->Render(R()); }));
    // (250, 200) is the middle of the window at 100..400 by 100..300, and x = 401 is just past its
    // right edge.
    EXPECT_TRUE(Is(250, 200, 246, 239, 223)) << "the paper of the middle part";
    EXPECT_TRUE(Is(401, 200, 0, 0, 0));
}

TEST_F(GuiPixels, LabelMeasuresWithTheGameFont) {
    CLabelWidgetPtrT label(new CLabelWidget(m_font, L"Start"));
    label->SetSize(300, 100);
    // With false, the label only grows, so a 300 by 100 area larger than the text is kept.
    label->ResizeToFitText(false);
    EXPECT_EQ(label->GetSize(), Vector<float>(300, 100)) << "only grows";
    label->ResizeToFitText(true);
    const Vector<float> one = label->GetSize();
    EXPECT_EQ(one.X, (float)m_font->GetStringWidth(L"Start"));
    EXPECT_GT(one.Y, 0);
    label->SetInsets(Insets<float>(3, 5, 7, 11));
    // Left 3 and right 7 add 10 to the width, and top 5 and bottom 11 add 16 to the height.
    EXPECT_EQ(label->GetPreferredSize(), Vector<float>(one.X + 10, one.Y + 16));

    // Wrapped: the area's width, and as high as its last line reaches.
    CLabelWidgetPtrT wrapped(new CLabelWidget(m_font, L"one two three four five six seven eight nine ten"));
    wrapped->SetMultiLine(true);
    wrapped->SetSize(80, 10);
    const Vector<float> many = wrapped->GetPreferredSize();
    EXPECT_EQ(many.X, 80);
    // At 80 pixels the ten words need at least three lines.
    EXPECT_GE(many.Y, 3 * (float)m_font->GetLinePitch());
}

TEST_F(GuiPixels, ToolTipStaysInsideTheWindowWithItsBackground) {
    auto templates = ParseSettings(
        "<GUITemplates><window_template id=\"d\" label_template=\"tip\" tool_tip_background=\"gui_tooltip_back\">"
        "<named_object name=\"tool_tip_background_insets\"><i left=\"-10\" top=\"-6\" right=\"-10\" bottom=\"-6\"/>"
        "</named_object></window_template><label_template id=\"tip\" font=\"sans_14\"/></GUITemplates>");
    auto xml = ParseSettings("<window window_template=\"d\" width=\"800\" height=\"600\"/>");
    boost::intrusive_ptr<CWindow> window(new CWindow());
    window->Load(xml->GetFirstChild(), templates->GetFirstChild());
    ASSERT_NE(window->GetToolTipBackground(), nullptr);
    // The negative insets make the background reach 10 pixels past the label on each side and 6
    // pixels above and below it.
    EXPECT_EQ(window->GetToolTipBackgroundInsets(), IntInsets(-10, -6, -10, -6));

    window->ShowToolTip(Vector<int>(5, 100), L"Choose a picture");
    CLabelWidget& label = *window->GetToolTipLabel();
    const float width = label.GetSize().X;
    ASSERT_GT(width, 20);
    // At a pointer x of 5 the background would start at −5. It is pushed right to 0, which puts
    // the label at 0 + 10.
    EXPECT_EQ(label.GetOffset(), Vector<float>(10, 100)) << "its background starts at the window's edge";
    window->Update();
    CImageWidget& back = *window->GetToolTipBackground();
    // y 94 is the label's y of 100 minus the top inset of 6.
    EXPECT_EQ(back.GetOffset(), Vector<float>(0, 94));
    // The background is 10 + 10 pixels wider than the label, truncated to a whole pixel.
    EXPECT_EQ(back.GetSize().X, (float)(int)(width + 20));

    window->ShowToolTip(Vector<int>(795, 590), L"Choose a picture");
    // Near the right edge the label ends 10 short of 800, which leaves room for the background's
    // right inset.
    EXPECT_EQ(label.GetOffset().X + width + 10, 800) << "pushed back from the right edge";
    window->HideToolTip();
    // The flags must be exactly FlagHidden, with no other flag set.
    EXPECT_EQ(label.GetFlags(), CBaseWidget::FlagHidden);
}

TEST_F(GuiPixels, DraggedWindowStaysInsideThePicture) {
    boost::intrusive_ptr<CWindow> window(new CWindow());
    window->SetSize(400, 300);
    window->SetOffset(100, 100);
    // The press on the window starts the drag that the following moves carry out.
    ASSERT_TRUE(window->OnMouseDown(Vector<int>(10, 10), CBaseWidget::LeftButton, 0, false));
    window->OnMouseMove(Vector<int>(-490, 10), 0, false);
    // The move of −500 would take x to −400, which is clamped to 0. y is unchanged.
    EXPECT_EQ(window->GetOffset(), Vector<float>(0, 100));
    window->OnMouseMove(Vector<int>(2000, 2000), 0, false);
    EXPECT_EQ(window->GetOffset(), Vector<float>(624, 468));
}

TEST_F(GuiPixels, ProgressBarWithoutASizeTakesItsPicture) {
    auto xml = ParseSettings("<progress_bar_widget frame=\"gui_progress_fill\" progress=\"gui_progress_fill\"/>");
    CProgressBarWidgetPtrT bar(new CProgressBarWidget());
    bar->Load(xml->GetFirstChild(), velm::core::CSettingsGroup::GetEmpty());
    // With no width or height, the bar takes 48 by 24, the size the test expects of the
    // progress_fill picture.
    EXPECT_EQ(bar->GetSize(), Vector<float>(48, 24));
}

TEST_F(GuiPixels, CustomCursorIsDrawnCentredOnThePointer) {
    // This is the shared instance that TearDown switches back to system cursors.
    CCursor* cursor = CCursor::Instance();
    cursor->EnableCustomCursors(true);
    cursor->SetPosition(Vector<int>(300, 300));
    cursor->UpdateCursor();
    ASSERT_TRUE(Frame([&] { cursor->Draw(&R()); }));
    // The 20 by 20 square centred on (300, 300) covers about 290..309, so (291, 291) and (308,
    // 308) lie inside it and (312, 300) lies outside.
    EXPECT_TRUE(Is(291, 291, 255, 0, 255));
    EXPECT_TRUE(Is(308, 308, 255, 0, 255));
    EXPECT_TRUE(Is(312, 300, 0, 0, 0));

    cursor->EnableCustomCursors(false);
    ASSERT_TRUE(Frame([&] { cursor->Draw(&R()); }));
    // Once custom cursors are off, the next frame draws no cursor image.
    EXPECT_TRUE(Is(300, 300, 0, 0, 0)) << "switched off: nothing from the next frame on";
}
