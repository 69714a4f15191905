// Handing a script a SYSTEMTIME to fill by calling a function by name.
#include "binding_fixture.h"

#include <windows.h>

#include "platform/mluabind/call.h"

namespace bindtest {
namespace {

TEST_F(BindingTest, ScriptFillsASystemTimeByPointer) {
    ASSERT_TRUE(Run("game = {} function game.Stamp(t) t.wYear = 2031 t.wMonth = t.wMonth + 1 "
                    "t.wDayOfWeek = 3 t.wDay = 4 t.wHour = 5 t.wMinute = 6 t.wSecond = 7 t.wMilliseconds = 8 end "
                    "function game.IsNil(t) seen = (t == nil) end"));
    SYSTEMTIME t{};
    t.wMonth = 10;
    mluabind::CallLuaFunction(*host, "game.Stamp", &t);
    EXPECT_EQ(t.wYear, 2031);
    EXPECT_EQ(t.wMonth, 11);
    EXPECT_EQ(t.wDayOfWeek, 3);
    EXPECT_EQ(t.wDay, 4);
    EXPECT_EQ(t.wHour, 5);
    EXPECT_EQ(t.wMinute, 6);
    EXPECT_EQ(t.wSecond, 7);
    EXPECT_EQ(t.wMilliseconds, 8);

    // Again (the class is declared once), and a null record as nil.
    mluabind::CallLuaFunction(*host, "game.Stamp", &t);
    EXPECT_EQ(t.wMonth, 12);
    mluabind::CallLuaFunction(*host, "game.IsNil", static_cast<SYSTEMTIME*>(nullptr));
    EXPECT_EQ(Global("seen"), "true");
    EXPECT_TRUE(Reports().empty());
    EXPECT_EQ(lua_gettop(host->GetState()), 0);
    Collect();  // the script never owned the record
    EXPECT_EQ(t.wYear, 2031);
}

} // namespace
} // namespace bindtest
