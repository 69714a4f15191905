// The play screen with the shipped data folder: its settings, windows and images,
// and a catalogue picture cut as the game cuts it, under a hand-moved clock. The
// sort's heaps, the join's sparks and flash, and the pocket tab's shimmer as a
// player meets them.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/settings.h"
#include "game/curve_builder.h"
#include "game/cut_parameter.h"
#include "game/game_services.h"
#include "game/game_settings.h"
#include "game/game_window.h"
#include "game/load_level_window.h"
#include "game/particle_move_widget.h"
#include "game/piece_cutting.h"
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
