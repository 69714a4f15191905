// The advanced widgets in a window loaded through the factory from the game's
// own looks, pictures and fonts, on the device: posted input types into the
// edit box and picks lines, and the frame shows the result.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/renderer_surface_factory.h"
#include "graphics/resource_manager.h"
#include "gui/combo_box_widget.h"
#include "gui/cursor.h"
#include "gui/edit_widget.h"
#include "gui/image_box_widget.h"
#include "gui/list_widget.h"
#include "gui/radio_group_widget.h"
#include "gui/tree_widget.h"
#include "gui/widget_factory.h"
#include "gui/window.h"
#include "support/device_fixture.h"
#include "support/test_support.h"
#include "window_fixtures.h"

using namespace guitest;
using namespace velm::gui;
using velm::core::CSettings;

namespace {

// Records the actions that reach it as "action:sender".
class RecordingWindow : public CWindow {
public:
    // Each entry is the action followed by the sender's id, or "-" when there is no sender; tests
    // clear the list just before the step they check, so actions raised while loading or focusing
    // do not count.
    std::vector<std::wstring> actions;
    void OnChildAction(const std::wstring& action, CWidget* sender) override {
        actions.push_back(action + L":" + (sender ? sender->GetId() : L"-"));
        // The action is recorded first and then handed on to the base window, so the base window
        // still handles it as usual.
        CWindow::OnChildAction(action, sender);
    }
};

// One widget of each advanced kind, each naming a look from the loaded GUI templates. The list
// holds six strings but is four lines high, the combo starts on its second entry ("Medium"), and
// the radio group spreads seven buttons over three columns; the tests below check these values.
const char* const kWindow =
    "<window id='dlg' window_template='dialog' orient='vertical'>"
    "<edit_widget id='name' edit_template='standard' max_chars='12' width='300'/>"
    "<list_widget id='profiles' list_template='standard' list_height='4' width='300'>"
    "<named_object name='strings'><strings><string text='Anna'/><string text='Bob'/><string text='Cleo'/>"
    "<string text='Dan'/><string text='Eve'/><string text='Finn'/></strings></named_object></list_widget>"
    "<combobox_widget id='pick' combobox_template='standard' width='300' selected='1' layer='-1'>"
    "<named_object name='strings'><strings><string text='Small'/><string text='Medium'/>"
    "<string text='Large'/></strings></named_object></combobox_widget>"
    "<radio_group_widget id='radio' checkbox_template='standard' columns_count='3'>"
    "<buttons><b caption='One'/><b caption='Two'/><b caption='Three'/><b caption='Four'/><b caption='Five'/>"
    "<b caption='Six'/><b caption='Seven'/></buttons></radio_group_widget>"
    "<image_box_widget id='box' imagebox_template='panel' frame_image='gui_panel_back'/>"
    "<tree_widget id='tree' tree_template='standard' width='300' height='100'/>"
    "</window>";

// SetUp moves into the data folder before the three settings files load by relative path. It also
// gives the resource manager its surface factory and hands the manager to CImage before any
// resource or the window is loaded.
class AdvancedWindow : public testsupport::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // If the base setup hit a fatal failure, returning here skips the rest of the setup.
        if (HasFatalFailure()) return;
        RegisterStandardWidgets();
        // The current directory is saved so that TearDown can restore it; TearDown skips the
        // restore when this stays empty.
        wchar_t old[MAX_PATH];
        GetCurrentDirectoryW(MAX_PATH, old);
        m_oldDir = old;
        ASSERT_TRUE(SetCurrentDirectoryW(testsupport::SourcePath(L"data").c_str()));
        m_factory.reset(new velm::core::CRendererSurfaceFactory(&R()));
        m_resources.reset(new velm::core::CResourceManager());
        m_resources->SetSurfaceFactory(m_factory.get());
        velm::graphics::CImage::SetResourceManager(m_resources.get());
        // The order of these files fixes their slots in m_data: 0 for resources, 1 for fonts, 2
        // for GUI templates, as the lines below index them. The narrow path is widened one char at
        // a time, which keeps ASCII paths unchanged.
        for (const char* file : {"properties/resources/resources.xml", "properties/resources/fonts.xml",
                                 "properties/gui/templates.xml"}) {
            m_data.emplace_back(new CSettings());
            ASSERT_TRUE(m_data.back()->LoadXml(std::wstring(file, file + strlen(file))));
        }
        // Only the resource groups whose id is "load" or "gui" are loaded; the fonts file follows.
        for (const velm::core::SettingsGroupPtrT& group : m_data[0]->GetChild(L"Resources").GetChildren())
            if (group->GetValue(L"id") == L"load" || group->GetValue(L"id") == L"gui")
                m_resources->LoadResources(*group);
        m_resources->LoadResources(m_data[1]->GetChild(L"Fonts"));

