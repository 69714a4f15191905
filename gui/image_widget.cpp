/*
 * Shows one image inside the widget's rectangle. Both constructors start the widget at the image's
 * own size, and every change of image, scale mode or widget size calls Refit. Refit rebuilds the
 * image's rectangle from the current widget size and the size of the image's current rectangle.
 * Load sets the texture and uses the image's size for a width or height left at zero. Drawing
 * draws the image before the base widget's drawing.
 */
#include "gui/image_widget.h"

#include <algorithm>

#include "core/settings.h"

namespace velm { namespace gui {

CImageWidget::CImageWidget(const std::wstring& imageId, const std::wstring& id, int layer, int broadcastMask)
    : CWidget(id, layer, broadcastMask), m_image(imageId) {
    InitWidget();
}

CImageWidget::CImageWidget(const graphics::CImage& image, const std::wstring& id, int layer, int broadcastMask)
    : CWidget(id, layer, broadcastMask), m_image(image) {
    InitWidget();
}

void CImageWidget::InitWidget() {
    AddFlags(FlagDisabled);
    const misc::Rect<float>& rect = m_image.GetRect();
    // This calls the base SetSize directly, not this class's override, so Refit runs once, on the
    // next line.
    CBaseWidget::SetSize(rect.Width, rect.Height);
    Refit();
}

void CImageWidget::SetImage(const std::wstring& imageId) {
    m_image.SetTexture(imageId, true);
    Refit();
}

void CImageWidget::SetImage(const graphics::CImage& image) {
    m_image = image;
    Refit();
}

void CImageWidget::SetScaleMode(int mode) {
    m_scaleMode = mode;
    Refit();
}

void CImageWidget::Refit() {
    const float w = m_size.X, h = m_size.Y;
    const misc::Rect<float>& current = m_image.GetRect();
    const float iw = current.Width, ih = current.Height;
    // Keeps the image's current size and centres it; the offsets go negative when the image is
    // larger than the widget.
    auto centre = [&] { m_image.SetRect(misc::Rect<float>((w - iw) / 2, (h - ih) / 2, iw, ih)); };
    auto fit = [&] {
        // An image with no width or height would make a division by zero below, so it is only
        // centred.
        if (iw == 0 || ih == 0) return centre();
        // Example: a 200x100 widget and a 50x50 image give k = min(2, 4) = 2 and the rectangle
        // (50, 0, 100, 100).
        const float k = std::min(h / ih, w / iw);
        m_image.SetRect(misc::Rect<float>((w - k * iw) / 2, (h - k * ih) / 2, k * iw, k * ih));
    };
    switch (m_scaleMode) {
    case ScaleFit:
        fit();
        break;
    case ScaleShrinkToFit:
        // Example: a 100x100 widget and a 120x40 image overflow in width, so the image is fitted
        // to 100 by 33.3. A 60x40 image would only be centred.
        if (w < iw || h < ih)
            fit();
        else
            centre();
        break;
    case ScaleCenter:
        centre();
        break;
    default:
        // This covers ScaleStretch and any mode value outside the enum.
        m_image.SetRect(misc::Rect<float>(0, 0, w, h));
        break;
    }
}

void CImageWidget::SetSize(float width, float height) {
    CWidget::SetSize(width, height);
    Refit();
}

misc::Vector<float> CImageWidget::GetPreferredSize() const {
    if (m_scaleMode != ScaleCenter) return CWidget::GetPreferredSize();
    const misc::Rect<float>& rect = m_image.GetRect();
    return misc::Vector<float>(rect.Width, rect.Height);
}

void CImageWidget::Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) {
    CWidget::Load(element, templates);
    m_image.SetTexture(element.GetValue(L"image"), true);
    const misc::Rect<float>& rect = m_image.GetRect();
    // A width or height that is still zero after the base load takes the image's value.
    SetSize(m_size.X != 0 ? m_size.X : rect.Width, m_size.Y != 0 ? m_size.Y : rect.Height);
}

void CImageWidget::DoDraw(graphics::CRenderer& renderer) {
    // The image goes first, so whatever the base widget draws lands over it.
    m_image.Draw(&renderer);
    CWidget::DoDraw(renderer);
}

}} // namespace velm::gui
