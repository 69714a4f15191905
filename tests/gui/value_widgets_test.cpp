// Slider, scroll bar, checkbox and toolbar driven by hand: pictures without
// surfaces give the parts their sizes, sounds are heard by a listener.
#include <gtest/gtest.h>

#include "core/timer.h"
#include "gui/button_widget.h"
#include "gui/checkbox_widget.h"
#include "gui/gui_services.h"
#include "gui/slider_widget.h"
#include "gui/toolbar_widget.h"
#include "gui/widget_sound.h"
#include "gui_fixtures.h"

using namespace guitest;
using namespace velm::gui;
using velm::graphics::CAnimatedTexture;
using velm::graphics::CImage;

namespace {

class ValueWidgets : public SoundAndClockTest {
protected:
    // A mouse event as the window stack sends it: hit-test pass, then broadcast pass.
    template <class F>
    static void Twice(F f) {
        f(false);
        f(true);
    }

    // A 200-pixel slider with a 20-pixel thumb at (100, 100) in a large parent.
    CSliderWidgetPtrT PlacedSlider() {
        CSliderWidgetPtrT slider(new CSliderWidget(track.Image(), thumb.Image(), L"s"));
        slider->SetOffset(100, 100);
        parent.SetSize(1000, 1000);
        parent.AddWidget(slider);
        return slider;
    }

    Picture track{200, 10}, thumb{20, 30};  // outlive the slider in the parent
    ProbeWidget parent{L"parent"};
};

int Count(const std::vector<std::wstring>& actions, const std::wstring& what) {
    return (int)std::count(actions.begin(), actions.end(), what);
}

} // namespace

// ---- slider ----

TEST_F(ValueWidgets, SliderValueIsClampedAndNotifiesOnlyWhenAsked) {
    CSliderWidgetPtrT slider(new CSliderWidget(track.Image(), thumb.Image(), L"s"));
    parent.AddWidget(slider);
    EXPECT_EQ(Vector<float>(200, 30), slider->GetSize());  // the height is the taller part's
    EXPECT_EQ(CWidget::BroadcastOnMouseMove | CWidget::BroadcastOnMouseUp, slider->GetBroadcastMask());

    slider->SetValue(1.5f, false);
    EXPECT_EQ(1.0f, slider->GetValue());
    EXPECT_EQ(180.0f, slider->GetThumb()->GetOffset().X);
    EXPECT_TRUE(parent.actions.empty());
    slider->SetValue(0.5f, true);
    EXPECT_EQ(90.0f, slider->GetThumb()->GetOffset().X);
    EXPECT_EQ(std::vector<std::wstring>{L"value_changed:s"}, parent.actions);

    slider->SetSize(300, 5);  // the height stays the preferred one
    EXPECT_EQ(Vector<float>(300, 30), slider->GetSize());
    EXPECT_EQ(140.0f, slider->GetThumb()->GetOffset().X);
}

TEST_F(ValueWidgets, SliderTrackPressJumpsAndADragEndsWhereReleasedEvenOutside) {
    CSliderWidgetPtrT slider = PlacedSlider();

    // On the track, away from the thumb: jumps there, no drag follows.
    Twice([&](bool b) { parent.OnMouseDown(Vector<int>(100 + 100, 115), CBaseWidget::LeftButton, 0, b); });
    EXPECT_FLOAT_EQ(0.5f, slider->GetValue());
    EXPECT_FALSE(slider->IsDragging());
    Twice([&](bool b) { parent.OnMouseMove(Vector<int>(100 + 30, 115), 0, b); });
    EXPECT_FLOAT_EQ(0.5f, slider->GetValue());
    Twice([&](bool b) { parent.OnMouseUp(Vector<int>(100 + 30, 115), CBaseWidget::LeftButton, 0, b); });

    // On the thumb's centre: a drag, followed outside the slider, ending at the release point.
    parent.actions.clear();
    Twice([&](bool b) { parent.OnMouseDown(Vector<int>(100 + 100, 110), CBaseWidget::LeftButton, 0, b); });
    EXPECT_TRUE(slider->IsDragging());
    Twice([&](bool b) { parent.OnMouseMove(Vector<int>(100 + 64, 400), 0, b); });
    EXPECT_FLOAT_EQ(0.3f, slider->GetValue());
    Twice([&](bool b) { parent.OnMouseUp(Vector<int>(100 + 28, 500), CBaseWidget::LeftButton, 0, b); });
    EXPECT_FLOAT_EQ(0.1f, slider->GetValue());
    EXPECT_FALSE(slider->IsDragging());
    EXPECT_EQ(2, Count(parent.actions, L"value_changed:s"));  // the move, the release
    // Far past the end: clamped.
    Twice([&](bool b) { parent.OnMouseDown(Vector<int>(100 + 25, 110), CBaseWidget::LeftButton, 0, b); });
    Twice([&](bool b) { parent.OnMouseUp(Vector<int>(900, 500), CBaseWidget::LeftButton, 0, b); });
    EXPECT_EQ(1.0f, slider->GetValue());
}

