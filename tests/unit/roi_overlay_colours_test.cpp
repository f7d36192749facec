/*
 * Pins the eight-entry colour table and the mapping from any 32-bit rectangle id to an entry,
 * index (id - 1) modulo 8 with a remainder that is not negative.
 */
#include "roi_colours.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

TEST(RoiColours, TableHoldsTheEightStudioRangeColoursInIdOrder) {
    const RoiColour expected[8] = {
        {235, 128, 128}, {161, 44, 142}, {131, 156, 44}, {112, 72, 58},
        {84, 184, 198},  {65, 100, 212}, {35, 212, 114}, {16, 128, 128},
    };
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(ROI_COLOURS[k].y, expected[k].y);
        EXPECT_EQ(ROI_COLOURS[k].u, expected[k].u);
        EXPECT_EQ(ROI_COLOURS[k].v, expected[k].v);
    }
}

// The built-in % keeps the sign of the dividend, so it would give a negative index for ids below
// 1: id -6 gives -7 % 8 = -7, while the table needs -7 + 8 = 1.
TEST(RoiColours, IdsOutsideOneToEightWrapAroundTheTable) {
    constexpr int32_t min = std::numeric_limits<int32_t>::min();
    constexpr int32_t max = std::numeric_limits<int32_t>::max();
    const struct {
        int32_t id;
        int index;
    } cases[] = {
        {1, 0},
        {2, 1},
        {5, 4},
        {8, 7},
        {9, 0},
        {10, 1},
        {16, 7},
        {17, 0},
        {0, 7},
        {-1, 6},
        {-6, 1},
        {-7, 0},
        {-8, 7},
        {-15, 0},
        {min, 7}, // (-2147483649) mod
                  // 8 = 7: no overflow
                  // in id - 1
        {min + 1, 0},
        {max, 6}, // 2147483646 mod 8 = 6
        {max - 1, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(roi_colour_index(c.id), c.index);
        // Comparing addresses proves that the lookup returns a reference to the table entry
        // itself; a copy with equal values would fail.
        EXPECT_EQ(&roi_colour_for_id(c.id), &ROI_COLOURS[c.index]);
    }
}

} // namespace
