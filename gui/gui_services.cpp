/*
 * Holds the process-wide service pointers that the application frame or a test sets, and hands
 * them back unchanged. Each getter returns null until its setter runs, and the debug-render switch
 * is read once from the settings tree and then cached.
 */
#include "gui/gui_services.h"

#include "core/settings.h"

namespace velm { namespace gui {

namespace {
core::CTimeManager* g_timeManager = nullptr;
sound::CAudioManager* g_audioManager = nullptr;
graphics::CRenderer* g_renderer = nullptr;
const core::CSettingsGroup* g_appSettings = nullptr;
// -1 until read.
int g_debugRender = -1;
} // namespace

void SetTimeManager(core::CTimeManager* manager) { g_timeManager = manager; }
core::CTimeManager* GetTimeManager() { return g_timeManager; }

void SetAudioManager(sound::CAudioManager* manager) { g_audioManager = manager; }
sound::CAudioManager* GetAudioManager() { return g_audioManager; }

void SetRenderer(graphics::CRenderer* renderer) { g_renderer = renderer; }
graphics::CRenderer* GetRenderer() { return g_renderer; }

void SetAppSettings(const core::CSettingsGroup* root) {
    g_appSettings = root;
    // Resetting the cache to -1 makes the next IsDebugRender call read the new tree instead of
    // keeping the old answer.
    g_debugRender = -1;
}
const core::CSettingsGroup* GetAppSettings() { return g_appSettings; }

bool IsDebugRender() {
    // Only the exact value "true" gives 1. Any other value, or no settings tree, gives 0. Either
    // result is cached until SetAppSettings runs again.
    if (g_debugRender < 0) {
        g_debugRender = 0;
        if (g_appSettings)
            g_debugRender = g_appSettings->GetChild(L"settings").GetValue(L"debug_render") == L"true" ? 1 : 0;
    }
    return g_debugRender == 1;
}

}} // namespace velm::gui
