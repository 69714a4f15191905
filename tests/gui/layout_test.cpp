// Widgets and layout boxes loaded from XML through the settings reader, then
// sized and placed by the box algorithms.
#include <gtest/gtest.h>

#include <functional>

#include "gui/layout_box.h"
#include "gui/widget_factory.h"
#include "gui_fixtures.h"

using namespace guitest;
using velm::core::CSettings;
using velm::core::CSettingsGroup;
using velm::gui::CLayoutBox;
using velm::gui::CLayoutBoxPtrT;
using velm::misc::Vector;

namespace {

// Each test gets a fresh root probe and registers the XML widget kinds again. The parsed tree is
// kept as a member, and one test reads elements from it again after loading.
class Layout : public ::testing::Test {
protected:
    void SetUp() override { RegisterProbeKinds(); }

    // Loads the first element of the XML into the root probe.
    ProbeWidget& Load(const std::string& xml) {
        // Replacing m_xml frees the tree of any earlier Load. Without m_templates, the empty group
        // is passed as templates.
        m_xml = ParseSettings(xml);
        m_root->Load(m_xml->GetFirstChild(), m_templates ? m_templates->GetFirstChild() : CSettingsGroup::GetEmpty());
        return *m_root;
    }
    // Finds a child of the root by id, typed as a probe.
    ProbePtr Child(const wchar_t* id) { return velm::gui::GetChildWidget<ProbeWidget>(m_root.get(), id); }
    // Uses at(), so an index past the root box's items throws instead of reading out of range.
    CLayoutBoxPtrT Item(size_t i) { return m_root->GetLayoutBox()->GetItems().at(i); }

    ProbePtr m_root = Probe(L"root");
    std::unique_ptr<CSettings> m_xml, m_templates;
};

} // namespace

// Of 300 in width, b's fixed 100 leaves 200 for the flex spacer. b's height stretches to the full
// 40.
TEST_F(Layout, AFlexSpacerTakesTheSpaceLeftByAFixedWidget) {
    ProbeWidget& root = Load("<w><spacer flex='1'/><probe_widget id='b' width='100' height='20'/></w>");
    root.SetSize(300, 40);
    EXPECT_EQ(Vector<float>(200, 40), Item(0)->GetSize());
    EXPECT_EQ(Vector<float>(200, 0), Child(L"b")->GetOffset());
    EXPECT_EQ(Vector<float>(100, 40), Child(L"b")->GetSize());  // stretched across
}

// In the vertical box f takes 10 of 110, and the free 100 splits 1:3 into 25 and 75. b starts at
// 10 + 25 = 35.
TEST_F(Layout, FlexSharesAreFractionsOfTheFreeSpace) {
    ProbeWidget& root = Load("<w orient='vertical'><probe_widget id='f' height='10'/>"
                             "<probe_widget id='a' flex='1'/><probe_widget id='b' flex='3'/></w>");
    root.SetSize(50, 110);
    EXPECT_EQ(Vector<float>(50, 25), Child(L"a")->GetSize());
    EXPECT_EQ(Vector<float>(50, 75), Child(L"b")->GetSize());
    EXPECT_EQ(Vector<float>(0, 10), Child(L"a")->GetOffset());
    EXPECT_EQ(Vector<float>(0, 35), Child(L"b")->GetOffset());
}

// The insets leave an inner area of 290 by 50. pack center gives 5 + (290 − 100)/2 = 100, and pack
// end gives 5 + 290 − 100 = 195. align center gives 5 + (50 − 20)/2 = 20, and align end gives 35.
// Without align the height stretches to 50.
TEST_F(Layout, PackAndAlignPlaceTheItems) {
    struct Case {
        const char* attributes;
        Vector<float> offset, size;  // of a 100 by 20 item in a 300 by 60 box with 5 insets all round
    };
    const Case cases[] = {
        {"", Vector<float>(5, 5), Vector<float>(100, 50)},
        {"pack='center'", Vector<float>(100, 5), Vector<float>(100, 50)},
        {"pack='end'", Vector<float>(195, 5), Vector<float>(100, 50)},
        {"pack='middle'", Vector<float>(5, 5), Vector<float>(100, 50)},  // unknown: kept
        {"align='start'", Vector<float>(5, 5), Vector<float>(100, 20)},
        {"align='center'", Vector<float>(5, 20), Vector<float>(100, 20)},
        {"align='end' pack='end'", Vector<float>(195, 35), Vector<float>(100, 20)},
    };
    for (const Case& c : cases) {
        // A new root per case keeps one case's boxes and attributes out of the next.
        m_root = Probe(L"root");
        ProbeWidget& root = Load(std::string("<w ") + c.attributes +
                                 "><named_object name='insets'><insets left='5' top='5' right='5' bottom='5'/>"
                                 "</named_object><probe_widget id='i' width='100' height='20'/></w>");
        EXPECT_EQ(5.0f, root.GetInsets().Bottom) << c.attributes;
        root.SetSize(300, 60);
        EXPECT_EQ(c.offset, Child(L"i")->GetOffset()) << c.attributes;
        EXPECT_EQ(c.size, Child(L"i")->GetSize()) << c.attributes;
    }
}

