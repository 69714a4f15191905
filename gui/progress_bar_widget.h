#pragma once
// A value between 0 and 1 shown as a progress picture revealed from the left
// over a frame picture: the progress picture is laid over the whole bar and
// clipped to the part that the value covers.
#include "gui/image_widget.h"

namespace velm { namespace gui {

class CProgressBarWidget : public CWidget {
public:
    CProgressBarWidget(const std::wstring& id = std::wstring(), int layer = 0, int broadcastMask = 0);
    ~CProgressBarWidget() override;

    // Copies of the two images, each drawn as a nine-part box.
    void SetImages(const graphics::CImage& frame, const graphics::CImage& progress);
    // Clamped into [0, 1].
    void SetValue(float value);
    float GetValue() const { return m_value; }

    CImageWidgetPtrT GetFrame() const { return m_frame; }
    CImageWidgetPtrT GetProgress() const { return m_progress; }

    void SetSize(float width, float height) override;
    // "frame" and "progress" images; without a size, the progress picture's.
    void Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) override;

private:
    void Relayout();

    CImageWidgetPtrT m_frame;
    CImageWidgetPtrT m_progress;
    float m_value = 0;
};

typedef boost::intrusive_ptr<CProgressBarWidget> CProgressBarWidgetPtrT;

}} // namespace velm::gui
