// velm.lua and velm.sound, and the order of the entry point.
#include "bindings_fixture.h"

#include "sound/audio_manager.h"

namespace bindingstest {
namespace {

// Expected velm.lua registrations, handed to ExpectManifest with the "velm.lua." prefix. Each line
// is a class, a ctor, a method or a free function, written with its C++ parameter types. Each
// overload is listed on its own, so the three Run forms and the two LoadScript forms each appear,
// and GetLua is listed as a function, not a method.
const char* const kHostAndSoundManifest = R"(
class velm.lua.CLua
  ctor (const std.wstring&, bool)
  method LoadScript(const char*)
  method LoadScript(const std.wstring&)
  method Run(const std.wstring&)
  method Run(const std.string&)
  method Run(const char*)
  method CheckFileChanges()
  method GetId() const
function velm.lua.CLua.GetLua(const std.wstring&)
function velm.lua.GetLog()
)";

// Expected velm.sound registrations for the audio manager, checked under the "velm.sound." prefix.
// SetVolume appears twice, once taking a numeric id and once a wide-string name; the getters are
// listed as const methods.
const char* const kSoundManifest = R"(
class velm.sound.CAudioManager
  method PauseAll(bool)
  method GetGlobalVolume() const
  method SetGlobalVolume(float)
  method SetVolume(unsigned, float, float, float)
  method SetVolume(const std.wstring&, float, float, float)
  method GetVolume(unsigned) const
  method GetPriority(unsigned) const
  method GetRepeatCount(unsigned) const
  method GetBalance(unsigned) const
  method GetSpeed(unsigned) const
  method Play(const std.wstring&, float, float, int, int, float)
  method StopAll(float)
  method Stop(unsigned, float)
  method SetGroupVolume(const std.wstring&, float)
  method GetGroupVolume(const std.wstring&) const
)";

// Checks that both binding tables are present, that real instances answer every listed method, and
// then that a freshly built host registers its classes in the entry point's order.
TEST_F(BindingsTest, HostAndSoundRegisterTheirTables) {
    ExpectManifest("velm.lua.", kHostAndSoundManifest);
    ExpectManifest("velm.sound.", kSoundManifest);
    // The manager runs on its own timer, attached under the id "audio". The unique_ptr owns it so
    // the test controls when it is destroyed relative to the host.
    std::unique_ptr<velm::sound::CAudioManager> audio(
        new velm::sound::CAudioManager(app->GetTimeManager().AttachTimer(L"audio", nullptr)));
    // Exposes the manager to scripts as the global "audio", which is the expression MissingMethods
    // is given next.
    SetGlobal("audio", audio.get());
    // MissingMethods takes a class name and a script expression that yields an instance; an empty
    // string means that instance answers every method of the class.
    EXPECT_EQ(MissingMethods("velm.sound.CAudioManager", "audio"), "");
    // The host instance is reached through the script itself, by looking up the application's
    // "main" host by id.
    EXPECT_EQ(MissingMethods("velm.lua.CLua", "velm.lua.CLua.GetLua('main')"), "");
    // Neither lookup may have produced a report, such as an unknown-symbol error.
    EXPECT_TRUE(Reports().empty());
    // The host goes first, while the manager its "audio" global points at still exists; only then
    // is the manager freed.
    host.reset();
    audio.reset();
    // A fresh host under the id "main" gets the engine bindings alone, so its class list reflects
    // only the entry point's registration order.
    host.reset(new velm::lua::CLua(L"main", false));
    velm::lua::RegisterEngineBindings(*host);
    // The classes come in the entry point's order, std before the host class
    // whose members hand out strings.
    std::vector<std::string> order;
    // Reduces each class name to its namespace prefix: the text before the first '.' found at
    // index 5 or later. For example, "velm.core.CTimer" cuts at index 9 to give "velm.core", and
    // "std.wstring.iterator" cuts at index 11 to give "std.wstring". A name with no such dot, such
    // as "std.string", is kept whole. A prefix is pushed only when it differs from the last one
    // pushed, so runs of one namespace collapse.
    for (const auto& cls : host->GetClasses())
        if (order.empty() || order.back() != cls->GetFullName().substr(0, cls->GetFullName().find('.', 5)))
            order.push_back(cls->GetFullName().substr(0, cls->GetFullName().find('.', 5)));
    // The namespaces in the order they first appear; std.string and std.wstring must come before
    // velm.lua.
    std::vector<std::string> expected = {"velm.core", "velm.graphics", "std.string", "std.wstring", "velm.misc", "velm.lua", "velm.sound"};
    std::vector<std::string> firsts;
    // Keeps only each prefix's first appearance, so a namespace that shows up again later does not
    // change the order being compared.
    for (const std::string& o : order)
        if (std::find(firsts.begin(), firsts.end(), o) == firsts.end()) firsts.push_back(o);
    EXPECT_EQ(firsts, expected);
}

