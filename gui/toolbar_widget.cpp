/*
 * Two container widgets. The toolbar puts a stretched back image behind its children and, when
 * draggable, moves itself by the pointer's offset from the spot where a press no child took. It
 * gets broadcast moves and releases, so a drag continues and ends even off the bar. The tab widget
 * builds a tab button and a content widget for each "tab" child in Load and keeps them as pairs in
 * m_panels. It shows only the selected content and turns a button's "pressed" action into
 * SelectPanel, which reports "panel_selected" upward.
 */
#include "gui/toolbar_widget.h"

#include <algorithm>

#include "core/settings.h"
#include "gui/widget_values.h"

namespace velm { namespace gui {

using misc::Vector;

namespace {
const int kAllAnchors = CWidget::AnchorLeft | CWidget::AnchorRight | CWidget::AnchorTop | CWidget::AnchorBottom;
const int kHiddenDisabled = CBaseWidget::FlagHidden | CBaseWidget::FlagDisabled;
} // namespace

// ---- toolbar ----

CToolbarWidget::CToolbarWidget() : CWidget(L"", 0, BroadcastOnMouseMove | BroadcastOnMouseUp) {}

CToolbarWidget::~CToolbarWidget() { m_back.reset(); }

void CToolbarWidget::Drag(const Vector<int>& position) {
    // The offset grows by the pointer's distance from the grab point: grabbed at (10, 5) and
    // released at (14, 5), the bar shifts 4 right.
    SetOffset(m_offset.X + (float)position.X - m_grab.X, m_offset.Y + (float)position.Y - m_grab.Y);
}

bool CToolbarWidget::Grab(const Vector<int>& position) {
    if (!m_draggable) return false;
    m_dragging = true;
    m_grab = Vector<float>((float)position.X, (float)position.Y);
    return true;
}

bool CToolbarWidget::OnMouseDown(const Vector<int>& position, MouseButtons button, int modifiers, bool broadcast) {
    if (CWidget::OnMouseDown(position, button, modifiers, broadcast)) return true;
    return Grab(position);
}

bool CToolbarWidget::OnDoubleClick(const Vector<int>& position, int modifiers, bool broadcast) {
    // Whatever lies behind the bar must not get the press the bar would have taken.
    if (CWidget::OnDoubleClick(position, modifiers, broadcast)) return true;
    return Grab(position);
}

bool CToolbarWidget::OnMouseMove(const Vector<int>& position, int modifiers, bool broadcast) {
    if (m_dragging) Drag(position);
    return CWidget::OnMouseMove(position, modifiers, broadcast);
}

bool CToolbarWidget::OnMouseUp(const Vector<int>& position, MouseButtons button, int modifiers, bool broadcast) {
    // The release position is applied before the drag stops, so the last movement is not lost.
    if (m_dragging) Drag(position);
    m_dragging = false;
    return CWidget::OnMouseUp(position, button, modifiers, broadcast);
}

void CToolbarWidget::Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) {
    // Removing the old back first keeps a second Load from stacking two backs.
    RemoveWidget(m_back);
    ReadBoolValue(element, L"draggable", m_draggable);
    m_back = new CImageWidget(element.GetValue(L"back_image"), L"", 0, 0);
    m_back->GetImage().SetFlags(graphics::CImage::FlagBoxImage);
    m_back->SetOffset(0, 0);
    m_back->SetAnchors(kAllAnchors);
    SetSize(m_back->GetSize().X, m_back->GetSize().Y);
    AddWidget(m_back);
    CWidget::Load(element, templates);
}

// ---- tab widget ----

CTabWidget::CTabWidget(const std::wstring& id, int layer, int broadcastMask) : CWidget(id, layer, broadcastMask) {}

CTabWidget::~CTabWidget() {}

void CTabWidget::SelectPanel(int index) {
    // Reselecting the current panel returns early, so OnPanelSelected fires only on a real change.
    if (index < 0 || index >= EnumPanels() || index == m_selected) return;
    PanelT& panel = m_panels[index];
    panel.second->RemFlags(kHiddenDisabled);
    if (CButtonWidget* button = static_cast<CButtonWidget*>(panel.first.get())) {
        button->DisableButton(true);
        // The selected tab's button is disabled, so pressing it again does nothing, and it is
        // raised to the top layer.
        button->SetLayer(LayerAlwaysOnTop);
    }
    if (m_selected >= 0) {
        PanelT& old = m_panels[m_selected];
        old.second->AddFlags(kHiddenDisabled);
        if (CButtonWidget* button = static_cast<CButtonWidget*>(old.first.get())) {
            button->DisableButton(false);
            // This gives back the layer Load assigned when all panels came from one Load. With 3
            // panels Load gave indices 0, 1, 2 the layers 5, 4, 3, and here index 0 gets 3 - 0 + 2
            // = 5.
            button->SetLayer(EnumPanels() - m_selected + 2);
        }
    }
    m_selected = index;
    OnPanelSelected();
}

CWidget* CTabWidget::GetPanelContent(int index) const {
    return index >= 0 && index < EnumPanels() ? m_panels[index].second.get() : nullptr;
}

CWidget* CTabWidget::GetPanelContent(const std::wstring& contentId) const {
    return GetPanelContent(GetPanelIndex(contentId));
}

CButtonWidget* CTabWidget::GetPanelButton(int index) const {
    return index >= 0 && index < EnumPanels() ? static_cast<CButtonWidget*>(m_panels[index].first.get()) : nullptr;
}

int CTabWidget::GetPanelIndex(const std::wstring& contentId) const {
    // The first content whose id matches wins; a later content with the same id cannot be found by
    // id.
    for (size_t i = 0; i < m_panels.size(); ++i)
        if (m_panels[i].second->GetId() == contentId) return (int)i;
    return -1;
}

void CTabWidget::OnPanelSelected() {
    if (m_parent) m_parent->OnChildAction(L"panel_selected", this);
}

void CTabWidget::OnChildAction(const std::wstring& action, CWidget* sender) {
    // The base handler runs first whatever the action; only "pressed" from one of the tab buttons
    // selects a panel.
    CWidget::OnChildAction(action, sender);
    if (action != L"pressed" || !sender) return;
    for (size_t i = 0; i < m_panels.size(); ++i)
        if (m_panels[i].first.get() == sender) {
            SelectPanel((int)i);
            return;
        }
}

Vector<float> CTabWidget::GetPreferredSize() const {
    // Only the last pair is read: after FitPanels every content has one common size.
    if (m_panels.empty()) return Vector<float>();
    const Vector<float> button = m_panels.back().first->GetSize(), content = m_panels.back().second->GetSize();
    if (m_alignmentLeft) return Vector<float>(content.X + button.X, content.Y);
    return Vector<float>(content.X, content.Y + button.Y);
}

void CTabWidget::FitPanels() {
    if (m_panels.empty()) return;
    const Vector<float> back = m_back ? m_back->GetSize() : Vector<float>();
    const CWidget& last = *m_panels.back().first;
    Vector<float> size;
    if (m_alignmentLeft) {
        // With tabs in a column, content width is the back width less the bottom offset, and the
        // height reaches at least past the last tab plus the right offset.
        size.X = back.X - m_tabOffsetBottom;
        size.Y = std::max(back.Y, last.GetOffset().Y + last.GetSize().Y + m_tabOffsetRight);
    } else {
        // With tabs in a row, the width covers at least the whole tab row: back 200 wide, last tab
        // at 150 and 60 wide, right offset 10, gives max(200, 220) = 220.
        size.X = std::max(back.X, last.GetOffset().X + last.GetSize().X + m_tabOffsetRight);
        size.Y = back.Y - m_tabOffsetBottom;
    }
    for (const PanelT& panel : m_panels) {
        // Each content is laid out first so that its own size counts in the common maximum.
        panel.second->UpdateLayout();
        size.X = std::max(size.X, panel.second->GetSize().X);
        size.Y = std::max(size.Y, panel.second->GetSize().Y);
    }
    for (const PanelT& panel : m_panels) {
        panel.second->SetSize(size.X, size.Y);
        panel.second->UpdateLayoutOffsets();
    }
}

void CTabWidget::Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) {
    const core::CSettingsGroup& look = GetWidgetTemplate(element, templates, L"tab_template");
    const Insets<float> tabInsets = ReadInsets(look.GetNamedChild(L"tab_insets"));
    ReadFloatValue(look, L"tab_offset_left", m_tabOffsetLeft);
    ReadFloatValue(look, L"tab_offset_right", m_tabOffsetRight);
    ReadFloatValue(look, L"tab_offset_bottom", m_tabOffsetBottom);
    const float tabSpace = GetFloatValue(look, L"tab_space", 0);
    ReadBoolValue(look, L"alignment_left", m_alignmentLeft);

    const core::CSettingsGroup& tabs = element.GetNamedChild(L"tabs");
    // Load appends: earlier panels stay, and only pairs from index first onward are added as
    // children below.
    const size_t first = m_panels.size();
    // Layers count down from the number of tab children plus 2, so earlier buttons get higher
    // layers than later ones.
    int buttonLayer = (int)tabs.EnumChildren(L"tab") + 2;
    for (const core::SettingsGroupPtrT& tab : tabs.GetChildren()) {
        if (tab->GetId() != L"tab") continue;
        CButtonWidgetPtrT button(new CButtonWidget());
        button->Load(look, templates);
        button->SetAnchors(AnchorLeft | AnchorTop);
        button->SetText(tab->GetValue(L"caption"));
        const Vector<float> preferred = button->GetPreferredSize();
        button->SetSize(preferred.X, preferred.Y);
        const CWidget* previous = m_panels.empty() ? nullptr : m_panels.back().first.get();
        // Each tab starts where the previous one ends, less tabSpace, so neighbouring tabs
        // overlap: the first at 8 and 60 wide, with tabSpace 4, puts the second at 64.
        if (m_alignmentLeft)
            button->SetOffset(0, previous ? previous->GetOffset().Y + previous->GetSize().Y - tabSpace
                                          : m_tabOffsetLeft);
        else
            button->SetOffset(previous ? previous->GetOffset().X + previous->GetSize().X - tabSpace
                                       : m_tabOffsetLeft,
                              0);

        CWidgetPtrT content(new CWidget(L"", 0, 0));
        content->Load(*tab, templates);
        content->SetInsets(tabInsets);
        if (m_alignmentLeft)
            content->SetOffset(button->GetSize().X, 0);
        else
            content->SetOffset(0, button->GetSize().Y);
        content->SetLayer(2);
        button->SetLayer(buttonLayer--);
        m_panels.push_back(PanelT(button, content));
    }

    if (m_alignmentLeft && !m_panels.empty()) {
        // With tabs in a column, all buttons get the widest width and every content moves to that
        // edge.
        float widest = 0;
        for (const PanelT& panel : m_panels) widest = std::max(widest, panel.first->GetSize().X);
        for (const PanelT& panel : m_panels) {
            panel.first->SetSize(widest, panel.first->GetSize().Y);
            panel.second->SetOffset(widest, 0);
        }
    }

    if (!m_panels.empty()) {
        RemoveWidget(m_back);
        m_back = new CImageWidget(look.GetValue(L"back_image"), L"", 0, 0);
        for (const PanelT& panel : m_panels) panel.second->SetAnchors(kAllAnchors);
        for (size_t i = first; i < m_panels.size(); ++i) AddWidget(m_panels[i].first);
        FitPanels();
        const Vector<float> preferred = GetPreferredSize();
        SetSize(preferred.X, preferred.Y);

        m_back->SetLayer(1);
        graphics::CImage& image = m_back->GetImage();
        image.SetFlags(image.GetFlags() | graphics::CImage::FlagBoxImage | graphics::CImage::FlagIntDest);
        m_back->SetAnchors(kAllAnchors);
        // The back starts m_tabOffsetBottom before the content edge, so it reaches that far under
        // the tabs, and it fills the rest of the widget.
        const Vector<float> at = m_panels.back().second->GetOffset();
        if (m_alignmentLeft) {
            m_back->SetOffset(at.X - m_tabOffsetBottom, 0);
            m_back->SetSize(m_size.X - at.X + m_tabOffsetBottom, m_size.Y);
        } else {
            m_back->SetOffset(0, at.Y - m_tabOffsetBottom);
            m_back->SetSize(m_size.X, m_size.Y - at.Y + m_tabOffsetBottom);
        }
        AddWidget(m_back);
        for (size_t i = first; i < m_panels.size(); ++i) {
            // New contents are added hidden and disabled; SelectPanel then reveals the one named
            // by "selected", 0 by default.
            m_panels[i].second->AddFlags(kHiddenDisabled);
            AddWidget(m_panels[i].second);
        }
        SelectPanel(GetIntValue(element, L"selected", 0));
    }
    CWidget::Load(element, templates);
}

}} // namespace velm::gui
