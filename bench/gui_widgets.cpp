// The widget core under load: 1000 64x64 image widgets from one texture, half of
// them running position or colour effects. Measures the CPU time of the tree's
// Update and Render per frame, and the cost of one mouse move delivered as the
// window stack does (hit-test pass, then broadcast pass) over the 1000 children.
// Then a timeline editor of 20 rows with 50 key points each: Update and Render per
// frame (run from the checkout, so the editor's pictures load from data/).
// Usage: bench_gui_widgets [frames]   (default 120 measured frames)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_window.h"
#include "core/settings.h"
#include "core/timer.h"
#include "graphics/animated_texture.h"
#include "graphics/image.h"
#include "graphics/renderer.h"
#include "graphics/renderer_surface_factory.h"
#include "graphics/resource_manager.h"
#include "graphics/surface.h"
#include "graphics/texture.h"
#include "gui/effect.h"
#include "gui/gui_services.h"
#include "gui/table_widget.h"
#include "gui/timeline_widget.h"
#include "gui/widget.h"
#include "gui/widget_factory.h"

using namespace velm;
using velm::misc::Vector;

namespace {

// ImageWidget falls back to this texture when the widget registry builds it by name with no
// arguments. It must therefore be set before the table XML loads.
const graphics::CAnimatedTexture* g_texture = nullptr;

// Draws one image over its size.
class ImageWidget : public gui::CWidget {
public:
    // The default arguments let the registry construct the widget without arguments. The mask goes
    // to CWidget unchanged.
    ImageWidget(const graphics::CAnimatedTexture* texture = g_texture, int mask = 0)
        : CWidget(L"", 0, mask), m_image(texture) {
        SetSize(64, 64);
    }
    // The widget reports 64x24 to a layout, although it starts at 64x64.
    Vector<float> GetPreferredSize() const override { return Vector<float>(64, 24); }
    void DoDraw(graphics::CRenderer& renderer) override {
        // The image is stretched over the current size, so a layout that resizes the widget
        // resizes the picture.
        m_image.Draw(&renderer, misc::Rect<float>(0, 0, GetSize().X, GetSize().Y));
        // The base drawing runs after the image, so anything it draws lies on top.
        CWidget::DoDraw(renderer);
    }

private:
    graphics::CImage m_image;
};

class Root : public gui::CBaseWidget {
public:
    Root() : CBaseWidget(L"root") {}
    // The root reports the origin as its absolute position, whatever the argument.
    Vector<float> GetAbsPos(bool) const override { return Vector<float>(); }
};

// A titled table of `rows` rows of three image cells, ten rows shown at once.
std::string TableXml(int rows) {
    std::string xml = "<?xml version=\"1.0\"?><table_widget table_height=\"10\" has_title=\"true\" "
                      "enable_selection=\"true\"><named_object name=\"rows\"><rows>";
    // Each row holds three cells, so 200 rows build 600 bench_image widgets, of which ten rows are
    // shown.
    for (int r = 0; r < rows; ++r)
        xml += "<row><cell><bench_image/></cell><cell flex=\"1\"><bench_image/></cell><cell><bench_image/></cell>"
               "</row>";
    return xml + "</rows></named_object></table_widget>";
}

// Median milliseconds of Update and of Render of one widget tree over the frames.
std::pair<double, double> TreeFrame(graphics::CRenderer& renderer, gui::CBaseWidget& tree, int frames) {
    std::vector<double> updates, renders;
    // The first 5 frames are drawn but not counted.
    for (int f = 0; f < frames + 5; ++f) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        // If BeginScene fails, the frame is skipped uncounted, so fewer than frames samples may be
        // collected.
        if (!renderer.BeginScene()) continue;
        // Only Update and Render are timed, inside the scene. EndScene is left out.
        const double start = bench::NowMs();
        tree.Update();
        const double updated = bench::NowMs();
        tree.Render(renderer);
        const double end = bench::NowMs();
        renderer.EndScene();
        if (f < 5) continue;
        updates.push_back(updated - start);
        renders.push_back(end - updated);
    }
    return std::make_pair(bench::Median(updates), bench::Median(renders));
}

