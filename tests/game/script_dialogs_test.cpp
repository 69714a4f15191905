// The game's Lua dialogs on a real application window: the windows, templates,
// fonts, texts and scripts of the data folder, the game's own calls into the
// scripts, and the player's clicks and keys posted to the window while the
// modal runs go on.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "bindings/bindings.h"
#include "dialog_driver.h"
#include "game/game_flow.h"
#include "game/game_services.h"
#include "game/game_settings.h"
#include "game/game_window.h"
#include "game/game_widgets.h"
#include "game/repository.h"
#include "game/script_calls.h"
#include "game/script_registration.h"
#include "graphics/resource_manager.h"
#include "gui/checkbox_widget.h"
#include "gui/label_widget.h"
#include "gui/list_widget.h"
#include "gui/slider_widget.h"
#include "gui/widget_factory.h"
#include "gui/window.h"
#include "lua/lua_host.h"
#include "misc/string_table.h"
#include "misc/utils.h"
#include "player_fixture.h"

namespace {

using dialogtest::DialogDriver;
using velm::gui::CBaseWindow;

std::wstring DataPath(const std::wstring& relative) { return testsupport::SourcePath(L"data/" + relative); }

std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

// The text a label of the top window shows.
std::wstring LabelText(CBaseWindow& top, const std::wstring& id) {
    // The second argument to GetWidget is passed as true in every lookup in this file.
    velm::gui::CWidgetPtrT w = top.GetWidget(id, true);
    auto* label = dynamic_cast<velm::gui::CLabelWidget*>(w.get());
    // The text is "?" when no widget has the id or it is not a label. A check on the text then
    // fails with a readable value instead of dereferencing null.
    return label ? label->GetText() : L"?";
}

// One application window for all the cases, with the game's settings, skin
// pictures and fonts read from the data folder once (loading them is slow).
struct SharedWindow {
    // The temporary folder is made current while the application starts, so game.xml and whatever
    // the application writes land there and not in the source tree.
    testsupport::TempDir dir;
    // oldDir holds the working directory the destructor puts back. appData holds the folder Init
    // reported, which the destructor removes together with its parent.
    std::wstring oldDir, appData;
    velm::core::CSettings settings;
    std::unique_ptr<velm::core::CStandaloneApplication> host;
    std::unique_ptr<frametest::CTestApplication> app;
    bool ready = false;

    // The widget factories are registered before any window exists. On any early return, ready
    // stays false, so each case's SetUp fails with one clear message instead of the whole suite
    // crashing.
    SharedWindow() {
        wchar_t cwd[MAX_PATH];
        GetCurrentDirectoryW(MAX_PATH, cwd);
        oldDir = cwd;
        velm::gui::RegisterStandardWidgets();
        kesta::RegisterGameWidgets();
        SetCurrentDirectoryW(dir.Path().c_str());
        // The settings file is written into the temporary folder, which is current at this point,
        // before either application object is made.
        frametest::WriteFile(dir.File(L"game.xml"), "<?xml version=\"1.0\"?>\n<settings company=\"VelmDialogTests\" "
                                                     "product=\"Dialogs\" version=\"100\"/>\n");
        host.reset(new velm::core::CStandaloneApplication(false, true));
        app.reset(new frametest::CTestApplication());
        // The application keeps host.get(). That is why the destructor resets app before host.
        app->SetSystemIntegration(host.get());
        app->keepActive = true;
        if (!app->Init()) return;
        appData = app->GetAppDataFolder();
        app->ChangeScreenMode(false, true, 1024, 768);
        if (!host->GetWindow()) return;
        // WM_ACTIVATEAPP with TRUE tells the window that its application is active.
        SendMessageW(host->GetWindow(), WM_ACTIVATEAPP, TRUE, 0);

        // The data folder is current only while the listed settings, pictures and fonts load,
        // because their paths, such as properties/xml.xml, are relative to it. Afterwards the
        // temporary folder is current again.
        SetCurrentDirectoryW(DataPath(L"").c_str());
        if (!kesta::LoadListedSettings(settings, L"properties/xml.xml")) return;
        const velm::core::CSettingsGroup& resources = settings.GetChild(L"Resources");
        // Only the "load" and "gui" resource groups are read, then the fonts. The cases rely on
        // nothing else from the data.
        for (const wchar_t* group : {L"load", L"gui"})
            app->GetResourceManager()->LoadResources(resources.GetChildByAttribute(L"group", L"id", group, true));
        app->GetResourceManager()->LoadResources(settings.GetChild(L"Fonts"));
        SetCurrentDirectoryW(dir.Path().c_str());
        ready = true;
    }
    // Teardown runs in reverse order of creation: the application, then the host it points to,
    // then the old working directory.
    ~SharedWindow() {
        app.reset();
        host.reset();
        SetCurrentDirectoryW(oldDir.c_str());
        if (!appData.empty()) {
            RemoveDirectoryW(appData.c_str());
            // The parent folder of appData is removed as well. RemoveDirectoryW removes only empty
            // folders, so a folder still holding files stays where it is.
            RemoveDirectoryW(appData.substr(0, appData.find_last_of(L'\\')).c_str());
        }
    }
};

class ScriptDialogs : public ::testing::Test {
protected:
    // One SharedWindow serves the whole suite. The loaded settings and resources carry across
    // cases, while everything per case is rebuilt in SetUp and undone in TearDown.
    static void SetUpTestSuite() { shared = new SharedWindow(); }
    static void TearDownTestSuite() {
        delete shared;
        shared = nullptr;
    }

