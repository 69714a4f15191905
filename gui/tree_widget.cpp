/*
 * Shows a tree of nodes, linked by parent, first-child and sibling pointers under a hidden root
 * group, as indented rows with expand boxes, icons and text, and supports selection, expanding,
 * drag and drop re-parenting and scrolling. WalkVisible lists the rows of expanded branches in
 * display order and drives hit testing, scroll ranges, auto-scrolling and drawing alike. Each
 * structural change goes through UpdateScrollRanges, which also recomputes any drop target under
 * the mouse. The optional handler may veto or react to events and may even remove nodes or clear
 * the tree, so callers hold nodes by intrusive pointer across each call and re-check IsInTree
 * afterwards.
 */
#include "gui/tree_widget.h"

#include <algorithm>
#include <vector>

#include "core/log_client.h"
#include "core/settings.h"
#include "graphics/animated_texture.h"
#include "graphics/renderer.h"
#include "graphics/resource_manager.h"
#include "gui/label_widget.h"
#include "gui/widget_values.h"
#include "misc/value_scan.h"

namespace velm { namespace gui {

namespace {
const int kBoxFlags = graphics::CImage::FlagBoxImage | graphics::CImage::FlagIntDest;
typedef CTreeWidget::CNode Node;
} // namespace

// ---- nodes ----

CTreeWidget::CNode::CNode(const graphics::CImage& icon, const std::wstring& text, int userType, int userData)
    : m_icon(icon), m_text(text), m_userData(userData), m_userType(userType) {}

// Each node popped here is released at the end of its iteration; when this chain was its last
// owner, its links are moved out first so its own destructor finds nothing to recurse into. Nodes
// still held elsewhere keep their children and next siblings, staying whole subtrees.
CTreeWidget::CNode::~CNode() {
    // A long sibling chain would recurse once per node: unlink the nodes that
    // only this chain owns and let them go one at a time.
    std::vector<CNodePtrT> pending;
    if (m_nextSibling) pending.push_back(std::move(m_nextSibling));
    if (m_firstChild) pending.push_back(std::move(m_firstChild));
    while (!pending.empty()) {
        CNodePtrT node = std::move(pending.back());
        pending.pop_back();
        if (node->GetRefCount() == 1) {
            if (node->m_nextSibling) pending.push_back(std::move(node->m_nextSibling));
            if (node->m_firstChild) pending.push_back(std::move(node->m_firstChild));
        } else {
            node->m_parent = nullptr;  // held elsewhere: it outlives its old family
            node->m_prevSibling = nullptr;
        }
    }
}

// True when this node is the given node or one of its ancestors, found by climbing parent links;
// null gives false. Example: with root > A > B, A->Contains(B) and B->Contains(B) are true,
// B->Contains(A) is false.
bool CTreeWidget::CNode::Contains(const CNode* node) const {
    for (; node; node = node->m_parent)
        if (node == this) return true;
    return false;
}

// ---- the tree ----

CTreeWidget::CTreeWidget() : CWidget(L"", 0, BroadcastOnMouseUp) {
    // The root is never drawn; walks start at its first child, and being a group lets AddNode
    // accept null as the parent.
    m_root = new CNode(graphics::CImage(), L"", 0, 0);
    m_root->m_flags = CNode::FlagGroup;
}

CTreeWidget::~CTreeWidget() {}

// An index without a loaded color gets opaque white inserted, so later lookups return that same
// entry.
const graphics::Color& CTreeWidget::GetColor(int index) const {
    auto it = m_colors.find(index);
    if (it == m_colors.end()) it = m_colors.insert(std::make_pair(index, graphics::Color(255, 255, 255, 255))).first;
    return it->second;
}

// Pre-order walk over displayed rows only: children are entered just for expanded nodes. Depth
// starts at 0 for the root's children and Index counts rows from 0. Visit returns false to stop;
// m_walkRows counts every row handed to it, the stopping one included. Example: root with A
// (expanded, child A1) and B yields A(0,0), A1(1,1), B(0,2).
template <class Visit>
void CTreeWidget::WalkVisible(Visit visit) const {
    m_walkRows = 0;
    CNode* root = m_root.get();
    CNode* node = root->GetFirstChild();
    int depth = 0, index = 0;
    while (node) {
        ++m_walkRows;
        if (!visit(Row{node, depth, index})) return;
        ++index;
        if (node->ReadFlag(CNode::FlagExpanded) && node->m_firstChild) {
            node = node->m_firstChild.get();
            ++depth;
            continue;
        }
        // Climb to the nearest ancestor that has a next sibling; reaching the root ends the walk.
        while (node != root && !node->m_nextSibling) {
            node = node->m_parent;
            --depth;
        }
        node = node == root ? nullptr : node->m_nextSibling.get();
    }
}

float CTreeWidget::TextWidth(const CNode& node) const {
    return m_font ? (float)m_font->GetStringWidth(node.m_text) : 0.0f;
}

// Example: insets.Left 4, no horizontal scroll, indent 16, depth 2 gives x 36. The first
// indent-wide column of a row holds the expand box, the icon starts one indent further.
float CTreeWidget::RowX(int depth) const { return m_insets.Left - GetScrollValue(false) + (float)depth * m_indent; }
float CTreeWidget::RowY(int index) const { return m_insets.Top - GetScrollValue(true) + (float)index * LineHeight(); }

misc::Rect<float> CTreeWidget::ExpandBoxRect(const Row& row) const {
    // Both check images are assumed to share the size of the first one.
    const float w = (float)m_check[0].GetRect().Width, h = (float)m_check[0].GetRect().Height;
    return misc::Rect<float>(RowX(row.Depth) + (m_indent - w) / 2, RowY(row.Index) + (LineHeight() - h) / 2, w, h);
}

misc::Rect<float> CTreeWidget::IconRect(const Row& row) const {
    const CNode& n = *row.Node;
    return misc::Rect<float>(RowX(row.Depth) + m_indent, RowY(row.Index) + (LineHeight() - IconHeight(n)) / 2,
                             IconWidth(n), IconHeight(n));
}

// A row matches when point.Y lies strictly between its top and top + h + 1 and X is inside the
// span of expand column, icon and text, so points right of the text miss. Rows come in top-down
// order, so once a row starts at or below the point no later row can match.
bool CTreeWidget::FindRow(const misc::Vector<float>& point, Row& found) const {
    bool hit = false;
    const float h = LineHeight();
    WalkVisible([&](const Row& row) {
        const float y0 = RowY(row.Index);
        if (point.Y <= y0) return false;
        if (point.Y >= y0 + h + 1) return true;  // above the point: no need to measure it
        const float x0 = RowX(row.Depth);
        const float width = m_indent + IconWidth(*row.Node) + TextWidth(*row.Node);
        if (x0 <= point.X && point.X < x0 + width) {
            found = row;
            hit = true;
            return false;
        }
        return true;
    });
    return hit;
}

// The rectangle is the same area FindRow tested; a miss gives null and an empty rectangle.
void CTreeWidget::FindNodeByPos(const misc::Vector<float>& point, CNode*& node, misc::Rect<float>& rect) const {
    Row row{nullptr, 0, 0};
    if (!FindRow(point, row)) {
        node = nullptr;
        rect = misc::Rect<float>();
        return;
    }
    node = row.Node;
    rect = misc::Rect<float>(RowX(row.Depth), RowY(row.Index),
                             m_indent + IconWidth(*row.Node) + TextWidth(*row.Node), LineHeight() + 1);
}

// With duplicate keys the first node in pre-order wins.
CTreeWidget::CNode* CTreeWidget::FindNodeByUserData(int key) const {
    // Pre-order over the whole tree, collapsed branches included.
    CNode* root = m_root.get();
    CNode* node = root->GetFirstChild();
    while (node) {
        if (node->m_userData == key) return node;
        if (node->m_firstChild) {
            node = node->m_firstChild.get();
            continue;
        }
        while (node != root && !node->m_nextSibling) node = node->m_parent;
        node = node == root ? nullptr : node->m_nextSibling.get();
    }
    return nullptr;
}

// Parents are listed before their descendants; hidden rows inside collapsed branches are included.
void CTreeWidget::GetSelectedNodes(SelectedNodesT& out) const {
    out.clear();
    CNode* root = m_root.get();
    CNode* node = root->GetFirstChild();
    while (node) {
        if (node->ReadFlag(CNode::FlagSelected)) out.push_back(node);
        if (node->m_firstChild) {
            node = node->m_firstChild.get();
            continue;
        }
        while (node != root && !node->m_nextSibling) node = node->m_parent;
        node = node == root ? nullptr : node->m_nextSibling.get();
    }
}

// Clears selection in the subtree below top, and in top itself only when withNode is set. The
// climb stops at top, so nodes outside the subtree are never visited. The result tells callers
// whether selection_changed is worth raising.
bool CTreeWidget::Deselect(CNode& top, bool withNode) {
    bool any = false;
    if (withNode && top.ReadFlag(CNode::FlagSelected)) {
        top.ClearFlag(CNode::FlagSelected);
        any = true;
    }
    CNode* node = top.GetFirstChild();
    while (node) {
        if (node->ReadFlag(CNode::FlagSelected)) {
            node->ClearFlag(CNode::FlagSelected);
            any = true;
        }
        if (node->m_firstChild) {
            node = node->m_firstChild.get();
            continue;
        }
        while (node != &top && !node->m_nextSibling) node = node->m_parent;
        node = node == &top ? nullptr : node->m_nextSibling.get();
    }
    return any;
}

void CTreeWidget::ClearSelection() { Deselect(*m_root, true); }

// Expands every ancestor of each selected node (the root included) so that all selected nodes
// become visible rows.
void CTreeWidget::UpdateNodes() {
    SelectedNodesT selected;
    GetSelectedNodes(selected);
    for (CNode* node : selected)
        for (CNode* up = node->m_parent; up; up = up->m_parent) up->RaiseFlag(CNode::FlagExpanded);
    UpdateScrollRanges();
}

// Returns false without a handler, otherwise the handler's answer. The copy keeps the handler
// object alive even if it replaces m_handler during the call.
bool CTreeWidget::CallHandler(Events event, CNode& node, CNode* other) {
    if (!m_handler) return false;
    EventHandlerT handler(m_handler);  // a handler may replace itself
    // It may also remove the nodes or clear the tree: they stay alive for the
    // call, and callers check IsInTree before they touch them again.
    CNodePtrT holdNode(&node), holdOther(other);
    return handler(*this, event, node, other);
}

// Costs one climb to the root, proportional to the node's depth.
bool CTreeWidget::IsInTree(const CNode* node) const { return node && m_root->Contains(node); }

void CTreeWidget::RaiseSelectionChanged() {
    if (m_parent) m_parent->OnChildAction(L"selection_changed", this);
}

// ---- structure ----

CTreeWidget::CNode* CTreeWidget::AddNode(const graphics::CImage& icon, const std::wstring& text, CNode* parent,
                                         int userType, int userData) {
    // A null parent means the top level. A parent that is not a group gets nothing: no node is
    // created and null is returned.
    if (!parent) parent = m_root.get();
    if (!parent->ReadFlag(CNode::FlagGroup)) return nullptr;
    CNodePtrT node(new CNode(icon, text, userType, userData));
    // New nodes are appended after the last child, found by a linear walk along the siblings.
    CNode* last = parent->GetFirstChild();
    while (last && last->m_nextSibling) last = last->m_nextSibling.get();
    node->m_parent = parent;
    node->m_prevSibling = last;
    if (last)
        last->m_nextSibling = node;
    else
        parent->m_firstChild = node;
    UpdateScrollRanges();
    if (!m_handler) return node.get();
    CallHandler(EventNodeAdded, *node, nullptr);
    // A handler that removed it again leaves nothing to hand back. (Only then is
    // the walk up paid: a deep chain built without a handler stays linear.)
    return IsInTree(node.get()) ? node.get() : nullptr;
}

// The dragged node and the drop target are raw pointers; if either lies in the removed subtree the
// drag is abandoned. Contains still works here because the detached subtree keeps its inner parent
// links.
void CTreeWidget::EndDragIfInside(const CNode& removed) {
    if ((m_draggedNode && removed.Contains(m_draggedNode)) || (m_dropTarget && removed.Contains(m_dropTarget))) {
        m_dragging = false;
        m_draggedNode = nullptr;
        m_dropTarget = nullptr;
    }
}

void CTreeWidget::RemoveNode(CNode& node) {
    // The root, already detached nodes and nodes of another tree are ignored.
    if (&node == m_root.get() || !node.m_parent || !m_root->Contains(&node)) return;
    // The parent's or previous sibling's link may be the node's only owner; this keeps it alive
    // through unlinking and the handler call.
    CNodePtrT hold(&node);
    CNode* parent = node.m_parent;
    if (node.m_prevSibling)
        node.m_prevSibling->m_nextSibling = node.m_nextSibling;
    else
        parent->m_firstChild = node.m_nextSibling;
    if (node.m_nextSibling) node.m_nextSibling->m_prevSibling = node.m_prevSibling;
    node.m_nextSibling = nullptr;
    node.m_prevSibling = nullptr;
    // The node keeps its own children, so the handler receives the whole detached subtree;
    // selection flags inside it are left as they were.
    node.m_parent = nullptr;
    EndDragIfInside(node);
    UpdateScrollRanges();
    CallHandler(EventNodeRemoved, node, nullptr);
}

// Moves node to follow newPrev under newParent, or to the front when newPrev is null, without
// calling the handler. It refuses the root, detached nodes, a newPrev under another parent, a
// non-group parent, moves into the node's own subtree, and placements that change nothing.
bool CTreeWidget::Relink(CNode& node, CNode* newParent, CNode* newPrev) {
    if (&node == m_root.get() || !node.m_parent || !newParent) return false;
    if (newPrev && newPrev->m_parent != newParent) return false;
    if (!newParent->ReadFlag(CNode::FlagGroup)) return false;
    // Into its own subtree would make the node own itself.
    if (node.Contains(newParent) || newPrev == &node) return false;
    if (node.m_parent == newParent && node.m_prevSibling == newPrev) return false;
    CNodePtrT hold(&node);
    if (node.m_prevSibling)
        node.m_prevSibling->m_nextSibling = node.m_nextSibling;
    else
        node.m_parent->m_firstChild = node.m_nextSibling;
    if (node.m_nextSibling) node.m_nextSibling->m_prevSibling = node.m_prevSibling;
    node.m_parent = newParent;
    node.m_prevSibling = newPrev;
    // The slot is taken only after unlinking, so it reflects the current links. Example: children
    // A,B,C and Relink(C, parent, A): unlinking leaves A,B, the slot is A's next link (B), so C
    // gets B as its next and the result is A,C,B.
    CNodePtrT& slot = newPrev ? newPrev->m_nextSibling : newParent->m_firstChild;
    node.m_nextSibling = slot;
    if (node.m_nextSibling) node.m_nextSibling->m_prevSibling = &node;
    slot = hold;
    return true;
}

// The handler may veto the new parent through EventCheckNodeParent, with the root passed as null.
// The old parent is recorded before relinking and reported as the other node of EventNodeMoved.
bool CTreeWidget::MoveNode(CNode& node, CNode* newParent, CNode* newPrevSibling) {
    if (!newParent || node.Contains(newParent) || !m_root->Contains(&node)) return false;
    CNodePtrT hold(&node), holdParent(newParent), holdPrev(newPrevSibling);
    if (m_handler && !CallHandler(EventCheckNodeParent, node, newParent == m_root.get() ? nullptr : newParent))
        return false;
    // The handler may have removed any of them or cleared the tree.
    if (!IsInTree(&node) || !IsInTree(newParent) || node.Contains(newParent) ||
        (newPrevSibling && newPrevSibling->m_parent != newParent))
        return false;
    CNode* oldParent = node.m_parent;
    if (!Relink(node, newParent, newPrevSibling)) return false;
    UpdateScrollRanges();
    CallHandler(EventNodeMoved, node, oldParent);
    return true;
}

// The old tree is released once nothing else holds it; the drag pointers are reset because they
// would point into it.
void CTreeWidget::Clear() {
    m_root = new CNode(graphics::CImage(), L"", 0, 0);
    m_root->m_flags = CNode::FlagGroup;
    m_dragging = false;
    m_draggedNode = nullptr;
    m_dropTarget = nullptr;
}

// ---- scrolling ----

void CTreeWidget::SetScrollValue(bool vertical, float value) {
    // Without the bar, setting is ignored and reading gives 0.
    const CScrollWidgetPtrT& bar = vertical ? m_vBar : m_hBar;
    if (bar) bar->SetValue(value);
}

float CTreeWidget::GetScrollValue(bool vertical) const {
    const CScrollWidgetPtrT& bar = vertical ? m_vBar : m_hBar;
    return bar ? bar->GetValue() : 0.0f;
}

// The vertical range is the height of all visible rows, one line each, plus one; the horizontal
// range is the rightmost row content plus one more indent. Page sizes are the inner area minus the
// other bar. The drop target is refreshed last because rows may have shifted under the mouse.
void CTreeWidget::UpdateScrollRanges() {
    float total = 0, right = 0;
    const float h = LineHeight();
    WalkVisible([&](const Row& row) {
        total += h;
        right = std::max(right, (float)row.Depth * m_indent + m_indent + IconWidth(*row.Node) + TextWidth(*row.Node));
        return true;
    });
    if (m_vBar) {
        m_vBar->SetMaxValue(total + 1);
        m_vBar->SetPageSize(m_size.Y - BarHeight() - m_insets.Top - m_insets.Bottom);
    }
    if (m_hBar) {
        const float page = m_size.X - BarWidth() - m_insets.Left - m_insets.Right;
        m_hBar->SetMaxValue(m_indent + right);
        m_hBar->SetPageSize(page);
        m_hBar->SetButtonValue(page / 2);
    }
    UpdateDragTarget();
}

// y sums the heights of the rows before the node and x is its depth times indent. The node ends
// three rows below the top, clamped at 0: row 5 with h 20 gives y 100 and scroll 40. If the node
// is not a visible row, the horizontal scroll is set to -2 indents and the vertical one from the
// height of all rows.
void CTreeWidget::ScrollToNode(const CNode& node) {
    float x = 0, y = 0;
    bool found = false;
    const float h = LineHeight();
    WalkVisible([&](const Row& row) {
        x = (float)row.Depth * m_indent;
        if (row.Node == &node) {
            found = true;
            return false;
        }
        y += h;
        return true;
    });
    SetScrollValue(false, found ? x : -2 * m_indent);
    SetScrollValue(true, std::max(0.0f, y - 3 * h));
}

// ---- layout ----

misc::Vector<float> CTreeWidget::GetPreferredSize() const {
    // Width fits two indents plus both bars; height is at least one line.
    const misc::Vector<float> v = m_vBar ? m_vBar->GetPreferredSize() : misc::Vector<float>();
    const misc::Vector<float> hb = m_hBar ? m_hBar->GetPreferredSize() : misc::Vector<float>();
    return misc::Vector<float>(2 * m_indent + hb.X + v.X, std::max(LineHeight(), hb.Y + v.Y));
}

void CTreeWidget::SetSize(float width, float height) {
    CWidget::SetSize(width, height);
    UpdateScrollRanges();
}

// ---- dragging ----

CTreeWidget::CNode* CTreeWidget::ProspectiveParent(CNode* target, int position) const {
    // The node that would become the parent: the target itself when dropping into a group, or
    // after an expanded group that has children (the drop then lands right below it, as its first
    // visible child); otherwise the target's parent. Null target gives null.
    if (!target) return nullptr;
    if (target->ReadFlag(CNode::FlagGroup) &&
        (position == DropInto ||
         (position == DropAfter && target->ReadFlag(CNode::FlagExpanded) && target->m_firstChild)))
        return target;
    return target->m_parent;
}

// Re-derives the drop target and position from m_mouse. The parent implied by the previous target
// is kept so that the handler is asked only when the prospective parent changes.
void CTreeWidget::UpdateDragTarget() {
    if (!m_dragging || !m_draggedNode) return;
    CNode* before = ProspectiveParent(m_dropTarget, m_dropPosition);
    Row row{nullptr, 0, 0};
    if (!FindRow(m_mouse, row)) {
        m_dropTarget = nullptr;
        return;
    }
    m_dropTarget = row.Node;
    const float rel = m_mouse.Y - RowY(row.Index), h = LineHeight() + 1;
    // Rows of non-groups split in halves, groups in thirds. Example: h 21 gives before under 7,
    // into under 14, after otherwise.
    if (!m_dropTarget->ReadFlag(CNode::FlagGroup))
        m_dropPosition = rel < h * 0.5f ? DropBefore : DropAfter;
    else
        m_dropPosition = rel < h / 3 ? DropBefore : rel < 2 * h / 3 ? DropInto : DropAfter;
    CNode* parent = ProspectiveParent(m_dropTarget, m_dropPosition);
    CNode* dragged = m_draggedNode;
    // Rejects drops into the dragged node or its own subtree and drops that would leave it where
    // it is.
    if (dragged->Contains(parent) || m_dropTarget == dragged ||
        (m_dropPosition == DropBefore && m_dropTarget == dragged->GetNextSibling()) ||
        (m_dropPosition == DropAfter && m_dropTarget == dragged->GetPrevSibling())) {
        m_dropTarget = nullptr;
        return;
    }
    if (parent != before && m_handler &&
        !CallHandler(EventCheckNodeParent, *dragged, parent == m_root.get() ? nullptr : parent))
        m_dropTarget = nullptr;
    // The handler may have ended the drag or taken the target out of the tree.
    if (!m_dragging || !IsInTree(m_dropTarget)) m_dropTarget = nullptr;
}

// ---- input ----

void CTreeWidget::ToggleExpanded(CNode& node) {
    // Collapsing clears selection in the hidden rows but not in the node itself.
    if (node.ReadFlag(CNode::FlagExpanded)) {
        node.ClearFlag(CNode::FlagExpanded);
        if (Deselect(node, false)) RaiseSelectionChanged();
    } else {
        node.RaiseFlag(CNode::FlagExpanded);
    }
    UpdateScrollRanges();
}

bool CTreeWidget::OnMouseDown(const misc::Vector<int>& position, MouseButtons button, int modifiers,
                              bool broadcast) {
    // Children such as the scroll bars get the click first.
    if (CWidget::OnMouseDown(position, button, modifiers, broadcast)) return true;
    if (broadcast) return false;
    const misc::Vector<float> point((float)position.X, (float)position.Y);
    Row row{nullptr, 0, 0};
    if (!FindRow(point, row)) {
        // A click on no row clears the whole selection.
        if (Deselect(*m_root, true)) RaiseSelectionChanged();
        return false;
    }
    // The handlers below may remove the node or clear the tree: the node is
    // held, and it is selected or dragged only while it is still in the tree.
    CNodePtrT hold(row.Node);
    CNode& node = *hold;
    // The expand box wins over the icon and over selection.
    if (ExpandBoxRect(row).IsContains(point.X, point.Y)) {
        ToggleExpanded(node);
        return true;
    }
    if (m_handler && IconRect(row).IsContains(point.X, point.Y) && CallHandler(EventIconClicked, node, nullptr))
        return true;
    // The icon handler removed the node, which may have changed the selection.
    if (!IsInTree(&node)) {
        RaiseSelectionChanged();
        return true;
    }
    // Shift or Control toggles just this node; selecting it needs the handler's approval through
    // EventOnNodeSelection.
    if (modifiers & (ShiftPressed | ControlPressed)) {
        if (node.ReadFlag(CNode::FlagSelected))
            node.ClearFlag(CNode::FlagSelected);
        else if ((!m_handler || CallHandler(EventOnNodeSelection, node, nullptr)) && IsInTree(&node))
            node.RaiseFlag(CNode::FlagSelected);
        RaiseSelectionChanged();
        return true;
    }
    // A plain click clears all selection first, even if the handler then refuses this node, and
    // starts a drag only for an approved node.
    Deselect(*m_root, true);
    if ((!m_handler || CallHandler(EventOnNodeSelection, node, nullptr)) && IsInTree(&node)) {
        node.RaiseFlag(CNode::FlagSelected);
        m_dragging = true;
        m_mouse = point;
        m_draggedNode = &node;
        m_dropTarget = nullptr;
        UpdateDragTarget();
    }
    RaiseSelectionChanged();
    return true;
}

bool CTreeWidget::OnMouseMove(const misc::Vector<int>& position, int modifiers, bool broadcast) {
    const bool result = CWidget::OnMouseMove(position, modifiers, broadcast);
    // While dragging, the pointer within one line of an edge scrolls by one unit per move event.
    if (m_dragging) {
        m_mouse = misc::Vector<float>((float)position.X, (float)position.Y);
        const float h = LineHeight();
        if (m_mouse.X <= h)
            SetScrollValue(false, GetScrollValue(false) - 1);
        else if (m_mouse.X >= m_size.X - BarWidth() - h)
            SetScrollValue(false, GetScrollValue(false) + 1);
        if (m_mouse.Y <= h)
            SetScrollValue(true, GetScrollValue(true) - 1);
        else if (m_mouse.Y >= m_size.Y - BarHeight() - h)
            SetScrollValue(true, GetScrollValue(true) + 1);
        UpdateDragTarget();
    }
    return result;
}

bool CTreeWidget::OnMouseUp(const misc::Vector<int>& position, MouseButtons button, int modifiers, bool broadcast) {
    if (CWidget::OnMouseUp(position, button, modifiers, broadcast)) return true;
    // The target is recomputed at the release point, and the drag ends in every case.
    UpdateDragTarget();
    const bool wasDragging = m_dragging;
    m_dragging = false;
    CNode* target = m_dropTarget;
    CNode* dragged = m_draggedNode;
    if (!wasDragging || !target || !dragged || broadcast) {
        m_dropTarget = nullptr;
        return false;
    }
    CNode* oldParent = dragged->m_parent;
    bool moved = false;
    // Same choice as ProspectiveParent: into the group itself, appended after its last child.
    const bool into = target->ReadFlag(CNode::FlagGroup) &&
                      (m_dropPosition == DropInto ||
                       (m_dropPosition == DropAfter && target->ReadFlag(CNode::FlagExpanded) && target->m_firstChild));
    if (into) {
        CNode* last = target->GetFirstChild();
        while (last && last->m_nextSibling) last = last->m_nextSibling.get();
        // Dropping into the group whose last child is already the dragged node changes nothing.
        if (last != dragged) {
            // An empty group is expanded so the moved node shows.
            if (!target->m_firstChild) target->RaiseFlag(CNode::FlagExpanded);
            moved = Relink(*dragged, target, last);
        }
    } else {
        // Before uses the target's previous sibling, null meaning the front; Relink refuses a
        // placement that changes nothing.
        moved = Relink(*dragged, target->m_parent, m_dropPosition == DropAfter ? target : target->m_prevSibling);
    }
    m_dropTarget = nullptr;
    if (moved) {
        // No EventCheckNodeParent is asked here; UpdateDragTarget already vetted the parent. The
        // moved subtree is deselected, the dragged node included.
        Deselect(*dragged, true);
        UpdateScrollRanges();
        CallHandler(EventNodeMoved, *dragged, oldParent);
        RaiseSelectionChanged();
    }
    return true;
}

// The icon handler is tried first, then the text handler inside the text area, and otherwise the
// node is expanded or collapsed; each step first checks the node is still in the tree.
bool CTreeWidget::OnDoubleClick(const misc::Vector<int>& position, int modifiers, bool broadcast) {
    if (CWidget::OnDoubleClick(position, modifiers, broadcast)) return true;
    const misc::Vector<float> point((float)position.X, (float)position.Y);
    Row row{nullptr, 0, 0};
    if (!FindRow(point, row)) return false;
    CNodePtrT hold(row.Node);
    CNode& node = *hold;
    if (m_handler && IconRect(row).IsContains(point.X, point.Y) && CallHandler(EventIconClicked, node, nullptr))
        return true;
    if (!IsInTree(&node)) return true;  // the handler took it away
    const float textX = RowX(row.Depth) + m_indent + IconWidth(node);
    const misc::Rect<float> text(textX, RowY(row.Index), TextWidth(node), LineHeight() + 1);
    if (m_handler && text.IsContains(point.X, point.Y) && CallHandler(EventTextDoubleClick, node, nullptr))
        return true;
    if (!IsInTree(&node)) return true;
    ToggleExpanded(node);
    return true;
}

bool CTreeWidget::OnMouseWheel(const misc::Vector<int>& position, int delta, int modifiers, bool broadcast) {
    if (CWidget::OnMouseWheel(position, delta, modifiers, broadcast)) return true;
    // Wheel input goes to the vertical bar, after which the drop target follows the rows that
    // moved under the mouse.
    if (!m_vBar) return false;
    const bool result = m_vBar->OnMouseWheel(position, delta, modifiers, broadcast);
    UpdateDragTarget();
    return result;
}

// ---- drawing and loading ----

void CTreeWidget::DoDraw(graphics::CRenderer& renderer) {
    CWidget::DoDraw(renderer);
    if (!m_font) return;
    renderer.PushState();
    const float right = m_size.X - BarWidth() - m_insets.Right, bottom = m_size.Y - BarHeight() - m_insets.Bottom;
    // Drawing is clipped to the inner area left of and above the scroll bars.
    renderer.SetClipPoly(misc::Poly4FromPoints(
        misc::Vector<float>(m_insets.Left, m_insets.Top), misc::Vector<float>(right, m_insets.Top),
        misc::Vector<float>(right, bottom), misc::Vector<float>(m_insets.Left, bottom)));
    const float scrollY = GetScrollValue(true);
    // After this translation rows are drawn at index * h and x from 0, with the scroll already
    // applied.
    renderer.ApplyMatrix(misc::MatrixTranslation(m_insets.Left - GetScrollValue(false), m_insets.Top - scrollY));
    const float h = LineHeight(), visibleHeight = bottom - m_insets.Top;
    const graphics::Color white(255, 255, 255, 255), none(0, 0, 0, 0);
    const float boxW = (float)m_check[0].GetRect().Width, boxH = (float)m_check[0].GetRect().Height;
    WalkVisible([&](const Row& row) {
        const float y = (float)row.Index * h;
        // Rows below the view end the walk.
        if (y + h < scrollY) return true;  // above the view: not measured, not drawn
        if (y > scrollY + visibleHeight) return false;
        const CNode& node = *row.Node;
        // x is where the icon starts; the expand box is drawn in the column before it.
        const float x = m_indent + (float)row.Depth * m_indent;
        const float iconW = IconWidth(node);
        const bool target = m_dragging && m_dropTarget == &node;
        const bool into = target && ProspectiveParent(m_dropTarget, m_dropPosition) == &node;
        const bool highlighted = node.ReadFlag(CNode::FlagSelected) || into;
        if (target && !into) {
            // The drop line runs from the text start, at the row top for a drop before and at the
            // bottom for a drop after.
            const float o = m_dropPosition == DropBefore ? 0 : h;
            renderer.RenderLine(misc::Vector<float>(x + iconW, y + o),
                                misc::Vector<float>(x + iconW + m_dragLineLength, y + o), GetColor(ColorDragTarget));
        }
        if (node.ReadFlag(CNode::FlagGroup)) {
            // The closed image is shown only for a collapsed group with children; empty groups use
            // the open one.
            const bool closed = node.m_firstChild && !node.ReadFlag(CNode::FlagExpanded);
            renderer.RenderTexture(&m_check[closed ? 1 : 0], x - m_indent + (m_indent - boxW) / 2, y + (h - boxH) / 2,
                                   white);
        }
        node.m_icon.Draw(&renderer, misc::Rect<float>(x, y + (h - IconHeight(node)) / 2, 0, 0));
        const float textW = TextWidth(node);
        if (highlighted)
            renderer.RenderFilledPoly4(
                misc::Poly4FromPoints(misc::Vector<float>(x + iconW, y), misc::Vector<float>(x + iconW + textW, y),
                                      misc::Vector<float>(x + iconW + textW, y + h),
                                      misc::Vector<float>(x + iconW, y + h)),
                GetColor(into ? ColorDragTarget : ColorSelection));
        renderer.RenderString(m_font, node.m_text, x + iconW, y, JustifyLeft, JustifyTop, 1,
                              GetColor(highlighted ? ColorTextSelected : ColorTextNormal), none);
        return true;
    });
    renderer.PopState();
}

void CTreeWidget::Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) {
    const core::CSettingsGroup& look = GetWidgetTemplate(element, templates, L"tree_template");
    if (const core::CSettingsGroup* insets = look.GetNamedChildRef(L"insets")) m_insets = ReadInsets(*insets);
    m_colors[ColorTextNormal] = core::ParseColor(look.GetValue(L"color_text_normal"));
    m_colors[ColorTextSelected] = core::ParseColor(look.GetValue(L"color_text_selected"));
    m_colors[ColorDragTarget] = core::ParseColor(look.GetValue(L"color_drag_target"));
    m_colors[ColorSelection] = core::ParseColor(look.GetValue(L"color_selection"));
    // Without a font, DoDraw draws no rows and all text widths are 0.
    m_font = look.IsValue(L"font") ? FindFont(look.GetValue(L"font")) : nullptr;
    ReadFloatValue(look, L"offset", m_indent);
    ReadFloatValue(look, L"drag_line_length", m_dragLineLength);

    const std::wstring& checkId = look.GetValue(L"check_texture");
    core::CResourceManager* resources = graphics::CImage::GetResourceManager();
    const graphics::CAnimatedTexture* check = resources ? resources->GetTexture(checkId) : nullptr;
    // The check texture must have exactly two frames, open then closed; otherwise an error is
    // logged and the current images stay.
    if (check && check->Frames.size() == 2) {
        m_check[0] = check->Frames[0].Texture;
        m_check[1] = check->Frames[1].Texture;
    } else {
        core::GetGuiLog().LogFormat(core::CLogClient::Error,
                                       L"Check texture (\"%ls\") for \"%ls\" tree widget is wrong!", checkId.c_str(),
                                       m_id.c_str());
    }

    // Previous children are dropped, so loading again rebuilds both bars and the background.
    RemoveAllWidgets();
    m_vBar = new CScrollWidget();
    m_vBar->Load(look.GetNamedChild(L"vertical_scroll"), templates);
    m_hBar = new CScrollWidget();
    m_hBar->Load(look.GetNamedChild(L"horizontal_scroll"), templates);

    const misc::Vector<float> preferred = GetPreferredSize();
    const float innerW = preferred.X - m_insets.Left - m_insets.Right;
    const float innerH = preferred.Y - m_insets.Top - m_insets.Bottom;
    const float h = LineHeight();
    // The vertical bar runs down the right inner edge and the horizontal bar along the bottom,
    // each shortened by the other's thickness; wheel and button steps are one line.
    m_vBar->SetOffset(m_insets.Left + innerW - m_vBar->GetSize().X, m_insets.Top);
    m_vBar->SetSize(m_vBar->GetSize().X, innerH - m_hBar->GetSize().Y);
    m_vBar->SetAnchors(AnchorRight | AnchorTop | AnchorBottom);
    m_vBar->SetMouseWheelK(h);
    m_vBar->SetButtonValue(h);
    m_hBar->SetOffset(m_insets.Left, m_insets.Top + innerH - m_hBar->GetSize().Y);
    m_hBar->SetSize(innerW - m_vBar->GetSize().X, m_hBar->GetSize().Y);
    m_hBar->SetAnchors(AnchorLeft | AnchorRight | AnchorBottom);

    CImageWidgetPtrT background(new CImageWidget(look.GetValue(L"background"), L"", 0, 0));
    background->GetImage().SetFlags(kBoxFlags);
    background->SetAnchors(AnchorLeft | AnchorRight | AnchorTop | AnchorBottom);
    background->SetSize(preferred.X, preferred.Y);
    SetSize(preferred.X, preferred.Y);

    AddWidget(background);
    AddWidget(m_vBar);
    AddWidget(m_hBar);
    CWidget::Load(element, templates);
}

}} // namespace velm::gui
