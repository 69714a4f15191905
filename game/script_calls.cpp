/*
 * Resolves the host "main" afresh on each call and keeps one report set for all calls, cleared
 * whenever the host's run serial changes.
 */
#include "game/script_calls.h"

#include "game/game_services.h"
#include "game/options_value.h"

namespace kesta {

velm::lua::CLua* GetMainLua() {
    velm::lua::CLua* lua = velm::lua::CLua::GetLua(L"main");
    if (!lua) GetGameLog().LogString(velm::core::CLogClient::Warning, L"No script host \"main\" to call");
    return lua;
}

velm::gui::CScriptReports& ScriptCallReports(const velm::lua::CLua& lua) {
    static velm::gui::CScriptReports reports;
    static unsigned long long runSerial = 0;
    // A new serial means new script code ran: earlier reports are dropped so the same failure can
    // be shown again.
    if (lua.GetRunSerial() != runSerial) {
        reports.Clear();
        runSerial = lua.GetRunSerial();
    }
    return reports;
}

void CallGetDataTime(SYSTEMTIME& date) { CallGameScript<void>(ScriptCall::GetDataTime, "game.GetDataTime", &date); }

std::wstring CallGetDataString(const SYSTEMTIME& date) {
    velm::lua::CLua* lua = GetMainLua();
    if (!lua) return std::wstring();
    // The script gets a copy of its own: the record's class is declared on first use.
    if (!mluabind::impl::SystemTimeClass(*lua)) return std::wstring();
    // Passes a copy of the date, made here.
    return CallGameScript<std::wstring>(ScriptCall::GetDataString, "game.GetDataString", SYSTEMTIME(date));
}

} // namespace kesta
