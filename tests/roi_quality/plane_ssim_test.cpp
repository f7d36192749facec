// The SSIM of the windows of a rectangle: the constants of each bit depth,
// the formula on sums worked by hand, and, at every instruction-set level,
// the window geometry (which samples each window takes, where its figure is
// written, what is left alone) and windows of 8-bit and 16-bit samples worked
// by hand.

#include "kernel_levels.h"
#include "plane_ssim.h"
#include "test_plane.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

using Fence = TestPlaneLayout::Fence;

// c1 = (0.01 M)^2 * 64 and c2 = (0.03 M)^2 * 64 * 63, worked out exactly:
// M = 255: 6.5025 * 64 and 58.5225 * 4032; M = 1023: 104.6529 * 64 and
// 941.8761 * 4032; M = 65535: 429483.6225 * 64 and 3865352.6025 * 4032.
TEST(SsimConstants, AreThoseOfTheBitDepthsPeak) {
    const struct {
        int32_t bit_depth;
        double c1;
        double c2;
    } cases[] = {
        {8, 416.16, 235962.72}, {10, 6697.7856, 3797644.4352}, {16, 27486951.84, 15585101693.28}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "bit depth " << c.bit_depth);
        const SsimConstants constants = ssim_constants(c.bit_depth);
        EXPECT_NEAR(constants.c1, c.c1, c.c1 * 1e-14);
        EXPECT_NEAR(constants.c2, c.c2, c.c2 * 1e-14);
    }
}

TEST(SsimWindowCount, IsAQuarterOfTheSideLessOneFromEightOn) {
    const struct {
        int32_t side;
        int32_t windows;
    } cases[] = {{-8, 0}, {0, 0},  {4, 0},  {7, 0},  {8, 1},      {11, 1},
                 {12, 2}, {15, 2}, {16, 3}, {17, 3}, {1920, 479}, {1080, 269}};
    for (const auto& c : cases) {
        EXPECT_EQ(ssim_window_count(c.side), c.windows) << "side " << c.side;
    }
}

// Sums of windows worked by hand, each reducing the formula to a short
// fraction of the constants.
TEST(SsimFromSums, GivesTheFigureOfSumsWorkedByHand) {
    const SsimConstants c8 = ssim_constants(8);
    const SsimConstants c16 = ssim_constants(16);
    const double m = 65535.0;
    // 8-bit, the original all 10 and the reconstruction all 12: no variance
    // and no covariance (b = d = 0), a = 2 * 640 * 768 = 983040 and
    // s1^2 + s2^2 = 409600 + 589824 = 999424.
    EXPECT_DOUBLE_EQ(ssim_from_sums(640, 768, 64 * 100 + 64 * 144, 64 * 120, c8),
                     (983040.0 + c8.c1) / (999424.0 + c8.c1));
    // 8-bit, a checkerboard of 0 and 2 against all 1: equal means
    // (a = s1^2 + s2^2 = 8192), no covariance (b = 4096 - 4096 = 0) and
    // d = 64 * 192 - 8192 = 4096.
    EXPECT_DOUBLE_EQ(ssim_from_sums(64, 64, 32 * 4 + 64, 64, c8), c8.c2 / (4096.0 + c8.c2));
    // 16-bit, all 65535 against all 0: only the constants keep the mean term
    // from 0: c1 / ((64 M)^2 + c1), with d = 64 * 64 M^2 - (64 M)^2 = 0.
    const auto m64 = static_cast<int64_t>(64 * m);
    EXPECT_DOUBLE_EQ(ssim_from_sums(m64, 0, m64 * 65535, 0, c16),
                     c16.c1 / (4096.0 * m * m + c16.c1));
    // 16-bit, a checkerboard of 0 and M against its inverse: equal means,
    // b = -(32 M)^2, d = 64 * 64 M^2 - 2 (32 M)^2 = 2048 M^2, so the figure is
    // (c2 - 2048 M^2) / (c2 + 2048 M^2).
    const auto m32 = static_cast<int64_t>(32 * m);
    EXPECT_DOUBLE_EQ(ssim_from_sums(m32, m32, m64 * 65535, 0, c16),
                     (c16.c2 - 2048.0 * m * m) / (c16.c2 + 2048.0 * m * m));
}