        m_xml = ParseSettings(kWindow);
        window = new RecordingWindow();
        window->Load(m_xml->GetFirstChild(), m_data[2]->GetChild(L"GUITemplates"));
        // The layout runs on the loaded tree before the window is offset to (20, 20) and made the
        // stack's main window.
        window->UpdateLayout();
        window->SetOffset(20, 20);
        stack.SetMainWindow(window);
        stack.Update();
        CCursor::Instance()->EnableCustomCursors(false);
        edit = GetChildWidget<CEditWidget>(window.get(), L"name");
        list = GetChildWidget<CListWidget>(window.get(), L"profiles");
        combo = GetChildWidget<CComboBoxWidget>(window.get(), L"pick");
        radio = GetChildWidget<CRadioButtonGroupWidget>(window.get(), L"radio");
        box = GetChildWidget<CImageBoxWidget>(window.get(), L"box");
        tree = GetChildWidget<CTreeWidget>(window.get(), L"tree");
    }
    // Teardown releases things in turn: the window first, then CImage's link to the manager is
    // cleared before the manager is destroyed, and the factory the manager uses goes last.
    void TearDown() override {
        window.reset();
        velm::graphics::CImage::SetResourceManager(nullptr);
        m_resources.reset();
        m_factory.reset();
        if (!m_oldDir.empty()) SetCurrentDirectoryW(m_oldDir.c_str());
    }

    // A client point inside a widget, from its top-left corner.
    Vector<int> Point(const CWidget& w, float dx, float dy) const {
        // The absolute position is in floats; adding the offsets and truncating to int gives the
        // client point used in the posted mouse messages.
        const Vector<float> at = w.GetAbsPos(true);
        return Vector<int>((int)(at.X + dx), (int)(at.Y + dy));
    }
    // A press and a release at one point are both posted and then pumped, so the stack receives
    // them in order through the message loop.
    void Click(const Vector<int>& p) {
        host.Post(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.X, p.Y));
        host.Post(WM_LBUTTONUP, 0, MAKELPARAM(p.X, p.Y));
        testsupport::PumpMessages();
    }
    void Type(const std::wstring& text) {
        // Each character is posted as one WM_CHAR with a repeat count of 1, and a tab is posted
        // like any other character.
        for (wchar_t c : text) host.Post(WM_CHAR, c, 1);
        testsupport::PumpMessages();
    }
    void Draw() {
        // The stack is updated before rendering, so the captured frame reflects the input handled
        // so far.
        stack.Update();
        ASSERT_TRUE(Frame([&] { window->Render(R()); }));
    }

    std::wstring m_oldDir;
    std::unique_ptr<velm::core::CRendererSurfaceFactory> m_factory;
    std::unique_ptr<velm::core::CResourceManager> m_resources;
    std::vector<std::unique_ptr<CSettings>> m_data;
    std::unique_ptr<CSettings> m_xml;
    CWindowManager stack;
    StackHost host{stack};
    boost::intrusive_ptr<RecordingWindow> window;
    CEditWidgetPtrT edit;
    CListWidgetPtrT list;
    CComboBoxWidgetPtrT combo;
    CRadioButtonGroupWidgetPtrT radio;
    CImageBoxWidgetPtrT box;
    CTreeWidgetPtrT tree;
};

