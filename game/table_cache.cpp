#include "game/table_cache.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>
#include <unordered_map>

#include "game/piece_widget.h"
#include "game/time_effects.h"
#include "graphics/renderer.h"
#include "graphics/screen_copy.h"
#include "gui/effect.h"
#include "gui/gui_services.h"
#include "gui/image_widget.h"
#include "misc/hash.h"

namespace kesta {

using velm::graphics::CRenderer;
using velm::gui::CBaseWidget;
using velm::gui::CWidget;
using velm::gui::CWidgetPtrT;
using velm::misc::Matrix;
using velm::misc::Rect;
using velm::misc::Vector;

namespace {

// A hash over the fields that decide how a child looks.
class LookHash {
public:
    template <class T>
    LookHash& Add(const T& value) {
        m_hash = velm::misc::FnvMix(m_hash, &value, sizeof(T));
        return *this;
    }
    LookHash& Add(const velm::graphics::Color& c) { return Add(c.Red).Add(c.Green).Add(c.Blue).Add(c.Alpha); }
    LookHash& Add(const Vector<float>& v) { return Add(v.X).Add(v.Y); }
    LookHash& Add(const Matrix<float>& m) {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) Add(m.m[i][j]);
        return *this;
    }
    template <class T>
    LookHash& Add(const Rect<T>& r) { return Add(r.X).Add(r.Y).Add(r.Width).Add(r.Height); }
    std::uint64_t Get() const { return m_hash; }

private:
    std::uint64_t m_hash = velm::misc::kFnvBasis;
};

// Effects that only move, turn, tint or flag their widget (all of which the
// look hash sees) and draw nothing themselves.
bool IsStateEffect(const velm::gui::CEffect& e, bool pieceWidget) {
    if (dynamic_cast<const velm::gui::CPositionChangeEffect*>(&e) ||
        dynamic_cast<const velm::gui::CColorChangeEffect*>(&e) || dynamic_cast<const velm::gui::CFlagsChangeEffect*>(&e))
        return true;
    // On a group these move its shadow's shift and colour.
    return pieceWidget && (dynamic_cast<const CAngleChangeEffect*>(&e) || dynamic_cast<const ColorChangeEffect*>(&e) ||
                           dynamic_cast<const VectorChangeEffect<float>*>(&e));
}

// True when the child draws nothing beyond its own look.
bool IsPlain(const CWidget& w, bool pieceWidget) {
    if (!w.GetChildren().empty()) return false;
    for (const velm::gui::CEffectPtrT& e : w.GetEffectList())
        if (!IsStateEffect(*e, pieceWidget)) return false;
    return true;
}

// The child's own placing, as CBaseWidget::Render applies it.
Matrix<float> PlaceMatrix(const CWidget& w) {
    Vector<float> offset = w.GetOffset();
    if (!(w.GetFlags() & CBaseWidget::FlagDrawFloatRect))
        offset = Vector<float>(std::trunc(offset.X), std::trunc(offset.Y));
    return w.GetRotation() * velm::misc::MatrixTranslation(offset.X, offset.Y);
}

// A rectangle in the coordinates the matrix leaves, as window pixels (with a
// pixel to spare for filtering); empty for an empty rectangle.
Rect<int> ToWindowPixels(const Rect<float>& r, const Matrix<float>& toParent, const CRenderer& renderer) {
    if (r.Width <= 0 || r.Height <= 0) return Rect<int>();
    const Matrix<float> m = toParent * renderer.GetMatrix();
    const Vector<float>& scale = renderer.GetScale();
    const Vector<float>& offset = renderer.GetOffset();
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    const Vector<float> corners[4] = {Vector<float>(r.X, r.Y), Vector<float>(r.Right(), r.Y),
                                      Vector<float>(r.Right(), r.Bottom()), Vector<float>(r.X, r.Bottom())};
    for (int i = 0; i < 4; ++i) {
        const Vector<float> p = corners[i].Transform(m);
        const float x = p.X * scale.X + offset.X, y = p.Y * scale.Y + offset.Y;
        if (i == 0 || x < minX) minX = x;
        if (i == 0 || y < minY) minY = y;
        if (i == 0 || x > maxX) maxX = x;
        if (i == 0 || y > maxY) maxY = y;
    }
    const int x0 = int(std::floor(minX)) - 1, y0 = int(std::floor(minY)) - 1;
    return Rect<int>(x0, y0, int(std::ceil(maxX)) + 2 - x0, int(std::ceil(maxY)) + 2 - y0);
}

Rect<int> GroupBounds(const CCompositePuzzlePieceWidget& w, const CRenderer& renderer) {
    return ToWindowPixels(w.GetOwnBounds(), PlaceMatrix(w), renderer);
}

// The window's area on the back buffer.
Rect<int> WindowArea(const CBaseWidget& window, const CRenderer& renderer) {
    const Vector<float>& size = window.GetSize();
    const Rect<int> r = ToWindowPixels(Rect<float>(0, 0, size.X, size.Y), velm::misc::MatrixIdentity(), renderer);
    // Less the filtering margin: the window's own pixels only.
    const Rect<int> inner(r.X + 1, r.Y + 1, r.Width - 3, r.Height - 3);
    return inner.GetIntersection(Rect<int>(0, 0, int(renderer.GetWidth()), int(renderer.GetHeight())));
}

// Where drawing can show: the back buffer within the clip polygon's box.
Rect<int> VisibleArea(CRenderer& renderer) {
    Rect<int> area(0, 0, int(renderer.GetWidth()), int(renderer.GetHeight()));
    if (const std::vector<Vector<float>>* clip = renderer.GetStateStack().GetClipPoly()) {
        if (clip->empty()) return Rect<int>();
        float minX = (*clip)[0].X, maxX = minX, minY = (*clip)[0].Y, maxY = minY;
        for (const Vector<float>& p : *clip) {
            minX = std::min(minX, p.X), maxX = std::max(maxX, p.X);
            minY = std::min(minY, p.Y), maxY = std::max(maxY, p.Y);
        }
        const int x0 = int(std::floor(minX)) - 1, y0 = int(std::floor(minY)) - 1;
        area = area.GetIntersection(Rect<int>(x0, y0, int(std::ceil(maxX)) + 2 - x0, int(std::ceil(maxY)) + 2 - y0));
    }
    return area;
}

void VisibleChildren(CBaseWidget& window, std::vector<CWidgetPtrT>& out) {
    out.clear();
    const CBaseWidget::WidgetListT& children = window.GetChildren();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (!(*it)->IsHidden()) out.push_back(*it);
}

// Draws the child unless it is a plain group wholly outside the area.
bool RenderCulled(CRenderer& renderer, CWidget& w, const Rect<int>& area) {
    if (CCompositePuzzlePieceWidget* group = dynamic_cast<CCompositePuzzlePieceWidget*>(&w))
        if (IsPlain(*group, true) && !GroupBounds(*group, renderer).IsIntersects(area)) return false;
    w.Render(renderer);
    return true;
}

// Draws the own looks of groups as plain drawing would, but with the textures
// of one sheet together, so that a sheet costs one draw call where drawing
// group by group costs one per texture change. A draw moves ahead of earlier
// ones only past draws it does not overlap (with a pixel to spare), so every
// pixel sees the same draws in the same order.
class SheetBatcher {
public:
    explicit SheetBatcher(CRenderer& renderer) : m_renderer(renderer) {}
    ~SheetBatcher() { Flush(); }

