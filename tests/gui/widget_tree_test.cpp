// The widget tree: child order by layer, deferred removal, per-frame update,
// event delivery, anchors, coordinates and the parent chains.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

#include "gui/effect.h"
#include "gui/layout_box.h"
#include "gui/widget.h"
#include "gui_fixtures.h"
#include "support/test_support.h"

using namespace guitest;
using velm::gui::CBaseWidget;
using velm::gui::CWidget;
using velm::misc::Matrix;
using velm::misc::Vector;

namespace {

// Shorthands for the two special layers. The cases below show LayerTop taking a real layer number
// on add (1 on an empty list) and LayerAlwaysOnTop being stored as -1.
const int L_TOP = CWidget::LayerTop;
const int L_ON_TOP = CWidget::LayerAlwaysOnTop;

// One table row: the adds run in order on a fresh root, then the front-to-back ids and the stored
// layers are compared.
struct AddCase {
    const char* name;
    std::vector<std::pair<const wchar_t*, int>> adds;  // id, layer at construction
    std::string order;                                 // front to back after the adds
    std::vector<int> layers;                           // the layers, in that order
};

} // namespace

// Layers sort highest first and compare unsigned, so -1 (always on top) and -2 come before 7.
// LayerTop copies the layer of the frontmost child that is not always on top and goes in front of
// it: with a at 5 and b at 2, c takes 5, giving "c a b". With no such child it takes 1, so it
// lands behind always-on-top children. Among equal layers the newest add goes in front.
TEST(WidgetChildren, AddWidgetSortsByLayerAndGivesLayerTopTheFrontLayer) {
    const std::vector<AddCase> cases = {
        {"three on top of an empty list", {{L"a", L_TOP}, {L"b", L_TOP}, {L"c", L_TOP}}, "c b a", {1, 1, 1}},
        {"always-on-top first", {{L"a", L_ON_TOP}, {L"b", L_TOP}, {L"c", L_TOP}}, "a c b", {-1, 1, 1}},
        {"top takes the first ordinary layer", {{L"a", 5}, {L"b", 2}, {L"c", L_TOP}}, "c a b", {5, 5, 2}},
        {"by layer, highest first", {{L"a", 2}, {L"b", 5}, {L"c", 3}}, "b c a", {5, 3, 2}},
        {"layers compare unsigned", {{L"a", 7}, {L"b", -2}, {L"c", L_ON_TOP}}, "c b a", {-1, -2, 7}},
        {"only always-on-top children give 1", {{L"a", L_ON_TOP}, {L"b", L_ON_TOP}, {L"c", L_TOP}}, "b a c",
         {-1, -1, 1}},
    };
    // A fresh root per case, so no child or parent link carries over between cases.
    for (const AddCase& c : cases) {
        ProbeWidget root(L"root");
        for (const auto& add : c.adds) root.AddWidget(Probe(add.first, add.second));
        EXPECT_EQ(c.order, Order(root)) << c.name;
        std::vector<int> layers;
        for (const auto& child : root.GetChildren()) {
            layers.push_back(child->GetLayer());
            // Each add sets the child's parent link to the root.
            EXPECT_EQ(&root, child->GetParent()) << c.name;
        }
        EXPECT_EQ(c.layers, layers) << c.name;
    }
}

// A second add of a listed child and an add of null are both ignored; the count of 2 shows the
// repeat took no extra reference.
TEST(WidgetChildren, NullAndRepeatedAddsChangeNothing) {
    ProbeWidget root(L"root");
    ProbePtr a = Probe(L"a", 3);
    root.AddWidget(a);
    root.AddWidget(a);
    root.AddWidget(nullptr);
    EXPECT_EQ("a", Order(root));
    EXPECT_EQ(2, a->GetRefCount());  // ours and the list's
}

