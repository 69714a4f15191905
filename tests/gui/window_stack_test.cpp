// Windows, modal runs, the window stack and its input root, driven through a
// real host window with sent and posted messages.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>

#include "gui/button_widget.h"
#include "gui/checkbox_widget.h"
#include "gui/cursor.h"
#include "gui/slider_widget.h"
#include "support/test_support.h"
#include "window_fixtures.h"

using namespace guitest;
using velm::gui::CCursor;

namespace {

LPARAM At(int x, int y) { return MAKELPARAM(x, y); }

class WindowStack : public ::testing::Test {
protected:
    // A main window taken over by the stack, with the log shared by everything.
    ProbeWindowPtr Main() {
        ProbeWindowPtr main = MakeWindow(L"main", &log);
        main->SetSize(1024, 768);
        stack.SetMainWindow(main);
        stack.Update();
        return main;
    }

    EventLog log;
    CWindowManager stack;
    StackHost host{stack};
};

} // namespace

// ---- modal runs -------------------------------------------------------------------

TEST_F(WindowStack, EndModalFromAHandlerEndsDoModalWithItsResult) {
    ProbeWindowPtr main = Main();
    ProbeWindowPtr dialog = MakeWindow(L"dialog", &log);
    dialog->onKeyDown = [](ProbeWindow& w, int) { w.EndModal(7); };
    host.Post(WM_KEYDOWN, 'A', 0);

    EXPECT_EQ(main->DoModal(dialog), 7);
    EXPECT_EQ(main->GetChildWindow(), nullptr);
    EXPECT_EQ(dialog->GetParentWindow(), main.get());
    // The key reached the dialog through the main window; the dialog closed before DoModal returned.
    EXPECT_EQ(log, (EventLog{"main open", "dialog open", "main keydown 65 m0", "dialog keydown 65 m0",
                             "dialog close"}));
}

TEST_F(WindowStack, NestedModalRunsEndInnermostFirst) {
    ProbeWindowPtr main = Main();
    ProbeWindowPtr outer = MakeWindow(L"outer", &log);
    ProbeWindowPtr inner = MakeWindow(L"inner", &log);
    int innerResult = -1;
    int depthSeen = 0;
    // The outer dialog opens the inner one from its first update.
    outer->onUpdate = [&](ProbeWindow& w) {
        if (w.updates != 1) return;
        host.Post(WM_KEYDOWN, 'B', 0);
        innerResult = w.DoModal(inner);
        host.Post(WM_KEYDOWN, 'C', 0);
    };
    // B: the outer window asks to end while the inner loop runs: the inner loop ends.
    // C: the outer loop, now innermost, ends.
    inner->onKeyDown = [&](ProbeWindow&, int) {
        depthSeen = host.loopDepth;
        outer->EndModal(5);
    };
    outer->onKeyDown = [&](ProbeWindow& w, int key) {
        if (key == 'C') w.EndModal(9);
    };

    EXPECT_EQ(main->DoModal(outer), 9);
    EXPECT_EQ(depthSeen, 2);
    EXPECT_EQ(innerResult, 0) << "the inner window set no result of its own";
    EXPECT_EQ(host.loopDepth, 0);
}

TEST_F(WindowStack, DoModalAndRemoveChildWindowWithoutAWindowDoNothing) {
    ProbeWindowPtr main = Main();
    EXPECT_EQ(main->DoModal(nullptr), 0);
    main->RemoveChildWindow();
    EXPECT_EQ(host.loopDepth, 0);
    EXPECT_EQ(main->GetChildWindow(), nullptr);
}

// A modal window that leaves without EndModal ends its run as if ended with 0, and
// DoModal closes only the window it opened. The next run is not cut short.
TEST_F(WindowStack, ModalWindowLeavingWithoutEndModalEndsItsRun) {
    enum Leave { ClosedByItsParent, MarkedDead, ReplacedByAnother };
    for (Leave leave : {ClosedByItsParent, MarkedDead, ReplacedByAnother}) {
        SCOPED_TRACE("case " + std::to_string(leave));
        ProbeWindowPtr main = Main();
        log.clear();
        ProbeWindowPtr dialog = MakeWindow(L"dialog", &log);
        ProbeWindowPtr other = MakeWindow(L"other", &log);
        dialog->onKeyDown = [&](ProbeWindow& w, int) {
            if (leave == ClosedByItsParent) main->RemoveChildWindow();
            if (leave == MarkedDead) w.AddFlags(CBaseWidget::FlagDead);
            if (leave == ReplacedByAnother) main->AddChildWindow(other);
        };
        host.Post(WM_KEYDOWN, 'A', 0);
        EXPECT_EQ(main->DoModal(dialog), 0);
        EXPECT_FALSE(host.timedOut);
        if (leave == ReplacedByAnother) {
            EXPECT_EQ(main->GetChildWindow(), other) << "what took the dialog's place stays";
            EXPECT_EQ(log, (EventLog{"dialog open", "main keydown 65 m0", "dialog keydown 65 m0", "other open"}));
        } else {
            EXPECT_EQ(main->GetChildWindow(), nullptr);
            EXPECT_EQ(log, (EventLog{"dialog open", "main keydown 65 m0", "dialog keydown 65 m0", "dialog close"}));
        }

        ProbeWindowPtr next = MakeWindow(L"next");
        bool keySeen = false;
        next->onKeyDown = [&](ProbeWindow& w, int) {
            keySeen = true;
            w.EndModal(6);
        };
        host.Post(WM_KEYDOWN, 'B', 0);
        EXPECT_EQ(main->DoModal(next), 6);
        EXPECT_TRUE(keySeen) << "the next run ran until its own end";
    }
}

