// The colour table, the outline writer and the drawing of one rectangle into
// a picture. Every drawing case runs on planes whose rows lie further apart
// than their width, with guard bytes in the gaps and around the plane, and on
// planes fenced by a page the process may not touch.

#include "roi_rect_draw.h"

#include "test_plane.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int32_t MIN32 = std::numeric_limits<int32_t>::min();
constexpr int32_t MAX32 = std::numeric_limits<int32_t>::max();
constexpr uint8_t INK = 200;

using Points = std::vector<std::pair<int, int>>; // (column, row)

// How a test plane lies in memory, independent of its width.
struct Layout {
    const char* name;
    int32_t gap;   // bytes between the end of one row and the start of the next
    size_t offset; // guard bytes before the first row
    TestPlaneLayout::Fence fence;
};

constexpr Layout LAYOUTS[] = {
    {"rows without gaps", 0, 0, TestPlaneLayout::Fence::NONE},
    {"rows 3 bytes apart", 3, 0, TestPlaneLayout::Fence::NONE},
    {"rows 13 bytes apart, odd start", 13, 7, TestPlaneLayout::Fence::NONE},
    {"gaps, page fence after the last sample", 5, 0, TestPlaneLayout::Fence::AFTER},
    {"gaps, page fence before the first sample", 5, 0, TestPlaneLayout::Fence::BEFORE},
};

TestPlaneLayout plane_layout(const Layout& layout, int32_t width) {
    return TestPlaneLayout{width + layout.gap, layout.offset, layout.fence};
}

// A known pattern of width * height samples, row by row.
std::vector<uint8_t> pattern(int32_t width, int32_t height) {
    std::vector<uint8_t> values(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (size_t k = 0; k < values.size(); ++k) {
        values[k] = static_cast<uint8_t>(k % 97);
    }
    return values;
}

// `samples` (width columns, row by row) with the points set to `value`.
std::vector<uint8_t> with(std::vector<uint8_t> samples, int width, const Points& points,
                          uint8_t value) {
    for (const auto& [column, row] : points) {
        samples.at(static_cast<size_t>(row * width + column)) = value;
    }
    return samples;
}

// The colour table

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

TEST(RoiColours, IdsOutsideOneToEightWrapAroundTheTable) {
    const struct {
        int32_t id;
        int index;
    } cases[] = {
        {1, 0},         {2, 1},     {5, 4},  {8, 7},  {9, 0},  {10, 1},  {16, 7},    {17, 0},
        {0, 7},         {-1, 6},    {-6, 1}, {-7, 0}, {-8, 7}, {-15, 0}, {MIN32, 7}, // (-2147483649)
                                                                                     // mod 8 = 7:
                                                                                     // no overflow
                                                                                     // in id - 1
        {MIN32 + 1, 0}, {MAX32, 6}, // 2147483646 mod 8 = 6
        {MAX32 - 1, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(roi_colour_index(c.id), c.index);
        EXPECT_EQ(&roi_colour_for_id(c.id), &ROI_COLOURS[c.index]);
    }
}

// The outline of one plane

struct HandCase {
    const char* name;
    int32_t x, y, w, h;
    Points ink; // every sample that must change, listed by hand
};

// Draws each case into a fresh plane of every layout and compares the
// samples with the pattern plus the listed ink.
void expect_outlines(int32_t width, int32_t height, const std::vector<HandCase>& cases) {
    const std::vector<uint8_t> before = pattern(width, height);
    for (const Layout& layout : LAYOUTS) {
        SCOPED_TRACE(layout.name);
        for (const HandCase& c : cases) {
            SCOPED_TRACE(c.name);
            TestPlane plane(width, height, plane_layout(layout, width));
            plane.set_samples(before);
            plane_draw_outline(plane.plane, c.x, c.y, c.w, c.h, INK);
            EXPECT_EQ(plane.samples(), with(before, width, c.ink, INK));
            EXPECT_TRUE(plane.guards_intact());
        }
    }
}

TEST(PlaneDrawOutline, WritesExactlyTheOutlineSamplesOfAnEightByEightPlane) {
    expect_outlines(
        8, 8,
        {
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
            {"the whole plane", 0, 0, 8, 8, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0},
                                             {6, 0}, {7, 0}, {0, 7}, {1, 7}, {2, 7}, {3, 7},
                                             {4, 7}, {5, 7}, {6, 7}, {7, 7}, {0, 1}, {0, 2},
                                             {0, 3}, {0, 4}, {0, 5}, {0, 6}, {7, 1}, {7, 2},
                                             {7, 3}, {7, 4}, {7, 5}, {7, 6}}},
        });
}

