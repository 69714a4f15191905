// The play screen with the shipped data folder: its settings, windows and images,
// and a catalogue picture cut as the game cuts it, under a hand-moved clock. The
// sort's heaps, the join's sparks and flash, and the pocket tab's shimmer as a
// player meets them.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/settings.h"
#include "game/curve_builder.h"
#include "game/cut_parameter.h"
#include "game/game_flow.h"
#include "game/game_services.h"
#include "game/game_settings.h"
#include "game/game_window.h"
#include "game/group_joining.h"
#include "game/load_level_window.h"
#include "game/particle_move_widget.h"
#include "game/piece_cutting.h"
#include "game/piece_images.h"
#include "game/play_effects.h"
#include "game/play_flow.h"
#include "game/time_effects.h"
#include "game/repository.h"
#include "graphics/particle_system.h"
#include "gui/window_manager.h"
#include "game_table_fixture.h"
#include "support/test_support.h"

using namespace kesta;
using velm::core::CSettingsGroup;
using velm::misc::Rect;
using velm::misc::Vector;

namespace {

bool Intersects(const Rect<float>& a, const Rect<float>& b) {
    return a.X < b.X + b.Width && b.X < a.X + a.Width && a.Y < b.Y + b.Height && b.Y < a.Y + a.Height;
}

class Flow : public CPlayFlow {
public:
    velm::gui::CBaseWindow* top = nullptr;
    velm::gui::CBaseWindow* GetTopmostWindow() override { return top; }
    int ShowStatisticWindow(velm::gui::CBaseWindow*, const std::wstring&, const CPuzzleStatePtr&) override { return 0; }
    void OpenMainMenu() override {}
};

class ShippedTable : public tabletest::TableFixture {
protected:
    void SetUp() override {
        TableFixture::SetUp();
        if (HasFatalFailure()) return;
        wchar_t cwd[MAX_PATH];
        GetCurrentDirectoryW(MAX_PATH, cwd);
        m_previousDir = cwd;
        ASSERT_TRUE(SetCurrentDirectoryW(testsupport::SourcePath(L"data").c_str()));
        GetCurrentDirectoryW(MAX_PATH, cwd);
        SetWorkingDirectory(cwd);
        SetAppDataFolder(m_dir.File(L"appdata"));
        ASSERT_TRUE(LoadListedSettings(m_settings, L"properties/xml.xml"));
        SetSettingsRoot(&m_settings);
        m_resources.LoadResources(GetRootGroup(L"Resources"));
        m_resources.LoadResources(GetRootGroup(L"Fonts"));
        velm::graphics::CParticleSystem::SetTextureLookup([this](const std::wstring& id) { return m_resources.GetTexture(id); });
        m_repository.reset(new CRepository());
        SetRepository(m_repository.get());
        m_repository->ProfileManager.SetCurrentProfile(m_repository->ProfileManager.AddProfile(L"Ann"));
        SetPlayFlow(&m_flow);
    }
    void TearDown() override {
        m_manager.Clear();
        m_window.reset();
        m_puzzle.reset();
        SetRepository(nullptr);
        m_repository.reset();
        velm::graphics::CParticleSystem::SetTextureLookup(velm::graphics::CParticleSystem::TextureLookup());
        TableFixture::TearDown();
        SetAppDataFolder(L"");
        SetWorkingDirectory(L"");
        SetCurrentDirectoryW(m_previousDir.c_str());
    }

    // The first catalogue picture cut into columns x rows as the cutting window cuts it, each
    // piece a group of its own, spread over the table where the player left them.
    void CutCatalogue(int columns, int rows) {
        std::vector<std::wstring> files;
        WIN32_FIND_DATAW fd;
        HANDLE find = FindFirstFileW(L"properties\\puzzles\\*.xml", &fd);
        ASSERT_NE(find, INVALID_HANDLE_VALUE);
        do files.push_back(std::wstring(L"properties\\puzzles\\") + fd.cFileName);
        while (FindNextFileW(find, &fd));
        FindClose(find);
        std::sort(files.begin(), files.end());
        const CPuzzle catalogue(files.front());
        m_puzzle.reset(new CPuzzle(catalogue.GetState(), true));
        const CPuzzleStatePtr state = m_puzzle->GetState();
        const velm::graphics::CAnimatedTexture* texture = m_resources.GetTexture(state->GetImageId());
        ASSERT_TRUE(texture && texture->GetTexture(0));
        velm::graphics::CSurface* picture = texture->GetTexture(0)->GetTileSurface(0);
        ASSERT_TRUE(picture);
        const int width = int(picture->GetWidth()), height = int(picture->GetHeight());
        CCutParameter& cut = state->GetCut();
        cut.SetRotate(false);
        CPuzzleCurveBuilder builder(&cut, width, height);
        cut.SetGrid(columns, rows);
        const CSettingsGroup* sizeClass = CLoadLevelWindow::ChooseSizeClass(
            GetConstantsSettings().GetChild(L"draw"), unsigned(width / columns), unsigned(height / rows));
        ASSERT_TRUE(sizeClass);
        std::vector<CPuzzlePiecePtr> pieces;
        CutAllPieces(*sizeClass, columns, rows, picture, &builder,
                     [&](CPuzzlePiece* piece, int, int) { pieces.push_back(piece); });
        ASSERT_EQ(pieces.size(), size_t(columns * rows));
        CGameState& game = state->GetGameState();
        game.PieceAmount = columns * rows;
        game.Magnifier.Enable = false;  // its first press would only switch it off
        game.ImageTool.Enable = false;  // the picture panel, which the player moves or closes
        // In a band across the middle of the table, away from every corner.
        const Rect<int> area = PlayArea();
        for (size_t i = 0; i < pieces.size(); ++i) {
            CCompositePuzzlePiecePtr g(new CCompositePuzzlePiece);
            g->Add(pieces[i]);
            const int k = int(i * 7919 % pieces.size());
            g->SetPosition(Vector<int>(area.X + area.Width / 4 + k * 37 % (area.Width / 2),
                                       area.Y + area.Height / 3 + k * 53 % (area.Height / 3)));
            m_puzzle->Add(g);
        }
        GetCurrentProfile()->AddPuzzle(state);
    }

