#pragma once
// A row of icons that grow as the mouse comes near and shrink back as it moves
// away, over a background strip that follows the row's width. The icons are the
// child widgets the layout declares; the panel only resizes them and tells its
// parent ("active_changed") which one lies nearest the mouse.
#include <string>
#include <vector>

#include "gui/image_widget.h"
#include "gui/widget.h"

namespace kesta {

class CMacOsPanelWidget : public velm::gui::CWidget {
public:
    struct CIcon : velm::misc::CRefCountedObj {
        CIcon(float cx, float cy, const velm::gui::CWidgetPtrT& w)
            : coefficientX(cx), coefficientY(cy), widget(w), baseWidth(w->GetSize().X), baseHeight(w->GetSize().Y) {}
        // Weighted distance from the icon's centre line to the point; a point
        // below the icon's top counts as level with it.
        float GetDistance(const velm::misc::Vector<int>& point) const;

        float coefficientX, coefficientY;
        velm::gui::CWidgetPtrT widget;
        float baseWidth, baseHeight;
        float scale = 1;
    };
    typedef boost::intrusive_ptr<CIcon> CIconPtrT;

    CMacOsPanelWidget();
    ~CMacOsPanelWidget() override;

    velm::misc::Vector<float> GetPreferredSize() const override;
    // Magnifies by the pointer and passes the move on to the icons; never takes it.
    bool OnMouseMove(const velm::misc::Vector<int>& position, int modifiers, bool broadcast) override;
    // A press on the panel is its icons' or nobody's: it never reaches what
    // lies under the panel, also between the icons or on a disabled one.
    bool OnMouseDown(const velm::misc::Vector<int>& position, MouseButtons button, int modifiers,
                     bool broadcast) override;
    // The same for the second press of a double click.
    bool OnDoubleClick(const velm::misc::Vector<int>& position, int modifiers, bool broadcast) override;
    void Load(const velm::core::CSettingsGroup& element, const velm::core::CSettingsGroup& templates) override;
    // Keeps the background under the icons; drops the pointer's effects when
    // a window opens over the panel.
    void DoUpdate() override;

    void UpdateMagnification(const velm::misc::Vector<int>& point);
    void LayoutBackground();
    void RaiseActiveChanged();

    const std::wstring& GetActiveId() const { return m_ActiveId; }
    const std::vector<CIconPtrT>& GetIcons() const { return m_Icons; }
    bool IsMouseOver() const { return m_MouseOver; }
    velm::gui::CImageWidgetPtrT GetBackground() const { return m_Background; }

private:
    velm::gui::CImageWidgetPtrT m_Background;
    velm::misc::Vector<float> m_BackgroundOffset;
    float m_InsetLeft = 0, m_InsetRight = 0, m_InsetTop = 0, m_InsetBottom = 0;
    std::wstring m_ActiveId;
    std::vector<CIconPtrT> m_Icons;
    bool m_MouseOver = false;
    float m_Time = 0;
    float m_MinCoefficient = 0;
    float m_Distance = 0;
    float m_MaxInc = 0;
    bool m_degenerateLogged = false;
    bool m_covered = false;
};

velm::gui::CWidget* CreateMacOsPanelWidget();
bool RegisterMacOsPanelWidget();

} // namespace kesta
