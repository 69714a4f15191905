// The data folder against itself and against the code: every XML file reads as written,
// every file a description names exists, every id that is referenced is defined once,
// and the resources load the way the game loads them.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlwapi.h>

#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "core/settings.h"
#include "core/timer.h"
#include "game/curve_builder.h"
#include "game/cut_parameter.h"
#include "game/fixed_table_widget.h"
#include "game/game_services.h"
#include "game/game_settings.h"
#include "game/game_widgets.h"
#include "game/icon_panel_widget.h"
#include "game/load_level_window.h"
#include "game/main_menu_window.h"
#include "game/piece_cutting.h"
#include "game/profile.h"
#include "game/puzzle.h"
#include "game/puzzle_piece.h"
#include "game/record_windows.h"
#include "game/repository.h"
#include "graphics/animated_texture.h"
#include "graphics/image.h"
#include "graphics/image_readers.h"
#include "graphics/particle_system.h"
#include "graphics/resource_manager.h"
#include "graphics/texture.h"
#include "gui/button_widget.h"
#include "gui/label_widget.h"
#include "gui/list_widget.h"
#include "gui/table_widget.h"
#include "gui/tool_tip_helper_widget.h"
#include "gui/toolbar_widget.h"
#include "gui/widget_factory.h"
#include "gui/window.h"
#include "gui/window_manager.h"
#include "gui/window_services.h"
#include "lua/lua_host.h"
#include "memory_surfaces.h"
#include "misc/string_table.h"
#include "misc/utils.h"
#include "sound/audio_manager.h"
#include "support/test_support.h"

using velm::core::CSettings;
using velm::core::CSettingsGroup;

namespace {

// Ids the code looks up by name: the first top-level group of that name must hold an
// element of that tag whose `id` is the id (at any depth). Add a row with the code that
// names a new id.
struct ReferencedId {
    const wchar_t* group;
    const wchar_t* element;
    const wchar_t* id;
};
const ReferencedId kReferencedIds[] = {
    // The game loads this group before the loading screen opens.
    {L"Resources", L"group", L"load"},
    // The cursor's custom images (gui/cursor.cpp).
    {L"Resources", L"image", L"gui_cursors_pointer"},
    {L"Resources", L"image", L"gui_cursors_hand"},
    {L"Resources", L"image", L"gui_cursors_text"},
    // The play's sounds: pick-up, turns, joins, the frame, the end, tools off, the slide back
    // (game/game_window_play.cpp, game/game_window_groups.cpp).
    {L"Sounds", L"sound", L"element_pickup"},
    {L"Sounds", L"sound", L"element_rotation"},
    {L"Sounds", L"sound", L"element_rotation_wrong"},
    {L"Sounds", L"sound", L"element_connection_low"},
    {L"Sounds", L"sound", L"element_connection_med"},
    {L"Sounds", L"sound", L"element_connection_high"},
    {L"Sounds", L"sound", L"border"},
    {L"Sounds", L"sound", L"level_win"},
    {L"Sounds", L"sound", L"tools_off"},
    {L"Sounds", L"sound", L"groups_arrive"},
    // The play screen (game/game_window*.cpp, game/play_effects.cpp, game/piece_widget.cpp).
    {L"GUI", L"window", L"game_window"},
    {L"Resources", L"image", L"gui_select_area"},
    {L"Sounds", L"sound", L"element_arrive"},
    {L"Sounds", L"sound", L"use_pocket"},
    {L"Sounds", L"sound", L"close_pocket"},
    {L"Effects", L"effect", L"hint_small"},
    {L"Effects", L"effect", L"hint_big"},
    {L"Effects", L"effect", L"level_win_stars"},
    {L"Effects", L"effect", L"level_win_glow"},
    // Screens between puzzles: the windows the flow, the menu and the dialogs load, the
    // record frame, the delete button's look and the selection sound.
    {L"GUI", L"window", L"main_menu_window"},
    {L"GUI", L"window", L"cut_window"},
    {L"GUI", L"window", L"main_menu_progress"},
    {L"GUI", L"window", L"game_statistics"},
    {L"GUI", L"window", L"finished_puzzles"},
    {L"GUI", L"window", L"main_menu_quit"},
    {L"GUI", L"window", L"delete_puzzle"},
    {L"GUI", L"window", L"clear_table_finished_puzzles"},
    {L"GUI", L"window", L"game_end_puzzle"},
    {L"GUITemplates", L"button_template", L"delete_save"},
    {L"Resources", L"image", L"gui_frame_for_puzzle"},
    {L"Sounds", L"sound", L"puzzle_selection"},
    // The game application: its buttons, cursor particles, overlay font and loading window.
    {L"Resources", L"image", L"gui_app_close"},
    {L"Resources", L"image", L"gui_app_windowed"},
    {L"Resources", L"image", L"gui_app_minimize"},
    {L"Effects", L"effect", L"cursor_trail"},
    {L"Effects", L"effect", L"cursor_click"},
    {L"Fonts", L"font", L"regular_font"},
    {L"GUI", L"window", L"loading"},
    {L"GUI", L"window", L"game_options_extended"},
    // The scripts' dialogs (data/scripts/*.lua) and the help windows the game shows once per
    // player (game/game_window*.cpp), with the looks of the name field and the players list.
    {L"GUI", L"window", L"options"},
    {L"GUI", L"window", L"new_profile"},
    {L"GUI", L"window", L"profiles"},
    {L"GUI", L"window", L"confirm"},
    {L"GUI", L"window", L"help_rotation_moving"},
    {L"GUI", L"window", L"help_rotation"},
    {L"GUI", L"window", L"help_moving"},
    {L"GUI", L"window", L"help_pocket"},
    {L"GUI", L"window", L"help_without_rotation"},
    {L"GUITemplates", L"edit_template", L"standard"},
    {L"GUITemplates", L"list_template", L"standard"},
};

// The groups the game takes from its settings tree, each the first top-level group of
// its name: a second one would never be read.
const wchar_t* const kSettingsGroups[] = {L"Constants", L"Resources", L"Sounds", L"Fonts", L"Particles", L"Effects"};

std::wstring DataPath(const std::wstring& relative) { return testsupport::SourcePath(L"data/" + relative); }

bool FileExists(const std::wstring& relative) {
    const DWORD a = GetFileAttributesW(DataPath(relative).c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// Files below a folder of data/ whose names match the mask, as paths relative to data/.
void ListDataFiles(const std::wstring& folder, const std::wstring& mask, bool recursive,
                   std::vector<std::wstring>& out) {
    const std::wstring prefix = folder.empty() ? folder : folder + L"/";
    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileW(DataPath(prefix + L"*").c_str(), &fd);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = fd.cFileName;
        if (name == L"." || name == L"..") continue;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (recursive) ListDataFiles(prefix + name, mask, true, out);
        } else if (PathMatchSpecW(name.c_str(), mask.c_str())) {
            out.push_back(prefix + name);
        }
    } while (FindNextFileW(find, &fd));
    FindClose(find);
}

std::vector<std::wstring> CatalogueFiles() {
    std::vector<std::wstring> files;
    ListDataFiles(L"properties/puzzles", L"*.xml", false, files);
    return files;
}

// Calls f on every element of that tag below the group, depth first.
void ForEachElement(const CSettingsGroup& group, const std::wstring& tag,
                    const std::function<void(const CSettingsGroup&)>& f) {
    for (const auto& child : group.GetChildren()) {
        if (child->GetId() == tag) f(*child);
        ForEachElement(*child, tag, f);
    }
}

std::wstring Widen(const std::string& text, UINT codePage) {
    if (text.empty()) return std::wstring();
    std::wstring out(MultiByteToWideChar(codePage, 0, text.data(), int(text.size()), nullptr, 0), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), int(text.size()), &out[0], int(out.size()));
    return out;
}

// The child elements of a node as the settings reader sees them: a named_object gives
// its elements to the element around it.
void SettingsElements(const TiXmlNode& parent, std::vector<const TiXmlElement*>& out) {
    for (const TiXmlElement* e = parent.FirstChildElement(); e; e = e->NextSiblingElement()) {
        if (_stricmp(e->Value(), "named_object") == 0)
            SettingsElements(*e, out);
        else
            out.push_back(e);
    }
}

// Compares the settings reader's groups with a strict XML reading of the same document:
// the same elements in the same order, with the same attributes and values.
void ExpectSameTree(const CSettingsGroup& group, const TiXmlNode& node, UINT codePage, const std::wstring& where) {
    std::vector<const TiXmlElement*> elements;
    SettingsElements(node, elements);
    ASSERT_EQ(group.GetChildren().size(), elements.size()) << where;
    auto child = group.GetChildren().begin();
    for (const TiXmlElement* e : elements) {
        const CSettingsGroup& g = **child++;
        const std::wstring path = where + L"/" + Widen(e->ValueStr(), CP_ACP);
        ASSERT_EQ(g.GetId(), Widen(e->ValueStr(), CP_ACP)) << where;
        unsigned count = 0;
        for (const TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next(), ++count) {
            const std::wstring name = Widen(a->Name(), CP_ACP);
            EXPECT_TRUE(g.IsValue(name)) << path << " @" << name;
            EXPECT_EQ(g.GetValue(name), Widen(a->ValueStr(), codePage)) << path << " @" << name;
        }
        EXPECT_EQ(g.EnumAttributes(), count) << path;
        ExpectSameTree(g, *e, codePage, path);
    }
}

// The game's settings tree: the files that properties/xml.xml lists, in order.
struct GameSettings {
    CSettings tree;
    std::vector<std::wstring> files;

    GameSettings() {
        CSettings list;
        EXPECT_TRUE(list.LoadXml(DataPath(L"properties/xml.xml")));
        for (const auto& entry : list.GetChild(L"Load_xml").GetChildren()) {
            files.push_back(entry->GetValue(L"file"));
            EXPECT_TRUE(tree.LoadXml(DataPath(files.back()))) << files.back();
        }
    }
    // The first top-level group of that name, as the game's getters take it.
    const CSettingsGroup& Group(const std::wstring& name) const { return tree.GetChild(name); }
};

// While alive, data/ is the current folder, as it is the game's.
class InDataFolder {
public:
    InDataFolder() {
        wchar_t previous[MAX_PATH];
        GetCurrentDirectoryW(MAX_PATH, previous);
        m_previous = previous;
        EXPECT_TRUE(SetCurrentDirectoryW(DataPath(L"").c_str()));
        wchar_t current[MAX_PATH];
        GetCurrentDirectoryW(MAX_PATH, current);
        m_path = current;
    }
    ~InDataFolder() { SetCurrentDirectoryW(m_previous.c_str()); }
    const std::wstring& Path() const { return m_path; }

private:
    std::wstring m_previous, m_path;
};

std::vector<std::wstring> Warnings(const testsupport::LogCapture& log) {
    std::vector<std::wstring> out;
    for (const auto& r : log.Records())
        if (r.level >= 20) out.push_back(r.channel + L": " + r.text);
    return out;
}

