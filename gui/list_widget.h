#pragma once
// A list box: one-line texts, each shown by a label of its own, over a box
// background, with a vertical bar that shows only while the lines do not fit,
// hover and selection colours, a click sound and the action "line_selected".
// The labels are not children: the list places, draws and hit-tests them.
#include <map>
#include <string>
#include <vector>

#include "graphics/font.h"
#include "graphics/image.h"
#include "gui/image_widget.h"
#include "gui/label_widget.h"
#include "gui/slider_widget.h"

namespace velm { namespace gui {

class CListWidget : public CWidget {
public:
    enum ListColors {
        ListColorTextNormal = 0,
        ListColorTextSelected = 1,
        ListColorTextOver = 2,
        ListColorSelection = 3
    };

    CListWidget(const graphics::CImage& backImage = graphics::CImage(),
                const CScrollWidgetPtrT& scrollBar = CScrollWidgetPtrT(), const graphics::CFont* font = nullptr,
                const std::wstring& id = std::wstring(), int layer = 0, int broadcastMask = 0);
    ~CListWidget() override;

    // Only with a font.
    void AddLine(const std::wstring& text);
    void SetLine(unsigned index, const std::wstring& text);
    std::wstring GetLine(unsigned index) const;
    // -1 when no line has exactly that text.
    int FindLine(const std::wstring& text) const;
    unsigned EnumLines() const { return (unsigned)m_lines.size(); }
    void RemoveLine(unsigned index);
    // Keeps the selected index.
    void ClearLines();
    // Accepted below the line count; any negative index clears the selection.
    void SelectLine(int index, bool notify);
    int GetSelectedLine() const { return m_selected; }
    int GetHoveredLine() const { return m_hovered; }
    // A value of 0 or less gives 5.
    void SetListHeight(int lines) { m_visibleLines = lines > 0 ? lines : 5; }
    int GetListHeight() const { return m_visibleLines; }
    float CalcHeightToFitLines(unsigned lines) const;
    float GetScrollWidth() const { return m_scrollBar ? m_scrollBar->GetSize().X : 0.0f; }
    void SetLineJustifications(int horizontal, int vertical);
    void SetListColors(ListColors index, const graphics::Color& color) { m_colors[index] = color; }
    // An index never set reads (255, 255, 255, 255), which is then stored.
    const graphics::Color& GetListColor(ListColors index) const;
    float GetScrollOffset() const { return m_scrollOffset; }
    const graphics::CFont* GetFont() const { return m_font; }
    CScrollWidgetPtrT GetScrollBar() const { return m_scrollBar; }
    CImageWidgetPtrT GetBackground() const { return m_background; }
    CLabelWidgetPtrT GetLineLabel(unsigned index) const {
        return index < m_lines.size() ? m_lines[index] : CLabelWidgetPtrT();
    }
    const std::wstring& GetSelectSound() const { return m_selectSound; }
    // The line under a point (list coordinates), -1 for none.
    int LineAt(const misc::Vector<int>& position) const;

    void SetSize(float width, float height) override;
    misc::Vector<float> GetPreferredSize() const override;
    void OnChildAction(const std::wstring& action, CWidget* sender) override;
    bool OnMouseMove(const misc::Vector<int>& position, int modifiers, bool broadcast) override;
    bool OnMouseDown(const misc::Vector<int>& position, MouseButtons button, int modifiers, bool broadcast) override;
    bool OnMouseWheel(const misc::Vector<int>& position, int delta, int modifiers, bool broadcast) override;
    void Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) override;
    void DoDraw(graphics::CRenderer& renderer) override;

    // Raises "line_selected" to the parent.
    virtual void OnLineSelected();

private:
    float LineHeight() const { return m_font ? (float)m_font->PixHeight : 0.0f; }
    void UpdateLineColors();
    void PlaceLines();
    void UpdateScrollBar();
    void ResetHover();

    CScrollWidgetPtrT m_scrollBar;
    CImageWidgetPtrT m_background;
    const graphics::CFont* m_font;
    std::vector<CLabelWidgetPtrT> m_lines;
    mutable std::map<int, graphics::Color> m_colors;
    int m_visibleLines = 5;
    int m_justifyH = 0;
    int m_justifyV = 0;
    int m_selected = -1;
    int m_hovered = -1;
    float m_scrollOffset = 0;
    std::wstring m_selectSound;
    Insets<float> m_labelInsets;
};

typedef boost::intrusive_ptr<CListWidget> CListWidgetPtrT;

}} // namespace velm::gui