    void SetUp() override {
        // Each case stops here when the shared window failed to start, rather than touching a null
        // application.
        ASSERT_TRUE(shared && shared->ready) << "no application window with the game's data";
        // The strings are loaded for every case because TearDown swaps in an empty table.
        ASSERT_TRUE(velm::misc::CStringTable::Instance()->LoadFile(DataPath(L"properties/strings.xml")));
        kesta::SetSettingsRoot(&shared->settings);
        // Each case gets its own appdata folder inside its own TempDir, so saved players never
        // pass from one case to the next.
        kesta::SetAppDataFolder(dir.File(L"appdata"));
        kesta::SetOptionsTarget(&target);

        // The string table and the kesta globals are set before the Lua state is made and main.lua
        // is loaded. Open() then gives the case a fresh repository.
        lua.reset(new velm::lua::CLua(L"main", false));
        velm::lua::RegisterEngineBindings(*lua);
        kesta::RegisterScriptBindings(*lua);
        lua->LoadScript(DataPath(L"scripts/main.lua"));
        Open();

        main = new velm::gui::CWindow();
        main->SetSize(1024, 768);
        App().SetMainWindow(main);
        App().Update();
        // The driver is made last because it needs the application, the native window and the main
        // window.
        driver.reset(new DialogDriver(App(), shared->host->GetWindow(), main));
    }
    // TearDown undoes SetUp in reverse. The driver goes first, the main window is unset and
    // updated before it is released, the repository is closed before the Lua state goes, and the
    // globals are cleared.
    void TearDown() override {
        driver.reset();
        if (shared && shared->app) {
            App().SetMainWindow(nullptr);
            App().Update();
        }
        main.reset();
        Close();
        lua.reset();
        kesta::SetOptionsTarget(nullptr);
        kesta::SetAppDataFolder(L"");
        kesta::SetSettingsRoot(nullptr);
        // An empty Strings table replaces the game's texts, so nothing looked up after this case
        // gets them.
        const std::wstring empty = dir.File(L"no_strings.xml");
        testsupport::WriteBytes(empty, "<?xml version=\"1.0\"?><Strings></Strings>");
        velm::misc::CStringTable::Instance()->LoadFile(empty);
    }
    // App reaches the application through the static pointer, so it is valid only between
    // SetUpTestSuite and TearDownTestSuite.
    static frametest::CTestApplication& App() { return *shared->app; }

    // Open() is called again inside some cases to act as a new start of the game. Whatever the
    // earlier repository kept is then read back.
    kesta::CRepository& Open() { return playertest::OpenRepository(repository); }
    void Close() { playertest::CloseRepository(repository); }
    kesta::CProfileManager& Profiles() { return repository->ProfileManager; }
    std::wstring CurrentName() {
        kesta::CProfilePtr p = kesta::GetCurrentProfile();
        // "(none)" stands for having no current player, so a failed comparison shows what went
        // wrong.
        return p ? p->GetName() : L"(none)";
    }
    // Ends the run's checks: every step taken, nothing cut short, nothing reported.
    void ExpectCleanRun() {
        EXPECT_FALSE(driver->timedOut) << "the dialog was still open when the time was up";
        EXPECT_TRUE(driver->Done()) << driver->Left() << " steps not taken";
        const auto reports = errors.Reports();
        // Only the first captured report's text goes into the message.
        EXPECT_TRUE(reports.empty()) << (reports.empty() ? "" : Narrow(reports[0].second));
        EXPECT_EQ(App().GetTopWindow(), main);
    }

    // ---- the players dialog

    // Bo and Ann, Ann current.
    void AnnAndBo() {
        // Ann is added last, and the assertion stops the case unless the newest player has become
        // current.
        bo = Profiles().AddProfile(L"Bo");
        ann = Profiles().AddProfile(L"Ann");
        ASSERT_EQ(CurrentName(), L"Ann");
    }
    // Clicks the line of the player's name in the list.
    DialogDriver& ClickPlayer(const std::wstring& name) {
        // The step is taken when "profiles" is the top window. It returns the driver, so callers
        // can chain further steps.
        return driver->On(L"profiles", [this, name](CBaseWindow& top) {
            auto* list = dynamic_cast<velm::gui::CListWidget*>(top.GetWidget(L"players", true).get());
            ASSERT_TRUE(list);
            // FindLine gives a negative line when the name is not listed, which the assertion
            // turns into a message naming the player.
            const int line = list->FindLine(name);
            ASSERT_GE(line, 0) << Narrow(name) << " is not listed";
            // The lines are not children: a line's place is in the list's coordinates.
            const velm::gui::CLabelWidgetPtrT label = list->GetLineLabel(line);
            // The click lands at the centre of the line's label. For example, a label at offset
            // (0, 40) with size (200, 20) is clicked at (100, 50) in the list's coordinates.
            driver->ClickAt(*list, label->GetOffset().X + label->GetSize().X / 2,
                            label->GetOffset().Y + label->GetSize().Y / 2);
        });
    }
    // The names are sorted so that the comparisons do not depend on the order in which the manager
    // keeps its players.
    std::vector<std::wstring> Names() {
        std::vector<std::wstring> names;
        for (unsigned i = 0; i < Profiles().GetProfileAmount(); ++i)
            names.push_back(Profiles().GetProfileName(Profiles().GetProfileGUID(i)));
        std::sort(names.begin(), names.end());
        return names;
    }
    // The main menu's players button.
    void RunPlayers() {
        // The dialog's modal run is answered by the steps queued beforehand, and this call returns
        // once it has closed.
        kesta::CallRunProfilesDialog(main);
        ExpectCleanRun();
        // IsEditing must be false after every run, whether the dialog was agreed or cancelled.
        EXPECT_FALSE(Profiles().IsEditing()) << "the edit copy is closed either way";
    }

    // ---- the options dialog

    kesta::COptionsValue& Options() { return kesta::GetCurrentProfile()->GetOptions(); }
    // Before each run: the player's options as they were, nothing applied yet.
    void ResetOptions() {
        // A player is added when there is none, because Options() dereferences the current
        // profile.
        if (!kesta::GetCurrentProfile()) Profiles().AddProfile(L"Ann");
        kesta::COptionsValue& o = Options();
        // These volumes make the recorded put-back calls read "music 75" and "sound 25", which the
        // options cases look for.
        o.SetMusicVolume(0.75f);
        o.SetSoundVolume(0.25f);
        o.SetFullScreen(false);
        o.SetGameCursor(false);
        o.SetBackgroundColor(velm::graphics::Color(10, 20, 30, 255));
        // Clearing the recorded calls makes Called see only this run. fullscreen is reset to match
        // the profile's setting.
        target.calls.clear();
        target.fullscreen = false;
    }
    // Music down, sound up, full screen and the cursor on, the next colour.
    void ChangeEverything() {
        // The first step checks the starting values, then changes every control. The slider clicks
        // at 0.1 and 0.9 only need to leave music under 0.3 and sound over 0.7.
        driver->On(L"options", [this](CBaseWindow& top) {
            EXPECT_EQ(Slider(top, L"music"), 0.75f);
            EXPECT_EQ(Slider(top, L"sound"), 0.25f);
            EXPECT_EQ(LabelText(top, L"color_name"), L"Your own colour");
            driver->ClickWidget(top, L"music", 0.1f);
            driver->ClickWidget(top, L"sound", 0.9f);
            driver->ClickWidget(top, L"full_screen");
            driver->ClickWidget(top, L"game_cursor");
            driver->ClickWidget(top, L"color");
        });
        // This step has an empty action and waits until the colour label reads "Green felt". The
        // key or button that ends the run is therefore not taken before the colour click has
        // shown.
        driver->On(L"options", [](CBaseWindow&) {}, [](CBaseWindow& top) {
            return LabelText(top, L"color_name") == L"Green felt";
        });
    }
    static float Slider(CBaseWindow& top, const std::wstring& id) {
        auto* s = dynamic_cast<velm::gui::CSliderWidget*>(top.GetWidget(id, true).get());
        // The value is -1 when the widget is missing or not a slider. That lies outside every
        // volume the checks expect, so the check fails.
        return s ? s->GetValue() : -1.0f;
    }
    bool Called(const std::wstring& call) const {
        return std::find(target.calls.begin(), target.calls.end(), call) != target.calls.end();
    }