// Equal windows: a = s1^2 + s2^2 and 2 b = d, so numerator and denominator
// are the same products and the figure is exactly 1.
TEST(SsimFromSums, IsExactlyOneForEqualWindows) {
    const SsimConstants c8 = ssim_constants(8);
    const SsimConstants c16 = ssim_constants(16);
    EXPECT_EQ(ssim_from_sums(0, 0, 0, 0, c8), 1.0);
    EXPECT_EQ(ssim_from_sums(16320, 16320, 2 * 64 * 65025, 64 * 65025, c8), 1.0);
    EXPECT_EQ(ssim_from_sums(5000, 5000, 2 * 410000, 410000, c8), 1.0);
    const int64_t m = 65535;
    EXPECT_EQ(ssim_from_sums(64 * m, 64 * m, 2 * 64 * m * m, 64 * m * m, c16), 1.0);
}

// A window's figure at out[j * out_stride + i]; everything else of `out` is
// left at this value.
const double UNWRITTEN = -123.25;

class PlaneSsim : public KernelLevelTest {};

// The figures of a rectangle into a buffer of `rows` rows of `out_stride`,
// with a workspace reserved for exactly its width.
std::vector<double> ssim_of(const Plane& org, const Plane& rec, int32_t x, int32_t y, int32_t width,
                            int32_t height, int32_t bit_depth, int32_t out_stride, int32_t rows) {
    std::vector<double> out(static_cast<size_t>(out_stride) * static_cast<size_t>(rows), UNWRITTEN);
    SsimWorkspace workspace;
    workspace.reserve(width);
    plane_rect_ssim(org, rec, x, y, width, height, ssim_constants(bit_depth), workspace, out.data(),
                    out_stride);
    return out;
}

// Identical planes of random samples: every window of the rectangle is
// exactly 1, at its place in the output rows, and nothing else is written.
TEST_P(PlaneSsim, IdenticalPlanesGiveExactlyOnePerWindow) {
    std::mt19937 random(4242);
    TestPlane org(61, 45, {67, 3});
    TestPlane rec(61, 45, {-1, 1, Fence::AFTER});
    org.fill_random(random);
    rec.set_samples(org.samples());
    // Rectangle (5, 3, 56, 42): 13 x 9 windows into rows of 15.
    const std::vector<double> out = ssim_of(org.plane, rec.plane, 5, 3, 56, 42, 8, 15, 10);
    for (int32_t j = 0; j < 10; ++j) {
        for (int32_t i = 0; i < 15; ++i) {
            const double expected = i < 13 && j < 9 ? 1.0 : UNWRITTEN;
            EXPECT_EQ(out[static_cast<size_t>(j * 15 + i)], expected) << i << "," << j;
        }
    }
    EXPECT_TRUE(org.guards_intact());
    EXPECT_TRUE(rec.guards_intact());
}

// One 8 x 8 window at an odd position: a checkerboard of 0 and 2 against 1
// everywhere (the sums of SsimFromSums.GivesTheFigureOfSumsWorkedByHand),
// with other values all around it that the window must not take.
TEST_P(PlaneSsim, ASmallWindowWorkedByHand) {
    TestPlane org(17, 15, {21, 5}, 200);
    TestPlane rec(17, 15, {}, 30);
    for (int32_t r = 0; r < 8; ++r) {
        for (int32_t c = 0; c < 8; ++c) {
            org.at(5 + r, 3 + c) = (r + c) % 2 == 0 ? 0 : 2;
            rec.at(5 + r, 3 + c) = 1;
        }
    }
    const SsimConstants c8 = ssim_constants(8);
    const std::vector<double> out = ssim_of(org.plane, rec.plane, 3, 5, 8, 8, 8, 2, 2);
    EXPECT_DOUBLE_EQ(out[0], c8.c2 / (4096.0 + c8.c2));
    EXPECT_EQ(out[0], ssim_from_sums(64, 64, 192, 64, c8));
    EXPECT_EQ(out[1], UNWRITTEN);
    EXPECT_EQ(out[2], UNWRITTEN);
    EXPECT_EQ(out[3], UNWRITTEN);
}