    void Open() {
        m_window.reset(new CGameWindow(m_puzzle));
        m_flow.top = m_window.get();
        tabletest::ShowGameWindow(m_manager, m_window);
        // The fly-in is over: every piece lies where it was going.
        m_window->LandArrivingPieces();
        ASSERT_FALSE(m_window->GetStartArrival());
    }
    void Tick(double ms) {
        Advance(ms);
        m_manager.Update();
    }

    static Rect<int> PlayArea() {
        Rect<int> area;
        GetConstantsSettings().GetChild(L"game_window").ReadIntRect(L"play_area", area);
        return area;
    }
    // Where a widget of the shipped game window lies on the screen.
    Rect<float> ScreenBox(const std::wstring& id) const {
        const velm::gui::CWidgetPtrT w = m_window->GetWidget(id, true);
        if (!w) return Rect<float>();
        const Vector<float> at = w->GetAbsPos(false);
        return Rect<float>(at.X, at.Y, w->GetSize().X, w->GetSize().Y);
    }
    // The group the pointer marks at p: the one a press there picks up.
    CCompositePuzzlePieceWidgetPtr PointedAt(const Vector<int>& p) {
        m_window->OnMouseMove(p, 0, false);
        return m_window->GetOveredWidget();
    }
    // The groups front first, each named by the first cell it holds.
    std::vector<std::string> DrawingOrder() const { return tabletest::GroupOrder(*m_window); }
    // The game left, its layout written, and resumed on a new table.
    void LeaveAndResume() {
        tabletest::LeaveTable(m_window, m_manager, *m_puzzle);
        if (HasFatalFailure()) return;
        Open();
        ASSERT_FALSE(HasFatalFailure());
        Tick(20);
    }

    std::vector<velm::gui::CWidgetPtrT> FlyingWidgets() const {
        std::vector<velm::gui::CWidgetPtrT> flying;
        for (const velm::gui::CWidgetPtrT& w : m_window->GetChildren())
            if (dynamic_cast<CParticleMoveWidget*>(w.get())) flying.push_back(w);
        return flying;
    }

