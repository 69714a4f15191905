// The edit box: key sequences, the history, the clipboard under Wine, the
// caret's place and scrolling, measured with a fixed-pitch font.
#include <gtest/gtest.h>

#include <windows.h>

#include <sstream>
#include <string>
#include <vector>

#include "gui/edit_widget.h"
#include "misc/utils.h"
#include "gui_fixtures.h"
#include "text_fixtures.h"

using namespace guitest;
using velm::gui::CEditWidget;
using velm::gui::CEditWidgetPtrT;

namespace {

// Modifier bits in the form OnKeyDown takes them, shortened for the tables below.
const int kShift = CWidget::ShiftPressed, kControl = CWidget::ControlPressed;

class EditTest : public ::testing::Test {
protected:
    // Builds an edit with empty images and caption, the fixture's fixed-pitch font, zero insets
    // and the name "edit", which is what appears in "text_changed:edit". Its height is fixed at
    // 200. The maximum and multiline mode are set before `text` is typed character by character
    // through OnChar, so the start text goes through the same path, and the same history, as
    // typing. A maximum of 0 limits nothing in the cases below. The parent's actions are then
    // cleared, so tests see only their own events.
    CEditWidgetPtrT Make(const std::wstring& text = L"", float width = 400, bool multiline = false,
                         unsigned maximum = 0) {
        CEditWidgetPtrT edit(new CEditWidget(velm::graphics::CImage(), velm::graphics::CImage(), L"", &font.font,
                                             velm::gui::Insets<float>(), L"edit"));
        edit->SetSize(width, 200);
        edit->SetMultiline(multiline);
        edit->SetMaxChars(maximum);
        parent.AddWidget(edit);
        for (wchar_t c : text) edit->OnChar(c, 0, 0, false);
        parent.actions.clear();
        return edit;
    }

    // Runs steps separated by spaces: "t:abc" types, "k:NAME" presses a key with
    // ('_' types a space, '^' a line feed) with
    // optional "S+" (Shift) and "C+" (Control) prefixes. The last result is kept.
    bool Run(CEditWidget& edit, const std::string& steps) {
        std::istringstream in(steps);
        std::string step;
        bool result = false;
        while (in >> step) {
            // Each typed character's result overwrites the last, so a "t:" step returns what its
            // final character gave.
            if (step.compare(0, 2, "t:") == 0) {
                for (size_t i = 2; i < step.size(); ++i)
                    result = edit.OnChar(step[i] == '_' ? L' ' : step[i] == '^' ? L'\n' : (wchar_t)step[i], 0, 0, false);
                continue;
            }
            // Any step not starting with "t:" is a key step: its first two characters are dropped
            // whatever they are.
            std::string key = step.substr(2);
            int modifiers = 0;
            // Prefixes are peeled while the key is longer than two characters, so "C+A" yields
            // Control and "A". Any prefix letter other than 'S' counts as Control.
            while (key.size() > 2 && key[1] == '+') {
                modifiers |= key[0] == 'S' ? kShift : kControl;
                key = key.substr(2);
            }
            static const struct { const char* name; int code; } keys[] = {
                {"LEFT", VK_LEFT}, {"RIGHT", VK_RIGHT}, {"HOME", VK_HOME}, {"END", VK_END},   {"BACK", VK_BACK},
                {"DEL", VK_DELETE}, {"RET", VK_RETURN}, {"UP", VK_UP},     {"DOWN", VK_DOWN}};
            // A single character is sent as its own code. For letters this matches the Windows
            // virtual-key codes, which equal the uppercase ASCII letters.
            int code = key.size() == 1 ? key[0] : 0;
            for (const auto& k : keys)
                if (key == k.name) code = k.code;
            // An unknown name leaves code 0 and fails the test, but the key is still sent.
            EXPECT_NE(code, 0) << key;
            result = edit.OnKeyDown(code, modifiers, 0, false);
        }
        return result;
    }

