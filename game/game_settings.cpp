/*
 * Reads the game's top-level settings groups from one installed root, held in an atomic so a
 * reader always gets a whole pointer. Every accessor goes through Child, which gives the shared
 * empty group while no root is installed, so lookups then read as missing values.
 */
#include "game/game_settings.h"

#include <atomic>

namespace kesta {

namespace {
std::atomic<const velm::core::CSettingsGroup*> g_root{nullptr};

const velm::core::CSettingsGroup& Child(const wchar_t* name) {
    const velm::core::CSettingsGroup* root = g_root.load();
    // With no root installed, callers get the shared empty group instead of a null reference.
    if (!root) return velm::core::CSettingsGroup::GetEmpty();
    return root->GetChild(name, false);
}
} // namespace

void SetSettingsRoot(const velm::core::CSettingsGroup* root) { g_root = root; }
const velm::core::CSettingsGroup* GetSettingsRoot() { return g_root.load(); }

const velm::core::CSettingsGroup& GetRootGroup(const std::wstring& name) { return Child(name.c_str()); }
const velm::core::CSettingsGroup& GetConstantsSettings() { return Child(L"Constants"); }
const velm::core::CSettingsGroup& GetGameSettings() { return Child(L"settings"); }
const velm::core::CSettingsGroup& GetGUISettings() { return Child(L"GUI"); }
const velm::core::CSettingsGroup& GetGUITemplatesSettings() { return Child(L"GUITemplates"); }

bool LoadListedSettings(velm::core::CSettings& settings, const std::wstring& listFile) {
    velm::core::CSettings list;
    if (!list.LoadXml(listFile)) return false;
    // Entries without a file attribute are skipped, and the result of each listed LoadXml is not
    // checked, so one unreadable file does not stop the later ones.
    for (const auto& entry : list.GetChild(L"Load_xml").GetChildren()) {
        const std::wstring& file = entry->GetValue(L"file");
        if (!file.empty()) settings.LoadXml(file);
    }
    return true;
}

} // namespace kesta
