/*
 * Implements the scrolling grid widget. Load reads the cell size, the column count, the starting
 * rows and the visible rows from the layout element, and builds a scroll bar when the template
 * names one. AddRow creates each cell's holder, back and highlight widgets. LayOut places every
 * cell by column and row, shifted up by the scroll value. The mouse handlers map a point to a
 * cell, play the template's sounds and raise "cell_selected", "mouse_click" and "double_click" to
 * the parent. DoDraw renders only the drawn cells of rows in view, clipped to the visible rows.
 * The class registers its factory during static initialization.
 */
#include "game/fixed_table_widget.h"

#include <cmath>
#include <cwchar>
#include <new>

#include "core/settings.h"
#include "game/game_services.h"
#include "graphics/renderer.h"
#include "gui/widget_factory.h"
#include "gui/widget_sound.h"

namespace kesta {

using velm::core::CSettingsGroup;
using velm::gui::CImageWidget;
using velm::gui::CWidgetPtrT;
using velm::misc::Vector;

namespace {
// Empty or missing numbers read as 0.
int IntValue(const CSettingsGroup& element, const wchar_t* name) {
    return (int)std::wcstol(element.GetValue(name).c_str(), nullptr, 10);
}
float FloatValue(const CSettingsGroup& element, const wchar_t* name) {
    return std::wcstof(element.GetValue(name).c_str(), nullptr);
}
} // namespace

CFixedTableWidget::CFixedTableWidget() : CWidget(L"", 0, BroadcastOnMouseMove) {}

CFixedTableWidget::~CFixedTableWidget() {}

// The flag is never cleared, not even by a later Load, so only the first problem a table meets is
// logged.
void CFixedTableWidget::LogDegenerate(const wchar_t* what) {
    if (m_degenerateLogged) return;
    m_degenerateLogged = true;
    GetGameLog().LogFormat(velm::core::CLogClient::Warning, L"Fixed table \"%ls\": %ls", GetId().c_str(), what);
}

// Without a parent the action is dropped.
void CFixedTableWidget::Raise(const wchar_t* action) {
    if (GetParent()) GetParent()->OnChildAction(action, this);
}

void CFixedTableWidget::Load(const CSettingsGroup& element, const CSettingsGroup& templates) {
    // Read only when present, so a layout without it keeps the earlier value (true by default).
    // Any text other than "true" gives false.
    if (element.IsValue(L"draw_selection_before_cell"))
        m_selectionUnder = element.GetValue(L"draw_selection_before_cell") == L"true";
    // Sounds, default backgrounds and the scroll template come from the template. Cell sizes and
    // counts come from the element itself.
    const CSettingsGroup& look = velm::gui::GetWidgetTemplate(element, templates, L"fixed_table_template");
    CWidget::Load(element, templates);
    m_soundOnOver = look.GetValue(L"sound_on_over");
    m_soundOnSelect = look.GetValue(L"sound_on_select");
    m_cellBackId = look.GetValue(L"default_cell_back_image");
    m_selectedBackId = look.GetValue(L"default_selected_cell_back_image");

    m_cellWidth = FloatValue(element, L"cell_size_x");
    m_cellHeight = FloatValue(element, L"cell_size_y");
    m_columnSetting = m_columns = IntValue(element, L"size_in_imagebox_x");
    m_visibleRows = IntValue(element, L"visible_height");
    if (m_columns <= 0) LogDegenerate(L"no columns: items cannot be added");
    if (m_cellWidth <= 0 || m_cellHeight <= 0) LogDegenerate(L"cells without a size cannot be hovered");
    m_rowCount = 0;
    const int rows = IntValue(element, L"size_in_imagebox_y");
    // The back ids and cell sizes above must be set before this loop, because AddRow copies them
    // into every new cell.
    for (int i = 0; i < rows; ++i) AddRow();

    // For example, 4 columns of width 64 and 3 visible rows of height 48 give a table of 256 ×
    // 144. A scroll bar, when present, adds its width on the right.
    const float width = (float)m_columnSetting * m_cellWidth;
    const float height = (float)m_visibleRows * m_cellHeight;
    if (!look.GetValue(L"scroll_template").empty()) {
        // A repeated Load replaces the old bar instead of adding a second one.
        if (m_scrollBar) {
            RemoveWidget(m_scrollBar);
            RemoveDeadWidgets();
        }
        m_scrollBar = new velm::gui::CScrollWidget();
        m_scrollBar->Load(look, templates);
        m_scrollBar->SetLayer(GetLayer());
        // These are provisional values. UpdateScrollBar sets the real wheel step, page and range
        // once there are rows and columns.
        m_scrollBar->SetMouseWheelK(1);
        m_scrollBar->SetValue(0);
        m_scrollBar->SetAnchors(AnchorTop | AnchorBottom);
        m_scrollBar->SetSize(m_scrollBar->GetSize().X, height);
        m_scrollBar->SetOffset(width, 0);
        SetSize(width + m_scrollBar->GetSize().X, height);
        AddWidget(m_scrollBar);
        UpdateScrollBar();
    } else {
        SetSize(width, height);
    }
    LayOut();
}

void CFixedTableWidget::AddRow() {
    // With no columns the row is empty but is still counted in m_rowCount.
    std::vector<Cell> row(m_columns > 0 ? (size_t)m_columns : 0);
    for (Cell& cell : row) {
        cell.backId = m_cellBackId;
        cell.selectedBackId = m_selectedBackId;
        cell.holder = new CWidget(L"", 0, 0);
        cell.back = new CImageWidget(cell.backId, L"", 0, 0);
        cell.selectedBack = new CImageWidget(cell.selectedBackId, L"", 0, 0);
        cell.holder->AddFlags(FlagHidden);
        cell.back->AddFlags(FlagHidden);
        cell.selectedBack->AddFlags(FlagHidden);
    }
    // The row is copied into m_rows, and the second loop works on the stored copy. The selected
    // back is never added as a child: it is only drawn.
    m_rows.push_back(row);
    for (Cell& cell : m_rows.back()) {
        AddWidget(cell.back);
        AddWidget(cell.holder);
        cell.width = m_cellWidth;
        cell.height = m_cellHeight;
        cell.holder->SetSize(m_cellWidth, m_cellHeight);
        cell.back->SetSize(m_cellWidth, m_cellHeight);
        cell.selectedBack->SetSize(m_cellWidth, m_cellHeight);
    }
    ++m_rowCount;
    UpdateScrollBar();
    LayOut();
}

void CFixedTableWidget::UpdateScrollBar() {
    // This early return also skips LayOut, so a table without columns or rows is never laid out
    // here.
    if (m_columns <= 0 || m_rowCount <= 0) return;
    if (m_scrollBar) {
        // For example, 10 rows of height 48 with 3 visible give a range of 480, a page of 144, a
        // wheel step of 24 and a button step of 48. When every row fits, the bar hides and goes
        // back to 0, so row 0 sits at the top.
        if (m_visibleRows > 0 && m_visibleRows < m_rowCount) {
            m_scrollBar->RemFlags(FlagHidden | FlagDisabled);
            m_scrollBar->SetMaxValue((float)m_rowCount * m_cellHeight);
            m_scrollBar->SetPageSize((float)m_visibleRows * m_cellHeight);
            m_scrollBar->SetMouseWheelK(m_cellHeight / 2);
            m_scrollBar->SetButtonValue(m_cellHeight);
            m_scrollBar->SetOffset(GetSize().X - m_scrollBar->GetSize().X, 0);
            m_scrollBar->SetSize(m_scrollBar->GetSize().X, GetSize().Y - m_scrollBar->GetOffset().Y);
        } else {
            m_scrollBar->AddFlags(FlagHidden | FlagDisabled);
            m_scrollBar->SetValue(0);
        }
    }
    LayOut();
}

void CFixedTableWidget::LayOut() {
    // A scroll value v moves every cell up by v. With v = 96 and rows of height 48, row 2 sits at
    // y 0.
    const float top = m_scrollBar ? -m_scrollBar->GetValue() : 0.0f;
    for (size_t r = 0; r < m_rows.size(); ++r) {
        for (size_t c = 0; c < m_rows[r].size(); ++c) {
            const float x = (float)c * m_cellWidth, y = top + (float)r * m_cellHeight;
            Cell& cell = m_rows[r][c];
            cell.holder->SetOffset(x, y);
            cell.back->SetOffset(x, y);
            cell.selectedBack->SetOffset(x, y);
        }
    }
}

const CFixedTableWidget::Cell* CFixedTableWidget::GetCell(int column, int row) const {
    // Note the order (column, row). Negative or out-of-range indices give null.
    if (row < 0 || column < 0 || (size_t)row >= m_rows.size() || (size_t)column >= m_rows[row].size()) return nullptr;
    return &m_rows[row][column];
}

CFixedTableWidget::CellT CFixedTableWidget::AddItem(const CWidgetPtrT& item, int row, int column) {
    // Refused before any cell is sought, since AddRow would only add empty rows here.
    if (m_columns <= 0) {
        LogDegenerate(L"no columns: items cannot be added");
        return CellT(-1, -1);
    }
    // An existing cell takes the item even when it already holds one.
    Cell* cell = const_cast<Cell*>(GetCell(column, row));
    if (!cell || !cell->holder) {
        cell = nullptr;
        // Only the last row is searched, so free cells in earlier rows are not refilled. For
        // example, with 3 columns and holders 0 and 1 filled, the item goes to column 2. When all
        // three are filled, a new row is added and the item goes to its column 0.
        if (!m_rows.empty()) {
            std::vector<Cell>& last = m_rows.back();
            for (size_t c = 0; c < last.size(); ++c) {
                if (last[c].holder && last[c].holder->GetChildren().empty()) {
                    cell = &last[c];
                    row = (int)m_rows.size() - 1;
                    column = (int)c;
                    break;
                }
            }
        }
        if (!cell) {
            AddRow();
            row = (int)m_rows.size() - 1;
            column = 0;
            cell = &m_rows.back()[0];
        }
    }
    cell->holder->AddWidget(item);
    // A null item clears FlagHasItem, so FindItemCell no longer hits that cell.
    if (item)
        cell->flags |= FlagHasItem;
    else
        cell->flags &= ~FlagHasItem;
    return CellT(column, row);
}

void CFixedTableWidget::ClearTable() {
    for (auto& row : m_rows) {
        for (Cell& cell : row) {
            // Only the children are removed. The selected backs were never added as children.
            RemoveWidget(cell.back);
            RemoveWidget(cell.holder);
        }
    }
    RemoveDeadWidgets();
    m_rows.clear();
    m_rowCount = 0;
}

velm::gui::CWidget* CFixedTableWidget::GetCellWidget(int column, int row) const {
    const Cell* cell = GetCell(column, row);
    return cell ? cell->holder.get() : nullptr;
}

// The arguments come in the order (row, column), unlike GetCell. A cell that does not exist clears
// the selection, and the action is raised either way.
void CFixedTableWidget::SelectCell(int row, int column) {
    m_selected = GetCell(column, row) ? CellT(column, row) : CellT(-1, -1);
    Raise(L"cell_selected");
    UpdateScrollBar();
    LayOut();
}

// Measured in the widget's own coordinates, and over its whole size, the scroll bar column
// included.
bool CFixedTableWidget::InsideTable(const Vector<int>& p) const {
    return p.X >= 0 && p.Y >= 0 && (float)p.X < GetSize().X && (float)p.Y < GetSize().Y;
}

bool CFixedTableWidget::OnMouseMove(const Vector<int>& position, int modifiers, bool broadcast) {
    // The first cell's holder gives the grid origin, which already includes the scroll offset.
    if (m_rows.empty() || m_rows[0].empty() || !m_rows[0][0].holder) return false;
    if (m_cellWidth > 0 && m_cellHeight > 0) {
        const Vector<float>& origin = m_rows[0][0].holder->GetOffset();
        // For example, with the origin at y -96 and rows of height 48, a point at y 10 gives row
        // (10 + 96) / 48 = 2. Truncation puts points just above or left of the origin into row or
        // column 0, and the polygon test below rejects them.
        const int column = (int)(((float)position.X - origin.X) / m_cellWidth);
        const int row = (int)(((float)position.Y - origin.Y) / m_cellHeight);
        const Cell* cell = GetCell(column, row);
        if (row >= 0 && cell && cell->holder->GetPoly().IsContains(position)) {
            if (CellT(column, row) != m_lastHovered) {
                // The sound plays only when the hovered cell changes, so moving within one cell
                // plays it once.
                if (InsideTable(position)) velm::gui::PlayWidgetSound(m_soundOnOver);
                m_lastHovered = CellT(column, row);
            }
        } else {
            m_lastHovered = CellT(-1, -1);
        }
    }
    // The event is always passed to the base, hit or miss.
    return CWidget::OnMouseMove(position, modifiers, broadcast);
}

bool CFixedTableWidget::FindItemCell(const Vector<int>& position, CellT& found) const {
    for (size_t r = 0; r < m_rows.size(); ++r) {
        for (size_t c = 0; c < m_rows[r].size(); ++c) {
            const Cell& cell = m_rows[r][c];
            // Cells are scanned row by row, and the first hit wins.
            if ((cell.flags & FlagHasItem) && cell.holder->GetPoly().IsContains(position)) {
                found = CellT((int)c, (int)r);
                return true;
            }
        }
    }
    return false;
}

bool CFixedTableWidget::OnMouseDown(const Vector<int>& position, MouseButtons button, int modifiers, bool broadcast) {
    // Only the left button selects. Other buttons go straight to the base.
    if (button != LeftButton) return CWidget::OnMouseDown(position, button, modifiers, broadcast);
    CellT found;
    if (FindItemCell(position, found)) {
        if (found != m_selected && InsideTable(position)) velm::gui::PlayWidgetSound(m_soundOnSelect);
        SelectCell(found.second, found.first);
    }
    // Raised on every left click, even one that hits no item, and after any "cell_selected".
    Raise(L"mouse_click");
    CWidget::OnMouseDown(position, button, modifiers, broadcast);
    return true;
}

bool CFixedTableWidget::OnDoubleClick(const Vector<int>& position, int modifiers, bool broadcast) {
    CellT found;
    if (FindItemCell(position, found)) {
        if (found != m_selected && InsideTable(position)) velm::gui::PlayWidgetSound(m_soundOnSelect);
        SelectCell(found.second, found.first);
        // Unlike a single click, a double click raises its action only when it hits an item.
        Raise(L"double_click");
    }
    CWidget::OnDoubleClick(position, modifiers, broadcast);
    return true;
}

bool CFixedTableWidget::OnMouseUp(const Vector<int>& position, MouseButtons button, int modifiers, bool broadcast) {
    LayOut();
    return CWidget::OnMouseUp(position, button, modifiers, broadcast);
}

bool CFixedTableWidget::OnMouseWheel(const Vector<int>& position, int delta, int modifiers, bool broadcast) {
    // Children such as the scroll bar get the wheel first. Otherwise it is forwarded to a visible,
    // enabled bar in the bar's own coordinates.
    if (CWidget::OnMouseWheel(position, delta, modifiers, broadcast)) return true;
    if (!m_scrollBar || m_scrollBar->IsHidden() || m_scrollBar->IsDisabled()) return false;
    return m_scrollBar->OnMouseWheel(m_scrollBar->AdaptPos(position), delta, modifiers, broadcast);
}

void CFixedTableWidget::OnChildAction(const std::wstring& action, velm::gui::CWidget* sender) {
    CWidget::OnChildAction(action, sender);
    // Moving the scroll bar moves the cells.
    if (action == L"value_changed" && m_scrollBar && sender == m_scrollBar.get()) LayOut();
}

void CFixedTableWidget::DoDraw(velm::graphics::CRenderer& renderer) {
    CWidget::DoDraw(renderer);
    renderer.PushState();
    velm::graphics::CRenderStateGuard state(&renderer);
    // The clip covers only the grid columns and the visible rows, so the scroll bar area and rows
    // scrolled out are cut off. The cells' widgets carry FlagHidden; this loop is what renders
    // them.
    const float width = (float)m_columns * m_cellWidth, height = (float)m_visibleRows * m_cellHeight;
    renderer.SetClipPoly(velm::misc::Poly4FromPoints(Vector<float>(0, 0), Vector<float>(width, 0),
                                                     Vector<float>(width, height), Vector<float>(0, height)));
    for (size_t r = 0; r < m_rows.size(); ++r) {
        if (!RowInView(r)) continue;
        for (size_t c = 0; c < m_rows[r].size(); ++c) {
            Cell& cell = m_rows[r][c];
            if (!(cell.flags & FlagDrawn)) continue;
            // The back is always drawn first. m_selectionUnder chooses whether the highlight goes
            // beneath the item or over it.
            cell.back->Render(renderer);
            const bool selected = m_selected == CellT((int)c, (int)r);
            if (m_selectionUnder) {
                if (selected) cell.selectedBack->Render(renderer);
                cell.holder->Render(renderer);
            } else {
                cell.holder->Render(renderer);
                if (selected) cell.selectedBack->Render(renderer);
            }
        }
    }
}

// The first cell's holder stands for the whole row. With 3 visible rows of height 48 the view is y
// 0 to 144: a row at y -48 ends at 0 and is out of view, while one at -47 is in view.
bool CFixedTableWidget::RowInView(size_t row) const {
    if (row >= m_rows.size() || m_rows[row].empty()) return false;
    const velm::gui::CWidget& first = *m_rows[row][0].holder;
    return first.GetOffset().Y + first.GetSize().Y > 0 && first.GetOffset().Y < (float)m_visibleRows * m_cellHeight;
}

// This is a linear search over every cell on each query. Children that are not cell widgets fall
// back to the base.
bool CFixedTableWidget::IsChildShown(const velm::gui::CWidget& child) const {
    for (size_t r = 0; r < m_rows.size(); ++r)
        for (const Cell& cell : m_rows[r])
            if (cell.holder.get() == &child || cell.back.get() == &child)
                return (cell.flags & FlagDrawn) && RowInView(r);
    return CWidget::IsChildShown(child);
}

// With nothrow new, a failed allocation hands the factory a null pointer instead of throwing.
velm::gui::CWidget* CreateFixedTableWidget() { return new (std::nothrow) CFixedTableWidget(); }

bool RegisterFixedTableWidget() {
    return velm::gui::CWidgetFactory::Instance().Register(L"fixed_table_widget", &CreateFixedTableWidget);
}

namespace {
// Registered while the program starts, before any layout loads.
const bool g_registered = RegisterFixedTableWidget();
} // namespace

} // namespace kesta
