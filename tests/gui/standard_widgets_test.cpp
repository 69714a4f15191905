// Image, label, button and progress bar widgets and tool tips, without a
// device: pictures are textures of a given size with nothing to draw.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "core/timer.h"
#include "graphics/animated_texture.h"
#include "graphics/text_render.h"
#include "gui/button_widget.h"
#include "gui/cursor.h"
#include "gui/gui_services.h"
#include "gui/image_widget.h"
#include "gui/label_widget.h"
#include "gui/narrow_text.h"
#include "gui/progress_bar_widget.h"
#include "gui/tool_tip_helper_widget.h"
#include "gui/widget_factory.h"
#include "gui/widget_sound.h"
#include "gui/window.h"
#include "text_fixtures.h"
#include "window_fixtures.h"

using namespace guitest;
using velm::graphics::CAnimatedTexture;
using velm::graphics::CImage;
using velm::graphics::Color;
using velm::misc::Rect;
using namespace velm::gui;

namespace {

// Short name for the text renderer, whose justification flags the label tests compare against.
typedef velm::graphics::CTextRender TR;

// Sounds and the button fade timer on a clock moved by hand.
class Widgets : public SoundAndClockTest {};

} // namespace

// ---- image widget -------------------------------------------------------------------------

TEST_F(Widgets, ImageScaleModesPlaceTheImage) {
    // The sizes are set against a 100 by 50 widget: big exceeds it on both axes, and small fits
    // inside it.
    Picture big(200, 200), small(40, 40);
    struct Case {
        const Picture* picture;
        int mode;
        Rect<float> expected;
    };
    // Traced for the 100 by 50 widget. Mode 0 stretches to the whole widget. Modes 1 and 2 scale
    // big by min(100/200, 50/200) = 0.25 to 50 by 50 and centre it at x = (100 - 50) / 2 = 25.
    // Mode 3 keeps 200 by 200 and centres it at (-50, -75). Mode 2 leaves small at 40 by 40,
    // centred at (30, 5). The unknown mode 7 stretches like mode 0.
    const Case cases[] = {
        {&big, 0, Rect<float>(0, 0, 100, 50)},      {&big, 1, Rect<float>(25, 0, 50, 50)},
        {&big, 2, Rect<float>(25, 0, 50, 50)},      {&big, 3, Rect<float>(-50, -75, 200, 200)},
        {&small, 2, Rect<float>(30, 5, 40, 40)},    {&small, 7, Rect<float>(0, 0, 100, 50)},
    };
    for (const Case& c : cases) {
        CImageWidgetPtrT widget(new CImageWidget(std::wstring(), L"", 0, 0));
        widget->SetSize(100, 50);
        widget->SetScaleMode(c.mode);
        widget->SetImage(c.picture->Image());
        EXPECT_EQ(widget->GetImage().GetRect(), c.expected) << "mode " << c.mode;
    }
    // The centring uses the current rectangle: a stretched image stays stretched.
    CImageWidgetPtrT widget(new CImageWidget(big.Image(), L"", 0, 0));
    // A widget built from an image takes the image's own size.
    EXPECT_EQ(widget->GetSize(), Vector<float>(200, 200));
    EXPECT_TRUE(widget->GetFlags() & CBaseWidget::FlagDisabled) << "an image takes no input";
    widget->SetSize(100, 50);
    widget->SetScaleMode(3);
    // Mode 3 centres the current rectangle, already 100 by 50 after SetSize, so it stays at (0, 0)
    // rather than at the (-50, -75) of the natural size.
    EXPECT_EQ(widget->GetImage().GetRect(), Rect<float>(0, 0, 100, 50));
    EXPECT_EQ(widget->GetPreferredSize(), Vector<float>(100, 50));
}

// ---- label widget ---------------------------------------------------------------------------

