// The game's own scripts (data/scripts/main.lua and its modules) in a host with
// the engine's and the game's tables, called the way the game calls them.
#include "player_fixture.h"

#include "bindings/bindings.h"
#include "core/frame/application.h"
#include "game/script_calls.h"
#include "game/script_registration.h"
#include "lua/lua_host.h"
#include "misc/string_table.h"

namespace {

class MainScript : public playertest::PlayerFolder {
protected:
    void SetUp() override {
        PlayerFolder::SetUp();
        // The scripts' texts and formats come from the game's string table.
        ASSERT_TRUE(velm::misc::CStringTable::Instance()->LoadFile(testsupport::SourcePath(L"data/properties/strings.xml")));
        app.reset(new velm::core::CApplication());
        lua.reset(new velm::lua::CLua(L"main", false));
        velm::lua::RegisterEngineBindings(*lua);
        kesta::RegisterScriptBindings(*lua);
        Open();
        lua->LoadScript(testsupport::SourcePath(L"data/scripts/main.lua"));
    }
    void TearDown() override {
        Close();
        lua.reset();
        app.reset();
        const std::wstring empty = dir.File(L"no_strings.xml");
        testsupport::WriteBytes(empty, "<?xml version=\"1.0\"?><Strings></Strings>");
        velm::misc::CStringTable::Instance()->LoadFile(empty);
        PlayerFolder::TearDown();
    }
    std::string Eval(const std::string& expression) {
        EXPECT_TRUE(lua->Run("r = tostring(" + expression + ")")) << expression;
        lua_State* L = lua->GetState();
        lua_getglobal(L, "r");
        std::string s = lua_isstring(L, -1) ? lua_tostring(L, -1) : "?";
        lua_pop(L, 1);
        return s;
    }

