/*
 * Lays a wide string out in a rectangle and walks it line by line and character by character,
 * calling each active module at every step. Every public operation first runs Prepare, which
 * clears the module list, checks the flags and fills the shared context. The operation then adds
 * its own modules and calls Walk. The context and modules are owned here and reused from call to
 * call, so each operation resets the module fields it relies on. MeasureLine decides where each
 * line ends and how wide it is, and CountLines repeats it when vertical alignment needs the total
 * height.
 */
#include "graphics/text_render.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <cwctype>

#include "core/log_client.h"

namespace velm { namespace graphics {

namespace {

// Each pass clears the lowest set bit, so the loop runs once per set bit: 0x60 becomes 0x40, then
// 0, giving 2.
int CountBits(int v) {
    int n = 0;
    for (; v; v &= v - 1) ++n;
    return n;
}

bool IsBreakChar(wchar_t c) { return std::iswpunct(c) || std::iswspace(c); }

// Width of text[from, to) on one line, no wrapping.
int MeasureRange(const CFont& font, const wchar_t* text, int from, int to) {
    int width = 0;
    wchar_t previous = 0;
    for (int i = from; i < to; ++i) {
        // Kerning pairs with the character before, even one that has no glyph; a character without
        // a glyph adds no width.
        if (const CFont::CGlyph* g = font.FindGlyph(text[i])) width += g->GetKerning(previous) + g->Advance + font.SymbolGap;
        previous = text[i];
    }
    return width;
}

} // namespace

// The context and all six modules are owned by this object; m_active only borrows pointers to
// them.
CTextRender::CTextRender()
    : m_context(new WalkContext), m_normal(new WalkModuleNormalRender), m_selection(new WalkModuleSelectionRender),
      m_charPos(new WalkModuleCharPosCalculator), m_hitTester(new WalkModuleHitTester),
      m_textSize(new WalkModuleTextSizeCalculator), m_underline(new WalkModuleUnderlineRender), m_active(),
      m_activeCount(0) {}

CTextRender::~CTextRender() {
    delete m_underline;
    delete m_textSize;
    delete m_hitTester;
    delete m_charPos;
    delete m_selection;
    delete m_normal;
    delete m_context;
}

bool CTextRender::ValidateFlags(int& flags) {
    // Plain drops every alignment bit, so the defaults below then give left and top.
    if (flags & FlagPlain) flags &= ~FlagsAlignment;
    const int h = flags & FlagsHorizontal;
    // Two bits in one group, for example FlagCenterH|FlagRight, fail here.
    if (CountBits(h) > 1) {
        core::GetGraphicsLog().LogString(core::CLogClient::Warning, L"Invalid horizontal text alignment");
        return false;
    }
    if (!h) flags |= FlagLeft;
    const int v = flags & FlagsVertical;
    if (CountBits(v) > 1) {
        core::GetGraphicsLog().LogString(core::CLogClient::Warning, L"Invalid vertical text alignment");
        return false;
    }
    if (!v) flags |= FlagTop;
    // This runs before Plain removes word wrap, so Plain|WordWrap alone passes and ends as NoWrap,
    // while WordWrap with either no-wrap flag always fails.
    if ((flags & FlagWordWrap) && (flags & (FlagNoWrap | FlagNoWrapAlt))) {
        core::GetGraphicsLog().LogString(core::CLogClient::Warning, L"Invalid text wrapping flags");
        return false;
    }
    if (flags & FlagPlain) flags = (flags & ~FlagWordWrap) | FlagNoWrap;
    return true;
}

CTextRender::LineMeasure CTextRender::MeasureLine(const WalkContext& context, int start) {
    const CFont& font = *context.Font;
    const wchar_t* text = context.Text;
    const bool wrap = (context.Flags & FlagWordWrap) != 0;
    const int limit = context.Rect ? context.Rect->Width : 0;
    int width = 0;
    wchar_t previous = 0;
    for (int i = start; i < context.Length; ++i) {
        const wchar_t c = text[i];
        // The line feed counts in Consumed but adds no width, so the next line starts just after
        // it.
        if (c == L'\n') return LineMeasure{width, i - start + 1, LineEndFeed};
        const CFont::CGlyph* g = font.FindGlyph(c);
        if (g) width += g->GetKerning(previous) + g->Advance + font.SymbolGap;
        previous = c;
        // A line only wraps once it is wider than the layout: a text exactly as wide as its box
        // (the width this layout and GetStringWidth give it) stays on one line.
        if (!g || !wrap || width <= limit) continue;
        // The search walks back from the overflowing character to the nearest space or punctuation
        // after start; with none found, the line breaks at the overflowing character itself.
        // Example: "ab cd" overflowing at 'd' (i=4) finds the space at 2, so the line is "ab" and
        // Consumed is 3.
        int breakAt = i;
        for (int j = i; j > start; --j)
            if (IsBreakChar(text[j])) {
                breakAt = j;
                break;
            }
        // A breaking space is consumed but left out of the width, so alignment ignores it; a
        // breaking punctuation mark stays on the line and counts.
        if (std::iswspace(text[breakAt]))
            return LineMeasure{MeasureRange(font, text, start, breakAt), breakAt - start + 1, LineEndWrap};
        return LineMeasure{MeasureRange(font, text, start, breakAt + 1), breakAt - start + 1, LineEndWrap};
    }
    // When start equals Length, this is an empty line of width 0.
    return LineMeasure{width, context.Length - start, LineEndText};
}

// A text ending in a line feed counts one more, empty line. For "a\n", the first pass ends with
// LineEndFeed at Length, and the second gives LineEndText, so the count is 2. Walk visits only the
// first of these lines.
int CTextRender::CountLines(const WalkContext& context) {
    int lines = 0;
    int start = 0;
    for (;;) {
        const LineMeasure m = MeasureLine(context, start);
        ++lines;
        start += m.Consumed;
        if (m.End == LineEndText) break;
        // A wrapped line that takes the rest of the text leaves no empty line after it; only a
        // final line feed does.
        if (m.End == LineEndWrap && start >= context.Length) break;
    }
    return lines;
}

void CTextRender::AddModule(WalkModule* module) {
    // Modules beyond kMaxModules are dropped without a message.
    if (m_activeCount < kMaxModules) m_active[m_activeCount++] = module;
}

bool CTextRender::Prepare(const CFont* font, const wchar_t* text, const misc::Rect<int>* rect, int flags,
                          int length) {
    // Clearing comes first, so a failed call leaves no module from an earlier operation active.
    ClearModules();
    if (!text) {
        core::GetGraphicsLog().LogString(core::CLogClient::Error, L"CTextRender::RenderText - invalid string pointer");
        return false;
    }
    if (!ValidateFlags(flags)) return false;
    if (!font || !rect) {
        core::GetGraphicsLog().LogString(core::CLogClient::Error, L"CTextRender - no font or layout rectangle");
        return false;
    }
    WalkContext& c = *m_context;
    c = WalkContext();
    c.Font = font;
    c.Text = text;
    // A length of zero or less means the whole text up to its terminating null.
    c.Length = length > 0 ? length : int(std::wcslen(text));
    // Edges far beyond any screen are held at a bound, so that the layout's sums
    // (corner plus pen, box less text) stay within int for any rectangle a script gives.
    const int reach = 1 << 28;
    auto bound = [reach](int v) { return std::max(-reach, std::min(v, reach)); };
    // Example: an X of 2147483000 becomes 268435456, which leaves room to add pen positions to it.
    c.Bounds = misc::Rect<int>(bound(rect->X), bound(rect->Y), bound(rect->Width), bound(rect->Height));
    // Modules read the rectangle through Rect, which points at this clamped copy rather than the
    // caller's.
    c.Rect = &c.Bounds;
    c.Flags = flags;
    return true;
}

bool CTextRender::Walk() {
    WalkContext& c = *m_context;
    const CFont& font = *c.Font;
    c.LineHeight = float(font.GetLineHeight());
    // Lines step down by the pitch, while glyphs and boxes drawn on a line take LineHeight.
    const int pitch = font.GetLinePitch();

    bool go = true;
    // A module returning false skips the remaining calls at that step and ends the walk; OnEnd
    // still reaches every module.
    for (int m = 0; go && m < m_activeCount; ++m) go = m_active[m]->OnBegin(c);

    int top = 0;
    if (go && (c.Flags & (FlagCenterV | FlagBottom))) {
        const int textHeight = CountLines(c) * pitch;
        // Example: height 100 and three lines of pitch 20 give a text height of 60, so top is 20
        // when centred and 40 at the bottom. A text taller than the box starts at 0.
        top = (c.Flags & FlagCenterV) ? (c.Rect->Height - textHeight) / 2 : c.Rect->Height - textHeight;
        if (top < 0) top = 0;
    }

    int start = 0;
    for (int line = 0; go && start < c.Length; ++line, top += pitch) {
        for (int m = 0; go && m < m_activeCount; ++m) go = m_active[m]->OnLineBegin(c, line, top);
        if (!go) break;
        const LineMeasure lm = MeasureLine(c, start);
        int left = 0;
        // Alignment uses the measured width, so a wrapping space does not shift right-aligned
        // text; a line wider than the box is held at the left edge.
        if (c.Flags & FlagCenterH) left = (c.Rect->Width - lm.Width) / 2;
        else if (c.Flags & FlagRight) left = c.Rect->Width - lm.Width;
        if (left < 0) left = 0;
        for (int m = 0; go && m < m_activeCount; ++m) go = m_active[m]->OnLine(c, line, top, left, lm.Width);

        int pen = left;
        wchar_t previous = 0;
        for (int i = start; go && i < start + lm.Consumed; ++i) {
            const wchar_t ch = c.Text[i];
            const CFont::CGlyph* g = font.FindGlyph(ch);
            // A character without a glyph takes no space and reaches no module, yet it still
            // serves as previous for the next kerning.
            if (!g) {
                previous = ch;
                continue;
            }
            // A line feed that has a glyph is reported at the current pen but neither kerns nor
            // advances it.
            if (ch == L'\n') {
                const CharRecord r = {ch, i, pen, top, g};
                for (int m = 0; go && m < m_activeCount; ++m) go = m_active[m]->OnChar(c, r);
                previous = ch;
                continue;
            }
            // Kerning moves the pen before the record is made, so X is where the glyph starts; the
            // gap and the advance are added after the modules have seen it.
            pen += g->GetKerning(previous);
            const CharRecord r = {ch, i, pen, top, g};
            for (int m = 0; go && m < m_activeCount; ++m) go = m_active[m]->OnChar(c, r);
            pen += font.SymbolGap + g->Advance;
            previous = ch;
        }
        start += lm.Consumed;
    }

    for (int m = 0; m < m_activeCount; ++m) m_active[m]->OnEnd(c);
    // This is true even when a module stopped the walk early.
    return true;
}

// Measuring modules.

bool CTextRender::WalkModuleCharPosCalculator::OnChar(WalkContext& context, const CharRecord& c) {
    *Result = misc::Rect<int>(context.Rect->X + c.X, context.Rect->Y + c.Top, c.Glyph->Advance, context.Font->PixHeight);
    // Each placed character overwrites the result, and the walk stops at the first index at or
    // past Target. A target without a glyph therefore yields the next placed character.
    return c.Index < Target;
}

bool CTextRender::WalkModuleHitTester::OnChar(WalkContext& context, const CharRecord& c) {
    const float x = float(Point->X), y = float(Point->Y);
    const float left = float(c.X), top = float(c.Top);
    const float advance = float(c.Glyph->Advance);
    const float height = context.LineHeight;
    // The point is compared with positions relative to the layout corner. Only characters whose
    // line band, from top to top plus LineHeight, holds the point are considered.
    if (y < top || y > top + height) return true;
    const bool leftHalf = x < left + advance / 2;
    const bool upperHalf = top + height / 2 > y;
    // A point inside a glyph's advance wins at once and stops the walk.
    if (x >= left && x <= left + advance) {
        *Index = c.Index;
        *LeftHalf = leftHalf;
        *UpperHalf = upperHalf;
        return false;
    }
    if (Exact) return true;
    // Otherwise the glyph with the nearest centre by horizontal distance is kept; a tie keeps the
    // earlier glyph.
    const float distance = std::fabs(x - left - advance / 2);
    if (distance < BestDistance) {
        BestDistance = distance;
        *Index = c.Index;
        *LeftHalf = leftHalf;
        *UpperHalf = upperHalf;
    }
    return true;
}

bool CTextRender::WalkModuleTextSizeCalculator::OnLine(WalkContext& context, int line, int top, int left, int width) {
    (void)line;
    (void)left;
    // Width is that of the widest line; height is the bottom of the lowest line, top plus
    // LineHeight, truncated to int.
    if (width > Result->X) Result->X = width;
    const int bottom = int(float(top) + context.LineHeight);
    if (bottom > Result->Y) Result->Y = bottom;
    return true;
}

// Operations.

bool CTextRender::CalculateCharPos(const CFont* font, const wchar_t* text, const misc::Rect<int>* rect, int flags,
                                   int length, int index, misc::Rect<int>& out) {
    if (!Prepare(font, text, rect, flags, length)) return false;
    // An empty text gives a zero-size box at the caller's own corner, not at the clamped one.
    if (m_context->Length == 0) {
        out = misc::Rect<int>(rect->X, rect->Y, 0, 0);
        return true;
    }
    if (index >= m_context->Length) return false;
    out = misc::Rect<int>();
    m_charPos->Result = &out;
    m_charPos->Target = index;
    AddModule(m_charPos);
    Walk();
    // This is false when no character was placed, since out then keeps its default value.
    return out != misc::Rect<int>();
}

bool CTextRender::HitTest(const CFont* font, const wchar_t* text, const misc::Rect<int>* rect, int flags, int length,
                          const misc::Vector<int>& point, bool exact, int& outIndex, bool& outLeftHalf,
                          bool& outUpperHalf) {
    // Set before Prepare, so any failure leaves -1; it also stays -1 when no character's line
    // holds the point.
    outIndex = -1;
    if (!Prepare(font, text, rect, flags, length)) return false;
    // The module is reused from call to call, so the best distance is reset each time.
    m_hitTester->BestDistance = 1000000.0f;
    m_hitTester->Exact = exact;
    m_hitTester->Index = &outIndex;
    m_hitTester->LeftHalf = &outLeftHalf;
    m_hitTester->UpperHalf = &outUpperHalf;
    m_hitTester->Point = &point;
    AddModule(m_hitTester);
    return Walk();
}

bool CTextRender::WalkWith(const CFont* font, const wchar_t* text, const misc::Rect<int>* rect, int flags,
                           int length, WalkModule* module) {
    if (!Prepare(font, text, rect, flags, length)) return false;
    // A null module means walking with no modules at all.
    if (module) AddModule(module);
    return Walk();
}

bool CTextRender::CalculateTextSize(const CFont* font, const wchar_t* text, const misc::Rect<int>* rect, int flags,
                                    int length, misc::Vector<int>& out) {
    // Plain forces left and top with no wrapping, so the size is that of the unwrapped text;
    // WordWrap combined with a no-wrap flag still fails validation.
    if (!Prepare(font, text, rect, flags | FlagPlain, length)) return false;
    out = misc::Vector<int>(0, 0);
    m_textSize->Result = &out;
    AddModule(m_textSize);
    return Walk();
}

}} // namespace velm::graphics
