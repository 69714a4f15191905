#pragma once
// An editable text field, single- or multi-line: caret image, selection,
// word-wise deletion, the clipboard, an undo history of 41 states, a maximum
// length and optional scroll bars. Raises "text_changed" on every commit and
// "got_focus" / "lost_focus" when its focus changes.
#include <deque>
#include <string>

#include "graphics/font.h"
#include "graphics/image.h"
#include "gui/image_widget.h"
#include "gui/label_widget.h"
#include "gui/slider_widget.h"

namespace velm { namespace gui {

class CEditWidget : public CWidget {
public:
    enum EditColors { EditColorText = 0, EditColorSelectedText = 1, EditColorSelection = 2 };
    static const unsigned kHistoryLimit = 40;

    CEditWidget(const graphics::CImage& backImage = graphics::CImage(),
                const graphics::CImage& caretImage = graphics::CImage(), const std::wstring& text = std::wstring(),
                const graphics::CFont* font = nullptr, const Insets<float>& textInsets = Insets<float>(),
                const std::wstring& id = std::wstring(), int layer = 0, int broadcastMask = 0);
    ~CEditWidget() override;

    // The commit step every edit ends with: assign, cut to the maximum, add a
    // history state, re-place the caret, re-measure and raise "text_changed".
    void SetText(const std::wstring& text);
    const std::wstring& GetText() const { return m_text; }
    // Clamped into the text and ordered; the caret goes to the end unless it
    // stands at one of the ends already.
    void SelectText(int from, int to);
    void SetMaxChars(unsigned maximum) { m_maxChars = maximum; }
    unsigned GetMaxChars() const { return m_maxChars; }
    void SetTextJustification(JustificationH justification);
    void SetEditColors(EditColors index, const graphics::Color& color);
    const graphics::Color& GetEditColor(EditColors index) const { return m_colors[index]; }

    int GetCaret() const { return m_caret; }
    int GetSelectionStart() const { return m_selStart; }
    int GetSelectionEnd() const { return m_selEnd; }
    bool IsMultiline() const { return m_multiline; }
    void SetMultiline(bool multiline);
    const graphics::CFont* GetFont() const { return m_font; }
    const Insets<float>& GetTextInsets() const { return m_textInsets; }
    unsigned GetHorizontalOffset() const { return m_horizontalOffset; }
    size_t GetHistorySize() const { return m_history.size(); }
    unsigned GetHistoryPosition() const { return m_historyPos; }
    CImageWidgetPtrT GetCaretImage() const { return m_caretImage; }
    CImageWidgetPtrT GetBackground() const { return m_background; }
    CScrollWidgetPtrT GetHorizontalBar() const { return m_hBar; }
    CScrollWidgetPtrT GetVerticalBar() const { return m_vBar; }
    // The layout rectangle of the text (scrolled), in whole pixels.
    misc::Rect<int> GetTextRect() const;
    // Text layout flags: justification | vertical placement.
    int GetTextFlags() const { return (int)(m_justification | m_verticalFlag); }
    // The caret index under a widget-local point.
    int HitTestText(int x, int y) const;

    void OnChildAction(const std::wstring& action, CWidget* sender) override;
    bool OnChar(wchar_t character, int modifiers, int keyData, bool broadcast) override;
    bool OnKeyDown(int key, int modifiers, int keyData, bool broadcast) override;
    bool OnMouseMove(const misc::Vector<int>& position, int modifiers, bool broadcast) override;
    bool OnMouseDown(const misc::Vector<int>& position, MouseButtons button, int modifiers, bool broadcast) override;
    bool OnMouseUp(const misc::Vector<int>& position, MouseButtons button, int modifiers, bool broadcast) override;
    void Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) override;
    void DoDraw(graphics::CRenderer& renderer) override;
    void SetFocused(bool focused) override;

    // Raises "text_changed" to the parent.
    virtual void OnTextChanged();

private:
    void Raise(const wchar_t* action);
    void SetCaret(int index);
    void ScrollToChar(int index);
    void UpdateTextScrollBars();
    void PushHistory(const std::wstring& text);
    void Undo();
    void Redo();
    // The selection after a caret move: collapsed, or extended from the anchor.
    void ExtendSelection(bool atStart, bool extend);
    bool HasSelection() const { return m_selStart != m_selEnd; }
    // Puts the caret at the selection start when it stands at the end, then
    // erases the selected characters (the bounds are left as they were).
    void EraseSelection();
    void Paste();
    void Cut();
    void DeleteBackward(bool word);
    void DeleteForward(bool word);
    int ScrollValue(const CScrollWidgetPtrT& bar) const { return bar ? (int)bar->GetValue() : 0; }
    float BarWidth() const { return m_vBar ? m_vBar->GetSize().X : 0.0f; }
    float BarHeight() const { return m_hBar ? m_hBar->GetSize().Y : 0.0f; }
    void MakeBar(CScrollWidgetPtrT& bar, const core::CSettingsGroup& element, const core::CSettingsGroup& templates,
                 int anchors);

    std::deque<std::wstring> m_history;
    unsigned m_historyPos = 0;
    const graphics::CFont* m_font;
    std::wstring m_text;
    unsigned m_justification;
    unsigned m_verticalFlag;
    unsigned m_horizontalOffset = 0;
    Insets<float> m_textInsets;
    unsigned m_maxChars = 0;
    graphics::Color m_colors[3];
    CImageWidgetPtrT m_background;
    CImageWidgetPtrT m_caretImage;
    CScrollWidgetPtrT m_hBar;
    CScrollWidgetPtrT m_vBar;
    bool m_multiline = false;
    int m_caret = 0;
    int m_selStart = 0;
    int m_selEnd = 0;
    bool m_mouseSelecting = false;
};

typedef boost::intrusive_ptr<CEditWidget> CEditWidgetPtrT;

// How the user's locale classes a character for editing: letters, digits and
// punctuation are typed; punctuation and spaces end a word.
bool IsEditableChar(wchar_t c);
bool IsWordBreakChar(wchar_t c);

}} // namespace velm::gui
