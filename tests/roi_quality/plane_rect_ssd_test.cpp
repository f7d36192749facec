// The sum of squared differences over a rectangle, at every instruction-set
// level, for 8-bit and 16-bit planes: hand-worked values, rectangles that
// read nothing, and the largest differences over rows and regions long enough
// to overflow any partial sum that is not moved into 64 bits in time (or, for
// 16-bit samples, any sum that is not kept in 64-bit integers).

#include "kernel_levels.h"
#include "plane_rect_ssd.h"
#include "test_plane.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

class PlaneRectSsd : public KernelLevelTest {};

TEST_P(PlaneRectSsd, SumsSquaredDifferencesWithEachPlanesOwnStride) {
    // An original of 6 x 4 in rows 9 bytes apart and a reconstruction of
    // 3 x 4 without gaps: the same coordinates address different bytes in
    // the two blocks.
    TestPlane org(6, 4, {9, 5});
    TestPlane rec(3, 4);
    for (int32_t r = 0; r < 4; ++r) {
        for (int32_t c = 0; c < 6; ++c) {
            org.at(r, c) = static_cast<uint8_t>(6 * r + c);
        }
        for (int32_t c = 0; c < 3; ++c) {
            rec.at(r, c) = static_cast<uint8_t>(200 - (3 * r + c));
        }
    }
    // Rectangle (1, 2, 2, 2): the original's 13 14 over 19 20 against the
    // reconstruction's 193 192 over 190 189.
    const double expected = 180.0 * 180 + 178.0 * 178 + 171.0 * 171 + 169.0 * 169;
    EXPECT_EQ(plane_rect_ssd(org.plane, rec.plane, 1, 2, 2, 2), expected);
    EXPECT_EQ(plane_rect_ssd(org.plane, rec.plane, 1, 2, 0, 2), 0.0);
    EXPECT_EQ(plane_rect_ssd(org.plane, rec.plane, 1, 2, 2, -1), 0.0);
    // The whole reconstruction: rows differ by 200 - 9 r - 2 c.
    double whole = 0.0;
    for (int32_t r = 0; r < 4; ++r) {
        for (int32_t c = 0; c < 3; ++c) {
            whole += (200.0 - 9 * r - 2 * c) * (200.0 - 9 * r - 2 * c);
        }
    }
    EXPECT_EQ(plane_rect_ssd(org.plane, rec.plane, 0, 0, 3, 4), whole);
    EXPECT_TRUE(org.guards_intact());
    EXPECT_TRUE(rec.guards_intact());
}

TEST_P(PlaneRectSsd, ExtremeDifferencesStayExact) {
    for (const int32_t width : {64, 1000}) {
        SCOPED_TRACE(testing::Message() << "width " << width);
        TestPlane a(width, 64, {width + 3});
        TestPlane b(width, 64);
        for (int32_t r = 0; r < 64; ++r) {
            for (int32_t c = 0; c < width; ++c) {
                a.at(r, c) = (r + c) % 2 != 0 ? 0 : 255;
                b.at(r, c) = (r + c) % 2 != 0 ? 255 : 0;
            }
        }
        EXPECT_EQ(plane_rect_ssd(a.plane, b.plane, 0, 0, width, 64), 65025.0 * width * 64);
    }
}

// The largest difference in every sample, in one row of more than a million
// samples and in a region of more than a million samples over many rows: the
// 32-bit partial sums must move into 64 bits before any of them overflows,
// both within a row and across rows. The widths leave every kind of remainder.
// Without their flushes the vector forms' lanes would overflow after about
// 0.26 M (SSE2), 1.06 M (AVX2) or 2.1 M samples (AVX-512); every count is passed.
TEST_P(PlaneRectSsd, LargestDifferencesOverMillionsOfSamplesStayExact) {
    const struct {
        int32_t width;
        int32_t height;
    } sizes[] = {{1100017, 1}, {1100000, 2}, {1100, 1024}, {1025, 1100},
                 {4095, 300},  {2200001, 1}, {1500, 1500}, {1921, 1200}};
    for (const auto& size : sizes) {
        for (const bool bright_original : {false, true}) {
            SCOPED_TRACE(testing::Message() << size.width << "x" << size.height
                                            << (bright_original ? " 255 - 0" : " 0 - 255"));
            const TestPlane org(size.width, size.height, {}, bright_original ? 255 : 0);
            const TestPlane rec(size.width, size.height, {}, bright_original ? 0 : 255);
            const double area = static_cast<double>(size.width) * size.height;
            EXPECT_EQ(plane_rect_ssd(org.plane, rec.plane, 0, 0, size.width, size.height),
                      65025.0 * area);
            // A rectangle that starts inside the rows, so that no row begins at
            // the start of a block.
            const int32_t w = size.width - 3;
            const int32_t h = size.height > 1 ? size.height - 1 : 1;
            EXPECT_EQ(plane_rect_ssd(org.plane, rec.plane, 3, size.height - h, w, h),
                      65025.0 * static_cast<double>(w) * h);
        }
    }
}