TEST(PlaneDrawOutline, ClipsRectanglesThatLeaveThePlane) {
    expect_outlines(8, 5,
                    {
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
                        {"one past the right edge",
                         5,
                         1,
                         4,
                         3,
                         {{5, 1}, {6, 1}, {7, 1}, {5, 3}, {6, 3}, {7, 3}, {5, 2}}},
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
                    });
}

// The outline rule stated as membership: a sample is written when it lies on
// the top or bottom row within the columns (w > 0), or on the left or right
// column within the rows (h > 0). Checked for every sample of a small plane,
// with and without gaps between its rows, and a grid of rectangles reaching
// both 32-bit limits; a drawing loop that walked the whole, unclipped
// rectangle sides would not finish.
TEST(PlaneDrawOutline, MatchesTheMembershipRuleForRectanglesAnywhere) {
    const int32_t positions[] = {MIN32, MIN32 + 1, -1000000000, -9,         -2,        -1,
                                 0,     1,         2,           3,          5,         6,
                                 7,     8,         9,           1000000000, MAX32 - 1, MAX32};
    const int32_t sizes[] = {MIN32, -3, -1, 0, 1, 2, 3, 4, 6, 7, 8, 9, 2000000000, MAX32};
    constexpr int32_t width = 7;
    constexpr int32_t height = 6;
    const std::vector<uint8_t> before = pattern(width, height);
    for (const Layout& layout : {LAYOUTS[0], LAYOUTS[2]}) {
        SCOPED_TRACE(layout.name);
        TestPlane plane(width, height, plane_layout(layout, width));
        for (const int32_t x : positions) {
            for (const int32_t y : positions) {
                for (const int32_t w : sizes) {
                    for (const int32_t h : sizes) {
                        plane.set_samples(before);
                        plane_draw_outline(plane.plane, x, y, w, h, INK);
                        const std::vector<uint8_t> after = plane.samples();
                        const int64_t left = x;
                        const int64_t top = y;
                        const int64_t right = left + w - 1;
                        const int64_t bottom = top + h - 1;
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
                        ASSERT_TRUE(all_match)
                            << "x " << x << " y " << y << " w " << w << " h " << h;
                    }
                }
            }
        }
    }
}

TEST(PlaneDrawOutline, PlanesWithoutSamplesAreLeftAlone) {
    for (const Layout& layout : {LAYOUTS[0], LAYOUTS[1]}) {
        for (const auto& [width, height] : {std::pair{0, 4}, std::pair{4, 0}, std::pair{0, 0}}) {
            TestPlane plane(width, height, plane_layout(layout, width));
            plane_draw_outline(plane.plane, 0, 0, 2, 2, INK);
            plane_draw_outline(plane.plane, -1, -1, 0, 0, INK);
            EXPECT_TRUE(plane.guards_intact()) << layout.name << ", " << width << "x" << height;
        }
    }
}

// One rectangle into a picture

