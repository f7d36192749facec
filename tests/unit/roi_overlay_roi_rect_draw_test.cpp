#include "roi_rect_draw.h"

#include "picture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace {

using Points = std::vector<std::pair<int, int>>; // (column, row)

// A W x H picture whose three planes hold distinct known patterns.
class TestPicture {
  public:
    TestPicture(int32_t width, int32_t height) {
        picture_alloc(picture_, width, height);
        fill(picture_.y, 1);
        fill(picture_.u, 2);
        fill(picture_.v, 3);
    }
    ~TestPicture() { picture_free(picture_); }
    TestPicture(const TestPicture&) = delete;
    TestPicture& operator=(const TestPicture&) = delete;

    Picture& picture() { return picture_; }

    static std::vector<uint8_t> samples(const Plane& plane) {
        return std::vector<uint8_t>(plane.samples,
                                    plane.samples + static_cast<size_t>(plane.width) *
                                                        static_cast<size_t>(plane.height));
    }

  private:
    static void fill(Plane& plane, int salt) {
        const auto count = static_cast<size_t>(plane.width) * static_cast<size_t>(plane.height);
        for (size_t k = 0; k < count; ++k) {
            plane.samples[k] = static_cast<uint8_t>((k * 7 + static_cast<size_t>(salt) * 31) % 101);
        }
    }
    Picture picture_;
};

void set(std::vector<uint8_t>& samples, int width, const Points& points, uint8_t value) {
    for (const auto& [column, row] : points) {
        samples[static_cast<size_t>(row * width + column)] = value;
    }
}

TEST(RoiRectDraw, DrawsLumaAndHalvedChromaRectangleInTheIdsColour) {
    TestPicture test(8, 8);
    Picture& picture = test.picture();
    std::vector<uint8_t> y = TestPicture::samples(picture.y);
    std::vector<uint8_t> u = TestPicture::samples(picture.u);
    std::vector<uint8_t> v = TestPicture::samples(picture.v);
    // id 2 (yellow) at (2, 2), 4 x 3: chroma rectangle (1, 1, 2, 1).
    set(y, 8, {{2, 2}, {3, 2}, {4, 2}, {5, 2}, {2, 3}, {5, 3}, {2, 4}, {3, 4}, {4, 4}, {5, 4}},
        161);
    set(u, 4, {{1, 1}, {2, 1}}, 44);
    set(v, 4, {{1, 1}, {2, 1}}, 142);

    roi_rect_draw(picture, RoiRect{2, 2, 2, 4, 3});

    EXPECT_EQ(TestPicture::samples(picture.y), y);
    EXPECT_EQ(TestPicture::samples(picture.u), u);
    EXPECT_EQ(TestPicture::samples(picture.v), v);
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestPicture test(8, 8);
        Picture& picture = test.picture();
        std::vector<uint8_t> u = TestPicture::samples(picture.u);
        std::vector<uint8_t> v = TestPicture::samples(picture.v);
        set(u, 4, c.chroma, 128);
        set(v, 4, c.chroma, 128);
        roi_rect_draw(picture, c.rect);
        EXPECT_EQ(TestPicture::samples(picture.u), u);
        EXPECT_EQ(TestPicture::samples(picture.v), v);
    }
}

TEST(RoiRectDraw, LaterRectangleWinsOnSharedSamples) {
    TestPicture test(8, 8);
    Picture& picture = test.picture();
    std::vector<uint8_t> y = TestPicture::samples(picture.y);
    // id 3 (cyan, Y 131) 4x4 at the origin, then id 6 (red, Y 65) 4x4 at (3, 3): they
    // share (3, 3) only.
    set(y, 8,
        {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 3}, {1, 3}, {2, 3}, {0, 1}, {0, 2}, {3, 1}, {3, 2}},
        131);
    set(y, 8,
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
    roi_rect_draw(picture, RoiRect{3, 0, 0, 4, 4});
    roi_rect_draw(picture, RoiRect{6, 3, 3, 4, 4});
    EXPECT_EQ(TestPicture::samples(picture.y), y);
}

TEST(RoiRectDraw, LaterRectangleWinsInChromaToo) {
    TestPicture test(8, 8);
    Picture& picture = test.picture();
    std::vector<uint8_t> u = TestPicture::samples(picture.u);
    std::vector<uint8_t> v = TestPicture::samples(picture.v);
    // Chroma rectangles (0, 0, 2, 2) in cyan, then (1, 1, 2, 2) in red: (1, 1) is shared.
    set(u, 4, {{0, 0}, {1, 0}, {0, 1}}, 156);
    set(v, 4, {{0, 0}, {1, 0}, {0, 1}}, 44);
    set(u, 4, {{1, 1}, {2, 1}, {1, 2}, {2, 2}}, 100);
    set(v, 4, {{1, 1}, {2, 1}, {1, 2}, {2, 2}}, 212);
    roi_rect_draw(picture, RoiRect{3, 0, 0, 4, 4});
    roi_rect_draw(picture, RoiRect{6, 3, 3, 4, 4});
    EXPECT_EQ(TestPicture::samples(picture.u), u);
    EXPECT_EQ(TestPicture::samples(picture.v), v);
}

TEST(RoiRectDraw, IdsOutsideOneToEightTakeTheWrappedColour) {
    const struct {
        int32_t id;
        uint8_t y, u, v;
    } cases[] = {
        {9, 235, 128, 128},
        {0, 16, 128, 128},
        {-1, 35, 212, 114},
        {15, 35, 212, 114},
        {-2147483647 - 1, 16, 128, 128},
        {2147483647, 35, 212, 114},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        TestPicture test(4, 4);
        Picture& picture = test.picture();
        roi_rect_draw(picture, RoiRect{c.id, 0, 0, 2, 2});
        EXPECT_EQ(picture.y.samples[0], c.y);
        EXPECT_EQ(picture.u.samples[0], c.u);
        EXPECT_EQ(picture.v.samples[0], c.v);
    }
}

} // namespace