// Only the innermost loop can end: a run whose window is cut off from the windows shown
// ends at once when it is the innermost, else as soon as the runs inside it have ended.
TEST_F(WindowStack, CutOffModalRunsEndInnermostFirst) {
    for (bool innerOverOuter : {true, false}) {
        SCOPED_TRACE(innerOverOuter ? "the inner dialog over the outer one" : "the inner dialog in its place");
        ProbeWindowPtr main = Main();
        ProbeWindowPtr outer = MakeWindow(L"outer", &log);
        ProbeWindowPtr inner = MakeWindow(L"inner", &log);
        int innerResult = -1, depthAfterInner = -1;
        outer->onUpdate = [&](ProbeWindow& w) {
            if (w.updates != 1) return;
            host.Post(WM_KEYDOWN, 'B', 0);
            // Over the outer dialog, or over the main window in the outer dialog's place.
            innerResult = (innerOverOuter ? static_cast<CBaseWindow&>(w) : *main).DoModal(inner);
            depthAfterInner = host.loopDepth;
        };
        inner->onKeyDown = [&](ProbeWindow& w, int) {
            if (innerOverOuter)
                main->RemoveChildWindow();  // the outer dialog, and the inner one with it, leave the screen
            else
                w.EndModal(3);  // the outer dialog left when the inner one took its place
        };
        EXPECT_EQ(main->DoModal(outer), 0);
        EXPECT_FALSE(host.timedOut);
        EXPECT_EQ(innerResult, innerOverOuter ? 0 : 3);
        EXPECT_EQ(depthAfterInner, 1) << "the outer loop still ran";
        EXPECT_EQ(main->GetChildWindow(), nullptr);
    }
}

// A window keeps naming the window it was once the child window of: that past must
// not end the modal runs it holds as the main window.
TEST_F(WindowStack, AFormerChildWindowRunsModalWindowsAsTheMainWindow) {
    ProbeWindowPtr first = Main();
    ProbeWindowPtr second = MakeWindow(L"second");
    first->AddChildWindow(second);
    first->RemoveChildWindow();
    stack.SetMainWindow(second);
    stack.Update();
    ProbeWindowPtr dialog = MakeWindow(L"dialog");
    dialog->onKeyDown = [](ProbeWindow& w, int) { w.EndModal(4); };
    host.Post(WM_KEYDOWN, 'A', 0);
    EXPECT_EQ(second->DoModal(dialog), 4);
}

// ---- a modal window takes the pointer --------------------------------------------------------

// The press under way ends where the pointer is, as the player's release there would,
// before the modal window opens; the player's own release then reaches only the modal window.
TEST_F(WindowStack, ModalWindowEndsThePressUnderItWhereThePointerIs) {
    ProbeWindowPtr main = Main();
    ProbePtr pad = Probe(L"pad", 0, 0, 200, 200, CWidget::BroadcastOnMouseUp);
    pad->log = &log;
    main->AddWidget(pad);
    host.Send(WM_LBUTTONDOWN, MK_LBUTTON, At(20, 30));
    host.Send(WM_MOUSEMOVE, MK_LBUTTON, At(40, 50));
    ASSERT_EQ(GetCapture(), host.GetHostWindow());
    log.clear();

    ProbeWindowPtr dialog = MakeWindow(L"dialog", &log);
    int countSeen = -1;
    HWND captureSeen = host.GetHostWindow();
    dialog->onKeyDown = [&](ProbeWindow& w, int) {
        countSeen = stack.GetCaptureCount();
        captureSeen = GetCapture();
        w.EndModal(1);
    };
    host.Post(WM_LBUTTONUP, 0, At(40, 50));
    host.Post(WM_KEYDOWN, 'A', 0);
    EXPECT_EQ(main->DoModal(dialog), 1);
    EXPECT_EQ(log, (EventLog{"pad up 40,50 d", "pad up 40,50 b", "dialog open", "main keydown 65 m0",
                             "dialog keydown 65 m0", "dialog close"}));
    EXPECT_EQ(countSeen, 0);
    EXPECT_EQ(captureSeen, nullptr);
    EXPECT_FALSE(stack.IsEndingCapture());

    // Nothing was down: the next modal window ends nothing.
    log.clear();
    ProbeWindowPtr again = MakeWindow(L"again");
    again->onKeyDown = [](ProbeWindow& w, int) { w.EndModal(2); };
    host.Post(WM_KEYDOWN, 'A', 0);
    EXPECT_EQ(main->DoModal(again), 2);
    EXPECT_EQ(log, (EventLog{"main keydown 65 m0"}));
}

namespace {

// Runs a handler on the release that reaches it by hit test.
class ReleasePad : public CWidget {
public:
    ReleasePad() : CWidget(L"pad", 0, 0) {}
    std::function<void()> onUp;
    bool OnMouseUp(const Vector<int>& p, MouseButtons button, int modifiers, bool broadcast) override {
        if (!broadcast && onUp) onUp();
        return CWidget::OnMouseUp(p, button, modifiers, broadcast) || !broadcast;
    }
};

// Ends its run with 3 when its button is clicked: 300 x 200 at (200, 150), the
// button 80 x 30 at (50, 40) in it.
class ButtonDialog : public ProbeWindow {
public:
    ButtonDialog() : ProbeWindow(L"dialog") {
        SetOffset(200, 150);
        SetSize(300, 200);
        velm::gui::CButtonWidgetPtrT ok(
            new velm::gui::CButtonWidget(velm::graphics::CImage(), velm::gui::CLabelWidgetPtrT(), L"ok"));
        ok->SetOffset(50, 40);
        ok->SetSize(80, 30);
        AddWidget(ok);
    }
    // The player's click on the button, posted to come once the dialog runs.
    static void PostClick(StackHost& host) {
        const LPARAM onOk = At(200 + 90, 150 + 55);
        host.Post(WM_MOUSEMOVE, 0, onOk);
        host.Post(WM_LBUTTONDOWN, MK_LBUTTON, onOk);
        host.Post(WM_LBUTTONUP, 0, onOk);
    }
    std::function<void()> onClick;
    void OnChildAction(const std::wstring& action, CWidget* sender) override {
        if (action == L"pressed") {
            if (onClick) onClick();
            EndModal(3);
        }
        ProbeWindow::OnChildAction(action, sender);
    }
};

} // namespace

