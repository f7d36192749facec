// The measures: the PSNR of a frame's ROI rectangles with its worked example
// and edge cases, the refusal of rectangles that cannot be measured, the
// PSNR formula without guards, and the bit rate.

#include "downsample.h"
#include "fixed4_split.h"
#include "measure.h"
#include "plane_rect_ssd.h"
#include "test_plane.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace {

void fill_plane(TestPlane& plane, uint8_t value) {
    for (int32_t r = 0; r < plane.plane.height; ++r) {
        std::memset(plane_row(plane.plane, r), value, static_cast<size_t>(plane.plane.width));
    }
}

void fill_picture(TestPicture& picture, uint8_t value) {
    for (TestPlane* plane : {&picture.y, &picture.u, &picture.v}) {
        fill_plane(*plane, value);
    }
}

// Two pictures of the same size with every sample set to `value`, the
// original in rows with gaps.
struct PicturePair {
    TestPicture original;
    TestPicture reconstructed;
    PicturePair(int32_t w, int32_t h, uint8_t value = 100)
        : original(w, h, {w + 6, 3}), reconstructed(w, h) {
        fill_picture(original, value);
        fill_picture(reconstructed, value);
    }
};

struct FrameResult {
    int result = 0;
    double y = -1.0;
    double u = -1.0;
    double v = -1.0;
};

// Measures one frame of two pictures with the ROI description file at `path`.
FrameResult measure_file(const Picture& original, const Picture& reconstructed,
                         const std::string& path) {
    std::FILE* roi = std::fopen(path.c_str(), "rb");
    FrameResult r;
    r.result = roi_frame_psnr(original, reconstructed, roi, 1, r.y, r.u, r.v);
    std::fclose(roi);
    return r;
}

// Measures one frame with a ROI description file holding `text`.
FrameResult measure(const PicturePair& pair, const std::string& text) {
    TempDir dir;
    write_file(dir.file("roi.txt"), text);
    return measure_file(pair.original.picture, pair.reconstructed.picture, dir.file("roi.txt"));
}

TEST(RoiFramePsnr, WorkedExampleOfFourByFourPictures) {
    PicturePair pair(4, 4);
    // Luma differences reconstructed minus original: 1, -1, 2, 0.
    pair.reconstructed.y.at(0, 0) = 101;
    pair.reconstructed.y.at(0, 1) = 99;
    pair.reconstructed.y.at(1, 0) = 102;
    // U differs by 3 at the single chroma sample of the rectangle; V is equal.
    pair.reconstructed.u.at(0, 0) = 97;
    // Differences outside the rectangle must not count.
    pair.reconstructed.y.at(3, 3) = 0;
    pair.reconstructed.u.at(1, 1) = 0;
    const FrameResult r = measure(pair, "0 1 0 0 2 2\n");
    EXPECT_EQ(r.result, 1);
    EXPECT_NEAR(r.y, 46.36989, 0.000005);
    EXPECT_DOUBLE_EQ(r.y, 10.0 * std::log10(43350.0));
    EXPECT_NEAR(r.u, 38.58838, 0.000005);
    EXPECT_TRUE(std::isinf(r.v) && r.v > 0);
}

TEST(RoiFramePsnr, LinesWithoutRectanglesTable) {
    PicturePair pair(8, 8);
    pair.reconstructed.y.at(0, 0) = 0;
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
            pair.reconstructed.y.at(r, c) = inside ? 102 : 0; // diff 2 inside
        }
    }
    for (int32_t r = 0; r < 8; ++r) {
        for (int32_t c = 0; c < 8; ++c) {
            const bool inside = c >= 1 && c < 3 && r == 2;
            pair.reconstructed.u.at(r, c) = inside ? 101 : 0; // diff 1 inside
            pair.reconstructed.v.at(r, c) = inside ? 104 : 255;
        }
    }
    const FrameResult r = measure(pair, "0 9 3 5 5 3\n");
    EXPECT_DOUBLE_EQ(r.y, psnr_from_ssd(15 * 4, 15));
    EXPECT_DOUBLE_EQ(r.u, psnr_from_ssd(2 * 1, 3.75));
    EXPECT_DOUBLE_EQ(r.v, psnr_from_ssd(2 * 16, 3.75));
}

TEST(RoiFramePsnr, ThinRectangleComparesNoChromaButCountsIt) {
    PicturePair pair(8, 8);
    pair.reconstructed.y.at(2, 2) = 90;
    pair.reconstructed.u.at(1, 1) = 0; // covered only by the luma rectangle's halving
    const FrameResult r = measure(pair, "0 1 2 2 1 4\n");
    EXPECT_DOUBLE_EQ(r.y, psnr_from_ssd(100, 4));
    EXPECT_TRUE(std::isinf(r.u) && r.u > 0); // ssd 0 over a count of 1
}