// Reads one file of data/ with the settings reader and strictly. The settings reader is
// lenient: it stops quietly at a broken tag and takes an apostrophe inside a value in
// quotation marks for the value's end. A strict reading must accept the file and agree
// with it on every element and value.
void ExpectReadsAsWritten(const std::wstring& file) {
    testsupport::LogCapture log;
    CSettings tree;
    EXPECT_TRUE(tree.LoadXml(DataPath(file)));
    EXPECT_EQ(Warnings(log), std::vector<std::wstring>());

    std::string bytes;
    ASSERT_TRUE(testsupport::ReadBytes(DataPath(file), bytes));
    TiXmlDocument strict;
    strict.Parse(bytes.c_str(), nullptr, TIXML_ENCODING_LEGACY);
    ASSERT_FALSE(strict.Error()) << strict.ErrorDesc() << " at line " << strict.ErrorRow();
    const std::string declaration = bytes.substr(0, bytes.find('>'));
    const bool utf8 =
        declaration.find("utf-8") != std::string::npos || declaration.find("UTF-8") != std::string::npos;
    ExpectSameTree(tree, strict, utf8 ? CP_UTF8 : CP_ACP, file);
}

} // namespace

TEST(DataConsistency, EveryXmlFileReadsAsWritten) {
    std::vector<std::wstring> files;
    ListDataFiles(L"", L"*.xml", true, files);
    ASSERT_GT(files.size(), 20u);
    for (const std::wstring& file : files) {
        SCOPED_TRACE(file);
        ExpectReadsAsWritten(file);
    }
}

TEST(DataConsistency, SettingsListHoldsEachGroupOnce) {
    GameSettings settings;
    for (const std::wstring& file : settings.files) EXPECT_TRUE(FileExists(file)) << file;
    for (const wchar_t* name : kSettingsGroups)
        EXPECT_EQ(settings.tree.EnumChildren(name), 1u) << name;
    // Every resource and particle file is listed: one left out would never be loaded.
    std::vector<std::wstring> expected;
    ListDataFiles(L"properties/resources", L"*.xml", false, expected);
    ListDataFiles(L"properties/particles", L"*.xml", false, expected);
    const std::set<std::wstring> listed(settings.files.begin(), settings.files.end());
    for (const std::wstring& file : expected) EXPECT_EQ(listed.count(file), 1u) << file << " is not listed";
}

// Times the play screen reads with a default of 0: a missing one makes the effect jump.
TEST(DataConsistency, PlayConstantsAreSet) {
    GameSettings settings;
    const CSettingsGroup& effects = settings.Group(L"Constants").GetChild(L"game_window").GetChild(L"effects");
    for (const wchar_t* name : {L"rotation_time", L"move_time"}) {
        float value = 0;
        effects.ReadFloat(name, value);
        EXPECT_GT(value, 0.0f) << name;
    }
    // The table colour tints the table's picture: without one the table is black.
    velm::graphics::Color table{0, 0, 0, 0};
    settings.Group(L"Constants").GetChild(L"default_options").ReadColor(L"background_color", table);
    EXPECT_GT(table.Alpha, 0);
}

namespace {

// How a setting must read: a number of its kind, so many numbers, a colour, a flag, or an
// id that the data defines.
enum class Kind { Float, Int, Floats2, Ints2, Ints4, Color, Flag, Text, Effect, Image, Font };

// Every setting of Constants the game reads, where the game reads it: a path of first
// children ("*" stands for every child, of which there must be one at least) and a key.
// Add a row with the code that reads a new one.
struct ConstantRow {
    const wchar_t* path;
    const wchar_t* key;
    Kind kind;
};
const ConstantRow kConstants[] = {
    // The cut (game/cut_parameter.cpp, game/curve_builder.cpp, game/piece_cutting.cpp).
    {L"puzzle_piece", L"max_piece_amount", Kind::Int},
    {L"puzzle_piece", L"min_side_size", Kind::Int},
    {L"cut", L"min_x_size", Kind::Int},
    {L"cut", L"min_y_size", Kind::Int},
    {L"curve_coefficient", L"size_increase_power", Kind::Float},
    {L"curve_coefficient", L"skew_power", Kind::Float},
    {L"curve_coefficient/*", L"x", Kind::Float},
    {L"curve_coefficient/*", L"y", Kind::Float},
    // The pieces' look: size classes with their light passes, shadows (game/load_level_window.cpp,
    // game/piece_cutter.cpp, game/piece_widget.cpp).
    {L"draw", L"shadow_size", Kind::Int},
    {L"draw", L"small_shadow_shift", Kind::Floats2},
    {L"draw", L"big_shadow_shift", Kind::Floats2},
    {L"draw", L"small_shadow_color", Kind::Color},
    {L"draw", L"big_shadow_color", Kind::Color},
    {L"draw", L"shadow_change_time", Kind::Float},
    {L"draw", L"piece_additive_overed_color", Kind::Color},
    {L"draw/*", L"min", Kind::Int},
    {L"draw/*", L"max", Kind::Int},
    {L"draw/*/*", L"radius", Kind::Int},
    {L"draw/*/*", L"vector", Kind::Ints2},
    {L"draw/*/*", L"k", Kind::Float},
    {L"draw/*/*", L"color", Kind::Color},
    // The play screen (game/game_window*.cpp, game/game_flow.cpp).
    {L"gameplay", L"composite_distance", Kind::Float},
    {L"drag_and_drop", L"minimal_distance", Kind::Float},
    {L"game_window", L"play_area", Kind::Ints4},
    {L"game_window/effects", L"rotation_time", Kind::Float},
    {L"game_window/effects", L"move_time", Kind::Float},
    {L"game_window/effects", L"select_color", Kind::Color},
    {L"game_window/effects/start_level", L"max_time", Kind::Float},
    {L"game_window/effects/start_level", L"fly_time", Kind::Int},
    {L"game_window/effects/start_level", L"scale", Kind::Float},
    {L"game_window/effects/pocket_blink", L"time", Kind::Float},
    {L"game_window/effects/select", L"select_area_image_id", Kind::Image},
    {L"game_window/effects/select", L"select_area_color", Kind::Color},
    {L"game_window/pocket", L"over_open_time", Kind::Float},
    {L"game_window/pocket", L"not_over_close_time", Kind::Float},
    {L"game_window/pocket", L"open_position", Kind::Floats2},
    {L"game_window/pocket", L"effect_open_time", Kind::Float},
    {L"game_window/pocket", L"effect_close_time", Kind::Float},
    {L"game_window/pocket", L"play_area", Kind::Ints4},
    {L"game_window/image", L"size_coefficient", Kind::Float},
    {L"game_window/border_only", L"effect_time", Kind::Float},
    {L"game_window/sort", L"move_speed", Kind::Float},
    {L"game_window/sort", L"start_dispersion_coefficient", Kind::Floats2},
    {L"game_window/sort", L"multiply_dispersion_coefficient", Kind::Floats2},
    {L"effects/option_hide_puzzle", L"effect_time", Kind::Float},
    {L"effects/level_win_effect", L"no_reaction_time", Kind::Float},
    {L"effects/pocket_over_particle_effect", L"id", Kind::Effect},
    {L"border", L"period", Kind::Float},
    {L"border", L"start_alpha", Kind::Int},
    {L"border", L"end_alpha", Kind::Int},
    {L"border", L"time", Kind::Float},
    {L"border", L"time_shift", Kind::Float},
    {L"union", L"amount_on_pixel", Kind::Float},
    {L"union", L"effect", Kind::Effect},
    {L"union", L"time", Kind::Float},
    {L"union", L"time_shift", Kind::Float},
    {L"union", L"shift_x", Kind::Int},
    {L"union", L"shift_y", Kind::Int},
    {L"union", L"min", Kind::Int},
    {L"union", L"max", Kind::Int},
    {L"union", L"twinkling_min_alpha", Kind::Int},
    {L"union", L"twinkling_max_alpha", Kind::Int},
    {L"union", L"twinkling_time", Kind::Float},
    {L"label_text/over_sizeable_image", L"text", Kind::Text},
    {L"label_text/over_sizeable_ghost", L"text", Kind::Text},
    {L"label_text/over_sizeable_border_only", L"text", Kind::Text},
    {L"label_text/over_sizeable_magnifier", L"text", Kind::Text},
    {L"label_text/over_sizeable_sort", L"text", Kind::Text},
    {L"label_text/over_sizeable_hint", L"text", Kind::Text},
    {L"label_text/over_sizeable_options", L"text", Kind::Text},
    {L"label_text/over_sizeable_end_puzzle", L"text", Kind::Text},
    // The play's effects: the hint marker, the level win (game/play_effects.cpp).
    {L"hint/*", L"min", Kind::Int},
    {L"hint/*", L"max", Kind::Int},
    {L"hint/*", L"effect", Kind::Effect},
    {L"twinkling", L"twinkling_period", Kind::Float},
    {L"twinkling", L"twinkling_start_alpha", Kind::Float},
    {L"twinkling", L"twinkling_end_alpha", Kind::Float},
    {L"many_twinkling", L"time", Kind::Float},
    {L"many_twinkling", L"_action_amount_coefficient", Kind::Float},
    {L"many_twinkling", L"twinkling_period", Kind::Float},
    {L"many_twinkling", L"twinkling_start_alpha", Kind::Int},
    {L"many_twinkling", L"twinkling_end_alpha", Kind::Int},
    {L"hide_lines_effect", L"time", Kind::Float},
    {L"blink", L"start_color_alpha", Kind::Int},
    {L"blink", L"end_color_alpha", Kind::Int},
    {L"blink", L"time", Kind::Float},
    {L"stars", L"effect", Kind::Effect},
    {L"stars", L"action_amount", Kind::Int},
    {L"stars", L"time", Kind::Float},
    {L"stars2", L"effect", Kind::Effect},
    {L"stars2", L"action_amount", Kind::Int},
    {L"stars2", L"time", Kind::Float},
    {L"stars3", L"effect", Kind::Effect},
    {L"stars3", L"action_amount", Kind::Int},
    {L"stars3", L"time", Kind::Float},
    // Screens between puzzles (game/cut_window.cpp, game/puzzle_widget.cpp, game/main_menu_window.cpp,
    // game/record_windows.cpp).
    {L"cut_window", L"image_max_size", Kind::Floats2},
    {L"cut_window", L"image_center", Kind::Floats2},
    {L"cut_window", L"color", Kind::Color},
    {L"cut_window", L"bold_color", Kind::Color},
    {L"cut_window", L"max_skew", Kind::Float},
    {L"main_menu_window/puzzle_widget", L"max_size", Kind::Float},
    {L"main_menu_window/box", L"rotate_image", Kind::Image},
    {L"main_menu_window/box", L"not_rotate_image", Kind::Image},
    {L"main_menu_window/box", L"font", Kind::Font},
    {L"main_menu_window/box", L"back_left_shift", Kind::Int},
    {L"main_menu_window/box", L"back_for_puzzle", Kind::Image},
    {L"main_menu_window/box", L"back_for_puzzle_top", Kind::Image},
    {L"main_menu_window/box", L"image", Kind::Image},
    {L"main_menu_window/box", L"select_image", Kind::Image},
    {L"main_menu_window/box", L"offset", Kind::Ints2},
    {L"main_menu_window/box", L"second_offset", Kind::Ints2},
    {L"save_table", L"offset", Kind::Floats2},
    {L"record_table", L"image_max_size", Kind::Float},
    {L"record_table", L"image_white_offset", Kind::Floats2},
    // The game application (game/kesta_application.cpp, game/options_value.cpp).
    {L"default_options", L"music_volume", Kind::Float},
    {L"default_options", L"sound_volume", Kind::Float},
    {L"default_options", L"full_screen", Kind::Flag},
    {L"default_options", L"game_cursor", Kind::Flag},
    {L"default_options", L"background_color", Kind::Color},
    {L"loading", L"time", Kind::Float},
    {L"cursor", L"small_particle", Kind::Effect},
    {L"cursor", L"small_particle_shift", Kind::Floats2},
    {L"cursor", L"click_particle", Kind::Effect},
    {L"application/buttons/close", L"image", Kind::Image},
    {L"application/buttons/close", L"coordinate", Kind::Floats2},
    {L"application/buttons/win", L"image", Kind::Image},
    {L"application/buttons/win", L"coordinate", Kind::Floats2},
    {L"application/buttons/minimize", L"image", Kind::Image},
    {L"application/buttons/minimize", L"coordinate", Kind::Floats2},
};

// The groups a path names: first children by name, every child for "*".
std::vector<const CSettingsGroup*> GroupsAt(const CSettingsGroup& root, const std::wstring& path) {
    std::vector<const CSettingsGroup*> groups{&root};
    size_t from = 0;
    while (from <= path.size()) {
        const size_t to = std::min(path.find(L'/', from), path.size());
        const std::wstring name = path.substr(from, to - from);
        std::vector<const CSettingsGroup*> next;
        for (const CSettingsGroup* g : groups) {
            if (name != L"*") {
                if (const CSettingsGroup* child = g->GetChildRef(name)) next.push_back(child);
                continue;
            }
            for (const auto& child : g->GetChildren()) next.push_back(child.get());
        }
        groups.swap(next);
        from = to + 1;
    }
    return groups;
}

// The numbers of a text, each read whole; false when a word is not a number of that kind.
bool ReadNumbers(const std::wstring& text, bool integers, std::vector<double>& out) {
    std::wistringstream words(text);
    std::wstring word;
    while (words >> word) {
        wchar_t* end = nullptr;
        const double v = integers ? double(std::wcstol(word.c_str(), &end, 10)) : std::wcstod(word.c_str(), &end);
        if (end == word.c_str() || *end) return false;
        out.push_back(v);
    }
    return true;
}

// Why the value cannot serve as that kind; empty when it can.
std::wstring Unreadable(const std::wstring& value, Kind kind, const GameSettings& settings) {
    if (value.empty()) return L"empty";
    auto numbers = [&](bool integers, size_t count) -> std::wstring {
        std::vector<double> v;
        if (!ReadNumbers(value, integers, v) || v.size() != count)
            return std::to_wstring(count) + (integers ? L" whole numbers" : L" numbers") + L" wanted";
        return L"";
    };
    auto defined = [&](const wchar_t* group, const wchar_t* element) -> std::wstring {
        if (settings.Group(group).GetChildByAttributeRef(element, L"id", value, true)) return L"";
        return std::wstring(L"no ") + element + L" of that id in " + group;
    };
    switch (kind) {
    case Kind::Float: return numbers(false, 1);
    case Kind::Int: return numbers(true, 1);
    case Kind::Floats2: return numbers(false, 2);
    case Kind::Ints2: return numbers(true, 2);
    case Kind::Ints4: return numbers(true, 4);
    case Kind::Color: {
        // "#alpha red green blue", each 0 .. 255, or the packed value in decimal.
        std::vector<double> v;
        if (value[0] != L'#') return numbers(true, 1);
        if (!ReadNumbers(value.substr(1), true, v) || v.size() != 4) return L"not \"#alpha red green blue\"";
        for (double c : v)
            if (c < 0 || c > 255) return L"a channel outside 0 .. 255";
        return L"";
    }
    case Kind::Flag: return value == L"true" || value == L"false" ? L"" : L"neither true nor false";
    case Kind::Text: return L"";
    case Kind::Effect: return defined(L"Effects", L"effect");
    case Kind::Image: return defined(L"Resources", L"image");
    case Kind::Font: return defined(L"Fonts", L"font");
    }
    return L"unknown kind";
}

} // namespace

