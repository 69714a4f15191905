// The key-down, confirmation, records and statistics windows and the puzzle
// thumbnail box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/dialog_windows.h"
#include "game/game_flow.h"
#include "game/puzzle_widget.h"
#include "game/record_windows.h"
#include "gui/button_widget.h"
#include "gui/label_widget.h"
#include "gui/table_widget.h"
#include "lua/lua_host.h"
#include "misc/string_table.h"
#include "screens_fixture.h"

using kesta::CPuzzleWidget;
using velm::gui::CWidget;
using velm::misc::Vector;

namespace {

using screenstest::Screens;
using screenstest::StringTable;

using screenstest::kEnter;
using screenstest::kEscape;

// Takes every key that is broadcast to it.
struct KeyEater : CWidget {
    // The BroadcastOnKeyDown flag makes the window pass key-downs to this widget; returning true
    // marks each key as consumed.
    KeyEater() : CWidget(L"eater", 0, BroadcastOnKeyDown) {}
    bool OnKeyDown(int, int, int, bool) override { return true; }
};

// Notes the actions that reach it.
struct Parent : CWidget {
    Parent() : CWidget(L"parent", 0, 0) {}
    // Records "action:sender id", with "-" when no sender comes; an empty id gives "action:".
    void OnChildAction(const std::wstring& action, CWidget* sender) override {
        actions.push_back(action + L":" + (sender ? sender->GetId() : L"-"));
    }
    std::vector<std::wstring> actions;
};

// A key-down window that logs the actions its handler sees.
struct LoggingKeyWindow : kesta::COnKeyDownWindow {
    std::vector<std::wstring> seen;
    bool endOnAction = false;
    // Ends the modal run with 7 before the base class handles the action, so the test can tell
    // whether the base handling overrides that result.
    void HandleAction(const std::wstring& action, CWidget* sender) override {
        seen.push_back(action);
        if (endOnAction) EndModal(7);
        COnKeyDownWindow::HandleAction(action, sender);
    }
};

class ScreenWindows : public Screens {
protected:
    // PlayTime is in milliseconds: 125000 is shown as 000:02:05. PieceAmount 1 is a state with one
    // piece left, which the percentage box shows as 100%, so the puzzle counts as finished.
    kesta::CPuzzleStatePtr Finished(const std::wstring& image, int columns, int rows, bool rotate, float time, int hints) {
        kesta::CPuzzlePtr p = MakePuzzle(image, 0.5f, rotate);
        p->GetState()->GetCut().SetGrid(columns, rows);
        p->GetState()->GetGameState().PlayTime = time;
        p->GetState()->GetGameState().UsedHintAmount = hints;
        p->GetState()->GetGameState().PieceAmount = 1;
        return p->GetState();
    }
};

TEST_F(ScreenWindows, EscapeAndEnterCloseConfirmationsAndRecordsWithoutAScript) {
    velm::gui::CWindowPtrT main = ShowMainWindow();
    const struct {
        int key;
        int result;
    } cases[] = {{kEscape, 0}, {kEnter, 1}};
    for (const auto& c : cases) {
        KeyOnFirstFrame(c.key);
        EXPECT_EQ(kesta::ShowConfirmationDialog(main.get(), L"question"), c.result) << c.key;
        // After the run the question window must be gone from the main window.
        EXPECT_FALSE(main->GetChildWindow());
        KeyOnFirstFrame(c.key);
        EXPECT_EQ(kesta::ShowRecordWindow(main.get(), L"finished_puzzles"), c.result) << c.key;
        EXPECT_FALSE(main->GetChildWindow());
    }
    PressOnFirstFrame(L"yes");
    EXPECT_EQ(kesta::ShowConfirmationDialog(main.get(), L"question"), 1);
    PressOnFirstFrame(L"no");
    EXPECT_EQ(kesta::ShowConfirmationDialog(main.get(), L"question"), 0);
    // Two cases times two windows, plus the two button presses, make six modal runs.
    EXPECT_EQ(host.runs, 6);
    EXPECT_LT(host.frames, 20) << "each run ended at its first frame";
    // No such window: nothing is run that no key could end.
    EXPECT_EQ(kesta::ShowConfirmationDialog(main.get(), L"no_such_question"), 0);
    EXPECT_EQ(host.runs, 6);
}

TEST_F(ScreenWindows, OnlyTheButtonAgreesToThrowingAGameOrTheRecordsAway) {
    velm::gui::CWindowPtrT main = ShowMainWindow();
    // For these two questions, which throw something away, Enter is taken but must not answer;
    // only a button does.
    for (const wchar_t* id : {L"delete_puzzle", L"clear_table_finished_puzzles"}) {
        for (const wchar_t* button : {L"yes", L"no"}) {
            // Enter first; on the next frame the question must still be there for the button.
            int frame = 0;
            std::wstring topAfterEnter;
            // The first call sends Enter and leaves frame at 1. The second call raises frame to 2,
            // notes the top window's id (still the question if Enter did not close it), then
            // presses the button.
            host.onFrame = [&] {
                velm::gui::CBaseWindow* top = velm::gui::GetTopWindow();
                if (frame++ == 0) {
                    EXPECT_TRUE(top->OnKeyDown(kEnter, 0, 0, false)) << "the key is still taken";
                } else if (frame == 2) {
                    topAfterEnter = top->GetId();
                    top->OnChildAction(L"pressed", top->GetWidget(button, true).get());
                }
            };
            EXPECT_EQ(kesta::ShowConfirmationDialog(main.get(), id), button == std::wstring(L"yes") ? 1 : 0);
            host.onFrame = nullptr;
            EXPECT_EQ(topAfterEnter, id) << "Enter answered the question";
        }
        // Escape still closes these questions, with the answer no.
        KeyOnFirstFrame(kEscape);
        EXPECT_EQ(kesta::ShowConfirmationDialog(main.get(), id), 0) << "Escape still says no";
    }
}

TEST_F(ScreenWindows, KeyActionsReachTheHandlerWhichMayCloseItself) {
    velm::gui::CWindowPtrT main = ShowMainWindow();
    boost::intrusive_ptr<LoggingKeyWindow> window(new LoggingKeyWindow());
    window->endOnAction = true;
    KeyOnFirstFrame(kEnter);
    // Enter becomes the action "key_down_enter"; the handler ends the run with 7, and that value
    // comes back even though the base handler ran afterwards.
    EXPECT_EQ(kesta::RunModalWindow(main.get(), window, L"question"), 7) << "the handler's result stands";
    EXPECT_EQ(window->seen, std::vector<std::wstring>({L"key_down_enter"}));

    // A key a widget consumed raises nothing.
    boost::intrusive_ptr<LoggingKeyWindow> eaten(new LoggingKeyWindow());
    eaten->AddWidget(new KeyEater());
    // The eater consumes Escape, so OnKeyDown reports it handled, and the window raises no action.
    EXPECT_TRUE(eaten->OnKeyDown(kEscape, 0, 0, false));
    EXPECT_TRUE(eaten->seen.empty());
    // Other keys are not taken.
    boost::intrusive_ptr<LoggingKeyWindow> plain(new LoggingKeyWindow());
    // A letter is neither consumed nor turned into an action, so OnKeyDown returns false.
    EXPECT_FALSE(plain->OnKeyDown('A', 0, 0, false));
    EXPECT_TRUE(plain->seen.empty());
}

TEST_F(ScreenWindows, RecordsNewestFirstGrowingPastTheLoadedRows) {
    StringTable strings(dir);
    OpenRepository({{"a1", "Ann"}});
    AddPicture(L"pic", 90, 60);
    boost::intrusive_ptr<kesta::CRecordWindow> window(new kesta::CRecordWindow());
    window->Load(Window(L"finished_puzzles"), velm::core::CSettingsGroup::GetEmpty());
    auto table = velm::gui::GetChildWidget<velm::gui::CTableWidget>(window.get(), L"table_finished_puzzles");
    ASSERT_TRUE(table);
    // The GUI table holds a header and two template rows, three rows in all, even with no records.
    EXPECT_EQ(window->GetMinRowCount(), 3);
    EXPECT_EQ(table->GetCellsCount().Y, 3) << "no records: the header and the loaded rows";

    // Pushed back, front, back: the list reads Bea, Old $58, Cy, and the table shows rows in that
    // order from row 1.
    repository->Records.push_back({L"Old $58", Finished(L"pic", 3, 2, false, 61000, 2)});
    repository->Records.push_front({L"Bea", Finished(L"pic", 4, 3, true, 3723000, 0)});
    repository->Records.push_back({L"Cy", Finished(L"pic", 2, 2, false, 0, 1)});
    window->FillRecords();
    // Three records need four rows, one more than the three loaded, so the table grows.
    EXPECT_EQ(table->GetCellsCount().Y, 4) << "one row per record under the header";
    auto text = [&](int row, int column, const wchar_t* id) {
        auto label = velm::gui::GetChildWidget<velm::gui::CLabelWidget>(table->GetCell(row, column), id);
        return label ? label->GetText() : std::wstring(L"(none)");
    };
    EXPECT_EQ(text(1, 1, L"name"), L"Bea");
    // A 4 by 3 grid gives 12 pieces. The rotation flag picks string 58, "turned"; 3723000 ms is 1
    // h 2 min 3 s.
    EXPECT_EQ(text(1, 2, L"part"), L"12");
    EXPECT_EQ(text(1, 3, L"rotation"), L"turned");
    EXPECT_EQ(text(1, 4, L"time"), L"001:02:03");
    // "$58" in a name is not replaced by string 58 from the table.
    EXPECT_EQ(text(2, 1, L"name"), L"Old $58") << "a player's name is shown as it is";
    EXPECT_EQ(text(2, 3, L"rotation"), L"upright");
    // Column 6 holds the hint count; the columns run image 0, name 1, part 2, rotation 3, time 4,
    // date 5, hint 6.
    EXPECT_EQ(text(2, 6, L"hint"), L"2");
    EXPECT_EQ(text(3, 1, L"name"), L"Cy");
}

TEST_F(ScreenWindows, ClearingRecordsAsksFirst) {
    OpenRepository({{"a1", "Ann"}});
    velm::gui::CWindowPtrT main = ShowMainWindow();
    boost::intrusive_ptr<kesta::CRecordWindow> window(new kesta::CRecordWindow());
    window->Load(Window(L"finished_puzzles"), velm::core::CSettingsGroup::GetEmpty());
    main->AddChildWindow(window);
    repository->Records.push_back({L"Ann", Finished(L"pic", 3, 2, false, 0, 0)});
    repository->Records.push_back({L"Bea", Finished(L"pic", 3, 2, false, 0, 0)});

    // The press "no" is queued for the confirmation that the clear button opens.
    PressOnFirstFrame(L"no");
    window->OnChildAction(L"pressed", window->GetWidget(L"clear", true).get());
    EXPECT_EQ(repository->Records.size(), 2u) << "cancelled";
    EXPECT_LT(host.frames, 5) << "answered at once";
    PressOnFirstFrame(L"yes");
    window->OnChildAction(L"pressed", window->GetWidget(L"clear", true).get());
    // A single "yes" empties the records of both players.
    EXPECT_TRUE(repository->Records.empty()) << "every player's records";
    EXPECT_EQ(host.runs, 2);
}

TEST_F(ScreenWindows, StatisticsShowTheFinishedPuzzleAndEndWithTheChoice) {
    StringTable strings(dir);
    AddPicture(L"pic", 90, 60);
    velm::gui::CWindowPtrT main = ShowMainWindow();
    const struct {
        const wchar_t* button;
        int result;
    } cases[] = {{L"replay", 1}, {L"other", 0}};
    for (const auto& c : cases) {
        kesta::CPuzzleStatePtr state = Finished(L"pic", 4, 3, true, 125000, 0);
        // Clears itself before doing anything, so it acts only on the first frame of each run.
        host.onFrame = [&] {
            host.onFrame = nullptr;
            velm::gui::CBaseWindow* top = velm::gui::GetTopWindow();
            auto label = velm::gui::GetChildWidget<velm::gui::CLabelWidget>(top, L"statistic");
            ASSERT_TRUE(label);
            // The window's format "%d pieces, %ls, %ls" is filled with 4 by 3 = 12, "turned", and
            // 125000 ms shown as 000:02:05.
            EXPECT_EQ(label->GetText(), L"12 pieces, turned, 000:02:05");
            // The box stands where the hidden placeholder is, on a copy of the state.
            auto place = velm::gui::GetChildWidget<velm::gui::CImageWidget>(top, L"image");
            // The placeholder image is hidden; its size is given to the puzzle box, which holds
            // its own copy of the state, not the one passed in.
            EXPECT_EQ(place->GetFlags(), velm::gui::CBaseWidget::FlagHidden);
            CPuzzleWidget* box = nullptr;
            for (const auto& child : top->GetChildren())
                if (auto* b = dynamic_cast<CPuzzleWidget*>(child.get())) box = b;
            ASSERT_TRUE(box);
            EXPECT_NE(box->GetPuzzle()->GetState(), state);
            EXPECT_EQ(place->GetSize(), box->GetSize());
            // "replay" ends the window with 1 and "other" with 0.
            top->OnChildAction(L"pressed", top->GetWidget(c.button, true).get());
        };
        EXPECT_EQ(kesta::ShowStatisticWindow(main.get(), L"game_statistics", state), c.result) << c.button;
    }
}

// One finish, one time: the statistics window that opens after the closing show
// names the minute the records took when the last piece joined, even once the
// clock has moved on; a state that was never stamped gets the time it is shown.
TEST_F(ScreenWindows, OneFinishShowsOneTimeInTheRecordsAndTheStatistics) {
    StringTable strings(dir);
    OpenRepository({{"a1", "Ann"}});
    AddPicture(L"pic", 90, 60);
    // Each reading of the clock is a minute later than the one before.
    velm::lua::CLua lua(L"main", false);
    // The clock script starts minute at 50 and adds one on each read, so the first stamp reads
    // 23:51 and the next 23:52. An unstamped time (year 0) is formatted as an empty string.
    ASSERT_TRUE(lua.Run("minute = 50 game = {} function game.GetDataTime(t) minute = minute + 1 "
                        "t.wYear = 2026 t.wMonth = 12 t.wDay = 15 t.wHour = 23 t.wMinute = minute end "
                        "function game.GetDataString(t) if t.wYear == 0 then return '' end "
                        "return string.format('%02d:%02d', t.wHour, t.wMinute) end"));
    velm::core::CSettings gui;
    // A window like the game's statistics, with a fourth %ls for the finish time.
    const std::string xml = "<?xml version=\"1.0\"?><GUI><window id=\"statistics\" width=\"400\" height=\"300\">"
                            "<label_widget id=\"statistic\" text=\"%d pieces, %ls, %ls, finished %ls\"/>"
                            "<image_widget id=\"image\"/><button_widget id=\"replay\"/><button_widget id=\"other\"/>"
                            "</window></GUI>";
    ASSERT_TRUE(gui.ParseXml(xml.data(), int(xml.size())));
    auto shown = [&](const kesta::CPuzzleStatePtr& state) {
        boost::intrusive_ptr<kesta::CStatisticWindow> window(new kesta::CStatisticWindow(state));
        // Loads the window from the one window element in this GUI, without showing it or starting
        // a modal run.
        window->Load(*gui.GetChild(L"GUI").GetChildren().front(), velm::core::CSettingsGroup::GetEmpty());
        auto label = velm::gui::GetChildWidget<velm::gui::CLabelWidget>(window.get(), L"statistic");
        return label ? label->GetText() : std::wstring(L"(none)");
    };

    // As the game window finishes a puzzle: stamped, then recorded.
    const kesta::CPuzzleStatePtr state = Finished(L"pic", 4, 3, true, 125000, 0);
    // Reads the clock once (minute 51). Showing the window and the record afterwards must not read
    // it again, or they would say 23:52.
    state->UpdateLastPlayDate();
    kesta::AddPuzzleRecord(state);
    ASSERT_EQ(repository->Records.size(), 1u);
    const std::wstring statistics = shown(state);
    EXPECT_EQ(statistics, L"12 pieces, turned, 000:02:05, finished 23:51");
    boost::intrusive_ptr<kesta::CRecordWindow> records(new kesta::CRecordWindow());
    records->Load(Window(L"finished_puzzles"), velm::core::CSettingsGroup::GetEmpty());
    auto table = velm::gui::GetChildWidget<velm::gui::CTableWidget>(records.get(), L"table_finished_puzzles");
    ASSERT_TRUE(table);
    // Column 5 of the first record row holds the date.
    auto date = velm::gui::GetChildWidget<velm::gui::CLabelWidget>(table->GetCell(1, 5), L"date");
    ASSERT_TRUE(date);
    EXPECT_EQ(date->GetText(), L"23:51");
    EXPECT_EQ(shown(repository->Records.front().State), statistics) << "a record shown again keeps its time";

    // Never stamped: the window stamps it.
    EXPECT_EQ(shown(Finished(L"pic", 2, 2, false, 1000, 0)), L"4 pieces, upright, 000:00:01, finished 23:52");
}

class PuzzleBox : public ScreenWindows {};

TEST_F(PuzzleBox, ThumbnailFallsBackToThePictureAndKeepsItsAspect) {
    AddPicture(L"wide", 200, 100);
    AddPicture(L"tall_small", 30, 60);
    AddPicture(L"tall", 300, 600);
    AddPicture(L"square", 50, 50);
    const struct {
        const wchar_t* image;
        Vector<float> size;
    } cases[] = {{L"wide", {100, 50}}, {L"tall", {50, 100}}, {L"square", {100, 100}}, {L"none", {100, 100}}};
    for (const auto& c : cases) {
        boost::intrusive_ptr<CPuzzleWidget> box(new CPuzzleWidget(MakePuzzle(c.image, 0.5f), false));
        EXPECT_EQ(box->GetImage()->GetSize(), c.size) << c.image;
        EXPECT_EQ(box->GetSize(), c.size) << c.image;
        EXPECT_EQ(box->GetPreferredSize(), c.size) << c.image;
    }
    boost::intrusive_ptr<CPuzzleWidget> tall(new CPuzzleWidget(MakePuzzle(L"tall", 0.5f), false));
    // The 30×60 picture registered as "tall_small" is the texture drawn, while the size still
    // follows the 300×600 picture.
    EXPECT_EQ(tall->GetImage()->GetImage().GetTextureSize(), Vector<int>(30, 60)) << "the thumbnail when there is one";
    // The frame reaches beyond the picture by "offset" and "second_offset".
    EXPECT_EQ(tall->GetFrame()->GetOffset(), Vector<float>(-4, -3));
    EXPECT_EQ(tall->GetFrame()->GetSize(), Vector<float>(50 + 6, 100 + 4));
}

TEST_F(PuzzleBox, SavedBoxesCarryDeleteAndPercentage) {
    StringTable strings(dir);
    AddPicture(L"pic", 90, 60);
    auto percentOf = [&](int left) {
        kesta::CPuzzlePtr p = MakePuzzle(L"pic", 0.5f);
        // 5 by 4 is 20 pieces; the box's label is formatted with string 0, "%d%%".
        p->GetState()->GetCut().SetGrid(5, 4);
        p->GetState()->GetGameState().PieceAmount = left;
        boost::intrusive_ptr<CPuzzleWidget> box(new CPuzzleWidget(p, true));
        EXPECT_TRUE(box->GetWidget(L"delete_puzzle"));
        std::wstring percent;
        for (const auto& child : box->GetChildren())
            if (auto* label = dynamic_cast<velm::gui::CLabelWidget*>(child.get()))
                if (label->GetText().find(L'%') != std::wstring::npos) percent = label->GetText();
        return percent;
    };
    EXPECT_EQ(percentOf(20), L"0%");
    EXPECT_EQ(percentOf(1), L"100%");
    // 10 left of 20: (20−10)/(20−1) is 52.6%, cut to 52. The same reading gives 0% at 20 left and
    // 100% at 1 left.
    EXPECT_EQ(percentOf(10), L"52%");
    // A box built without the saved flag has no delete button.
    boost::intrusive_ptr<CPuzzleWidget> catalogue(new CPuzzleWidget(MakePuzzle(L"pic", 0.5f), false));
    EXPECT_FALSE(catalogue->GetWidget(L"delete_puzzle"));
}

TEST_F(PuzzleBox, LeftPressSelectsAndADoubleClickPlays) {
    AddPicture(L"pic", 90, 60);
    boost::intrusive_ptr<Parent> parent(new Parent());
    boost::intrusive_ptr<CPuzzleWidget> box(new CPuzzleWidget(MakePuzzle(L"pic", 0.5f), false));
    parent->AddWidget(box);
    box->OnMouseDown(Vector<int>(5, 5), CWidget::RightButton, 0, false);
    box->OnMouseDown(Vector<int>(5, 5), CWidget::MiddleButton, 0, false);
    // A right press, a middle press, and a left press with the last argument true raise nothing.
    box->OnMouseDown(Vector<int>(5, 5), CWidget::LeftButton, 0, true);
    EXPECT_TRUE(parent->actions.empty());
    box->OnMouseDown(Vector<int>(5, 5), CWidget::LeftButton, 0, false);
    box->OnDoubleClick(Vector<int>(5, 5), 0, false);
    // A plain left press raises "select" and a double click raises "play", both sent with the box
    // itself, whose id is empty.
    EXPECT_EQ(parent->actions, std::vector<std::wstring>({L"select:", L"play:"}));
    // Its position is the puzzle's.
    box->SetOffset(12, 34);
    EXPECT_EQ(box->GetPuzzle()->GetState()->GetWidgetOffset(), Vector<float>(12, 34));
}

} // namespace