TEST(RoiFramePsnr, OverlapsCountOncePerListingAndIdsDoNotMatter) {
    PicturePair pair(16, 16);
    std::mt19937 random(7);
    pair.reconstructed.fill_random(random);
    const FrameResult once = measure(pair, "0 1 2 4 6 8\n");
    const FrameResult twice = measure(pair, "0 1 2 4 6 8 5 2 4 6 8\n");
    EXPECT_DOUBLE_EQ(once.y, twice.y);
    EXPECT_DOUBLE_EQ(once.u, twice.u);
    EXPECT_DOUBLE_EQ(once.v, twice.v);

    const FrameResult other_id = measure(pair, "0 -40 2 4 6 8\n");
    EXPECT_EQ(once.y, other_id.y);

    // Two overlapping rectangles: the overlap enters SSD and area twice.
    const FrameResult both = measure(pair, "0 1 0 0 8 8 2 4 4 8 8\n");
    const Plane& org = pair.original.picture.y;
    const Plane& rec = pair.reconstructed.picture.y;
    const double ssd_y = plane_rect_ssd_reference(org, rec, 0, 0, 8, 8) +
                         plane_rect_ssd_reference(org, rec, 4, 4, 8, 8);
    EXPECT_DOUBLE_EQ(both.y, psnr_from_ssd(ssd_y, 128));
}

TEST(RoiFramePsnr, ZeroSidesAddNothingWhereverTheyLie) {
    PicturePair pair(8, 8);
    pair.reconstructed.y.at(0, 0) = 110;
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
        EXPECT_EXIT(measure_file(pair.original.picture, pair.reconstructed.picture, path),
                    ::testing::ExitedWithCode(1), std::string("^\nERROR: ") + ".*" + c.message);
    }
}

// The compared size is the planes' present size, which the downsampler
// leaves in the original, and each picture is addressed with its own row
// stride: a rectangle filling the 8 x 8 planes exactly is measured, one
// sample more is refused. The sample at (7, 7) differs by 20, and in the
// picture whose rows are 16 bytes apart the byte that a stride of 8 would
// take for it (row 3, column 15, outside the rectangle) differs by 50.
TEST(RoiFramePsnrDeathTest, PicturesAreComparedAtTheirPlanesSizeEachWithItsOwnStride) {
    for (const bool reduced_original : {true, false}) {
        SCOPED_TRACE(reduced_original ? "downsampled original, compact reconstruction"
                                      : "compact original, reconstruction in rows 16 bytes apart");
        TestPicture original(reduced_original ? 16 : 8, reduced_original ? 16 : 8);
        TestPicture reconstructed(8, 8, {reduced_original ? -1 : 16});
        fill_picture(original, 50);
        fill_picture(reconstructed, 50);
        if (reduced_original) {
            DownsampleWorkspace workspace;
            workspace.alloc(16, 16);
            downsample_picture(original.picture, workspace, 1);
            ASSERT_EQ(original.picture.y.width, 8);
            ASSERT_EQ(original.picture.y.stride, 16);
        }
        TestPicture& wide = reduced_original ? original : reconstructed;
        plane_row(original.picture.y, 7)[7] = 40;
        plane_row(reconstructed.picture.y, 7)[7] = 60;
        wide.y.at(3, 15) = 0;
        plane_row(reconstructed.picture.u, 3)[3] = 53; // the last chroma sample
        TempDir dir;
        write_file(dir.file("roi.txt"), "0 1 0 0 8 8\n0 1 0 0 9 8\n");
        std::FILE* roi = std::fopen(dir.file("roi.txt").c_str(), "rb");
        double y = 0;
        double u = 0;
        double v = 0;
        EXPECT_EQ(roi_frame_psnr(original.picture, reconstructed.picture, roi, 1, y, u, v), 1);
        EXPECT_DOUBLE_EQ(y, psnr_from_ssd(400, 64));
        EXPECT_DOUBLE_EQ(u, psnr_from_ssd(9, 16));
        EXPECT_TRUE(std::isinf(v));
        EXPECT_EXIT(roi_frame_psnr(original.picture, reconstructed.picture, roi, 2, y, u, v),
                    ::testing::ExitedWithCode(1), "on line 2 .*lies outside the 8x8 picture");
        std::fclose(roi);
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

std::string format(double value) {
    char text[FIXED4_TEXT_SIZE];
    return fixed4_format(value, text);
}

TEST(BitRate, MatchesTheWorkedExamples) {
    struct Case {
        uint64_t bytes;
        uint64_t count;
        int32_t t;
        double fps;
        const char* text;
    };
    const Case cases[] = {
        {1234567, 300, 0, 30, "987.6536"},
        {1234567, 300, 1, 30, "493.8268"},
        {1000000, 150, 1, 25, "666.6667"},
        {0, 300, 0, 30, "0.0000"},
        {1000, 0, 0, 30, "inf"},
        {0, 0, 0, 30, "nan"},
        // Exact decimal halves (0.01075 and 0.02775 kbit/s): which way they
        // round depends on the operations and their order, kilobits first.
        {43, 32, 0, 1, "0.0108"},
        {37, 32, 0, 3, "0.0278"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format(bit_rate_kbps(c.bytes, c.count, c.t, c.fps)), c.text)
            << c.bytes << " bytes, " << c.count << " frames, t " << c.t;
    }
}

TEST(BitRate, FrameProductDoesNotWrap) {
    // count * 2^31 is far beyond 64 bits for this count; the playing time
    // must still be the exact product, not a wrapped one.
    const uint64_t count = uint64_t{1} << 40;
    const double rate = bit_rate_kbps(uint64_t{1} << 50, count, 31, 1.0);
    EXPECT_DOUBLE_EQ(rate, std::ldexp(1.0, 50) * 0.008 / std::ldexp(1.0, 71));
}

} // namespace