    // False (nothing added) for a group whose drawing it cannot follow.
    bool Add(CCompositePuzzlePieceWidget& group) {
        if (group.GetFlags() & CBaseWidget::FlagClipDraw) return false;
        Group g;
        g.place = PlaceMatrix(group);
        g.tint = m_renderer.GetColor();
        g.tint.Modulate(group.GetColor());
        const size_t first = m_quads.size();
        group.GetOwnLook(m_quads);
        m_groups.push_back(g);
        for (size_t i = first; i < m_quads.size(); ++i) {
            const CCompositePuzzlePieceWidget::LookQuad& q = m_quads[i];
            const Rect<int>& r = q.texture->GetRect();
            Item item;
            item.group = m_groups.size() - 1;
            item.quad = i;
            item.bounds = ToWindowPixels(Rect<float>(q.at.X + float(r.X), q.at.Y + float(r.Y), float(r.Width),
                                                     float(r.Height)),
                                         g.place, m_renderer);
            // A texture on several surfaces joins no other.
            item.sheet = q.texture->GetTileCount() == 1 ? static_cast<const void*>(q.texture->GetTileSurface(0))
                                                        : static_cast<const void*>(q.texture);
            item.additive = q.highlight;
            item.batch = 0;
            m_items.push_back(item);
        }
        return true;
    }

