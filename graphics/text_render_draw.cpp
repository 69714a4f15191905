// The drawing modules of the text layout: glyph pages, line backgrounds, selection, underline.
#include "graphics/text_render.h"

#include "graphics/render_batch.h"
#include "graphics/renderer.h"
#include "graphics/surface.h"

namespace velm { namespace graphics {

namespace {

// A colour with all four channels at zero counts as none: RenderText then adds no selection
// module, and OnLine fills no background.
bool IsZero(const Color& c) { return c.Red == 0 && c.Green == 0 && c.Blue == 0 && c.Alpha == 0; }

misc::Poly<4> Box(float x, float y, float w, float h) {
    return misc::Poly4FromRect(misc::Rect<float>(x, y, w, h));
}

} // namespace

// Glyphs.

bool CTextRender::WalkModuleNormalRender::OnBegin(WalkContext& context) {
    // Pages left from the previous walk are emptied before this walk adds to them.
    for (int i = 0; i < PageCount; ++i) {
        Pages[i].Surface = nullptr;
        Pages[i].Vertices.clear();
    }
    PageCount = 0;
    // Both colours are modulated by the state stack's current colour and the font colour once per
    // walk, then packed for the vertices.
    Color normal = *context.TextColor;
    normal.Modulate(StateStack->GetTopColor());
    normal.Modulate(context.Font->FontColor);
    Color selected = *context.SelectedTextColor;
    selected.Modulate(StateStack->GetTopColor());
    selected.Modulate(context.Font->FontColor);
    NormalColor = normal.GetPacked();
    SelectedColor = selected.GetPacked();
    return true;
}

bool CTextRender::WalkModuleNormalRender::OnLine(WalkContext& context, int line, int top, int left, int width) {
    (void)line;
    const Color& back = *context.BackColor;
    // The background spans only the measured line width from its aligned left edge, one LineHeight
    // tall.
    if (!IsZero(back))
        Renderer->RenderFilledPoly4(Box(float(context.Rect->X + left), float(context.Rect->Y + top), float(width),
                                        context.LineHeight),
                                    back);
    return true;
}

bool CTextRender::WalkModuleNormalRender::OnChar(WalkContext& context, const CharRecord& c) {
    const CFont::CGlyph& g = *c.Glyph;
    // Blanks (space, line feed) have no picture.
    if (g.PixelWidth <= 0 || g.PixelHeight <= 0 || !g.Surface) return true;
    IDirectDrawSurface7* surface = g.Surface->GetDirectDrawSurface();
    if (!surface) return true;
    // The range is inclusive. With both ends at -1 nothing is selected, because every index is 0
    // or more.
    const bool selected = c.Index >= context.SelectionStart && c.Index <= context.SelectionEnd;
    const std::uint32_t diffuse = selected ? SelectedColor : NormalColor;
    if ((diffuse >> 24) == 0) return true;  // fully transparent draws nothing

    Page* page = nullptr;
    for (int i = 0; i < PageCount; ++i)
        if (Pages[i].Surface == surface) {
            page = &Pages[i];
            break;
        }
    if (!page) {
        // A glyph on a surface beyond the sixteenth page is not drawn.
        if (PageCount >= kMaxPages) return true;
        page = &Pages[PageCount++];
        page->Surface = surface;
        page->Vertices.clear();
        // Six vertices per character is the most one page can need for this text.
        page->Vertices.reserve(std::size_t(context.Length) * 6);
    }
    // The quad starts PaddingLeft before the pen and is a full line tall.
    const float x0 = float(context.Rect->X + c.X - context.Font->PaddingLeft);
    const float y0 = float(context.Rect->Y + c.Top);
    const float x1 = x0 + g.PixelWidth;
    const float y1 = y0 + context.LineHeight;
    std::vector<TLVertex>& v = page->Vertices;
    // Each glyph makes two triangles: top-left, top-right, bottom-left, then bottom-left,
    // top-right, bottom-right.
    v.push_back(MakeVertex(x0, y0, g.U0, g.V0, diffuse));
    v.push_back(MakeVertex(x1, y0, g.U1, g.V0, diffuse));
    v.push_back(MakeVertex(x0, y1, g.U0, g.V1, diffuse));
    v.push_back(MakeVertex(x0, y1, g.U0, g.V1, diffuse));
    v.push_back(MakeVertex(x1, y0, g.U1, g.V0, diffuse));
    v.push_back(MakeVertex(x1, y1, g.U1, g.V1, diffuse));
    return true;
}

bool CTextRender::WalkModuleNormalRender::OnEnd(WalkContext& context) {
    (void)context;
    // Blending follows the state stack's current mode for the whole text.
    Batch->SetAdditive(StateStack->GetTopBlendMode() == CRenderer::BlendAdditive);
    for (int p = 0; p < PageCount; ++p) {
        const std::vector<TLVertex>& v = Pages[p].Vertices;
        // Glyph by glyph, so that clipping keeps each glyph's own colour.
        for (std::size_t i = 0; i + 6 <= v.size(); i += 6) {
            // m_glyph is a scratch copy reused for each glyph, because TransformAndClip rewrites
            // both the vertices and their count.
            m_glyph.assign(v.begin() + std::ptrdiff_t(i), v.begin() + std::ptrdiff_t(i + 6));
            int count = 6;
            StateStack->TransformAndClip(m_glyph, count, Renderer->GetScale(), Renderer->GetOffset());
            // A glyph that is clipped away entirely is skipped.
            if (count <= 0) continue;
            Batch->SetTexture(0, Pages[p].Surface);
            Batch->AddTLVertices(D3DPT_TRIANGLELIST, m_glyph.data(), unsigned(count));
        }
    }
    return true;
}

// Selection boxes.

void CTextRender::WalkModuleSelectionRender::Flush(WalkContext& context) {
    // Pending marks an open run; Flush draws the run once and closes it.
    if (!Pending) return;
    Pending = false;
    Renderer->RenderFilledPoly4(Box(BoxX, BoxY, BoxWidth, BoxHeight), *context.SelectionColor);
}

bool CTextRender::WalkModuleSelectionRender::OnBegin(WalkContext& context) {
    (void)context;
    Pending = false;
    return true;
}

bool CTextRender::WalkModuleSelectionRender::OnLine(WalkContext& context, int, int, int, int) {
    // OnLine comes before a line's characters, so this closes the run left open on the previous
    // line; a selection over several lines gets one box per line.
    Flush(context);
    return true;
}

bool CTextRender::WalkModuleSelectionRender::OnChar(WalkContext& context, const CharRecord& c) {
    // An unselected character ends the current run, so a gap within a line starts a new box.
    if (c.Index < context.SelectionStart || c.Index > context.SelectionEnd) {
        Flush(context);
        return true;
    }
    const float x = float(context.Rect->X + c.X);
    const float advance = float(c.Glyph->Advance);
    if (Pending) {
        // A growing run reaches from its first character's X to the end of this character's
        // advance, including any kerning between them.
        BoxWidth = x + advance - BoxX;
    } else {
        Pending = true;
        BoxX = x;
        BoxY = float(context.Rect->Y + c.Top);
        BoxWidth = advance;
        BoxHeight = context.LineHeight;
    }
    return true;
}

bool CTextRender::WalkModuleSelectionRender::OnEnd(WalkContext& context) {
    // This closes a run that lasts to the last character.
    Flush(context);
    return true;
}

// Underline.

bool CTextRender::WalkModuleUnderlineRender::OnLine(WalkContext& context, int, int top, int left, int width) {
    const float x = float(context.Rect->X + left);
    // The underline sits at the font's underline offset below each line's top and spans the
    // measured line width.
    const float y = float(context.Rect->Y + top + context.Font->GetUnderlineOffset());
    Renderer->RenderLine(misc::Vector<float>(x, y), misc::Vector<float>(x + float(width), y), *context.TextColor);
    return true;
}

// Drawing a text.

bool CTextRender::RenderText(CRenderer* renderer, CRenderer::CStateStack* stateStack, const CFont* font,
                             const wchar_t* text, const misc::Rect<int>* rect, int flags, int length,
                             const Color& textColor, const Color& backColor, const Color& selectedTextColor,
                             const Color& selectionColor, int selectionStart, int selectionEnd) {
    if (!Prepare(font, text, rect, flags, length)) return false;
    // This check comes after Prepare, so a null renderer also leaves the module list cleared.
    if (!renderer || !stateStack) return false;
    WalkContext& c = *m_context;
    c.TextColor = &textColor;
    c.BackColor = &backColor;
    c.SelectedTextColor = &selectedTextColor;
    c.SelectionColor = &selectionColor;
    c.SelectionStart = selectionStart;
    c.SelectionEnd = selectionEnd;
    m_normal->Renderer = renderer;
    m_normal->StateStack = stateStack;
    m_normal->Batch = &renderer->GetBatch();
    m_selection->Renderer = renderer;
    m_underline->Renderer = renderer;
    // Modules run in the order they are added, selection, glyphs, then underline, at every step.
    if (!IsZero(selectionColor)) AddModule(m_selection);
    AddModule(m_normal);
    if (c.Flags & FlagUnderline) AddModule(m_underline);
    return Walk();
}

}} // namespace velm::graphics
