// velm.gui's advanced widgets: the list, edit box, combo box and radio group,
// and the tree with its node class, its selected-nodes queue and the Lua
// handler of its events.
#include "bindings/bindings.h"
#include "bindings/gui_script.h"

#include "gui/combo_box_widget.h"
#include "gui/edit_widget.h"
#include "gui/list_widget.h"
#include "gui/radio_group_widget.h"
#include "gui/tree_widget.h"
#include "lua/lua_host.h"

#include <algorithm>
#include <deque>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace velm { namespace gui {

namespace {

using graphics::CFont;
using graphics::CImage;
using graphics::Color;
typedef std::wstring Text;
typedef CTreeWidget::CNode Node;
typedef CTreeWidget::SelectedNodesT Queue;

// ---- list, edit, combo box, radio group ----

CListWidget* NewList(const CImage& back, CScrollWidgetPtrT bar, const CFont* font, const Text& id, unsigned layer,
                     int mask) {
    // The layer is cast from the script's unsigned form to the engine's int.
    return new CListWidget(back, bar, font, id, static_cast<int>(layer), mask);
}
// "Not found" reaches scripts as the unsigned -1.
unsigned FindListLine(const CListWidget& l, const Text& text) { return static_cast<unsigned>(l.FindLine(text)); }
void SetListColors(CListWidget& l, int role, const Color& color) {
    // Any role outside the span from the first list colour to the last is refused before it is
    // cast to the enum.
    if (role < CListWidget::ListColorTextNormal || role > CListWidget::ListColorSelection)
        throw std::invalid_argument("SetListColors: no colour role " + std::to_string(role));
    l.SetListColors(static_cast<CListWidget::ListColors>(role), color);
}
// Wraps the member so that the two justifications cross as plain ints.
void SetLineJustifications(CListWidget& l, int h, int v) { l.SetLineJustifications(h, v); }

CEditWidget* NewEdit(const CImage& back, const CImage& caret, const Text& text, const CFont* font,
                     const FloatInsets& insets, const Text& id, unsigned layer, int mask) {
    return new CEditWidget(back, caret, text, font, insets, id, static_cast<int>(layer), mask);
}
void SetEditColors(CEditWidget& e, int role, const Color& color) {
    // As with the list, any role outside the span from EditColorText to EditColorSelection throws
    // before the cast.
    if (role < CEditWidget::EditColorText || role > CEditWidget::EditColorSelection)
        throw std::invalid_argument("SetEditColors: no colour role " + std::to_string(role));
    e.SetEditColors(static_cast<CEditWidget::EditColors>(role), color);
}
void SetTextJustification(CEditWidget& e, int justification) {
    // The script's int is cast straight to the horizontal justification enum.
    e.SetTextJustification(static_cast<JustificationH>(justification));
}

CComboBoxWidget* NewCombo(const Text& id, unsigned layer, int mask) {
    // The combo box creator takes only an id, a layer and a mask.
    return new CComboBoxWidget(id, static_cast<int>(layer), mask);
}
// Not found comes through as the unsigned -1, the same as for the list.
unsigned FindComboLine(const CComboBoxWidget& c, const Text& text) { return static_cast<unsigned>(c.FindLine(text)); }

// The two texts and the font stand for nothing in the group.
CRadioButtonGroupWidget* NewRadioGroup(const Text&, const Text&, const CFont*, const Text& id, unsigned layer,
                                       int mask) {
    // The first three arguments are taken and dropped; only the id, the layer and the mask reach
    // the constructor.
    return new CRadioButtonGroupWidget(id, static_cast<int>(layer), mask);
}

// ---- the tree ----

// Calls the global Lua function of a dotted name with (tree, event, node,
// other) on a host and answers its truth value. The host must outlive the
// handler; one that is gone answers false without a call.
class LuaTreeEventHandler {
public:
    // Stores the host as a raw pointer. IsAlive is checked on each call rather than holding the
    // host alive.
    LuaTreeEventHandler(lua::CLua& host, const std::string& name) : m_host(&host), m_name(name) {}
    bool operator()(CTreeWidget& tree, CTreeWidget::Events event, Node& node, Node* other) const {
        // Checked on every event, since the tree may outlive the script host that set the handler.
        if (!lua::CLua::IsAlive(m_host)) return false;
        // The event enum goes to Lua as an int. other may be null, depending on the event.
        return mluabind::CallLuaFunction<bool>(*m_host, m_name.c_str(), tree, static_cast<int>(event), node, other);
    }

private:
    lua::CLua* m_host;
    // Kept as std::string so that c_str stays valid on each call.
    std::string m_name;  // a copy: the script's string may go
};

// A nil name removes the handler.
void SetTreeEventHandler(CTreeWidget& tree, lua::CLua& host, const char* name) {
    // A null name installs an empty EventHandlerT. Any other name installs a new handler bound to
    // this host.
    if (!name)
        tree.SetEventHandler(CTreeWidget::EventHandlerT());
    else
        tree.SetEventHandler(LuaTreeEventHandler(host, name));
}
Node* AddNodeUnder(CTreeWidget& t, const CImage& icon, const Text& text, Node* parent, int type, int data) {
    return t.AddNode(icon, text, parent, type, data);
}
Node* AddTopNode(CTreeWidget& t, const CImage& icon, const Text& text, int type, int data) {
    // The overload without a parent passes a null one, which adds the node at the top level.
    return t.AddNode(icon, text, nullptr, type, data);
}
Node* FindNodeByUserData(CTreeWidget& t, int key) { return t.FindNodeByUserData(key); }
Node* GetFirstNode(CTreeWidget& t) { return t.GetFirstNode(); }
const Node* GetFirstNodeConst(const CTreeWidget& t) { return t.GetFirstNode(); }

// Returns a reference into the node, so a script can change the icon in place; the const overload
// below gives it read-only.
CImage& GetIcon(Node& n) { return n.GetIcon(); }
const CImage& GetIconConst(const Node& n) { return n.GetIcon(); }
void SetUserData(Node& n, int data) { n.SetUserData(data); }
int GetUserData(const Node& n) { return n.GetUserData(); }
// Raise, read and clear each take a mask of the node's flags, such as FlagSelected.
void RaiseFlag(Node& n, int mask) { n.RaiseFlag(mask); }
bool ReadFlag(Node& n, int mask) { return n.ReadFlag(mask); }
void ClearFlag(Node& n, int mask) { n.ClearFlag(mask); }
Node* GetParent(Node& n) { return n.GetParent(); }
const Node* GetParentConst(const Node& n) { return n.GetParent(); }
Node* GetFirstChild(Node& n) { return n.GetFirstChild(); }
const Node* GetFirstChildConst(const Node& n) { return n.GetFirstChild(); }
Node* GetNextSibling(Node& n) { return n.GetNextSibling(); }
const Node* GetNextSiblingConst(const Node& n) { return n.GetNextSibling(); }
Node* GetPrevSibling(Node& n) { return n.GetPrevSibling(); }
const Node* GetPrevSiblingConst(const Node& n) { return n.GetPrevSibling(); }

// ---- the selected-nodes queue ----

typedef mluabind::impl::ContainerOps<Queue> Ops;

// A queue a script made holds plain node pointers: it keeps every node that
// entered it alive (however it entered: push, insert, assign, a write through
// an iterator's value) until the queue goes, so a node the script dropped or
// the tree removed is never read from freed memory. Nodes that left the queue
// are let go now and then, so a queue that is refilled forever stays small.
std::unordered_map<const Queue*, std::vector<CTreeWidget::CNodePtrT>>& KeptNodes() {
    // Allocated once and never deleted, so the map stays in place however late a queue is
    // released. It maps each queue to the counted pointers that hold its nodes.
    static auto* kept = new std::unordered_map<const Queue*, std::vector<CTreeWidget::CNodePtrT>>();
    return *kept;
}
void Keep(const Queue& q, Node* node) {
    if (!node) return;
    // The entry for a new queue is made here on first use, and it grows with every node that comes
    // in.
    std::vector<CTreeWidget::CNodePtrT>& kept = KeptNodes()[&q];
    kept.push_back(node);
    // The list is rebuilt only when it is past twice the queue's size plus 32. For example, a
    // queue of 10 nodes is compacted once more than 52 pointers are kept.
    if (kept.size() <= 2 * q.size() + 32) return;
    // node may be on its way in: it stays kept with what the queue holds.
    std::vector<CTreeWidget::CNodePtrT> now(1, node);
    for (Node* n : q)
        if (n) now.push_back(n);
    // Sorting and unique cut out repeats, so a node held twice in the queue is kept once.
    std::sort(now.begin(), now.end());
    now.erase(std::unique(now.begin(), now.end()), now.end());
    // The swap drops the old list's counted pointers, letting go of nodes that are no longer in
    // the queue.
    kept.swap(now);
}
void KeepAll(const Queue& q) {
    // Goes through Keep one node at a time, so a long fill may compact the list partway through.
    for (Node* node : q) Keep(q, node);
}
// Returns the ownership flag it is given, unchanged.
bool ShareQueue(Queue*, bool owned) { return owned; }
void UnshareQueue(Queue* q) {
    // The queue is deleted before its kept nodes, so every node it held is still alive while it is
    // destroyed. Only the pointer's value is used to erase the map entry.
    delete q;
    KeptNodes().erase(q);
}

Queue* NewQueue() { return new Queue(); }
Queue* CopyQueue(const Queue& other) {
    // The copy holds the same nodes, so they are kept again under the new queue's own entry.
    Queue* q = new Queue(other);
    KeepAll(*q);
    return q;
}
// The library's growth check gets the current size and the count to add, with this message for a
// refusal.
void CheckGrowth(size_t have, unsigned count) { Ops::CheckGrowth(have, count, "deque: too many elements"); }
// The comma runs the growth check before the allocation, so a count that is too big throws before
// anything is built.
Queue* NewQueueOf(unsigned count) { return CheckGrowth(0, count), new Queue(count, nullptr); }
Queue* NewQueueFilled(unsigned count, Node* const& value) {
    CheckGrowth(0, count);
    Queue* q = new Queue(count, value);
    // With a count of zero the value never enters the queue, so it isn't kept.
    if (count) Keep(*q, value);
    return q;
}

// An iterator must stand in this queue (and, where it designates an element,
// not at its end).
template <class H>
void CheckIn(const Queue& q, const H& h) {
    // Check runs first, so a stale iterator is refused before its container is compared.
    h.Check();
    if (h.container != &q) throw std::out_of_range("deque: the iterator does not stand in this queue");
}
// Every change moves the queue's version on: iterators taken before are
// refused from then on (the tree's own changes move the queue's bounds,
// which the iterators check too).
void Changed(const Queue& q) { mluabind::CHost::BumpVersion(&q); }
void CheckNotEmpty(const Queue& q) {
    if (q.empty()) throw std::out_of_range("deque: the queue is empty");
}
// Read-only calls leave the version alone, so iterators stay valid across them.
bool Empty(const Queue& q) { return q.empty(); }
unsigned Size(const Queue& q) { return static_cast<unsigned>(q.size()); }
// The largest unsigned, since sizes cross to scripts as unsigned.
unsigned MaxSize(const Queue&) { return 4294967295u; }
// The cleared nodes stay kept until the next compaction or until the queue goes.
void Clear(Queue& q) { Changed(q), q.clear(); }
void Swap(Queue& a, Queue& b) {
    // Both versions move on, since the iterators of each now point into the other's elements.
    Changed(a), Changed(b);
    a.swap(b);
    // Nodes are kept under the queue's address, so after the swap each queue's nodes must be kept
    // again under their new owner.
    KeepAll(a), KeepAll(b);
}
Ops::It Erase(Queue& q, const Ops::It& at) {
    CheckIn(q, at);
    // The end is a valid place to stand but has no element, and std::deque::erase needs one.
    if (at.it == q.end()) throw std::out_of_range("deque: nothing to erase at the end");
    Changed(q);
    return Ops::It(&q, q.erase(at.it));
}
Ops::It EraseRange(Queue& q, const Ops::It& first, const Ops::It& last) {
    CheckIn(q, first);
    CheckIn(q, last);
    // Both ends are checked as belonging to q, and an inverted pair is refused before erase.
    if (last.it < first.it) throw std::out_of_range("deque: the iterators are not one range");
    Changed(q);
    return Ops::It(&q, q.erase(first.it, last.it));
}
Ops::It InsertOne(Queue& q, const Ops::It& at, Node* const& value) {
    CheckIn(q, at);
    // Copied before inserting because inserting into a deque can make a reference into it dangle.
    Node* const copy = value;  // value may be an element of q
    Changed(q);
    // Kept before the insert, so the node is held by the time it is in the queue.
    Keep(q, copy);
    return Ops::It(&q, q.insert(at.it, copy));
}
void InsertMany(Queue& q, const Ops::It& at, unsigned count, Node* const& value) {
    CheckIn(q, at);
    // The growth check counts the elements already in q along with the new ones.
    CheckGrowth(q.size(), count);
    Node* const copy = value;
    Changed(q);
    // With a count of zero nothing enters, so nothing is kept.
    if (count) Keep(q, copy);
    q.insert(at.it, count, copy);
}
// Ranges of each of the four iterator classes; the range may be of another queue.
template <class H>
void InsertRange(Queue& q, const Ops::It& at, const H& first, const H& last) {
    // Only the position has to be in q; the range is checked only as one range of a single queue.
    CheckIn(q, at);
    first.Check();
    last.Check();
    // A null container or ends from two queues are refused. For reverse kinds, < compares in their
    // own direction.
    if (!first.container || first.container != last.container || last.it < first.it)
        throw std::out_of_range("deque: not one range");
    const Queue copy(first.it, last.it);  // the range may lie in q itself
    // The version moves on only after every iterator has been checked, since iterators of q itself
    // would be refused once it has moved.
    Changed(q);
    q.insert(at.it, copy.begin(), copy.end());
    for (Node* node : copy) Keep(q, node);
}
template <class H>
void AssignRange(Queue& q, const H& first, const H& last) {
    // No position is needed here; the range itself may belong to q.
    first.Check();
    last.Check();
    if (!first.container || first.container != last.container || last.it < first.it)
        throw std::out_of_range("deque: not one range");
    // Copied first, since assign replaces what q holds, and a range of q would be overwritten as
    // it was read.
    const Queue copy(first.it, last.it);
    Changed(q);
    q.assign(copy.begin(), copy.end());
    for (Node* node : copy) Keep(q, node);
}
void AssignFilled(Queue& q, unsigned count, Node* const& value) {
    CheckGrowth(0, count);
    // The value may be one of q's own elements, which assign overwrites, so it is copied first.
    Node* const copy = value;
    Changed(q);
    if (count) Keep(q, copy);
    q.assign(count, copy);
}
// std::deque::at throws std::out_of_range for an index past the end, and that error reaches the
// script.
Node* At(Queue& q, unsigned i) { return q.at(i); }
Node* AtConst(const Queue& q, unsigned i) { return q.at(i); }
Node* Back(Queue& q) {
    // back and front on an empty deque are undefined, so the queue is checked for emptiness first.
    CheckNotEmpty(q);
    return q.back();
}
Node* BackConst(const Queue& q) {
    CheckNotEmpty(q);
    return q.back();
}
Node* Front(Queue& q) {
    CheckNotEmpty(q);
    return q.front();
}
Node* FrontConst(const Queue& q) {
    CheckNotEmpty(q);
    return q.front();
}
void PopBack(Queue& q) {
    CheckNotEmpty(q);
    // The version moves on only after the empty check has passed, so a failed call leaves
    // iterators valid.
    Changed(q);
    q.pop_back();
}
void PushBack(Queue& q, Node* const& value) {
    // Copied because the value may come from this queue.
    Node* const copy = value;
    Changed(q);
    Keep(q, copy);
    q.push_back(copy);
}
void Resize(Queue& q, unsigned count, Node* value) {
    CheckGrowth(0, count);
    Changed(q);
    // Only growth brings the value in; shrinking lets the dropped nodes go at a later compaction.
    if (count > q.size()) Keep(q, value);
    q.resize(count, value);
}
void GetSelectedNodes(const CTreeWidget& t, Queue& q) {
    // The tree writes straight into q, so the version moves on first and every node it leaves is
    // kept afterwards.
    Changed(q);
    t.GetSelectedNodes(q);
    KeepAll(q);
}

// `value` of the two mutable iterator kinds: a node written through it is
// kept like any other that enters the queue.
template <class H>
class KeptValueMember : public mluabind::impl::IteratorValueMember<H, Node*, true> {
    typedef mluabind::impl::IteratorValueMember<H, Node*, true> Base;

public:
    int PerformNewIndexOperator(mluabind::CHost& host, lua_State* L, void* object, int valueIndex) override {
        // A stale iterator fails Check before anything is written.
        H& h = *static_cast<H*>(object);
        h.Check();
        const int results = Base::PerformNewIndexOperator(host, L, object, valueIndex);
        // The new element is kept after the base writes it. An iterator at the end has no element,
        // so nothing is kept.
        if (!h.AtEnd()) Keep(*h.container, *h.it);
        return results;
    }
};
template <class H>
void KeepWrittenValues(lua::CLua& host) {
    // The class is found only once it has been inserted into the host; a class not found is left
    // as it is.
    if (mluabind::impl::GenericClass* cls = host.FindClass(std::type_index(typeid(H))))
        cls->m_properties["value"].reset(new KeptValueMember<H>());
}

} // namespace