// A press on the thumb away from its centre, released where it was pressed (or moved only across
// the slider), leaves the value and raises nothing; the first move along the slider drags.
TEST_F(ValueWidgets, SliderThumbPressedWithoutMovingKeepsItsValue) {
    CSliderWidgetPtrT slider = PlacedSlider();
    const float value = 0.3f;  // the thumb's centre at 100 + 64
    for (int x : {100 + 64, 100 + 57, 100 + 72}) {
        SCOPED_TRACE(x);
        slider->SetValue(value, false);
        parent.actions.clear();
        Twice([&](bool b) { parent.OnMouseDown(Vector<int>(x, 110), CBaseWidget::LeftButton, 0, b); });
        ASSERT_TRUE(slider->IsDragging());
        Twice([&](bool b) { parent.OnMouseMove(Vector<int>(x, 125), 0, b); });
        Twice([&](bool b) { parent.OnMouseUp(Vector<int>(x, 125), CBaseWidget::LeftButton, 0, b); });
        EXPECT_EQ(value, slider->GetValue());
        EXPECT_EQ(0, Count(parent.actions, L"value_changed:s"));
        EXPECT_FALSE(slider->IsDragging());
    }
    // Moved one pixel along and back: the drag has begun, and the thumb is back where it was.
    Twice([&](bool b) { parent.OnMouseDown(Vector<int>(100 + 57, 110), CBaseWidget::LeftButton, 0, b); });
    Twice([&](bool b) { parent.OnMouseMove(Vector<int>(100 + 58, 110), 0, b); });
    EXPECT_FLOAT_EQ(0.3f + 1.0f / 180, slider->GetValue());
    Twice([&](bool b) { parent.OnMouseUp(Vector<int>(100 + 57, 110), CBaseWidget::LeftButton, 0, b); });
    EXPECT_FLOAT_EQ(0.3f, slider->GetValue());
}

// The thumb keeps the point where it was taken: it moves by what the pointer moves along the
// track, and stops at the track's ends.
TEST_F(ValueWidgets, SliderThumbKeepsItsGrabPoint) {
    CSliderWidgetPtrT slider = PlacedSlider();
    const float pixel = 1.0f / 180;           // the thumb's travel is 180 pixels
    const int left = 100 + 55, right = 100 + 73;  // just inside the thumb's edges at 0.3 (54 to 74)
    const struct {
        int x, by;
        float value;  // after the move, and after the release there
    } drags[] = {
        {left, 1, 0.3f + pixel},   {left, -1, 0.3f - pixel},   {right, 1, 0.3f + pixel},
        {right, -1, 0.3f - pixel}, {left, 36, 0.3f + 36 * pixel}, {right, -36, 0.3f - 36 * pixel},
        {left, 500, 1.0f},         {right, -500, 0.0f},
    };
    for (const auto& d : drags) {
        SCOPED_TRACE(std::to_string(d.x) + " by " + std::to_string(d.by));
        slider->SetValue(0.3f, false);
        Twice([&](bool b) { parent.OnMouseDown(Vector<int>(d.x, 110), CBaseWidget::LeftButton, 0, b); });
        ASSERT_TRUE(slider->IsDragging());
        Twice([&](bool b) { parent.OnMouseMove(Vector<int>(d.x + d.by, 112), 0, b); });
        EXPECT_NEAR(d.value, slider->GetValue(), 1e-5f);
        Twice([&](bool b) { parent.OnMouseUp(Vector<int>(d.x + d.by, 112), CBaseWidget::LeftButton, 0, b); });
        EXPECT_NEAR(d.value, slider->GetValue(), 1e-5f);
    }
    // Taken at an edge at the end of the track, it stays there until the pointer comes back past the grab point.
    slider->SetValue(1.0f, false);
    Twice([&](bool b) { parent.OnMouseDown(Vector<int>(100 + 181, 110), CBaseWidget::LeftButton, 0, b); });
    Twice([&](bool b) { parent.OnMouseMove(Vector<int>(100 + 190, 110), 0, b); });
    EXPECT_EQ(1.0f, slider->GetValue());
    Twice([&](bool b) { parent.OnMouseMove(Vector<int>(100 + 171, 110), 0, b); });
    EXPECT_NEAR(1.0f - 10 * pixel, slider->GetValue(), 1e-5f);
    Twice([&](bool b) { parent.OnMouseUp(Vector<int>(100 + 171, 110), CBaseWidget::LeftButton, 0, b); });
}

