/*
 * Builds the surroundings that the between-puzzle screens need: a temporary working and data
 * folder, game constants and window layouts parsed into one settings tree, a repository opened
 * from a written profile list, pictures written as PNG files and loaded into a resource manager, a
 * clock driven by a variable, and a window manager. Screens::SetUp registers all of these with the
 * game and GUI services, and TearDown unregisters them in roughly reverse order. ModalHost stands
 * in for the message loop: each modal run calls onFrame and then updates the windows, frame by
 * frame. KeyOnFirstFrame and PressOnFirstFrame queue one input for the next run, so a test must
 * set them before the call that opens the modal window.
 */
#pragma once
// A game folder for the screens between puzzles: working directory, saves with
// one current player, the settings the screens read, pictures registered with a
// resource manager on memory surfaces, a hand-moved clock, and a window stack
// whose modal runs update it frame by frame.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/settings.h"
#include "core/timer.h"
#include "game/game_services.h"
#include "game/game_flow.h"
#include "game/game_settings.h"
#include "game/play_flow.h"
#include "game/options_value.h"
#include "game/repository.h"
#include "graphics/image.h"
#include "graphics/image_fixtures.h"
#include "graphics/resource_manager.h"
#include "gui/widget_factory.h"
#include "gui/window.h"
#include "gui/window_manager.h"
#include "gui/window_services.h"
#include "memory_surfaces.h"
#include "misc/string_table.h"
#include "misc/utils.h"
#include "support/test_support.h"

namespace screenstest {

// The Windows virtual-key codes for Escape and Enter.
const int kEscape = 27, kEnter = 13;

// Each modal run updates the window stack until EndModal (at most maxFrames frames).
class ModalHost : public velm::gui::IWindowHost {
public:
    explicit ModalHost(velm::gui::CWindowManager& manager) : m_manager(manager) {}
    HWND GetHostWindow() override { return nullptr; }
    void RunModal() override {
        // runs and frames add up across the test, so checks on them cover every run since the
        // fixture started.
        ++runs;
        for (int frame = 0; !m_stop && frame < maxFrames; ++frame) {
            if (onFrame) {
                // The callback is copied before the call: a callback that assigns onFrame, usually
                // to nullptr, would otherwise destroy the lambda while it is still running.
                const std::function<void()> call = onFrame;  // it may replace itself
                call();
            }
            // A callback that ended the run stops it before the windows update, so that frame is
            // not counted.
            if (m_stop) break;
            m_manager.Update();
            ++frames;
        }
        // The flag is reset so the next run starts fresh; an EndModal outside a run would end the
        // next run before its first frame.
        m_stop = false;
    }
    void EndModal() override { m_stop = true; }

