// The play screen on the device with a hand-moved clock: a cut puzzle loads and its
// pieces fly in, the window can go mid-flight, the tools switch, the pocket blinks,
// shadows keep their screen direction and the finished picture is the picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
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
#include "game/particle_move_widget.h"
#include "game/piece_cutter.h"
#include "game/piece_cutting.h"
#include "game/play_effects.h"
#include "game/play_flow.h"
#include "graphics/animated_texture.h"
#include "graphics/image.h"
#include "graphics/renderer.h"
#include "graphics/renderer_surface_factory.h"
#include "graphics/resource_manager.h"
#include "gui/button_widget.h"
#include "gui/cursor.h"
#include "gui/gui_services.h"
#include "graphics/image_fixtures.h"
#include "gui/widget_factory.h"
#include "misc/random.h"
#include "misc/string_table.h"
#include "support/test_support.h"

#include <map>
#include <cstdio>
#include "puzzle_test_pieces.h"
#include "game_table_fixture.h"
#include "support/device_fixture.h"

using namespace kesta;
using velm::graphics::Color;
using velm::graphics::CSurface;
using velm::misc::Vector;
using tabletest::PicturePixel;

namespace {

const char* kSettings =
    "<Root><Constants>"
    "<draw shadow_size='2' small_shadow_shift='6 0' big_shadow_shift='12 0' small_shadow_color='#255 0 0 0'"
    " big_shadow_color='#255 0 0 0' shadow_change_time='100'><plain/></draw>"
    "<game_window><effects rotation_time='100'><start_level max_time='1000' fly_time='300' scale='1.5'/>"
    "<pocket_blink time='500'/></effects>"
    "<pocket over_open_time='300' not_over_close_time='600'/>"
    "<image size_coefficient='0.5'/><border_only effect_time='300'/></game_window>"
    "<label_text><over_sizeable_sort text='Sort by colour'/></label_text>"
    "</Constants>"
    "<GUI><window id='game_window' width='1024' height='768'>"
    "<image_widget id='background' abs_pos='true'/><image_widget id='frame' abs_pos='true' layer='1000000'/>"
    "<image_widget id='ghost' abs_pos='true' x='512' y='384' layer='1'/>"
    "<label_widget id='precent' abs_pos='true' layer='1000000'/>"
    "<toolbar_widget id='pocket' abs_pos='true' x='900' y='100' width='300' height='400' layer='1000001'>"
    "<image_widget id='pocket_background' abs_pos='true'/><image_widget id='empty_pocket_image' abs_pos='true'/>"
    "<image_widget id='full_pocket_image' abs_pos='true'/></toolbar_widget>"
    "<toolbar_widget id='image_toolbar' abs_pos='true' x='20' y='20' layer='1000002'>"
    "<image_widget id='image' abs_pos='true' x='10' y='30'/><button_widget id='small_image' abs_pos='true'/>"
    "<button_widget id='medium_image' abs_pos='true'/><button_widget id='big_image' abs_pos='true'/>"
    "</toolbar_widget>"
    "<toolbar_widget id='magnifier_toolbar' abs_pos='true' width='100' height='100'>"
    "<image_widget id='magnifier_frame' abs_pos='true'/></toolbar_widget>"
    "<size_change_check_box id='over_sizeable_image' abs_pos='true' layer='1000004'/>"
    "<size_change_check_box id='over_sizeable_ghost' abs_pos='true' layer='1000004'/>"
    "<size_change_check_box id='over_sizeable_border_only' abs_pos='true' layer='1000004'/>"
    "<size_change_check_box id='over_sizeable_magnifier' abs_pos='true' layer='1000004'/>"
    "<button_widget id='over_sizeable_sort' abs_pos='true' layer='1000004'/>"
    "</window>"
    "<window id='bare_window' width='1024' height='768'><image_widget id='background' abs_pos='true'/></window>"
    // The dock with one button, 48 x 48 at (400, 616) when the pointer is on it, half that far off.
    "<window id='docked_window' width='1024' height='768'><image_widget id='background' abs_pos='true'/>"
    "<mac_os_panel id='mac_os_panel' abs_pos='true' x='300' y='600' width='400' height='80' layer='1000004'"
    " min_coefficient='0.5' distance='100' max_inc='1000' distance_coefficient_x='1' distance_coefficient_y='1'>"
    "<button_widget id='over_sizeable_sort' abs_pos='true' x='100' y='16' width='48' height='48'/></mac_os_panel>"
    "<label_widget id='mac_os_label' abs_pos='true' x='480' y='570' layer='1000004'/></window>"
    "</GUI><GUITemplates/></Root>";

// The window is the top of the stack for the fly-in.
class Flow : public CPlayFlow {
public:
    velm::gui::CBaseWindow* top = nullptr;
    velm::gui::CBaseWindow* GetTopmostWindow() override { return top; }
};

class GameTable : public tabletest::TableFixture {
protected:
    void SetUp() override {
        TableFixture::SetUp();
        if (HasFatalFailure()) return;
        Settings(kSettings);
        SetPlayFlow(&m_flow);
    }
    void TearDown() override {
        m_window.reset();
        TableFixture::TearDown();
    }

    void Step(double ms) {
        Advance(ms);
        m_window->Update();
    }

    // A 3 x 2 cut of a 120 x 80 picture, each piece its own group at a place of its own.
    // Packed: the images packed into shared sheets as the game's cut packs them.
    void CutPuzzle(bool packed = false) {
        MakePicture(120, 80);
        velm::core::CSettings empty;
        m_cut.reset(new CCutParameter(false, 11, 0.3f, 0.2f, 0, 0));
        CPuzzleCurveBuilder builder(m_cut.get(), 120, 80);
        m_cut->SetGrid(3, 2);
        CSurface* picture = m_picture;
        m_pieces.clear();
        if (packed) {
            CPieceCutter cutter(GetConstantsSettings().GetChild(L"draw").GetChild(L"plain"), picture, &builder, 3, 2);
            std::vector<CPuzzlePiecePtr> cut;
            while (cutter.Cut(0, cut, true)) {
            }
            m_pieces = cut;
        } else {
            CutAllPieces(GetConstantsSettings().GetChild(L"draw").GetChild(L"plain"), 3, 2, picture, &builder,
                         [&](CPuzzlePiece* piece, int, int) { m_pieces.push_back(piece); });
        }
        ASSERT_EQ(m_pieces.size(), 6u);
        m_puzzle.reset(new CPuzzle(CPuzzleStatePtr(), false));
        m_puzzle->GetState()->GetCut() = *m_cut;
        m_puzzle->GetState()->GetGameState().PieceAmount = 6;
        for (size_t i = 0; i < m_pieces.size(); ++i) {
            CCompositePuzzlePiecePtr g(new CCompositePuzzlePiece);
            g->Add(m_pieces[i]);
            g->SetPosition(Vector<int>(100 + int(i) * 150, 200 + int(i % 2) * 170));
            m_puzzle->Add(g);
        }
    }

    // Frames drawn through the table's copy against frames drawn plainly, over a
    // sequence of changes.
    void CompareCopyWithPlainDrawing(bool packed);