    std::wstring m_previousDir;
    testsupport::TempDir m_dir;
    velm::core::CSettings m_settings;
    std::unique_ptr<CRepository> m_repository;
    boost::intrusive_ptr<CGameWindow> m_window;
    velm::gui::CWindowManager m_manager;
    Flow m_flow;
};

// The sort glides the single pieces into four corner heaps inside the play area, clear of
// the pocket's tab and the dock, each spread so that the pointer finds every piece on a
// part of its own: the pieces below and right of it lie over it, its upper left stays in
// sight. A small cut, and a large one whose heaps must squeeze into their quarters.
TEST_F(ShippedTable, SortSpreadsEveryPieceWhereThePointerFindsIt) {
    const struct {
        int columns, rows;
        double visible;  // the least share of a piece's own pixels at which the pointer takes it
    } cuts[] = {{8, 6, 0.1}, {24, 18, 0.05}};
    for (const auto& c : cuts) {
        SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
        CutCatalogue(c.columns, c.rows);
        ASSERT_FALSE(HasFatalFailure());
        Open();
        ASSERT_FALSE(HasFatalFailure());
        std::vector<Vector<float> > before;
        for (const CCompositePuzzlePieceWidgetPtr& w : m_window->GetPieceWidgets()) before.push_back(w->GetOffset());
        m_window->SortPieces();
        Tick(20);
        // A glide, not a jump: after a frame every piece is still on its way.
        size_t i = 0, gliding = 0;
        for (const CCompositePuzzlePieceWidgetPtr& w : m_window->GetPieceWidgets()) {
            const bool moved = w->GetOffset() != before[i++];
            if (moved && !w->GetEffectList().empty()) ++gliding;
        }
        EXPECT_EQ(gliding, m_window->GetPieceWidgets().size());
        int frames = 0;
        auto moving = [&] {
            for (const CCompositePuzzlePieceWidgetPtr& w : m_window->GetPieceWidgets())
                if (!w->GetEffectList().empty()) return true;
            return false;
        };
        for (; frames < 200 && moving(); ++frames) Tick(20);
        EXPECT_FALSE(moving());
        EXPECT_GT(frames, 10) << "they glide for a while";

        const Rect<int> a = PlayArea();
        const Rect<float> area(float(a.X), float(a.Y), float(a.Width), float(a.Height));
        const Rect<float> dock = ScreenBox(L"mac_os_panel"), tab = ScreenBox(L"empty_pocket_image");
        ASSERT_GT(dock.Width * tab.Width, 0.0f);
        int corners[4] = {0, 0, 0, 0};
        double least = 1;
        for (const CCompositePuzzlePieceWidgetPtr& w : m_window->GetPieceWidgets()) {
            const Rect<float> box = w->GetPoly().GetBoundingRect();
            EXPECT_FALSE(Intersects(box, tab)) << "under the pocket's tab at " << box.X << "," << box.Y;
            EXPECT_FALSE(Intersects(box, dock)) << "under the dock at " << box.X << "," << box.Y;
            EXPECT_TRUE(box.X >= area.X && box.Y >= area.Y && box.X + box.Width <= area.X + area.Width + 1 &&
                        box.Y + box.Height <= area.Y + area.Height + 1)
                << "outside the play area at " << box.X << "," << box.Y;
            ++corners[(box.X + box.Width / 2 > area.X + area.Width / 2 ? 1 : 0) +
                      (box.Y + box.Height / 2 > area.Y + area.Height / 2 ? 2 : 0)];
            // Points spread over the piece, where it is opaque.
            const CCompositePuzzlePiece& g = *w->GetPiece();
            const Vector<float> extent = g.GetSize();
            int own = 0, taken = 0;
            for (int sy = 0; sy < 8; ++sy)
                for (int sx = 0; sx < 8; ++sx) {
                    const Vector<int> local(int(extent.X * (float(sx) + 0.5f) / 8), int(extent.Y * (float(sy) + 0.5f) / 8));
                    if (!g.HitTest(local.X, local.Y)) continue;
                    ++own;
                    if (PointedAt(w->LocalToParentPos(local)) == w) ++taken;
                }
            ASSERT_GT(own, 0);
            least = std::min(least, double(taken) / own);
        }
        EXPECT_GE(least, c.visible);
        for (int k = 0; k < 4; ++k) EXPECT_GT(corners[k], 0) << "corner " << k;
        m_manager.Clear();
        m_window.reset();
        m_puzzle.reset();
    }
}

// ---------------------------------------------------------------- the sort's heaps in sight

// The pieces' images as surfaces of their own in memory, without pixels: the sort and the
// pointer read only the pieces' sizes, colours and hit masks, so no picture goes to the device.
class SizedPieceImages : public CPieceImageStore {
public:
    velm::graphics::CSurface* Place(const uint32_t*, int width, int height, bool, int& x, int& y) override {
        m_surfaces.emplace_back(new velm::graphics::CSurface(width, height, velm::graphics::CSurface::PF_A8R8G8B8, 0));
        x = y = 0;
        return m_surfaces.back().get();
    }
    void Clear() { m_surfaces.clear(); }

private:
    std::list<std::unique_ptr<velm::graphics::CSurface> > m_surfaces;
};

class ShippedSort : public ShippedTable {
protected:
    void SetUp() override {
        ShippedTable::SetUp();
        // The cheat keys, which the shipped game.xml leaves off.
        velm::core::SettingsGroupPtrT game(new CSettingsGroup(L"settings"));
        game->AddAttribute(L"cheats", L"true");
        m_settings.AddChild(game);
    }
    void TearDown() override {
        m_manager.Clear();
        m_window.reset();
        m_puzzle.reset();
        m_images.Clear();
        ShippedTable::TearDown();
    }

    // A catalogue picture with its pixels, its own grid and the grids at the two ends of the
    // cutting window's slider. The pictures are wider than high: the rows set the grid, from the
    // fewest the cut allows to the most that fit the piece count.
    struct Picture {
        std::string name;
        const CPuzzle* entry;
        const uint32_t* pixels;
        int width, height;
        Vector<int> own, fewest, most;
        Vector<float> Cell(const Vector<int>& grid) const {
            return Vector<float>(float(width) / float(grid.X), float(height) / float(grid.Y));
        }
    };
    // Visits the catalogue's pictures in name order while visit says to go on.
    void ForEachPicture(const std::function<bool(const Picture&)>& visit) {
        m_repository->ScanPuzzles();
        const std::map<std::wstring, CPuzzlePtr> catalogue(m_repository->Catalogue.begin(),
                                                           m_repository->Catalogue.end());
        ASSERT_FALSE(catalogue.empty());
        const CutConstants limits = ReadCutConstants();
        for (const auto& entry : catalogue) {
            const CPuzzleStatePtr state = entry.second->GetState();
            const velm::graphics::CAnimatedTexture* texture = m_resources.GetTexture(state->GetImageId());
            ASSERT_TRUE(texture && texture->GetTexture(0));
            velm::graphics::CSurface* surface = texture->GetTexture(0)->GetTileSurface(0);
            ASSERT_TRUE(surface);
            const CPictureBufferHold pixels(surface);
            ASSERT_TRUE(pixels.Get());
            Picture picture{std::string(entry.first.begin(), entry.first.end()), entry.second.get(), pixels.Get(),
                            int(surface->GetWidth()), int(surface->GetHeight()),
                            Vector<int>(state->GetCut().GetColumns(), state->GetCut().GetRows()), Vector<int>(),
                            Vector<int>()};
            ASSERT_GT(picture.width, picture.height);
            int mostColumns = 0, mostRows = 0;
            ComputeMaximumGrid(picture.width, picture.height, limits.maxPieceAmount, limits.minSideSize, mostColumns,
                               mostRows);
            picture.fewest = Vector<int>(limits.minYSize * picture.width / picture.height, limits.minYSize);
            picture.most = Vector<int>(mostRows * picture.width / picture.height, mostRows);
            for (const Vector<int>& grid : {picture.own, picture.fewest, picture.most}) ASSERT_GT(grid.X * grid.Y, 0);
            if (!visit(picture)) return;
        }
    }