// Negative sizes clamp to 0, and a minimum below the current size does not shrink it.
TEST_F(Layout, MinimumSizeOnlyGrows) {
    ProbeWidget& root = Load("<w><probe_widget id='a' width='100' height='-4'/><probe_widget id='b' width='-5'/>"
                             "<spacer id='s' width='10'/></w>");
    EXPECT_EQ(Vector<float>(100, 0), Child(L"a")->GetSize());
    EXPECT_EQ(Vector<float>(0, 0), Child(L"b")->GetSize());
    // An empty spacer has a size but asks for none.
    EXPECT_EQ(Vector<float>(10, 0), Item(2)->GetSize());
    EXPECT_EQ(Vector<float>(0, 0), Item(2)->GetPreferredSize());
    Child(L"a")->GetLayoutBox()->SetMinSize(50, 0);
    EXPECT_EQ(Vector<float>(100, 0), Child(L"a")->GetSize());
    (void)root;
}

// The vbox needs max(30, 50) = 50 by 10 + 20 = 30. Flex 30 goes 20 to c and 10 to d. Height is 3 +
// 30 + 4 = 37. a stretches to the vbox width of 50.
TEST_F(Layout, UpdateLayoutSizesFromTheLeavesUp) {
    ProbeWidget& root = Load("<w><named_object name='insets'><insets left='1' right='2' top='3' bottom='4'/>"
                             "</named_object><vbox><probe_widget id='a' pref_w='30' pref_h='10'/>"
                             "<probe_widget id='b' pref_w='50' pref_h='20'/></vbox>"
                             "<probe_widget id='c' flex='2' pref_w='10' pref_h='5'/>"
                             "<probe_widget id='d' flex='1' pref_w='10' pref_h='5'/></w>");
    root.UpdateLayout();
    // Flex space 30: c needs 10 * 3 / 2, d needs 10 * 3 / 1. Width 50 + 30 + 1 + 2.
    EXPECT_EQ(Vector<float>(83, 37), root.GetSize());
    EXPECT_EQ(Vector<float>(1, 3), Child(L"a")->GetOffset());
    EXPECT_EQ(Vector<float>(50, 10), Child(L"a")->GetSize());
    EXPECT_EQ(Vector<float>(1, 13), Child(L"b")->GetOffset());
    EXPECT_EQ(Vector<float>(51, 3), Child(L"c")->GetOffset());
    EXPECT_EQ(Vector<float>(20, 30), Child(L"c")->GetSize());
    EXPECT_EQ(Vector<float>(71, 3), Child(L"d")->GetOffset());
    EXPECT_EQ(Vector<float>(10, 30), Child(L"d")->GetSize());
    EXPECT_EQ(Vector<float>(83, 37), root.GetLayoutBox()->GetPreferredSize());

    // Placement only: a moved widget goes back.
    Child(L"b")->SetOffset(0, 0);
    // Only re-places items from their current sizes, so the moved b returns to (1, 13).
    root.UpdateLayoutOffsets();
    EXPECT_EQ(Vector<float>(1, 13), Child(L"b")->GetOffset());
}

// The absolute child neither adds to the root's 20 by 20 nor moves or resizes when the root is
// resized.
TEST_F(Layout, AbsolutePositionKeepsItsPlaceAndAddsNothing) {
    ProbeWidget& root = Load("<w><probe_widget id='a' pref_w='20' pref_h='20'/>"
                             "<probe_widget id='abs' abs_pos='true' x='500' y='7' width='300' height='300'/></w>");
    root.UpdateLayout();
    EXPECT_EQ(Vector<float>(20, 20), root.GetSize());
    EXPECT_EQ(Vector<float>(500, 7), Child(L"abs")->GetOffset());
    root.SetSize(100, 100);
    EXPECT_EQ(Vector<float>(500, 7), Child(L"abs")->GetOffset());
    EXPECT_EQ(Vector<float>(300, 300), Child(L"abs")->GetSize());
}

