/*
 * Sets up game benchmarks on one rig. GameRig::Init loads the checkout's constants and parses a
 * bare game window layout. It copies the constants under the layout's root as a Constants child
 * and makes that root the game's settings root. It then opens a window with a renderer and
 * registers the resource manager, the clock, the widget types and the play flow with the game and
 * GUI services. The clock reads the rig's now field, so time moves only when a benchmark writes to
 * it. ScatteredPuzzle cuts a picture in full and puts each piece in a group of its own, turned and
 * placed at seeded random.
 */
#pragma once
// Shared by the benchmarks that run a game window: the checkout's constants beside a
// bare game window layout as the one settings root, a window with a Direct3D device,
// and the services the game window reaches, on a clock the benchmark moves.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/bench_picture.h"
#include "bench/bench_window.h"
#include "core/settings.h"
#include "core/timer.h"
#include "game/game_services.h"
#include "game/curve_builder.h"
#include "game/cut_parameter.h"
#include "game/game_settings.h"
#include "game/piece_cutter.h"
#include "game/puzzle.h"
#include "game/play_flow.h"
#include "game/sizing_widgets.h"
#include "graphics/image.h"
#include "graphics/renderer_surface_factory.h"
#include "graphics/resource_manager.h"
#include "gui/gui_services.h"
#include "gui/widget_factory.h"
#include "misc/random.h"

namespace bench {

// Only the game_window tree: images, a label, toolbars and size check boxes with fixed ids,
// positions and layers, next to an empty GUITemplates group.
const char* const kGameLayout =
    "<?xml version=\"1.0\"?><Root><GUI><window id='game_window' width='1024' height='768'>"
    "<image_widget id='background' abs_pos='true'/><image_widget id='frame' abs_pos='true' layer='1000000'/>"
    "<image_widget id='ghost' abs_pos='true' x='488' y='360' layer='1'/><label_widget id='precent' abs_pos='true' layer='1000000'/>"
    "<toolbar_widget id='pocket' abs_pos='true' x='968' y='150' width='300' height='440' layer='1000001'>"
    "<image_widget id='pocket_background' abs_pos='true'/><image_widget id='empty_pocket_image' abs_pos='true'/>"
    "<image_widget id='full_pocket_image' abs_pos='true'/></toolbar_widget>"
    "<toolbar_widget id='image_toolbar' abs_pos='true' x='20' y='20' layer='1000002'>"
    "<image_widget id='image' abs_pos='true' x='10' y='30'/></toolbar_widget>"
    "<toolbar_widget id='magnifier_toolbar' abs_pos='true' x='412' y='234' width='200' height='200'"
    " layer='1000003'><image_widget id='magnifier_frame' abs_pos='true'/></toolbar_widget>"
    "<size_change_check_box id='over_sizeable_image' abs_pos='true' layer='1000004'/>"
    "<size_change_check_box id='over_sizeable_ghost' abs_pos='true' layer='1000004'/>"
    "<size_change_check_box id='over_sizeable_border_only' abs_pos='true' layer='1000004'/>"
    "<size_change_check_box id='over_sizeable_magnifier' abs_pos='true' layer='1000004'/>"
    "</window></GUI><GUITemplates/></Root>";

// The topmost window is whatever the benchmark stores in top, and null until it does.
class PlayFlow : public kesta::CPlayFlow {
public:
    velm::gui::CBaseWindow* top = nullptr;
    velm::gui::CBaseWindow* GetTopmostWindow() override { return top; }
};

// Members are built in declaration order: host before the renderer that takes its address, the
// renderer before the factory, now before the clock that reads it. Init hands out pointers to
// these members, and the clock's lambda captures this, so a rig must stay in place and outlive
// every use of those services.
struct GameRig {
    velm::core::CSettings constants, layout;
    Host host;
    velm::graphics::CRenderer renderer{&host};
    velm::core::CRendererSurfaceFactory factory{&renderer};
    velm::core::CResourceManager manager;
    std::int64_t now = 0;  // microseconds
    // The clock returns now each time it is read; values are in microseconds.
    velm::core::CTimeManager time{[this] { return now; }};
    PlayFlow flow;