TEST_F(Widgets, LabelJustificationsFromCodeAndFromXml) {
    CLabelWidget label;
    label.SetJustifications(JustifyLeft, JustifyCenterV);
    EXPECT_EQ(label.GetJustification(), TR::FlagLeft | TR::FlagCenterV);
    label.SetJustifications(JustifyRight, JustifyBottom);
    EXPECT_EQ(label.GetJustification(), TR::FlagRight | TR::FlagBottom);
    // 5 is no JustificationH value. It adds no horizontal flag, so only FlagTop remains.
    label.SetJustifications((JustificationH)5, JustifyTop);
    EXPECT_EQ(label.GetJustification(), TR::FlagTop);

    struct Case {
        const char* value;
        int flags;
    };
    // "center" alone sets both centre flags, and a second word sets the vertical one. The unknown
    // spelling "centre" gives no flags at all.
    const Case cases[] = {
        {"right bottom", TR::FlagRight | TR::FlagBottom},
        {"center", TR::FlagCenterH | TR::FlagCenterV},
        {"left center", TR::FlagLeft | TR::FlagCenterV},
        {"centre", 0},
    };
    for (const Case& c : cases) {
        auto xml = ParseSettings(std::string("<label_widget justification=\"") + c.value + "\"/>");
        CLabelWidget loaded;
        loaded.Load(xml->GetFirstChild(), velm::core::CSettingsGroup::GetEmpty());
        EXPECT_EQ(loaded.GetJustification(), c.flags) << c.value;
    }
}

TEST_F(Widgets, LabelFontScaleFromXmlIsKeptInRange) {
    struct Case {
        const char* value;
        float scale;
    };
    // Expected results: 0.0005 gives 1, while 0.05 is raised to 0.1 and 200 lowered to 100. 2.5 is
    // kept as given.
    const Case cases[] = {{"0.0005", 1.0f}, {"200", 100.0f}, {"0.05", 0.1f}, {"2.5", 2.5f}};
    for (const Case& c : cases) {
        auto xml = ParseSettings(std::string("<label_widget label_font_scale=\"") + c.value + "\"/>");
        CLabelWidget label;
        label.Load(xml->GetFirstChild(), velm::core::CSettingsGroup::GetEmpty());
        EXPECT_FLOAT_EQ(label.GetFontScale(), c.scale) << c.value;
    }
    CLabelWidget label;
    label.SetFontScale(2);
    label.DoUpdate();
    // After DoUpdate a font scale of 2 shows as a 3 by 3 matrix with 2 on the first two diagonal
    // entries.
    EXPECT_EQ(label.GetRotation(), velm::misc::Matrix<float>(2, 0, 0, 0, 2, 0, 0, 0, 1));
}

// ---- button widget ---------------------------------------------------------------------------

