/*
 * Registers the game's classes on a script host under the table "kesta". Free functions adapt the
 * profile manager's methods so that each text-taking method is exposed twice, once for Lua strings
 * and once for wide-string objects, and texts handed back point into strings the manager keeps.
 */
#include "game/script_registration.h"

#include "game/game_settings.h"
#include "game/options_value.h"
#include "game/profile.h"
#include "game/record_windows.h"
#include "game/repository.h"
#include "lua/lua_host.h"

#include <typeindex>
#include <typeinfo>

namespace kesta {

namespace {

// Texts reach scripts as Lua strings, and come from them as Lua strings (nil
// as empty) or as the engine's wide-string objects: every method taking a
// text has both forms.
std::wstring Text(const wchar_t* text) { return text ? std::wstring(text) : std::wstring(); }
// The wide-string form is passed through by reference, with no copy.
const std::wstring& Text(const std::wstring& text) { return text; }

// The pointer is into the manager's stored GUID and stays valid only while that entry stays
// unchanged.
const wchar_t* GetProfileGUID(const CProfileManager& m, unsigned index) { return m.GetProfileGUID(index).c_str(); }
const wchar_t* GetCurrentProfileGUID(const CProfileManager& m) { return m.GetCurrentProfileGUID().c_str(); }

template <class S>
const wchar_t* GetProfileName(const CProfileManager& m, S guid) { return m.GetProfileName(Text(guid)).c_str(); }
template <class S>
void SetProfileName(CProfileManager& m, S guid, S name) { m.SetProfileName(Text(guid), Text(name)); }
template <class S>
void SetCurrentProfile(CProfileManager& m, S guid) { m.SetCurrentProfile(Text(guid)); }
template <class S>
const wchar_t* AddProfile(CProfileManager& m, S name) {
    // The new GUID is a key of the list in effect: its text stays put.
    const std::wstring guid = m.AddProfile(Text(name));
    // The returned local guid dies on return, so the manager's own copy is looked up and its text
    // returned; an empty text when no entry matches.
    for (unsigned i = 0, n = m.GetProfileAmount(); i < n; ++i)
        if (m.GetProfileGUID(i) == guid) return m.GetProfileGUID(i).c_str();
    return L"";
}
template <class S>
void RemoveProfile(CProfileManager& m, S guid) { m.RemoveProfile(Text(guid)); }

// The same method under both text forms.
template <class F1, class F2>
void AddBoth(mluabind::CustomClass<CProfileManager>& cls, const char* name, F1 f1, F2 f2) {
    // Both overloads go under one method name, the first form registered before the second.
    cls.AddMethod(name, f1).AddMethod(name, f2);
}

// Plain functions wrap the game's services so they can be registered as script functions.
const velm::core::CSettingsGroup& ScriptGUISettings() { return GetGUISettings(); }
const velm::core::CSettingsGroup& ScriptGUITemplatesSettings() { return GetGUITemplatesSettings(); }
CRepository* ScriptGetRepository() { return GetRepository(); }

} // namespace

void RegisterScriptBindings(mluabind::CHost& host) {
    using namespace mluabind;
    // W is the Lua-string form of a text argument, S the wide-string form.
    typedef const wchar_t* W;
    typedef const std::wstring& S;

    NamespaceDeclaration game("kesta");
    // The value is taken once, at registration: null if the host "main" does not exist yet.
    game.AddConstant("g_MainLua", velm::lua::CLua::GetLua(L"main"));

    auto& manager = Class<CProfileManager>("CProfileManager");
    manager.AddConstructor<>().AddMethod("GetProfileAmount", &CProfileManager::GetProfileAmount);
    manager.AddMethod("GetProfileGUID", &GetProfileGUID);
    AddBoth(manager, "GetProfileName", &GetProfileName<W>, &GetProfileName<S>);
    AddBoth(manager, "SetProfileName", &SetProfileName<W>, &SetProfileName<S>);
    AddBoth(manager, "SetCurrentProfile", &SetCurrentProfile<W>, &SetCurrentProfile<S>);
    manager.AddMethod("GetCurrentProfileGUID", &GetCurrentProfileGUID);
    AddBoth(manager, "AddProfile", &AddProfile<W>, &AddProfile<S>);
    AddBoth(manager, "RemoveProfile", &RemoveProfile<W>, &RemoveProfile<S>);
    manager.AddMethod("Copy", &CProfileManager::Copy)
        .AddMethod("Apply", &CProfileManager::Apply)
        .AddMethod("Cancel", &CProfileManager::Cancel);
    game.AddClass(manager);

    // Only ProfileManager of the repository is exposed to scripts.
    game.AddClass(Class<CRepository>("CRepository").AddProperty("ProfileManager", &CRepository::ProfileManager));

    // A window the script owns (counted: a pointer or the window tree keeps it
    // alive). Its base is the engine's window class, registered before this; a
    // host without the engine's GUI classes gets the class without it.
    auto& keyDownWindow = Class<COnKeyDownWindow>("COnKeyDownWindow").AddConstructor<>();
    // The base is added only when the engine's window class is already known to this host.
    if (host.FindClass(std::type_index(typeid(velm::gui::CWindow)))) keyDownWindow.AddBase<velm::gui::CWindow>();
    // The pointer class lets scripts hold the window through a counted pointer.
    game.AddClass(keyDownWindow).AddClass(PtrClass<boost::intrusive_ptr<COnKeyDownWindow>>("COnKeyDownWindowPtrT"));

    game.AddClass(Class<COptionsValue>("COptionsValue")
                      .AddConstructor<>()
                      .AddMethod("GetMusicVolume", &COptionsValue::GetMusicVolume)
                      .AddMethod("SetMusicVolume", &COptionsValue::SetMusicVolume)
                      .AddMethod("GetSoundVolume", &COptionsValue::GetSoundVolume)
                      .AddMethod("SetSoundVolume", &COptionsValue::SetSoundVolume)
                      .AddMethod("GetFullScreen", &COptionsValue::GetFullScreen)
                      .AddMethod("SetFullScreen", &COptionsValue::SetFullScreen)
                      .AddMethod("GetGameCursor", &COptionsValue::GetGameCursor)
                      .AddMethod("SetGameCursor", &COptionsValue::SetGameCursor)
                      .AddMethod("GetBackgroundColor", &COptionsValue::GetBackgroundColor)
                      .AddMethod("SetBackgroundColor", &COptionsValue::SetBackgroundColor)
                      .AddMethod("Apply", &COptionsValue::Apply));

    NamespaceDeclaration misc("misc");
    misc.AddFunction(Function("GetGUISettings", &ScriptGUISettings))
        .AddFunction(Function("GetGUITemplatesSettings", &ScriptGUITemplatesSettings))
        .AddFunction(Function("GetRepository", &ScriptGetRepository));
    // The functions of "misc" are merged into the "kesta" declaration.
    game.Merge(misc);

    // The game's declaration enters the host through an unnamed root declaration merged with it.
    host.InsertNamespace(NamespaceDeclaration().Merge(game));
}

} // namespace kesta
