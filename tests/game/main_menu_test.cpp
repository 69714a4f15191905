// The main menu: catalogue boxes in the panels of their tabs, the saved games
// and their tab, the greeting, deleting a saved game, starting and cutting.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "bindings/bindings.h"
#include "game/cut_window.h"
#include "game/dialog_windows.h"
#include "game/fixed_table_widget.h"
#include "game/main_menu_window.h"
#include "game/record_windows.h"
#include "game/script_registration.h"
#include "gui/label_widget.h"
#include "gui/tool_tip_helper_widget.h"
#include "gui/toolbar_widget.h"
#include "lua/lua_host.h"
#include "screens_fixture.h"

using kesta::CMainMenuWindow;
using kesta::CPuzzlePtr;
using kesta::CPuzzleWidget;
using velm::gui::CBaseWidget;
using velm::misc::Vector;

namespace {

using screenstest::kEscape;
using screenstest::StringTable;

// Counts the options applied.
struct VolumeCount : screenstest::NoTarget {
    void SetGroupVolume(const std::wstring&, float) override { ++calls; }
    int calls = 0;
};

class MainMenu : public screenstest::Screens {
protected:
    typedef boost::intrusive_ptr<CMainMenuWindow> MenuPtr;

    // A catalogue entry of the picture "pic" shown in that tab at that place.
    CPuzzlePtr AddToCatalogue(const std::wstring& name, const std::wstring& tab, float x, float y) {
        CPuzzlePtr puzzle = MakePuzzle(L"pic", 0.5f);
        puzzle->GetState()->SetOwnerTabId(tab);
        puzzle->GetState()->SetWidgetOffset(Vector<float>(x, y));
        puzzle->GetState()->GetCut().SetGrid(3, 2);
        repository->Catalogue[velm::misc::AppendPath(kesta::GetWorkingDirectory(), L"puzzles\\" + name + L".xml")] =
            puzzle;
        return puzzle;
    }
    // A game the current player has started (the newest comes first).
    kesta::CPuzzleStatePtr AddSavedGame() {
        CPuzzlePtr puzzle = MakePuzzle(L"pic", 0.5f);
        puzzle->GetState()->GetCut().SetGrid(3, 2);
        puzzle->GetState()->GetGameState().PieceAmount = 4;  // two joins made: not an untouched game
        kesta::GetCurrentProfile()->AddPuzzle(puzzle->GetState());
        return puzzle->GetState();
    }
    // As the flow opens it: loaded, laid out, the main window.
    MenuPtr OpenMenu() {
        MenuPtr menu(new CMainMenuWindow());
        menu->Load(Window(L"main_menu_window"), velm::core::CSettingsGroup::GetEmpty());
        menu->UpdateLayout();
        windows.SetMainWindow(menu);
        windows.Update();
        return menu;
    }
    static velm::gui::CTabWidget* Tab(const MenuPtr& menu) {
        return velm::gui::GetChildWidget<velm::gui::CTabWidget>(menu.get(), L"puzzle_manager_tab").get();
    }
    // The puzzles of the boxes in the panel whose content id is tab.
    static std::set<CPuzzlePtr> PanelPuzzles(const MenuPtr& menu, const wchar_t* tab) {
        std::set<CPuzzlePtr> puzzles;
        for (const auto& child : Tab(menu)->GetPanelContent(tab)->GetChildren())
            if (auto* box = dynamic_cast<CPuzzleWidget*>(child.get())) puzzles.insert(box->GetPuzzle());
        return puzzles;
    }
    static CPuzzleWidget* BoxOf(const MenuPtr& menu, const CPuzzlePtr& puzzle) {
        for (const auto& box : menu->GetPuzzleWidgets())
            if (box->GetPuzzle() == puzzle) return box.get();
        return nullptr;
    }
    // The box in the saved-game table's cell, or null.
    static CPuzzleWidget* SavedBox(const MenuPtr& menu, int column, int row) {
        auto table = velm::gui::GetChildWidget<kesta::CFixedTableWidget>(menu.get(), L"save_table");
        velm::gui::CWidget* holder = table ? table->GetCellWidget(column, row) : nullptr;
        if (holder)
            for (const auto& child : holder->GetChildren())
                if (auto* box = dynamic_cast<CPuzzleWidget*>(child.get())) return box;
        return nullptr;
    }
    static kesta::CPuzzleStatePtr SelectedState(const MenuPtr& menu) {
        return menu->GetSelectedWidget() ? menu->GetSelectedWidget()->GetPuzzle()->GetState() : nullptr;
    }
    static int SaveTabFlags(const MenuPtr& menu) {
        velm::gui::CTabWidget* tab = Tab(menu);
        return tab->GetPanelButton(tab->GetPanelIndex(L"save"))->GetFlags() &
               (CBaseWidget::FlagHidden | CBaseWidget::FlagDisabled);
    }
    static void Press(const MenuPtr& menu, const wchar_t* id) {
        menu->OnChildAction(L"pressed", menu->GetWidget(id, true).get());
    }
    // A left press on a saved box's delete button: the box is selected first, then the button raises "pressed".
    static void PressDelete(CPuzzleWidget* box) {
        ASSERT_TRUE(box);
        velm::gui::CWidgetPtrT button = box->GetWidget(L"delete_puzzle");
        ASSERT_TRUE(button);
        box->OnMouseDown(Vector<int>(1, 1), velm::gui::CWidget::LeftButton, 0, false);
        box->OnChildAction(L"pressed", button.get());
    }
};

TEST_F(MainMenu, CatalogueBoxesGoToThePanelOfTheirTab) {
    StringTable strings(dir);
    OpenRepository({{"a1", "Ann"}});
    AddPicture(L"pic", 90, 60);
    const CPuzzlePtr distant = AddToCatalogue(L"a_far", L"animals", 300, 200);
    const CPuzzlePtr closest = AddToCatalogue(L"b_near", L"animals", 10, 10);
    const CPuzzlePtr pattern = AddToCatalogue(L"c_pattern", L"patterns", 40, 30);
    const CPuzzlePtr lost = AddToCatalogue(L"d_lost", L"nowhere", 0, 0);
    MenuPtr menu = OpenMenu();

    EXPECT_EQ(menu->GetPuzzleWidgets().size(), 4u);
    EXPECT_EQ(PanelPuzzles(menu, L"animals"), std::set<CPuzzlePtr>({distant, closest})) << "the catalogue's own puzzles";
    EXPECT_EQ(PanelPuzzles(menu, L"patterns"), std::set<CPuzzlePtr>({pattern}));
    EXPECT_TRUE(PanelPuzzles(menu, L"empty").empty());
    EXPECT_TRUE(PanelPuzzles(menu, L"save").empty());
    ASSERT_TRUE(BoxOf(menu, lost));
    EXPECT_FALSE(BoxOf(menu, lost)->GetParent()) << "a tab no panel has shows its box nowhere";
    EXPECT_EQ(BoxOf(menu, distant)->GetOffset(), Vector<float>(300, 200)) << "where the description puts it";
    // The tool tip covers the box and names the pieces and the rotation.
    velm::gui::CToolTipHelperWidget* tip = nullptr;
    for (const auto& child : BoxOf(menu, closest)->GetChildren())
        if (auto* t = dynamic_cast<velm::gui::CToolTipHelperWidget*>(child.get())) tip = t;
    ASSERT_TRUE(tip);
    EXPECT_EQ(tip->GetText(), L"6 pieces, upright");
    EXPECT_EQ(tip->GetSize(), BoxOf(menu, closest)->GetSize());

    // No remembered tab: the first panel, and in it the box nearest its corner.
    velm::gui::CTabWidget* tab = Tab(menu);
    EXPECT_EQ(tab->GetSelectedPanel(), 0);
    EXPECT_EQ(menu->GetSelectedWidget().get(), BoxOf(menu, closest));
    // Another tab is remembered for the player and selects its own box; one with no box keeps the selection.
    kesta::CProfilePtr profile = kesta::GetCurrentProfile();
    tab->SelectPanel(tab->GetPanelIndex(L"patterns"));
    EXPECT_EQ(profile->GetTabName(), L"patterns");
    EXPECT_EQ(menu->GetSelectedWidget().get(), BoxOf(menu, pattern));
    tab->SelectPanel(tab->GetPanelIndex(L"empty"));
    EXPECT_EQ(profile->GetTabName(), L"empty");
    EXPECT_EQ(menu->GetSelectedWidget().get(), BoxOf(menu, pattern));
}

TEST_F(MainMenu, GreetingNamesThePlayerAsTypedOrNobody) {
    StringTable strings(dir);
    strings.Load("<string id=\"58\">turned</string><string id=\"60\">Hello, stranger</string>");
    const struct {
        const char* name;  // null: no player
        const wchar_t* greeting;
    } cases[] = {
        {"Ann", L"Welcome, Ann!"},
        {"50% $58 %ls %d", L"Welcome, 50% $58 %ls %d!"},  // neither a format nor a string-table reference
        {nullptr, L"Hello, stranger"},
    };
    for (const auto& c : cases) {
        if (c.name) OpenRepository({{"a1", c.name}});
        else OpenRepository({});
        MenuPtr menu = OpenMenu();
        auto label = velm::gui::GetChildWidget<velm::gui::CLabelWidget>(menu.get(), L"welcome_label");
        ASSERT_TRUE(label);
        EXPECT_EQ(label->GetText(), c.greeting) << (c.name ? c.name : "no player");
    }
    // Without that text in the table the label stays empty rather than greeting nobody.
    strings.Load("");
    OpenRepository({});
    MenuPtr menu = OpenMenu();
    EXPECT_EQ(velm::gui::GetChildWidget<velm::gui::CLabelWidget>(menu.get(), L"welcome_label")->GetText(), L"");
}

// Without a player the options ask for one first: the menu greets the player
// made there at once, whether the options came from the button or from Escape.
TEST_F(MainMenu, APlayerMadeBeforeTheOptionsIsGreetedAtOnce) {
    StringTable strings(dir);
    strings.Load("<string id=\"60\">Hello, stranger</string>");
    velm::lua::CLua lua(L"main", false);
    velm::lua::RegisterEngineBindings(lua);
    kesta::RegisterScriptBindings(lua);
    ASSERT_TRUE(lua.Run("profile = {} options = {} asked, shown = 0, 0\n"
                        "function profile.run_create_new_profile_dialog()\n"
                        "    asked = asked + 1 kesta.misc.GetRepository().ProfileManager.AddProfile('Nia') return 1\n"
                        "end\n"
                        "function options.RunOptions() shown = shown + 1 return 1 end"));
    auto count = [&lua](const char* name) {
        lua_getglobal(lua.GetState(), name);
        const int n = int(lua_tointeger(lua.GetState(), -1));
        lua_pop(lua.GetState(), 1);
        return n;
    };
    for (bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "escape" : "button");
        OpenRepository({});
        MenuPtr menu = OpenMenu();
        auto label = velm::gui::GetChildWidget<velm::gui::CLabelWidget>(menu.get(), L"welcome_label");
        ASSERT_TRUE(label);
        EXPECT_EQ(label->GetText(), L"Hello, stranger");
        const int asked = count("asked"), shown = count("shown");
        if (escape) EXPECT_TRUE(menu->OnKeyDown(kEscape, 0, 0, false));
        else Press(menu, L"options");
        EXPECT_EQ(count("asked"), asked + 1);
        EXPECT_EQ(count("shown"), shown + 1) << "the options still follow";
        EXPECT_EQ(label->GetText(), L"Welcome, Nia!");
    }
}

