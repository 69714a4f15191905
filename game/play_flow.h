#pragma once
// What the play screen needs of the game flow around it: the topmost window, the
// statistics and confirmation windows, the options dialog, a new game of a puzzle
// and the main menu. The flow installs its own; the defaults below let the play
// screen run alone (tests, benchmarks).
#include <string>

#include "game/puzzle.h"

namespace velm { namespace gui { class CBaseWindow; } }

namespace kesta {

class CPlayFlow {
public:
    virtual ~CPlayFlow() {}
    // The window input goes to: default the window stack's top window.
    virtual velm::gui::CBaseWindow* GetTopmostWindow();
    // Default: a plain modal window of that id (ShowModalWindow).
    virtual int ShowConfirmationDialog(velm::gui::CBaseWindow* parent, const std::wstring& id);
    virtual int ShowStatisticWindow(velm::gui::CBaseWindow* parent, const std::wstring& id,
                                    const CPuzzleStatePtr& state);
    // Default: nothing (logged).
    virtual void RunOptions(int value);
    // True when a table was made for the puzzle (default: none).
    virtual bool StartPuzzle(const CPuzzlePtr& puzzle);
    virtual void OpenMainMenu();
};

// Null restores the defaults. The flow must outlive its use.
void SetPlayFlow(CPlayFlow* flow);
CPlayFlow& GetPlayFlow();

} // namespace kesta
