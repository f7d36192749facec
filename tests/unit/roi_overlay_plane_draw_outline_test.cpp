/*
 * Checks the outline drawing on small planes, comparing the whole plane after the call with an
 * expected image and looking for writes outside it. A guarded plane supplies the samples, keeps a
 * copy from before the drawing and knows whether the bytes around the samples have changed.
 * Expected images come from hand-written point lists for readable cases, and from a membership
 * rule in 64-bit arithmetic for a large grid of rectangles. Drawing changes the plane for good, so
 * a new one is built for each rectangle.
 */
#include "plane_draw_outline.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace {

constexpr int32_t MIN32 = std::numeric_limits<int32_t>::min();
constexpr int32_t MAX32 = std::numeric_limits<int32_t>::max();
// Must differ from the fill pattern, which stays at or below 96, and from the guard byte, 165.
// Otherwise a missing or stray write could leave the bytes looking right.
constexpr uint8_t INK = 200;
// Bytes on either side of the samples. On an 8-wide plane this catches writes up to eight rows
// above or below; a write further out leaves the buffer altogether.
constexpr size_t GUARD = 64;
constexpr uint8_t GUARD_BYTE = 0xA5;

// A plane whose samples sit between two guard zones, so that any write
// outside the plane shows up, and whose samples start from a known pattern.
class GuardedPlane {
  public:
    // The plane points into the storage, so the storage must not be resized later, and a copied
    // object would still point at the first one's samples. Width and height are set before the
    // fill because sample_count() reads them.
    GuardedPlane(int32_t width, int32_t height)
        : storage_(GUARD + static_cast<size_t>(width) * static_cast<size_t>(height) + GUARD,
                   GUARD_BYTE) {
        plane_.width = width;
        plane_.height = height;
        plane_.samples = storage_.data() + GUARD;
        for (size_t k = 0; k < sample_count(); ++k) {
            // The pattern repeats after 97 samples, more than an 8 x 8 plane holds, so there every
            // sample has its own value and moved data shows up too.
            plane_.samples[k] = static_cast<uint8_t>(k % 97);
        }
        original_.assign(plane_.samples, plane_.samples + sample_count());
    }

    Plane& plane() { return plane_; }
    int32_t width() const { return plane_.width; }
    size_t sample_count() const {
        return static_cast<size_t>(plane_.width) * static_cast<size_t>(plane_.height);
    }
    std::vector<uint8_t> samples() const {
        return std::vector<uint8_t>(plane_.samples, plane_.samples + sample_count());
    }
    // The untouched samples, for building expectations.
    std::vector<uint8_t> original() const { return original_; }

    bool guards_intact() const {
        for (size_t k = 0; k < GUARD; ++k) {
            // One index walks both zones: k runs forward from the first byte and size - 1 - k
            // backward from the last.
            if (storage_[k] != GUARD_BYTE || storage_[storage_.size() - 1 - k] != GUARD_BYTE) {
                return false;
            }
        }
        return true;
    }

  private:
    std::vector<uint8_t> storage_;
    std::vector<uint8_t> original_;
    Plane plane_;
};

using Points = std::vector<std::pair<int, int>>; // (column, row)

// Points must lie inside the plane, as a column past the right edge would silently mark the next
// row: on an 8-wide plane (3, 4) is index 35, and (8, 4) would be index 40, which is (0, 5).
std::vector<uint8_t> with_ink(const GuardedPlane& plane, const Points& points) {
    std::vector<uint8_t> expected = plane.original();
    const int width = plane.width();
    for (const auto& [column, row] : points) {
        expected[static_cast<size_t>(row * width + column)] = INK;
    }
    return expected;
}

struct HandCase {
    const char* name;
    int32_t x, y, w, h;
    Points ink; // every sample that must change, listed by hand
};