// Beyond checking that the factory built each widget, this checks the values the markup and looks
// imply: four lines of font height plus 8 for the list, the combo label showing the entry picked
// by selected='1', and the image box taking the frame picture's height.
TEST_F(AdvancedWindow, FactoryBuildsEveryKindInTheGameLook) {
    ASSERT_TRUE(edit && list && combo && radio && box && tree);
    EXPECT_NE(nullptr, edit->GetFont());
    EXPECT_NE(nullptr, list->GetFont());
    EXPECT_NE(nullptr, tree->GetFont());
    EXPECT_EQ(6u, list->EnumLines());
    EXPECT_TRUE(list->GetScrollBar() && !list->GetScrollBar()->IsHidden()) << "six lines in room for four";
    EXPECT_EQ(4 * list->GetFont()->PixHeight + 8.0f, list->GetSize().Y);
    EXPECT_EQ(12, tree->GetCheckTexture(0).GetRect().Width) << "the two-frame expand box";
    EXPECT_TRUE(combo->IsLoaded());
    EXPECT_EQ(L"Medium", combo->GetLabel()->GetText());
    EXPECT_FALSE(combo->IsListShown());
    EXPECT_EQ(combo->GetButton()->GetSize().Y, combo->GetSize().Y);
    EXPECT_EQ(48.0f, box->GetSize().Y) << "the frame picture's height";
    EXPECT_EQ(12.0f, box->GetInsets().Left);
}

// The click gives the edit focus. The tab in the typed text does not reach the text. Backspace
// then removes '!' and the left arrow moves the caret from the end of "Bob Smith" (9) back to 8.
TEST_F(AdvancedWindow, PostedInputTypesIntoTheEditAndPicksALine) {
    Click(Point(*edit, 20, edit->GetSize().Y / 2));
    EXPECT_TRUE(edit->IsFocused());
    Type(L"Bob Smith\t!");
    EXPECT_EQ(L"Bob Smith!", edit->GetText());
    host.Post(WM_KEYDOWN, VK_BACK, 1);
    host.Post(WM_KEYDOWN, VK_LEFT, 1);
    testsupport::PumpMessages();
    EXPECT_EQ(L"Bob Smith", edit->GetText());
    EXPECT_EQ(8, edit->GetCaret());

    const float h = (float)list->GetFont()->PixHeight;
    window->actions.clear();
    Click(Point(*list, 30, list->GetInsets().Top + h * 1.5f));
    EXPECT_EQ(1, list->GetSelectedLine());
    EXPECT_EQ((std::vector<std::wstring>{L"line_selected:profiles"}), window->actions);
    Draw();
    // The selected line's background in the look's selection colour, right of its text.
    const Vector<int> p = Point(*list, list->GetBackground()->GetSize().X - 20, list->GetInsets().Top + h * 1.5f);
    // The pixel near the right end of the selected line must be close to the selection colour,
    // while the same point on the third line, which is not selected, must not be.
    EXPECT_TRUE(testsupport::Near(Pixel(p.X, p.Y), 194, 227, 223));
    const Vector<int> q = Point(*list, list->GetBackground()->GetSize().X - 20, list->GetInsets().Top + h * 2.5f);
    EXPECT_FALSE(testsupport::Near(Pixel(q.X, q.Y), 194, 227, 223));
}

TEST_F(AdvancedWindow, ComboOpensOnItsLabelAndClosesOnAChoice) {
    window->actions.clear();
    // A press near the combo's top-left lands on its label, which opens the list.
    Click(Point(*combo, 20, 5));
    EXPECT_TRUE(combo->IsListShown());
    EXPECT_EQ((std::vector<std::wstring>{L"list_showed:pick"}), window->actions);
    // While the list is shown, the combo's height is the button's height plus the inner list's
    // height.
    EXPECT_EQ(combo->GetButton()->GetSize().Y + combo->GetList()->GetSize().Y, combo->GetSize().Y);
    Draw();
    const CListWidget& inner = *combo->GetList();
    const float h = (float)inner.GetFont()->PixHeight;
    window->actions.clear();
    // 2.5 line heights into the inner list is the middle of its third line, "Large".
    Click(Point(inner, 30, inner.GetInsets().Top + h * 2.5f));
    EXPECT_FALSE(combo->IsListShown());
    EXPECT_EQ(L"Large", combo->GetLabel()->GetText());
    // The inner list takes its id from the look it loads from.
    EXPECT_EQ((std::vector<std::wstring>{L"line_selected:standard", L"line_selected:pick"}), window->actions);
    // A press elsewhere closes an open list and raises nothing.
    combo->ShowList(true);
    window->actions.clear();
    Click(Point(*edit, 5, 5));
    EXPECT_FALSE(combo->IsListShown());
    EXPECT_EQ(combo->GetButton()->GetSize().Y, combo->GetSize().Y);
    // Closing the combo this way must not raise any action with "pick" as the sender.
    for (const std::wstring& a : window->actions) EXPECT_EQ(std::wstring::npos, a.find(L":pick"));
}

