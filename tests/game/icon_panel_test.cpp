// The icon panel: magnification by distance, the limit on the total growth,
// the active icon and the background strip.
#include <gtest/gtest.h>

#include <string>

#include "core/settings.h"
#include "game/icon_panel_widget.h"
#include "gui/base_window.h"
#include "gui/button_widget.h"
#include "gui/widget_factory.h"
#include "support/test_support.h"

using kesta::CMacOsPanelWidget;
using velm::misc::Vector;

namespace {

// Receives the panel's actions.
struct Parent : velm::gui::CWidget {
    Parent() : CWidget(L"parent", 0, 0) {}
    void OnChildAction(const std::wstring& action, velm::gui::CWidget*) override { actions.push_back(action); }
    std::vector<std::wstring> actions;
};

class IconPanel : public ::testing::Test {
protected:
    void SetUp() override { velm::gui::RegisterStandardWidgets(); }

    // Wraps the arguments in a 300 by 80 panel element. The attributes are spliced inside the
    // opening tag, so a caller can close that tag early and slip in a child element, as the
    // active-icon test does with its insets.
    CMacOsPanelWidget& Load(const std::string& attributes, const std::string& icons) {
        std::string xml = "<?xml version=\"1.0\"?><mac_os_panel id='dock' width='300' height='80' " + attributes +
                          ">" + icons + "</mac_os_panel>";
        // A failed parse is only reported here, because EXPECT lets the load go on.
        EXPECT_TRUE(settings.ParseXml(xml.data(), (int)xml.size()));
        panel = new CMacOsPanelWidget();
        // The panel joins the parent before it loads. Actions raised while loading reach the
        // parent and are cleared below, so each test counts from zero.
        parent->AddWidget(panel);
        panel->Load(settings.GetChild(L"mac_os_panel"), velm::core::CSettingsGroup::GetEmpty());
        // Back to full size, so that distances are measured from the declared centres.
        for (const auto& icon : panel->GetIcons()) icon->widget->SetSize(icon->baseWidth, icon->baseHeight);
        parent->actions.clear();
        return *panel;
    }
    // Each icon is 64 pixels square at y 16 and the given x, so its centre is (x + 32, 48) and its
    // bottom meets the panel's 80-pixel bottom.
    static std::string Icon(const char* id, int x) {
        return std::string("<image_widget id='") + id + "' abs_pos='true' x='" + std::to_string(x) +
               "' y='16' width='64' height='64'/>";
    }
    float Width(const wchar_t* id) { return panel->GetWidget(id)->GetSize().X; }