    void CutShapes(const Picture& picture, const Vector<int>& grid) {
        CutShapes(*picture.entry, picture.pixels, picture.width, picture.height, grid.X, grid.Y);
    }
    // The catalogue puzzle cut into columns x rows as the cutting window cuts it (its pieces'
    // outlines, places and colours), each piece a group of its own.
    void CutShapes(const CPuzzle& catalogue, const uint32_t* picture, int width, int height, int columns, int rows) {
        m_manager.Clear();
        m_window.reset();
        m_puzzle.reset(new CPuzzle(catalogue.GetState(), true));
        m_images.Clear();
        CPuzzleState& state = *m_puzzle->GetState();
        CCutParameter& cut = state.GetCut();
        CPuzzleCurveBuilder builder(&cut, width, height);
        cut.SetGrid(columns, rows);
        const CSettingsGroup* sizeClass = CLoadLevelWindow::ChooseSizeClass(
            GetConstantsSettings().GetChild(L"draw"), unsigned(width / columns), unsigned(height / rows));
        ASSERT_TRUE(sizeClass);
        PieceLook look = ReadPieceLook(*sizeClass);
        look.passes.clear();  // the light changes neither a piece's outline nor its colour
        look.turns = false;
        CMaskPainter painter;
        CutPiecePixels pixels;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                CutPiecePixelsOf(look, builder, picture, width, height, c, r, painter, pixels);
                const CPuzzlePiecePtr piece(MakeCutPiece(pixels, &m_images, true));
                ASSERT_TRUE(piece) << c << "," << r;
                CCompositePuzzlePiecePtr g(new CCompositePuzzlePiece);
                g->Add(piece);
                m_puzzle->Add(g);
            }
        state.GetGameState().Magnifier.Enable = false;
        state.GetGameState().ImageTool.Enable = false;
    }

    // The pieces scattered as a new game, upright or turned, on a new table.
    void Scatter(bool turned) {
        m_manager.Clear();
        m_window.reset();
        m_puzzle->GetState()->GetCut().SetRotate(turned);
        ScatterPieces(m_puzzle);
        Open();
    }
    // Sorted, and every glide ended.
    void Sort() {
        m_window->SortPieces();
        Settle();
    }
    void Settle() {
        Tick(60000);
        Tick(20);
        for (const CCompositePuzzlePieceWidgetPtr& w : m_window->GetPieceWidgets()) ASSERT_FALSE(Busy(*w)) << "still gliding";
    }
    // An effect runs on the group; the border pulse's own effect stays on the border doing nothing.
    static bool Busy(const CCompositePuzzlePieceWidget& w) {
        for (const velm::gui::CEffectPtrT& e : w.GetEffectList())
            if (!dynamic_cast<CBorderEffect*>(e.get())) return true;
        return false;
    }

    // The finished border, joined and laid on the picture's place by the cheat key "B". Laid
    // then in front of every other group, so that only the sort can bring the heaps over it.
    void FinishBorder() {
        m_window->OnKeyDown('B', 0, 0, false);
        CCompositePuzzlePieceWidgetPtr border;
        for (const CCompositePuzzlePieceWidgetPtr& w : m_window->GetPieceWidgets())
            if (w->GetPiece()->FindPiece(0, 0)) border = w;
        ASSERT_TRUE(border && (border->GetPiece()->GetFlags() & GroupFixed));
        for (const velm::gui::CWidgetPtrT& c : m_window->GetChildren())
            if (c != border && dynamic_cast<CCompositePuzzlePieceWidget*>(c.get())) {
                m_window->LayChildWidgetInFront(border.get(), c.get());
                break;
            }
        m_window->SortWidgets(true);
        // The border's pulse runs out.
        for (int i = 0; i < 200 && Busy(*border); ++i) Tick(50);
        ASSERT_FALSE(Busy(*border));
    }

