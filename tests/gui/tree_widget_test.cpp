// The tree: its model operations and their events, vetoes, the mouse
// (selection, expand boxes, drag and drop) and releasing deep trees. Rows are
// 20 pixels high, each level indents 18; icons are empty.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "graphics/texture.h"
#include "gui/tree_widget.h"
#include "gui_fixtures.h"
#include "text_fixtures.h"

using namespace guitest;
using velm::gui::CTreeWidget;
using velm::gui::CTreeWidgetPtrT;
typedef CTreeWidget::CNode Node;

namespace {

const int kRow = FixedFont::kHeight;
const float kIndent = 18;

std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

class TreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        tree = new CTreeWidget();
        tree->SetFont(&font.font);
        tree->SetIndent(kIndent);
        velm::graphics::CTexture box;
        box.SetRect(velm::misc::Rect<int>(0, 0, 12, 12));
        tree->SetCheckTextures(box, box);
        tree->SetSize(300, 400);
        parent.AddWidget(tree);
    }

    Node* Add(const wchar_t* text, Node* under = nullptr, bool group = false) {
        Node* n = tree->AddNode(velm::graphics::CImage(), text, under, 0, 0);
        if (n && group) n->RaiseFlag(Node::FlagGroup | Node::FlagExpanded);
        return n;
    }
    // "A B G(G1 G2) C": top-level A, B, the expanded group G with G1 and G2, and C.
    void Build() {
        a = Add(L"A");
        b = Add(L"B");
        g = Add(L"G", nullptr, true);
        g1 = Add(L"G1", g);
        g2 = Add(L"G2", g);
        c = Add(L"C");
        tree->UpdateNodes();
    }
    // The tree as text, children in brackets.
    static std::string Shape(const Node* first) {
        std::string out;
        for (const Node* n = first; n; n = n->GetNextSibling()) {
            if (!out.empty()) out += ' ';
            out += Narrow(n->GetText());
            if (n->GetFirstChild()) out += "(" + Shape(n->GetFirstChild()) + ")";
        }
        return out;
    }
    std::string Shape() const { return Shape(tree->GetFirstNode()); }
    // Records every event as "<event> <node> <other>"; answers from `answer`.
    void Watch() {
        tree->SetEventHandler([this](CTreeWidget&, CTreeWidget::Events e, Node& n, Node* other) {
            events.push_back(std::to_string((int)e) + " " + Narrow(n.GetText()) + " " +
                             (other ? (other == tree->GetRoot() ? "root" : Narrow(other->GetText())) : "-"));
            return answer(e, n, other);
        });
    }
    Vector<int> At(int row, int depth = 0) const { return Vector<int>((int)(depth * kIndent) + 20, row * kRow + 10); }
    bool Press(const Vector<int>& p, int modifiers = 0) {
        return tree->OnMouseDown(p, CWidget::LeftButton, modifiers, false);
    }

    FixedFont font;
    ProbeWidget parent{L"parent"};
    CTreeWidgetPtrT tree;
    Node *a = nullptr, *b = nullptr, *g = nullptr, *g1 = nullptr, *g2 = nullptr, *c = nullptr;
    std::vector<std::string> events;
    std::function<bool(CTreeWidget::Events, Node&, Node*)> answer = [](CTreeWidget::Events, Node&, Node*) {
        return true;
    };
};

TEST_F(TreeTest, AddFindAndSelectAcrossCollapsedGroups) {
    Watch();
    Build();
    EXPECT_EQ("A B G(G1 G2) C", Shape());
    EXPECT_EQ("0 A -", events.front());
    EXPECT_EQ(nullptr, tree->AddNode(velm::graphics::CImage(), L"x", a, 0, 0));  // A is no group
    EXPECT_EQ(6u, events.size());
    Node* found = tree->AddNode(velm::graphics::CImage(), L"D", nullptr, 7, 42);
    EXPECT_EQ(found, tree->FindNodeByUserData(42));
    EXPECT_EQ(7, found->GetUserType());

    // Flags: RaiseFlag sets nothing when any bit is set; ReadFlag tests any bit.
    a->RaiseFlag(Node::FlagSelected);
    a->RaiseFlag(Node::FlagSelected | Node::FlagExpanded);
    EXPECT_FALSE(a->ReadFlag(Node::FlagExpanded));
    EXPECT_TRUE(a->ReadFlag(Node::FlagSelected | Node::FlagExpanded));

    g2->RaiseFlag(Node::FlagSelected);
    g->ClearFlag(Node::FlagExpanded);
    CTreeWidget::SelectedNodesT selected{c, c, c};
    tree->GetSelectedNodes(selected);
    EXPECT_EQ((CTreeWidget::SelectedNodesT{a, g2}), selected);
    tree->UpdateNodes();
    EXPECT_TRUE(g->ReadFlag(Node::FlagExpanded));
    tree->ClearSelection();
    tree->GetSelectedNodes(selected);
    EXPECT_TRUE(selected.empty());
}