// A setting the game reads but the data lacks reads as 0 or nothing: a glide without
// speed, a sort onto one point, an effect without particles. Every one is there and reads
// as its kind.
TEST(DataConsistency, EveryConstantTheGameReadsIsSetAndReadable) {
    GameSettings settings;
    const CSettingsGroup& constants = settings.Group(L"Constants");
    for (const ConstantRow& row : kConstants) {
        const std::vector<const CSettingsGroup*> groups = GroupsAt(constants, row.path);
        EXPECT_FALSE(groups.empty()) << "Constants/" << row.path << " is missing";
        for (const CSettingsGroup* g : groups) {
            const std::wstring where = L"Constants/" + std::wstring(row.path) + L" (" + g->GetId() + L") " + row.key;
            if (!g->IsValue(row.key)) {
                ADD_FAILURE() << where << " is missing";
                continue;
            }
            const std::wstring why = Unreadable(g->GetValue(row.key), row.kind, settings);
            EXPECT_TRUE(why.empty()) << where << " = \"" << g->GetValue(row.key) << "\": " << why;
        }
    }
}

// The pocket takes groups no larger than its area and keeps them there: an area of
// nothing takes no group at all. Its groups lie on the panel, and leave the screen
// when the panel slides back to where the layout puts it.
TEST(DataConsistency, PocketAreaLiesOnThePanelAndLeavesWithIt) {
    GameSettings settings;
    velm::misc::Rect<int> area;
    settings.Group(L"Constants").GetChild(L"game_window").GetChild(L"pocket").ReadIntRect(L"play_area", area);
    const CSettingsGroup& window = settings.Group(L"GUI").GetChildByAttribute(L"window", L"id", L"game_window", true);
    const CSettingsGroup& pocket = window.GetChildByAttribute(L"toolbar_widget", L"id", L"pocket", true);
    int x = 0, width = 0, height = 0, screen = 0;
    pocket.ReadInt(L"x", x);
    pocket.ReadInt(L"width", width);
    pocket.ReadInt(L"height", height);
    window.ReadInt(L"width", screen);
    ASSERT_GT(width, 0);
    EXPECT_GT(area.Width, 0);
    EXPECT_GT(area.Height, 0);
    EXPECT_GE(area.X, 0);
    EXPECT_GE(area.Y, 0);
    EXPECT_LE(area.X + area.Width, width);
    EXPECT_LE(area.Y + area.Height, height);
    EXPECT_GE(x + area.X, screen) << "a group in the closed pocket shows";
}

TEST(DataConsistency, ReferencesResolveAndIdsAreUnique) {
    GameSettings settings;
    const CSettingsGroup& resources = settings.Group(L"Resources");
    const CSettingsGroup& particles = settings.Group(L"Particles");

    // Ids by kind; an id defined twice is loaded once and the second silently lost.
    std::map<std::wstring, std::set<std::wstring>> ids;
    auto define = [&](const wchar_t* kind, const CSettingsGroup& e, const std::wstring& where) {
        const std::wstring& id = e.GetValue(L"id");
        EXPECT_FALSE(id.empty()) << kind << " without an id in " << where;
        EXPECT_TRUE(ids[kind].insert(id).second) << kind << " " << id << " defined twice (" << where << ")";
    };
    auto fileExists = [](const CSettingsGroup& e, const wchar_t* attribute) {
        const std::wstring& file = e.GetValue(attribute);
        EXPECT_TRUE(!file.empty() && FileExists(file))
            << e.GetId() << " " << e.GetValue(L"id") << ": no file " << testing::PrintToString(file);
    };
    auto image = [&](const CSettingsGroup& e, const std::wstring& where) {
        define(L"image", e, where);
        if (!e.GetValue(L"file").empty()) return fileExists(e, L"file");
        EXPECT_GT(e.EnumChildren(L"file"), 0u) << "image " << e.GetValue(L"id") << " names no file";
        ForEachElement(e, L"file", [&](const CSettingsGroup& tile) { fileExists(tile, L"path"); });
    };

    ForEachElement(resources, L"image", [&](const CSettingsGroup& e) { image(e, L"Resources"); });
    // The catalogue's pictures share the texture table with the rest.
    for (const std::wstring& file : CatalogueFiles()) {
        CSettings description;
        ASSERT_TRUE(description.LoadXml(DataPath(file)));
        ForEachElement(description.GetChild(L"Resources", true), L"image",
                       [&](const CSettingsGroup& e) { image(e, file); });
    }
    ForEachElement(settings.Group(L"Sounds"), L"sound", [&](const CSettingsGroup& e) {
        define(L"sound", e, L"Sounds");
        fileExists(e, L"file");
    });
    // Fonts load right after the group "load": their pictures must be in it.
    const CSettingsGroup& load = resources.GetChildByAttribute(L"group", L"id", L"load", true);
    ForEachElement(settings.Group(L"Fonts"), L"font", [&](const CSettingsGroup& e) {
        define(L"font", e, L"Fonts");
        fileExists(e, L"file");
        EXPECT_TRUE(load.GetChildByAttributeRef(L"image", L"id", e.GetValue(L"image"), true))
            << "font " << e.GetValue(L"id") << ": picture " << e.GetValue(L"image") << " is not in the group load";
    });
    for (const auto& e : particles.GetChildren()) {
        EXPECT_EQ(e->GetId(), L"particle");
        define(L"particle", *e, L"Particles");
        EXPECT_TRUE(resources.GetChildByAttributeRef(L"image", L"id", e->GetValue(L"tex_id"), true))
            << "particle " << e->GetValue(L"id") << ": no image " << e->GetValue(L"tex_id");
    }
    ForEachElement(settings.Group(L"Effects"), L"effect", [&](const CSettingsGroup& e) {
        define(L"effect", e, L"Effects");
        EXPECT_GT(e.EnumChildren(L"particle"), 0u) << "effect " << e.GetValue(L"id") << " without emitters";
        // An emitter takes a direct child of Particles, never a nested one.
        for (const auto& emitter : e.GetChildren()) {
            if (emitter->GetId() != L"particle") continue;
            EXPECT_TRUE(particles.GetChildByAttributeRef(L"particle", L"id", emitter->GetValue(L"id")))
                << "effect " << e.GetValue(L"id") << ": no particle " << emitter->GetValue(L"id");
        }
    });
    EXPECT_FALSE(ids[L"effect"].empty());

    for (const ReferencedId& r : kReferencedIds)
        EXPECT_TRUE(settings.Group(r.group).GetChildByAttributeRef(r.element, L"id", r.id, true))
            << r.group << " holds no " << r.element << " " << r.id;
}

std::string ReadData(const std::wstring& relative) {
    std::string bytes;
    EXPECT_TRUE(testsupport::ReadBytes(DataPath(relative), bytes)) << std::string(relative.begin(), relative.end());
    return bytes;
}

std::set<int> Numbers(const std::string& text, const std::regex& pattern) {
    std::set<int> out;
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it)
        out.insert(std::stoi((*it)[1].str()));
    return out;
}

