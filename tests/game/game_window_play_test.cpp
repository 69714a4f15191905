// The play on a cut 3 x 2 puzzle in a real window under a hand-moved clock:
// mouse messages posted to the window reach the game window through the
// window stack; pieces are picked up, carried, turned, joined until the
// picture is whole, and the finished puzzle becomes a record.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <cmath>
#include <map>
#include <set>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/settings.h"
#include "core/timer.h"
#include "game/sizing_widgets.h"
#include "game/curve_builder.h"
#include "game/cut_parameter.h"
#include "game/game_services.h"
#include "game/game_settings.h"
#include "game/game_window.h"
#include "game/group_joining.h"
#include "game/piece_cutting.h"
#include "game/play_effects.h"
#include "game/play_flow.h"
#include "game/repository.h"
#include "graphics/image.h"
#include "graphics/renderer.h"
#include "graphics/renderer_surface_factory.h"
#include "graphics/resource_manager.h"
#include "gui/gui_services.h"
#include "gui/widget_factory.h"
#include "gui/window_manager.h"
#include "gui/window_services.h"
#include "misc/utils.h"
#include "misc/xml_writer.h"
#include "game_table_fixture.h"
#include "graphics/image_fixtures.h"
#include "puzzle_test_pieces.h"
#include "support/device_fixture.h"
#include "support/test_support.h"

using namespace kesta;
using velm::graphics::CSurface;
using velm::misc::Vector;
using tabletest::PicturePixel;

namespace {

const char* kSettings =
    "<Root><settings cheats='false'/><Constants>"
    "<default_options background_color='#255 10 20 30'/>"
    "<draw shadow_size='2' small_shadow_shift='3 3' big_shadow_shift='9 9' small_shadow_color='#255 0 0 0'"
    " big_shadow_color='#255 0 0 0' shadow_change_time='100'><plain/></draw>"
    "<gameplay composite_distance='8'/><drag_and_drop minimal_distance='4'/>"
    "<effects><level_win_effect no_reaction_time='500'/></effects>"
    "<game_window play_area='0 0 1024 768'><effects rotation_time='100' move_time='200'"
    " select_color='#255 200 200 255'><start_level max_time='100' fly_time='50' scale='1'/>"
    "<pocket_blink time='500'/></effects><pocket play_area='0 0 280 380' open_position='900 100'"
    " over_open_time='300' not_over_close_time='600'/></game_window>"
    "<union amount_on_pixel='0.001' min='2' max='4' time='300' time_shift='0' twinkling_time='200'/>"
    "<border period='200' start_alpha='60' end_alpha='255' time='400' time_shift='0'/>"
    "</Constants>"
    // As in the game's layout the window and the pocket stay put, so that a press on
    // the empty table or pocket starts a selection rectangle.
    "<GUI><window id='game_window' width='1024' height='768' moveable='false'>"
    "<image_widget id='background' abs_pos='true'/><image_widget id='frame' abs_pos='true'/>"
    "<image_widget id='ghost' abs_pos='true' x='512' y='384' layer='1'/>"
    "<label_widget id='precent' abs_pos='true' x='500' y='10' width='40' height='20'/>"
    "<toolbar_widget id='pocket' abs_pos='true' x='900' y='100' width='300' height='400' draggable='false'"
    " layer='1000001'>"
    "<image_widget id='pocket_background' abs_pos='true'/><image_widget id='empty_pocket_image' abs_pos='true'/>"
    "<image_widget id='full_pocket_image' abs_pos='true'/></toolbar_widget>"
    "<toolbar_widget id='image_toolbar' abs_pos='true' x='20' y='20' layer='1000002'>"
    "<image_widget id='image' abs_pos='true'/></toolbar_widget>"
    "<toolbar_widget id='magnifier_toolbar' abs_pos='true' width='100' height='100'>"
    "<image_widget id='magnifier_frame' abs_pos='true'/></toolbar_widget>"
    "<size_change_check_box id='over_sizeable_image' abs_pos='true'/>"
    "<size_change_check_box id='over_sizeable_ghost' abs_pos='true'/>"
    "<size_change_check_box id='over_sizeable_border_only' abs_pos='true'/>"
    "<size_change_check_box id='over_sizeable_magnifier' abs_pos='true'/>"
    "</window></GUI><GUITemplates/></Root>";

const int kCellSize = 40;  // the picture's cells, in pixels

// The window is the top of the stack; the end screens only note that they came.
class Flow : public CPlayFlow {
public:
    velm::gui::CBaseWindow* top = nullptr;
    std::vector<std::wstring> calls;
    std::function<void()> onOptions;  // what happens while the options are open
    velm::gui::CBaseWindow* GetTopmostWindow() override { return top; }
    void RunOptions(int) override {
        if (onOptions) onOptions();
    }
    int ShowStatisticWindow(velm::gui::CBaseWindow*, const std::wstring& id, const CPuzzleStatePtr&) override {
        calls.push_back(L"statistics " + id);
        return 0;
    }
    void OpenMainMenu() override { calls.push_back(L"main menu"); }
};

// Notes every sound the play asks for.
class TableWindow : public CGameWindow {
public:
    explicit TableWindow(const CPuzzlePtr& puzzle) : CGameWindow(puzzle) {}
    std::vector<std::wstring> sounds;

protected:
    void PlayTableSound(const std::wstring& id) override {
        if (!id.empty()) sounds.push_back(id);
    }
};

velm::gui::CWindowManager* g_manager = nullptr;
WNDPROC g_deviceProc = nullptr;

LRESULT CALLBACK StackProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (g_manager) g_manager->WindowProc(hwnd, message, wparam, lparam);
    return CallWindowProcW(g_deviceProc, hwnd, message, wparam, lparam);
}

class PlayTable : public tabletest::TableFixture {
protected:
    void SetUp() override {
        TableFixture::SetUp();
        if (HasFatalFailure()) return;
        Settings({});
        SetWorkingDirectory(m_dir.Path());
        SetAppDataFolder(m_dir.File(L"appdata"));
        m_repository.reset(new CRepository());
        SetRepository(m_repository.get());
        m_repository->ProfileManager.SetCurrentProfile(m_repository->ProfileManager.AddProfile(L"Ann"));
        ASSERT_TRUE(GetCurrentProfile());
        SetPlayFlow(&m_flow);
        g_manager = &m_manager;
        g_deviceProc = WNDPROC(SetWindowLongPtrW(s_host->window, GWLP_WNDPROC, LONG_PTR(&StackProc)));
    }
    void TearDown() override {
        if (g_deviceProc) SetWindowLongPtrW(s_host->window, GWLP_WNDPROC, LONG_PTR(g_deviceProc));
        g_deviceProc = nullptr;
        g_manager = nullptr;
        m_manager.Clear();
        m_window.reset();
        m_puzzle.reset();
        SetRepository(nullptr);
        m_repository.reset();
        TableFixture::TearDown();
        SetAppDataFolder(L"");
        SetWorkingDirectory(L"");
    }

    // The settings with some texts replaced (each pair: what, by what).
    void Settings(const std::vector<std::pair<std::string, std::string> >& changes) {
        TableFixture::Settings(kSettings, changes);
    }

    // A cut (3 x 2 unless asked, turning allowed) of a picture of 40-pixel cells, each
    // piece a group of its own far from the others, the puzzle in the player's list.
    void CutPuzzle(int columns = 3, int rows = 2) {
        const int width = columns * kCellSize, height = rows * kCellSize, count = columns * rows;
        MakePicture(width, height);
        CCutParameter cut(true, 11, 0.3f, 0.2f, 0, 0);
        CPuzzleCurveBuilder builder(&cut, width, height);
        cut.SetGrid(columns, rows);
        std::vector<CPuzzlePiecePtr> pieces;
        CutAllPieces(GetConstantsSettings().GetChild(L"draw").GetChild(L"plain"), columns, rows, m_picture, &builder,
                     [&](CPuzzlePiece* piece, int, int) { pieces.push_back(piece); });
        ASSERT_EQ(pieces.size(), size_t(count));
        m_puzzle.reset(new CPuzzle(CPuzzleStatePtr(), false));
        m_puzzle->GetState()->GetCut() = cut;
        m_puzzle->GetState()->GetGameState().PieceAmount = count;
        m_puzzle->GetState()->GetGameState().Magnifier.Enable = false;  // its first press would only switch it off
        m_puzzle->GetState()->GetGameState().ImageTool.Enable = false;
        for (size_t i = 0; i < pieces.size(); ++i) {
            CCompositePuzzlePiecePtr g(new CCompositePuzzlePiece);
            g->Add(pieces[i]);
            const int k = int(i);
            g->SetPosition(k < 6 ? Vector<int>(80 + k * 130, 250 + k % 2 * 200) : Vector<int>(80 + (k - 6) * 260, 620));
            m_puzzle->Add(g);
        }
        GetCurrentProfile()->AddPuzzle(m_puzzle->GetState());
    }

    void Open() {
        m_window.reset(new TableWindow(m_puzzle));
        m_flow.top = m_window.get();
        tabletest::ShowGameWindow(m_manager, m_window);
        for (int i = 0; i < 100 && m_window->GetStartArrival(); ++i) Tick(20);
        ASSERT_FALSE(m_window->GetStartArrival());
    }

    // A group of a saved layout: its offset on the table and the cells of its pieces.
    static std::string LayoutGroup(const char* offset, std::initializer_list<const char*> cells) {
        std::string xml = std::string("<composite_puzzle_piece offset=\"") + offset + "\" angle_number=\"0\">";
        for (const char* c : cells) xml += std::string("<piece offset_in_piece=\"") + c + "\"/>";
        return xml + "</composite_puzzle_piece>";
    }
    // The layout as the player's save of the puzzle, read back into it, and a new
    // window loaded on it (not yet shown), as a started puzzle is resumed.
    void LoadSavedLayout(const std::string& layout, size_t groups) {
        std::wstring path;
        ASSERT_TRUE(GetCurrentProfile()->GetLayoutPath(m_puzzle->GetState()->GetSaveFileName(), path));
        GetCurrentProfile()->CreateFolders();
        ASSERT_TRUE(testsupport::WriteBytes(path, layout));
        ASSERT_TRUE(m_puzzle->LoadLayout());
        ASSERT_EQ(m_puzzle->GetCount(), groups);
        m_window.reset(new TableWindow(m_puzzle));
        m_flow.top = m_window.get();
        m_window->Load(GetGUISettings().GetChildByAttribute(L"window", L"id", L"game_window"),
                       GetGUITemplatesSettings());
    }

    // One frame: the clock moves on, the stack updates.
    void Tick(double ms) {
        Advance(ms);
        m_manager.Update();
    }
    void Post(UINT message, const Vector<int>& p, WPARAM keys = 0) {
        PostMessageW(s_host->window, message, keys, MAKELPARAM(p.X, p.Y));
        testsupport::PumpMessages();
    }
    // A click at p (right: with the right button), the pointer over it first, and a frame.
    void Press(const Vector<int>& p, bool right = false) {
        Post(WM_MOUSEMOVE, p);
        Post(right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, p, right ? MK_RBUTTON : MK_LBUTTON);
        Post(right ? WM_RBUTTONUP : WM_LBUTTONUP, p);
        Tick(20);
    }
    // A click with Ctrl at p, the pointer over it first.
    void ControlClick(const Vector<int>& p) {
        Post(WM_MOUSEMOVE, p, MK_CONTROL);
        Post(WM_LBUTTONDOWN, p, MK_LBUTTON | MK_CONTROL);
        Post(WM_LBUTTONUP, p, MK_CONTROL);
    }
    // A right click at p, the pointer over it first.
    void RightClick(const Vector<int>& p) {
        Post(WM_MOUSEMOVE, p);
        Post(WM_RBUTTONDOWN, p, MK_RBUTTON);
        Post(WM_RBUTTONUP, p);
    }
    // A drag from a to b: over, press, a few moves, release.
    void Drag(const Vector<int>& a, const Vector<int>& b) {
        Post(WM_MOUSEMOVE, a);
        Post(WM_LBUTTONDOWN, a, MK_LBUTTON);
        for (int k = 1; k <= 4; ++k) Post(WM_MOUSEMOVE, a + (b - a) * k / 4, MK_LBUTTON);
        Post(WM_LBUTTONUP, b);
    }

    // The widget showing the group that holds the cell.
    CCompositePuzzlePieceWidgetPtr WidgetOf(int column, int row) const {
        for (const CCompositePuzzlePieceWidgetPtr& w : m_window->GetPieceWidgets())
            if (w->GetPiece()->FindPiece(column, row)) return w;
        return nullptr;
    }
    // A point of a group widget in the window (widgets in the pocket lie in its coordinates).
    Vector<int> InWindow(const CCompositePuzzlePieceWidget& w, const Vector<int>& local) const {
        Vector<int> p = w.LocalToParentPos(local);
        if (w.GetParent() && w.GetParent() != m_window.get()) p = p + w.GetParent()->GetOffset();
        return p;
    }
    // Where the middle of a cell's piece lies on the screen.
    Vector<int> CellCentre(const CCompositePuzzlePieceWidget& w, int column, int row) const {
        const CPuzzlePiecePtr p = w.GetPiece()->FindPiece(column, row);
        const Vector<float> at = p->GetPosition() - w.GetPiece()->GetOrigin();
        const Vector<int> size = p->GetSize();
        return InWindow(w, Vector<int>(int(at.X) + size.X / 2, int(at.Y) + size.Y / 2));
    }
    // Where (in the window) the group of (column, row) must lie to fit the group of the anchor cell.
    Vector<int> FittingOffset(int column, int row, int anchorColumn, int anchorRow) const {
        const CCompositePuzzlePieceWidgetPtr moving = WidgetOf(column, row), anchor = WidgetOf(anchorColumn, anchorRow);
        const Vector<float> d = moving->GetPiece()->GetOrigin() - anchor->GetPiece()->GetOrigin();
        return InWindow(*anchor, Vector<int>(int(d.X), int(d.Y)));
    }
    // The middle of a single piece's group.
    Vector<int> Middle(int column, int row) const { return CellCentre(*WidgetOf(column, row), column, row); }
    // The group a press at p takes: the one the pointer marks there.
    CCompositePuzzlePieceWidgetPtr PointedAt(const Vector<int>& p) {
        Post(WM_MOUSEMOVE, p);
        return m_window->GetOveredWidget();
    }
    // Whether the last frame shows, at the window point p, the picture of the group of the cell.
    ::testing::AssertionResult Shows(int column, int row, const Vector<int>& p) {
        const CCompositePuzzlePieceWidgetPtr w = WidgetOf(column, row);
        Vector<int> at = p;
        if (w->GetParent() && w->GetParent() != m_window.get()) {
            const Vector<float> parent = w->GetParent()->GetOffset();
            at = at - Vector<int>(int(parent.X), int(parent.Y));
        }
        const Vector<int> local = w->AdaptPos(at);
        const Vector<float> origin = w->GetPiece()->GetOrigin();
        // The images carry a margin of the shadow's size.
        const uint32_t want = PicturePixel(int(origin.X) + local.X - 2, int(origin.Y) + local.Y - 2);
        return testsupport::Near(Pixel(p.X, p.Y), int(want >> 16 & 0xFF), int(want >> 8 & 0xFF), int(want & 0xFF), 12)
               << " for the group of " << column << "," << row << " at " << p.X << "," << p.Y;
    }
    void Draw() { ASSERT_TRUE(DeviceTest::Frame([&] { m_manager.Draw(&R()); })); }

    // The groups front first, each named by its first cell; the table, then the pocket.
    std::vector<std::string> DrawingOrder() {
        std::vector<std::string> names = tabletest::GroupOrder(*m_window);
        names.push_back("|");
        const std::vector<std::string> pocket = tabletest::GroupOrder(*m_window->GetPocket());
        names.insert(names.end(), pocket.begin(), pocket.end());
        names.push_back("|");
        return names;
    }
    // The game kept as leaving the table keeps it, read back and shown again, settled.
    void LeaveAndResume() {
        tabletest::LeaveTable(m_window, m_manager, *m_puzzle);
        if (HasFatalFailure()) return;
        Open();
        if (HasFatalFailure()) return;
        for (int i = 0; i < 50; ++i) Tick(20);
    }

    // The hand as the player sees it, once its turns and shadows have settled: a group is
    // lifted and at the carried layer exactly when it is in the hand, every group in the hand
    // follows the pointer (at p) and nothing else does; a group is held exactly when it is
    // carried or lies tinted outside the closed pocket, and no other group shows the tint;
    // every group lies once, in one container, each piece in one group, and is held once at most.
    void CheckHand(const Vector<int>& p) {
        for (int i = 0; i < 20; ++i) Tick(20);
        velm::graphics::Color select(0, 0, 0, 0);
        GetConstantsSettings().GetChild(L"game_window").GetChild(L"effects").ReadColor(L"select_color", select);
        const PieceWidgetListT& held = m_window->GetHeldWidgets();
        std::vector<Vector<float> > before;
        size_t pieces = 0;
        for (const CCompositePuzzlePieceWidgetPtr& w : m_window->GetPieceWidgets()) {
            const auto n = std::count(held.begin(), held.end(), w);
            const bool inHand = m_window->IsHolding() && n == 1;
            const std::string name = Name(*w);
            EXPECT_LE(n, 1) << name << " is held once";
            const bool tinted = w->GetColor() == select;
            const bool hidden = w->GetParent() == m_window->GetPocket().get() && !m_window->IsPocketOpen();
            EXPECT_EQ(n == 1, inHand || (tinted && !hidden)) << name << " held exactly when carried or seen tinted";
            if (n == 0) {
                EXPECT_FALSE(tinted) << name << " shows a tint, not held";
            }
            EXPECT_EQ(w->GetLayer() == CGameWindow::kCarriedLayer, inHand) << name;
            EXPECT_EQ(w->GetShadowShift(), inHand ? Vector<float>(9, 9) : Vector<float>(3, 3)) << name << " lifted";
            EXPECT_TRUE(w->GetParent() == m_window.get() || w->GetParent() == m_window->GetPocket().get()) << name;
            const velm::gui::CBaseWidget::WidgetListT& siblings = w->GetParent()->GetChildren();
            EXPECT_EQ(std::count(siblings.begin(), siblings.end(), velm::gui::CWidgetPtrT(w)), 1) << name << " lies once";
            pieces += w->GetPiece()->GetCount();
            before.push_back(w->GetOffset());
        }
        EXPECT_EQ(m_window->GetPieceWidgets().size(), m_puzzle->GetCount());
        size_t shown = 0;
        for (const velm::gui::CBaseWidget* container : {static_cast<velm::gui::CBaseWidget*>(m_window.get()),
                                                        static_cast<velm::gui::CBaseWidget*>(m_window->GetPocket().get())})
            for (const velm::gui::CWidgetPtrT& c : container->GetChildren())
                shown += dynamic_cast<const CCompositePuzzlePieceWidget*>(c.get()) && !c->IsDead();
        EXPECT_EQ(shown, m_window->GetPieceWidgets().size()) << "no group shown twice";
        EXPECT_EQ(pieces, size_t(m_puzzle->GetGridSize().X * m_puzzle->GetGridSize().Y)) << "every piece in one group";
        for (const CCompositePuzzlePieceWidgetPtr& h : held)
            EXPECT_NE(std::find(m_window->GetPieceWidgets().begin(), m_window->GetPieceWidgets().end(), h),
                      m_window->GetPieceWidgets().end());
        const Vector<int> step(7, 5);
        Post(WM_MOUSEMOVE, p + step);
        size_t i = 0;
        for (const CCompositePuzzlePieceWidgetPtr& w : m_window->GetPieceWidgets()) {
            const bool inHand = m_window->IsHolding() && std::count(held.begin(), held.end(), w) == 1;
            // A turned group's grip is rounded into whole pixels: it may lag one.
            const Vector<float> moved = w->GetOffset() - before[i++];
            const Vector<float> want = inHand ? Vector<float>(7, 5) : Vector<float>();
            EXPECT_LE(std::abs(moved.X - want.X) + std::abs(moved.Y - want.Y), inHand ? 1.0f : 0.0f)
                << Name(*w) << (inHand ? " follows the pointer" : " stays");
        }
        Post(WM_MOUSEMOVE, p);
    }
    // The single pieces of the two cells Ctrl+clicked into the held set and carried by a click on
    // the first, the pointer then moved by that much: where the pointer is.
    Vector<int> CarryPair(const Vector<int>& first, const Vector<int>& second, const Vector<int>& by) {
        ControlClick(Middle(first.X, first.Y));
        ControlClick(Middle(second.X, second.Y));
        const Vector<int> at = Middle(first.X, first.Y);
        Press(at);
        EXPECT_TRUE(m_window->IsHolding());
        Post(WM_MOUSEMOVE, at + by);
        return at + by;
    }
    // A group by its first cell, as the drawing order names it.
    static std::string Name(const CCompositePuzzlePieceWidget& w) {
        const CPuzzlePiece& first = *w.GetPiece()->GetAt(0);
        return std::to_string(first.GetColumn()) + "," + std::to_string(first.GetRow());
    }

    // Carries the group of the cell onto its place next to the anchor's group.
    void Join(int column, int row, int anchorColumn, int anchorRow) {
        const CCompositePuzzlePieceWidgetPtr moving = WidgetOf(column, row);
        const Vector<int> from = CellCentre(*moving, column, row);
        const Vector<int> shift = FittingOffset(column, row, anchorColumn, anchorRow) - InWindow(*moving, Vector<int>());
        Drag(from, from + shift);
    }

    testsupport::TempDir m_dir;
    std::unique_ptr<CRepository> m_repository;
    boost::intrusive_ptr<TableWindow> m_window;
    velm::gui::CWindowManager m_manager;
    Flow m_flow;
};