TEST_F(AdvancedWindow, RadioGroupLaysOutColumnsAndChecksOneBox) {
    const std::vector<CCheckboxWidgetPtrT>& boxes = radio->GetButtons();
    ASSERT_EQ(7u, boxes.size());
    // Seven in three columns: 3, 3 and 1, each column 10 right of the widest box before it.
    float widest = 0;
    for (int i = 0; i < 3; ++i) widest = std::max(widest, boxes[i]->GetSize().X);
    EXPECT_EQ(Vector<float>(0, 0), boxes[0]->GetOffset());
    // The second box sits directly under the first, one box height down.
    EXPECT_EQ(boxes[0]->GetSize().Y, boxes[1]->GetOffset().Y);
    EXPECT_EQ(Vector<float>(widest + 10, 0), boxes[3]->GetOffset());
    // With three boxes per column, the seventh box starts the third column at the top.
    EXPECT_EQ(0.0f, boxes[6]->GetOffset().Y);
    EXPECT_EQ(radio->GetPreferredSize().Y, radio->GetSize().Y);
    EXPECT_EQ(-1, radio->GetChecked());

    window->actions.clear();
    // The fifth box is index 4; checking it raises a single change_checked from the group.
    Click(Point(*boxes[4], 5, 5));
    EXPECT_EQ(4, radio->GetChecked());
    EXPECT_EQ((std::vector<std::wstring>{L"change_checked:radio"}), window->actions);
    Click(Point(*boxes[4], 5, 5));  // already checked: nothing
    EXPECT_EQ(1u, window->actions.size());
}

TEST_F(AdvancedWindow, ImageBoxSwallowsTheMouseAndTreeDrawsItsRows) {
    window->actions.clear();
    // A right press inside the image box reaches the window as on_mouse_down from the box.
    host.Post(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(Point(*box, 10, 10).X, Point(*box, 10, 10).Y));
    testsupport::PumpMessages();
    EXPECT_EQ((std::vector<std::wstring>{L"on_mouse_down:box"}), window->actions);

    CTreeWidget::CNode* group = tree->AddNode(velm::graphics::CImage(), L"Pictures", nullptr, 0, 1);
    group->RaiseFlag(CTreeWidget::CNode::FlagGroup);
    for (int i = 0; i < 20; ++i) tree->AddNode(velm::graphics::CImage(), L"Item " + std::to_wstring(i), group, 0, 10 + i);
    // A press on the expand box opens the group; the bar's range follows.
    const float h = (float)tree->GetFont()->PixHeight;
    // Half an indent in from the left inset and half a line down from the top inset is the expand
    // box of the group's row.
    Click(Point(*tree, tree->GetInsets().Left + tree->GetIndent() / 2, tree->GetInsets().Top + h / 2));
    EXPECT_TRUE(group->ReadFlag(CTreeWidget::CNode::FlagExpanded));
    // 21 rows (the group and its 20 items) at one line height each, plus one, set the bar's
    // maximum.
    EXPECT_EQ(21 * h + 1, tree->GetVerticalBar()->GetMaxValue());
    Draw();
    EXPECT_LT(tree->GetLastWalkRows(), 21) << "rows below the view are not visited";
    // User data 18 belongs to "Item 8", which comes after the group and items 0 to 7.
    tree->ScrollToNode(*tree->FindNodeByUserData(18));  // the tenth row
    EXPECT_EQ(6 * h, tree->GetScrollValue(true));
}

} // namespace
