// The game from a copy of the checkout's data folder, closed while a puzzle is being cut:
// with the window's close (Alt+F4, the title bar's button) and with the close button drawn
// in full screen, which shuts the game down from the frame step inside the cut's run. The
// part cut is no puzzle: no table is made of it, and once the game has shut down the
// player's files are as they were, byte for byte.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "game/game_flow.h"
#include "game/game_settings.h"
#include "game/game_window.h"
#include "game/main_menu_window.h"
#include "game/puzzle.h"
#include "gui/progress_bar_widget.h"
#include "gui/window_services.h"
#include "whole_game_fixture.h"

using velm::misc::Vector;

namespace {

// Every file below the folder, by its path under it, with its bytes.
void ReadFolder(const std::wstring& folder, const std::wstring& under, std::map<std::wstring, std::string>& files) {
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            ReadFolder(folder + L"\\" + name, under + name + L"\\", files);
            continue;
        }
        std::string bytes;
        testsupport::ReadBytes(folder + L"\\" + name, bytes);
        files[under + name] = bytes;
    } while (FindNextFileW(find, &found));
    FindClose(find);
}
std::map<std::wstring, std::string> ReadSaves() {
    std::map<std::wstring, std::string> files;
    ReadFolder(kesta::GetSavesFolder(), L"", files);
    return files;
}