// The picture layouts the rectangle cases run on: the luma stride beyond the
// width (the chroma planes take half of the luma stride).
constexpr Layout PICTURE_LAYOUTS[] = {
    {"rows without gaps", 0, 0, TestPlaneLayout::Fence::NONE},
    {"rows 5 bytes apart", 5, 3, TestPlaneLayout::Fence::NONE},
    {"gaps, page fence after the last sample", 4, 0, TestPlaneLayout::Fence::AFTER},
    {"gaps, page fence before the first sample", 4, 0, TestPlaneLayout::Fence::BEFORE},
};

// A picture of the layout whose three planes hold random samples.
struct DrawPicture {
    DrawPicture(int32_t width, int32_t height, const Layout& layout)
        : test(width, height, plane_layout(layout, width)) {
        std::mt19937 random(static_cast<uint32_t>(width * 131 + height));
        test.fill_random(random);
    }
    TestPicture test;
    Picture& picture() { return test.picture; }
};

TEST(RoiRectDraw, DrawsLumaAndHalvedChromaRectangleInTheIdsColour) {
    for (const Layout& layout : PICTURE_LAYOUTS) {
        SCOPED_TRACE(layout.name);
        DrawPicture draw(8, 8, layout);
        // id 2 (yellow) at (2, 2), 4 x 3: chroma rectangle (1, 1, 2, 1).
        const std::vector<uint8_t> y = with(
            draw.test.y.samples(), 8,
            {{2, 2}, {3, 2}, {4, 2}, {5, 2}, {2, 3}, {5, 3}, {2, 4}, {3, 4}, {4, 4}, {5, 4}}, 161);
        const std::vector<uint8_t> u = with(draw.test.u.samples(), 4, {{1, 1}, {2, 1}}, 44);
        const std::vector<uint8_t> v = with(draw.test.v.samples(), 4, {{1, 1}, {2, 1}}, 142);

        roi_rect_draw(draw.picture(), RoiRect{2, 2, 2, 4, 3});

        EXPECT_EQ(draw.test.y.samples(), y);
        EXPECT_EQ(draw.test.u.samples(), u);
        EXPECT_EQ(draw.test.v.samples(), v);
        EXPECT_TRUE(draw.test.guards_intact());
    }
}

TEST(RoiRectDraw, HalvesEachChromaFieldOnItsOwnTowardZero) {
    struct Case {
        const char* name;
        RoiRect rect;
        Points chroma; // samples of U and V that take the colour
    };
    const Case cases[] = {
        // x 3, width 5: luma columns 3..7, but chroma x 1, width 2: columns 1..2 (the
        // corners 3 and 7 would give chroma columns 1..3).
        {"odd x and width", RoiRect{1, 3, 1, 5, 4}, {{1, 0}, {2, 0}, {1, 1}, {2, 1}}},
        // x -3 halves to -1 (not -2), width 5 to 2: chroma columns -1..0, so column 0.
        {"negative x truncates toward zero", RoiRect{1, -3, 0, 5, 2}, {{0, 0}}},
        // width 1 halves to 0: chroma columns x/2 - 1 and x/2 over the rows.
        {"width 1 gives chroma width 0", RoiRect{1, 4, 4, 1, 4}, {{1, 2}, {2, 2}, {1, 3}, {2, 3}}},
        {"height 1 gives chroma height 0",
         RoiRect{1, 2, 4, 4, 1},
         {{1, 1}, {2, 1}, {1, 2}, {2, 2}}},
        {"1x1 leaves chroma alone", RoiRect{1, 5, 3, 1, 1}, {}},
        // y -3 halves to -1 (not -2), height 5 to 2: chroma rows -1..0, so row 0.
        {"negative y truncates toward zero", RoiRect{1, 0, -3, 2, 5}, {{0, 0}}},
        // width -1 halves to 0 (not -1): chroma columns x/2 - 1 and x/2 over the rows,
        // as for width 1; luma columns 4 and 2.
        {"width -1 gives chroma width 0",
         RoiRect{1, 4, 2, -1, 4},
         {{1, 1}, {2, 1}, {1, 2}, {2, 2}}},
        {"height -1 gives chroma height 0",
         RoiRect{1, 2, 4, 4, -1},
         {{1, 1}, {2, 1}, {1, 2}, {2, 2}}},
        // The chroma rectangle (3, 3, 1, 1) is the last sample of each chroma plane.
        {"the last chroma sample", RoiRect{1, 6, 6, 2, 2}, {{3, 3}}},
    };
    for (const Layout& layout : PICTURE_LAYOUTS) {
        SCOPED_TRACE(layout.name);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            DrawPicture draw(8, 8, layout);
            const std::vector<uint8_t> u = with(draw.test.u.samples(), 4, c.chroma, 128);
            const std::vector<uint8_t> v = with(draw.test.v.samples(), 4, c.chroma, 128);
            roi_rect_draw(draw.picture(), c.rect);
            EXPECT_EQ(draw.test.u.samples(), u);
            EXPECT_EQ(draw.test.v.samples(), v);
            EXPECT_TRUE(draw.test.guards_intact());
        }
    }
}

