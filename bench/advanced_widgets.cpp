// The advanced widgets under load, in the game's look: a tree of 2000 expanded
// rows, a list of 1000 lines and a multi-line edit of 20,000 characters.
// Measures Update + Render per frame (at the top and scrolled to the middle:
// rows out of view must not cost like visible ones), the time to add 1000
// lines to a list, and the latency of one keystroke in the big edit.
// Usage: bench_advanced_widgets [frames] [data folder]   (default 60, "data")
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_window.h"
#include "core/settings.h"
#include "core/timer.h"
#include "graphics/image.h"
#include "graphics/renderer.h"
#include "graphics/renderer_surface_factory.h"
#include "graphics/resource_manager.h"
#include "gui/edit_widget.h"
#include "gui/gui_services.h"
#include "gui/list_widget.h"
#include "gui/tree_widget.h"

using namespace velm;

namespace {

// Parent for each measured widget in turn; its absolute position is a default-constructed vector
// rather than one taken from a parent, since nothing sits above it.
class Root : public gui::CBaseWidget {
public:
    Root() : CBaseWidget(L"root") {}
    misc::Vector<float> GetAbsPos(bool) const override { return misc::Vector<float>(); }
};

// Median milliseconds of Update + Render of the root over the frames.
double FrameMs(graphics::CRenderer& renderer, Root& root, int frames) {
    // One sample per frame that began; if every BeginScene fails, times stays empty and Median
    // returns 0.
    std::vector<double> times;
    // Three more passes than asked, and the first three are dropped below: with frames = 60 the
    // loop runs 63 times and keeps at most 60 samples.
    for (int f = 0; f < frames + 3; ++f) {
        // Pumps pending window messages between frames so the shown window keeps answering.
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        // A frame whose scene cannot begin is skipped without a sample, so fewer than frames
        // values may reach the median.
        if (!renderer.BeginScene()) continue;
        // The clock brackets only Update and Render; EndScene, which hands the frame to the
        // device, stays outside the measurement.
        const double start = bench::NowMs();
        root.Update();
        root.Render(renderer);
        const double end = bench::NowMs();
        renderer.EndScene();
        if (f >= 3) times.push_back(end - start);
    }
    return bench::Median(times);
}

// Progress mark on stderr with the current counter time, flushed at once so it is written before
// the next step starts.
void Note(const char* what) {
    std::fprintf(stderr, "%.0f ms: %s\n", bench::NowMs(), what);
    std::fflush(stderr);
}

// The returned settings are destroyed at the end of the full expression that calls Parse, so a
// group taken from them with GetFirstChild is only valid inside that same expression, as in the
// Load calls below.
std::unique_ptr<core::CSettings> Parse(const std::string& body) {
    std::unique_ptr<core::CSettings> s(new core::CSettings());
    const std::string text = "<?xml version=\"1.0\"?>" + body;
    s->ParseXml(text.data(), (int)text.size());
    return s;
}

} // namespace

