/*
 * Tool bar panel whose first child is a box-image background filling the panel. Load replaces any
 * earlier background and then lets CToolbarWidget read the rest. SetSize resizes the background
 * with the panel, and GetPreferredSize returns the current size, so layout never resizes it.
 */
#include "game/image_toolbar_widget.h"

#include <new>

#include "core/settings.h"
#include "gui/widget_factory.h"

namespace kesta {

CImageToolbarWidget::CImageToolbarWidget() {}

CImageToolbarWidget::~CImageToolbarWidget() {}

void CImageToolbarWidget::SetSize(float width, float height) {
    CToolbarWidget::SetSize(width, height);
    if (m_Background) m_Background->SetSize(width, height);
}

velm::misc::Vector<float> CImageToolbarWidget::GetPreferredSize() const { return GetSize(); }

void CImageToolbarWidget::Load(const velm::core::CSettingsGroup& element, const velm::core::CSettingsGroup& templates) {
    if (m_Background) {
        // Unlinked now, so that a second load leaves one background.
        RemoveWidget(m_Background);
        // Removed at once, before the new background is added.
        RemoveDeadWidgets();
    }
    m_Background = new velm::gui::CImageWidget(element.GetValue(L"background"), L"", 0, 0);
    // The flags are replaced outright, leaving only the box flag set.
    m_Background->GetImage().SetFlags(velm::graphics::CImage::FlagBoxImage);
    // Added before the base load reads the layout's children, so it comes ahead of them in the
    // child list.
    AddWidget(m_Background);
    CToolbarWidget::Load(element, templates);
}

velm::gui::CWidget* CreateImageToolbarWidget() { return new (std::nothrow) CImageToolbarWidget(); }

bool RegisterImageToolbarWidget() {
    return velm::gui::CWidgetFactory::Instance().Register(L"image_toolbar_widget", &CreateImageToolbarWidget);
}

namespace {
// Registered while the program starts, before any layout loads.
const bool g_registered = RegisterImageToolbarWidget();
} // namespace

} // namespace kesta
