#pragma once
// The node of the GUI tree. CBaseWidget holds the child list (ordered by
// layer, front = topmost: hit first, drawn last), the root layout box, the
// effects and the per-frame update and drawing; CWidget adds the parent link,
// layer, broadcast mask, anchors and focus. Windows derive from CBaseWidget,
// every widget kind from CWidget.
//
// Nothing is unlinked while the tree is walked: RemoveWidget and FlagDead only
// mark a child, and the parent's next Update drops it; layer changes re-sort
// the list at that Update too.
#include <boost/intrusive_ptr.hpp>
#include <boost/shared_ptr.hpp>

#include <list>
#include <stdexcept>
#include <string>

#include "misc/geometry.h"
#include "misc/ref_counted.h"

namespace velm { namespace core { class CSettingsGroup; } }
namespace velm { namespace graphics { class CRenderer; } }

namespace velm { namespace gui {

class CBaseWidget;
class CWidget;
class CEffect;
template <class Iter>
class CChildIterator;

typedef boost::intrusive_ptr<CBaseWidget> CBaseWidgetPtrT;
typedef boost::intrusive_ptr<CWidget> CWidgetPtrT;
typedef boost::intrusive_ptr<CEffect> CEffectPtrT;

// Margins inside a widget or layout box. The four-value constructor takes
// them in reading order (left, top, right, bottom); the fields keep theirs.
template <class T>
struct Insets {
    T Left, Right, Top, Bottom;

    Insets() : Left(0), Right(0), Top(0), Bottom(0) {}
    Insets(T left, T top, T right, T bottom) : Left(left), Right(right), Top(top), Bottom(bottom) {}
    bool operator==(const Insets& o) const {
        return Left == o.Left && Right == o.Right && Top == o.Top && Bottom == o.Bottom;
    }
    bool operator!=(const Insets& o) const { return !(*this == o); }
};
typedef Insets<float> FloatInsets;
typedef Insets<int> IntInsets;

class CBaseWidget : public misc::CRefCountedObj {
public:
    enum Flags {
        FlagHidden = 1,         // not drawn by the parent (still gets events)
        FlagDisabled = 2,       // gets no events; its own DoUpdate is skipped
        FlagClipDraw = 4,       // the widget and its subtree are clipped to its rectangle
        FlagDead = 8,           // unlinked by the parent's next Update
        FlagDrawFloatRect = 16  // drawn at its exact offset, not at whole pixels
    };
    // Every int is a button (scripts pass any number): unknown ones match none.
    enum MouseButtons : int { LeftButton = 0, RightButton = 1, MiddleButton = 2 };
    enum Modifiers { ShiftPressed = 1, ControlPressed = 2, AltPressed = 4 };

    class CLayoutBox;  // gui/layout_box.h
    typedef boost::shared_ptr<CLayoutBox> CLayoutBoxPtrT;

    typedef std::list<CWidgetPtrT> WidgetListT;
    typedef std::list<CEffectPtrT> EffectListT;
    typedef CChildIterator<WidgetListT::iterator> WidgetIteratorT;
    typedef CChildIterator<WidgetListT::const_iterator> ConstWidgetIteratorT;
    typedef misc::CGenericIterator<CEffectPtrT> EffectIteratorT;

    explicit CBaseWidget(const std::wstring& id);
    virtual ~CBaseWidget();
    CBaseWidget(const CBaseWidget&) = delete;
    CBaseWidget& operator=(const CBaseWidget&) = delete;

    // Geometry.
    virtual void SetOffset(float x, float y);
    // The origin summed over the ancestors; a window at the top adds its own
    // (and its parent windows') offset only when withWindows is true.
    virtual misc::Vector<float> GetAbsPos(bool withWindows) const = 0;
    // Stores the size, re-lays the root layout box and, when the size changed,
    // tells every child (OnParentResize) so its anchors move or stretch it.
    virtual void SetSize(float width, float height);
    virtual misc::Vector<float> GetPreferredSize() const;
    virtual void SetRotation(const misc::Matrix<float>& rotation);
    virtual void SetColor(const graphics::Color& color);

    // Parent chains: a widget passes these up; the window acts on them.
    virtual void SetChildFocused(CWidget* widget);
    virtual void OnChildAction(const std::wstring& action, CWidget* sender);
    virtual void OnChildLayerChanged(CWidget* child);
    virtual void OnHiddenChanged(bool hidden);
    virtual void OnDisabledChanged(bool disabled);

