#include "gui_fixtures.h"

#include "gui/widget_factory.h"

namespace guitest {

namespace {

// A probe that takes its preferred size from "pref_w" and "pref_h".
class LoadableProbe : public ProbeWidget {
public:
    void Load(const velm::core::CSettingsGroup& element, const velm::core::CSettingsGroup& templates) override {
        preferred = Vector<float>(element.GetFloat(L"pref_w"), element.GetFloat(L"pref_h"));
        ProbeWidget::Load(element, templates);
    }
};

// A kind whose Load leaves it without a root layout box.
class BoxlessWidget : public CWidget {
public:
    BoxlessWidget() : CWidget(L"", 0, 0) {}
    void Load(const velm::core::CSettingsGroup& element, const velm::core::CSettingsGroup&) override {
        element.ReadString(L"id", m_id);
    }
};

} // namespace

void RegisterProbeKinds() {
    velm::gui::RegisterWidget<LoadableProbe>(L"probe_widget");
    velm::gui::RegisterWidget<BoxlessWidget>(L"boxless_widget");
}

} // namespace guitest
