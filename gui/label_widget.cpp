/*
 * Implements a text label and two free helpers. FindFont looks fonts up through the image class's
 * resource manager. CutTextToWidth shortens a line with a trailing "..." by measuring it through
 * the shared text layout. The label measures with the same layout in GetPreferredSize and draws
 * with the renderer, both inside GetTextArea, which is the widget size minus the insets. Load
 * reads the look from a template and the text and justification from the element, runs the base
 * load, then grows the widget to its preferred size. The font scale is applied twice: as the
 * widget matrix in DoUpdate, and by dividing the drawn area in DoDraw.
 */
#include "gui/label_widget.h"

#include <algorithm>

#include "graphics/resource_manager.h"
#include "core/settings.h"
#include "graphics/image.h"
#include "graphics/renderer.h"
#include "graphics/text_render.h"
#include "gui/gui_services.h"
#include "gui/text_layout.h"

namespace velm { namespace gui {

namespace {

typedef graphics::CTextRender TR;

graphics::CTextRender& TextLayout() { return GetTextLayout(); }

float ClampScale(float scale) { return std::min(100.0f, std::max(0.1f, scale)); }

// This is a substring test, so "top_left" and "lefttop" both contain "left".
bool Contains(const std::wstring& text, const wchar_t* word) { return text.find(word) != std::wstring::npos; }

} // namespace

const graphics::CFont* FindFont(const std::wstring& id) {
    core::CResourceManager* resources = graphics::CImage::GetResourceManager();
    return resources ? resources->GetFont(id) : nullptr;
}

namespace {

float TextWidth(const graphics::CFont* font, const std::wstring& text) {
    if (text.empty()) return 0;
    // The room is 2^24 pixels square, so the measured text never wraps or clips and comes out as a
    // single line.
    const misc::Rect<int> room(0, 0, 1 << 24, 1 << 24);
    misc::Vector<int> size;
    TextLayout().CalculateTextSize(font, text.c_str(), &room, TR::FlagLeft | TR::FlagTop, (int)text.size(), size);
    return (float)size.X;
}

} // namespace

std::wstring CutTextToWidth(const graphics::CFont* font, const std::wstring& text, float width) {
    if (!font || text.empty()) return text;
    // No room shows nothing, and neither does a room narrower than the dots:
    // dots wider than the room would run out of it.
    const std::wstring ellipsis = L"...";
    if (width <= 0) return std::wstring();
    if (TextWidth(font, text) <= width) return text;
    if (TextWidth(font, ellipsis) > width) return std::wstring();
    auto start = [&](size_t n) {
        // A character of two units is kept whole or left out.
        if (n > 0 && text[n - 1] >= 0xD800 && text[n - 1] < 0xDC00) --n;
        std::wstring cut = text.substr(0, n);
        // When the start is all blanks, find_last_not_of gives npos, npos + 1 wraps to 0, and the
        // whole start is erased. The result is then "..." alone.
        cut.erase(cut.find_last_not_of(L" \t") + 1);
        return cut + ellipsis;
    };
    // The most characters that fit, found by halving: a start is never wider
    // than a longer one, and none (the dots alone) fits.
    size_t low = 0, high = text.size() - 1;
    while (low < high) {
        // Rounding up ensures progress. With low 3 and high 4, mid is 4; rounding down would give
        // mid 3, and low = mid would loop forever.
        const size_t mid = (low + high + 1) / 2;
        if (TextWidth(font, start(mid)) <= width) low = mid;
        else high = mid - 1;
    }
    // When low ends at 0, this is the dots alone, which the check above has shown to fit.
    return start(low);
}

// Without a font this label draws no text and prefers (0, 0).
CLabelWidget::CLabelWidget() : CWidget(L"", 0, 0) {}

CLabelWidget::CLabelWidget(const graphics::CFont* font, const std::wstring& text, const std::wstring& id, int layer,
                           int broadcastMask)
    : CWidget(id, layer, broadcastMask), m_text(text), m_font(font) {}

void CLabelWidget::SetText(const std::wstring& text) { m_text = text; }

void CLabelWidget::SetJustifications(JustificationH horizontal, JustificationV vertical) {
    int flags = 0;
    switch ((int)horizontal) {
    case JustifyLeft: flags |= TR::FlagLeft; break;
    case JustifyCenterH: flags |= TR::FlagCenterH; break;
    case JustifyRight: flags |= TR::FlagRight; break;
    }
    switch ((int)vertical) {
    case JustifyTop: flags |= TR::FlagTop; break;
    case JustifyCenterV: flags |= TR::FlagCenterV; break;
    case JustifyBottom: flags |= TR::FlagBottom; break;
    }
    m_justification = flags;
}

void CLabelWidget::SetFontScale(float scale) { m_fontScale = ClampScale(scale); }

// Example: a 100x30 widget with insets of 5 on every side gives (5, 5, 90, 20). Insets larger than
// the size give a negative width or height.
misc::Rect<int> CLabelWidget::GetTextArea() const {
    return misc::Rect<int>((int)m_insets.Left, (int)m_insets.Top, (int)(m_size.X - m_insets.Right - m_insets.Left),
                           (int)(m_size.Y - m_insets.Bottom - m_insets.Top));
}

int CLabelWidget::GetTextFlags() const {
    int flags = m_justification;
    if (m_multiLine) flags |= TR::FlagWordWrap;
    if (m_underline) flags |= TR::FlagUnderline;
    return flags;
}

misc::Vector<float> CLabelWidget::GetPreferredSize() const {
    if (!m_font) return misc::Vector<float>();
    const std::wstring& text = m_text.GetText();
    const misc::Rect<int> area = GetTextArea();
    float width = 0, height = 0;
    if (!m_multiLine) {
        misc::Vector<int> size;
        // A single line is measured with the justification flags only, so it does not wrap.
        TextLayout().CalculateTextSize(m_font, text.c_str(), &area, m_justification, (int)text.size(), size);
        width = (float)size.X;
        height = (float)size.Y;
    } else {
        // A wrapped text takes the area's full width, and its height is the bottom of the last
        // character's box. The height stays 0 when that position cannot be found.
        width = (float)area.Width;
        if (!text.empty()) {
            misc::Rect<int> last;
            if (TextLayout().CalculateCharPos(m_font, text.c_str(), &area, m_justification | TR::FlagWordWrap,
                                              (int)text.size(), (int)text.size() - 1, last))
                height = (float)(last.Y + last.Height);
        }
    }
    // The insets are added back, since the area measured above excludes them.
    return misc::Vector<float>(m_insets.Left + width + m_insets.Right, m_insets.Bottom + height + m_insets.Top);
}

void CLabelWidget::ResizeToFitText(bool exact) {
    misc::Vector<float> size = GetPreferredSize();
    if (!exact) {
        // When not exact, each axis keeps the larger of the current and the needed size.
        size.X = std::max(size.X, m_size.X);
        size.Y = std::max(size.Y, m_size.Y);
    }
    SetSize(size.X, size.Y);
}

void CLabelWidget::Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) {
    // Font and underline come from the "label_template" look; text, wrapping and justification
    // come from the element itself.
    const core::CSettingsGroup& look = GetWidgetTemplate(element, templates, L"label_template");
    m_font = FindFont(look.GetValue(L"font"));
    // Underline changes only when the value is present, and any value other than "true" turns it
    // off.
    if (look.IsValue(L"label_underline")) m_underline = look.GetValue(L"label_underline") == L"true";

    m_text = element.GetValue(L"text");
    if (element.IsValue(L"multi_string_flag")) m_multiLine = element.GetValue(L"multi_string_flag") == L"true";
    if (element.IsValue(L"justification")) {
        const std::wstring& j = element.GetValue(L"justification");
        int flags = 0;
        // On each axis the first match wins, in the order shown. "center" is tested on both axes,
        // so "center" alone centres both ways, and "top center" gives FlagCenterH with FlagTop.
        if (Contains(j, L"left"))
            flags |= TR::FlagLeft;
        else if (Contains(j, L"right"))
            flags |= TR::FlagRight;
        else if (Contains(j, L"center"))
            flags |= TR::FlagCenterH;
        if (Contains(j, L"top"))
            flags |= TR::FlagTop;
        else if (Contains(j, L"bottom"))
            flags |= TR::FlagBottom;
        else if (Contains(j, L"center"))
            flags |= TR::FlagCenterV;
        // This replaces the whole justification, so an axis the string does not name gets no flag.
        m_justification = flags;
    }

    // The base load reads the root box with its insets and minimum size. It runs before the
    // measure below, so those values count in the preferred size.
    CWidget::Load(element, templates);

    const misc::Vector<float> preferred = GetPreferredSize();
    // The label only grows here, never shrinking below a size the base load gave.
    SetSize(std::max(preferred.X, m_size.X), std::max(preferred.Y, m_size.Y));

    // The scale is read after sizing, so the size above is unscaled. Values at or below 0.001 are
    // ignored, and the rest are clamped.
    if (element.IsValue(L"label_font_scale")) {
        const float scale = element.GetFloat(L"label_font_scale");
        if (scale > 0.001f) m_fontScale = ClampScale(scale);
    }
}

void CLabelWidget::DoUpdate() {
    // This builds a uniform scale matrix from the font scale and sets it again on every update.
    SetRotation(misc::Matrix<float>(m_fontScale, 0, 0, 0, m_fontScale, 0, 0, 0, 1));
}

void CLabelWidget::DoDraw(graphics::CRenderer& renderer) {
    CWidget::DoDraw(renderer);
    if (!m_font) return;
    misc::Rect<int> area = GetTextArea();
    // The area is divided by the scale to match the matrix set in DoUpdate. Example: 200 wide at
    // scale 2 becomes 100.
    area.Width = (int)((float)area.Width / m_fontScale);
    area.Height = (int)((float)area.Height / m_fontScale);
    const std::wstring& text = m_text.GetText();
    const graphics::Color white(255, 255, 255, 255);
    renderer.RenderText(m_font, text.c_str(), &area, GetTextFlags(), (int)text.size(), white, m_backgroundColor, white,
                        white, -1, -1);
    if (m_frame) {
        const float x = (float)area.X, y = (float)area.Y, w = (float)area.Width, h = (float)area.Height;
        const misc::Vector<float> corners[4] = {
            misc::Vector<float>(x, y), misc::Vector<float>(x + w, y), misc::Vector<float>(x + w, y + h),
            misc::Vector<float>(x, y + h)};
        // Each segment runs from the previous corner to the current one. For i = 0 that is corner
        // 3 to corner 0, which closes the rectangle in the widget's colour.
        for (int i = 0; i < 4; ++i) renderer.RenderLine(corners[(i + 3) % 4], corners[i], m_color);
    }
}

}} // namespace velm::gui
