#include "game/dialog_windows.h"

#include "game/record_windows.h"
#include "gui/window_services.h"

namespace kesta {

velm::gui::CBaseWindow* GetTopmostWindow() { return velm::gui::GetTopWindow(); }

int ShowConfirmationDialog(velm::gui::CBaseWindow* parent, const std::wstring& id) {
    return RunCentredModal(parent, new COnKeyDownWindow(), id);
}

int ShowStatisticWindow(velm::gui::CBaseWindow* parent, const std::wstring& id, const CPuzzleStatePtr& state) {
    return RunCentredModal(parent, new CStatisticWindow(state), id);
}

} // namespace kesta
