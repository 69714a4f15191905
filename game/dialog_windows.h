#pragma once
// The modal windows the screens open over the topmost window: questions, the
// statistics of a finished puzzle, help shown once per player, and any window
// of the GUI settings run centred on its parent.
#include <string>

#include "game/puzzle.h"
#include "gui/window.h"

namespace kesta {

// Each help window at most once per profile; recorded even when nothing can show it.
void ShowHelpOnce(const std::wstring& id);
// The `window` element of that id anywhere under GUI, run modally centred on the
// parent; 0 (logged) when no element has that id.
int ShowModalWindow(velm::gui::CBaseWindow* parent, const std::wstring& id);
// The same for a window of the caller's class.
int RunModalWindow(velm::gui::CBaseWindow* parent, const velm::gui::CWindowPtrT& window, const std::wstring& id);
// Through the installed flow (game/play_flow.h).
int ShowConfirmationDialog(velm::gui::CBaseWindow* parent, const std::wstring& id);
int ShowStatisticWindow(velm::gui::CBaseWindow* parent, const std::wstring& id, const CPuzzleStatePtr& state);
velm::gui::CBaseWindow* GetTopmostWindow();

} // namespace kesta