// A text cut to a width keeps its longest start that fits with "..." after it;
// spaces before the dots are dropped, and a text that fits stays whole. Where
// not even "..." fits, nothing is shown; a character of two units is never split.
TEST(CutText, KeepsTheLongestStartThatFitsWithItsDots) {
    FixedFont fixed;  // 10 pixels a character, spaces included
    // A character outside the first plane: two units of 10 pixels each.
    const std::wstring clef = L"\U0001D11E";
    ASSERT_EQ(clef.size(), 2u);
    // Both surrogate units take A's glyph, so the clef measures 20 as two units of 10.
    for (wchar_t unit : clef) fixed.font.Glyphs[unit] = fixed.font.Glyphs[L'A'];
    // Traced at 10 per unit, with the dots costing 30. "Wolfgang" is 80 wide, so at 79 it needs
    // cutting and 49 is left, room for "Wolf". "Ann Bolt" at 70 leaves 40, which takes "Ann "
    // before its space is dropped. "ab" plus the clef at 60 leaves 30, which would end in half the
    // clef, so only "ab" stays. The long name at 142 leaves 112, room for 11 characters.
    const struct {
        std::wstring text;
        float width;
        std::wstring shown;
    } cases[] = {
        {L"Wolfgang", 80, L"Wolfgang"},  // just fits
        {L"Wolfgang", 79, L"Wolf..."},
        {L"Wolfgang", 1000, L"Wolfgang"},
        {L"Ann Bo", 50, L"An..."},
        {L"Ann Bolt", 70, L"Ann..."},  // "Ann ..." less its space
        {L"Ann   Bo", 70, L"Ann..."},
        {L"Wolfgang", 30, L"..."},  // no character fits
        {L"Wolfgang", 29, L""},     // nor do the dots
        {L"Wolfgang", 0, L""},
        {L"Wolfgang", -40, L""},
        {L"", 0, L""},
        {L"", -1, L""},  // no room and nothing to cut
        {L"", 10, L""},
        {L"W", 10, L"W"},  // one character: whole, or nothing wider than it
        {L"W", 9, L""},
        {L"ab", 20, L"ab"},  // narrower than the dots
        {L"ab", 19, L""},
        {L"abcd", 30, L"..."},
        {L"ab" + clef + L"cdef", 60, L"ab..."},  // not "ab" and half of the character
        {L"ab" + clef + L"cdef", 70, L"ab" + clef + L"..."},
        {clef, 20, clef},
        {clef, 19, L""},
        {clef + clef, 39, L"..."},
        // A long name at about the room of the records' name column beside the bar.
        {L"Wolfgang Maximilian Wood", 142, L"Wolfgang Ma..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()) + " in " + std::to_string(c.width));
        EXPECT_EQ(CutTextToWidth(&fixed.font, c.text, c.width), c.shown);
    }
    // With no font to measure by, the text comes back whole whatever the width.
    EXPECT_EQ(CutTextToWidth(nullptr, L"Wolfgang", 10), L"Wolfgang") << "nothing to measure with";
    // Whatever the room, what is shown fits it and is the text or a start of it.
    const std::wstring texts[] = {L"Ann Bolt", L"W", L"ab" + clef + clef + L"c", L""};
    // Sweeps every whole width from -20 to 100 for each text and checks the rules from the comment
    // above the test, not fixed answers.
    for (const std::wstring& text : texts)
        for (float width = -20; width <= 100; width += 1) {
            const std::wstring shown = CutTextToWidth(&fixed.font, text, width);
            SCOPED_TRACE(std::string(shown.begin(), shown.end()) + " in " + std::to_string(width));
            // Every unit is 10 wide, so the shown width is kAdvance times the unit count, and it
            // must fit even a negative room as zero.
            EXPECT_LE(float(FixedFont::kAdvance * shown.size()), std::max(0.0f, width));
            if (shown == text || shown.empty()) continue;
            ASSERT_GE(shown.size(), 3u);
            const std::wstring start = shown.substr(0, shown.size() - 3);
            EXPECT_EQ(shown.substr(start.size()), L"...");
            EXPECT_EQ(text.compare(0, start.size(), start), 0);
            if (!start.empty()) {
                // A start ending in a unit from 0xD800 to 0xDBFF ends in the first half of a
                // surrogate pair, which means the character was split.
                EXPECT_FALSE(start.back() >= 0xD800 && start.back() < 0xDC00) << "split";
            }
        }
}

TEST_F(Widgets, ButtonCutsItsStripIntoFourQuarters) {
    Picture strip(400, 30);
    CButtonWidgetPtrT button(new CButtonWidget(strip.Image()));
    // A 400 by 30 strip is cut into four 100 by 30 quarters, and the button takes the size of one.
    EXPECT_EQ(button->GetSize(), Vector<float>(100, 30));
    EXPECT_EQ(button->GetBroadcastMask(), CWidget::BroadcastOnMouseMove | CWidget::BroadcastOnMouseUp);
    for (int state = 0; state < 4; ++state) {
        ASSERT_NE(button->GetStateImage(state), nullptr);
        // Quarter i is taken from x = i * 100 of the strip.
        EXPECT_EQ(button->GetStateImage(state)->GetImage().GetSourceRect(), Rect<int>(state * 100, 0, 100, 30));
    }
    // Back to front: disabled, pressed, over, normal.
    std::vector<CWidget*> order;
    for (const CWidgetPtrT& c : button->GetChildren()) order.push_back(c.get());
    EXPECT_EQ(order, (std::vector<CWidget*>{button->GetStateImage(0).get(), button->GetStateImage(1).get(),
                                            button->GetStateImage(2).get(), button->GetStateImage(3).get()}));
    // At rest: the normal picture shows over the over picture.
    button->Update();
    // At rest picture 0 is shown in full, picture 1 is fully transparent and picture 2 is hidden.
    EXPECT_FALSE(button->GetStateImage(0)->GetFlags() & CBaseWidget::FlagHidden);
    EXPECT_EQ(button->GetStateImage(0)->GetColor().Alpha, 255);
    EXPECT_EQ(button->GetStateImage(1)->GetColor().Alpha, 0);
    EXPECT_TRUE(button->GetStateImage(2)->GetFlags() & CBaseWidget::FlagHidden);

    // SetStateImages reports false for an image without a texture and leaves the quarters as they
    // were.
    EXPECT_FALSE(button->SetStateImages(CImage())) << "a strip without a texture changes nothing";
    EXPECT_EQ(button->GetStateImage(0)->GetImage().GetSourceRect(), Rect<int>(0, 0, 100, 30));
}

TEST_F(Widgets, LabelColoursOutsideTheStatesAreIgnored) {
    CButtonWidget button;
    // Only states 0 to 3 take a label colour; 4 and -1 are ignored.
    button.SetLabelColor(1, Color(1, 2, 3, 4));
    button.SetLabelColor(4, Color(9, 9, 9, 9));
    button.SetLabelColor(-1, Color(9, 9, 9, 9));
    EXPECT_EQ(button.GetLabelColor(1), Color(1, 2, 3, 4));
    // States never given a colour keep opaque white.
    for (int state : {0, 2, 3}) EXPECT_EQ(button.GetLabelColor(state), Color(255, 255, 255, 255));
}

namespace {

// A button of 100 by 30 in a main window at (200, 100) of the window stack.
class ButtonClicks : public Widgets {
protected:
    void SetUp() override {
        Widgets::SetUp();
        main = MakeWindow(L"main");
        main->SetSize(1024, 768);
        // The probe parent sits at (200, 100) in the main window, and the button sits at (10, 10)
        // inside it.
        parent = Probe(L"parent", 200, 100, 400, 300);
        main->AddWidget(parent);
        button = new CButtonWidget(strip.Image(), CLabelWidgetPtrT(), L"ok");
        button->SetOffset(10, 10);
        parent->AddWidget(button);
        stack.SetMainWindow(main);
        stack.Update();
        CCursor::Instance()->EnableCustomCursors(false);
    }
    // Client points: the button spans (210, 110) to (310, 140).
    void Move(int x, int y) { host.Send(WM_MOUSEMOVE, 0, MAKELPARAM(x, y)); }
    void Press(int x, int y) { host.Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y)); }
    void Release(int x, int y) { host.Send(WM_LBUTTONUP, 0, MAKELPARAM(x, y)); }

    Picture strip{400, 30};
    CWindowManager stack;
    StackHost host{stack};
    ProbeWindowPtr main;
    ProbePtr parent;
    CButtonWidgetPtrT button;
    CButtonWidgetPtrT close;  // in the panel at (300, 300), itself at (10, 10) there
};

} // namespace