    // shared is static: it is set up once for the suite and read by every case.
    static SharedWindow* shared;
    testsupport::TempDir dir;
    // errors collects the reports raised during a case as pairs. The checks read each report's
    // text from .second.
    testsupport::ErrorCapture errors;
    // target records each applied change as a string such as "music 75", "cursor on" or "mode 1
    // 0x0". ResetOptions clears it.
    playertest::RecordingTarget target;
    std::unique_ptr<velm::lua::CLua> lua;
    std::unique_ptr<kesta::CRepository> repository;
    velm::gui::CWindowPtrT main;
    std::unique_ptr<DialogDriver> driver;
    // ann and bo hold the ids AddProfile returned; one is compared with GetCurrentProfileGUID.
    std::wstring ann, bo;
};

// The static member is defined here and stays null until SetUpTestSuite.
SharedWindow* ScriptDialogs::shared = nullptr;

// ---- new player ------------------------------------------------------------

TEST_F(ScriptDialogs, ANewPlayerIsMadeFromTheTypedName) {
    // The first try with nothing typed, the second with a name: the dialog
    // stays open until a name is given.
    driver->Start();
    // The first Enter comes with the field empty. The On step waits for the message and acts only
    // then, so the typing is taken while the same dialog is still open.
    driver->Key(L"new_profile", VK_RETURN)
        .On(L"new_profile", [](CBaseWindow&) {},
            [](CBaseWindow& top) { return LabelText(top, L"message") == L"Please type a name."; })
        .Type(L"new_profile", L"  Mira ")
        .Key(L"new_profile", VK_RETURN);
    // EnsureProfile returns true because it had to ask. The later cases show it returns true even
    // when no player came of it.
    EXPECT_TRUE(kesta::EnsureProfile());
    ExpectCleanRun();
    EXPECT_EQ(CurrentName(), L"Mira") << "spaces around the name are dropped";
    EXPECT_EQ(Profiles().GetProfileAmount(), 1u);
    // Only one window opened, so the empty Enter did not close the dialog and open it again.
    EXPECT_EQ(driver->opened, std::vector<std::wstring>{L"new_profile"});

    // With a player the game asks nothing.
    driver->Start();
    EXPECT_FALSE(kesta::EnsureProfile());
    EXPECT_TRUE(driver->opened.empty());

    // The player is kept: a new start finds it current.
    Open();
    EXPECT_EQ(CurrentName(), L"Mira");
}

TEST_F(ScriptDialogs, ClosingTheNewPlayerDialogWithoutANameMakesNoPlayer) {
    struct Case {
        const char* name;
        bool escape;  // else the Cancel button
    };
    for (const Case& c : {Case{"escape", true}, Case{"cancel", false}}) {
        SCOPED_TRACE(c.name);
        Open();
        // Players are removed from the last index down, so each remaining index stays valid. The
        // loop runs for i = n-1 down to 0, and not at all when n is 0.
        for (unsigned i = Profiles().GetProfileAmount(); i-- > 0;) Profiles().RemoveProfile(Profiles().GetProfileGUID(i));
        // An empty id leaves no player current, so EnsureProfile has to ask.
        Profiles().SetCurrentProfile(L"");
        driver->Start();
        driver->Type(L"new_profile", L"Half typed");
        if (c.escape)
            driver->Key(L"new_profile", VK_ESCAPE);
        else
            driver->Click(L"new_profile", L"cancel");
        // The result is true because the dialog was shown, even though no player was made.
        EXPECT_TRUE(kesta::EnsureProfile());
        ExpectCleanRun();
        EXPECT_EQ(Profiles().GetProfileAmount(), 0u) << "nor the half-typed one";
        EXPECT_FALSE(kesta::GetCurrentProfile()) << "so what asked for a player does not start";
    }
}

// ---- the players dialog ------------------------------------------------------

TEST_F(ScriptDialogs, ChoosingAPlayerMakesItCurrent) {
    AnnAndBo();
    driver->Start();
    driver->On(L"profiles", [](CBaseWindow& top) {
        EXPECT_EQ(LabelText(top, L"current"), L"Playing now: Ann");
        auto* list = dynamic_cast<velm::gui::CListWidget*>(top.GetWidget(L"players", true).get());
        ASSERT_TRUE(list);
        // Exactly Ann and Bo are listed, with Ann first by name.
        ASSERT_EQ(list->EnumLines(), 2u);
        EXPECT_EQ(list->GetLine(0), L"Ann") << "by name";
        EXPECT_EQ(list->GetLine(list->GetSelectedLine()), L"Ann") << "the current player is selected";
    });
    // Bo's line is selected, then the choose button makes him current.
    ClickPlayer(L"Bo").Click(L"profiles", L"choose");
    RunPlayers();
    EXPECT_EQ(CurrentName(), L"Bo");
    EXPECT_EQ(Profiles().GetCurrentProfileGUID(), bo);
}

TEST_F(ScriptDialogs, EverythingDoneInThePlayersDialogIsDroppedWhenItIsCancelled) {
    AnnAndBo();
    // A new player, another one chosen, then the dialog left by Escape or Cancel.
    for (bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "escape" : "cancel");
        driver->Start();
        // "new" opens the new-player dialog over the players dialog. Cleo is typed and Enter
        // agrees, which returns to the players list.
        driver->Click(L"profiles", L"new").Type(L"new_profile", L"Cleo").Key(L"new_profile", VK_RETURN);
        driver->On(L"profiles", [](CBaseWindow& top) {
            auto* list = dynamic_cast<velm::gui::CListWidget*>(top.GetWidget(L"players", true).get());
            ASSERT_TRUE(list);
            // Index 2 is Cleo's place after Ann and Bo in name order.
            EXPECT_EQ(list->FindLine(L"Cleo"), 2) << "listed, by name, while the dialog is open";
        });
        ClickPlayer(L"Bo");
        if (escape)
            driver->Key(L"profiles", VK_ESCAPE);
        else
            driver->Click(L"profiles", L"close");
        RunPlayers();
        // profiles appears again after new_profile, once the new-player dialog has closed over it.
        EXPECT_EQ(driver->opened, (std::vector<std::wstring>{L"profiles", L"new_profile", L"profiles"}));
        EXPECT_EQ(Names(), (std::vector<std::wstring>{L"Ann", L"Bo"}));
        EXPECT_EQ(CurrentName(), L"Ann");
    }
}