    // Input. Positions are in this widget's coordinates; broadcast is false for
    // direct delivery (hit test, focus) and true for the broadcast pass. True
    // means consumed. The defaults hand the event on to the children.
    virtual bool OnChar(wchar_t character, int modifiers, int keyData, bool broadcast);
    virtual bool OnKeyDown(int key, int modifiers, int keyData, bool broadcast);
    virtual bool OnKeyUp(int key, int modifiers, int keyData, bool broadcast);
    virtual bool OnMouseMove(const misc::Vector<int>& position, int modifiers, bool broadcast);
    virtual bool OnMouseDown(const misc::Vector<int>& position, MouseButtons button, int modifiers, bool broadcast);
    virtual bool OnMouseUp(const misc::Vector<int>& position, MouseButtons button, int modifiers, bool broadcast);
    virtual bool OnDoubleClick(const misc::Vector<int>& position, int modifiers, bool broadcast);
    virtual bool OnMouseWheel(const misc::Vector<int>& position, int delta, int modifiers, bool broadcast);

    // Reads id, x, y, color, the root layout box with the child widgets and
    // "tool_tip_text" from the element; templates is the template group.
    virtual void Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates);
    // Default: the debug outline when switched on, then DrawChildren.
    virtual void DoDraw(graphics::CRenderer& renderer);
    // The children that are not hidden, back to front.
    virtual void DrawChildren(graphics::CRenderer& renderer);
    // Whether the child is in sight as far as this widget goes: when it is not
    // hidden. A widget that draws hidden children itself says which it shows.
    virtual bool IsChildShown(const CWidget& child) const;
    // The widget's own per-frame step (skipped while disabled).
    virtual void DoUpdate();

    // Plain accessors.
    const std::wstring& GetId() const { return m_id; }
    const misc::Vector<float>& GetOffset() const { return m_offset; }
    const misc::Vector<float>& GetSize() const { return m_size; }
    const misc::Matrix<float>& GetRotation() const { return m_rotation; }
    const graphics::Color& GetColor() const { return m_color; }
    int GetFlags() const { return (int)m_flags; }
    // Tells OnHiddenChanged / OnDisabledChanged of a change of those bits
    // (while GetFlags still gives the old word), then stores the word.
    void SetFlags(int flags);
    void AddFlags(int mask) { SetFlags(GetFlags() | mask); }
    void RemFlags(int mask) { SetFlags(GetFlags() & ~mask); }
    bool IsHidden() const { return (m_flags & FlagHidden) != 0; }
    bool IsDisabled() const { return (m_flags & FlagDisabled) != 0; }
    bool IsDead() const { return (m_flags & FlagDead) != 0; }
    const Insets<float>& GetInsets() const { return m_insets; }
    // Does not re-lay the widget.
    void SetInsets(const Insets<float>& insets) { m_insets = insets; }

    // Children. AddWidget ignores null and a child already listed, and refuses
    // (with a log record) this widget itself or a widget it lies under, which
    // would make the tree a loop; a child of layer LayerTop first takes the
    // layer of the topmost ordinary child (1 when there is none). It goes in
    // front of the children of its own layer. A child marked dead is unlinked
    // from its parent at once and loses the mark: it lives on in its new place.
    void AddWidget(const CWidgetPtrT& child);
    // True when this widget is root or lies anywhere in root's subtree.
    bool IsInTreeOf(const CWidget& root) const;
    // Marks the child dead when this widget is its parent; false otherwise.
    bool RemoveWidget(CWidget* child);
    bool RemoveWidget(const CWidgetPtrT& child) { return RemoveWidget(child.get()); }
    // Unlinks every child at once and drops the root layout box.
    void RemoveAllWidgets();
    // Gives child the layer of other and puts it just in front of other (at the
    // back when other is not a child).
    void LayChildWidgetInFront(CWidget* child, CWidget* other);
    // The first direct child with the id; then, when recursive, depth-first
    // through each child's subtree. Null when none.
    CWidgetPtrT GetWidget(const std::wstring& id, bool recursive = false);
    CWidgetPtrT GetWidget(const std::wstring& id, bool recursive = false) const;
    // A walk over the children that refuses once the list changed (below).
    WidgetIteratorT GetWidgets();
    ConstWidgetIteratorT GetWidgets() const;
    const WidgetListT& GetChildren() const { return m_children; }
    // Unlinks the children marked dead (the first step of Update).
    void RemoveDeadWidgets();
    // Re-sorts the children by layer when a layer changed or when forced.
    void SortWidgets(bool force);