// A release sent while the capture ends may open a modal window (a put that lands
// groups and brings up a help): that window's own clicks are the player's.
TEST_F(WindowStack, DialogOpenedByAForcedReleaseTakesClicks) {
    ProbeWindowPtr main = Main();
    boost::intrusive_ptr<ReleasePad> pad(new ReleasePad);
    pad->SetSize(200, 200);
    main->AddWidget(pad);
    boost::intrusive_ptr<ButtonDialog> dialog(new ButtonDialog);

    int result = -1, opened = 0;
    bool markBefore = false, markInside = true, markAfter = false;
    dialog->onClick = [&]() { markInside = stack.IsEndingCapture(); };
    dialog->onUpdate = [&](ProbeWindow& w) {
        if (w.updates == 5) w.EndModal(9);  // the click was lost
    };
    pad->onUp = [&]() {
        if (opened++) return;
        markBefore = stack.IsEndingCapture();
        ButtonDialog::PostClick(host);
        result = main->DoModal(dialog);
        markAfter = stack.IsEndingCapture();
    };
    host.Send(WM_LBUTTONDOWN, MK_LBUTTON, At(20, 30));
    stack.EndMouseCapture();

    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(markBefore);
    EXPECT_FALSE(markInside) << "the dialog's run is not a capture end";
    EXPECT_EQ(result, 3) << "the button was clicked with the mouse";
    EXPECT_TRUE(markAfter) << "the rest of the forced release still ends presses";
    EXPECT_FALSE(stack.IsEndingCapture());
    EXPECT_FALSE(host.timedOut);
    EXPECT_EQ(stack.GetCaptureCount(), 0);
}

// A dialog run from the leaving window's OnClose (a help brought up as a table is
// left) runs over that window while it is still main, and the switch waits for
// it: the old window is closed once and the new one opened once. A quit inside
// the dialog (the stack cleared) leaves nothing to open.
TEST_F(WindowStack, ADialogRunFromOnCloseRunsBeforeTheSwitchCompletesOnce) {
    for (bool quit : {false, true}) {
        SCOPED_TRACE(quit ? "quit in the dialog" : "dialog closed");
        log.clear();
        ProbeWindowPtr main = Main();
        ProbeWindowPtr next = MakeWindow(L"next", &log);
        boost::intrusive_ptr<ButtonDialog> dialog(new ButtonDialog);
        dialog->log = &log;

        int result = -1;
        const CBaseWindow *mainInClose = nullptr, *mainInDialog = nullptr, *topInDialog = nullptr;
        main->onClose = [&](ProbeWindow& w) {
            if (mainInClose) return;
            mainInClose = stack.GetMainWindow().get();
            ButtonDialog::PostClick(host);
            result = w.DoModal(dialog);
        };
        dialog->onClick = [&]() {
            mainInDialog = stack.GetMainWindow().get();
            topInDialog = stack.GetTopWindow().get();
            if (quit) stack.Clear();
        };
        stack.SetMainWindow(next);
        stack.Update();

        EXPECT_FALSE(host.timedOut);
        EXPECT_EQ(result, 3) << "the dialog's button was clicked";
        EXPECT_EQ(mainInClose, main.get());
        EXPECT_EQ(mainInDialog, main.get()) << "the old window is main while the dialog runs";
        EXPECT_EQ(topInDialog, dialog.get());
        EXPECT_EQ(std::count(log.begin(), log.end(), "main close"), 1);
        EXPECT_EQ(main->GetChildWindow(), nullptr);
        const auto closed = std::find(log.begin(), log.end(), "dialog close");
        const auto opened = std::find(log.begin(), log.end(), "next open");
        ASSERT_NE(closed, log.end());
        if (quit) {
            EXPECT_EQ(opened, log.end()) << "nothing opens after a quit";
            EXPECT_EQ(stack.GetMainWindow(), nullptr);
            EXPECT_EQ(next->GetRefCount(), 1) << "the stack let the new window go";
        } else {
            EXPECT_EQ(std::count(log.begin(), log.end(), "next open"), 1);
            EXPECT_LT(closed, opened) << "the switch completes after the dialog";
            EXPECT_EQ(stack.GetMainWindow(), next);
        }
        EXPECT_EQ(main->GetRefCount(), 1) << "the stack let the old window go";
        // The stack goes on switching.
        log.clear();
        ProbeWindowPtr after = MakeWindow(L"after", &log);
        stack.SetMainWindow(after);
        stack.Update();
        EXPECT_EQ(stack.GetMainWindow(), after);
        EXPECT_EQ(log, quit ? (EventLog{"after open"}) : (EventLog{"next close", "after open"}));
    }
}

// A slider dragged when a modal window opens stays where the pointer left it and
// follows no later move.
TEST_F(WindowStack, ModalWindowEndsASliderDrag) {
    ProbeWindowPtr main = Main();
    Picture track(200, 10), thumb(20, 30);
    velm::gui::CSliderWidgetPtrT slider(new velm::gui::CSliderWidget(track.Image(), thumb.Image()));
    slider->SetOffset(300, 100);  // the thumb spans (300, 100) to (320, 130) at 0
    main->AddWidget(slider);
    host.Send(WM_MOUSEMOVE, 0, At(310, 115));
    host.Send(WM_LBUTTONDOWN, MK_LBUTTON, At(310, 115));
    host.Send(WM_MOUSEMOVE, MK_LBUTTON, At(400, 115));
    ASSERT_TRUE(slider->IsDragging());
    ASSERT_FLOAT_EQ(slider->GetValue(), 0.5f);

    ProbeWindowPtr dialog = MakeWindow(L"dialog");
    bool draggingSeen = true;
    dialog->onKeyDown = [&](ProbeWindow& w, int) {
        draggingSeen = slider->IsDragging();
        w.EndModal(1);
    };
    host.Post(WM_MOUSEMOVE, MK_LBUTTON, At(480, 115));
    host.Post(WM_KEYDOWN, 'A', 0);
    main->DoModal(dialog);
    EXPECT_FALSE(draggingSeen);
    host.Send(WM_MOUSEMOVE, 0, At(350, 115));
    EXPECT_FALSE(slider->IsDragging());
    EXPECT_FLOAT_EQ(slider->GetValue(), 0.5f);
}

