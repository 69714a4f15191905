// kesta.exe end to end: it opens its window from data/game.xml, shows its
// first screen from the data folder and ends cleanly when the window's close
// button is used.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/settings.h"
#include "game/game_settings.h"
#include "kesta_process.h"
#include "support/test_support.h"

using kestatest::GameExePath;
using kestatest::GameProcess;
using kestatest::Near;
using kestatest::Rgb;
using kestatest::Screenshot;

TEST(GameEntry, OpensWindowFromGameXmlAndClosesFromCloseButton) {
    ASSERT_NE(GetFileAttributesW(GameExePath().c_str()), INVALID_FILE_ATTRIBUTES) << "kesta.exe beside the tests";
    GameProcess game;
    ASSERT_NE(game.window, nullptr) << "the game window appeared";

    // The window is made with an empty name; its title follows at once.
    wchar_t title[256] = L"";
    for (int i = 0; i < 100 && !title[0]; ++i) {
        GetWindowTextW(game.window, title, 256);
        if (!title[0]) Sleep(20);
    }
    EXPECT_EQ(std::wstring(title), L"Kesta Jigsaw Puzzles");
    RECT client;
    GetClientRect(game.window, &client);
    EXPECT_EQ(client.right, 1024);
    EXPECT_EQ(client.bottom, 768);
    EXPECT_NE(GetWindowLongW(game.window, GWL_STYLE) & WS_SYSMENU, 0);

    // The close button: the system command that it sends.
    PostMessageW(game.window, WM_SYSCOMMAND, SC_CLOSE, 0);
    DWORD waited = WaitForSingleObject(game.pi.hProcess, 20000);
    EXPECT_EQ(waited, WAIT_OBJECT_0);
    DWORD code = 12345;
    GetExitCodeProcess(game.pi.hProcess, &code);
    EXPECT_EQ(code, 0u);
}

// The data folder's settings list, its templates and its first window fit
// together: every picture and font they name is a resource.
TEST(FirstWindow, DataNamesOnlyResourcesThatExist) {
    wchar_t old[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, old);
    ASSERT_TRUE(SetCurrentDirectoryW(testsupport::SourcePath(L"data").c_str()));
    velm::core::CSettings settings;
    const bool listed = kesta::LoadListedSettings(settings, L"properties/xml.xml");
    SetCurrentDirectoryW(old);
    ASSERT_TRUE(listed);

    std::set<std::wstring> images, fonts;
    std::function<void(const velm::core::CSettingsGroup&)> collect = [&](const velm::core::CSettingsGroup& g) {
        for (const auto& c : g.GetChildren()) {
            if (c->GetId() == L"image") images.insert(c->GetValue(L"id"));
            if (c->GetId() == L"font") fonts.insert(c->GetValue(L"id"));
            collect(*c);
        }
    };
    collect(settings);

    const velm::core::CSettingsGroup& templates = settings.GetChild(L"GUITemplates");
    const velm::core::CSettingsGroup* window =
        settings.GetChild(L"GUI").GetChildByAttributeRef(L"window", L"id", L"test", true);
    ASSERT_NE(window, nullptr);
    const velm::core::CSettingsGroup* look =
        templates.GetChildByAttributeRef(L"window_template", L"id", window->GetValue(L"window_template"));
    ASSERT_NE(look, nullptr);
    for (const wchar_t* key : {L"background", L"tool_tip_background"})
        EXPECT_TRUE(images.count(look->GetValue(key))) << look->GetValue(key);
    for (const auto& t : templates.GetChildren()) {
        if (t->IsValue(L"image")) {
            EXPECT_TRUE(images.count(t->GetValue(L"image"))) << t->GetValue(L"image");
        }
        if (t->IsValue(L"font")) {
            EXPECT_TRUE(fonts.count(t->GetValue(L"font"))) << t->GetValue(L"font");
        }
        if (t->IsValue(L"label_template")) {
            EXPECT_NE(templates.GetChildByAttributeRef(L"label_template", L"id", t->GetValue(L"label_template")),
                      nullptr)
                << t->GetValue(L"label_template");
        }
    }
    for (const auto& w : window->GetChildren()) {
        if (w->IsValue(L"image")) {
            EXPECT_TRUE(images.count(w->GetValue(L"image"))) << w->GetValue(L"image");
        }
        for (const wchar_t* kind : {L"label_template", L"button_template"})
            if (w->IsValue(kind)) {
                EXPECT_NE(templates.GetChildByAttributeRef(kind, L"id", w->GetValue(kind)), nullptr) << w->GetValue(kind);
            }
    }
}