// Children are listed front to back, so later elements come first. The differently cased tag, the
// unknown tag with its child, and "window" are all skipped. The box-less child is listed but has
// no item, leaving a, the hbox and z as the three items.
TEST_F(Layout, UnknownTagsAreSkippedWithTheirContentsWhileSiblingsLoad) {
    ProbeWidget& root = Load("<w><probe_widget id='a'/><Probe_Widget id='case'/>"
                             "<mystery><probe_widget id='inside'/></mystery><window id='win'/>"
                             "<hbox><probe_widget id='nested'/></hbox><boxless_widget id='nobox'/>"
                             "<probe_widget id='z'/></w>");
    EXPECT_EQ("z nobox nested a", Order(root));
    // The box-less kind is a child but takes no place; the nested one is laid out by its hbox.
    ASSERT_EQ(3u, root.GetLayoutBox()->GetItems().size());
    EXPECT_EQ(Child(L"a")->GetLayoutBox(), Item(0));
    EXPECT_EQ(Child(L"nested")->GetLayoutBox(), Item(1)->GetItems().at(0));
    EXPECT_EQ(Child(L"z")->GetLayoutBox(), Item(2));
}

// An empty x reads as 0. Without a color a widget is white, and an empty color is transparent. Of
// the four numbers, the first becomes the last component. Layer -1 is always-on-top and sorts in
// front. An empty layer sorts like the default, by load order.
TEST_F(Layout, AttributesOfTheWidgetElement) {
    ProbeWidget& root = Load("<w id='top' x='' y='4.5'><probe_widget id='white'/>"
                             "<probe_widget id='clear' color=''/><probe_widget id='over' layer='-1'/>"
                             "<probe_widget id='tinted' color='#10 20 30 40'/><probe_widget id='later' layer=''/>"
                             "</w>");
    EXPECT_EQ(L"top", root.GetId());
    EXPECT_EQ(Vector<float>(0, 4.5f), root.GetOffset());
    EXPECT_EQ(velm::graphics::Color(255, 255, 255, 255), Child(L"white")->GetColor());
    EXPECT_EQ(velm::graphics::Color(0, 0, 0, 0), Child(L"clear")->GetColor());
    EXPECT_EQ(velm::graphics::Color(20, 30, 40, 10), Child(L"tinted")->GetColor());
    EXPECT_EQ(CWidget::LayerAlwaysOnTop, Child(L"over")->GetLayer());
    EXPECT_EQ("over later tinted clear white", Order(root));
}

// The second Load builds a new box from only its own element: flex 2 and no items.
TEST_F(Layout, LoadingAgainReplacesTheRootBox) {
    ProbeWidget& root = Load("<w><probe_widget id='a'/></w>");
    CLayoutBoxPtrT first = root.GetLayoutBox();
    Load("<w flex='2'/>");
    EXPECT_NE(first, root.GetLayoutBox());
    EXPECT_EQ(2u, root.GetLayoutBox()->GetFlex());
    EXPECT_TRUE(root.GetLayoutBox()->GetItems().empty());
}

// After Update, the removed widget's box is gone from the hbox inside the vbox. The root is then
// sized from a alone, at 5 by 5.
TEST_F(Layout, RemovedWidgetsLeaveTheirBoxesWhereverTheyAreNested) {
    ProbeWidget& root = Load("<w><vbox><hbox><probe_widget id='deep' pref_w='10' pref_h='10'/></hbox></vbox>"
                             "<probe_widget id='a' pref_w='5' pref_h='5'/></w>");
    ProbePtr deep = Child(L"deep");
    root.RemoveWidget(deep);
    root.Update();
    EXPECT_TRUE(Item(0)->GetItems().at(0)->GetItems().empty());
    root.UpdateLayout();
    EXPECT_EQ(Vector<float>(5, 5), root.GetSize());
}

namespace {
// The tip's id carries the text, so the test can see what text reached the maker.
velm::gui::CWidgetPtrT MakeTip(const std::wstring& text) { return Probe(L"tip:" + text); }
} // namespace