// The second press of a double click is a press on the slider as on a button: a click on the
// thumb, or on the track where the thumb then jumps, and at once a press on the thumb grabs it,
// and it follows the pointer until the release.
TEST_F(WindowStack, ADoubleClicksSecondPressGrabsTheSliderThumb) {
    ProbeWindowPtr main = Main();
    Picture track(200, 10), thumb(20, 30);
    velm::gui::CSliderWidgetPtrT slider(new velm::gui::CSliderWidget(track.Image(), thumb.Image()));
    slider->SetOffset(300, 100);  // the thumb spans (300, 100) to (320, 130) at 0; it travels 180 pixels
    main->AddWidget(slider);
    const struct {
        const char* what;
        int x;
        float value;  // after the first click
    } clicks[] = {{"a click on the thumb", 310, 0.0f}, {"a click on the track", 400, 0.5f}};
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.what);
        slider->SetValue(0, false);
        host.Send(WM_MOUSEMOVE, 0, At(c.x, 115));
        host.Send(WM_LBUTTONDOWN, MK_LBUTTON, At(c.x, 115));
        host.Send(WM_LBUTTONUP, 0, At(c.x, 115));
        ASSERT_FLOAT_EQ(slider->GetValue(), c.value);
        host.Send(WM_LBUTTONDBLCLK, MK_LBUTTON, At(c.x, 115));
        EXPECT_TRUE(slider->IsDragging());
        host.Send(WM_MOUSEMOVE, MK_LBUTTON, At(c.x + 36, 115));
        EXPECT_FLOAT_EQ(slider->GetValue(), c.value + 0.2f);
        host.Send(WM_LBUTTONUP, 0, At(c.x + 36, 115));
        EXPECT_FALSE(slider->IsDragging());
        EXPECT_FLOAT_EQ(slider->GetValue(), c.value + 0.2f);
    }
}

// Two quick clicks on a checkbox toggle it twice, and on a scroll bar's track page it twice: the
// second press of a double click is a press there too.
TEST_F(WindowStack, ADoubleClicksSecondPressTogglesACheckboxAndPagesAScrollBar) {
    ProbeWindowPtr main = Main();
    Picture box(20, 20), check(20, 20);
    velm::gui::CCheckboxWidgetPtrT checkbox(new velm::gui::CCheckboxWidget(box.Image(), check.Image()));
    checkbox->SetOffset(100, 100);
    main->AddWidget(checkbox);
    Picture back(16, 30), thumb(64, 30), up(64, 16), down(64, 16);
    velm::gui::CScrollWidgetPtrT bar(
        new velm::gui::CScrollWidget(back.Image(), thumb.Image(), up.Image(), down.Image(), true, L"bar"));
    bar->SetOffset(600, 100);
    bar->SetSize(16, 216);
    bar->SetMaxValue(100);
    bar->SetPageSize(10);
    main->AddWidget(bar);
    // afterFirst checks the state the first click leaves; the caller, the double click's.
    auto twoQuickClicks = [&](int x, int y, const std::function<void()>& afterFirst) {
        host.Send(WM_MOUSEMOVE, 0, At(x, y));
        host.Send(WM_LBUTTONDOWN, MK_LBUTTON, At(x, y));
        host.Send(WM_LBUTTONUP, 0, At(x, y));
        afterFirst();
        host.Send(WM_LBUTTONDBLCLK, MK_LBUTTON, At(x, y));
        host.Send(WM_LBUTTONUP, 0, At(x, y));
    };
    twoQuickClicks(110, 110, [&] { EXPECT_TRUE(checkbox->IsChecked()) << "the first click"; });
    EXPECT_FALSE(checkbox->IsChecked()) << "on, then off";
    // The track below the thumb.
    twoQuickClicks(608, 100 + 150, [&] { EXPECT_FLOAT_EQ(bar->GetValue(), 10.0f) << "the first click"; });
    EXPECT_FLOAT_EQ(bar->GetValue(), 20.0f);
}

// ---- child windows ------------------------------------------------------------------

TEST_F(WindowStack, ChildWindowTakesInputInItsOwnCoordinates) {
    ProbeWindowPtr main = Main();
    ProbePtr button = Probe(L"button", 0, 0, 200, 200);
    button->log = &log;
    button->consume = true;
    main->AddWidget(button);
    ProbeWindowPtr child = MakeWindow(L"child", &log);
    child->SetOffset(50, 40);
    child->SetSize(100, 100);
    ProbePtr inside = Probe(L"inside", 0, 0, 100, 100);
    inside->log = &log;
    child->AddWidget(inside);
    main->AddChildWindow(child);
    log.clear();

    EXPECT_TRUE(main->OnMouseDown(Vector<int>(60, 50), CBaseWidget::LeftButton, 0, false));
    EXPECT_EQ(log, (EventLog{"main down 60,50 button0 m0 d", "child down 10,10 button0 m0 d", "inside down 10,10 d"}));

    // Disabled: swallowed, not updated, still drawn by its parent (not tested here).
    log.clear();
    child->AddFlags(CBaseWidget::FlagDisabled);
    EXPECT_TRUE(main->OnMouseDown(Vector<int>(60, 50), CBaseWidget::LeftButton, 0, false));
    EXPECT_TRUE(main->OnKeyDown('K', 0, 0, false));
    EXPECT_EQ(log, (EventLog{"main down 60,50 button0 m0 d", "main keydown 75 m0"}));
    const int updates = child->updates;
    main->Update();
    EXPECT_EQ(child->updates, updates);
}