    testsupport::ErrorCapture errors;
    std::unique_ptr<velm::core::CApplication> app;
    std::unique_ptr<velm::lua::CLua> lua;
};

TEST_F(MainScript, DefinesWhatTheGameCalls) {
    for (const char* f : {"profile.run_profiles_dialog", "profile.run_create_new_profile_dialog", "options.RunOptions",
                          "game.GetDataTime", "game.GetDataString"})
        EXPECT_EQ(Eval("type(" + std::string(f) + ")"), "function") << f;
    EXPECT_TRUE(errors.Reports().empty());
}

TEST_F(MainScript, DatesThroughTheGamesCalls) {
    SYSTEMTIME now;
    ZeroMemory(&now, sizeof(now));
    kesta::CallGetDataTime(now);
    SYSTEMTIME system;
    GetLocalTime(&system);
    EXPECT_EQ(now.wYear, system.wYear);
    EXPECT_GE(now.wMonth, 1);
    EXPECT_EQ(now.wDayOfWeek, system.wDayOfWeek);

    SYSTEMTIME date;
    ZeroMemory(&date, sizeof(date));
    EXPECT_EQ(kesta::CallGetDataString(date), L"");  // never set
    date.wYear = 2026;
    date.wMonth = 3;
    date.wDay = 5;
    date.wHour = 7;
    date.wMinute = 9;
    EXPECT_EQ(kesta::CallGetDataString(date), L"05.03.2026 07:09");
    EXPECT_TRUE(errors.Reports().empty());
}

TEST_F(MainScript, PlayersByName) {
    EXPECT_EQ(Eval("profile.create('  Ann  ')") != "nil", true);
    EXPECT_EQ(Eval("select(2, profile.create('ANN'))"), "104");    // taken, whatever the case
    EXPECT_EQ(Eval("select(2, profile.create('   '))"), "103");    // nothing typed
    EXPECT_EQ(Eval("profile.create('Bo')") != "nil", true);
    EXPECT_EQ(Eval("#profile.list() .. profile.list()[1].name .. profile.list()[2].name"), "2AnnBo");
    EXPECT_EQ(repository->ProfileManager.GetProfileAmount(), 2u);
    EXPECT_EQ(Eval("profile.manager().GetProfileName(profile.manager().GetCurrentProfileGUID())"), "Bo");
    // Without its window the new-player dialog leaves a player in place.
    EXPECT_EQ(Eval("profile.run_create_new_profile_dialog(nil)"), "0");
    EXPECT_TRUE(errors.Reports().empty());
}

// A handler a window's table lacks is reported and the event goes nowhere:
// every table the game's windows name has them all, passing input on.
TEST_F(MainScript, DialogTablesHaveEveryHandler) {
    std::string windows;
    ASSERT_TRUE(testsupport::ReadBytes(testsupport::SourcePath(L"data/properties/gui/windows.xml"), windows));
    ASSERT_TRUE(lua->Run(
        "function missing(t) local out = '' for _, h in ipairs({'OnChar', 'OnKeyDown', 'OnKeyUp', 'OnMouseMove',"
        " 'OnMouseDown', 'OnMouseUp', 'OnDoubleClick', 'OnMouseWheel', 'DoDraw', 'DoUpdate', 'OnChildAction'}) do"
        " if type(t[h]) ~= 'function' then out = out .. ' ' .. h end end return out end"));
    int checked = 0;
    const std::string key = "lua=\"main\" lua_overload_table=\"";
    for (size_t at = windows.find(key); at != std::string::npos; at = windows.find(key, at + 1)) {
        const size_t begin = at + key.size();
        const std::string table = windows.substr(begin, windows.find('"', begin) - begin);
        if (Eval("type(" + table + ")") != "table") continue;  // a tool's window, not loaded by the game
        EXPECT_EQ(Eval("missing(" + table + ")"), "") << table;
        ++checked;
    }
    EXPECT_GE(checked, 5);
    // A pass-on hands the event to the window's own handling.
    ASSERT_TRUE(lua->Run("passed = nil w = {SuperOnMouseWheel = function(p, s) passed = s return true end}"));
    EXPECT_EQ(Eval("tostring(new_profile_window.OnMouseWheel(w, nil, 3)) .. passed"), "true3");
    EXPECT_TRUE(errors.Reports().empty());
}

// Cancel puts back what the dialog changes while it is open; the screen mode, which it
// changes on OK only, stays as whatever changed it meanwhile left it.
TEST_F(MainScript, OptionsCancelRestoresAllButTheScreenMode) {
    ASSERT_TRUE(lua->Run("o = kesta.COptionsValue() o.SetMusicVolume(0.5) o.SetSoundVolume(0.25) o.SetFullScreen(false)"
                         " o.SetGameCursor(true) o.SetBackgroundColor(velm.graphics.Color(1, 2, 3, 255))"
                         " s = options.snapshot(o)"
                         " o.SetMusicVolume(0) o.SetSoundVolume(1) o.SetFullScreen(true) o.SetGameCursor(false)"
                         " o.SetBackgroundColor(options.next_color(o.GetBackgroundColor()))"
                         " changed = o.GetBackgroundColor().Red options.restore(o, s)"));
    EXPECT_EQ(Eval("changed"), "46");  // an unlisted colour steps to the first listed one
    EXPECT_EQ(Eval("o.GetMusicVolume() .. o.GetSoundVolume() .. tostring(o.GetFullScreen()) .. tostring(o.GetGameCursor())"),
              "0.50.25truetrue");
    EXPECT_EQ(Eval("o.GetBackgroundColor().Red .. o.GetBackgroundColor().Green .. o.GetBackgroundColor().Blue"), "123");
    // The list of colours wraps around.
    EXPECT_EQ(Eval("options.next_color(velm.graphics.Color(92, 78, 52, 255)).Red"), "46");
    // No window to show: nothing changes and the dialog counts as cancelled.
    EXPECT_EQ(Eval("options.RunOptions(nil, o, false) .. o.GetMusicVolume()"), "00.5");
    EXPECT_TRUE(errors.Reports().empty());
}

} // namespace