// Four LayerTop adds all get layer 1, newest in front. SetLayer only asks for a re-sort, which
// Update performs as a stable sort by layer. First b at 3 goes to the front and d c a keep their
// order. Then c at 3 stays behind b, which was ahead of it, d at 1 follows, and a at 0 goes last:
// "b c d a".
TEST(WidgetChildren, LayerChangesResortAtTheNextUpdateKeepingEqualLayersInOrder) {
    ProbeWidget root(L"root");
    ProbePtr a = Probe(L"a"), b = Probe(L"b"), c = Probe(L"c"), d = Probe(L"d");
    for (auto& p : {a, b, c, d}) root.AddWidget(p);
    ASSERT_EQ("d c b a", Order(root));

    b->SetLayer(3);
    EXPECT_EQ("d c b a", Order(root));  // not while the tree may be walked
    root.Update();
    EXPECT_EQ("b d c a", Order(root));

    c->SetLayer(3);
    a->SetLayer(0);
    root.Update();
    EXPECT_EQ("b c d a", Order(root));
}

// LayInFront puts a directly before b and copies b's layer 5, so the re-sort asked for by that
// change leaves it there.
TEST(WidgetChildren, LayChildWidgetInFront) {
    ProbeWidget root(L"root");
    ProbePtr a = Probe(L"a", 1), b = Probe(L"b", 5), c = Probe(L"c", 1);
    for (auto& p : {a, b, c}) root.AddWidget(p);
    ASSERT_EQ("b c a", Order(root));

    a->LayInFront(*b);
    EXPECT_EQ("a b c", Order(root));
    EXPECT_EQ(5, a->GetLayer());
    root.Update();  // the re-sort the layer change asked for keeps it there
    EXPECT_EQ("a b c", Order(root));

    // Laying a child in front of itself changes nothing.
    root.LayChildWidgetInFront(c.get(), c.get());
    EXPECT_EQ("a b c", Order(root));

    ProbePtr stranger = Probe(L"x", 9);
    // Even with a target that is not a child, a still takes the target's layer 9.
    root.LayChildWidgetInFront(a.get(), stranger.get());  // not a child: to the back
    EXPECT_EQ("b c a", Order(root));
    EXPECT_EQ(9, a->GetLayer());
}

// RemoveWidget marks the child dead but keeps it listed and parented until the parent's next
// Update. Dead children are skipped by the hit test, so the mouse-down at (10,10), inside a,
// reaches no handler. The Update then unlinks a, clears its parent link and drops the list's
// reference, leaving only the test's.
TEST(WidgetChildren, RemovalWaitsForTheNextUpdate) {
    EventLog log;
    ProbeWidget root(L"root");
    ProbePtr a = Probe(L"a", 0, 0, 50, 50), b = Probe(L"b", 100, 0, 50, 50);
    a->log = &log;
    root.AddWidget(a);
    root.AddWidget(b);

    EXPECT_TRUE(root.RemoveWidget(a));
    EXPECT_TRUE(a->IsDead());
    EXPECT_EQ(&root, a->GetParent());
    // Still listed until the parent's Update, but no longer offered events.
    EXPECT_EQ("b a", Order(root));
    root.OnMouseDown(Vector<int>(10, 10), CBaseWidget::LeftButton, 0, false);
    EXPECT_TRUE(log.empty());

    root.Update();
    EXPECT_EQ("b", Order(root));
    EXPECT_EQ(nullptr, a->GetParent());
    EXPECT_EQ(1, a->GetRefCount());
    EXPECT_EQ(0, a->updates);  // unlinked before the children are updated

    ProbeWidget other(L"other");
    // Removing a widget that is not a child, or null, returns false and marks nothing dead.
    EXPECT_FALSE(other.RemoveWidget(b));
    EXPECT_FALSE(other.RemoveWidget(static_cast<CWidget*>(nullptr)));
    EXPECT_FALSE(b->IsDead());
}