TEST_F(ScriptDialogs, ANewPlayerNeedsANameOfTheirOwn) {
    AnnAndBo();
    driver->Start();
    // The lower-case "ann" clashes with Ann. Three backspaces, one for each typed letter, empty
    // the field once the message shows, and then Cleo is typed.
    driver->Click(L"profiles", L"new")
        .Type(L"new_profile", L"ann")
        .Click(L"new_profile", L"ok")
        .On(L"new_profile", [this](CBaseWindow&) {
            // The name is taken whatever its case: the player types another.
            for (int i = 0; i < 3; ++i) driver->PostKey(VK_BACK);
        }, [](CBaseWindow& top) { return LabelText(top, L"message") == L"There is a player with that name already."; })
        .Type(L"new_profile", L"Cleo")
        .Key(L"new_profile", VK_RETURN)
        .On(L"profiles", [](CBaseWindow& top) {
            auto* list = dynamic_cast<velm::gui::CListWidget*>(top.GetWidget(L"players", true).get());
            ASSERT_TRUE(list);
            EXPECT_EQ(list->GetLine(list->GetSelectedLine()), L"Cleo") << "the new player is selected";
        })
        .Key(L"profiles", VK_RETURN);
    RunPlayers();
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"Ann", L"Bo", L"Cleo"}));
    EXPECT_EQ(CurrentName(), L"Cleo");
}

TEST_F(ScriptDialogs, RemovingAPlayerAsksFirst) {
    AnnAndBo();
    // Cleo is added, then Ann is made current again so the removals start from her.
    Profiles().AddProfile(L"Cleo");
    Profiles().SetCurrentProfile(ann);
    // Bo is kept when the question is answered no, removed when yes.
    driver->Start();
    // The first remove is answered no, so Bo stays. The second is answered with Enter and removes
    // him.
    ClickPlayer(L"Bo").Click(L"profiles", L"remove");
    driver->On(L"confirm", [](CBaseWindow& top) {
        EXPECT_EQ(LabelText(top, L"question"), L"Remove Bo and all of their puzzles?");
    });
    driver->Click(L"confirm", L"no");
    ClickPlayer(L"Bo").Click(L"profiles", L"remove").Key(L"confirm", VK_RETURN);
    // Removing the current player makes another one current; the last one cannot go.
    ClickPlayer(L"Ann").Click(L"profiles", L"remove").Click(L"confirm", L"yes");
    driver->Click(L"profiles", L"remove").On(L"profiles", [](CBaseWindow&) {}, [](CBaseWindow& top) {
        return LabelText(top, L"message") == L"The game needs at least one player.";
    });
    driver->Click(L"profiles", L"choose");
    RunPlayers();
    // The sequence alternates profiles and confirm three times, once for each question asked, and
    // ends on profiles.
    EXPECT_EQ(driver->opened,
              (std::vector<std::wstring>{L"profiles", L"confirm", L"profiles", L"confirm", L"profiles", L"confirm",
                                         L"profiles"}));
    EXPECT_EQ(Names(), std::vector<std::wstring>{L"Cleo"});
    EXPECT_EQ(CurrentName(), L"Cleo");
}

// Whether a label's text lies inside it, on one line or, wrapped, within its height.
void ExpectTextInside(const velm::gui::CLabelWidget& label, const std::string& what) {
    // The preferred size comes from the label's text. A wrapped label is judged by its height and
    // a single line by its width.
    const velm::misc::Vector<float> want = label.GetPreferredSize(), have = label.GetSize();
    if (label.IsMultiLine())
        EXPECT_LE(want.Y, have.Y) << what << ": more lines than it has room for";
    else
        EXPECT_LE(want.X, have.X) << what << ": runs over its edge";
}
// The text shows the name, or a start of it ending in "...", in the place of %s.
void ExpectNameOrItsStart(const std::wstring& text, const std::wstring& format, const std::wstring& name) {
    // For example, with format "Playing now: %s", before is "Playing now: " (13 characters) and
    // after is empty. A shown part of "Wolfgang Maxi..." passes: its start is a prefix of the name
    // and at least 8 characters long.
    const size_t at = format.find(L"%s");
    ASSERT_NE(at, std::wstring::npos);
    const std::wstring before = format.substr(0, at), after = format.substr(at + 2);
    ASSERT_GE(text.size(), before.size() + after.size()) << Narrow(text);
    EXPECT_EQ(text.substr(0, before.size()), before) << Narrow(text);
    EXPECT_EQ(text.substr(text.size() - after.size()), after) << Narrow(text);
    const std::wstring shown = text.substr(before.size(), text.size() - before.size() - after.size());
    if (shown == name) return;
    // More than three characters means at least one character of the name comes before the "...".
    ASSERT_GT(shown.size(), 3u) << Narrow(text);
    EXPECT_EQ(shown.substr(shown.size() - 3), L"...") << Narrow(text);
    const std::wstring start = shown.substr(0, shown.size() - 3);
    EXPECT_EQ(name.compare(0, start.size(), start), 0) << Narrow(text);
    // At least 8 characters of the name must remain, so a fit that cuts too eagerly fails.
    EXPECT_GE(start.size(), 8u) << "cut far too short: " << Narrow(text);
}
// Whether one widget lies wholly inside the other (window coordinates).
void ExpectInside(velm::gui::CBaseWidget& inner, velm::gui::CBaseWidget& outer, const std::string& what) {
    // Positions are absolute, so the check holds whatever the nesting of the two widgets.
    const velm::misc::Vector<float> a = inner.GetAbsPos(true), b = outer.GetAbsPos(true);
    EXPECT_GE(a.X, b.X) << what;
    EXPECT_GE(a.Y, b.Y) << what;
    EXPECT_LE(a.X + inner.GetSize().X, b.X + outer.GetSize().X) << what;
    EXPECT_LE(a.Y + inner.GetSize().Y, b.Y + outer.GetSize().Y) << what;
}