TEST_F(MainMenu, SavedGamesNewestFirstAndTheirTabOnlyWhenThereAreSome) {
    OpenRepository({{"a1", "Ann"}});
    AddPicture(L"pic", 90, 60);
    AddToCatalogue(L"a", L"animals", 10, 10);
    kesta::CProfilePtr profile = kesta::GetCurrentProfile();
    profile->SetTabName(L"save");
    MenuPtr menu = OpenMenu();
    EXPECT_EQ(SaveTabFlags(menu), CBaseWidget::FlagHidden | CBaseWidget::FlagDisabled);
    EXPECT_EQ(profile->GetTabName(), L"") << "nothing saved: the remembered tab is forgotten";
    EXPECT_EQ(Tab(menu)->GetSelectedPanel(), 0);
    EXPECT_FALSE(SavedBox(menu, 0, 0));

    const kesta::CPuzzleStatePtr older = AddSavedGame(), newer = AddSavedGame();
    profile->SetTabName(L"save");
    menu->Refresh();
    EXPECT_EQ(SaveTabFlags(menu), 0);
    EXPECT_EQ(Tab(menu)->GetSelectedPanel(), Tab(menu)->GetPanelIndex(L"save"));
    ASSERT_TRUE(SavedBox(menu, 0, 0) && SavedBox(menu, 1, 0));
    EXPECT_EQ(SavedBox(menu, 0, 0)->GetPuzzle()->GetState(), newer) << "the profile's own state";
    EXPECT_EQ(SavedBox(menu, 1, 0)->GetPuzzle()->GetState(), older);
    EXPECT_EQ(SelectedState(menu), newer);
    // Centred in its cell of 200 x 170; the place is kept in the game's state.
    const Vector<float> size = SavedBox(menu, 0, 0)->GetSize();
    EXPECT_EQ(newer->GetWidgetOffset(), Vector<float>((200 - size.X) * 0.5f, (170 - size.Y) * 0.5f));
    EXPECT_EQ(menu->GetPuzzleWidgets().size(), 1u) << "saved boxes are not catalogue boxes";
}

