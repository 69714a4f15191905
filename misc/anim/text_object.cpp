/*
 * Implements the text object. The text is laid out in m_bound and drawn through a matrix that
 * stretches that box onto the location's contour, then places and turns it. UpdateSize measures
 * the text with one shared CTextRender and grows m_bound to fit. SetBoundRect rescales the contour
 * by the same ratio, and Scale keeps the side named by the anchor flags fixed. Load reads the
 * font, flags and bound before the text, so the measurement uses them, and it reads the common
 * attributes last.
 */
#include "misc/anim/text_object.h"

#include <algorithm>
#include <cmath>

#include "graphics/resource_manager.h"
#include "core/settings.h"
#include "misc/value_scan.h"
#include "graphics/text_render.h"
#include "misc/anim/clip_file.h"
#include "misc/utils.h"
#include "misc/xml_writer.h"

namespace velm { namespace misc { namespace anim {

namespace {

// Measuring needs no device: one layout engine of our own serves every text object.
graphics::CTextRender& Measurer() {
    static graphics::CTextRender render;
    return render;
}

const float kTiny = 0.001f;

} // namespace

CTextObject::CTextObject() {}

int CTextObject::GetRenderFlags(int textFlags) {
    // The low six text flag bits are shifted up by five, and word wrap is added when word break is
    // set. Example: flags 0x3 give 0x60.
    return ((textFlags & 0x3F) << 5) | ((textFlags & TextFlagWordBreak) ? graphics::CTextRender::FlagWordWrap : 0);
}

void CTextObject::Scale(Location& location, float sx, float sy, int flags) {
    const Vector<float> p = location.Pos;
    const Vector<float> uv = Poly4ConvertToLocalPos(location.GetPoly(), p);
    Vector<float>* c = location.Contour.Points;
    // Width and height are taken from corner 0 to corner 2.
    const float w = c[2].X - c[0].X, h = c[2].Y - c[0].Y;
    const float w2 = sx * w, h2 = sy * h;
    // Example: left anchor with w = 100 and sx = 2 moves the right edge to c0.X + 200. The
    // horizontal centre anchor moves each side out by (200−100)/2 = 50. With no horizontal anchor,
    // the width stays.
    if (flags & TextFlagAnchorLeft) {
        c[1].X = c[2].X = c[0].X + w2;
    } else if (flags & TextFlagAnchorHCenter) {
        const float e = (w2 - w) / 2;
        c[0].X = c[3].X = c[0].X - e;
        c[1].X = c[2].X = c[1].X + e;
    } else if (flags & TextFlagAnchorRight) {
        c[0].X = c[3].X = c[1].X - w2;
    }
    if (flags & TextFlagAnchorTop) {
        c[2].Y = c[3].Y = c[0].Y + h2;
    } else if (flags & TextFlagAnchorVCenter) {
        const float g = (h2 - h) / 2;
        c[0].Y = c[1].Y = c[0].Y - g;
        c[2].Y = c[3].Y = c[2].Y + g;
    } else if (flags & TextFlagAnchorBottom) {
        c[0].Y = c[1].Y = c[2].Y - h2;
    }
    const Vector<float> s = Poly4ConvertToAbsPos(location.GetPoly(), uv);
    // The position moves to s, the point with the same relative place uv in the resized contour,
    // and the contour shifts by the opposite amount.
    for (int i = 0; i < 4; ++i) c[i] = p + c[i] - s;
    location.Pos = s;
}

void CTextObject::ResetPoly() {
    const Vector<float>* c = m_location.Contour.Points;
    const float w = c[2].X - c[0].X, h = c[2].Y - c[0].Y;
    if (std::fabs(w) < kTiny || std::fabs(h) < kTiny) {
        // A contour without area cannot be scaled: it becomes the bound's size around the position.
        const float bw = m_bound.Width, bh = m_bound.Height;
        m_location.Contour = Poly4FromPoints(Vector<float>(-bw / 2, -bh / 2), Vector<float>(bw / 2, -bh / 2),
                                             Vector<float>(bw / 2, bh / 2), Vector<float>(-bw / 2, bh / 2));
        return;
    }
    // The ratio makes the contour the size of the bound. Example: a contour 50 wide with a bound
    // 100 wide scales by 2.
    Scale(m_location, m_bound.Width / w, m_bound.Height / h, m_textFlags);
}

void CTextObject::SetText(const std::wstring& text) {
    m_text = text;
    UpdateSize();
}

// An unknown id, or no resource manager, keeps the current font and returns null.
const graphics::CFont* CTextObject::SetFont(const std::wstring& id) {
    core::CResourceManager* resources = GetClipResources();
    const graphics::CFont* found = resources ? resources->GetFont(id) : nullptr;
    if (found) m_font = found;
    return found;
}

void CTextObject::SetBackImage(const std::string& id) {
    core::CResourceManager* resources = GetClipResources();
    m_backImage = resources ? resources->GetTexture(AnsiToWide(id)) : nullptr;
    // The id is kept even when no texture is found, so it is saved back.
    m_backImageId = id;
}

void CTextObject::SetBoundRect(const Rect<float>& rect, bool rescale) {
    // The contour is rescaled only when the old bound has area. Example: a width going from 100 to
    // 150 stretches the contour by 1.5.
    if (rescale && std::fabs(m_bound.Width) > kTiny && std::fabs(m_bound.Height) > kTiny)
        Scale(m_location, rect.Width / m_bound.Width, rect.Height / m_bound.Height, m_textFlags);
    m_bound = rect;
}

void CTextObject::UpdateSize() {
    // Without a font nothing is measured, and the bound is left as it is.
    if (!m_font) return;
    const Rect<int> box(RoundToInt(m_bound.X), RoundToInt(m_bound.Y), RoundToInt(m_bound.Width),
                        RoundToInt(m_bound.Height));
    const int flags = GetRenderFlags(m_textFlags);
    const std::wstring& text = m_text.GetText();
    int w = 0, h = 0;
    // Without word break, the text's own size is used. With word break, the width is the box's
    // width and the height reaches the bottom of the last character. If measuring fails, both stay
    // 0.
    if (!(m_textFlags & TextFlagWordBreak)) {
        Vector<int> size;
        if (Measurer().CalculateTextSize(m_font, text.c_str(), &box, flags, 0, size)) {
            w = size.X;
            h = size.Y;
        }
    } else {
        Rect<int> last;
        if (Measurer().CalculateCharPos(m_font, text.c_str(), &box, flags, int(text.size()),
                                        int(text.size()) - 1, last)) {
            w = box.Width;
            h = last.Y + last.Height;
        }
    }
    // The bound only grows. Example: a box of 200×40 with text measuring 150×60 becomes 200×60.
    w = std::max(w, box.Width);
    h = std::max(h, box.Height);
    // The origin is reset to (0,0).
    SetBoundRect(Rect<float>(0, 0, float(w), float(h)), true);
}

bool CTextObject::GetDrawMatrix(Matrix<float>& out) const {
    // A bound without area yields false, and Draw then draws nothing.
    if (!(std::fabs(m_bound.Width) >= 1e-6f) || !(std::fabs(m_bound.Height) >= 1e-6f)) return false;
    const Vector<float>* c = m_location.Contour.Points;
    const float dx = c[2].X - c[0].X, dy = c[2].Y - c[0].Y;
    // Composed as the bound-to-contour scale, then the flips (each mirrors and shifts back by the
    // contour size), the contour's corner offset, the rotation and the position.
    Matrix<float> m = MatrixScale(dx / m_bound.Width, dy / m_bound.Height);
    if (m_flipFlags & FlipHorizontal) m = m * MatrixScale(-1, 1) * MatrixTranslation(dx, 0);
    if (m_flipFlags & FlipVertical) m = m * MatrixScale(1, -1) * MatrixTranslation(0, dy);
    m = m * MatrixTranslation(c[0].X, c[0].Y) * MatrixRotation(m_location.Angle) *
        MatrixTranslation(m_location.Pos.X, m_location.Pos.Y);
    out = m;
    return true;
}

void CTextObject::Draw(graphics::CRenderer* renderer) const {
    if (!IsVisible() || !renderer) return;
    Matrix<float> m;
    if (!GetDrawMatrix(m)) return;
    renderer->PushState();
    graphics::CRenderStateGuard guard(renderer);
    if (m_additive) renderer->SetBlendMode(graphics::CRenderer::BlendAdditive);
    renderer->ApplyMatrix(m);
    if (m_backImage) {
        if (const graphics::CTexture* frame = m_backImage->GetTexture(0)) {
            // The background color is pushed in its own state so it is popped before the text is
            // drawn.
            renderer->PushState();
            renderer->SetColor(m_backColor);
            renderer->RenderTextureBox(frame, m_bound,
                                       Rect<int>(0, 0, m_backImage->GetWidth(), m_backImage->GetHeight()),
                                       graphics::Color(255, 255, 255, 255));
            renderer->PopState();
        }
    }
    if (m_font) {
        const Rect<int> box(TruncateToInt(m_bound.X), TruncateToInt(m_bound.Y), TruncateToInt(m_bound.Width),
                            TruncateToInt(m_bound.Height));
        const graphics::Color none(0, 0, 0, 0);
        renderer->RenderText(m_font, m_text.c_str(), &box, GetRenderFlags(m_textFlags), 0, m_color, none, none, none,
                             -1, -1);
    }
}

void CTextObject::Load(const core::CSettingsGroup& element, const LoadPathHelper& paths) {
    // Without an "ft" attribute, the current font stays.
    if (element.IsValue(L"ft")) SetFont(element.GetValue(L"ft"));
    m_textFlags = GetInt(element, L"tx_fl");
    // The rescale uses the bound held before the load.
    SetBoundRect(GetFloatRect(element, L"bnd"), true);
    // The text is set after the font, flags and bound, so it is measured against them.
    SetText(element.GetValue(L"tx"));
    SetBackImage(GetNarrowValue(element, L"bk"));
    m_backColor = core::ParseColor(element.GetValue(L"bk_c"));
    // Read last, so the stored location replaces what the rescales above did to the contour.
    LoadCommon(element, paths);
}

void CTextObject::SaveAttributes(CXmlElement& element) const {
    // These attributes mirror the names that Load reads.
    CClipObject::SaveAttributes(element);
    // The text as written, with its string-table references: the expansion would
    // turn "$$" into a "$" that reads back as a reference.
    WriteText(element, "tx", m_text.GetSource());
    element.Attr("tx_fl", ValueToString(m_textFlags));
    WriteText(element, "ft", GetFontId());
    WriteText(element, "bk", m_backImageId);
    element.Attr("bk_c", ValueToString(m_backColor));
    element.Attr("bnd", ValueToString(m_bound));
}

}}} // namespace velm::misc::anim