// The longest names a player can type, in the shipped fonts: the players window
// and its question keep them inside their frames, cut where they must be.
TEST_F(ScriptDialogs, LongNamesStayInsideThePlayersWindowAndItsQuestion) {
    // Both names are 24 characters long. The run of wide letters tests the greatest width those
    // characters can take in the font.
    for (const wchar_t* name : {L"Wolfgang Maximilian Wood", L"WWWWWWWWWWWWWWWWWWWWWWWW"}) {
        SCOPED_TRACE(Narrow(name));
        Open();
        for (unsigned i = Profiles().GetProfileAmount(); i-- > 0;) Profiles().RemoveProfile(Profiles().GetProfileGUID(i));
        Profiles().AddProfile(L"Ann");
        Profiles().AddProfile(name);
        driver->Start();
        driver->On(L"profiles", [name](CBaseWindow& top) {
            auto* current = dynamic_cast<velm::gui::CLabelWidget*>(top.GetWidget(L"current", true).get());
            ASSERT_TRUE(current);
            ExpectTextInside(*current, "Playing now");
            ExpectInside(*current, top, "Playing now");
            ExpectNameOrItsStart(current->GetText(), L"Playing now: %s", name);
            auto* list = dynamic_cast<velm::gui::CListWidget*>(top.GetWidget(L"players", true).get());
            ASSERT_TRUE(list);
            ASSERT_EQ(list->EnumLines(), 2u);
            EXPECT_EQ(list->GetLine(0), L"Ann");
            ExpectNameOrItsStart(list->GetLine(1), L"%s", name);
            for (unsigned i = 0; i < list->EnumLines(); ++i) ExpectTextInside(*list->GetLineLabel(i), "a line");
            EXPECT_EQ(list->GetSelectedLine(), 1);
        });
        driver->Click(L"profiles", L"remove");
        driver->On(L"confirm", [name](CBaseWindow& top) {
            auto* question = dynamic_cast<velm::gui::CLabelWidget*>(top.GetWidget(L"question", true).get());
            ASSERT_TRUE(question);
            ExpectTextInside(*question, "the question");
            ExpectNameOrItsStart(question->GetText(), L"Remove %s and all of their puzzles?", name);
            ExpectInside(*question, top, "the question");
            // Its lines end above the buttons.
            velm::gui::CWidgetPtrT yes = top.GetWidget(L"yes", true);
            ASSERT_TRUE(yes);
            // The question's bottom edge must lie at or above the top of the yes button.
            EXPECT_LE(question->GetAbsPos(true).Y + question->GetSize().Y, yes->GetAbsPos(true).Y);
        });
        driver->Click(L"confirm", L"no").Click(L"profiles", L"close");
        RunPlayers();
        // Only the shown text is cut; the stored name is compared whole.
        EXPECT_EQ(CurrentName(), name) << "a cut name is still the player's own";
    }
}