// Cut sizes and times come from the player's files: a product past an int is
// shown whole (and never traps), a broken time within its widest text.
TEST_F(MainMenu, HugeCutsFromFilesShowTheirWholeCount) {
    StringTable strings(dir);
    strings.Load("<string id=\"0\">%d%%</string><string id=\"59\">upright</string><string id=\"15\">%d pieces, %ls, %d%%, %ls</string>");
    OpenRepository({{"a1", "Ann"}});
    AddPicture(L"pic", 90, 60);
    const kesta::CPuzzleStatePtr huge = AddSavedGame(), bigger = AddSavedGame();
    huge->GetCut().SetGrid(100000, 100000);
    huge->GetGameState().PlayTime = INFINITY;
    bigger->GetCut().SetGrid(99999, 99999);
    bigger->GetGameState().PieceAmount = 1;
    EXPECT_EQ(CMainMenuWindow::FormatBoxToolTip(L"$15", *huge), L"10000000000 pieces, upright, 99%, 999999:59:59");
    EXPECT_EQ(CMainMenuWindow::FormatBoxToolTip(L"$15", *bigger), L"9999800001 pieces, upright, 100%, 000:00:00");
    kesta::GetCurrentProfile()->SetTabName(L"save");
    MenuPtr menu = OpenMenu();
    ASSERT_TRUE(SavedBox(menu, 0, 0) && SavedBox(menu, 1, 0));
    repository->Records.push_front(kesta::CRecord{L"Ann", huge->Clone()});
    KeyOnFirstFrame(kEscape);
    kesta::ShowRecordWindow(menu.get(), L"finished_puzzles");
    PressOnFirstFrame(L"other");
    kesta::ShowStatisticWindow(menu.get(), L"game_statistics", bigger);
}