TEST_F(PlayTable, PickUpCarryTurnJoinAndFinish) {
    CutPuzzle();
    Open();
    ASSERT_EQ(m_window->GetPieceWidgets().size(), 6u);

    // Pick up: a press on the piece of cell (2, 1) lifts it.
    CCompositePuzzlePieceWidgetPtr w = WidgetOf(2, 1);
    const Vector<int> at = CellCentre(*w, 2, 1);
    Post(WM_MOUSEMOVE, at);
    Post(WM_LBUTTONDOWN, at, MK_LBUTTON);
    EXPECT_EQ(m_window->sounds, std::vector<std::wstring>{L"element_pickup"});
    ASSERT_TRUE(m_window->IsHolding());
    ASSERT_EQ(m_window->GetHeldWidgets().size(), 1u);
    w = m_window->GetHeldWidgets().front();
    for (int i = 0; i < 10; ++i) Tick(20);
    EXPECT_FLOAT_EQ(w->GetShadowShift().X, 9.0f);  // lifted
    EXPECT_FLOAT_EQ(w->GetShadowShift().Y, 9.0f);

    // Carry: the group follows the mouse pixel for pixel.
    const Vector<float> before = w->GetOffset();
    Post(WM_MOUSEMOVE, at + Vector<int>(37, -23), MK_LBUTTON);
    EXPECT_EQ(w->GetOffset(), before + Vector<float>(37, -23));
    Post(WM_MOUSEMOVE, at + Vector<int>(-61, 45), MK_LBUTTON);
    EXPECT_EQ(w->GetOffset(), before + Vector<float>(-61, 45));
    Post(WM_LBUTTONUP, at + Vector<int>(-61, 45));
    EXPECT_FALSE(m_window->IsHolding());
    EXPECT_EQ(m_window->sounds.size(), 1u);  // nothing joined: no sound
    for (int i = 0; i < 10; ++i) Tick(20);
    EXPECT_FLOAT_EQ(w->GetShadowShift().X, 3.0f);  // lying again

    // Turn: a right press turns the group a quarter about the press point.
    const Vector<int> pivot = CellCentre(*w, 2, 1) + Vector<int>(5, 3);
    const Vector<int> local = w->AdaptPos(pivot);
    const int angle = w->GetPiece()->GetAngleNumber();
    Post(WM_MOUSEMOVE, pivot);
    Post(WM_RBUTTONDOWN, pivot, MK_RBUTTON);
    Post(WM_RBUTTONUP, pivot);
    EXPECT_EQ(m_window->sounds.back(), L"element_rotation");
    EXPECT_EQ(w->GetPiece()->GetAngleNumber(), (angle + 1) % 4);
    for (int i = 0; i < 8; ++i) {
        Tick(20);
        const Vector<int> now = w->LocalToParentPos(local);
        EXPECT_LE(std::abs(now.X - pivot.X), 1) << "frame " << i;
        EXPECT_LE(std::abs(now.Y - pivot.Y), 1) << "frame " << i;
    }
    EXPECT_EQ(w->GetEffectCount(), 0);

    // Turn it back upright (three more quarters) so that it fits the others.
    for (int k = 0; k < 3; ++k) {
        Post(WM_RBUTTONDOWN, pivot, MK_RBUTTON);
        Post(WM_RBUTTONUP, pivot);
        for (int i = 0; i < 8; ++i) Tick(20);
    }
    for (const CCompositePuzzlePieceWidgetPtr& v : m_window->GetPieceWidgets())
        ASSERT_EQ(v->GetPiece()->GetAngleNumber(), 0) << "the cut put every piece upright";
    for (int i = 0; i < 20; ++i) Tick(20);  // any slide back into the table ends

    // Join: (1, 0) carried next to (0, 0). The count drops, nothing moves on the screen.
    m_window->sounds.clear();
    const Vector<int> anchorBefore = CellCentre(*WidgetOf(0, 0), 0, 0);
    Join(1, 0, 0, 0);
    EXPECT_EQ(m_puzzle->GetCount(), 5u);
    EXPECT_EQ(m_window->GetPieceWidgets().size(), 5u);
    EXPECT_EQ(m_window->sounds, (std::vector<std::wstring>{L"element_pickup", L"element_connection_low"}));
    EXPECT_EQ(WidgetOf(0, 0), WidgetOf(1, 0));
    const Vector<int> anchorAfter = CellCentre(*WidgetOf(0, 0), 0, 0);
    EXPECT_LE(std::abs(anchorAfter.X - anchorBefore.X), 1);
    EXPECT_LE(std::abs(anchorAfter.Y - anchorBefore.Y), 1);
    EXPECT_EQ(m_puzzle->GetState()->GetGameState().PieceAmount, 5);
    // The joined pieces show the picture where they now lie together.
    for (int i = 0; i < 20; ++i) Tick(20);  // twinkles end
    ASSERT_TRUE(DeviceTest::Frame([&] { m_manager.Draw(&R()); }));
    const CCompositePuzzlePieceWidgetPtr pair = WidgetOf(0, 0);
    for (int c = 0; c < 2; ++c) {
        const CPuzzlePiecePtr p = pair->GetPiece()->FindPiece(c, 0);
        const Vector<int> s = CellCentre(*pair, c, 0);
        const Vector<float> inPicture = p->GetPosition() + Vector<float>(float(p->GetSize().X / 2), float(p->GetSize().Y / 2));
        const uint32_t want = PicturePixel(int(inPicture.X) - 2, int(inPicture.Y) - 2);  // the margin of the shadow
        EXPECT_TRUE(testsupport::Near(Pixel(s.X, s.Y), int(want >> 16 & 0xFF), int(want >> 8 & 0xFF), int(want & 0xFF), 12))
            << "cell " << c << " at " << s.X << "," << s.Y;
    }

    // The rest: each group carried to the growing group; the last put finishes the puzzle.
    const int order[][2] = {{2, 0}, {0, 1}, {1, 1}, {2, 1}};
    for (const auto& cell : order) {
        m_window->sounds.clear();
        Join(cell[0], cell[1], 0, 0);
        for (int i = 0; i < 20; ++i) Tick(20);
    }
    ASSERT_EQ(m_puzzle->GetCount(), 1u);
    EXPECT_EQ(m_window->sounds, (std::vector<std::wstring>{L"element_pickup", L"level_win"}));
    ASSERT_TRUE(m_window->GetLevelWinEffect());
    EXPECT_EQ(m_puzzle->GetAt(0)->GetFlags(), 15);

    // The record: out of the player's list, into the records with the play time.
    EXPECT_EQ(GetCurrentProfile()->GetPuzzleCount(), 0u);
    ASSERT_EQ(m_repository->Records.size(), 1u);
    const float playTime = m_repository->Records.front().State->GetGameState().PlayTime;
    EXPECT_GT(playTime, 1000.0f);
    // The play time stands still from the finishing frame on.
    EXPECT_NEAR(playTime, m_puzzle->GetState()->GetGameState().PlayTime, 20.5f);

    // A press before the quiet time does nothing; one after it ends the show and
    // the statistics window comes at the next frame.
    Post(WM_LBUTTONDOWN, Vector<int>(10, 700), MK_LBUTTON);
    Post(WM_LBUTTONUP, Vector<int>(10, 700));
    Tick(20);
    EXPECT_TRUE(m_flow.calls.empty());
    for (int i = 0; i < 30; ++i) Tick(20);
    Post(WM_LBUTTONDOWN, Vector<int>(10, 700), MK_LBUTTON);
    Post(WM_LBUTTONUP, Vector<int>(10, 700));
    Tick(20);
    EXPECT_EQ(m_flow.calls, (std::vector<std::wstring>{L"statistics game_statistics", L"main menu"}));

    // A later check records nothing more.
    EXPECT_TRUE(m_window->CheckPuzzleComplete());
    EXPECT_EQ(m_repository->Records.size(), 1u);

    m_repository->Save();
    std::string records;
    ASSERT_TRUE(testsupport::ReadBytes(GetRecordsPath(), records));
    EXPECT_NE(records.find(std::string("play_time=\"") + velm::misc::ValueToString(playTime) + "\""), std::string::npos)
        << records;
}

// Pocket drops: a group that fits the pocket's area goes in; a larger one goes
// back to the table where it was picked up; one that grows too large by a join
// in the pocket goes back to the table where it was dropped.
TEST_F(PlayTable, PocketTakesOnlyWhatFitsItsArea) {
    CutPuzzle();
    Open();
    const std::wstring pocket = m_window->GetPocket()->GetId(), table = m_window->GetId();
    // Too small for any piece: the group stays on the table, where it was picked up
    // (the pocket is open; here it opens where it lies closed).
    Settings({{"<pocket play_area='0 0 280 380'", "<pocket play_area='0 0 20 20'"}});
    m_window->SetPocketOpen(true);
    CCompositePuzzlePieceWidgetPtr w = WidgetOf(2, 1);
    const Vector<int> from = CellCentre(*w, 2, 1);
    Drag(from, Vector<int>(1000, 300));
    w = WidgetOf(2, 1);
    EXPECT_EQ(w->GetPiece()->GetOwnerId(), table);
    EXPECT_EQ(w->GetParent(), m_window.get());
    EXPECT_EQ(Middle(2, 1), from);

    // Room for one piece but not for two joined: (0, 0) goes in, (1, 0) joins it there and both come out.
    const float single = std::max(WidgetOf(0, 0)->GetSize().X, WidgetOf(1, 0)->GetSize().X);
    const int room = int(single) + 2;
    Settings({{"<pocket play_area='0 0 280 380'", "<pocket play_area='0 0 " + std::to_string(room) + " 300'"}});
    for (int i = 0; i < 20; ++i) Tick(20);
    w = WidgetOf(0, 0);
    Drag(CellCentre(*w, 0, 0), Vector<int>(950, 150));
    w = WidgetOf(0, 0);
    ASSERT_EQ(w->GetPiece()->GetOwnerId(), pocket)
        << "pocket " << m_window->GetPocket()->GetOffset().X << "," << m_window->GetPocket()->GetOffset().Y << " "
        << m_window->GetPocket()->GetSize().X << "x" << m_window->GetPocket()->GetSize().Y << " group "
        << w->GetSize().X << "x" << w->GetSize().Y << " room " << room;
    EXPECT_EQ(w->GetParent(), m_window->GetPocket().get());
    for (int i = 0; i < 20; ++i) Tick(20);
    // Just left of the pocket is the table (every side of the pocket counts).
    CCompositePuzzlePieceWidgetPtr other = WidgetOf(2, 0);
    const Vector<float> pocketAt = m_window->GetPocket()->GetOffset();
    Drag(CellCentre(*other, 2, 0), Vector<int>(int(pocketAt.X) - 3, int(pocketAt.Y) + 50));
    EXPECT_EQ(WidgetOf(2, 0)->GetPiece()->GetOwnerId(), table);

    // (1, 0) dropped in the pocket where it fits (0, 0): the pair is too wide and goes to the table.
    m_window->sounds.clear();
    Join(1, 0, 0, 0);
    const CCompositePuzzlePieceWidgetPtr pair = WidgetOf(0, 0);
    EXPECT_EQ(pair, WidgetOf(1, 0));
    EXPECT_EQ(pair->GetPiece()->GetOwnerId(), table);
    EXPECT_EQ(pair->GetParent(), m_window.get());
    EXPECT_EQ(m_window->sounds, (std::vector<std::wstring>{L"element_pickup", L"element_connection_low"}));
}

// A group dropped on the open pocket that the pocket does not take would lie under
// it: it goes back to where it was picked up, carried by a drag or by a click,
// alone or with the rest of a selection, and shows and is taken there.
TEST_F(PlayTable, GroupsThePocketRefusesGoBackWhereTheyWerePickedUp) {
    CutPuzzle();
    Open();
    Settings({{"<pocket play_area='0 0 280 380'", "<pocket play_area='0 0 20 20'"}});
    std::vector<Vector<int> > cell;  // of each group, in the window's order
    for (const CCompositePuzzlePieceWidgetPtr& w : m_window->GetPieceWidgets())
        cell.push_back(Vector<int>(w->GetPiece()->GetAt(0)->GetColumn(), w->GetPiece()->GetAt(0)->GetRow()));
    ASSERT_EQ(cell.size(), 6u);
    auto middle = [&](size_t i) { return Middle(cell[i].X, cell[i].Y); };
    const Vector<int> drop(1000, 300);  // on the pocket, which lies over the table there
    enum Carry { Dragged, Clicked, Selected };
    const struct {
        Carry carry;
        const char* what;
        std::vector<size_t> groups;  // the first is the one pressed
    } cases[] = {
        {Dragged, "dragged", {4}},
        {Clicked, "carried by a click", {5}},
        {Selected, "a selection of two", {1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_window->SetPocketOpen(true);  // where it lies closed
        std::vector<Vector<int> > from;
        for (size_t g : c.groups) from.push_back(middle(g));
        const Vector<int> at = from.front();
        if (c.carry == Selected) {
            Post(WM_LBUTTONDOWN, Vector<int>(20, 200), MK_LBUTTON);
            Post(WM_MOUSEMOVE, at, MK_LBUTTON);
            Post(WM_LBUTTONUP, at);
            ASSERT_EQ(m_window->GetHeldWidgets().size(), c.groups.size());
        }
        if (c.carry == Clicked) {
            Post(WM_MOUSEMOVE, at);
            Post(WM_LBUTTONDOWN, at, MK_LBUTTON);
            Post(WM_LBUTTONUP, at);
            for (int k = 1; k <= 4; ++k) Post(WM_MOUSEMOVE, at + (drop - at) * k / 4);
            Post(WM_LBUTTONDOWN, drop, MK_LBUTTON);
            Post(WM_LBUTTONUP, drop);
        } else {
            Drag(at, drop);
        }
        ASSERT_FALSE(m_window->IsHolding());
        for (int i = 0; i < 20; ++i) Tick(20);
        // A press on the empty table lets them go (held groups are tinted).
        Post(WM_LBUTTONDOWN, Vector<int>(20, 700), MK_LBUTTON);
        Post(WM_LBUTTONUP, Vector<int>(20, 700));
        Draw();
        for (size_t i = 0; i < c.groups.size(); ++i) {
            const Vector<int> g = cell[c.groups[i]];
            EXPECT_EQ(WidgetOf(g.X, g.Y)->GetPiece()->GetOwnerId(), m_window->GetId());
            EXPECT_EQ(middle(c.groups[i]), from[i]) << "group " << c.groups[i];
            EXPECT_TRUE(Shows(g.X, g.Y, from[i]));
            EXPECT_EQ(PointedAt(from[i]), WidgetOf(g.X, g.Y)) << "group " << c.groups[i];
        }
    }
}

// Only the open pocket sends a group it refuses back: one let go on the closed
// pocket, at the table's right edge, lies where it was let go and slides into the
// play area like any group put across its edge.
TEST_F(PlayTable, RefusedGroupGoesBackOnlyFromTheOpenPocket) {
    CutPuzzle();
    Open();
    Settings({{"<game_window play_area='0 0 1024 768'>", "<game_window play_area='0 0 880 768'>"},
              {"<pocket play_area='0 0 280 380'", "<pocket play_area='0 0 20 20'"},
              {"open_position='900 100'", "open_position='700 100'"}});
    const struct {
        bool open;
        int column, row;
        Vector<int> drop;
    } cases[] = {
        {true, 0, 0, Vector<int>(760, 300)},   // the open pocket: 700 to 1000
        {false, 1, 0, Vector<int>(1000, 300)}, // the closed one: from 900
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.open ? "open" : "closed");
        m_window->SetPocketOpen(c.open);
        for (int i = 0; i < 5; ++i) Tick(20);
        ASSERT_EQ(m_window->GetPocket()->GetOffset().X, c.open ? 700.0f : 900.0f);
        const Vector<int> from = Middle(c.column, c.row);
        Drag(from, c.drop);
        Post(WM_MOUSEMOVE, Vector<int>(300, 700));  // away, so that the pocket stays as it is
        ASSERT_FALSE(m_window->IsHolding());
        for (int i = 0; i < 20; ++i) Tick(20);
        ASSERT_EQ(m_window->IsPocketOpen(), c.open);
        Post(WM_LBUTTONDOWN, Vector<int>(20, 700), MK_LBUTTON);  // lets it go (held groups are tinted)
        Post(WM_LBUTTONUP, Vector<int>(20, 700));
        const CCompositePuzzlePieceWidgetPtr w = WidgetOf(c.column, c.row);
        EXPECT_EQ(w->GetPiece()->GetOwnerId(), m_window->GetId());
        const Vector<int> at = Middle(c.column, c.row);
        if (c.open) {
            EXPECT_EQ(at, from);
        } else {
            const velm::misc::Rect<float> box = w->GetPoly().GetBoundingRect();
            EXPECT_NEAR(box.X + box.Width, 880.0f, 1.0f) << "slid back to the play area's right edge";
            EXPECT_EQ(at.Y, c.drop.Y);
        }
        Draw();
        EXPECT_TRUE(Shows(c.column, c.row, at));
        EXPECT_EQ(PointedAt(at), w);
    }
}

// A group that grows too large for the pocket by a join there comes out onto
// the table beside the open pocket, whole and in sight, and is taken there.
TEST_F(PlayTable, GroupGrownTooLargeInThePocketComesOutBesideIt) {
    CutPuzzle();
    Open();
    const float single = std::max(WidgetOf(0, 0)->GetSize().X, WidgetOf(1, 0)->GetSize().X);
    Settings({{"<pocket play_area='0 0 280 380'",
               "<pocket play_area='0 0 " + std::to_string(int(single) + 2) + " 300'"},
              {"open_position='900 100'", "open_position='700 100'"}});
    m_window->SetPocketOpen(true);
    for (int i = 0; i < 5; ++i) Tick(20);
    const float pocketX = m_window->GetPocket()->GetOffset().X;
    ASSERT_EQ(pocketX, 700.0f);
    Drag(Middle(0, 0), Vector<int>(800, 200));
    for (int i = 0; i < 20; ++i) Tick(20);
    ASSERT_EQ(WidgetOf(0, 0)->GetPiece()->GetOwnerId(), m_window->GetPocket()->GetId());
    Join(1, 0, 0, 0);
    Post(WM_MOUSEMOVE, Vector<int>(800, 200));  // the pocket stays open
    for (int i = 0; i < 20; ++i) Tick(20);
    ASSERT_TRUE(m_window->IsPocketOpen());
    const CCompositePuzzlePieceWidgetPtr pair = WidgetOf(0, 0);
    ASSERT_EQ(pair, WidgetOf(1, 0));
    EXPECT_EQ(pair->GetPiece()->GetOwnerId(), m_window->GetId());
    const velm::misc::Rect<float> box = pair->GetPoly().GetBoundingRect();
    EXPECT_LE(box.X + box.Width, pocketX) << "left of the pocket";
    Post(WM_LBUTTONDOWN, Vector<int>(20, 700), MK_LBUTTON);  // lets it go (held groups are tinted)
    Post(WM_LBUTTONUP, Vector<int>(20, 700));
    Draw();
    for (int column = 0; column < 2; ++column) {
        const Vector<int> at = CellCentre(*pair, column, 0);
        EXPECT_TRUE(Shows(column, 0, at)) << column;
        EXPECT_EQ(PointedAt(at), pair) << column;
    }
}

// A press with Ctrl on the pocket where a table group lies under it leaves that
// group alone, as a plain press does; on the open table it takes the group.
TEST_F(PlayTable, ControlPressOnThePocketLeavesTheGroupUnderIt) {
    CutPuzzle();
    Open();
    WidgetOf(2, 1)->SetOffset(920, 300);  // under the pocket
    for (const bool hidden : {true, false}) {
        SCOPED_TRACE(hidden ? "under the pocket" : "on the open table");
        const Vector<int> at = hidden ? Middle(2, 1) : Middle(0, 0);
        ControlClick(at);
        EXPECT_FALSE(m_window->IsHolding());
        EXPECT_TRUE(m_window->GetSelectOwnerId().empty());
        if (hidden) {
            EXPECT_TRUE(m_window->GetHeldWidgets().empty());
        } else {
            EXPECT_EQ(m_window->GetHeldWidgets(), PieceWidgetListT{WidgetOf(0, 0)});
        }
    }
}

// Put groups that stick out of the table's area slide back together, then
// each on its own as far as it still sticks out; a finished frame never slides.
TEST_F(PlayTable, HeldGroupsSlideBackIntoTheTable) {
    CutPuzzle();
    Open();
    CCompositePuzzlePieceWidgetPtr a = WidgetOf(0, 0), b = WidgetOf(1, 1), c = WidgetOf(2, 0);
    a->SetOffset(1024 - a->GetSize().X + 30, 100);   // 30 px out on the right
    b->SetOffset(1024 - b->GetSize().X + 10, 300);   // 10 px out
    c->SetOffset(1024 - c->GetSize().X + 50, 500);   // 50 px out, but fixed
    c->GetPiece()->SetFlags(GroupFixed);
    const Vector<float> a0 = a->GetOffset(), b0 = b->GetOffset(), c0 = c->GetOffset();
    m_window->ReleaseAllWidgets();
    m_window->HoldWidget(a, false);
    m_window->HoldWidget(b, false);
    m_window->HoldWidget(c, false);
    m_window->sounds.clear();
    m_window->ArriveHeldGroups(0);
    EXPECT_EQ(m_window->sounds, std::vector<std::wstring>{L"groups_arrive"});
    for (int i = 0; i < 15; ++i) Tick(20);
    // The fixed group's 50 px set the common shift; it stays where it is.
    EXPECT_EQ(c->GetOffset(), c0);
    EXPECT_EQ(a->GetOffset(), a0 + Vector<float>(-50, 0));
    EXPECT_EQ(b->GetOffset(), b0 + Vector<float>(-50, 0));

    // Already inside: no sound, no slide.
    m_window->sounds.clear();
    m_window->ReleaseAllWidgets();
    m_window->HoldWidget(a, false);
    m_window->ArriveHeldGroups(0);
    EXPECT_TRUE(m_window->sounds.empty());
    EXPECT_TRUE(a->GetEffectList().empty());
}

// A layout written when the pictures were larger and the table wider: groups lie
// where that table had room, the finished frame around that picture's place. It
// loads as it is; the joined groups off the play area slide onto it with the
// arrival, the single pieces fly in to where it would take them, the frame lies
// on the ghost, and what lay inside stays put.
TEST_F(PlayTable, ALayoutOfTheFormerPictureSizeComesOntoTheTable) {
    Settings({{"<game_window play_area='0 0 1024 768'>", "<game_window play_area='40 40 912 640'>"},
              {"<image_widget id='ghost' abs_pos='true' x='512' y='384'",
               "<image_widget id='ghost' abs_pos='true' x='488' y='360'"}});
    using velm::misc::Rect;
    const Rect<int> area(40, 40, 912, 640);
    CutPuzzle(5, 4);
    // The ghost shows the picture the pieces were cut from.
    const int w = 5 * kCellSize, h = 4 * kCellSize;
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pixels.push_back(PicturePixel(x, y));
    ASSERT_TRUE(fixtures::WritePng(m_dir.File(L"pic.png"), w, h, pixels));
    LoadImageResource(m_dir.Path(), "pic", "pic.png");
    if (HasFatalFailure()) return;
    m_puzzle->GetState()->SetImageId(L"pic");

    auto group = &LayoutGroup;
    const std::string layout =
        std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<puzzle>") +
        // Around the former picture's place, its top above the window.
        group("-2 -26", {"0 0", "1 0", "2 0", "3 0", "4 0", "4 1", "4 2", "4 3", "3 3", "2 3", "1 3", "0 3", "0 2",
                         "0 1"}) +
        group("990 300", {"1 1", "2 1"}) +  // under the pocket's tab
        group("600 400", {"1 2", "2 2"}) +  // inside
        group("1000 100", {"3 1"}) + group("10 720", {"3 2"}) + "</puzzle>";
    LoadSavedLayout(layout, 5);
    if (HasFatalFailure()) return;
    EXPECT_EQ(m_window->sounds, std::vector<std::wstring>{L"groups_arrive"}) << "the pair under the tab slides";
    m_manager.SetMainWindow(m_window);
    for (int i = 0; i < 100 && m_window->GetStartArrival(); ++i) Tick(20);
    ASSERT_FALSE(m_window->GetStartArrival());
    for (int i = 0; i < 20; ++i) Tick(20);

    for (const CCompositePuzzlePieceWidgetPtr& g : m_window->GetPieceWidgets()) {
        const Rect<float> box = g->GetPoly().GetBoundingRect();
        EXPECT_TRUE(area.IsContains(Rect<int>(int(box.X), int(box.Y), int(box.Width), int(box.Height))))
            << puzzletest::Cells(*g->GetPiece()) << " at " << box.X << "," << box.Y;
        EXPECT_TRUE(g->GetEffectList().empty()) << "the slides are over";
    }
    EXPECT_EQ(WidgetOf(1, 2)->GetOffset(), Vector<float>(600, 400));
    const CCompositePuzzlePieceWidgetPtr frame = WidgetOf(0, 0);
    EXPECT_TRUE(frame->GetPiece()->GetFlags() & GroupFrameComplete);
    // The ghost's point is the picture's middle; the piece images carry a 2-pixel margin.
    EXPECT_EQ(frame->GetOffset(), Vector<float>(488 - w / 2 - 2, 360 - h / 2 - 2));
}

// An old layout with several joined groups sticking out over different edges:
// the table's load sounds the arrival once, and each group comes in only as far
// as it sticks out itself.
TEST_F(PlayTable, StrayGroupsOfALoadedLayoutArriveWithOneSound) {
    CutPuzzle(3, 2);
    const std::string layout =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<puzzle>"
        "<composite_puzzle_piece offset=\"980 100\" angle_number=\"0\">"  // over the right edge
        "<piece offset_in_piece=\"0 0\"/><piece offset_in_piece=\"1 0\"/></composite_puzzle_piece>"
        "<composite_puzzle_piece offset=\"400 730\" angle_number=\"0\">"  // over the bottom
        "<piece offset_in_piece=\"2 0\"/><piece offset_in_piece=\"2 1\"/></composite_puzzle_piece>"
        "<composite_puzzle_piece offset=\"-40 300\" angle_number=\"0\">"  // over the left edge
        "<piece offset_in_piece=\"0 1\"/><piece offset_in_piece=\"1 1\"/></composite_puzzle_piece>"
        "</puzzle>";
    LoadSavedLayout(layout, 3);
    if (HasFatalFailure()) return;
    EXPECT_EQ(m_window->sounds, std::vector<std::wstring>{L"groups_arrive"});
    m_manager.SetMainWindow(m_window);
    for (int i = 0; i < 100 && m_window->GetStartArrival(); ++i) Tick(20);
    ASSERT_FALSE(m_window->GetStartArrival());
    for (int i = 0; i < 20; ++i) Tick(20);
    EXPECT_EQ(m_window->sounds, std::vector<std::wstring>{L"groups_arrive"});

    auto box = [&](int column, int row) { return WidgetOf(column, row)->GetPoly().GetBoundingRect(); };
    EXPECT_NEAR(box(0, 0).Right(), 1024, 1);
    EXPECT_EQ(WidgetOf(0, 0)->GetOffset().Y, 100) << "the bottom's or the left's shift moved it";
    EXPECT_NEAR(box(2, 0).Bottom(), 768, 1);
    EXPECT_EQ(WidgetOf(2, 0)->GetOffset().X, 400) << "a side's shift moved it";
    EXPECT_NEAR(box(0, 1).X, 0, 1);
    EXPECT_EQ(WidgetOf(0, 1)->GetOffset().Y, 300) << "the bottom's shift moved it";
}

TEST_F(PlayTable, HeldSetTintsAndNeverTakesAFinishedFrame) {
    CutPuzzle();
    Open();
    const velm::graphics::Color select(200, 200, 255, 255), white(255, 255, 255, 255);
    CCompositePuzzlePieceWidgetPtr a = WidgetOf(0, 0), b = WidgetOf(1, 0), frame = WidgetOf(2, 1);
    m_window->HoldWidget(a, false);
    EXPECT_EQ(a->GetColor(), white);  // alone and untinted
    m_window->HoldWidget(b, false);
    EXPECT_EQ(a->GetColor(), select);  // two: both tinted
    EXPECT_EQ(b->GetColor(), select);
    frame->GetPiece()->SetFlags(GroupFrameComplete | GroupFixed);
    m_window->HoldWidget(frame, true);
    EXPECT_EQ(m_window->GetHeldWidgets().size(), 2u);
    m_window->ReleaseWidget(a);
    EXPECT_EQ(a->GetColor(), white);
    m_window->ReleaseAllWidgets();
    EXPECT_EQ(b->GetColor(), white);
    EXPECT_TRUE(m_window->GetHeldWidgets().empty());
}

// A loose piece the player put down on the border's ring stays in sight and in reach when a
// piece joins the ring elsewhere: the join that finishes the border, or one that adds to the
// finished border, leaves it under the loose pieces, which the player can move and it cannot.
TEST_F(PlayTable, ALoosePieceOnTheRingStaysInSightWhenAPieceJoinsTheBorder) {
    const struct {
        const char* name;
        int column, row, anchorColumn, anchorRow;  // the joining piece and the ring piece it fits
    } joins[] = {
        {"the last border piece finishes it", 3, 2, 2, 2},
        {"an inner piece joins the finished border", 2, 1, 2, 0},
    };
    for (const auto& j : joins) {
        SCOPED_TRACE(j.name);
        CutPuzzle(4, 3);
        Open();
        if (HasFatalFailure()) return;
        // Every border piece but the joining one in one group on the picture's place.
        const CCompositePuzzlePieceWidgetPtr ring = WidgetOf(0, 0);
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 3; ++r) {
                const bool edge = c == 0 || r == 0 || c == 3 || r == 2;
                if (edge && !(c == j.column && r == j.row) && WidgetOf(c, r) != ring)
                    m_window->MergeGroups(ring, WidgetOf(c, r));
            }
        const Vector<int> place = AlignedPlace(m_window->GetGhost());
        ring->SetOffset(float(place.X), float(place.Y));
        m_window->CheckBorderComplete(*ring, false);
        // The joining piece away from everything; the loose piece on the ring's left side, over
        // the piece of (0, 1), a cell from its own place: put down there last.
        const CCompositePuzzlePieceWidgetPtr joining = WidgetOf(j.column, j.row), loose = WidgetOf(1, 1);
        joining->SetOffset(150, 650);
        if (j.column != 2) WidgetOf(2, 1)->SetOffset(300, 650);
        const Vector<int> fit = FittingOffset(1, 1, 0, 0) - Vector<int>(kCellSize, 0);
        loose->SetOffset(float(fit.X), float(fit.Y));
        m_window->UpdateGroupLayer(*loose);
        Tick(20);

        Join(j.column, j.row, j.anchorColumn, j.anchorRow);
        ASSERT_EQ(WidgetOf(j.column, j.row), WidgetOf(0, 0)) << "joined";
        ASSERT_NE(WidgetOf(1, 1), WidgetOf(0, 0)) << "the loose piece stays loose";
        EXPECT_TRUE(WidgetOf(0, 0)->GetPiece()->GetFlags() & GroupFixed);
        for (int i = 0; i < 50; ++i) Tick(20);  // the union's sparks and flash, the border's pulse
        const CCompositePuzzlePieceWidgetPtr border = WidgetOf(0, 0);
        const velm::gui::CBaseWidget::WidgetListT& children = m_window->GetChildren();
        const auto at = std::find(children.begin(), children.end(), border);
        EXPECT_TRUE(std::find(children.begin(), at, WidgetOf(1, 1)) != at) << "the border lies over the loose piece";
        const Vector<int> middle = Middle(1, 1);
        EXPECT_EQ(PointedAt(middle), WidgetOf(1, 1));
        Draw();
        EXPECT_TRUE(Shows(1, 1, middle));
        m_manager.Clear();
        m_window.reset();
        m_puzzle.reset();
    }
}

