/*
 * Geometry for putting groups down: GetShiftIntoRect and GetCommonShift compute how far groups
 * must move to lie inside an area, and the pocket tests decide where a drop lands.
 */
#include "game/held_groups.h"

#include <cstdlib>

namespace kesta {

using velm::misc::Rect;
using velm::misc::Vector;

namespace {
int ShiftAlong(int pos, int size, int areaPos, int areaSize) {
    // The far edge is tested first: pos 90 and size 20 in an area from 0 with size 100 give 80 -
    // 90 = -10, and a group larger than the area ends with its far edge on the area's.
    if (areaPos + areaSize < pos + size) return areaPos + areaSize - size - pos;
    if (pos < areaPos) return areaPos - pos;
    return 0;
}
} // namespace

Vector<int> GetShiftIntoRect(const Rect<int>& r, const Rect<int>& area) {
    if (r.GetIntersection(area) == r) return Vector<int>(0, 0);
    return Vector<int>(ShiftAlong(r.X, r.Width, area.X, area.Width), ShiftAlong(r.Y, r.Height, area.Y, area.Height));
}

Vector<int> GetCommonShift(const std::vector<Rect<int> >& rects, const Rect<int>& area) {
    Vector<int> common(0, 0);
    for (const Rect<int>& r : rects) {
        Vector<int> s = GetShiftIntoRect(r, area);
        if (std::abs(s.X) > std::abs(common.X)) common.X = s.X;
        if (std::abs(s.Y) > std::abs(common.Y)) common.Y = s.Y;
    }
    return common;
}

bool IsDropOnPocket(const Vector<int>& pos, const Rect<float>& pocket) {
    const float x = float(pos.X), y = float(pos.Y);
    return x >= pocket.X && x <= pocket.X + pocket.Width && y >= pocket.Y && y <= pocket.Y + pocket.Height;
}

bool IsDropIntoPocket(const Vector<int>& pos, const Rect<float>& pocket, const Vector<float>& groupSize,
                      const Rect<int>& pocketArea) {
    return IsDropOnPocket(pos, pocket) && groupSize.X <= float(pocketArea.Width) &&
           groupSize.Y <= float(pocketArea.Height);
}

} // namespace kesta
