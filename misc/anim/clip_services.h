#pragma once
// What clips reach of the application: the time manager their timers hang on,
// the resource manager that gives images and fonts, the audio manager that plays
// key sounds and the settings root that holds the particle templates. The
// application sets them once; tests and tools set their own. A manager left
// unset falls back to the one images use (and the resource manager's audio).
#include <functional>
#include <string>

namespace velm { namespace core {
class CTimeManager;
class CTimer;
class CResourceManager;
class CSettingsGroup;
}}
namespace velm { namespace sound { class CAudioManager; } }

namespace velm { namespace misc { namespace anim {

struct ClipServices {
    core::CTimeManager* TimeManager = nullptr;
    core::CResourceManager* Resources = nullptr;
    sound::CAudioManager* Audio = nullptr;
    const core::CSettingsGroup* Settings = nullptr;  // holds the group "Particles"
    // Plays a key sound by name in place of the audio manager (tools, tests).
    std::function<void(const std::wstring&)> PlaySound;
};

void SetClipServices(const ClipServices& services);
const ClipServices& GetClipServices();

core::CTimeManager* GetClipTimeManager();
core::CResourceManager* GetClipResources();
sound::CAudioManager* GetClipAudio();
const core::CSettingsGroup* GetClipSettings();
// Plays a sound type with its own defaults (balance, volume, priority, repeats, speed).
void PlayClipSound(const std::wstring& name);

// A new unnamed timer under parent (the root for null), or null without a time manager.
core::CTimer* AttachClipTimer(core::CTimer* parent);

// Told whenever a list of records that scripts may hold references into
// drops records (key states of an animated object, points and segments of a
// path; adding keeps the others where they are), with the owner of the list:
// the script bindings then refuse the references and iterators taken before.
// No hook: nothing is told.
void SetListChangeHook(void (*hook)(const void* owner));
void NotifyListChanged(const void* owner);

}}} // namespace velm::misc::anim