// The hint marks two touching pieces; a join clears it and the walk starts again.
TEST_F(PlayTable, HintMarksATouchingPairUntilAJoin) {
    CutPuzzle();
    Open();
    m_window->ShowHint();
    const CGameState& game = m_puzzle->GetState()->GetGameState();
    EXPECT_EQ(game.UsedHintAmount, 1);
    ASSERT_GE(game.FirstHintPiece.X, 0);
    const int dc = game.FirstHintPiece.X - game.SecondHintPiece.X, dr = game.FirstHintPiece.Y - game.SecondHintPiece.Y;
    EXPECT_EQ(dc * dc + dr * dr, 1);
    EXPECT_EQ(WidgetOf(game.FirstHintPiece.X, game.FirstHintPiece.Y)->GetHintCell(), game.FirstHintPiece);
    EXPECT_EQ(WidgetOf(game.SecondHintPiece.X, game.SecondHintPiece.Y)->GetHintCell(), game.SecondHintPiece);
    const int walk = game.LastHintNumber;
    m_window->ShowHint();
    EXPECT_GT(game.LastHintNumber, walk);
    Join(1, 1, 0, 1);
    EXPECT_EQ(game.FirstHintPiece, Vector<int>(-1, -1));
    EXPECT_EQ(game.LastHintNumber, -1);
    for (const CCompositePuzzlePieceWidgetPtr& w : m_window->GetPieceWidgets())
        EXPECT_EQ(w->GetHintCell(), Vector<int>(-1, -1));
}

// The hint lays both its groups down again in front of the groups of their sizes; a table left
// with the hint shown comes back with the hint and in the order it was left, not raised again.
TEST_F(PlayTable, TheHintRaisesItsPairAndAResumedTableKeepsTheOrderItWasLeftIn) {
    CutPuzzle(4, 2);
    Open();
    Join(1, 0, 0, 0);  // a started game: leaving keeps its layout
    for (int i = 0; i < 20; ++i) Tick(20);
    ASSERT_EQ(m_puzzle->GetCount(), 7u);
    CGameState& game = m_puzzle->GetState()->GetGameState();
    auto single = [&](const Vector<int>& cell) {
        const CCompositePuzzlePieceWidgetPtr w = WidgetOf(cell.X, cell.Y);
        return w && w->GetPiece()->GetCount() == 1;
    };
    // Hints are asked for until one shows two single pieces.
    int walk = game.LastHintNumber;
    for (int i = 0; i < 30 && !(single(game.FirstHintPiece) && single(game.SecondHintPiece)); ++i) {
        walk = game.LastHintNumber;
        m_window->ShowHint();
        ASSERT_GE(game.FirstHintPiece.X, 0);
    }
    const Vector<int> first = game.FirstHintPiece, second = game.SecondHintPiece;
    ASSERT_TRUE(single(first) && single(second));
    // Those two behind every other single, and the same hint asked for again.
    const CCompositePuzzlePieceWidgetPtr a = WidgetOf(first.X, first.Y), b = WidgetOf(second.X, second.Y);
    for (const CCompositePuzzlePieceWidgetPtr& w : m_window->GetPieceWidgets())
        if (w != a && w != b) m_window->UpdateGroupLayer(*w);
    auto name = [](const Vector<int>& cell) { return std::to_string(cell.X) + "," + std::to_string(cell.Y); };
    // The two singles in front, front first (singles lie over the pair).
    auto front = [&] {
        const std::vector<std::string> order = DrawingOrder();
        return std::vector<std::string>(order.begin(), order.begin() + 2);
    };
    const std::vector<std::string> behind = front();
    ASSERT_EQ(std::count(behind.begin(), behind.end(), name(first)), 0);
    game.LastHintNumber = walk;

    m_window->ShowHint();
    ASSERT_EQ(game.FirstHintPiece, first);
    ASSERT_EQ(game.SecondHintPiece, second);
    EXPECT_EQ(front(), (std::vector<std::string>{name(second), name(first)}));

    // The first hinted piece carried aside lies in front of the second; the hint stays.
    Drag(Middle(first.X, first.Y), Vector<int>(850, 650));
    for (int i = 0; i < 20; ++i) Tick(20);
    ASSERT_EQ(game.FirstHintPiece, first);
    const std::vector<std::string> before = DrawingOrder();
    ASSERT_EQ(front(), (std::vector<std::string>{name(first), name(second)}));

    LeaveAndResume();
    if (HasFatalFailure()) return;
    EXPECT_EQ(DrawingOrder(), before);
    EXPECT_EQ(WidgetOf(first.X, first.Y)->GetHintCell(), first);
    EXPECT_EQ(WidgetOf(second.X, second.Y)->GetHintCell(), second);
}

// The sort lays the single pieces out from the corners of the play area; with
// no glide speed they are there at the next frame.
TEST_F(PlayTable, SortLaysSinglePiecesIntoCornerHeaps) {
    CutPuzzle();
    Open();
    Settings({{"<game_window play_area='0 0 1024 768'>",
               "<game_window play_area='100 50 800 600'><sort start_dispersion_coefficient='1 1'"
               " multiply_dispersion_coefficient='1.5 1.5'/>"}});
    Join(1, 0, 0, 0);  // a pair stays where it is
    for (int i = 0; i < 20; ++i) Tick(20);
    const CCompositePuzzlePieceWidgetPtr pair = WidgetOf(0, 0);
    const Vector<float> pairAt = pair->GetOffset();
    m_window->SortPieces();
    Tick(20);
    Tick(20);
    EXPECT_EQ(pair->GetOffset(), pairAt);
    int corners[4] = {0, 0, 0, 0};
    for (const CCompositePuzzlePieceWidgetPtr& w : m_window->GetPieceWidgets()) {
        if (w == pair) continue;
        EXPECT_TRUE(w->GetEffectList().empty());
        const velm::misc::Rect<float> box = w->GetPoly().GetBoundingRect();
        EXPECT_GE(box.X, 100.0f);
        EXPECT_GE(box.Y, 50.0f);
        EXPECT_LE(box.X + box.Width, 901.0f);  // kept inside by whole pixels
        EXPECT_LE(box.Y + box.Height, 651.0f);
        ++corners[(box.X + box.Width / 2 > 500 ? 1 : 0) + (box.Y + box.Height / 2 > 350 ? 2 : 0)];
    }
    // Every piece lies in a corner heap, the first heap at the top left.
    EXPECT_GT(corners[0], 0);
    EXPECT_EQ(corners[0] + corners[1] + corners[2] + corners[3], 4);
}

// A table with a sort button and slow glides: the player's next move meets
// pieces still on their way to the heaps.
class GlidingTable : public PlayTable {
protected:
    static constexpr int kSortX = 980, kSortY = 720;  // the middle of the sort button

    // Heap rows lie multiply cells apart: below 1 the pieces overlap.
    void OpenSorting(int columns = 3, int rows = 2, const char* cheats = "false", const char* multiply = "1.5 1.5") {
        Settings({{"<settings cheats='false'/>", std::string("<settings cheats='") + cheats + "'/>"},
                  {"<game_window play_area='0 0 1024 768'>",
                   std::string("<game_window play_area='100 50 800 600'><sort move_speed='0.1'"
                               " start_dispersion_coefficient='1 1' multiply_dispersion_coefficient='") +
                       multiply + "'/>"},
                  {"<size_change_check_box id='over_sizeable_image' abs_pos='true'/>",
                   "<button_widget id='over_sizeable_sort' abs_pos='true' x='960' y='700' width='40' height='40'/>"
                   "<size_change_check_box id='over_sizeable_image' abs_pos='true'/>"}});
        CutPuzzle(columns, rows);
        Open();
    }
    // A click on the sort button; every sorted piece sets off on a glide of its own.
    void PressSort() {
        const Vector<int> at(kSortX, kSortY);
        Post(WM_MOUSEMOVE, at);
        Post(WM_LBUTTONDOWN, at, MK_LBUTTON);
        Post(WM_LBUTTONUP, at);
    }
    static std::vector<const velm::gui::CPositionChangeEffect*> Moves(const CCompositePuzzlePieceWidget& w) {
        std::vector<const velm::gui::CPositionChangeEffect*> moves;
        for (const velm::gui::CEffectPtrT& e : w.GetEffectList())
            if (!e->IsDead())
                if (auto* m = dynamic_cast<const velm::gui::CPositionChangeEffect*>(e.get())) moves.push_back(m);
        return moves;
    }
    // Lets every glide and turn run out.
    void Settle() {
        for (int i = 0; i < 600; ++i) {
            bool moving = false;
            for (const CCompositePuzzlePieceWidgetPtr& w : m_window->GetPieceWidgets())
                moving = moving || !Moves(*w).empty() || w->GetEffectCount() != 0;
            if (!moving) return;
            Tick(20);
        }
        FAIL() << "still moving after 12 s";
    }
    // Sorts, lets the glides run a little and finds a piece on its way.
    CCompositePuzzlePieceWidgetPtr SortAndFindAGlide(int& column, int& row) {
        PressSort();
        for (int k = 0; k < 5; ++k) Tick(20);
        return Gliding(column, row);
    }
    // A single piece that is on its way, well apart from the glide's ends.
    CCompositePuzzlePieceWidgetPtr Gliding(int& column, int& row) {
        for (const CCompositePuzzlePieceWidgetPtr& w : m_window->GetPieceWidgets()) {
            const std::vector<const velm::gui::CPositionChangeEffect*> moves = Moves(*w);
            if (moves.size() != 1 || w->GetPiece()->GetCount() != 1) continue;
            const Vector<float> left = moves[0]->GetTarget() - w->GetOffset();
            if (std::abs(left.X) + std::abs(left.Y) < 60) continue;
            const CPuzzlePiecePtr p = w->GetPiece()->GetElements().front();
            column = p->GetColumn(), row = p->GetRow();
            return w;
        }
        return nullptr;
    }
};

// A second sort while the first one's pieces glide: their glides end where they
// are, the new ones start there, and each piece ends where the second sort sent it.
TEST_F(GlidingTable, ASecondSortEndsTheFirstsGlides) {
    OpenSorting();
    PressSort();
    size_t gliding = 0;
    for (const CCompositePuzzlePieceWidgetPtr& w : m_window->GetPieceWidgets()) gliding += Moves(*w).size();
    ASSERT_EQ(gliding, 6u) << "the button sorts";
    for (int i = 0; i < 10; ++i) Tick(20);
    std::vector<Vector<float> > midway, targets;
    for (const CCompositePuzzlePieceWidgetPtr& w : m_window->GetPieceWidgets()) midway.push_back(w->GetOffset());
    PressSort();
    size_t i = 0;
    for (const CCompositePuzzlePieceWidgetPtr& w : m_window->GetPieceWidgets()) {
        const std::vector<const velm::gui::CPositionChangeEffect*> moves = Moves(*w);
        ASSERT_EQ(moves.size(), 1u) << "piece " << i;
        EXPECT_EQ(moves[0]->GetStart(), midway[i]) << "piece " << i;
        targets.push_back(moves[0]->GetTarget());
        ++i;
    }
    Settle();
    i = 0;
    for (const CCompositePuzzlePieceWidgetPtr& w : m_window->GetPieceWidgets()) {
        EXPECT_EQ(w->GetOffset(), targets[i]) << "piece " << i;
        ++i;
    }
}

// The player's hand takes a gliding piece where it is: picked up and put, it lies
// where it was put; turned, it turns about the pointer and stays there; joined, the
// pair stays where it was joined, and so does the border that "B" lays on the picture.
TEST_F(GlidingTable, APieceTheHandTakesMidGlideStaysWhereThePlayerLeavesIt) {
    OpenSorting(3, 2, "true");
    {
        SCOPED_TRACE("the border laid by B onto a gliding corner piece");
        PressSort();
        for (int k = 0; k < 5; ++k) Tick(20);
        ASSERT_EQ(Moves(*WidgetOf(0, 0)).size(), 1u);
        PostMessageW(s_host->window, WM_KEYDOWN, 'B', 0);
        testsupport::PumpMessages();
        const CCompositePuzzlePieceWidgetPtr frame = WidgetOf(0, 0);
        ASSERT_EQ(m_window->GetPieceWidgets().size(), 1u);
        const Vector<float> laid = frame->GetOffset();
        Settle();
        EXPECT_EQ(frame->GetOffset(), laid);
        m_manager.Clear();
        m_window.reset();
    }
    OpenSorting();
    {
        SCOPED_TRACE("picked up and put");
        int c = -1, r = -1;
        const CCompositePuzzlePieceWidgetPtr w = SortAndFindAGlide(c, r);
        ASSERT_TRUE(w);
        const Vector<int> from = CellCentre(*w, c, r), to(480, 330);
        Drag(from, to);
        ASSERT_FALSE(m_window->IsHolding());
        const Vector<float> put = WidgetOf(c, r)->GetOffset();
        EXPECT_LE(std::abs(Middle(c, r).X - to.X) + std::abs(Middle(c, r).Y - to.Y), 2);
        Settle();
        EXPECT_EQ(WidgetOf(c, r)->GetOffset(), put);
    }
    {
        SCOPED_TRACE("turned");
        int c = -1, r = -1;
        const CCompositePuzzlePieceWidgetPtr w = SortAndFindAGlide(c, r);
        ASSERT_TRUE(w);
        const Vector<int> pivot = CellCentre(*w, c, r);
        const Vector<int> local = w->AdaptPos(pivot);
        const int angle = w->GetPiece()->GetAngleNumber();
        RightClick(pivot);
        EXPECT_EQ(m_window->sounds.back(), L"element_rotation");
        Settle();
        EXPECT_EQ(w->GetPiece()->GetAngleNumber(), (angle + 1) % 4);
        const Vector<int> now = w->LocalToParentPos(local);
        EXPECT_LE(std::abs(now.X - pivot.X), 1) << now.X << "," << now.Y;
        EXPECT_LE(std::abs(now.Y - pivot.Y), 1) << now.X << "," << now.Y;
        // Back upright for the joins below.
        for (int k = 0; k < 3; ++k) {
            RightClick(pivot);
            Settle();
        }
        ASSERT_EQ(w->GetPiece()->GetAngleNumber(), 0);
    }
    {
        SCOPED_TRACE("joined to a gliding piece");
        PressSort();
        for (int k = 0; k < 5; ++k) Tick(20);
        Join(1, 0, 0, 0);
        ASSERT_EQ(WidgetOf(0, 0), WidgetOf(1, 0));
        const Vector<float> joined = WidgetOf(0, 0)->GetOffset();
        Settle();
        EXPECT_EQ(WidgetOf(0, 0)->GetOffset(), joined);
    }
}

// Switching to the border alone, leaving and quitting while pieces glide: each
// piece lies, and is kept, where its glide was taking it.
TEST_F(GlidingTable, TheBorderSwitchLeavingAndQuittingLandEveryGlide) {
    for (const char* how : {"border only", "leave", "quit"}) {
        SCOPED_TRACE(how);
        OpenSorting(3, 3);
        PressSort();
        std::vector<std::pair<CCompositePuzzlePieceWidgetPtr, Vector<float> > > targets;
        for (const CCompositePuzzlePieceWidgetPtr& w : m_window->GetPieceWidgets())
            for (const velm::gui::CPositionChangeEffect* m : Moves(*w)) targets.emplace_back(w, m->GetTarget());
        ASSERT_EQ(targets.size(), 9u);
        for (int k = 0; k < 5; ++k) Tick(20);
        const std::string which = how;
        if (which == "border only") {
            m_window->GetToolCheckboxes()[2]->SetChecked(true, true);
            // The middle piece fades out where the heap has its place.
            const CCompositePuzzlePieceWidgetPtr middle = WidgetOf(1, 1);
            EXPECT_TRUE(Moves(*middle).empty());
            for (const auto& t : targets)
                if (t.first == middle) {
                    EXPECT_EQ(middle->GetOffset(), t.second);
                }
            Settle();
        } else if (which == "leave") {
            m_window->KeepGame();
        } else {
            m_window->KeepGameAtQuit();
        }
        // The kept layout holds whole pixels.
        for (const auto& t : targets) {
            EXPECT_TRUE(Moves(*t.first).empty());
            const Vector<int> kept = t.first->GetPiece()->GetPosition();
            EXPECT_LE(std::abs(float(kept.X) - t.second.X), 0.5f) << kept.X << " for " << t.second.X;
            EXPECT_LE(std::abs(float(kept.Y) - t.second.Y), 0.5f) << kept.Y << " for " << t.second.Y;
        }
        m_manager.Clear();
        m_window.reset();
    }
}

// The sorted heaps overlap where knobs reach over the neighbours: a table left once
// the glides are over comes back with every overlapping pair one over the other as
// it was, on the table and in the pocket.
TEST_F(GlidingTable, SortedHeapsComeBackWithEveryOverlapAsItWasLeft) {
    OpenSorting(7, 5, "false", "0.7 0.7");
    if (HasFatalFailure()) return;
    Join(1, 0, 0, 0);  // a started game: leaving keeps its layout
    const Vector<int> inPocket(int(m_window->GetPocket()->GetOffset().X) + 40, 300);
    for (const Vector<int>& cell : {Vector<int>(2, 0), Vector<int>(5, 0), Vector<int>(3, 0)}) {
        Drag(Middle(cell.X, cell.Y), inPocket + Vector<int>(cell.X * 4, cell.X * 3));
        for (int i = 0; i < 20; ++i) Tick(20);
    }
    ASSERT_EQ(m_puzzle->GetCount(), 34u) << "nothing else joined";
    for (const int column : {2, 3, 5}) ASSERT_EQ(WidgetOf(column, 0)->GetParent(), m_window->GetPocket().get());
    PressSort();
    Settle();
    if (HasFatalFailure()) return;
    // Each pair of groups whose boxes overlap, by its container, the one drawn over the other first.
    auto overlaps = [&] {
        std::vector<std::string> pairs;
        for (velm::gui::CBaseWidget* container : {static_cast<velm::gui::CBaseWidget*>(m_window.get()),
                                                  static_cast<velm::gui::CBaseWidget*>(m_window->GetPocket().get())}) {
            container->SortWidgets(false);  // as the next frame draws them
            std::vector<const CCompositePuzzlePieceWidget*> groups;
            for (const velm::gui::CWidgetPtrT& c : container->GetChildren())
                if (auto* w = dynamic_cast<const CCompositePuzzlePieceWidget*>(c.get()))
                    if (!w->IsDead()) groups.push_back(w);
            const std::string where = container == m_window.get() ? "table: " : "pocket: ";
            for (size_t i = 0; i < groups.size(); ++i)
                for (size_t j = i + 1; j < groups.size(); ++j) {
                    const velm::misc::Rect<float> a = groups[i]->GetPoly().GetBoundingRect(),
                                                  b = groups[j]->GetPoly().GetBoundingRect();
                    if (a.X < b.X + b.Width && b.X < a.X + a.Width && a.Y < b.Y + b.Height && b.Y < a.Y + a.Height)
                        pairs.push_back(where + Name(*groups[i]) + " over " + Name(*groups[j]));
                }
        }
        std::sort(pairs.begin(), pairs.end());
        return pairs;
    };
    const std::vector<std::string> before = overlaps();
    const auto inPocketPairs = std::count_if(before.begin(), before.end(),
                                             [](const std::string& p) { return p.compare(0, 7, "pocket:") == 0; });
    ASSERT_EQ(inPocketPairs, 3) << "the pocket's three overlap";
    ASSERT_GE(before.size() - size_t(inPocketPairs), 20u) << "the heaps overlap";

    LeaveAndResume();
    if (HasFatalFailure()) return;
    EXPECT_EQ(overlaps(), before);
}