TEST_F(TreeTest, MoveNodeRulesAndVetoes) {
    Build();
    Watch();
    Node* root = tree->GetRoot();
    struct Case {
        const char* name;
        Node* node;
        Node* parent;
        Node* prev;
        bool moved;
        const char* shape;
        const char* event;  // the last one; the handler is asked before the move rule
    } cases[] = {
        {"the root", root, g, nullptr, false, "A B G(G1 G2) C", ""},
        {"no parent", a, nullptr, nullptr, false, "A B G(G1 G2) C", ""},
        {"into its own subtree", g, g1, nullptr, false, "A B G(G1 G2) C", ""},
        {"into itself", g, g, nullptr, false, "A B G(G1 G2) C", ""},
        {"a sibling under another parent", a, g, b, false, "A B G(G1 G2) C", "3 A G"},
        {"a parent that is no group", a, b, nullptr, false, "A B G(G1 G2) C", "3 A B"},
        {"nothing would change", b, root, a, false, "A B G(G1 G2) C", "3 B -"},
        {"first child of a group", a, g, nullptr, true, "B G(A G1 G2) C", "1 A root"},
        {"after a sibling", a, g, g1, true, "B G(G1 A G2) C", "1 A G"},
        {"back to the top level", a, root, nullptr, true, "A B G(G1 G2) C", "1 A G"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        EXPECT_EQ(c.moved, tree->MoveNode(*c.node, c.parent, c.prev));
        EXPECT_EQ(c.shape, Shape());
        EXPECT_EQ(c.event, events.empty() ? std::string() : events.back());
    }
    // The handler's veto, asked with nil for the root.
    answer = [](CTreeWidget::Events e, Node&, Node*) { return e != CTreeWidget::EventCheckNodeParent; };
    events.clear();
    EXPECT_FALSE(tree->MoveNode(*g1, root, nullptr));
    EXPECT_EQ((std::vector<std::string>{"3 G1 -"}), events);
    EXPECT_EQ("A B G(G1 G2) C", Shape());
}

TEST_F(TreeTest, RemoveTellsTheHandlerAndEndsADragInsideTheRemovedBranch) {
    Build();
    Watch();
    ASSERT_TRUE(Press(At(3, 1)));  // G1 is selected and dragged
    EXPECT_EQ(g1, tree->GetDraggedNode());
    Node* keep = g;
    events.clear();
    tree->RemoveNode(*keep);
    EXPECT_EQ((std::vector<std::string>{"2 G -"}), events);
    EXPECT_FALSE(tree->IsDragging());
    EXPECT_EQ(nullptr, tree->GetDraggedNode());
    EXPECT_EQ("A B C", Shape());
    tree->RemoveNode(*tree->GetRoot());
    EXPECT_EQ("A B C", Shape());
    // A release after the removal drops nothing.
    EXPECT_FALSE(tree->OnMouseUp(At(0), CWidget::LeftButton, 0, false));
}

TEST_F(TreeTest, PressesSelectToggleAndExpand) {
    Build();
    // Plain press: only that node.
    b->RaiseFlag(Node::FlagSelected);
    EXPECT_TRUE(Press(At(0)));
    EXPECT_TRUE(a->ReadFlag(Node::FlagSelected));
    EXPECT_FALSE(b->ReadFlag(Node::FlagSelected));
    // Control adds, Shift removes.
    EXPECT_TRUE(Press(At(1), CWidget::ControlPressed));
    EXPECT_TRUE(b->ReadFlag(Node::FlagSelected));
    EXPECT_TRUE(Press(At(0), CWidget::ShiftPressed));
    EXPECT_FALSE(a->ReadFlag(Node::FlagSelected));
    // The expand box of G collapses it and deselects what lies inside.
    g1->RaiseFlag(Node::FlagSelected);
    parent.actions.clear();
    EXPECT_TRUE(Press(Vector<int>(8, 2 * kRow + 10)));
    EXPECT_FALSE(g->ReadFlag(Node::FlagExpanded));
    EXPECT_FALSE(g1->ReadFlag(Node::FlagSelected));
    EXPECT_EQ((std::vector<std::wstring>{L"selection_changed:"}), parent.actions);
    EXPECT_EQ(c, [&] { Node* n; velm::misc::Rect<float> r; tree->FindNodeByPos(Vector<float>(20, 3 * kRow + 10), n, r); return n; }());
    // A press below the rows clears the selection.
    parent.actions.clear();
    EXPECT_FALSE(Press(Vector<int>(20, 300)));
    EXPECT_FALSE(b->ReadFlag(Node::FlagSelected));
    EXPECT_EQ(1u, parent.actions.size());
    EXPECT_FALSE(Press(Vector<int>(20, 300)));
    EXPECT_EQ(1u, parent.actions.size());  // nothing was selected any more
}

TEST_F(TreeTest, HandlerVetoesSelectionAndConsumesIconClicks) {
    Build();
    Watch();
    answer = [](CTreeWidget::Events e, Node&, Node*) { return e != CTreeWidget::EventOnNodeSelection; };
    parent.actions.clear();
    EXPECT_TRUE(Press(At(1)));
    EXPECT_FALSE(b->ReadFlag(Node::FlagSelected));
    EXPECT_FALSE(tree->IsDragging());
    EXPECT_EQ(1u, parent.actions.size());  // raised although refused
    EXPECT_TRUE(Press(At(1), CWidget::ControlPressed));
    EXPECT_FALSE(b->ReadFlag(Node::FlagSelected));
    // A double click on the text asks the handler first, then toggles.
    events.clear();
    answer = [](CTreeWidget::Events, Node&, Node*) { return false; };
    EXPECT_TRUE(tree->OnDoubleClick(At(2), 0, false));
    EXPECT_EQ((std::vector<std::string>{"5 G -"}), events);
    EXPECT_FALSE(g->ReadFlag(Node::FlagExpanded));
}

TEST_F(TreeTest, RowHitsAndScrollToNode) {
    Build();
    Node* n = nullptr;
    velm::misc::Rect<float> r;
    tree->FindNodeByPos(Vector<float>(5, 0), n, r);  // the top pixel line of the first row
    EXPECT_EQ(nullptr, n);
    tree->FindNodeByPos(Vector<float>(5, 20), n, r);  // the first line of B belongs to A
    EXPECT_EQ(a, n);
    EXPECT_EQ(velm::misc::Rect<float>(0, 0, kIndent + 10, kRow + 1), r);
    tree->FindNodeByPos(Vector<float>(40, 20), n, r);  // ... only within A's width
    EXPECT_EQ(nullptr, n);
    tree->FindNodeByPos(Vector<float>(30, 3 * kRow + 5), n, r);
    EXPECT_EQ(g1, n);
    // Without scroll bars ScrollToNode and the scroll values do nothing.
    tree->ScrollToNode(*c);
    EXPECT_EQ(0.0f, tree->GetScrollValue(true));
}

TEST_F(TreeTest, DropPositions) {
    struct Case {
        const char* name;
        int dragRow, dragDepth;
        Vector<int> to;
        const char* shape;
    } cases[] = {
        {"before its own next sibling", 0, 0, Vector<int>(20, kRow + 3), "A B G(G1 G2) C"},
        {"after B", 0, 0, Vector<int>(20, kRow + 15), "B A G(G1 G2) C"},
        {"into the middle of G", 0, 0, Vector<int>(20, 2 * kRow + 10), "B G(G1 G2 A) C"},
        {"the lower third of an open group", 0, 0, Vector<int>(20, 2 * kRow + 18), "B G(G1 G2 A) C"},
        {"before G1", 0, 0, Vector<int>(40, 3 * kRow + 3), "B G(A G1 G2) C"},
        {"after C", 0, 0, Vector<int>(20, 5 * kRow + 15), "B G(G1 G2) C A"},
        {"a group onto its own child", 2, 0, Vector<int>(40, 3 * kRow + 15), "A B G(G1 G2) C"},
        {"onto nothing", 0, 0, Vector<int>(200, 5 * kRow + 15), "A B G(G1 G2) C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tree->Clear();
        Build();
        ASSERT_TRUE(Press(At(c.dragRow, c.dragDepth)));
        tree->OnMouseMove(c.to, 0, false);
        tree->OnMouseUp(c.to, CWidget::LeftButton, 0, false);
        EXPECT_EQ(c.shape, Shape());
        EXPECT_FALSE(tree->IsDragging());
        Node* dragged = tree->FindNodeByUserData(0);
        (void)dragged;
        CTreeWidget::SelectedNodesT selected;
        tree->GetSelectedNodes(selected);
        if (std::string(c.shape) != "A B G(G1 G2) C") {
            EXPECT_TRUE(selected.empty());
        }
    }
}

TEST_F(TreeTest, DropIntoAClosedEmptyGroupOpensItAndARefusedParentIsNoTarget) {
    Build();
    Node* empty = Add(L"E", nullptr, true);  // row 6
    empty->ClearFlag(Node::FlagExpanded);
    Watch();
    answer = [&](CTreeWidget::Events e, Node&, Node* other) {
        return !(e == CTreeWidget::EventCheckNodeParent && other == g);
    };
    ASSERT_TRUE(Press(At(0)));
    tree->OnMouseMove(Vector<int>(20, 2 * kRow + 10), 0, false);
    EXPECT_EQ(nullptr, tree->GetDropTarget());  // the handler refused G
    tree->OnMouseMove(Vector<int>(20, 6 * kRow + 10), 0, false);
    EXPECT_EQ(empty, tree->GetDropTarget());
    EXPECT_TRUE(tree->OnMouseUp(Vector<int>(20, 6 * kRow + 10), CWidget::LeftButton, 0, false));
    EXPECT_EQ("B G(G1 G2) C E(A)", Shape());
    EXPECT_TRUE(empty->ReadFlag(Node::FlagExpanded));
    EXPECT_EQ("1 A root", events.back());
}

// Handlers that take the node they are asked about out of the tree (or clear
// the tree): the press, the double click and MoveNode neither touch it again
// nor keep it as the dragged node.
TEST_F(TreeTest, HandlersMayRemoveTheNodeOrClearTheTree) {
    const struct {
        const char* name;
        CTreeWidget::Events event;
        bool clear;  // else the node (for MoveNode: the new parent) is removed
        std::function<void()> act;
    } cases[] = {
        {"press, removed", CTreeWidget::EventOnNodeSelection, false, [this] { Press(At(3, 1)); }},
        {"press, cleared", CTreeWidget::EventOnNodeSelection, true, [this] { Press(At(3, 1)); }},
        {"control press, removed", CTreeWidget::EventOnNodeSelection, false,
         [this] { Press(At(3, 1), CWidget::ControlPressed); }},
        {"control press, cleared", CTreeWidget::EventOnNodeSelection, true,
         [this] { Press(At(3, 1), CWidget::ControlPressed); }},
        {"double click, removed", CTreeWidget::EventTextDoubleClick, false,
         [this] { tree->OnDoubleClick(At(2), 0, false); }},
        {"double click, cleared", CTreeWidget::EventTextDoubleClick, true,
         [this] { tree->OnDoubleClick(At(2), 0, false); }},
        {"move, parent removed", CTreeWidget::EventCheckNodeParent, false,
         [this] { EXPECT_FALSE(tree->MoveNode(*a, g, nullptr)); }},
        {"move, cleared", CTreeWidget::EventCheckNodeParent, true,
         [this] { EXPECT_FALSE(tree->MoveNode(*a, g, nullptr)); }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        tree->Clear();
        Build();
        const CTreeWidget::Events event = test.event;
        const bool clear = test.clear;
        answer = [this, event, clear](CTreeWidget::Events e, Node& n, Node* other) {
            if (e != event) return true;
            if (clear) {
                tree->Clear();
            } else {
                tree->RemoveNode(e == CTreeWidget::EventCheckNodeParent && other ? *other : n);
                // What is left of the tree is walked again at once.
                Add(L"X");
            }
            // Says yes to whatever was asked, but lets a double click go on.
            return e != CTreeWidget::EventTextDoubleClick;
        };
        Watch();
        test.act();
        EXPECT_FALSE(tree->IsDragging());
        EXPECT_EQ(nullptr, tree->GetDraggedNode());
        EXPECT_EQ(nullptr, tree->GetDropTarget());
        CTreeWidget::SelectedNodesT selected;
        tree->GetSelectedNodes(selected);
        EXPECT_TRUE(selected.empty());
        // The tree still works: a drag of what is left.
        tree->UpdateNodes();
        answer = [](CTreeWidget::Events, Node&, Node*) { return true; };
        if (tree->GetFirstNode()) {
            Press(At(0));
            tree->OnMouseMove(At(1), 0, false);
            tree->OnMouseUp(At(1), CWidget::LeftButton, 0, false);
        }
        tree->SetEventHandler(nullptr);
    }
}

TEST(TreeRelease, DeepAndLongChainsDoNotExhaustTheStack) {
    CTreeWidgetPtrT tree(new CTreeWidget());
    Node* under = nullptr;
    for (int i = 0; i < 200000; ++i) {
        Node* n = tree->AddNode(velm::graphics::CImage(), L"", under, 0, i);
        ASSERT_TRUE(n);
        n->RaiseFlag(Node::FlagGroup);
        under = n;
    }
    EXPECT_EQ(under, tree->FindNodeByUserData(199999));
    tree->Clear();
    EXPECT_EQ(nullptr, tree->GetFirstNode());
    for (int i = 0; i < 3000; ++i) tree->AddNode(velm::graphics::CImage(), L"", nullptr, 0, i);
    tree.reset();
}

} // namespace