    // Effects: AddEffect appends and then calls the effect's InitWidget.
    void AddEffect(const CEffectPtrT& effect);
    void RemoveAllEffects();
    EffectIteratorT GetEffects() { return EffectIteratorT(m_effects); }
    const EffectListT& GetEffectList() const { return m_effects; }

    // Once per frame, on the root of a tree.
    void Update();
    void Render(graphics::CRenderer& renderer);

    // Layout: full sizing and placement, placement only, and the root box
    // (empty until Load makes it).
    void UpdateLayout();
    void UpdateLayoutOffsets();
    CLayoutBoxPtrT GetLayoutBox() const { return m_layout; }
    // The cell through which layout boxes and child iterators name this
    // widget; the destructor empties it, so a box still listed anywhere, or an
    // iterator still held, never reaches a gone widget.
    typedef boost::shared_ptr<CBaseWidget*> BoxAnchorT;
    const BoxAnchorT& GetBoxAnchor();

    // Coordinates. Results are rounded half away from zero.
    misc::Vector<int> LocalToParentPos(const misc::Vector<int>& position) const;
    misc::Vector<int> AdaptPos(const misc::Vector<int>& position) const;
    // The widget's rectangle in its parent's coordinates.
    misc::Poly<4> GetPoly() const;

protected:
    friend struct WidgetDispatch;
    template <class Iter>
    friend class CChildIterator;
    // For subclasses that must store a value without the side effects of the
    // virtual setters.
    void StoreSize(float width, float height) { m_size = misc::Vector<float>(width, height); }
    void SetId(const std::wstring& id) { m_id = id; }
    void SetLayoutBox(const CLayoutBoxPtrT& box) { m_layout = box; }

    std::wstring m_id;
    misc::Vector<float> m_offset;
    misc::Vector<float> m_size;
    misc::Matrix<float> m_rotation;
    graphics::Color m_color;
    unsigned m_flags = 0;
    Insets<float> m_insets;
    WidgetListT m_children;
    CLayoutBoxPtrT m_layout;
    bool m_resortPending = false;
    EffectListT m_effects;
    // Bumped whenever children or effects are unlinked, so that walks over the
    // lists stop when a handler they call has changed them.
    unsigned m_childrenGeneration = 0;
    unsigned m_effectsGeneration = 0;

private:
    // Takes the child out of the list (its parent link, its layout boxes);
    // gives the entry after it.
    WidgetListT::iterator UnlinkChild(WidgetListT::iterator it);
    void UnlinkChild(CWidget* child);

    BoxAnchorT m_boxAnchor;
};

class CWidget : public CBaseWidget {
public:
    enum BroadcastBits {
        BroadcastOnChar = 1,
        BroadcastOnKeyDown = 2,
        BroadcastOnKeyUp = 4,
        BroadcastOnMouseMove = 8,
        BroadcastOnMouseDrag = 16,  // for scripts; no dispatch reads it
        BroadcastOnMouseDown = 32,
        BroadcastOnMouseUp = 64,
        BroadcastOnDoubleClick = 128,
        BroadcastOnMouseWheel = 256
    };
    enum Anchors { AnchorLeft = 1, AnchorRight = 2, AnchorTop = 4, AnchorBottom = 8 };
    // Layers compare unsigned: always-on-top (-1) is the highest.
    enum Layers { LayerTop = 0, LayerAlwaysOnTop = -1 };

    CWidget(const std::wstring& id, int layer, int broadcastMask);
    ~CWidget() override;

    misc::Vector<float> GetAbsPos(bool withWindows) const override;
    void SetChildFocused(CWidget* widget) override;
    void OnChildAction(const std::wstring& action, CWidget* sender) override;
    // The base load, then "layer" (stored without telling a parent).
    void Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) override;

