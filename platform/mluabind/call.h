#pragma once
// Calling script functions by dotted name from the engine.
#include "platform/mluabind/convert.h"
#include "platform/mluabind/systemtime.h"

#include <string>

namespace mluabind {

namespace impl {
// Pushes the value a dotted name reaches from the globals; reports
// "CallLuaFunction: error - can't find function %s." and pushes nothing on failure.
bool PushFunctionByName(CHost& host, lua_State* L, const char* name);
// Protected call; a raised error is reported unchanged and popped.
bool ProtectedCall(CHost& host, lua_State* L, int argumentCount, bool wantResult);
void ReportResultMismatch(CHost& host);
} // namespace impl

template <class R>
R CHost::GetCallResult() {
    lua_State* L = m_L;
    int index = lua_gettop(L);
    int type = lua_type(L, index);
    R result{};
    bool ok = true;
    using Bare = std::remove_cv_t<R>;
    if constexpr (std::is_same<Bare, bool>::value || std::is_arithmetic<Bare>::value || std::is_enum<Bare>::value) {
        if (type == LUA_TNUMBER || type == LUA_TBOOLEAN)
            result = impl::ExtractPrimitive<Bare>(L, index);
        else
            ok = false;
    } else if constexpr (std::is_same<Bare, std::string>::value) {
        if (type == LUA_TSTRING) {
            size_t n = 0;
            const char* s = lua_tolstring(L, index, &n);
            result.assign(s, n);
        } else if (type == LUA_TNIL) {
        } else if (impl::ParameterMatcher<std::string&>::MatchParam(*this, L, index, true) < impl::NoMatch) {
            impl::TempScope scope(*this);
            impl::ParameterMatcher<std::string&>::Holder h;
            try {
                h.Load(*this, L, index);
                result = h.Get();
            } catch (const impl::ExtractFailed&) {
            }
        } else {
            ok = false;
        }
    } else if constexpr (std::is_same<Bare, std::wstring>::value) {
        if (type == LUA_TSTRING)
            result = impl::AnsiToWideBuffer(lua_tostring(L, index));
        else if (type != LUA_TNIL)
            ok = false;
    } else if constexpr (std::is_same<Bare, const wchar_t*>::value) {
        if (type == LUA_TSTRING)
            result = impl::AnsiToWideBuffer(lua_tostring(L, index));
        else if (type != LUA_TNIL)
            ok = false;
    } else {
        static_assert(sizeof(R) == 0, "unsupported result type of a script call");
    }
    lua_pop(L, 1);
    if (!ok) {
        impl::ReportResultMismatch(*this);
        return R{};
    }
    return result;
}

// Calls the script function at a dotted name ("game.GetDataTime") with the
// given arguments and returns its result converted to R (void: none).
// Arguments go by their declared kind: an lvalue or pointer to an engine object
// becomes a reference the script does not own, a class value (an rvalue) a
// copy the script owns; numbers, booleans and narrow texts as themselves. Every
// failure is reported through the host and gives R's default.
template <class R = void, class... A>
R CallLuaFunction(CHost& host, const char* name, A&&... args) {
    lua_State* L = host.GetLuaState();
    int top = lua_gettop(L);
    if (!impl::PushFunctionByName(host, L, name)) {
        lua_settop(L, top);
        return R();
    }
    (impl::PushArgument<A>(host, L, std::forward<A>(args)), ...);
    if (!impl::ProtectedCall(host, L, static_cast<int>(sizeof...(A)), !std::is_void<R>::value)) {
        lua_settop(L, top);
        return R();
    }
    if constexpr (std::is_void<R>::value) {
        lua_settop(L, top);
    } else {
        R result = host.GetCallResult<R>();
        lua_settop(L, top);
        return result;
    }
}

} // namespace mluabind
