// Cost of script calls through the binding kit against a bare C function:
// nanoseconds and bytes of Lua garbage per call, 100,000 calls each. Then
// chains of results, each step made from the one before (s = s.append('x')):
// the time per step at lengths 1,000 to 16,000, which stays flat while every
// result keeps no more than its source keeps. `calls` or `chains` as the
// argument runs one part only.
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

// Times chains of `length` steps: `setup` makes the start, `step` makes the
// next link from the one before (`i` counts from 1). Prints the best time per
// step of a few rounds for each length.
void MeasureChain(velm::lua::CLua& lua, const char* name, const std::string& setup, const std::string& step) {
    const int lengths[] = {1000, 2000, 4000, 8000, 16000};
    const int rounds = 3;
    std::printf("%-40s", name);
    bool ok = true;
    for (int length : lengths) {
        std::string script = "local n = " + std::to_string(length) + "\n" + setup +
                             "\ncollectgarbage('collect')\nfor i = 1, n do " + step + " end\n";
        double seconds = 1e9;
        for (int round = 0; round < rounds; ++round) {
            double start = Now();
            ok = lua.Run(script) && ok;
            seconds = std::min(seconds, Now() - start);
        }
        std::printf(" %8.0f", seconds * 1e9 / length);
    }
    std::printf(" ns/step%s\n", ok ? "" : "  (script failed)");
}

void MeasureCalls(velm::lua::CLua& lua) {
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
}

void MeasureChains(velm::lua::CLua& lua) {
    std::printf("\n%-40s %8s %8s %8s %8s %8s\n", "chain of results, length", "1000", "2000", "4000", "8000", "16000");
    MeasureChain(lua, "appends (std.string)", "local s = std.string()", "s = s.append('x')");
    MeasureChain(lua, "assigns (std.wstring)", "local s = std.wstring()", "s = s.assign('x')");
    MeasureChain(lua, "inserts at the end (std.string)", "local s = std.string()", "s = s.insert(i - 1, 'x')");
    MeasureChain(lua, "erases from the end (std.string)", "local s = std.string(string.rep('x', n))",
                 "s = s.erase(n - i, 1)");
    MeasureChain(lua, "views of views (__cast)", "local v = bench.Holder()", "v = __cast(v, 'bench.Holder')");
    MeasureChain(lua, "iterator moves (std.string)", "local s = std.string(string.rep('x', n)) local it = s.begin()",
                 "it = it + 1");
    // An append, a view of its result, an iterator from the view and moves.
    MeasureChain(lua, "mixed (append, view, iterator)", "local s = std.string() local it",
                 "s = __cast(s.append('x'), 'std.string') it = (s._end() - 1) + 1");
}

} // namespace

int main(int argc, char** argv) {
    const std::string part = argc > 1 ? argv[1] : "";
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

    if (part != "chains") MeasureCalls(lua);
    if (part != "calls") MeasureChains(lua);
    return 0;
}
