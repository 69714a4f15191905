// The script host: running scripts, reporting errors, the registry by id and
// re-running changed script files.
#include <gtest/gtest.h>

#include "lua/lua_host.h"
#include "misc/file_watcher.h"
#include "support/test_support.h"

#include <windows.h>

#include <string>
#include <vector>

namespace {

using velm::lua::CLua;

// Collects the body of every captured report in order and checks, for each one, that its title is
// "Lua Error!".
std::vector<std::wstring> Texts(const testsupport::ErrorCapture& c) {
    std::vector<std::wstring> out;
    for (auto& r : c.Reports()) {
        EXPECT_EQ(r.first, L"Lua Error!");
        out.push_back(r.second);
    }
    return out;
}

// Reads a global as text. Numbers come back converted by lua_tostring, so x = 2 gives "2". An
// unset global gives "nil" and any other type gives "?". The pop leaves the Lua stack as it was,
// so the tests' checks that the stack top is 0 hold.
std::string Global(CLua& lua, const char* name) {
    lua_State* L = lua.GetState();
    lua_getglobal(L, name);
    std::string s = lua_isstring(L, -1) ? lua_tostring(L, -1) : (lua_isnil(L, -1) ? "nil" : "?");
    lua_pop(L, 1);
    return s;
}

// Moves a file's write time forward so a change shows whatever the clock resolution.
void Touch(const std::wstring& path, int secondsAhead) {
    HANDLE h = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    ULARGE_INTEGER t;
    t.LowPart = ft.dwLowDateTime;
    t.HighPart = ft.dwHighDateTime;
    // A FILETIME counts 100-nanosecond units, so one second is 10,000,000 of them. For example, 5
    // seconds ahead adds 50,000,000.
    t.QuadPart += static_cast<unsigned long long>(secondsAhead) * 10000000ULL;
    ft.dwLowDateTime = t.LowPart;
    ft.dwHighDateTime = t.HighPart;
    SetFileTime(h, nullptr, nullptr, &ft);
    CloseHandle(h);
}

// Puts the new text in place with a later write time in one step: written and
// touched in place, a busy watch thread could note the file twice, mid-way and whole.
void Replace(const std::wstring& path, const std::string& text, int secondsAhead) {
    // The text goes to a sibling file in the same directory first. The move then swaps it in
    // whole, already carrying the later write time.
    const std::wstring fresh = path + L".new";
    ASSERT_TRUE(testsupport::WriteBytes(fresh, text));
    Touch(fresh, secondsAhead);
    ASSERT_TRUE(MoveFileExW(fresh.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
}

// Checks for changed scripts until the global has the value: the watch thread notes a
// change at its own pace, later on a loaded machine.
std::string RunChangesUntil(CLua& lua, const char* name, const std::string& want) {
    // Tries for at most 250 rounds of 20 ms, about five seconds. The last value read is returned,
    // so a failing expectation shows what the global held.
    for (int i = 0; i < 250 && Global(lua, name) != want; ++i) {
        Sleep(20);
        lua.CheckFileChanges();
    }
    return Global(lua, name);
}

TEST(LuaHost, RunReportsErrorsVerbatimOnAllThreeRoads) {
    testsupport::ErrorCapture errors;
    testsupport::LogCapture logs;
    // The second argument decides whether a file watcher is made. With false, GetFileWatcher
    // returns nothing, as a later test checks.
    CLua lua(L"", false);
    EXPECT_TRUE(lua.Run(std::string("x = 1 + 1")));
    EXPECT_EQ(Global(lua, "x"), "2");
    // Level 0 keeps Lua from prefixing a position. The printf-like markers must come through
    // unchanged in both the report and the log.
    EXPECT_FALSE(lua.Run(std::string("error('100%d %s %n done', 0)")));
    EXPECT_FALSE(lua.Run(std::wstring(L"this is not lua")));
    std::vector<std::wstring> expected = {L"100%d %s %n done",
                                          L"[string \"this is not lua\"]:1: '=' expected near 'is'"};
    EXPECT_EQ(Texts(errors), expected);
    int logged = 0;
    for (auto& r : logs.Records())
        if (r.channel == L"lua" && r.level == 30 && r.text == L"100%d %s %n done") ++logged;
    EXPECT_EQ(logged, 1);
    // Neither the successful run nor the two failed ones may leave values on the Lua stack.
    EXPECT_EQ(lua_gettop(lua.GetState()), 0);
}

TEST(LuaHost, NonTextErrorIsNotReportedAndStackStaysClean) {
    testsupport::ErrorCapture errors;
    CLua lua(L"", false);
    // A table error value is refused without a report. Fifty runs would leave leftovers visible if
    // any run failed to pop.
    for (int i = 0; i < 50; ++i) EXPECT_FALSE(lua.Run(std::string("error({})")));
    EXPECT_TRUE(Texts(errors).empty());
    EXPECT_EQ(lua_gettop(lua.GetState()), 0);
}

TEST(LuaHost, LibrariesAndHelpersAreOpened) {
    testsupport::ErrorCapture errors;
    CLua lua(L"", false);
    EXPECT_TRUE(lua.Run(std::string(
        "r = type(string.format) .. type(io.open) .. type(lfs.currentdir) .. type(__cast) .. type(__get_typeex) "
        ".. type(___MLUABIND_HOST_PTR)")));
    EXPECT_EQ(Global(lua, "r"), "functionfunctionfunctionfunctionfunctionuserdata");
    EXPECT_TRUE(Texts(errors).empty());
}

TEST(LuaHost, RegistryByIdKeepsTheFirstAndForgetsOnDestruction) {
    // An empty id is never entered in the registry, before or during the life of an unnamed host.
    EXPECT_EQ(CLua::GetLua(L""), nullptr);
    {
        CLua unnamed(L"", false);
        EXPECT_EQ(CLua::GetLua(L""), nullptr);
    }
    auto* first = new CLua(L"reg_test", false);
    auto* second = new CLua(L"reg_test", false);
    EXPECT_EQ(CLua::GetLua(L"reg_test"), first);
    EXPECT_EQ(first->GetId(), L"reg_test");
    delete second;  // not the registered one: the first keeps its entry
    EXPECT_EQ(CLua::GetLua(L"reg_test"), first);
    delete first;
    EXPECT_EQ(CLua::GetLua(L"reg_test"), nullptr);
    CLua again(L"reg_test", false);
    EXPECT_EQ(CLua::GetLua(L"reg_test"), &again);
}

TEST(LuaHost, ScriptFilesAreWatchedAndRerunWhenChanged) {
    testsupport::TempDir dir;
    testsupport::ErrorCapture errors;
    std::wstring path = dir.File(L"main.lua");
    // The syntax error stops the whole chunk from compiling, so count is never assigned and stays
    // "nil".
    ASSERT_TRUE(testsupport::WriteBytes(path, "count = (count or 0) + 1 broken ="));
    CLua lua(L"", true);
    ASSERT_TRUE(lua.GetFileWatcher());
    lua.GetFileWatcher()->SetCheckPeriod(20);
    lua.LoadScript(path);
    // Waiting lets the watch thread record the file's first write time. Without it, the later
    // check could count the original file as a change.
    Sleep(150); // the watch thread notes the first time
    ASSERT_EQ(Texts(errors).size(), 1u);
    EXPECT_NE(Texts(errors)[0].find(L"main.lua:1:"), std::wstring::npos);
    lua.CheckFileChanges();
    EXPECT_EQ(Texts(errors).size(), 1u) << "unchanged file ran again";
    EXPECT_EQ(Global(lua, "count"), "nil");

    // The later write time is what marks the file as changed. The fixed script then runs once and
    // sets count to 1.
    Replace(path, "count = (count or 0) + 1", 5);
    EXPECT_EQ(RunChangesUntil(lua, "count", "1"), "1");
    Sleep(100);
    lua.CheckFileChanges();
    EXPECT_EQ(Global(lua, "count"), "1") << "one change ran twice";
    // Only the write time moves, 10 seconds ahead and so past the 5 used above. A run that makes
    // count 2 shows a time change alone reruns the script.
    Touch(path, 10);
    EXPECT_EQ(RunChangesUntil(lua, "count", "2"), "2");
    // Neither rerun added a report; the one error is still the first load's.
    EXPECT_EQ(Texts(errors).size(), 1u);
}

TEST(LuaHost, WithoutWatchingNothingRunsAgain) {
    testsupport::TempDir dir;
    std::wstring path = dir.File(L"a.lua");
    ASSERT_TRUE(testsupport::WriteBytes(path, "n = (n or 0) + 1"));
    CLua lua(L"", false);
    EXPECT_FALSE(lua.GetFileWatcher());
    lua.LoadScript(path);
    // With no watcher, the later write time is not noticed and n stays 1.
    Touch(path, 5);
    lua.CheckFileChanges();
    EXPECT_EQ(Global(lua, "n"), "1");
}

TEST(LuaHost, MissingFileIsALoadError) {
    testsupport::ErrorCapture errors;
    CLua lua(L"", true);
    lua.LoadScript(L"no_such_script.lua");
    std::vector<std::wstring> expected = {L"cannot open no_such_script.lua: No such file or directory"};
    EXPECT_EQ(Texts(errors), expected);
}

} // namespace

TEST(LuaHost, ReportWatchCountsReportsAndAQuietOneHidesThem) {
    testsupport::ErrorCapture errors;
    CLua lua(L"", false);
    {
        CLua::CReportWatch outer(lua, false);
        lua.Run(std::string("error('shown', 0)"));
        {
            CLua::CReportWatch quiet(lua, true);
            lua.Run(std::string("error('hidden', 0)"));
            lua.Run(std::string("error('hidden too', 0)"));
            EXPECT_EQ(quiet.GetReportCount(), 2u);
        }
        lua.Run(std::string("error('shown again', 0)"));
        // The outer watch counts all four reports, including the two the quiet inner watch kept
        // from the capture.
        EXPECT_EQ(outer.GetReportCount(), 4u) << "nested watches each count";
    }
    EXPECT_EQ(Texts(errors), (std::vector<std::wstring>{L"shown", L"shown again"}));
}