// Every "$N" of the windows and templates and every entry the scripts name (their table in
// data/scripts/texts.lua) is in the string table; no script names an entry elsewhere.
TEST(DataConsistency, TextsOfWindowsAndScriptsAreInTheStringTable) {
    const std::set<int> defined = Numbers(ReadData(L"properties/strings.xml"), std::regex("<string id=\"(\\d+)\""));
    ASSERT_FALSE(defined.empty());
    const std::regex reference("\\$(\\d+)");
    for (const wchar_t* file : {L"properties/gui/windows.xml", L"properties/gui/templates.xml"})
        for (int id : Numbers(ReadData(file), reference))
            EXPECT_EQ(defined.count(id), 1u) << "$" << id << " of " << std::string(file, file + wcslen(file));

    const std::string texts = ReadData(L"scripts/texts.lua");
    const size_t from = texts.find("texts.id = {"), to = texts.find("\n}", from);
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    std::string table = texts.substr(from, to - from);
    table = std::regex_replace(table, std::regex("--[^\n]*"), "");  // comments may hold numbers
    const std::set<int> named = Numbers(table, std::regex("\\b(\\d+)\\b"));
    EXPECT_GE(named.size(), 10u);
    for (int id : named) EXPECT_EQ(defined.count(id), 1u) << "texts.lua names " << id;

    std::vector<std::wstring> scripts;
    ListDataFiles(L"scripts", L"*.lua", false, scripts);
    for (const std::wstring& script : scripts)
        EXPECT_TRUE(Numbers(ReadData(script), std::regex("texts\\.get\\(\\s*(\\d+)")).empty())
            << std::string(script.begin(), script.end()) << " names a text by its number";
}

// The game's settings, data/ as the current folder and a resource manager on memory surfaces.
class DataLoading : public ::testing::Test {
protected:
    GameSettings settings;
    InDataFolder data;
    testsupport::MemorySurfaces factory;
    velm::core::CResourceManager manager;

    DataLoading() { manager.SetSurfaceFactory(&factory); }

    // A test may give the manager to the game and the images: it is taken back from
    // both however the test ended.
    void TearDown() override {
        if (kesta::GetResourceManager() == &manager) kesta::SetResourceManager(nullptr);
        if (velm::graphics::CImage::GetResourceManager() == &manager)
            velm::graphics::CImage::SetResourceManager(nullptr);
    }

    // The play screen's window as the shipped layout lays it out, its widgets finding the
    // shipped resources.
    boost::intrusive_ptr<velm::gui::CWindow> LoadGameWindow() {
        manager.LoadResources(settings.Group(L"Resources"));
        velm::gui::RegisterStandardWidgets();
        kesta::RegisterGameWidgets();
        kesta::SetResourceManager(&manager);
        velm::graphics::CImage::SetResourceManager(&manager);
        boost::intrusive_ptr<velm::gui::CWindow> table(new velm::gui::CWindow());
        table->Load(settings.Group(L"GUI").GetChildByAttribute(L"window", L"id", L"game_window", true),
                    settings.Group(L"GUITemplates"));
        table->UpdateLayout();
        return table;
    }
};