// Names reach the scripts in the ANSI code page. Under a double-byte one (932
// here, through a stand-in for the wide string class that reads the bytes as
// that code page does) a name is cut between its characters whatever the
// label's width, and a label too narrow for even "..." keeps the question's
// words around it.
TEST_F(ScriptDialogs, FittedNamesAreCutBetweenDoubleByteCharacters) {
    // 932 is the code page whose lead bytes drive both the Lua splitter and the byte walk in the
    // checks below.
    const int codePage = 932;
    std::string lead;
    // This builds the body of a Lua table literal in the form "[b]=true," for every byte b that
    // the code page treats as a lead byte.
    for (int b = 1; b < 256; ++b)
        if (IsDBCSLeadByteEx(codePage, BYTE(b))) lead += "[" + std::to_string(b) + "]=true,";
    ASSERT_FALSE(lead.empty()) << "no lead bytes in code page 932";
    // dbcs splits a byte string into characters of one or two bytes using the lead table. Its size
    // and substr count characters, so substr(0, 3) on five characters joins characters 1 to 3.
    // std.wstring is replaced by dbcs, other std members fall through __index, and fit_for_test
    // wraps dialogs.fit_text with a formatter.
    ASSERT_TRUE(lua->Run(
        "local lead = {" + lead + "}\n"
        "local function dbcs(s)\n"
        "    local chars, i = {}, 1\n"
        "    while i <= #s do\n"
        "        local n = lead[s:byte(i)] and 2 or 1\n"
        "        chars[#chars + 1] = s:sub(i, i + n - 1)\n"
        "        i = i + n\n"
        "    end\n"
        "    return {size = function() return #chars end, c_str = function() return s end,\n"
        "            substr = function(at, n) return dbcs(table.concat(chars, '', at + 1, math.min(#chars, at + n))) end}\n"
        "end\n"
        "std = setmetatable({wstring = dbcs}, {__index = std})\n"
        "function fit_for_test(label, name, format, wraps)\n"
        "    dialogs.fit_text(label.get(), name, function(s) return string.format(format, s) end, wraps)\n"
        "end"));
    // "Ann " and a family name of four characters of two bytes each, twice.
    const std::wstring wide = L"Ann \u5c71\u7530\u592a\u90ce\u5c71\u7530\u592a\u90ce";
    char bytes[64] = {};
    // Converted to the code page, the name is 20 bytes: four single bytes for "Ann " and two bytes
    // for each of the eight wide characters.
    const int n = WideCharToMultiByte(codePage, 0, wide.c_str(), (int)wide.size(), bytes, sizeof bytes, nullptr, nullptr);
    ASSERT_EQ(n, 4 + 8 * 2);
    const std::string name(bytes, size_t(n));
    // The round trip must leave the bytes unchanged, so the label text read back through
    // WideToAnsi can be compared byte for byte.
    ASSERT_EQ(velm::misc::WideToAnsi(velm::misc::AnsiToWide(name)), name) << "the bytes pass through the labels";
    // The name's part of a label's text: its bytes, the start of the name ending on a character.
    auto expectWholeCharacters = [&](const velm::gui::CLabelWidget& label, const std::string& before,
                                     const std::string& after) {
        // This works like ExpectNameOrItsStart, but on the bytes of the label's text.
        const std::string text = velm::misc::WideToAnsi(label.GetText());
        ASSERT_GE(text.size(), before.size() + after.size()) << text;
        ASSERT_EQ(text.substr(0, before.size()), before) << text;
        ASSERT_EQ(text.substr(text.size() - after.size()), after) << text;
        std::string shown = text.substr(before.size(), text.size() - before.size() - after.size());
        if (shown == name) return;
        // At least the three bytes of "..." must be present. The shown start of the name may be
        // empty when the label is too narrow.
        ASSERT_GE(shown.size(), 3u) << text;
        EXPECT_EQ(shown.substr(shown.size() - 3), "...") << text;
        shown.resize(shown.size() - 3);
        EXPECT_EQ(name.compare(0, shown.size(), shown), 0) << text;
        size_t i = 0;
        while (i < shown.size()) i += IsDBCSLeadByteEx(codePage, BYTE(shown[i])) ? 2 : 1;
        EXPECT_EQ(i, shown.size()) << "a lead byte left alone: " << text;
    };
    const velm::graphics::CFont* font = velm::gui::FindFont(L"sans_18");
    ASSERT_TRUE(font);
    const char *playing = "Playing now: %s", *remove = "Remove %s and all of their puzzles?";
    int cut = 0;
    // There are 81 widths, from 0 to 320 in steps of 4, and each one gets fresh labels.
    for (int width = 0; width <= 320; width += 4) {
        SCOPED_TRACE(width);
        // The single-line label is 30 high. The wrapped question is 70 high and is fitted with
        // wraps set to true.
        velm::gui::CLabelWidgetPtrT line(new velm::gui::CLabelWidget(font, L"", L"", 0));
        line->SetSize(float(width), 30);
        // The name goes to the script as its code-page bytes, with the format applied around the
        // fitted part.
        mluabind::CallLuaFunction<void>(*lua, "fit_for_test", line, name.c_str(), playing, false);
        expectWholeCharacters(*line, "Playing now: ", "");
        // A width counts as cutting when the text is not the whole "Playing now: " plus the name.
        if (velm::misc::WideToAnsi(line->GetText()) != "Playing now: " + name) ++cut;

        velm::gui::CLabelWidgetPtrT question(new velm::gui::CLabelWidget(font, L"", L"", 0));
        question->SetMultiLine(true);
        question->SetSize(float(width), 70);
        mluabind::CallLuaFunction<void>(*lua, "fit_for_test", question, name.c_str(), remove, true);
        expectWholeCharacters(*question, "Remove ", " and all of their puzzles?");
    }
    // At least 21 of the 81 widths must have cut the name, so the checks above really saw cut
    // names.
    EXPECT_GT(cut, 20) << "the widths did not cut the name";
    const auto reports = errors.Reports();
    EXPECT_TRUE(reports.empty()) << (reports.empty() ? "" : Narrow(reports[0].second));
}

// ---- options -----------------------------------------------------------------