// The line of the text where the other text first differs.
std::string LineOfFirstChange(const std::string& text, const std::string& other) {
    size_t at = 0;
    while (at < text.size() && at < other.size() && text[at] == other[at]) ++at;
    const size_t begin = text.rfind('\n', at == 0 ? 0 : at - 1), end = text.find('\n', at);
    const size_t from = begin == std::string::npos ? 0 : begin + 1;
    return text.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

// The files that came, went or changed (with the first line that did).
std::string Changes(const std::map<std::wstring, std::string>& before, const std::map<std::wstring, std::string>& after) {
    std::ostringstream out;
    auto name = [](const std::wstring& w) { return std::string(w.begin(), w.end()); };
    for (const auto& b : before) {
        const auto a = after.find(b.first);
        if (a == after.end())
            out << name(b.first) << " went\n";
        else if (a->second != b.second)
            out << name(b.first) << " changed: " << LineOfFirstChange(b.second, a->second) << "\n  became "
                << LineOfFirstChange(a->second, b.second) << "\n";
    }
    for (const auto& a : after)
        if (!before.count(a.first)) out << name(a.first) << " came\n";
    return out.str();
}

struct QuitCase {
    const char* name;
    bool started;     // a started game of the player's list, played from the menu; else a new one
    bool drawnClose;  // the close button drawn in full screen; else the window's close
};

void PrintTo(const QuitCase& c, std::ostream* out) { *out << c.name; }

class QuitWhileCutting : public kestatest::WholeGame, public ::testing::WithParamInterface<QuitCase> {
protected:
    QuitWhileCutting() : WholeGame("Kesta quit while cutting test", L"Quit test") {}

    void TearDown() override {
        kesta::SetGameWindowMaker(nullptr);
        WholeGame::TearDown();
    }

    // A catalogue puzzle of some 300 pieces (20 by 15 of a picture of 4:3; the cut makes the grid).
    kesta::CPuzzlePtr Chosen() const {
        const kesta::CRepository::CatalogueT& catalogue = app->GetRepository()->Catalogue;
        if (catalogue.empty()) return nullptr;
        // The same picture on every run: the map keeps no order of its own.
        auto first = catalogue.begin();
        for (auto i = catalogue.begin(); i != catalogue.end(); ++i)
            if (i->first < first->first) first = i;
        kesta::CPuzzlePtr chosen = first->second->Clone();
        kesta::CCutParameter& cut = chosen->GetState()->GetCut();
        cut = kesta::CCutParameter(cut.IsRotate(), cut.GetSeed(), cut.GetSkewCoefficient(), 0.5f, 0, 0);
        return chosen;
    }

    // A game of the player's, a few of its pieces joined and left: its layout is written,
    // and the menu shows it first under "Started".
    void LeaveAStartedGame() {
        kesta::CPuzzlePtr game = kesta::PreparePuzzle(Chosen());
        ASSERT_TRUE(game);
        ASSERT_GE(game->GetCount(), 200u);
        // Cells joined into the group of another: two pairs, one of them grown by a third piece.
        const struct {
            int column, row, intoColumn, intoRow;
        } joins[] = {{1, 0, 0, 0}, {2, 0, 0, 0}, {5, 6, 5, 5}};
        for (const auto& join : joins) {
            kesta::CCompositePuzzlePiecePtr a = game->FindComposite(join.intoColumn, join.intoRow),
                                            b = game->FindComposite(join.column, join.row);
            ASSERT_TRUE(a && b);
            a->Add(b->GetAt(0));
            game->Remove(b);
        }
        game->GetState()->GetGameState().PieceAmount = int(game->GetCount());
        // As a join on the table and the leaving do.
        kesta::GetCurrentProfile()->SetTabName(L"save");
        game->KeepLayout();
        ASSERT_TRUE(kesta::GetCurrentProfile()->GetLayoutPath(game->GetState()->GetSaveFileName(), layout));
        game.reset();
        kesta::OpenMainMenu();
        Step();
    }

    // Runs the start; once the cut is under way (some cells cut, not all) the game is closed.
    void QuitDuringTheCut(bool drawnClose, const std::function<void()>& start) {
        if (drawnClose) app->OnChangeScreenMode(true, true, 1024, 768);  // the buttons show as in full screen
        app->onFrame = [this, drawnClose] {
            velm::gui::CBaseWindow* top = kesta::GetTopmostWindow();
            if (!top || top->GetId() != L"main_menu_progress") return;
            auto bar = velm::gui::GetChildWidget<velm::gui::CProgressBarWidget>(top, L"progress");
            if (!bar || bar->GetValue() <= 0) return;
            app->onFrame = nullptr;
            cutShare = bar->GetValue();
            if (drawnClose) {
                const velm::misc::Rect<float> box = app->GetCloseButton()->GetPoly().GetBoundingRect();
                const Vector<int> at(int(box.X + box.Width / 2), int(box.Y + box.Height / 2));
                Send(WM_MOUSEMOVE, 0, at);
                Send(WM_LBUTTONDOWN, MK_LBUTTON, at);
                Send(WM_LBUTTONUP, 0, at);
            } else {
                PostMessageW(host->GetWindow(), WM_CLOSE, 0, 0);
            }
        };
        start();
        app->onFrame = nullptr;
    }

    std::wstring layout;  // the path of the started game's layout file
    float cutShare = 0;   // of the cells, when the game was closed
};

// Played from the menu's "Started" tab in the next session, a started game keeps its layout
// and its place and share in the list; a new game is not listed and takes no layout file's
// number.
TEST_P(QuitWhileCutting, WritesNothingAndMakesNoTable) {
    const QuitCase& c = GetParam();
    if (c.started) {
        LeaveAStartedGame();
        if (HasFatalFailure()) return;
    }
    // The saves as the last session left them.
    EndGame();
    const std::map<std::wstring, std::string> before = ReadSaves();
    StartGame();
    if (HasFatalFailure()) return;
    kesta::CMainMenuWindow* menu = dynamic_cast<kesta::CMainMenuWindow*>(app->GetMainWindow().get());
    ASSERT_TRUE(menu) << "on the menu";
    int tables = 0;
    kesta::SetGameWindowMaker([&tables](const kesta::CPuzzlePtr& puzzle) {
        ++tables;
        boost::intrusive_ptr<kesta::CGameWindow> window(new kesta::CGameWindow(puzzle));
        window->Load(kesta::GetGUISettings().GetChildByAttribute(L"window", L"id", L"game_window"),
                     kesta::GetGUITemplatesSettings());
        return velm::gui::CBaseWindowPtrT(window);
    });
    if (c.started) {
        std::string bytes;
        ASSERT_TRUE(testsupport::ReadBytes(layout, bytes)) << "the started game has its layout";
        ASSERT_TRUE(menu->GetSelectedWidget());
        ASSERT_EQ(menu->GetSelectedWidget()->GetPuzzle()->GetState(), kesta::GetCurrentProfile()->GetPuzzle(0))
            << "the started game is chosen";
        velm::gui::CWidgetPtrT play = menu->GetWidget(L"play", true);
        ASSERT_TRUE(play);
        QuitDuringTheCut(c.drawnClose, [&] { Click(MiddleOf(*play)); });
    } else {
        const kesta::CPuzzlePtr chosen = Chosen();
        ASSERT_TRUE(chosen);
        QuitDuringTheCut(c.drawnClose, [&] { kesta::StartPuzzle(chosen); });
    }
    EXPECT_GT(cutShare, 0.0f);
    EXPECT_LT(cutShare, 1.0f) << "closed before the cut was done";
    EXPECT_EQ(tables, 0) << "a table of the part cut";
    // The game quits as asked: the main loop ends (the drawn button has shut the game down already).
    EXPECT_TRUE(host->IsQuitRequested());
    EXPECT_EQ(app->IsShutDown(), c.drawnClose);
    EndGame();
    const std::map<std::wstring, std::string> after = ReadSaves();
    EXPECT_TRUE(after == before) << Changes(before, after);
}

const QuitCase kQuits[] = {
    {"StartedWindowClose", true, false},
    {"StartedDrawnClose", true, true},
    {"NewWindowClose", false, false},
    {"NewDrawnClose", false, true},
};

INSTANTIATE_TEST_SUITE_P(Quits, QuitWhileCutting, ::testing::ValuesIn(kQuits),
                         [](const ::testing::TestParamInfo<QuitCase>& info) { return std::string(info.param.name); });

} // namespace
