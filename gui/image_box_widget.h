#pragma once
// A framed panel: a box image drawn over the whole widget (after the children,
// so a frame with a clear middle shows them), the children laid out inside
// the template's insets and clipped to them. It swallows mouse moves and wheel
// turns and tells its parent "on_mouse_down" when pressed.
#include "graphics/image.h"
#include "gui/widget.h"

namespace velm { namespace gui {

class CImageBoxWidget : public CWidget {
public:
    CImageBoxWidget(const std::wstring& imageId = std::wstring(), const std::wstring& id = std::wstring(),
                    int layer = 0, int broadcastMask = 0);
    ~CImageBoxWidget() override;

    const graphics::CImage& GetFrame() const { return m_frame; }

    void SetSize(float width, float height) override;
    void OnChildAction(const std::wstring& action, CWidget* sender) override;
    bool OnMouseMove(const misc::Vector<int>& position, int modifiers, bool broadcast) override;
    bool OnMouseDown(const misc::Vector<int>& position, MouseButtons button, int modifiers, bool broadcast) override;
    bool OnMouseWheel(const misc::Vector<int>& position, int delta, int modifiers, bool broadcast) override;
    void Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) override;
    void DoDraw(graphics::CRenderer& renderer) override;
    void DoUpdate() override;

private:
    graphics::CImage m_frame;
};

typedef boost::intrusive_ptr<CImageBoxWidget> CImageBoxWidgetPtrT;

}} // namespace velm::gui
