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

// Calls the function at the dotted name with the arguments. A report made
// during the call is shown when its text is new for `handler` in `reports`.
// While the script class of Self is not registered, every handler's reports
// go under `classesHandler`, where the first one covers all of them.
template <class Self, class R, class... A>
R CallScriptReportOnce(lua::CLua& lua, CScriptReports& reports, unsigned handler, unsigned classesHandler,
                       const std::string& function, A&&... args) {
    const bool classesMissing = lua.FindClass(std::type_index(typeid(Self))) == nullptr;
    struct Filter : lua::CLua::IReportFilter {
        Filter(CScriptReports& r, unsigned h, bool s) : reports(r), handler(h), single(s) {}
        bool Show(const std::string& text) override { return reports.Note(handler, text, single); }
        CScriptReports& reports;
        unsigned handler;
        bool single;
    } filter(reports, classesMissing ? classesHandler : handler, classesMissing);
    lua::CLua::CReportFilterScope scope(lua, &filter);
    return mluabind::CallLuaFunction<R>(lua, function.c_str(), std::forward<A>(args)...);
}

}} // namespace velm::gui
