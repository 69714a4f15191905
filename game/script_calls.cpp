#include "game/script_calls.h"

#include "game/game_services.h"
#include "game/options_value.h"

namespace kesta {

velm::lua::CLua* GetMainLua() {
    velm::lua::CLua* lua = velm::lua::CLua::GetLua(L"main");
    if (!lua) GetGameLog().LogString(velm::core::CLogClient::Warning, L"No script host \"main\" to call");
    return lua;
}

void CallGetDataTime(SYSTEMTIME& date) {
    if (velm::lua::CLua* lua = GetMainLua()) mluabind::CallLuaFunction(*lua, "game.GetDataTime", &date);
}

std::wstring CallGetDataString(const SYSTEMTIME& date) {
    velm::lua::CLua* lua = GetMainLua();
    if (!lua) return std::wstring();
    // The script gets a copy of its own: the record's class is declared on first use.
    if (!mluabind::impl::SystemTimeClass(*lua)) return std::wstring();
    return mluabind::CallLuaFunction<std::wstring>(*lua, "game.GetDataString", SYSTEMTIME(date));
}

} // namespace kesta