TEST(RoiRectDraw, LaterRectangleWinsOnSharedSamples) {
    for (const Layout& layout : PICTURE_LAYOUTS) {
        SCOPED_TRACE(layout.name);
        DrawPicture draw(8, 8, layout);
        // id 3 (cyan) 4x4 at the origin, then id 6 (red) 4x4 at (3, 3): they share (3, 3)
        // only in luma; their chroma rectangles (0, 0, 2, 2) and (1, 1, 2, 2) share (1, 1).
        std::vector<uint8_t> y = with(draw.test.y.samples(), 8,
                                      {{0, 0},
                                       {1, 0},
                                       {2, 0},
                                       {3, 0},
                                       {0, 3},
                                       {1, 3},
                                       {2, 3},
                                       {0, 1},
                                       {0, 2},
                                       {3, 1},
                                       {3, 2}},
                                      131);
        y = with(y, 8,
                 {{3, 3},
                  {4, 3},
                  {5, 3},
                  {6, 3},
                  {3, 6},
                  {4, 6},
                  {5, 6},
                  {6, 6},
                  {3, 4},
                  {3, 5},
                  {6, 4},
                  {6, 5}},
                 65);
        const Points first = {{0, 0}, {1, 0}, {0, 1}};
        const Points second = {{1, 1}, {2, 1}, {1, 2}, {2, 2}};
        const std::vector<uint8_t> u =
            with(with(draw.test.u.samples(), 4, first, 156), 4, second, 100);
        const std::vector<uint8_t> v =
            with(with(draw.test.v.samples(), 4, first, 44), 4, second, 212);
        roi_rect_draw(draw.picture(), RoiRect{3, 0, 0, 4, 4});
        roi_rect_draw(draw.picture(), RoiRect{6, 3, 3, 4, 4});
        EXPECT_EQ(draw.test.y.samples(), y);
        EXPECT_EQ(draw.test.u.samples(), u);
        EXPECT_EQ(draw.test.v.samples(), v);
        EXPECT_TRUE(draw.test.guards_intact());
    }
}

TEST(RoiRectDraw, IdsOutsideOneToEightTakeTheWrappedColour) {
    const struct {
        int32_t id;
        uint8_t y, u, v;
    } cases[] = {
        {9, 235, 128, 128}, {0, 16, 128, 128},     {-1, 35, 212, 114},
        {15, 35, 212, 114}, {MIN32, 16, 128, 128}, {MAX32, 35, 212, 114},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        DrawPicture draw(4, 4, PICTURE_LAYOUTS[1]);
        roi_rect_draw(draw.picture(), RoiRect{c.id, 0, 0, 2, 2});
        EXPECT_EQ(draw.test.y.at(0, 0), c.y);
        EXPECT_EQ(draw.test.y.at(1, 1), c.y);
        EXPECT_EQ(draw.test.u.at(0, 0), c.u);
        EXPECT_EQ(draw.test.v.at(0, 0), c.v);
    }
}

} // namespace
