#pragma once
// The modal dialogs the screens open over the topmost window.
#include <string>

#include "game/puzzle.h"
#include "gui/window.h"

namespace kesta {

// The innermost open window, or null.
velm::gui::CBaseWindow* GetTopmostWindow();
// A confirmation window of that GUI id (Escape: 0, Enter: 1), centred on the parent, run modally.
int ShowConfirmationDialog(velm::gui::CBaseWindow* parent, const std::wstring& id);
// The statistics window of the finished puzzle: 1 plays it again, 0 goes back to the menu.
int ShowStatisticWindow(velm::gui::CBaseWindow* parent, const std::wstring& id, const CPuzzleStatePtr& state);

} // namespace kesta
