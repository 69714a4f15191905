#pragma once
// Calls of script handlers that report a repeated failure once: a failing
// handler would otherwise report on every event, every frame for the drawing
// and update hooks. Each caller keeps a word of bits, one per handler.
#include <string>
#include <typeindex>
#include <typeinfo>
#include <utility>

#include "lua/lua_host.h"
#include "platform/mluabind/mluabind.h"

namespace velm { namespace gui {

// Calls the function at the dotted name with the arguments. Reports made during
// the call set `bit` in `reported`, and later calls with that bit set are quiet.
// While the script class of Self is not registered, every handler's reports are
// counted under `classesBit` too (one report covers all of them).
template <class Self, class R, class... A>
R CallScriptReportOnce(lua::CLua& lua, unsigned& reported, unsigned bit, unsigned classesBit,
                       const std::string& function, A&&... args) {
    const bool classesMissing = lua.FindClass(std::type_index(typeid(Self))) == nullptr;
    const bool quiet = (reported & bit) != 0 || (classesMissing && (reported & classesBit) != 0);
    mluabind::CHost::CReportWatch watch(lua, quiet);
    struct Note {
        mluabind::CHost::CReportWatch& watch;
        unsigned& reported;
        unsigned bits;
        ~Note() {
            if (watch.GetReportCount() != 0) reported |= bits;
        }
    } note{watch, reported, bit | (classesMissing ? classesBit : 0u)};
    return mluabind::CallLuaFunction<R>(lua, function.c_str(), std::forward<A>(args)...);
}

}} // namespace velm::gui
