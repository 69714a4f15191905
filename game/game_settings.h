#pragma once
// The game's view of the application's settings tree.
#include "core/settings.h"

namespace kesta {

// Direct child `Constants` of the settings root (the shared empty group when missing).
const velm::core::CSettingsGroup& GetConstantsSettings();
// Direct child `settings` of the settings root.
const velm::core::CSettingsGroup& GetGameSettings();
// Direct children `GUI` and `GUITemplates`: the windows and the widget templates.
const velm::core::CSettingsGroup& GetGUISettings();
const velm::core::CSettingsGroup& GetGUITemplatesSettings();

// The tree the accessors read: the application installs its settings at
// start-up; tests install their own. Null means none (empty groups).
void SetSettingsRoot(const velm::core::CSettingsGroup* root);

} // namespace kesta
