#pragma once
// A draggable tool bar over a picture that always covers the whole panel,
// drawn as a stretched box image.
#include "gui/image_widget.h"
#include "gui/toolbar_widget.h"

namespace kesta {

class CImageToolbarWidget : public velm::gui::CToolbarWidget {
public:
    CImageToolbarWidget();
    ~CImageToolbarWidget() override;

    void SetSize(float width, float height) override;
    // The current size: a layout box leaves the panel as it is.
    velm::misc::Vector<float> GetPreferredSize() const override;
    // "background", then the tool bar's own keys and children.
    void Load(const velm::core::CSettingsGroup& element, const velm::core::CSettingsGroup& templates) override;

    velm::gui::CImageWidgetPtrT GetBackground() const { return m_Background; }

private:
    velm::gui::CImageWidgetPtrT m_Background;
};

velm::gui::CWidget* CreateImageToolbarWidget();
bool RegisterImageToolbarWidget();

} // namespace kesta