TEST_F(ValueWidgets, SliderWithNoTravelSetsZero) {
    Picture narrowTrack(20, 10), narrowThumb(20, 10);
    CSliderWidgetPtrT slider(new CSliderWidget(narrowTrack.Image(), narrowThumb.Image()));
    slider->SetValue(1, false);
    slider->SetValueFromPos(15);
    EXPECT_EQ(0.0f, slider->GetValue());
}

// ---- scroll bar ----

namespace {

// A vertical bar: buttons 16x16 (strips of 64x16), thumb strip 64x30, back 16x30.
struct Bar {
    Picture back{16, 30}, thumb{64, 30}, up{64, 16}, down{64, 16};
    CScrollWidgetPtrT Make(bool vertical = true) {
        return CScrollWidgetPtrT(
            new CScrollWidget(back.Image(), thumb.Image(), up.Image(), down.Image(), vertical, L"bar"));
    }
};

} // namespace

TEST_F(ValueWidgets, ScrollValuesFollowTheMaxAndPageRules) {
    Bar parts;
    CScrollWidgetPtrT bar = parts.Make();
    parent.AddWidget(bar);
    EXPECT_EQ(Vector<float>(16, 62), bar->GetSize());
    EXPECT_EQ(Vector<float>(0, 16), bar->GetBack()->GetOffset());
    EXPECT_EQ(Vector<float>(0, 46), bar->GetDownButton()->GetOffset());

    struct Step {
        const char* what;
        std::function<void()> act;
        float value, max, page;
        int notices;  // "value_changed" raised so far
    };
    const Step steps[] = {
        {"max 10", [&] { bar->SetMaxValue(10); }, 0, 10, 1, 0},
        {"page 4", [&] { bar->SetPageSize(4); }, 0, 10, 4, 0},
        {"value 8 clamps", [&] { bar->SetValue(8); }, 6, 10, 4, 1},
        {"max 20 scales", [&] { bar->SetMaxValue(20); }, 12, 20, 4, 1},
        {"page below 1", [&] { bar->SetPageSize(0.5f); }, 12, 20, 1, 1},
        {"page above max", [&] { bar->SetPageSize(50); }, 12, 20, 20, 1},
        {"max below page", [&] { bar->SetMaxValue(10); }, 6, 10, 10, 1},
        {"max below 1", [&] { bar->SetMaxValue(0.2f); }, 0.6f, 1, 1, 1},
        {"same value notifies", [&] { bar->SetValue(-3); bar->SetValue(0); }, 0, 1, 1, 3},
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_FLOAT_EQ(s.value, bar->GetValue()) << s.what;
        EXPECT_FLOAT_EQ(s.max, bar->GetMaxValue()) << s.what;
        EXPECT_FLOAT_EQ(s.page, bar->GetPageSize()) << s.what;
        EXPECT_EQ(s.notices, Count(parent.actions, L"value_changed:bar")) << s.what;
    }
}

TEST_F(ValueWidgets, ScrollThumbSizeAndPlaceFollowTheValues) {
    Bar parts;
    CScrollWidgetPtrT bar = parts.Make();
    bar->SetSize(30, 216);  // keeps its width: 16 by 216, back 184 long
    EXPECT_EQ(Vector<float>(16, 216), bar->GetSize());
    EXPECT_EQ(Vector<float>(16, 184), bar->GetBack()->GetSize());
    EXPECT_EQ(Vector<float>(0, 200), bar->GetDownButton()->GetOffset());
    bar->SetMaxValue(8);
    bar->SetPageSize(3);   // 3 / 8 of 184 = 69
    bar->SetValue(4);
    EXPECT_EQ(69.0f, bar->GetThumb()->GetSize().Y);
    EXPECT_EQ(16.0f + 92.0f, bar->GetThumb()->GetOffset().Y);

    CScrollWidgetPtrT across = parts.Make(false);
    across->SetSize(300, 50);
    EXPECT_EQ(Vector<float>(300, 30), across->GetSize());  // keeps its height
    EXPECT_EQ(Vector<float>(16, 0), across->GetBack()->GetOffset());
}