    struct Sight {
        double share = 1e9;    // the least share of its cell's area where the pointer takes a piece
        double nearest = 1e9;  // the least distance of two pieces' places, in cells
    };
    // Every screen point of the play area goes to the front piece whose own hit test takes it,
    // as the pointer passes over the table's widgets; one point of each piece's share is then
    // checked with the pointer itself. A piece's place is the upper left of its box. A fixed
    // border covers what lies under it but is itself no piece to find: the pointer passes it.
    Sight Measure(const Vector<float>& cell) {
        Sight sight;
        const Rect<int> a = PlayArea();
        std::vector<CCompositePuzzlePieceWidget*> pieces;  // front first
        for (const velm::gui::CWidgetPtrT& c : m_window->GetChildren())
            if (auto* w = dynamic_cast<CCompositePuzzlePieceWidget*>(c.get())) pieces.push_back(w);
        std::vector<int> owner(size_t(a.Width + 1) * size_t(a.Height + 1), -1), shown(pieces.size(), 0);
        auto at = [&](int x, int y) -> int& { return owner[size_t(y - a.Y) * size_t(a.Width + 1) + size_t(x - a.X)]; };
        for (size_t i = 0; i < pieces.size(); ++i) {
            const Rect<float> box = pieces[i]->GetPoly().GetBoundingRect();
            const int left = std::max(a.X, int(std::floor(box.X))), top = std::max(a.Y, int(std::floor(box.Y)));
            const int right = std::min(a.X + a.Width, int(std::ceil(box.X + box.Width)));
            const int bottom = std::min(a.Y + a.Height, int(std::ceil(box.Y + box.Height)));
            for (int y = top; y <= bottom; ++y)
                for (int x = left; x <= right; ++x) {
                    int& o = at(x, y);
                    if (o >= 0) continue;
                    const Vector<int> local = pieces[i]->AdaptPos(Vector<int>(x, y));
                    if (!pieces[i]->GetPiece()->HitTest(local.X, local.Y)) continue;
                    o = int(i);
                    ++shown[i];
                }
        }
        // The middle point of each piece's share, in reading order.
        std::vector<int> seen(pieces.size(), 0);
        std::vector<Vector<int> > probe(pieces.size(), Vector<int>(-1, -1));
        for (int y = a.Y; y <= a.Y + a.Height; ++y)
            for (int x = a.X; x <= a.X + a.Width; ++x) {
                const int o = at(x, y);
                if (o >= 0 && seen[size_t(o)]++ == shown[size_t(o)] / 2) probe[size_t(o)] = Vector<int>(x, y);
            }
        auto fixed = [&](size_t i) { return (pieces[i]->GetPiece()->GetFlags() & GroupFixed) != 0; };
        std::vector<Vector<float> > places;
        for (size_t i = 0; i < pieces.size(); ++i) {
            if (fixed(i)) continue;
            const Rect<float> box = pieces[i]->GetPoly().GetBoundingRect();
            places.push_back(Vector<float>(box.X / cell.X, box.Y / cell.Y));
            sight.share = std::min(sight.share, shown[i] / double(cell.X * cell.Y));
        }
        for (size_t i = 0; i < pieces.size(); ++i) {
            if (shown[i] > 0 && !fixed(i)) {
                EXPECT_EQ(PointedAt(probe[i]).get(), pieces[i]) << "at " << probe[i].X << "," << probe[i].Y;
            }
        }
        for (size_t i = 0; i < places.size(); ++i)
            for (size_t j = i + 1; j < places.size(); ++j) {
                const Vector<float> d = places[i] - places[j];
                sight.nearest = std::min(sight.nearest, std::sqrt(double(d.X) * d.X + double(d.Y) * d.Y));
            }
        return sight;
    }

    // The picture cut at each grid, scattered upright and turned, its border finished when asked,
    // and sorted: every piece shows at least a quarter of its cell where the pointer takes it, and
    // no two pieces lie nearer than a quarter of a cell. False once a step failed.
    bool SortAndMeasure(const Picture& picture, const std::vector<Vector<int> >& grids, bool border, Sight& least) {
        for (const Vector<int>& grid : grids) {
            CutShapes(picture, grid);
            if (HasFatalFailure()) return false;
            for (bool turned : {false, true}) {
                SCOPED_TRACE(picture.name + " " + std::to_string(grid.X) + " x " + std::to_string(grid.Y) +
                             (turned ? " turned" : " upright"));
                Scatter(turned);
                if (!HasFatalFailure() && border) FinishBorder();
                if (!HasFatalFailure()) Sort();
                if (HasFatalFailure()) return false;
                const Sight s = Measure(picture.Cell(grid));
                EXPECT_GE(s.share, 0.25);
                EXPECT_GE(s.nearest, 0.25);
                least.share = std::min(least.share, s.share);
                least.nearest = std::min(least.nearest, s.nearest);
            }
        }
        return true;
    }

    SizedPieceImages m_images;
};

// Every catalogue picture at its smallest, its own and its largest grid, upright and turned: after
// the sort, every piece shows at least a quarter of its cell where the pointer takes it, and no two
// pieces lie nearer than a quarter of a cell, however crowded the heaps.
TEST_F(ShippedSort, HeapsKeepEveryPieceInSightOverTheCatalogue) {
    Sight least;
    ForEachPicture([&](const Picture& picture) {
        return SortAndMeasure(picture, {picture.fewest, picture.own, picture.most}, false, least);
    });
    RecordProperty("least_share", std::to_string(least.share));
    RecordProperty("nearest_places", std::to_string(least.nearest));
}

