#pragma once
// The services the widget toolkit reaches outside itself. The application
// frame sets them at start-up; tests set their own (a manual-clock time
// manager, a renderer over a test window, a settings tree). Every one may be
// null: what needs a missing service does without it.
namespace velm { namespace core {
class CTimeManager;
class CSettingsGroup;
}}
namespace velm { namespace sound { class CAudioManager; } }
namespace velm { namespace graphics { class CRenderer; } }

namespace velm { namespace gui {

// Where effect timers are attached (when no parent timer is given).
void SetTimeManager(core::CTimeManager* manager);
core::CTimeManager* GetTimeManager();

// Where widget sounds are played.
void SetAudioManager(sound::CAudioManager* manager);
sound::CAudioManager* GetAudioManager();

// The renderer, for widgets that measure text or make surfaces outside drawing.
void SetRenderer(graphics::CRenderer* renderer);
graphics::CRenderer* GetRenderer();

// The root of the application's settings tree; its child group "settings"
// holds "debug_render". Setting it again makes the next drawing read that
// switch anew (it is otherwise read once per run).
void SetAppSettings(const core::CSettingsGroup* root);
const core::CSettingsGroup* GetAppSettings();
// Whether widgets draw their debug outlines: read at the first call.
bool IsDebugRender();

}} // namespace velm::gui
