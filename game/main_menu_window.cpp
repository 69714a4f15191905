/*
 * Builds and drives the main menu. Load scans the repository and makes one box per catalogue
 * puzzle that has a state, placing it on the tab panel its state names. Refresh then sets the
 * greeting, rebuilds the save table from the current profile, shows or hides the save button,
 * restores the profile's tab and applies options. SelectFirstPuzzle and OnChildAction share
 * m_SelectedWidget, the one box drawn as selected. Playing and cutting first make sure a player
 * exists. m_IsPuzzleStarting is raised before StartPuzzle and lowered only when it fails; until
 * then actions and input are swallowed. OpenMainMenu lets the game window keep its game, then
 * builds the menu and makes it the main window.
 */
#include "game/main_menu_window.h"

#include <cwchar>

#include "core/frame/application.h"
#include "game/cut_window.h"
#include "game/dialog_windows.h"
#include "game/fixed_table_widget.h"
#include "game/game_flow.h"
#include "game/game_window.h"
#include "game/game_services.h"
#include "game/game_settings.h"
#include "game/record_windows.h"
#include "game/repository.h"
#include "game/script_calls.h"
#include "graphics/resource_manager.h"
#include "gui/label_widget.h"
#include "misc/string_table.h"
#include "gui/window_manager.h"
#include "gui/window_services.h"
#include "sound/audio_manager.h"