    // False, with the reason printed, when the constants or the device are missing.
    bool Init(const wchar_t* title) {
        // No fallback: without the checkout's constants.xml the rig refuses to start rather than
        // use built-in ones.
        if (!LoadConstants(constants, false)) {
            std::printf("run from the checkout: data\\properties\\constants.xml is missing\n");
            return false;
        }
        layout.ParseXml(kGameLayout, int(std::strlen(kGameLayout)));
        // GetFirstChild gives a const group, and the constants must be added under it, hence the
        // cast.
        velm::core::CSettingsGroup& root = const_cast<velm::core::CSettingsGroup&>(layout.GetFirstChild());
        // The constants are copied under the layout root so that one root holds both the GUI
        // layout and the constants for the game's settings lookups.
        velm::core::SettingsGroupPtrT copy(new velm::core::CSettingsGroup(L"Constants"));
        constants.GetFirstChild().CopyTo(*copy);
        root.AddChild(copy, L"Constants");
        kesta::SetSettingsRoot(&root);

        // The window has to exist before InitWindow, since the renderer asks the host for it.
        host.window = MakeWindow(title);
        if (!renderer.InitWindow(false, true, 1024, 768)) {
            std::printf("no Direct3D device\n");
            return false;
        }
        renderer.SetSourceResolution(1024, 768);
        manager.SetSurfaceFactory(&factory);
        kesta::SetResourceManager(&manager);
        kesta::SetTimeManager(&time);
        velm::gui::SetTimeManager(&time);
        velm::gui::SetRenderer(&renderer);
        velm::graphics::CImage::SetResourceManager(&manager);
        velm::graphics::CImage::SetTimeManager(&time);
        // Both sets of widget types are registered before any window can be built from the
        // layout's tags.
        velm::gui::RegisterStandardWidgets();
        kesta::RegisterSizingWidgets();
        kesta::SetPlayFlow(&flow);
        return true;
    }
};

// The picture cut as the cut gives with the checkout's light, every piece a group of its
// own, turned and placed at random (seeded) with its corner inside the area.
inline kesta::CPuzzlePtr ScatteredPuzzle(velm::graphics::CSurface* picture, kesta::CCutParameter& cut,
                                         kesta::CPuzzleCurveBuilder& builder, int cols, int rows,
                                         std::vector<boost::intrusive_ptr<kesta::CPuzzlePiece>>& pieces,
                                         int x, int y, int w, int h) {
    {
        // The first size class of the draw constants is used, whatever the size of the cell.
        const velm::core::CSettingsGroup& draw = kesta::GetConstantsSettings().GetChild(L"draw");
        kesta::CPieceCutter cutter(draw.GetFirstChild(), picture, &builder, cols, rows);
        // Cut is called until it returns false, so every piece exists before the puzzle is built;
        // the cutter is destroyed at the end of this block.
        while (cutter.Cut(0, pieces, true)) {
        }
    }
    kesta::CPuzzlePtr puzzle(new kesta::CPuzzle(kesta::CPuzzleStatePtr(), false));
    puzzle->GetState()->GetCut() = cut;
    // Image tool and magnifier are switched off in the puzzle's game state.
    puzzle->GetState()->GetGameState().PieceAmount = cols * rows;
    puzzle->GetState()->GetGameState().ImageTool.Enable = false;
    puzzle->GetState()->GetGameState().Magnifier.Enable = false;
    // A fixed seed makes every run give the same angles and positions.
    velm::misc::SeedRandom(99);
    for (const auto& p : pieces) {
        // Cells the cutter left empty are skipped.
        if (!p) continue;
        kesta::CCompositePuzzlePiecePtr g(new kesta::CCompositePuzzlePiece);
        g->Add(p);
        // Angle number from 0 to 3.
        g->SetAngleNumber(velm::misc::Random() % 4);
        // The corner falls in [x, x + w) × [y, y + h); w and h are used as divisors here, so they
        // must be positive.
        g->SetPosition(velm::misc::Vector<int>(x + velm::misc::Random() % w, y + velm::misc::Random() % h));
        puzzle->Add(g);
    }
    return puzzle;
}

} // namespace bench
