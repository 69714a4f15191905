// Cost of script calls through the binding kit against a bare C function:
// nanoseconds and bytes of Lua garbage per call, 100,000 calls each.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "bindings/bindings.h"
#include "core/timer.h"
#include "lua/lua_host.h"
#include "platform/mluabind/mluabind.h"

namespace {

const int kCalls = 100000;
const int kRounds = 5;

struct Point {
    float X = 0, Y = 0;
};
struct Holder {
    Point Pos;
};

int Bare(lua_State*) { return 0; }

double Now() {
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) / static_cast<double>(f.QuadPart);
}

// Times `body` run kCalls times in a Lua loop (the best of a few rounds, as
// the machine may be busy), then counts its garbage in a run with the
// collector stopped.
void Measure(velm::lua::CLua& lua, const char* name, const std::string& setup, const std::string& body) {
    lua_State* L = lua.GetState();
    std::string loop = "for i = 1, " + std::to_string(kCalls) + " do " + body + " end\n";
    std::string timed = setup + "\ncollectgarbage('collect')\n" + loop;
    std::string counted = setup + "\ncollectgarbage('collect') collectgarbage('stop')\n"
                          "local before = collectgarbage('count')\n" + loop +
                          "garbage = (collectgarbage('count') - before) * 1024\n"
                          "collectgarbage('restart') collectgarbage('collect')";
    double seconds = 1e9;
    bool ok = true;
    for (int round = 0; round < kRounds; ++round) {
        double start = Now();
        ok = lua.Run(timed) && ok;
        seconds = std::min(seconds, Now() - start);
    }
    ok = lua.Run(counted) && ok;
    lua_getglobal(L, "garbage");
    double garbage = lua_tonumber(L, -1);
    lua_pop(L, 1);
    std::printf("%-40s %8.1f ns/call %8.1f bytes/call%s\n", name, seconds * 1e9 / kCalls, garbage / kCalls,
                ok ? "" : "  (script failed)");
}

} // namespace

int main() {
    velm::core::CTimeManager time([] { return std::int64_t(0); });
    velm::lua::CLua lua(L"bench", false);
    velm::lua::RegisterEngineBindings(lua);
    lua_State* L = lua.GetState();
    lua_pushcfunction(L, Bare);
    lua_setglobal(L, "bare");
    {
        using namespace mluabind;
        NamespaceDeclaration bench("bench");
        bench.AddClass(Class<Point>("Point").AddProperty("X", &Point::X).AddProperty("Y", &Point::Y));
        bench.AddClass(Class<Holder>("Holder").AddConstructor<>().AddProperty("Pos", &Holder::Pos));
        lua.InsertNamespace(NamespaceDeclaration().Merge(bench));
    }
    mluabind::impl::PushArgument<velm::core::CTimer*>(lua, L, time.AttachTimer(L"bench", nullptr));
    lua_setglobal(L, "timer");
    mluabind::impl::PushArgument<velm::core::CTimeManager*>(lua, L, &time);
    lua_setglobal(L, "tm");

    Measure(lua, "bare lua_pushcfunction call", "local f = bare", "f()");
    Measure(lua, "plain method (CTimer.GetK)", "local t = timer", "t.GetK()");
    Measure(lua, "nine-overload append (std.string)", "local s = std.string()", "s.append('x') if i % 1000 == 0 then s.clear() end");
    Measure(lua, "temporary wide string (GetTimer)", "local m = tm", "m.GetTimer('bench')");
    Measure(lua, "property read making a userdata", "local h = bench.Holder()", "local p = h.Pos");
    // Where a method call's time goes.
    Measure(lua, "  method lookup only", "local t = timer", "local f = t.GetK");
    Measure(lua, "  cached method value called", "local t = timer local f = t.GetK", "f()");
    Measure(lua, "  kit global (__get_type)", "local t = timer", "__get_type(t)");
    Measure(lua, "  free function (std.rand)", "local r = std.rand", "r()");
    return 0;
}