TEST_F(MainMenu, DeleteAsksFirstAndRemovesOnlyWhenConfirmed) {
    OpenRepository({{"a1", "Ann"}});
    AddPicture(L"pic", 90, 60);
    const CPuzzlePtr catalogue = AddToCatalogue(L"a", L"animals", 10, 10);
    kesta::CProfilePtr profile = kesta::GetCurrentProfile();
    const kesta::CPuzzleStatePtr older = AddSavedGame(), newer = AddSavedGame();
    profile->SetTabName(L"save");
    MenuPtr menu = OpenMenu();
    ASSERT_EQ(SelectedState(menu), newer);

    // Cancelled: both games stay, and the first box of the panel is selected again.
    PressOnFirstFrame(L"no");
    PressDelete(SavedBox(menu, 1, 0));
    EXPECT_EQ(host.runs, 1);
    EXPECT_EQ(profile->GetPuzzleCount(), 2u);
    EXPECT_EQ(SelectedState(menu), newer);

    // Confirmed: the pressed box's game goes.
    PressOnFirstFrame(L"yes");
    PressDelete(SavedBox(menu, 1, 0));
    EXPECT_EQ(host.runs, 2);
    ASSERT_EQ(profile->GetPuzzleCount(), 1u);
    EXPECT_EQ(profile->GetPuzzle(0), newer);
    EXPECT_FALSE(SavedBox(menu, 1, 0));
    EXPECT_EQ(SelectedState(menu), newer);

    // The last one: the save tab hides and the first catalogue panel is shown.
    PressOnFirstFrame(L"yes");
    PressDelete(SavedBox(menu, 0, 0));
    EXPECT_EQ(profile->GetPuzzleCount(), 0u);
    EXPECT_EQ(SaveTabFlags(menu), CBaseWidget::FlagHidden | CBaseWidget::FlagDisabled);
    EXPECT_EQ(Tab(menu)->GetSelectedPanel(), 0);
    EXPECT_EQ(menu->GetSelectedWidget().get(), BoxOf(menu, catalogue));
    EXPECT_LT(host.frames, 10) << "each question was answered at once";
}