TEST_F(WindowStack, DeadChildWindowLeavesWhenItAgreesToClose) {
    ProbeWindowPtr main = Main();
    ProbeWindowPtr child = MakeWindow(L"child", &log);
    main->AddChildWindow(child);
    child->agreeToClose = false;
    child->AddFlags(CBaseWidget::FlagDead);
    main->Update();
    EXPECT_EQ(main->GetChildWindow(), child) << "it refused";
    const int updates = child->updates;
    main->Update();
    EXPECT_GT(child->updates, updates) << "a refusing window keeps being updated";
    child->agreeToClose = true;
    main->Update();
    EXPECT_EQ(main->GetChildWindow(), nullptr);
}

// A script can hand a window its own holder: the chain must not close into a loop,
// which would recurse without end in every position query.
TEST_F(WindowStack, AWindowCannotHoldItselfOrItsHolder) {
    ProbeWindowPtr main = Main();
    ProbeWindowPtr child = MakeWindow(L"child", &log);
    main->AddChildWindow(child);
    child->AddChildWindow(main);
    child->AddChildWindow(child);
    EXPECT_EQ(child->GetChildWindow(), nullptr);
    EXPECT_EQ(main->GetChildWindow(), child);
    EXPECT_EQ(child->DoModal(main), 0) << "refused without running a modal loop";
    child->SetOffset(5, 7);
    EXPECT_EQ(child->GetAbsPos(true), main->GetAbsPos(true) + Vector<float>(5, 7));
}

// A window's parent link names only its last holder: a chain can close into a
// loop through a window that was a child elsewhere first. The link of a closed
// child is no holder any more.
TEST_F(WindowStack, ChildWindowChainsCannotLoopThroughAnEarlierHolder) {
    ProbeWindowPtr main = Main();
    ProbeWindowPtr a = MakeWindow(L"a"), b = MakeWindow(L"b"), c = MakeWindow(L"c");
    b->AddChildWindow(c);
    c->AddChildWindow(a);
    main->AddChildWindow(a);  // a is c's child and main's now
    testsupport::LogCapture records;
    a->AddChildWindow(b);  // a, b, c, a, ...
    EXPECT_TRUE(records.Contains(L"can't take \"b\""));
    EXPECT_EQ(a->GetChildWindow(), nullptr);
    EXPECT_EQ(a->GetParentWindow(), main.get());
    stack.Update();
    host.Send(WM_LBUTTONDOWN, MK_LBUTTON, At(10, 10));
    host.Send(WM_LBUTTONUP, 0, At(10, 10));
    EXPECT_EQ(a->GetAbsPos(true), Vector<float>(0, 0));

    // Closed as c's child, a may hold c: c no longer leads to a.
    c->RemoveChildWindow();
    ASSERT_EQ(c->GetChildWindow(), nullptr);
    a->AddChildWindow(c);
    EXPECT_EQ(a->GetChildWindow(), c);
    stack.Update();
}

TEST_F(WindowStack, AbsolutePositionsAddParentWindowsOnlyWithWindows) {
    ProbeWindowPtr main = Main();
    main->SetOffset(10, 0);
    ProbeWindowPtr child = MakeWindow(L"child");
    child->SetOffset(50, 40);
    main->AddChildWindow(child);
    EXPECT_EQ(child->GetAbsPos(false), Vector<float>(0, 0));
    EXPECT_EQ(child->GetAbsPos(true), Vector<float>(60, 40));
}

// ---- keyboard focus -------------------------------------------------------------------

TEST_F(WindowStack, FocusMovesAndKeysReachTheFocusedWidgetThenTheBroadcast) {
    ProbeWindowPtr main = Main();
    struct Focusable : ProbeWidget {
        using ProbeWidget::ProbeWidget;
        std::vector<bool> focusCalls;
        void SetFocused(bool f) override {
            focusCalls.push_back(f);
            ProbeWidget::SetFocused(f);
        }
    };
    boost::intrusive_ptr<Focusable> a(new Focusable(L"a")), b(new Focusable(L"b"));
    ProbePtr listener = Probe(L"listener", 0, CWidget::BroadcastOnKeyDown);
    a->log = b->log = listener->log = &log;
    listener->consume = true;
    main->AddWidget(a);
    main->AddWidget(b);
    main->AddWidget(listener);

    a->SetChildFocused(a.get());  // climbs to the window
    main->SetChildFocused(b.get());
    main->SetChildFocused(b.get());
    EXPECT_EQ(a->focusCalls, (std::vector<bool>{true, false}));
    EXPECT_EQ(b->focusCalls, (std::vector<bool>{true}));

    log.clear();
    EXPECT_TRUE(main->OnKeyDown('X', 0, 0, false)) << "the broadcast receiver consumed it";
    EXPECT_EQ(log, (EventLog{"main keydown 88 m0", "b keydown d", "listener keydown b"}));
}

TEST_F(WindowStack, FocusIsDroppedWhenTheWidgetLeavesTheWindow) {
    ProbeWindowPtr main = Main();
    ProbePtr field = Probe(L"field");
    field->log = &log;
    main->AddWidget(field);
    main->SetChildFocused(field.get());
    ASSERT_TRUE(field->IsFocused());

    main->RemoveWidget(field);
    main->Update();  // unlinks it
    EXPECT_EQ(main->GetFocusedWidget(), nullptr);
    EXPECT_FALSE(field->IsFocused());
    log.clear();
    main->OnKeyDown('Y', 0, 0, false);
    EXPECT_EQ(log, (EventLog{"main keydown 89 m0"})) << "no key for a widget that left";

    // The window held it: it is still a valid object for whoever else holds it.
    EXPECT_EQ(field->GetRefCount(), 1);
}

// ---- the stack -----------------------------------------------------------------------------