TEST_F(ValueWidgets, ScrollWheelButtonsAndPages) {
    Bar parts;
    CScrollWidgetPtrT bar = parts.Make();
    parent.SetSize(500, 500);
    parent.AddWidget(bar);
    bar->SetSize(16, 216);
    bar->SetMaxValue(100);
    bar->SetPageSize(10);
    bar->SetValue(50);
    bar->SetMouseWheelK(3);

    EXPECT_TRUE(bar->OnMouseWheel(Vector<int>(5, 100), 1, 0, false));
    EXPECT_FLOAT_EQ(47, bar->GetValue());
    bar->SetValue(0);
    EXPECT_TRUE(bar->OnMouseWheel(Vector<int>(5, 100), 1, 0, false));  // consumed though nothing moves
    EXPECT_FLOAT_EQ(0, bar->GetValue());

    // The back below the thumb adds a page, above it takes one off.
    bar->SetValue(50);
    const float thumbY = bar->GetThumb()->GetOffset().Y;
    EXPECT_TRUE(bar->OnMouseDown(Vector<int>(8, (int)thumbY + 40), CBaseWidget::LeftButton, 0, false));
    EXPECT_FLOAT_EQ(60, bar->GetValue());
    EXPECT_TRUE(bar->OnMouseDown(Vector<int>(8, 20), CBaseWidget::LeftButton, 0, false));
    EXPECT_FLOAT_EQ(50, bar->GetValue());

    // The down button steps by the button value when released.
    bar->SetButtonValue(5);
    Twice([&](bool b) { parent.OnMouseDown(Vector<int>(8, 208), CBaseWidget::LeftButton, 0, b); });
    EXPECT_EQ(CButtonWidget::StatePressed, bar->GetDownButton()->GetButtonState());
    Twice([&](bool b) { parent.OnMouseUp(Vector<int>(8, 208), CBaseWidget::LeftButton, 0, b); });
    EXPECT_FLOAT_EQ(55, bar->GetValue());
}

TEST_F(ValueWidgets, ScrollThumbDragMovesTheValueAlongTheBack) {
    Bar parts;
    CScrollWidgetPtrT bar = parts.Make();
    parent.SetSize(500, 500);
    parent.AddWidget(bar);
    bar->SetSize(16, 216);  // back from 16, 184 long
    bar->SetMaxValue(10);
    bar->SetPageSize(2);    // thumb ceil(36.8) = 37; range 147
    Twice([&](bool b) { parent.OnMouseDown(Vector<int>(8, 20), CBaseWidget::LeftButton, 0, b); });
    ASSERT_EQ(CButtonWidget::StatePressed, bar->GetThumb()->GetButtonState());
    Twice([&](bool b) { parent.OnMouseMove(Vector<int>(8, 20 + 147), 0, b); });
    EXPECT_FLOAT_EQ(8, bar->GetValue());
    Twice([&](bool b) { parent.OnMouseUp(Vector<int>(8, 400), CBaseWidget::LeftButton, 0, b); });
    EXPECT_NE(CButtonWidget::StatePressed, bar->GetThumb()->GetButtonState());
}

// ---- checkbox ----

TEST_F(ValueWidgets, CheckboxPressesToggleAndRaiseOnce) {
    Picture box(24, 24), mark(16, 16);
    CCheckboxWidgetPtrT check(new CCheckboxWidget(box.Image(), mark.Image(), nullptr, L"", L"c"));
    parent.SetSize(500, 500);
    parent.AddWidget(check);
    EXPECT_EQ(Vector<float>(24, 24), check->GetSize());
    EXPECT_EQ(Vector<float>(4, 4), check->GetCheck()->GetOffset());
    EXPECT_TRUE(check->GetCheck()->IsHidden());

    check->SetUnspecifiedState();
    EXPECT_FALSE(check->IsChecked());
    EXPECT_TRUE(parent.actions.empty());
    Twice([&](bool b) { parent.OnMouseDown(Vector<int>(10, 10), CBaseWidget::LeftButton, 0, b); });
    EXPECT_TRUE(check->IsChecked());
    EXPECT_EQ(1, Count(parent.actions, L"check_changed:c"));
    // A box that was never loaded still shows its check.
    EXPECT_FALSE(check->GetCheck()->IsHidden());
    EXPECT_EQ(255, check->GetCheck()->GetColor().Alpha);

    parent.actions.clear();
    check->Check(true, false);
    EXPECT_TRUE(parent.actions.empty());
    check->Check(true, true);
    EXPECT_EQ(1, Count(parent.actions, L"check_changed:c"));
    check->OnMouseDown(Vector<int>(10, 10), CBaseWidget::RightButton, 0, true);  // broadcast: nothing
    EXPECT_TRUE(check->IsChecked());
    check->OnMouseDown(Vector<int>(10, 10), CBaseWidget::RightButton, 0, false);
    EXPECT_FALSE(check->IsChecked());
    EXPECT_TRUE(check->GetCheck()->IsHidden());
}

