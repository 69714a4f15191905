#pragma once
// The screen between puzzles: the catalogue as thumbnail boxes over the tabs
// of a tab widget, the current player's puzzles in progress in the tab "save",
// a greeting, and the buttons that play, cut, change profile or options, show
// the records and quit.
#include <set>
#include <string>

#include "game/puzzle_widget.h"
#include "gui/toolbar_widget.h"
#include "gui/window.h"

namespace kesta {

class CMainMenuWindow : public velm::gui::CWindow {
public:
    // Saves the player data: every main menu is a save point.
    CMainMenuWindow();
    ~CMainMenuWindow() override;

    void OnChildAction(const std::wstring& action, velm::gui::CWidget* sender) override;
    // Escape opens the options (unless a window is open over the menu).
    bool OnKeyDown(int key, int modifiers, int keyData, bool broadcast) override;
    // While a puzzle starts the menu takes no keys and no presses (its actions are
    // ignored too): the table replaces it at the next frame, and nothing may open under it.
    bool OnMouseDown(const velm::misc::Vector<int>& position, MouseButtons button, int modifiers,
                     bool broadcast) override;
    bool OnDoubleClick(const velm::misc::Vector<int>& position, int modifiers, bool broadcast) override;
    void Load(const velm::core::CSettingsGroup& element, const velm::core::CSettingsGroup& templates) override;

    // Greeting, saved games, the save tab, the shown tab, the options and the selection.
    void Refresh();
    void SelectFirstPuzzle(velm::gui::CTabWidget* tab);
    void PlaySelectedPuzzle(const CPuzzlePtr& puzzle);
    void OpenCutWindow(const CPuzzlePtr& puzzle);

    CPuzzleWidgetPtr GetSelectedWidget() const { return m_SelectedWidget; }
    const std::set<CPuzzleWidgetPtr>& GetPuzzleWidgets() const { return m_PuzzleWidgets; }
    bool IsPuzzleStarting() const { return m_IsPuzzleStarting; }

    // The tool tip of a box: the format's conversions take the piece count,
    // the rotation, the percentage done, the play time and the last date.
    static std::wstring FormatBoxToolTip(const std::wstring& format, const CPuzzleState& state);

private:
    velm::gui::CTabWidget* GetTab() const;
    // The options dialog, after the new-player dialog when there is no player.
    void RunMenuOptions();
    // A puzzle is starting and no window of the start is open over the menu.
    bool IsStartingUnderNothing() const { return m_IsPuzzleStarting && !GetChildWindow(); }

    bool m_IsPuzzleStarting = false;  // false again when the start fails
    std::set<CPuzzleWidgetPtr> m_PuzzleWidgets;
    CPuzzleWidgetPtr m_SelectedWidget;
    std::wstring m_WelcomeText;
};

} // namespace kesta