// The maker is put back right after loading, before any assertion can end the test early. The tip
// goes to the front of a's children with a's 40 by 30 size and layer 7, the layer of a's inner
// child. It is not added to the layout, and empty tool-tip text adds no tip.
TEST_F(Layout, ToolTipTextAddsTheTipInFrontSizedToTheWidget) {
    velm::gui::ToolTipMakerT previous = velm::gui::GetToolTipMaker();
    velm::gui::SetToolTipMaker(&MakeTip);
    ProbeWidget& root = Load("<w><probe_widget id='a' width='40' height='30' tool_tip_text='Hello'>"
                             "<probe_widget id='inner' layer='7'/></probe_widget>"
                             "<probe_widget id='b' tool_tip_text=''/></w>");
    velm::gui::SetToolTipMaker(previous);
    ProbePtr a = Child(L"a");
    ASSERT_EQ(2u, a->GetChildren().size());
    CWidgetPtrT tip = a->GetChildren().front();
    EXPECT_EQ(L"tip:Hello", tip->GetId());
    EXPECT_EQ(7, tip->GetLayer());
    EXPECT_EQ(Vector<float>(40, 30), tip->GetSize());
    EXPECT_EQ(1u, a->GetLayoutBox()->GetItems().size());  // not laid out
    EXPECT_TRUE(Child(L"b")->GetChildren().empty());
    (void)root;
}

namespace {
// True when some box below `box` names a widget that the test saw go.
bool NamesWidget(const CLayoutBox& box, const velm::gui::CBaseWidget* widget) {
    // Searches the whole box tree depth first, since a widget's box can be nested in vbox or hbox
    // items.
    for (const CLayoutBoxPtrT& item : box.GetItems())
        if (item->GetWidget() == widget || NamesWidget(*item, widget)) return true;
    return false;
}
} // namespace

// A child loaded a second time, or emptied by RemoveAllWidgets, then removed
// and released: the parent's layout keeps nothing that names it, and the
// parent's next sizing (which would call through such a box) runs.
TEST_F(Layout, ABoxOfAWidgetThatWentNeverReachesIt) {
    // The inner child gives the reloaded or emptied widget nested boxes of its own to drop.
    const char* const child = "<probe_widget id='c' pref_w='10' pref_h='10'><probe_widget id='in' pref_w='4'/>"
                              "</probe_widget>";
    const struct {
        const char* name;
        std::function<void(ProbeWidget&, const CSettingsGroup&)> change;
    } cases[] = {
        {"loaded again", [](ProbeWidget& c, const CSettingsGroup& e) { c.Load(e, CSettingsGroup::GetEmpty()); }},
        {"emptied", [](ProbeWidget& c, const CSettingsGroup&) { c.RemoveAllWidgets(); }},
        {"emptied, then loaded", [](ProbeWidget& c, const CSettingsGroup& e) {
             c.RemoveAllWidgets();
             c.Load(e, CSettingsGroup::GetEmpty());
         }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        ProbeWidget& root = Load(std::string("<w><vbox>") + child + "</vbox><probe_widget id='b' pref_w='5'/></w>");
        // Walks w, then vbox, then probe_widget, reaching the element c was loaded from, for the
        // cases that load it again.
        const CSettingsGroup& element = m_xml->GetFirstChild().GetFirstChild().GetFirstChild();
        const velm::gui::CBaseWidget* gone = nullptr;
        {
            ProbePtr c = Child(L"c");
            ASSERT_TRUE(c);
            test.change(*c, element);
            // While it lives it is still laid out by its parent.
            root.UpdateLayout();
            root.SetSize(200, 100);
            EXPECT_TRUE(NamesWidget(*root.GetLayoutBox(), c.get()));
            root.RemoveWidget(c);
            // Only the address is kept, for comparing against boxes; it is never dereferenced.
            gone = c.get();
        }
        root.Update();  // drops the last reference: the child is destroyed
        EXPECT_FALSE(NamesWidget(*root.GetLayoutBox(), gone));
        // Sizing and placing again would go through a box that still named the destroyed child.
        root.SetSize(300, 120);
        root.UpdateLayout();
        root.UpdateLayoutOffsets();
    }
}

// A box kept after its widget went (a script can hold one) answers as a box
// without a widget.
TEST_F(Layout, ABoxOutlivingItsWidgetForgetsIt) {
    // The box is held beyond w's scope, so it outlives the widget.
    CLayoutBoxPtrT box;
    {
        ProbePtr w = Probe(L"w");
        auto xml = ParseSettings("<w width='30' height='20'/>");
        w->Load(xml->GetFirstChild(), CSettingsGroup::GetEmpty());
        box = w->GetLayoutBox();
        EXPECT_EQ(w.get(), box->GetWidget());
    }
    // Once w is destroyed the box reports no widget, yet sizing it keeps the set 40 by 50.
    EXPECT_EQ(nullptr, box->GetWidget());
    box->SetSize(40, 50);
    box->UpdateSize();
    box->UpdateOffsets(0, 0, false);
    EXPECT_EQ(Vector<float>(40, 50), box->GetSize());
}