// The largest difference in every sample of rectangles narrower than one
// whole step of the widest forms and taller than the flush interval: each of
// their rows has only the shorter or masked steps at its end, and those too
// must move the lanes into 64 bits often enough. Without that, the lanes of a
// row of 48 would overflow after about 16.5 k rows (AVX2), those of a row of
// 16 or 63 after about 33 k rows (AVX2, AVX-512).
TEST_P(PlaneRectSsd, LargestDifferencesInTallNarrowRectanglesStayExact) {
    const int32_t height = 34000;
    for (const int32_t width : {16, 48, 63}) {
        SCOPED_TRACE(testing::Message() << width << "x" << height);
        const TestPlane org(width, height, {width + 5}, 255);
        const TestPlane rec(width, height, {}, 0);
        EXPECT_EQ(plane_rect_ssd(org.plane, rec.plane, 0, 0, width, height),
                  65025.0 * width * height);
    }
}

// A rectangle as wide as a plane can be: the steps across the row must stop
// at its width without the column passing the largest int32_t. The planes are
// mapped, not allocated: their untouched pages all read as one page of zeros.
TEST_P(PlaneRectSsd, TheWidestRowEndsAtItsWidth) {
    if (GetParam() == SimdLevel::REFERENCE) {
        // Its one-sample steps cannot pass the width; it would take seconds
        // to walk the 2^31 samples.
        GTEST_SKIP() << "checks the vector forms' steps";
    }
#if defined(__linux__)
    const int32_t width = std::numeric_limits<int32_t>::max();
    const auto bytes = static_cast<size_t>(width);
    void* org_block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    void* rec_block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (org_block == MAP_FAILED || rec_block == MAP_FAILED) {
        if (org_block != MAP_FAILED) {
            munmap(org_block, bytes);
        }
        if (rec_block != MAP_FAILED) {
            munmap(rec_block, bytes);
        }
        GTEST_SKIP() << "no room for two planes of 2 GiB of address space";
    }
    // Large pages, where the kernel gives them, let one fault map 2 MiB of zeros.
#if defined(MADV_HUGEPAGE)
    static_cast<void>(madvise(org_block, bytes & ~size_t{4095}, MADV_HUGEPAGE));
    static_cast<void>(madvise(rec_block, bytes & ~size_t{4095}, MADV_HUGEPAGE));
#endif
    const Plane org{width, 1, width, static_cast<uint8_t*>(org_block)};
    const Plane rec{width, 1, width, static_cast<uint8_t*>(rec_block)};
    // Differences in the first sample and in the last 100, which the last,
    // partial step of the row covers in part.
    org.samples[0] = 7;
    for (size_t k = bytes - 100; k < bytes; ++k) {
        org.samples[k] = 255;
    }
    EXPECT_EQ(plane_rect_ssd(org, rec, 0, 0, width, 1), 49.0 + 100.0 * 65025.0);
    EXPECT_EQ(plane_rect_ssd(org, rec, 1, 0, width - 1, 1), 100.0 * 65025.0);
    EXPECT_EQ(plane_rect_ssd(org, rec, 0, 0, width - 100, 1), 49.0);
    munmap(org_block, bytes);
    munmap(rec_block, bytes);
#else
    GTEST_SKIP() << "maps the planes with Linux's mmap";
#endif
}

// Rectangles without samples read nothing, wherever they lie: the planes here
// have no samples at all.
TEST_P(PlaneRectSsd, RectanglesWithASideOfZeroOrLessReadNothing) {
    const Plane org{6, 4, 6, nullptr};
    const Plane rec{3, 4, 3, nullptr};
    const struct {
        int32_t x;
        int32_t y;
        int32_t width;
        int32_t height;
    } cases[] = {{0, 0, 0, 4},
                 {1, 1, 2, 0},
                 {0, 0, -1, 3},
                 {0, 0, 64, -64},
                 {5, 5, -7, -7},
                 {-1000000, 2000000, 0, 10},
                 {2000000, -1000000, 100, 0},
                 {-5, 7, -5, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.width << "x" << c.height);
        EXPECT_EQ(plane_rect_ssd(org, rec, c.x, c.y, c.width, c.height), 0.0);
    }
}