TEST_F(ButtonClicks, ClickRaisesPressedOnceWithOneSound) {
    // The template adds a click sound on press and a hover sound on entering, so the sounds list
    // shows each event once.
    button->Load(ParseSettings("<button_widget button_template=\"b\"/>")->GetFirstChild(),
                 ParseSettings("<GUITemplates><button_template id=\"b\" sound_on_press=\"click\" "
                               "sound_on_over=\"hover\"/></GUITemplates>")
                     ->GetFirstChild());
    Move(250, 120);
    // A hand cursor over an enabled button.
    EXPECT_EQ(CCursor::Instance()->GetCursor(), CCursor::KindHand);
    Press(250, 120);
    EXPECT_EQ(button->GetButtonState(), CButtonWidget::StatePressed);
    Release(250, 120);
    // Entering gives overed and the release on the button gives pressed, each once, with the hover
    // sound before the click.
    EXPECT_EQ(parent->actions, (std::vector<std::wstring>{L"overed:ok", L"pressed:ok"}));
    EXPECT_EQ(sounds, (std::vector<std::string>{"hover", "click"}));
    EXPECT_EQ(button->GetButtonState(), CButtonWidget::StateOver);

    // A double click is a second press.
    host.Send(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(250, 120));
    Release(250, 120);
    EXPECT_EQ(parent->actions.back(), L"pressed:ok");
    EXPECT_EQ(parent->actions.size(), 3u);

    Move(700, 500);
    // Leaving gives lost_over, back to the normal state and the arrow cursor.
    EXPECT_EQ(parent->actions.back(), L"lost_over:ok");
    EXPECT_EQ(button->GetButtonState(), CButtonWidget::StateNormal);
    EXPECT_EQ(CCursor::Instance()->GetCursor(), CCursor::KindArrow);
}