// The first screen as the player sees it: the main menu on the teal table, the amber
// "Play" button at the lower left with the teal buttons beside it, and the catalogue's
// cream panel of picture boxes above.
TEST(FirstWindow, KestaShowsItsFirstScreen) {
    GameProcess game;
    ASSERT_NE(game.window, nullptr);
    const int column = 260;  // inside "Play", left of its text
    auto amber = [](const Rgb& p, int tolerance) { return Near(p, 224, 167, 79, tolerance); };
    int buttonTop = -1;
    // The splash sequence and the loading screen come first.
    for (int attempt = 0; attempt < 250 && buttonTop < 0; ++attempt) {
        Sleep(100);
        Screenshot shot(game.window);
        if (shot.Width() != 1024 || shot.Height() != 768) continue;
        const Rgb table = shot.At(40, 700);
        if (!(table.g > table.r && table.g + table.b > 80)) continue;
        for (int y = 300; y < 740 && buttonTop < 0; ++y)
            if (amber(shot.At(column, y), 14) && amber(shot.At(column, y + 8), 30)) buttonTop = y;
    }
    ASSERT_GE(buttonTop, 0) << "the play button is drawn";

    // The window may still be fading in: judge the picture once it holds still.
    auto sample = [&](const Screenshot& s) {
        if (s.Width() != 1024 || s.Height() != 768) return -2;
        const Rgb p = s.At(column, buttonTop + 8);
        return (p.r << 16) | (p.g << 8) | p.b;
    };
    for (int attempt = 0, last = -1; attempt < 50; ++attempt) {
        Sleep(100);
        const int now = sample(Screenshot(game.window));
        if (now == last) break;
        last = now;
    }
    Screenshot shot(game.window);
    const Rgb table = shot.At(40, 700);
    EXPECT_GT(table.g, table.r) << "the teal table fills the screen";
    const Rgb play = shot.At(column, buttonTop + 8);
    EXPECT_TRUE(amber(play, 30)) << play.r << " " << play.g << " " << play.b << " top " << buttonTop;
    EXPECT_FALSE(amber(shot.At(620, buttonTop + 8), 40)) << "only the primary button is amber";
    const Rgb other = shot.At(620, buttonTop + 8);
    EXPECT_GT(other.g, other.r) << "the next button is teal";

    // The catalogue panel: a wide cream area above the buttons.
    int cream = 0;
    for (int y = buttonTop - 300; y < buttonTop - 60; y += 4)
        for (int x = 300; x < 960; x += 4) {
            const Rgb p = shot.At(x, y);
            cream += p.r > 220 && p.g > 210 && p.b > 180;
        }
    EXPECT_GT(cream, 500) << "the catalogue panel is drawn";

    PostMessageW(game.window, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(WaitForSingleObject(game.pi.hProcess, 20000), WAIT_OBJECT_0);
}

// Only one game runs at a time: a second start ends at once, successfully,
// without a window, and the first goes on.
TEST(GameEntry, SecondInstanceExitsAtOnceWithZero) {
    // Both games in one data folder of the test's own: a second game that did not end
    // would otherwise play with the saves of whoever plays on this machine.
    const testsupport::PrivateDataFolder data("Kesta second instance test");
    ASSERT_TRUE(data.Ready());
    GameProcess first(data.Path());
    ASSERT_NE(first.window, nullptr);
    // Ended on its way out of the test however long it runs.
    GameProcess second(data.Path());
    ASSERT_NE(second.pi.hProcess, nullptr);
    EXPECT_EQ(WaitForSingleObject(second.pi.hProcess, 5000), WAIT_OBJECT_0);
    DWORD code = 12345;
    GetExitCodeProcess(second.pi.hProcess, &code);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(second.window, nullptr) << "the second game showed no window";
    EXPECT_EQ(WaitForSingleObject(first.pi.hProcess, 0), (DWORD)WAIT_TIMEOUT) << "the first game goes on";

    PostMessageW(first.window, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(WaitForSingleObject(first.pi.hProcess, 20000), WAIT_OBJECT_0);
}