TEST_F(ValueWidgets, CheckboxOverAndLostOverOncePerCrossing) {
    Picture box(24, 24), mark(16, 16);
    CCheckboxWidgetPtrT check(new CCheckboxWidget(box.Image(), mark.Image(), nullptr, L"", L"c"));
    parent.SetSize(500, 500);
    parent.AddWidget(check);
    for (int x : {5, 10, 100, 200, 12})
        Twice([&](bool b) { parent.OnMouseMove(Vector<int>(x, 5), 0, b); });
    EXPECT_EQ((std::vector<std::wstring>{L"overed:c", L"lost_over:c", L"overed:c"}), parent.actions);
}

TEST_F(ValueWidgets, CheckboxFadesOverTheCheckTimeOnceTheTimeIsSet) {
    Picture box(24, 24), mark(16, 16);
    CCheckboxWidgetPtrT check(new CCheckboxWidget(box.Image(), mark.Image()));
    parent.AddWidget(check);
    check->Check(true, false);
    check->SetCheckTime(200);  // set after construction, as a script or radio group does
    parent.Update();
    EXPECT_EQ(255, check->GetCheck()->GetColor().Alpha);  // the current state at once
    check->Check(false, false);
    Advance(100);
    parent.Update();
    EXPECT_EQ(127, check->GetCheck()->GetColor().Alpha);
    EXPECT_FALSE(check->GetCheck()->IsHidden());
    Advance(500);
    parent.Update();
    EXPECT_EQ(0, check->GetCheck()->GetColor().Alpha);
    EXPECT_EQ(0.0f, check->GetFadeTimer()->GetTime());

    // Leaving the unspecified state starts a fade-out from full visibility.
    check->SetUnspecifiedState();
    check->Check(false, false);
    Advance(50);
    parent.Update();
    EXPECT_EQ(191, check->GetCheck()->GetColor().Alpha);
}

// ---- toolbar ----

TEST_F(ValueWidgets, ToolbarDragsByThePointersTravelUnlessAChildTakesThePress) {
    boost::intrusive_ptr<CToolbarWidget> bar(new CToolbarWidget());
    bar->SetOffset(100, 100);
    bar->SetSize(200, 100);
    parent.SetSize(1000, 1000);
    parent.AddWidget(bar);
    ProbePtr knob = Probe(L"knob", 10, 10, 20, 20);
    knob->consume = true;
    bar->AddWidget(knob);

    Twice([&](bool b) { parent.OnMouseDown(Vector<int>(115, 115), CBaseWidget::LeftButton, 0, b); });
    EXPECT_FALSE(bar->IsDragging());
    Twice([&](bool b) { parent.OnMouseUp(Vector<int>(115, 115), CBaseWidget::LeftButton, 0, b); });

    parent.OnMouseDown(Vector<int>(150, 150), CBaseWidget::LeftButton, 0, false);
    EXPECT_TRUE(bar->IsDragging());
    Twice([&](bool b) { parent.OnMouseMove(Vector<int>(700, 20), 0, b); });  // far outside
    EXPECT_EQ(Vector<float>(650, -30), bar->GetOffset());
    Twice([&](bool b) { parent.OnMouseUp(Vector<int>(710, 25), CBaseWidget::LeftButton, 0, b); });
    EXPECT_EQ(Vector<float>(660, -25), bar->GetOffset());
    EXPECT_FALSE(bar->IsDragging());

    bar->SetDraggable(false);
    EXPECT_FALSE(bar->OnMouseDown(Vector<int>(100, 50), CBaseWidget::LeftButton, 0, false));
}