    velm::core::CSettings settings;
    boost::intrusive_ptr<Parent> parent{new Parent};
    boost::intrusive_ptr<CMacOsPanelWidget> panel;
};

// The icon's centre is at x 32. The point at x 82 is 50 pixels away, half the distance of 100, so
// the scale of 0.75 lies halfway between min_coefficient 0.5 and 1, giving 0.75 * 64 = 48 on both
// axes.
TEST_F(IconPanel, GrowsIconsByTheirDistanceToThePoint) {
    Load("min_coefficient='0.5' distance='100' max_inc='1000' distance_coefficient_x='1' distance_coefficient_y='1'",
         Icon("a", 0));
    panel->UpdateMagnification(Vector<int>(82, 30));  // 50 px right of the centre, level with the row
    EXPECT_FLOAT_EQ(panel->GetIcons()[0]->scale, 0.75f);
    EXPECT_FLOAT_EQ(Width(L"a"), 48.0f);
    EXPECT_FLOAT_EQ(panel->GetWidget(L"a")->GetSize().Y, 48.0f);
    panel->UpdateMagnification(Vector<int>(500, 30));
    // At 500 the icon is past the distance and gets the minimum scale: 0.5 * 64 = 32.
    EXPECT_FLOAT_EQ(Width(L"a"), 32.0f) << "beyond the distance: the smallest size";
}

// The icons are declared far, near, mid. The checks below expect the panel to hold them sorted by
// x.
TEST_F(IconPanel, LimitsTheTotalGrowthFarIconsGivingUpMore) {
    Load("min_coefficient='0.5' distance='100' max_inc='20' distance_coefficient_x='1' distance_coefficient_y='1'",
         Icon("far", 80) + Icon("near", 0) + Icon("mid", 40));
    ASSERT_EQ(panel->GetIcons().size(), 3u);
    EXPECT_EQ(panel->GetIcons()[0]->widget->GetId(), L"near") << "sorted left to right";
    EXPECT_EQ(panel->GetIcons()[2]->widget->GetId(), L"far");
    // The point sits on near's centre. With max_inc at 20, near keeps its full 64 while mid and
    // far drop back to the smallest width of 32.
    panel->UpdateMagnification(Vector<int>(32, 30));
    EXPECT_FLOAT_EQ(Width(L"near"), 64.0f);
    EXPECT_FLOAT_EQ(Width(L"mid"), 32.0f);
    EXPECT_FLOAT_EQ(Width(L"far"), 32.0f);
}

TEST_F(IconPanel, ActiveIconFollowsTheMouseOverThePanel) {
    Load("min_coefficient='0.5' distance='100' max_inc='1000' distance_coefficient_x='1' distance_coefficient_y='1'"
         " background_offset_x='4' background_offset_y='-2'><insets left='10' right='6'/",  // a plain element: ignored
         Icon("a", 0) + Icon("b", 100));
    // x 130 lies inside b, which spans 100 to 164.
    panel->OnMouseMove(Vector<int>(130, 40), 0, true);
    EXPECT_TRUE(panel->IsMouseOver());
    EXPECT_EQ(panel->GetActiveId(), L"b");
    EXPECT_EQ(parent->actions.size(), 1u) << "raised on every move";
    panel->OnMouseMove(Vector<int>(20, 40), 0, true);
    EXPECT_EQ(panel->GetActiveId(), L"a");
    EXPECT_EQ(parent->actions.size(), 2u);
    // y 400 is below the 80-pixel panel, so the pointer has left it.
    panel->OnMouseMove(Vector<int>(20, 400), 0, true);
    EXPECT_FALSE(panel->IsMouseOver());
    EXPECT_EQ(panel->GetActiveId(), L"");
    EXPECT_EQ(parent->actions.size(), 4u) << "leaving raises it, then the magnification again";

    // The strip spans the icons at the panel's bottom; insets only come from a named child.
    auto background = panel->GetBackground();
    ASSERT_TRUE(background);
    EXPECT_EQ(background->GetParent(), panel.get());
    const Vector<float> preferred = panel->GetPreferredSize();
    EXPECT_FLOAT_EQ(background->GetSize().X, preferred.X);
    // 4 comes from background_offset_x. The y offset puts the strip's bottom 2 pixels above the
    // panel's bottom of 80, following background_offset_y of -2.
    EXPECT_FLOAT_EQ(background->GetOffset().X, 4.0f);
    EXPECT_FLOAT_EQ(background->GetOffset().Y, 80.0f - background->GetSize().Y - 2.0f);
}

// With distance and max_inc at zero, no icon grows. The warning about the distance must be logged
// once, although the magnification is updated twice.
TEST_F(IconPanel, ZeroDistanceGrowsNothingAndSaysSoOnce) {
    testsupport::LogCapture log;
    Load("min_coefficient='0.5' distance='0' max_inc='0'", Icon("a", 0) + Icon("b", 10));
    panel->UpdateMagnification(Vector<int>(32, 30));
    panel->UpdateMagnification(Vector<int>(42, 30));
    EXPECT_FLOAT_EQ(Width(L"a"), 32.0f);
    EXPECT_FLOAT_EQ(Width(L"b"), 32.0f);
    int warnings = 0;
    // Each record that mentions "distance" adds 1 through the bool-to-int conversion.
    for (const auto& r : log.Records()) warnings += r.text.find(L"distance") != std::wstring::npos;
    EXPECT_EQ(warnings, 1);
}

// The pointer's effects on the panel, its icons' hover looks included, last
// while it is there: they go when it leaves, and when a window opens over the
// panel's window (which then gets no moves), until the pointer comes back.
TEST_F(IconPanel, IconsLetGoWhenThePointerLeavesOrADialogOpens) {
    Load("min_coefficient='0.5' distance='100' max_inc='1000' distance_coefficient_x='1' distance_coefficient_y='1'",
         "<button_widget id='b' abs_pos='true' x='0' y='16' width='64' height='64'/>");
    auto button = boost::dynamic_pointer_cast<velm::gui::CButtonWidget>(panel->GetWidget(L"b"));
    ASSERT_TRUE(button);
    // The parent sits inside a window named table, so moves and updates reach the panel through
    // that window.
    boost::intrusive_ptr<velm::gui::CBaseWindow> window(new velm::gui::CBaseWindow(L"table"));
    window->AddWidget(parent);
    auto move = [&](int x, int y) {
        // Each position is sent once without and once with the broadcast flag, so both delivery
        // paths reach the panel and the button.
        for (bool broadcast : {false, true}) window->OnMouseMove(Vector<int>(x, y), 0, broadcast);
    };
    const int over = velm::gui::CButtonWidget::StateOver, normal = velm::gui::CButtonWidget::StateNormal;
    move(32, 40);
    EXPECT_EQ(button->GetButtonState(), over);
    EXPECT_EQ(panel->GetActiveId(), L"b");
    EXPECT_FLOAT_EQ(Width(L"b"), 64.0f);
    move(500, 40);
    EXPECT_EQ(button->GetButtonState(), normal);
    EXPECT_EQ(panel->GetActiveId(), L"");
    EXPECT_FLOAT_EQ(Width(L"b"), 32.0f);

    move(32, 40);
    window->AddChildWindow(new velm::gui::CBaseWindow(L"dialog"));
    // Actions are cleared only after the dialog opens, so the check below sees just what Update
    // raised.
    parent->actions.clear();
    // No move comes here: the open dialog alone must reset the hover state, the active id and the
    // width.
    window->Update();
    EXPECT_EQ(button->GetButtonState(), normal);
    EXPECT_EQ(panel->GetActiveId(), L"");
    EXPECT_FLOAT_EQ(Width(L"b"), 32.0f);
    EXPECT_FALSE(parent->actions.empty()) << "the parent hears of it";
    window->RemoveChildWindow();
    window->Update();
    EXPECT_FLOAT_EQ(Width(L"b"), 32.0f) << "not back before the pointer moves";
    move(32, 40);
    EXPECT_EQ(button->GetButtonState(), over);
    // Only growth above 48 is required, not an exact size.
    EXPECT_GT(Width(L"b"), 48.0f) << "grown again";
}

} // namespace
