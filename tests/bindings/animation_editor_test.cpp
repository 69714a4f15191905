// The animation editor of the data folder (its window in windows.xml, its script
// in data/scripts) on a real host window: input posted as mouse messages moves
// the current frame and drags the picture, which leaves key points behind.
#include "gui_fixture.h"

#include <windows.h>

#include <cmath>
#include <memory>

#include "core/settings.h"
#include "gui/timeline_widget.h"
#include "gui/transformation_widget.h"
#include "gui/widget_factory.h"
#include "gui/window.h"
#include "gui/window_manager.h"
#include "gui/window_services.h"
#include "support/test_support.h"

namespace bindingstest {
namespace {

using velm::gui::CTimeLineWidget;
using velm::gui::CWindow;
using velm::gui::CWindowManager;

CWindowManager* g_manager = nullptr;

LRESULT CALLBACK EditorProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (g_manager) g_manager->WindowProc(hwnd, message, wparam, lparam);
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

// A shown 1024 by 768 window whose messages go to the window stack.
class EditorHost : public velm::gui::IWindowHost {
public:
    EditorHost() {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = &EditorProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"VelmAnimationEditorTest";
        RegisterClassW(&wc);
        RECT r = {0, 0, 1024, 768};
        AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
        window = CreateWindowExW(0, wc.lpszClassName, L"editor", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                 r.right - r.left, r.bottom - r.top, nullptr, nullptr, wc.hInstance, nullptr);
    }
    ~EditorHost() { DestroyWindow(window); }
    HWND GetHostWindow() override { return window; }
    void RunModal() override {}
    void EndModal() override {}
    HWND window;
};

class AnimationEditor : public GuiBindings {
protected:
    void SetUp() override {
        GuiBindings::SetUp();
        velm::gui::RegisterStandardWidgets();
        for (const wchar_t* file : {L"data/properties/gui/templates.xml", L"data/properties/gui/windows.xml"})
            ASSERT_TRUE(data.LoadXml(testsupport::SourcePath(file)));
        host->LoadScript(testsupport::SourcePath(L"data/scripts/animation_editor.lua"));
        const velm::core::CSettingsGroup* element =
            data.GetChild(L"GUI").GetChildByAttributeRef(L"window", L"id", L"animation_editor");
        ASSERT_TRUE(element);
        editor = new CWindow();
        editor->Load(*element, data.GetChild(L"GUITemplates"));
        g_manager = &manager;
        velm::gui::SetWindowHost(&windowHost);
        velm::gui::SetWindowManager(&manager);
        manager.SetMainWindow(editor);
        Frames(2);
        timeline = dynamic_cast<CTimeLineWidget*>(editor->GetWidget(L"timeline", true).get());
        picture = editor->GetWidget(L"picture", true);
        ASSERT_TRUE(timeline && picture);
    }
    void TearDown() override {
        manager.Clear();
        velm::gui::SetWindowHost(nullptr);
        velm::gui::SetWindowManager(nullptr);
        g_manager = nullptr;
        timeline = nullptr;
        picture.reset();
        editor.reset();
        Run("AnimationEditor = nil");
        Collect();
        GuiBindings::TearDown();
    }
    // Pumps the posted messages, then runs frames.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            manager.Update();
        }
    }
    void Post(UINT message, int x, int y, WPARAM keys) {
        PostMessageW(windowHost.window, message, keys, MAKELPARAM(x, y));
    }
    void Click(int x, int y) {
        Post(WM_MOUSEMOVE, x, y, 0);
        Post(WM_LBUTTONDOWN, x, y, MK_LBUTTON);
        Post(WM_LBUTTONUP, x, y, 0);
        Frames(2);
    }
    void Drag(int x, int y, int dx, int dy) {
        Post(WM_MOUSEMOVE, x, y, 0);
        Post(WM_LBUTTONDOWN, x, y, MK_LBUTTON);
        Post(WM_MOUSEMOVE, x + dx / 2, y + dy / 2, MK_LBUTTON);
        Post(WM_MOUSEMOVE, x + dx, y + dy, MK_LBUTTON);
        Post(WM_LBUTTONUP, x + dx, y + dy, 0);
        Frames(2);
    }
    // The window x of a frame on the time scale (timeline at 30, main panel at 90 in it).
    int ScaleX(int frame) const { return 30 + 90 + (int)timeline->GetPosByFrame(frame) + 1; }
    std::string KeyFrames() const {
        std::string out;
        const CTimeLineWidget::CAnimationBarWidget* bar = timeline->GetAnimationBarByUserData(1);
        if (!bar) return "no row";
        for (const auto& k : bar->GetKeyPointList()) out += std::to_string(k->GetFrame()) + " ";
        return out;
    }

    velm::core::CSettings data;
    CWindowManager manager;
    EditorHost windowHost;
    boost::intrusive_ptr<CWindow> editor;
    CTimeLineWidget* timeline = nullptr;
    velm::gui::CWidgetPtrT picture;
};

TEST_F(AnimationEditor, PostedInputMovesThePictureAlongItsKeyPoints) {
    EXPECT_EQ(KeyFrames(), "0 59 ");
    EXPECT_EQ(picture->GetOffset(), velm::misc::Vector<float>(60, 60));

    // A press on the time scale shows the picture where it is at that frame.
    Click(ScaleX(30), 400);
    EXPECT_EQ(timeline->GetCurrentFrame(), 30);
    const float t = 30.0f / 59.0f;
    EXPECT_NEAR(picture->GetOffset().X, 60 + 500 * t, 0.01);
    EXPECT_NEAR(picture->GetOffset().Y, 60 + 150 * t, 0.01);

    // Dragging the picture places it there at this frame: a new key point.
    const velm::misc::Vector<float> before = picture->GetOffset();
    Drag((int)before.X + 20, (int)before.Y + 20, 40, -30);
    EXPECT_EQ(KeyFrames(), "0 30 59 ");
    EXPECT_NEAR(picture->GetOffset().X, (int)before.X + 40 + (before.X - (int)before.X), 1.0);
    EXPECT_NEAR(picture->GetOffset().Y, (int)before.Y - 30 + (before.Y - (int)before.Y), 1.0);
    const velm::misc::Vector<float> placed = picture->GetOffset();

    // Halfway to it from the first key point at frame 15.
    Click(ScaleX(15), 400);
    EXPECT_EQ(timeline->GetCurrentFrame(), 15);
    EXPECT_NEAR(picture->GetOffset().X, (60 + placed.X) / 2, 0.5);
    EXPECT_NEAR(picture->GetOffset().Y, (60 + placed.Y) / 2, 0.5);
    EXPECT_TRUE(Reports().empty()) << Reports()[0];
}

} // namespace
} // namespace bindingstest