    FixedFont font;
    ProbeWidget parent{L"parent"};
};

TEST_F(EditTest, KeySequencesGiveTextCaretAndSelection) {
    struct Case {
        const char* name;
        const wchar_t* start;
        bool multiline;
        unsigned maximum;
        const char* steps;
        const wchar_t* text;
        int caret, selStart, selEnd;
        bool result;
    } cases[] = {
        {"word back", L"abc def", false, 0, "k:C+BACK", L"abc", 3, 3, 3, true},
        {"word forward", L"abc def", false, 0, "k:HOME k:C+DEL", L" def", 0, 0, 0, true},
        {"word back without a break", L"abcdef", false, 0, "k:C+BACK", L"", 0, 0, 0, true},
        {"word back stops at punctuation", L"ab,cd", false, 0, "k:C+BACK", L"ab", 2, 2, 2, true},
        // Both ways stop at the same characters, punctuation beyond ASCII too.
        {"word back stops at a guillemet", L"ab\u00abcd", false, 0, "k:C+BACK", L"ab", 2, 2, 2, true},
        {"word forward stops at a guillemet", L"ab\u00abcd", false, 0, "k:HOME k:C+DEL", L"\u00abcd", 0, 0, 0, true},
        {"back at the start", L"ab", false, 0, "k:HOME k:BACK", L"ab", 0, 0, 0, true},
        {"delete at the end", L"ab", false, 0, "k:DEL", L"ab", 2, 2, 2, true},
        {"shift selects", L"abcdef", false, 0, "k:HOME k:S+RIGHT k:S+RIGHT", L"abcdef", 2, 0, 2, true},
        {"shift shrinks from the start", L"abcdef", false, 0, "k:S+LEFT k:S+LEFT k:S+LEFT k:S+RIGHT", L"abcdef", 4,
         4, 6, true},
        {"left collapses one step from the caret", L"abcdef", false, 0, "k:S+LEFT k:S+LEFT k:LEFT", L"abcdef", 3, 3,
         3, true},
        {"shift end from the middle", L"abcdef", false, 0, "k:HOME k:RIGHT k:S+END", L"abcdef", 6, 1, 6, true},
        {"typing replaces the selection", L"abcdef", false, 0, "k:S+LEFT k:S+LEFT t:X", L"abcdX", 5, 5, 5, true},
        {"back erases the selection", L"abcdef", false, 0, "k:HOME k:S+RIGHT k:S+RIGHT k:BACK", L"cdef", 0, 0, 0,
         true},
        {"home and end span a multi-line text", L"ab\ncd", true, 0, "k:HOME", L"ab\ncd", 0, 0, 0, true},
        {"end of a multi-line text", L"ab\ncd", true, 0, "k:HOME k:END", L"ab\ncd", 5, 5, 5, true},
        {"enter in a multi-line edit", L"ab", true, 0, "k:RET", L"ab\n", 3, 3, 3, true},
        {"enter in a single-line edit", L"ab", false, 0, "k:RET", L"ab", 2, 2, 2, true},
        {"line feed typed in a single-line edit", L"ab", false, 0, "t:^", L"ab\n", 3, 3, 3, true},
        {"full edit refuses", L"abc", false, 3, "t:d", L"abc", 3, 3, 3, false},
        {"full edit replaces a selection", L"abc", false, 3, "k:S+LEFT t:x", L"abx", 3, 3, 3, true},
        {"select all", L"abc", false, 0, "k:HOME k:C+A", L"abc", 3, 0, 3, true},
        {"select all on empty text", L"", false, 0, "k:C+A", L"", 0, 0, 0, true},
        {"a letter without control", L"abc", false, 0, "k:A", L"abc", 3, 3, 3, false},
        {"up is not handled", L"ab\ncd", true, 0, "k:UP", L"ab\ncd", 5, 5, 5, false},
        {"undo and redo", L"", false, 0, "t:ab k:C+Z k:C+Z k:C+Y", L"ab", 1, 1, 1, true},
    };
    // Each case gets a fresh edit. A collapsed selection is reported as start equal to end equal
    // to the caret.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CEditWidgetPtrT edit = Make(c.start, 400, c.multiline, c.maximum);
        const bool result = Run(*edit, c.steps);
        EXPECT_EQ(std::wstring(c.text), edit->GetText());
        EXPECT_EQ(c.caret, edit->GetCaret());
        EXPECT_EQ(c.selStart, edit->GetSelectionStart());
        EXPECT_EQ(c.selEnd, edit->GetSelectionEnd());
        EXPECT_EQ(c.result, result);
    }
}

TEST_F(EditTest, TabAndControlCharactersAreRefused) {
    CEditWidgetPtrT edit = Make(L"a");
    // Tab, carriage return, code 1 and code 127 are all refused, while a typed line feed is
    // accepted, as the table above shows.
    for (wchar_t c : {L'\t', L'\r', (wchar_t)1, (wchar_t)127}) EXPECT_FALSE(edit->OnChar(c, 0, 0, false)) << (int)c;
    EXPECT_EQ(L"a", edit->GetText());
    EXPECT_TRUE(edit->OnChar(L'\u00e9', 0, 0, false));  // a letter outside ASCII
}

