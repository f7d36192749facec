#include "picture.h"
#include "plane_rect_ssd.h"
#include "psnr.h"
#include "roi_frame_psnr.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

// Two pictures of the same size with every sample set to `value`.
struct PicturePair {
    Picture original;
    Picture reconstructed;
    PicturePair(int32_t w, int32_t h, uint8_t value = 100) {
        picture_alloc(original, w, h);
        picture_alloc(reconstructed, w, h);
        for (Picture* p : {&original, &reconstructed}) {
            for (Plane* plane : {&p->y, &p->u, &p->v}) {
                std::memset(plane->samples, value, static_cast<size_t>(plane_byte_count(*plane)));
            }
        }
    }
    ~PicturePair() {
        picture_free(original);
        picture_free(reconstructed);
    }
    PicturePair(const PicturePair&) = delete;
    PicturePair& operator=(const PicturePair&) = delete;
};

uint8_t& at(Plane& plane, int32_t c, int32_t r) {
    return plane.samples[r * plane.width + c];
}

struct FrameResult {
    int result = 0;
    double y = -1.0;
    double u = -1.0;
    double v = -1.0;
};

// Runs roi_frame_psnr on the first line of a ROI file holding `text`.
// Measures one frame with the ROI description file at `path`.
FrameResult measure_file(const PicturePair& pair, const std::string& path) {
    std::FILE* roi = std::fopen(path.c_str(), "rb");
    FrameResult r;
    r.result = roi_frame_psnr(pair.original, pair.reconstructed, roi, 1, r.y, r.u, r.v);
    std::fclose(roi);
    return r;
}

// Measures one frame with a ROI description file holding `text`.
FrameResult measure(const PicturePair& pair, const std::string& text) {
    TempDir dir;
    write_file(dir.file("roi.txt"), text);
    return measure_file(pair, dir.file("roi.txt"));
}

TEST(RoiFramePsnr, WorkedExampleOfFourByFourPictures) {
    PicturePair pair(4, 4);
    // Luma differences reconstructed minus original: 1, -1, 2, 0.
    at(pair.reconstructed.y, 0, 0) = 101;
    at(pair.reconstructed.y, 1, 0) = 99;
    at(pair.reconstructed.y, 0, 1) = 102;
    // U differs by 3 at the single chroma sample of the rectangle; V is equal.
    at(pair.reconstructed.u, 0, 0) = 97;
    // Differences outside the rectangle must not count.
    at(pair.reconstructed.y, 3, 3) = 0;
    at(pair.reconstructed.u, 1, 1) = 0;
    const FrameResult r = measure(pair, "0 1 0 0 2 2\n");
    EXPECT_EQ(r.result, 1);
    EXPECT_NEAR(r.y, 46.36989, 0.000005);
    EXPECT_DOUBLE_EQ(r.y, 10.0 * std::log10(43350.0));
    EXPECT_NEAR(r.u, 38.58838, 0.000005);
    EXPECT_TRUE(std::isinf(r.v) && r.v > 0);
}

TEST(RoiFramePsnr, LinesWithoutRectanglesTable) {
    PicturePair pair(8, 8);
    at(pair.reconstructed.y, 0, 0) = 0;
    struct Case {
        const char* text;
        int result;
        bool nan;
    };
    const Case cases[] = {
        {"", -1, false},                      // end of the file
        {"\n5 1 0 0 2 2\n", -1, false},       // an empty line
        {" =(,:)\n", -1, false},              // delimiters only
        {"\r\n", 1, true},                    // CR LF empty line: one token
        {"7\n", 1, true},                     // a frame number alone
        {"7 1 0 0 4\n", 1, true},             // an incomplete group
        {"7 1 0 0 0 4 2 1 1 5 0\n", 1, true}, // only zero sides
    };
    for (const Case& c : cases) {
        const FrameResult r = measure(pair, c.text);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(r.result, c.result);
        if (c.nan) {
            EXPECT_TRUE(std::isnan(r.y) && std::isnan(r.u) && std::isnan(r.v));
        } else {
            EXPECT_EQ(r.y, 0.0);
            EXPECT_EQ(r.u, 0.0);
            EXPECT_EQ(r.v, 0.0);
        }
    }
}

TEST(RoiFramePsnr, IdenticalPicturesGiveInfinity) {
    PicturePair pair(16, 16);
    const FrameResult r = measure(pair, "3: 1=(2,2,8,8)\n");
    EXPECT_EQ(r.result, 1);
    for (double value : {r.y, r.u, r.v}) {
        EXPECT_TRUE(std::isinf(value) && value > 0);
    }
}

