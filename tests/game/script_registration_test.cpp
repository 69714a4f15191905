// The game's script table through the real script host, and the calls the
// game makes into the scripts.
#include "player_fixture.h"

#include "game/profile.h"
#include "game/script_calls.h"
#include "game/script_registration.h"
#include "lua/lua_host.h"

using kesta::COptionsValue;
using playertest::PlayerFolder;

// Stand-ins for the window classes the GUI bindings register (named: the kit
// orders classes by type, and types of anonymous namespaces do not order
// consistently with the others).
namespace scripttest {
class TestWindow : public velm::misc::CRefCountedObj {
public:
    const char* Name() const { return "menu"; }
};
typedef boost::intrusive_ptr<TestWindow> TestWindowPtr;
} // namespace scripttest

namespace {

using scripttest::TestWindow;
using scripttest::TestWindowPtr;

// Returns a pointer into a function-local static string, so each call overwrites the text handed
// out by the previous one and a caller must copy it before calling again; a null name is looked up
// as the empty name.
const wchar_t* GroupValue(const velm::core::CSettingsGroup& g, const char* name) {
    static std::wstring text;
    text = g.GetValue(velm::misc::Utf8ToWide(name ? name : ""));
    return text.c_str();
}

class GameScripts : public PlayerFolder {
protected:
    // The settings are parsed before the script host is built, so the GUI and GUITemplates groups
    // the first test reads through the script already hold skin "blue" and kind "templates"; the
    // game bindings are registered after the std and velm tables are inserted, and Open comes
    // last.
    void SetUp() override {
        PlayerFolder::SetUp();
        const std::string xml =
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<GUI skin=\"blue\"/>"
            "<GUITemplates kind=\"templates\"/>";
        ASSERT_TRUE(settings->ParseXml(xml.c_str(), int(xml.size())));
        lua.reset(new velm::lua::CLua(L"main", false));
        // What the engine's bindings give the scripts, as far as these tests need it.
        using namespace mluabind;
        NamespaceDeclaration stdTable("std");
        // Scripts can build a wstring from wide text.
        stdTable.AddClass(Class<std::wstring>("wstring").AddConstructor<const wchar_t*>());
        lua->InsertNamespace(NamespaceDeclaration().Merge(stdTable));
        NamespaceDeclaration velmTable("velm");
        // Only the pieces the tests touch are bound: Color exposes just Red and Alpha, the
        // settings group's GetValue goes through GroupValue, and CWindowPtrT lets an intrusive
        // pointer to TestWindow reach a script, where run_profiles_dialog unwraps it with get().
        velmTable.AddClass(Class<velm::lua::CLua>("CLua"))
            .AddClass(Class<velm::graphics::Color>("Color")
                          .AddConstructor<int, int, int, int>()
                          .AddProperty("Red", &velm::graphics::Color::Red)
                          .AddProperty("Alpha", &velm::graphics::Color::Alpha))
            .AddClass(Class<velm::core::CSettingsGroup>("CSettingsGroup").AddMethod("GetValue", &GroupValue))
            .AddClass(Class<TestWindow>("CWindow").AddConstructor<>().AddMethod("Name", &TestWindow::Name))
            .AddClass(PtrClass<TestWindowPtr>("CWindowPtrT"));
        lua->InsertNamespace(NamespaceDeclaration().Merge(velmTable));
        kesta::RegisterScriptBindings(*lua);
        Open();
    }
    // Teardown runs in reverse of SetUp: Close first, then the script host is destroyed, then the
    // player folder is torn down.
    void TearDown() override {
        Close();
        lua.reset();
        PlayerFolder::TearDown();
    }
    bool Run(const std::string& code) { return lua->Run(code); }
    // Passes the global through Lua's own tostring, so nil reads as "nil", booleans as "true" or
    // "false" and numbers in Lua's text form, such as 0.75 as "0.75". lua_call consumes the
    // function and its argument, and the pop removes the result, so the stack is left as it was
    // found.
    std::string Global(const char* name) {
        lua_State* L = lua->GetState();
        lua_getglobal(L, "tostring");
        lua_getglobal(L, name);
        lua_call(L, 1, 1);
        std::string s = lua_tostring(L, -1);
        lua_pop(L, 1);
        return s;
    }
    // Keeps only the text half of each captured report, in the order the reports arrived.
    std::vector<std::wstring> Reports() const {
        std::vector<std::wstring> texts;
        for (const auto& r : errors.Reports()) texts.push_back(r.second);
        return texts;
    }