TEST_F(ButtonClicks, PressMovedOffBeforeTheReleaseIsNoClick) {
    Move(250, 120);
    Press(250, 120);
    Move(700, 500);
    // Moving off keeps the pressed state while the button is held. The release off the button then
    // gives no pressed action.
    EXPECT_EQ(button->GetButtonState(), CButtonWidget::StatePressed) << "stays pressed while the button is held";
    Release(700, 500);
    EXPECT_EQ(button->GetButtonState(), CButtonWidget::StateNormal);
    EXPECT_EQ(parent->actions, (std::vector<std::wstring>{L"overed:ok"}));
}

// A modal window takes the pointer: the button under it rests, hovered or pressed,
// and the press that the window ended is no click, neither then nor at the player's release.
TEST_F(ButtonClicks, AModalWindowLeavesTheButtonAtRestWithoutAClick) {
    // Runs once from a hovered button and once from a pressed one, first moving away and clearing
    // the actions so that each run starts fresh.
    for (bool pressed : {false, true}) {
        SCOPED_TRACE(pressed ? "pressed" : "hovered");
        Move(700, 500);
        parent->actions.clear();
        Move(250, 120);
        if (pressed) Press(250, 120);
        ProbeWindowPtr dialog = MakeWindow(L"dialog");
        int stateSeen = -1;
        dialog->onKeyDown = [&](ProbeWindow& w, int) {
            stateSeen = button->GetButtonState();
            w.EndModal(1);
        };
        // Both messages are posted rather than sent, so the dialog's modal loop takes them. The
        // release comes while the dialog is modal, and the key then records the button's state and
        // ends the modal.
        host.Post(WM_LBUTTONUP, 0, MAKELPARAM(250, 120));
        host.Post(WM_KEYDOWN, 'A', 0);
        main->DoModal(dialog);
        // Under the modal dialog the button must be at rest, not hovered or pressed.
        EXPECT_EQ(stateSeen, CButtonWidget::StateNormal);
        button->Update();
        EXPECT_EQ(button->GetStateImage(0)->GetColor().Alpha, 255) << "the normal picture in full";
        // A pressed button gave up its hover at the press.
        const std::vector<std::wstring> actions =
            pressed ? std::vector<std::wstring>{L"overed:ok"} : std::vector<std::wstring>{L"overed:ok", L"lost_over:ok"};
        EXPECT_EQ(parent->actions, actions);
    }
}

TEST_F(ButtonClicks, DisabledButtonTakesNoPressAndSoundsOncePerRelease) {
    button->Load(ParseSettings("<button_widget button_template=\"b\" disabled=\"true\"/>")->GetFirstChild(),
                 ParseSettings("<GUITemplates><button_template id=\"b\" sound_on_press=\"click\" "
                               "sound_on_disabled_press=\"thud\"/></GUITemplates>")
                     ->GetFirstChild());
    // Loading disabled="true" leaves the button disabled, with picture 3 shown and picture 0
    // hidden.
    EXPECT_EQ(button->GetButtonState(), CButtonWidget::StateDisabled);
    EXPECT_FALSE(button->GetStateImage(3)->GetFlags() & CBaseWidget::FlagHidden);
    EXPECT_TRUE(button->GetStateImage(0)->GetFlags() & CBaseWidget::FlagHidden);
    Move(250, 120);
    EXPECT_EQ(CCursor::Instance()->GetCursor(), CCursor::KindArrow) << "no hand over a disabled button";
    Press(250, 120);
    Release(250, 120);
    // Two releases follow the one press, one on the button and one off it. Exactly one thud and no
    // action are expected.
    Release(700, 500);
    EXPECT_TRUE(parent->actions.empty());
    EXPECT_EQ(sounds, (std::vector<std::string>{"thud"}));

    // Enabling again returns the button to the normal state.
    button->DisableButton(false);
    EXPECT_EQ(button->GetButtonState(), CButtonWidget::StateNormal);
}