// One play request starts the puzzle. From then on, until the table replaces the menu at the next
// frame, the menu acts on nothing: keys a player pressed while the puzzle was loading (Escape opens
// no options), its buttons, its tabs. A start that makes no table leaves the menu to the player.
TEST_F(MainMenu, WhileAPuzzleStartsTheMenuActsOnNothing) {
    OpenRepository({{"a1", "Ann"}});
    AddPicture(L"pic", 90, 60);
    MenuPtr menu = OpenMenu();
    int started = 0;
    velm::gui::CWindowPtrT table(new velm::gui::CWindow());
    bool makes = true;
    VolumeCount volumes;
    kesta::SetOptionsTarget(&volumes);
    // A key sent as the window gets it.
    auto key = [this](int code) {
        windows.WindowProc(nullptr, WM_KEYDOWN, WPARAM(code), 1);
        windows.WindowProc(nullptr, WM_KEYUP, WPARAM(code), LPARAM(0xC0000001));
    };
    kesta::SetGameWindowMaker([&](const CPuzzlePtr&) {
        ++started;
        key(kEscape);  // pressed while the puzzle loaded
        return makes ? table : velm::gui::CWindowPtrT();
    });
    // Nothing selected: the buttons do nothing.
    Press(menu, L"play");
    Press(menu, L"cut");
    EXPECT_EQ(started, 0);
    EXPECT_FALSE(menu->GetChildWindow());

    const CPuzzlePtr catalogue = AddToCatalogue(L"a", L"animals", 10, 10);
    menu = OpenMenu();
    volumes.calls = 0;
    Press(menu, L"play");
    Press(menu, L"play");
    menu->OnChildAction(L"play", BoxOf(menu, catalogue));
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(menu->IsPuzzleStarting());
    key(kEscape);
    EXPECT_TRUE(menu->OnKeyDown(kEscape, 0, 0, false));
    Press(menu, L"options");
    EXPECT_EQ(volumes.calls, 0) << "no options dialog";
    Press(menu, L"cut");
    EXPECT_FALSE(menu->GetChildWindow()) << "no cut window";
    // A click on another tab's button changes nothing.
    auto clickTab = [this](const MenuPtr& m, const wchar_t* id) {
        velm::gui::CTabWidget* tab = Tab(m);
        velm::gui::CButtonWidget* button = tab->GetPanelButton(tab->GetPanelIndex(id));
        ASSERT_TRUE(button);
        button->SetSize(60, 20);  // the test's tab buttons have no pictures to size them
        const Vector<float> at = button->GetAbsPos(true) + button->GetSize() * 0.5f;
        const LPARAM point = MAKELPARAM(int(at.X), int(at.Y));
        windows.WindowProc(nullptr, WM_MOUSEMOVE, 0, point);
        windows.WindowProc(nullptr, WM_LBUTTONDOWN, MK_LBUTTON, point);
        windows.WindowProc(nullptr, WM_LBUTTONUP, 0, point);
    };
    const int shown = Tab(menu)->GetSelectedPanel();
    ASSERT_NE(shown, Tab(menu)->GetPanelIndex(L"patterns"));
    clickTab(menu, L"patterns");
    EXPECT_EQ(Tab(menu)->GetSelectedPanel(), shown);
    windows.Update();
    EXPECT_EQ(windows.GetMainWindow(), table) << "the table takes over";

    // A start that makes no table: the menu is the player's again.
    makes = false;
    menu = OpenMenu();
    Press(menu, L"play");
    EXPECT_EQ(started, 2);
    EXPECT_FALSE(menu->IsPuzzleStarting());
    volumes.calls = 0;
    key(kEscape);
    EXPECT_GT(volumes.calls, 0) << "Escape opens the options";
    clickTab(menu, L"patterns");
    EXPECT_EQ(Tab(menu)->GetSelectedPanel(), Tab(menu)->GetPanelIndex(L"patterns")) << "a tab's button shows its panel";
    Press(menu, L"cut");
    kesta::SetGameWindowMaker(nullptr);
    auto* cut = dynamic_cast<kesta::CCutWindow*>(menu->GetChildWindow().get());
    ASSERT_TRUE(cut);
    EXPECT_NE(cut->GetPuzzle(), catalogue) << "the cut window works on a copy";
    // Escape over the cut window is not the menu's: no options dialog (which applies the options when it ends).
    volumes.calls = 0;
    menu->OnKeyDown(kEscape, 0, 0, false);
    EXPECT_EQ(volumes.calls, 0);
    menu->RemoveChildWindow();
    EXPECT_TRUE(menu->OnKeyDown(kEscape, 0, 0, false));
    EXPECT_GT(volumes.calls, 0);

    // A start from the cut window over the menu is the menu's: a second press of Cut starts
    // nothing more, and with the cut window gone the menu still acts on nothing.
    makes = true;
    kesta::SetGameWindowMaker([&](const CPuzzlePtr&) {
        ++started;
        return table;
    });
    kesta::GetCurrentProfile()->SetTabName(L"animals");
    menu = OpenMenu();
    Press(menu, L"cut");
    cut = dynamic_cast<kesta::CCutWindow*>(menu->GetChildWindow().get());
    ASSERT_TRUE(cut);
    velm::gui::CWidgetPtrT cutButton = cut->GetWidget(L"cut", true);
    ASSERT_TRUE(cutButton);
    cut->OnChildAction(L"pressed", cutButton.get());
    EXPECT_EQ(started, 3);
    EXPECT_TRUE(menu->IsPuzzleStarting());
    cut->OnChildAction(L"pressed", cutButton.get());
    EXPECT_EQ(started, 3);
    menu->RemoveChildWindow();
    volumes.calls = 0;
    key(kEscape);
    EXPECT_EQ(volumes.calls, 0);
    kesta::SetOptionsTarget(&target);
}