// 16-bit planes: an original of 5 x 3 in rows 13 bytes apart (an odd
// stride, so its rows start at odd bytes) and a reconstruction of 4 x 3
// without gaps.
TEST_P(PlaneRectSsd, SumsSquaredDifferencesOf16BitSamples) {
    TestPlane org(5, 3, {13, 1, TestPlaneLayout::Fence::NONE, 2});
    TestPlane rec(4, 3, {-1, 0, TestPlaneLayout::Fence::NONE, 2});
    const uint16_t org_words[3][5] = {
        {0, 1000, 65535, 7, 9}, {1023, 512, 0, 40000, 3}, {65535, 65535, 1, 2, 3}};
    const uint16_t rec_words[3][4] = {{65535, 1023, 0, 7}, {0, 500, 65535, 1}, {65534, 0, 1, 5}};
    for (int32_t r = 0; r < 3; ++r) {
        for (int32_t c = 0; c < 5; ++c) {
            org.set_word(r, c, org_words[r][c]);
        }
        for (int32_t c = 0; c < 4; ++c) {
            rec.set_word(r, c, rec_words[r][c]);
        }
    }
    // Rectangle (1, 0, 3, 2): differences 23, -65535, 0 over -12, 65535, -39999.
    const double expected =
        23.0 * 23 + 65535.0 * 65535 + 0 + 12.0 * 12 + 65535.0 * 65535 + 39999.0 * 39999;
    EXPECT_EQ(plane_rect_ssd(org.plane, rec.plane, 1, 0, 3, 2), expected);
    // The whole reconstruction.
    double whole = 0.0;
    for (int32_t r = 0; r < 3; ++r) {
        for (int32_t c = 0; c < 4; ++c) {
            const double d = static_cast<double>(rec_words[r][c]) - org_words[r][c];
            whole += d * d;
        }
    }
    EXPECT_EQ(plane_rect_ssd(org.plane, rec.plane, 0, 0, 4, 3), whole);
    EXPECT_EQ(plane_rect_ssd(org.plane, rec.plane, 1, 1, 0, 2), 0.0);
    EXPECT_EQ(plane_rect_ssd(org.plane, rec.plane, 1, 1, 2, -3), 0.0);
    EXPECT_TRUE(org.guards_intact());
    EXPECT_TRUE(rec.guards_intact());
}

// The largest 16-bit difference in every sample of rectangles of millions of
// samples, whose sum of squares (up to 1.9e16) lies beyond 2^53: the result
// is the exact 64-bit sum converted to double once. Half the samples of the
// second kind differ by 1: a sum that took each square into a double would
// lose most of them once it is past 2^53, and any 32-bit lane wraps at the
// second square of 65535.
TEST_P(PlaneRectSsd, Largest16BitDifferencesOverMillionsOfSamplesStayExact) {
    constexpr uint64_t LARGEST = uint64_t{65535} * 65535;
    const struct {
        int32_t width;
        int32_t height;
    } sizes[] = {{4100, 1100}, {1100017, 1}, {1921, 2400}};
    for (const auto& size : sizes) {
        for (const bool with_ones : {false, true}) {
            SCOPED_TRACE(testing::Message() << size.width << "x" << size.height
                                            << (with_ones ? " 65535 and 1" : " 65535"));
            const TestPlane org(size.width, size.height, {-1, 0, TestPlaneLayout::Fence::NONE, 2},
                                0);
            TestPlane rec(size.width, size.height, {-1, 0, TestPlaneLayout::Fence::NONE, 2}, 255);
            if (with_ones) {
                for (int32_t r = 0; r < size.height; ++r) {
                    for (int32_t c = 1; c < size.width; c += 2) {
                        rec.set_word(r, c, 1);
                    }
                }
            }
            // The exact sum of the rectangle at column x of w x h (every row alike).
            const auto exact = [&](int32_t x, int32_t w, int32_t h) {
                uint64_t sum = 0;
                for (int32_t c = x; c < x + w; ++c) {
                    sum += with_ones && c % 2 == 1 ? 1 : LARGEST;
                }
                return static_cast<double>(sum * static_cast<uint64_t>(h));
            };
            EXPECT_EQ(plane_rect_ssd(org.plane, rec.plane, 0, 0, size.width, size.height),
                      exact(0, size.width, size.height));
            const int32_t w = size.width - 3;
            const int32_t h = size.height > 1 ? size.height - 1 : 1;
            EXPECT_EQ(plane_rect_ssd(org.plane, rec.plane, 3, size.height - h, w, h),
                      exact(3, w, h));
        }
    }
}

// The largest 16-bit difference in tall rectangles narrower than the widest
// forms' steps, whose rows end in the shorter or masked steps.
TEST_P(PlaneRectSsd, Largest16BitDifferencesInTallNarrowRectanglesStayExact) {
    const int32_t height = 5000;
    for (const int32_t width : {1, 7, 8, 15, 24, 31, 48, 63}) {
        SCOPED_TRACE(testing::Message() << width << "x" << height);
        const TestPlane org(width, height, {2 * width + 6, 0, TestPlaneLayout::Fence::NONE, 2},
                            255);
        const TestPlane rec(width, height, {-1, 0, TestPlaneLayout::Fence::AFTER, 2}, 0);
        EXPECT_EQ(plane_rect_ssd(org.plane, rec.plane, 0, 0, width, height),
                  static_cast<double>(uint64_t{65535} * 65535 * static_cast<uint64_t>(width) *
                                      static_cast<uint64_t>(height)));
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, PlaneRectSsd, every_simd_level(), kernel_level_test_name);

} // namespace
