#pragma once
// Draws the play table's children so that the settled part at the back (the
// background, the ghost and the groups lying still) comes from a copy of the
// last frame's pixels; only what changed since is drawn again, and only where it
// changed. The copy holds what plain drawing would give, pixel for pixel: the
// part of the table it keeps ends at the first child whose drawing it cannot
// follow (a child of another kind, or a group with drawing effects or children,
// of which only the group's own look is kept). Groups' images are drawn sheet by
// sheet wherever their order allows, a draw call per sheet rather than per group.
#include <cstdint>
#include <memory>
#include <vector>

#include "gui/widget.h"
#include "misc/geometry.h"

namespace velm { namespace graphics { class CRenderer; class CScreenCopy; } }

namespace kesta {

class CTableCache {
public:
    CTableCache();
    ~CTableCache();
    CTableCache(const CTableCache&) = delete;
    CTableCache& operator=(const CTableCache&) = delete;

    // Draws the window's children that are not hidden, back to front, as
    // CBaseWidget::DrawChildren would.
    void DrawChildren(velm::graphics::CRenderer& renderer, velm::gui::CBaseWidget& window);
    // The next frame draws everything again.
    void Invalidate();

    // Of the last frame's unclipped pass: children the copy keeps, children drawn into the copy,
    // and children drawn over it.
    int GetKeptCount() const { return int(m_entries.size()); }
    int GetRedrawnCount() const { return m_redrawn; }
    int GetDirectCount() const { return m_direct; }

    // Groups drawn at once from which their images are drawn sheet by sheet
    // (fewer are drawn in their order).
    static size_t GetBatchingFrom() { return s_batchingFrom; }
    static void SetBatchingFrom(size_t groups) { s_batchingFrom = groups; }

private:
    struct Entry {
        velm::gui::CWidgetPtrT widget;
        std::uint64_t look;
        velm::misc::Rect<int> bounds;  // window pixels
        bool ownLookOnly;
    };

    std::vector<Entry> m_entries;
    std::uint64_t m_frameKey = 0;
    bool m_valid = false;
    std::unique_ptr<velm::graphics::CScreenCopy> m_copy;
    velm::graphics::CRenderer* m_renderer = nullptr;
    int m_redrawn = 0, m_direct = 0;
    static size_t s_batchingFrom;
};

// The changed parts of the window (window pixels) joined into at most
// kMaxChangedAreas rectangles that cover them all: those that overlap or lie
// close first, then the pairs whose union adds the least. False when the
// changes are too scattered or cover most of the area: then the whole area is
// drawn again.
const size_t kMaxChangedAreas = 16;
const size_t kMaxLooseAreas = 64;
bool MergeChangedAreas(std::vector<velm::misc::Rect<int>>& rects, const velm::misc::Rect<int>& area);

// Plain drawing of the children, leaving out the groups that lie wholly outside
// the screen and the clip polygon.
void DrawChildrenCulled(velm::graphics::CRenderer& renderer, velm::gui::CBaseWidget& window);

} // namespace kesta