int main(int argc, char** argv) {
    // At least one frame: a zero, negative or non-numeric argument (atoi gives 0) becomes 1.
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    const std::string data = argc > 2 ? argv[2] : "data";
    // Every resource, font and template path below is relative, so the data folder has to be the
    // working directory before anything loads.
    if (!SetCurrentDirectoryA(data.c_str())) {
        std::fprintf(stderr, "no data folder %s (run from the source tree or pass it)\n", data.c_str());
        return 1;
    }
    bench::Host host;
    host.window = bench::MakeWindow(L"advanced widgets bench");
    graphics::CRenderer renderer(&host);
    if (!renderer.InitWindow(false, true, 1024, 768)) {
        std::fprintf(stderr, "renderer set-up failed\n");
        return 1;
    }
    renderer.SetSourceResolution(1024, 768);
    // One clock serves both the GUI and the images, so widget and image timing advance together.
    core::CTimeManager manager;
    gui::SetTimeManager(&manager);
    graphics::CImage::SetTimeManager(&manager);
    core::CRendererSurfaceFactory factory(&renderer);
    core::CResourceManager resources;
    resources.SetSurfaceFactory(&factory);
    graphics::CImage::SetResourceManager(&resources);
    // All three files must load; the first that fails ends the run with exit code 1.
    core::CSettings files[3];
    const wchar_t* names[3] = {L"properties/resources/resources.xml", L"properties/resources/fonts.xml",
                               L"properties/gui/templates.xml"};
    for (int i = 0; i < 3; ++i)
        if (!files[i].LoadXml(names[i])) {
            std::fprintf(stderr, "cannot read %ls\n", names[i]);
            return 1;
        }
    // From resources.xml only the groups whose id is load or gui are loaded.
    for (const core::SettingsGroupPtrT& group : files[0].GetChild(L"Resources").GetChildren())
        if (group->GetValue(L"id") == L"load" || group->GetValue(L"id") == L"gui") resources.LoadResources(*group);
    resources.LoadResources(files[1].GetChild(L"Fonts"));
    // Each widget's Load resolves its 'standard' template through this group.
    const core::CSettingsGroup& templates = files[2].GetChild(L"GUITemplates");

    // The tree: 100 groups of 19 items, all open (2000 rows).
    boost::intrusive_ptr<Root> root(new Root());
    root->SetSize(1024, 768);
    gui::CTreeWidgetPtrT tree(new gui::CTreeWidget());
    tree->Load(Parse("<tree_widget tree_template='standard'/>")->GetFirstChild(), templates);
    tree->SetSize(400, 700);
    const double treeStart = bench::NowMs();
    // 100 groups, each with 19 items, give 100 × 20 = 2000 rows; groups carry user data 0..99 and
    // items 1000 + g·19 + i, which is 1000..2899, so the two ranges never collide.
    for (int g = 0; g < 100; ++g) {
        gui::CTreeWidget::CNode* group =
            tree->AddNode(graphics::CImage(), L"Group " + std::to_wstring(g), nullptr, 0, g);
        // Groups are raised open so that all 2000 rows count when the tree lays out and draws.
        group->RaiseFlag(gui::CTreeWidget::CNode::FlagGroup | gui::CTreeWidget::CNode::FlagExpanded);
        for (int i = 0; i < 19; ++i)
            tree->AddNode(graphics::CImage(), L"Picture number " + std::to_wstring(i), group, 0, 1000 + g * 19 + i);
    }
    // Build time is taken before the tree joins the root, so it contains no layout or drawing.
    const double treeBuild = bench::NowMs() - treeStart;
    Note("treeBuild");
    root->AddWidget(tree);
    const double treeTop = FrameMs(renderer, *root, frames);
    Note("treeTop");
    // User data 1000 + 50·19 = 1950 is item 0 of group 50, which is row 1001 of 2000, about the
    // middle.
    tree->ScrollToNode(*tree->FindNodeByUserData(1000 + 50 * 19));
    const double treeMiddle = FrameMs(renderer, *root, frames);
    Note("treeMiddle");
    const double hitStart = bench::NowMs();
    // 1000 moves at x = 50, with y running from 10 to 590 in steps of 20 and repeating every 30
    // moves; the total is divided by 1000 to give the time per move.
    for (int i = 0; i < 1000; ++i) tree->OnMouseMove(misc::Vector<int>(50, 10 + (i % 30) * 20), 0, false);
    const double treeMove = (bench::NowMs() - hitStart) / 1000;
    // Each scenario is measured with only its own widget attached to the root.
    root->RemoveAllWidgets();

    // The list: 1000 lines added one by one.
    gui::CListWidgetPtrT list(new gui::CListWidget());
    list->Load(Parse("<list_widget list_template='standard' list_height='20'/>")->GetFirstChild(), templates);
    const double addStart = bench::NowMs();
    // Timed while the list is not yet attached, so only the adding is measured.
    for (int i = 0; i < 1000; ++i) list->AddLine(L"Player profile " + std::to_wstring(i));
    const double addMs = bench::NowMs() - addStart;
    Note("addMs");
    root->AddWidget(list);
    const double listTop = FrameMs(renderer, *root, frames);
    // 500 is half of the 1000 lines added.
    list->GetScrollBar()->SetValue(500);
    const double listMiddle = FrameMs(renderer, *root, frames);
    Note("listMiddle");
    root->RemoveAllWidgets();

    // The edit: 400 lines of 49 characters and a line feed.
    gui::CEditWidgetPtrT edit(new gui::CEditWidget());
    edit->Load(Parse("<edit_widget edit_template='standard' multiline='true' vert_scroll='true' "
                     "horz_scroll='true'/>")
                   ->GetFirstChild(),
               templates);
    edit->SetSize(600, 500);
    std::wstring text;
    // 400 lines of 49 copies of a letter cycling a to z, plus a line feed, give 400 × 50 = 20,000
    // characters; the printed size confirms this.
    for (int i = 0; i < 400; ++i) text += std::wstring(49, (wchar_t)(L'a' + i % 26)) + L'\n';
    edit->SetText(text);
    Note("edit->SetText(text);");
    // An empty selection at 10000 puts the caret halfway through the text.
    edit->SelectText(10000, 10000);
    edit->SetFocused(true);
    root->AddWidget(edit);
    const double editFrame = FrameMs(renderer, *root, frames);
    Note("editFrame");
    // Each pass types x and then deletes it, so the text ends unchanged; the total time is divided
    // by 2 × 50 = 100 events.
    const int keys = 50;
    const double keyStart = bench::NowMs();
    for (int i = 0; i < keys; ++i) {
        edit->OnChar(L'x', 0, 0, false);
        edit->OnKeyDown(VK_BACK, 0, 0, false);
    }
    const double keyMs = (bench::NowMs() - keyStart) / (2 * keys);
    root->RemoveAllWidgets();

    std::printf("%d frames each, Update + Render medians\n", frames);
    std::printf("tree of 2000 open rows: built in %.1f ms; frame at the top %.3f ms, in the middle %.3f ms; "
                "mouse move %.3f ms\n",
                treeBuild, treeTop, treeMiddle, treeMove);
    std::printf("list of 1000 lines: added in %.1f ms; frame at the top %.3f ms, in the middle %.3f ms\n", addMs,
                listTop, listMiddle);
    std::printf("edit of %d characters: frame %.3f ms; keystroke (type or delete, with its commit) %.3f ms\n",
                (int)text.size(), editFrame, keyMs);
    // The image class keeps a static pointer to resources, a local of main; it is cleared here
    // before that local is destroyed.
    graphics::CImage::SetResourceManager(nullptr);
    return 0;
}
