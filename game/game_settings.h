#pragma once
// The game's view of the application's settings tree.
#include "core/settings.h"

namespace kesta {

// Direct child `Constants` of the settings root (the shared empty group when missing).
const velm::core::CSettingsGroup& GetConstantsSettings();
// Direct child of the settings root with that tag (`Effects`, `Particles`, ...).
const velm::core::CSettingsGroup& GetRootGroup(const std::wstring& name);
// Direct child `settings` of the settings root.
const velm::core::CSettingsGroup& GetGameSettings();
// Direct children `GUI` and `GUITemplates`: the windows and the widget templates.
const velm::core::CSettingsGroup& GetGUISettings();
const velm::core::CSettingsGroup& GetGUITemplatesSettings();

// The tree the accessors read: the application installs its settings at
// start-up; tests install their own. Null means none (empty groups).
void SetSettingsRoot(const velm::core::CSettingsGroup* root);
const velm::core::CSettingsGroup* GetSettingsRoot();

// Loads into settings, in order, the file named by the `file` attribute of each
// child of the list file's element `Load_xml`. False when the list cannot be
// read; a listed file that cannot be read is logged and skipped.
bool LoadListedSettings(velm::core::CSettings& settings, const std::wstring& listFile);

} // namespace kesta