TEST_F(Widgets, ButtonFadesBetweenPicturesOnItsTimer) {
    Picture strip(400, 30);
    CButtonWidgetPtrT button(new CButtonWidget(strip.Image()));
    // The fade takes 200; label colours differ between states 0 and 1.
    button->SetFadeTime(200);
    button->SetLabelColor(0, Color(0, 0, 0, 255));
    button->SetLabelColor(1, Color(200, 100, 0, 255));
    // A new button rests on the normal picture in full at once, not after a fade.
    button->Update();
    EXPECT_EQ(button->GetStateImage(0)->GetColor().Alpha, 255);
    // The pointer comes: the normal picture fades out over 200 ms.
    button->OnMouseMove(Vector<int>(5, 5), 0, false);
    Advance(50);
    button->Update();
    // 50 into a fade of 200 leaves 150 / 200 of 255, 191.25, shown as 191, while the over picture
    // is already full.
    EXPECT_EQ(button->GetStateImage(0)->GetColor().Alpha, 191);  // 150 / 200 of 255
    EXPECT_EQ(button->GetStateImage(1)->GetColor().Alpha, 255);
    Advance(500);
    button->Update();
    EXPECT_EQ(button->GetStateImage(0)->GetColor().Alpha, 0);
    // Long past the fade, picture 0 is fully gone and the fade timer no longer runs past its end.
    EXPECT_FLOAT_EQ(button->GetFadeTimer()->GetTime(), 0) << "the timer is kept within the fade";

    // Disabled while hovered (as the old tab of a panel is), then enabled again:
    // at rest until the pointer comes back.
    button->DisableButton(true);
    // Disabling and enabling while hovered puts the button at rest: normal picture full, over
    // picture clear, with no fade.
    button->DisableButton(false);
    button->Update();
    EXPECT_EQ(button->GetStateImage(0)->GetColor().Alpha, 255);
    EXPECT_EQ(button->GetStateImage(1)->GetColor().Alpha, 0);
    Advance(50);
    button->Update();
    EXPECT_EQ(button->GetStateImage(0)->GetColor().Alpha, 255);
    button->OnMouseMove(Vector<int>(5, 5), 0, false);
    Advance(50);
    button->Update();
    // The next hover starts the fade again from the full normal picture, so 50 in gives 191 again.
    EXPECT_EQ(button->GetStateImage(0)->GetColor().Alpha, 191);
}

// ---- progress bar -----------------------------------------------------------------------------------

TEST_F(Widgets, ProgressBarShowsTheValueFromTheLeft) {
    Picture frame(200, 20), progress(160, 16);
    CProgressBarWidgetPtrT bar(new CProgressBarWidget());
    bar->SetImages(frame.Image(), progress.Image());
    bar->SetSize(200, 20);
    // SetValue keeps the value within 0 to 1: -0.5 gives 0 and 2 gives 1.
    for (float v : {-0.5f, 2.0f}) {
        bar->SetValue(v);
        EXPECT_FLOAT_EQ(bar->GetValue(), v < 0 ? 0.0f : 1.0f);
    }
    bar->SetValue(0.25f);
    // 0.25 of the 200 width gives a progress widget 50 wide and the full 20 high.
    EXPECT_EQ(bar->GetProgress()->GetSize(), Vector<float>(50, 20));
    // The progress image keeps the whole bar's rectangle while its widget clips the drawing. The
    // value therefore shows as the left part of the picture.
    EXPECT_EQ(bar->GetProgress()->GetImage().GetRect(), Rect<float>(0, 0, 200, 20)) << "laid over the whole bar";
    EXPECT_TRUE(bar->GetProgress()->GetFlags() & CBaseWidget::FlagClipDraw);
    EXPECT_EQ(bar->GetProgress()->GetImage().GetFlags(), CImage::FlagBoxImage);
    bar->SetSize(400, 10);
    // Resizing to 400 by 10 keeps 0.25, so the progress widget becomes 100 by 10.
    EXPECT_EQ(bar->GetProgress()->GetSize(), Vector<float>(100, 10)) << "resizing keeps the fraction";
    EXPECT_EQ(bar->GetFrame()->GetSize(), Vector<float>(400, 10));
}

// ---- tool tips ------------------------------------------------------------------------------------------