// The contrast of two colours, from 1 to 21, by their relative luminance.
double Contrast(const velm::graphics::Color& a, const velm::graphics::Color& b) {
    auto luminance = [](const velm::graphics::Color& c) {
        auto linear = [](int v) {
            const double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c.Red) + 0.7152 * linear(c.Green) + 0.0722 * linear(c.Blue);
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The players window's list reads on every row: a line's text stands out at least 4.5:1 from
// what lies under it, the list's background or the selection, with the pointer on no line, on
// another line or on it; the selected line under the pointer too.
TEST_F(DataLoading, EveryRowOfThePlayersListIsReadable) {
    manager.LoadResources(settings.Group(L"Resources"));
    manager.LoadResources(settings.Group(L"Fonts"));
    velm::gui::RegisterStandardWidgets();
    kesta::SetResourceManager(&manager);
    velm::graphics::CImage::SetResourceManager(&manager);
    const CSettingsGroup& element = settings.Group(L"GUI")
                                        .GetChildByAttribute(L"window", L"id", L"profiles", true)
                                        .GetChildByAttribute(L"list_widget", L"id", L"players", true);
    const CSettingsGroup& templates = settings.Group(L"GUITemplates");
    boost::intrusive_ptr<velm::gui::CListWidget> list(new velm::gui::CListWidget());
    list->Load(element, templates);
    for (const wchar_t* name : {L"Ann", L"Bea", L"Cid"}) list->AddLine(name);
    ASSERT_EQ(list->EnumLines(), 3u);
    list->SelectLine(1, false);

    // The list's background: the middle of its picture, where the lines lie.
    const std::wstring backId = templates.GetChildByAttribute(L"list_template", L"id", element.GetValue(L"list_template"))
                                    .GetValue(L"background");
    const std::wstring file =
        settings.Group(L"Resources").GetChildByAttribute(L"image", L"id", backId, true).GetValue(L"file");
    velm::graphics::ImageBuffer back;
    ASSERT_TRUE(velm::graphics::LoadImageFile(DataPath(file), false, &back)) << std::string(file.begin(), file.end());
    const uint32_t middle = back.pixels[(back.height / 2) * back.width + back.width / 2];
    back.Free();
    const velm::graphics::Color background(255, int(middle >> 16 & 0xFF), int(middle >> 8 & 0xFF), int(middle & 0xFF));
    const velm::graphics::Color selection = list->GetListColor(velm::gui::CListWidget::ListColorSelection);

    for (int pointer = -1; pointer < 3; ++pointer) {
        const velm::misc::Vector<int> at =
            pointer < 0 ? velm::misc::Vector<int>(-50, -50) : [&] {
                const velm::gui::CLabelWidgetPtrT line = list->GetLineLabel(unsigned(pointer));
                return velm::misc::Vector<int>(int(line->GetOffset().X + line->GetSize().X / 2),
                                               int(line->GetOffset().Y + line->GetSize().Y / 2));
            }();
        list->OnMouseMove(at, 0, false);
        ASSERT_EQ(list->GetHoveredLine(), pointer);
        for (unsigned i = 0; i < 3; ++i) {
            const double contrast =
                Contrast(list->GetLineLabel(i)->GetColor(), int(i) == list->GetSelectedLine() ? selection : background);
            EXPECT_GE(contrast, 4.5) << "line " << i << " with the pointer on line " << pointer;
        }
    }
}

// The dock as the shipped table lays it out: the pointer on any icon, or between
// two, grows that icon most and its neighbours less, within the limit on the
// total growth; every icon stays inside the dock, clear of its neighbours and on
// its strip, and the dock inside the screen.
TEST_F(DataLoading, DockNeighboursGrowInsideTheDock) {
    const boost::intrusive_ptr<velm::gui::CWindow> table = LoadGameWindow();
    auto dock = velm::gui::GetChildWidget<kesta::CMacOsPanelWidget>(table.get(), L"mac_os_panel");
    ASSERT_TRUE(dock);
    const std::vector<kesta::CMacOsPanelWidget::CIconPtrT> icons = dock->GetIcons();
    ASSERT_EQ(icons.size(), 8u);
    const CSettingsGroup& element = settings.Group(L"GUI")
                                        .GetChildByAttribute(L"window", L"id", L"game_window", true)
                                        .GetChildByAttribute(L"mac_os_panel", L"id", L"mac_os_panel");
    const float maxInc = element.GetFloat(L"max_inc"), least = element.GetFloat(L"min_coefficient");
    const velm::misc::Vector<float> at = dock->GetOffset(), size = dock->GetSize();
    EXPECT_GE(at.X, 0.0f);
    EXPECT_GE(at.Y, 0.0f);
    EXPECT_LE(at.X + size.X, table->GetSize().X);
    EXPECT_LE(at.Y + size.Y, table->GetSize().Y);

    for (size_t i = 0; i < icons.size(); ++i)
        for (bool between : {false, true}) {
            if (between && i + 1 == icons.size()) continue;
            const velm::gui::CWidget& icon = *icons[i]->widget;
            const float x = icon.GetOffset().X + icons[i]->baseWidth * (between ? 1.0f : 0.5f);
            const velm::misc::Vector<int> pointer(int(x), int(icon.GetOffset().Y + icons[i]->baseHeight * 0.5f));
            const std::string where = (between ? "between icons " : "on icon ") + std::to_string(i);
            // Twice: the distances are taken from the icons' sizes of the move before.
            for (int move = 0; move < 2; ++move) dock->OnMouseMove(pointer, 0, true);
            float extra = 0;
            int grown = 0;
            for (size_t k = 0; k < icons.size(); ++k) {
                const kesta::CMacOsPanelWidget::CIcon& c = *icons[k];
                const velm::misc::Vector<float> o = c.widget->GetOffset(), s = c.widget->GetSize();
                const float more = s.X - c.baseWidth * least;
                extra += more;
                grown += more > 0.001f;
                EXPECT_GE(o.X, 0.0f) << where;
                EXPECT_LE(o.X + s.X, size.X) << where << ": icon " << k << " leaves the dock";
                EXPECT_LE(o.Y + s.Y, size.Y) << where << ": icon " << k << " leaves the dock";
                if (k + 1 < icons.size()) {
                    EXPECT_LE(o.X + s.X, icons[k + 1]->widget->GetOffset().X) << where << ": icon " << k << " overlaps";
                }
            }
            if (grown > 1) {
                EXPECT_LE(extra, maxInc + 0.01f) << where;
            }
            const size_t nearest = between ? i + 1 : i;
            auto grownBy = [&](size_t k) { return icons[k]->widget->GetSize().X - icons[k]->baseWidth * least; };
            const size_t left = between ? i : (i > 0 ? i - 1 : i + 1), right = between ? i + 1 : (i + 1 < icons.size() ? i + 1 : i - 1);
            // The nearest icons grow most, by a few pixels at least; the next ones less.
            EXPECT_GT(grownBy(left), 4.0f) << where << ": the neighbour on the left grows";
            EXPECT_GT(grownBy(right), 4.0f) << where << ": the neighbour on the right grows";
            EXPECT_GE(grownBy(nearest), grownBy(left) - 0.01f) << where;
            if (!between && i >= 2) {
                EXPECT_LT(grownBy(i - 2), grownBy(i - 1)) << where;
            }
            if (!between && i + 2 < icons.size()) {
                EXPECT_LT(grownBy(i + 2), grownBy(i + 1)) << where;
            }
            // The strip spans the icons.
            const velm::gui::CImageWidgetPtrT strip = dock->GetBackground();
            EXPECT_LE(strip->GetOffset().X, icons.front()->widget->GetOffset().X) << where;
            EXPECT_GE(strip->GetOffset().X + strip->GetSize().X,
                      icons.back()->widget->GetOffset().X + icons.back()->widget->GetSize().X) << where;
        }
}

// As the game starts: the group "load" and the fonts before the loading screen, then
// every resource behind it; then the particle descriptions with their pictures.
TEST_F(DataLoading, ResourcesLoadAsTheGameLoadsThem) {
    velm::core::CTimeManager time;
    velm::sound::CAudioManager audio(time.AttachTimer(L"AudioManager", nullptr));
    manager.SetAudioManager(&audio);
    struct Detach {
        velm::core::CResourceManager& m;
        ~Detach() {
            m.SetAudioManager(nullptr);
            velm::graphics::CParticleSystem::SetTextureLookup(velm::graphics::CParticleSystem::TextureLookup());
        }
    } detach{manager};

    const CSettingsGroup& resources = settings.Group(L"Resources");
    {
        testsupport::LogCapture log;
        manager.LoadResources(resources.GetChildByAttribute(L"group", L"id", L"load", true));
        manager.LoadResources(settings.Group(L"Fonts"));
        EXPECT_EQ(Warnings(log), std::vector<std::wstring>());
        ForEachElement(settings.Group(L"Fonts"), L"font", [&](const CSettingsGroup& e) {
            EXPECT_TRUE(manager.GetFont(e.GetValue(L"id"))) << e.GetValue(L"id");
        });
    }
    {
        // What the loading screen loads again is refused as already loaded, and nothing else.
        testsupport::LogCapture log;
        for (const wchar_t* name : {L"Resources", L"Sounds", L"Fonts"}) manager.LoadResources(settings.Group(name));
        for (const std::wstring& w : Warnings(log)) EXPECT_NE(w.find(L"already loaded"), std::wstring::npos) << w;
    }
    ForEachElement(resources, L"image", [&](const CSettingsGroup& e) {
        const velm::graphics::CAnimatedTexture* texture = manager.GetTexture(e.GetValue(L"id"));
        ASSERT_TRUE(texture) << e.GetValue(L"id");
        EXPECT_GT(texture->GetWidth(), 0) << e.GetValue(L"id");
    });
    ForEachElement(settings.Group(L"Sounds"), L"sound", [&](const CSettingsGroup& e) {
        EXPECT_TRUE(audio.FindSoundType(e.GetValue(L"id"))) << e.GetValue(L"id");
    });

    velm::graphics::CParticleSystem::SetTextureLookup(
        [&](const std::wstring& id) { return manager.GetTexture(id); });
    for (const auto& e : settings.Group(L"Particles").GetChildren()) {
        SCOPED_TRACE(e->GetValue(L"id"));
        testsupport::LogCapture log;
        velm::graphics::CParticleSystem system(time.AttachTimer(L"", nullptr));
        system.Load(*e);
        EXPECT_EQ(Warnings(log), std::vector<std::wstring>());
        // Without room for particles a system never shows one.
        EXPECT_GT(system.GetCapacity(), 0);
    }
}

// Each picture of the catalogue, registered through its description and loaded, on a
// columns x rows cut as the cutting window makes it: the game's services point at data/
// for the test, and are given back however it ends.
class CatalogueCuts : public DataLoading {
protected:
    static constexpr int columns = 4, rows = 3;

    void SetUp() override {
        m_previousFolder = kesta::GetWorkingDirectory();
        kesta::SetWorkingDirectory(data.Path());
        kesta::SetResourceManager(&manager);
        kesta::SetSettingsRoot(&settings.tree);
    }
    void TearDown() override {
        kesta::SetSettingsRoot(nullptr);
        kesta::SetWorkingDirectory(m_previousFolder);
        DataLoading::TearDown();
    }

    // Calls cut(picture, size class, curves) for the puzzle of each catalogue file, one picture
    // at a time in memory; nothing is logged on the way.
    void ForEachPicture(const std::function<void(velm::graphics::CSurface*&, const CSettingsGroup&,
                                                 kesta::CPuzzleCurveBuilder&)>& cut) {
        const std::vector<std::wstring> files = CatalogueFiles();
        ASSERT_FALSE(files.empty());
        for (const std::wstring& file : files) {
            SCOPED_TRACE(file);
            testsupport::LogCapture log;
            kesta::CPuzzle puzzle(file);
            const kesta::CPuzzleStatePtr state = puzzle.GetState();
            const std::wstring id = state->GetImageId();
            const velm::graphics::CAnimatedTexture* texture = manager.GetTexture(id);
            ASSERT_TRUE(texture) << id;
            ASSERT_TRUE(manager.GetTexture(id + L"_small")) << id;
            const velm::graphics::CTexture* frame = texture->GetTexture(0);
            ASSERT_TRUE(frame);
            velm::graphics::CSurface* picture = frame->GetTileSurface(0);
            ASSERT_TRUE(picture);
            picture->GetDirectDrawSurface();  // loaded on demand, as the game loads it before a cut
            // The size class the cutting window picks for cells of this size.
            const CSettingsGroup* sizeClass = kesta::CLoadLevelWindow::ChooseSizeClass(
                kesta::GetConstantsSettings().GetChild(L"draw"), unsigned(picture->GetWidth() / columns),
                unsigned(picture->GetHeight() / rows));
            ASSERT_TRUE(sizeClass);
            const kesta::CCutParameter& stored = state->GetCut();
            kesta::CCutParameter parameter(false, stored.GetSeed(), stored.GetSkewCoefficient(), 1.0f, 0, 0);
            kesta::CPuzzleCurveBuilder builder(&parameter, picture->GetWidth(), picture->GetHeight());
            parameter.SetGrid(columns, rows);
            cut(picture, *sizeClass, builder);
            EXPECT_EQ(Warnings(log), std::vector<std::wstring>());
            manager.RemoveTexture(id);
            manager.RemoveTexture(id + L"_small");
            manager.CollectUnusedResources();
        }
    }

private:
    std::wstring m_previousFolder;
};

// Every picture of the catalogue registers through its description, loads and cuts.
TEST_F(CatalogueCuts, CataloguePicturesLoadAndCut) {
    ForEachPicture([&](velm::graphics::CSurface*& picture, const CSettingsGroup& sizeClass,
                       kesta::CPuzzleCurveBuilder& builder) {
        // An inner cell has a tab or a blank on each side.
        const kesta::CPuzzlePiecePtr piece(kesta::CutPuzzlePiece(sizeClass, 1, 1, picture, &builder));
        ASSERT_TRUE(piece);
        const velm::graphics::CSurface* image = piece->GetImageSurface(kesta::CPuzzlePiece::ImagePiece);
        ASSERT_TRUE(image);
        EXPECT_GT(image->GetWidth(), picture->GetWidth() / columns);
        EXPECT_GT(image->GetHeight(), picture->GetHeight() / rows);
    });
}

// A selected piece shows it on every picture the game ships, the darkest too: the pieces drawn
// with the selection's colour, which the renderer multiplies into each channel, differ from the
// plain ones by at least 10 levels of 255 on average over their opaque pixels and three channels.
TEST_F(CatalogueCuts, TheSelectionsTintShowsOnEveryPicture) {
    velm::graphics::Color tint(0, 0, 0, 0);
    kesta::GetConstantsSettings().GetChild(L"game_window").GetChild(L"effects").ReadColor(L"select_color", tint);
    ASSERT_EQ(tint.Alpha, 255) << "an opaque tint";
    const int factor[3] = {tint.Red, tint.Green, tint.Blue};
    ForEachPicture([&](velm::graphics::CSurface*& picture, const CSettingsGroup& sizeClass,
                       kesta::CPuzzleCurveBuilder& builder) {
        double change = 0;
        long long values = 0;
        kesta::CutAllPieces(sizeClass, columns, rows, picture, &builder, [&](kesta::CPuzzlePiece* cut, int, int) {
            const kesta::CPuzzlePiecePtr piece(cut);
            ASSERT_TRUE(piece);
            // The upright lit image, as drawn: a tile of the pieces' shared surface.
            const velm::graphics::CImage* image = piece->GetImage(0);
            ASSERT_TRUE(image && image->GetTexture() && image->GetTexture()->GetTexture(0));
            const velm::graphics::CTexture::CTile* tile = image->GetTexture()->GetTexture(0)->GetTile(0);
            ASSERT_TRUE(tile && tile->GetSurface());
            velm::graphics::CSurfaceBufferHold pixels(tile->GetSurface());
            ASSERT_TRUE(pixels.Get());
            for (int y = tile->PixelY; y < tile->PixelY + tile->Height; ++y)
                for (int x = tile->PixelX; x < tile->PixelX + tile->Width; ++x) {
                    const uint32_t p = pixels.Get()[size_t(y) * size_t(tile->GetSurface()->GetWidth()) + size_t(x)];
                    if ((p >> 24) != 0xFF) continue;
                    for (int c = 0; c < 3; ++c) {
                        const int plain = int(p >> (16 - 8 * c) & 0xFF);
                        change += plain - (plain * factor[c] + 127) / 255;
                    }
                    values += 3;
                }
        });
        ASSERT_GT(values, 0);
        EXPECT_GE(change / double(values), 10.0);
    });
}

namespace {

// Where an element of the shipped layout lies: x, y, width and height as written.
velm::misc::Rect<int> Placed(const CSettingsGroup& e) {
    velm::misc::Rect<int> r;
    e.ReadInt(L"x", r.X);
    e.ReadInt(L"y", r.Y);
    e.ReadInt(L"width", r.Width);
    e.ReadInt(L"height", r.Height);
    return r;
}

// How far the opaque moulding of a box image reaches in from each side, read along
// its middle row and column: left, top, right, bottom.
std::vector<int> Moulding(const velm::graphics::ImageBuffer& image) {
    auto opaque = [&](int x, int y) { return (image.pixels[size_t(y) * image.width + x] >> 24) >= 128; };
    std::vector<int> sides(4, 0);
    const int midX = image.width / 2, midY = image.height / 2;
    while (sides[0] < midX && opaque(sides[0], midY)) ++sides[0];
    while (sides[1] < midY && opaque(midX, sides[1])) ++sides[1];
    while (sides[2] < midX && opaque(image.width - 1 - sides[2], midY)) ++sides[2];
    while (sides[3] < midY && opaque(midX, image.height - 1 - sides[3])) ++sides[3];
    return sides;
}

} // namespace

// The finished puzzle lies wholly on the visible table: every catalogue picture, centred
// on the ghost's point with the pieces' shadow around it, lies inside the play area, and
// the play area lies inside the frame's moulding and clear of what the shipped window
// lays over the table (the pocket and its tab, the dock, the progress text at 100%).
TEST_F(DataLoading, EveryPictureWithItsShadowLiesOnTheVisibleTable) {
    using velm::misc::Rect;
    manager.LoadResources(settings.Group(L"Resources").GetChildByAttribute(L"group", L"id", L"load", true));
    manager.LoadResources(settings.Group(L"Fonts"));
    velm::graphics::CImage::SetResourceManager(&manager);
    ASSERT_TRUE(velm::misc::CStringTable::Instance()->LoadFile(DataPath(L"properties/strings.xml")));
    testsupport::TempDir scratch;
    struct Detach {
        std::wstring noStrings;
        ~Detach() {
            testsupport::WriteBytes(noStrings, "<?xml version=\"1.0\"?><Strings></Strings>");
            velm::misc::CStringTable::Instance()->LoadFile(noStrings);
        }
    } detach{scratch.File(L"no_strings.xml")};

    const CSettingsGroup& constants = settings.Group(L"Constants");
    Rect<int> area;
    constants.GetChild(L"game_window").ReadIntRect(L"play_area", area);
    ASSERT_GT(area.Width, 0);
    ASSERT_GT(area.Height, 0);
    const CSettingsGroup& window = settings.Group(L"GUI").GetChildByAttribute(L"window", L"id", L"game_window", true);
    const Rect<int> client = Placed(window);
    const CSettingsGroup& resources = settings.Group(L"Resources");
    auto imageFile = [&](const CSettingsGroup& e) {
        return DataPath(resources.GetChildByAttribute(L"image", L"id", e.GetValue(L"image"), true).GetValue(L"file"));
    };

    // The frame is drawn as a box over the whole window: its corners, a third of the
    // image each way, keep their size.
    velm::graphics::ImageBuffer frame;
    ASSERT_TRUE(velm::graphics::LoadImageFile(
        imageFile(window.GetChildByAttribute(L"image_widget", L"id", L"frame", true)), false, &frame));
    const std::vector<int> m = Moulding(frame);
    for (int side : m) EXPECT_LT(side, std::min(frame.width, frame.height) / 3);
    frame.Free();
    const Rect<int> inner(m[0], m[1], client.Width - m[0] - m[2], client.Height - m[1] - m[3]);
    EXPECT_TRUE(inner.IsContains(area)) << "the frame's moulding covers the play area";

    // The pocket shows from its left edge to the window's, its tab images beyond it.
    const CSettingsGroup& pocket = window.GetChildByAttribute(L"toolbar_widget", L"id", L"pocket", true);
    const Rect<int> pocketPanel = Placed(pocket);
    struct Cover {
        std::string what;
        Rect<int> rect;
    };
    std::vector<Cover> covers = {{"the pocket", pocketPanel.GetIntersection(Rect<int>(0, 0, client.Width, client.Height))},
                                 {"the dock", Placed(window.GetChildByAttribute(L"mac_os_panel", L"id", L"mac_os_panel", true))}};
    for (const wchar_t* id : {L"empty_pocket_image", L"full_pocket_image"}) {
        const CSettingsGroup& tab = pocket.GetChildByAttribute(L"image_widget", L"id", id, true);
        Rect<int> r = Placed(tab);
        ASSERT_TRUE(velm::graphics::GetImageFileSize(imageFile(tab), &r.Width, &r.Height)) << id;
        covers.push_back({"the pocket's tab " + std::string(id, id + wcslen(id)),
                          Rect<int>(pocketPanel.X + r.X, pocketPanel.Y + r.Y, r.Width, r.Height)});
    }
    // The progress text at its widest, in its font, as the play screen writes it.
    {
        const CSettingsGroup& e = window.GetChildByAttribute(L"label_widget", L"id", L"precent", true);
        velm::gui::CLabelWidgetPtrT label(new velm::gui::CLabelWidget());
        label->Load(e, settings.Group(L"GUITemplates"));
        ASSERT_TRUE(label->GetFont());
        std::wstring text = velm::misc::CStringTable::Instance()->FormatByStringsID(L"$13");
        const size_t at = text.find(L"%d");
        ASSERT_NE(at, std::wstring::npos);
        text.replace(at, 2, L"100");
        label->SetText(text);
        label->ResizeToFitText(false);
        const Rect<float> box = label->GetPoly().GetBoundingRect();
        covers.push_back({"the progress text", Rect<int>(int(std::floor(box.X)), int(std::floor(box.Y)),
                                                         int(std::ceil(box.Width)) + 1, int(std::ceil(box.Height)) + 1)});
    }
    for (const Cover& c : covers) {
        EXPECT_GT(c.rect.Width * c.rect.Height, 0) << c.what;
        EXPECT_FALSE(area.IsIntersects(c.rect))
            << c.what << " at " << c.rect.X << " " << c.rect.Y << " " << c.rect.Width << " " << c.rect.Height;
    }

    // The ghost's x and y are the picture's middle; the finished puzzle lies there, its
    // piece images a shadow's width larger all round and their shadow shifted.
    const Rect<int> ghost = Placed(window.GetChildByAttribute(L"image_widget", L"id", L"ghost", true));
    const CSettingsGroup& draw = constants.GetChild(L"draw");
    int s = -1;
    draw.ReadInt(L"shadow_size", s);
    ASSERT_GE(s, 0);
    const velm::misc::Vector<int> shift = draw.GetIntVector(L"small_shadow_shift");
    const std::vector<std::wstring> files = CatalogueFiles();
    ASSERT_FALSE(files.empty());
    for (const std::wstring& file : files) {
        SCOPED_TRACE(file);
        CSettings description;
        ASSERT_TRUE(description.LoadXml(DataPath(file)));
        const CSettingsGroup& picture = description.GetChild(L"Resources", true).GetFirstChild().GetFirstChild();
        int w = 0, h = 0;
        ASSERT_TRUE(velm::graphics::GetImageFileSize(DataPath(picture.GetValue(L"file")), &w, &h));
        const int left = ghost.X - w / 2 - s + std::min(0, shift.X), top = ghost.Y - h / 2 - s + std::min(0, shift.Y);
        const Rect<int> shown(left, top, w + 2 * s + std::abs(shift.X), h + 2 * s + std::abs(shift.Y));
        EXPECT_TRUE(area.IsContains(shown)) << shown.X << " " << shown.Y << " " << shown.Width << " " << shown.Height;
    }
}

// The records window of the shipped data in the real fonts, over a repository of
// records in a folder of the test's own, with the shipped date layout at its widest.
class RecordsData : public DataLoading {
protected:
    void SetUp() override {
        manager.LoadResources(settings.Group(L"Resources").GetChildByAttribute(L"group", L"id", L"load", true));
        manager.LoadResources(settings.Group(L"Fonts"));
        velm::gui::RegisterStandardWidgets();
        kesta::SetAppDataFolder(saves.File(L"appdata"));
        previousFolder = kesta::GetWorkingDirectory();
        kesta::SetWorkingDirectory(data.Path());
        kesta::SetSettingsRoot(&settings.tree);
        kesta::SetResourceManager(&manager);
        velm::graphics::CImage::SetResourceManager(&manager);
        ASSERT_TRUE(velm::misc::CStringTable::Instance()->LoadFile(DataPath(L"properties/strings.xml")));
        repository.reset(new kesta::CRepository());
        kesta::SetRepository(repository.get());
        lua.reset(new velm::lua::CLua(L"main", false));
        ASSERT_TRUE(lua->Run("game = {} function game.GetDataString(t) "
                             "return string.format('%02d.%02d.%04d %02d:%02d', t.wDay, t.wMonth, t.wYear, t.wHour, t.wMinute) end"));
    }
    void TearDown() override {
        lua.reset();
        // The players are saved as the repository goes: while the folders are still the test's.
        kesta::SetRepository(nullptr);
        repository.reset();
        kesta::SetWorkingDirectory(previousFolder);
        velm::graphics::CImage::SetResourceManager(nullptr);
        kesta::SetResourceManager(nullptr);
        kesta::SetSettingsRoot(nullptr);
        kesta::SetAppDataFolder(L"");
        const std::wstring strings = saves.File(L"no_strings.xml");
        testsupport::WriteBytes(strings, "<?xml version=\"1.0\"?><Strings></Strings>");
        velm::misc::CStringTable::Instance()->LoadFile(strings);
    }

    // count finished puzzles of the catalogue, the newest first, at their widest:
    // a large cut, long times, many hints; record i names player(i).
    void AddRecords(int count, const std::function<std::wstring(int)>& player) {
        const std::vector<std::wstring> files = CatalogueFiles();
        ASSERT_FALSE(files.empty());
        for (int i = 0; i < count; ++i) {
            kesta::CPuzzle puzzle(files[size_t(i) % files.size()]);
            kesta::CPuzzleStatePtr state = puzzle.GetState()->Clone();
            state->GetCut().SetRotate(i % 2 == 0);
            state->GetCut().SetGrid(36, 27);
            kesta::CGameState& game = state->GetGameState();
            game.PlayTime = 28000.0f + 36000000.0f * float(i);
            game.UsedHintAmount = 100 + i;
            game.LastPlayDate.wYear = 2026;
            game.LastPlayDate.wMonth = 12;
            game.LastPlayDate.wDay = 28;
            game.LastPlayDate.wHour = 23;
            game.LastPlayDate.wMinute = 58;
            repository->Records.push_back({player(i), state});
        }
    }
    // Loaded and laid out as the main menu opens it.
    boost::intrusive_ptr<kesta::CRecordWindow> Open() {
        boost::intrusive_ptr<kesta::CRecordWindow> window(new kesta::CRecordWindow());
        window->Load(settings.Group(L"GUI").GetChildByAttribute(L"window", L"id", L"finished_puzzles", true),
                     settings.Group(L"GUITemplates"));
        window->UpdateLayout();
        return window;
    }
    static velm::gui::CTableWidgetPtrT Table(const boost::intrusive_ptr<kesta::CRecordWindow>& window) {
        return velm::gui::GetChildWidget<velm::gui::CTableWidget>(window.get(), L"table_finished_puzzles");
    }

    testsupport::TempDir saves;
    std::wstring previousFolder;
    std::unique_ptr<kesta::CRepository> repository;
    std::unique_ptr<velm::lua::CLua> lua;
};

// The records window as the shipped data lays it out, in the real fonts, with more
// records than it shows at once: every title and value lies inside its column with
// room on either side, the table lies inside the window above its buttons, and
// the rows it does not show are reached with its scroll bar, down to the last.
TEST_F(RecordsData, RecordsFitTheirColumnsAndEveryRowCanBeSeen) {
    AddRecords(12, [](int i) { return i % 2 ? L"Wilhelmina Quartermaine" : L"Mo"; });
    boost::intrusive_ptr<kesta::CRecordWindow> window = Open();
    velm::gui::CTableWidgetPtrT table = Table(window);
    ASSERT_TRUE(table);
    const int rows = table->GetCellsCount().Y;
    ASSERT_EQ(rows, 13) << "the titles and a row per record";
    const std::vector<float>& widths = table->GetColumnWidths();
    float right = 0;
    for (float w : widths) right += w;
    int labels = 0;
    for (int r = 0; r < rows; ++r)
        for (int c = 1; c < table->GetCellsCount().X; ++c) {
            const velm::gui::CWidget* cell = table->GetCell(r, c);
            ASSERT_TRUE(cell);
            for (const auto& child : cell->GetChildren()) {
                const auto* label = dynamic_cast<const velm::gui::CLabelWidget*>(child.get());
                if (!label) continue;
                ++labels;
                const std::wstring text = label->GetText();
                const velm::gui::CLabelWidget bare(label->GetFont(), text, L"", 0);
                const std::string at = std::to_string(r) + "," + std::to_string(c) + " " + std::string(text.begin(), text.end());
                EXPECT_GE(label->GetSize().X, bare.GetPreferredSize().X) << at << ": clipped";
                EXPECT_GE(label->GetOffset().X, 6.0f) << at << ": no room on the left";
                EXPECT_LE(label->GetOffset().X + label->GetSize().X, widths[size_t(c)] - 6.0f) << at << ": no room on the right";
                EXPECT_GE(label->GetOffset().Y, 0.0f) << at;
                EXPECT_LE(label->GetOffset().Y + label->GetSize().Y, table->GetRowHeights()[size_t(r)]) << at;
            }
        }
    EXPECT_EQ(labels, rows * 6);

    // Inside the window, clear of its frame and above the buttons.
    const velm::gui::Insets<float>& insets = window->GetInsets();
    EXPECT_GE(table->GetOffset().X, insets.Left);
    EXPECT_LE(table->GetOffset().X + table->GetSize().X, window->GetSize().X - insets.Right);
    const auto clear = window->GetWidget(L"clear", true);
    ASSERT_TRUE(clear);
    EXPECT_LE(table->GetOffset().Y + table->GetSize().Y, clear->GetOffset().Y);

    // The bar shows right of the last column and scrolls the last row into the table.
    velm::gui::CScrollWidgetPtrT bar = table->GetScrollBar();
    ASSERT_TRUE(bar);
    EXPECT_FALSE(bar->IsHidden());
    EXPECT_GE(bar->GetOffset().X, right);
    EXPECT_LE(bar->GetOffset().X + bar->GetSize().X, table->GetSize().X);
    bar->SetValue(bar->GetMaxValue());
    table->PlaceCells();
    const velm::gui::CWidget* last = table->GetCell(rows - 1, 1);
    EXPECT_LE(last->GetOffset().Y + last->GetSize().Y, table->GetSize().Y + 0.5f);
    EXPECT_GE(last->GetOffset().Y, table->GetRowHeights()[0]) << "below the titles";
}

// Names as long as a player can type them, in the shipped fonts, with a few
// records and with more than the window shows: the window keeps its size, the
// table and its bar stay inside it, and each name is cut to its column, ending
// in "...", rather than widening it.
TEST_F(RecordsData, ALongNameIsCutToItsColumnAndTheWindowKeepsItsSize) {
    const velm::misc::Vector<float> size = Open()->GetSize();
    for (const wchar_t* name : {L"Wolfgang Maximilian Wood", L"WWWWWWWWWWWWWWWWWWWWWWWW"})
        for (int records : {2, 12}) {
            SCOPED_TRACE(std::string(name, name + wcslen(name)) + ", " + std::to_string(records) + " records");
            repository->Records.clear();
            AddRecords(records, [name](int i) { return i % 3 == 1 ? std::wstring(L"Mo") : std::wstring(name); });
            boost::intrusive_ptr<kesta::CRecordWindow> window = Open();
            velm::gui::CTableWidgetPtrT table = Table(window);
            ASSERT_TRUE(table);
            EXPECT_EQ(window->GetSize().X, size.X);
            EXPECT_EQ(window->GetSize().Y, size.Y);
            const velm::gui::Insets<float>& insets = window->GetInsets();
            EXPECT_GE(table->GetOffset().X, insets.Left);
            EXPECT_LE(table->GetOffset().X + table->GetSize().X, window->GetSize().X - insets.Right) << "past the frame";
            float right = 0;
            for (float w : table->GetColumnWidths()) right += w;
            EXPECT_LE(right, table->GetSize().X + 0.5f);
            velm::gui::CScrollWidgetPtrT bar = table->GetScrollBar();
            ASSERT_TRUE(bar);
            EXPECT_EQ(bar->IsHidden(), records < 6);
            if (!bar->IsHidden()) {
                EXPECT_GE(bar->GetOffset().X + 0.5f, right);
                EXPECT_LE(bar->GetOffset().X + bar->GetSize().X, table->GetSize().X + 0.5f) << "the bar outside the table";
            }
            const float column = table->GetColumnWidths()[1];
            int cut = 0;
            for (int r = 1; r <= records; ++r) {
                const std::wstring player = r % 3 == 2 ? L"Mo" : name;
                auto label = velm::gui::GetChildWidget<velm::gui::CLabelWidget>(table->GetCell(r, 1), L"name");
                ASSERT_TRUE(label);
                const std::wstring text = label->GetText();
                const std::string at = "row " + std::to_string(r) + ": " + std::string(text.begin(), text.end());
                EXPECT_GE(label->GetSize().X, label->GetPreferredSize().X) << at;
                EXPECT_GE(label->GetOffset().X, 0.0f) << at;
                EXPECT_LE(label->GetOffset().X + label->GetSize().X, column) << at << ": past its column";
                if (text == player) continue;
                ++cut;
                ASSERT_GT(text.size(), 3u) << at;
                EXPECT_EQ(text.substr(text.size() - 3), L"...") << at;
                EXPECT_EQ(player.compare(0, text.size() - 3, text, 0, text.size() - 3), 0) << at;
            }
            if (name[0] == L'W') {
                EXPECT_GT(cut, 0) << "a name this wide does not fit";
            }
        }
}

// Without records, from the start or cleared, the table keeps the place the
// window gives it (its buttons stay where they are), with the same rows and
// columns either way; it took the size of its titles alone.
TEST_F(RecordsData, ClearedRecordsLeaveTheTableAsAWindowWithoutRecordsShowsIt) {
    boost::intrusive_ptr<kesta::CRecordWindow> empty = Open();
    velm::gui::CTableWidgetPtrT emptyTable = Table(empty);
    ASSERT_TRUE(emptyTable);
    const CSettingsGroup& element =
        settings.Group(L"GUI").GetChildByAttribute(L"window", L"id", L"finished_puzzles", true)
            .GetChildByAttribute(L"table_widget", L"id", L"table_finished_puzzles", true);
    EXPECT_EQ(emptyTable->GetSize().X, element.GetFloat(L"width"));
    EXPECT_EQ(emptyTable->GetSize().Y, element.GetFloat(L"height"));
    for (int records : {2, 12}) {
        SCOPED_TRACE(std::to_string(records) + " records");
        repository->Records.clear();
        AddRecords(records, [](int) { return L"Wolfgang Maximilian Wood"; });
        boost::intrusive_ptr<kesta::CRecordWindow> window = Open();
        const velm::misc::Vector<float> clear = window->GetWidget(L"clear", true)->GetOffset();
        window->ClearRecords();
        EXPECT_EQ(window->GetWidget(L"clear", true)->GetOffset(), clear) << "the buttons moved";
        EXPECT_TRUE(repository->Records.empty());
        velm::gui::CTableWidgetPtrT table = Table(window);
        ASSERT_TRUE(table);
        EXPECT_EQ(table->GetCellsCount().X, emptyTable->GetCellsCount().X);
        EXPECT_EQ(table->GetCellsCount().Y, emptyTable->GetCellsCount().Y);
        EXPECT_EQ(table->GetSize().X, emptyTable->GetSize().X);
        EXPECT_EQ(table->GetSize().Y, emptyTable->GetSize().Y);
        EXPECT_EQ(table->GetOffset().X, emptyTable->GetOffset().X);
        EXPECT_EQ(table->GetColumnWidths(), emptyTable->GetColumnWidths());
        EXPECT_EQ(table->GetRowHeights(), emptyTable->GetRowHeights());
        EXPECT_TRUE(table->GetScrollBar()->IsHidden());
        EXPECT_EQ(window->GetSize().X, empty->GetSize().X);
    }
}

// The records table with the skin loaded, with no record, one, two, more than it
// shows, and each of them cleared: the titles and a row per record (one empty row
// without records, none under a record), the place the window gives it, and columns as
// wide as the window's definition makes them, whatever the values (the players' gives
// way to the bar while it shows). Scrolled to its end, its last row ends where the table
// does, on the frame's bottom line. The titles lie on the title's own background.
TEST_F(RecordsData, TheTableKeepsItsPlaceAndColumnsWhateverItsRecords) {
    manager.LoadResources(settings.Group(L"Resources").GetChildByAttribute(L"group", L"id", L"gui", true));
    const CSettingsGroup& element =
        settings.Group(L"GUI").GetChildByAttribute(L"window", L"id", L"finished_puzzles", true)
            .GetChildByAttribute(L"table_widget", L"id", L"table_finished_puzzles", true);
    const velm::misc::Vector<float> place(element.GetFloat(L"width"), element.GetFloat(L"height"));
    std::vector<float> columns;  // of the table without records
    for (int records : {0, 1, 2, 7, 12}) {
        repository->Records.clear();
        AddRecords(records, [](int i) { return i % 2 ? L"Wilhelmina Quartermaine" : L"Mo"; });
        boost::intrusive_ptr<kesta::CRecordWindow> window = Open();
        velm::gui::CTableWidgetPtrT table = Table(window);
        ASSERT_TRUE(table);
        for (bool cleared : {false, true}) {
            SCOPED_TRACE(std::to_string(records) + (cleared ? " records cleared" : " records"));
            if (cleared) window->ClearRecords();
            const int rows = table->GetCellsCount().Y;
            EXPECT_EQ(rows, std::max(2, cleared ? 1 : records + 1));
            EXPECT_EQ(table->GetSize(), place);
            velm::gui::CScrollWidgetPtrT bar = table->GetScrollBar();
            ASSERT_TRUE(bar);
            ASSERT_GT(bar->GetSize().X, 0.0f);
            EXPECT_EQ(bar->IsHidden(), rows <= table->GetTableHeight());
            const std::vector<float>& widths = table->GetColumnWidths();
            if (columns.empty()) columns = widths;
            ASSERT_EQ(widths.size(), columns.size());
            for (size_t c = 0; c < widths.size(); ++c)
                EXPECT_FLOAT_EQ(widths[c] + (c == 1 && !bar->IsHidden() ? bar->GetSize().X : 0.0f), columns[c])
                    << "column " << c;
            for (int c = 0; c < table->GetCellsCount().X; ++c) {
                const velm::gui::CTableWidget::CCell* title = table->GetCellRecord(0, c);
                ASSERT_TRUE(title && title->Back);
                EXPECT_EQ(title->BackImageId, L"gui_table_title");
                EXPECT_GT(title->Back->GetImage().GetTextureSize().X, 0) << "column " << c;
                EXPECT_NE(table->GetCellRecord(1, c)->BackImageId, L"gui_table_title");
            }
            if (bar->IsHidden()) continue;
            bar->SetValue(bar->GetMaxValue());
            table->PlaceCells();
            const velm::gui::CWidget* last = table->GetCell(rows - 1, 1);
            EXPECT_FLOAT_EQ(last->GetOffset().Y + last->GetSize().Y, table->GetSize().Y);
        }
    }
}

// Every tab shows its whole caption in the real font, with room on either side
// beyond where the next tab overlaps it, and the row of tabs fits its panel.
TEST_F(DataLoading, TabCaptionsFitTheirTabs) {
    manager.LoadResources(settings.Group(L"Resources").GetChildByAttribute(L"group", L"id", L"load", true));
    manager.LoadResources(settings.Group(L"Fonts"));
    velm::graphics::CImage::SetResourceManager(&manager);
    const CSettingsGroup& templates = settings.Group(L"GUITemplates");
    int captions = 0;
    ForEachElement(settings.Group(L"GUI"), L"tab_widget", [&](const CSettingsGroup& e) {
        SCOPED_TRACE(e.GetValue(L"id"));
        const CSettingsGroup& look =
            templates.GetChildByAttribute(L"tab_template", L"id", e.GetValue(L"tab_template"), true);
        const float overlap = look.GetFloat(L"tab_space");
        float panelWidth = 0;
        ForEachElement(e, L"tab", [&](const CSettingsGroup& t) { panelWidth = std::max(panelWidth, t.GetFloat(L"width")); });
        velm::gui::CTabWidgetPtrT tabs(new velm::gui::CTabWidget());
        tabs->Load(e, templates);
        ASSERT_GT(tabs->EnumPanels(), 0);
        for (int i = 0; i < tabs->EnumPanels(); ++i) {
            const velm::gui::CButtonWidget& button = *tabs->GetPanelButton(i);
            const velm::gui::CLabelWidgetPtrT label = button.GetLabel();
            ASSERT_TRUE(label && label->GetFont());
            const std::wstring caption = label->GetText();
            const velm::gui::CLabelWidget bare(label->GetFont(), caption, L"", 0);
            const float room = (button.GetSize().X - bare.GetPreferredSize().X) / 2;
            EXPECT_GE(room, overlap + 8) << std::string(caption.begin(), caption.end());
            EXPECT_GE(button.GetSize().Y, bare.GetPreferredSize().Y) << std::string(caption.begin(), caption.end());
            ++captions;
        }
        const velm::gui::CButtonWidget& last = *tabs->GetPanelButton(tabs->EnumPanels() - 1);
        EXPECT_LE(last.GetOffset().X + last.GetSize().X + look.GetFloat(L"tab_offset_right"), panelWidth);
    });
    EXPECT_GE(captions, 5);
}


// The main menu as the shipped data lays it out, for a player with started
// puzzles: the pointer resting on a box of the "Started" tab brings up the box's
// tool tip (pieces, rotation, share solved, play time, last played), which stays
// while the pointer rests there and goes when the table scrolls the box away.
TEST_F(RecordsData, AStartedBoxShowsItsToolTip) {
    const std::wstring profiles = saves.File(L"appdata\\saves\\profiles.xml");
    ASSERT_TRUE(velm::misc::CreateFoldersForPath(profiles));
    ASSERT_TRUE(testsupport::WriteBytes(profiles, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<profiles current_guid=\"a1\">"
                                                  "<profile guid=\"a1\" name=\"Ann\" folder=\"a1\"/></profiles>"));
    kesta::SetRepository(nullptr);
    repository.reset(new kesta::CRepository());
    kesta::SetRepository(repository.get());
    ASSERT_TRUE(kesta::GetCurrentProfile());
    const std::vector<std::wstring> files = CatalogueFiles();
    ASSERT_FALSE(files.empty());
    // Seven started puzzles: three rows of the table, which shows two.
    const SYSTEMTIME lastPlayed = {2026, 12, 1, 28, 23, 58, 0, 0};
    for (int i = 0; i < 7; ++i) {
        kesta::CPuzzle puzzle(files[size_t(i) % files.size()]);
        kesta::CPuzzleStatePtr state = puzzle.GetState()->Clone();
        state->GetCut().SetGrid(4, 3);
        state->GetCut().SetRotate(i == 6);  // the newest, in the first cell
        kesta::CGameState& game = state->GetGameState();
        game.PieceAmount = 10;
        game.PlayTime = 307000.0f;
        game.LastPlayDate = lastPlayed;
        state->SetSaveFileName(L"game" + std::to_wstring(i) + L".xml");
        kesta::GetCurrentProfile()->AddPuzzle(state);
    }
    kesta::GetCurrentProfile()->SetTabName(L"save");
    std::uint32_t clock = 1000;
    velm::gui::CToolTipHelperWidget::SetClock([&clock] { return clock; });
    velm::gui::CWindowManager stack;
    velm::gui::SetWindowManager(&stack);
    const testsupport::OnScopeEnd restore([&stack] {
        velm::gui::CToolTipHelperWidget::SetClock(nullptr);
        stack.Clear();
        velm::gui::SetWindowManager(nullptr);
    });
    boost::intrusive_ptr<kesta::CMainMenuWindow> menu(new kesta::CMainMenuWindow());
    menu->Load(settings.Group(L"GUI").GetChildByAttribute(L"window", L"id", L"main_menu_window", true),
               settings.Group(L"GUITemplates"));
    menu->UpdateLayout();
    stack.SetMainWindow(menu);
    stack.Update();
    auto table = velm::gui::GetChildWidget<kesta::CFixedTableWidget>(menu.get(), L"save_table");
    ASSERT_TRUE(table);
    ASSERT_EQ(table->GetRows(), 3);
    const velm::gui::CLabelWidgetPtrT label = menu->GetToolTipLabel();
    ASSERT_TRUE(label);
    auto rest = [&](velm::gui::CWidget* box) {
        const velm::misc::Vector<float> at = box->GetAbsPos(false) + box->GetSize() * 0.5f;
        for (bool broadcast : {false, true}) menu->OnMouseMove(velm::misc::Vector<int>(int(at.X), int(at.Y)), 0, broadcast);
        clock += 600;
        stack.Update();
    };
    const struct {
        int column, row;
        const wchar_t* rotation;
    } cases[] = {{0, 0, L"with rotation"}, {2, 0, L"without rotation"}, {1, 1, L"without rotation"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.column) + ", " + std::to_string(c.row));
        ASSERT_TRUE(table->GetCellWidget(c.column, c.row));
        ASSERT_FALSE(table->GetCellWidget(c.column, c.row)->GetChildren().empty());
        rest(table->GetCellWidget(c.column, c.row)->GetChildren().front().get());
        for (int frame = 0; frame < 3; ++frame) {
            EXPECT_FALSE(label->IsHidden()) << "frame " << frame;
            clock += 100;
            stack.Update();
        }
        EXPECT_EQ(label->GetText(), std::wstring(L"12 pieces, ") + c.rotation +
                                        L"\nSolved: 18%\nTime: 000:05:07\nLast played: 28.12.2026 23:58");
    }
    // Scrolled down a row, the hovered box of the first row is out of sight: its tip goes.
    rest(table->GetCellWidget(1, 0)->GetChildren().front().get());
    ASSERT_FALSE(label->IsHidden());
    ASSERT_TRUE(table->GetScrollBar());
    table->GetScrollBar()->SetValue(table->GetScrollBar()->GetMaxValue());
    table->OnChildAction(L"value_changed", table->GetScrollBar().get());
    stack.Update();
    EXPECT_TRUE(label->IsHidden());
}

// The shipped dock as it is drawn, at rest and with each icon grown under the
// pointer: the strip lies behind every icon and reaches equally far past the
// first and the last, and no icon is cut by the strip, by anything else of the
// table or by the screen's edge.
TEST_F(DataLoading, DockStripLiesBehindTheIconsCentredUnderTheRow) {
    using velm::gui::CBaseWidget;
    using velm::misc::Rect;
    using velm::misc::Vector;
    const boost::intrusive_ptr<velm::gui::CWindow> table = LoadGameWindow();
    auto dock = velm::gui::GetChildWidget<kesta::CMacOsPanelWidget>(table.get(), L"mac_os_panel");
    ASSERT_TRUE(dock);
    const std::vector<kesta::CMacOsPanelWidget::CIconPtrT> icons = dock->GetIcons();
    ASSERT_FALSE(icons.empty());
    const velm::gui::CImageWidgetPtrT strip = dock->GetBackground();
    ASSERT_TRUE(strip);

    // The chain from the table down to the widget.
    auto chain = [&](const CBaseWidget* w) {
        std::vector<const CBaseWidget*> out;
        while (w) {
            out.insert(out.begin(), w);
            const velm::gui::CWidget* child = dynamic_cast<const velm::gui::CWidget*>(w);
            w = child ? child->GetParent() : nullptr;
        }
        return out;
    };
    // Whether a is drawn after b, over it: a parent draws its children after
    // itself, the last of its list first.
    auto drawnOver = [&](const CBaseWidget* a, const CBaseWidget* b) {
        const std::vector<const CBaseWidget*> ca = chain(a), cb = chain(b);
        size_t k = 0;
        while (k < ca.size() && k < cb.size() && ca[k] == cb[k]) ++k;
        if (k == cb.size()) return k < ca.size();  // a lies inside b
        if (k == ca.size()) return false;          // b lies inside a
        for (const velm::gui::CWidgetPtrT& c : ca[k - 1]->GetChildren()) {
            if (c.get() == ca[k]) return true;
            if (c.get() == cb[k]) return false;
        }
        return false;
    };
    auto onScreen = [&](const CBaseWidget& w) {
        const Vector<float> at = w.GetAbsPos(false), size = w.GetSize();
        return Rect<float>(at.X, at.Y, size.X, size.Y);
    };
    // Every shown widget of the table drawn over the icon where it lies.
    std::function<void(const CBaseWidget&, const CBaseWidget&, std::vector<std::wstring>&)> over =
        [&](const CBaseWidget& w, const CBaseWidget& icon, std::vector<std::wstring>& out) {
            for (const velm::gui::CWidgetPtrT& c : w.GetChildren()) {
                if (!w.IsChildShown(*c) || c.get() == &icon) continue;
                if (drawnOver(c.get(), &icon) && onScreen(*c).IsIntersects(onScreen(icon)))
                    out.push_back(c->GetId().empty() ? L"(no id) under " + w.GetId() : c->GetId());
                over(*c, icon, out);
            }
        };

    const Rect<float> screen(0, 0, table->GetSize().X, table->GetSize().Y);
    std::vector<std::pair<std::string, Vector<int> > > pointers = {{"at rest", velm::gui::FarOffPoint()}};
    for (size_t i = 0; i < icons.size(); ++i) {
        const velm::gui::CWidget& icon = *icons[i]->widget;
        pointers.push_back({"on " + velm::misc::WideToUtf8(icon.GetId()),
                            Vector<int>(int(icon.GetOffset().X + icons[i]->baseWidth * 0.5f),
                                        int(icon.GetOffset().Y + icons[i]->baseHeight * 0.5f))});
    }
    for (const auto& pointer : pointers) {
        SCOPED_TRACE(pointer.first);
        // Twice: the distances are taken from the icons' sizes of the move before.
        for (int move = 0; move < 2; ++move) dock->OnMouseMove(pointer.second, 0, true);
        table->Update();  // as the next frame: the panel lays out its strip, the lists take their order

        const velm::gui::CWidget& first = *icons.front()->widget;
        const velm::gui::CWidget& last = *icons.back()->widget;
        const float left = first.GetOffset().X - strip->GetOffset().X;
        const float right = strip->GetOffset().X + strip->GetSize().X - (last.GetOffset().X + last.GetSize().X);
        EXPECT_GT(left, 0.0f) << "the strip reaches past the first icon";
        EXPECT_NEAR(left, right, 0.5f) << "the strip is centred under the row";
        for (const kesta::CMacOsPanelWidget::CIconPtrT& icon : icons) {
            const std::string id = velm::misc::WideToUtf8(icon->widget->GetId());
            EXPECT_TRUE(drawnOver(icon->widget.get(), strip.get())) << id << " lies under the strip";
            EXPECT_TRUE(screen.IsContains(onScreen(*icon->widget))) << id << " leaves the screen";
            std::vector<std::wstring> covering;
            over(*table, *icon->widget, covering);
            for (const std::wstring& c : covering)
                ADD_FAILURE() << id << " lies under " << velm::misc::WideToUtf8(c);
        }
    }
}