// Uniform planes but for one sample of the reconstruction, at column 5, row
// 9 of the rectangle (7, 3, 12, 16), odd in both coordinates: exactly the
// windows whose 8 x 8 squares hold it, i in {0, 1} and j in {1, 2}, differ
// from 1, each by the sums of 63 samples of 100 and one of 100 + 37.
TEST_P(PlaneSsim, EachWindowTakesTheEightByEightSquareAtItsPlace) {
    TestPlane org(23, 21, {25, 7}, 100);
    TestPlane rec(23, 21, {-1, 0, Fence::BEFORE}, 100);
    rec.at(3 + 9, 7 + 5) = 137;
    const SsimConstants c8 = ssim_constants(8);
    const double changed = ssim_from_sums(6400, 6400 + 37, 64 * 10000 + 63 * 10000 + 137 * 137,
                                          63 * 10000 + 13700, c8);
    ASSERT_LT(changed, 1.0);
    const std::vector<double> out = ssim_of(org.plane, rec.plane, 7, 3, 12, 16, 8, 4, 4);
    for (int32_t j = 0; j < 4; ++j) {
        for (int32_t i = 0; i < 4; ++i) {
            double expected = UNWRITTEN;
            if (i < 2 && j < 3) {
                expected = j >= 1 ? changed : 1.0;
            }
            EXPECT_EQ(out[static_cast<size_t>(j * 4 + i)], expected) << i << "," << j;
        }
    }
}

// Sides of 7, 8, 11 and 12: no windows under 8; 8 to 11 samples give one
// window, whose square is the first 8 (the samples past the last whole block
// of 4 belong to no window, so a difference there changes nothing); 12 gives
// two, the second of which takes samples 8 ... 11.
TEST_P(PlaneSsim, SidesOfSevenEightElevenAndTwelve) {
    const int32_t sides[] = {7, 8, 11, 12};
    std::mt19937 random(77);
    for (const int32_t width : sides) {
        for (const int32_t height : sides) {
            SCOPED_TRACE(testing::Message() << width << "x" << height);
            TestPlane org(width + 3, height + 2, {-1, 0, Fence::AFTER});
            org.fill_random(random);
            TestPlane rec(width + 3, height + 2, {-1, 0, Fence::AFTER});
            rec.set_samples(org.samples());
            // The rectangle (3, 2, width, height) ends at the planes' last
            // sample; its samples at column 8 or row 8 and beyond differ.
            for (int32_t r = 0; r < height; ++r) {
                for (int32_t c = 0; c < width; ++c) {
                    if (r >= 8 || c >= 8) {
                        rec.at(2 + r, 3 + c) = static_cast<uint8_t>(org.at(2 + r, 3 + c) ^ 0x81);
                    }
                }
            }
            const int32_t columns = width < 8 ? 0 : width / 4 - 1;
            const int32_t rows = height < 8 ? 0 : height / 4 - 1;
            const std::vector<double> out =
                ssim_of(org.plane, rec.plane, 3, 2, width, height, 8, 3, 3);
            for (int32_t j = 0; j < 3; ++j) {
                for (int32_t i = 0; i < 3; ++i) {
                    const double value = out[static_cast<size_t>(j * 3 + i)];
                    if (i >= columns || j >= rows) {
                        EXPECT_EQ(value, UNWRITTEN) << i << "," << j;
                    } else if (i == 0 && j == 0) {
                        EXPECT_EQ(value, 1.0);
                    } else {
                        EXPECT_LT(value, 0.9) << i << "," << j;
                    }
                }
            }
        }
    }
}

