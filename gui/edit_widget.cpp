/*
 * A text box, single- or multi-line, with caret, selection, clipboard, undo history and optional
 * scroll bars. Key, mouse and clipboard handlers edit m_text and the selection range
 * m_selStart..m_selEnd directly, then commit through SetText, which trims to the length limit,
 * records history, clamps the selection, re-places the caret and updates the bars while raising
 * "text_changed". Caret placement and click hit tests go through the shared text layout with the
 * rectangle from GetTextRect, which shifts by the scroll values or, with no horizontal bar, by
 * m_horizontalOffset. Load rebuilds background, caret and bars from a template and sizes the box
 * to fit its text.
 */
#include "gui/edit_widget.h"

#include <windows.h>

#include <algorithm>

#include "core/settings.h"
#include "graphics/renderer.h"
#include "graphics/text_render.h"
#include "gui/cursor.h"
#include "gui/text_layout.h"
#include "gui/widget_values.h"
#include "misc/utils.h"
#include "misc/value_scan.h"

namespace velm { namespace gui {

namespace {

typedef graphics::CTextRender TR;
const int kBoxFlags = graphics::CImage::FlagBoxImage | graphics::CImage::FlagIntDest;

// Returns the system's CT_CTYPE1 class bits for one character, or 0 when the call fails, so that
// character then counts as no letter, digit or punctuation.
WORD CharType(wchar_t c) {
    WORD type = 0;
    if (!GetStringTypeW(CT_CTYPE1, &c, 1, &type)) return 0;
    return type;
}

int Clamp(int v, int low, int high) { return std::max(low, std::min(high, v)); }

misc::Poly<4> RectPoly(float x, float y, float w, float h) {
    return misc::Poly4FromPoints(misc::Vector<float>(x, y), misc::Vector<float>(x + w, y),
                                 misc::Vector<float>(x + w, y + h), misc::Vector<float>(x, y + h));
}

} // namespace

// Space and line feed pass outright; anything else must be a letter, digit or punctuation, so tabs
// and control characters are refused.
bool IsEditableChar(wchar_t c) {
    if (c == L' ' || c == L'\n') return true;
    return (CharType(c) & (C1_ALPHA | C1_DIGIT | C1_PUNCT)) != 0;
}

// Control+Backspace and Control+Delete both stop at the characters the system
// classes as punctuation, so a word is the same word whichever way it is
// deleted. The program's global locale stays "C", which knows only ASCII
// punctuation: with it, Control+Delete would run through "«", "—" or "¿".
bool IsWordBreakChar(wchar_t c) { return c == L' ' || (CharType(c) & C1_PUNCT) != 0; }

// Mouse-move and mouse-up broadcasts let a drag selection follow the pointer outside the box and
// let a release anywhere end it.
CEditWidget::CEditWidget(const graphics::CImage& backImage, const graphics::CImage& caretImage,
                         const std::wstring& text, const graphics::CFont* font, const Insets<float>& textInsets,
                         const std::wstring& id, int layer, int broadcastMask)
    : CWidget(id, layer, broadcastMask | BroadcastOnMouseMove | BroadcastOnMouseUp),
      m_font(font),
      m_text(text),
      m_justification(TR::FlagLeft),
      m_verticalFlag(TR::FlagCenterV),
      m_textInsets(textInsets) {
    m_colors[EditColorText] = graphics::Color(255, 255, 255, 255);
    m_colors[EditColorSelectedText] = graphics::Color(64, 64, 64, 255);
    m_colors[EditColorSelection] = graphics::Color(192, 192, 192, 255);
    m_background = new CImageWidget(backImage, L"", 0, 0);
    m_caretImage = new CImageWidget(caretImage, L"", 0, 0);

    // Starts from the background image and grows to fit the text's width and the font's height
    // plus the insets.
    float width = m_background->GetSize().X, height = m_background->GetSize().Y;
    if (m_font) {
        width = std::max(width, (float)m_font->GetStringWidth(m_text) + m_textInsets.Left + m_textInsets.Right);
        height = std::max(height, (float)m_font->PixHeight + m_textInsets.Top + m_textInsets.Bottom);
    }
    m_background->GetImage().SetFlags(kBoxFlags);
    m_background->SetSize(0, 0);
    m_background->SetAnchors(AnchorLeft | AnchorRight | AnchorTop | AnchorBottom);
    AddWidget(m_background);
    CBaseWidget::SetSize(width, height);
    AddWidget(m_caretImage);
    // The caret is placed at the start but hidden until the box gets focus.
    SetCaret(0);
    m_caretImage->AddFlags(FlagHidden);
}

CEditWidget::~CEditWidget() {}

void CEditWidget::Raise(const wchar_t* action) {
    if (m_parent) m_parent->OnChildAction(action, this);
}

void CEditWidget::OnTextChanged() { Raise(L"text_changed"); }

void CEditWidget::SetMultiline(bool multiline) {
    m_multiline = multiline;
    m_verticalFlag = multiline ? TR::FlagTop : TR::FlagCenterV;
}

void CEditWidget::SetTextJustification(JustificationH justification) {
    switch ((int)justification) {
    case JustifyLeft: m_justification = TR::FlagLeft; break;
    case JustifyCenterH: m_justification = TR::FlagCenterH; break;
    case JustifyRight: m_justification = TR::FlagRight; break;
    default: break;
    }
}

void CEditWidget::SetEditColors(EditColors index, const graphics::Color& color) {
    // Indexes outside 0..2 are ignored.
    if ((int)index >= 0 && (int)index < 3) m_colors[index] = color;
}

// Example: left inset 4, right inset 4, width 200, horizontal scroll value 30, no offset: x is 4 -
// 30 = -26 and the width 192 less BarWidth().
misc::Rect<int> CEditWidget::GetTextRect() const {
    const float hValue = m_hBar ? m_hBar->GetValue() : 0.0f, vValue = m_vBar ? m_vBar->GetValue() : 0.0f;
    return misc::Rect<int>((int)(m_textInsets.Left - hValue - (float)m_horizontalOffset),
                           (int)(m_textInsets.Top - vValue),
                           (int)(m_size.X - m_textInsets.Left - m_textInsets.Right - BarWidth()),
                           (int)(m_size.Y - m_textInsets.Top - m_textInsets.Bottom - BarHeight()));
}

// ---- the commit step and the history ----

void CEditWidget::SetText(const std::wstring& text) {
    // Handlers pass m_text itself, so a self-copy is skipped. A limit of 0 means no limit.
    if (&text != &m_text) m_text = text;
    if (m_maxChars && m_text.size() > m_maxChars) m_text.resize(m_maxChars);
    PushHistory(m_text);
    // A shorter text must not leave the selection naming characters it lacks.
    const int length = (int)m_text.size();
    m_selStart = Clamp(m_selStart, 0, length);
    m_selEnd = Clamp(m_selEnd, 0, length);
    // SetCaret clamps the caret into the new length before placing it.
    SetCaret(m_caret);
    UpdateTextScrollBars();
}

// m_historyPos is one past the entry for the current text. A text equal to that entry adds
// nothing; otherwise the entries after it (the redo part) are cut off before the new one is
// appended.
void CEditWidget::PushHistory(const std::wstring& text) {
    if (!m_history.empty() && m_historyPos > 0 && m_history[m_historyPos - 1] == text) return;
    m_history.erase(m_history.begin() + std::min<size_t>(m_historyPos, m_history.size()), m_history.end());
    // The check comes before the append, so the history can hold kHistoryLimit + 1 entries.
    if (m_history.size() > kHistoryLimit) m_history.pop_front();
    m_history.push_back(text);
    m_historyPos = (unsigned)m_history.size();
}

// Example: history [a, b, c] at position 3; Undo moves to 2 and applies b. SetText's PushHistory
// then finds b before the position and adds nothing, so c stays for Redo.
void CEditWidget::Undo() {
    if (m_history.empty() || m_historyPos <= 1) return;
    --m_historyPos;
    const std::wstring state = m_history[m_historyPos - 1];
    SetText(state);
}

void CEditWidget::Redo() {
    // Redo moves one forward and applies that entry; as with Undo, PushHistory sees it as the
    // current entry and leaves the history unchanged.
    if (m_history.empty() || m_historyPos >= m_history.size()) return;
    ++m_historyPos;
    const std::wstring state = m_history[m_historyPos - 1];
    SetText(state);
}

void CEditWidget::UpdateTextScrollBars() {
    // Raised before anything else, so every commit, including Undo, Redo and unchanged text,
    // raises "text_changed".
    OnTextChanged();
    if ((!m_hBar && !m_vBar) || !m_font) return;
    const misc::Rect<int> area = GetTextRect();
    misc::Vector<int> size;
    // The whole text is measured in the text rectangle; its size becomes each bar's maximum and
    // the visible area its page, then the old value is applied again.
    GetTextLayout().CalculateTextSize(m_font, m_text.c_str(), &area, GetTextFlags(), 0, size);
    if (m_hBar) {
        const float value = m_hBar->GetValue();
        m_hBar->SetMaxValue((float)size.X);
        m_hBar->SetPageSize((float)area.Width);
        m_hBar->SetValue(value);
    }
    if (m_vBar) {
        const float value = m_vBar->GetValue();
        m_vBar->SetMaxValue((float)size.Y);
        m_vBar->SetPageSize((float)area.Height);
        m_vBar->SetValue(value);
    }
}

// ---- caret and selection ----

void CEditWidget::SelectText(int from, int to) {
    // Both ends are clamped into the text and put in order. The caret moves to the end only when
    // it is at neither end, so a caret that already bounds the selection stays where it is.
    const int length = (int)m_text.size();
    from = Clamp(from, 0, length);
    to = Clamp(to, 0, length);
    if (from > to) std::swap(from, to);
    m_selStart = from;
    m_selEnd = to;
    if (m_caret != m_selStart && m_caret != m_selEnd) SetCaret(m_selEnd);
}

// Clamps the index into 0..length. Without a font the caret sits at 0,0 and no scrolling happens.
void CEditWidget::SetCaret(int index) {
    const int before = m_caret;
    m_caret = Clamp(index, 0, (int)m_text.size());
    if (!m_font) {
        m_caretImage->SetOffset(0, 0);
        m_horizontalOffset = 0;
        return;
    }
    TR& layout = GetTextLayout();
    misc::Rect<int> r;
    misc::Vector<int> point;
    // Empty text is measured on one space to find where the first line starts.
    if (m_text.empty()) {
        m_horizontalOffset = 0;
        const misc::Rect<int> area = GetTextRect();
        layout.CalculateCharPos(m_font, L" ", &area, GetTextFlags(), 0, 0, r);
        point = misc::Vector<int>(r.X, r.Y + r.Height / 2);
    } else {
        // Scrolling only when the index changed keeps a re-placement after the user scrolls from
        // pulling the view back.
        if (m_caret != before) ScrollToChar(m_caret);
        const misc::Rect<int> area = GetTextRect();
        // At 0 the caret goes at the left edge of the first character; after any other character
        // except a line feed, at that character's right edge.
        if (m_caret == 0) {
            layout.CalculateCharPos(m_font, m_text.c_str(), &area, GetTextFlags(), 0, 0, r);
            point = misc::Vector<int>(r.X, r.Y + r.Height / 2);
        } else if (m_text[m_caret - 1] != L'\n') {
            layout.CalculateCharPos(m_font, m_text.c_str(), &area, GetTextFlags(), 0, m_caret - 1, r);
            point = misc::Vector<int>(r.X + r.Width, r.Y + r.Height / 2);
        } else {
            // The start of the next line: measured on a line feed when the caret ends the text.
            const std::wstring measured = m_caret == (int)m_text.size() ? m_text + L'\n' : m_text;
            layout.CalculateCharPos(m_font, measured.c_str(), &area, GetTextFlags(), 0, m_caret, r);
            point = misc::Vector<int>(r.X, r.Y + r.Height / 2);
        }
    }
    const misc::Vector<float>& caretSize = m_caretImage->GetSize();
    // The caret image is centred on the point. Example: point 50,10 and a 2 by 16 caret give
    // offset 49,2.
    m_caretImage->SetOffset((float)point.X - caretSize.X * 0.5f, (float)point.Y - caretSize.Y * 0.5f);
}

void CEditWidget::ScrollToChar(int index) {
    const int length = (int)m_text.size();
    // A caret at the end scrolls to the last character; empty text gives index -1 and nothing
    // scrolls.
    if (index > length || !m_font) return;
    if (index == length) --index;
    if (index < 0) return;
    misc::Rect<int> r;
    const misc::Rect<int> t = GetTextRect();
    if (!GetTextLayout().CalculateCharPos(m_font, m_text.c_str(), &t, GetTextFlags(), 0, index, r)) return;
    // A character left of the left inset scrolls fully back to the start, not just to that
    // character.
    if ((float)r.X < m_textInsets.Left) {
        if (m_hBar)
            m_hBar->SetValue(0);
        else
            m_horizontalOffset = 0;
    } else if (r.X + r.Width - t.X > t.Width) {
        // Example: t.X 4, t.Width 176, a character at x 190 that is 8 wide: 190 + 8 - 4 - 176 =
        // 18.
        const int value = r.X + r.Width - t.X - t.Width;
        if (m_hBar)
            m_hBar->SetValue((float)value);
        else
            m_horizontalOffset = (unsigned)value;
    }
    // Vertical scrolling happens only with a vertical bar; without one the text is never shifted
    // up or down.
    if (!m_vBar) return;
    if ((float)r.Y < m_textInsets.Top)
        m_vBar->SetValue(0);
    else if (r.Y + r.Height - t.Y > t.Height)
        m_vBar->SetValue((float)(r.Y + r.Height - t.Y - t.Height));
}

int CEditWidget::HitTestText(int x, int y) const {
    // Without a font there is nothing to hit: the caret stays.
    if (!m_font) return m_caret;
    const misc::Rect<int> area = GetTextRect();
    const misc::Rect<int> origin(0, 0, area.Width, area.Height);
    // The point is moved into text space: insets taken off, scroll values and the horizontal
    // offset added, matching the origin rectangle at 0,0.
    const misc::Vector<int> point(x - (int)m_textInsets.Left + ScrollValue(m_hBar) + (int)m_horizontalOffset,
                                  y - (int)m_textInsets.Top + ScrollValue(m_vBar));
    int index = -1;
    bool left = false, upper = false;
    GetTextLayout().HitTest(m_font, m_text.c_str(), &origin, GetTextFlags(), 0, point, false, index, left, upper);
    // No hit maps to the text's start.
    if (index < 0) return 0;
    if (left) return index;
    // On the right half of a line feed in multi-line mode the index stays before it, so a click
    // past a line's end lands at that line's end and not on the next line.
    if (m_multiline && index < (int)m_text.size() && m_text[index] == L'\n') return index;
    return index + 1;
}

// Without extend the selection collapses at the caret. Otherwise the end the caret was at follows
// it. Example: selection 3..7 with the caret at 7, Shift+Right moves the caret to 8, atStart is
// false, and the selection becomes 3..8.
void CEditWidget::ExtendSelection(bool atStart, bool extend) {
    if (!extend)
        SelectText(m_caret, m_caret);
    else if (atStart)
        SelectText(m_caret, m_selEnd);
    else
        SelectText(m_selStart, m_caret);
}

// Moves the caret to the range's start and removes the range, but commits nothing: callers reset
// the selection and call SetText afterwards.
void CEditWidget::EraseSelection() {
    if (m_caret == m_selEnd) SetCaret(m_selStart);
    const int length = (int)m_text.size();
    const int from = Clamp(m_selStart, 0, length), to = Clamp(m_selEnd, 0, length);
    m_text.erase((size_t)from, (size_t)(to - from));
}

// ---- keyboard ----

bool CEditWidget::OnChar(wchar_t character, int, int, bool) {
    // Non-editable characters return false so others may handle them.
    if (!IsEditableChar(character)) return false;
    if (HasSelection()) EraseSelection();
    if (m_maxChars && m_text.size() >= m_maxChars) {
        // The erased range is gone: keep the selection inside what is left.
        SelectText(m_caret, m_caret);
        return false;
    }
    m_text.insert((size_t)m_caret, 1, character);
    // The caret advances to just past the new character before the commit.
    SelectText(m_caret + 1, m_caret + 1);
    SetText(m_text);
    SetCaret(m_caret);
    return true;
}

// With a selection, the selection alone is deleted, word or not.
void CEditWidget::DeleteBackward(bool word) {
    if (HasSelection()) {
        EraseSelection();
        SelectText(m_caret, m_caret);
        SetText(m_text);
        return;
    }
    if (m_caret == 0 || m_text.empty()) return;
    if (word) {
        // Example: "foo bar" with the caret at 7 scans 'r', 'a', 'b', finds the space at 3 and
        // erases 3..7, leaving "foo". With no break before the caret, everything up to it goes.
        int start = 0;
        for (int i = m_caret - 1; i >= 1; --i)
            if (IsWordBreakChar(m_text[i])) {
                start = i;
                break;
            }
        m_text.erase((size_t)start, (size_t)(m_caret - start));
        SetCaret(start);
    } else {
        m_text.erase((size_t)(m_caret - 1), 1);
        SetCaret(m_caret - 1);
    }
    SetText(m_text);
}

void CEditWidget::DeleteForward(bool word) {
    if (HasSelection()) {
        // Unlike a cut, deleting leaves the clipboard alone.
        EraseSelection();
        SelectText(m_caret, m_caret);
        SetText(m_text);
        return;
    }
    const int length = (int)m_text.size();
    if (m_caret >= length) return;
    if (word) {
        // Example: "foo bar" with the caret at 0 finds the space at 3 and erases 0..3, leaving "
        // bar"; the caret stays put.
        int end = length;
        for (int j = m_caret + 1; j < length; ++j)
            if (IsWordBreakChar(m_text[j])) {
                end = j;
                break;
            }
        m_text.erase((size_t)m_caret, (size_t)(end - m_caret));
    } else {
        m_text.erase((size_t)m_caret, 1);
    }
    SetText(m_text);
}

void CEditWidget::Paste() {
    std::wstring pasted;
    // An empty or unreadable clipboard changes nothing.
    if (!misc::GetClipboardText(pasted)) return;
    if (HasSelection())
        EraseSelection();
    else if (m_maxChars && m_text.size() >= m_maxChars)
        return;
    // Only what fits goes in, so nothing behind the caret is pushed out.
    if (m_maxChars) pasted.resize(std::min<size_t>(pasted.size(), m_maxChars > m_text.size() ? m_maxChars - m_text.size() : 0));
    m_text.insert((size_t)m_caret, pasted);
    SelectText(m_caret, m_caret);
    SetText(m_text);
}

void CEditWidget::Cut() {
    if (HasSelection()) {
        // The caret moves to the start so the caret stays valid once the range is gone.
        if (m_caret == m_selEnd) SetCaret(m_selStart);
        misc::SetClipboardText(m_text.substr((size_t)m_selStart, (size_t)(m_selEnd - m_selStart)));
        EraseSelection();
        SelectText(m_caret, m_caret);
    } else {
        // Without a selection the whole text is cut.
        misc::SetClipboardText(m_text);
        m_text.clear();
        m_caret = m_selStart = m_selEnd = 0;
    }
    SetText(m_text);
}

bool CEditWidget::OnKeyDown(int key, int modifiers, int keyData, bool) {
    const bool shift = (modifiers & ShiftPressed) != 0, control = (modifiers & ControlPressed) != 0;
    const int length = (int)m_text.size();
    switch (key) {
    case VK_LEFT:
    case VK_RIGHT: {
        // With no selection the range is anchored at the caret, so Shift starts extending from
        // there. atStart is read before the caret moves.
        const bool atStart = m_caret == m_selStart;
        if (!HasSelection()) m_selStart = m_selEnd = m_caret;
        SetCaret(key == VK_LEFT ? m_caret - 1 : m_caret + 1);
        ExtendSelection(atStart, shift);
        return true;
    }
    case VK_HOME:
    case VK_END: {
        const bool atStart = m_caret == m_selStart;
        SetCaret(key == VK_HOME ? 0 : length);
        ExtendSelection(atStart, shift);
        return true;
    }
    // Control turns either delete into a word delete.
    case VK_BACK: DeleteBackward(control); return true;
    case VK_DELETE: DeleteForward(control); return true;
    case VK_RETURN:
        // In multi-line mode Enter types a line feed; otherwise it takes focus away through the
        // parent.
        if (m_multiline)
            OnChar(L'\n', modifiers, keyData, false);
        else if (m_parent)
            m_parent->SetChildFocused(nullptr);
        return true;
    default: break;
    }
    // Shortcuts below need Control; other keys without it return false.
    if (!control) return false;
    switch (key) {
    case 'A':
        if (length > 0) {
            SelectText(0, length);
            SetCaret(length);
        }
        return true;
    case 'C':
        // Copies the selection, or the whole text when nothing is selected.
        misc::SetClipboardText(HasSelection() ? m_text.substr((size_t)m_selStart, (size_t)(m_selEnd - m_selStart))
                                              : m_text);
        return true;
    case 'V': Paste(); return true;
    case 'X': Cut(); return true;
    case 'Z': Undo(); return true;
    case 'Y': Redo(); return true;
    default: return false;
    }
}

// ---- mouse and focus ----

bool CEditWidget::OnMouseDown(const misc::Vector<int>& position, MouseButtons button, int modifiers, bool broadcast) {
    // Children such as the scroll bars get the press first; if one takes it, the text is left
    // alone.
    if (CWidget::OnMouseDown(position, button, modifiers, broadcast)) return true;
    if (!m_focused && m_parent) m_parent->SetChildFocused(this);
    m_mouseSelecting = true;
    if (!HasSelection()) m_selStart = m_selEnd = m_caret;
    const bool atStart = m_caret == m_selStart;
    // The caret goes to the clicked character; Shift extends the existing selection instead of
    // starting a new one.
    SetCaret(HitTestText(position.X, position.Y));
    ExtendSelection(atStart, (modifiers & ShiftPressed) != 0);
    return true;
}

bool CEditWidget::OnMouseMove(const misc::Vector<int>& position, int modifiers, bool broadcast) {
    if (CWidget::OnMouseMove(position, modifiers, broadcast)) return true;
    // Only a move over the box itself asks for the text cursor, CCursor::KindText.
    if (!broadcast) CCursor::Instance()->SetCursor(2);
    // A drag keeps extending even in the broadcast pass, while the pointer is outside the box.
    if (m_mouseSelecting) {
        const bool atStart = m_caret == m_selStart;
        SetCaret(HitTestText(position.X, position.Y));
        ExtendSelection(atStart, true);
    }
    return false;
}

bool CEditWidget::OnMouseUp(const misc::Vector<int>& position, MouseButtons button, int modifiers, bool broadcast) {
    if (CWidget::OnMouseUp(position, button, modifiers, broadcast)) return true;
    // Any release, inside or out, ends the drag.
    m_mouseSelecting = false;
    return false;
}

void CEditWidget::SetFocused(bool focused) {
    CWidget::SetFocused(focused);
    // The caret is shown only while the box has focus.
    if (focused)
        m_caretImage->RemFlags(FlagHidden);
    else
        m_caretImage->AddFlags(FlagHidden);
    // Losing focus ends any drag and collapses the selection at the caret.
    if (!focused) {
        m_mouseSelecting = false;
        SelectText(m_caret, m_caret);
    }
    Raise(focused ? L"got_focus" : L"lost_focus");
}

void CEditWidget::OnChildAction(const std::wstring& action, CWidget* sender) {
    CWidget::OnChildAction(action, sender);
    // A scroll bar moving shifts the text, so the caret is placed again.
    if (action == L"value_changed" && sender && (sender == m_hBar.get() || sender == m_vBar.get())) SetCaret(m_caret);
}

// ---- drawing and loading ----

void CEditWidget::DoDraw(graphics::CRenderer& renderer) {
    // Without a font nothing is drawn, not even the children.
    if (!m_font) return;
    renderer.SetClipPoly(RectPoly(0, 0, m_size.X, m_size.Y));
    CWidget::DoDraw(renderer);
    // Children draw clipped to the whole box; the text is clipped to the area inside the insets
    // and clear of the bars.
    renderer.SetClipPoly(RectPoly(m_textInsets.Left, m_textInsets.Top,
                                  m_size.X - m_textInsets.Left - m_textInsets.Right - BarWidth(),
                                  m_size.Y - m_textInsets.Top - m_textInsets.Bottom - BarHeight()));
    const misc::Rect<int> area = GetTextRect();
    const graphics::Color none(0, 0, 0, 0);
    // The selection shows only with focus. The range passed is inclusive, so a selection 2..5
    // highlights characters 2, 3 and 4.
    if (m_focused && HasSelection())
        renderer.RenderText(m_font, m_text.c_str(), &area, GetTextFlags(), 0, m_colors[EditColorText], none,
                            m_colors[EditColorSelectedText], m_colors[EditColorSelection], m_selStart, m_selEnd - 1);
    else
        renderer.RenderText(m_font, m_text.c_str(), &area, GetTextFlags(), 0, m_colors[EditColorText], none, none,
                            none, -1, -1);
}

// Each bar is made new, loaded from its own template group, started at value 0 and anchored to its
// edge.
void CEditWidget::MakeBar(CScrollWidgetPtrT& bar, const core::CSettingsGroup& element,
                          const core::CSettingsGroup& templates, int anchors) {
    bar = new CScrollWidget();
    bar->Load(element, templates);
    bar->SetValue(0);
    bar->SetButtonValue(20.0f);
    bar->SetAnchors(anchors);
}

void CEditWidget::Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) {
    // Unlike the other widgets, the base Load runs first, so the size it sets is the starting
    // point for the sizing below.
    CWidget::Load(element, templates);
    const core::CSettingsGroup& look = GetWidgetTemplate(element, templates, L"edit_template");

    // No "font" in the template leaves the box with no font.
    m_font = look.IsValue(L"font") ? FindFont(look.GetValue(L"font")) : nullptr;
    // The text is set directly, so loading neither records history nor raises "text_changed".
    m_text = element.GetValue(L"text");
    if (element.IsValue(L"max_chars")) {
        int maximum = 0;
        ReadIntValue(element, L"max_chars", maximum);
        // "max_chars" is read only when present; otherwise the earlier limit stays.
        m_maxChars = (unsigned)maximum;
    }
    ReadBoolValue(element, L"multiline", m_multiline);
    SetMultiline(m_multiline);
    if (look.IsValue(L"justification")) {
        const std::wstring& j = look.GetValue(L"justification");
        if (j == L"left")
            m_justification = TR::FlagLeft;
        else if (j == L"right")
            m_justification = TR::FlagRight;
        else if (j == L"center")
            m_justification = TR::FlagCenterH;
    }
    // Colours are parsed from the template unconditionally, replacing the constructor's defaults.
    m_colors[EditColorText] = core::ParseColor(look.GetValue(L"color_text"));
    m_colors[EditColorSelectedText] = core::ParseColor(look.GetValue(L"color_selected_text"));
    m_colors[EditColorSelection] = core::ParseColor(look.GetValue(L"color_selection"));
    const core::CSettingsGroup& insets = look.GetNamedChild(L"insets");
    ReadFloatValue(insets, L"left", m_textInsets.Left);
    ReadFloatValue(insets, L"top", m_textInsets.Top);
    ReadFloatValue(insets, L"right", m_textInsets.Right);
    ReadFloatValue(insets, L"bottom", m_textInsets.Bottom);

    RemoveWidget(m_caretImage);
    RemoveWidget(m_background);
    m_caretImage = new CImageWidget(look.GetValue(L"cursor_image"), L"", 0, 0);
    m_background = new CImageWidget(look.GetValue(L"back_image"), L"", 0, 0);

    // Grows the current size to fit the background image and the text plus insets.
    float width = std::max(m_size.X, m_background->GetSize().X);
    float height = std::max(m_size.Y, m_background->GetSize().Y);
    if (m_font) {
        width = std::max(width, (float)m_font->GetStringWidth(m_text) + m_textInsets.Left + m_textInsets.Right);
        height = std::max(height, (float)m_font->PixHeight + m_textInsets.Top + m_textInsets.Bottom);
    }
    SetSize(width, height);

    m_background->GetImage().SetFlags(kBoxFlags);
    m_background->SetSize(m_size.X, m_size.Y);
    m_background->SetAnchors(AnchorLeft | AnchorRight | AnchorTop | AnchorBottom);
    AddWidget(m_background);
    AddWidget(m_caretImage);

    // Both bars are made before either is placed, so BarWidth() and BarHeight() below already see
    // both.
    if (element.GetValue(L"horz_scroll") == L"true")
        MakeBar(m_hBar, look.GetNamedChild(L"horizontal_scroll"), templates,
                AnchorLeft | AnchorRight | AnchorBottom);
    if (element.GetValue(L"vert_scroll") == L"true")
        MakeBar(m_vBar, look.GetNamedChild(L"vertical_scroll"), templates, AnchorRight | AnchorTop | AnchorBottom);
    if (m_hBar) {
        // The horizontal bar sits along the bottom and the vertical one along the right edge.
        m_hBar->SetOffset(0, m_size.Y - m_hBar->GetSize().Y);
        m_hBar->SetSize(m_size.X - BarWidth(), m_hBar->GetSize().Y);
        AddWidget(m_hBar);
    }
    if (m_vBar) {
        m_vBar->SetOffset(m_size.X - m_vBar->GetSize().X, 0);
        m_vBar->SetSize(m_vBar->GetSize().X, m_size.Y - BarHeight());
        AddWidget(m_vBar);
    }
    // Load ends with the caret at the start, hidden until focus.
    SetCaret(0);
    m_caretImage->AddFlags(FlagHidden);
}

}} // namespace velm::gui