TEST_F(ScriptDialogs, TheOptionsKeepWhatThePlayerChangedOnlyWhenTheyAgree) {
    struct Case {
        const char* name;
        int key;             // or, when 0, the button
        const wchar_t* button;
        int result;
    };
    // Escape and Cancel must return 0, and Enter and OK must return 1. A key of 0 selects the
    // button instead.
    const Case cases[] = {{"escape", VK_ESCAPE, nullptr, 0}, {"cancel", 0, L"cancel", 0},
                          {"enter", VK_RETURN, nullptr, 1}, {"ok", 0, L"ok", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetOptions();
        driver->Start();
        ChangeEverything();
        if (c.key)
            driver->Key(L"options", c.key);
        else
            driver->Click(L"options", c.button);
        EXPECT_EQ(kesta::RunOptions(false), c.result);
        ExpectCleanRun();
        // The cursor is applied while the dialog is open, in every case, before anything is
        // agreed.
        EXPECT_TRUE(Called(L"cursor on")) << "the cursor changed while the dialog was open";
        const kesta::COptionsValue& o = Options();
        if (c.result == 0) {
            EXPECT_EQ(o.GetMusicVolume(), 0.75f);
            EXPECT_EQ(o.GetSoundVolume(), 0.25f);
            EXPECT_FALSE(o.GetFullScreen());
            EXPECT_FALSE(o.GetGameCursor());
            EXPECT_EQ(o.GetBackgroundColor(), velm::graphics::Color(10, 20, 30, 255));
            // What was applied last is the old state again, and the screen mode never changed.
            ASSERT_GE(target.calls.size(), 3u);
            EXPECT_EQ(std::vector<std::wstring>(target.calls.end() - 3, target.calls.end()),
                      (std::vector<std::wstring>{L"music 75", L"sound 25", L"cursor off"}));
            // "mode 1 0x0" is recorded only when full screen is applied, which cancelling must
            // never do.
            EXPECT_FALSE(Called(L"mode 1 0x0"));
        } else {
            EXPECT_LT(o.GetMusicVolume(), 0.3f);
            EXPECT_GT(o.GetSoundVolume(), 0.7f);
            EXPECT_TRUE(o.GetFullScreen());
            EXPECT_TRUE(o.GetGameCursor());
            // The expected colour is the one the dialog reached when it showed "Green felt" after
            // one click.
            EXPECT_EQ(o.GetBackgroundColor(), velm::graphics::Color(46, 74, 58, 255));
            EXPECT_TRUE(Called(L"mode 1 0x0")) << "full screen once the player agreed";
            EXPECT_EQ(target.calls.back(), L"cursor on");
        }
    }
}

// A run of the options opened inside another (the table's over the menu's) keeps to itself: each
// ends with its own result and its own choices, and neither reports a script error.
TEST_F(ScriptDialogs, NestedOptionsRunsEachKeepTheirOwnState) {
    ResetOptions();
    driver->Start();
    // outer remembers the first options window, so the steps can tell the two runs apart by
    // address.
    CBaseWindow* outer = nullptr;
    int inner = -1;
    auto checked = [](CBaseWindow& top, const wchar_t* id) {
        auto* box = dynamic_cast<velm::gui::CCheckboxWidget*>(top.GetWidget(id, true).get());
        return box && box->IsChecked();
    };
    driver->On(L"options", [&](CBaseWindow& top) {
        outer = &top;
        driver->ClickWidget(top, L"full_screen");
    });
    // Once the tick shows, the step starts a second run from inside the first. RunOptions(true)
    // blocks until that run ends, so the next steps are taken on the inner window.
    driver->On(L"options", [&](CBaseWindow&) { inner = kesta::RunOptions(true); },
               [&](CBaseWindow& top) { return checked(top, L"full_screen"); });
    // The step waits for a top window that is not the outer one, then ticks the cursor in it.
    driver->On(L"options", [&](CBaseWindow& top) { driver->ClickWidget(top, L"game_cursor"); },
               [&](CBaseWindow& top) { return &top != outer; });
    // Enter ends the inner run with 1 only after the cursor tick shows.
    driver->On(L"options", [&](CBaseWindow&) { driver->PostKey(VK_RETURN); },
               [&](CBaseWindow& top) { return &top != outer && checked(top, L"game_cursor"); });
    // Back on the outer window, Enter ends the outer run.
    driver->On(L"options", [&](CBaseWindow&) { driver->PostKey(VK_RETURN); },
               [&](CBaseWindow& top) { return &top == outer; });
    EXPECT_EQ(kesta::RunOptions(false), 1);
    ExpectCleanRun();
    EXPECT_EQ(inner, 1);
    EXPECT_TRUE(Options().GetFullScreen()) << "the outer run's choice";
    EXPECT_TRUE(Options().GetGameCursor()) << "the inner run's choice";
    EXPECT_TRUE(Called(L"mode 1 0x0"));
}

// An options run that fails inside another (the table's over the menu's), before its window
// shows or once the player has changed things in it and closed it: the error is reported, the
// run puts back what it applied, and the outer run takes the player's clicks as its own.
TEST_F(ScriptDialogs, AnOptionsRunThatFailsPutsBackWhatItAppliedAndLeavesTheOuterRunWhole) {
    // Each breaking chunk swaps in a function that first restores the original, then raises, so
    // only one run fails. "showing fails" raises before the window shows; "running fails" raises
    // after the window has run.
    const struct {
        const char* name;
        const char* breaking;  // makes the next run fail, once
        const char* message;
        bool shown;  // the failing run's window shows and the player changes everything in it
    } cases[] = {
        {"showing fails",
         "local name = options.color_name\n"
         "options.color_name = function() options.color_name = name; error('no colour name') end",
         "no colour name", false},
        {"running fails",
         "local run = dialogs.run\n"
         "dialogs.run = function(...) dialogs.run = run; run(...); error('the run broke') end",
         "the run broke", true},
    };
    auto checked = [](CBaseWindow& top) {
        auto* box = dynamic_cast<velm::gui::CCheckboxWidget*>(top.GetWidget(L"full_screen", true).get());
        return box && box->IsChecked();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetOptions();
        driver->Start();
        // The number of reports is taken first, so the count checked later covers only this case.
        const size_t reported = errors.Reports().size();
        CBaseWindow* outer = nullptr;
        driver->On(L"options", [&](CBaseWindow& top) {
            outer = &top;
            ASSERT_TRUE(lua->Run(c.breaking));
            // The failing run is started inside the outer step and must return 0, leaving every
            // option as ResetOptions set it.
            EXPECT_EQ(kesta::CallRunOptions(kesta::GetTopmostScriptWindow(), Options(), false), 0);
            const kesta::COptionsValue& o = Options();
            EXPECT_EQ(o.GetMusicVolume(), 0.75f);
            EXPECT_EQ(o.GetSoundVolume(), 0.25f);
            EXPECT_FALSE(o.GetGameCursor());
            EXPECT_EQ(o.GetBackgroundColor(), velm::graphics::Color(10, 20, 30, 255));
            // When the window showed, its put-back is the last three calls recorded.
            if (c.shown) {
                ASSERT_GE(target.calls.size(), 3u);
                EXPECT_EQ(std::vector<std::wstring>(target.calls.end() - 3, target.calls.end()),
                          (std::vector<std::wstring>{L"music 75", L"sound 25", L"cursor off"}))
                    << "what the failed run applied is put back at once";
            }
        });
        // These steps are queued before the outer ones, so they are taken on the failing run's
        // window while it is on top.
        if (c.shown) {
            ChangeEverything();
            driver->Key(L"options", VK_RETURN);
        }
        // The outer window is found by address again. Full screen is ticked there, and Enter is
        // pressed once the tick shows.
        driver->On(L"options", [&](CBaseWindow& top) { driver->ClickWidget(top, L"full_screen"); },
                   [&](CBaseWindow& top) { return &top == outer; });
        driver->On(L"options", [&](CBaseWindow&) { driver->PostKey(VK_RETURN); },
                   [&](CBaseWindow& top) { return &top == outer && checked(top); });
        EXPECT_EQ(kesta::RunOptions(false), 1);
        // ExpectCleanRun is not used here because one report is expected.
        EXPECT_FALSE(driver->timedOut);
        EXPECT_TRUE(driver->Done()) << driver->Left() << " steps not taken";
        const auto reports = errors.Reports();
        ASSERT_EQ(reports.size(), reported + 1) << "the failure is reported once";
        EXPECT_NE(Narrow(reports.back().second).find(c.message), std::string::npos) << Narrow(reports.back().second);
        // Full screen comes from the outer run's click; the failed run's own changes were dropped.
        EXPECT_TRUE(Options().GetFullScreen()) << "the outer run's choice";
        EXPECT_TRUE(Called(L"mode 1 0x0"));
        EXPECT_EQ(App().GetTopWindow(), main);
    }
}

// ---- help windows ---------------------------------------------------------------

TEST_F(ScriptDialogs, EachHelpWindowShowsOncePerPlayerAndClosesByButtonEnterOrEscape) {
    // These are the five help windows, each closed in three ways, which makes 15 runs.
    const wchar_t* const ids[] = {L"help_rotation_moving", L"help_rotation", L"help_moving", L"help_pocket",
                                  L"help_without_rotation"};
    // how is printed as its number in the trace: 0 for Button, 1 for Enter, 2 for Escape.
    enum Close { Button, Enter, Escape };
    Profiles().AddProfile(L"Ann");
    int n = 0;
    for (const wchar_t* id : ids) {
        for (Close how : {Button, Enter, Escape}) {
            SCOPED_TRACE(Narrow(id) + " " + std::to_string(how));
            // A player of their own for each way, so each help is new to them.
            Profiles().AddProfile(L"P" + std::to_wstring(n++));
            driver->Start();
            driver->On(id, [](CBaseWindow& top) {
                // Friendly texts from the string table, not ids.
                std::vector<velm::gui::CWidgetPtrT> labels;
                // Only direct children are checked. Exactly two labels, each longer than five
                // characters and not starting with '$', must be found.
                for (const auto& w : top.GetChildren())
                    if (auto* label = dynamic_cast<velm::gui::CLabelWidget*>(w.get())) {
                        EXPECT_GT(label->GetText().size(), 5u);
                        EXPECT_NE(label->GetText()[0], L'$');
                        labels.push_back(w);
                    }
                EXPECT_EQ(labels.size(), 2u) << "a title and a text";
            });
            if (how == Button) driver->Click(id, L"ok");
            if (how == Enter) driver->Key(id, VK_RETURN);
            if (how == Escape) driver->Key(id, VK_ESCAPE);
            // ShowHelpOnce returns only after the window has been closed by the queued step.
            kesta::ShowHelpOnce(id);
            ExpectCleanRun();
            EXPECT_EQ(driver->opened, std::vector<std::wstring>{id});
            // Shown: not again for this player.
            driver->Start();
            // With no steps queued, the second call must open nothing.
            kesta::ShowHelpOnce(id);
            EXPECT_TRUE(driver->opened.empty());
        }
    }
}

TEST_F(ScriptDialogs, TheStartHelpOfARotatedPuzzleCountsForTheSingleOnes) {
    Profiles().AddProfile(L"Ann");
    driver->Start();
    // Only one step is queued. Any further help window that opened would appear in opened and fail
    // the check below.
    driver->Key(L"help_rotation_moving", VK_ESCAPE);
    for (const wchar_t* id : {L"help_rotation_moving", L"help_rotation", L"help_moving"}) kesta::ShowHelpOnce(id);
    ExpectCleanRun();
    EXPECT_EQ(driver->opened, std::vector<std::wstring>{L"help_rotation_moving"});

    // Another player sees them again.
    Profiles().AddProfile(L"Bo");
    driver->Start();
    // Bo has seen neither single help, so both show. After that the combined help does not show
    // either.
    driver->Key(L"help_moving", VK_ESCAPE).Key(L"help_rotation", VK_ESCAPE);
    kesta::ShowHelpOnce(L"help_moving");
    kesta::ShowHelpOnce(L"help_rotation");
    kesta::ShowHelpOnce(L"help_rotation_moving");
    ExpectCleanRun();
    EXPECT_EQ(driver->opened, (std::vector<std::wstring>{L"help_moving", L"help_rotation"}));
}

} // namespace

