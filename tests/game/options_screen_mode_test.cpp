// The whole game in full screen with the options open over the main menu, played with the
// mouse: the application's windowed button pressed under the dialog takes the game to a
// window, the dialog's full-screen box follows, and OK or Cancel leave the screen as the
// box shows it and as the player left it.
#include <gtest/gtest.h>
#include <windows.h>

#include "game/game_flow.h"
#include "game/options_value.h"
#include "gui/checkbox_widget.h"
#include "gui/window_services.h"
#include "whole_game_fixture.h"

namespace {

velm::gui::CCheckboxWidget* FullScreenBox(velm::gui::CBaseWindow& top) {
    return dynamic_cast<velm::gui::CCheckboxWidget*>(top.GetWidget(L"full_screen", true).get());
}

struct OptionsScreenMode : kestatest::WholeGame {
    OptionsScreenMode() : WholeGame("Kesta options screen mode test") {}
    bool FullScreen() const { return app->GetRenderer()->IsFullscreen(); }
    // The application's buttons belong to no window: their place is in the picture.
    void PressWindowedButton() {
        const velm::misc::Rect<float> box = app->GetWindowedButton()->GetPoly().GetBoundingRect();
        PostClick(velm::misc::Vector<int>(int(box.X + box.Width / 2), int(box.Y + box.Height / 2)));
    }
};

TEST_F(OptionsScreenMode, TheWindowedButtonUnderTheOptionsIsWhatTheyShowAndWhatCancelKeeps) {
    const struct {
        const char* name;
        bool tickAgain;  // the player ticks the box again after the button
        const wchar_t* button;
        int result;
        bool fullScreen;  // the screen and the option once the dialog has gone
    } cases[] = {
        {"cancel", false, L"cancel", 0, false},
        {"ok", false, L"ok", 1, false},
        {"ticked again, ok", true, L"ok", 1, true},
        {"ticked again, cancel", true, L"cancel", 0, false},
    };
    kesta::COptionsValue& options = kesta::GetCurrentProfile()->GetOptions();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        options.SetFullScreen(true);
        options.Apply();
        ASSERT_TRUE(FullScreen());
        const velm::gui::CButtonWidgetPtrT windowed = app->GetWindowedButton();
        ASSERT_TRUE(windowed && !windowed->IsHidden());

        enum Stage { Open, Pressed, Windowed, Ticking, Closing } stage = Open;
        bool tickedAtOpen = false, followed = false, stuck = false;
        int frames = 0;
        app->onFrame = [&] {
            velm::gui::CBaseWindow* top = velm::gui::GetTopWindow();
            if (!top || top == app->GetMainWindow().get()) return;
            // A window that stays up (or another one) is ended: the test fails instead of waiting.
            if (++frames > 300 || top->GetId() != L"options") {
                stuck = true;
                top->EndModal(-1);
                return;
            }
            velm::gui::CCheckboxWidget* box = FullScreenBox(*top);
            if (!box) return;
            switch (stage) {
            case Open:
                tickedAtOpen = box->IsChecked();
                PressWindowedButton();
                stage = Pressed;
                break;
            case Pressed:
                if (!FullScreen()) stage = Windowed;  // the box has a frame to follow
                break;
            case Windowed:
                followed = !box->IsChecked();
                if (c.tickAgain) {
                    PostClick(MiddleOf(*box));
                    stage = Ticking;
                    break;
                }
                PostClick(MiddleOf(*top->GetWidget(c.button, true)));
                stage = Closing;
                break;
            case Ticking:
                if (!box->IsChecked()) break;
                PostClick(MiddleOf(*top->GetWidget(c.button, true)));
                stage = Closing;
                break;
            case Closing:
                break;
            }
        };
        const int result = kesta::RunOptions(false);
        app->onFrame = nullptr;
        EXPECT_FALSE(stuck) << "the dialog did not close as the player closed it";
        EXPECT_TRUE(tickedAtOpen) << "the box showed full screen";
        EXPECT_TRUE(followed) << "the box still showed full screen in a window";
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(FullScreen(), c.fullScreen);
        EXPECT_EQ(options.GetFullScreen(), c.fullScreen);
        EXPECT_EQ(windowed->IsHidden(), !c.fullScreen);
    }
}

} // namespace
