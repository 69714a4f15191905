/*
 * Keeps one process-wide copy of the ClipServices and resolves each service from it. A null time
 * manager or resource manager falls back to the one the image class holds, and a null audio
 * manager falls back to the audio manager of whichever resource manager was resolved. A set
 * PlaySound function is used before any audio manager. The list-change hook is a single function
 * pointer kept the same way.
 */
#include "misc/anim/clip_services.h"

#include "graphics/resource_manager.h"
#include "core/timer.h"
#include "graphics/image.h"
#include "sound/audio_manager.h"

namespace velm { namespace misc { namespace anim {

namespace {
ClipServices g_services;
}

void SetClipServices(const ClipServices& services) { g_services = services; }
const ClipServices& GetClipServices() { return g_services; }

core::CTimeManager* GetClipTimeManager() {
    return g_services.TimeManager ? g_services.TimeManager : graphics::CImage::GetTimeManager();
}

core::CResourceManager* GetClipResources() {
    return g_services.Resources ? g_services.Resources : graphics::CImage::GetResourceManager();
}

sound::CAudioManager* GetClipAudio() {
    if (g_services.Audio) return g_services.Audio;
    core::CResourceManager* resources = GetClipResources();
    return resources ? resources->GetAudioManager() : nullptr;
}

const core::CSettingsGroup* GetClipSettings() { return g_services.Settings; }

void PlayClipSound(const std::wstring& name) {
    if (g_services.PlaySound) {
        g_services.PlaySound(name);
        return;
    }
    // Each negative argument stands for the sound type's own default, as the header describes for
    // balance, volume, priority, repeats and speed.
    if (sound::CAudioManager* audio = GetClipAudio()) audio->Play(name, -2.0f, -2.0f, -2, -2, -2.0f);
}

namespace {
void (*g_listChangeHook)(const void*) = nullptr;
}

void SetListChangeHook(void (*hook)(const void* owner)) { g_listChangeHook = hook; }

void NotifyListChanged(const void* owner) {
    if (g_listChangeHook) g_listChangeHook(owner);
}

core::CTimer* AttachClipTimer(core::CTimer* parent) {
    core::CTimeManager* manager = GetClipTimeManager();
    // The timer gets an empty name, and a null parent is passed on unchanged.
    return manager ? manager->AttachTimer(L"", parent) : nullptr;
}

}}} // namespace velm::misc::anim