TEST_F(WindowStack, MainWindowSwitchesAtTheNextUpdate) {
    ProbeWindowPtr first = Main();
    ProbeWindowPtr a = MakeWindow(L"a", &log), b = MakeWindow(L"b", &log);
    stack.SetMainWindow(a);
    stack.SetMainWindow(b);
    EXPECT_EQ(stack.GetMainWindow(), first) << "nothing changes before the update";
    stack.Update();
    EXPECT_EQ(stack.GetMainWindow(), b);
    EXPECT_EQ(log, (EventLog{"main open", "main close", "b open"}));
    EXPECT_EQ(a->GetRefCount(), 1) << "the skipped window was dropped";

    stack.SetMainWindow(nullptr);  // discards nothing pending: b stays
    stack.Update();
    EXPECT_EQ(stack.GetMainWindow(), b);

    log.clear();
    b->AddFlags(CBaseWidget::FlagDead);
    stack.Update();
    EXPECT_EQ(stack.GetMainWindow(), nullptr);
    EXPECT_TRUE(log.empty()) << "a dead main window gets no OnClose";
}

TEST_F(WindowStack, DisabledMainWindowGetsNoUpdatesAndNoInput) {
    ProbeWindowPtr main = Main();
    main->AddFlags(CBaseWidget::FlagDisabled);
    const int updates = main->updates;
    stack.Update();
    host.Send(WM_KEYDOWN, 'A', 0);
    host.Send(WM_LBUTTONDOWN, 0, At(5, 5));
    EXPECT_EQ(main->updates, updates);
    EXPECT_EQ(log, (EventLog{"main open"}));
    EXPECT_EQ(stack.GetCaptureCount(), 1) << "capture still follows the buttons";
    host.Send(WM_LBUTTONUP, 0, At(5, 5));
}

TEST_F(WindowStack, LetterboxMapsClientPointsIntoTheMainWindow) {
    ProbeWindowPtr main = Main();
    stack.SetViewport(velm::misc::Rect<float>(128, 0, 1280, 960), Vector<float>(1.25f, 1.25f));
    struct Case {
        Vector<int> client, expected;
    };
    const Case cases[] = {
        {{628, 300}, {400, 240}},
        {{127, 300}, {0, 240}},  // -1 / 1.25 truncates to 0
        {{0, 0}, {-102, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(stack.ScreenToWindow(c.client), c.expected);
    main->SetOffset(100, 40);
    EXPECT_EQ(stack.ScreenToWindow(Vector<int>(628, 300)), Vector<int>(300, 200));
}

TEST_F(WindowStack, MouseEventsGoInTheHitTestPassThenTheBroadcastPass) {
    ProbeWindowPtr main = Main();
    ProbePtr front = Probe(L"front", 0, 0, 100, 100);
    front->consume = true;
    ProbePtr listener = Probe(L"listener", 500, 500, 10, 10, CWidget::BroadcastOnMouseDown);
    front->log = listener->log = &log;
    main->AddWidget(listener);
    main->AddWidget(front);
    log.clear();

    host.Send(WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, At(20, 30));
    EXPECT_EQ(log, (EventLog{"main down 20,30 button0 m1 d", "front down 20,30 d", "main down 20,30 button0 m1 b",
                             "listener down -480,-470 b"}));
    host.Send(WM_LBUTTONUP, 0, At(20, 30));
}

TEST_F(WindowStack, WheelDeltaCountsWholeNotches) {
    ProbeWindowPtr main = Main();
    log.clear();
    POINT origin = {0, 0};
    ClientToScreen(host.GetHostWindow(), &origin);
    host.Send(WM_MOUSEWHEEL, MAKEWPARAM(0, 240), At(origin.x + 5, origin.y + 5));
    host.Send(WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)(short)-60), At(origin.x + 5, origin.y + 5));
    EXPECT_EQ(log, (EventLog{"main wheel 2 d", "main wheel 2 b", "main wheel 0 d", "main wheel 0 b"}));
}

TEST_F(WindowStack, ModifiersComeFromTheKeyStateAndTheMessageFlags) {
    ProbeWindowPtr main = Main();
    std::vector<int> down;
    stack.SetKeyStateQuery([&](int key) -> short {
        for (int k : down)
            if (k == key) return (short)0x8000;
        return 0;
    });
    down = {VK_SHIFT, VK_MENU};
    host.Send(WM_KEYDOWN, 'A', 0);
    down = {VK_CONTROL};
    host.Send(WM_SYSKEYDOWN, 'B', 0);
    // Mouse: shift and control from the flags (the key state's control is ignored), alt from the key state.
    down = {VK_CONTROL, VK_MENU};
    host.Send(WM_RBUTTONDOWN, MK_SHIFT, At(1, 1));
    host.Send(WM_RBUTTONUP, 0, At(1, 1));
    EXPECT_EQ(log, (EventLog{"main open", "main keydown 65 m5", "main keydown 66 m2", "main down 1,1 button1 m5 d",
                             "main down 1,1 button1 m5 b"}));
    stack.SetKeyStateQuery(nullptr);
}

// ---- mouse capture ----------------------------------------------------------------------------

TEST_F(WindowStack, CaptureIsHeldWhileAButtonIsDown) {
    Main();
    HWND window = host.GetHostWindow();
    struct Step {
        UINT message;
        int count;
    };
    // Left click, left double click, then the same with the right and middle buttons,
    // whose double-click messages stand for their second press.
    const Step steps[] = {
        {WM_LBUTTONDOWN, 1}, {WM_LBUTTONUP, 0}, {WM_LBUTTONDBLCLK, 1}, {WM_LBUTTONUP, 0},
        {WM_RBUTTONDOWN, 1}, {WM_RBUTTONUP, 0}, {WM_RBUTTONDBLCLK, 1}, {WM_RBUTTONUP, 0},
        {WM_MBUTTONDOWN, 1}, {WM_MBUTTONUP, 0}, {WM_MBUTTONDBLCLK, 1}, {WM_MBUTTONUP, 0},
        {WM_LBUTTONDOWN, 1}, {WM_RBUTTONDOWN, 2}, {WM_LBUTTONUP, 1}, {WM_RBUTTONUP, 0},
    };
    for (const Step& s : steps) {
        host.Send(s.message, 0, At(10, 10));
        EXPECT_EQ(stack.GetCaptureCount(), s.count) << "after message 0x" << std::hex << s.message;
        EXPECT_EQ(GetCapture(), s.count ? window : nullptr) << "after message 0x" << std::hex << s.message;
    }
}

// The second press of a double click counts only in the window its first press went to:
// anywhere else it was meant for what went, and neither it nor its release reaches anything.
TEST_F(WindowStack, ADoubleClickCountsOnlyInTheWindowOfItsFirstPress) {
    ProbeWindowPtr main = Main();
    auto click = [&] {
        host.Send(WM_LBUTTONDOWN, MK_LBUTTON, At(5, 6));
        host.Send(WM_LBUTTONUP, 0, At(5, 6));
    };
    auto second = [&] {
        host.Send(WM_LBUTTONDBLCLK, MK_LBUTTON, At(5, 6));
        host.Send(WM_LBUTTONUP, 0, At(5, 6));
    };
    // Nothing held afterwards: no capture, and no button left down for a modal run to let go.
    auto balanced = [&](const char* what) {
        EXPECT_EQ(stack.GetCaptureCount(), 0) << what;
        EXPECT_EQ(GetCapture(), nullptr) << what;
        const unsigned ends = stack.GetCaptureEndCount();
        stack.EndMouseCapture();
        EXPECT_EQ(stack.GetCaptureEndCount(), ends) << what;
    };

    // Both presses on one window.
    log.clear();
    click();
    second();
    EXPECT_EQ(log, (EventLog{"main down 5,6 button0 m0 d", "main down 5,6 button0 m0 b", "main dblclick 5,6 d",
                             "main dblclick 5,6 b"}));
    balanced("one window");

    // The first press went to a dialog that then ended.
    ProbeWindowPtr dialog = MakeWindow(L"dialog", &log);
    dialog->onKeyDown = [](ProbeWindow& w, int) { w.EndModal(1); };
    host.Post(WM_LBUTTONDOWN, MK_LBUTTON, At(5, 6));
    host.Post(WM_LBUTTONUP, 0, At(5, 6));
    host.Post(WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(main->DoModal(dialog), 1);
    log.clear();
    int releases = main->releases;
    second();
    EXPECT_EQ(log, EventLog{});
    EXPECT_EQ(main->releases, releases);
    balanced("a dialog that ended");
    // The next click is a click again.
    click();
    EXPECT_EQ(log, (EventLog{"main down 5,6 button0 m0 d", "main down 5,6 button0 m0 b"}));
    EXPECT_EQ(main->releases, releases + 2);

    // The first press opened a dialog: the second reaches neither the dialog nor the window under it.
    ProbeWindowPtr opened = MakeWindow(L"opened", &log);
    main->onKeyDown = [&](ProbeWindow& w, int key) {
        if (key != 'O') return;
        opened->onUpdate = [&](ProbeWindow& d) {
            if (d.updates != 1) return;
            second();
            d.EndModal(2);
        };
        w.DoModal(opened);
    };
    click();
    log.clear();
    host.Send(WM_KEYDOWN, 'O', 0);
    main->onKeyDown = nullptr;
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& e) { return e.find(" down ") != e.npos; }),
              0);
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& e) { return e.find("dblclick") != e.npos; }),
              0);
    balanced("a dialog that opened");

    // Another screen took the main window's place between the presses.
    click();
    ProbeWindowPtr next = MakeWindow(L"next", &log);
    next->SetSize(1024, 768);
    stack.SetMainWindow(next);
    stack.Update();
    log.clear();
    second();
    EXPECT_EQ(log, EventLog{});
    EXPECT_EQ(next->releases, 0);
    balanced("another screen");
    click();
    EXPECT_EQ(log, (EventLog{"next down 5,6 button0 m0 d", "next down 5,6 button0 m0 b"}));
}