TEST(PlaneDrawOutline, WritesExactlyTheOutlineSamplesOfAnEightByEightPlane) {
    // The far edges are x + w - 1 and y + h - 1, also for sizes of zero or less. With x 3 and w -2
    // the right column is 3 - 2 - 1 = 0, so columns 3 and 0 are drawn over the rows, while the
    // horizontal sides need w > 0 and vanish.
    const HandCase cases[] = {
        {"4x3 at (2,2)",
         2,
         2,
         4,
         3,
         {{2, 2}, {3, 2}, {4, 2}, {5, 2}, {2, 4}, {3, 4}, {4, 4}, {5, 4}, {2, 3}, {5, 3}}},
        {"3x2 at the origin fills both rows",
         0,
         0,
         3,
         2,
         {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}},
        {"width 1 is a vertical line", 4, 4, 1, 4, {{4, 4}, {4, 5}, {4, 6}, {4, 7}}},
        {"height 1 is a horizontal line", 1, 6, 3, 1, {{1, 6}, {2, 6}, {3, 6}}},
        {"1x1 is one sample", 7, 0, 1, 1, {{7, 0}}},
        {"width 0 marks columns x-1 and x",
         4,
         4,
         0,
         4,
         {{3, 4}, {3, 5}, {3, 6}, {3, 7}, {4, 4}, {4, 5}, {4, 6}, {4, 7}}},
        {"height 0 marks rows y-1 and y",
         2,
         4,
         3,
         0,
         {{2, 3}, {3, 3}, {4, 3}, {2, 4}, {3, 4}, {4, 4}}},
        {"width 0 and height 0 draw nothing", 3, 3, 0, 0, {}},
        {"negative width still draws columns x and x+w-1",
         3,
         3,
         -2,
         4,
         {{3, 3}, {3, 4}, {3, 5}, {3, 6}, {0, 3}, {0, 4}, {0, 5}, {0, 6}}},
        {"negative height and width draw nothing", 3, 3, -2, -2, {}},
        {"2x2 is a full square", 6, 6, 2, 2, {{6, 6}, {7, 6}, {6, 7}, {7, 7}}},
    };
    for (const HandCase& c : cases) {
        SCOPED_TRACE(c.name);
        GuardedPlane plane(8, 8);
        plane_draw_outline(plane.plane(), c.x, c.y, c.w, c.h, INK);
        EXPECT_EQ(plane.samples(), with_ink(plane, c.ink));
        EXPECT_TRUE(plane.guards_intact());
    }
}

TEST(PlaneDrawOutline, ClipsRectanglesThatLeaveThePlane) {
    // The plane is 8 x 5. Sides outside it disappear and are not moved to the border: at (-2, -1),
    // 4 x 3, the top row -1 and left column -2 are lost, leaving bottom row 1 and right column 1.
    // From -2000000000 with the largest width the right column is 147483646, so row 4 is covered
    // in full.
    const HandCase cases[] = {
        {"over the top-left corner", -2, -1, 4, 3, {{0, 1}, {1, 1}, {1, 0}}},
        {"over the bottom-right corner", 6, 3, 4, 3, {{6, 3}, {7, 3}, {6, 4}}},
        {"wider than the plane",
         -3,
         1,
         20,
         3,
         {{0, 1},
          {1, 1},
          {2, 1},
          {3, 1},
          {4, 1},
          {5, 1},
          {6, 1},
          {7, 1},
          {0, 3},
          {1, 3},
          {2, 3},
          {3, 3},
          {4, 3},
          {5, 3},
          {6, 3},
          {7, 3}}},
        {"left of the plane", -10, 0, 5, 5, {}},
        {"below the plane", 0, 5, 4, 4, {}},
        {"huge from the origin",
         0,
         0,
         MAX32,
         MAX32,
         {{0, 0},
          {1, 0},
          {2, 0},
          {3, 0},
          {4, 0},
          {5, 0},
          {6, 0},
          {7, 0},
          {0, 1},
          {0, 2},
          {0, 3},
          {0, 4}}},
        {"ends left of the plane", MIN32, 2, MAX32, 2, {}}, // x + w - 1 = -2
        {"from far left over the plane",
         -2000000000,
         4,
         MAX32,
         1,
         {{0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 4}, {6, 4}, {7, 4}}},
        {"ends at the 32-bit limit", MAX32, MAX32, MAX32, MAX32, {}},
        {"starts at the negative limit", MIN32, MIN32, MIN32, MIN32, {}},
    };
    for (const HandCase& c : cases) {
        SCOPED_TRACE(c.name);
        GuardedPlane plane(8, 5);
        plane_draw_outline(plane.plane(), c.x, c.y, c.w, c.h, INK);
        EXPECT_EQ(plane.samples(), with_ink(plane, c.ink));
        EXPECT_TRUE(plane.guards_intact());
    }
}

