#pragma once
// Rows of cells over background images, with columns as wide as their widest
// cell or a flex share of the table, an optional title row that stays while
// the other rows scroll under it, a vertical scroll bar, row selection, double
// clicks and grid lines cut from one strip of 15 pieces. The row elements of
// the last Load are kept so rows can be added again by index.
#include <vector>

#include "core/settings.h"
#include "graphics/image.h"
#include "gui/image_widget.h"
#include "gui/slider_widget.h"

namespace velm { namespace gui {

class CTableWidget : public CWidget {
public:
    struct CCell {
        CWidgetPtrT Widget;     // null in an empty cell
        CImageWidgetPtrT Back;  // null in an empty cell
        int Flex = 0;
        std::wstring BackImageId;
        float Width = 0, Height = 0;
    };
    typedef std::vector<CCell> RowT;

    // The strip's pieces, by index.
    enum LinePieces {
        PieceTopLeft, PieceTopRight, PieceBottomLeft, PieceBottomRight, PieceLeftJunction, PieceTopJunction,
        PieceRightJunction, PieceBottomJunction, PieceCrossing, PieceTopBorder, PieceBottomBorder, PieceLeftBorder,
        PieceRightBorder, PieceHorizontal, PieceVertical, PieceCount
    };

    explicit CTableWidget(const std::wstring& id = std::wstring(), int layer = 0, int broadcastMask = 0);
    ~CTableWidget() override;

    // (columns, rows).
    misc::Vector<int> GetCellsCount() const { return misc::Vector<int>(m_columnCount, m_rowCount); }
    // Null outside the table and for an empty cell.
    CWidget* GetCell(int row, int column) const;
    const CCell* GetCellRecord(int row, int column) const;
    int GetSelectedRow() const { return m_selectedRow; }
    // Gives the row the selection background and the row before its own
    // backgrounds again; raises "row_selected". The title row, the selected
    // row and rows outside the table change nothing.
    void SelectRow(int row);
    // Sizes the table to its preferred size.
    void FitCells();
    // Drops every cell (they leave at the next update); the row templates and
    // the scroll bar stay.
    void ClearTable();
    // Appends a row of "cell" elements; sizes wait for SetSize or FitCells.
    void LoadRow(const core::CSettingsGroup& row, const core::CSettingsGroup& templates);
    // Appends the stored row template of that index; nothing out of range.
    void LoadRowByIndex(int index);
    int GetRowTemplateCount() const { return (int)m_rowTemplates.size(); }
    void PlaceCells();
    void UpdateScrollBar();

    CScrollWidgetPtrT GetScrollBar() const { return m_scrollBar; }
    const std::vector<float>& GetColumnWidths() const { return m_columnWidths; }
    const std::vector<float>& GetRowHeights() const { return m_rowHeights; }
    int GetTableHeight() const { return m_tableHeight; }
    bool HasTitle() const { return m_hasTitle; }
    bool IsSelectionEnabled() const { return m_enableSelection; }
    const graphics::CImage& GetLinePiece(int index) const { return m_pieces[index]; }
    misc::Vector<float> GetPieceSize() const { return misc::Vector<float>(m_pieceWidth, m_pieceHeight); }

    void SetSize(float width, float height) override;
    misc::Vector<float> GetPreferredSize() const override;
    void OnChildAction(const std::wstring& action, CWidget* sender) override;
    bool OnMouseDown(const misc::Vector<int>& position, MouseButtons button, int modifiers, bool broadcast) override;
    bool OnDoubleClick(const misc::Vector<int>& position, int modifiers, bool broadcast) override;
    bool OnMouseWheel(const misc::Vector<int>& position, int delta, int modifiers, bool broadcast) override;
    void Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) override;
    // The cells and the grid lines.
    void DoDraw(graphics::CRenderer& renderer) override;

    // Raises "row_selected" to the parent.
    virtual void OnRowSelected();

private:
    struct CSizes {
        std::vector<float> natural;  // per column
        std::vector<int> flex;       // per column
        std::vector<float> rows;     // per row
        int flexSum = 0;
        float fixed = 0;
    };
    CSizes ComputeSizes() const;
    // The rows shown at once (all when the table height is 0 or not below the
    // row count), and their height.
    int VisibleRows() const;
    // Whether the rows scroll: a scroll bar and more rows than are shown.
    bool Scrolls() const;
    float VisibleHeight() const;
    // Whether the point lies in a row hidden under the title.
    bool IsUnderTitle(int row, const misc::Vector<int>& position) const;
    // The row of every cell under the point, from firstRow on, in row order.
    std::vector<int> CellHits(const misc::Vector<int>& position, int firstRow) const;
    void FillRows();
    void SetRowBacks(int row, bool selected);
    void RenderRow(graphics::CRenderer& renderer, int row);
    void DrawPiece(graphics::CRenderer& renderer, int piece, float x, float y, float w, float h) const;

    std::vector<RowT> m_rows;
    std::wstring m_defaultBackImage;
    int m_columnCount = 0;
    int m_rowCount = 0;
    std::vector<float> m_columnWidths;
    std::vector<float> m_rowHeights;
    std::vector<float> m_rowTops;  // where PlaceCells put each row
    int m_tableHeight = 0;
    CScrollWidgetPtrT m_scrollBar;
    bool m_hasTitle = false;
    bool m_enableSelection = false;
    std::wstring m_selectionBack;
    int m_selectedRow = -1;
    // Bumped when rows are cleared or added, so walks that call handlers stop.
    unsigned m_rowsGeneration = 0;
    graphics::CImage m_pieces[PieceCount];
    float m_pieceWidth = 0, m_pieceHeight = 0;
    std::vector<core::SettingsGroupPtrT> m_rowTemplates;
    // A copy of the template group of the last Load, so that rows loaded
    // later by index never reach a group that is gone.
    core::SettingsGroupPtrT m_templates;
};

typedef boost::intrusive_ptr<CTableWidget> CTableWidgetPtrT;

}} // namespace velm::gui