    void Flush() {
        if (m_items.empty()) return;
        // A few groups are drawn in their order: their draws then keep tight
        // bounds, which the renderer's own partial redraw goes by.
        if (m_groups.size() < CTableCache::GetBatchingFrom()) {
            for (const Item& item : m_items) Draw(item);
        } else {
            Order();
            for (const std::vector<size_t>& batch : m_batches)
                for (size_t i : batch) Draw(m_items[i]);
        }
        m_items.clear();
        m_quads.clear();
        m_groups.clear();
        for (std::vector<size_t>& b : m_batches) b.clear();
        m_batches.clear();
        m_batchKeys.clear();
    }

private:
    struct Group {
        Matrix<float> place;
        velm::graphics::Color tint;
    };
    struct Item {
        size_t group, quad;
        Rect<int> bounds;
        const void* sheet;
        bool additive;
        size_t batch;
    };
    struct Key {
        const void* sheet;
        bool additive;
        bool operator==(const Key& o) const { return sheet == o.sheet && additive == o.additive; }
    };

    static const int kCell = 64;

    // Each item goes into the first batch of its sheet that comes after every
    // batch holding an earlier item it overlaps (or into that batch itself when
    // it is of the same sheet: a batch draws in the order it was filled).
    void Order() {
        Rect<int> box = m_items[0].bounds;
        for (const Item& it : m_items) box = box.GetUnion(it.bounds);
        const int columns = box.Width / kCell + 1, rows = box.Height / kCell + 1;
        std::vector<std::vector<size_t>> cells(size_t(columns) * size_t(rows));
        std::vector<size_t> seen(m_items.size(), size_t(-1));
        for (size_t i = 0; i < m_items.size(); ++i) {
            Item& item = m_items[i];
            const Key key{item.sheet, item.additive};
            const int c0 = (item.bounds.X - box.X) / kCell, c1 = (item.bounds.Right() - 1 - box.X) / kCell;
            const int r0 = (item.bounds.Y - box.Y) / kCell, r1 = (item.bounds.Bottom() - 1 - box.Y) / kCell;
            size_t lowest = 0;
            for (int r = r0; r <= r1; ++r)
                for (int c = c0; c <= c1; ++c)
                    for (size_t j : cells[size_t(r) * size_t(columns) + size_t(c)]) {
                        if (seen[j] == i) continue;
                        seen[j] = i;
                        const Item& other = m_items[j];
                        if (!other.bounds.IsIntersects(item.bounds)) continue;
                        const Key otherKey{other.sheet, other.additive};
                        lowest = std::max(lowest, other.batch + (otherKey == key ? 0 : 1));
                    }
            size_t b = lowest;
            while (b < m_batchKeys.size() && !(m_batchKeys[b] == key)) ++b;
            if (b == m_batchKeys.size()) {
                m_batchKeys.push_back(key);
                if (m_batches.size() < m_batchKeys.size()) m_batches.resize(m_batchKeys.size());
            }
            item.batch = b;
            m_batches[b].push_back(i);
            for (int r = r0; r <= r1; ++r)
                for (int c = c0; c <= c1; ++c) cells[size_t(r) * size_t(columns) + size_t(c)].push_back(i);
        }
    }

    // As the group's own drawing draws the quad.
    void Draw(const Item& item) {
        const Group& g = m_groups[item.group];
        const CCompositePuzzlePieceWidget::LookQuad& q = m_quads[item.quad];
        m_renderer.PushState();
        m_renderer.ApplyMatrix(g.place);
        if (q.highlight) {
            m_renderer.SetColor(q.color);
            m_renderer.SetBlendMode(CRenderer::BlendAdditive);
            m_renderer.RenderTexture(q.texture, q.at.X, q.at.Y, velm::graphics::Color(255, 255, 255, 255));
        } else {
            m_renderer.SetColor(g.tint);
            m_renderer.RenderTexture(q.texture, q.at.X, q.at.Y, q.color);
        }
        m_renderer.PopState();
    }

