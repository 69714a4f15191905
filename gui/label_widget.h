#pragma once
// A text in a font, justified in the widget's rectangle inside its insets,
// optionally wrapped, underlined, scaled, framed and on a background colour.
// The text goes through the string table ("$<number>" shows an entry).
#include "graphics/font.h"
#include "gui/widget.h"
#include "misc/string_table.h"

namespace velm { namespace gui {

enum JustificationH : int { JustifyLeft = -1, JustifyCenterH = 0, JustifyRight = 1 };
enum JustificationV : int { JustifyTop = -1, JustifyCenterV = 0, JustifyBottom = 1 };

class CLabelWidget : public CWidget {
public:
    CLabelWidget();
    CLabelWidget(const graphics::CFont* font, const std::wstring& text, const std::wstring& id = std::wstring(),
                 int layer = 0, int broadcastMask = 0);

    void SetText(const std::wstring& text);
    // The expanded text.
    const std::wstring& GetText() const { return m_text.GetText(); }

    void SetFont(const graphics::CFont* font) { m_font = font; }
    const graphics::CFont* GetFont() const { return m_font; }

    // Another value than -1, 0 or 1 sets no flag on that axis.
    void SetJustifications(JustificationH horizontal, JustificationV vertical);
    int GetJustification() const { return m_justification; }
    // Kept within [0.1, 100].
    void SetFontScale(float scale);
    float GetFontScale() const { return m_fontScale; }
    void SetMultiLine(bool multiLine) { m_multiLine = multiLine; }
    bool IsMultiLine() const { return m_multiLine; }
    void SetFrame(bool frame) { m_frame = frame; }
    bool HasFrame() const { return m_frame; }
    void SetUnderline(bool underline) { m_underline = underline; }
    bool IsUnderline() const { return m_underline; }
    void SetBackgroundColor(const graphics::Color& color) { m_backgroundColor = color; }
    const graphics::Color& GetBackgroundColor() const { return m_backgroundColor; }

    // The size the text needs; with exact false the label only grows.
    void ResizeToFitText(bool exact);

    // The text's size plus the insets; (0, 0) without a font.
    misc::Vector<float> GetPreferredSize() const override;
    void Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) override;
    void DoDraw(graphics::CRenderer& renderer) override;
    // The font scale becomes the widget's matrix.
    void DoUpdate() override;

    // Inside the insets, in whole pixels.
    misc::Rect<int> GetTextArea() const;
    // Layout flags of the text (justification, wrap, underline).
    int GetTextFlags() const;

private:
    misc::CLocalString m_text;
    const graphics::CFont* m_font = nullptr;
    graphics::Color m_backgroundColor = graphics::Color(0, 0, 0, 0);
    int m_justification = 0;
    float m_fontScale = 1;
    bool m_multiLine = false;
    bool m_frame = false;
    bool m_underline = false;
};

typedef boost::intrusive_ptr<CLabelWidget> CLabelWidgetPtrT;

// The application's font of that id (through the resource manager); null
// when there is none.
const graphics::CFont* FindFont(const std::wstring& id);

// The text as one line at most width wide in the font: whole when it fits,
// else its longest start (spaces at its end dropped) followed by "...", or
// "..." alone; empty when not even "..." fits (no room at all included). A
// character of two UTF-16 units is never split. Without a font the text is kept.
std::wstring CutTextToWidth(const graphics::CFont* font, const std::wstring& text, float width);

}} // namespace velm::gui