    void Open(const wchar_t* layout = L"game_window") {
        m_window.reset(new CGameWindow(m_puzzle));
        m_flow.top = m_window.get();
        m_window->Load(GetGUISettings().GetChildByAttribute(L"window", L"id", layout), GetGUITemplatesSettings());
    }

    std::vector<Vector<int>> StoredOffsets() const {
        std::vector<Vector<int>> out;
        for (const CCompositePuzzlePiecePtr& g : m_puzzle->GetElements()) out.push_back(g->GetPosition());
        return out;
    }

    ::testing::AssertionResult Is(int x, int y, int r, int g, int b, int tolerance = 3) {
        return testsupport::Near(Pixel(x, y), r, g, b, tolerance) << " at (" << x << ", " << y << ")";
    }

    std::unique_ptr<CCutParameter> m_cut;
    std::vector<CPuzzlePiecePtr> m_pieces;
    CGameWindowPtr m_window;
    Flow m_flow;
};

} // namespace

TEST_F(GameTable, SinglePiecesFlyInAndLandExactlyOnTheirOffsets) {
    CutPuzzle();
    const std::vector<Vector<int>> places = StoredOffsets();
    Open();
    ASSERT_EQ(m_window->GetPieceWidgets().size(), 6u);
    ASSERT_TRUE(m_window->GetStartArrival());
    EXPECT_EQ(m_window->GetStartArrival()->GetItems().size(), 6u);
    // Each waits a screen height above or below and half a screen width aside.
    size_t k = 0;
    for (const CCompositePuzzlePieceWidgetPtr& w : m_window->GetPieceWidgets()) {
        EXPECT_EQ(std::abs(w->GetOffset().X - float(places[k].X)), 512.0f) << k;
        EXPECT_EQ(std::abs(w->GetOffset().Y - float(places[k].Y)), 768.0f) << k;
        ++k;
    }
    int frames = 0;
    while (m_window->GetStartArrival() && frames < 2000) {
        Step(20);
        ++frames;
    }
    ASSERT_FALSE(m_window->GetStartArrival()) << "the fly-in ends";
    size_t i = 0;
    for (const CCompositePuzzlePieceWidgetPtr& w : m_window->GetPieceWidgets()) {
        EXPECT_EQ(w->GetOffset(), Vector<float>(float(places[i].X), float(places[i].Y))) << i;
        EXPECT_EQ(w->GetPiece()->GetPosition(), places[i]) << i;
        EXPECT_EQ(w->GetRotation().m[0][0], 1.0f) << "landed at its own size";
        ++i;
    }
}

