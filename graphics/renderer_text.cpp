// Text drawn through the renderer's text layout engine.
#include "graphics/renderer.h"
#include "graphics/text_render.h"

#include <cmath>

namespace velm { namespace graphics {

// Turns an anchor point into a 1000×1000 layout box plus alignment flags. Justify 0 centers, 1
// aligns right or bottom, and any other value keeps left or top with no flag. For example, x = 600
// centered gives a box starting at 100, so the box's center sits at 600.
void GetStringLayoutBox(float x, float y, int justifyH, int justifyV, misc::Rect<int>& box, int& flags) {
    flags = 0;
    if (justifyH == 0) {
        x -= 500;
        flags |= CTextRender::FlagCenterH;
    } else if (justifyH == 1) {
        x -= 1000;
        flags |= CTextRender::FlagRight;
    }
    if (justifyV == 0) {
        y -= 500;
        flags |= CTextRender::FlagCenterV;
    } else if (justifyV == 1) {
        y -= 1000;
        flags |= CTextRender::FlagBottom;
    }
    box = misc::Rect<int>(misc::TruncateToInt(x), misc::TruncateToInt(y), 1000, 1000);
}

void CRenderer::RenderString(const CFont* font, const std::wstring& text, float x, float y, int justifyH,
                             int justifyV, float, const Color& textColor, const Color& backColor) {
    // A null font or empty text draws nothing.
    if (!font || text.empty()) return;
    if (!std::isfinite(x) || !std::isfinite(y)) return;  // no place to lay the text out at
    misc::Rect<int> box;
    int flags = 0;
    GetStringLayoutBox(x, y, justifyH, justifyV, box, flags);
    // The text and back colors double as the selected-text and selection colors, with length and
    // both selection bounds passed as -1.
    m_textRender->RenderText(this, m_stateStack, font, text.c_str(), &box, flags, -1, textColor, backColor,
                             textColor, backColor, -1, -1);
}

// Passes every argument unchanged to the text layout engine, together with this renderer and its
// state stack.
bool CRenderer::RenderText(const CFont* font, const wchar_t* text, const misc::Rect<int>* rect, int flags,
                           int length, const Color& textColor, const Color& backColor,
                           const Color& selectedTextColor, const Color& selectionColor, int selectionStart,
                           int selectionEnd) {
    return m_textRender->RenderText(this, m_stateStack, font, text, rect, flags, length, textColor, backColor,
                                    selectedTextColor, selectionColor, selectionStart, selectionEnd);
}

}} // namespace velm::graphics
