// velm.core: the application, the settings tree, logging, timers and the
// resource manager.
#include "bindings/bindings.h"

#include "core/frame/application.h"
#include "core/log_client.h"
#include "core/settings.h"
#include "core/timer.h"
#include "graphics/animated_texture.h"
#include "graphics/font.h"
#include "graphics/renderer.h"
#include "graphics/resource_manager.h"
#include "graphics/surface.h"
#include "lua/lua_host.h"
#include "platform/mluabind/mluabind.h"
#include "sound/audio_manager.h"

#include <stdexcept>
#include <string>
#include <unordered_map>

namespace velm { namespace core {

namespace {

using mluabind::NamespaceDeclaration;

// ---- settings ------------------------------------------------------------------------

// Groups live in shared pointers (a tree holds its children so). Every script
// object of a group holds a share of it: a group the script made is put in a
// pointer at once, a group of a tree is shared through its parent's pointer.
// A group the script holds therefore survives its tree, a failed AddChild
// and the collection of the pointer objects that held it.
struct SharedGroup {
    SettingsGroupPtrT Group;
    int Records;
};
std::unordered_map<const CSettingsGroup*, SharedGroup>& SharedGroups() {
    static auto* groups = new std::unordered_map<const CSettingsGroup*, SharedGroup>();
    return *groups;
}
// The pointer that holds a group already, or an empty one.
SettingsGroupPtrT FindGroupPointer(const CSettingsGroup* g) {
    auto& shared = SharedGroups();
    auto it = shared.find(g);
    if (it != shared.end()) return it->second.Group;
    if (const CSettingsGroup* parent = g->GetParent())
        for (const SettingsGroupPtrT& child : parent->GetChildren())
            if (child.get() == g) return child;
    return SettingsGroupPtrT();
}
template <class G>
bool ShareGroup(G* object, bool owned) {
    const CSettingsGroup* g = object;
    auto& shared = SharedGroups();
    auto it = shared.find(g);
    if (it != shared.end()) {
        ++it->second.Records;
        return true;
    }
    // A new group of the script's own goes into a pointer of its own type.
    SettingsGroupPtrT p = owned ? SettingsGroupPtrT(boost::shared_ptr<G>(object)) : FindGroupPointer(g);
    if (!p) return false;
    shared.emplace(g, SharedGroup{p, 1});
    return true;
}
template <class G>
void UnshareGroup(G* object) {
    auto& shared = SharedGroups();
    auto it = shared.find(static_cast<const CSettingsGroup*>(object));
    if (it == shared.end() || --it->second.Records > 0) return;
    // Out of the table first: the group's end may drop other shares.
    SettingsGroupPtrT last = std::move(it->second.Group);
    shared.erase(it);
}
// The pointer object shares the group's pointer (a second pointer of its own
// would free the group twice).
SettingsGroupPtrT* NewGroupPointer(CSettingsGroup* g) {
    if (!g) return new SettingsGroupPtrT();
    SettingsGroupPtrT p = FindGroupPointer(g);
    if (!p) throw std::invalid_argument("SettingsGroupPtrT: the group is not one a pointer can hold.\n");
    return new SettingsGroupPtrT(p);
}
CSettingsGroup* GroupPointerGet(const SettingsGroupPtrT& p) { return p.get(); }

// A group may not become a child of itself or of a group below it: the tree
// would hold itself and never end.
void AddChild(CSettingsGroup& group, SettingsGroupPtrT child, const std::wstring& name) {
    if (!child) throw std::invalid_argument("CSettingsGroup::AddChild: the pointer holds no group.\n");
    if (group.IsInTreeOf(*child))
        throw std::invalid_argument("CSettingsGroup::AddChild: a group can't hold itself or a group that holds it.\n");
    group.AddChild(child, name);
}
void RemoveChild(CSettingsGroup& group, const CSettingsGroup& child) { group.RemoveChild(&child); }

// ---- timers ----------------------------------------------------------------------------

const std::wstring& TimerId(const CTimer& t) { return t.GetId(); }
// Every script object of a timer holds it: a timer removed under the script
// (with its parent, say) stays readable and answers as gone.
bool HoldTimer(CTimer* t, bool) {
    t->Hold();
    return true;
}
void ReleaseTimer(CTimer* t) { CTimer::Release(t); }
bool TimerLive(const CTimer* t) { return !t->IsRemoved(); }
// Scripts end only the timers they made: the engine keeps plain pointers to
// its own ("main", the audio manager's, those of effects and widgets).
void CheckScriptMade(const CTimer* t, const char* what) {
    if (t && !t->IsScriptMade())
        throw std::invalid_argument(std::string(what) + ": a timer the engine made can't be ended by a script.\n");
}
CTimer* MadeForScript(CTimer* t) {
    if (t) t->SetScriptMade(true);
    return t;
}
CTimer* AttachChild(CTimer& t, const std::wstring& id) { return MadeForScript(t.AttachTimer(id)); }
CTimer* AttachUnder(CTimeManager& m, const std::wstring& id, CTimer* parent) {
    return MadeForScript(m.AttachTimer(id, parent));
}
// Through the managers: a timer that is already gone is left alone.
void DestroyTimer(CTimer& t) {
    CheckScriptMade(&t, "CTimer::Destroy");
    CTimeManager::DestroyLiveTimer(&t);
}
// The record of a timer the script ended stops referring to it.
bool TimerGone(const void* t) { return !CTimeManager::IsLiveTimer(static_cast<const CTimer*>(t)); }
CTimer* GetTimer(CTimeManager& m, const std::wstring& id) { return m.GetTimer(id); }
void RemoveTimer(CTimeManager& m, const CTimer* t) {
    CheckScriptMade(t, "CTimeManager::RemoveTimer");
    if (t && t != m.GetRoot()) m.RemoveTimer(const_cast<CTimer*>(t));
}

// A wrapper destroys its timer, so it takes only one the script made.
CTimerWrapper* NewWrapper(CTimer* timer) {
    CheckScriptMade(timer, "CTimerWrapper");
    return new CTimerWrapper(timer);
}
// A copy holds a clone of the source's timer (unnamed, under the same parent).
CTimerWrapper* CopyWrapper(const CTimerWrapper& source) {
    CTimer* timer = source.GetLive();
    return new CTimerWrapper(timer ? MadeForScript(timer->Clone(nullptr)) : nullptr);
}
CTimer* WrapperTimer(CTimerWrapper& w) { return w.GetLive(); }
const CTimer* WrapperTimerConst(const CTimerWrapper& w) { return w.GetLive(); }

// ---- application -----------------------------------------------------------------------

typedef CApplication App;
const CSubSystemLogClient& AppLogConst(const App& a) { return a.GetLog(); }
CSubSystemLogClient& AppLog(App& a) { return a.GetLog(); }
const CSettings& AppSettingsConst(const App& a) { return a.GetSettings(); }
CSettings& AppSettings(App& a) { return a.GetSettings(); }
const CTimeManager& AppTimeManagerConst(const App& a) { return const_cast<App&>(a).GetTimeManager(); }
CTimeManager& AppTimeManager(App& a) { return a.GetTimeManager(); }
const graphics::CRenderer* AppRendererConst(const App& a) { return a.GetRenderer(); }
graphics::CRenderer* AppRenderer(App& a) { return a.GetRenderer(); }
const CResourceManager* AppResourcesConst(const App& a) { return a.GetResourceManager(); }
CResourceManager* AppResources(App& a) { return a.GetResourceManager(); }
const sound::CAudioManager* AppAudioConst(const App& a) { return a.GetAudioManager(); }
sound::CAudioManager* AppAudio(App& a) { return a.GetAudioManager(); }

// ---- resource manager ------------------------------------------------------------------

typedef CResourceManager Res;
graphics::CSurface* GetSurface(Res& r, const std::wstring& path) { return r.GetSurface(path); }
graphics::CSurface* CopySurface(Res& r, const graphics::CSurface& s) { return r.CreateSurfaceCopy(s); }
graphics::CSurface* CopySurfaceSized(Res& r, const graphics::CSurface& s, int width, int height) {
    if (width < 0 || height < 0) return nullptr;
    return r.CreateSurfaceCopy(s, static_cast<unsigned>(width), static_cast<unsigned>(height));
}

} // namespace

void RegisterScriptClasses(velm::lua::CLua& host) {
    using mluabind::Class;
    NamespaceDeclaration core("core");

    core.AddClass(Class<CLogClient>("CLogClient")
                      .AddConstant("Trace", CLogClient::Trace)
                      .AddConstant("Info", CLogClient::Info)
                      .AddConstant("Warning", CLogClient::Warning)
                      .AddConstant("Error", CLogClient::Error)
                      .AddConstant("Critical", CLogClient::Critical)
                      .AddConstant("Fatal", CLogClient::Fatal));

    typedef CSubSystemLogClient Log;
    core.AddClass(Class<Log>("CSubSystemLogClient")
                      .AddMethod("LogString", static_cast<bool (Log::*)(int, const std::wstring&)>(&Log::LogString))
                      .AddMethod("LogString", static_cast<bool (Log::*)(int, const std::string&)>(&Log::LogString))
                      .AddMethod("LogString", static_cast<bool (Log::*)(int, const char*)>(&Log::LogString))
                      .AddMethod("LogString", static_cast<bool (Log::*)(int, const wchar_t*)>(&Log::LogString)));

    core.AddClass(Class<App>("CApplication")
                      .AddMethod("Load", &App::Load)
                      .AddMethod("SetMainWindow", &App::SetMainWindow)
                      .AddMethod("GetMainWindow", &App::GetMainWindow)
                      .AddMethod("GetTopWindow", &App::GetTopWindow)
                      .AddMethod("ChangeScreenMode", &App::ChangeScreenMode)
                      .AddMethod("GetAppDataFolder", &App::GetAppDataFolder)
                      .AddMethod("Shutdown", &App::Shutdown)
                      .AddMethod("GetLog", &AppLogConst)
                      .AddMethod("GetLog", &AppLog)
                      .AddMethod("GetSettings", &AppSettingsConst)
                      .AddMethod("GetSettings", &AppSettings)
                      .AddMethod("GetTimeManager", &AppTimeManagerConst)
                      .AddMethod("GetTimeManager", &AppTimeManager)
                      .AddMethod("GetRenderer", &AppRendererConst)
                      .AddMethod("GetRenderer", &AppRenderer)
                      .AddMethod("GetResourceManager", &AppResourcesConst)
                      .AddMethod("GetResourceManager", &AppResources)
                      .AddMethod("GetAudioManager", &AppAudioConst)
                      .AddMethod("GetAudioManager", &AppAudio));

    typedef graphics::CAnimatedTexture Tex;
    typedef graphics::CFont Font;
    typedef graphics::CSurface Surf;
    core.AddClass(
        Class<Res>("CResourceManager")
            .AddMethod("LoadResources", &Res::LoadResources)
            .AddMethod("GetTexture", &Res::GetTexture)
            .AddMethod("RemoveTexture", static_cast<void (Res::*)(const std::wstring&)>(&Res::RemoveTexture))
            .AddMethod("RemoveTexture", static_cast<void (Res::*)(const Tex*)>(&Res::RemoveTexture))
            .AddMethod("GetFont", &Res::GetFont)
            .AddMethod("RemoveFont", static_cast<void (Res::*)(const std::wstring&)>(&Res::RemoveFont))
            .AddMethod("RemoveFont", static_cast<void (Res::*)(const Font*)>(&Res::RemoveFont))
            .AddMethod("LoadSurface", &Res::LoadSurface)
            .AddMethod("GetSurface", &GetSurface)
            .AddMethod("GetSurfacePath", &Res::GetSurfacePath)
            .AddMethod("RemoveSurface", static_cast<void (Res::*)(const std::wstring&)>(&Res::RemoveSurface))
            .AddMethod("RemoveSurface", static_cast<void (Res::*)(const Surf*)>(&Res::RemoveSurface))
            .AddMethod("CreateSurfaceCopy", &CopySurface)
            .AddMethod("CreateSurfaceCopy", &CopySurfaceSized)
            .AddMethod("CreateTextureCopy", &Res::CreateTextureCopy)
            .AddMethod("InvalidateSurfaces", &Res::InvalidateSurfaces)
            .AddMethod("RestoreLostSurfaces", &Res::RestoreLostSurfaces)
            .AddMethod("CollectUnusedResources", &Res::CollectUnusedResources));

    typedef CSettingsGroup Group;
    typedef const Group& (Group::*GroupGet)(const std::wstring&, bool) const;
    typedef const Group* (Group::*GroupGetRef)(const std::wstring&, bool) const;
    core.AddClass(Class<Group>("CSettingsGroup")
                      .SetShare(&ShareGroup<Group>, &UnshareGroup<Group>)
                      .AddConstructor<const std::wstring&>()
                      .AddMethod("GetId", &Group::GetId)
                      .AddMethod("AddChild", &AddChild)
                      .AddMethod("RemoveChild", &RemoveChild)
                      .AddMethod("EnumChildren", &Group::EnumChildren)
                      .AddMethod("GetFirstChild", &Group::GetFirstChild)
                      .AddMethod("GetFirstChildRef", &Group::GetFirstChildRef)
                      .AddMethod("GetChild", static_cast<GroupGet>(&Group::GetChild))
                      .AddMethod("GetChildRef", static_cast<GroupGetRef>(&Group::GetChildRef))
                      .AddMethod("GetChildByAttribute", &Group::GetChildByAttribute)
                      .AddMethod("GetChildByAttributeRef", &Group::GetChildByAttributeRef)
                      .AddMethod("GetNamedChild", static_cast<GroupGet>(&Group::GetNamedChild))
                      .AddMethod("GetNamedChildRef", static_cast<GroupGetRef>(&Group::GetNamedChildRef))
                      .AddMethod("GetNextSibling", &Group::GetNextSibling)
                      .AddMethod("GetNextSiblingRef", &Group::GetNextSiblingRef)
                      .AddMethod("IsValue", &Group::IsValue)
                      .AddMethod("GetValue", &Group::GetValue)
                      .AddMethod("EnumAttributes", &Group::EnumAttributes)
                      .AddMethod("GetAttribute", &Group::GetAttribute)
                      .AddMethod("CopyTo", &Group::CopyTo));
    // No swap and no up-cast: `get` reaches the group.
    core.AddClass(Class<SettingsGroupPtrT>("SettingsGroupPtrT")
                      .AddCreator(&NewGroupPointer, mluabind::Adopt(1))
                      .AddMethod("get", &GroupPointerGet));
    core.AddClass(Class<CSettings>("CSettings")
                      .SetShare(&ShareGroup<CSettings>, &UnshareGroup<CSettings>)
                      .AddUpCast<Group>([](CSettings* s) -> Group* { return s; })
                      .AddConstructor<>()
                      .AddMethod("LoadXml", &CSettings::LoadXml));

    core.AddClass(Class<CTimer>("CTimer")
                      .SetShare(&HoldTimer, &ReleaseTimer)
                      .SetLiveness(&TimerLive)
                      .AddMethod("GetId", &TimerId)
                      .AddMethod("AttachTimer", &AttachChild)
                      .AddMethod("GetChildTimer", &CTimer::GetChildTimer)
                      .AddMethod("SetK", &CTimer::SetK)
                      .AddMethod("GetK", &CTimer::GetK)
                      .AddMethod("GetTime", &CTimer::GetTime)
                      .AddMethod("SetTime", &CTimer::SetTime)
                      .AddMethod("GetFrameDelta", &CTimer::GetFrameDelta)
                      .AddMethod("Pause", &CTimer::Pause)
                      .AddMethod("IsPaused", &CTimer::IsPaused)
                      .AddMethod("Destroy", &DestroyTimer, mluabind::Detach(0, &TimerGone)));
    // A wrapper destroys its timer: a timer never becomes one implicitly.
    core.AddClass(Class<CTimerWrapper>("CTimerWrapper")
                      .AddCreator(&NewWrapper, nullptr, false)
                      .AddCreator(&CopyWrapper)
                      .AddMethod("Get", &WrapperTimer)
                      .AddMethod("Get", &WrapperTimerConst));
    core.AddClass(Class<CTimeManager>("CTimeManager")
                      .AddMethod("Pause", &CTimeManager::Pause)
                      .AddMethod("GetTime", &CTimeManager::GetTime)
                      .AddMethod("AttachTimer", &AttachUnder)
                      .AddMethod("GetTimer", &GetTimer)
                      .AddMethod("RemoveTimer", &RemoveTimer, mluabind::Detach(1, &TimerGone)));

    core.AddFunction(mluabind::Function("GetLog", &velm::lua::GetLog));
    core.AddConstant("g_Application", g_Application);
    host.InsertNamespace(NamespaceDeclaration("velm").Merge(core));
}

}} // namespace velm::core
