#pragma once
// The script functions the game calls by name on the script host "main" for
// its dialogs and date texts. A call reports a missing function, an error
// raised by the script or a result of the wrong kind through the host's error
// report, and then gives the default result (0, an empty text, nothing). Each
// distinct text is reported once per function until the host runs new script
// code: a failing date text would otherwise show a box per row of a list.
#include <windows.h>

#include <string>
#include <utility>

#include "gui/script_call.h"
#include "lua/lua_host.h"

namespace kesta {

class COptionsValue;

// The host "main", or null (logged) when there is none.
velm::lua::CLua* GetMainLua();

// The functions called, each with its own reports.
enum class ScriptCall : unsigned { CreateNewProfileDialog, RunOptions, RunProfilesDialog, GetDataTime, GetDataString };
// What the calls have reported since the host last ran new script code.
velm::gui::CScriptReports& ScriptCallReports(const velm::lua::CLua& lua);

// Calls the function on "main", each failure's text reported once.
template <class R, class... A>
R CallGameScript(ScriptCall call, const char* function, A&&... args) {
    velm::lua::CLua* lua = GetMainLua();
    if (!lua) return R();
    return velm::gui::CallScriptFiltered<R>(*lua, ScriptCallReports(*lua), static_cast<unsigned>(call), false, function,
                                            std::forward<A>(args)...);
}

// "profile.run_create_new_profile_dialog" (topmost window, nil when none).
template <class Window>
int CallCreateNewProfileDialog(Window* topmost) {
    return CallGameScript<int>(ScriptCall::CreateNewProfileDialog, "profile.run_create_new_profile_dialog", topmost);
}

// "options.RunOptions" (topmost window, the options by reference, whether the
// game window opened it).
template <class Window>
int CallRunOptions(Window* topmost, COptionsValue& options, bool fromGame) {
    return CallGameScript<int>(ScriptCall::RunOptions, "options.RunOptions", topmost, options, fromGame);
}

// "profile.run_profiles_dialog" (a copy of the pointer to the main menu).
template <class WindowPtr>
void CallRunProfilesDialog(const WindowPtr& mainMenu) {
    CallGameScript<void>(ScriptCall::RunProfilesDialog, "profile.run_profiles_dialog", WindowPtr(mainMenu));
}

// "game.GetDataTime": the script fills the date.
void CallGetDataTime(SYSTEMTIME& date);
// "game.GetDataString": the text of a date (nil gives an empty text quietly).
std::wstring CallGetDataString(const SYSTEMTIME& date);

} // namespace kesta
