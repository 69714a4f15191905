// velm.core: what is registered, and the behaviour the binding adds.
#include "bindings_fixture.h"

#include "graphics/resource_manager.h"

#include <cstring>

namespace bindingstest {
namespace {

// Each indented line becomes "class: item" and each class's items are compared with the registered
// lines as multisets in both directions, so one extra or one missing overload fails the test; a
// const and a non-const overload, such as GetLog() const and GetLog(), are separate items.
const char* const kCoreManifest = R"(
class velm.core.CLogClient
  const Trace 0
  const Info 10
  const Warning 20
  const Error 30
  const Critical 40
  const Fatal 50
class velm.core.CSubSystemLogClient
  method LogString(int, const std.wstring&)
  method LogString(int, const std.string&)
  method LogString(int, const char*)
  method LogString(int, const wchar_t*)
class velm.core.CApplication
  method Load()
  method SetMainWindow(velm.gui.CBaseWindowPtrT)
  method GetMainWindow()
  method GetTopWindow()
  method ChangeScreenMode(bool, bool, unsigned, unsigned)
  method GetAppDataFolder() const
  method Shutdown()
  method GetLog() const
  method GetLog()
  method GetSettings() const
  method GetSettings()
  method GetTimeManager() const
  method GetTimeManager()
  method GetRenderer() const
  method GetRenderer()
  method GetResourceManager() const
  method GetResourceManager()
  method GetAudioManager() const
  method GetAudioManager()
class velm.core.CResourceManager
  method LoadResources(const velm.core.CSettingsGroup&)
  method GetTexture(const std.wstring&) const
  method RemoveTexture(const std.wstring&)
  method RemoveTexture(const velm.graphics.CAnimatedTexture*)
  method GetFont(const std.wstring&) const
  method RemoveFont(const std.wstring&)
  method RemoveFont(const velm.graphics.CFont*)
  method LoadSurface(const std.wstring&, bool, bool)
  method GetSurface(const std.wstring&)
  method GetSurfacePath(const velm.graphics.CSurface&) const
  method RemoveSurface(const std.wstring&)
  method RemoveSurface(const velm.graphics.CSurface*)
  method CreateSurfaceCopy(const velm.graphics.CSurface&)
  method CreateSurfaceCopy(const velm.graphics.CSurface&, int, int)
  method CreateTextureCopy(const velm.graphics.CAnimatedTexture&, velm.graphics.CAnimatedTexture&)
  method InvalidateSurfaces()
  method RestoreLostSurfaces()
  method CollectUnusedResources()
class velm.core.CSettingsGroup
  ctor (const std.wstring&)
  method GetId() const
  method AddChild(velm.core.SettingsGroupPtrT, const std.wstring&)
  method RemoveChild(const velm.core.CSettingsGroup&)
  method EnumChildren(const std.wstring&) const
  method GetFirstChild() const
  method GetFirstChildRef() const
  method GetChild(const std.wstring&, bool) const
  method GetChildRef(const std.wstring&, bool) const
  method GetChildByAttribute(const std.wstring&, const std.wstring&, const std.wstring&, bool) const
  method GetChildByAttributeRef(const std.wstring&, const std.wstring&, const std.wstring&, bool) const
  method GetNamedChild(const std.wstring&, bool) const
  method GetNamedChildRef(const std.wstring&, bool) const
  method GetNextSibling() const
  method GetNextSiblingRef() const
  method IsValue(const std.wstring&) const
  method GetValue(const std.wstring&) const
  method EnumAttributes() const
  method GetAttribute(unsigned) const
  method CopyTo(velm.core.CSettingsGroup&) const
class velm.core.SettingsGroupPtrT
  ctor (velm.core.CSettingsGroup*)
  method get() const
class velm.core.CSettings
  ctor ()
  method LoadXml(const std.wstring&)
  base velm.core.CSettingsGroup
class velm.core.CTimer
  method GetId() const
  method AttachTimer(const std.wstring&)
  method GetChildTimer(const std.wstring&) const
  method SetK(float)
  method GetK() const
  method GetTime() const
  method SetTime(float)
  method GetFrameDelta() const
  method Pause(bool)
  method IsPaused() const
  method Destroy()
class velm.core.CTimerWrapper
  ctor (velm.core.CTimer*)
  ctor (const velm.core.CTimerWrapper&)
  method Get()
  method Get() const
class velm.core.CTimeManager
  method Pause(bool)
  method GetTime() const
  method AttachTimer(const std.wstring&, velm.core.CTimer*)
  method GetTimer(const std.wstring&)
  method RemoveTimer(const velm.core.CTimer*)
function velm.core.GetLog()
)";

// Classes of namespaces registered by other files read "unknown type" until
// those files are in the engine.
std::string ForRegistered(mluabind::CHost& host, std::string text) {
    // For each of these four names whose class the host lacks, every occurrence is rewritten; for
    // example "SetMainWindow(velm.gui.CBaseWindowPtrT)" becomes "SetMainWindow(unknown type)".
    for (const char* name : {"velm.gui.CBaseWindowPtrT", "velm.graphics.CAnimatedTexture", "velm.graphics.CFont",
                             "velm.graphics.CSurface"}) {
        if (host.FindClass(std::string(name))) continue;
        // The search restarts from the beginning after each replacement; it ends because the
        // replacement text never contains the name.
        for (size_t at; (at = text.find(name)) != std::string::npos;) text.replace(at, std::strlen(name), "unknown type");
    }
    // The manifest is taken by value, so the constant itself stays unchanged.
    return text;
}

// Checks the registrations against the manifest, then that each method is reachable through a real
// object, that the constants hold their values, and that classes without constructors cannot be
// called.
TEST_F(BindingsTest, CoreRegistersItsTables) {
    ExpectManifest("velm.core.", ForRegistered(*host, kCoreManifest));
    velm::core::CResourceManager resources;
    // The manager lives on the test's stack and is pushed as an object the script does not own.
    SetGlobal("resources", &resources);
    // Every method reachable through an object of its class; constants and
    // property round trips through the class tables.
    const char* objects[][2] = {
        {"velm.core.CApplication", "g_Application"},
        {"velm.core.CSubSystemLogClient", "velm.core.GetLog()"},
        {"velm.core.CResourceManager", "resources"},
        {"velm.core.CSettingsGroup", "velm.core.CSettingsGroup('g')"},
        {"velm.core.SettingsGroupPtrT", "velm.core.SettingsGroupPtrT(nil)"},
        {"velm.core.CSettings", "velm.core.CSettings()"},
        {"velm.core.CTimer", "velm.core.g_Application.GetTimeManager().AttachTimer('names', nil)"},
        {"velm.core.CTimerWrapper", "velm.core.CTimerWrapper(nil)"},
        {"velm.core.CTimeManager", "velm.core.g_Application.GetTimeManager()"},
    };
    // Must run before the loop, because the CApplication row's expression reads this global.
    ASSERT_TRUE(Run("g_Application = velm.core.g_Application"));
    // MissingMethods reads each registered method name through the object; an empty string means
    // every one is a function and the object has the expected class.
    for (auto& o : objects) EXPECT_EQ(MissingMethods(o[0], o[1]), "") << o[0];
    ASSERT_TRUE(Run(R"(
        local L = velm.core.CLogClient
        levels = L.Trace .. L.Info .. L.Warning .. L.Error .. L.Critical .. L.Fatal
        app = __get_typeex(velm.core.g_Application)
    )"));
    // The six constants 0, 10, 20, 30, 40 and 50 concatenated give "01020304050".
    EXPECT_EQ(Global("levels"), "01020304050");
    // The plain name, with no " const" or " owned" suffix, means the application is reached as a
    // mutable object the script does not own.
    EXPECT_EQ(Global("app"), "velm.core.CApplication");
    EXPECT_TRUE(Reports().empty());
    // A class without constructors cannot be called.
    EXPECT_FALSE(Run("local x = velm.core.CLogClient()"));
    // Run returns false because the call raises a Lua error.
    EXPECT_FALSE(Run("local x = velm.core.CApplication()"));
}

// Check compares only the first size() characters of each report, so these work as prefixes.
const std::string kNoMethod = "Can't match method to call '";
const std::string kAdopt = "AdoptPolicy: can't adopt a velm.core.CSettingsGroup object that the script does not own.";

// All cases share one host and one application, so state carries over: the first case adds 'a' to
// the application's settings, and the second case finds it.
TEST_F(BindingsCases, SettingsTree) {
    // GetChild returns a const group, so AddChild has no matching overload and r stays nil. In
    // "counting", EnumChildren('') counts 2 children and EnumChildren('b') counts 1, which gives
    // "21b". In "a group holding itself", g rejects p, which holds g itself; g accepts c; c
    // rejects p because p holds g, which holds c. That leaves counts 1 and 0 and two reports.
    Check({
        {"the application's tree accepts changes",
         "local s = velm.core.g_Application.GetSettings() s.AddChild(velm.core.CSettingsGroup('a'), '') "
         "r = __get_typeex(s) .. ',' .. s.EnumChildren('') .. ',' .. __get_typeex(s.GetChild('a', false))",
         "velm.core.CSettings,1,velm.core.CSettingsGroup const", {}},
        {"a found group is read-only",
         "local s = velm.core.g_Application.GetSettings() s.GetChild('a', false).AddChild(velm.core.CSettingsGroup('b'), '')",
         "nil", {"Can't match method to call 'velm.core.CSettingsGroup.AddChild const'"}},
        {"missing children",
         "local g = velm.core.CSettingsGroup('g') r = '[' .. g.GetChild('x', true).GetId().c_str() .. ']' .. "
         "tostring(g.GetChildRef('x', true))",
         "[]nil", {}},
        {"counting",
         "local g = velm.core.CSettingsGroup('g') g.AddChild(velm.core.CSettingsGroup('a'), '') "
         "g.AddChild(velm.core.CSettingsGroup('b'), 'named') r = g.EnumChildren('') .. g.EnumChildren('b') .. "
         "g.GetNamedChild('named', false).GetId().c_str()",
         "21b", {}},
        {"a pointer adopts the group",
         "local g = velm.core.CSettingsGroup('g') local p = velm.core.SettingsGroupPtrT(g) "
         "r = __get_typeex(g) .. ',' .. __get_typeex(p) .. ',' .. p.get().GetId().c_str() .. tostring(velm.core.SettingsGroupPtrT(nil).get())",
         "velm.core.CSettingsGroup,velm.core.SettingsGroupPtrT owned,gnil", {}},
        {"an added group survives its script object",
         "local t = velm.core.CSettingsGroup('t') do local c = velm.core.CSettingsGroup('c') t.AddChild(c, '') end "
         "collectgarbage() collectgarbage() r = t.GetFirstChild().GetId().c_str()",
         "c", {}},
        {"a wide string makes a temporary group",
         "local t = velm.core.CSettingsGroup('t') t.RemoveChild(std.wstring('none')) r = t.EnumChildren('')", "0", {}},
        {"copying", "local a, b = velm.core.CSettingsGroup('a'), velm.core.CSettingsGroup('b') "
                    "a.AddChild(velm.core.CSettingsGroup('c'), '') a.CopyTo(b) r = b.GetId().c_str() .. b.EnumChildren('c')",
         "a1", {}},
        // A group gets no second owner and never holds itself.
        {"adopting a group the script does not own",
         "local p = velm.core.SettingsGroupPtrT(velm.core.CSettingsGroup('g')) local q = velm.core.SettingsGroupPtrT(p.get()) "
         "r = tostring(q)",
         "nil", {kAdopt}},
        {"adding a group the script does not own",
         "local p = velm.core.SettingsGroupPtrT(velm.core.CSettingsGroup('g')) local t = velm.core.CSettingsGroup('t') "
         "t.AddChild(p.get(), '') r = t.EnumChildren('')",
         "0", {kAdopt}},
        {"adopting the application's settings",
         "local q = velm.core.SettingsGroupPtrT(velm.core.g_Application.GetSettings()) r = tostring(q)", "nil",
         {"AdoptPolicy: can't adopt a velm.core.CSettings object"}},
        {"a group holding itself",
         "local p = velm.core.SettingsGroupPtrT(velm.core.CSettingsGroup('g')) local g = p.get() g.AddChild(p, '') "
         "local c = velm.core.SettingsGroupPtrT(velm.core.CSettingsGroup('c')) g.AddChild(c, '') c.get().AddChild(p, '') "
         "r = g.EnumChildren('') .. c.get().EnumChildren('')",
         "10", {"CSettingsGroup::AddChild: a group can't hold itself", "CSettingsGroup::AddChild: a group can't hold itself"}},
        {"an empty pointer", "local t = velm.core.CSettingsGroup('t') t.AddChild(velm.core.SettingsGroupPtrT(nil), '') "
                             "r = t.EnumChildren('')",
         "0", {"CSettingsGroup::AddChild: the pointer holds no group."}},
    });
}

// Checks attaching and finding timers, and that wrappers end their timers and the clones their
// copies hold.
TEST_F(BindingsCases, Timers) {
    velm::core::CTimeManager& manager = app->GetTimeManager();
    // Taken before the cases, so the final check counts only timers the scripts left behind.
    size_t base = manager.GetTimerCount();
    // Each GetTimeManager call gives a fresh script object, so == reads false. A copied wrapper
    // holds a clone that keeps K (3) but has an empty id.
    Check({
        {"attach under the root, ids are unique",
         "local tm = velm.core.g_Application.GetTimeManager() local t = tm.AttachTimer('one', nil) "
         "r = t.GetId().c_str() .. tostring(tm.AttachTimer('one', nil)) .. tostring(tm.GetTimer('one') ~= nil)",
         "oneniltrue", {}},
        {"two objects for one manager", "local a = velm.core.g_Application r = tostring(a.GetTimeManager() == a.GetTimeManager())",
         "false", {}},
        {"a wrapper destroys its timer when collected",
         "local tm = velm.core.g_Application.GetTimeManager() do local w = velm.core.CTimerWrapper(tm.AttachTimer('w', nil)) "
         "r = __get_typeex(w) end collectgarbage() collectgarbage() r = r .. tostring(tm.GetTimer('w'))",
         "velm.core.CTimerWrapper ownednil", {}},
        {"an empty wrapper", "r = tostring(velm.core.CTimerWrapper(nil).Get())", "nil", {}},
        {"a copy holds a clone",
         "local tm = velm.core.g_Application.GetTimeManager() local t = tm.AttachTimer('src', nil) t.SetK(3) "
         "local w = velm.core.CTimerWrapper(t) local c = velm.core.CTimerWrapper(w) "
         "r = c.Get().GetK() .. '[' .. c.Get().GetId().c_str() .. ']' .. __get_typeex(__const(c).Get())",
         "3[]velm.core.CTimer const", {}},
        {"a timer destroyed first is left alone",
         "local tm = velm.core.g_Application.GetTimeManager() local t = tm.AttachTimer('gone', nil) "
         "local w = velm.core.CTimerWrapper(t) t.Destroy() r = tostring(w.Get()) .. tostring(velm.core.CTimerWrapper(w).Get()) "
         "tm.RemoveTimer(t) w = nil collectgarbage() collectgarbage()",
         "nilnil", {}},
    });
    // Only the unwrapped timer is left; the wrappers took theirs and the clones.
    EXPECT_EQ(manager.GetTimerCount(), base + 1);
    // The wrapper's constructor takes no temporary: a timer for the copy
    // constructor's parameter does not match.
    mluabind::impl::GenericClass* wrapper = host->FindClass(std::string("velm.core.CTimerWrapper"));
    // 'one' is the timer left unwrapped; 'w' and 'src' went with their wrappers' collection, and
    // 'gone' was destroyed.
    ASSERT_NE(wrapper, nullptr);
    ASSERT_TRUE(Run("t = velm.core.g_Application.GetTimeManager().AttachTimer('t', nil)"));
    lua_getglobal(host->GetState(), "t");
    // A CTimer at the stack top does not convert implicitly through the copy constructor, whose
    // parameter is a const CTimerWrapper&.
    EXPECT_EQ(wrapper->FindImplicitConstructor(*host, host->GetState(), -1), nullptr);
    // Pops the global so the Lua stack is left balanced.
    lua_pop(host->GetState(), 1);
}

// The engine keeps plain pointers to its own timers (the game's "main", the
// audio manager's): scripts may use them but end only the timers they made.
TEST_F(BindingsCases, TimersTheEngineMadeAreNotTheScriptsToEnd) {
    velm::core::CTimeManager& manager = app->GetTimeManager();
    // Attached from C++ with no parent, so it is a timer the engine made.
    velm::core::CTimer* main = manager.AttachTimer(L"main", nullptr);
    ASSERT_NE(main, nullptr);
    // Counted after main exists, so the final check shows that every timer the scripts made was
    // removed.
    const size_t count = manager.GetTimerCount();
    const std::string tm = "local tm = velm.core.g_Application.GetTimeManager() local main = tm.GetTimer('main') ";
    // Each refusal leaves main usable: after the refused Destroy, SetK(2) still works and GetK
    // reads 2. After the refused RemoveTimer, GetTimer still finds main. The refused wrapper reads
    // as nil. In the last case, c and d are made by the script under main; once the clone and c
    // are destroyed, all three lookups read nil with no report.
    Check({
        {"Destroy", tm + "main.Destroy() main.SetK(2) r = main.GetK()", "2",
         {"CTimer::Destroy: a timer the engine made can't be ended by a script."}},
        {"RemoveTimer", tm + "tm.RemoveTimer(main) r = tostring(tm.GetTimer('main') ~= nil) .. main.GetId().c_str()",
         "truemain", {"CTimeManager::RemoveTimer: a timer the engine made can't be ended by a script."}},
        {"a wrapper, which would end it when collected",
         tm + "local w = velm.core.CTimerWrapper(main) r = tostring(w) .. tostring(velm.core.CTimerWrapper(nil).Get())",
         "nilnil", {"CTimerWrapper: a timer the engine made can't be ended by a script."}},
        {"timers the script made under it, and copies of its wrappers, are the script's",
         tm + "local c = main.AttachTimer('c') local d = tm.AttachTimer('d', c) local w = velm.core.CTimerWrapper(d) "
              "local copy = velm.core.CTimerWrapper(w) copy.Get().Destroy() c.Destroy() "
              "r = tostring(tm.GetTimer('c')) .. tostring(w.Get()) .. tostring(copy.Get())",
         "nilnilnil", {}},
    });
    // main survives every refused attempt, and the K set by the script is seen from C++.
    EXPECT_TRUE(velm::core::CTimeManager::IsLiveTimer(main));
    EXPECT_EQ(main->GetK(), 2.0f);
    // Equal to the count taken after main was attached, so nothing the scripts made remains.
    EXPECT_EQ(manager.GetTimerCount(), count);
}

// Checks const access to the application, the getters before Init, and the log channels.
TEST_F(BindingsCases, ApplicationAndLogging) {
    // Shutdown has no const overload, so the const application reports a failed match, while its
    // GetTimeManager yields a const manager. The fixture only constructs the application, so the
    // renderer, resource and audio managers read nil. LogString takes both a narrow string and a
    // std.wstring with no report.
    Check({
        {"a const application",
         "local a = __const(velm.core.g_Application) a.Shutdown() r = __get_typeex(a.GetTimeManager()) __const(a, false)",
         "velm.core.CTimeManager const", {"Can't match method to call 'velm.core.CApplication.Shutdown const'"}},
        {"the mutable getters on the application", "r = __get_typeex(velm.core.g_Application.GetTimeManager())",
         "velm.core.CTimeManager", {}},
        {"no managers before Init", "local a = velm.core.g_Application r = tostring(a.GetRenderer()) .. "
                                    "tostring(a.GetResourceManager()) .. tostring(a.GetAudioManager())",
         "nilnilnil", {}},
        {"log channels", "local l = velm.core.GetLog() l.LogString(velm.core.CLogClient.Info, 'text') "
                         "l.LogString(10, std.wstring('wide')) "
                         "r = __get_typeex(l) .. ',' .. __get_typeex(velm.core.g_Application.GetLog())",
         "velm.core.CSubSystemLogClient,velm.core.CSubSystemLogClient", {}},
    });
}

} // namespace
} // namespace bindingstest
