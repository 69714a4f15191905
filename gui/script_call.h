#pragma once
// Calls of script handlers that report each failure once: a failing handler
// would otherwise report on every event, every frame for the drawing and
// update hooks. Each caller keeps the texts its handlers reported.
#include <string>
#include <typeindex>
#include <typeinfo>
#include <utility>

#include "gui/script_reports.h"
#include "lua/lua_host.h"
#include "platform/mluabind/mluabind.h"

namespace velm { namespace gui {

// Calls the function at the dotted name. A report made during the call is
// shown when its text is new for `handler` in `reports`; with `single`, only
// the handler's first report is.
template <class R, class... A>
R CallScriptFiltered(lua::CLua& lua, CScriptReports& reports, unsigned handler, bool single, const char* function,
                     A&&... args) {
    struct Filter : lua::CLua::IReportFilter {
        Filter(CScriptReports& r, unsigned h, bool s) : reports(r), handler(h), single(s) {}
        bool Show(const std::string& text) override { return reports.Note(handler, text, single); }
        CScriptReports& reports;
        unsigned handler;
        bool single;
    } filter(reports, handler, single);
    lua::CLua::CReportFilterScope scope(lua, &filter);
    return mluabind::CallLuaFunction<R>(lua, function, std::forward<A>(args)...);
}

// As above for a handler of Self. While the script class of Self is not
// registered, every handler's reports go under `classesHandler`, where the
// first one covers all of them.
template <class Self, class R, class... A>
R CallScriptReportOnce(lua::CLua& lua, CScriptReports& reports, unsigned handler, unsigned classesHandler,
                       const std::string& function, A&&... args) {
    const bool classesMissing = lua.FindClass(std::type_index(typeid(Self))) == nullptr;
    return CallScriptFiltered<R>(lua, reports, classesMissing ? classesHandler : handler, classesMissing,
                                 function.c_str(), std::forward<A>(args)...);
}

}} // namespace velm::gui