// ---- key-down windows made by a script ----------------------------------------

TEST_F(ScriptDialogs, AScriptRunsAKeyDownWindowThatEnterAndEscapeAnswer) {
    // A question window of the data, made, loaded and run by a script through
    // the game's own window class, held by its pointer class.
    ASSERT_TRUE(lua->Run(
        "function ask_with_keys(parent, id)\n"
        "    local window = kesta.COnKeyDownWindowPtrT(kesta.COnKeyDownWindow())\n"
        "    local element = kesta.misc.GetGUISettings().GetChildByAttributeRef('window', 'id', id, true)\n"
        "    window.get().Load(element, kesta.misc.GetGUITemplatesSettings())\n"
        "    window.get().UpdateLayout()\n"
        "    local empty = kesta.COnKeyDownWindowPtrT(nil)\n"
        "    empty.swap(window)\n"
        "    held = tostring(window.get() == nil) .. ' ' .. tostring(empty.get() ~= nil)\n"
        "    return parent.get().DoModal(empty)\n"
        "end"));
    // main is passed as a CWindowPtrT, which the script reads through parent.get().
    auto ask = [this](const char* id) {
        return mluabind::CallLuaFunction<int>(*lua, "ask_with_keys", velm::gui::CWindowPtrT(main), id);
    };
    // Each case names a window of the data, the key sent first, an optional button clicked next,
    // and the result DoModal must return.
    const struct {
        const char* id;
        int key;  // 0: no key
        const wchar_t* button;
        int result;
    } cases[] = {
        {"main_menu_quit", VK_RETURN, nullptr, 1},  // leaving may be agreed with Enter
        {"main_menu_quit", VK_ESCAPE, nullptr, 0},
        {"game_end_puzzle", VK_RETURN, nullptr, 1},
        {"delete_puzzle", VK_ESCAPE, nullptr, 0},
        {"delete_puzzle", VK_RETURN, L"no", 0},  // Enter does not throw a game away
        {"delete_puzzle", VK_RETURN, L"yes", 1},
        {"clear_table_finished_puzzles", VK_RETURN, L"yes", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + std::to_string(c.key));
        const std::wstring id(c.id, c.id + strlen(c.id));
        // The driver is given 20000 as its limit for these runs.
        driver->Start(20000);
        // For delete_puzzle, Enter leaves the window open, so the queued button click is still
        // taken on it.
        driver->Key(id, c.key);
        if (c.button) driver->Click(id, c.button);
        EXPECT_EQ(ask(c.id), c.result);
        ExpectCleanRun();
        // Each case must open exactly the one window it asked for.
        EXPECT_EQ(driver->opened, std::vector<std::wstring>{id});
        // held is read off the Lua stack and popped, keeping the stack balanced across the cases.
        lua_State* L = lua->GetState();
        lua_getglobal(L, "held");
        // "true true" means the original pointer is empty after the swap and the other one holds
        // the window.
        EXPECT_EQ(std::string(lua_isstring(L, -1) ? lua_tostring(L, -1) : "?"), "true true") << "swapped";
        lua_pop(L, 1);
    }
}
