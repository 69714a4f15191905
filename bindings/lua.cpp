// velm.lua: script hosts and the "lua" log channel.
#include "bindings/bindings.h"

#include "core/log_client.h"
#include "lua/lua_host.h"
#include "misc/utils.h"
#include "platform/mluabind/mluabind.h"

#include <stdexcept>
#include <string>

namespace velm { namespace lua {

namespace {

// A narrow path is read in the ANSI code page; nil names no file.
void LoadScriptNarrow(CLua& lua, const char* path) {
    if (!path) throw std::invalid_argument("CLua::LoadScript: no path given.\n");
    lua.LoadScript(velm::misc::AnsiToWide(path));
}
void LoadScriptWide(CLua& lua, const std::wstring& path) { lua.LoadScript(path); }
bool RunWide(CLua& lua, const std::wstring& code) { return lua.Run(code); }
bool RunNarrow(CLua& lua, const std::string& code) { return lua.Run(code); }
// A Lua string runs as it is, instead of being ambiguous between the two above.
bool RunText(CLua& lua, const char* code) { return lua.Run(std::string(code ? code : "")); }
void CheckFileChanges(CLua& lua) { lua.CheckFileChanges(); }
const std::wstring& GetId(const CLua& lua) { return lua.GetId(); }

} // namespace

void RegisterScriptClasses(CLua& host) {
    using mluabind::Function;
    mluabind::NamespaceDeclaration hostFunctions("CLua");
    hostFunctions.AddFunction(Function("GetLua", &CLua::GetLua));
    mluabind::NamespaceDeclaration lua("lua");
    // A host found by GetLua may be ended by its owner while a script holds it.
    lua.AddClass(mluabind::Class<CLua>("CLua")
                     .SetLiveness(&CLua::IsAlive)
                     .AddConstructor<const std::wstring&, bool>()
                     .AddMethod("LoadScript", &LoadScriptNarrow)
                     .AddMethod("LoadScript", &LoadScriptWide)
                     .AddMethod("Run", &RunWide)
                     .AddMethod("Run", &RunNarrow)
                     .AddMethod("Run", &RunText)
                     .AddMethod("CheckFileChanges", &CheckFileChanges)
                     .AddMethod("GetId", &GetId));
    lua.AddFunction(Function("GetLog", &GetLog));
    lua.Merge(hostFunctions);
    host.InsertNamespace(mluabind::NamespaceDeclaration("velm").Merge(lua));
}

}} // namespace velm::lua