// Nor does it count once the widget that took its first press is hidden, disabled or gone, or lies
// on a widget that is (a panel its close button hid): with either button, the second press and its
// release reach nothing of what lay under it. A widget that took the press over from the one that
// went (the window, here) keeps the double click, and so does a panel flagged hidden that its
// holder draws (as a table draws the holders of its cells): whether a child shows is its parent's
// to say.
TEST_F(WindowStack, ADoubleClickCountsOnlyWhileTheWidgetOfItsFirstPressShows) {
    ProbeWindowPtr main = Main();
    struct Holder : ProbeWidget {
        using ProbeWidget::ProbeWidget;
        bool drawsHidden = false;
        bool IsChildShown(const CWidget& child) const override {
            return drawsHidden || ProbeWidget::IsChildShown(child);
        }
    };
    // A button that may hand its press to the window, as a table does with a piece it replaces.
    struct Button : ProbeWidget {
        using ProbeWidget::ProbeWidget;
        CBaseWidget* heir = nullptr;
        bool OnMouseDown(const Vector<int>& p, MouseButtons k, int m, bool b) override {
            const bool taken = ProbeWidget::OnMouseDown(p, k, m, b);
            if (heir && !b) velm::gui::TakeOverPress(*heir);
            return taken;
        }
    };
    enum Change { Nothing, HidePanel, DisablePanel, DisableButton, RemoveButton, RemoveAndHandOver, DrawnHidden };
    const struct {
        const char* what;
        Change change;
        bool counts;
    } cases[] = {{"nothing changed", Nothing, true},         {"the panel hidden", HidePanel, false},
                 {"the panel disabled", DisablePanel, false}, {"the button disabled", DisableButton, false},
                 {"the button removed", RemoveButton, false}, {"the press handed over", RemoveAndHandOver, true},
                 {"the panel flagged hidden, drawn by its holder", DrawnHidden, true}};
    const struct {
        const char* what;
        UINT down, up, dblclk;
        WPARAM key;
    } buttons[] = {{"left", WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, MK_LBUTTON},
                   {"right", WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK, MK_RBUTTON}};
    for (const auto& b : buttons)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(b.what) + ", " + c.what);
            ProbePtr below = Probe(L"below", 0, 0, 300, 300), panel = Probe(L"panel", 50, 50, 100, 100);
            boost::intrusive_ptr<Holder> holder(new Holder(L"holder"));
            holder->SetSize(300, 300);
            boost::intrusive_ptr<Button> button(new Button(L"button"));
            button->SetOffset(10, 10);
            button->SetSize(20, 20);
            below->consume = button->consume = true;
            below->log = panel->log = button->log = &log;
            if (c.change == RemoveAndHandOver) button->heir = main.get();
            if (c.change == DrawnHidden) {
                holder->drawsHidden = true;
                panel->AddFlags(CBaseWidget::FlagHidden);
            }
            main->AddWidget(below);
            main->AddWidget(holder);
            holder->AddWidget(panel);
            panel->AddWidget(button);
            log.clear();
            host.Send(b.down, b.key, At(70, 70));
            host.Send(b.up, 0, At(70, 70));
            ASSERT_EQ(std::count(log.begin(), log.end(), std::string("button down 10,10 d")), 1) << "the button took it";
            switch (c.change) {
            case Nothing:
            case DrawnHidden: break;
            case HidePanel: panel->AddFlags(CBaseWidget::FlagHidden); break;
            case DisablePanel: panel->AddFlags(CBaseWidget::FlagDisabled); break;
            case DisableButton: button->AddFlags(CBaseWidget::FlagDisabled); break;
            case RemoveButton:
            case RemoveAndHandOver: panel->RemoveWidget(button.get()); break;
            }
            log.clear();
            const int releases = main->releases;
            host.Send(b.dblclk, b.key, At(70, 70));
            host.Send(b.up, 0, At(70, 70));
            EXPECT_EQ(!log.empty(), c.counts) << (log.empty() ? "" : log.front());
            EXPECT_EQ(main->releases, releases + (c.counts ? 2 : 0)) << "its release goes where it went";
            EXPECT_EQ(stack.GetCaptureCount(), 0);
            main->RemoveWidget(below.get());
            main->RemoveWidget(holder.get());
            stack.Update();
            log.clear();
        }
}