// A timeline of 600 frames, 20 rows of 50 key points (a span between each pair).
void TimelineBench(graphics::CRenderer& renderer, int frames) {
    // The resource manager is local and makes its textures through this renderer.
    core::CRendererSurfaceFactory surfaces(&renderer);
    core::CResourceManager resources;
    resources.SetSurfaceFactory(&surfaces);
    const std::string pictures =
        "<?xml version=\"1.0\"?><Resources>"
        "<image id=\"key\" file=\"data/images/gui/timeline_keypoint.png\"/>"
        "<image id=\"span\" file=\"data/images/gui/timeline_span.png\"/>"
        "<image id=\"span_on\" file=\"data/images/gui/timeline_span_assigned.png\"/>"
        "<image id=\"row\" file=\"data/images/gui/timeline_row.png\"/>"
        "<image id=\"scale\" file=\"data/images/gui/timeline_scale.png\"/>"
        "<image id=\"thumb\" file=\"data/images/gui/timeline_thumb.png\"/></Resources>";
    core::CSettings resourceXml;
    resourceXml.ParseXml(pictures.data(), (int)pictures.size());
    resources.LoadResources(resourceXml);
    // CImage looks pictures up in the local manager. It is reset to nullptr before returning,
    // because the manager dies with this function.
    graphics::CImage::SetResourceManager(&resources);
    // A length of 60 at 10 frames per second gives the 600 frames the key points are spread over.
    const std::string text =
        "<?xml version=\"1.0\"?><time_line_widget width=\"1000\" height=\"400\" length=\"60\" "
        "frames_per_second=\"10\" keypoint_image=\"key\" anim_image_normal=\"span\" "
        "anim_image_assigned=\"span_on\" anim_bar_image=\"row\" scale_bar_image=\"scale\" thumb_image=\"thumb\">"
        "<button_widget id=\"button_close\" abs_pos=\"true\" width=\"16\" height=\"16\"/>"
        "<image_widget id=\"panel_labels\" abs_pos=\"true\" width=\"100\" height=\"10\"/>"
        "<image_widget id=\"panel_main\" abs_pos=\"true\" x=\"100\" width=\"880\" height=\"400\">"
        "<image_widget id=\"panel_scale\" abs_pos=\"true\" width=\"880\" height=\"24\"/>"
        "<image_widget id=\"panel_animations\" abs_pos=\"true\" y=\"24\" width=\"880\" height=\"360\"/>"
        "</image_widget><image_widget id=\"panel_animation_bar\" abs_pos=\"true\" width=\"10\" height=\"20\"/>"
        "</time_line_widget>";
    core::CSettings xml;
    xml.ParseXml(text.data(), (int)text.size());
    core::CSettingsGroup noTemplates(L"GUITemplates");
    // Registration lets Load build the button_widget and image_widget children named in the XML.
    gui::RegisterStandardWidgets();  // its panels and close button
    boost::intrusive_ptr<Root> root(new Root());
    root->SetSize(1024, 768);
    gui::CTimeLineWidgetPtrT timeline(new gui::CTimeLineWidget());
    timeline->Load(xml.GetFirstChild(), noTemplates);
    root->AddWidget(timeline);
    for (int r = 0; r < 20; ++r) {
        gui::CTimeLineWidget::CAnimationBarWidget* bar = timeline->AddAnimationBar(L"row", r);
        // The loop stops at the first row AddAnimationBar refuses, so fewer than 20 rows may be
        // measured.
        if (!bar) break;
        // Key points are 12 frames apart, shifted by 0 to 4 frames per row. The last one, at
        // 49*12+4 = 592, stays inside 600.
        for (int k = 0; k < 50; ++k) bar->InsertKeyPoint(k * 12 + r % 5, k % 3 == 0, k);
    }
    const auto times = TreeFrame(renderer, *root, frames);
    // Render includes the batches flushed while drawing (rows, spans and key points
    // take turns with their textures), which the first figures leave to EndScene.
    std::printf("timeline of %u rows x 50 key points (%s pictures): Update %.3f ms, Render %.3f ms a frame\n",
                timeline->EnumAnimationBars(), resources.GetTextureCount() == 6 ? "with" : "WITHOUT",
                times.first, times.second);
    // The timeline is detached and released before the resource manager is unset, while its
    // pictures can still be looked up.
    root->RemoveAllWidgets();
    timeline.reset();
    graphics::CImage::SetResourceManager(nullptr);
}

} // namespace