TEST_F(EditTest, EnterInASingleLineEditGivesUpTheFocus) {
    CEditWidgetPtrT edit = Make(L"ab");
    edit->SetFocused(true);
    // Reset after focusing, so only the request raised by Enter is counted.
    parent.focusRequests = 0;
    Run(*edit, "k:RET");
    EXPECT_EQ(1, parent.focusRequests);
    // The single request Enter raises carries a null target.
    EXPECT_EQ(nullptr, parent.focusRequest);
}

TEST_F(EditTest, HistoryKeepsFortyUndoSteps) {
    // Built directly, with no parent and not through Make, so nothing was typed or committed.
    CEditWidgetPtrT edit(new CEditWidget(velm::graphics::CImage(), velm::graphics::CImage(), L"loaded", &font.font));
    // The constructor's text is not a state.
    edit->OnKeyDown('Z', kControl, 0, false);
    EXPECT_EQ(L"loaded", edit->GetText());
    edit->SetText(L"s0");
    // Undo after the first commit leaves "s0": the oldest state cannot be undone into the
    // constructor's text.
    edit->OnKeyDown('Z', kControl, 0, false);
    EXPECT_EQ(L"s0", edit->GetText());
    for (int i = 1; i < 50; ++i) edit->SetText(L"s" + std::to_wstring(i));
    // After s1 to s49 the history holds 41 states: the current one plus 40 that can be undone.
    EXPECT_EQ(41u, edit->GetHistorySize());
    int undos = 0;
    // Capped at 60 so a history that never stops changing cannot hang the test. The loop breaks at
    // the first undo that leaves the text as it was, so `undos` counts only undos that changed
    // something.
    for (; undos < 60; ++undos) {
        const std::wstring before = edit->GetText();
        edit->OnKeyDown('Z', kControl, 0, false);
        if (edit->GetText() == before) break;
    }
    EXPECT_EQ(40, undos);
    // Forty undos back from s49 end at s9; the older states were dropped.
    EXPECT_EQ(L"s9", edit->GetText());
    // Typing after an undo drops what could have been redone.
    edit->OnKeyDown(VK_END, 0, 0, false);
    edit->OnChar(L'x', 0, 0, false);
    // Redo after new typing changes nothing, so "s9x" stays.
    edit->OnKeyDown('Y', kControl, 0, false);
    EXPECT_EQ(L"s9x", edit->GetText());
}

TEST_F(EditTest, EveryCommitRaisesTextChangedButSameTextAddsNoState) {
    CEditWidgetPtrT edit = Make(L"ab");
    const size_t states = edit->GetHistorySize();
    // Setting the same text and then undoing each raise text_changed. The history size counts
    // states, not the place in them, so it stays the same.
    edit->SetText(L"ab");
    edit->OnKeyDown('Z', kControl, 0, false);
    EXPECT_EQ(states, edit->GetHistorySize());
    EXPECT_EQ((std::vector<std::wstring>{L"text_changed:edit", L"text_changed:edit"}), parent.actions);
}

TEST_F(EditTest, MaximumCutsCommitsNotTheLoadedText) {
    CEditWidgetPtrT edit = Make(L"abcdef");
    // Lowering the maximum leaves the current text longer than the limit until the next commit.
    edit->SetMaxChars(3);
    EXPECT_EQ(L"abcdef", edit->GetText());
    // Committing the same text cuts it to three characters and pulls the caret back to 3.
    edit->SetText(edit->GetText());
    EXPECT_EQ(L"abc", edit->GetText());
    EXPECT_EQ(3, edit->GetCaret());
}

TEST_F(EditTest, ReplacedTextPullsTheSelectionBackInside) {
    CEditWidgetPtrT edit = Make(L"abcdef");
    edit->SelectText(2, 6);
    // The old selection 2..6 lies past the new end, so both bounds come back to 2.
    edit->SetText(L"ab");
    EXPECT_EQ(2, edit->GetSelectionStart());
    EXPECT_EQ(2, edit->GetSelectionEnd());
    // Delete at the end still returns true with nothing to delete. Back then removes 'b', leaving
    // "a".
    EXPECT_TRUE(edit->OnKeyDown(VK_DELETE, 0, 0, false));
    EXPECT_TRUE(edit->OnKeyDown(VK_BACK, 0, 0, false));
    EXPECT_EQ(L"a", edit->GetText());
    // Undo brings back a longer text and leaves the bounds inside it.
    edit->SelectText(0, 1);
    edit->OnKeyDown('Z', kControl, 0, false);
    edit->OnKeyDown('Z', kControl, 0, false);
    // Only the end bound is checked against the restored text's length.
    EXPECT_LE(edit->GetSelectionEnd(), (int)edit->GetText().size());
}

