/*
 * Modal windows of the game's menus. COnKeyDownWindow turns Escape, Enter and yes/no-style button
 * presses into window results, closing the window with that result when no handler did. Subclasses
 * override HandleAction rather than OnChildAction, so the closing rules wrap their own handling.
 * CRecordWindow fills the finished-puzzles table from the repository's records and trims player
 * names to their column. CStatisticWindow shows one finished puzzle's numbers beside its puzzle
 * box, and ShowRecordWindow runs the record window modally.
 */
#include "game/record_windows.h"

#include <algorithm>
#include <cwchar>

#include "game/dialog_windows.h"
#include "game/game_flow.h"
#include "game/game_settings.h"
#include "game/puzzle_widget.h"
#include "game/repository.h"
#include "game/script_calls.h"
#include "gui/image_widget.h"
#include "gui/label_widget.h"
#include "gui/layout_box.h"
#include "gui/table_widget.h"

namespace kesta {

using velm::core::CSettingsGroup;
using velm::graphics::CImage;
using velm::gui::CImageWidget;
using velm::gui::CImageWidgetPtrT;
using velm::gui::CLabelWidget;
using velm::gui::CWidget;
using velm::misc::Vector;

namespace {

const int kEscape = 27, kEnter = 13;

// Questions whose yes throws away a saved game or every player's records: a
// stray Enter must not agree, only their button does.
bool EnterMayAgree(const std::wstring& windowId) {
    // Every other window id lets Enter close the window with result 1.
    return windowId != L"delete_puzzle" && windowId != L"clear_table_finished_puzzles";
}

// The sender of the key actions: one plain widget for every such window.
CWidget* KeySender() {
    // Held until the program ends.
    static velm::gui::CWidgetPtrT* sender = new velm::gui::CWidgetPtrT(new CWidget(L"", 0, 0));
    return sender->get();
}

void StretchBox(velm::gui::CBaseWidget* window, const wchar_t* id, bool box) {
    // A missing child is left alone. With box true the image gets the box-image flag; otherwise it
    // is stretched over the whole window.
    if (auto image = velm::gui::GetChildWidget<CImageWidget>(window, id)) {
        image->SetSize(window->GetSize().X, window->GetSize().Y);
        if (box) image->GetImage().SetFlags(image->GetImage().GetFlags() | CImage::FlagBoxImage);
        else image->SetScaleMode(CImageWidget::ScaleStretch);
    }
}

void SetLabel(CWidget* cell, const wchar_t* id, const std::wstring& text) {
    // A missing label is skipped; a found one is resized to its new text.
    if (auto label = velm::gui::GetChildWidget<CLabelWidget>(cell, id)) {
        label->SetText(text);
        const Vector<float> size = label->GetPreferredSize();
        label->SetSize(size.X, size.Y);
    }
}

// The size the window's layout gives the table; (0, 0) without one.
Vector<float> FrameSize(const velm::gui::CTableWidget& table) {
    const velm::gui::CLayoutBoxPtrT box = table.GetLayoutBox();
    return box ? box->GetMinSize() : Vector<float>();
}

// The players' names are cut to the room of their column at the width the
// window gives the table: grown with a long name, the table ran out of the window.
void CutNamesToTheirColumn(velm::gui::CTableWidget& table) {
    const float width = FrameSize(table).X;
    // Column 1 holds the `name` labels FillRecords writes.
    const int column = 1;
    // The function does nothing without a layout width or without a column 1.
    if (width <= 0 || table.GetCellsCount().X <= column) return;
    // Widening the table to the layout's width first makes the column widths below those it will
    // show.
    table.SetSize(width, table.GetSize().Y);
    // The table asks for its bar's width even while the bar is hidden (and its column
    // then spreads over it): names cut to that column would widen it past the window.
    const velm::gui::CScrollWidgetPtrT bar = table.GetScrollBar();
    const float columnWidth = table.GetColumnWidths()[column] - (bar && bar->IsHidden() ? bar->GetSize().X : 0);
    for (int row = 0; row < table.GetCellsCount().Y; ++row) {
        CWidget* cell = table.GetCell(row, column);
        auto label = cell ? velm::gui::GetChildWidget<CLabelWidget>(cell, L"name") : nullptr;
        if (!label) continue;
        // Names that fit in the column less the cell's insets are kept whole; the rest are cut to
        // that room less the label's own insets.
        const float room = columnWidth - cell->GetInsets().Left - cell->GetInsets().Right;
        if (label->GetPreferredSize().X <= room) continue;
        const float text = room - label->GetInsets().Left - label->GetInsets().Right;
        SetLabel(cell, L"name", LiteralLabelText(velm::gui::CutTextToWidth(label->GetFont(), label->GetText(), text)));
    }
}

} // namespace

bool COnKeyDownWindow::OnKeyDown(int key, int modifiers, int keyData, bool broadcast) {
    // Creates the shared sender before any handler can ask for it.
    KeySender();
    // A key the base window or a child already handled gets no closing here.
    if (velm::gui::CWindow::OnKeyDown(key, modifiers, keyData, broadcast)) return true;
    if (key == kEscape) {
        RaiseClosing(L"key_down_escape", KeySender(), 0);
        return true;
    }
    if (key == kEnter) {
        if (EnterMayAgree(GetId())) {
            RaiseClosing(L"key_down_enter", KeySender(), 1);
        } else {
            // Holds a reference so the window outlives a handler that drops its last reference to
            // it. Enter only reports the action here, and the window stays open.
            boost::intrusive_ptr<COnKeyDownWindow> keep(this);
            OnChildAction(L"key_down_enter", KeySender());
        }
        return true;
    }
    return false;
}

void COnKeyDownWindow::RaiseClosing(const std::wstring& action, CWidget* sender, int result) {
    // The end-modal count taken before the handler shows whether the handler already closed the
    // window.
    const unsigned ended = GetEndModalCount();
    boost::intrusive_ptr<COnKeyDownWindow> keep(this);
    OnChildAction(action, sender);
    // A window no handler closed would stay until a script closes it.
    if (GetEndModalCount() == ended && GetParentWindow() && GetParentWindow()->GetChildWindow().get() == this)
        EndModal(result);
}

void COnKeyDownWindow::OnChildAction(const std::wstring& action, CWidget* sender) {
    if (action == L"pressed" && sender) {
        const std::wstring& id = sender->GetId();
        int result = -1;
        // Presses of yes or ok close with 1, and no, cancel, close or exit with 0, unless the
        // handler closes first; presses of other buttons are only handled.
        if (id == L"yes" || id == L"ok") result = 1;
        else if (id == L"no" || id == L"cancel" || id == L"close" || id == L"exit") result = 0;
        if (result >= 0) {
            const unsigned ended = GetEndModalCount();
            boost::intrusive_ptr<COnKeyDownWindow> keep(this);
            HandleAction(action, sender);
            if (GetEndModalCount() == ended && GetParentWindow() && GetParentWindow()->GetChildWindow().get() == this)
                EndModal(result);
            return;
        }
    }
    HandleAction(action, sender);
}

void COnKeyDownWindow::HandleAction(const std::wstring& action, CWidget* sender) {
    // The default handling is CWindow's; subclasses override this and call it last.
    velm::gui::CWindow::OnChildAction(action, sender);
}

void CRecordWindow::Load(const CSettingsGroup& element, const CSettingsGroup& templates) {
    velm::gui::CWindow::Load(element, templates);
    StretchBox(this, L"background", true);
    StretchBox(this, L"light", false);
    StretchBox(this, L"frame", true);
    if (auto table = velm::gui::GetChildWidget<velm::gui::CTableWidget>(this, L"table_finished_puzzles"))
        m_MinRowCount = table->GetCellsCount().Y;
    FillRecords();
}

void CRecordWindow::FillRecords() {
    auto table = velm::gui::GetChildWidget<velm::gui::CTableWidget>(this, L"table_finished_puzzles");
    CRepository* repository = GetRepository();
    if (!table) return;
    table->ClearTable();
    // Row template 0 is the title row and template 1 a record row.
    table->LoadRowByIndex(0);
    // A table without a record row template cannot grow: stop rather than spin.
    const int records = repository ? int(repository->Records.size()) : 0;
    // One title row plus one per record, never fewer than the template's: a minimum of 8 with 3
    // records gives 8 rows, and with 12 records gives 13.
    const int rows = std::max(m_MinRowCount, records + 1);
    while (table->GetCellsCount().Y < rows) {
        const int before = table->GetCellsCount().Y;
        table->LoadRowByIndex(1);
        if (table->GetCellsCount().Y == before) break;
    }
    if (records > 0) {
        const CSettingsGroup& settings = GetConstantsSettings().GetChild(L"record_table");
        float maxSize = 0;
        if (!settings.GetValue(L"image_max_size").empty()) settings.ReadFloat(L"image_max_size", maxSize);
        float wx = 0, wy = 0;
        // Both numbers or none: one number alone leaves the white border at 0.
        if (std::swscanf(settings.GetValue(L"image_white_offset").c_str(), L"%f %f", &wx, &wy) != 2) wx = wy = 0;
        int row = 1;
        for (const CRecord& record : repository->Records) {
            // Records beyond the rows the table could grow to are left out.
            if (row >= table->GetCellsCount().Y) break;
            // A record without a state keeps its row blank and still takes it.
            if (!record.State) {
                ++row;
                continue;
            }
            const CPuzzleState& state = *record.State;
            if (CWidget* cell = table->GetCell(row, 0)) {
                if (auto image = velm::gui::GetChildWidget<CImageWidget>(cell, L"image")) {
                    image->SetImage(state.GetThumbnailId());
                    const Vector<int> t = image->GetImage().GetTextureSize();
                    const Vector<float> size = CPuzzleWidget::FitSize(t.X, t.Y, maxSize);
                    image->SetSize(size.X, size.Y);
                    image->SetLayer(5);
                    // The frame is 2·wx and 2·wy larger than the thumbnail, centred in the cell
                    // under the picture (layer 1 under 5): an 80 x 40 thumbnail with wx 3 and wy 2
                    // gets an 86 x 44 frame.
                    CImageWidgetPtrT frame(new CImageWidget(L"gui_frame_for_puzzle", L"", 0, 0));
                    frame->SetSize(size.X + 2 * wx, size.Y + 2 * wy);
                    frame->GetImage().SetFlags(frame->GetImage().GetFlags() | CImage::FlagBoxImage);
                    frame->SetLayer(1);
                    frame->SetOffset((cell->GetSize().X - frame->GetSize().X) * 0.5f,
                                     (cell->GetSize().Y - frame->GetSize().Y) * 0.5f);
                    cell->AddWidget(frame);
                }
            }
            const CCutParameter& cut = state.GetCut();
            auto cell = [&](int column) { return table->GetCell(row, column); };
            SetLabel(cell(1), L"name", LiteralLabelText(record.Player));
            // The product is taken in 64 bits, as in CPuzzleWidget, because the counts come from
            // files.
            SetLabel(cell(2), L"part", std::to_wstring((long long)cut.GetColumns() * cut.GetRows()));
            SetLabel(cell(3), L"rotation", RotationReference(cut.IsRotate()));
            SetLabel(cell(4), L"time", TimeToString(state.GetGameState().PlayTime));
            SetLabel(cell(5), L"date", LiteralLabelText(CallGetDataString(state.GetGameState().LastPlayDate)));
            SetLabel(cell(6), L"hint", std::to_wstring(state.GetGameState().UsedHintAmount));
            ++row;
        }
        // Names are cut only after every row is filled, so the column widths already include all
        // the cells.
        CutNamesToTheirColumn(*table);
    }
    table->FitCells();
    // Fitted to its titles alone the table was as narrow as they are, and the
    // layout keeps a widget at the size it took.
    const Vector<float> frame = FrameSize(*table), size = table->GetSize();
    if (size.X < frame.X || size.Y < frame.Y) table->SetSize(std::max(size.X, frame.X), std::max(size.Y, frame.Y));
}

void CRecordWindow::ClearRecords() {
    // This drops every player's records, not only those shown, before the table is refilled and
    // laid out again.
    if (CRepository* repository = GetRepository()) repository->Records.clear();
    FillRecords();
    UpdateLayout();
}

void CRecordWindow::HandleAction(const std::wstring& action, CWidget* sender) {
    // Records are cleared only when the confirmation returns non-zero. The press then still goes
    // to the base handling.
    if (sender && sender->GetId() == L"clear" && action == L"pressed" &&
        ShowConfirmationDialog(this, L"clear_table_finished_puzzles") != 0)
        ClearRecords();
    COnKeyDownWindow::HandleAction(action, sender);
}

CStatisticWindow::CStatisticWindow(const CPuzzleStatePtr& state) : m_State(state) {}

void CStatisticWindow::Load(const CSettingsGroup& element, const CSettingsGroup& templates) {
    velm::gui::CWindow::Load(element, templates);
    UpdateLayout();
    // Without a state, only the loaded layout is shown.
    if (!m_State) return;
    // The finish was stamped when the last piece joined, and the records keep that
    // date: stamping again here, after the closing show, could name the next minute.
    if (m_State->GetGameState().LastPlayDate.wYear == 0) m_State->UpdateLastPlayDate();
    const CCutParameter& cut = m_State->GetCut();
    if (auto label = velm::gui::GetChildWidget<CLabelWidget>(this, L"statistic")) {
        // The date text comes from a script: kept as it is.
        label->SetText(FormatText(label->GetText(),
                                  {(long long)cut.GetColumns() * cut.GetRows(), RotationReference(cut.IsRotate()),
                                   TimeToString(m_State->GetGameState().PlayTime),
                                   LiteralLabelText(CallGetDataString(m_State->GetGameState().LastPlayDate))}));
    }
    auto place = velm::gui::GetChildWidget<CImageWidget>(this, L"image");
    // The box is built with saved false, so it has no delete button or percentage, and it is
    // pinned in place.
    CPuzzleWidgetPtr box(new CPuzzleWidget(CPuzzlePtr(new CPuzzle(m_State, true)), false));
    box->SetDraggable(false);
    if (place) {
        // The placeholder is hidden and given the box's size; the layout then runs again so its
        // absolute position reflects that size before the box is centred on it.
        place->SetFlags(FlagHidden);
        place->SetSize(box->GetSize().X, box->GetSize().Y);
        UpdateLayout();
        const Vector<float> at = place->GetAbsPos(true);
        box->SetOffset(at.X + place->GetSize().X * 0.5f - box->GetSize().X * 0.5f,
                       at.Y + place->GetSize().Y * 0.5f - box->GetSize().Y * 0.5f);
    }
    AddWidget(box);
}

void CStatisticWindow::HandleAction(const std::wstring& action, CWidget* sender) {
    if (sender && action == L"pressed") {
        // Replay closes with 1 and other with 0; both still reach the base handling afterwards.
        if (sender->GetId() == L"replay") EndModal(1);
        else if (sender->GetId() == L"other") EndModal(0);
    }
    COnKeyDownWindow::HandleAction(action, sender);
}

int ShowRecordWindow(velm::gui::CBaseWindow* parent, const std::wstring& id) {
    // Returns the result the modal run gives, such as the results EndModal passes above.
    return RunModalWindow(parent, new CRecordWindow(), id);
}

} // namespace kesta