// A piece still flying in when the hand takes it: it leaves the flight at the
// pointer, stays in the hand, and lies where it is put, at its own size; one
// turned in flight keeps its turn.
TEST_F(PlayTable, APieceTakenInFlightLeavesTheFlight) {
    for (const bool turn : {false, true}) {
        SCOPED_TRACE(turn ? "turned" : "picked up");
        Settings({{"<start_level max_time='100' fly_time='50' scale='1'/>",
                   "<start_level max_time='300' fly_time='300' scale='1.5'/>"}});
        CutPuzzle();
        m_window.reset(new TableWindow(m_puzzle));
        m_flow.top = m_window.get();
        tabletest::ShowGameWindow(m_manager, m_window);
        // The first piece that is in the air, on screen, well before its landing.
        CCompositePuzzlePieceWidget* flying = nullptr;
        for (int i = 0; i < 200 && !flying && m_window->GetStartArrival(); ++i) {
            Tick(1);
            const CStartLevelArrival& arrival = *m_window->GetStartArrival();
            const float now = arrival.GetTimer()->GetTime();
            for (const CStartLevelArrival::Item& item : arrival.GetItems()) {
                const Vector<float> at = item.Widget->GetOffset();
                if (!item.Done && item.StartTime < now && now < item.StartTime + 200 && at.X > 0 && at.Y > 0 &&
                    at.X < 900 && at.Y < 650)
                    flying = item.Widget;
            }
        }
        ASSERT_TRUE(flying) << "no piece seen in the air";
        const CCompositePuzzlePieceWidgetPtr w(flying);
        const CPuzzlePiecePtr piece = w->GetPiece()->GetElements().front();
        const int c = piece->GetColumn(), r = piece->GetRow();
        const Vector<int> at = CellCentre(*w, c, r);
        if (turn) {
            RightClick(at);
            for (int i = 0; i < 50; ++i) Tick(20);
            ASSERT_FALSE(m_window->GetStartArrival());
            // The flight set the old angle's matrix at every frame: the group turned, its look did not.
            ASSERT_EQ(w->GetPiece()->GetAngleNumber(), 1);
            const auto& m = w->GetRotation().m;
            const auto& want = velm::misc::MatrixRotation(std::asin(1.0f)).m;
            for (int i = 0; i < 2; ++i)
                for (int j = 0; j < 2; ++j) EXPECT_NEAR(m[i][j], want[i][j], 1e-4) << i << "," << j;
        } else {
            Post(WM_MOUSEMOVE, at);
            Post(WM_LBUTTONDOWN, at, MK_LBUTTON);
            ASSERT_TRUE(m_window->IsHolding());
            const CCompositePuzzlePieceWidgetPtr held = m_window->GetHeldWidgets().front();
            const auto& m = held->GetRotation().m;
            EXPECT_FLOAT_EQ(m[0][0], 1.0f);  // at its own size, not the flight's
            // The pointer holds still while the others land: so does the piece in the hand.
            for (int i = 0; i < 50; ++i) {
                Tick(20);
                const Vector<int> grip = held->LocalToParentPos(held->GetPressPoint());
                ASSERT_LE(std::abs(grip.X - at.X) + std::abs(grip.Y - at.Y), 1) << "frame " << i;
            }
            ASSERT_FALSE(m_window->GetStartArrival());
            const Vector<int> to(500, 400);
            for (int k = 1; k <= 4; ++k) Post(WM_MOUSEMOVE, at + (to - at) * k / 4, MK_LBUTTON);
            Post(WM_LBUTTONUP, to);
            const CCompositePuzzlePieceWidgetPtr put = WidgetOf(c, r);
            const Vector<int> grip = put->LocalToParentPos(put->GetPressPoint());
            for (int i = 0; i < 20; ++i) Tick(20);
            EXPECT_EQ(put->LocalToParentPos(put->GetPressPoint()), grip);
            EXPECT_LE(std::abs(grip.X - to.X) + std::abs(grip.Y - to.Y), 1);
        }
        m_manager.Clear();
        m_window.reset();
        m_puzzle.reset();
    }
}

// Widgets merged away leave every list the window keeps, the queued arrival
// and the hover included.
TEST_F(PlayTable, MergedWidgetsLeaveTheQueueAndTheHover) {
    CutPuzzle();
    Open();
    CCompositePuzzlePieceWidgetPtr a = WidgetOf(0, 0), b = WidgetOf(1, 0);
    Post(WM_MOUSEMOVE, CellCentre(*b, 1, 0));
    ASSERT_EQ(m_window->GetOveredWidget(), b);
    m_window->HoldWidget(a, false);
    m_window->HoldWidget(b, false);
    m_window->ArriveHeldGroups(500);
    ASSERT_EQ(m_window->GetGroupsArriveList().size(), 2u);
    m_window->MergeGroups(a, b);
    EXPECT_EQ(m_window->GetGroupsArriveList().size(), 1u);
    EXPECT_FALSE(m_window->GetOveredWidget());
    EXPECT_EQ(m_window->GetHeldWidgets().size(), 1u);
    for (int i = 0; i < 40; ++i) Tick(20);  // the queued arrival runs on what is left
    EXPECT_EQ(m_window->GetPieceWidgets().size(), 5u);
}

// The cheat keys: nothing without "cheats"; "B" without a shown corner piece
// does nothing; "W" joins everything and finishes the puzzle.
TEST_F(PlayTable, CheatKeysOnlyWithCheatsOn) {
    CutPuzzle();
    // The corner piece has no widget: its group joins the puzzle after the window is built.
    const CCompositePuzzlePiecePtr corner = m_puzzle->GetAt(0);
    m_puzzle->Remove(corner);
    Open();
    m_puzzle->Add(corner);
    ASSERT_EQ(m_window->GetPieceWidgets().size(), 5u);
    PostMessageW(s_host->window, WM_KEYDOWN, 'W', 0);
    testsupport::PumpMessages();
    EXPECT_EQ(m_puzzle->GetCount(), 6u);
    Settings({{"<settings cheats='false'/>", "<settings cheats='true'/>"}});
    PostMessageW(s_host->window, WM_KEYDOWN, 'B', 0);
    testsupport::PumpMessages();
    EXPECT_EQ(m_puzzle->GetCount(), 6u);
    PostMessageW(s_host->window, WM_KEYDOWN, 'W', 0);
    testsupport::PumpMessages();
    EXPECT_EQ(m_window->GetPieceWidgets().size(), 1u);
    EXPECT_EQ(m_puzzle->GetCount(), 2u);  // the hidden corner group stays apart
    EXPECT_FALSE(m_window->GetLevelWinEffect());
}

// The cheat's finish counts as the joins do: the groups left and the progress text.
TEST_F(PlayTable, CheatFinishShowsTheWholeProgress) {
    CutPuzzle();
    Open();
    velm::gui::CLabelWidgetPtrT progress = velm::gui::GetChildWidget<velm::gui::CLabelWidget>(m_window.get(), L"precent");
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->GetText().find(L"100"), std::wstring::npos) << progress->GetText();
    Settings({{"<settings cheats='false'/>", "<settings cheats='true'/>"}});
    PostMessageW(s_host->window, WM_KEYDOWN, 'W', 0);
    testsupport::PumpMessages();
    ASSERT_EQ(m_puzzle->GetCount(), 1u);
    EXPECT_EQ(m_puzzle->GetState()->GetGameState().PieceAmount, 1);
    EXPECT_NE(progress->GetText().find(L"100"), std::wstring::npos) << progress->GetText();
}

// A press on the empty table draws a rectangle: every group with a pixel under it
// is toggled into the held set (tinted) while it is drawn and stays held after the
// release. With Control the held groups stay and one under the rectangle is let go;
// a rectangle takes only groups of the area it started in, table or pocket.
TEST_F(PlayTable, SelectionRectangleTogglesTheGroupsUnderIt) {
    CutPuzzle();
    Open();
    const velm::graphics::Color select(200, 200, 255, 255), white(255, 255, 255, 255);
    std::vector<CCompositePuzzlePieceWidgetPtr> w(m_window->GetPieceWidgets().begin(), m_window->GetPieceWidgets().end());
    ASSERT_EQ(w.size(), 6u);
    ASSERT_EQ(w[0]->GetOffset(), Vector<float>(80, 250));
    ASSERT_EQ(w[1]->GetOffset(), Vector<float>(210, 450));
    ASSERT_EQ(w[2]->GetOffset(), Vector<float>(340, 250));
    auto centre = [&](const CCompositePuzzlePieceWidgetPtr& g) {
        const CPuzzlePiecePtr p = g->GetPiece()->GetAt(0);
        return CellCentre(*g, p->GetColumn(), p->GetRow());
    };
    auto held = [&] {
        return std::vector<CCompositePuzzlePieceWidgetPtr>(m_window->GetHeldWidgets().begin(),
                                                           m_window->GetHeldWidgets().end());
    };
    typedef std::vector<CCompositePuzzlePieceWidgetPtr> Groups;

    // From (20, 200), left of and above every group, over the first two.
    Post(WM_MOUSEMOVE, Vector<int>(20, 200));
    Post(WM_LBUTTONDOWN, Vector<int>(20, 200), MK_LBUTTON);
    EXPECT_EQ(m_window->GetSelectOwnerId(), m_window->GetId());
    EXPECT_FALSE(m_window->IsHolding());
    const struct {
        const char* what;
        Vector<int> to;
        Groups held;
    } drags[] = {
        {"short of the first group", Vector<int>(60, 240), {}},
        {"over the first", centre(w[0]), {w[0]}},
        {"back off it", Vector<int>(60, 240), {}},
        {"over the first two", centre(w[1]), {w[0], w[1]}},
    };
    for (const auto& d : drags) {
        Post(WM_MOUSEMOVE, d.to, MK_LBUTTON);
        EXPECT_EQ(held(), d.held) << d.what;
        EXPECT_EQ(m_window->GetSelectedWidgets().size(), d.held.size()) << d.what;
        EXPECT_EQ(w[0]->GetColor(), d.held.empty() ? white : select) << d.what;
    }
    Post(WM_LBUTTONUP, centre(w[1]));
    EXPECT_TRUE(m_window->GetSelectOwnerId().empty()) << "the rectangle ends";
    EXPECT_EQ(held(), (Groups{w[0], w[1]})) << "its groups stay held";

    // With Control: the third joins them; then a rectangle over the second lets it go.
    Post(WM_LBUTTONDOWN, Vector<int>(330, 200), MK_LBUTTON | MK_CONTROL);
    Post(WM_MOUSEMOVE, centre(w[2]), MK_LBUTTON | MK_CONTROL);
    Post(WM_LBUTTONUP, centre(w[2]), MK_CONTROL);
    EXPECT_EQ(held(), (Groups{w[0], w[1], w[2]}));
    Post(WM_LBUTTONDOWN, Vector<int>(200, 430), MK_LBUTTON | MK_CONTROL);
    Post(WM_MOUSEMOVE, centre(w[1]), MK_LBUTTON | MK_CONTROL);
    Post(WM_LBUTTONUP, centre(w[1]), MK_CONTROL);
    EXPECT_EQ(held(), (Groups{w[0], w[2]}));
    EXPECT_EQ(w[1]->GetColor(), white);
    // Without Control a press on the empty table lets every group go first.
    Post(WM_LBUTTONDOWN, Vector<int>(20, 700), MK_LBUTTON);
    EXPECT_TRUE(held().empty());
    EXPECT_EQ(w[0]->GetColor(), white);
    Post(WM_LBUTTONUP, Vector<int>(20, 700));

    // The last group into the pocket; a rectangle from the table over it takes
    // nothing, one from the pocket over it and a table group takes only it.
    Drag(centre(w[5]), Vector<int>(950, 150));
    for (int i = 0; i < 20; ++i) Tick(20);
    const CCompositePuzzlePieceWidgetPtr pocketed = WidgetOf(w[5]->GetPiece()->GetAt(0)->GetColumn(),
                                                            w[5]->GetPiece()->GetAt(0)->GetRow());
    ASSERT_EQ(pocketed->GetPiece()->GetOwnerId(), m_window->GetPocket()->GetId());
    m_window->ReleaseAllWidgets();
    Post(WM_LBUTTONDOWN, Vector<int>(560, 130), MK_LBUTTON);
    Post(WM_MOUSEMOVE, Vector<int>(1015, 200), MK_LBUTTON);
    EXPECT_TRUE(held().empty());
    Post(WM_LBUTTONUP, Vector<int>(1015, 200));
    Post(WM_LBUTTONDOWN, Vector<int>(1015, 490), MK_LBUTTON);
    EXPECT_EQ(m_window->GetSelectOwnerId(), m_window->GetPocket()->GetId());
    Post(WM_MOUSEMOVE, Vector<int>(560, 150), MK_LBUTTON);
    EXPECT_EQ(held(), Groups{pocketed}) << "the table's group at (600, 250) is not taken";
    Post(WM_LBUTTONUP, Vector<int>(560, 150));
}

// A rectangle selects only what the player sees in it: a group lying wholly under the picture
// panel, or a table group lying under the open pocket, is neither held nor tinted, and the next
// click carries only the group that showed.
TEST_F(PlayTable, ARectangleSelectsOnlyTheGroupsInSight) {
    const struct {
        const char* what;
        bool panel;             // the panel shown at (600, 300), 160 x 100; else the pocket open
        Vector<int> hidden, shown;  // where the middles of (0, 0) and (1, 0) lie
        Vector<int> from, to;   // the rectangle, from the table
    } cases[] = {{"across the picture panel", true, Vector<int>(680, 350), Vector<int>(560, 350), Vector<int>(495, 305),
                  Vector<int>(720, 390)},
                 {"into the open pocket", false, Vector<int>(960, 300), Vector<int>(850, 300), Vector<int>(790, 230),
                  Vector<int>(1000, 370)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CutPuzzle();
        Open();
        if (c.panel) {
            m_window->GetToolCheckboxes()[0]->SetChecked(true, true);
            m_window->GetImageToolbar()->SetSize(160, 100);
            m_window->GetImageToolbar()->SetOffset(600, 300);
        } else {
            m_window->SetPocketOpen(true);
        }
        for (int i = 0; i < 20; ++i) Tick(20);
        const CCompositePuzzlePieceWidgetPtr hidden = WidgetOf(0, 0), shown = WidgetOf(1, 0);
        for (const auto& place : {std::make_pair(hidden, c.hidden), std::make_pair(shown, c.shown)}) {
            const CPuzzlePiecePtr p = place.first->GetPiece()->GetAt(0);
            const Vector<int> shift = place.second - Middle(p->GetColumn(), p->GetRow());
            place.first->SetOffset(place.first->GetOffset().X + float(shift.X),
                                   place.first->GetOffset().Y + float(shift.Y));
        }
        ASSERT_EQ(hidden->GetPiece()->GetOwnerId(), m_window->GetId()) << "a table group";
        Drag(c.from, c.to);
        EXPECT_EQ(m_window->GetHeldWidgets(), PieceWidgetListT(1, shown)) << "only the group in sight";
        CheckHand(c.to);
        Press(c.shown);
        ASSERT_TRUE(m_window->IsHolding());
        EXPECT_EQ(m_window->GetHeldWidgets(), PieceWidgetListT(1, shown)) << "carried alone";
        CheckHand(c.shown);
    }
}

// The pocket slides open once the mouse has stayed over it for "over_open_time"
// and closes once the mouse has stayed away for "not_over_close_time"; leaving
// earlier starts the count again, moving about inside does not.
TEST_F(PlayTable, PocketOpensAndClosesByHover) {
    CutPuzzle();
    Open();
    Settings({{"open_position='900 100'", "open_position='700 100' effect_open_time='200' effect_close_time='100'"}});
    const Vector<int> over(950, 300), away(500, 650);
    velm::core::CTimer* timer = m_window->GetPocketTimer();
    m_window->sounds.clear();
    Post(WM_MOUSEMOVE, away);
    for (int i = 0; i < 10; ++i) Tick(100);
    EXPECT_TRUE(timer->IsPaused()) << "away from the closed pocket";
    EXPECT_FALSE(m_window->IsPocketOpen());

    Post(WM_MOUSEMOVE, over);
    EXPECT_FALSE(timer->IsPaused());
    Tick(250);
    Post(WM_MOUSEMOVE, away);
    EXPECT_TRUE(timer->IsPaused());
    Post(WM_MOUSEMOVE, over);
    Tick(200);
    Post(WM_MOUSEMOVE, over + Vector<int>(20, 40));
    Tick(90);
    EXPECT_FALSE(m_window->IsPocketOpen()) << "290 ms since the mouse came back";
    EXPECT_TRUE(m_window->sounds.empty());
    Tick(20);
    EXPECT_TRUE(m_window->IsPocketOpen());
    EXPECT_EQ(m_window->sounds, std::vector<std::wstring>{L"use_pocket"});
    EXPECT_TRUE(timer->IsPaused()) << "over the open pocket";
    Tick(100);
    const float halfWay = m_window->GetPocket()->GetOffset().X;
    EXPECT_TRUE(halfWay < 900 && halfWay > 700) << halfWay;
    for (int i = 0; i < 10; ++i) Tick(100);
    EXPECT_EQ(m_window->GetPocket()->GetOffset(), Vector<float>(700, 100));
    EXPECT_TRUE(m_window->IsPocketOpen()) << "it stays open while the mouse is over it";

    Post(WM_MOUSEMOVE, away);
    Tick(500);
    Post(WM_MOUSEMOVE, over);
    Post(WM_MOUSEMOVE, away);
    Tick(590);
    EXPECT_TRUE(m_window->IsPocketOpen()) << "590 ms since the mouse left again";
    Tick(20);
    EXPECT_FALSE(m_window->IsPocketOpen());
    EXPECT_EQ(m_window->sounds, (std::vector<std::wstring>{L"use_pocket", L"close_pocket"}));
    for (int i = 0; i < 3; ++i) Tick(100);
    EXPECT_EQ(m_window->GetPocket()->GetOffset(), Vector<float>(900, 100));
}

// A group put down lies by its size, over larger groups and under smaller ones: a single piece
// where a group is put down, with or without a join, on the table or in the pocket, alone or
// with a selection, stays drawn and taken where it lay. Singles put on a group lie over it.
TEST_F(PlayTable, PutGroupsLieBySizeAndBuryNoLoosePiece) {
    CutPuzzle();
    Open();
    Join(1, 0, 0, 0);
    for (int i = 0; i < 20; ++i) Tick(20);
    ASSERT_EQ(WidgetOf(0, 0), WidgetOf(1, 0));
    const int pocketX = int(m_window->GetPocket()->GetOffset().X);
    // Whether the single piece of the cell shows and is taken at its middle.
    auto inSight = [&](int column, int row) {
        const Vector<int> middle = Middle(column, row);
        Draw();
        EXPECT_TRUE(Shows(column, row, middle));
        EXPECT_EQ(PointedAt(middle), WidgetOf(column, row));
    };
    auto settle = [&] {
        for (int i = 0; i < 20; ++i) Tick(20);
    };

    {
        SCOPED_TRACE("a single put on the pair");
        Drag(Middle(2, 1), Middle(0, 0));
        settle();
        inSight(2, 1);
    }
    {
        SCOPED_TRACE("the pair put over a single");
        const Vector<int> single = Middle(0, 1);
        Drag(CellCentre(*WidgetOf(1, 0), 1, 0), single);  // the pair's right cell onto the single's middle
        settle();
        ASSERT_EQ(m_puzzle->GetCount(), 5u) << "nothing joined";
        inSight(0, 1);
        const Vector<int> left = CellCentre(*WidgetOf(0, 0), 0, 0);
        Draw();
        EXPECT_TRUE(Shows(0, 0, left)) << "the pair shows beside it";
    }
    {
        SCOPED_TRACE("the pair put, joined to a third piece, over a single");
        // The single where the pair's left cell lands when it fits the right neighbour (2, 0).
        const Vector<int> landing = Middle(2, 0) - Vector<int>(2 * kCellSize, 0);
        Drag(Middle(1, 1), landing);
        settle();
        ASSERT_EQ(m_puzzle->GetCount(), 5u) << "nothing joined yet";
        Join(0, 0, 2, 0);
        settle();
        ASSERT_EQ(WidgetOf(0, 0), WidgetOf(2, 0)) << "joined";
        ASSERT_EQ(WidgetOf(0, 0)->GetPiece()->GetCount(), 3u);
        ASSERT_NE(WidgetOf(1, 1), WidgetOf(0, 0));
        EXPECT_LT(std::abs(Middle(1, 1).X - CellCentre(*WidgetOf(0, 0), 0, 0).X), kCellSize / 2) << "lies on it";
        inSight(1, 1);
    }
    {
        SCOPED_TRACE("the three put into the pocket over a single there");
        const Vector<int> inPocket(pocketX + 40, 300);
        Drag(Middle(2, 1), inPocket);
        settle();
        ASSERT_EQ(WidgetOf(2, 1)->GetParent(), m_window->GetPocket().get());
        const CCompositePuzzlePieceWidgetPtr three = WidgetOf(0, 0);
        Drag(CellCentre(*three, 2, 0), inPocket + Vector<int>(2 * kCellSize, 0));
        settle();
        ASSERT_EQ(WidgetOf(0, 0)->GetParent(), m_window->GetPocket().get());
        ASSERT_EQ(m_puzzle->GetCount(), 4u) << "nothing joined";
        inSight(2, 1);
    }
    {
        SCOPED_TRACE("carried together with a selection");
        // Both pocket groups taken with a rectangle, carried by the single and put back onto the
        // table: the single still lies on the three.
        Post(WM_LBUTTONDOWN, Vector<int>(pocketX + 8, 200), MK_LBUTTON);
        Post(WM_MOUSEMOVE, Vector<int>(1020, 400), MK_LBUTTON);
        Post(WM_LBUTTONUP, Vector<int>(1020, 400));
        ASSERT_EQ(m_window->GetHeldWidgets().size(), 2u);
        const Vector<int> by(-500, 200);
        Drag(Middle(2, 1), Middle(2, 1) + by);
        settle();
        Post(WM_LBUTTONDOWN, Vector<int>(20, 700), MK_LBUTTON);  // lets them go (held groups are tinted)
        Post(WM_LBUTTONUP, Vector<int>(20, 700));
        ASSERT_EQ(WidgetOf(2, 1)->GetParent(), m_window.get());
        ASSERT_EQ(WidgetOf(0, 0)->GetParent(), m_window.get());
        inSight(2, 1);
    }
}

// A table left and resumed lies as it was left: the finished border under everything, a loose
// group larger than the border over its ring, groups of each size in the order they lay, on the
// table and in the pocket.
TEST_F(PlayTable, AResumedTableLiesAsItWasLeft) {
    CutPuzzle(9, 7);  // a ring of 28 pieces, 35 inside it
    Open();
    if (HasFatalFailure()) return;
    const CCompositePuzzlePieceWidgetPtr ring = WidgetOf(0, 0), inner = WidgetOf(1, 1);
    for (int c = 0; c < 9; ++c)
        for (int r = 0; r < 7; ++r) {
            const bool edge = c == 0 || r == 0 || c == 8 || r == 6;
            const CCompositePuzzlePieceWidgetPtr w = WidgetOf(c, r);
            if (edge && w != ring) m_window->MergeGroups(ring, w);
            if (!edge && c <= 6 && w != inner) m_window->MergeGroups(inner, w);
        }
    ASSERT_EQ(ring->GetPiece()->GetCount(), 28u);
    ASSERT_EQ(inner->GetPiece()->GetCount(), 30u);
    const Vector<int> place = AlignedPlace(m_window->GetGhost());
    ring->SetOffset(float(place.X), float(place.Y));
    m_window->CheckBorderComplete(*ring, false);
    ASSERT_TRUE(ring->GetPiece()->GetFlags() & GroupFixed);
    m_window->UpdateGroupLayer(*ring);
    // The 30 lie six columns right of their place, across the ring's right side.
    const Vector<int> fit = FittingOffset(1, 1, 0, 0) + Vector<int>(6 * kCellSize, 0);
    inner->SetOffset(float(fit.X), float(fit.Y));
    m_window->UpdateGroupLayer(*inner);
    m_window->MergeGroups(WidgetOf(7, 1), WidgetOf(7, 2));
    // The rest of the last inner column below the ring, apart.
    const Vector<int> rest[] = {Vector<int>(7, 1), Vector<int>(7, 3), Vector<int>(7, 4), Vector<int>(7, 5)};
    for (size_t i = 0; i < 4; ++i) WidgetOf(rest[i].X, rest[i].Y)->SetOffset(60 + 120 * float(i), 630);
    for (int i = 0; i < 50; ++i) Tick(20);
    // On the 30, by the player's hand: a single, the pair put over it, another single over both.
    // Into the pocket: a single, the pair taken there over it.
    const Vector<int> spot = CellCentre(*inner, 3, 3), inPocket(int(m_window->GetPocket()->GetOffset().X) + 40, 300);
    const struct {
        int column, row;  // the cell carried by its middle
        Vector<int> to;
    } puts[] = {{7, 3, spot}, {7, 2, spot}, {7, 4, spot + Vector<int>(6, 6)}, {7, 5, inPocket}, {7, 1, inPocket}};
    for (const auto& p : puts) {
        Drag(CellCentre(*WidgetOf(p.column, p.row), p.column, p.row), p.to);
        for (int i = 0; i < 20; ++i) Tick(20);
    }
    ASSERT_EQ(m_puzzle->GetCount(), 6u) << "nothing joined";
    ASSERT_EQ(WidgetOf(7, 5)->GetParent(), m_window->GetPocket().get());
    ASSERT_EQ(WidgetOf(7, 1)->GetParent(), m_window->GetPocket().get());

    // On the ring's right side the 30 show; in the pocket the single over the pair; on the 30
    // the two singles and the pair around them.
    const Vector<int> acrossTheRing = CellCentre(*ring, 8, 3);
    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        Draw();
        EXPECT_TRUE(Shows(2, 3, acrossTheRing));
        EXPECT_EQ(PointedAt(acrossTheRing), WidgetOf(2, 3));
        for (const Vector<int>& cell : {Vector<int>(7, 4), Vector<int>(7, 5)}) {
            const Vector<int> middle = Middle(cell.X, cell.Y);
            EXPECT_TRUE(Shows(cell.X, cell.Y, middle));
            EXPECT_EQ(PointedAt(middle), WidgetOf(cell.X, cell.Y));
        }
    };
    const std::vector<std::string> before = DrawingOrder();
    EXPECT_EQ(before, (std::vector<std::string>{"7,4", "7,3", "1,1", "0,0", "|", "7,5", "7,1", "|"}));
    check("before leaving");

    // A started game is kept: the merges above counted no joins.
    m_puzzle->GetState()->GetGameState().PieceAmount = int(m_puzzle->GetCount());
    LeaveAndResume();
    if (HasFatalFailure()) return;
    EXPECT_EQ(DrawingOrder(), before);
    check("resumed");
}