namespace {

class ToolTips : public Widgets {
protected:
    void SetUp() override {
        Widgets::SetUp();
        // The tool tip helper reads time from the fixture's clock field, which the tests set by
        // hand before each update.
        CToolTipHelperWidget::SetClock([this] { return clock; });
        // Widgets are registered first so the XML names below create their widgets.
        RegisterStandardWidgets();
        auto templates = ParseSettings(
            "<GUITemplates><window_template id=\"w\" label_template=\"tip\"/><label_template id=\"tip\"/>"
            "</GUITemplates>");
        auto xml = ParseSettings(
            "<window id=\"main\" window_template=\"w\"><hbox><button_widget id=\"b\" width=\"100\" height=\"40\" "
            "tool_tip_text=\"Start a new puzzle\"/></hbox>"
            "<toolbar_widget id=\"panel\" abs_pos=\"true\" x=\"300\" y=\"300\" width=\"200\" height=\"100\""
            " draggable=\"false\"><button_widget id=\"close\" abs_pos=\"true\" x=\"10\" y=\"10\" width=\"40\""
            " height=\"20\" tool_tip_text=\"Hide the picture\"/></toolbar_widget></window>");
        window = new CWindow();
        window->Load(xml->GetFirstChild(), templates->GetFirstChild());
        window->SetSize(800, 600);
        window->UpdateLayout();
        stack.SetMainWindow(window);
        stack.Update();
        GetChildWidget(window.get(), L"b", true, button);
        ASSERT_NE(button, nullptr);
        GetChildWidget(window.get(), L"close", true, close);
        ASSERT_NE(close, nullptr);
        ASSERT_NE(window->GetToolTipLabel(), nullptr);
    }
    void TearDown() override {
        // Drops the hand clock before the base tear-down, so the helper no longer calls into this
        // fixture.
        CToolTipHelperWidget::SetClock(nullptr);
        Widgets::TearDown();
    }
    bool TipShown() const { return !(window->GetToolTipLabel()->GetFlags() & CBaseWidget::FlagHidden); }
    // Sets the clock before sending the move, so the move is stamped with that time, then updates
    // the stack.
    void Hover(int x, int y, std::uint32_t at) {
        clock = at;
        host.Send(WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
        stack.Update();
    }

    std::uint32_t clock = 1000;
    CWindowManager stack;
    StackHost host{stack};
    boost::intrusive_ptr<CWindow> window;
    CButtonWidgetPtrT button;
    CButtonWidgetPtrT close;  // in the panel at (300, 300), itself at (10, 10) there
};

} // namespace

TEST_F(ToolTips, TipAppearsAfterMoreThanHalfASecondOfHover) {
    ASSERT_EQ(button->GetChildren().front()->GetId(), L"ToolTipHelperWidget") << "the helper is the topmost child";
    // The hover starts at 1000, and the move at 1400 stays on the button. At 1500 exactly 500 has
    // passed since 1000, so the tip still waits; at 1501 it shows.
    Hover(20, 20, 1000);
    Hover(25, 22, 1400);
    clock = 1500;
    stack.Update();
    EXPECT_FALSE(TipShown()) << "exactly 500 ms is not enough";
    clock = 1501;
    stack.Update();
    ASSERT_TRUE(TipShown());
    EXPECT_EQ(window->GetToolTipLabel()->GetText(), L"Start a new puzzle");
    // Centred under the last hovered point, 30 pixels down (no font: an empty label).
    EXPECT_EQ(window->GetToolTipLabel()->GetOffset(), Vector<float>(25, 52));
    Hover(30, 30, 5000);
    // Moving within the button keeps the tip where it was placed.
    EXPECT_EQ(window->GetToolTipLabel()->GetOffset(), Vector<float>(25, 52)) << "moving within keeps it";
    Hover(500, 500, 5001);
    EXPECT_FALSE(TipShown());
}

TEST_F(ToolTips, NoTipBehindAModalWindow) {
    ProbeWindowPtr dialog = MakeWindow(L"dialog");
    window->AddChildWindow(dialog);
    CToolTipHelperWidgetPtrT helper;
    GetChildWidget(button.get(), L"ToolTipHelperWidget", false, helper);
    ASSERT_NE(helper, nullptr);
    // The move reaches the helper directly, even though the dialog is the child window on top.
    helper->OnMouseMove(Vector<int>(5, 5), 0, false);
    clock = 3000;
    window->Update();
    EXPECT_FALSE(TipShown());
    // The helper asks for its tip, but the label stays hidden because the window is not on top.
    EXPECT_TRUE(helper->IsShown()) << "it asked; the window was not on top";
}

// What takes the widget from the player's sight takes its tip too, and the tip
// comes back only when the pointer rests on the widget again.
TEST_F(ToolTips, TipGoesWithItsWidgetFromSight) {
    CWidget* panel = close->GetParent() ? dynamic_cast<CWidget*>(close->GetParent()) : nullptr;
    ASSERT_NE(panel, nullptr);
    ProbeWindowPtr dialog = MakeWindow(L"dialog");
    struct Case {
        const char* what;
        std::function<void()> take, giveBack;
    };
    const Case cases[] = {
        {"the widget hidden", [&] { close->AddFlags(CBaseWidget::FlagHidden); },
         [&] { close->RemFlags(CBaseWidget::FlagHidden); }},
        {"the widget disabled", [&] { close->AddFlags(CBaseWidget::FlagDisabled); },
         [&] { close->RemFlags(CBaseWidget::FlagDisabled); }},
        // The picture panel closed by its own close button.
        {"its panel hidden", [&] { panel->AddFlags(CBaseWidget::FlagHidden); },
         [&] { panel->RemFlags(CBaseWidget::FlagHidden); }},
        {"a window opened over it", [&] { window->AddChildWindow(dialog); }, [&] { window->RemoveChildWindow(); }},
        {"the widget removed", [&] { panel->RemoveWidget(close.get()); }, nullptr},
    };
    // Each case starts 10000 later than the previous one, so its times never overlap with those of
    // earlier cases.
    std::uint32_t t = 10000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Hover(320, 320, t);
        // 600 after the hover is past the 500 wait.
        clock = t + 600;
        stack.Update();
        ASSERT_TRUE(TipShown());
        ASSERT_EQ(window->GetToolTipLabel()->GetText(), L"Hide the picture");
        c.take();
        stack.Update();
        EXPECT_FALSE(TipShown());
        if (c.giveBack) {
            c.giveBack();
            // After the widget is given back, 2000 pass with no new hover, and the tip must stay
            // hidden.
            clock = t + 2000;
            stack.Update();
            EXPECT_FALSE(TipShown()) << "it does not come back by itself";
            // A new hover at t + 3000, then 600 later, brings the tip back. Leaving the widget
            // hides it again.
            Hover(321, 320, t + 3000);
            clock = t + 3600;
            stack.Update();
            EXPECT_TRUE(TipShown()) << "resting on the widget again brings it";
            Hover(700, 500, t + 3700);
            EXPECT_FALSE(TipShown());
        }
        t += 10000;
    }
}

