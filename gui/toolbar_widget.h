#pragma once
// Container widgets: a panel over a stretched background that the user can
// drag (toolbar), and a set of panels switched by a row or column of tab
// buttons (tab widget, raising "panel_selected").
#include <utility>
#include <vector>

#include "gui/button_widget.h"
#include "gui/image_widget.h"

namespace velm { namespace gui {

class CToolbarWidget : public CWidget {
public:
    CToolbarWidget();
    ~CToolbarWidget() override;

    // A drag under way goes on.
    void SetDraggable(bool draggable) { m_draggable = draggable; }
    bool IsDraggable() const { return m_draggable; }
    bool IsDragging() const { return m_dragging; }
    CImageWidgetPtrT GetBack() const { return m_back; }

    bool OnMouseMove(const misc::Vector<int>& position, int modifiers, bool broadcast) override;
    // A press that no child takes starts a drag when draggable.
    bool OnMouseDown(const misc::Vector<int>& position, MouseButtons button, int modifiers, bool broadcast) override;
    // The second press of a double click is a press: a child's double click, else a drag.
    bool OnDoubleClick(const misc::Vector<int>& position, int modifiers, bool broadcast) override;
    bool OnMouseUp(const misc::Vector<int>& position, MouseButtons button, int modifiers, bool broadcast) override;
    // "draggable", "back_image", then the widget load.
    void Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) override;

private:
    // Starts a drag at the pointer when draggable; true then.
    bool Grab(const misc::Vector<int>& position);
    // Keeps the grabbed spot under the pointer.
    void Drag(const misc::Vector<int>& position);

    bool m_draggable = true;
    bool m_dragging = false;
    misc::Vector<float> m_grab;
    CImageWidgetPtrT m_back;
};

class CTabWidget : public CWidget {
public:
    // A tab button and the content it shows.
    typedef std::pair<CWidgetPtrT, CWidgetPtrT> PanelT;

    explicit CTabWidget(const std::wstring& id = std::wstring(), int layer = 0, int broadcastMask = 0);
    ~CTabWidget() override;

    int EnumPanels() const { return (int)m_panels.size(); }
    int GetSelectedPanel() const { return m_selected; }
    // Shows that panel and hides the one shown before; out of range or the
    // current index changes nothing.
    void SelectPanel(int index);
    // Null outside [0, count) or when no content has the id.
    CWidget* GetPanelContent(int index) const;
    CWidget* GetPanelContent(const std::wstring& contentId) const;
    CButtonWidget* GetPanelButton(int index) const;
    // -1 when no content has the id.
    int GetPanelIndex(const std::wstring& contentId) const;
    // Gives every content one common size that fits the tabs and each content.
    void FitPanels();
    bool IsAlignmentLeft() const { return m_alignmentLeft; }
    CImageWidgetPtrT GetBack() const { return m_back; }

    misc::Vector<float> GetPreferredSize() const override;
    // Passes actions up, then selects the panel whose tab was pressed.
    void OnChildAction(const std::wstring& action, CWidget* sender) override;
    // Appends the panels of the element's "tabs".
    void Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) override;

    // Raises "panel_selected" to the parent.
    virtual void OnPanelSelected();

private:
    CImageWidgetPtrT m_back;
    std::vector<PanelT> m_panels;
    int m_selected = -1;
    float m_tabOffsetLeft = 0;
    float m_tabOffsetRight = 0;
    float m_tabOffsetBottom = 0;
    bool m_alignmentLeft = false;
};

typedef boost::intrusive_ptr<CToolbarWidget> CToolbarWidgetPtrT;
typedef boost::intrusive_ptr<CTabWidget> CTabWidgetPtrT;

}} // namespace velm::gui