TEST_F(EditTest, SelectTextClampsOrdersAndMovesTheCaretToTheEnd) {
    CEditWidgetPtrT edit = Make(L"abcdef");
    edit->OnKeyDown(VK_HOME, 0, 0, false);
    // The bounds are swapped and 9 is clamped to the length 6, giving 2..6 with the caret at 6.
    edit->SelectText(9, 2);
    EXPECT_EQ(2, edit->GetSelectionStart());
    EXPECT_EQ(6, edit->GetSelectionEnd());
    EXPECT_EQ(6, edit->GetCaret());
    // -4 is clamped to 0.
    edit->SelectText(-4, 2);  // the caret stands at neither end
    EXPECT_EQ(0, edit->GetSelectionStart());
    EXPECT_EQ(2, edit->GetCaret());
}

// ---- the clipboard (the real one of the Wine session) ----

TEST_F(EditTest, ClipboardRoundTrip) {
    CEditWidgetPtrT edit = Make(L"hello world");
    // Control+A selects all, C copies, End collapses the selection at 11, and V pastes there.
    Run(*edit, "k:C+A k:C+C k:END k:C+V");
    EXPECT_EQ(L"hello worldhello world", edit->GetText());
    // Pasting leaves the caret in front of the pasted text.
    EXPECT_EQ(11, edit->GetCaret());

    std::wstring clip;
    // Set by hand, so the test can tell whether Delete writes the clipboard.
    ASSERT_TRUE(velm::misc::SetClipboardText(L"kept"));
    // Two Shift+Left from 11 select 9..11, the "ld" of the first "world", which Delete removes.
    Run(*edit, "k:S+LEFT k:S+LEFT k:DEL");
    ASSERT_TRUE(velm::misc::GetClipboardText(clip));
    EXPECT_EQ(L"kept", clip);  // deleting a selection leaves the clipboard alone

    // With no selection, Control+X cuts the whole text to the clipboard and leaves the caret at 0.
    Run(*edit, "k:C+X");  // nothing selected: the whole text goes
    ASSERT_TRUE(velm::misc::GetClipboardText(clip));
    EXPECT_EQ(L"hello worhello world", clip);
    EXPECT_EQ(L"", edit->GetText());
    EXPECT_EQ(0, edit->GetCaret());
}

