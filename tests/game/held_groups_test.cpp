// Bringing put groups back into their area, and whether a drop lands in the pocket.
#include <gtest/gtest.h>

#include "game/held_groups.h"

using velm::misc::Rect;
using velm::misc::Vector;

namespace {

std::string Str(const Vector<int>& v) { return std::to_string(v.X) + " " + std::to_string(v.Y); }

TEST(HeldGroups, ShiftIntoRect) {
    const Rect<int> area(0, 0, 100, 80);
    struct Case {
        Rect<int> r;
        const char* shift;
    } cases[] = {
        {Rect<int>(10, 10, 20, 20), "0 0"},     // inside
        {Rect<int>(0, 0, 100, 80), "0 0"},      // exactly the area
        {Rect<int>(90, 10, 20, 20), "-10 0"},   // over the right edge
        {Rect<int>(-5, 70, 20, 20), "5 -10"},   // left and bottom
        {Rect<int>(10, -30, 20, 20), "0 30"},   // above
        {Rect<int>(-50, 0, 150, 20), "50 0"},   // wider, right edge on the area's: left edges meet
        {Rect<int>(20, 0, 150, 20), "-70 0"},   // wider and sticking out right: right edges meet
        {Rect<int>(300, 300, 10, 10), "-210 -230"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Str(kesta::GetShiftIntoRect(c.r, area)), c.shift) << c.r.X << " " << c.r.Y;
}

// Two groups dropped across the right edge move together by the larger
// shift; the one still sticking out is moved again on its own by the caller.
TEST(HeldGroups, CommonShiftTakesTheLargestPerAxis) {
    const Rect<int> area(0, 0, 100, 100);
    EXPECT_EQ(Str(kesta::GetCommonShift({Rect<int>(95, 10, 10, 10), Rect<int>(85, 40, 30, 10)}, area)), "-15 0");
    EXPECT_EQ(Str(kesta::GetCommonShift({Rect<int>(-4, 95, 10, 10), Rect<int>(10, -2, 10, 10)}, area)), "4 -5");
    EXPECT_EQ(Str(kesta::GetCommonShift({Rect<int>(10, 10, 10, 10)}, area)), "0 0");
    // A tie keeps the first shift.
    EXPECT_EQ(Str(kesta::GetCommonShift({Rect<int>(-5, 0, 10, 10), Rect<int>(95, 0, 10, 10)}, area)), "5 0");
}

// The drop point must lie on the pocket on all four sides, and the group must fit its area.
TEST(HeldGroups, DropIntoPocketChecksEveryBound) {
    const Rect<float> pocket(800, 100, 200, 300);
    const Rect<int> area(0, 0, 150, 120);
    const Vector<float> small(100, 100);
    struct Case {
        Vector<int> pos;
        Vector<float> size;
        bool into;
    } cases[] = {
        {Vector<int>(900, 200), small, true},
        {Vector<int>(800, 100), small, true},   // corners count
        {Vector<int>(1000, 400), small, true},
        {Vector<int>(799, 200), small, false},  // left of the pocket
        {Vector<int>(900, 99), small, false},   // above it
        {Vector<int>(1001, 200), small, false},
        {Vector<int>(900, 401), small, false},
        {Vector<int>(10, 10), small, false},    // far away up left
        {Vector<int>(900, 200), Vector<float>(150, 120), true},
        {Vector<int>(900, 200), Vector<float>(151, 10), false},  // too wide for the pocket
        {Vector<int>(900, 200), Vector<float>(10, 121), false},  // too tall
    };
    for (const Case& c : cases)
        EXPECT_EQ(kesta::IsDropIntoPocket(c.pos, pocket, c.size, area), c.into) << Str(c.pos);
}

} // namespace