    CRenderer& m_renderer;
    std::vector<CCompositePuzzlePieceWidget::LookQuad> m_quads;
    std::vector<Group> m_groups;
    std::vector<Item> m_items;
    std::vector<std::vector<size_t>> m_batches;
    std::vector<Key> m_batchKeys;
};

// The places (indices into oldIndex) of the children that left the order they
// had: all but a longest run whose old indices rise. Negative entries (children
// new to the table) are left out.
std::vector<size_t> ChildrenOutOfOrder(const std::vector<long>& oldIndex) {
    // Patience sorting: tails[k] is the place of the smallest old index that
    // ends a rising run of length k + 1; back links rebuild the run.
    std::vector<size_t> tails, previous(oldIndex.size(), size_t(-1));
    for (size_t j = 0; j < oldIndex.size(); ++j) {
        if (oldIndex[j] < 0) continue;
        size_t low = 0, high = tails.size();
        while (low < high) {
            const size_t mid = (low + high) / 2;
            if (oldIndex[tails[mid]] < oldIndex[j])
                low = mid + 1;
            else
                high = mid;
        }
        if (low > 0) previous[j] = tails[low - 1];
        if (low == tails.size())
            tails.push_back(j);
        else
            tails[low] = j;
    }
    std::vector<char> inRun(oldIndex.size(), 0);
    for (size_t j = tails.empty() ? size_t(-1) : tails.back(); j != size_t(-1); j = previous[j]) inRun[j] = 1;
    std::vector<size_t> out;
    for (size_t j = 0; j < oldIndex.size(); ++j)
        if (oldIndex[j] >= 0 && !inRun[j]) out.push_back(j);
    return out;
}

long long Area(const Rect<int>& r) { return (long long)r.Width * r.Height; }

} // namespace

bool MergeChangedAreas(std::vector<Rect<int>>& rects, const Rect<int>& area) {
    // Rectangles that overlap or lie close become one as they come in, so that
    // a cluster of changes (groups dropped on one heap) costs one area.
    std::vector<Rect<int>> merged;
    for (Rect<int> r : rects) {
        for (size_t k = 0; k < merged.size();) {
            const Rect<int> both = r.GetUnion(merged[k]);
            if (r.IsIntersects(merged[k]) || Area(both) * 4 <= (Area(r) + Area(merged[k])) * 5) {
                r = both;
                merged[k] = merged.back();
                merged.pop_back();
                k = 0;
                continue;
            }
            ++k;
        }
        merged.push_back(r);
        // Changes all over the table: drawing it whole is as quick.
        if (merged.size() > kMaxLooseAreas) return false;
    }
    // Then the pairs whose union adds the fewest pixels, until few are left.
    while (merged.size() > kMaxChangedAreas) {
        size_t bi = 0, bj = 1;
        long long best = -1;
        for (size_t i = 0; i < merged.size(); ++i)
            for (size_t j = i + 1; j < merged.size(); ++j) {
                const long long cost = Area(merged[i].GetUnion(merged[j])) - Area(merged[i]) - Area(merged[j]);
                if (best < 0 || cost < best) best = cost, bi = i, bj = j;
            }
        merged[bi] = merged[bi].GetUnion(merged[bj]);
        merged.erase(merged.begin() + std::ptrdiff_t(bj));
    }
    long long total = 0;
    for (const Rect<int>& r : merged) total += Area(r);
    rects.swap(merged);
    // Most of the window: one plain pass draws no more.
    return total * 4 < Area(area) * 3;
}

void DrawChildrenCulled(CRenderer& renderer, CBaseWidget& window) {
    std::vector<CWidgetPtrT> children;
    VisibleChildren(window, children);
    const Rect<int> area = VisibleArea(renderer);
    for (const CWidgetPtrT& w : children) RenderCulled(renderer, *w, area);
}