// The outline rule stated as membership: a sample is written when it lies on
// the top or bottom row within the columns (w > 0), or on the left or right
// column within the rows (h > 0). Checked for every sample of a small plane
// and a grid of rectangles reaching both 32-bit limits; a drawing loop that
// walked the whole, unclipped rectangle sides would not finish.
TEST(PlaneDrawOutline, MatchesTheMembershipRuleForRectanglesAnywhere) {
    // Positions and sizes fall on, just inside and just outside the plane's edges as well as near
    // the 32-bit limits. The 18 positions and 14 sizes, used for both axes, give 63504 rectangles.
    const int32_t positions[] = {MIN32, MIN32 + 1, -1000000000, -9,         -2,        -1,
                                 0,     1,         2,           3,          5,         6,
                                 7,     8,         9,           1000000000, MAX32 - 1, MAX32};
    const int32_t sizes[] = {MIN32, -3, -1, 0, 1, 2, 3, 4, 6, 7, 8, 9, 2000000000, MAX32};
    // Width and height differ so that exchanging them cannot go unnoticed.
    constexpr int32_t width = 7;
    constexpr int32_t height = 6;
    for (const int32_t x : positions) {
        for (const int32_t y : positions) {
            for (const int32_t w : sizes) {
                for (const int32_t h : sizes) {
                    GuardedPlane plane(width, height);
                    plane_draw_outline(plane.plane(), x, y, w, h, INK);
                    const std::vector<uint8_t> before = plane.original();
                    const std::vector<uint8_t> after = plane.samples();
                    // Widened before the sums below, which can leave the 32-bit range: x and w
                    // both at the maximum give a right column of 4294967293, which would wrap to
                    // -3 in 32 bits.
                    const int64_t left = x;
                    const int64_t top = y;
                    const int64_t right = left + w - 1;
                    const int64_t bottom = top + h - 1;
                    // Starts from the guard result, so a write outside the plane fails the
                    // rectangle even when the samples match. The flag also ends the outer loop,
                    // since the break leaves just the inner one.
                    bool all_match = plane.guards_intact();
                    for (int64_t j = 0; j < height && all_match; ++j) {
                        for (int64_t i = 0; i < width; ++i) {
                            const bool on_row =
                                w > 0 && (j == top || j == bottom) && left <= i && i <= right;
                            const bool on_column =
                                h > 0 && (i == left || i == right) && top <= j && j <= bottom;
                            const auto k = static_cast<size_t>(j * width + i);
                            const uint8_t want = on_row || on_column ? INK : before[k];
                            if (after[k] != want) {
                                all_match = false;
                                break;
                            }
                        }
                    }
                    // A fatal assertion stops at the first bad rectangle, whose numbers it prints,
                    // instead of reporting possibly thousands.
                    ASSERT_TRUE(all_match) << "x " << x << " y " << y << " w " << w << " h " << h;
                }
            }
        }
    }
}

TEST(PlaneDrawOutline, PlanesWithoutSamplesAreLeftAlone) {
    // With no samples the two guard zones touch and the sample pointer is the start of the second
    // one, so even a write to sample 0 damages a guard.
    for (const auto& [width, height] : {std::pair{0, 4}, std::pair{4, 0}, std::pair{0, 0}}) {
        GuardedPlane plane(width, height);
        plane_draw_outline(plane.plane(), 0, 0, 2, 2, INK);
        plane_draw_outline(plane.plane(), -1, -1, 0, 0, INK);
        EXPECT_TRUE(plane.guards_intact()) << width << "x" << height;
    }
}

} // namespace