    testsupport::ErrorCapture errors;
    std::unique_ptr<velm::lua::CLua> lua;
};

// The script walks the profile manager through add, edit with Cancel, remove with Apply, and
// clearing the current profile, storing each result in a global checked below.
TEST_F(GameScripts, ScriptsDriveTheGamesProfiles) {
    ASSERT_TRUE(Run("local m = kesta.misc.GetRepository().ProfileManager\n"
                    "n0 = m.GetProfileAmount()\n"
                    "g = m.AddProfile('Bob')\n"
                    "name = m.GetProfileName(g)\n"
                    "same = tostring(m.GetCurrentProfileGUID() == g and m.GetProfileGUID(0) == g)\n"
                    "none = '[' .. m.GetProfileGUID(1) .. m.GetProfileName(nil) .. ']'\n"
                    "m.Copy() m.SetProfileName(g, 'Bobby') editing = m.GetProfileName(g) m.Cancel()\n"
                    "after = m.GetProfileName(g)\n"
                    "m.Copy() m.RemoveProfile(g) m.Apply() left = m.GetProfileAmount()\n"
                    "m.SetCurrentProfile('') main = tostring(kesta.g_MainLua ~= nil)\n"
                    "gui = kesta.misc.GetGUISettings().GetValue('skin') .. kesta.misc.GetGUITemplatesSettings().GetValue('kind')"));
    EXPECT_EQ(Global("n0"), "0");
    EXPECT_EQ(Global("name"), "Bob");
    EXPECT_EQ(Global("same"), "true");
    // An out-of-range GUID and a nil name both come back as empty strings, so the brackets close
    // on nothing.
    EXPECT_EQ(Global("none"), "[]");
    EXPECT_EQ(Global("editing"), "Bobby");
    // Cancel after Copy throws away the rename to "Bobby", so the name read back is the one given
    // at AddProfile.
    EXPECT_EQ(Global("after"), "Bob");
    // Copy, RemoveProfile, then Apply commits the removal, so the count drops back from one to
    // zero.
    EXPECT_EQ(Global("left"), "0");
    EXPECT_EQ(Global("main"), "true");
    EXPECT_EQ(Global("gui"), "bluetemplates");
    // SetCurrentProfile('') leaves the game with no current profile.
    EXPECT_FALSE(kesta::GetCurrentProfile());
    EXPECT_EQ(repository->ProfileManager.GetProfileAmount(), 0u);
    EXPECT_TRUE(Reports().empty());
}

// A manager built inside a script sees the saved list but writes nothing to it; only assigning it
// to the repository makes it the game's manager.
TEST_F(GameScripts, AManagerOfTheScriptsIsAssignedButNeverWritesTheList) {
    repository->ProfileManager.AddProfile(L"Ann");
    repository->Save();
    // Text of the saved list after Save, compared again once the script's own manager has been
    // collected.
    const std::string list = Read(Saves(L"profiles.xml"));
    ASSERT_TRUE(Run("local s = kesta.CProfileManager()\n"
                    "seen = s.GetProfileAmount()\n"
                    "s.AddProfile('Cy')\n"
                    "s = nil collectgarbage('collect')"));
    // The script's manager sees the one profile, "Ann", already on disk.
    EXPECT_EQ(Global("seen"), "1");
    EXPECT_EQ(Read(Saves(L"profiles.xml")), list);

    // The first assignment replaces the repository's manager with one holding "Ann" and "Di"; the
    // second assigns a number and is refused.
    ASSERT_TRUE(Run("local s = kesta.CProfileManager() s.AddProfile('Di')\n"
                    "kesta.misc.GetRepository().ProfileManager = s\n"
                    "kesta.misc.GetRepository().ProfileManager = 5"));
    // Only the refused assignment of 5 is reported, and the manager assigned before it stays in
    // place.
    EXPECT_EQ(Reports(),
              std::vector<std::wstring>{L"MemberClass::PerformNewIndexOperator: can't convert a variable to assign.\n"});
    EXPECT_EQ(repository->ProfileManager.GetProfileAmount(), 2u);
    ASSERT_TRUE(kesta::GetCurrentProfile());
    EXPECT_EQ(kesta::GetCurrentProfile()->GetName(), L"Di");
}

// An options record used from a script: its defaults, how numbers and booleans are converted on
// the way in, and which changes Apply passes on.
TEST_F(GameScripts, OptionsRecordsInScripts) {
    ASSERT_TRUE(Run("local o = kesta.COptionsValue()\n"
                    "m = o.GetMusicVolume()\n"
                    "o.SetFullScreen(1) a = tostring(o.GetFullScreen())\n"
                    "o.SetFullScreen(0.5) b = tostring(o.GetFullScreen())\n"
                    "o.SetGameCursor(true) o.SetSoundVolume(true) c = o.GetSoundVolume()\n"
                    "o.SetBackgroundColor(velm.Color(1, 2, 3, 4))\n"
                    "local col = o.GetBackgroundColor() col.Red = 9 d = o.GetBackgroundColor().Red .. col.Alpha\n"
                    "o.Apply()"));
    // The default music volume is 0.75.
    EXPECT_EQ(Global("m"), "0.75");
    EXPECT_EQ(Global("a"), "true");
    // SetFullScreen(0.5) reads back as false, while SetFullScreen(1) read back as true.
    EXPECT_EQ(Global("b"), "false");
    // SetSoundVolume(true) stores 1.
    EXPECT_EQ(Global("c"), "1");
    // GetBackgroundColor hands the script a copy, so col.Red = 9 leaves the stored red at 1; "1"
    // .. alpha "4" gives "14".
    EXPECT_EQ(Global("d"), "14");
    // Apply passes on music at 75 and sound at 100 (the 0.75 and 1 above as percentages) and the
    // cursor, in that order; the full-screen and background changes are not among the calls.
    EXPECT_EQ(target.calls, (std::vector<std::wstring>{L"music 75", L"sound 100", L"cursor on"}));
    EXPECT_TRUE(Reports().empty());
}

// Each call into the scripts returns its default (0, 0 or empty text) and adds one report whenever
// the function is missing, raises an error or returns a value of the wrong type.
TEST_F(GameScripts, CallsGiveTheDefaultAndOneReportOnAnyFailure) {
    struct Case {
        const char* name;
        const char* script;  // defines the functions, or not
        int options;         // result of options.RunOptions
        int profileDialog;   // result of profile.run_create_new_profile_dialog
        std::wstring text;   // result of game.GetDataString
        std::vector<std::wstring> reports;
    };
    const std::wstring cantConvert = L"CallLuaFunction: return value can't be converted to desired type.";
    const Case cases[] = {
        {"missing", "options = nil profile = nil game = nil", 0, 0, L"",
         {L"CallLuaFunction: error - can't find function options.RunOptions.",
          L"CallLuaFunction: error - can't find function profile.run_create_new_profile_dialog.",
          L"CallLuaFunction: error - can't find function game.GetDataString."}},
        {"not tables", "options = 1 profile = 'x' game = true", 0, 0, L"",
         {L"CallLuaFunction: error - can't find function options.RunOptions.",
          L"CallLuaFunction: error - can't find function profile.run_create_new_profile_dialog.",
          L"CallLuaFunction: error - can't find function game.GetDataString."}},
        {"errors",
         "options = {RunOptions = function() error('no dialog', 0) end}\n"
         "profile = {run_create_new_profile_dialog = function() error({}) end}\n"
         "game = {GetDataString = function() local x = nil; return x.y end}",
         0, 0, L"",
         {L"no dialog", L"(error object is a table value)",
          L"[string \"...\"]:4: attempt to index local 'x' (a nil value)"}},
        {"wrong results",
         "options = {RunOptions = function() end}\n"
         "profile = {run_create_new_profile_dialog = function() return 'yes' end}\n"
         "game = {GetDataString = function() return {} end}",
         0, 0, L"", {cantConvert, cantConvert, cantConvert}},
        {"good results",
         "options = {RunOptions = function(w, o, fromGame) o.SetMusicVolume(0.25) return fromGame and 7.9 or 0 end}\n"
         "profile = {run_create_new_profile_dialog = function(w) return w == nil end}\n"
         "game = {GetDataString = function(t) return t.wYear .. '-' .. t.wMonth end}",
         7, 1, L"2024-2", {}},
        {"nil date text", "game = {GetDataString = function() return nil end}", 0, 0, L"",
         {L"CallLuaFunction: error - can't find function options.RunOptions.",
          L"CallLuaFunction: error - can't find function profile.run_create_new_profile_dialog."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The three tables are reset before each script, so functions defined by an earlier case
        // cannot answer in a later one.
        ASSERT_TRUE(Run(std::string("options = nil profile = nil game = nil\n") + c.script));
        // Report count before the calls, so only this case's reports are compared.
        const size_t before = errors.Reports().size();
        COptionsValue options;
        // In "good results" the script returns 7.9 because fromGame is true, and the call yields
        // 7.
        EXPECT_EQ(kesta::CallRunOptions<TestWindow>(nullptr, options, true), c.options);
        // No window is passed, so the script sees nil and returns true, which the call yields as
        // 1.
        EXPECT_EQ(kesta::CallCreateNewProfileDialog<TestWindow>(nullptr), c.profileDialog);
        // Zeroed first so only year and month are set; "good results" formats them as "2024-2".
        SYSTEMTIME date{};
        date.wYear = 2024;
        date.wMonth = 2;
        EXPECT_EQ(kesta::CallGetDataString(date), c.text);
        std::vector<std::wstring> reports = Reports();
        reports.erase(reports.begin(), reports.begin() + long(before));
        for (std::wstring& r : reports) {
            // The chunk name of a text run is the text itself: keep the line number only.
            const size_t open = r.find(L"[string \"");
            if (open != std::wstring::npos) r.replace(open, r.find(L"\"]") - open + 2, L"[string \"...\"]");
        }
        // "nil date text" gives two reports: a function returning nil yields empty text without
        // one.
        EXPECT_EQ(reports, c.reports);
        // Only "good results" expects 7, and there the script's change to the music volume must
        // reach the options record passed in.
        if (c.options == 7) {
            EXPECT_EQ(options.GetMusicVolume(), 0.25f);
        }
    }
}

// Reports are kept per function and per message: repeats of a failure already reported are
// dropped, though the function still runs each time, until new code runs.
TEST_F(GameScripts, EachFailureIsReportedOncePerFunctionUntilNewCodeRuns) {
    // A list fills one date text per row: a failing script must not show a box per row.
    ASSERT_TRUE(Run("calls = 0\n"
                    "game = {GetDataString = function(t)\n"
                    "  calls = calls + 1\n"
                    "  if t.wYear == 2000 then error('bad year', 0) end\n"
                    "  error('no text', 0)\n"
                    "end}\n"
                    "options = {RunOptions = function() error('no text', 0) end}"));
    const size_t before = errors.Reports().size();
    SYSTEMTIME date{};
    // 2024 reports "no text", 2025 repeats it silently, the first 2000 reports "bad year", and
    // 2026 and the second 2000 are repeats.
    for (WORD year : {2024, 2025, 2000, 2026, 2000}) {
        date.wYear = year;
        EXPECT_EQ(kesta::CallGetDataString(date), L"");
    }
    COptionsValue options;
    // RunOptions fails with the same message as GetDataString, yet it is reported because it is a
    // different function; its second call is a repeat.
    EXPECT_EQ(kesta::CallRunOptions<TestWindow>(nullptr, options, false), 0);
    EXPECT_EQ(kesta::CallRunOptions<TestWindow>(nullptr, options, false), 0);
    // The missing GetDataTime is reported once across both calls.
    kesta::CallGetDataTime(date);
    kesta::CallGetDataTime(date);
    std::vector<std::wstring> reports = Reports();
    reports.erase(reports.begin(), reports.begin() + long(before));
    EXPECT_EQ(reports, (std::vector<std::wstring>{L"no text", L"bad year", L"no text",
                                                  L"CallLuaFunction: error - can't find function game.GetDataTime."}));
    EXPECT_EQ(Global("calls"), "5");  // every row still asked the script

    // New code may fail again the same way, and is heard.
    ASSERT_TRUE(Run("x = 1"));
    // After new code has run, the date still holds 2000 from the loop, so the "bad year" failure
    // is reported again.
    EXPECT_EQ(kesta::CallGetDataString(date), L"");
    reports = Reports();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), L"bad year");
}

// Scripts fill a date in place, and a window pointer handed to the profiles dialog is released
// once the script drops it and Lua collects.
TEST_F(GameScripts, DatesAndTheProfilesDialog) {
    // GetDataTime writes fields of the table it gets; the game copies them back into the
    // SYSTEMTIME.
    ASSERT_TRUE(Run("game = {GetDataTime = function(t) t.wYear = 2031 t.wDay = 9 end}\n"
                    "profile = {run_profiles_dialog = function(p) shown = p.get().Name() p = nil end}"));
    SYSTEMTIME date{};
    kesta::CallGetDataTime(date);
    EXPECT_EQ(date.wYear, 2031);
    EXPECT_EQ(date.wDay, 9);

    TestWindowPtr menu(new TestWindow());
    kesta::CallRunProfilesDialog(menu);
    // A full collection is needed before the count check: the script's pointer is only released
    // when its Lua value is collected.
    lua_gc(lua->GetState(), LUA_GCCOLLECT, 0);
    EXPECT_EQ(Global("shown"), "menu");
    // One reference left means only the local menu still holds the window.
    EXPECT_EQ(menu->GetRefCount(), 1);  // the script's copy of the pointer is gone

    // A puzzle's play date is stamped the same way.
    kesta::CPuzzleState state(velm::core::CSettingsGroup::GetEmpty());
    // UpdateLastPlayDate gets its date from the script's GetDataTime, hence year 2031.
    state.UpdateLastPlayDate();
    EXPECT_EQ(state.GetGameState().LastPlayDate.wYear, 2031);

    // An empty game table leaves GetDataTime missing: the date stays zeroed and one report is
    // made.
    ASSERT_TRUE(Run("game = {}"));
    date = SYSTEMTIME{};
    kesta::CallGetDataTime(date);
    EXPECT_EQ(date.wYear, 0);
    EXPECT_EQ(Reports(), std::vector<std::wstring>{L"CallLuaFunction: error - can't find function game.GetDataTime."});
}

} // namespace
