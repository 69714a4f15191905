// Engine-side calls of script functions by dotted name.
#include "platform/mluabind/call.h"

namespace mluabind { namespace impl {

namespace {
// A dotted-name component longer than this ends the lookup with no result.
const size_t kMaxComponent = 255;

// Lua-side lookup, run protected because __index handlers may raise.
int LookupByName(lua_State* L) {
    // Walks the name from the globals table, replacing the current value on the stack with its
    // field at each step. For example, "game.GetDataTime" reads globals.game, then its GetDataTime
    // field.
    std::string name = lua_tostring(L, 1);
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    size_t start = 0;
    bool first = true;
    for (;;) {
        size_t dot = name.find('.', start);
        std::string part = name.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        // Returning 0 under a one-result lua_pcall arrives as nil, which PushFunctionByName
        // reports as not found.
        if (part.size() > kMaxComponent) return 0;
        // After the first step, only tables or host userdata are indexed.
        if (!first && !lua_istable(L, -1) && !CHost::ToUserData(L, -1)) return 0;
        lua_getfield(L, -1, part.c_str());
        lua_remove(L, -2);
        first = false;
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return lua_isnil(L, -1) ? 0 : 1;
}

void ReportErrorObject(CHost& host, lua_State* L) {
    if (lua_isstring(L, -1))
        host.ReportError("%s", lua_tostring(L, -1));
    else
        host.ReportError("(error object is a %s value)", lua_typename(L, lua_type(L, -1)));
    // Pops the error object so the stack is back to its size before the pushes.
    lua_pop(L, 1);
}
} // namespace

bool PushFunctionByName(CHost& host, lua_State* L, const char* name) {
    lua_pushcfunction(L, LookupByName);
    lua_pushstring(L, name ? name : "");
    if (lua_pcall(L, 1, 1, 0) != 0) {
        ReportErrorObject(host, L);
        return false;
    }
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        host.ReportError("CallLuaFunction: error - can't find function %s.", name ? name : "");
        return false;
    }
    return true;
}

bool ProtectedCall(CHost& host, lua_State* L, int argumentCount, bool wantResult) {
    if (lua_pcall(L, argumentCount, wantResult ? 1 : 0, 0) != 0) {
        ReportErrorObject(host, L);
        return false;
    }
    return true;
}

void ReportResultMismatch(CHost& host) {
    host.ReportError("CallLuaFunction: return value can't be converted to desired type.");
}

}} // namespace mluabind::impl