namespace kesta {

using velm::core::CSettingsGroup;
using velm::gui::CTabWidget;
using velm::gui::CWidget;
using velm::misc::Vector;

namespace {

const int kEscape = 27;

std::wstring Expand(const std::wstring& text) { return velm::misc::CStringTable::Instance()->FormatByStringsID(text); }

// Without a player the label's format would greet nobody: the table's neutral greeting, or nothing.
const int kNoPlayerGreeting = 60;

// With a name, the format gets it as its only argument. With an empty name (no repository or no
// current profile) the format is dropped: string 60 of the table is used when the table has it,
// otherwise the label is empty.
std::wstring Greeting(const std::wstring& format, const std::wstring& name) {
    if (!name.empty()) return FormatText(format, {name});
    const velm::misc::CStringTable* table = velm::misc::CStringTable::Instance();
    return table->HasString(kNoPlayerGreeting) ? table->GetString(kNoPlayerGreeting) : std::wstring();
}

} // namespace

CMainMenuWindow::CMainMenuWindow() {
    // Nothing is saved when no repository is available.
    if (CRepository* repository = GetRepository()) repository->Save();
}

CMainMenuWindow::~CMainMenuWindow() {}

std::wstring CMainMenuWindow::FormatBoxToolTip(const std::wstring& format, const CPuzzleState& state) {
    const CCutParameter& cut = state.GetCut();
    // 64-bit: the counts come from files and may be anything.
    const long long n = (long long)cut.GetColumns() * cut.GetRows();
    const CGameState& game = state.GetGameState();
    // Everything filled in is shown as it is.
    return LiteralLabelText(FormatText(Expand(format), {n, Expand(RotationReference(cut.IsRotate())),
                                                        GetCompletionPercent(n, game.PieceAmount),
                                                        TimeToString(game.PlayTime), CallGetDataString(game.LastPlayDate)}));
}

CTabWidget* CMainMenuWindow::GetTab() const {
    // Null when the widget is missing or is not a CTabWidget.
    return dynamic_cast<CTabWidget*>(GetWidget(L"puzzle_manager_tab", false).get());
}

void CMainMenuWindow::Load(const CSettingsGroup& element, const CSettingsGroup& templates) {
    CRepository* repository = GetRepository();
    // Scanning comes before the base Load and before the catalogue is copied below, so the boxes
    // reflect the folder as it is now.
    if (repository) repository->ScanPuzzles();
    velm::gui::CWindow::Load(element, templates);
    // The label's loaded text is kept as the greeting format, because Refresh overwrites the label
    // itself; without this copy a second Refresh would format an already formatted greeting.
    if (auto label = velm::gui::GetChildWidget<velm::gui::CLabelWidget>(this, L"welcome_label"))
        m_WelcomeText = label->GetText();
    CTabWidget* tab = velm::gui::GetChildWidget<CTabWidget>(this, L"puzzle_manager_tab").get();
    if (repository) {
        // The catalogue's order is a hash table's: boxes go in by file name so that runs agree.
        std::vector<std::pair<std::wstring, CPuzzlePtr>> catalogue(repository->Catalogue.begin(),
                                                                   repository->Catalogue.end());
        std::sort(catalogue.begin(), catalogue.end(),
                  [](const std::pair<std::wstring, CPuzzlePtr>& a, const std::pair<std::wstring, CPuzzlePtr>& b) {
                      return a.first < b.first;
                  });
        for (const auto& entry : catalogue) {
            // An entry without a puzzle or a state gets no box, since the tool tip and the panel
            // lookup both need the state.
            if (!entry.second || !entry.second->GetState()) continue;
            CPuzzleWidgetPtr box(new CPuzzleWidget(entry.second, false));
            AddToolTipHelper(box.get(), FormatBoxToolTip(L"$50", *entry.second->GetState()));
            // The box joins m_PuzzleWidgets even when no panel takes it below, so
            // SelectFirstPuzzle still sees it but never matches it to a shown panel.
            m_PuzzleWidgets.insert(box);
            box->SetDraggable(false);
            if (CWidget* panel = tab ? tab->GetPanelContent(entry.second->GetState()->GetOwnerTabId()) : nullptr)
                panel->AddWidget(box);
        }
    }
    if (velm::core::CResourceManager* manager = GetResourceManager()) manager->UnloadOnDemandSurfaces();
    // The background and frame images are stretched to the window's size and flagged as box
    // images.
    for (const wchar_t* id : {L"background", L"frame"})
        if (auto image = velm::gui::GetChildWidget<velm::gui::CImageWidget>(this, id)) {
            image->SetSize(GetSize().X, GetSize().Y);
            image->GetImage().SetFlags(image->GetImage().GetFlags() | velm::graphics::CImage::FlagBoxImage);
        }
    Refresh();
}

void CMainMenuWindow::Refresh() {
    CRepository* repository = GetRepository();
    CProfilePtr profile = GetCurrentProfile();
    std::wstring name;
    // Without a repository the name stays empty, which Greeting turns into the neutral greeting.
    if (repository) name = repository->ProfileManager.GetProfileName(repository->ProfileManager.GetCurrentProfileGUID());
    if (auto label = velm::gui::GetChildWidget<velm::gui::CLabelWidget>(this, L"welcome_label"))
        label->SetText(LiteralLabelText(Greeting(m_WelcomeText, name)));

    auto table = velm::gui::GetChildWidget<CFixedTableWidget>(this, L"save_table");
    // The table is cleared even when there is no profile, so a change of player never leaves the
    // previous player's saves on screen.
    if (table) table->ClearTable();
    if (profile) {
        // Finished puzzles are dropped first; the table, and later the save button and stored tab
        // name, are all worked out from the remaining count.
        profile->RemoveFinishedPuzzles();
        Vector<float> shift;
        const std::wstring offset = GetConstantsSettings().GetChild(L"save_table").GetValue(L"offset");
        float sx = 0, sy = 0;
        // The offset is two numbers, e.g. "4 -2" shifts every box by (4, -2) from its cell's
        // centre; any text that does not give two numbers leaves the shift default-constructed.
        if (std::swscanf(offset.c_str(), L"%f %f", &sx, &sy) == 2) shift = Vector<float>(sx, sy);
        // The loop stops at once without a table, so saves are then not shown at all.
        for (unsigned i = 0; i < profile->GetPuzzleCount() && table; ++i) {
            CPuzzleWidgetPtr box(new CPuzzleWidget(CPuzzlePtr(new CPuzzle(profile->GetPuzzle(i), false)), true));
            box->SetDraggable(false);
            const CFixedTableWidget::CellT at = table->AddItem(box, -1, -1);
            const CFixedTableWidget::Cell* cell = table->GetCell(at.first, at.second);
            const Vector<float> size = cell ? Vector<float>(cell->width, cell->height) : Vector<float>();
            // Centres the box in its cell: a 120 by 90 cell, a 100 by 80 box and shift (4, -2)
            // give offset (10 + 4, 5 - 2) = (14, 3). With no cell the size is default-constructed
            // and the box is placed relative to that.
            box->SetOffset((size.X - box->GetSize().X) * 0.5f + shift.X, (size.Y - box->GetSize().Y) * 0.5f + shift.Y);
            AddToolTipHelper(box.get(), FormatBoxToolTip(L"$15", *profile->GetPuzzle(i)));
        }
    }

    CTabWidget* tab = GetTab();
    if (tab) {
        const bool noSaves = !profile || profile->GetPuzzleCount() == 0;
        // With no saves the stored tab name is emptied, so the tab restored below is not the
        // hidden save panel.
        if (noSaves && profile) profile->SetTabName(std::wstring());
        if (velm::gui::CButtonWidget* button = tab->GetPanelButton(tab->GetPanelIndex(L"save"))) {
            // Hidden and disabled together, so the save button can neither be seen nor pressed
            // while the table is empty.
            if (noSaves) button->AddFlags(FlagHidden | FlagDisabled);
            else button->RemFlags(FlagHidden | FlagDisabled);
        }
        if (profile && tab->EnumPanels() > 0) {
            int index = tab->GetPanelIndex(profile->GetTabName());
            // The profile's tab name is clamped into range: a negative index becomes 0, and with 3
            // panels an index of 5 becomes 2.
            if (index < 0) index = 0;
            if (index > tab->EnumPanels() - 1) index = tab->EnumPanels() - 1;
            tab->SelectPanel(index);
        }
    }
    // Options are applied either way: the profile's, or the defaults COptionsValue reads from the
    // constants.
    if (profile) profile->GetOptions().Apply();
    else COptionsValue().Apply();
    // Runs after the table is rebuilt, because the boxes selected before it are gone.
    SelectFirstPuzzle(tab);
    UpdateLayout();
}

void CMainMenuWindow::SelectFirstPuzzle(CTabWidget* tab) {
    // No tab or no panel shown: the selection stays.
    CWidget* content = tab ? tab->GetPanelContent(tab->GetSelectedPanel()) : nullptr;
    if (!content) return;
    // On the save panel the first puzzle is the box held in the table's cell (0, 0), taken as the
    // first child of the holder that has no id and is not dead.
    if (content->GetId() == L"save") {
        auto table = velm::gui::GetChildWidget<CFixedTableWidget>(this, L"save_table");
        CWidget* holder = table ? table->GetCellWidget(0, 0) : nullptr;
        CPuzzleWidget* first = nullptr;
        if (holder)
            for (const velm::gui::CWidgetPtrT& child : holder->GetChildren())
                if (child->GetId().empty() && !child->IsDead()) {
                    first = dynamic_cast<CPuzzleWidget*>(child.get());
                    break;
                }
        if (first) {
            OnChildAction(L"select", first);
        } else {
            // With no box in the first cell the selection is cleared, since the previously
            // selected box may be one the rebuild just removed.
            if (m_SelectedWidget) m_SelectedWidget->SetSelected(false);
            m_SelectedWidget.reset();
        }
        return;
    }
    // On a catalogue panel the box nearest the panel's origin wins by squared distance: a box at
    // (30, 40) scores 2500 and beats one at (0, 60) with 3600. On a tie the box met first in the
    // set's order stays.
    CPuzzleWidget* nearest = nullptr;
    float best = 0;
    for (const CPuzzleWidgetPtr& box : m_PuzzleWidgets) {
        if (box->GetPuzzle()->GetState()->GetOwnerTabId() != content->GetId()) continue;
        const Vector<float> at = box->GetOffset();
        const float d = at.X * at.X + at.Y * at.Y;
        if (!nearest || d < best) {
            nearest = box.get();
            best = d;
        }
    }
    // A panel with no box of its tab leaves the selection as it was.
    if (nearest) OnChildAction(L"select", nearest);
}

void CMainMenuWindow::OnChildAction(const std::wstring& action, CWidget* sender) {
    // During a start every action is dropped, including the base window's handling below.
    if (m_IsPuzzleStarting) return;
    if (sender) {
        const std::wstring& id = sender->GetId();
        if (CPuzzleWidget* box = dynamic_cast<CPuzzleWidget*>(sender)) {
            if (action == L"select") {
                if (m_SelectedWidget) m_SelectedWidget->SetSelected(false);
                m_SelectedWidget = box;
                box->SetSelected(true);
                if (velm::sound::CAudioManager* audio = GetAudioManager()) audio->Play(L"puzzle_selection");
            } else if (action == L"play") {
                PlaySelectedPuzzle(box->GetPuzzle());
            }
        }
        // The "cut" and "play" buttons act on the selected box and do nothing without one.
        if (m_SelectedWidget && action == L"pressed") {
            if (id == L"cut") OpenCutWindow(m_SelectedWidget->GetPuzzle());
            else if (id == L"play") PlaySelectedPuzzle(m_SelectedWidget->GetPuzzle());
        }
        if (id == L"profile" && action == L"pressed") {
            CallRunProfilesDialog(velm::gui::CWindowPtrT(this));
            // Refresh follows the profiles dialog, because the player, their saves and their
            // options may all have changed.
            Refresh();
        }
        if (id == L"options" && action == L"pressed") RunMenuOptions();
        // Quitting needs a nonzero answer from the confirmation dialog and an existing application
        // object.
        if (id == L"quit" && action == L"pressed" && ShowConfirmationDialog(this, L"main_menu_quit") != 0 && g_Application)
            g_Application->Shutdown();
        if (id == L"finished" && action == L"pressed") ShowRecordWindow(this, L"finished_puzzles");
        // The selection is reset before Refresh so its SelectFirstPuzzle starts afresh;
        // SelectFirstPuzzle runs again after the dialog even when the deletion was declined.
        if (id == L"delete_puzzle" && action == L"pressed" && m_SelectedWidget) {
            if (ShowConfirmationDialog(this, L"delete_puzzle") != 0) {
                if (CProfilePtr profile = GetCurrentProfile())
                    profile->RemovePuzzle(m_SelectedWidget->GetPuzzle()->GetState());
                m_SelectedWidget.reset();
                Refresh();
                HideToolTip();
            }
            SelectFirstPuzzle(GetTab());
        }
        if (id == L"puzzle_manager_tab" && action == L"panel_selected") {
            if (CTabWidget* tab = dynamic_cast<CTabWidget*>(sender)) {
                CRepository* repository = GetRepository();
                CProfilePtr profile = GetCurrentProfile();
                CWidget* content = tab->GetPanelContent(tab->GetSelectedPanel());
                // The shown tab is stored in the profile only while a current profile GUID is set.
                if (repository && !repository->ProfileManager.GetCurrentProfileGUID().empty() && profile && content)
                    profile->SetTabName(content->GetId());
                SelectFirstPuzzle(tab);
            }
        }
    }
    // Every action not dropped above also reaches the base window, whichever branch handled it.
    velm::gui::CWindow::OnChildAction(action, sender);
}

bool CMainMenuWindow::OnKeyDown(int key, int modifiers, int keyData, bool broadcast) {
    if (IsStartingUnderNothing()) return true;
    // Broadcast keys, and keys while a child window is open, go to the base handling, so Escape
    // then reaches the open window instead of opening the options.
    if (!broadcast && !GetChildWindow() && key == kEscape) {
        RunMenuOptions();
        return true;
    }
    return velm::gui::CWindow::OnKeyDown(key, modifiers, keyData, broadcast);
}

bool CMainMenuWindow::OnMouseDown(const Vector<int>& position, MouseButtons button, int modifiers, bool broadcast) {
    return IsStartingUnderNothing() || velm::gui::CWindow::OnMouseDown(position, button, modifiers, broadcast);
}

bool CMainMenuWindow::OnDoubleClick(const Vector<int>& position, int modifiers, bool broadcast) {
    return IsStartingUnderNothing() || velm::gui::CWindow::OnDoubleClick(position, modifiers, broadcast);
}

void CMainMenuWindow::RunMenuOptions() {
    // The options ask for a player first: one made there is greeted at once.
    if (EnsureProfile()) {
        Refresh();
        if (!GetCurrentProfile()) return;
    }
    RunOptions(false);
}

void CMainMenuWindow::PlaySelectedPuzzle(const CPuzzlePtr& puzzle) {
    if (m_IsPuzzleStarting || !puzzle) return;
    if (EnsureProfile()) Refresh();
    // The new-profile dialog was cancelled: nothing starts.
    if (!GetCurrentProfile()) return;
    // Raised before StartPuzzle so that input and actions arriving during the start are ignored.
    m_IsPuzzleStarting = true;
    // A start that made no table (its cut failed, and said why) leaves the menu to the player.
    if (!StartPuzzle(puzzle)) m_IsPuzzleStarting = false;
}

void CMainMenuWindow::OpenCutWindow(const CPuzzlePtr& puzzle) {
    if (!puzzle) return;
    if (EnsureProfile()) Refresh();
    if (!GetCurrentProfile()) return;
    boost::intrusive_ptr<CCutWindow> window(new CCutWindow());
    window->Load(GetGUISettings().GetChildByAttribute(L"window", L"id", L"cut_window"), GetGUITemplatesSettings());
    window->UpdateLayout();
    window->SetPuzzle(puzzle->Clone());
    // Once the cut window is a child, Escape no longer opens the options, and
    // IsStartingUnderNothing lets input reach the menu even while a start is pending.
    AddChildWindow(window);
}

void OpenMainMenu() {
    velm::gui::CWindowManager* manager = velm::gui::GetWindowManager();
    // The table being left keeps its game first: the menu's save and its boxes then
    // hold the layout and the date of leaving.
    if (auto* table = manager ? dynamic_cast<CGameWindow*>(manager->GetMainWindow().get()) : nullptr) table->KeepGame();
    boost::intrusive_ptr<CMainMenuWindow> menu(new CMainMenuWindow());
    menu->Load(GetGUISettings().GetChildByAttribute(L"window", L"id", L"main_menu_window"), GetGUITemplatesSettings());
    menu->UpdateLayout();
    // Without a window manager the menu is built and then released with its last reference.
    if (manager) manager->SetMainWindow(menu);
}

} // namespace kesta