// The pocket and the groups in it lie over every table group: groups carried
// together and put beside the pocket, partly under it, stay under the pocket's
// group there.
TEST_F(PlayTable, PocketLiesOverGroupsPutBesideIt) {
    CutPuzzle();
    Open();
    std::vector<Vector<int> > cell;  // of each group, in the window's order
    for (const CCompositePuzzlePieceWidgetPtr& w : m_window->GetPieceWidgets())
        cell.push_back(Vector<int>(w->GetPiece()->GetAt(0)->GetColumn(), w->GetPiece()->GetAt(0)->GetRow()));
    ASSERT_EQ(cell.size(), 6u);
    auto middle = [&](size_t i) { return Middle(cell[i].X, cell[i].Y); };
    const int pocketX = int(m_window->GetPocket()->GetOffset().X);
    Drag(middle(5), Vector<int>(pocketX + 25, 300));
    for (int i = 0; i < 20; ++i) Tick(20);
    ASSERT_EQ(WidgetOf(cell[5].X, cell[5].Y)->GetPiece()->GetOwnerId(), m_window->GetPocket()->GetId());

    // The first two groups taken with a rectangle and carried by the second: its
    // middle is put just left of the pocket, over which its right half lies.
    Post(WM_LBUTTONDOWN, Vector<int>(20, 200), MK_LBUTTON);
    Post(WM_MOUSEMOVE, middle(1), MK_LBUTTON);
    Post(WM_LBUTTONUP, middle(1));
    ASSERT_EQ(m_window->GetHeldWidgets().size(), 2u);
    const Vector<int> pocketed = middle(5);
    Drag(middle(1), Vector<int>(pocketX - 4, pocketed.Y));
    for (int i = 0; i < 20; ++i) Tick(20);
    ASSERT_EQ(WidgetOf(cell[1].X, cell[1].Y)->GetPiece()->GetOwnerId(), m_window->GetId());
    // A press on the empty table lets them go (held groups are tinted).
    Post(WM_LBUTTONDOWN, Vector<int>(20, 700), MK_LBUTTON);
    Post(WM_LBUTTONUP, Vector<int>(20, 700));
    const Vector<int> probe(pocketX + 8, pocketed.Y);
    Draw();
    EXPECT_TRUE(Shows(cell[5].X, cell[5].Y, probe));
    EXPECT_EQ(PointedAt(probe), WidgetOf(cell[5].X, cell[5].Y));
    // Left of the pocket the put group shows.
    EXPECT_TRUE(Shows(cell[1].X, cell[1].Y, probe - Vector<int>(12, 0)));
}

// A group dropped into the open pocket goes with it: it slides away when the
// pocket closes and the table group it lay over shows and is taken there; it
// comes back with the pocket and, carried out onto a table group, lies on it.
TEST_F(PlayTable, PocketedGroupMovesAndHidesWithThePocket) {
    CutPuzzle();
    Open();
    Settings({{"open_position='900 100'", "open_position='700 100' effect_open_time='100' effect_close_time='100'"}});
    const std::wstring pocket = m_window->GetPocket()->GetId(), table = m_window->GetId();
    const Vector<int> spot(780, 300), over(950, 300), away(300, 700);
    Drag(Middle(0, 0), spot);
    for (int i = 0; i < 20; ++i) Tick(20);
    ASSERT_EQ(WidgetOf(0, 0)->GetPiece()->GetOwnerId(), table);

    auto slide = [&](const Vector<int>& mouse, bool open) {
        Post(WM_MOUSEMOVE, mouse);
        for (int i = 0; i < 20 && m_window->IsPocketOpen() != open; ++i) Tick(50);
        for (int i = 0; i < 4; ++i) Tick(50);
        ASSERT_EQ(m_window->IsPocketOpen(), open);
    };
    slide(over, true);
    ASSERT_EQ(m_window->GetPocket()->GetOffset(), Vector<float>(700, 100));
    Drag(Middle(2, 0), spot);
    ASSERT_EQ(WidgetOf(2, 0)->GetPiece()->GetOwnerId(), pocket);
    for (int i = 0; i < 4; ++i) Tick(50);
    Draw();
    EXPECT_TRUE(Shows(2, 0, spot));
    EXPECT_EQ(PointedAt(spot), WidgetOf(2, 0));

    slide(away, false);
    ASSERT_EQ(m_window->GetPocket()->GetOffset(), Vector<float>(900, 100));
    EXPECT_EQ(Middle(2, 0), spot + Vector<int>(200, 0)) << "moved with the pocket";
    Draw();
    EXPECT_TRUE(Shows(0, 0, spot)) << "the table group is no longer covered";
    EXPECT_TRUE(Shows(2, 0, spot + Vector<int>(200, 0)));
    EXPECT_EQ(PointedAt(spot), WidgetOf(0, 0));
    // Dragged from there, the table group goes; the pocket keeps its group.
    Drag(spot, Vector<int>(600, 650));
    EXPECT_EQ(WidgetOf(0, 0)->GetPiece()->GetOwnerId(), table);
    EXPECT_EQ(WidgetOf(2, 0)->GetPiece()->GetOwnerId(), pocket);
    EXPECT_EQ(m_window->GetPocketBlinkState(), 1) << "the pocket looks full";

    // Out again onto the table group at (600, 650): the pocket empties, the group lies on top.
    slide(over, true);
    const Vector<int> onto = Middle(0, 0);
    Drag(Middle(2, 0), onto);
    for (int i = 0; i < 20; ++i) Tick(20);
    EXPECT_EQ(WidgetOf(2, 0)->GetPiece()->GetOwnerId(), table);
    EXPECT_EQ(m_window->GetPocketBlinkState(), 0);
    Draw();
    EXPECT_TRUE(Shows(2, 0, onto));
    EXPECT_EQ(PointedAt(onto), WidgetOf(2, 0));
}

// The put that makes the frame one group pulses it, plays "border" and switches
// the border-only tool off for good; the put that finishes the puzzle plays
// "level_win" instead.
TEST_F(PlayTable, CompletingTheFramePulsesItWithItsSound) {
    CutPuzzle(3, 3);
    Open();
    ASSERT_EQ(m_window->GetPieceWidgets().size(), 9u);
    const struct {
        int column, row;
        const wchar_t* sound;
    } puts[] = {
        {1, 0, L"element_connection_low"}, {2, 0, L"element_connection_med"}, {0, 1, L"element_connection_med"},
        {2, 1, L"element_connection_med"}, {0, 2, L"element_connection_high"}, {1, 2, L"element_connection_high"},
        {2, 2, L"border"},
    };
    auto pulses = [&](const CCompositePuzzlePieceWidgetPtr& g) {
        int n = 0;
        for (const velm::gui::CEffectPtrT& e : g->GetEffectList()) n += dynamic_cast<CBorderEffect*>(e.get()) != nullptr;
        return n;
    };
    const CGameWindow::CheckboxPtrT borderOnly = m_window->GetToolCheckboxes()[2];
    ASSERT_TRUE(borderOnly);
    for (const auto& p : puts) {
        m_window->sounds.clear();
        const bool frameWhole = std::wstring(p.sound) == L"border";
        EXPECT_FALSE(borderOnly->IsDisabled()) << p.column << "," << p.row;
        Join(p.column, p.row, 0, 0);
        ASSERT_EQ(WidgetOf(p.column, p.row), WidgetOf(0, 0)) << p.column << "," << p.row;
        EXPECT_EQ(m_window->sounds, (std::vector<std::wstring>{L"element_pickup", p.sound}))
            << p.column << "," << p.row;
        EXPECT_EQ(pulses(WidgetOf(0, 0)), frameWhole ? 1 : 0) << p.column << "," << p.row;
        for (int i = 0; i < 20; ++i) Tick(20);
    }
    EXPECT_TRUE(WidgetOf(0, 0)->GetPiece()->GetFlags() & GroupFrameComplete);
    EXPECT_FALSE(borderOnly->IsChecked());
    EXPECT_TRUE(borderOnly->IsDisabled()) << "for the rest of the game";
    for (int i = 0; i < 40; ++i) Tick(20);  // the pulse runs out
    m_window->sounds.clear();
    Join(1, 1, 0, 0);
    ASSERT_EQ(m_puzzle->GetCount(), 1u);
    EXPECT_EQ(m_window->sounds, (std::vector<std::wstring>{L"element_pickup", L"level_win"}));
    EXPECT_TRUE(borderOnly->IsDisabled());
}

// The game's dock along the bottom, its tool buttons 64 pixels wide at full size,
// and the ghost picture just over it, where the cheat "B" lays the frame: the
// frame's middle row lies under the ghost and edge-pieces buttons.
class PlayAtTheDock : public PlayTable {
protected:
    void SetUp() override {
        PlayTable::SetUp();
        if (HasFatalFailure()) return;
        DockSettings({});
    }
    // The dock's settings, with further changes.
    void DockSettings(const std::vector<std::pair<std::string, std::string> >& more) {
        std::vector<std::pair<std::string, std::string> > changes = {
            {"<settings cheats='false'/>", "<settings cheats='true'/>"},
            {"<image_widget id='ghost' abs_pos='true' x='512' y='384'",
             "<image_widget id='ghost' abs_pos='true' x='330' y='650'"},
            {"<size_change_check_box id='over_sizeable_image' abs_pos='true'/>"
             "<size_change_check_box id='over_sizeable_ghost' abs_pos='true'/>"
             "<size_change_check_box id='over_sizeable_border_only' abs_pos='true'/>"
             "<size_change_check_box id='over_sizeable_magnifier' abs_pos='true'/>",
             "<mac_os_panel id='mac_os_panel' abs_pos='true' x='232' y='684' width='560' height='80'"
             " layer='1000004' min_coefficient='0.75' distance='160' max_inc='0.35' distance_coefficient_x='1'"
             " distance_coefficient_y='0.3'>" +
                 Tool("image", 24) + Tool("ghost", 88) + Tool("border_only", 152) + Tool("magnifier", 216) +
                 "</mac_os_panel>"},
            {"<GUITemplates/>", "<GUITemplates><checkbox_template id='dock' check_time='120'/></GUITemplates>"}};
        changes.insert(changes.end(), more.begin(), more.end());
        Settings(changes);
    }
    // A sort button on the dock beside the tools, sized by its picture as the game's are.
    void SortOnTheDock() {
        ASSERT_TRUE(fixtures::WritePng(m_dir.File(L"sort.png"), 256, 64, std::vector<uint32_t>(256 * 64, 0xFF808080u)));
        LoadImageResource(m_dir.Path(), "sort", "sort.png");
        DockSettings({{"</mac_os_panel>", "<size_change_button id='over_sizeable_sort' button_template='dock_sort'"
                                          " abs_pos='true' x='280' y='8'/></mac_os_panel>"},
                      {"</GUITemplates>", "<button_template id='dock_sort' image='sort'/></GUITemplates>"}});
    }
    static std::string Tool(const char* name, int x) {
        return std::string("<size_change_check_box id='over_sizeable_") + name +
               "' checkbox_template='dock' abs_pos='true' x='" + std::to_string(x) + "' y='8' width='64' height='64'/>";
    }
    // Whether the box shows its tick.
    static bool Ticked(const CGameWindow::CheckboxPtrT& box) {
        return !box->GetCheckImage()->IsHidden() && box->GetCheckImage()->GetColor().Alpha > 0;
    }
    CCompositePuzzlePieceWidgetPtr Frame() const { return WidgetOf(0, 0); }
    // Whether the frame group has a piece at the window point.
    bool FrameAt(const Vector<int>& p) const {
        const Vector<int> local = Frame()->AdaptPos(p);
        return Frame()->GetPiece()->HitTest(local.X, local.Y);
    }
};

// A press on the dock is the dock's alone, also where the frame lies under it: no
// group is picked up or turned and no rectangle starts; a tool button toggles as
// over the empty table, and the edge-pieces button, off for good once the frame is
// whole, does nothing.
TEST_F(PlayAtTheDock, APressOnTheDockNeverReachesTheFrameUnderIt) {
    CutPuzzle(3, 3);
    Open();
    Post(WM_KEYDOWN, Vector<int>(), 'B');
    Tick(20);
    ASSERT_EQ(m_puzzle->GetCount(), 2u);
    ASSERT_EQ(Frame()->GetOffset(), Vector<float>(330, 650));
    for (int i = 0; i < 30; ++i) Tick(20);  // the pulse runs out
    const std::vector<CGameWindow::CheckboxPtrT>& tools = m_window->GetToolCheckboxes();
    ASSERT_TRUE(tools[1] && tools[2]);
    ASSERT_TRUE(tools[2]->IsDisabled());
    const struct {
        const char* what;
        Vector<int> at;
        bool right;
        int toggled;  // the tool that switches, -1: none
    } presses[] = {
        {"the edge-pieces button", Vector<int>(414, 696), false, -1},
        {"the ghost button", Vector<int>(335, 696), false, 1},
        {"the ghost button, right", Vector<int>(335, 696), true, 1},
        {"the dock above its buttons", Vector<int>(335, 687), false, -1},
    };
    for (const auto& p : presses) {
        SCOPED_TRACE(p.what);
        ASSERT_TRUE(FrameAt(p.at)) << "the frame lies under the press";
        std::vector<bool> checked;
        for (const CGameWindow::CheckboxPtrT& t : tools) checked.push_back(t->IsChecked());
        const Vector<float> place = Frame()->GetOffset();
        const int angle = Frame()->GetPiece()->GetAngleNumber();
        m_window->sounds.clear();
        Press(p.at, p.right);
        EXPECT_FALSE(m_window->IsHolding());
        EXPECT_TRUE(m_window->GetHeldWidgets().empty());
        EXPECT_TRUE(m_window->GetSelectOwnerId().empty());
        EXPECT_TRUE(m_window->sounds.empty()) << "no pick-up, no turn";
        for (size_t i = 0; i < tools.size(); ++i)
            EXPECT_EQ(tools[i]->IsChecked(), checked[i] != (int(i) == p.toggled)) << "tool " << i;
        Post(WM_MOUSEMOVE, Vector<int>(600, 300));
        for (int i = 0; i < 10; ++i) Tick(20);
        EXPECT_EQ(Frame()->GetOffset(), place) << "the frame follows no pointer";
        EXPECT_EQ(Frame()->GetPiece()->GetAngleNumber(), angle);
    }
    EXPECT_FALSE(tools[2]->IsChecked());
    EXPECT_FALSE(Ticked(tools[2]));
}

// The dock and the picture panel lie over the table: a pointer on them lights no
// group under them, where the same group lights up beside them; a hidden picture
// panel covers nothing.
TEST_F(PlayAtTheDock, APointerOnAPanelLightsNoGroupUnderIt) {
    CutPuzzle();
    Open();
    const CCompositePuzzlePieceWidgetPtr docked = WidgetOf(0, 0), pictured = WidgetOf(1, 0);
    docked->SetOffset(320, 660);  // its top above the dock, its bottom under the ghost button
    pictured->SetOffset(600, 300);
    m_window->ShowImageToolbar(true);
    const velm::gui::CToolbarWidgetPtrT panel = m_window->GetImageToolbar();
    panel->SetSize(80, 40);
    panel->SetOffset(620, 290);  // over the group's left half
    const struct {
        const char* what;
        CCompositePuzzlePieceWidgetPtr group;
        Vector<int> beside, at;  // on the group: clear of the panels, and where it is lit or not
        bool lit;
    } moves[] = {
        {"the dock's button", docked, Vector<int>(345, 672), Vector<int>(345, 696), false},
        {"the dock above its buttons", docked, Vector<int>(345, 672), Vector<int>(345, 688), false},
        {"the picture panel", pictured, Vector<int>(610, 320), Vector<int>(625, 320), false},
        {"where the hidden picture panel was", pictured, Vector<int>(610, 320), Vector<int>(625, 320), true},
    };
    for (const auto& m : moves) {
        SCOPED_TRACE(m.what);
        if (m.lit) m_window->ShowImageToolbar(false);
        for (const Vector<int>& p : {m.beside, m.at}) {
            const Vector<int> local = m.group->AdaptPos(p);
            ASSERT_TRUE(m.group->GetPiece()->HitTest(local.X, local.Y)) << p.X << "," << p.Y;
        }
        Post(WM_MOUSEMOVE, m.beside);
        ASSERT_EQ(m_window->GetOveredWidget(), m.group);
        ASSERT_TRUE(m.group->IsOvered());
        Post(WM_MOUSEMOVE, m.at);
        EXPECT_EQ(m_window->GetOveredWidget() == m.group, m.lit);
        EXPECT_EQ(m.group->IsOvered(), m.lit);
    }
}

// Two quick clicks on a dock tool switch it on and off again: the second press of a double click
// is a press.
TEST_F(PlayAtTheDock, TwoQuickClicksOnADockToolSwitchItTwice) {
    CutPuzzle();
    Open();
    const CGameWindow::CheckboxPtrT ghost = m_window->GetToolCheckboxes()[1];
    ASSERT_TRUE(ghost);
    const bool was = ghost->IsChecked();
    const Vector<int> at(335, 696);
    Press(at);
    ASSERT_NE(ghost->IsChecked(), was);
    Post(WM_LBUTTONDBLCLK, at, MK_LBUTTON);
    Post(WM_LBUTTONUP, at);
    EXPECT_EQ(ghost->IsChecked(), was);
}

// A double click goes where a press goes: on the picture panel, and on the dock between two of its
// icons, the second press is the panel's as the first is, with Ctrl or without. The group under
// either is neither taken nor selected and stays where it lies; the panel is not carried off.
TEST_F(PlayAtTheDock, ADoubleClickOnAPanelReachesNoGroupUnderIt) {
    CutPuzzle();
    Open();
    m_window->ShowImageToolbar(true);
    const velm::gui::CToolbarWidgetPtrT panel = m_window->GetImageToolbar();
    panel->SetSize(80, 40);
    panel->SetOffset(600, 300);
    const struct {
        const char* what;
        Vector<int> at;
        int column;  // the single of (column, 0) lies under it
    } places[] = {{"the picture panel", Vector<int>(640, 320), 1}, {"the dock between two icons", Vector<int>(312, 710), 0}};
    for (const auto& place : places) {
        const CCompositePuzzlePieceWidgetPtr w = WidgetOf(place.column, 0);
        const Vector<int> shift = place.at - Middle(place.column, 0);
        w->SetOffset(w->GetOffset().X + float(shift.X), w->GetOffset().Y + float(shift.Y));
    }
    const velm::gui::CWidgetPtrT dock = m_window->GetWidget(L"mac_os_panel", true);
    ASSERT_TRUE(dock);
    for (const auto& place : places)
        for (const WPARAM control : {WPARAM(0), WPARAM(MK_CONTROL)}) {
            SCOPED_TRACE(std::string(place.what) + (control ? ", Ctrl" : ""));
            const CCompositePuzzlePieceWidgetPtr group = WidgetOf(place.column, 0);
            const Vector<int> local = group->AdaptPos(place.at);
            ASSERT_TRUE(group->GetPiece()->HitTest(local.X, local.Y)) << "the group lies under the press";
            Post(WM_MOUSEMOVE, place.at, control);
            for (const velm::gui::CWidgetPtrT& icon : dock->GetChildren())
                ASSERT_FALSE(icon->GetPoly().IsContains(dock->AdaptPos(place.at))) << "on no icon";
            const Vector<float> lies = group->GetOffset(), panelAt = panel->GetOffset();
            m_window->sounds.clear();
            Post(WM_LBUTTONDOWN, place.at, MK_LBUTTON | control);
            Post(WM_LBUTTONUP, place.at, control);
            Post(WM_LBUTTONDBLCLK, place.at, MK_LBUTTON | control);
            Post(WM_LBUTTONUP, place.at, control);
            Tick(20);
            EXPECT_FALSE(m_window->IsHolding());
            EXPECT_TRUE(m_window->GetHeldWidgets().empty()) << "nothing taken or selected";
            EXPECT_TRUE(m_window->GetSelectOwnerId().empty()) << "no rectangle";
            EXPECT_TRUE(m_window->sounds.empty()) << "no pick-up";
            EXPECT_FALSE(panel->IsDragging());
            CheckHand(place.at);
            EXPECT_EQ(group->GetOffset(), lies);
            EXPECT_EQ(panel->GetOffset(), panelAt);
        }
}

// Switched on, the edge-pieces button is ticked and hides the inner pieces; the
// frame made whole switches it off for good: the tick goes with the filter, and
// stays gone when the game is opened again.
TEST_F(PlayAtTheDock, TheEdgePiecesTickFollowsTheFilterWhenTheFrameIsWhole) {
    CutPuzzle(3, 3);
    Open();
    const CGameWindow::CheckboxPtrT border = m_window->GetToolCheckboxes()[2];
    ASSERT_TRUE(border);
    Press(Vector<int>(414, 696));
    for (int i = 0; i < 30; ++i) Tick(20);
    ASSERT_TRUE(border->IsChecked());
    EXPECT_TRUE(Ticked(border));
    EXPECT_TRUE(WidgetOf(1, 1)->IsHidden());
    Post(WM_KEYDOWN, Vector<int>(), 'B');
    for (int i = 0; i < 30; ++i) Tick(20);
    EXPECT_FALSE(border->IsChecked());
    EXPECT_TRUE(border->IsDisabled());
    EXPECT_FALSE(Ticked(border)) << "the tick went with the filter";
    EXPECT_FALSE(WidgetOf(1, 1)->IsHidden());
    EXPECT_FALSE(m_puzzle->GetState()->GetGameState().BorderOnly);

    Open();  // resumed
    const CGameWindow::CheckboxPtrT again = m_window->GetToolCheckboxes()[2];
    ASSERT_TRUE(again && again->IsDisabled());
    EXPECT_FALSE(again->IsChecked());
    EXPECT_FALSE(Ticked(again));
    for (int i = 0; i < 10; ++i) Tick(20);
    EXPECT_FALSE(Ticked(again));
}

// Ctrl+click on a group in the hand lays it down where it is, as a put of it alone: at its size's
// layer in front of that size, no longer lifted, brought onto the play area from over the dock or
// the table's margin, into the pocket over the pocket; under the picture panel over it. The hand
// is empty: the next press is what a press there is without a group in the hand.
TEST_F(PlayAtTheDock, ControlClickLaysTheCarriedGroupDownWhereItIs) {
    DockSettings({{"<game_window play_area='0 0 1024 768'>", "<game_window play_area='40 40 912 640'>"}});
    CutPuzzle();
    Open();
    const velm::misc::Rect<float> area(40, 40, 912, 640);
    const velm::gui::CToolbarWidgetPtrT panel = m_window->GetImageToolbar();
    const CGameWindow::CheckboxPtrT ghost = m_window->GetToolCheckboxes()[1];
    ASSERT_TRUE(panel && ghost);
    const int pocketX = int(m_window->GetPocket()->GetOffset().X);
    const struct {
        const char* what;
        int column, row;
        Vector<int> at;
        bool panel;       // the picture panel shown there
        bool inPocket;    // where it lies
        bool pickedNext;  // the next press there takes it
    } cases[] = {
        {"over the dock's ghost button", 0, 0, Vector<int>(335, 696), false, false, false},
        {"beyond the play area's right edge", 1, 0, Vector<int>(1000, 600), false, false, false},
        {"over the picture panel", 2, 0, Vector<int>(560, 330), true, false, false},
        {"over the pocket", 0, 1, Vector<int>(pocketX + 40, 300), false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.panel) {
            m_window->ShowImageToolbar(true);
            panel->SetSize(120, 80);
            panel->SetOffset(500, 290);
        }
        const Vector<int> from = Middle(c.column, c.row);
        Press(from);
        ASSERT_TRUE(m_window->IsHolding());
        Post(WM_MOUSEMOVE, c.at);
        const CCompositePuzzlePieceWidgetPtr carried = WidgetOf(c.column, c.row);
        ASSERT_EQ(carried->GetLayer(), CGameWindow::kCarriedLayer);
        ControlClick(c.at);
        for (int i = 0; i < 20; ++i) Tick(20);

        EXPECT_FALSE(m_window->IsHolding());
        EXPECT_FALSE(m_window->IsPutOnRelease());
        EXPECT_TRUE(m_window->GetHeldWidgets().empty());
        const CCompositePuzzlePieceWidgetPtr laid = WidgetOf(c.column, c.row);
        EXPECT_EQ(laid->GetParent(), c.inPocket ? static_cast<velm::gui::CBaseWidget*>(m_window->GetPocket().get())
                                                : static_cast<velm::gui::CBaseWidget*>(m_window.get()));
        EXPECT_EQ(laid->GetLayer(), 999999 - 1);
        laid->GetParent()->SortWidgets(false);
        for (const velm::gui::CWidgetPtrT& w : laid->GetParent()->GetChildren())
            if (w->GetLayer() == laid->GetLayer()) {
                EXPECT_EQ(w.get(), laid.get()) << "in front of the singles";
                break;
            }
        EXPECT_EQ(laid->GetShadowShift(), Vector<float>(3, 3)) << "lying";
        EXPECT_EQ(laid->GetColor(), velm::graphics::Color(255, 255, 255, 255));
        if (!c.inPocket) {
            const velm::misc::Rect<float> box = laid->GetPoly().GetBoundingRect();
            EXPECT_GE(box.X, area.X - 1);
            EXPECT_GE(box.Y, area.Y - 1);
            EXPECT_LE(box.X + box.Width, area.X + area.Width + 1);
            EXPECT_LE(box.Y + box.Height, area.Y + area.Height + 1);
        }

        const bool ghostShown = ghost->IsChecked();
        Post(WM_MOUSEMOVE, c.at);
        Post(WM_LBUTTONDOWN, c.at, MK_LBUTTON);
        EXPECT_EQ(m_window->IsHolding(), c.pickedNext);
        Post(WM_LBUTTONUP, c.at);
        Tick(20);
        if (c.pickedNext) {
            EXPECT_EQ(m_window->GetHeldWidgets(), PieceWidgetListT(1, WidgetOf(c.column, c.row)));
            Press(c.at);  // put back
        }
        EXPECT_FALSE(m_window->IsHolding());
        EXPECT_EQ(ghost->IsChecked(), ghostShown != (c.at == Vector<int>(335, 696))) << "the dock took the press";
        if (c.panel) m_window->ShowImageToolbar(false);
    }
}

