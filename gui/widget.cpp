/*
 * Implements the widget base. A widget keeps its children in one list ordered by layer. It hands
 * them key and mouse events through WidgetDispatch, updates them, draws them and lays them out,
 * and it runs its effects around its own drawing. Removing a child is deferred: RemoveWidget only
 * sets FlagDead on it, and the next Update unlinks it and drops its layout boxes. Each loop over
 * children or effects holds the current element by a smart pointer and snapshots a generation
 * counter. The counter goes up when items are unlinked, swapped out or reordered, so a callback
 * that changes the list ends the loop instead of walking on. CWidget adds the parent link, the
 * layer, the anchors and the broadcast masks that steer the broadcast pass.
 */
#include "gui/widget.h"

#include <algorithm>
#include <cmath>

#include <boost/make_shared.hpp>

#include "core/log_client.h"
#include "core/settings.h"
#include "graphics/renderer.h"
#include "gui/effect.h"
#include "gui/gui_services.h"
#include "gui/layout_box.h"
#include "gui/window_services.h"
#include "misc/tree_search.h"

namespace velm { namespace gui {

using misc::Vector;

namespace {

// Rounds to the nearest integer, with halves going away from zero: 2.5 gives 3 and -2.5 gives -3.
// A plain cast would truncate both toward zero.
int RoundHalfAway(float v) { return v > 0 ? (int)(v + 0.5f) : (int)(v - 0.5f); }

// Compares against a default-constructed matrix that is built once. Callers use this to skip
// building polygons and inverting matrices.
bool IsIdentity(const misc::Matrix<float>& m) {
    static const misc::Matrix<float> identity;
    return m == identity;
}

// A child with either flag gets no key or mouse event from the dispatch below, in either pass.
const int kNoEvents = CBaseWidget::FlagDisabled | CBaseWidget::FlagDead;

// Process-wide and set through SetToolTipMaker. It starts as null.
ToolTipMakerT g_toolTipMaker = nullptr;

} // namespace

// The default event delivery to the children: key broadcast, and mouse events
// by hit test or by broadcast mask.
struct WidgetDispatch {
    // The hit test of the mouse pass: the child's polygon contains the point.
    // An unrotated child that the point misses by its bounding box is passed
    // over without building the polygon.
    static bool Hits(const CWidget& child, const Vector<int>& position) {
        // Quick reject for an unrotated child. The point is made relative to the child's offset
        // and tested against the box; min/max keep negative sizes working. Example: offset (100,
        // 50), size (20, 10), point (130, 55) gives x = 30 > 20, so false.
        if (IsIdentity(child.m_rotation)) {
            const float x = (float)position.X - child.m_offset.X, y = (float)position.Y - child.m_offset.Y;
            const float w = child.m_size.X, h = child.m_size.Y;
            if (x < std::min(0.0f, w) || x > std::max(0.0f, w) || y < std::min(0.0f, h) || y > std::max(0.0f, h))
                return false;
        }
        // Points that pass the box test, and every point on a rotated child, get the exact polygon
        // test.
        return child.GetPoly().IsContains(position);
    }

    // A press that the child consumed by hit is its own unless a child of its took it:
    // the innermost such child notes itself first.
    static bool Taken(CWidget& child, bool consumed, bool broadcast) {
        // Only the hit pass notes a taker. An inner child's dispatch returns before the outer call
        // reaches here, so the innermost consumer is noted first.
        if (consumed && !broadcast) NotePressTaker(child);
        return consumed;
    }

    // call(child, broadcast) runs the child's own handler.
    template <class Call>
    static bool Keys(CBaseWidget& self, int bit, Call call) {
        // If a handler unlinks or reorders children, m_childrenGeneration changes and the loop
        // stops instead of walking the altered list. hold keeps the current child alive while its
        // handler runs.
        const unsigned generation = self.m_childrenGeneration;
        for (auto it = self.m_children.begin(); it != self.m_children.end(); ++it) {
            CWidget* child = it->get();
            // GetChildrenBroadcastMask merges the child's own mask with those of all its
            // descendants. A child is entered if anyone below it wants the key.
            if ((child->m_flags & kNoEvents) || !(child->GetChildrenBroadcastMask() & bit)) continue;
            CWidgetPtrT hold(*it);
            call(child);
            if (self.m_childrenGeneration != generation) break;
        }
        // The key broadcast never reports a key as consumed.
        return false;
    }