TEST(RoiFramePsnr, OddRectangleComparesHalvedChromaButCountsAQuarterOfTheArea) {
    // x 3, y 5, 5 x 3: luma columns 3..7 of rows 5..7, chroma 2 x 1 at (1, 2);
    // the chroma sample count is 15 / 4 = 3.75.
    PicturePair pair(16, 16);
    for (int32_t r = 0; r < 16; ++r) {
        for (int32_t c = 0; c < 16; ++c) {
            const bool inside = c >= 3 && c < 8 && r >= 5 && r < 8;
            at(pair.reconstructed.y, c, r) = inside ? 102 : 0; // diff 2 inside
        }
    }
    for (int32_t r = 0; r < 8; ++r) {
        for (int32_t c = 0; c < 8; ++c) {
            const bool inside = c >= 1 && c < 3 && r == 2;
            at(pair.reconstructed.u, c, r) = inside ? 101 : 0; // diff 1 inside
            at(pair.reconstructed.v, c, r) = inside ? 104 : 255;
        }
    }
    const FrameResult r = measure(pair, "0 9 3 5 5 3\n");
    EXPECT_DOUBLE_EQ(r.y, psnr_from_ssd(15 * 4, 15));
    EXPECT_DOUBLE_EQ(r.u, psnr_from_ssd(2 * 1, 3.75));
    EXPECT_DOUBLE_EQ(r.v, psnr_from_ssd(2 * 16, 3.75));
}

TEST(RoiFramePsnr, ThinRectangleComparesNoChromaButCountsIt) {
    PicturePair pair(8, 8);
    at(pair.reconstructed.y, 2, 2) = 90;
    at(pair.reconstructed.u, 1, 1) = 0; // covered only by the luma rectangle's halving
    const FrameResult r = measure(pair, "0 1 2 2 1 4\n");
    EXPECT_DOUBLE_EQ(r.y, psnr_from_ssd(100, 4));
    EXPECT_TRUE(std::isinf(r.u) && r.u > 0); // ssd 0 over a count of 1
}

TEST(RoiFramePsnr, OverlapsCountOncePerListingAndIdsDoNotMatter) {
    PicturePair pair(16, 16);
    std::mt19937 random(7);
    for (Plane* plane : {&pair.reconstructed.y, &pair.reconstructed.u, &pair.reconstructed.v}) {
        for (uint64_t k = 0; k < plane_byte_count(*plane); ++k) {
            plane->samples[k] = static_cast<uint8_t>(random());
        }
    }
    const FrameResult once = measure(pair, "0 1 2 4 6 8\n");
    const FrameResult twice = measure(pair, "0 1 2 4 6 8 5 2 4 6 8\n");
    EXPECT_DOUBLE_EQ(once.y, twice.y);
    EXPECT_DOUBLE_EQ(once.u, twice.u);
    EXPECT_DOUBLE_EQ(once.v, twice.v);

    const FrameResult other_id = measure(pair, "0 -40 2 4 6 8\n");
    EXPECT_EQ(once.y, other_id.y);

    // Two overlapping rectangles: the overlap enters SSD and area twice.
    const FrameResult both = measure(pair, "0 1 0 0 8 8 2 4 4 8 8\n");
    const double ssd_y = plane_rect_ssd(pair.original.y, pair.reconstructed.y, 0, 0, 8, 8) +
                         plane_rect_ssd(pair.original.y, pair.reconstructed.y, 4, 4, 8, 8);
    EXPECT_DOUBLE_EQ(both.y, psnr_from_ssd(ssd_y, 128));
}

TEST(RoiFramePsnr, ZeroSidesAddNothingWhereverTheyLie) {
    PicturePair pair(8, 8);
    at(pair.reconstructed.y, 0, 0) = 110;
    const FrameResult alone = measure(pair, "0 1 0 0 2 2\n");
    const FrameResult with_empty = measure(pair, "0 1 0 0 2 2 2 500 -9 0 7 3 4 4 5 0\n");
    EXPECT_DOUBLE_EQ(alone.y, psnr_from_ssd(100, 4));
    EXPECT_EQ(alone.y, with_empty.y);
    EXPECT_EQ(alone.u, with_empty.u);
}

