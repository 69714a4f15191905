#pragma once
// The script functions the game calls by name on the script host "main" for
// its dialogs and date texts. Each call reports a missing function, an error
// raised by the script or a result of the wrong kind once, through the host's
// error report, and then gives the default result (0, an empty text, nothing).
#include <windows.h>

#include <string>

#include "lua/lua_host.h"

namespace kesta {

class COptionsValue;

// The host "main", or null (logged) when there is none.
velm::lua::CLua* GetMainLua();

// "profile.run_create_new_profile_dialog" (topmost window, nil when none).
template <class Window>
int CallCreateNewProfileDialog(Window* topmost) {
    velm::lua::CLua* lua = GetMainLua();
    return lua ? mluabind::CallLuaFunction<int>(*lua, "profile.run_create_new_profile_dialog", topmost) : 0;
}

// "options.RunOptions" (topmost window, the options by reference, whether the
// game window opened it).
template <class Window>
int CallRunOptions(Window* topmost, COptionsValue& options, bool fromGame) {
    velm::lua::CLua* lua = GetMainLua();
    return lua ? mluabind::CallLuaFunction<int>(*lua, "options.RunOptions", topmost, options, fromGame) : 0;
}

// "profile.run_profiles_dialog" (a copy of the pointer to the main menu).
template <class WindowPtr>
void CallRunProfilesDialog(const WindowPtr& mainMenu) {
    if (velm::lua::CLua* lua = GetMainLua()) mluabind::CallLuaFunction(*lua, "profile.run_profiles_dialog", WindowPtr(mainMenu));
}

// "game.GetDataTime": the script fills the date.
void CallGetDataTime(SYSTEMTIME& date);
// "game.GetDataString": the text of a date (nil gives an empty text quietly).
std::wstring CallGetDataString(const SYSTEMTIME& date);

} // namespace kesta