    // call(child, local, broadcast) is the child's handler, base(child, local)
    // the default dispatch applied to the child (broadcast pass only).
    template <class Call, class Base>
    static bool Mouse(CBaseWidget& self, const Vector<int>& position, bool broadcast, int bit, Call call,
                      Base base) {
        const unsigned generation = self.m_childrenGeneration;
        // Hit pass. Children are tried front of the list first, which AddWidget keeps at the
        // highest layer. The first child that returns true ends the search.
        if (!broadcast) {
            for (auto it = self.m_children.begin(); it != self.m_children.end(); ++it) {
                CWidget* child = it->get();
                if (child->m_flags & kNoEvents) continue;
                if (!Hits(*child, position)) continue;
                CWidgetPtrT hold(*it);
                // The child gets the point in its own coordinates, with offset and rotation
                // undone.
                if (call(child, child->AdaptPos(position), false)) return true;
                if (self.m_childrenGeneration != generation) break;
            }
            return false;
        }
        // Broadcast pass. Every entered child is visited, even after one has consumed the event.
        // The call runs before the || so that it is never skipped.
        bool consumed = false;
        for (auto it = self.m_children.begin(); it != self.m_children.end(); ++it) {
            CWidget* child = it->get();
            if ((child->m_flags & kNoEvents) || !(child->GetChildrenBroadcastMask() & bit)) continue;
            CWidgetPtrT hold(*it);
            const Vector<int> local = child->AdaptPos(position);
            // A child that wants the bit itself gets its own handler. Otherwise the base dispatch
            // runs on it, bypassing its override, only to reach descendants that want the bit.
            if (child->GetBroadcastMask() & bit)
                consumed = call(child, local, true) || consumed;
            else
                consumed = base(child, local) || consumed;
            if (self.m_childrenGeneration != generation) break;
        }
        return consumed;
    }
};

// ---- CBaseWidget ----

CBaseWidget::CBaseWidget(const std::wstring& id) : m_id(id) {}

CBaseWidget::~CBaseWidget() {
    // Effects go first, before the layout and the children they may refer to.
    m_effects.clear();
    // Every box naming this widget (the root box, an older one from an earlier
    // Load still listed in the parent's layout) forgets it.
    if (m_boxAnchor) *m_boxAnchor = nullptr;
    // The layout is released while the children still exist.
    m_layout.reset();
    // Children that outlive us (held elsewhere) must not reach back to us.
    for (const CWidgetPtrT& child : m_children)
        if (child->m_parent == this) child->m_parent = nullptr;
    // The list is cleared only after the back links above are cut.
    m_children.clear();
}

const CBaseWidget::BoxAnchorT& CBaseWidget::GetBoxAnchor() {
    // Created on first request and shared from then on, so the destructor can null it for every
    // holder at once.
    if (!m_boxAnchor) m_boxAnchor = boost::make_shared<CBaseWidget*>(this);
    return m_boxAnchor;
}

void CBaseWidget::SetOffset(float x, float y) { m_offset = Vector<float>(x, y); }

void CBaseWidget::SetSize(float width, float height) {
    const Vector<float> old = m_size;
    m_size = Vector<float>(width, height);
    // The layout is refreshed even when the size did not change. The early return below only skips
    // notifying children.
    if (m_layout) {
        m_layout->UpdateItemSizes();
        m_layout->UpdateOffsets(0, 0, true);
    }
    if (m_size == old) return;
    // Children receive the old size so that OnParentResize can compare it with the new one.
    const unsigned generation = m_childrenGeneration;
    for (auto it = m_children.begin(); it != m_children.end(); ++it) {
        CWidgetPtrT hold(*it);
        hold->OnParentResize(old.X, old.Y);
        if (m_childrenGeneration != generation) break;
    }
}

Vector<float> CBaseWidget::GetPreferredSize() const { return Vector<float>(); }
void CBaseWidget::SetRotation(const misc::Matrix<float>& rotation) { m_rotation = rotation; }
void CBaseWidget::SetColor(const graphics::Color& color) { m_color = color; }
void CBaseWidget::SetChildFocused(CWidget*) {}
void CBaseWidget::OnChildAction(const std::wstring&, CWidget*) {}
// The resort waits for the next Update so that a handler does not reorder a list under an ongoing
// loop.
void CBaseWidget::OnChildLayerChanged(CWidget*) { m_resortPending = true; }
void CBaseWidget::OnHiddenChanged(bool) {}
void CBaseWidget::OnDisabledChanged(bool) {}
void CBaseWidget::DoUpdate() {}

// With no key focus logic here, a key only reaches children by broadcast. The incoming broadcast
// flag is ignored.
bool CBaseWidget::OnChar(wchar_t character, int modifiers, int keyData, bool) {
    return WidgetDispatch::Keys(*this, CWidget::BroadcastOnChar,
                                [&](CWidget* c) { c->OnChar(character, modifiers, keyData, true); });
}

bool CBaseWidget::OnKeyDown(int key, int modifiers, int keyData, bool) {
    return WidgetDispatch::Keys(*this, CWidget::BroadcastOnKeyDown,
                                [&](CWidget* c) { c->OnKeyDown(key, modifiers, keyData, true); });
}

bool CBaseWidget::OnKeyUp(int key, int modifiers, int keyData, bool) {
    return WidgetDispatch::Keys(*this, CWidget::BroadcastOnKeyUp,
                                [&](CWidget* c) { c->OnKeyUp(key, modifiers, keyData, true); });
}

bool CBaseWidget::OnMouseMove(const Vector<int>& position, int modifiers, bool broadcast) {
    return WidgetDispatch::Mouse(
        *this, position, broadcast, CWidget::BroadcastOnMouseMove,
        [&](CWidget* c, const Vector<int>& p, bool b) { return c->OnMouseMove(p, modifiers, b); },
        [&](CWidget* c, const Vector<int>& p) { return c->CBaseWidget::OnMouseMove(p, modifiers, true); });
}

bool CBaseWidget::OnMouseDown(const Vector<int>& position, MouseButtons button, int modifiers, bool broadcast) {
    return WidgetDispatch::Mouse(
        *this, position, broadcast, CWidget::BroadcastOnMouseDown,
        [&](CWidget* c, const Vector<int>& p, bool b) {
            return WidgetDispatch::Taken(*c, c->OnMouseDown(p, button, modifiers, b), b);
        },
        [&](CWidget* c, const Vector<int>& p) { return c->CBaseWidget::OnMouseDown(p, button, modifiers, true); });
}

bool CBaseWidget::OnMouseUp(const Vector<int>& position, MouseButtons button, int modifiers, bool broadcast) {
    return WidgetDispatch::Mouse(
        *this, position, broadcast, CWidget::BroadcastOnMouseUp,
        [&](CWidget* c, const Vector<int>& p, bool b) { return c->OnMouseUp(p, button, modifiers, b); },
        [&](CWidget* c, const Vector<int>& p) { return c->CBaseWidget::OnMouseUp(p, button, modifiers, true); });
}

bool CBaseWidget::OnDoubleClick(const Vector<int>& position, int modifiers, bool broadcast) {
    return WidgetDispatch::Mouse(
        *this, position, broadcast, CWidget::BroadcastOnDoubleClick,
        [&](CWidget* c, const Vector<int>& p, bool b) {
            return WidgetDispatch::Taken(*c, c->OnDoubleClick(p, modifiers, b), b);
        },
        [&](CWidget* c, const Vector<int>& p) { return c->CBaseWidget::OnDoubleClick(p, modifiers, true); });
}

bool CBaseWidget::OnMouseWheel(const Vector<int>& position, int delta, int modifiers, bool broadcast) {
    return WidgetDispatch::Mouse(
        *this, position, broadcast, CWidget::BroadcastOnMouseWheel,
        [&](CWidget* c, const Vector<int>& p, bool b) { return c->OnMouseWheel(p, delta, modifiers, b); },
        [&](CWidget* c, const Vector<int>& p) { return c->CBaseWidget::OnMouseWheel(p, delta, modifiers, true); });
}

void CBaseWidget::DoDraw(graphics::CRenderer& renderer) {
    // The debug outline follows the widget's size in local coordinates, drawn in its own colour.
    if (IsDebugRender()) {
        const float w = m_size.X, h = m_size.Y;
        renderer.RenderLine(Vector<float>(0, 0), Vector<float>(w, 0), m_color);
        renderer.RenderLine(Vector<float>(w, 0), Vector<float>(w, h), m_color);
        renderer.RenderLine(Vector<float>(w, h), Vector<float>(0, h), m_color);
        renderer.RenderLine(Vector<float>(0, h), Vector<float>(0, 0), m_color);
    }
    // The children are drawn after the outline, so they cover it.
    DrawChildren(renderer);
}

void CBaseWidget::DrawChildren(graphics::CRenderer& renderer) {
    const unsigned generation = m_childrenGeneration;
    // Walks from the back of the list (lowest layer) to the front, so higher layers are painted
    // over lower ones.
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        if ((*it)->m_flags & FlagHidden) continue;
        CWidgetPtrT hold(*it);
        hold->Render(renderer);
        if (m_childrenGeneration != generation) break;
    }
}

bool CBaseWidget::IsChildShown(const CWidget& child) const { return !(child.m_flags & FlagHidden); }

void CBaseWidget::SetFlags(int flags) {
    const unsigned word = (unsigned)flags;
    // XOR finds which bits change. The hooks run before m_flags is stored, so during them m_flags
    // still holds the old flags.
    if ((m_flags ^ word) & FlagHidden) OnHiddenChanged((word & FlagHidden) != 0);
    if ((m_flags ^ word) & FlagDisabled) OnDisabledChanged((word & FlagDisabled) != 0);
    m_flags = word;
}

bool CBaseWidget::IsInTreeOf(const CWidget& root) const {
    return misc::IsInSubtree<CBaseWidget>(this, root,
                                          [](const CBaseWidget& w) -> const WidgetListT& { return w.m_children; });
}

void CBaseWidget::AddWidget(const CWidgetPtrT& child) {
    if (!child) return;
    // Refuses a child that is this widget or one of its ancestors, because adding it would make a
    // cycle.
    if (IsInTreeOf(*child)) {
        core::GetGuiLog().LogFormat(core::CLogClient::Warning,
                                    L"Widget \"%ls\" can't hold \"%ls\": that is the widget itself or holds it",
                                    m_id.c_str(), child->m_id.c_str());
        return;
    }
    // Added again before its removal took effect: it leaves the list it was
    // marked in now, so that the next Update there does not take it away.
    if (child->IsDead()) {
        // A child marked dead is unlinked from its old parent at once. A later RemoveDeadWidgets
        // there would otherwise take it away again.
        if (CBaseWidget* old = child->GetParent()) old->UnlinkChild(child.get());
        child->RemFlags(FlagDead);
    }
    // Adding the same child twice does nothing. A revived child that was this widget's own child
    // was unlinked just above, so it gets reinserted.
    for (const CWidgetPtrT& c : m_children)
        if (c == child) return;
    // LayerTop is resolved to the layer of the first child not on LayerAlwaysOnTop, or to 1 if
    // every child is on it. The new child then shares the front layer.
    if (child->GetLayer() == CWidget::LayerTop) {
        int layer = 1;
        for (const CWidgetPtrT& c : m_children)
            if (c->GetLayer() != CWidget::LayerAlwaysOnTop) {
                layer = c->GetLayer();
                break;
            }
        child->SetLayer(layer);
    }
    // Inserted before the first child whose layer is not greater. Among equal layers the new child
    // comes first and is drawn on top.
    const unsigned layer = (unsigned)child->GetLayer();
    auto at = m_children.begin();
    while (at != m_children.end() && (unsigned)(*at)->GetLayer() > layer) ++at;
    m_children.insert(at, child);
    child->SetParent(this);
}

// Refuses children of other parents. Marking only means the child stays listed, and keeps drawing
// and updating, until the next Update.
bool CBaseWidget::RemoveWidget(CWidget* child) {
    if (!child || child->GetParent() != this) return false;
    child->AddFlags(FlagDead);
    return true;
}

void CBaseWidget::RemoveAllWidgets() {
    // Back links are cut first. The list is then swapped out and the generation raised, so running
    // loops stop before the children are released.
    for (const CWidgetPtrT& child : m_children) child->ClearParent();
    WidgetListT released;
    released.swap(m_children);
    ++m_childrenGeneration;
    released.clear();
    // The parent's layout may still list the root box: it keeps placing this
    // widget, but no longer the children that just left.
    if (m_layout) m_layout->ClearItems();
    m_layout.reset();
}

void CBaseWidget::LayChildWidgetInFront(CWidget* child, CWidget* other) {
    if (!child || child == other) return;
    // Only this widget's own children can be moved.
    if (std::find(m_children.begin(), m_children.end(), CWidgetPtrT(child)) == m_children.end()) return;
    // The child takes other's layer so that the list stays in layer order. A null other leaves the
    // layer as it is.
    if (other) child->SetLayer(other->GetLayer());
    CWidgetPtrT hold(child);
    m_children.remove(hold);
    ++m_childrenGeneration;
    // Inserted right before other. If other is null or not a child, the child goes to the end,
    // behind everything.
    auto at = m_children.begin();
    while (at != m_children.end() && at->get() != other) ++at;
    m_children.insert(at, hold);
}

CWidgetPtrT CBaseWidget::GetWidget(const std::wstring& id, bool recursive) const {
    // Direct children are matched first. Only then is each subtree searched in turn, so the
    // shallowest match in the first list wins over deeper ones.
    for (const CWidgetPtrT& c : m_children)
        if (c->m_id == id) return c;
    if (recursive)
        for (const CWidgetPtrT& c : m_children)
            if (CWidgetPtrT found = c->GetWidget(id, true)) return found;
    return CWidgetPtrT();
}

CBaseWidget::WidgetIteratorT CBaseWidget::GetWidgets() { return WidgetIteratorT(*this); }
CBaseWidget::ConstWidgetIteratorT CBaseWidget::GetWidgets() const { return ConstWidgetIteratorT(*this); }

CWidgetPtrT CBaseWidget::GetWidget(const std::wstring& id, bool recursive) {
    return static_cast<const CBaseWidget*>(this)->GetWidget(id, recursive);
}

// Returns the iterator after the erased child so that RemoveDeadWidgets can keep walking the list.
CBaseWidget::WidgetListT::iterator CBaseWidget::UnlinkChild(WidgetListT::iterator it) {
    CWidgetPtrT child(*it);
    // A child listed here and by another parent keeps its link to that one.
    if (child->GetParent() == this) child->ClearParent();
    if (m_layout) {
        CLayoutBoxPtrT box = child->GetLayoutBox();
        if (box) m_layout->RemoveItem(box);
        // Boxes of the child that it no longer holds (an earlier Load, or
        // one dropped by its RemoveAllWidgets) go too.
        m_layout->RemoveItemsOf(child.get());
    }
    // Stops any loop that is running over m_children.
    ++m_childrenGeneration;
    return m_children.erase(it);
}

void CBaseWidget::UnlinkChild(CWidget* child) {
    auto it = std::find(m_children.begin(), m_children.end(), CWidgetPtrT(child));
    if (it != m_children.end()) UnlinkChild(it);
}

void CBaseWidget::RemoveDeadWidgets() {
    for (auto it = m_children.begin(); it != m_children.end();) {
        if ((*it)->m_flags & FlagDead)
            it = UnlinkChild(it);
        else
            ++it;
    }
}

void CBaseWidget::SortWidgets(bool force) {
    // When not forced, sorting only happens after OnChildLayerChanged has flagged it. list::sort
    // is stable, so equal layers keep their order.
    if (!m_resortPending && !force) return;
    m_children.sort([](const CWidgetPtrT& a, const CWidgetPtrT& b) {
        return IsLayerAbove(a->GetLayer(), b->GetLayer());
    });
    m_resortPending = false;
}

void CBaseWidget::AddEffect(const CEffectPtrT& effect) {
    if (!effect) return;
    m_effects.push_back(effect);
    effect->InitWidget(*this);
}

void CBaseWidget::RemoveAllEffects() {
    EffectListT released;
    // Effects are released through a local list and the generation is raised, so an effect loop
    // still running stops.
    released.swap(m_effects);
    ++m_effectsGeneration;
}

void CBaseWidget::Update() {
    // Order per Update: unlink dead children, drop dead effects, update effects, update children,
    // then run DoUpdate unless disabled. Any resort runs last.
    RemoveDeadWidgets();
    for (auto it = m_effects.begin(); it != m_effects.end();) {
        if ((*it)->IsDead()) {
            it = m_effects.erase(it);
            ++m_effectsGeneration;
        } else {
            ++it;
        }
    }
    {
        const unsigned generation = m_effectsGeneration;
        for (auto it = m_effects.begin(); it != m_effects.end(); ++it) {
            CEffectPtrT hold(*it);
            hold->UpdateWidget(*this);
            if (m_effectsGeneration != generation) break;
        }
    }
    {
        const unsigned generation = m_childrenGeneration;
        for (auto it = m_children.begin(); it != m_children.end(); ++it) {
            CWidgetPtrT hold(*it);
            hold->Update();
            if (m_childrenGeneration != generation) break;
        }
    }
    if (!(m_flags & FlagDisabled)) DoUpdate();
    if (m_resortPending) SortWidgets(true);
}

void CBaseWidget::Render(graphics::CRenderer& renderer) {
    renderer.PushState();
    graphics::CRenderStateGuard state(&renderer);
    Vector<float> offset = m_offset;
    // Without FlagDrawFloatRect the offset is truncated to whole pixels: (10.7, -3.2) becomes (10,
    // -3).
    if (!(m_flags & FlagDrawFloatRect)) offset = Vector<float>(std::trunc(offset.X), std::trunc(offset.Y));
    // Rotation is applied before the translation, so the widget turns about its own origin and is
    // then placed.
    renderer.ApplyMatrix(m_rotation * misc::MatrixTranslation(offset.X, offset.Y));
    graphics::Color color = renderer.GetColor();
    // Colours multiply down the tree, so a parent's tint and alpha also apply to every child.
    color.Modulate(m_color);
    renderer.SetColor(color);
    if (m_flags & FlagClipDraw)
        renderer.SetClipPoly(misc::Poly4FromPoints(Vector<float>(0, 0), Vector<float>(m_size.X, 0), m_size,
                                                   Vector<float>(0, m_size.Y)));
    const unsigned generation = m_effectsGeneration;
    // The generation check sits in the loop condition. An effect that clears or removes effects
    // ends the pre-draw pass.
    for (auto it = m_effects.begin(); it != m_effects.end() && m_effectsGeneration == generation; ++it) {
        CEffectPtrT hold(*it);
        hold->PreDraw(*this, renderer);
    }
    DoDraw(renderer);
    const unsigned after = m_effectsGeneration;
    for (auto it = m_effects.begin(); it != m_effects.end() && m_effectsGeneration == after; ++it) {
        CEffectPtrT hold(*it);
        hold->PostDraw(*this, renderer);
    }
}

void CBaseWidget::UpdateLayout() {
    if (!m_layout) return;
    CLayoutBoxPtrT box(m_layout);
    box->UpdateSize();
    box->UpdateOffsets(0, 0, true);
}

void CBaseWidget::UpdateLayoutOffsets() {
    if (!m_layout) return;
    CLayoutBoxPtrT box(m_layout);
    box->UpdateOffsets(0, 0, true);
}

// Applies the rotation matrix as an affine map, with row 2 as translation, then adds the offset.
// The result is rounded with halves away from zero.
Vector<int> CBaseWidget::LocalToParentPos(const Vector<int>& position) const {
    const float x = (float)position.X, y = (float)position.Y;
    const auto& m = m_rotation.m;
    const float px = x * m[0][0] + y * m[1][0] + m[2][0] + m_offset.X;
    const float py = x * m[0][1] + y * m[1][1] + m[2][1] + m_offset.Y;
    return Vector<int>(RoundHalfAway(px), RoundHalfAway(py));
}

Vector<int> CBaseWidget::AdaptPos(const Vector<int>& position) const {
    // The inverse of placement: the offset is subtracted first, then the rotation is undone.
    // Example: offset (100, 50) and no rotation map (130, 55) to (30, 5).
    Vector<float> p((float)position.X - m_offset.X, (float)position.Y - m_offset.Y);
    // The matrix is inverted only when it is not the identity, which saves the work in the common
    // case.
    if (!IsIdentity(m_rotation)) p = p.Transform(misc::MatrixInvert(m_rotation));
    return Vector<int>(RoundHalfAway(p.X), RoundHalfAway(p.Y));
}

misc::Poly<4> CBaseWidget::GetPoly() const {
    // The local rectangle is rotated about the origin, then moved by the offset, the same order
    // Render uses.
    misc::Poly<4> poly = misc::Poly4FromPoints(Vector<float>(0, 0), Vector<float>(m_size.X, 0), m_size,
                                               Vector<float>(0, m_size.Y));
    if (!IsIdentity(m_rotation)) poly.Transform(m_rotation);
    return poly.Translate(m_offset);
}

// ---- CWidget ----

CWidget::CWidget(const std::wstring& id, int layer, int broadcastMask)
    : CBaseWidget(id), m_layer(layer), m_broadcastMask(broadcastMask) {}

CWidget::~CWidget() {}

Vector<float> CWidget::GetAbsPos(bool withWindows) const {
    // Adds up the offsets along the parent chain and ignores rotation.
    Vector<float> base = m_parent ? m_parent->GetAbsPos(withWindows) : Vector<float>();
    return base + m_offset;
}

void CWidget::SetChildFocused(CWidget* widget) {
    if (m_parent) m_parent->SetChildFocused(widget);
}

void CWidget::OnChildAction(const std::wstring& action, CWidget* sender) {
    if (m_parent) m_parent->OnChildAction(action, sender);
}

void CWidget::SetParent(CBaseWidget* parent) { m_parent = parent; }
void CWidget::ClearParent() { m_parent = nullptr; }
void CWidget::SetFocused(bool focused) { m_focused = focused; }

void CWidget::OnParentResize(float oldParentWidth, float oldParentHeight) {
    if (!m_parent) return;
    const Vector<float> parentSize = m_parent->GetSize();
    // One axis: position p and length l inside a parent that went from oldSize to newSize.
    auto apply = [](int anchors, int nearBit, int farBit, float oldSize, float newSize, float& p, float& l) {
        const bool nearSide = (anchors & nearBit) != 0, farSide = (anchors & farBit) != 0;
        const float margin = oldSize - (p + l);
        if (farSide && !nearSide) {
            p = newSize - margin - l;
        } else if (nearSide && farSide) {
            l = newSize - margin - p;
        } else if (!nearSide && !farSide && oldSize != 0) {
            // Scales with the parent; from a parent of no size there is no ratio, so it stays.
            const float k = newSize / oldSize;
            p = p * k;
            l = l * k;
        }
    };
    float x = m_offset.X, y = m_offset.Y, w = m_size.X, h = m_size.Y;
    apply(m_anchors, AnchorLeft, AnchorRight, oldParentWidth, parentSize.X, x, w);
    apply(m_anchors, AnchorTop, AnchorBottom, oldParentHeight, parentSize.Y, y, h);
    // Setters are called only on a real change. SetSize passes the resize on to this widget's own
    // children.
    if (x != m_offset.X || y != m_offset.Y) SetOffset(x, y);
    if (w != m_size.X || h != m_size.Y) SetSize(w, h);
}

void CWidget::SetLayer(int layer) {
    m_layer = layer;
    if (m_parent) m_parent->OnChildLayerChanged(this);
}

void CWidget::LayInFront(const CWidget& other) {
    if (m_parent) m_parent->LayChildWidgetInFront(this, const_cast<CWidget*>(&other));
}

int CWidget::GetChildrenBroadcastMask() const {
    // Recomputed on every call by walking the whole subtree. Each dispatch step calls it per
    // child.
    int mask = m_broadcastMask;
    for (const CWidgetPtrT& c : m_children) mask |= c->GetChildrenBroadcastMask();
    return mask;
}

// ---- free functions ----

const core::CSettingsGroup& GetWidgetTemplate(const core::CSettingsGroup& element,
                                              const core::CSettingsGroup& templates, const std::wstring& attribute) {
    // Looks up the template child whose "id" equals the value the element holds under attribute.
    return templates.GetChildByAttribute(attribute, L"id", element.GetValue(attribute));
}

void SetToolTipMaker(ToolTipMakerT maker) { g_toolTipMaker = maker; }
ToolTipMakerT GetToolTipMaker() { return g_toolTipMaker; }

}} // namespace velm::gui