// 16-bit samples at their extremes, in planes that start at odd bytes: all
// 65535 against all 0, and a checkerboard of 0 and 65535 against its
// inverse (the sums of SsimFromSums.GivesTheFigureOfSumsWorkedByHand), over
// a rectangle of 5 x 3 windows; the largest sums of all, equal planes of
// 65535, give exactly 1.
TEST_P(PlaneSsim, SixteenBitSamplesUpTo65535) {
    const SsimConstants c16 = ssim_constants(16);
    const double m = 65535.0;
    const struct {
        const char* name;
        uint16_t (*org)(int32_t r, int32_t c);
        uint16_t (*rec)(int32_t r, int32_t c);
        double expected;
    } cases[] = {
        {"65535 against 0", [](int32_t, int32_t) -> uint16_t { return 65535; },
         [](int32_t, int32_t) -> uint16_t { return 0; }, c16.c1 / (4096.0 * m * m + c16.c1)},
        {"checkerboard against its inverse",
         [](int32_t r, int32_t c) -> uint16_t { return (r + c) % 2 == 0 ? 0 : 65535; },
         [](int32_t r, int32_t c) -> uint16_t { return (r + c) % 2 == 0 ? 65535 : 0; },
         (c16.c2 - 2048.0 * m * m) / (c16.c2 + 2048.0 * m * m)},
        {"65535 against 65535", [](int32_t, int32_t) -> uint16_t { return 65535; },
         [](int32_t, int32_t) -> uint16_t { return 65535; }, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestPlane org(27, 19, {57, 3, Fence::NONE, 2});
        TestPlane rec(27, 19, {-1, 1, Fence::AFTER, 2});
        for (int32_t r = 0; r < 19; ++r) {
            for (int32_t col = 0; col < 27; ++col) {
                org.set_word(r, col, c.org(r, col));
                rec.set_word(r, col, c.rec(r, col));
            }
        }
        // Rectangle (3, 1, 24, 18): 5 x 3 windows into rows of 6.
        const std::vector<double> out = ssim_of(org.plane, rec.plane, 3, 1, 24, 18, 16, 6, 4);
        for (int32_t j = 0; j < 4; ++j) {
            for (int32_t i = 0; i < 6; ++i) {
                const double value = out[static_cast<size_t>(j * 6 + i)];
                if (i < 5 && j < 3) {
                    EXPECT_DOUBLE_EQ(value, c.expected) << i << "," << j;
                } else {
                    EXPECT_EQ(value, UNWRITTEN) << i << "," << j;
                }
            }
        }
        EXPECT_TRUE(org.guards_intact());
    }
}

// The entry point takes the 16-bit entry for planes of 16-bit samples: the
// same bytes read as bytes would make 8 x 8 windows of other samples.
TEST_P(PlaneSsim, SixteenBitPlanesAreReadAsWords) {
    std::mt19937 random(99);
    TestPlane org(16, 8, {-1, 0, Fence::NONE, 2});
    TestPlane rec(16, 8, {-1, 0, Fence::NONE, 2});
    org.fill_random_words(random, 1023);
    rec.fill_random_words(random, 1023);
    std::vector<double> expected(3);
    SsimWorkspace unused;
    plane_rect_ssim_16_reference(org.plane, rec.plane, 0, 0, 16, 8, ssim_constants(10), unused,
                                 expected.data(), 3);
    // The reference against the sums of its first window, formed here.
    int64_t s1 = 0;
    int64_t s2 = 0;
    int64_t ss = 0;
    int64_t s12 = 0;
    for (int32_t r = 0; r < 8; ++r) {
        for (int32_t c = 0; c < 8; ++c) {
            const int64_t o = org.word(r, c);
            const int64_t v = rec.word(r, c);
            s1 += o;
            s2 += v;
            ss += o * o + v * v;
            s12 += o * v;
        }
    }
    EXPECT_EQ(expected[0], ssim_from_sums(s1, s2, ss, s12, ssim_constants(10)));
    const std::vector<double> out = ssim_of(org.plane, rec.plane, 0, 0, 16, 8, 10, 3, 1);
    EXPECT_EQ(out, expected);
}

// After reserve(width) no rectangle up to that width allocates: the
// workspace's storage stays where it is, and a reserve for a narrower width
// keeps it too.
TEST_P(PlaneSsim, AReservedWorkspaceIsNotReallocated) {
    std::mt19937 random(5);
    for (const int32_t sample_bytes : {1, 2}) {
        SCOPED_TRACE(testing::Message() << sample_bytes << "-byte samples");
        TestPlane org(203, 40, {-1, 0, Fence::NONE, sample_bytes});
        TestPlane rec(203, 40, {-1, 0, Fence::NONE, sample_bytes});
        org.fill_random(random);
        rec.fill_random(random);
        SsimWorkspace workspace;
        workspace.reserve(203);
        const int32_t* sums_32 = workspace.sums_32.data();
        const int64_t* sums_64 = workspace.sums_64.data();
        workspace.reserve(100);
        std::vector<double> out(50 * 9);
        const SsimConstants constants = ssim_constants(sample_bytes == 2 ? 16 : 8);
        for (const int32_t width : {203, 8, 100, 201}) {
            plane_rect_ssim(org.plane, rec.plane, 0, 0, width, 40, constants, workspace, out.data(),
                            50);
        }
        EXPECT_EQ(workspace.sums_32.data(), sums_32);
        EXPECT_EQ(workspace.sums_64.data(), sums_64);
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, PlaneSsim, every_simd_level(), kernel_level_test_name);

} // namespace
