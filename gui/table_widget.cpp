/*
 * Lays out child widgets in a grid loaded from settings and draws its lines from one image strip.
 * Load reads the look, the optional scroll bar and each "row" group; LoadRow turns each "cell"
 * into a hidden CWidget plus a background CImageWidget. SetSize works out column widths and row
 * heights, UpdateScrollBar sets the bar's range, and PlaceCells offsets the cells by the scroll
 * value while a title row stays at the top. The mouse handlers select rows and tell the parent of
 * double clicks, using m_rowsGeneration to stop once the rows were rebuilt. DoDraw renders the
 * rows and then the frame over them.
 */
#include "gui/table_widget.h"

#include <algorithm>

#include <boost/make_shared.hpp>

#include "graphics/renderer.h"
#include "gui/layout_box.h"
#include "gui/widget_values.h"

namespace velm { namespace gui {

using misc::Vector;

namespace {

const int kHiddenDisabled = CBaseWidget::FlagHidden | CBaseWidget::FlagDisabled;
// These flags are ORed onto each back image, keeping whatever flags it already has.
const int kBackFlags = graphics::CImage::FlagBoxImage | graphics::CImage::FlagIntDest;

// The flags are ORed in again after every SetImage, as LoadRow does for the first image.
void SetBackImage(CImageWidget& back, const std::wstring& imageId) {
    back.SetImage(imageId);
    graphics::CImage& image = back.GetImage();
    image.SetFlags(image.GetFlags() | kBackFlags);
}

// A cell without a widget or a layout box counts as 0 by 0, adding nothing to its row or column.
Vector<float> CellPreferredSize(const CTableWidget::CCell& cell) {
    if (!cell.Widget) return Vector<float>();
    CLayoutBoxPtrT box = cell.Widget->GetLayoutBox();
    return box ? box->GetPreferredSize() : Vector<float>();
}

} // namespace

CTableWidget::CTableWidget(const std::wstring& id, int layer, int broadcastMask) : CWidget(id, layer, broadcastMask) {
    // DoDraw uses this flag to skip rows outside the table's rectangle when there is no title
    // clip.
    AddFlags(FlagClipDraw);
}

CTableWidget::~CTableWidget() {}

const CTableWidget::CCell* CTableWidget::GetCellRecord(int row, int column) const {
    // Returns null for any position outside the grid or past the end of a row that FillRows has
    // not padded yet.
    if (row < 0 || row >= m_rowCount || column < 0 || column >= m_columnCount) return nullptr;
    if (column >= (int)m_rows[row].size()) return nullptr;
    return &m_rows[row][column];
}

CWidget* CTableWidget::GetCell(int row, int column) const {
    const CCell* cell = GetCellRecord(row, column);
    return cell ? cell->Widget.get() : nullptr;
}

// The selected row shows m_selectionBack in every cell, and a deselected row gets each cell's own
// BackImageId back.
void CTableWidget::SetRowBacks(int row, bool selected) {
    for (CCell& cell : m_rows[row])
        if (cell.Back) SetBackImage(*cell.Back, selected ? m_selectionBack : cell.BackImageId);
}

void CTableWidget::SelectRow(int row) {
    // Out-of-range rows, the row already selected and the title row are ignored, so OnRowSelected
    // fires only on a real change.
    if (row < 0 || row >= m_rowCount || row == m_selectedRow || (m_hasTitle && row == 0)) return;
    // m_selectedRow is -1 when nothing is selected, and this check skips it.
    if (m_selectedRow >= 0 && m_selectedRow < m_rowCount) SetRowBacks(m_selectedRow, false);
    m_selectedRow = row;
    SetRowBacks(row, true);
    OnRowSelected();
}

void CTableWidget::OnRowSelected() {
    // The parent hears "row_selected" with no index passed along.
    if (m_parent) m_parent->OnChildAction(L"row_selected", this);
}

void CTableWidget::FitCells() {
    const Vector<float> preferred = GetPreferredSize();
    SetSize(preferred.X, preferred.Y);
}

void CTableWidget::ClearTable() {
    // Focus is dropped before the cells are removed, so no removed cell stays focused.
    if (m_rowCount != 0 && m_columnCount != 0) SetChildFocused(nullptr);
    for (const RowT& row : m_rows)
        for (const CCell& cell : row) {
            RemoveWidget(cell.Widget);
            RemoveWidget(cell.Back);
        }
    m_rows.clear();
    m_rowTops.clear();
    m_rowCount = m_columnCount = 0;
    m_selectedRow = -1;
    // The new generation tells a mouse handler in progress that the rows it found are gone.
    ++m_rowsGeneration;
}

void CTableWidget::FillRows() {
    // Every row is padded with empty cells up to m_columnCount, so each row has the same number of
    // entries.
    for (RowT& row : m_rows) row.resize(m_columnCount);
}

void CTableWidget::LoadRow(const core::CSettingsGroup& rowElement, const core::CSettingsGroup& templates) {
    RowT row;
    for (const core::SettingsGroupPtrT& element : rowElement.GetChildren()) {
        if (element->GetId() != L"cell") continue;
        CCell cell;
        // Cells start hidden; RenderRow draws them itself from DoDraw.
        cell.Widget = new CWidget(L"", 0, 0);
        cell.Widget->Load(*element, templates);
        cell.Widget->AddFlags(FlagHidden);
        cell.BackImageId = element->GetValue(L"back_image");
        // Load reads default_back_image before loading any row, so this fallback is already set.
        if (cell.BackImageId.empty()) cell.BackImageId = m_defaultBackImage;
        cell.Back = new CImageWidget(cell.BackImageId, L"", 0, 0);
        cell.Back->AddFlags(FlagHidden);
        graphics::CImage& image = cell.Back->GetImage();
        image.SetFlags(image.GetFlags() | kBackFlags);
        cell.Flex = GetIntValue(*element, L"flex", 0);
        row.push_back(cell);
        // The back goes in first, matching RenderRow, which draws it under the widget.
        AddWidget(cell.Back);
        AddWidget(cell.Widget);
    }
    // A row wider than any before widens the table, and FillRows then pads the older rows.
    m_columnCount = std::max(m_columnCount, (int)row.size());
    m_rows.push_back(row);
    ++m_rowCount;
    ++m_rowsGeneration;
    FillRows();
}

// Adds another copy of a row kept by Load. An index out of range, or a table never loaded, does
// nothing.
void CTableWidget::LoadRowByIndex(int index) {
    if (index < 0 || index >= (int)m_rowTemplates.size() || !m_templates) return;
    LoadRow(*m_rowTemplates[index], *m_templates);
}

// Per column it takes the widest preferred width and the largest flex among its cells; per row it
// takes the tallest preferred height.
CTableWidget::CSizes CTableWidget::ComputeSizes() const {
    CSizes s;
    s.natural.assign(m_columnCount, 0.0f);
    s.flex.assign(m_columnCount, 0);
    s.rows.assign(m_rowCount, 0.0f);
    for (int r = 0; r < m_rowCount; ++r)
        for (int c = 0; c < m_columnCount && c < (int)m_rows[r].size(); ++c) {
            const CCell& cell = m_rows[r][c];
            if (!cell.Widget) continue;
            const Vector<float> preferred = CellPreferredSize(cell);
            s.rows[r] = std::max(s.rows[r], preferred.Y);
            s.natural[c] = std::max(s.natural[c], preferred.X);
            s.flex[c] = std::max(s.flex[c], cell.Flex);
        }
    // For example, columns of natural width 40 (flex 0), 30 (flex 1) and 50 (flex 2) give fixed 40
    // and flexSum 3.
    for (int c = 0; c < m_columnCount; ++c) {
        s.flexSum += s.flex[c];
        if (s.flex[c] == 0) s.fixed += s.natural[c];
    }
    return s;
}

// Rows scroll only when a bar exists and table_height is above 0 but below the row count.
bool CTableWidget::Scrolls() const { return m_scrollBar && m_tableHeight > 0 && m_tableHeight < m_rowCount; }

// The count is in rows, with the title included: table_height 4 over 10 rows shows 4, and 0 shows
// all.
int CTableWidget::VisibleRows() const {
    return m_tableHeight == 0 || m_tableHeight >= m_rowCount ? m_rowCount : m_tableHeight;
}

// Sums the heights of the rows shown from the top, whatever the scroll. It is zero until SetSize
// fills m_rowHeights.
float CTableWidget::VisibleHeight() const {
    float height = 0;
    const int shown = std::min(VisibleRows(), (int)m_rowHeights.size());
    for (int r = 0; r < shown; ++r) height += m_rowHeights[r];
    return height;
}

Vector<float> CTableWidget::GetPreferredSize() const {
    const CSizes s = ComputeSizes();
    float unit = 0;
    for (int c = 0; c < m_columnCount; ++c)
        if (s.flex[c] > 0) unit = std::max(unit, s.natural[c] * (float)s.flexSum / (float)s.flex[c]);
    // The bar's width is reserved whenever a bar exists, even if the rows end up not scrolling.
    const float bar = m_scrollBar ? m_scrollBar->GetSize().X : 0;
    float height = 0;
    for (int r = 0; r < VisibleRows(); ++r) height += s.rows[r];
    return Vector<float>(unit + s.fixed + bar, height);
}

void CTableWidget::SetSize(float width, float height) {
    CWidget::SetSize(width, height);
    const CSizes s = ComputeSizes();
    m_columnWidths = s.natural;
    // While the rows scroll, the bar's strip at the right is kept: flex columns spread
    // over it would hide the bar under their cells.
    const float bar = Scrolls() ? m_scrollBar->GetSize().X : 0;
    for (int c = 0; c < m_columnCount; ++c)
        if (s.flex[c] > 0) m_columnWidths[c] = (m_size.X - bar - s.fixed) * (float)s.flex[c] / (float)s.flexSum;
    m_rowHeights = s.rows;
    for (int r = 0; r < m_rowCount; ++r)
        for (int c = 0; c < m_columnCount && c < (int)m_rows[r].size(); ++c) {
            CCell& cell = m_rows[r][c];
            if (!cell.Widget) continue;
            cell.Width = m_columnWidths[c];
            cell.Height = m_rowHeights[r];
            // Each cell and its back get exactly the column width and row height, so cells line up
            // with the lines DoDraw draws at the summed widths.
            cell.Widget->SetSize(cell.Width, cell.Height);
            if (cell.Back) cell.Back->SetSize(cell.Width, cell.Height);
        }
    // A resize changes both the bar's range and the cells' places.
    UpdateScrollBar();
}

void CTableWidget::UpdateScrollBar() {
    // An empty table has nothing to place, and this return also keeps m_rowHeights[0] below from
    // being read.
    if (m_columnCount == 0 || m_rowCount == 0) return;
    if (m_scrollBar) {
        // The size test waits until SetSize has produced one height per row.
        if (Scrolls() && (int)m_rowHeights.size() == m_rowCount) {
            float total = 0;
            for (float h : m_rowHeights) total += h;
            float visible = VisibleHeight();
            // The fixed title is taken out of both range and page. With 10 rows of 20, a title and
            // table_height 4, the range is 180 and the page is 60.
            const float title = m_hasTitle ? m_rowHeights[0] : 0;
            total -= title;
            visible -= title;
            m_scrollBar->RemFlags(kHiddenDisabled);
            m_scrollBar->SetMaxValue(total);
            m_scrollBar->SetPageSize(visible);
            m_scrollBar->SetMouseWheelK(visible * 0.2f);
            // The bar runs down the table's own height, below the title.
            const float width = m_scrollBar->GetSize().X;
            m_scrollBar->SetOffset(m_size.X - width, title);
            m_scrollBar->SetSize(width, m_size.Y - title);
        } else {
            m_scrollBar->SetMaxValue(0);
            m_scrollBar->SetPageSize(0);
            m_scrollBar->AddFlags(kHiddenDisabled);
        }
    }
    PlaceCells();
}

void CTableWidget::PlaceCells() {
    // The scroll value shifts every row up except the title, which stays at y 0. With a 20-high
    // title, rows of 20 and scroll 30, row 1 is at -10 under the title and row 2 at 10.
    const float scroll = m_scrollBar ? m_scrollBar->GetValue() : 0;
    float y = -scroll;
    m_rowTops.assign(m_rowCount, 0.0f);
    for (int r = 0; r < m_rowCount; ++r) {
        const float rowY = m_hasTitle && r == 0 ? 0 : y;
        m_rowTops[r] = rowY;
        float x = 0;
        for (int c = 0; c < m_columnCount && c < (int)m_rows[r].size(); ++c) {
            const CCell& cell = m_rows[r][c];
            if (cell.Widget) cell.Widget->SetOffset(x, rowY);
            if (cell.Back) cell.Back->SetOffset(x, rowY);
            if (c < (int)m_columnWidths.size()) x += m_columnWidths[c];
        }
        if (r < (int)m_rowHeights.size()) y += m_rowHeights[r];
    }
}

void CTableWidget::OnChildAction(const std::wstring& action, CWidget* sender) {
    CWidget::OnChildAction(action, sender);
    // Only value changes of this table's own bar move the cells.
    if (action == L"value_changed" && sender && sender == m_scrollBar.get()) PlaceCells();
}

bool CTableWidget::IsUnderTitle(int row, const Vector<int>& position) const {
    // A point over the fixed title cannot hit a scrolled row lying under it.
    return m_hasTitle && row > 0 && !m_rowHeights.empty() && (float)position.Y < m_rowHeights[0];
}

// A row is listed once for each of its cells that contains the point.
std::vector<int> CTableWidget::CellHits(const Vector<int>& position, int firstRow) const {
    std::vector<int> hits;
    for (int r = firstRow; r < m_rowCount; ++r) {
        if (IsUnderTitle(r, position)) continue;
        for (const CCell& cell : m_rows[r])
            if (cell.Widget && cell.Widget->GetPoly().IsContains(position)) hits.push_back(r);
    }
    return hits;
}

// The cells hit are found first: the handlers reached from here may clear,
// reload or refill the table, so the rows are not walked across the calls and
// the calls stop once the rows changed.
bool CTableWidget::OnMouseDown(const Vector<int>& position, MouseButtons button, int modifiers, bool broadcast) {
    if (m_enableSelection) {
        const unsigned generation = m_rowsGeneration;
        for (int r : CellHits(position, 0)) {
            if (m_rowsGeneration != generation) break;
            SelectRow(r);
        }
    }
    return CWidget::OnMouseDown(position, button, modifiers, broadcast);
}

bool CTableWidget::OnDoubleClick(const Vector<int>& position, int modifiers, bool broadcast) {
    const unsigned generation = m_rowsGeneration;
    // The number of hits decides how many times the parent hears "table_double_click"; a title row
    // is left out.
    for (size_t i = 0, n = CellHits(position, m_hasTitle ? 1 : 0).size(); i < n; ++i) {
        if (m_rowsGeneration != generation || !m_parent) break;
        m_parent->OnChildAction(L"table_double_click", this);
    }
    return CWidget::OnDoubleClick(position, modifiers, broadcast);
}

bool CTableWidget::OnMouseWheel(const Vector<int>& position, int delta, int modifiers, bool broadcast) {
    // The wheel goes to the bar only when no child used it, and the table reports it handled
    // whenever it has a bar.
    if (!CWidget::OnMouseWheel(position, delta, modifiers, broadcast) && m_scrollBar)
        m_scrollBar->OnMouseWheel(position, delta, modifiers, broadcast);
    return m_scrollBar != nullptr;
}

void CTableWidget::Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) {
    ClearTable();
    // The table keeps its own copy of the templates so LoadRowByIndex can build rows after the
    // caller's group is gone.
    m_templates = boost::make_shared<core::CSettingsGroup>(std::wstring());
    templates.CopyTo(*m_templates);
    const core::CSettingsGroup& look = GetWidgetTemplate(element, templates, L"table_template");

    look.ReadString(L"default_back_image", m_defaultBackImage);
    if (look.IsValue(L"lines_image")) {
        const graphics::CImage strip(look.GetValue(L"lines_image"));
        const Vector<int> size = strip.GetTextureSize();
        // The strip holds PieceCount pieces side by side, and each keeps all but one pixel at each
        // side: 20-pixel pieces give source rects at 1, 21, 41 and so on, each 18 wide.
        const int piece = size.X / PieceCount;
        for (int i = 0; i < PieceCount; ++i) {
            m_pieces[i] = strip;
            m_pieces[i].SetSourceRect(misc::Rect<int>(1 + i * piece, 0, piece - 2, size.Y));
        }
        // DoDraw uses this width and height as the line thickness in every offset.
        m_pieceWidth = (float)(piece - 2);
        m_pieceHeight = (float)size.Y;
    }

    ReadIntValue(element, L"table_height", m_tableHeight);
    ReadBoolValue(element, L"has_title", m_hasTitle);
    ReadBoolValue(element, L"enable_selection", m_enableSelection);
    element.ReadString(L"selection_back", m_selectionBack);
    // The element's own selection_back wins, and the look's default fills in only when it is
    // empty.
    if (m_selectionBack.empty()) look.ReadString(L"default_selection_back", m_selectionBack);

    // A new bar replaces any earlier one. It starts hidden and disabled until UpdateScrollBar
    // finds rows to scroll.
    if (!look.GetValue(L"scroll_template").empty()) {
        RemoveWidget(m_scrollBar);
        m_scrollBar = new CScrollWidget();
        m_scrollBar->Load(look, templates);
        m_scrollBar->AddFlags(kHiddenDisabled);
        m_scrollBar->SetButtonValue(35);
    }

    m_rowTemplates.clear();
    // Each row group is copied for LoadRowByIndex and loaded at once; groups with another id are
    // skipped.
    for (const core::SettingsGroupPtrT& row : element.GetNamedChild(L"rows").GetChildren()) {
        if (row->GetId() != L"row") continue;
        core::SettingsGroupPtrT copy = boost::make_shared<core::CSettingsGroup>(std::wstring());
        row->CopyTo(*copy);
        m_rowTemplates.push_back(copy);
        LoadRow(*row, templates);
    }
    // Title cells move to LayerAlwaysOnTop, above the other rows' cells.
    if (m_hasTitle && m_rowCount > 0)
        for (const CCell& cell : m_rows[0]) {
            if (cell.Back) cell.Back->SetLayer(LayerAlwaysOnTop);
            if (cell.Widget) cell.Widget->SetLayer(LayerAlwaysOnTop);
        }
    FillRows();
    FitCells();

    if (m_scrollBar) {
        m_scrollBar->SetValue(0);
        m_scrollBar->SetAnchors(AnchorRight | AnchorTop | AnchorBottom);
        m_scrollBar->SetOffset(m_size.X - m_scrollBar->GetSize().X, 0);
        m_scrollBar->SetSize(0, m_size.Y);
        AddWidget(m_scrollBar);
        // Lays out the bar and places every cell for scroll value 0.
        UpdateScrollBar();
    }
    CWidget::Load(element, templates);
}

// ---- drawing ----

void CTableWidget::DrawPiece(graphics::CRenderer& renderer, int piece, float x, float y, float w, float h) const {
    m_pieces[piece].Draw(&renderer, misc::Rect<float>(x, y, w, h));
}

void CTableWidget::RenderRow(graphics::CRenderer& renderer, int row) {
    for (const CCell& cell : m_rows[row]) {
        if (cell.Back) cell.Back->Render(renderer);
        if (cell.Widget) cell.Widget->Render(renderer);
    }
}

// The strip's lines run through the middle of its pieces: every piece is drawn
// only between the pieces that end its line (corners, junctions), so that no
// line reaches past the frame, and no row line is drawn where it would lie
// against the frame's bottom or the title's line and show them doubled.
void CTableWidget::DoDraw(graphics::CRenderer& renderer) {
    CWidget::DoDraw(renderer);
    // Nothing is drawn until SetSize has given every row and column a size.
    if (m_rowCount == 0 || m_columnCount == 0 || (int)m_rowHeights.size() != m_rowCount ||
        (int)m_columnWidths.size() != m_columnCount)
        return;
    // Rows added since the last layout get their tops here.
    if ((int)m_rowTops.size() != m_rowCount) PlaceCells();
    const float pw = m_pieceWidth, ph = m_pieceHeight;
    float W = 0;
    for (float w : m_columnWidths) W += w;
    const float V = VisibleHeight();
    // A disabled bar means no scrolling, so its value is ignored.
    const float y0 = m_scrollBar && !m_scrollBar->IsDisabled() ? -m_scrollBar->GetValue() : 0;
    std::vector<float> columnLines;  // inner column boundaries
    {
        float sum = 0;
        for (int c = 0; c + 1 < m_columnCount; ++c) {
            sum += m_columnWidths[c];
            // Each inner line is centred on its boundary: widths 40 and 60 with a 4-pixel piece
            // put the first line at x 38.
            columnLines.push_back(-pw / 2 + sum);
        }
    }
    // The title gets its own frame only when the rows scroll; otherwise row 0 is drawn like any
    // other row.
    const bool titled = m_hasTitle && m_tableHeight > 0 && m_tableHeight < m_rowCount;
    const float r0 = titled ? m_rowHeights[0] : 0;
    // The row lines between the line above the rows (the title's, else the top
    // border) and the bottom border, clear of both.
    const float linesTop = titled ? r0 + ph / 2 : ph, linesBottom = V - ph;
    std::vector<float> rowLines;
    {
        float sum = 0;
        for (int r = 0; r + 1 < m_rowCount; ++r) {
            sum += m_rowHeights[r];
            const float y = y0 - ph / 2 + sum;
            // A row line is kept only if its whole piece fits between those limits, so lines of
            // rows scrolled above the title or past the bottom are not drawn.
            if (y >= linesTop && y + ph <= linesBottom) rowLines.push_back(y);
        }
    }
    // The border is drawn first, then the junctions and corners over its ends.
    auto topOfFrame = [&] {
        DrawPiece(renderer, PieceTopBorder, pw, 0, W - 2 * pw, ph);
        for (float x : columnLines) DrawPiece(renderer, PieceTopJunction, x, 0, pw, ph);
        DrawPiece(renderer, PieceTopLeft, 0, 0, pw, ph);
        DrawPiece(renderer, PieceTopRight, W - pw, 0, pw, ph);
    };

    // What can be seen: the title's clip, else the table's own rectangle.
    bool pushed = false;
    // Without a title or the clip flag, every row counts as seen.
    int firstRow = 0;
    float shownTop = -1e30f, shownBottom = 1e30f;
    if (titled) {
        // The title row is drawn before the clip is set, so it stays whole.
        RenderRow(renderer, 0);
        DrawPiece(renderer, PieceLeftBorder, 0, ph, pw, V - 2 * ph);
        DrawPiece(renderer, PieceRightBorder, W - pw, ph, pw, V - 2 * ph);
        DrawPiece(renderer, PieceHorizontal, pw, r0 - ph / 2, W - 2 * pw, ph);
        for (float x : columnLines) {
            // The title's column lines stop half a piece above its line, and the crossing covers
            // the rest.
            DrawPiece(renderer, PieceVertical, x, ph, pw, r0 - 1.5f * ph);
            DrawPiece(renderer, PieceCrossing, x, r0 - ph / 2, pw, ph);
        }
        DrawPiece(renderer, PieceLeftJunction, 0, r0 - ph / 2, pw, ph);
        DrawPiece(renderer, PieceRightJunction, W - pw, r0 - ph / 2, pw, ph);
        // Above the rows' clip.
        topOfFrame();
        renderer.PushState();
        // Everything drawn until PopState is clipped to the rows' area below the title.
        renderer.SetClipPoly(misc::Poly4FromPoints(Vector<float>(0, r0), Vector<float>(W, r0), Vector<float>(W, V),
                                                   Vector<float>(0, V)));
        pushed = true;
        firstRow = 1;
        shownTop = r0;
        shownBottom = V;
    } else if (m_flags & FlagClipDraw) {
        shownTop = 0;
        shownBottom = m_size.Y;
    }
    // Rows wholly outside what can be seen are clipped away anyway: skip them.
    auto seen = [&](float top, float height) { return top + height >= shownTop && top <= shownBottom; };

    // The bottom row is drawn first, so each row above is drawn over the one below it.
    for (int r = m_rowCount - 1; r >= firstRow; --r)
        if (seen(m_rowTops[r], m_rowHeights[r])) RenderRow(renderer, r);
    for (float y : rowLines) DrawPiece(renderer, PieceHorizontal, pw, y, W - 2 * pw, ph);
    // Under a title the rows cover the lower half of its crossings: the lines go on from its line.
    const float columnTop = titled ? r0 : ph;
    for (float x : columnLines) DrawPiece(renderer, PieceVertical, x, columnTop, pw, V - ph - columnTop);
    for (float x : columnLines)
        for (float y : rowLines) DrawPiece(renderer, PieceCrossing, x, y, pw, ph);
    DrawPiece(renderer, PieceBottomBorder, pw, V - ph, W - 2 * pw, ph);
    // The side borders are drawn again here, over any row cells that reach them.
    DrawPiece(renderer, PieceLeftBorder, 0, ph, pw, V - 2 * ph);
    DrawPiece(renderer, PieceRightBorder, W - pw, ph, pw, V - 2 * ph);
    for (float x : columnLines) DrawPiece(renderer, PieceBottomJunction, x, V - ph, pw, ph);
    for (float y : rowLines) {
        DrawPiece(renderer, PieceLeftJunction, 0, y, pw, ph);
        DrawPiece(renderer, PieceRightJunction, W - pw, y, pw, ph);
    }
    // Without a title, the top of the frame goes over the rows, so a row scrolled up to y 0 stays
    // under it.
    if (!titled) topOfFrame();
    DrawPiece(renderer, PieceBottomRight, W - pw, V - ph, pw, ph);
    DrawPiece(renderer, PieceBottomLeft, 0, V - ph, pw, ph);
    // The state is popped only when the title's clip pushed it.
    if (pushed) renderer.PopState();
}

}} // namespace velm::gui