size_t CTableCache::s_batchingFrom = 16;

CTableCache::CTableCache() {}

CTableCache::~CTableCache() {}

void CTableCache::Invalidate() {
    m_valid = false;
    m_entries.clear();
}

void CTableCache::DrawChildren(CRenderer& renderer, CBaseWidget& window) {
    if (!m_copy || m_renderer != &renderer) {
        m_copy.reset(new velm::graphics::CScreenCopy(&renderer));
        m_renderer = &renderer;
        Invalidate();
    }
    std::vector<CWidgetPtrT> children;
    VisibleChildren(window, children);
    const Rect<int> area = WindowArea(window, renderer);
    // Clipped, additive or debug drawing goes the plain way.
    const bool debug = velm::gui::IsDebugRender();
    if (debug || renderer.GetStateStack().GetClipPoly() ||
        renderer.GetStateStack().GetTopBlendMode() != CRenderer::BlendNormal || area.Width <= 0 || area.Height <= 0) {
        // A clipped pass (the magnifier's) leaves the copy and its counts as they are.
        if (debug) Invalidate();
        const Rect<int> visible = VisibleArea(renderer);
        for (const CWidgetPtrT& w : children) RenderCulled(renderer, *w, visible);
        return;
    }
    m_redrawn = m_direct = 0;
    // A texture written since the copy was taken (in place: its address tells
    // nothing) or a device made anew (perhaps at the old addresses) leaves the
    // copy's pixels unknown. Read before anything is drawn: a write that lands
    // while the frame is gathered is seen by the next frame.
    const std::uint64_t frameKey = LookHash()
                                       .Add(renderer.GetMatrix())
                                       .Add(renderer.GetColor())
                                       .Add(renderer.GetScale())
                                       .Add(renderer.GetOffset())
                                       .Add(renderer.GetBackBuffer())
                                       .Add(CRenderer::GetWriteGeneration())
                                       .Add(area)
                                       .Get();

    // The part kept: groups and plain images from the back on.
    std::vector<Entry> entries;
    entries.reserve(children.size());
    for (const CWidgetPtrT& w : children) {
        if (CCompositePuzzlePieceWidget* group = dynamic_cast<CCompositePuzzlePieceWidget*>(w.get())) {
            const CCompositePuzzlePiecePtr piece = group->GetPiece();
            LookHash look;
            look.Add(group->GetOffset()).Add(group->GetRotation()).Add(group->GetColor()).Add(group->GetFlags());
            look.Add(group->GetSize()).Add(group->IsOvered()).Add(group->GetShadowShift()).Add(group->GetShadowColor());
            look.Add(piece.get());
            if (piece) look.Add(piece->GetAngleNumber()).Add(piece->GetCount()).Add(piece->GetOrigin());
            const bool plain = IsPlain(*group, true);
            entries.push_back(Entry{w, look.Get(), GroupBounds(*group, renderer), !plain});
            if (!plain) break;
            continue;
        }
        velm::gui::CImageWidget* image = dynamic_cast<velm::gui::CImageWidget*>(w.get());
        if (!image || typeid(*image) != typeid(velm::gui::CImageWidget) || !IsPlain(*image, false)) break;
        const velm::graphics::CImage& i = image->GetImage();
        LookHash look;
        look.Add(image->GetOffset()).Add(image->GetRotation()).Add(image->GetColor()).Add(image->GetFlags());
        look.Add(image->GetSize()).Add(image->GetScaleMode()).Add(i.GetTexture()).Add(i.GetCurrentTexture());
        look.Add(i.GetRect()).Add(i.GetSourceRect()).Add(i.GetTransformationMatrix()).Add(i.GetScale());
        look.Add(i.GetColor()).Add(i.GetFlags());
        // An image may draw anywhere: a change of it redraws the whole table.
        entries.push_back(Entry{w, look.Get(), area, false});
    }

    // What changed since the last frame, in window pixels.
    std::vector<Rect<int>> dirty;
    bool whole = !m_valid || frameKey != m_frameKey;
    auto mark = [&](const Rect<int>& r) {
        const Rect<int> d = r.GetIntersection(area);
        if (d.Width > 0 && d.Height > 0) dirty.push_back(d);
    };
    if (!whole) {
        std::unordered_map<const CWidget*, size_t> before;
        for (size_t i = 0; i < m_entries.size(); ++i) before[m_entries[i].widget.get()] = i;
        std::vector<bool> kept(m_entries.size(), false);
        std::vector<long> oldIndex(entries.size(), -1);
        for (size_t j = 0; j < entries.size(); ++j) {
            const Entry& e = entries[j];
            auto found = before.find(e.widget.get());
            if (found == before.end()) {
                mark(e.bounds);
                continue;
            }
            const Entry& old = m_entries[found->second];
            kept[found->second] = true;
            oldIndex[j] = long(found->second);
            if (old.look != e.look || old.bounds != e.bounds || old.ownLookOnly != e.ownLookOnly) {
                mark(old.bounds);
                mark(e.bounds);
            }
        }
        for (size_t i = 0; i < m_entries.size(); ++i)
            if (!kept[i]) mark(m_entries[i].bounds);
        // A child that changed its place in the order may now cover or be
        // covered by others, but only within its own bounds: the children that
        // keep their order among themselves draw the same everywhere else.
        for (size_t j : ChildrenOutOfOrder(oldIndex)) {
            mark(m_entries[size_t(oldIndex[j])].bounds);
            mark(entries[j].bounds);
        }
    }
    if (whole || !MergeChangedAreas(dirty, area)) {
        dirty.clear();
        mark(area);
    }

    const Rect<int> visible = VisibleArea(renderer);
    if (!m_copy->Prepare() || (dirty.empty() && !m_copy->Restore(area))) {
        // No copy to take from: this frame is drawn plainly.
        Invalidate();
        for (const CWidgetPtrT& w : children) m_direct += RenderCulled(renderer, *w, visible);
        return;
    }
    bool copied = true;
    if (!dirty.empty()) {
        // Every child that touches a changed pixel is drawn, in order, so the
        // changed pixels get exactly what plain drawing gives them; only those
        // are kept, and the pixels around them are put back from the copy.
        SheetBatcher batcher(renderer);
        for (const Entry& e : entries) {
            bool touches = false;
            for (const Rect<int>& d : dirty) touches = touches || e.bounds.IsIntersects(d);
            if (!touches) continue;
            ++m_redrawn;
            // A kept group is drawn by its own look alone: a plain one has nothing else.
            CCompositePuzzlePieceWidget* group = dynamic_cast<CCompositePuzzlePieceWidget*>(e.widget.get());
            if (group && batcher.Add(*group)) continue;
            batcher.Flush();
            if (e.ownLookOnly && group)
                group->RenderOwnLook(renderer);
            else
                e.widget->Render(renderer);
        }
        batcher.Flush();
        // A failure here leaves this frame as drawn; the next starts afresh.
        for (const Rect<int>& d : dirty) copied = copied && m_copy->Store(d);
        if (copied && dirty[0] != area) copied = m_copy->Restore(area);
    }
    m_valid = copied;
    m_entries.swap(entries);
    m_frameKey = frameKey;

    // The rest over the kept part, from a group whose own look is kept (its
    // effects and children) on.
    size_t next = m_entries.size();
    if (next > 0 && m_entries.back().ownLookOnly) {
        --next;
        if (CCompositePuzzlePieceWidget* group = dynamic_cast<CCompositePuzzlePieceWidget*>(children[next].get())) {
            group->SetOwnLookSkipped(true);
            group->Render(renderer);
            group->SetOwnLookSkipped(false);
            ++m_direct;
            ++next;
        }
    }
    SheetBatcher batcher(renderer);
    for (size_t i = next; i < children.size(); ++i) {
        CCompositePuzzlePieceWidget* group = dynamic_cast<CCompositePuzzlePieceWidget*>(children[i].get());
        if (group && IsPlain(*group, true)) {
            if (!GroupBounds(*group, renderer).IsIntersects(visible)) continue;
            if (batcher.Add(*group)) {
                ++m_direct;
                continue;
            }
        }
        batcher.Flush();
        m_direct += RenderCulled(renderer, *children[i], visible);
    }
}

} // namespace kesta