TEST_F(ToolTips, TipGoesWhenItsWindowCloses) {
    Hover(20, 20, 1000);
    clock = 1600;
    stack.Update();
    ASSERT_TRUE(TipShown());
    // Replacing the main window hides the tip.
    stack.SetMainWindow(MakeWindow(L"next"));
    stack.Update();
    EXPECT_FALSE(TipShown());
    stack.SetMainWindow(window);
    clock = 3000;
    stack.Update();
    // Restoring the window later does not bring the tip back without a new hover.
    EXPECT_FALSE(TipShown()) << "opened again without it";
}

// ---- narrow texts --------------------------------------------------------------------------------------

TEST(NarrowText, ReadsAttributesInTheAnsiCodePage) {
    auto xml = ParseSettings("<w name=\"OnAction\" empty=\"\"/>");
    const velm::core::CSettingsGroup& w = xml->GetFirstChild();
    std::string out = "kept";
    // A missing attribute leaves out unchanged.
    velm::misc::ReadNarrowValue(w, L"missing", out);
    EXPECT_EQ(out, "kept");
    // An attribute that is present but empty does clear out.
    velm::misc::ReadNarrowValue(w, L"empty", out);
    EXPECT_EQ(out, "");
    EXPECT_EQ(velm::misc::GetNarrowValue(w, L"name"), "OnAction");
    velm::misc::AssignNarrow(out, L"caf\u00e9");
    // é is expected as the single byte 0xe9 of the ANSI code page.
    EXPECT_EQ(out, "caf\xe9");
}