// Each table flies its pieces in with the flight time and start size of the settings
// it was opened with, whatever table came before it in the run.
TEST_F(GameTable, EachFlyInTakesItsFlightFromItsOwnSettings) {
    const struct {
        const char* attributes;
        float flyTime, scale;
    } cases[] = {{"fly_time='300' scale='1.5'", 300, 1.5f}, {"fly_time='800' scale='3'", 800, 3.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        m_window.reset();
        Settings(kSettings, {{"fly_time='300' scale='1.5'", c.attributes}});
        CutPuzzle();
        Open();
        Step(1);
        int inFlight = 0;
        for (int i = 0; i < 300 && m_window->GetStartArrival() && inFlight == 0; ++i) {
            Step(20);
            const float now = m_window->GetStartArrival()->GetTimer()->GetTime();
            for (const CStartLevelArrival::Item& item : m_window->GetStartArrival()->GetItems()) {
                if (item.Done || !(item.StartTime < now)) continue;
                const float p = (now - item.StartTime) / c.flyTime;
                EXPECT_NEAR(item.Widget->GetOffset().X, item.Start.X + p * item.Travel.X, 0.01f);
                EXPECT_NEAR(item.Widget->GetOffset().Y, item.Start.Y + p * item.Travel.Y, 0.01f);
                EXPECT_NEAR(item.Widget->GetRotation().m[0][0], (1 - p) * (c.scale - 1) + 1, 1e-4f);
                ++inFlight;
            }
        }
        EXPECT_GT(inFlight, 0) << "a piece was seen in the air";
    }
}

TEST_F(GameTable, LeavingDuringTheFlyInLandsEveryPiece) {
    CutPuzzle();
    const std::vector<Vector<int>> places = StoredOffsets();
    Open();
    Step(1);
    Step(400);  // some in the air, some not started
    EXPECT_NE(StoredOffsets(), places);
    m_window.reset();
    EXPECT_EQ(StoredOffsets(), places);
}

// A join (or the cheat key) while pieces still fly in: the flight holds plain
// pointers to the widgets, so it lands them all before a widget goes.
TEST_F(GameTable, JoiningDuringTheFlyInLandsEveryPieceFirst) {
    CutPuzzle();
    Open();
    Step(1);
    Step(400);
    ASSERT_TRUE(m_window->GetStartArrival());
    const PieceWidgetListT widgets = m_window->GetPieceWidgets();
    m_window->MergeGroups(widgets.front(), widgets.back());
    EXPECT_FALSE(m_window->GetStartArrival());
    EXPECT_EQ(m_window->GetPieceWidgets().size(), widgets.size() - 1);
    for (int i = 0; i < 20; ++i) Step(20);
}

// A join sends sparks from the joined pieces to the progress text, each to a random
// point of it: a text with no width or height (a label whose font measures nothing),
// or none at all, gets none, and the join goes on.
TEST_F(GameTable, JoinSparksFlyOnlyToAProgressTextOfSomeSize) {
    const struct {
        const char* what;
        std::string target;
        bool sparks;
    } cases[] = {
        {"a text of some size", "<image_widget id='precent' abs_pos='true' x='500' y='10' width='40' height='20'/>",
         true},
        {"a label sized to a text it cannot measure",
         "<label_widget id='precent' abs_pos='true' x='500' y='10' width='40' height='20'/>", false},
        {"no height", "<image_widget id='precent' abs_pos='true' x='500' y='10' width='40' height='0'/>", false},
        {"no width", "<image_widget id='precent' abs_pos='true' x='500' y='10' width='0' height='20'/>", false},
        {"no text", "", false},
    };
    for (const auto& c : cases) {
        m_window.reset();
        Settings(kSettings, {{"<label_widget id='precent' abs_pos='true' layer='1000000'/>", c.target},
                             {"</Constants>", "<gameplay composite_distance='8'/>"
                                              "<union amount_on_pixel='0.001' min='2' max='4' time='300'/></Constants>"}});
        CutPuzzle();
        Open();
        for (int i = 0; i < 100 && m_window->GetStartArrival(); ++i) Step(20);
        CCompositePuzzlePieceWidgetPtr anchor, put;
        for (const CCompositePuzzlePieceWidgetPtr& w : m_window->GetPieceWidgets()) {
            if (w->GetPiece()->FindPiece(0, 0)) anchor = w;
            if (w->GetPiece()->FindPiece(1, 0)) put = w;
        }
        ASSERT_TRUE(anchor && put);
        const Vector<float> fit = anchor->GetOffset() + (put->GetPiece()->GetOrigin() - anchor->GetPiece()->GetOrigin());
        put->SetOffset(fit.X, fit.Y);
        ASSERT_TRUE(m_window->UniteGroups(put, m_window->GetId()).joined) << c.what;
        int sparks = 0;
        for (const velm::gui::CWidgetPtrT& child : m_window->GetChildren())
            sparks += dynamic_cast<CParticleMoveWidget*>(child.get()) != nullptr;
        if (c.sparks) {
            EXPECT_GE(sparks, 2) << c.what;
            EXPECT_LE(sparks, 4) << c.what;
        } else {
            EXPECT_EQ(sparks, 0) << c.what;
        }
        EXPECT_EQ(m_window->GetPieceWidgets().size(), 5u) << c.what;
    }
}

TEST_F(GameTable, PocketedAndJoinedGroupsDoNotFly) {
    CutPuzzle();
    // Two pieces joined on the table, the rest in the pocket: nothing flies.
    CCompositePuzzlePiecePtr first = m_puzzle->GetAt(0), second = m_puzzle->GetAt(1);
    second->Remove(m_pieces[1]);
    first->Add(m_pieces[1]);
    m_puzzle->Remove(second);
    for (unsigned i = 1; i < m_puzzle->GetCount(); ++i) m_puzzle->GetAt(i)->SetOwnerId(L"pocket");
    Open();
    ASSERT_EQ(m_window->GetPieceWidgets().size(), 5u);
    EXPECT_TRUE(m_window->GetStartArrival()->GetItems().empty());
    Step(20);
    EXPECT_FALSE(m_window->GetStartArrival());
    int pocketed = 0;
    for (const velm::gui::CWidgetPtrT& c : m_window->GetPocket()->GetChildren())
        pocketed += dynamic_cast<CCompositePuzzlePieceWidget*>(c.get()) != nullptr;
    EXPECT_EQ(pocketed, 4);
    EXPECT_EQ(m_window->GetPocketBlinkState(), 1);
}

// A layout may name owners this window does not have: those groups go on the
// table, never nowhere.
TEST_F(GameTable, GroupsOfAnUnknownOwnerLieOnTheTable) {
    CutPuzzle();
    m_puzzle->GetAt(0)->SetOwnerId(L"gone");
    m_puzzle->GetAt(1)->SetOwnerId(L"pocket");
    Open();
    ASSERT_EQ(m_window->GetPieceWidgets().size(), 6u);
    EXPECT_EQ(m_puzzle->GetAt(0)->GetOwnerId(), m_window->GetId());
    EXPECT_EQ(m_puzzle->GetAt(1)->GetOwnerId(), L"pocket");
}

TEST_F(GameTable, ArrivalSpanGrowsWithThePieceCount) {
    EXPECT_EQ(CStartLevelArrival::Span(300, 1000), 32608);
    EXPECT_EQ(CStartLevelArrival::Span(0, 0), 0);
    EXPECT_LE(CStartLevelArrival::Span(600, 0), 0) << "no time to draw from: all start at once";
}

TEST_F(GameTable, BorderOnlySwitchedOnAndQuicklyOffLeavesEveryGroupPlayable) {
    puzzletest::PieceMaker maker;
    m_puzzle.reset(new CPuzzle(CPuzzleStatePtr(), false));
    m_puzzle->GetState()->GetCut().SetGrid(3, 3);
    maker.Cut(*m_puzzle, 3, 3);
    Open();
    CGameWindow::CheckboxPtrT border = m_window->GetToolCheckboxes()[2];
    ASSERT_TRUE(border);
    CCompositePuzzlePieceWidgetPtr middle;
    for (const CCompositePuzzlePieceWidgetPtr& w : m_window->GetPieceWidgets())
        if (!m_window->IsEdgeGroup(*w->GetPiece())) middle = w;
    ASSERT_TRUE(middle);
    border->SetChecked(true, true);
    EXPECT_TRUE(m_puzzle->GetState()->GetGameState().BorderOnly);
    Step(100);
    border->SetChecked(false, true);
    for (int i = 0; i < 30; ++i) Step(50);
    EXPECT_EQ(middle->GetFlags() & (velm::gui::CBaseWidget::FlagHidden | velm::gui::CBaseWidget::FlagDisabled), 0);
    EXPECT_EQ(middle->GetColor().Alpha, 255);
    EXPECT_FALSE(m_puzzle->GetState()->GetGameState().BorderOnly);
    // And switched on for good: it hides after the fade, edge groups stay.
    border->SetChecked(true, true);
    for (int i = 0; i < 10; ++i) Step(50);
    EXPECT_TRUE(middle->IsHidden() && middle->IsDisabled());
    for (const CCompositePuzzlePieceWidgetPtr& w : m_window->GetPieceWidgets())
        if (w != middle) {
            EXPECT_FALSE(w->IsHidden());
        }
}

TEST_F(GameTable, ACompleteFrameAtLoadSwitchesBorderOnlyOffForGood) {
    puzzletest::PieceMaker maker;
    m_puzzle.reset(new CPuzzle(CPuzzleStatePtr(), false));
    maker.Cut(*m_puzzle, 2, 2);
    // One group holds every piece: the frame is whole.
    CCompositePuzzlePiecePtr all = m_puzzle->GetAt(0);
    while (m_puzzle->GetCount() > 1) {
        CCompositePuzzlePiecePtr g = m_puzzle->GetAt(1);
        all->Add(g->GetAt(0));
        m_puzzle->Remove(g);
    }
    m_puzzle->GetState()->GetGameState().BorderOnly = true;
    Open();
    CGameWindow::CheckboxPtrT border = m_window->GetToolCheckboxes()[2];
    EXPECT_FALSE(border->IsChecked());
    EXPECT_TRUE(border->IsDisabled());
    EXPECT_FALSE(m_puzzle->GetState()->GetGameState().BorderOnly);
}

TEST_F(GameTable, PocketBlinksByItsHalfPeriod) {
    puzzletest::PieceMaker maker;
    m_puzzle.reset(new CPuzzle(CPuzzleStatePtr(), false));
    maker.Cut(*m_puzzle, 2, 1);
    m_puzzle->GetAt(1)->SetOwnerId(L"pocket");
    CGameState& game = m_puzzle->GetState()->GetGameState();
    Open();
    EXPECT_EQ(m_window->GetPocketBlinkState(), 1) << "something in the pocket";
    game.SecondHintPiece = Vector<int>(1, 0);
    m_window->UpdatePocketBlink();
    EXPECT_EQ(m_window->GetPocketBlinkState(), 2) << "the second hint cell lies in the pocket";
    game.SecondHintPiece = Vector<int>(-1, -1);
    game.FirstHintPiece = Vector<int>(0, 0);
    m_window->UpdatePocketBlink();
    EXPECT_EQ(m_window->GetPocketBlinkState(), 1) << "the hint is on the table";
    // Each half period of the data's time the full pocket is hidden, then shown; without
    // a time it stays shown. The window reads the time when it is loaded.
    velm::gui::CImageWidgetPtrT full;
    struct {
        const char* time;
        double step;
        bool hidden;
    } steps[] = {{"0", 1, false},   {"0", 500, false},  {"0", 1000, false},
                 {"500", 1, true},  {"500", 498, true}, {"500", 2, false},
                 {"500", 498, false}, {"500", 2, false} /* wraps, unchanged */, {"500", 10, true}};
    std::string time;
    double at = 0;
    for (const auto& s : steps) {
        if (time != s.time) {
            time = s.time;
            at = 0;
            m_window.reset();
            Settings(kSettings, {{"<pocket_blink time='500'/>", "<pocket_blink time='" + time + "'/>"}});
            Open();
            m_window->SetPocketBlinkState(2);
            full = m_window->GetFullPocketImage();
        }
        Step(s.step);
        at += s.step;
        EXPECT_EQ(full->IsHidden(), s.hidden) << "time " << time << ", " << at << " ms";
    }
    m_window->SetPocketBlinkState(2);  // the same look: the phase goes on
    EXPECT_GT(m_window->GetPocketBlinkTimer()->GetTime(), 0.0f);
    game.FirstHintPiece = Vector<int>(-1, -1);
    m_puzzle->GetAt(1)->SetOwnerId(m_window->GetId());
    m_window->UpdatePocketBlink();
    EXPECT_EQ(m_window->GetPocketBlinkState(), 0);
    EXPECT_TRUE(full->IsHidden());
}

TEST_F(GameTable, SavedToolsComeBackAndAnOutOfRangeSizeIsClamped) {
    CutPuzzle();
    CGameState& game = m_puzzle->GetState()->GetGameState();
    game.ImageTool.Size = 7;
    game.ImageTool.Enable = true;
    game.Ghost = false;
    game.Magnifier.Enable = true;
    Open();
    EXPECT_EQ(game.ImageTool.Size, 3);
    EXPECT_TRUE(m_window->GetToolCheckboxes()[0]->IsChecked());
    EXPECT_FALSE(m_window->GetImageToolbar()->IsHidden());
    EXPECT_TRUE(m_window->GetGhost()->IsHidden());
    EXPECT_FALSE(m_window->GetMagnifierToolbar()->IsDisabled());
    m_window->GetToolCheckboxes()[0]->SetChecked(false, true);
    EXPECT_TRUE(m_window->GetImageToolbar()->IsHidden());
    EXPECT_FALSE(game.ImageTool.Enable);
}

// The picture panel shows the whole picture at each of its sizes, with equal
// margins around it: every pixel is the picture's colour in the middle of the
// part of the picture it stands for. The picture is as large as the shipped ones
// and the coefficient the shipped one, so no panel size divides it; its colours
// run evenly from edge to edge, so a picture cut short shows too little red on
// the right and too little green at the bottom.
TEST_F(GameTable, PicturePanelShowsTheWholePictureAtEachSize) {
    // The catalogue's picture size and the shipped coefficient.
    Settings(kSettings, {{"<image size_coefficient='0.5'/>", "<image size_coefficient='0.192'/>"}});
    const int W = 800, H = 600;
    auto red = [&](double x) { return x * 255.0 / (W - 1); };
    auto green = [&](double y) { return y * 255.0 / (H - 1); };
    std::vector<std::uint32_t> pixels(size_t(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            pixels[size_t(y) * W + x] = 0xFF000040u | std::uint32_t(red(x)) << 16 | std::uint32_t(green(y)) << 8;
    testsupport::TempDir dir;
    ASSERT_TRUE(fixtures::WritePng(dir.File(L"even.png"), W, H, pixels));
    LoadImageResource(dir.Path(), "even", "even.png");
    if (HasFatalFailure()) return;
    CutPuzzle();
    m_puzzle->GetState()->SetImageId(L"even");
    m_puzzle->GetState()->GetGameState().ImageTool.Enable = true;
    Open();
    const velm::gui::CToolbarWidgetPtrT panel = m_window->GetImageToolbar();
    ASSERT_FALSE(panel->IsHidden());
    const velm::gui::CWidgetPtrT image = panel->GetWidget(L"image", false);
    ASSERT_TRUE(image);
    const Vector<float> margin = image->GetOffset();
    const struct {
        int size, width, height;
    } sizes[] = {{1, 153, 115}, {2, 307, 230}, {3, 460, 345}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(s.size);
        m_window->SetImageSize(s.size);
        ASSERT_EQ(image->GetSize(), Vector<float>(float(s.width), float(s.height)));
        EXPECT_EQ(panel->GetSize(), Vector<float>(2 * margin.X + s.width, 2 * margin.Y + s.height));
        ASSERT_TRUE(Frame([&] { m_window->Render(R()); }));
        const std::vector<std::uint32_t> shown = BackBufferPixels();
        ASSERT_EQ(shown.size(), size_t(1024) * 768);
        const Vector<float> at = image->GetAbsPos(false);
        int wrong = 0;
        std::string first;
        for (int j = 0; j < s.height; ++j)
            for (int i = 0; i < s.width; ++i) {
                const std::uint32_t p = shown[size_t(int(at.Y) + j) * 1024 + size_t(int(at.X) + i)];
                // The middle of the part of the picture that panel pixel (i, j) stands for.
                const double r = red((i + 0.5) * W / s.width - 0.5), g = green((j + 0.5) * H / s.height - 0.5);
                const int dr = int(p >> 16 & 0xFF) - int(r), dg = int(p >> 8 & 0xFF) - int(g);
                if (std::abs(dr) <= 3 && std::abs(dg) <= 3) continue;
                if (wrong++ == 0)
                    first = "panel pixel " + std::to_string(i) + "," + std::to_string(j) + " shows red " +
                            std::to_string(p >> 16 & 0xFF) + " green " + std::to_string(p >> 8 & 0xFF) +
                            ", the picture there " + std::to_string(int(r)) + " " + std::to_string(int(g));
            }
        EXPECT_EQ(wrong, 0) << first;
    }
}

TEST_F(GameTable, LayoutWithoutTheToolsStillLoads) {
    CutPuzzle();
    Open(L"bare_window");
    EXPECT_EQ(m_window->GetPieceWidgets().size(), 6u);
    EXPECT_EQ(m_window->GetToolCheckboxes().size(), 4u);
    EXPECT_FALSE(m_window->GetToolCheckboxes()[2]);
    m_window->SetBorderOnly(true);
    m_window->SetImageSize(2);
    m_window->UpdatePocketBlink();
    for (int i = 0; i < 5; ++i) Step(20);
    ASSERT_TRUE(Frame([&] { m_window->Render(R()); }));
}

TEST_F(GameTable, ModalWindowOfAnUnknownIdIsRefused) {
    CutPuzzle();
    Open();
    EXPECT_EQ(ShowModalWindow(m_window.get(), L"no_such_window"), 0);
    EXPECT_FALSE(m_window->GetChildWindow());
}

TEST_F(GameTable, ShadowKeepsItsScreenDirectionAtEveryAngle) {
    // A red 20 x 20 piece whose black shadow lies 6 px to the right on screen.
    CSurface* red = m_resources.CreateSurface(20, 20, CSurface::PF_A8R8G8B8, false);
    CSurface* black = m_resources.CreateSurface(20, 20, CSurface::PF_A8R8G8B8, false);
    for (CSurface* s : {red, black}) {
        s->CreateBuffer();
        for (int i = 0; i < 400; ++i) s->GetBuffer()[i] = s == red ? 0xFFFF0000u : 0xFF000000u;
        s->CommitBits();
    }
    velm::gui::CWidgetPtrT table(new velm::gui::CWidget(L"table", 0, 0));
    for (int angle = 0; angle < 4; ++angle) {
        CPuzzlePiecePtr piece(new CPuzzlePiece(0, 0, Vector<float>(0, 0)));
        piece->AddImage(red, CPuzzlePiece::ImagePiece);
        piece->AddImage(black, CPuzzlePiece::ImageShadow);
        for (int k = 0; k < 4; ++k) piece->AddImage(red, k);
        CCompositePuzzlePiecePtr g(new CCompositePuzzlePiece);
        g->Add(piece);
        g->SetAngleNumber(angle);
        g->SetPosition(Vector<int>(200 + 100 * angle, 300));
        CCompositePuzzlePieceWidgetPtr w(new CCompositePuzzlePieceWidget(L"", g, 0, 0));
        w->SetSize(20, 20);
        table->AddWidget(w);
    }
    ASSERT_TRUE(Frame([&] {
        R().RenderFilledPoly4(velm::misc::Poly4FromRect(velm::misc::Rect<float>(0, 0, 1024, 768)),
                              Color(255, 255, 255, 255));
        table->Render(R());
    }));
    int i = 0;
    for (const velm::gui::CWidgetPtrT& child : table->GetChildren()) {
        // The piece covers the box its polygon spans; the shadow shows just right of it.
        const velm::misc::Poly<4> poly = child->GetPoly();
        float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
        for (const auto& p : poly.Points) {
            minX = std::min(minX, p.X), maxX = std::max(maxX, p.X);
            minY = std::min(minY, p.Y), maxY = std::max(maxY, p.Y);
        }
        const int cy = int((minY + maxY) / 2);
        EXPECT_TRUE(Is(int(minX + maxX) / 2, cy, 255, 0, 0)) << "angle " << i;
        EXPECT_TRUE(Is(int(maxX) + 3, cy, 0, 0, 0)) << "shadow right of the piece, angle " << i;
        EXPECT_TRUE(Is(int(minX) - 3, cy, 255, 255, 255)) << "nothing left of it, angle " << i;
        ++i;
    }
    red->RemoveUse();
    black->RemoveUse();
}

TEST_F(GameTable, TheFinishedPictureIsThePicture) {
    CutPuzzle();
    // Every piece in one group, upright, as the last join leaves it.
    CCompositePuzzlePiecePtr all(new CCompositePuzzlePiece);
    for (const CPuzzlePiecePtr& p : m_pieces) all->Add(p);
    all->SetPosition(Vector<int>(300, 200));
    velm::gui::CWidgetPtrT table(new velm::gui::CWidget(L"table", 0, 0));
    CCompositePuzzlePieceWidgetPtr w(new CCompositePuzzlePieceWidget(L"", all, 0, 0));
    w->SetSize(all->GetSize().X, all->GetSize().Y);
    table->AddWidget(w);
    ASSERT_TRUE(Frame([&] { table->Render(R()); }));
    const Vector<float> origin = all->GetOrigin();
    const int left = 300 - int(origin.X), top = 200 - int(origin.Y);  // where picture (0, 0) lies
    int wrong = 0;
    for (int y = 0; y < 80; y += 3)
        for (int x = 0; x < 120; x += 3) {
            const uint32_t p = PicturePixel(x, y);
            if (!testsupport::Near(Pixel(left + x, top + y), int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF), 4))
                ++wrong;
        }
    EXPECT_EQ(wrong, 0);
}

namespace {

// Records what the window asks of the game flow around it.
class RecordingFlow : public Flow {
public:
    std::vector<std::string> calls;
    int statisticsResult = 0;
    bool startMakesTable = true;
    int ShowStatisticWindow(velm::gui::CBaseWindow*, const std::wstring& id, const CPuzzleStatePtr&) override {
        calls.push_back("statistics " + std::string(id.begin(), id.end()));
        return statisticsResult;
    }
    void RunOptions(int) override { calls.push_back("options"); }
    bool StartPuzzle(const CPuzzlePtr&) override {
        calls.push_back("start");
        return startMakesTable;
    }
    void OpenMainMenu() override { calls.push_back("menu"); }
};

// Sets the end sequence as the completion check does.
class WinnableWindow : public CGameWindow {
public:
    using CGameWindow::CGameWindow;
    void Win() {
        m_LevelWinEffect = new CLevelWinEffect(m_PieceWidgets.front(), m_Ghost, nullptr);
        AddEffect(m_LevelWinEffect);
    }
};

} // namespace

// Another picture goes back to the menu, and so does a replay whose start made no table
// (its cut failed): the player is never left on the cleared table.
TEST_F(GameTable, TheEndedLevelWinLeadsToTheStatisticsAndOn) {
    const struct {
        int replay;
        bool startMakesTable;
        std::vector<std::string> after;  // what follows the statistics
    } cases[] = {
        {0, true, {"menu"}},
        {1, true, {"start"}},
        {1, false, {"start", "menu"}},
    };
    for (const auto& c : cases) {
        const int replay = c.replay;
        SCOPED_TRACE(::testing::Message() << "replay " << replay << ", table made " << c.startMakesTable);
        CutPuzzle();
        m_puzzle->GetState()->SetSaveFileName(L"p.xml");
        RecordingFlow flow;
        flow.statisticsResult = replay;
        flow.startMakesTable = c.startMakesTable;
        SetPlayFlow(&flow);
        const testsupport::OnScopeEnd back([this] { SetPlayFlow(&m_flow); });
        boost::intrusive_ptr<WinnableWindow> window(new WinnableWindow(m_puzzle));
        m_window = window;
        flow.top = window.get();
        window->Load(GetGUISettings().GetChildByAttribute(L"window", L"id", L"game_window"),
                     GetGUITemplatesSettings());
        for (int i = 0; i < 100 && window->GetStartArrival(); ++i) Step(20);
        const float played = window->GetPlayTimer()->GetTime();
        window->Win();
        for (int i = 0; i < 10; ++i) Step(100);
        EXPECT_TRUE(flow.calls.empty()) << "the sequence runs until it is ended";
        EXPECT_EQ(window->GetPlayTimer()->GetTime(), played) << "the play time stands still meanwhile";
        window->GetLevelWinEffect()->SetDead(true);
        Step(20);
        std::vector<std::string> expected{"statistics game_statistics"};
        expected.insert(expected.end(), c.after.begin(), c.after.end());
        EXPECT_EQ(flow.calls, expected);
        EXPECT_FALSE(window->GetLevelWinEffect());
        if (replay) {
            EXPECT_EQ(m_puzzle->GetCount(), 0u) << "a new cut follows";
            EXPECT_TRUE(m_puzzle->GetState()->GetSaveFileName().empty());
        }
        m_window.reset();
        m_puzzle.reset();
        if (m_picture) m_picture->RemoveUse();
        m_picture = nullptr;
    }
}

TEST_F(GameTable, OptionsFadeTheGroupsOutAndBackIn) {
    puzzletest::PieceMaker maker;
    m_puzzle.reset(new CPuzzle(CPuzzleStatePtr(), false));
    maker.Cut(*m_puzzle, 2, 2);
    RecordingFlow flow;
    flow.top = nullptr;
    Open();
    CCompositePuzzlePieceWidgetPtr hidden = m_window->GetPieceWidgets().back();
    hidden->AddFlags(velm::gui::CBaseWidget::FlagHidden);
    SetPlayFlow(&flow);
    m_window->ShowOptions();
    SetPlayFlow(&m_flow);
    EXPECT_EQ(flow.calls, std::vector<std::string>{"options"});
    for (int i = 0; i < 20; ++i) Step(50);
    for (const CCompositePuzzlePieceWidgetPtr& w : m_window->GetPieceWidgets()) {
        if (w == hidden) {
            EXPECT_TRUE(w->IsHidden()) << "hidden before the dialog, hidden after";
            continue;
        }
        EXPECT_FALSE(w->IsHidden() || w->IsDisabled());
        EXPECT_EQ(w->GetColor().Alpha, 255);
    }
}

TEST_F(GameTable, ProgressTextCountsJoinedPieces) {
    // The table's text is data: a "%d" in it takes the number, anything else stays as written.
    testsupport::TempDir dir;
    const std::wstring file = dir.File(L"strings.xml");
    FILE* out = _wfopen(file.c_str(), L"wb");
    ASSERT_TRUE(out);
    std::fputs("<?xml version=\"1.0\"?><strings><string id=\"13\">%s done: %d%%</string></strings>", out);
    std::fclose(out);
    velm::misc::CStringTable& table = *velm::misc::CStringTable::Instance();
    const std::map<int, std::wstring> before = table.GetEntries();
    ASSERT_TRUE(table.LoadFile(file));
    puzzletest::PieceMaker maker;
    struct {
        int columns, rows, left;
        const wchar_t* text;
    } cases[] = {{10, 10, 34, L"%s done: 66%"}, {10, 10, 100, L"%s done: 0%"}, {10, 10, 1, L"%s done: 100%"},
                 {1, 1, 1, L"%s done: 100%"}};
    for (const auto& c : cases) {
        m_puzzle.reset(new CPuzzle(CPuzzleStatePtr(), false));
        maker.Cut(*m_puzzle, 1, 1);
        m_puzzle->GetState()->GetCut().SetGrid(c.columns, c.rows);
        m_puzzle->GetState()->GetGameState().PieceAmount = c.left;
        Open();
        velm::gui::CLabelWidgetPtrT label = velm::gui::GetChildWidget<velm::gui::CLabelWidget>(m_window.get(), L"precent");
        ASSERT_TRUE(label);
        EXPECT_EQ(label->GetText(), c.text) << c.left;
        m_window.reset();
    }
    // Put the table back as it was for the tests that follow.
    std::string xml = "<?xml version=\"1.0\"?><strings>";
    for (const auto& e : before) xml += "<string id=\"" + std::to_string(e.first) + "\">x</string>";
    out = _wfopen(file.c_str(), L"wb");
    std::fputs((xml + "</strings>").c_str(), out);
    std::fclose(out);
    if (!table.GetFileName().empty()) table.LoadFile(table.GetFileName()); else table.LoadFile(file);
}

void GameTable::CompareCopyWithPlainDrawing(bool packed) {
    CutPuzzle(packed);
    Open();
    // Sheet by sheet from the fewest groups, so that this small table shows it
    // (and back to the game's setting however the test ends).
    struct Batching {
        size_t was = CTableCache::GetBatchingFrom();
        ~Batching() { CTableCache::SetBatchingFrom(was); }
    } batching;
    if (packed) CTableCache::SetBatchingFrom(1);
    while (m_window->GetStartArrival()) Step(20);
    // A patterned background under groups that overlap, at every angle.
    CSurface* pattern = m_resources.CreateSurface(16, 16, CSurface::PF_A8R8G8B8, false);
    pattern->CreateBuffer();
    for (int i = 0; i < 256; ++i) pattern->GetBuffer()[i] = 0xFF000000u | uint32_t(i * 997) * 0x010101u % 0xFFFFFFu;
    pattern->CommitBits();
    velm::graphics::CAnimatedTexture back;
    back.Frames.resize(1);
    back.Frames[0].Texture = velm::graphics::CTexture(pattern);
    back.FrameMap.push_back(0);
    back.Width = back.Height = 16;
    velm::gui::CImageWidgetPtrT background = velm::gui::GetChildWidget<velm::gui::CImageWidget>(m_window.get(), L"background");
    ASSERT_TRUE(background);
    background->SetImage(velm::graphics::CImage(&back));
    background->SetSize(1024, 768);
    std::vector<CCompositePuzzlePieceWidgetPtr> groups(m_window->GetPieceWidgets().begin(),
                                                       m_window->GetPieceWidgets().end());
    for (size_t i = 0; i < groups.size(); ++i) {
        groups[i]->SetAngleNumber(int(i % 4), 0, 300, 300);
        groups[i]->SetOffset(280 + 23 * float(i), 260 + 17 * float(i % 3));
    }
    m_puzzle->GetState()->GetGameState().Magnifier.Size = 2;

    // Each change, then a frame through the copy and one drawn plainly: the same
    // pixels. The copy keeps the background, the ghost and the groups (up to the
    // hinted one, whose marker is drawn over it); of them it draws again all (-1),
    // none (0), only some (1: those near the change) or any number (2).
    const int all = -1, none = 0, some = 1, any = 2;
    struct Change {
        const char* what;
        std::function<void()> make;
        int redrawn;
    };
    const std::vector<Change> changes = {
        {"first frame", [] {}, all},
        {"nothing changed", [] {}, none},
        {"a group under others hovered", [&] { groups[2]->SetOvered(true); }, some},
        {"the hover moved on", [&] { groups[2]->SetOvered(false), groups[3]->SetOvered(true); }, some},
        {"a group under others moved", [&] { groups[1]->SetOffset(290, 250); }, some},
        {"a group half-way through a turn", [&] {
             groups[3]->SetAngleNumber(groups[3]->GetPiece()->GetAngleNumber() + 1, 1, 330, 290);
             Step(50);
         }, some},
        {"the turn over, a shadow lifting", [&] {
             Step(100);
             groups[0]->SetLifted(true);
             Step(50);
         }, any},
        {"a group raised over the others", [&] { m_window->LayChildWidgetInFront(groups[1].get(), groups[3].get()); },
         some},
        {"every group moved, two hovered, one tinted", [&] {
             for (size_t i = 0; i < groups.size(); ++i)
                 groups[i]->SetOffset(groups[i]->GetOffset().X + 3, groups[i]->GetOffset().Y - 2);
             groups[0]->SetOvered(true), groups[2]->SetOvered(true);
             groups[5]->SetColor(Color(200, 255, 230, 180));
         }, any},
        {"a hint on a group under others", [&] {
             const CPuzzlePiecePtr p = groups[1]->GetPiece()->GetAt(0);
             m_window->ShowHintCell(Vector<int>(p->GetColumn(), p->GetRow()), true, true);
         }, all},
        {"the groups over the hinted one moved and hovered", [&] {
             for (size_t i = 2; i < groups.size(); ++i) groups[i]->SetOffset(groups[i]->GetOffset().X - 4, 255);
             groups[4]->SetOvered(true);
         }, any},
        {"a group hidden", [&] { groups[4]->AddFlags(velm::gui::CBaseWidget::FlagHidden); }, some},
        {"the magnifier over the groups", [&] {
             m_window->ShowMagnifier(true);
             m_window->GetMagnifierToolbar()->SetOffset(290, 250);
         }, none},
        {"the background tinted", [&] { background->SetColor(Color(255, 200, 220, 255)); }, all},
        // Nothing the copy hashes changes: the same texture, the same surfaces.
        {"the background's texture rewritten in place", [&] {
             for (int i = 0; i < 256; ++i) pattern->GetBuffer()[i] ^= 0x00FFFFFFu;
             pattern->CommitBits();
         }, all},
        {"the device remade", [&] {
             s_host->onInvalidate = [&] { m_resources.InvalidateSurfaces(); };
             s_host->onRestore = [&] { m_resources.RestoreLostSurfaces(); };
             R().ReleaseDDraw(false);
             const bool made = R().InitDDraw(false);
             s_host->onInvalidate = s_host->onRestore = nullptr;
             ASSERT_TRUE(made);
         }, all},
        {"nothing changed after it", [] {}, none},
    };
    for (const Change& change : changes) {
        change.make();
        m_window->SetTableCacheEnabled(true);
        ASSERT_TRUE(Frame([&] { m_window->Render(R()); }));
        const std::vector<std::uint32_t> copied = BackBufferPixels();
        const CTableCache& cache = *m_window->GetTableCache();
        EXPECT_GE(cache.GetKeptCount(), 7) << change.what;
        if (change.redrawn == all) {
            EXPECT_EQ(cache.GetRedrawnCount(), cache.GetKeptCount()) << change.what;
        } else if (change.redrawn == none) {
            EXPECT_EQ(cache.GetRedrawnCount(), 0) << change.what;
        } else if (change.redrawn == some) {
            EXPECT_LT(cache.GetRedrawnCount(), cache.GetKeptCount()) << change.what;
        }
        m_window->SetTableCacheEnabled(false);
        ASSERT_TRUE(Frame([&] { m_window->Render(R()); }));
        const std::vector<std::uint32_t> plain = BackBufferPixels();
        ASSERT_EQ(copied.size(), plain.size());
        ASSERT_FALSE(plain.empty());
        size_t wrong = 0, first = 0;
        for (size_t i = 0; i < plain.size(); ++i)
            if (copied[i] != plain[i] && wrong++ == 0) first = i;
        EXPECT_EQ(wrong, 0u) << change.what << ", first at (" << first % 1024 << ", " << first / 1024 << ")";
    }
    m_window.reset();
    pattern->RemoveUse();
}

TEST_F(GameTable, TheTableCopyDrawsWhatPlainDrawingDraws) { CompareCopyWithPlainDrawing(false); }

// Shadows and lit images on shared sheets: the copy draws each sheet's images
// together, ahead of draws they do not overlap, and the pixels stay the same.
TEST_F(GameTable, TheTableCopyDrawsPackedSheetsAsPlainDrawingDoes) { CompareCopyWithPlainDrawing(true); }

// The table redraws the changed parts of the window in few rectangles that cover
// every change, and all of it when the changes are too scattered or too large.
TEST(TableCache, ChangedAreasAreJoinedIntoFewThatCoverThemAll) {
    using velm::misc::Rect;
    const Rect<int> window(0, 0, 1024, 768);
    // n small rectangles on a grid with the given gap between them.
    auto grid = [](int n, int gap) {
        std::vector<Rect<int>> out;
        for (int i = 0; i < n; ++i) out.push_back(Rect<int>((i % 10) * (40 + gap), (i / 10) * (40 + gap), 40, 40));
        return out;
    };
    struct Case {
        const char* what;
        std::vector<Rect<int>> rects;
        bool joined;
        size_t most;  // rectangles at most when joined
    };
    const std::vector<Case> cases = {
        {"none", {}, true, 0},
        {"overlapping ones become one", {Rect<int>(10, 10, 50, 50), Rect<int>(40, 40, 50, 50), Rect<int>(80, 5, 20, 60)},
         true, 1},
        {"forty scattered ones", grid(40, 60), true, kMaxChangedAreas},
        {"more than can be sorted out", grid(int(kMaxLooseAreas) + 1, 60), false, 0},
        {"most of the window", {Rect<int>(0, 0, 1000, 700)}, false, 0},
    };
    for (const Case& c : cases) {
        std::vector<Rect<int>> merged = c.rects;
        EXPECT_EQ(MergeChangedAreas(merged, window), c.joined) << c.what;
        if (!c.joined) continue;
        EXPECT_LE(merged.size(), c.most) << c.what;
        long long area = 0;
        for (const Rect<int>& m : merged) area += (long long)m.Width * m.Height;
        EXPECT_LT(area * 4, 1024LL * 768 * 3) << c.what;
        for (const Rect<int>& r : c.rects) {
            bool covered = false;
            for (const Rect<int>& m : merged) covered = covered || m.IsContains(r);
            EXPECT_TRUE(covered) << c.what << ": (" << r.X << ", " << r.Y << ") left out";
        }
    }
    // Far apart ones are not joined for nothing.
    std::vector<Rect<int>> two = {Rect<int>(0, 0, 30, 30), Rect<int>(500, 400, 30, 30)};
    ASSERT_TRUE(MergeChangedAreas(two, window));
    EXPECT_EQ(two.size(), 2u);
}

namespace {

// A dialog that fills its box with one colour.
class FilledWindow : public velm::gui::CBaseWindow {
public:
    explicit FilledWindow(Color color) : CBaseWindow(L"filled"), m_fill(color) {}
    void DoDraw(velm::graphics::CRenderer& renderer) override {
        renderer.RenderFilledPoly4(velm::misc::Poly4FromRect(velm::misc::Rect<float>(0, 0, m_size.X, m_size.Y)),
                                   m_fill);
        CBaseWindow::DoDraw(renderer);
    }

private:
    Color m_fill;
};

// A one-colour picture as an image widget shows it; or a strip of 4 x 4
// blocks of the colours side by side, as a button's four states.
struct SolidImage {
    explicit SolidImage(velm::core::CResourceManager& resources, std::uint32_t argb)
        : SolidImage(resources, std::vector<std::uint32_t>{argb}) {}
    SolidImage(velm::core::CResourceManager& resources, const std::vector<std::uint32_t>& blocks) {
        const int width = 4 * int(blocks.size());
        surface = resources.CreateSurface(unsigned(width), 4, CSurface::PF_A8R8G8B8, false);
        surface->CreateBuffer();
        for (int i = 0; i < width * 4; ++i) surface->GetBuffer()[i] = blocks[size_t(i % width / 4)];
        surface->CommitBits();
        texture.Frames.resize(1);
        texture.Frames[0].Texture = velm::graphics::CTexture(surface);
        texture.FrameMap.push_back(0);
        texture.Width = width;
        texture.Height = 4;
    }
    ~SolidImage() { surface->RemoveUse(); }
    CSurface* surface;
    velm::graphics::CAnimatedTexture texture;
};

} // namespace

// The magnifier lies over the table and its tools, but a dialog open over the
// window covers it, with the table's copy and without.
TEST_F(GameTable, ADialogCoversTheMagnifier) {
    CutPuzzle();
    Open();
    while (m_window->GetStartArrival()) Step(20);
    SolidImage red(m_resources, 0xFFFF0000u);
    velm::gui::CImageWidgetPtrT frame = velm::gui::GetChildWidget<velm::gui::CImageWidget>(m_window.get(), L"magnifier_frame");
    ASSERT_TRUE(frame);
    frame->SetImage(velm::graphics::CImage(&red.texture));
    frame->SetSize(100, 100);
    m_puzzle->GetState()->GetGameState().Magnifier.Size = 2;
    m_window->ShowMagnifier(true);
    m_window->GetMagnifierToolbar()->SetOffset(80, 180);
    boost::intrusive_ptr<FilledWindow> dialog(new FilledWindow(Color(0, 255, 0)));
    dialog->SetOffset(100, 190);
    dialog->SetSize(60, 60);
    for (bool copy : {true, false}) {
        m_window->SetTableCacheEnabled(copy);
        ASSERT_TRUE(Frame([&] { m_window->Render(R()); }));
        EXPECT_TRUE(Is(130, 220, 255, 0, 0)) << "the magnifier shows, copy " << copy;
        m_window->AddChildWindow(dialog);
        ASSERT_TRUE(Frame([&] { m_window->Render(R()); }));
        EXPECT_TRUE(Is(130, 220, 0, 255, 0)) << "the dialog over it, copy " << copy;
        EXPECT_TRUE(Is(170, 270, 255, 0, 0)) << "the magnifier around the dialog, copy " << copy;
        m_window->RemoveChildWindow();
    }
    m_window.reset();
}

// A dock button shows its rim (its "over" picture) and grows only while the
// pointer is on it: not after a click once the pointer has gone, and not while
// a dialog is open over the window, nor after it closes until the pointer comes back.
TEST_F(GameTable, TheDockShowsTheRimAndCaptionOnlyUnderThePointer) {
    CutPuzzle();
    Open(L"docked_window");
    while (m_window->GetStartArrival()) Step(20);
    velm::gui::CButtonWidgetPtrT sort = velm::gui::GetChildWidget<velm::gui::CButtonWidget>(m_window.get(),
                                                                                           L"over_sizeable_sort");
    velm::gui::CLabelWidgetPtrT caption = velm::gui::GetChildWidget<velm::gui::CLabelWidget>(m_window.get(),
                                                                                            L"mac_os_label");
    ASSERT_TRUE(sort && caption);
    // Normal blue, over orange, pressed green, disabled grey.
    SolidImage strip(m_resources, {0xFF0000FFu, 0xFFFF8000u, 0xFF00FF00u, 0xFF808080u});
    ASSERT_TRUE(sort->SetStateImages(velm::graphics::CImage(&strip.texture)));
    sort->SetImageState(velm::gui::CButtonWidget::StateNormal, velm::gui::CButtonWidget::StateOver);
    const Vector<int> on(424, 640), away(600, 300);
    auto move = [&](const Vector<int>& p) {
        for (bool broadcast : {false, true}) m_window->OnMouseMove(p, 0, broadcast);
        Step(20);
    };
    auto click = [&](const Vector<int>& p) {
        for (bool broadcast : {false, true}) m_window->OnMouseDown(p, velm::gui::CBaseWidget::LeftButton, 0, broadcast);
        for (bool broadcast : {false, true}) m_window->OnMouseUp(p, velm::gui::CBaseWidget::LeftButton, 0, broadcast);
        Step(20);
    };
    // Whether the button is grown (from 24 towards 48), its rim shows and the caption, as drawn.
    auto looks = [&](bool grown, bool rim, const wchar_t* text) {
        EXPECT_EQ(sort->GetSize().X > 40, grown) << sort->GetSize().X;
        if (!grown) {
            EXPECT_FLOAT_EQ(sort->GetSize().X, 24.0f);
        }
        if (!Frame([&] { m_window->Render(R()); })) return ::testing::AssertionFailure() << "no frame";
        EXPECT_EQ(caption->GetText(), text);
        return rim ? Is(410, 626, 255, 128, 0, 8) : Is(410, 626, 0, 0, 255, 8);
    };

    move(away);
    EXPECT_TRUE(looks(false, false, L""));
    move(on);
    EXPECT_TRUE(looks(true, true, L"Sort by colour")) << "hovered";
    click(on);
    EXPECT_TRUE(looks(true, true, L"Sort by colour")) << "clicked, still hovered";
    move(away);
    EXPECT_TRUE(looks(false, false, L"")) << "the pointer left after the click";

    move(on);
    boost::intrusive_ptr<FilledWindow> dialog(new FilledWindow(Color(0, 255, 0)));
    dialog->SetOffset(100, 100);
    dialog->SetSize(60, 60);
    m_window->AddChildWindow(dialog);
    // The icons' looks follow in the frame after the panel saw the dialog (a fade, in the game's own looks).
    Step(20);
    Step(20);
    EXPECT_TRUE(looks(false, false, L"")) << "a dialog opened over the window";
    m_window->RemoveChildWindow();
    Step(20);
    EXPECT_TRUE(looks(false, false, L"")) << "the dialog closed, the pointer has not moved";
    move(on);
    EXPECT_TRUE(looks(true, true, L"Sort by colour")) << "the pointer moved on it again";
    m_window.reset();
}

// A game opened, new or resumed, finds the pointer where the button that opened it
// was: the dock's buttons grow only when that place lies on them, not when it is
// where they lie in the dock's own coordinates.
TEST_F(GameTable, TheDockGrowsAtLoadOnlyUnderThePointer) {
    velm::gui::CCursor& cursor = *velm::gui::CCursor::Instance();
    const Vector<int> before = cursor.GetPosition();
    const struct {
        const char* what;
        Vector<int> pointer;
        bool grown;
    } cases[] = {
        {"on the table, where the dock has the button in its own coordinates", Vector<int>(124, 40), false},
        {"on the button", Vector<int>(424, 640), true},
        {"far off", Vector<int>(900, 100), false},
    };
    CutPuzzle();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cursor.SetPosition(c.pointer);
        Open(L"docked_window");
        velm::gui::CButtonWidgetPtrT sort =
            velm::gui::GetChildWidget<velm::gui::CButtonWidget>(m_window.get(), L"over_sizeable_sort");
        ASSERT_TRUE(sort);
        EXPECT_EQ(sort->GetSize().X > 40, c.grown) << sort->GetSize().X;
        if (!c.grown) {
            EXPECT_FLOAT_EQ(sort->GetSize().X, 24.0f);
        }
    }
    cursor.SetPosition(before);
    m_window.reset();
}
