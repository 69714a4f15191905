// Frame time of the play screen with the largest cut of a catalogue picture (about 1000
// pieces) on the table at random quarter turns, the fly-in finished, frames drawn back to
// back: median, 95th percentile and worst over the frames of each scenario (idle, one
// group hovered, 1 and 30 groups dragged and dropped, the magnifier, the
// selection rectangle, the level win), the renderer's draw calls per frame, the children
// drawn into the table's copy and over it, and the cost of one mouse message. Groups are
// dragged as the game carries them (held, lifted, on top) by mouse moves; in "hovering,
// mouse moving" the hover highlight follows the mouse across the table. A drop is
// measured from its first frame until the groups' shadows have settled, so that what it
// costs shows in its own line and not in the next scenario's. The finished group of the
// level win lies where the game puts it, among the groups under the window's frame.
// Usage: bench_game_table [frames] [--direct] [--profile]   (default 300; --direct draws
// every child every frame, without the table's copy; --profile breaks each scenario's
// worst frame down into update, gathering the draws and sending them). Run from the checkout (it reads
// data/properties/constants.xml).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "bench/bench_picture.h"
#include "bench/bench_game.h"
#include "bench/bench_window.h"
#include "core/settings.h"
#include "core/timer.h"
#include "game/sizing_widgets.h"
#include "game/curve_builder.h"
#include "game/cut_parameter.h"
#include "game/game_services.h"
#include "game/game_settings.h"
#include "game/game_window.h"
#include "game/kesta_application.h"
#include "game/composite_particles.h"
#include "game/piece_cutter.h"
#include "game/play_effects.h"
#include "game/play_flow.h"
#include "graphics/image.h"
#include "graphics/particle_system.h"
#include "graphics/render_batch.h"
#include "graphics/renderer_surface_factory.h"
#include "graphics/resource_manager.h"
#include "gui/gui_services.h"
#include "gui/widget_factory.h"
#include "misc/random.h"

using velm::graphics::CSurface;
using velm::misc::Vector;

namespace {


// Reaches the window's own state for the scenarios.
class BenchWindow : public kesta::CGameWindow {
public:
    using CGameWindow::CGameWindow;
    void Select(bool on) {
        m_SelectOwnerId = on ? m_id : std::wstring();
        m_SelectRect = velm::misc::Rect<float>(100, 100, 500, 350);
    }
    // Picks the groups up as a press on the first one does after the others were
    // selected: held, lifted and on top, carried by the mouse from there.
    void Lift(const std::vector<kesta::CCompositePuzzlePieceWidgetPtr>& groups, const Vector<int>& mouse) {
        for (size_t i = 0; i < groups.size(); ++i) HoldWidget(groups[i], i > 0);
        m_Holding = true;
        m_PutOnRelease = true;
        const kesta::PieceWidgetListT held = m_HeldWidgets;
        for (const kesta::CCompositePuzzlePieceWidgetPtr& h : held) {
            h->SetPressPoint(h->AdaptPos(mouse));
            h->SetRotatePoint(mouse);
            h->SetLayer(-1000);
            MovePieceWidgetTo(h, this)->SetLifted(true);
        }
    }
    void Drop() {
        const kesta::PieceWidgetListT held = m_HeldWidgets;
        for (const kesta::CCompositePuzzlePieceWidgetPtr& h : held) {
            UpdateGroupLayer(*h);
            h->SetLifted(false);
        }
        ReleaseAllWidgets();
        m_Holding = m_PutOnRelease = false;
    }
    void Win(const kesta::CCompositePuzzlePieceWidgetPtr& group) {
        UpdateGroupLayer(*group);
        AddWidget(group);
        m_LevelWinEffect = new kesta::CLevelWinEffect(group, m_Ghost, nullptr);
        AddEffect(m_LevelWinEffect);
    }
};


// CPU time of every thread of the process so far.
double ProcessCpuMs() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto ms = [](const FILETIME& t) {
        ULARGE_INTEGER v;
        v.LowPart = t.dwLowDateTime;
        v.HighPart = t.dwHighDateTime;
        return (double)v.QuadPart / 10000.0;
    };
    return ms(kernel) + ms(user);
}

struct Stats {
    double median, p95, worst, calls, update, redrawn, direct;
    // The worst frame's parts: its index, update, gathering the draws, sending them.
    int worstFrame;
    double cpu;  // CPU of every thread of the process per counted frame
    double worstUpdate, worstDraw, worstEnd, worstCalls, worstRedrawn;
};

} // namespace