    // A run that no callback ends stops after this many frames instead of looping forever.
    int maxFrames = 500;
    int runs = 0;
    int frames = 0;
    // Before every frame of a modal run (may end the run).
    std::function<void()> onFrame;

private:
    velm::gui::CWindowManager& m_manager;
    bool m_stop = false;
};

// Options are applied to nothing.
class NoTarget : public kesta::COptionsTarget {
public:
    bool IsFullscreen() const override { return false; }
    bool IsFullScreenForced() const override { return false; }
    void ChangeScreenMode(bool, unsigned, unsigned) override {}
    void SetGroupVolume(const std::wstring&, float) override {}
    void EnableCustomCursors(bool) override {}
};

// Game constants that the screens read; main_menu_window gives a puzzle box a maximum of 100 and
// frame offsets of 4 3 and 2 1.
const char kConstants[] =
    "<Constants>"
    "<puzzle_piece max_piece_amount=\"1000\" min_side_size=\"30\"/>"
    "<curve_coefficient size_increase_power=\"0.1\" skew_power=\"0.4\">"
    "<point x=\"0.22\" y=\"0.0\"/><point x=\"0.44\" y=\"-0.02\"/><point x=\"0.40\" y=\"0.08\"/>"
    "<point x=\"0.30\" y=\"0.19\"/><point x=\"0.35\" y=\"0.29\"/><point x=\"0.50\" y=\"0.29\"/>"
    "<point x=\"0.65\" y=\"0.29\"/><point x=\"0.70\" y=\"0.19\"/><point x=\"0.60\" y=\"0.08\"/>"
    "<point x=\"0.56\" y=\"-0.02\"/><point x=\"0.78\" y=\"0.0\"/></curve_coefficient>"
    "<draw shadow_size=\"2\"><small min=\"0\" max=\"1000\"/></draw>"
    "<cut_window image_max_size=\"600 400\" image_center=\"300 200\" max_skew=\"0.5\"/>"
    "<game_window play_area=\"10 20 800 600\"/>"
    "<main_menu_window><puzzle_widget max_size=\"100\"/><box offset=\"4 3\" second_offset=\"2 1\"/></main_menu_window>"
    "<default_options music_volume=\"0.5\" sound_volume=\"0.5\"/>"
    "</Constants>";

// Window layouts by id. The finished_puzzles table has a header row and two template rows, and
// game_statistics places the hidden thumbnail slot at 20 40, 120 by 90.
const char kWindows[] =
    "<GUI>"
    "<window id=\"main_menu_progress\" width=\"200\" height=\"60\">"
    "<label_widget id=\"message\" abs_pos=\"true\"/><progress_bar_widget id=\"progress\" width=\"180\" height=\"20\"/>"
    "<button_widget id=\"ok\" abs_pos=\"true\"/></window>"
    "<window id=\"cut_window\" width=\"700\" height=\"500\">"
    "<image_widget id=\"image\" abs_pos=\"true\"/><image_widget id=\"background\" abs_pos=\"true\"/>"
    "<image_widget id=\"frame\" abs_pos=\"true\"/>"
    "<button_widget id=\"cut\" abs_pos=\"true\"/><button_widget id=\"exit\" abs_pos=\"true\"/>"
    "<button_widget id=\"default\" abs_pos=\"true\"/><button_widget id=\"save_as_default\" abs_pos=\"true\"/>"
    "<checkbox_widget id=\"rotate\" abs_pos=\"true\"/><slider_widget id=\"difficulty_slider\" abs_pos=\"true\"/>"
    "<slider_widget id=\"skew_slider\" abs_pos=\"true\"/><label_widget id=\"difficulty_value\" abs_pos=\"true\"/>"
    "</window>"
    "<window id=\"question\" width=\"300\" height=\"100\"><button_widget id=\"yes\"/><button_widget id=\"no\"/></window>"
    "<window id=\"clear_table_finished_puzzles\" width=\"300\" height=\"100\"><button_widget id=\"yes\"/>"
    "<button_widget id=\"no\"/></window>"
    "<window id=\"delete_puzzle\" width=\"300\" height=\"100\"><button_widget id=\"yes\"/>"
    "<button_widget id=\"no\"/></window>"
    "<window id=\"finished_puzzles\" width=\"600\" height=\"400\">"
    "<image_widget id=\"background\"/><image_widget id=\"light\"/><image_widget id=\"frame\"/>"
    "<button_widget id=\"clear\"/>"
    "<table_widget id=\"table_finished_puzzles\"><named_object name=\"rows\"><rows>"
    "<row><cell><label_widget text=\"Picture\"/></cell><cell><label_widget text=\"Player\"/></cell></row>"
    "<row><cell><image_widget id=\"image\"/></cell><cell><label_widget id=\"name\"/></cell>"
    "<cell><label_widget id=\"part\"/></cell><cell><label_widget id=\"rotation\"/></cell>"
    "<cell><label_widget id=\"time\"/></cell><cell><label_widget id=\"date\"/></cell>"
    "<cell><label_widget id=\"hint\"/></cell></row>"
    "<row><cell><image_widget id=\"image\"/></cell><cell><label_widget id=\"name\"/></cell>"
    "<cell><label_widget id=\"part\"/></cell><cell><label_widget id=\"rotation\"/></cell>"
    "<cell><label_widget id=\"time\"/></cell><cell><label_widget id=\"date\"/></cell>"
    "<cell><label_widget id=\"hint\"/></cell></row>"
    "</rows></named_object></table_widget></window>"
    "<window id=\"game_statistics\" width=\"400\" height=\"300\">"
    "<label_widget id=\"statistic\" text=\"%d pieces, %ls, %ls\"/><image_widget id=\"image\" abs_pos=\"true\" x=\"20\" y=\"40\" width=\"120\" height=\"90\"/>"
    "<button_widget id=\"replay\"/><button_widget id=\"other\"/></window>"
    "<window id=\"main_menu_window\" width=\"1024\" height=\"768\">"
    "<image_widget id=\"background\"/><image_widget id=\"frame\"/>"
    "<label_widget id=\"welcome_label\" text=\"Welcome, %ls!\"/>"
    "<tab_widget id=\"puzzle_manager_tab\" abs_pos=\"true\" x=\"100\" y=\"80\"><named_object name=\"tabs\"><tabs>"
    "<tab id=\"animals\" caption=\"Animals\" width=\"680\" height=\"380\"/>"
    "<tab id=\"patterns\" caption=\"Patterns\" width=\"680\" height=\"380\"/>"
    "<tab id=\"empty\" caption=\"Empty\" width=\"680\" height=\"380\"/>"
    "<tab id=\"save\" caption=\"Started\" width=\"680\" height=\"380\">"
    "<fixed_table_widget id=\"save_table\" abs_pos=\"true\" x=\"20\" y=\"16\" cell_size_x=\"200\" cell_size_y=\"170\""
    " size_in_imagebox_x=\"3\" size_in_imagebox_y=\"2\" visible_height=\"2\"/></tab>"
    "</tabs></named_object></tab_widget>"
    "<button_widget id=\"play\"/><button_widget id=\"cut\"/><button_widget id=\"finished\"/>"
    "<button_widget id=\"profile\"/><button_widget id=\"options\"/><button_widget id=\"quit\"/></window>"
    "<window id=\"delete_puzzle\" width=\"300\" height=\"100\"><button_widget id=\"yes\"/>"
    "<button_widget id=\"no\"/></window>"
    "<window id=\"main_menu_quit\" width=\"300\" height=\"100\"><button_widget id=\"yes\"/>"
    "<button_widget id=\"no\"/></window>"
    "<window id=\"bare\" width=\"400\" height=\"300\"/>"
    "</GUI>";

// Loads the strings the screens format and empties the table again afterwards.
struct StringTable {
    // Loads the strings the screens use: id 0 for percentages, 58 and 59 for rotation, and 50 for
    // piece counts.
    explicit StringTable(const testsupport::TempDir& dir) : path(dir.File(L"strings.xml")) {
        Load("<string id=\"0\">%d%%</string><string id=\"58\">turned</string><string id=\"59\">upright</string>"
             "<string id=\"50\">%d pieces, %ls</string>");
    }
    // Loads an empty table, so no later test sees these strings.
    ~StringTable() { Load(""); }
    void Load(const std::string& entries) {
        // The file is rewritten on each Load, then reloaded into the shared table instance.
        testsupport::WriteBytes(path, "<?xml version=\"1.0\" encoding=\"utf-8\"?><Strings>" + entries + "</Strings>");
        velm::misc::CStringTable::Instance()->LoadFile(path);
    }
    std::wstring path;
};

class Screens : public ::testing::Test {
protected:
    void SetUp() override {
        velm::gui::RegisterStandardWidgets();
        GetCurrentDirectoryW(MAX_PATH, m_previousFolder);
        // The directory changes before RecordWorkingDirectory, so the game records the temporary
        // folder; saves go to its "appdata" subfolder.
        SetCurrentDirectoryW(dir.Path().c_str());
        kesta::RecordWorkingDirectory();
        kesta::SetAppDataFolder(dir.File(L"appdata"));
        kesta::SetOptionsTarget(&target);
        // Constants and windows go into one settings tree, which becomes the settings root only
        // after both are parsed.
        Parse(kConstants);
        Parse(kWindows);
        kesta::SetSettingsRoot(&settings);
        // The surface factory is set before the manager is registered, so every image that is
        // loaded gets a memory surface.
        manager.SetSurfaceFactory(&surfaces);
        kesta::SetResourceManager(&manager);
        velm::graphics::CImage::SetResourceManager(&manager);
        kesta::SetTimeManager(&time);
        velm::gui::SetWindowManager(&windows);
        velm::gui::SetWindowHost(&host);
        // The game flow is installed last, after every service it may look up is registered.
        kesta::InstallGameFlow();
    }
    void TearDown() override {
        // A test's own maker may hold its locals.
        kesta::SetGameWindowMaker(nullptr);
        kesta::SetPlayFlow(nullptr);
        windows.Clear();
        velm::gui::SetWindowHost(nullptr);
        velm::gui::SetWindowManager(nullptr);
        kesta::SetTimeManager(nullptr);
        // The repository is unregistered before it is destroyed, so the service never holds a
        // freed pointer.
        kesta::SetRepository(nullptr);
        repository.reset();
        velm::graphics::CImage::SetResourceManager(nullptr);
        kesta::SetResourceManager(nullptr);
        kesta::SetSettingsRoot(nullptr);
        kesta::SetOptionsTarget(nullptr);
        kesta::SetAppDataFolder(L"");
        kesta::SetWorkingDirectory(L"");
        SetCurrentDirectoryW(m_previousFolder);
    }

