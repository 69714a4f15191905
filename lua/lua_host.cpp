#include "lua/lua_host.h"

#include <atomic>

#include "core/log_client.h"
#include "misc/file_watcher.h"
#include "misc/utils.h"
#include "platform/error_report.h"

#include <windows.h>

#include <lfs.h>
#include <lualib.h>

#include <cstdarg>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace velm { namespace lua {

namespace {

std::unordered_map<std::wstring, CLua*>& Registry() {
    static std::unordered_map<std::wstring, CLua*>* registry = new std::unordered_map<std::wstring, CLua*>(100);
    return *registry;
}
// Made before the program's main code runs.
const bool g_registryMade = (Registry(), true);

// Every host that exists, for callers that keep a host and must not outlive it.
std::unordered_set<const CLua*>& LiveHosts() {
    static std::unordered_set<const CLua*>* hosts = new std::unordered_set<const CLua*>();
    return *hosts;
}

} // namespace

CLua::CLua(const std::wstring& id, bool watchFiles) : CHost(luaL_newstate()), m_id(id) {
    (void)g_registryMade;
    NoteRun();
    m_state = GetLuaState();
    if (watchFiles) m_watcher = std::make_shared<velm::misc::CFileWatcher>(true, 1000);
    luaL_openlibs(m_state);
    lua_pushcfunction(m_state, luaopen_lfs);
    if (lua_pcall(m_state, 0, 0, 0) != 0) ReportStackError();
    lua_settop(m_state, 0);
    if (!m_id.empty()) Registry().emplace(m_id, this);
    LiveHosts().insert(this);
}

CLua::~CLua() {
    LiveHosts().erase(this);
    // Only the host the id names leaves the registry: a later host of the
    // same id (made by a script) must not unregister the first one.
    if (!m_id.empty()) {
        auto it = Registry().find(m_id);
        if (it != Registry().end() && it->second == this) Registry().erase(it);
    }
    CloseState();
    m_watcher.reset();
}

bool CLua::IsAlive(const CLua* host) { return host && LiveHosts().count(host) != 0; }

CLua* CLua::GetLua(const std::wstring& id) {
    auto it = Registry().find(id);
    return it == Registry().end() ? nullptr : it->second;
}

void CLua::NoteRun() {
    static std::atomic<unsigned long long> runs{0};
    m_runSerial = ++runs;
}

void CLua::LoadScript(const std::wstring& path) {
    NoteRun();
    int top = lua_gettop(m_state);
    std::string narrow = misc::WideToAnsi(path);
    if (!misc::CheckPlainFile(path, L"CLua::LoadScript")) {
        // Reported as the loader reports a file it cannot open.
        lua_pushfstring(m_state, "cannot open %s", narrow.c_str());
        ReportStackError();
    } else if (luaL_loadfile(m_state, narrow.c_str()) != 0 || lua_pcall(m_state, 0, LUA_MULTRET, 0) != 0) {
        ReportStackError();
    }
    // The chunk's results (and an error value that was not text) are not kept.
    lua_settop(m_state, top);
    if (m_watcher) m_watcher->WatchFile(path, false);
}

bool CLua::Run(const std::string& code) {
    NoteRun();
    int top = lua_gettop(m_state);
    bool ok = luaL_loadstring(m_state, code.c_str()) == 0 && lua_pcall(m_state, 0, LUA_MULTRET, 0) == 0;
    if (!ok) ReportStackError();
    lua_settop(m_state, top);
    return ok;
}

bool CLua::Run(const std::wstring& code) { return Run(misc::WideToAnsi(code)); }

void CLua::CheckFileChanges() {
    if (!m_watcher || !m_watcher->IsFilesChanged()) return;
    for (const std::wstring& path : m_watcher->GetChangedFiles()) LoadScript(path);
    m_watcher->ResetChanges();
}

void CLua::CollectGarbage() {
    const int top = lua_gettop(m_state);
    // Protected: a finalizer may raise an error.
    lua_pushcfunction(m_state, [](lua_State* L) {
        lua_gc(L, LUA_GCCOLLECT, 0);
        return 0;
    });
    if (lua_pcall(m_state, 0, 0, 0) != 0) ReportStackError();
    lua_settop(m_state, top);
}

void CLua::CollectAllGarbage() {
    // A finalizer may let go of what leads here again.
    static bool collecting = false;
    if (collecting) return;
    collecting = true;
    // A copy: a finalizer may end a host.
    const std::vector<const CLua*> hosts(LiveHosts().begin(), LiveHosts().end());
    for (const CLua* host : hosts)
        if (IsAlive(host)) const_cast<CLua*>(host)->CollectGarbage();
    collecting = false;
}

void CLua::ReportError(const char* format, ...) {
    if (!BeginReport()) return;
    std::vector<char> message(65536);
    va_list args;
    va_start(args, format);
    std::vsnprintf(message.data(), message.size(), format, args);
    va_end(args);
    if (m_filter && !m_filter->Show(message.data())) return;
    std::fputs(message.data(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    GetLog().LogString(velm::core::CLogClient::Error, message.data());
    velm::platform::ReportError(L"Lua Error!", misc::AnsiToWide(message.data()));
}

void CLua::ReportStackError() {
    if (lua_gettop(m_state) == 0 || !lua_isstring(m_state, -1)) return;
    ReportError("%s", lua_tostring(m_state, -1));
    lua_pop(m_state, 1);
}

}} // namespace velm::lua
