/*
 * Holds the player's options: two volumes, full screen, game cursor and background colour.
 * Defaults come from the constants' "default_options", are overridden from a player file, and are
 * written back with Save. Apply hands them to the one COptionsTarget set by SetOptionsTarget and
 * does nothing while none is set. Load remembers the path even when the file cannot be read, so a
 * later Save still writes it; Save does nothing before a path is known.
 */
#include "game/options_value.h"

#include "core/settings.h"
#include "game/game_settings.h"
#include "game/player_files.h"
#include "misc/value_scan.h"
#include "misc/xml_writer.h"

namespace kesta {

using velm::core::CSettingsGroup;

namespace {
COptionsTarget* g_target = nullptr;

// Each reader changes the field only when the attribute is there.
void ReadVolume(const CSettingsGroup& g, const wchar_t* name, float& value) {
    if (!g.IsValue(name)) return;
    // An empty attribute means volume 0 instead of keeping the current value.
    if (g.GetValue(name).empty())
        value = 0.0f;
    else
        g.ReadFloat(name, value);
}
void ReadFlag(const CSettingsGroup& g, const wchar_t* name, bool& value) {
    // Any text other than "true" reads as false.
    if (g.IsValue(name)) value = g.GetValue(name) == L"true";
}
// The colour tints the table's picture: a transparent one (an options file
// written before there was a default) would leave the table black.
void ReadColour(const CSettingsGroup& g, const wchar_t* name, velm::graphics::Color& value) {
    if (!g.IsValue(name)) return;
    const velm::graphics::Color read = velm::core::ParseColor(g.GetValue(name));
    if (read.Alpha != 0) value = read;
}
} // namespace

void SetOptionsTarget(COptionsTarget* target) { g_target = target; }
COptionsTarget* GetOptionsTarget() { return g_target; }

COptionsValue::COptionsValue() {
    const CSettingsGroup& d = GetConstantsSettings().GetChild(L"default_options");
    ReadVolume(d, L"music_volume", m_musicVolume);
    ReadVolume(d, L"sound_volume", m_soundVolume);
    ReadFlag(d, L"full_screen", m_fullScreen);
    ReadFlag(d, L"game_cursor", m_gameCursor);
    ReadColour(d, L"background_color", m_backgroundColor);
}

void COptionsValue::Load(const std::wstring& path) {
    m_path = path;
    velm::core::CSettings tree;
    const CSettingsGroup* options = LoadPlayerFile(tree, path, L"options");
    if (!options) return;
    // The player file's volume keys are "music" and "sound", unlike the defaults' "music_volume"
    // and "sound_volume".
    ReadVolume(*options, L"music", m_musicVolume);
    ReadVolume(*options, L"sound", m_soundVolume);
    ReadFlag(*options, L"full_screen", m_fullScreen);
    ReadFlag(*options, L"game_cursor", m_gameCursor);
    ReadColour(*options, L"background_color", m_backgroundColor);
}

void COptionsValue::Save() {
    if (m_path.empty()) return;
    velm::misc::CXmlWriter writer(true);
    velm::misc::CXmlElement e(writer, "options");
    e.Attr("music", velm::misc::ValueToString(m_musicVolume));
    e.Attr("sound", velm::misc::ValueToString(m_soundVolume));
    e.Attr("full_screen", velm::misc::ValueToString(m_fullScreen));
    e.Attr("game_cursor", velm::misc::ValueToString(m_gameCursor));
    e.Attr("background_color", velm::misc::ValueToString(m_backgroundColor));
    e.Flush();
    SavePlayerFile(writer, m_path);
}

void COptionsValue::Apply() {
    COptionsTarget* target = g_target;
    if (!target) return;
    // The mode changes only when the choice differs from the current one. A forced full screen
    // overrides a windowed choice and is written back into m_fullScreen; windowed mode is 1024 by
    // 768.
    if (m_fullScreen != target->IsFullscreen()) {
        const bool forced = target->IsFullScreenForced();
        if (forced && !m_fullScreen) m_fullScreen = true;
        if (m_fullScreen || forced)
            target->ChangeScreenMode(true, 0, 0);
        else
            target->ChangeScreenMode(false, 1024, 768);
    }
    // Volumes are scaled by 100 for the target: 0.75 becomes 75.
    target->SetGroupVolume(L"music", m_musicVolume * 100.0f);
    target->SetGroupVolume(L"sound", m_soundVolume * 100.0f);
    target->EnableCustomCursors(m_gameCursor);
}

} // namespace kesta