// The finished border lies on the picture's place, its ring across the corners where the heaps go.
// Whatever lay on top before, the sort lays every heap over it: each piece still shows a quarter
// of its cell where the pointer takes it. Every catalogue picture at its own grid, and the first
// at its smallest and largest grid, upright and turned.
TEST_F(ShippedSort, HeapsLieOverTheFinishedBorder) {
    Sight least;
    bool first = true;
    ForEachPicture([&](const Picture& picture) {
        std::vector<Vector<int> > grids{picture.own};
        if (first) grids.insert(grids.end(), {picture.fewest, picture.most});
        first = false;
        return SortAndMeasure(picture, grids, true, least);
    });
}

// A sorted game left and resumed: every group lies in the order it lay, the border at the back,
// and every heap piece shows as much as before.
TEST_F(ShippedSort, ASortedTableComesBackInTheOrderItLay) {
    ForEachPicture([&](const Picture& picture) {
        for (bool border : {false, true}) {
            SCOPED_TRACE(border ? "with the finished border" : "loose pieces only");
            CutShapes(picture, picture.own);
            if (HasFatalFailure()) return false;
            GetCurrentProfile()->AddPuzzle(m_puzzle->GetState());
            Scatter(true);
            if (HasFatalFailure()) return false;
            m_puzzle->GetState()->GetGameState().PieceAmount = picture.own.X * picture.own.Y - 1;  // a started game
            if (border) FinishBorder();
            if (HasFatalFailure()) return false;
            Sort();
            if (HasFatalFailure()) return false;
            const Sight before = Measure(picture.Cell(picture.own));
            const std::vector<std::string> order = DrawingOrder();
            LeaveAndResume();
            if (HasFatalFailure()) return false;
            EXPECT_TRUE(DrawingOrder() == order) << "the groups lie in another order";
            const Sight after = Measure(picture.Cell(picture.own));
            EXPECT_GE(after.share, 0.25);
            EXPECT_NEAR(after.share, before.share, 0.02) << "the places come back to whole pixels";
            GetCurrentProfile()->RemovePuzzle(m_puzzle->GetState());
        }
        return false;  // the first picture tells
    });
}

// A joined pair in each corner of the play area, where the heaps will lie: the sort lays its
// single pieces over the pairs, as every table lays groups by size and a resumed one lays them
// again, so every heap piece stays in reach. Left and resumed, the table lies the same.
TEST_F(ShippedTable, SortLaysItsHeapsOverThePlayersGroupsAsAResumedTableLiesThem) {
    const int columns = 8, rows = 6;
    CutCatalogue(columns, rows);
    ASSERT_FALSE(HasFatalFailure());
    Open();
    ASSERT_FALSE(HasFatalFailure());
    auto widgetOf = [&](int column, int row) {
        for (const CCompositePuzzlePieceWidgetPtr& w : m_window->GetPieceWidgets())
            if (w->GetPiece()->FindPiece(column, row)) return w;
        return CCompositePuzzlePieceWidgetPtr();
    };
    const Rect<int> area = PlayArea();
    const Vector<int> cells[4] = {Vector<int>(2, 2), Vector<int>(4, 1), Vector<int>(4, 3), Vector<int>(1, 4)};
    std::vector<CCompositePuzzlePieceWidgetPtr> groups;
    for (int k = 0; k < 4; ++k) {
        const CCompositePuzzlePieceWidgetPtr a = widgetOf(cells[k].X, cells[k].Y),
                                             b = widgetOf(cells[k].X + 1, cells[k].Y);
        ASSERT_TRUE(a && b);
        const Vector<float> d = b->GetPiece()->GetOrigin() - a->GetPiece()->GetOrigin();
        const Vector<int> fit = a->LocalToParentPos(Vector<int>(int(d.X), int(d.Y)));
        b->SetOffset(float(fit.X), float(fit.Y));
        ASSERT_TRUE(m_window->UniteGroups(b, m_window->GetId()).joined) << k;
        const CCompositePuzzlePieceWidgetPtr g = widgetOf(cells[k].X, cells[k].Y);
        ASSERT_EQ(g->GetPiece()->GetCount(), 2u);
        // Into corner k of the play area: top left, top right, bottom right, bottom left.
        const Rect<float> box = g->GetPoly().GetBoundingRect();
        const float x = k == 1 || k == 2 ? float(area.X + area.Width) - box.Width : float(area.X);
        const float y = k >= 2 ? float(area.Y + area.Height) - box.Height : float(area.Y);
        g->SetOffset(g->GetOffset().X + x - box.X, g->GetOffset().Y + y - box.Y);
        groups.push_back(g);
    }
    Tick(1000);  // the join's flash and sparks are over
    m_window->SortPieces();
    for (int i = 0; i < 200; ++i) Tick(20);
    const velm::gui::CBaseWidget::WidgetListT& children = m_window->GetChildren();
    for (size_t k = 0; k < groups.size(); ++k) {
        SCOPED_TRACE("corner " + std::to_string(k));
        // The heap of this corner landed on the group, and every piece of it lies over the group.
        const Rect<float> box = groups[k]->GetPoly().GetBoundingRect();
        const auto at = std::find(children.begin(), children.end(), groups[k]);
        ASSERT_TRUE(at != children.end());
        size_t over = 0;
        for (const CCompositePuzzlePieceWidgetPtr& w : m_window->GetPieceWidgets()) {
            if (w->GetPiece()->GetCount() != 1 || !Intersects(w->GetPoly().GetBoundingRect(), box)) continue;
            ++over;
            EXPECT_TRUE(std::find(children.begin(), at, w) != at) << "a piece of the heap lies under the group";
        }
        EXPECT_GT(over, 0u) << "no heap reached the group";
    }
    const std::vector<std::string> order = DrawingOrder();
    LeaveAndResume();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(DrawingOrder() == order) << "the groups lie in another order";
}

