#pragma once
// Small windows of the game shell: a window whose Escape and Enter keys act
// like its buttons, the records of finished puzzles, and the statistics shown
// when a puzzle is complete.
#include "game/puzzle.h"
#include "gui/window.h"

namespace kesta {

// Escape and Enter become the actions "key_down_escape" and "key_down_enter";
// when no handler has ended the window's modal run then, Escape ends it with 0
// and Enter with 1. So do the buttons "yes" and "ok" (1) and "no", "cancel",
// "close" and "exit" (0) when the window's handler leaves them. Enter never
// ends the questions "delete_puzzle" and "clear_table_finished_puzzles": only
// their button throws a saved game or every player's records away.
class COnKeyDownWindow : public velm::gui::CWindow {
public:
    bool OnKeyDown(int key, int modifiers, int keyData, bool broadcast) override;
    void OnChildAction(const std::wstring& action, velm::gui::CWidget* sender) override;

protected:
    // The window's own handling, then the script's.
    virtual void HandleAction(const std::wstring& action, velm::gui::CWidget* sender);

private:
    // Ends the modal run with result unless a handler of the action did.
    void RaiseClosing(const std::wstring& action, velm::gui::CWidget* sender, int result);
};

// Every finished puzzle of every player, newest first, and "clear".
class CRecordWindow : public COnKeyDownWindow {
public:
    void Load(const velm::core::CSettingsGroup& element, const velm::core::CSettingsGroup& templates) override;
    void FillRecords();
    void ClearRecords();
    int GetMinRowCount() const { return m_MinRowCount; }

protected:
    void HandleAction(const std::wstring& action, velm::gui::CWidget* sender) override;

private:
    int m_MinRowCount = 0;
};

// The finished puzzle's box, piece count, rotation, time and date; "replay"
// ends the modal run with 1, "other" with 0.
class CStatisticWindow : public COnKeyDownWindow {
public:
    explicit CStatisticWindow(const CPuzzleStatePtr& state);
    void Load(const velm::core::CSettingsGroup& element, const velm::core::CSettingsGroup& templates) override;

protected:
    void HandleAction(const std::wstring& action, velm::gui::CWidget* sender) override;

private:
    CPuzzleStatePtr m_State;
};

// The records window of that GUI id, centred on the parent, run modally.
int ShowRecordWindow(velm::gui::CBaseWindow* parent, const std::wstring& id);

} // namespace kesta
