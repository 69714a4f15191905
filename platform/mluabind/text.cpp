// Text helpers of the binding kit: type names, argument descriptions, and the
// rotating ANSI/UTF-16 conversion buffers.
#include "platform/mluabind/declare.h"

#include <windows.h>

#include <cxxabi.h>

#include <cstdlib>
#include <string>

namespace mluabind { namespace impl {

namespace {
const int kBufferCount = 8;
const int kBufferChars = 16384;
} // namespace

std::string DemangledName(const std::type_info& type) {
    int status = 0;
    char* text = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = (status == 0 && text) ? text : type.name();
    std::free(text);
    return name;
}

std::string CustomClassName(const std::type_info& type) {
    return "mluabind::impl::CustomClass<" + DemangledName(type) + ">";
}

// Each thread has its own ring: network workers convert text too.
const wchar_t* AnsiToWideBuffer(const char* text) {
    thread_local wchar_t buffers[kBufferCount][kBufferChars];
    thread_local int next = 0;
    wchar_t* out = buffers[next];
    next = (next + 1) % kBufferCount;
    out[0] = 0;
    if (!text) return out;
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, out, kBufferChars);
    if (n == 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
        int need = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
        std::wstring all(static_cast<size_t>(need > 0 ? need : 1), L'\0');
        MultiByteToWideChar(CP_ACP, 0, text, -1, &all[0], need);
        all.copy(out, kBufferChars - 1);
        out[kBufferChars - 1] = 0;
    } else if (n == 0) {
        out[0] = 0;
    }
    return out;
}

const char* WideToAnsiBuffer(const wchar_t* text) {
    thread_local char buffers[kBufferCount][kBufferChars];
    thread_local int next = 0;
    char* out = buffers[next];
    next = (next + 1) % kBufferCount;
    out[0] = 0;
    if (!text) return out;
    int n = WideCharToMultiByte(CP_ACP, 0, text, -1, out, kBufferChars, nullptr, nullptr);
    if (n == 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
        int need = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
        std::string all(static_cast<size_t>(need > 0 ? need : 1), '\0');
        WideCharToMultiByte(CP_ACP, 0, text, -1, &all[0], need, nullptr, nullptr);
        all.copy(out, kBufferChars - 1);
        out[kBufferChars - 1] = 0;
    } else if (n == 0) {
        out[0] = 0;
    }
    return out;
}

void PushNarrowOrNil(lua_State* L, const char* text) {
    if (text)
        lua_pushstring(L, text);
    else
        lua_pushnil(L);
}

void PushWideOrNil(lua_State* L, const wchar_t* text) {
    if (text)
        lua_pushstring(L, WideToAnsiBuffer(text));
    else
        lua_pushnil(L);
}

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
    return (op >= 0 && op < OperatorCount) ? names[op] : "";
}

}} // namespace mluabind::impl