// A game resumed with border-only on, sorted 1.3 s into its fly-in: the sort takes the edge
// pieces alone. The hidden inner pieces fly on to their places and lie under the heaps, so that
// switching border-only off shows every piece on the table, where its flight was going.
TEST_F(ShippedTable, ABorderOnlySortDuringTheFlyInLeavesTheInnerPiecesTheirFlights) {
    CutCatalogue(13, 10);
    ASSERT_FALSE(HasFatalFailure());
    m_puzzle->GetState()->GetGameState().BorderOnly = true;
    m_window.reset(new CGameWindow(m_puzzle));
    m_flow.top = m_window.get();
    tabletest::ShowGameWindow(m_manager, m_window);
    ASSERT_TRUE(m_window->GetStartArrival());
    const CGameWindow::CheckboxPtrT borderOnly = m_window->GetToolCheckboxes()[2];
    ASSERT_TRUE(borderOnly && borderOnly->IsChecked());
    std::map<const CCompositePuzzlePieceWidget*, Vector<float> > ends;
    for (const CStartLevelArrival::Item& item : m_window->GetStartArrival()->GetItems())
        ends[item.Widget] = item.Start + item.Travel;
    for (int t = 0; t < 1300; t += 20) Tick(20);
    size_t flying = 0;
    for (const CStartLevelArrival::Item& item : m_window->GetStartArrival()->GetItems())
        if (!item.Done && !m_window->IsEdgeGroup(*item.Widget->GetPiece())) ++flying;
    ASSERT_GT(flying, 10u) << "inner pieces still to land when the sort comes";

    m_window->SortPieces();
    for (int t = 0; t < 20000 && m_window->GetStartArrival() && !m_window->GetStartArrival()->IsFinished(); t += 20)
        Tick(20);
    for (int i = 0; i < 300; ++i) Tick(20);
    borderOnly->SetChecked(false, true);
    for (int i = 0; i < 100; ++i) Tick(20);

    const Rect<int> a = PlayArea();
    const velm::gui::CBaseWidget::WidgetListT& children = m_window->GetChildren();
    size_t inner = 0;
    for (const CCompositePuzzlePieceWidgetPtr& w : m_window->GetPieceWidgets()) {
        const Rect<float> box = w->GetPoly().GetBoundingRect();
        EXPECT_TRUE(box.X >= a.X && box.Y >= a.Y && box.X + box.Width <= a.X + a.Width + 1 &&
                    box.Y + box.Height <= a.Y + a.Height + 1)
            << "outside the play area at " << box.X << "," << box.Y;
        EXPECT_FALSE(w->GetFlags() & velm::gui::CBaseWidget::FlagHidden);
        EXPECT_TRUE(w->GetEffectList().empty());
        if (m_window->IsEdgeGroup(*w->GetPiece())) continue;
        ++inner;
        EXPECT_EQ(w->GetOffset(), ends[w.get()]) << "not where its flight was going";
        // Every edge piece lying over it lies in front of it.
        const auto at = std::find(children.begin(), children.end(), w);
        for (const CCompositePuzzlePieceWidgetPtr& e : m_window->GetPieceWidgets())
            if (m_window->IsEdgeGroup(*e->GetPiece()) && Intersects(e->GetPoly().GetBoundingRect(), box)) {
                EXPECT_TRUE(std::find(children.begin(), at, e) != at) << "an inner piece lies over a heap";
            }
    }
    EXPECT_EQ(inner, size_t(11 * 8));
}