    virtual void SetParent(CBaseWidget* parent);
    virtual void ClearParent();
    virtual void SetFocused(bool focused);
    // Applies the anchors after the parent's size changed (the new size is read
    // from the parent).
    virtual void OnParentResize(float oldParentWidth, float oldParentHeight);

    CBaseWidget* GetParent() const { return m_parent; }
    int GetLayer() const { return m_layer; }
    // Stores the layer and tells the parent, which re-sorts at its next Update.
    void SetLayer(int layer);
    // The parent's LayChildWidgetInFront with this widget and other.
    void LayInFront(const CWidget& other);
    int GetBroadcastMask() const { return m_broadcastMask; }
    void SetBroadcastMask(int mask) { m_broadcastMask = mask; }
    // The own mask OR the masks of every descendant.
    int GetChildrenBroadcastMask() const;
    int GetAnchors() const { return m_anchors; }
    void SetAnchors(int anchors) { m_anchors = anchors; }
    bool IsFocused() const { return m_focused; }

protected:
    friend class CBaseWidget;
    CBaseWidget* m_parent = nullptr;
    int m_layer;
    int m_broadcastMask;
    int m_anchors = AnchorLeft | AnchorTop;
    bool m_focused = false;
};

// Walks a widget's children front to back (scripts hold these). It names the
// widget through its anchor cell and remembers the child list's generation:
// once a child was unlinked, the list emptied or re-laid, or the widget went,
// every use throws std::out_of_range instead of stepping through freed list
// nodes. Get gives a pointer of its own, never a reference into the list.
template <class Iter>
class CChildIterator {
public:
    // Belongs to no widget: at its end at once.
    CChildIterator() = default;
    explicit CChildIterator(const CBaseWidget& owner)
        : m_owner(const_cast<CBaseWidget&>(owner).GetBoxAnchor()), m_generation(owner.m_childrenGeneration),
          m_current(const_cast<CBaseWidget&>(owner).m_children.begin()) {}

    // True while the widget lives and its list is as it was when taken.
    bool IsCurrent() const { return !m_owner || (*m_owner && (*m_owner)->m_childrenGeneration == m_generation); }
    bool IsEnd() const {
        Check();
        return !m_owner || m_current == (*m_owner)->m_children.end();
    }
    CWidgetPtrT Get() const {
        if (IsEnd()) throw std::out_of_range("CBaseWidget::WidgetIteratorT: no child at the end.\n");
        return *m_current;
    }
    void Next() {
        if (!IsEnd()) ++m_current;
    }

private:
    void Check() const {
        if (!IsCurrent())
            throw std::out_of_range("iterator: its widget's child list changed since the iterator was taken.\n");
    }
    CBaseWidget::BoxAnchorT m_owner;
    unsigned m_generation = 0;
    Iter m_current{};
};

// Layer order: a before b when a's layer is higher (unsigned).
inline bool IsLayerAbove(int a, int b) { return (unsigned)a > (unsigned)b; }

// out takes the widget found under root by id when it is a T; otherwise out is
// left as it was.
template <class T>
void GetChildWidget(CBaseWidget* root, const std::wstring& id, bool recursive, boost::intrusive_ptr<T>& out) {
    if (!root) return;
    CWidgetPtrT found = root->GetWidget(id, recursive);
    if (T* typed = dynamic_cast<T*>(found.get())) out = typed;
}
// The same as a result: null when nothing of that class has the id.
template <class T>
boost::intrusive_ptr<T> GetChildWidget(CBaseWidget* root, const std::wstring& id, bool recursive = true) {
    boost::intrusive_ptr<T> out;
    GetChildWidget(root, id, recursive, out);
    return out;
}

// The template a widget kind takes its look from: the child of templates
// tagged `attribute` whose "id" is the element's value of `attribute` (for
// example "button_template"); the shared empty group when there is none.
const core::CSettingsGroup& GetWidgetTemplate(const core::CSettingsGroup& element,
                                              const core::CSettingsGroup& templates, const std::wstring& attribute);

// Makes the child that Load adds for a non-empty "tool_tip_text" (the tool-tip
// widget registers its maker). Without a maker no tool tip is added.
typedef CWidgetPtrT (*ToolTipMakerT)(const std::wstring& text);
void SetToolTipMaker(ToolTipMakerT maker);
ToolTipMakerT GetToolTipMaker();

}} // namespace velm::gui
