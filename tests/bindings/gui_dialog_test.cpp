// The game's own Lua message dialog end to end: a real game window, the engine
// registrations on the host "main", the dialog's window loaded from its XML,
// and its buttons pressed by mouse messages posted to the game window while the
// modal run goes on.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "bindings/bindings.h"
#include "core/frame/frame_fixture.h"
#include "gui/base_window.h"
#include "gui/widget_factory.h"
#include "lua/lua_host.h"
#include "platform/mluabind/mluabind.h"
#include "support/test_support.h"

namespace {

using velm::gui::CBaseWindow;
using velm::gui::CBaseWindowPtrT;

class ScriptDialog : public frametest::FrameTest {
protected:
    std::string Global(velm::lua::CLua& lua, const char* name) {
        lua_State* L = lua.GetState();
        lua_getglobal(L, name);
        std::string s = lua_isstring(L, -1) ? lua_tostring(L, -1) : "?";
        lua_pop(L, 1);
        return s;
    }
};

TEST_F(ScriptDialog, TheMessageDialogEndsWithThePressedButton) {
    velm::gui::RegisterStandardWidgets();
    // A data folder of its own: the frame tests of another executable remove theirs while this runs.
    WriteGameXml("company=\"VelmBindingTests\" product=\"MessageDialog\" version=\"100\"");
    auto& app = StartWindowed();
    app.keepActive = true;
    HWND hwnd = m_host->GetWindow();
    SendMessageW(hwnd, WM_ACTIVATEAPP, TRUE, 0);
    testsupport::ErrorCapture errors;
    velm::lua::CLua lua(L"main", false);
    velm::lua::RegisterEngineBindings(lua);
    lua.LoadScript(testsupport::SourcePath(L"data/scripts/message_dialog.lua"));
    CBaseWindowPtrT main(new CBaseWindow(L"main"));
    main->SetSize(1024, 768);
    app.SetMainWindow(main);
    app.Update();

    lua_State* L = lua.GetState();
    mluabind::impl::PushArgument<CBaseWindow*>(lua, L, main.get());
    lua_setglobal(L, "main");
    const std::wstring layout = testsupport::SourcePath(L"data/scripts/message_dialog.xml");
    lua_pushstring(L, std::string(layout.begin(), layout.end()).c_str());
    lua_setglobal(L, "layout");

    struct Case {
        const wchar_t* button;
        const char* result;
    };
    for (const Case& c : {Case{L"ok", "1"}, Case{L"cancel", "2"}}) {
        SCOPED_TRACE(std::string(c.button, c.button + wcslen(c.button)));
        // Once the dialog is on top, click its button where it is drawn; a run
        // still open after a while (measured in time: frames come slowly on a
        // busy machine) is ended so the test fails instead.
        const DWORD started = GetTickCount();
        bool posted = false;
        app.onUpdate = [&](int) {
            CBaseWindowPtrT top = app.GetTopWindow();
            if (!top || top == main) return;
            if (GetTickCount() - started > 60000) top->EndModal(-1);
            velm::gui::CWidgetPtrT button = top->GetWidget(c.button, true);
            if (posted || !button) return;
            const velm::misc::Vector<float> at = button->GetAbsPos(true);
            const LPARAM point = MAKELPARAM((int)(at.X + button->GetSize().X / 2), (int)(at.Y + button->GetSize().Y / 2));
            PostMessageW(hwnd, WM_MOUSEMOVE, 0, point);
            PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, point);
            PostMessageW(hwnd, WM_LBUTTONUP, 0, point);
            posted = true;
        };
        ASSERT_TRUE(lua.Run(std::string("result, shown = MessageDialog.Show(main, layout, 'Keep these pieces?')")));
        EXPECT_TRUE(posted);
        EXPECT_EQ(Global(lua, "result"), c.result);
        EXPECT_EQ(Global(lua, "shown"), "Keep these pieces?");
        EXPECT_EQ(app.GetTopWindow(), main);
    }
    app.onUpdate = nullptr;
    const auto reports = errors.Reports();
    EXPECT_TRUE(reports.empty()) << (reports.empty() ? "" : std::string(reports[0].second.begin(), reports[0].second.end()));
    lua_pushnil(L);
    lua_setglobal(L, "main");
}

}  // namespace