// Joins one piece after another onto a growing group, one every 40 ms as a quick player
// might: each join sends its sparks to the progress text and flashes the joined pieces,
// and every spark ends and leaves the table.
TEST_F(ShippedTable, JoinsSendSparksToTheProgressTextAndLeaveNone) {
    const int columns = 15, rows = 14, joins = 200;
    CutCatalogue(columns, rows);
    ASSERT_FALSE(HasFatalFailure());
    Open();
    ASSERT_FALSE(HasFatalFailure());
    const CSettingsGroup& u = GetConstantsSettings().GetChild(L"union");
    const float flight = u.GetFloat(L"time_shift") + u.GetFloat(L"time"), flash = u.GetFloat(L"twinkling_time");
    int lo = 0, hi = 0;
    u.ReadInt(L"min", lo);
    u.ReadInt(L"max", hi);
    const int most = std::max(lo, hi);
    ASSERT_GT(flight, 0.0f);
    ASSERT_GT(flash, 0.0f);
    auto widgetOf = [&](int column, int row) {
        for (const CCompositePuzzlePieceWidgetPtr& w : m_window->GetPieceWidgets())
            if (w->GetPiece()->FindPiece(column, row)) return w;
        return CCompositePuzzlePieceWidgetPtr();
    };
    size_t mostFlying = 0;
    for (int k = 1; k <= joins; ++k) {
        const CCompositePuzzlePieceWidgetPtr group = widgetOf(0, 0), piece = widgetOf(k % columns, k / columns);
        ASSERT_TRUE(group && piece && group != piece);
        const Vector<float> d = piece->GetPiece()->GetOrigin() - group->GetPiece()->GetOrigin();
        const Vector<int> fit = group->LocalToParentPos(Vector<int>(int(d.X), int(d.Y)));
        piece->SetOffset(float(fit.X), float(fit.Y));
        const std::vector<velm::gui::CWidgetPtrT> flyingBefore = FlyingWidgets();
        ASSERT_TRUE(m_window->UniteGroups(piece, m_window->GetId()).joined) << k;
        // The progress text as the join left it: where the sparks go.
        const Rect<float> label = ScreenBox(L"precent");
        ASSERT_GT(label.Width * label.Height, 0.0f);
        std::vector<velm::gui::CWidgetPtrT> fresh;
        for (const velm::gui::CWidgetPtrT& w : FlyingWidgets())
            if (std::find(flyingBefore.begin(), flyingBefore.end(), w) == flyingBefore.end()) fresh.push_back(w);
        const size_t sparks = fresh.size();
        EXPECT_GE(sparks, 1u) << k;
        EXPECT_LE(sparks, size_t(most)) << k;
        mostFlying = std::max(mostFlying, FlyingWidgets().size());
        if (k == 1 || k == joins) {
            // Midway through the flash the joined pieces shine; at the flight's end the sparks
            // are on the progress text.
            const CCompositePuzzlePieceWidgetPtr joined = widgetOf(0, 0);
            Tick(flash / 2);
            size_t shining = 0;
            for (const velm::gui::CEffectPtrT& e : joined->GetEffectList())
                if (auto* t = dynamic_cast<CTwinklingEffect*>(e.get())) shining += t->GetCurrentAlpha() > 0 ? 1 : 0;
            EXPECT_GE(shining, joined->GetPiece()->GetCount()) << k;
            for (float t = flash / 2; t < flight; t += 20) Tick(20);
            for (const velm::gui::CWidgetPtrT& w : fresh) {
                const CCompositeParticleSystem* sparks = static_cast<CParticleMoveWidget&>(*w).GetParticleSystem();
                ASSERT_TRUE(sparks) << k << ": a spark ended before it arrived";
                const Vector<float> at = w->GetAbsPos(false) + Vector<float>(sparks->GetX(), sparks->GetY());
                EXPECT_TRUE(label.IsContains(at.X, at.Y)) << k << ": a spark at " << at.X << "," << at.Y;
            }
        } else {
            Tick(40);
        }
    }
    EXPECT_GT(mostFlying, size_t(most)) << "the sparks of several joins fly at once";
    for (int i = 0; i < 150 && !FlyingWidgets().empty(); ++i) Tick(20);
    EXPECT_EQ(FlyingWidgets().size(), 0u) << "sparks left on the table";
    for (const velm::gui::CEffectPtrT& e : widgetOf(0, 0)->GetEffectList())
        EXPECT_FALSE(dynamic_cast<CTwinklingEffect*>(e.get())) << "a flash left on the group";
}

// The pocket's tab shimmers while the pointer is on it, and stops when it leaves.
TEST_F(ShippedTable, PocketTabShimmersWhileThePointerIsOnIt) {
    CutCatalogue(4, 3);
    ASSERT_FALSE(HasFatalFailure());
    Open();
    ASSERT_FALSE(HasFatalFailure());
    const velm::gui::CWidgetPtrT tab = m_window->GetWidget(L"empty_pocket_image", true);
    ASSERT_TRUE(tab);
    auto shimmer = [&]() -> CParticleEffect* {
        for (const velm::gui::CEffectPtrT& e : tab->GetEffectList())
            if (auto* p = dynamic_cast<CParticleEffect*>(e.get())) return p;
        return nullptr;
    };
    auto sparkles = [&] {
        CParticleEffect* effect = shimmer();
        unsigned live = 0;
        if (effect && effect->GetParticles())
            for (size_t i = 0; i < effect->GetParticles()->GetEmitterCount(); ++i)
                live += effect->GetParticles()->GetEmitter(i).GetLifeParticlesCount();
        return live;
    };
    auto onTab = [&] {
        const Rect<float> box = ScreenBox(L"empty_pocket_image");
        return Vector<int>(int(box.X + box.Width / 2), int(box.Y + box.Height * 0.75f));
    };
    const Vector<int> away = onTab() - Vector<int>(300, 0);
    m_window->OnMouseMove(away, 0, false);
    Tick(20);
    EXPECT_FALSE(shimmer());
    m_window->OnMouseMove(onTab(), 0, false);
    ASSERT_TRUE(shimmer());
    // Longer than any of its sparks lives, the pointer following the tab as the pocket opens.
    for (int t = 20; t <= 2000; t += 20) {
        Tick(20);
        m_window->OnMouseMove(onTab(), 0, false);
        if (t >= 100) {
            EXPECT_GT(sparkles(), 0u) << t << " ms on the tab";
        }
    }
    m_window->OnMouseMove(away, 0, false);
    Tick(20);
    EXPECT_FALSE(shimmer());
}

} // namespace