// While the hand holds groups every press is the hand's, wherever the pointer is: with one of two
// carried groups laid by Ctrl+click, a right press turns the rest of the hand, a click puts it
// and so does a Ctrl+click off the hand; the group just laid, another group on the table or in the
// pocket, a dock icon or the picture panel under the pointer takes neither the press nor its release.
TEST_F(PlayAtTheDock, WhileTheHandHoldsGroupsEveryPressIsTheHands) {
    ASSERT_NO_FATAL_FAILURE(SortOnTheDock());
    const Vector<int> laidAt(500, 360), sortIcon(542, 696), edgeIcon(414, 696), panelAt(650, 190);
    enum Kind { RightPress, LeftClick, ControlLeftClick };
    const struct {
        const char* what;
        Vector<int> at;  // (0, 0): the middle of the group named
        Vector<int> cell;
    } places[] = {
        {"the group just laid", laidAt, Vector<int>(-1, -1)},
        {"another table group", Vector<int>(), Vector<int>(1, 1)},
        {"a group in the pocket", Vector<int>(), Vector<int>(1, 0)},
        {"the Sort icon", sortIcon, Vector<int>(-1, -1)},
        {"the edge-only icon", edgeIcon, Vector<int>(-1, -1)},
        {"the picture panel", panelAt, Vector<int>(-1, -1)},
        {"the empty table", Vector<int>(300, 380), Vector<int>(-1, -1)},
    };
    for (const auto& place : places)
        for (Kind press : {RightPress, LeftClick, ControlLeftClick}) {
            SCOPED_TRACE(std::string(place.what) +
                         (press == RightPress ? ", right press" : press == LeftClick ? ", click" : ", Ctrl+click"));
            CutPuzzle(3, 3);
            Open();
            const CCompositePuzzlePieceWidgetPtr a = WidgetOf(0, 0), b = WidgetOf(2, 1);
            a->SetOffset(100, 150);
            b->SetOffset(100, 40);  // carried 110 px above the pointer
            WidgetOf(1, 1)->SetOffset(700, 420);
            m_window->MovePieceWidgetTo(WidgetOf(1, 0), m_window->GetPocket().get())->SetOffset(30, 80);
            m_window->ShowImageToolbar(true);
            const velm::gui::CToolbarWidgetPtrT panel = m_window->GetImageToolbar();
            panel->SetSize(120, 80);
            panel->SetOffset(600, 150);
            CarryPair(Vector<int>(0, 0), Vector<int>(2, 1), laidAt - Middle(0, 0));
            ASSERT_TRUE(m_window->IsHolding());
            ControlClick(laidAt);
            for (int i = 0; i < 10; ++i) Tick(20);
            ASSERT_TRUE(m_window->IsHolding());
            ASSERT_EQ(m_window->GetHeldWidgets(), PieceWidgetListT(1, b));

            const Vector<int> at = place.cell.X < 0 ? place.at : Middle(place.cell.X, place.cell.Y);
            Post(WM_MOUSEMOVE, at);
            for (int i = 0; i < 10; ++i) Tick(20);
            struct Lie {
                Vector<float> offset;
                int angle;
                const velm::gui::CBaseWidget* parent;
            };
            std::map<const CCompositePuzzlePiece*, Lie> lying;
            for (const CCompositePuzzlePieceWidgetPtr& w : m_window->GetPieceWidgets())
                lying[w->GetPiece().get()] = Lie{w->GetOffset(), w->GetPiece()->GetAngleNumber(), w->GetParent()};
            const int bAngle = b->GetPiece()->GetAngleNumber();
            std::vector<bool> tools;
            for (const CGameWindow::CheckboxPtrT& t : m_window->GetToolCheckboxes()) tools.push_back(t->IsChecked());

            m_window->sounds.clear();
            if (press == RightPress) {
                Post(WM_RBUTTONDOWN, at, MK_RBUTTON);
                Post(WM_RBUTTONUP, at);
            } else {
                const WPARAM control = press == ControlLeftClick ? MK_CONTROL : 0;
                Post(WM_LBUTTONDOWN, at, MK_LBUTTON | control);
                Post(WM_LBUTTONUP, at, control);
            }
            Post(WM_MOUSEMOVE, at + Vector<int>(20, 0));  // a drag would take a panel along
            Post(WM_MOUSEMOVE, at);
            for (int i = 0; i < 10; ++i) Tick(20);

            EXPECT_EQ(m_window->IsHolding(), press == RightPress);
            EXPECT_TRUE(m_window->GetSelectOwnerId().empty()) << "no rectangle";
            const CCompositePuzzlePieceWidgetPtr bNow = WidgetOf(2, 1);
            // A selection put into the closed pocket is let go: it could not be seen there.
            const bool intoClosedPocket = press != RightPress && bNow->GetParent() == m_window->GetPocket().get();
            EXPECT_EQ(m_window->GetHeldWidgets(), intoClosedPocket ? PieceWidgetListT() : PieceWidgetListT(1, bNow))
                << "the put selection stays one";
            EXPECT_EQ(bNow->GetPiece()->GetAngleNumber(), press == RightPress ? (bAngle + 1) % 4 : bAngle);
            EXPECT_EQ(std::count(m_window->sounds.begin(), m_window->sounds.end(), L"element_rotation"),
                      press == RightPress ? 1 : 0);
            for (const CCompositePuzzlePieceWidgetPtr& w : m_window->GetPieceWidgets()) {
                if (w == bNow) continue;
                const Lie& was = lying[w->GetPiece().get()];
                EXPECT_EQ(w->GetOffset(), was.offset) << Name(*w) << " stays where it lay";
                EXPECT_EQ(w->GetPiece()->GetAngleNumber(), was.angle) << Name(*w);
                EXPECT_EQ(w->GetParent(), was.parent) << Name(*w);
            }
            for (size_t i = 0; i < tools.size(); ++i)
                EXPECT_EQ(m_window->GetToolCheckboxes()[i]->IsChecked(), tools[i]) << "tool " << i;
            EXPECT_EQ(panel->GetOffset(), Vector<float>(600, 150)) << "the panel was not taken";
            CheckHand(at);
        }

    // Once the hand is empty the same icons take the press.
    ASSERT_FALSE(m_window->IsHolding());
    const Vector<float> single = WidgetOf(0, 1)->GetOffset();
    Press(edgeIcon);
    EXPECT_TRUE(m_window->GetToolCheckboxes()[2]->IsChecked());
    Press(edgeIcon);
    EXPECT_FALSE(m_window->GetToolCheckboxes()[2]->IsChecked());
    Press(sortIcon);
    for (int i = 0; i < 100; ++i) Tick(20);
    EXPECT_NE(WidgetOf(0, 1)->GetOffset(), single) << "sorted";
}

// A release goes where its press went. A right press that the Sort icon took before a left click
// filled the hand ends there when the right button is let go: the icon is no longer drawn pressed,
// and let go on while the hand is full it sorts nothing. A put over it later leaves it be.
TEST_F(PlayAtTheDock, ARightPressTakenBeforeTheHandFilledEndsWhereItWasTaken) {
    ASSERT_NO_FATAL_FAILURE(SortOnTheDock());
    const Vector<int> sortIcon(542, 696);
    for (const bool letGoOnIt : {false, true}) {
        SCOPED_TRACE(letGoOnIt ? "let go on the icon" : "let go on the group");
        CutPuzzle(3, 3);
        Open();
        const velm::gui::CButtonWidgetPtrT sort =
            velm::gui::GetChildWidget<velm::gui::CButtonWidget>(m_window.get(), L"over_sizeable_sort");
        ASSERT_TRUE(sort);
        const Vector<int> grip = Middle(0, 0);
        Post(WM_MOUSEMOVE, sortIcon);
        Post(WM_RBUTTONDOWN, sortIcon, MK_RBUTTON);
        ASSERT_EQ(sort->GetButtonState(), velm::gui::CButtonWidget::StatePressed);
        Post(WM_MOUSEMOVE, grip, MK_RBUTTON);
        Post(WM_LBUTTONDOWN, grip, MK_LBUTTON | MK_RBUTTON);
        Post(WM_LBUTTONUP, grip, MK_RBUTTON);
        ASSERT_TRUE(m_window->IsHolding());
        const Vector<int> letGo = letGoOnIt ? sortIcon : grip;
        Post(WM_MOUSEMOVE, letGo, MK_RBUTTON);
        Post(WM_RBUTTONUP, letGo);
        EXPECT_NE(sort->GetButtonState(), velm::gui::CButtonWidget::StatePressed);
        ASSERT_TRUE(m_window->IsHolding());

        std::map<const CCompositePuzzlePiece*, Vector<float> > lying;
        for (const CCompositePuzzlePieceWidgetPtr& w : m_window->GetPieceWidgets())
            if (w != m_window->GetHeldWidgets().front()) lying[w->GetPiece().get()] = w->GetOffset();
        Post(WM_MOUSEMOVE, sortIcon + Vector<int>(5, 5));
        Press(sortIcon + Vector<int>(5, 5));  // the put
        ASSERT_FALSE(m_window->IsHolding());
        for (int i = 0; i < 50; ++i) Tick(20);
        for (const CCompositePuzzlePieceWidgetPtr& w : m_window->GetPieceWidgets()) {
            if (lying.count(w->GetPiece().get())) {
                EXPECT_EQ(w->GetOffset(), lying[w->GetPiece().get()]) << Name(*w) << " not sorted";
            }
        }
        EXPECT_NE(sort->GetButtonState(), velm::gui::CButtonWidget::StatePressed);
        CheckHand(sortIcon);
    }
}

// With two groups in the hand, Ctrl+click on one lays it down; the other stays in the hand,
// follows the pointer, and the next click puts it.
TEST_F(PlayTable, ControlClickOnOneOfTwoCarriedGroupsLaysOnlyIt) {
    CutPuzzle();
    Open();
    const CCompositePuzzlePieceWidgetPtr a = WidgetOf(0, 0), b = WidgetOf(2, 1);
    for (const CCompositePuzzlePieceWidgetPtr& w : {a, b}) {
        const Vector<int> p = CellCentre(*w, w == a ? 0 : 2, w == a ? 0 : 1);
        ControlClick(p);
    }
    ASSERT_EQ(m_window->GetHeldWidgets().size(), 2u);
    // A click on the first carries both.
    Vector<int> at = Middle(0, 0);
    Post(WM_MOUSEMOVE, at);
    Post(WM_LBUTTONDOWN, at, MK_LBUTTON);
    Post(WM_LBUTTONUP, at);
    ASSERT_TRUE(m_window->IsHolding());
    at = at + Vector<int>(100, 60);
    Post(WM_MOUSEMOVE, at);
    const Vector<float> aAt = a->GetOffset();

    ControlClick(at);
    for (int i = 0; i < 10; ++i) Tick(20);
    EXPECT_TRUE(m_window->IsHolding()) << "the release put nothing";
    EXPECT_EQ(m_window->GetHeldWidgets(), PieceWidgetListT(1, b));
    EXPECT_EQ(a->GetLayer(), 999999 - 1);
    EXPECT_EQ(a->GetShadowShift(), Vector<float>(3, 3));
    EXPECT_EQ(b->GetLayer(), CGameWindow::kCarriedLayer);
    EXPECT_EQ(b->GetShadowShift(), Vector<float>(9, 9)) << "still lifted";

    const Vector<float> bAt = b->GetOffset();
    Post(WM_MOUSEMOVE, at + Vector<int>(60, 0));
    EXPECT_EQ(a->GetOffset(), aAt) << "it lies where it was let go";
    EXPECT_EQ(b->GetOffset(), bAt + Vector<float>(60, 0)) << "the other follows the pointer";
    Post(WM_LBUTTONDOWN, at + Vector<int>(60, 0), MK_LBUTTON);
    Post(WM_LBUTTONUP, at + Vector<int>(60, 0));
    for (int i = 0; i < 10; ++i) Tick(20);
    EXPECT_FALSE(m_window->IsHolding());
    EXPECT_EQ(b->GetLayer(), 999999 - 1);
    EXPECT_EQ(b->GetShadowShift(), Vector<float>(3, 3));
}

// Ctrl+click lays the carried group down where it fits as a put does: joined to a group on the
// table, or to a larger group in the hand, which takes it in and lies down with it; the hand is
// empty.
TEST_F(PlayTable, ControlClickJoinsTheCarriedGroupWhereItFits) {
    CutPuzzle();
    Open();
    // A pair of the top row's right pieces where it fits the left one, both taken into the hand.
    m_window->MergeGroups(WidgetOf(1, 0), WidgetOf(2, 0));
    const Vector<int> fit = FittingOffset(1, 0, 0, 0);
    WidgetOf(1, 0)->SetOffset(float(fit.X), float(fit.Y));
    for (const Vector<int>& cell : {Vector<int>(0, 0), Vector<int>(1, 0)}) {
        const Vector<int> p = CellCentre(*WidgetOf(cell.X, cell.Y), cell.X, cell.Y);
        ControlClick(p);
    }
    ASSERT_EQ(m_window->GetHeldWidgets().size(), 2u);
    ASSERT_EQ(m_puzzle->GetCount(), 5u);
    const struct {
        const char* what;
        Vector<int> cell, anchor;  // the cell carried, a cell of the group it fits
        bool carryOnly;            // carried alone, to the anchor's group on the table
    } cases[] = {
        {"to a larger group in the hand", Vector<int>(0, 0), Vector<int>(1, 0), false},
        {"to a group on the table", Vector<int>(1, 1), Vector<int>(0, 1), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t groups = m_puzzle->GetCount();
        Vector<int> at = Middle(c.cell.X, c.cell.Y);
        Post(WM_MOUSEMOVE, at);
        Post(WM_LBUTTONDOWN, at, MK_LBUTTON);
        Post(WM_LBUTTONUP, at);
        ASSERT_TRUE(m_window->IsHolding());
        if (c.carryOnly) {
            const CCompositePuzzlePieceWidgetPtr moving = WidgetOf(c.cell.X, c.cell.Y);
            at = at + FittingOffset(c.cell.X, c.cell.Y, c.anchor.X, c.anchor.Y) - InWindow(*moving, Vector<int>());
        } else {
            at = at + Vector<int>(40, 30);  // both move along
        }
        ControlClick(at);
        for (int i = 0; i < 20; ++i) Tick(20);
        const CCompositePuzzlePieceWidgetPtr joined = WidgetOf(c.cell.X, c.cell.Y);
        EXPECT_EQ(m_puzzle->GetCount(), groups - 1);
        EXPECT_EQ(joined, WidgetOf(c.anchor.X, c.anchor.Y));
        EXPECT_FALSE(m_window->IsHolding());
        EXPECT_TRUE(m_window->GetHeldWidgets().empty());
        EXPECT_EQ(joined->GetLayer(), 999999 - int(joined->GetPiece()->GetCount()));
        EXPECT_EQ(joined->GetShadowShift(), Vector<float>(3, 3)) << "lying";
    }
}

// The first press of a double click on the picture panel's close button closes the panel; the
// second, meant for the button that went, reaches nothing: with the left button, with Ctrl or with
// the right button, the group that lay under the button is neither taken, selected nor turned.
TEST_F(PlayTable, ADoubleClickOnThePanelsCloseButtonTakesNothingUnderIt) {
    Settings({{"<image_widget id='image' abs_pos='true'/></toolbar_widget>",
               "<image_widget id='image' abs_pos='true'/>"
               "<button_widget id='close_image' abs_pos='true' x='56' y='4' width='20' height='20'/></toolbar_widget>"}});
    CutPuzzle();
    Open();
    const CGameWindow::CheckboxPtrT imageTool = m_window->GetToolCheckboxes()[0];
    ASSERT_TRUE(imageTool);
    const Vector<int> at(666, 314);
    const CCompositePuzzlePieceWidgetPtr group = WidgetOf(1, 0);
    const Vector<int> shift = at - Middle(1, 0);
    group->SetOffset(group->GetOffset().X + float(shift.X), group->GetOffset().Y + float(shift.Y));
    const struct {
        const char* what;
        UINT down, dblclk, up;
        WPARAM button, keys;
    } clicks[] = {{"double click", WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONUP, MK_LBUTTON, 0},
                  {"Ctrl+double click", WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONUP, MK_LBUTTON, MK_CONTROL},
                  {"right double click", WM_RBUTTONDOWN, WM_RBUTTONDBLCLK, WM_RBUTTONUP, MK_RBUTTON, 0}};
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.what);
        imageTool->SetChecked(true, true);
        const velm::gui::CToolbarWidgetPtrT panel = m_window->GetImageToolbar();
        panel->SetSize(80, 40);
        panel->SetOffset(600, 300);
        ASSERT_FALSE(panel->IsHidden());
        const Vector<int> local = group->AdaptPos(at);
        ASSERT_TRUE(group->GetPiece()->HitTest(local.X, local.Y)) << "the group lies under the button";
        const Vector<float> lies = group->GetOffset();
        const int angle = group->GetPiece()->GetAngleNumber();
        m_window->sounds.clear();
        Post(WM_MOUSEMOVE, at, c.keys);
        Post(c.down, at, c.button | c.keys);
        Post(c.up, at, c.keys);
        Post(c.dblclk, at, c.button | c.keys);
        Post(c.up, at, c.keys);
        Tick(20);
        EXPECT_TRUE(panel->IsHidden()) << "closed";
        EXPECT_FALSE(imageTool->IsChecked());
        EXPECT_FALSE(m_window->IsHolding());
        EXPECT_TRUE(m_window->GetHeldWidgets().empty()) << "nothing taken or selected";
        EXPECT_TRUE(m_window->GetSelectOwnerId().empty()) << "no rectangle";
        EXPECT_TRUE(m_window->sounds.empty()) << "no pick-up, no turn";
        EXPECT_EQ(group->GetOffset(), lies);
        EXPECT_EQ(group->GetPiece()->GetAngleNumber(), angle);
        CheckHand(at);
    }
    // The next click is the player's again: it takes the group.
    Press(at);
    EXPECT_TRUE(m_window->IsHolding());
}

// A double click on a group takes it with the first press and puts it with the second, on the table
// as in the pocket, where taking it out made a new widget of it: it lies where it lay, in its place.
TEST_F(PlayTable, ADoubleClickOnAGroupTakesItAndPutsItBack) {
    for (const bool pocket : {false, true}) {
        SCOPED_TRACE(pocket ? "in the pocket" : "on the table");
        CutPuzzle();
        Open();
        if (pocket) {
            Drag(Middle(2, 1), Vector<int>(950, 250));
            for (int i = 0; i < 20; ++i) Tick(20);
            ASSERT_EQ(WidgetOf(2, 1)->GetPiece()->GetOwnerId(), m_window->GetPocket()->GetId());
        }
        const Vector<int> at = Middle(2, 1);
        const Vector<float> lies = WidgetOf(2, 1)->GetOffset();
        Post(WM_MOUSEMOVE, at);
        Post(WM_LBUTTONDOWN, at, MK_LBUTTON);
        Post(WM_LBUTTONUP, at);
        ASSERT_TRUE(m_window->IsHolding());
        Post(WM_LBUTTONDBLCLK, at, MK_LBUTTON);
        Post(WM_LBUTTONUP, at);
        EXPECT_FALSE(m_window->IsHolding()) << "put";
        EXPECT_EQ(WidgetOf(2, 1)->GetPiece()->GetOwnerId(), pocket ? m_window->GetPocket()->GetId() : m_window->GetId());
        EXPECT_EQ(WidgetOf(2, 1)->GetOffset(), lies);
        CheckHand(at);
    }
}

// The second press of a double click is a press: two quick Ctrl+clicks on a stack of carried
// groups lay two of them down and the third stays in the hand; two quick Ctrl+clicks on a group
// lying on the table select it and let it go again.
TEST_F(PlayTable, ADoubleClicksSecondPressIsAPress) {
    CutPuzzle();
    Open();
    const CCompositePuzzlePieceWidgetPtr stack[] = {WidgetOf(0, 0), WidgetOf(1, 0), WidgetOf(2, 0)};
    for (const CCompositePuzzlePieceWidgetPtr& w : stack) w->SetOffset(300, 150);
    Drag(Vector<int>(250, 100), Vector<int>(380, 230));  // a rectangle over the stack
    ASSERT_EQ(m_window->GetHeldWidgets().size(), 3u);
    Vector<int> at = Middle(0, 0);
    Post(WM_MOUSEMOVE, at);
    Post(WM_LBUTTONDOWN, at, MK_LBUTTON);
    Post(WM_LBUTTONUP, at);
    at = at + Vector<int>(200, 100);
    Post(WM_MOUSEMOVE, at);
    ASSERT_TRUE(m_window->IsHolding());

    ControlClick(at);
    Post(WM_LBUTTONDBLCLK, at, MK_LBUTTON | MK_CONTROL);
    Post(WM_LBUTTONUP, at, MK_CONTROL);
    EXPECT_TRUE(m_window->IsHolding());
    ASSERT_EQ(m_window->GetHeldWidgets().size(), 1u) << "two laid, one in the hand";
    size_t lying = 0;
    for (const CCompositePuzzlePieceWidgetPtr& w : stack)
        if (w != m_window->GetHeldWidgets().front()) lying += w->GetLayer() != CGameWindow::kCarriedLayer;
    EXPECT_EQ(lying, 2u);
    CheckHand(at);
    Press(at);
    ASSERT_FALSE(m_window->IsHolding());

    const Vector<int> lone = Middle(1, 1);
    ControlClick(lone);
    Post(WM_LBUTTONDBLCLK, lone, MK_LBUTTON | MK_CONTROL);
    Post(WM_LBUTTONUP, lone, MK_CONTROL);
    const PieceWidgetListT& held = m_window->GetHeldWidgets();
    EXPECT_EQ(std::count(held.begin(), held.end(), WidgetOf(1, 1)), 0) << "selected and let go";
    CheckHand(lone);
}