int main(int argc, char** argv) {
    // A non-numeric argument parses as 0 and is raised to 1.
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 120;
    const int kWidgets = 1000;
    const int kMoves = 10000;
    bench::Host host;
    host.window = bench::MakeWindow(L"widget bench");
    graphics::CRenderer renderer(&host);
    if (!renderer.InitWindow(false, true, 1024, 768)) {
        std::fprintf(stderr, "renderer set-up failed\n");
        return 1;
    }
    renderer.SetSourceResolution(1024, 768);

    graphics::CSurface surface(64, 64, graphics::CSurface::PF_A8R8G8B8, 0);
    if (!renderer.CreateSurface(surface, false)) {
        std::fprintf(stderr, "texture creation failed\n");
        return 1;
    }
    surface.CreateBuffer();
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) surface.GetBuffer()[y * 64 + x] = 0xFF000000u | (unsigned)(x * 4) << 16 | (unsigned)(y * 4);
    surface.CommitBits();
    graphics::CAnimatedTexture texture;
    texture.Frames.resize(1);
    // A one-frame animated texture wraps the surface, so every widget shares the same texture.
    texture.Frames[0].Texture = graphics::CTexture(&surface);
    texture.Width = texture.Height = 64;

    core::CTimeManager manager;
    // One time manager drives both the widgets and the images. It is advanced once per frame,
    // outside the timed span.
    gui::SetTimeManager(&manager);
    graphics::CImage::SetTimeManager(&manager);

    boost::intrusive_ptr<Root> root(new Root());
    root->SetSize(1024, 768);
    // The masks go on i%4==0, position effects on i%4==1 and colour effects on i%4==3. That is 250
    // of each, and i%4==2 gets nothing.
    for (int i = 0; i < kWidgets; ++i) {
        // Every fourth one takes mouse moves in the broadcast pass.
        const int mask = i % 4 == 0 ? gui::CWidget::BroadcastOnMouseMove : 0;
        gui::CWidgetPtrT w(new ImageWidget(&texture, mask));
        // The offsets wrap at 960 and 704, so each 64x64 widget stays inside 1024x768 (960+64 =
        // 1024, 704+64 = 768).
        w->SetOffset((float)((i * 37) % 960), (float)((i * 53) % 704));
        root->AddWidget(w);
        if (i % 4 == 1)
            w->AddEffect(new gui::CPositionChangeEffect(Vector<float>(500, 300), 1e9f, 0, nullptr));
        else if (i % 4 == 3)
            w->AddEffect(new gui::CColorChangeEffect(graphics::Color(0, 0, 0, 0), 1e9f, 0, nullptr));
    }

    std::vector<double> update, draw, frame;
    for (int f = 0; f < frames + 5; ++f) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        manager.Update();
        const double start = bench::NowMs();
        root->Update();
        const double updated = bench::NowMs();
        // A failed BeginScene drops the whole frame, including its already measured Update.
        if (!renderer.BeginScene()) continue;
        const double begun = bench::NowMs();
        root->Render(renderer);
        const double drawn = bench::NowMs();
        renderer.EndScene();
        const double end = bench::NowMs();
        if (f < 5) continue;  // warm-up
        update.push_back(updated - start);
        draw.push_back(drawn - begun);
        frame.push_back(end - start);
    }
    // If every BeginScene failed there is nothing to take medians of, so the run stops with an
    // error.
    if (frame.empty()) {
        std::printf("no frame could be drawn\n");
        return 1;
    }

    const double moveStart = bench::NowMs();
    int consumed = 0;
    // The 10000 positions step by (7, 13) modulo the screen. Each is sent twice, first with false
    // and then with true. consumed adds one per call that returned true, so at most 20000.
    for (int i = 0; i < kMoves; ++i) {
        const Vector<int> p((i * 7) % 1024, (i * 13) % 768);
        consumed += root->OnMouseMove(p, 0, false);
        consumed += root->OnMouseMove(p, 0, true);
    }
    const double moveMs = bench::NowMs() - moveStart;

    std::printf("%d image widgets 64x64 from one texture, %d with position effects, %d with colour effects, %d frames\n",
                kWidgets, kWidgets / 4, kWidgets / 4, frames);
    std::printf("tree Update: median %.3f ms\n", bench::Median(update));
    std::printf("tree Render (until EndScene): median %.3f ms\n", bench::Median(draw));
    std::printf("Update + Render: median %.3f ms (target under 3 ms)\n", bench::Median(update) + bench::Median(draw));
    std::printf("whole frame with EndScene: median %.3f ms\n", bench::Median(frame));
    // The time per position covers both passes, converted from ms to microseconds.
    std::printf("mouse move over %d children, hit-test and broadcast pass: %.2f us each (target under 100 us), "
                "%d passes consumed\n",
                kWidgets, moveMs * 1000.0 / kMoves, consumed);
    // The 1000 widgets are removed before the tables, so the tables are timed on their own.
    root->RemoveAllWidgets();

    // Tables: a 200-row one against a 10-row one; both show ten rows.
    g_texture = &texture;
    // g_texture is already set here, so every bench_image the tables build draws the gradient
    // texture.
    gui::RegisterWidget<ImageWidget>(L"bench_image");
    core::CSettingsGroup noTemplates(L"GUITemplates");
    double loadMs = 0;
    gui::CTableWidgetPtrT tables[2];
    const int rowCounts[2] = {200, 10};
    for (int i = 0; i < 2; ++i) {
        core::CSettings xml;
        const std::string text = TableXml(rowCounts[i]);
        xml.ParseXml(text.data(), (int)text.size());
        const double start = bench::NowMs();
        tables[i] = new gui::CTableWidget();
        tables[i]->Load(xml.GetFirstChild(), noTemplates);
        // Only the 200-row table's Load is timed. The 10-row one serves as the comparison for
        // Update and Render.
        if (i == 0) loadMs = bench::NowMs() - start;
    }
    const auto big = TreeFrame(renderer, *tables[0], frames), small = TreeFrame(renderer, *tables[1], frames);
    std::printf("table of 200 rows x 3 cells, 10 shown: Load %.2f ms; Update %.3f ms, Render %.3f ms a frame\n",
                loadMs, big.first, big.second);
    std::printf("table of 10 rows x 3 cells: Update %.3f ms, Render %.3f ms a frame\n", small.first,
                small.second);
    tables[0].reset();
    tables[1].reset();

    TimelineBench(renderer, frames);
    // The surface is released last, after every widget and table that drew its texture is gone.
    surface.Release();
    return 0;
}