TEST_F(WindowStack, ReleaseWithoutPressKeepsTheCountAtZero) {
    Main();
    host.Send(WM_LBUTTONUP, 0, At(10, 10));
    EXPECT_EQ(stack.GetCaptureCount(), 0);
    host.Send(WM_LBUTTONDOWN, 0, At(10, 10));
    EXPECT_EQ(GetCapture(), host.GetHostWindow()) << "the next press still takes the capture";
    stack.ReleaseMouseCapture();
    EXPECT_EQ(stack.GetCaptureCount(), 0);
    EXPECT_EQ(GetCapture(), nullptr);
}

// ---- cursor ----------------------------------------------------------------------------------------

TEST_F(WindowStack, EveryMoveStartsFromTheArrowAndWidgetsAskForOtherKinds) {
    ProbeWindowPtr main = Main();
    struct HandArea : ProbeWidget {
        using ProbeWidget::ProbeWidget;
        bool OnMouseMove(const Vector<int>& p, int m, bool b) override {
            if (!b) CCursor::Instance()->SetCursor(CCursor::KindHand);
            return true;
        }
    };
    boost::intrusive_ptr<HandArea> hand(new HandArea(L"hand"));
    hand->SetSize(100, 100);
    main->AddWidget(hand);
    stack.SetViewport(velm::misc::Rect<float>(0, 10, 1024, 748), Vector<float>(1, 1));
    CCursor* cursor = CCursor::Instance();
    cursor->EnableCustomCursors(false);

    host.Send(WM_MOUSEMOVE, 0, At(50, 60));
    EXPECT_EQ(cursor->GetCursor(), CCursor::KindHand);
    EXPECT_EQ(cursor->GetPosition(), Vector<int>(50, 50));
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_HAND));
    host.Send(WM_MOUSEMOVE, 0, At(500, 500));
    EXPECT_EQ(cursor->GetCursor(), CCursor::KindArrow);
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_ARROW));
}

TEST_F(WindowStack, CursorKindsOutsideTheTableShowTheArrow) {
    CCursor cursor;
    EXPECT_EQ(cursor.GetCursor(), CCursor::KindNone);
    for (int kind : {-1, 4, 1000}) {
        cursor.SetCursor(kind);
        EXPECT_EQ(cursor.GetCursor(), CCursor::KindArrow) << kind;
        cursor.UpdateCursor();
        EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_ARROW)) << kind;
    }
    cursor.SetCursor(CCursor::KindNone);
    cursor.UpdateCursor();
    EXPECT_EQ(GetCursor(), nullptr);
}

TEST_F(WindowStack, CustomCursorsHideTheSystemCursorAndRebuildSafely) {
    CCursor cursor;
    EXPECT_EQ(cursor.GetCurrentImage(), nullptr) << "nothing to draw before the first move";
    cursor.EnableCustomCursors(true);
    cursor.SetPosition(Vector<int>(3, 4));
    cursor.SetCursor(CCursor::KindText);
    cursor.UpdateCursor();
    EXPECT_EQ(GetCursor(), nullptr);
    ASSERT_NE(cursor.GetCurrentImage(), nullptr);

    // Rebuilding the table must leave the current image pointing into the new one.
    cursor.EnableCustomCursors(true);
    ASSERT_NE(cursor.GetCurrentImage(), nullptr);
    EXPECT_EQ(cursor.GetCurrentImage()->GetTransformationMatrix(), velm::misc::MatrixTranslation(0, 0));

    cursor.SetCursor(CCursor::KindNone);
    cursor.UpdateCursor();
    EXPECT_EQ(cursor.GetCurrentImage(), nullptr);
    cursor.EnableCustomCursors(false);
    cursor.SetCursor(CCursor::KindArrow);
    cursor.UpdateCursor();
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_ARROW));
}