// Layouts without the parts the screens look for: nothing breaks, the parts just do nothing.
TEST_F(MainMenu, ScreensWithoutTheirPartsStillWork) {
    StringTable strings(dir);
    OpenRepository({{"a1", "Ann"}});
    AddPicture(L"pic", 90, 60);
    AddToCatalogue(L"a", L"animals", 10, 10);
    AddSavedGame();
    MenuPtr menu(new CMainMenuWindow());
    menu->Load(Window(L"bare"), velm::core::CSettingsGroup::GetEmpty());
    windows.SetMainWindow(menu);
    windows.Update();
    EXPECT_EQ(menu->GetPuzzleWidgets().size(), 1u);
    EXPECT_FALSE(menu->GetSelectedWidget());
    menu->Refresh();
    menu->SelectFirstPuzzle(nullptr);
    menu->OnChildAction(L"select", menu->GetPuzzleWidgets().begin()->get());
    EXPECT_TRUE(menu->GetSelectedWidget());
    velm::gui::CWidgetPtrT remove(new velm::gui::CWidget(L"delete_puzzle", 0, 0));
    KeyOnFirstFrame(kEscape);
    menu->OnChildAction(L"pressed", remove.get());
    EXPECT_EQ(host.runs, 1);
    EXPECT_EQ(kesta::GetCurrentProfile()->GetPuzzleCount(), 1u);

    velm::gui::CWindowPtrT main = ShowMainWindow();
    boost::intrusive_ptr<kesta::CRecordWindow> records(new kesta::CRecordWindow());
    records->Load(Window(L"bare"), velm::core::CSettingsGroup::GetEmpty());
    repository->Records.push_back({L"Ann", AddSavedGame()});
    records->FillRecords();
    records->ClearRecords();
    EXPECT_TRUE(repository->Records.empty());

    // The statistics still show the box and end with a key.
    KeyOnFirstFrame(kEscape);
    EXPECT_EQ(kesta::ShowStatisticWindow(main.get(), L"bare", AddSavedGame()), 0);
    EXPECT_EQ(host.runs, 2);
}

} // namespace