// Covers the application's host, script-made hosts, running text, loading files and the lua log
// channel.
TEST_F(BindingsCases, ScriptHosts) {
    testsupport::TempDir dir;
    // Each load of this file adds one to the global "loaded", so the final value counts how many
    // loads actually ran the file.
    ASSERT_TRUE(testsupport::WriteBytes(dir.File(L"loaded.lua"), "loaded = (loaded or 0) + 1"));
    std::string path = Narrow(dir.File(L"loaded.lua"));
    // Forward slashes let the path sit inside a single-quoted Lua literal without backslashes
    // being read as escapes.
    for (char& c : path)
        if (c == '\\') c = '/';
    // Each case is a name, a script that sets r, the expected r, and the reports expected.
    // "[string" is the start of Lua's own error text for the failing Run, and the LoadScript(nil)
    // case expects the no-path report. Case one gets "nil" because no host has the id 'none'. The
    // "made" case shows a collected host leaves the id registry. In the "loading scripts" case,
    // the char* and wstring overloads each load the file once, so loaded ends at 2.
    Check({
        {"the application's host",
         "local h = velm.lua.CLua.GetLua('main') r = __get_typeex(h) .. ',' .. __get_typeex(h.GetId()) .. ',' .. "
         "h.GetId().c_str() .. tostring(velm.lua.CLua.GetLua('none'))",
         "velm.lua.CLua,std.wstring const,mainnil", {}},
        {"running text", "local h = velm.lua.CLua('side', false) "
                         "r = tostring(h.Run('x = 1')) .. tostring(h.Run(std.string('y = 2'))) .. tostring(h.Run(std.wstring('z = 3')))"
                         " .. tostring(h.Run('error(\\'boom\\')'))",
         "truetruetruefalse", {"[string"}},
        {"a made host leaves the registry when collected",
         "do local h = velm.lua.CLua('made', false) r = tostring(velm.lua.CLua.GetLua('made') ~= nil) end "
         "collectgarbage() collectgarbage() r = r .. tostring(velm.lua.CLua.GetLua('made'))",
         "truenil", {}},
        {"a second host of an id", "do local h = velm.lua.CLua('main', false) end collectgarbage() collectgarbage() "
                                   "r = tostring(velm.lua.CLua.GetLua('main') ~= nil)",
         "true", {}},
        {"loading scripts", "local h = velm.lua.CLua.GetLua('main') h.LoadScript('" + path + "') "
                            "h.LoadScript(std.wstring('" + path + "')) h.LoadScript(nil) r = loaded",
         "2", {"CLua::LoadScript: no path given."}},
        {"the lua channel", "r = __get_typeex(velm.lua.GetLog())", "velm.core.CSubSystemLogClient", {}},
    });
    // Making and collecting a second host with the id "main" must not have replaced or removed the
    // fixture's host in the registry.
    EXPECT_EQ(velm::lua::CLua::GetLua(L"main"), host.get());
}

// Checks the manager's answers when no sound is loaded, its volume getters and setters, and that a
// const view refuses calls that change it.
TEST_F(BindingsCases, AudioManager) {
    std::unique_ptr<velm::sound::CAudioManager> audio(
        new velm::sound::CAudioManager(app->GetTimeManager().AttachTimer(L"audio", nullptr)));
    // The manager is published as "audio" again, because this is a separate test with its own
    // fixture.
    SetGlobal("audio", audio.get());
    // With nothing loaded, both SetVolume overloads return false, Play of an unknown name returns
    // 0, and a group never given a volume reads 100. __const gives a read-only view: GetVolume, a
    // const method, is accepted, while Play has no const overload, so it is refused and leaves h
    // nil. __const(audio, false) then restores the normal view.
    Check({
        {"no sound", "r = tostring(audio.SetVolume(7, 50, 0, 0)) .. tostring(audio.SetVolume('none', 50, 0, 0)) .. ',' .. "
                     "audio.Play('none', -2, -2, -2, -2, -2) .. ',' .. audio.GetGroupVolume('never set')",
         "falsefalse,0,100", {}},
        {"volumes", "audio.SetGlobalVolume(40) audio.SetGroupVolume('music', 30) "
                    "r = audio.GetGlobalVolume() .. ',' .. audio.GetGroupVolume(std.wstring('music'))",
         "40,30", {}},
        {"a const manager only reads", "local a = __const(audio) local v = a.GetVolume(1) local h = a.Play('x', 0, 0, 0, 0, 0) "
                                       "r = tostring(h) __const(audio, false)",
         "nil", {"Can't match method to call 'velm.sound.CAudioManager.Play const'"}},
    });
    // The host is released while audio still lives; its unique_ptr frees the manager only at scope
    // end, so the host never outlives the object its global names.
    host.reset();
}

} // namespace
} // namespace bindingstest