// After a put the held set is what the player sees. A group taken by a plain click and put, alone
// or joined by its put into a larger group, or a group turned where it lies, is not held: a click
// on a group Ctrl+clicked after it carries that group alone, and a Ctrl+click on it selects it. A
// tinted selection put down stays a selection, and a group one of it joins on the table shows the
// tint with it.
TEST_F(PlayTable, AfterAPutTheHeldSetIsWhatShows) {
    const velm::graphics::Color select(200, 200, 255, 255), white(255, 255, 255, 255);
    enum Way { PutAlone, PutIntoALargerGroup, Turned };
    for (Way way : {PutAlone, PutIntoALargerGroup, Turned}) {
        SCOPED_TRACE(way == PutAlone ? "put alone" : way == PutIntoALargerGroup ? "joined by its put" : "turned");
        CutPuzzle();
        Open();
        m_window->MergeGroups(WidgetOf(1, 0), WidgetOf(2, 0));
        if (way == PutAlone)
            Drag(Middle(0, 0), Middle(0, 0) + Vector<int>(60, 40));
        else if (way == PutIntoALargerGroup)
            Join(0, 0, 1, 0);
        else
            RightClick(Middle(0, 0));
        for (int i = 0; i < 20; ++i) Tick(20);
        const CCompositePuzzlePieceWidgetPtr x = WidgetOf(0, 0);
        EXPECT_TRUE(m_window->GetHeldWidgets().empty());
        EXPECT_EQ(x->GetColor(), white);
        const Vector<float> xAt = x->GetOffset();

        ControlClick(Middle(1, 1));
        Press(Middle(1, 1));
        ASSERT_TRUE(m_window->IsHolding());
        EXPECT_EQ(m_window->GetHeldWidgets(), PieceWidgetListT(1, WidgetOf(1, 1))) << "only it is carried";
        EXPECT_EQ(x->GetOffset(), xAt) << "lies where it was put";
        CheckHand(Middle(1, 1));
        Press(Middle(1, 1) + Vector<int>(0, -60));
        ASSERT_FALSE(m_window->IsHolding());

        ControlClick(CellCentre(*x, 0, 0));
        const PieceWidgetListT& held = m_window->GetHeldWidgets();
        EXPECT_EQ(std::count(held.begin(), held.end(), x), 1) << "Ctrl+click selects it";
        EXPECT_EQ(x->GetColor(), select);
        CheckHand(Middle(1, 1));
    }

    // A selection of two, put where one of it joins the pair on the table: still two held, tinted.
    CutPuzzle();
    Open();
    m_window->MergeGroups(WidgetOf(1, 0), WidgetOf(2, 0));
    ControlClick(Middle(0, 0));
    ControlClick(Middle(2, 1));
    const CCompositePuzzlePieceWidgetPtr single = WidgetOf(0, 0);
    const Vector<int> from = Middle(0, 0);
    Drag(from, from + FittingOffset(0, 0, 1, 0) - InWindow(*single, Vector<int>()));
    for (int i = 0; i < 20; ++i) Tick(20);
    ASSERT_EQ(WidgetOf(0, 0), WidgetOf(1, 0)) << "joined";
    EXPECT_EQ(m_window->GetHeldWidgets(), (PieceWidgetListT{WidgetOf(1, 0), WidgetOf(2, 1)}));
    for (const CCompositePuzzlePieceWidgetPtr& w : m_window->GetHeldWidgets()) EXPECT_EQ(w->GetColor(), select);
    CheckHand(from);

    // A selection of two that fit each other, carried and put together: one group, held once, tinted.
    CutPuzzle();
    Open();
    m_window->MergeGroups(WidgetOf(1, 0), WidgetOf(2, 0));
    const Vector<int> fit = FittingOffset(0, 0, 1, 0);
    WidgetOf(0, 0)->SetOffset(float(fit.X), float(fit.Y));  // beside the pair, not yet joined
    const Vector<int> at = CarryPair(Vector<int>(0, 0), Vector<int>(1, 0), Vector<int>(60, 80));
    Press(at);
    for (int i = 0; i < 20; ++i) Tick(20);
    ASSERT_EQ(WidgetOf(0, 0), WidgetOf(1, 0)) << "joined";
    EXPECT_EQ(m_window->GetHeldWidgets(), PieceWidgetListT(1, WidgetOf(1, 0)));
    EXPECT_EQ(WidgetOf(1, 0)->GetColor(), select);
    CheckHand(at);
}

// A put whose joins merge held groups puts each group of the hand once. The hand carries a single
// and a pair that fit each other and puts them where the pair fits the table's group of four: the
// single's put merges it into the pair, whose put then merges it into the four, in either order of
// the hand. One group of seven lies there, held once.
TEST_F(PlayTable, APutWhoseJoinsMergeHeldGroupsPutsEachOnce) {
    for (const bool singleFirst : {true, false}) {
        SCOPED_TRACE(singleFirst ? "the single held first" : "the pair held first");
        CutPuzzle(4, 2);
        Open();
        m_window->MergeGroups(WidgetOf(0, 1), WidgetOf(1, 1));
        for (const CCompositePuzzlePieceWidgetPtr& w : {WidgetOf(3, 0), WidgetOf(2, 1), WidgetOf(3, 1)})
            m_window->MergeGroups(WidgetOf(2, 0), w);
        m_window->OnGroupsJoined();
        const Vector<int> fit = FittingOffset(0, 0, 0, 1);
        WidgetOf(0, 0)->SetOffset(float(fit.X), float(fit.Y));  // on the pair, not yet joined
        const Vector<int> single = Middle(0, 0), pair = CellCentre(*WidgetOf(0, 1), 0, 1);
        ControlClick(singleFirst ? single : pair);
        ControlClick(singleFirst ? pair : single);
        Press(single);
        ASSERT_TRUE(m_window->IsHolding());
        ASSERT_EQ(m_window->GetHeldWidgets().size(), 2u);
        const Vector<int> at = single + FittingOffset(0, 1, 2, 1) - InWindow(*WidgetOf(0, 1), Vector<int>());
        Post(WM_MOUSEMOVE, at);
        Press(at);
        ASSERT_FALSE(m_window->IsHolding());
        EXPECT_EQ(WidgetOf(0, 0), WidgetOf(2, 0));
        EXPECT_EQ(WidgetOf(0, 1), WidgetOf(2, 0));
        EXPECT_EQ(m_puzzle->GetCount(), 2u);
        EXPECT_EQ(m_window->GetHeldWidgets(), PieceWidgetListT(1, WidgetOf(2, 0))) << "the selection, held once";
        CheckHand(at);
    }
}

// A join takes in every group that fits the union, however the put's order runs: carried singles
// that fit each other, the one next to a table group put last (so the first put takes it in and
// its own turn never comes), join that group too. The last pieces of a puzzle put so finish it,
// once, with one record.
TEST_F(PlayTable, APutJoinsEveryGroupThatFitsTheUnionInAnyOrder) {
    const struct {
        int columns;
        std::vector<int> table;    // the cells of row 0 joined into the table group
        std::vector<int> carried;  // the carried singles of row 0, the one next to the table group first
        size_t left;               // groups after the put
    } cases[] = {{3, {0}, {1, 2}, 1}, {4, {0}, {1, 2, 3}, 1}, {5, {0, 1}, {2, 3}, 2}};
    for (const auto& c : cases) {
        std::vector<int> order = c.carried;
        std::sort(order.begin(), order.end());
        do {
            std::string name = std::to_string(c.columns) + " columns, selected";
            for (int cell : order) name += " " + std::to_string(cell);
            SCOPED_TRACE(name);
            CutPuzzle(c.columns, 1);
            Open();
            for (size_t i = 1; i < c.table.size(); ++i) m_window->MergeGroups(WidgetOf(0, 0), WidgetOf(c.table[i], 0));
            m_window->OnGroupsJoined();
            // The carried singles lie where they fit each other, not joined.
            const int next = c.carried.front(), anchor = c.table.back();
            for (size_t i = 1; i < c.carried.size(); ++i) {
                const Vector<int> fit = FittingOffset(c.carried[i], 0, next, 0);
                WidgetOf(c.carried[i], 0)->SetOffset(float(fit.X), float(fit.Y));
            }
            for (int cell : order) ControlClick(Middle(cell, 0));
            const Vector<int> grip = Middle(next, 0);
            Press(grip);
            ASSERT_TRUE(m_window->IsHolding());
            ASSERT_EQ(m_window->GetHeldWidgets().size(), c.carried.size());
            const size_t records = m_repository->Records.size();
            const Vector<int> at = grip + FittingOffset(next, 0, anchor, 0) - InWindow(*WidgetOf(next, 0), Vector<int>());
            Post(WM_MOUSEMOVE, at);
            Press(at);
            ASSERT_FALSE(m_window->IsHolding());
            for (int cell : c.carried) EXPECT_EQ(WidgetOf(cell, 0), WidgetOf(0, 0)) << "cell " << cell << " joined";
            EXPECT_EQ(m_puzzle->GetCount(), c.left);
            EXPECT_EQ(m_puzzle->GetState()->GetGameState().PieceAmount, int(c.left));
            const bool finished = c.left == 1;
            EXPECT_EQ(bool(m_window->GetLevelWinEffect()), finished);
            EXPECT_EQ(m_repository->Records.size(), records + (finished ? 1 : 0));
            m_window->CheckPuzzleComplete();
            EXPECT_EQ(m_repository->Records.size(), records + (finished ? 1 : 0)) << "recorded once";
            CheckHand(at);
        } while (std::next_permutation(order.begin(), order.end()));
    }
}

// A put into the pocket gives the same groups whatever the order of the hand: two carried singles
// that fit each other, the one clicked put where it fits a group in the open pocket, join it, in
// the pocket when their union fits there, else on the table; a carried pair the pocket cannot take
// goes back, joined, to where it was picked up, and the pocket's group stays as it was.
TEST_F(PlayTable, APutIntoThePocketJoinsTheHandsGroupsInAnyOrder) {
    // The heights of the first cells of a column, from a first cut (every cut is the same).
    CutPuzzle(1, 5);
    auto height = [&](int cells) {
        float top = 1e9f, bottom = -1e9f;
        for (int r = 0; r < cells; ++r) {
            const CPuzzlePiecePtr p = m_puzzle->FindComposite(0, r)->FindPiece(0, r);
            top = std::min(top, p->GetPosition().Y);
            bottom = std::max(bottom, p->GetPosition().Y + float(p->GetSize().Y));
        }
        return int(bottom - top);
    };
    const int one = height(1), two = height(2), three = height(3), four = height(4);
    enum Lies { InThePocket, OnTheTable, PairBack };
    const struct {
        const char* what;
        int pocketCells;  // the cells from the top of the column joined in the pocket
        int pocketHeight;
        Lies lies;
    } cases[] = {{"all four fit the pocket", 2, four + 2, InThePocket},
                 {"the pocket's pair and one carried do not", 2, (two + three) / 2, OnTheTable},
                 {"the carried pair does not", 1, (one + two) / 2, PairBack}};
    for (const auto& c : cases) {
        const int p = c.pocketCells, q = c.pocketCells + 1;
        for (const bool clickedFirst : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (clickedFirst ? ", the clicked one selected first" : ", selected last"));
            m_manager.Clear();
            m_window.reset();
            Settings({{"<pocket play_area='0 0 280 380'",
                       "<pocket play_area='0 0 280 " + std::to_string(c.pocketHeight) + "'"}});
            CutPuzzle(1, 5);
            Open();
            for (int r = 1; r < c.pocketCells; ++r) m_window->MergeGroups(WidgetOf(0, 0), WidgetOf(0, r));
            m_window->OnGroupsJoined();
            m_window->MovePieceWidgetTo(WidgetOf(0, 0), m_window->GetPocket().get())->SetOffset(40, 30);
            m_window->SetPocketOpen(true);
            const Vector<int> fit = FittingOffset(0, q, 0, p);
            WidgetOf(0, q)->SetOffset(float(fit.X), float(fit.Y));  // below the one clicked, not joined
            const velm::misc::Rect<float> pair =
                WidgetOf(0, p)->GetPoly().GetBoundingRect().GetUnion(WidgetOf(0, q)->GetPoly().GetBoundingRect());
            const size_t groups = m_puzzle->GetCount();

            const Vector<int> grip = Middle(0, p);
            ControlClick(clickedFirst ? grip : Middle(0, q));
            ControlClick(clickedFirst ? Middle(0, q) : grip);
            Press(grip);
            ASSERT_EQ(m_window->GetHeldWidgets().size(), 2u);
            const Vector<int> at =
                grip + FittingOffset(0, p, 0, p - 1) - InWindow(*WidgetOf(0, p), Vector<int>());
            Post(WM_MOUSEMOVE, at);
            Press(at);
            ASSERT_FALSE(m_window->IsHolding());
            for (int i = 0; i < 20; ++i) Tick(20);
            EXPECT_EQ(WidgetOf(0, p), WidgetOf(0, q)) << "the carried pair joined";
            EXPECT_EQ(WidgetOf(0, 0) == WidgetOf(0, p), c.lies != PairBack) << "joined the pocket's group";
            EXPECT_EQ(m_puzzle->GetCount(), groups - (c.lies == PairBack ? 1 : 2));
            EXPECT_EQ(m_puzzle->GetState()->GetGameState().PieceAmount, int(m_puzzle->GetCount()));
            const velm::gui::CBaseWidget* pocketWidget = m_window->GetPocket().get();
            EXPECT_EQ(WidgetOf(0, p)->GetParent() == pocketWidget, c.lies == InThePocket);
            EXPECT_EQ(WidgetOf(0, 0)->GetParent(), c.lies == OnTheTable ? m_window.get() : pocketWidget);
            if (c.lies == PairBack) {
                const velm::misc::Rect<float> back = WidgetOf(0, p)->GetPoly().GetBoundingRect();
                EXPECT_NEAR(back.X + back.Width / 2, pair.X + pair.Width / 2, 1.5f) << "where it was picked up";
                EXPECT_NEAR(back.Y + back.Height / 2, pair.Y + pair.Height / 2, 1.5f) << "where it was picked up";
            }
            CheckHand(at);
        }
    }
}

// A rectangle's selection follows what shows in it until the release: held still while the pocket
// slides open over a table group inside it, the group is let go; held still below the open pocket
// while it slides away, the group it showed is taken.
TEST_F(PlayTable, ARectangleHeldStillFollowsThePocket) {
    Settings({{"open_position='900 100'", "open_position='700 100' effect_open_time='200' effect_close_time='100'"}});
    const struct {
        const char* what;
        bool pocketOpen;  // at the start
        Vector<int> to;   // where the rectangle is held, from (650, 200)
        bool held;        // the group at (800, 300) at the release
    } cases[] = {{"the pocket opens over it", false, Vector<int>(950, 350), false},
                 {"the pocket closes from over it", true, Vector<int>(850, 600), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CutPuzzle();
        Open();
        WidgetOf(1, 1)->SetOffset(150, 620);  // out of the rectangle's way
        WidgetOf(2, 1)->SetOffset(300, 620);
        const CCompositePuzzlePieceWidgetPtr group = WidgetOf(0, 0);
        const Vector<int> shift = Vector<int>(800, 300) - Middle(0, 0);
        group->SetOffset(group->GetOffset().X + float(shift.X), group->GetOffset().Y + float(shift.Y));
        if (c.pocketOpen) {
            m_window->SetPocketOpen(true);
            for (int i = 0; i < 20; ++i) Tick(20);
            ASSERT_EQ(m_window->GetPocket()->GetOffset(), Vector<float>(700, 100));
        }
        const Vector<int> from(650, 200);
        Post(WM_MOUSEMOVE, from);
        Post(WM_LBUTTONDOWN, from, MK_LBUTTON);
        for (int k = 1; k <= 4; ++k) Post(WM_MOUSEMOVE, from + (c.to - from) * k / 4, MK_LBUTTON);
        ASSERT_EQ(m_window->GetSelectOwnerId(), m_window->GetId());
        EXPECT_EQ(m_window->GetHeldWidgets().empty(), c.pocketOpen) << "as the rectangle was drawn";
        for (int i = 0; i < 60 && m_window->IsPocketOpen() == c.pocketOpen; ++i) Tick(20);
        for (int i = 0; i < 20; ++i) Tick(20);  // the slide is over
        ASSERT_NE(m_window->IsPocketOpen(), c.pocketOpen);
        EXPECT_EQ(m_window->GetHeldWidgets(), c.held ? PieceWidgetListT(1, group) : PieceWidgetListT())
            << "before the release";
        Post(WM_LBUTTONUP, c.to);
        EXPECT_EQ(m_window->GetHeldWidgets(), c.held ? PieceWidgetListT(1, group) : PieceWidgetListT());
        EXPECT_EQ(group->GetColor() == velm::graphics::Color(200, 200, 255, 255), c.held);
    }
}

// The hand takes along only groups that show their tint. A selection put into the open pocket
// stays one while the pocket is open; when the pointer leaves and the pocket closes it is let go,
// untinted, and one put on the closed pocket's strip is let go at once. Of a selection of two, the
// one laid by Ctrl+click is let go and the one put stays tinted. A Ctrl+click and a click on a
// table group then carry it with exactly the groups that show the tint; the rest lie where they
// were, the pocket's in the pocket.
TEST_F(PlayTable, TheHandTakesAlongOnlyTheGroupsThatShowTheTint) {
    enum Way { IntoThePocketOpen, IntoThePocketThenClosed, OnTheClosedPocket, OneLaidOnePut };
    const struct {
        const char* what;
        Way way;
        std::set<std::string> carried;  // with the group clicked last, by their first cells
    } cases[] = {
        {"put into the open pocket", IntoThePocketOpen, {"0,0", "1,0", "2,1"}},
        {"put into the pocket, which then closes", IntoThePocketThenClosed, {"2,1"}},
        {"put on the closed pocket", OnTheClosedPocket, {"2,1"}},
        {"one laid by Ctrl+click, the other put", OneLaidOnePut, {"1,0", "2,1"}},
    };
    const Vector<int> pocket(1000, 300), away(500, 650);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CutPuzzle();
        Open();
        const Vector<int> at = CarryPair(Vector<int>(0, 0), Vector<int>(1, 0), Vector<int>(40, 60));
        if (c.way == OneLaidOnePut) {
            ControlClick(Middle(0, 0));
            Press(at + Vector<int>(0, 80));
        } else {
            Post(WM_MOUSEMOVE, pocket);
            if (c.way != OnTheClosedPocket)
                for (int i = 0; i < 20 && !m_window->IsPocketOpen(); ++i) Tick(20);
            ASSERT_EQ(m_window->IsPocketOpen(), c.way != OnTheClosedPocket);
            Press(pocket);
            for (const Vector<int>& cell : {Vector<int>(0, 0), Vector<int>(1, 0)})
                ASSERT_EQ(WidgetOf(cell.X, cell.Y)->GetParent(), m_window->GetPocket().get());
            if (c.way == IntoThePocketThenClosed) {
                EXPECT_EQ(m_window->GetHeldWidgets().size(), 2u) << "a selection while the pocket is open";
                Post(WM_MOUSEMOVE, away);
                for (int i = 0; i < 50 && m_window->IsPocketOpen(); ++i) Tick(20);
                ASSERT_FALSE(m_window->IsPocketOpen());
            }
        }
        ASSERT_FALSE(m_window->IsHolding());
        CheckHand(away);

        std::map<std::string, std::pair<const velm::gui::CBaseWidget*, Vector<float> > > lay;
        for (const CCompositePuzzlePieceWidgetPtr& w : m_window->GetPieceWidgets())
            lay[Name(*w)] = std::make_pair(w->GetParent(), w->GetOffset());
        const Vector<int> last = Middle(2, 1);
        ControlClick(last);
        Press(last);
        ASSERT_TRUE(m_window->IsHolding());
        std::set<std::string> carried;
        for (const CCompositePuzzlePieceWidgetPtr& h : m_window->GetHeldWidgets()) carried.insert(Name(*h));
        EXPECT_EQ(carried, c.carried);
        for (const CCompositePuzzlePieceWidgetPtr& w : m_window->GetPieceWidgets())
            if (!carried.count(Name(*w))) {
                EXPECT_EQ(w->GetParent(), lay[Name(*w)].first) << Name(*w) << " stays in its container";
                EXPECT_EQ(w->GetOffset(), lay[Name(*w)].second) << Name(*w) << " stays where it lay";
            }
        CheckHand(last);
        Press(last);
    }
}

// Nothing in the closed pocket can be selected. A rectangle drawn in the open pocket holds the
// group under it until the pocket closes behind the pointer: then the group is let go, and the
// rest of the rectangle does not take it back; a Ctrl+click on it selects nothing while the
// pocket is closed, and selects it once the pocket is open.
TEST_F(PlayTable, NothingInTheClosedPocketCanBeSelected) {
    CutPuzzle();
    Open();
    const velm::graphics::Color white(255, 255, 255, 255);
    m_window->MovePieceWidgetTo(WidgetOf(0, 0), m_window->GetPocket().get())->SetOffset(20, 80);
    m_window->SetPocketOpen(true);
    const CCompositePuzzlePieceWidgetPtr pocketed = WidgetOf(0, 0);
    const Vector<int> start(1010, 120), outside(850, 300);
    Post(WM_MOUSEMOVE, start);
    Post(WM_LBUTTONDOWN, start, MK_LBUTTON);
    ASSERT_EQ(m_window->GetSelectOwnerId(), m_window->GetPocket()->GetId());
    Post(WM_MOUSEMOVE, outside, MK_LBUTTON);
    ASSERT_EQ(m_window->GetHeldWidgets(), PieceWidgetListT(1, pocketed)) << "under the rectangle";
    for (int i = 0; i < 50 && m_window->IsPocketOpen(); ++i) Tick(20);
    ASSERT_FALSE(m_window->IsPocketOpen());
    EXPECT_TRUE(m_window->GetHeldWidgets().empty()) << "let go as the pocket closed";
    // Drawn back off the group, the rectangle undoes what it did to it: it stays let go.
    const Vector<int> back(980, 150);
    Post(WM_MOUSEMOVE, back, MK_LBUTTON);
    EXPECT_TRUE(m_window->GetHeldWidgets().empty()) << "the rectangle takes it back";
    EXPECT_EQ(pocketed->GetColor(), white);
    Post(WM_LBUTTONUP, back);
    Post(WM_MOUSEMOVE, outside);  // before the pointer on the pocket opens it
    CheckHand(outside);
    ASSERT_FALSE(m_window->IsPocketOpen());

    ControlClick(Middle(0, 0));
    EXPECT_TRUE(m_window->GetHeldWidgets().empty()) << "a Ctrl+click in the closed pocket";
    CheckHand(outside);
    m_window->SetPocketOpen(true);
    ControlClick(Middle(0, 0));
    EXPECT_EQ(m_window->GetHeldWidgets(), PieceWidgetListT(1, pocketed)) << "a Ctrl+click in the open pocket";
    CheckHand(Middle(0, 0));
}