// Every case starts from "abcdef" with a maximum of 8 and "XYZ" on the clipboard. With the caret
// at 3 there is room for two characters, so only "XY" goes in and the caret stays at 3. Typing
// "gh" fills all 8, so the paste adds nothing and the caret stays at 8. Selecting "def" frees
// three places, so "XYZ" fits whole and the caret stays at the selection start, 3.
TEST_F(EditTest, PasteInsertsOnlyWhatFits) {
    ASSERT_TRUE(velm::misc::SetClipboardText(L"XYZ"));
    struct Case {
        const char* name;
        const char* steps;
        const wchar_t* text;
        int caret;
    } cases[] = {
        {"room for two", "k:HOME k:RIGHT k:RIGHT k:RIGHT k:C+V", L"abcXYdef", 3},
        {"a full edit takes nothing", "t:gh k:C+V", L"abcdefgh", 8},
        {"a selection makes room", "k:S+LEFT k:S+LEFT k:S+LEFT k:C+V", L"abcXYZ", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CEditWidgetPtrT edit = Make(L"abcdef", 400, false, 8);
        Run(*edit, c.steps);
        EXPECT_EQ(std::wstring(c.text), edit->GetText());
        EXPECT_EQ(c.caret, edit->GetCaret());
    }
}

// ---- caret place, scrolling and the mouse ----

TEST_F(EditTest, CaretFollowsTheTextAndScrollsAWideLine) {
    // A text area of 100 pixels: ten characters.
    CEditWidgetPtrT edit = Make(L"", 100);
    // The caret image's horizontal offset is its drawn place; with no text it sits at 0.
    const float caretX = [&] { return edit->GetCaretImage()->GetOffset().X; }();
    EXPECT_EQ(0.0f, caretX);
    Run(*edit, "t:abcd");
    EXPECT_EQ(40.0f, edit->GetCaretImage()->GetOffset().X);
    Run(*edit, "t:efghijkl");  // 12 characters: two past the right edge
    // Twelve characters are 120 pixels, so the text scrolls by 20 to keep the caret on the right
    // edge at 100.
    EXPECT_EQ(20u, edit->GetHorizontalOffset());
    EXPECT_EQ(100.0f, edit->GetCaretImage()->GetOffset().X);
    Run(*edit, "k:HOME");
    // Home scrolls back to the start.
    EXPECT_EQ(0u, edit->GetHorizontalOffset());
    EXPECT_EQ(0.0f, edit->GetCaretImage()->GetOffset().X);
}

TEST_F(EditTest, PressPlacesTheCaretAndShiftDragSelects) {
    CEditWidgetPtrT edit = Make(L"abcdef");
    // A press requests focus for the edit itself. At ten pixels a character, x=23 falls in 'c'
    // (20..30) left of its middle, so the caret goes to 2.
    EXPECT_TRUE(edit->OnMouseDown(Vector<int>(23, 100), CWidget::LeftButton, 0, false));
    EXPECT_EQ((CWidget*)edit.get(), parent.focusRequest);
    EXPECT_EQ(2, edit->GetCaret());  // left half of 'c'
    edit->OnMouseDown(Vector<int>(27, 100), CWidget::LeftButton, 0, false);
    EXPECT_EQ(3, edit->GetCaret());  // right half of 'c'
    // The move after the press drags the selection. x=51 is left of the middle of 'f' (50..60), so
    // the end lands at 5, and the anchor stays at 3.
    edit->OnMouseMove(Vector<int>(51, 100), 0, true);
    EXPECT_EQ(3, edit->GetSelectionStart());
    EXPECT_EQ(5, edit->GetSelectionEnd());
    edit->OnMouseUp(Vector<int>(51, 100), CWidget::LeftButton, 0, true);
    edit->OnMouseMove(Vector<int>(0, 100), 0, true);  // no longer selecting
    EXPECT_EQ(5, edit->GetSelectionEnd());
    // A Shift press past the text extends from the anchor 3 to the end, 6.
    edit->OnMouseDown(Vector<int>(300, 100), CWidget::LeftButton, kShift, false);
    EXPECT_EQ(3, edit->GetSelectionStart());
    EXPECT_EQ(6, edit->GetSelectionEnd());
}

TEST_F(EditTest, PressRightOfALineEndStopsBeforeItsLineFeed) {
    CEditWidgetPtrT edit = Make(L"ab\ncdef", 400, true);
    // A press at the lower y of 25 hits the second line. Right of "ab" the caret stops at 2,
    // before the line feed, and right of "cdef" it stops at the text end, 7.
    edit->OnMouseDown(Vector<int>(300, 5), CWidget::LeftButton, 0, false);
    EXPECT_EQ(2, edit->GetCaret());
    edit->OnMouseDown(Vector<int>(300, 25), CWidget::LeftButton, 0, false);
    EXPECT_EQ(7, edit->GetCaret());
}

TEST_F(EditTest, FocusShowsTheCaretAndLosingItCollapsesTheSelection) {
    CEditWidgetPtrT edit = Make(L"abcdef");
    // The caret image stays hidden until the edit is focused.
    EXPECT_TRUE(edit->GetCaretImage()->IsHidden());
    edit->SetFocused(true);
    EXPECT_FALSE(edit->GetCaretImage()->IsHidden());
    Run(*edit, "k:S+LEFT k:S+LEFT");
    edit->SetFocused(false);
    EXPECT_TRUE(edit->GetCaretImage()->IsHidden());
    // Losing focus collapses the selection 4..6 to its start, 4.
    EXPECT_EQ(4, edit->GetSelectionStart());
    EXPECT_EQ(4, edit->GetSelectionEnd());
    EXPECT_EQ((std::vector<std::wstring>{L"got_focus:edit", L"lost_focus:edit"}), parent.actions);
}

TEST(EditWithoutFont, EditsButNeverMeasures) {
    ProbeWidget parent(L"parent");
    // Default-constructed, so it has no font.
    CEditWidgetPtrT edit(new CEditWidget());
    parent.AddWidget(edit);
    edit->OnChar(L'a', 0, 0, false);
    edit->OnChar(L'b', 0, 0, false);
    EXPECT_EQ(L"ab", edit->GetText());
    // A press cannot hit a character: the caret stays.
    EXPECT_TRUE(edit->OnMouseDown(Vector<int>(1, 1), CWidget::LeftButton, 0, false));
    EXPECT_EQ(2, edit->GetCaret());
    // Without a font nothing is measured, so the caret image stays at x=0 after two characters.
    EXPECT_EQ(0.0f, edit->GetCaretImage()->GetOffset().X);
}

} // namespace
