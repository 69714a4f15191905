#pragma once
// Geometry of putting held groups down: bringing groups back inside the area
// where they may lie, and whether a drop lands in the pocket.
#include <vector>

#include "misc/geometry.h"

namespace kesta {

// The integer shift that brings r inside area: none when r already lies
// inside; otherwise the nearer edges meet, and a rectangle larger than the
// area ends with its right (bottom) edge on the area's edge.
velm::misc::Vector<int> GetShiftIntoRect(const velm::misc::Rect<int>& r, const velm::misc::Rect<int>& area);

// The shift that moves several groups together: per axis the shift of the
// rectangle that sticks out furthest (an earlier one wins a tie).
velm::misc::Vector<int> GetCommonShift(const std::vector<velm::misc::Rect<int> >& rects,
                                       const velm::misc::Rect<int>& area);

// pos lies on the pocket's rectangle, edges included.
bool IsDropOnPocket(const velm::misc::Vector<int>& pos, const velm::misc::Rect<float>& pocket);

// A group of that size released at pos goes into the pocket: pos lies on the
// pocket's rectangle (edges included) and the group fits the pocket's area.
bool IsDropIntoPocket(const velm::misc::Vector<int>& pos, const velm::misc::Rect<float>& pocket,
                      const velm::misc::Vector<float>& groupSize, const velm::misc::Rect<int>& pocketArea);

} // namespace kesta
