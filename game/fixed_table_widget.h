#pragma once
// A grid of equal cells, a fixed number of columns wide, that grows by whole
// rows and shows a fixed number of rows at a time with a vertical scroll bar.
// Each cell holds an item widget, a background and a highlight for the selected
// cell; selection, clicks and double clicks go to the parent as actions.
#include <string>
#include <utility>
#include <vector>

#include "gui/image_widget.h"
#include "gui/slider_widget.h"

namespace kesta {

class CFixedTableWidget : public velm::gui::CWidget {
public:
    // (column, row); (-1, -1) for none.
    typedef std::pair<int, int> CellT;

    struct Cell {
        velm::gui::CWidgetPtrT holder;          // parent of the item widget
        velm::gui::CImageWidgetPtrT back;
        velm::gui::CImageWidgetPtrT selectedBack;  // not a child: only drawn
        std::wstring backId;
        std::wstring selectedBackId;
        float width = 0, height = 0;
        int flags = FlagDrawn;
    };
    enum CellFlags { FlagHasItem = 1, FlagDrawn = 2 };

    CFixedTableWidget();
    ~CFixedTableWidget() override;

    void Load(const velm::core::CSettingsGroup& element, const velm::core::CSettingsGroup& templates) override;

    // Puts the item into cell (column, row) when it exists, else into the first
    // free cell of the last row, adding a row when that is full; (-1, -1) appends.
    CellT AddItem(const velm::gui::CWidgetPtrT& item, int row = -1, int column = -1);
    void ClearTable();
    CellT GetSelectedCell() const { return m_selected; }
    velm::gui::CWidget* GetCellWidget(int column, int row) const;
    void SelectCell(int row, int column);

    int GetColumns() const { return m_columns; }
    int GetRows() const { return m_rowCount; }
    int GetVisibleRows() const { return m_visibleRows; }
    velm::gui::CScrollWidgetPtrT GetScrollBar() const { return m_scrollBar; }
    const Cell* GetCell(int column, int row) const;
    bool IsSelectionUnderContent() const { return m_selectionUnder; }
    CellT GetLastHovered() const { return m_lastHovered; }

    bool OnMouseMove(const velm::misc::Vector<int>& position, int modifiers, bool broadcast) override;
    bool OnMouseDown(const velm::misc::Vector<int>& position, MouseButtons button, int modifiers,
                     bool broadcast) override;
    bool OnMouseUp(const velm::misc::Vector<int>& position, MouseButtons button, int modifiers,
                   bool broadcast) override;
    bool OnDoubleClick(const velm::misc::Vector<int>& position, int modifiers, bool broadcast) override;
    bool OnMouseWheel(const velm::misc::Vector<int>& position, int delta, int modifiers, bool broadcast) override;
    void OnChildAction(const std::wstring& action, velm::gui::CWidget* sender) override;
    void DoDraw(velm::graphics::CRenderer& renderer) override;
    // A cell's holder and back, hidden from the tree, show when the table draws
    // them: a drawn cell in a row in view.
    bool IsChildShown(const velm::gui::CWidget& child) const override;

private:
    void AddRow();
    void UpdateScrollBar();
    void LayOut();
    // The first cell with an item whose holder holds the point; false when none.
    bool FindItemCell(const velm::misc::Vector<int>& position, CellT& found) const;
    bool InsideTable(const velm::misc::Vector<int>& position) const;
    // Some of the row lies within the visible rows (the scroll included).
    bool RowInView(size_t row) const;
    void Raise(const wchar_t* action);
    // Logs a table that cannot work (no columns, cells without size) once.
    void LogDegenerate(const wchar_t* what);

    std::vector<std::vector<Cell>> m_rows;
    velm::gui::CScrollWidgetPtrT m_scrollBar;
    int m_columnSetting = 0;
    int m_visibleRows = 0;
    float m_cellWidth = 0, m_cellHeight = 0;
    CellT m_selected{-1, -1};
    int m_columns = 0;
    int m_rowCount = 0;
    std::wstring m_cellBackId;
    std::wstring m_selectedBackId;
    CellT m_lastHovered{0, 0};
    std::wstring m_soundOnOver;
    std::wstring m_soundOnSelect;
    bool m_selectionUnder = true;
    bool m_degenerateLogged = false;
};

typedef boost::intrusive_ptr<CFixedTableWidget> CFixedTableWidgetPtrT;

velm::gui::CWidget* CreateFixedTableWidget();
bool RegisterFixedTableWidget();

} // namespace kesta