// Moving a widget in one handler: removed from one parent, added to another
// (or to the same one) before any Update. It must not be lost.
TEST(WidgetChildren, AWidgetRemovedAndAddedAgainInOneFrameStaysInItsNewPlace) {
    // moved is removed from one parent and added to another before any Update. The add clears the
    // dead mark and the old entry leaves from's list at once, so from's later Update cannot unlink
    // moved from its new parent. Two root Updates reach moved through to, one each, giving two
    // updates.
    ProbeWidget root(L"root");
    ProbePtr from = Probe(L"from"), to = Probe(L"to"), moved = Probe(L"moved", 0, 0, 50, 50);
    root.AddWidget(from);
    root.AddWidget(to);
    from->AddWidget(moved);
    from->AddWidget(Probe(L"stays"));

    EXPECT_TRUE(from->RemoveWidget(moved));
    to->AddWidget(moved);
    EXPECT_FALSE(moved->IsDead());
    EXPECT_EQ(to.get(), moved->GetParent());
    EXPECT_EQ("stays", Order(*from)) << "the old entry goes at once";
    root.Update();
    root.Update();
    EXPECT_EQ("moved", Order(*to));
    EXPECT_EQ("stays", Order(*from));
    EXPECT_EQ(to.get(), moved->GetParent());
    EXPECT_EQ(2, moved->updates);
    EXPECT_EQ(moved, root.GetWidget(L"moved", true));
    EventLog log;
    moved->log = &log;
    // to is sized so the mouse-down at (5,5) lands inside it and can be passed on to moved.
    to->SetSize(100, 100);
    root.OnMouseDown(Vector<int>(5, 5), CBaseWidget::LeftButton, 0, false);
    EXPECT_EQ(EventLog{"moved down 5,5 d"}, log) << "it takes events in its new place";

    // Back into the parent it was removed from: in front of its layer, as any add.
    ProbePtr other = Probe(L"other");
    to->AddWidget(other);
    ASSERT_EQ("other moved", Order(*to));
    // Re-adding into the parent it was just removed from: moved goes in front of other, and after
    // Update it is listed once, so the count is the test's reference plus one list reference.
    EXPECT_TRUE(to->RemoveWidget(moved));
    to->AddWidget(moved);
    root.Update();
    EXPECT_EQ("moved other", Order(*to));
    EXPECT_FALSE(moved->IsDead());
    EXPECT_EQ(2, moved->GetRefCount());  // ours and the one list's
}