    void Parse(const std::string& body) {
        const std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + body;
        // An ASSERT here ends only this helper; the calling test keeps running.
        ASSERT_TRUE(settings.ParseXml(xml.data(), int(xml.size())));
    }
    void Write(const std::wstring& path, const std::string& text) {
        velm::misc::CreateFoldersForPath(path);
        ASSERT_TRUE(testsupport::WriteBytes(path, text));
    }
    // Players (guid, name); the first is current. No entries: no player at all.
    void OpenRepository(const std::vector<std::pair<std::string, std::string>>& players) {
        // The first player's guid is stored as current; with no players the current guid is empty.
        // Each profile's folder is named after its guid.
        std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<profiles current_guid=\"" +
                          (players.empty() ? std::string() : players[0].first) + "\">";
        for (const auto& p : players)
            xml += "<profile guid=\"" + p.first + "\" name=\"" + p.second + "\" folder=\"" + p.first + "\"/>";
        // The list is written before the repository is built; the old repository is unregistered
        // before reset deletes it.
        Write(dir.File(L"appdata\\saves\\profiles.xml"), xml + "</profiles>");
        kesta::SetRepository(nullptr);
        repository.reset(new kesta::CRepository());
        kesta::SetRepository(repository.get());
    }
    // A picture of w by h registered under the id (a plain pattern).
    void AddPicture(const std::wstring& id, int w, int h) {
        std::vector<uint32_t> pixels(size_t(w) * size_t(h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) pixels[size_t(y) * size_t(w) + size_t(x)] = 0xFF000000u | uint32_t(x * 3 << 8) | uint32_t(y * 5);
        const std::wstring file = id + L".png";
        ASSERT_TRUE(fixtures::WritePng(dir.File(file), w, h, pixels));
        velm::core::CSettings description;
        const std::string xml = "<?xml version=\"1.0\"?><Resources><image id=\"" +
                                std::string(id.begin(), id.end()) + "\" file=\"" + std::string(file.begin(), file.end()) +
                                "\"/></Resources>";
        ASSERT_TRUE(description.ParseXml(xml.data(), int(xml.size())));
        manager.LoadResources(description.GetChild(L"Resources"));
        // Fails the helper when the id did not load as a texture.
        ASSERT_TRUE(manager.GetTexture(id));
    }
    // A catalogue-like puzzle of the picture: default file name, cut settings, no save name.
    kesta::CPuzzlePtr MakePuzzle(const std::wstring& imageId, float pieces, bool rotate = false, int seed = 5) {
        kesta::CPuzzleStatePtr state(new kesta::CPuzzleState(velm::core::CSettingsGroup::GetEmpty()));
        state->SetImageId(imageId);
        state->SetDefaultFileName(L"puzzles\\" + imageId + L".xml");
        // Rotation, seed and the piece value are passed in; the file name is built from the image
        // id.
        state->GetCut() = kesta::CCutParameter(rotate, seed, 0.2f, pieces, 0, 0);
        return kesta::CPuzzlePtr(new kesta::CPuzzle(state, false));
    }
    // The GUI window of that id.
    const velm::core::CSettingsGroup& Window(const wchar_t* id) {
        return settings.GetChild(L"GUI").GetChildByAttribute(L"window", L"id", id);
    }
    // A plain window as the main window, as the menu would be.
    velm::gui::CWindowPtrT ShowMainWindow() {
        velm::gui::CWindowPtrT main(new velm::gui::CWindow());
        main->SetSize(1024, 768);
        windows.SetMainWindow(main);
        // One update puts the new main window on the stack before a test opens windows above it.
        windows.Update();
        return main;
    }
    // The clock counts in thousandths of a millisecond: Tick(16.5) adds 16500, then the time
    // manager rereads it.
    void Tick(double ms) { now += std::int64_t(ms * 1000); time.Update(); }
    // On the first frame of the next modal run: the key to the top window, or a button's press.
    void KeyOnFirstFrame(int key) {
        // The key goes to whichever window is on top at that frame, normally the modal window just
        // opened.
        host.onFrame = [this, key] {
            host.onFrame = nullptr;
            velm::gui::GetTopWindow()->OnKeyDown(key, 0, 0, false);
        };
    }
    void PressOnFirstFrame(const wchar_t* id) {
        host.onFrame = [this, id] {
            host.onFrame = nullptr;
            velm::gui::CBaseWindow* top = velm::gui::GetTopWindow();
            top->OnChildAction(L"pressed", top->GetWidget(id, true).get());
        };
    }

    testsupport::TempDir dir;
    velm::core::CSettings settings;
    NoTarget target;
    gametest::MemorySurfaces surfaces;
    velm::core::CResourceManager manager;
    std::int64_t now = 0;
    // Declared after now, so the clock lambda reads a variable that is already initialised; host
    // likewise follows windows, which it holds by reference.
    velm::core::CTimeManager time{[this] { return now; }};
    velm::gui::CWindowManager windows;
    ModalHost host{windows};
    std::unique_ptr<kesta::CRepository> repository;

private:
    wchar_t m_previousFolder[MAX_PATH];
};

} // namespace screenstest