TEST(RoiFramePsnrDeathTest, InvalidRectanglesEndTheRunNamingLineAndRectangle) {
    struct Case {
        int32_t width;
        int32_t height;
        const char* line;
        const char* message;
    };
    // x differs from y and the width from the height where the message shows
    // them, so that a swap shows up.
    const Case cases[] = {
        {8, 8, "0 3 1 2 -2 3\n",
         "rectangle 3=\\(1,2,-2,3\\) on line 1 of ROI description file has a negative side"},
        {8, 8, "0 3 1 1 2 -3\n", "rectangle 3=\\(1,1,2,-3\\) on line 1 .*negative side"},
        {8, 8, "0 3 1 1 0 -3\n", "negative side"},
        {8, 8, "0 4 -1 0 2 2\n",
         "rectangle 4=\\(-1,0,2,2\\) on line 1 of ROI description file lies outside the 8x8 "
         "picture"},
        {8, 8, "0 4 0 -1 2 2\n", "lies outside the 8x8 picture"},
        {8, 8, "0 4 7 0 2 2\n", "lies outside the 8x8 picture"},
        {8, 8, "0 4 0 7 2 2\n", "lies outside the 8x8 picture"},
        {8, 8, "0 4 2147483647 0 2147483647 1\n", "lies outside the 8x8 picture"},
        {8, 8, "0 1 0 0 1 1 4 0 0 9 9\n", "rectangle 4=\\(0,0,9,9\\)"},
        {32, 16, "0 4 0 15 2 2\n",
         "rectangle 4=\\(0,15,2,2\\) on line 1 of ROI description file lies outside the "
         "32x16 picture!"},
    };
    // The file is written here: the child that runs the statement ends in
    // exit(), which would leave a directory of its own behind.
    TempDir dir;
    const std::string path = dir.file("roi.txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        PicturePair pair(c.width, c.height);
        write_file(path, c.line);
        EXPECT_EXIT(measure_file(pair, path), ::testing::ExitedWithCode(1),
                    std::string("^\nERROR: ") + ".*" + c.message);
    }
}

TEST(RoiFramePsnr, RectanglesMustFitTheSmallerOfTwoPictures) {
    // The reconstruction of a reduced original is smaller than the original's
    // allocation; a rectangle filling the smaller picture exactly is allowed,
    // whichever of the two it is. Each picture is addressed with its own row
    // stride: the sample at (7, 7) differs by 20, and in the 16-wide picture
    // the byte that a stride of 8 would take for it (row 3, column 15, outside
    // the rectangle) differs by 50.
    const struct {
        int32_t original_size;
        int32_t reconstructed_size;
    } cases[] = {{16, 8}, {8, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "original " << c.original_size << ", reconstruction "
                                        << c.reconstructed_size);
        Picture original;
        Picture reconstructed;
        picture_alloc(original, c.original_size, c.original_size);
        picture_alloc(reconstructed, c.reconstructed_size, c.reconstructed_size);
        for (Picture* p : {&original, &reconstructed}) {
            for (Plane* plane : {&p->y, &p->u, &p->v}) {
                std::memset(plane->samples, 50, static_cast<size_t>(plane_byte_count(*plane)));
            }
        }
        original.y.samples[7 * original.y.width + 7] = 40;
        reconstructed.y.samples[7 * reconstructed.y.width + 7] = 60;
        Picture& wide = c.original_size == 16 ? original : reconstructed;
        wide.y.samples[7 * 8 + 7] = 0;
        reconstructed.u.samples[3 * reconstructed.u.width + 3] = 53; // last chroma sample
        TempDir dir;
        write_file(dir.file("roi.txt"), "0 1 0 0 8 8\n0 1 0 0 9 8\n");
        std::FILE* roi = std::fopen(dir.file("roi.txt").c_str(), "rb");
        double y = 0;
        double u = 0;
        double v = 0;
        EXPECT_EQ(roi_frame_psnr(original, reconstructed, roi, 1, y, u, v), 1);
        EXPECT_DOUBLE_EQ(y, psnr_from_ssd(400, 64));
        EXPECT_DOUBLE_EQ(u, psnr_from_ssd(9, 16));
        EXPECT_TRUE(std::isinf(v));
        EXPECT_EXIT(roi_frame_psnr(original, reconstructed, roi, 2, y, u, v),
                    ::testing::ExitedWithCode(1), "on line 2 .*lies outside the 8x8 picture");
        std::fclose(roi);
        picture_free(original);
        picture_free(reconstructed);
    }
}

TEST(PsnrFromSsd, GuardlessIeeeResults) {
    EXPECT_DOUBLE_EQ(psnr_from_ssd(6, 4), 10.0 * std::log10(43350.0));
    const double pos_inf = psnr_from_ssd(0, 5);
    EXPECT_TRUE(std::isinf(pos_inf) && pos_inf > 0);
    EXPECT_TRUE(std::isnan(psnr_from_ssd(0, 0)));
    const double neg_inf = psnr_from_ssd(3, 0);
    EXPECT_TRUE(std::isinf(neg_inf) && neg_inf < 0);
    // Largest possible error: every sample off by 255 gives 0 dB.
    EXPECT_DOUBLE_EQ(psnr_from_ssd(65025.0 * 10, 10), 0.0);
}

TEST(PsnrFromTotals, ChromaUsesAQuarterOfTheLumaArea) {
    RoiTotals totals;
    totals.ssd_y = 40;
    totals.ssd_u = 10;
    totals.ssd_v = 0;
    totals.area = 20;
    const YuvTriple p = psnr_from_totals(totals);
    EXPECT_DOUBLE_EQ(p.y, psnr_from_ssd(40, 20));
    EXPECT_DOUBLE_EQ(p.u, psnr_from_ssd(10, 5));
    EXPECT_TRUE(std::isinf(p.v));
}

} // namespace
