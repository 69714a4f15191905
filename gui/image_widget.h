#pragma once
// A widget that shows one image, placed in the widget by a scale mode. It
// takes no input (it is made disabled) and runs no per-frame step.
#include "graphics/image.h"
#include "gui/widget.h"

namespace velm { namespace gui {

class CImageWidget : public CWidget {
public:
    enum ScaleModes {
        ScaleStretch = 0,     // fills the widget
        ScaleFit = 1,         // fits inside keeping its aspect, centred
        ScaleShrinkToFit = 2, // fits when larger than the widget, else centred
        ScaleCenter = 3       // keeps its size, centred
    };

    // The image of a texture id (through the resource manager) or a copy of
    // an image; the widget takes the image's size.
    CImageWidget(const std::wstring& imageId, const std::wstring& id, int layer, int broadcastMask);
    CImageWidget(const graphics::CImage& image, const std::wstring& id, int layer, int broadcastMask);

    void SetImage(const std::wstring& imageId);
    void SetImage(const graphics::CImage& image);
    graphics::CImage& GetImage() { return m_image; }
    const graphics::CImage& GetImage() const { return m_image; }

    void SetScaleMode(int mode);
    int GetScaleMode() const { return m_scaleMode; }
    // Places the image in the widget by the scale mode.
    void Refit();

    void SetSize(float width, float height) override;
    // The image's size in the centring mode, else (0, 0).
    misc::Vector<float> GetPreferredSize() const override;
    // The base load, then "image"; a missing width or height is the image's.
    void Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) override;
    void DoDraw(graphics::CRenderer& renderer) override;

private:
    void InitWidget();

    graphics::CImage m_image;
    int m_scaleMode = ScaleStretch;
};

typedef boost::intrusive_ptr<CImageWidget> CImageWidgetPtrT;

}} // namespace velm::gui
