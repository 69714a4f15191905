/*
 * Implements a panel that draws its box image over the whole widget and keeps the image's rect
 * equal to the widget size. It takes mouse moves and wheel turns without acting on them, and
 * reports a press to its parent as "on_mouse_down". Load reads the insets from the template and
 * the image from the element before the base widget loads the rest.
 */
#include "gui/image_box_widget.h"

#include "core/settings.h"
#include "graphics/renderer.h"
#include "gui/widget_values.h"

namespace velm { namespace gui {

CImageBoxWidget::CImageBoxWidget(const std::wstring& imageId, const std::wstring& id, int layer, int broadcastMask)
    : CWidget(id, layer, broadcastMask) {
    if (!imageId.empty()) m_frame.SetTexture(imageId, true);
    // The box flag is added after the texture is set.
    m_frame.SetFlags(m_frame.GetFlags() | graphics::CImage::FlagBoxImage);
    const misc::Rect<float>& rect = m_frame.GetRect();
    // The widget first takes the rect size the frame image reports. The frame is then placed at
    // the origin with that size.
    CBaseWidget::SetSize(rect.Width, rect.Height);
    m_frame.SetRect(misc::Rect<float>(0, 0, m_size.X, m_size.Y));
}

CImageBoxWidget::~CImageBoxWidget() {}

void CImageBoxWidget::SetSize(float width, float height) {
    CBaseWidget::SetSize(width, height);
    // The frame always covers the whole widget, from the origin to the new size.
    m_frame.SetRect(misc::Rect<float>(0, 0, width, height));
}

void CImageBoxWidget::OnChildAction(const std::wstring& action, CWidget* sender) {
    CWidget::OnChildAction(action, sender);
}

bool CImageBoxWidget::OnMouseMove(const misc::Vector<int>&, int, bool) { return true; }
bool CImageBoxWidget::OnMouseWheel(const misc::Vector<int>&, int, int, bool) { return true; }

bool CImageBoxWidget::OnMouseDown(const misc::Vector<int>&, MouseButtons, int, bool) {
    // Without a parent the press is still consumed.
    if (m_parent) m_parent->OnChildAction(L"on_mouse_down", this);
    return true;
}

void CImageBoxWidget::DoUpdate() {}

void CImageBoxWidget::DoDraw(graphics::CRenderer& renderer) {
    CWidget::DoDraw(renderer);
    m_frame.Draw(&renderer);
    // The clip rectangle is the widget's area minus the insets, set after the frame is drawn.
    const float l = m_insets.Left, t = m_insets.Top, r = m_size.X - m_insets.Right, b = m_size.Y - m_insets.Bottom;
    renderer.SetClipPoly(misc::Poly4FromPoints(misc::Vector<float>(l, t), misc::Vector<float>(r, t),
                                               misc::Vector<float>(r, b), misc::Vector<float>(l, b)));
}

void CImageBoxWidget::Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) {
    const core::CSettingsGroup& look = GetWidgetTemplate(element, templates, L"imagebox_template");
    m_insets = ReadInsets(look.GetNamedChild(L"insets"));
    m_frame.SetTexture(element.GetValue(L"frame_image"), true);
    m_frame.SetFlags(m_frame.GetFlags() | graphics::CImage::FlagBoxImage);
    const std::wstring& stretch = element.GetValue(L"stretch");
    // For these five stretch values the frame's rect is reset to the widget's current size. Any
    // other value keeps the rect the texture gave.
    if (stretch == L"no" || stretch == L"fit" || stretch == L"width" || stretch == L"height" || stretch == L"fill")
        m_frame.SetRect(misc::Rect<float>(0, 0, m_size.X, m_size.Y));
    const misc::Rect<float>& rect = m_frame.GetRect();
    // A zero width or height takes the frame rect's dimension. A size already set is kept, and the
    // frame is refitted to it.
    SetSize(m_size.X == 0 ? rect.Width : m_size.X, m_size.Y == 0 ? rect.Height : m_size.Y);
    CWidget::Load(element, templates);
}

}} // namespace velm::gui