// Every group laid comes to rest inside the play area: a turned group of four carried with others
// and laid by Ctrl+click near the table's corner, settled or in the middle of its turn, and a
// single laid where it fits that group in the hand, which lies down with it.
TEST_F(PlayTable, AGroupLaidNearACornerComesToRestInsideThePlayArea) {
    Settings({{"<game_window play_area='0 0 1024 768'>", "<game_window play_area='40 40 912 640'>"}});
    const velm::misc::Rect<float> area(40, 40, 912, 640);
    const struct {
        const char* what;
        int turns;
        bool settled;     // the turns are over before the Ctrl+click
        bool joinCarried; // the single laid joins the group of four in the hand
    } cases[] = {
        {"not turned", 0, true, false},
        {"turned twice", 2, true, false},
        {"mid-turn", 1, false, false},
        {"joined into the carried group, turned twice", 2, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CutPuzzle(3, 3);
        Open();
        m_window->MergeGroups(WidgetOf(0, 0), WidgetOf(1, 0));
        m_window->MergeGroups(WidgetOf(0, 0), WidgetOf(0, 1));
        m_window->MergeGroups(WidgetOf(0, 0), WidgetOf(1, 1));
        WidgetOf(0, 0)->SetOffset(300, 200);
        const Vector<int> fit = FittingOffset(2, 0, 1, 0);
        WidgetOf(2, 0)->SetOffset(float(fit.X), float(fit.Y));  // beside it, not yet joined
        Vector<int> at = CellCentre(*WidgetOf(0, 0), 1, 1);
        ControlClick(at);
        ControlClick(Middle(2, 2));
        if (c.joinCarried) {
            ControlClick(Middle(2, 0));
            at = Middle(2, 0);
        }
        Press(at);
        ASSERT_TRUE(m_window->IsHolding());
        for (int t = 0; t < c.turns; ++t) {
            Post(WM_RBUTTONDOWN, at, MK_RBUTTON);
            Post(WM_RBUTTONUP, at);
            if (c.settled || t + 1 < c.turns) Tick(150);
        }
        const Vector<int> corner(1010, 755);
        for (int k = 1; k <= 4; ++k) Post(WM_MOUSEMOVE, at + (corner - at) * k / 4);
        ControlClick(corner);
        // A right press there turns the rest of the hand, not the group just laid.
        Post(WM_RBUTTONDOWN, corner, MK_RBUTTON);
        Post(WM_RBUTTONUP, corner);
        for (int i = 0; i < 30; ++i) Tick(20);
        const CCompositePuzzlePieceWidgetPtr laid = WidgetOf(0, 0);
        EXPECT_EQ(laid->GetPiece()->GetCount(), c.joinCarried ? 5u : 4u);
        EXPECT_EQ(laid->GetPiece()->GetAngleNumber(), c.turns);
        EXPECT_EQ(laid->GetLayer() == CGameWindow::kCarriedLayer, false);
        const velm::misc::Rect<float> box = laid->GetPoly().GetBoundingRect();
        EXPECT_GE(box.X, area.X - 1);
        EXPECT_GE(box.Y, area.Y - 1);
        EXPECT_LE(box.X + box.Width, area.X + area.Width + 1);
        EXPECT_LE(box.Y + box.Height, area.Y + area.Height + 1);
        EXPECT_TRUE(m_window->IsHolding()) << "the single (2, 2) is still in the hand";
        CheckHand(corner);
    }
}

// The edge-only switch flipped while the hand carries an inner group lays that group down where
// it is carried before it fades out; the edge group stays in the hand. Switched off, the inner
// group shows lying where it was laid.
TEST_F(PlayTable, TheEdgeOnlySwitchLaysACarriedInnerGroupDownBeforeItHides) {
    CutPuzzle(3, 3);
    Open();
    const Vector<int> at = CarryPair(Vector<int>(1, 1), Vector<int>(0, 0), Vector<int>(90, 40));
    const CCompositePuzzlePieceWidgetPtr inner = WidgetOf(1, 1), edge = WidgetOf(0, 0);
    const Vector<float> carriedTo = inner->GetOffset();
    ASSERT_TRUE(m_window->IsHolding());

    const CGameWindow::CheckboxPtrT border = m_window->GetToolCheckboxes()[2];
    border->SetChecked(true, true);
    EXPECT_TRUE(m_window->IsHolding());
    EXPECT_EQ(m_window->GetHeldWidgets(), PieceWidgetListT(1, edge));
    EXPECT_EQ(WidgetOf(1, 1)->GetLayer(), 999999 - 1) << "laid at its size's layer";
    CheckHand(at);
    EXPECT_TRUE(WidgetOf(1, 1)->IsHidden());

    Press(at);  // the edge group is put
    border->SetChecked(false, true);
    for (int i = 0; i < 20; ++i) Tick(20);
    EXPECT_FALSE(WidgetOf(1, 1)->IsHidden());
    EXPECT_EQ(WidgetOf(1, 1)->GetOffset(), carriedTo) << "where it was laid";
    CheckHand(at);
}

// From the click that switches edge-only on, the inner groups are out of play while they fade
// out: a click or a Ctrl+click on one takes nothing, a rectangle over one selects nothing, an edge
// group put where it fits one does not join it, and the options opened in the fade and closed
// after it leave them hidden. Once the fade is over they are hidden where they lay and the edge
// groups show. A join that brings an edge piece into a hidden group shows the union.
TEST_F(PlayTable, FromTheEdgeOnlyClickTheInnerGroupsAreOutOfPlay) {
    Settings({{"<level_win_effect no_reaction_time='500'/>",
               "<level_win_effect no_reaction_time='500'/><option_hide_puzzle effect_time='300'/>"},
              {"<pocket_blink time='500'/></effects>", "<pocket_blink time='500'/></effects><border_only effect_time='300'/>"}});
    enum Act { Click, ControlClickIt, Rectangle, PutAnEdgeGroupOnIt, Options };
    const struct {
        const char* what;
        Act act;
    } cases[] = {{"a click", Click},
                 {"a Ctrl+click, then a click on an edge group", ControlClickIt},
                 {"a rectangle over it", Rectangle},
                 {"an edge group put where it fits it", PutAnEdgeGroupOnIt},
                 {"the options opened in the fade, closed after it", Options}};
    const Vector<int> away(300, 650);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CutPuzzle(3, 3);
        Open();
        const CCompositePuzzlePieceWidgetPtr inner = WidgetOf(1, 1);
        const Vector<float> lay = inner->GetOffset();
        const Vector<int> middle = Middle(1, 1), edge = Middle(0, 1);
        m_window->GetToolCheckboxes()[2]->SetChecked(true, true);
        Tick(50);
        ASSERT_FALSE(inner->IsHidden()) << "still fading";
        switch (c.act) {
        case Click:
            Press(middle);
            EXPECT_FALSE(m_window->IsHolding());
            Press(away);
            break;
        case ControlClickIt:
            ControlClick(middle);
            EXPECT_TRUE(m_window->GetHeldWidgets().empty());
            Press(edge);
            EXPECT_EQ(m_window->GetHeldWidgets(), PieceWidgetListT(1, WidgetOf(0, 1))) << "carried alone";
            Press(away);
            break;
        case Rectangle:
            Drag(middle - Vector<int>(40, 45), middle + Vector<int>(45, 40));
            EXPECT_TRUE(m_window->GetHeldWidgets().empty());
            break;
        case PutAnEdgeGroupOnIt: {
            Press(edge);
            ASSERT_TRUE(m_window->IsHolding());
            const Vector<int> at = edge + FittingOffset(0, 1, 1, 1) - InWindow(*WidgetOf(0, 1), Vector<int>());
            Post(WM_MOUSEMOVE, at);
            Press(at);
            EXPECT_NE(WidgetOf(0, 1), WidgetOf(1, 1)) << "joined a group fading out";
            break;
        }
        case Options:
            m_flow.onOptions = [&] {
                for (int i = 0; i < 20; ++i) Tick(20);
            };
            Post(WM_KEYDOWN, Vector<int>(1, 0), VK_ESCAPE);
            m_flow.onOptions = nullptr;
            break;
        }
        CheckHand(away);
        EXPECT_EQ(m_puzzle->GetCount(), 9u) << "nothing joined";
        EXPECT_EQ(WidgetOf(1, 1), inner);
        EXPECT_TRUE(inner->IsHidden());
        EXPECT_TRUE(inner->IsDisabled());
        EXPECT_EQ(inner->GetOffset(), lay) << "where it lay";
        for (const CCompositePuzzlePieceWidgetPtr& w : m_window->GetPieceWidgets())
            if (m_window->IsEdgeGroup(*w->GetPiece())) {
                EXPECT_FALSE(w->IsHidden() || w->IsDisabled()) << Name(*w);
            }
    }

    // An inner group that takes in an edge piece shows and takes presses again.
    m_window->MergeGroups(WidgetOf(1, 1), WidgetOf(1, 0));
    for (int i = 0; i < 20; ++i) Tick(20);
    EXPECT_FALSE(WidgetOf(1, 1)->IsHidden() || WidgetOf(1, 1)->IsDisabled());
    EXPECT_EQ(WidgetOf(1, 1)->GetColor().Alpha, 255);
    Press(Middle(1, 1));
    EXPECT_EQ(m_window->GetHeldWidgets(), PieceWidgetListT(1, WidgetOf(1, 1)));
}

// A group moved between the table and the pocket while the table fades back in after the options
// ends the fade where it was going: the selection put into the pocket shows whole, tinted.
TEST_F(PlayTable, AGroupMovedInAFadeEndsItWhole) {
    Settings({{"<level_win_effect no_reaction_time='500'/>",
               "<level_win_effect no_reaction_time='500'/><option_hide_puzzle effect_time='300'/>"}});
    CutPuzzle();
    Open();
    m_window->SetPocketOpen(true);
    for (int i = 0; i < 20; ++i) Tick(20);
    const Vector<int> at = CarryPair(Vector<int>(0, 0), Vector<int>(1, 0), Vector<int>(0, 0));
    Press(at);  // laid where they were: a selection of two
    m_flow.onOptions = [&] {
        for (int i = 0; i < 20; ++i) Tick(20);
    };
    Post(WM_KEYDOWN, Vector<int>(1, 0), VK_ESCAPE);
    m_flow.onOptions = nullptr;
    Tick(100);
    ASSERT_LT(WidgetOf(0, 0)->GetColor().Alpha, 255) << "the table fades back in";
    const Vector<int> pocket(1000, 300);
    Press(at);
    ASSERT_TRUE(m_window->IsHolding());
    Post(WM_MOUSEMOVE, pocket);
    Press(pocket);
    ASSERT_EQ(WidgetOf(0, 0)->GetParent(), m_window->GetPocket().get());
    for (int i = 0; i < 20; ++i) Tick(20);
    const velm::graphics::Color select(200, 200, 255, 255);
    for (const Vector<int>& cell : {Vector<int>(0, 0), Vector<int>(1, 0)})
        EXPECT_EQ(WidgetOf(cell.X, cell.Y)->GetColor(), select) << cell.X << "," << cell.Y;
    CheckHand(pocket);
}

// The fades keep the tint: a group Ctrl+clicked while the table fades back in, after the options
// or as the edge-only switch turns off, shows the tint once the fade is over; one let go meanwhile
// shows plain; a selected inner group that the switch hides is let go. The hand is checked after
// every fade.
TEST_F(PlayTable, TheFadesKeepTheTint) {
    Settings({{"<level_win_effect no_reaction_time='500'/>",
               "<level_win_effect no_reaction_time='500'/><option_hide_puzzle effect_time='300'/>"},
              {"<pocket_blink time='500'/></effects>", "<pocket_blink time='500'/></effects><border_only effect_time='300'/>"}});
    CutPuzzle(3, 3);
    Open();
    const Vector<int> inner = Middle(1, 1), edge = Middle(0, 0);
    auto options = [&] { Post(WM_KEYDOWN, Vector<int>(1, 0), VK_ESCAPE); };
    const CGameWindow::CheckboxPtrT border = m_window->GetToolCheckboxes()[2];
    auto held = [&](int column, int row) {
        const PieceWidgetListT& h = m_window->GetHeldWidgets();
        return std::count(h.begin(), h.end(), WidgetOf(column, row)) == 1;
    };

    // After the options: a group selected in the fade, then another selected and the first let go.
    options();
    Tick(100);
    ControlClick(edge);
    CheckHand(edge);
    EXPECT_TRUE(held(0, 0));
    options();
    Tick(100);
    ControlClick(inner);
    ControlClick(edge);
    CheckHand(inner);
    EXPECT_FALSE(held(0, 0));
    EXPECT_TRUE(held(1, 1));

    // The switch on hides the selected inner group and lets it go; turned off, the group is
    // selected again in the fade.
    border->SetChecked(true, true);
    CheckHand(inner);
    EXPECT_TRUE(WidgetOf(1, 1)->IsHidden());
    EXPECT_TRUE(m_window->GetHeldWidgets().empty());
    border->SetChecked(false, true);
    Tick(100);
    ControlClick(inner);
    CheckHand(inner);
    EXPECT_TRUE(held(1, 1));
}

// Leaving the table or quitting with groups in the hand lays them down where they are, as a put
// lays them: the resumed table shows a pair carried over the open pocket in the pocket, and a
// single carried to where it fits joined.
TEST_F(PlayTable, LeavingOrQuittingWithGroupsInTheHandLaysThemDownAsAPut) {
    for (const bool quit : {false, true})
        for (const bool fitting : {false, true}) {
            SCOPED_TRACE(std::string(quit ? "quit" : "left") + (fitting ? ", where it fits" : ", over the pocket"));
            CutPuzzle();
            Open();
            m_window->MergeGroups(WidgetOf(0, 0), WidgetOf(1, 0));
            m_window->OnGroupsJoined();  // a joined pair: the game is kept
            Vector<int> at;
            if (fitting) {
                at = Middle(2, 0);
                Press(at);
                at = at + FittingOffset(2, 0, 1, 0) - InWindow(*WidgetOf(2, 0), Vector<int>());
            } else {
                m_window->SetPocketOpen(true);
                Press(CellCentre(*WidgetOf(0, 0), 0, 0));
                at = Vector<int>(1000, 300);
            }
            Post(WM_MOUSEMOVE, at);
            ASSERT_TRUE(m_window->IsHolding());
            if (quit) {
                m_window->KeepGameAtQuit();
                m_manager.Clear();
                m_window.reset();
                ASSERT_TRUE(m_puzzle->LoadLayout());
                Open();
                for (int i = 0; i < 50; ++i) Tick(20);
            } else {
                LeaveAndResume();
            }
            if (HasFatalFailure()) return;
            if (fitting) {
                EXPECT_EQ(WidgetOf(2, 0), WidgetOf(0, 0)) << "joined";
                EXPECT_EQ(m_puzzle->GetCount(), 4u);
            } else {
                EXPECT_EQ(WidgetOf(0, 0)->GetPiece()->GetOwnerId(), m_window->GetPocket()->GetId()) << "in the pocket";
                EXPECT_EQ(WidgetOf(0, 0)->GetParent(), m_window->GetPocket().get());
            }
            CheckHand(at);
        }
}

// A right press while a Ctrl+click is down turns the rest of the hand, and the Ctrl+click's
// release still puts nothing: the rest of the hand stays carried.
TEST_F(PlayTable, ARightPressDuringACtrlClickLeavesTheRestOfTheHandCarried) {
    CutPuzzle();
    Open();
    const Vector<int> at = CarryPair(Vector<int>(0, 0), Vector<int>(2, 1), Vector<int>(100, 60));
    const CCompositePuzzlePieceWidgetPtr rest = WidgetOf(2, 1);
    Post(WM_LBUTTONDOWN, at, MK_LBUTTON | MK_CONTROL);
    Post(WM_RBUTTONDOWN, at, MK_LBUTTON | MK_RBUTTON | MK_CONTROL);
    Post(WM_RBUTTONUP, at, MK_LBUTTON | MK_CONTROL);
    Post(WM_LBUTTONUP, at, MK_CONTROL);
    EXPECT_TRUE(m_window->IsHolding());
    EXPECT_EQ(m_window->GetHeldWidgets(), PieceWidgetListT(1, rest));
    EXPECT_EQ(rest->GetPiece()->GetAngleNumber(), 1) << "the hand turned";
    CheckHand(at);
}

// The modal loops of the play's help windows: each pass takes the posted messages and
// runs a frame, in which the test plays on while the help is up.
class HelpHost : public velm::gui::IWindowHost {
public:
    HWND window = nullptr;
    std::function<void()> onFrame;

    HWND GetHostWindow() override { return window; }
    void RunModal() override {
        // A broken run must not hang the test.
        for (int pass = 0; !m_stop && pass < 500; ++pass) {
            testsupport::PumpMessages();
            if (!m_stop && onFrame) onFrame();
        }
        m_stop = false;
    }
    void EndModal() override { m_stop = true; }

private:
    bool m_stop = false;
};

// The play with its help windows, opened over the table as the game opens them.
class PlayWithHelp : public PlayTable {
protected:
    void SetUp() override {
        PlayTable::SetUp();
        if (HasFatalFailure()) return;
        Settings({{"</window></GUI>", "</window><window id='help_pocket' width='400' height='200'/>"
                                      "<window id='help_without_rotation' width='400' height='200'/></GUI>"}});
        m_host.window = s_host->window;
        velm::gui::SetWindowHost(&m_host);
        velm::gui::SetWindowManager(&m_manager);
    }
    void TearDown() override {
        velm::gui::SetWindowManager(nullptr);
        velm::gui::SetWindowHost(nullptr);
        PlayTable::TearDown();
    }

    // While the help is up the player moves, lets go of the buttons and moves again;
    // then "Got it!" ends it.
    void AnswerHelp(const Vector<int>& pointer) {
        OnHelpFrames([this, pointer](int frame, velm::gui::CBaseWindow& help) {
            if (frame == 1) {
                PostMessageW(s_host->window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(pointer.X + 30, pointer.Y + 20));
                PostMessageW(s_host->window, WM_LBUTTONUP, 0, MAKELPARAM(pointer.X + 30, pointer.Y + 20));
                PostMessageW(s_host->window, WM_RBUTTONUP, 0, MAKELPARAM(pointer.X + 30, pointer.Y + 20));
                PostMessageW(s_host->window, WM_MOUSEMOVE, 0, MAKELPARAM(pointer.X + 60, pointer.Y + 50));
            } else if (frame == 3) {
                help.EndModal(1);  // "Got it!"
            }
        });
    }

    // Each frame of a help window's run, once it is up: the help is noted and a frame
    // passes, then step (counted from 1) plays on.
    void OnHelpFrames(std::function<void(int, velm::gui::CBaseWindow&)> step) {
        int frame = 0;
        m_host.onFrame = [this, step, frame]() mutable {
            velm::gui::CBaseWindowPtrT help = m_window->GetChildWindow();
            if (!help) return;
            helpSeen = help->GetId();
            Tick(20);
            step(++frame, *help);
        };
    }

    // Where every group lies.
    std::vector<Vector<float>> Places() const {
        std::vector<Vector<float>> at;
        for (const CCompositePuzzlePieceWidgetPtr& w : m_window->GetPieceWidgets()) at.push_back(w->GetOffset());
        return at;
    }

    // A group of a cut without turns pressed and moved by that much, then the right
    // button asks for a turn: the turning help opens in the middle of the drag.
    void TurnWithoutTurnsMidDrag(int moved) {
        CutPuzzle();
        m_puzzle->GetState()->GetCut().SetRotate(false);
        GetCurrentProfile()->SetHintShown(L"help_pocket");
        Open();
        const Vector<int> at = CellCentre(*WidgetOf(2, 1), 2, 1), to = at + Vector<int>(moved, moved / 2);
        Post(WM_MOUSEMOVE, at);
        Post(WM_LBUTTONDOWN, at, MK_LBUTTON);
        Post(WM_MOUSEMOVE, to, MK_LBUTTON);
        ASSERT_TRUE(m_window->IsHolding());
        const CCompositePuzzlePieceWidgetPtr w = m_window->GetHeldWidgets().front();
        const Vector<float> dropped = w->GetOffset();

        AnswerHelp(to);
        Post(WM_RBUTTONDOWN, to, MK_LBUTTON | MK_RBUTTON);
        EXPECT_EQ(helpSeen, L"help_without_rotation");
        EXPECT_EQ(m_window->GetChildWindow(), nullptr);
        EXPECT_FALSE(m_window->IsHolding());
        EXPECT_EQ(w->GetOffset(), dropped) << "put where the help found it";
        EXPECT_EQ(m_manager.GetCaptureCount(), 0);

        const std::vector<Vector<float>> places = Places();
        for (int k = 1; k <= 3; ++k) Post(WM_MOUSEMOVE, to + Vector<int>(-50 * k, 25 * k));
        EXPECT_EQ(Places(), places) << "no group follows the pointer";
        for (int i = 0; i < 10; ++i) Tick(20);
        EXPECT_FLOAT_EQ(w->GetShadowShift().X, 3.0f) << "lying, not lifted";
    }

    HelpHost m_host;
    std::wstring helpSeen;
};

// A help window opened in the middle of a drag takes the pointer: the group is put
// where it is, and after "Got it!" no group follows the pointer.
TEST_F(PlayWithHelp, HelpOpenedMidDragPutsTheCarriedGroupWhereItIs) { TurnWithoutTurnsMidDrag(40); }

// Also a group only pressed, not yet carried, is put: nothing may stay in the hand.
TEST_F(PlayWithHelp, HelpOpenedMidPressPutsThePickedGroupWhereItIs) { TurnWithoutTurnsMidDrag(2); }

// The pocket's help comes with the first pick-up and takes its press: after "Got it!"
// nothing is in the hand; the next press picks up as always.
TEST_F(PlayWithHelp, PocketHelpTakesThePressOfTheFirstPickUp) {
    CutPuzzle();
    Open();
    const Vector<float> start = WidgetOf(2, 1)->GetOffset();
    const Vector<int> at = CellCentre(*WidgetOf(2, 1), 2, 1);
    const std::vector<Vector<float>> places = Places();
    AnswerHelp(at);
    Post(WM_MOUSEMOVE, at);
    Post(WM_LBUTTONDOWN, at, MK_LBUTTON);
    EXPECT_EQ(helpSeen, L"help_pocket");
    EXPECT_FALSE(m_window->IsHolding());
    EXPECT_TRUE(m_window->sounds.empty()) << "nothing was picked up";
    for (int k = 1; k <= 3; ++k) Post(WM_MOUSEMOVE, at + Vector<int>(40 * k, 10 * k));
    EXPECT_EQ(Places(), places) << "no group follows the pointer";

    helpSeen.clear();
    Post(WM_MOUSEMOVE, at);
    Post(WM_LBUTTONDOWN, at, MK_LBUTTON);
    EXPECT_TRUE(helpSeen.empty()) << "once per player";
    ASSERT_TRUE(m_window->IsHolding());
    Post(WM_MOUSEMOVE, at + Vector<int>(40, 10), MK_LBUTTON);
    Post(WM_LBUTTONUP, at + Vector<int>(40, 10));
    EXPECT_FALSE(m_window->IsHolding());
    EXPECT_EQ(WidgetOf(2, 1)->GetOffset(), start + Vector<float>(40, 10));
}


// The first game's start help opens in the middle of a Ctrl+click's lay-down, when the group laid
// joins a group on the table or goes into the pocket and so lands the pieces still flying in: the
// help ends the press, and its release starts no second put. Afterwards every group lies once,
// the laid one where the lay-down took it, and the rest of the hand is still carried.
TEST_F(PlayWithHelp, AHelpOpenedByALayDownStartsNoSecondPut) {
    for (const bool pocket : {false, true}) {
        SCOPED_TRACE(pocket ? "into the pocket" : "joined on the table");
        Settings({{"<start_level max_time='100' fly_time='50' scale='1'/>",
                   "<start_level max_time='100' fly_time='60000' scale='1'/>"},
                  {"</window></GUI>", "</window><window id='help_moving' width='400' height='200'/></GUI>"}});
        // A new player each time: the help comes once per player.
        CProfileManager& players = m_repository->ProfileManager;
        players.SetCurrentProfile(players.AddProfile(pocket ? L"Bea" : L"Cid"));
        CutPuzzle(3, 3);
        m_puzzle->GetState()->GetCut().SetRotate(false);  // the start help is "help_moving" alone
        GetCurrentProfile()->SetHintShown(L"help_pocket");
        // Pairs stay where they lie while the single pieces fly in.
        auto group = &LayoutGroup;
        LoadSavedLayout(std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<puzzle>") +
                            group("100 100", {"0 0", "0 1"}) + group("400 100", {"1 0", "2 0"}) +
                            group("100 400", {"2 1", "2 2"}) + group("600 300", {"1 1"}) +
                            group("700 300", {"1 2"}) + group("800 300", {"0 2"}) + "</puzzle>",
                        6);
        m_manager.SetMainWindow(m_window);
        m_manager.Update();
        Tick(20);
        ASSERT_TRUE(m_window->GetStartArrival()) << "the singles are in the air";

        Vector<int> at = CarryPair(Vector<int>(0, 0), Vector<int>(2, 1), Vector<int>());
        ASSERT_TRUE(m_window->IsHolding());
        const CCompositePuzzlePieceWidgetPtr laid = WidgetOf(0, 0), rest = WidgetOf(2, 1);
        const Vector<int> to = pocket ? Vector<int>(940, 200)
                                      : at + FittingOffset(0, 0, 1, 0) - InWindow(*laid, Vector<int>());
        for (int k = 1; k <= 4; ++k) Post(WM_MOUSEMOVE, at + (to - at) * k / 4);
        at = to;

        OnHelpFrames([&](int frame, velm::gui::CBaseWindow& help) {
            if (frame == 1)  // the player lets go of the buttons over the help
                PostMessageW(s_host->window, WM_LBUTTONUP, 0, MAKELPARAM(at.X, at.Y));
            else if (frame == 3)
                help.EndModal(1);
        });
        Post(WM_LBUTTONDOWN, at, MK_LBUTTON | MK_CONTROL);
        Post(WM_LBUTTONUP, at, MK_CONTROL);
        EXPECT_EQ(helpSeen, L"help_moving");
        EXPECT_FALSE(m_window->GetStartArrival());
        EXPECT_EQ(m_manager.GetCaptureCount(), 0);
        const CCompositePuzzlePieceWidgetPtr now = WidgetOf(0, 0);
        if (pocket) {
            EXPECT_EQ(now->GetParent(), m_window->GetPocket().get());
            EXPECT_EQ(now->GetPiece()->GetOwnerId(), m_window->GetPocket()->GetId());
        } else {
            EXPECT_EQ(now, WidgetOf(1, 0)) << "joined";
            EXPECT_EQ(now->GetPiece()->GetCount(), 4u);
        }
        EXPECT_TRUE(m_window->IsHolding());
        EXPECT_EQ(m_window->GetHeldWidgets(), PieceWidgetListT(1, rest));
        CheckHand(at);
        Press(at + Vector<int>(-300, 100));
        EXPECT_FALSE(m_window->IsHolding());
        CheckHand(at);
        m_host.onFrame = nullptr;
        helpSeen.clear();
        m_manager.Clear();
        m_window.reset();
    }
}

// A group carried by a click (no button held) waits where it is while a help window
// is up: the pointer's moves are the help's. It is still carried afterwards.
TEST_F(PlayWithHelp, ClickCarriedGroupWaitsUnderAHelpWindow) {
    CutPuzzle();
    m_puzzle->GetState()->GetCut().SetRotate(false);
    GetCurrentProfile()->SetHintShown(L"help_pocket");
    Open();
    const Vector<int> at = CellCentre(*WidgetOf(2, 1), 2, 1);
    Post(WM_MOUSEMOVE, at);
    Post(WM_LBUTTONDOWN, at, MK_LBUTTON);
    Post(WM_LBUTTONUP, at);
    ASSERT_TRUE(m_window->IsHolding());
    const Vector<int> to = at + Vector<int>(30, 20);
    Post(WM_MOUSEMOVE, to);
    const std::vector<Vector<float>> places = Places();

    std::vector<Vector<float>> underHelp;
    OnHelpFrames([&](int frame, velm::gui::CBaseWindow& help) {
        if (frame == 1) {
            for (int k = 1; k <= 3; ++k)
                PostMessageW(s_host->window, WM_MOUSEMOVE, 0, MAKELPARAM(to.X + 40 * k, to.Y + 10 * k));
        } else if (frame == 3) {
            underHelp = Places();
            help.EndModal(1);
        }
    });
    Post(WM_RBUTTONDOWN, to, MK_RBUTTON);
    EXPECT_EQ(helpSeen, L"help_without_rotation");
    EXPECT_EQ(underHelp, places) << "nothing moved under the help";
    EXPECT_TRUE(m_window->IsHolding()) << "a click still puts it";
}

} // namespace