void RegisterAdvancedWidgetScriptClasses(lua::CLua& host) {
    using script::AddWidgetClass;
    script::NamespaceDeclaration gui("gui");

    typedef CListWidget List;
    // Constants for the four colour roles; SetListColors refuses any other role.
    AddWidgetClass<List>(gui, "CListWidget")
        .AddConstant("ListColorTextNormal", List::ListColorTextNormal)
        .AddConstant("ListColorTextSelected", List::ListColorTextSelected)
        .AddConstant("ListColorTextOver", List::ListColorTextOver)
        .AddConstant("ListColorSelection", List::ListColorSelection)
        .AddCreator(&NewList)
        .AddMethod("CalcHeightToFitLines", &List::CalcHeightToFitLines)
        .AddMethod("SetListHeight", &List::SetListHeight)
        .AddMethod("EnumLines", &List::EnumLines)
        .AddMethod("ClearLines", &List::ClearLines)
        .AddMethod("AddLine", &List::AddLine)
        .AddMethod("GetLine", &List::GetLine)
        .AddMethod("FindLine", &FindListLine)
        .AddMethod("SetLine", &List::SetLine)
        .AddMethod("RemoveLine", &List::RemoveLine)
        .AddMethod("SelectLine", &List::SelectLine)
        .AddMethod("GetSelectedLine", &List::GetSelectedLine)
        .AddMethod("GetScrollWidth", &List::GetScrollWidth)
        .AddMethod("GetLineLabel", &List::GetLineLabel)
        .AddMethod("SetLineJustifications", &SetLineJustifications)
        .AddMethod("SetListColors", &SetListColors)
        .AddMethod("OnLineSelected", &List::OnLineSelected);

    // The edit box has no class constants, so SetEditColors takes its roles as plain ints.
    AddWidgetClass<CEditWidget>(gui, "CEditWidget")
        .AddCreator(&NewEdit)
        .AddMethod("SetEditColors", &SetEditColors)
        .AddMethod("SelectText", &CEditWidget::SelectText)
        .AddMethod("SetText", &CEditWidget::SetText)
        .AddMethod("GetText", &CEditWidget::GetText)
        .AddMethod("SetTextJustification", &SetTextJustification)
        .AddMethod("SetMaxChars", &CEditWidget::SetMaxChars)
        .AddMethod("OnTextChanged", &CEditWidget::OnTextChanged);

    typedef CComboBoxWidget Combo;
    // The combo box mirrors the list's line methods, with FindLine wrapped the same way for the
    // unsigned not-found.
    AddWidgetClass<Combo>(gui, "CComboBoxWidget")
        .AddCreator(&NewCombo)
        .AddMethod("ClearLines", &Combo::ClearLines)
        .AddMethod("EnumLines", &Combo::EnumLines)
        .AddMethod("AddLine", &Combo::AddLine)
        .AddMethod("GetLine", &Combo::GetLine)
        .AddMethod("FindLine", &FindComboLine)
        .AddMethod("SetLine", &Combo::SetLine)
        .AddMethod("RemoveLine", &Combo::RemoveLine)
        .AddMethod("SelectLine", &Combo::SelectLine)
        .AddMethod("GetSelectedLine", &Combo::GetSelectedLine)
        .AddMethod("ShowList", &Combo::ShowList);

    // Registered like the other widgets, with NewRadioGroup as its creator.
    AddWidgetClass<CRadioButtonGroupWidget>(gui, "CRadioButtonGroupWidget")
        .AddCreator(&NewRadioGroup)
        .AddMethod("GetChecked", &CRadioButtonGroupWidget::GetChecked)
        .AddMethod("Check", &CRadioButtonGroupWidget::Check)
        .AddMethod("OnChangeChecked", &CRadioButtonGroupWidget::OnChangeChecked);

    // The tree: its class table first, so that the nested classes land in it.
    typedef CTreeWidget Tree;
    // Held by reference, like the base widget class, so that it can be filled in before the add at
    // 729.
    auto& tree = mluabind::Class<Tree>("CTreeWidget").AddBase<CWidget>();
    tree.AddConstant("EventNodeAdded", Tree::EventNodeAdded)
        .AddConstant("EventNodeMoved", Tree::EventNodeMoved)
        .AddConstant("EventNodeRemoved", Tree::EventNodeRemoved)
        .AddConstant("EventCheckNodeParent", Tree::EventCheckNodeParent)
        .AddConstant("EventIconClicked", Tree::EventIconClicked)
        .AddConstant("EventTextDoubleClick", Tree::EventTextDoubleClick)
        .AddConstant("EventOnNodeSelection", Tree::EventOnNodeSelection)
        .AddCreator(&script::MakeDefault<Tree>)
        .AddMethod("SetEventHandler", &SetTreeEventHandler)
        .AddMethod("AddNode", &AddNodeUnder)
        .AddMethod("AddNode", &AddTopNode)
        .AddMethod("MoveNode", &Tree::MoveNode)
        .AddMethod("RemoveNode", &Tree::RemoveNode)
        .AddMethod("UpdateNodes", &Tree::UpdateNodes)
        .AddMethod("Clear", &Tree::Clear)
        .AddMethod("ScrollToNode", &Tree::ScrollToNode)
        .AddMethod("FindNodeByPos", &Tree::FindNodeByPos)
        .AddMethod("FindNodeByUserData", &FindNodeByUserData)
        .AddMethod("GetFirstNode", &GetFirstNode)
        .AddMethod("GetFirstNode", &GetFirstNodeConst)
        .AddMethod("GetSelectedNodes", &GetSelectedNodes)
        .AddMethod("ClearSelection", &Tree::ClearSelection)
        .AddMethod("SetScrollValue", &Tree::SetScrollValue)
        .AddMethod("GetScrollValue", &Tree::GetScrollValue);
    // The tree class and its counted-pointer form are added to gui before the nested namespace
    // below is merged.
    gui.AddClass(tree).AddClass(script::PtrClass<Tree>("CTreeWidget"));

    // The node class has no creator, so scripts get nodes only from the tree.
    auto& node = mluabind::Class<Node>("CNode");
    node.AddConstant("FlagSelected", Node::FlagSelected)
        .AddConstant("FlagExpanded", Node::FlagExpanded)
        .AddConstant("FlagGroup", Node::FlagGroup)
        .AddMethod("GetIcon", &GetIconConst)
        .AddMethod("GetIcon", &GetIcon)
        .AddMethod("SetText", &Node::SetText)
        .AddMethod("GetText", &Node::GetText)
        .AddMethod("SetUserData", &SetUserData)
        .AddMethod("GetUserData", &GetUserData)
        .AddMethod("SetUserType", &Node::SetUserType)
        .AddMethod("GetUserType", &Node::GetUserType)
        .AddMethod("GetParent", &GetParent)
        .AddMethod("GetParent", &GetParentConst)
        .AddMethod("GetFirstChild", &GetFirstChild)
        .AddMethod("GetFirstChild", &GetFirstChildConst)
        .AddMethod("GetNextSibling", &GetNextSibling)
        .AddMethod("GetNextSibling", &GetNextSiblingConst)
        .AddMethod("GetPrevSibling", &GetPrevSibling)
        .AddMethod("GetPrevSibling", &GetPrevSiblingConst)
        .AddMethod("RaiseFlag", &RaiseFlag)
        .AddMethod("ReadFlag", &ReadFlag)
        .AddMethod("ClearFlag", &ClearFlag);

    // The container declaration carries the class in cls and its iterator classes in ns.
    mluabind::ContainerDeclaration<Queue> queue = mluabind::ContainerClass<Queue>("SelectedNodesT");
    // The share hooks tie each queue's release to dropping its kept nodes. The queue's own methods
    // are bound over the library's, so that every change keeps nodes and moves the version on.
    queue.cls.SetShare(&ShareQueue, &UnshareQueue)
        .AddCreator(&NewQueue)
        .AddCreator(&CopyQueue)
        .AddCreator(&NewQueueOf)
        .AddCreator(&NewQueueFilled)
        .AddMethod("clear", &Clear)
        .AddMethod("empty", &Empty)
        .AddMethod("erase", &Erase)
        .AddMethod("erase", &EraseRange)
        .AddMethod("insert", &InsertRange<Ops::It>)
        .AddMethod("insert", &InsertRange<Ops::CIt>)
        .AddMethod("insert", &InsertRange<Ops::RIt>)
        .AddMethod("insert", &InsertRange<Ops::CRIt>)
        .AddMethod("size", &Size)
        .AddMethod("swap", &Swap)
        .AddMethod("assign", &AssignFilled)
        .AddMethod("assign", &AssignRange<Ops::It>)
        .AddMethod("assign", &AssignRange<Ops::CIt>)
        .AddMethod("assign", &AssignRange<Ops::RIt>)
        .AddMethod("assign", &AssignRange<Ops::CRIt>)
        .AddMethod("at", &At)
        .AddMethod("at", &AtConst)
        .AddMethod("back", &Back)
        .AddMethod("back", &BackConst)
        .AddMethod("front", &Front)
        .AddMethod("front", &FrontConst)
        .AddMethod("insert", &InsertMany)
        .AddMethod("insert", &InsertOne)
        .AddMethod("max_size", &MaxSize)
        .AddMethod("pop_back", &PopBack)
        .AddMethod("push_back", &PushBack)
        .AddMethod("resize", &Resize);

    script::NamespaceDeclaration nested("CTreeWidget");
    // Both the node class and the queue's namespace go into the CTreeWidget namespace, which lands
    // them in the tree's class table.
    nested.AddClass(node).Merge(queue.ns);
    gui.Merge(nested);
    script::InsertGuiNamespace(host, gui);
    // Runs only after the namespace is inserted, since FindClass would not find the iterator
    // classes before. Only the two mutable iterator kinds can write a value.
    KeepWrittenValues<Ops::It>(host);
    KeepWrittenValues<Ops::RIt>(host);
}

}} // namespace velm::gui
