// Text helpers of the binding kit: type names, argument descriptions, and the
// rotating ANSI/UTF-16 conversion buffers.
#include "platform/mluabind/declare.h"

#include "misc/utils.h"

#include <windows.h>

#include <cxxabi.h>

#include <cstdlib>
#include <string>

namespace mluabind { namespace impl {

// Uses the C++ ABI demangler and keeps the raw mangled name when demangling fails (nonzero status
// or null text). The returned buffer is malloc'ed, so free releases it, and free of null does
// nothing.
std::string DemangledName(const std::type_info& type) {
    int status = 0;
    char* text = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = (status == 0 && text) ? text : type.name();
    std::free(text);
    return name;
}

// For example, a type that demangles to Foo gives "mluabind::impl::CustomClass<Foo>".
std::string CustomClassName(const std::type_info& type) {
    return "mluabind::impl::CustomClass<" + DemangledName(type) + ">";
}

// The engine's rotating conversion buffers (one ring per thread).
const wchar_t* AnsiToWideBuffer(const char* text) { return velm::misc::AnsiToWideBuffer(text); }

const char* WideToAnsiBuffer(const wchar_t* text) { return velm::misc::WideToAnsiBuffer(text); }

// A null text becomes nil, so scripts can tell it apart from an empty string.
void PushNarrowOrNil(lua_State* L, const char* text) {
    if (text)
        lua_pushstring(L, text);
    else
        lua_pushnil(L);
}

// The wide text reaches Lua as ANSI through the rotating buffer, which is needed only until
// lua_pushstring copies it.
void PushWideOrNil(lua_State* L, const wchar_t* text) {
    if (text)
        lua_pushstring(L, WideToAnsiBuffer(text));
    else
        lua_pushnil(L);
}

// Writes one "* ..." line for each stack slot from first up to the top, or "None\n" when there is
// none. For example, a number followed by nil gives "* number\n* lua type: nil\n".
std::string DescribeArguments(lua_State* L, int first) {
    int top = lua_gettop(L);
    if (first > top) return "None\n";
    std::string text;
    for (int i = first; i <= top; ++i) {
        text += "* ";
        switch (lua_type(L, i)) {
        case LUA_TNIL: text += "lua type: nil"; break;
        case LUA_TBOOLEAN: text += "boolean"; break;
        case LUA_TNUMBER: text += "number"; break;
        case LUA_TSTRING: text += "string"; break;
        case LUA_TTABLE: text += "table"; break;
        default:
            // Userdata, functions and threads land here. Only kit records carry a class; anything
            // else is "unknown".
            if (UserData* ud = CHost::ToUserData(L, i)) {
                text += "custom class: ";
                if (ud->isConst) text += "const ";
                text += ud->cls->GetFullName();
            } else {
                text += "unknown";
            }
            break;
        }
        text += "\n";
    }
    return text;
}

const char* OperatorName(int op) {
    static const char* const names[OperatorCount] = {"__add", "__sub", "__mul", "__div", "__mod", "__unm",
                                                     "__eq", "__lt", "__le", "__tostring", "__concat", "__call"};
    // An index outside the table gives an empty name instead of reading past the array.
    return (op >= 0 && op < OperatorCount) ? names[op] : "";
}

}} // namespace mluabind::impl