int main(int argc, char** argv) {
    int frames = 300;
    bool direct = false, profile = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--direct") == 0)
            direct = true;
        else if (std::strcmp(argv[i], "--profile") == 0)
            profile = true;
        else
            frames = std::max(10, std::atoi(argv[i]));
    }
    bench::GameRig rig;
    if (!rig.Init(L"game table bench")) return 1;
    velm::graphics::CRenderer& renderer = rig.renderer;
    velm::core::CResourceManager& manager = rig.manager;
    std::int64_t& now = rig.now;
    velm::core::CTimeManager& time = rig.time;
    bench::PlayFlow& flow = rig.flow;


    const int w = bench::kPictureWidth, h = bench::kPictureHeight;
    CSurface* picture = bench::MakePictureSurface(manager, w, h);
    if (!picture) return 1;
    kesta::CCutParameter cut(true, 4242, 0.2f, 1.0f, 0, 0);
    kesta::CPuzzleCurveBuilder builder(&cut, w, h);
    const int cols = cut.GetMaxColumns(), rows = cut.GetMaxRows();
    cut.SetGrid(cols, rows);
    std::vector<boost::intrusive_ptr<kesta::CPuzzlePiece>> pieces;
    kesta::CPuzzlePtr puzzle = bench::ScatteredPuzzle(picture, cut, builder, cols, rows, pieces, 20, 20, 920, 640);
    boost::intrusive_ptr<BenchWindow> window(new BenchWindow(puzzle));
    flow.top = window.get();
    window->Load(kesta::GetGUISettings().GetChildByAttribute(L"window", L"id", L"game_window"),
                 kesta::GetGUITemplatesSettings());
    if (window->GetStartArrival()) window->GetStartArrival()->Finish();
    window->SetTableCacheEnabled(!direct);
    std::printf("%d pieces of a %dx%d cut on the table, %d frames per scenario, %s\n", int(puzzle->GetCount()), cols,
                rows, frames, direct ? "every child drawn every frame" : "through the table's copy");

    std::vector<kesta::CCompositePuzzlePieceWidgetPtr> widgets(window->GetPieceWidgets().begin(),
                                                               window->GetPieceWidgets().end());
    // The first `warmUp` frames are drawn but not counted.
    auto runFor = [&](const std::function<void(int)>& perFrame, int count, int warmUp) {
        std::vector<double> times, calls, updates, redrawn, drawnOver;
        Stats s{0, 0, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0};
        double cpuFrom = 0;
        for (int f = 0; f < count + warmUp; ++f) {
            if (f == warmUp) cpuFrom = ProcessCpuMs();
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
            const double start = bench::NowMs();
            now += 16667;
            time.Update();
            if (perFrame) perFrame(f);
            window->Update();
            const double updated = bench::NowMs();
            if (!renderer.BeginScene()) continue;
            window->Render(renderer);
            const double drawnAt = bench::NowMs();
            renderer.EndScene();
            // The scene's end draws the last batch.
            const unsigned drawn = velm::graphics::CRenderBatch::s_DrawCalls;
            if (f >= warmUp) {
                const double end = bench::NowMs();
                if (end - start > s.worst) {
                    s.worst = end - start;
                    s.worstFrame = f - warmUp;
                    s.worstUpdate = updated - start;
                    s.worstDraw = drawnAt - updated;
                    s.worstEnd = end - drawnAt;
                    s.worstCalls = drawn;
                    const kesta::CTableCache* cache = window->GetTableCache();
                    s.worstRedrawn = cache ? cache->GetRedrawnCount() : 0;
                }
                times.push_back(end - start);
                updates.push_back(updated - start);
                calls.push_back(drawn);
                if (const kesta::CTableCache* cache = window->GetTableCache()) {
                    redrawn.push_back(cache->GetRedrawnCount());
                    drawnOver.push_back(cache->GetDirectCount());
                }
            }
        }
        std::sort(times.begin(), times.end());
        if (times.empty()) return s;
        s.cpu = (ProcessCpuMs() - cpuFrom) / double(times.size());
        s.median = times[times.size() / 2];
        s.p95 = times[std::min(times.size() - 1, times.size() * 95 / 100)];
        s.worst = times.back();
        std::sort(updates.begin(), updates.end());
        s.update = updates[updates.size() / 2];
        for (double c : calls) s.calls += c;
        s.calls /= double(calls.size());
        for (double c : redrawn) s.redrawn += c / double(redrawn.size());
        for (double c : drawnOver) s.direct += c / double(drawnOver.size());
        return s;
    };
    auto run = [&](const std::function<void(int)>& perFrame) { return runFor(perFrame, frames, 5); };
    auto report = [profile](const char* name, const Stats& s) {
        std::printf("%-22s median %6.2f ms  p95 %6.2f ms  worst %6.2f ms  draw calls %6.0f  (update %.2f ms;"
                    " children into the copy %.1f, over it %.1f)\n",
                    name, s.median, s.p95, s.worst, s.calls, s.update, s.redrawn, s.direct);
        if (profile && s.worstFrame >= 0)
            std::printf("%-22s CPU %.2f ms a frame (all threads); worst is frame %d: update %.2f ms, draw %.2f ms, "
                        "sent %.2f ms, %0.f draw calls, %.0f children into the copy\n",
                        "", s.cpu, s.worstFrame, s.worstUpdate, s.worstDraw, s.worstEnd, s.worstCalls, s.worstRedrawn);
        std::fflush(stdout);
    };

    report("idle", run(nullptr));
    widgets[0]->SetOvered(true);
    report("hovering", run(nullptr));
    widgets[0]->SetOvered(false);
    // The mouse crosses the table 4 px a frame; the hover follows it from group to group.
    report("hovering, mouse moving", run([&](int f) {
        window->OnMouseMove(Vector<int>(40 + (f * 4) % 900, 100 + (f * 4) / 900 * 40 + (f % 50)), 0, false);
    }));
    for (const auto& wdg : widgets) wdg->SetOvered(false);
    auto drag = [&](size_t count) {
        std::vector<kesta::CCompositePuzzlePieceWidgetPtr> groups(widgets.begin(), widgets.begin() + count);
        Vector<int> mouse(500, 380);
        window->Lift(groups, mouse);
        Stats s = run([&](int f) {
            mouse.X += (f / 40) % 2 ? -3 : 3;
            mouse.Y += (f / 25) % 2 ? -2 : 2;
            window->OnMouseMove(mouse, 0, false);
        });
        window->Drop();
        return s;
    };
    // From the drop on, until the shadows have come down and a while after.
    const int settle = 30;
    report("dragging 1 group", drag(1));
    report("dropping 1 group", runFor(nullptr, settle, 0));
    report("dragging 30 groups", drag(30));
    report("dropping 30 groups", runFor(nullptr, settle, 0));
    window->GetToolCheckboxes()[3]->SetChecked(true, true);
    report("magnifier", run(nullptr));
    window->GetToolCheckboxes()[3]->SetChecked(false, true);
    window->Select(true);
    report("selection rectangle", run(nullptr));
    window->Select(false);

    // The game cursor a new player has over the table: its trail follows the
    // mouse (emitting only while it moves, as the game does) and a left press
    // bursts. Idle: the mouse still, frames at the game's tick, the CPU of every
    // thread of the process. Trail: the mouse crossing the table, a burst every
    // eighth frame, frames back to back.
    {
        velm::core::CSettings effects, particles;
        const bool loaded = effects.LoadXml(L"data\\properties\\effects.xml") &&
                            particles.LoadXml(L"data\\properties\\particles\\sparkle.xml");
        const char* spark = "<?xml version=\"1.0\"?><image id='particles_spark' file='data/images/particles/spark.png'/>";
        velm::core::CSettings sparkImage;
        sparkImage.ParseXml(spark, int(std::strlen(spark)));
        manager.LoadResource(sparkImage.GetFirstChild());
        velm::graphics::CParticleSystem::SetTextureLookup(
            [&](const std::wstring& id) { return manager.GetTexture(id); });
        for (velm::core::CSettings* file : {&effects, &particles}) {
            const velm::core::CSettingsGroup& group = file->GetFirstChild();
            velm::core::SettingsGroupPtrT added(new velm::core::CSettingsGroup(group.GetId()));
            group.CopyTo(*added);
            const_cast<velm::core::CSettingsGroup&>(rig.layout.GetFirstChild()).AddChild(added, group.GetId());
        }
        const velm::core::CSettingsGroup& cursor = kesta::GetConstantsSettings().GetChild(L"cursor");
        kesta::CCompositeParticleSystemPtr trail(new kesta::CCompositeParticleSystem());
        trail->Load(kesta::FindEffectDescription(cursor.GetValue(L"small_particle")));
        std::list<kesta::CCompositeParticleSystemPtr> bursts;
        Vector<int> mouse(500, 380), seen(-1, -1);
        int still = 0;
        auto frame = [&](bool draw) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
            now += 20000;
            time.Update();
            window->Update();
            if (mouse != seen) {
                seen = mouse;
                still = 0;
            } else if (still <= 8) {
                ++still;
            }
            trail->SetStopEmitAll(still > 8);
            trail->SetPosition(float(mouse.X + 2), float(mouse.Y + 2));
            trail->Update();
            for (auto it = bursts.begin(); it != bursts.end();) it = (*it)->Update() ? bursts.erase(it) : std::next(it);
            if (!draw || !renderer.BeginScene()) return;
            window->Render(renderer);
            renderer.MarkOverlay();  // as the game does before its cursor's glitter
            trail->Draw(&renderer);
            for (const auto& b : bursts) b->Draw(&renderer);
            renderer.EndScene();
        };
        window->OnMouseMove(mouse, 0, false);
        for (int f = 0; f < 60; ++f) frame(true);  // the last sparks die
        const double cpu0 = ProcessCpuMs(), wall0 = bench::NowMs();
        // As the game paces an idle screen: a frame step every tick, a look for a
        // change every fifth.
        for (double next = wall0; bench::NowMs() - wall0 < 5000;) {
            static int turn = 0;
            frame(++turn % kesta::CKestaApplication::IdlePaintDivisor == 0);
            next += kesta::kFrameTickMs;
            const double wait = next - bench::NowMs();
            if (wait > 0) Sleep(DWORD(wait));
        }
        const double idle = (ProcessCpuMs() - cpu0) * 100.0 / (bench::NowMs() - wall0);
        std::vector<double> walls;
        for (int f = 0; f < frames; ++f) {
            mouse = Vector<int>(40 + (f * 9) % 900, 120 + (f * 5) % 520);
            window->OnMouseMove(mouse, 0, false);
            if (f % 8 == 0) {
                kesta::CCompositeParticleSystemPtr burst(new kesta::CCompositeParticleSystem());
                burst->Load(kesta::FindEffectDescription(cursor.GetValue(L"click_particle")));
                burst->SetPosition(float(mouse.X), float(mouse.Y));
                bursts.push_front(burst);
            }
            const double start = bench::NowMs();
            frame(true);
            if (f >= 5) walls.push_back(bench::NowMs() - start);
        }
        if (!loaded || trail->GetEmitterCount() == 0) std::printf("(the game cursor's trail could not be loaded)\n");
        std::printf("%u frames drawn in part (%u over the kept picture of the table), %u whole, %u pixels in the last\n",
                    renderer.GetPartialFrameCount(), renderer.GetKeptSceneFrameCount(), renderer.GetFullFrameCount(),
                    renderer.GetLastDrawnPixels());
        // The game's largest cut of the picture (the "1000 pieces" class).
        std::printf("idle table 1000 pieces: %.1f %% of one core (all threads)\n", idle);
        std::printf("trail over table: median %.1f ms\n", bench::Median(walls));
        bursts.clear();
        trail.reset();
        velm::graphics::CParticleSystem::SetTextureLookup(velm::graphics::CParticleSystem::TextureLookup());
    }

    // One mouse message through the window's handlers.
    {
        const int n = 2000;
        const double start = bench::NowMs();
        for (int i = 0; i < n; ++i) window->OnMouseMove(Vector<int>(100 + i % 800, 100 + (i * 7) % 560), 0, false);
        std::printf("%-22s %.4f ms per message\n", "mouse move", (bench::NowMs() - start) / n);
    }

    // The level win over a group of every piece.
    {
        kesta::CCompositePuzzlePiecePtr all(new kesta::CCompositePuzzlePiece);
        for (const auto& p : pieces)
            if (p) all->Add(p);
        kesta::CCompositePuzzlePieceWidgetPtr group(new kesta::CCompositePuzzlePieceWidget(L"", all, 0, 8));
        group->SetSize(all->GetSize().X, all->GetSize().Y);
        for (const auto& wdg : widgets) wdg->AddFlags(velm::gui::CBaseWidget::FlagHidden);
        window->Win(group);
        report("level win", run(nullptr));
    }
    window.reset();
    puzzle.reset();
    pieces.clear();
    picture->RemoveUse();
    kesta::SetPlayFlow(nullptr);
    velm::gui::SetRenderer(nullptr);
    return 0;
}
