#include "picture.h"
#include "plane_rect_ssd.h"
#include "simd_level_test.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Each test runs once per instruction-set level.
class PlaneRectSsd : public SimdLevelTest {};

TEST_P(PlaneRectSsd, SumsSquaredDifferencesWithEachPlanesOwnStride) {
    // Original 6 wide, reconstruction 3 wide: the same coordinates address
    // different bytes in the two blocks.
    Plane org{6, 4, nullptr};
    Plane rec{3, 4, nullptr};
    plane_alloc(org);
    plane_alloc(rec);
    for (int k = 0; k < 24; ++k) {
        org.samples[k] = static_cast<uint8_t>(k);
    }
    for (int k = 0; k < 12; ++k) {
        rec.samples[k] = static_cast<uint8_t>(200 - k);
    }
    // Rectangle (1, 2, 2, 2): org samples rows 2,3 cols 1,2 -> 13 14 19 20;
    // rec -> 200-7=193 192 190 189.
    const double expected = 180.0 * 180 + 178.0 * 178 + 171.0 * 171 + 169.0 * 169;
    EXPECT_EQ(plane_rect_ssd(org, rec, 1, 2, 2, 2), expected);
    EXPECT_EQ(plane_rect_ssd(org, rec, 1, 2, 0, 2), 0.0);
    EXPECT_EQ(plane_rect_ssd(org, rec, 1, 2, 2, -1), 0.0);
    // Empty rectangles read nothing even far outside the planes.
    EXPECT_EQ(plane_rect_ssd(org, rec, -1000000, 2000000, -5, 7), 0.0);
    plane_free(org);
    plane_free(rec);
}

TEST_P(PlaneRectSsd, ExtremeDifferencesStayExact) {
    Plane a{64, 64, nullptr};
    Plane b{64, 64, nullptr};
    plane_alloc(a);
    plane_alloc(b);
    for (int k = 0; k < 64 * 64; ++k) {
        a.samples[k] = (k % 2) ? 0 : 255;
        b.samples[k] = (k % 2) ? 255 : 0;
    }
    EXPECT_EQ(plane_rect_ssd(a, b, 0, 0, 64, 64), 65025.0 * 64 * 64);
    plane_free(a);
    plane_free(b);
}

INSTANTIATE_TEST_SUITE_P(Levels, PlaneRectSsd, every_simd_level(), simd_level_test_name);

} // namespace