// A widget under itself, directly or through any holder (a widget may be in
// two lists at once), would send every walk of the tree round for good.
TEST(WidgetChildren, AWidgetCannotHoldItselfOrAWidgetAboveIt) {
    // Each case builds a tree from parent-child edges, then tries one add that would put a widget
    // under itself. The add has to log "can't hold" and leave both the parent's list and the
    // child's parent link as they were. In the last case the loop would run a to b and back to a
    // through a's list, even though b's parent link names second.
    struct Case {
        const char* name;
        std::vector<std::pair<const wchar_t*, const wchar_t*>> tree;  // parent, child: added in this order
        const wchar_t* parent;                                        // then the refused addition
        const wchar_t* child;
    };
    const Case cases[] = {
        {"itself", {{L"root", L"a"}}, L"a", L"a"},
        {"its parent", {{L"root", L"a"}, {L"a", L"b"}}, L"b", L"a"},
        {"a grandparent", {{L"root", L"a"}, {L"a", L"b"}, {L"b", L"c"}}, L"c", L"a"},
        // b is listed by a and by second; its parent link names second only.
        {"a holder its parent link no longer names",
         {{L"root", L"a"}, {L"a", L"b"}, {L"root", L"second"}, {L"second", L"b"}}, L"b", L"a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::wstring, ProbePtr> nodes;
        // A probe is created the first time an id is named, so each id is one widget shared by
        // every edge that names it.
        auto node = [&](const wchar_t* id) -> ProbePtr& {
            ProbePtr& p = nodes[id];
            if (!p) p = Probe(id);
            return p;
        };
        for (const auto& edge : c.tree) node(edge.first)->AddWidget(node(edge.second));
        ProbeWidget& root = *node(L"root");
        ProbeWidget& parent = *node(c.parent);
        ProbePtr child = node(c.child);
        const std::string before = Order(parent);
        CBaseWidget* const parentBefore = child->GetParent();
        testsupport::LogCapture log;
        parent.AddWidget(child);
        EXPECT_TRUE(log.Contains(L"can't hold"));
        EXPECT_EQ(before, Order(parent));
        EXPECT_EQ(parentBefore, child->GetParent());
        // The walks that went round for good now end.
        EXPECT_EQ(nullptr, root.GetWidget(L"none", true));
        // Every node here sits at offset (0,0), so a walk up the parent chain that ends sums to
        // the origin.
        EXPECT_EQ(Vector<float>(0, 0), parent.GetAbsPos(false));
        EXPECT_EQ(0, root.GetChildrenBroadcastMask());
        root.OnMouseMove(Vector<int>(0, 0), 0, true);
        root.Update();
    }
}

// Loading a node holding an hbox gives the root a layout box. RemoveAllWidgets empties the list
// and clears each parent link at once, without waiting for Update, and drops the layout box too.
TEST(WidgetChildren, RemoveAllWidgetsUnlinksAtOnceAndDropsTheLayout) {
    auto xml = ParseSettings("<w><hbox/></w>");
    ProbeWidget root(L"root");
    root.Load(xml->GetFirstChild(), velm::core::CSettingsGroup::GetEmpty());
    ASSERT_TRUE(root.GetLayoutBox());
    ProbePtr a = Probe(L"a"), b = Probe(L"b");
    root.AddWidget(a);
    root.AddWidget(b);

    root.RemoveAllWidgets();
    EXPECT_TRUE(root.GetChildren().empty());
    EXPECT_EQ(nullptr, a->GetParent());
    EXPECT_EQ(nullptr, b->GetParent());
    EXPECT_FALSE(root.GetLayoutBox());
    root.UpdateLayout();  // nothing to lay out
}

// When the block ends the parent's last reference goes. The child, still held by the test, has its
// parent link cleared, so its absolute position is its own offset, the origin.
TEST(WidgetChildren, DestroyedParentDetachesSurvivingChildren) {
    ProbePtr child = Probe(L"child");
    {
        ProbePtr parent = Probe(L"parent");
        parent->AddWidget(child);
        ASSERT_EQ(parent.get(), child->GetParent());
    }
    EXPECT_EQ(nullptr, child->GetParent());
    EXPECT_EQ(Vector<float>(0, 0), child->GetAbsPos(false));
}

// An iterator taken before an add and a removal still walks: c went in front of where the walk
// began and the dead a is still listed, so the walk yields "ba". Unlinking, reordering, clearing
// or destroying the widget each make an older iterator stale: it reports not current and throws
// out_of_range from IsEnd and Get.
TEST(WidgetChildren, AChildIteratorRefusesOnceTheListLostAChildOrTheWidgetWent) {
    ProbePtr root = Probe(L"root");
    ProbePtr a = Probe(L"a"), b = Probe(L"b");
    root->AddWidget(a);
    root->AddWidget(b);

    // Adding and marking leave the walk standing.
    CBaseWidget::WidgetIteratorT it = root->GetWidgets();
    root->AddWidget(Probe(L"c"));
    root->RemoveWidget(a);
    std::string walked;
    for (; !it.IsEnd(); it.Next()) {
        const std::wstring& id = it.Get()->GetId();
        walked += std::string(id.begin(), id.end());
    }
    EXPECT_EQ("ba", walked);  // c went in front of where the walk began

    const auto stale = [](const CBaseWidget::ConstWidgetIteratorT& i) {
        EXPECT_FALSE(i.IsCurrent());
        EXPECT_THROW(i.IsEnd(), std::out_of_range);
        EXPECT_THROW(i.Get(), std::out_of_range);
    };
    CBaseWidget::ConstWidgetIteratorT beforeUpdate = static_cast<const CBaseWidget&>(*root).GetWidgets();
    root->Update();  // unlinks a
    stale(beforeUpdate);
    CBaseWidget::ConstWidgetIteratorT beforeFront = static_cast<const CBaseWidget&>(*root).GetWidgets();
    // A reorder with a null target still counts as a change, staling the iterator taken just
    // before.
    root->LayChildWidgetInFront(b.get(), nullptr);
    stale(beforeFront);
    CBaseWidget::ConstWidgetIteratorT beforeClear = static_cast<const CBaseWidget&>(*root).GetWidgets();
    root->RemoveAllWidgets();
    stale(beforeClear);
    root->AddWidget(b);
    CBaseWidget::ConstWidgetIteratorT beforeGone = static_cast<const CBaseWidget&>(*root).GetWidgets();
    // Dropping the last reference destroys root; the iterator taken from it has to refuse rather
    // than walk a list that is gone.
    root.reset();
    stale(beforeGone);
    // One that belongs to no widget is at its end.
    EXPECT_TRUE(CBaseWidget::WidgetIteratorT().IsEnd());
}

// Without the deep flag only direct children are matched, and no direct child is named "target".
// With it, all direct children are checked first, then each child's subtree front to back, so
// first's deeper target beats second's shallower one.
TEST(WidgetChildren, GetWidgetPrefersDirectChildrenThenSearchesDepthFirst) {
    ProbeWidget root(L"root");
    ProbePtr first = Probe(L"first", 2), second = Probe(L"second", 1);
    root.AddWidget(first);
    root.AddWidget(second);
    ProbePtr deepTarget = Probe(L"target"), deeper = Probe(L"deep");
    first->AddWidget(deeper);
    deeper->AddWidget(deepTarget);
    ProbePtr shallowTarget = Probe(L"target");
    second->AddWidget(shallowTarget);

    EXPECT_EQ(nullptr, root.GetWidget(L"target").get());
    // Depth-first through "first" (the front child) before "second".
    EXPECT_EQ(deepTarget.get(), root.GetWidget(L"target", true).get());
    // Layer 0 puts this target at the back, yet it wins because direct children are searched
    // before any subtree.
    ProbePtr direct = Probe(L"target", 0);
    root.AddWidget(direct);
    EXPECT_EQ(direct.get(), root.GetWidget(L"target", true).get());
    EXPECT_EQ(nullptr, root.GetWidget(L"none", true).get());

    // GetChildWidget finds by id and casts to the asked class. On a class mismatch the output
    // argument keeps its old value and the returning form yields null.
    boost::intrusive_ptr<ProbeWidget> typed;
    velm::gui::GetChildWidget(&root, L"deep", true, typed);
    EXPECT_EQ(deeper.get(), typed.get());
    // A widget of another class leaves the output as it was.
    class Other : public CWidget {
    public:
        Other() : CWidget(L"other", 0, 0) {}
    };
    root.AddWidget(CWidgetPtrT(new Other()));
    velm::gui::GetChildWidget(&root, L"other", true, typed);
    EXPECT_EQ(deeper.get(), typed.get());
    EXPECT_FALSE(velm::gui::GetChildWidget<ProbeWidget>(&root, L"other"));
    EXPECT_TRUE(velm::gui::GetChildWidget<CWidget>(&root, L"other"));
}

// A disabled widget skips only its own update; its children still update, so the grandchild counts
// 2. Hidden widgets update as normal.
TEST(WidgetUpdate, DisabledSkipsOwnUpdateOnlyAndHiddenIsUpdated) {
    ProbeWidget root(L"root");
    ProbePtr disabled = Probe(L"disabled"), grandchild = Probe(L"grandchild"), hidden = Probe(L"hidden");
    root.AddWidget(disabled);
    root.AddWidget(hidden);
    disabled->AddWidget(grandchild);
    disabled->AddFlags(CBaseWidget::FlagDisabled);
    hidden->AddFlags(CBaseWidget::FlagHidden);

    root.Update();
    root.Update();
    EXPECT_EQ(2, root.updates);
    EXPECT_EQ(0, disabled->updates);
    EXPECT_EQ(2, grandchild->updates);
    EXPECT_EQ(2, hidden->updates);
}

// Change handlers run before the new word is stored, so both saw only ClipDraw. SetFlags replaces
// the whole word, dropping ClipDraw. A handler runs only when its own bit changes: clearing
// Disabled reports false, while adding Dead changes neither bit and calls neither handler.
TEST(WidgetFlags, HandlersRunBeforeTheWordIsStored) {
    ProbeWidget w(L"w");
    w.AddFlags(CBaseWidget::FlagClipDraw);
    w.SetFlags(CBaseWidget::FlagHidden | CBaseWidget::FlagDisabled);
    EXPECT_EQ(std::vector<bool>{true}, w.hiddenChanges);
    EXPECT_EQ(std::vector<bool>{true}, w.disabledChanges);
    // Both saw the old word.
    EXPECT_EQ((std::vector<int>{CBaseWidget::FlagClipDraw, CBaseWidget::FlagClipDraw}), w.flagsSeenInHandlers);
    EXPECT_EQ(CBaseWidget::FlagHidden | CBaseWidget::FlagDisabled, w.GetFlags());

    w.RemFlags(CBaseWidget::FlagDisabled);
    w.AddFlags(CBaseWidget::FlagDead);  // neither bit changes
    EXPECT_EQ((std::vector<bool>{true}), w.hiddenChanges);
    EXPECT_EQ((std::vector<bool>{true, false}), w.disabledChanges);
    EXPECT_EQ(CBaseWidget::FlagHidden | CBaseWidget::FlagDead, w.GetFlags());
}

// ---- events ----

namespace {

// root (0,0 300x300) with two overlapping children: front "f" at (10,10) and
// back "k" at (20,20), both 100x100.
struct Overlap {
    EventLog log;
    ProbeWidget root{L"root"};
    ProbePtr front = Probe(L"f", 10, 10, 100, 100);
    ProbePtr back = Probe(L"k", 20, 20, 100, 100);
    // front is added last and is the child hit first in the tests below.
    Overlap() {
        root.SetSize(300, 300);
        back->log = front->log = &log;
        root.AddWidget(back);
        root.AddWidget(front);
    }
};

} // namespace

// The mouse-down at (50,60) lies inside both children. It is offered to f first in f's local
// coordinates, (50-10, 60-10) = (40,50), then to k at (30,40). Neither consumes, so root returns
// false. Once f consumes, k is never asked and root returns true.
TEST(WidgetEvents, HitTestFallsThroughUntilAChildConsumes) {
    Overlap t;
    EXPECT_FALSE(t.root.OnMouseDown(Vector<int>(50, 60), CBaseWidget::LeftButton, 0, false));
    EXPECT_EQ((EventLog{"f down 40,50 d", "k down 30,40 d"}), t.log);

    t.log.clear();
    t.front->consume = true;
    EXPECT_TRUE(t.root.OnMouseUp(Vector<int>(50, 60), CBaseWidget::LeftButton, 0, false));
    EXPECT_EQ((EventLog{"f up 40,50 d"}), t.log);

    t.log.clear();  // outside both
    EXPECT_FALSE(t.root.OnMouseMove(Vector<int>(200, 200), 0, false));
    EXPECT_TRUE(t.log.empty());
}

// Hidden children still get hit-tested events. A disabled f and a dead k get nothing, whether by
// hit test, by broadcast with a full mask, or by key.
TEST(WidgetEvents, DisabledAndDeadChildrenGetNothingHiddenOnesDo) {
    Overlap t;
    t.front->AddFlags(CBaseWidget::FlagHidden);
    t.root.OnDoubleClick(Vector<int>(50, 60), 0, false);
    EXPECT_EQ((EventLog{"f dblclick 40,50 d", "k dblclick 30,40 d"}), t.log);

    t.log.clear();
    t.front->SetFlags(CBaseWidget::FlagDisabled);
    t.back->AddFlags(CBaseWidget::FlagDead);
    t.front->SetBroadcastMask(-1);
    t.back->SetBroadcastMask(-1);
    t.root.OnMouseWheel(Vector<int>(50, 60), 1, 0, false);
    t.root.OnMouseWheel(Vector<int>(50, 60), 1, 0, true);
    t.root.OnKeyDown('A', 0, 0, false);
    EXPECT_TRUE(t.log.empty());
}

// child has no mask of its own, but GetChildrenBroadcastMask collects its subtree's, so the
// broadcast pass goes into it. The child's handler is not called, because its own mask does not
// ask. The move at (500,400) reaches grand at (500-100-5, 400-100-6) = (395,294). A consuming
// handler makes the broadcast return true. The right-button down goes only to sib, which asks for
// mouse-down.
TEST(WidgetEvents, BroadcastReachesDescendantsByMaskSkippingHandlersThatDoNotAsk) {
    EventLog log;
    ProbeWidget root(L"root");
    ProbePtr child = Probe(L"child", 100, 100, 50, 50);            // no mask of its own
    ProbePtr grandchild = Probe(L"grand", 5, 6, 10, 10, CWidget::BroadcastOnMouseMove);
    ProbePtr sibling = Probe(L"sib", 0, 0, 10, 10, CWidget::BroadcastOnMouseDown);
    child->log = grandchild->log = sibling->log = &log;
    root.AddWidget(sibling);
    root.AddWidget(child);
    child->AddWidget(grandchild);
    EXPECT_EQ(CWidget::BroadcastOnMouseMove, child->GetChildrenBroadcastMask());

    // Far outside everything: no hit test in the broadcast pass.
    EXPECT_FALSE(root.OnMouseMove(Vector<int>(500, 400), 0, true));
    EXPECT_EQ((EventLog{"grand move 395,294 b"}), log);

    log.clear();
    grandchild->consume = true;
    EXPECT_TRUE(root.OnMouseMove(Vector<int>(0, 0), 0, true));
    EXPECT_EQ((EventLog{"grand move -105,-106 b"}), log);

    log.clear();
    EXPECT_FALSE(root.OnMouseDown(Vector<int>(0, 0), CBaseWidget::RightButton, 0, true));
    EXPECT_EQ((EventLog{"sib down 0,0 b"}), log);
}

// Key events go to each child whose subtree asks, front child first. other comes after child and
// consumes, so it stops nobody, and root still returns false. For key-up only other asks, so only
// it logs.
TEST(WidgetEvents, KeysGoToEverySubtreeThatAsksThroughEachHandler) {
    EventLog log;
    ProbeWidget root(L"root");
    ProbePtr child = Probe(L"child"), grandchild = Probe(L"grand", 0, CWidget::BroadcastOnChar);
    ProbePtr other = Probe(L"other", 0, CWidget::BroadcastOnKeyUp | CWidget::BroadcastOnChar);
    child->log = grandchild->log = other->log = &log;
    root.AddWidget(other);
    root.AddWidget(child);
    child->AddWidget(grandchild);
    other->consume = true;

    EXPECT_FALSE(root.OnChar(L'x', 0, 0, false));
    // The child's own handler runs (its subtree asks) and hands the key down;
    // a consuming sibling stops nobody.
    EXPECT_EQ((EventLog{"child char b", "grand char b", "other char b"}), log);

    log.clear();
    root.OnKeyUp(13, 0, 0, false);
    EXPECT_EQ((EventLog{"other keyup b"}), log);
}

// Actions and focus requests made on mid pass up to top, which records each action as "name:sender
// id" and each focus target. A null focus request climbs too, so top counts two requests.
TEST(WidgetEvents, ActionsAndFocusRequestsClimbToTheTop) {
    ProbeWidget top(L"top");
    ProbePtr mid = Probe(L"mid"), leaf = Probe(L"leaf");
    top.AddWidget(mid);
    mid->AddWidget(leaf);

    mid->OnChildAction(L"pressed", leaf.get());
    EXPECT_EQ(std::vector<std::wstring>{L"pressed:leaf"}, top.actions);

    mid->SetChildFocused(leaf.get());
    EXPECT_EQ(leaf.get(), top.focusRequest);
    mid->SetChildFocused(nullptr);
    EXPECT_EQ(nullptr, top.focusRequest);
    EXPECT_EQ(2, top.focusRequests);
}

// ---- geometry ----

TEST(WidgetGeometry, AnchorsOnParentResize) {
    // The parent changes by +100 wide and -50 high. Left|Top keeps offset and size. Right|Bottom
    // moves the offset by the change: x 10+100 = 110, y 10-50 = -40. Anchoring both sides
    // stretches the size instead: w 20+100 = 120, h 20-50 = -30. With no anchors both are scaled:
    // x 10*2 = 20, w 20*2 = 40, y 10*0.5 = 5, h 20*0.5 = 10.
    struct Case {
        int anchors;
        float x, w;  // after the parent goes from 100 to 200 wide (and 100 to 50 high)
        float y, h;
    };
    // The child starts at (10, 10), 20 by 20.
    const Case cases[] = {
        {CWidget::AnchorLeft | CWidget::AnchorTop, 10, 20, 10, 20},
        {CWidget::AnchorRight | CWidget::AnchorBottom, 110, 20, -40, 20},
        {CWidget::AnchorLeft | CWidget::AnchorRight | CWidget::AnchorTop | CWidget::AnchorBottom, 10, 120, 10, -30},
        {0, 20, 40, 5, 10},
    };
    for (const Case& c : cases) {
        ProbeWidget parent(L"p");
        parent.SetSize(100, 100);
        ProbePtr child = Probe(L"c", 10, 10, 20, 20);
        child->SetAnchors(c.anchors);
        parent.AddWidget(child);
        parent.SetSize(200, 50);
        EXPECT_EQ(Vector<float>(c.x, c.y), child->GetOffset()) << "anchors " << c.anchors;
        EXPECT_EQ(Vector<float>(c.w, c.h), child->GetSize()) << "anchors " << c.anchors;
    }
}

// Scaling the unanchored horizontal axis from a zero parent width would divide by zero. Instead
// the child keeps offset 10 and width 20, and the offset stays finite. Setting the same size again
// sends children no parent-resize call.
TEST(WidgetGeometry, ResizeFromNoSizeLeavesUnanchoredAxesAndSameSizeTellsNobody) {
    ProbeWidget parent(L"p");
    ProbePtr child = Probe(L"c", 10, 10, 20, 20);
    child->SetAnchors(CWidget::AnchorTop);  // horizontally unanchored
    parent.AddWidget(child);
    parent.SetSize(200, 0);
    EXPECT_EQ(Vector<float>(10, 10), child->GetOffset());
    EXPECT_EQ(Vector<float>(20, 20), child->GetSize());
    EXPECT_TRUE(std::isfinite(child->GetOffset().X));

    child->parentResizes.clear();
    parent.SetSize(200, 0);
    EXPECT_TRUE(child->parentResizes.empty());
}

// Offsets round half away from zero: 10.5 goes to 11 and -3.5 to -4. AdaptPos maps the other way,
// so parent (0,0) is local (-11,4). With the quarter turn, local (30,10) goes to (-10,30) +
// (100,50) = (90,80). The poly corners are the local (0,0), (40,0), (40,20) and (0,20), mapped the
// same way.
TEST(WidgetGeometry, CoordinatesRoundHalfAwayFromZeroAndFollowTheRotation) {
    ProbeWidget w(L"w");
    w.SetOffset(10.5f, -3.5f);
    EXPECT_EQ(Vector<int>(11, -4), w.LocalToParentPos(Vector<int>(0, 0)));
    EXPECT_EQ(Vector<int>(-11, 4), w.AdaptPos(Vector<int>(0, 0)));

    // A quarter turn: local (x, y) lies at (-y, x) + offset in the parent.
    w.SetOffset(100, 50);
    w.SetRotation(Matrix<float>(0, 1, 0, -1, 0, 0, 0, 0, 1));
    w.SetSize(40, 20);
    EXPECT_EQ(Vector<int>(90, 80), w.LocalToParentPos(Vector<int>(30, 10)));
    EXPECT_EQ(Vector<int>(30, 10), w.AdaptPos(Vector<int>(90, 80)));
    velm::misc::Poly<4> poly = w.GetPoly();
    EXPECT_EQ(Vector<float>(100, 50), poly.Point(0));
    EXPECT_EQ(Vector<float>(100, 90), poly.Point(1));
    EXPECT_EQ(Vector<float>(80, 90), poly.Point(2));
    EXPECT_EQ(Vector<float>(80, 50), poly.Point(3));
    EXPECT_TRUE(poly.IsContains(Vector<int>(90, 70)));
    EXPECT_FALSE(poly.IsContains(Vector<int>(110, 70)));
}

// GetAbsPos sums the offsets from the leaf to the top: 1.5+10+1000 = 1011.5 and 2+20+1000 = 1022.
TEST(WidgetGeometry, AbsolutePositionSumsTheAncestors) {
    ProbeWidget top(L"top");
    top.SetOffset(1000, 1000);  // a parentless widget counts its own offset
    ProbePtr mid = Probe(L"mid", 10, 20, 0, 0), leaf = Probe(L"leaf", 1.5f, 2, 0, 0);
    top.AddWidget(mid);
    mid->AddWidget(leaf);
    EXPECT_EQ(Vector<float>(1011.5f, 1022), leaf->GetAbsPos(false));
}
