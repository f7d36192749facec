// The vector forms of plane_rect_ssd against the plain reference form, on every
// vector level this machine runs; bounds that hold at every level, the plain
// form's included; and the choice of level itself.

#include "cpu_dispatch.h"
#include "picture.h"
#include "plane_rect_ssd.h"
#include "simd_level_test.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

// A plane whose samples live in a vector owned by the test.
struct TestPlane {
    std::vector<uint8_t> bytes;
    Plane plane;

    TestPlane(int32_t width, int32_t height, uint8_t value = 0)
        : bytes(static_cast<size_t>(width) * static_cast<size_t>(height), value),
          plane{width, height, bytes.data()} {}
    TestPlane(const TestPlane&) = delete;
    TestPlane& operator=(const TestPlane&) = delete;
};

// Tests that hold at every level, the reference level included.
class PlaneRectSsdOnLevel : public SimdLevelTest {};

// Tests that compare a vector level with the plain form.
class PlaneRectSsdAgainstPlainForm : public SimdLevelTest {};

enum class Content { UNIFORM, EXTREMES, EQUAL };

const char* content_name(Content content) {
    switch (content) {
    case Content::UNIFORM:
        return "uniform bytes";
    case Content::EXTREMES:
        return "0 or 255";
    case Content::EQUAL:
        return "equal planes";
    }
    return "?";
}

// Rectangles of every width around the vector steps (16, 32 and 64 samples)
// and beyond, at random offsets, in an original 300 wide and a reconstruction
// 203 wide, so that the same coordinates address different bytes in the two.
TEST_P(PlaneRectSsdAgainstPlainForm, RandomRectanglesOfManySizesMatchTheReference) {
    const int32_t widths[] = {1,  2,  3,  5,  7,  8,  15, 16, 17, 31,  32,  33,  47,  48,
                              49, 63, 64, 65, 79, 80, 95, 96, 97, 127, 128, 129, 191, 200};
    const int32_t heights[] = {1, 2, 3, 7, 16, 33};
    std::mt19937 random(90210);
    std::uniform_int_distribution<int> byte(0, 255);
    std::bernoulli_distribution bright(0.5);
    for (const Content content : {Content::UNIFORM, Content::EXTREMES, Content::EQUAL}) {
        TestPlane org(300, 40);
        TestPlane rec(203, 45);
        for (uint8_t& b : org.bytes) {
            b = static_cast<uint8_t>(content == Content::EXTREMES ? (bright(random) ? 255 : 0)
                                                                  : byte(random));
        }
        for (size_t k = 0; k < rec.bytes.size(); ++k) {
            const size_t r = k / 203;
            const size_t c = k % 203;
            if (content == Content::EQUAL) {
                rec.bytes[k] = r < 40 ? org.bytes[r * 300 + c] : 0;
            } else {
                rec.bytes[k] = static_cast<uint8_t>(
                    content == Content::EXTREMES ? (bright(random) ? 255 : 0) : byte(random));
            }
        }
        for (const int32_t width : widths) {
            for (const int32_t height : heights) {
                for (int trial = 0; trial < 3; ++trial) {
                    std::uniform_int_distribution<int32_t> column(0, 203 - width);
                    std::uniform_int_distribution<int32_t> row(0, 40 - height);
                    const int32_t x = column(random);
                    const int32_t y = row(random);
                    SCOPED_TRACE(testing::Message() << content_name(content) << ": " << width << "x"
                                                    << height << " at " << x << "," << y);
                    const double expected =
                        plane_rect_ssd_reference(org.plane, rec.plane, x, y, width, height);
                    ASSERT_EQ(plane_rect_ssd(org.plane, rec.plane, x, y, width, height), expected);
                    if (content == Content::EQUAL) {
                        ASSERT_EQ(expected, 0.0);
                    }
                }
            }
        }
    }
}

// The largest difference in every sample, in one row of more than a million
// samples and in a region of more than a million samples over many rows: the
// 32-bit partial sums must move into 64 bits before any of them overflows,
// both within a row and across rows. The widths leave every kind of remainder.
// Without their flushes the vector forms' lanes would overflow after about
// 0.26 M (SSE2), 1.06 M (AVX2) or 2.1 M samples (AVX-512); every count is passed.
TEST_P(PlaneRectSsdOnLevel, LargestDifferencesOverMillionsOfSamplesStayExact) {
    const struct {
        int32_t width;
        int32_t height;
    } sizes[] = {{1100017, 1}, {1100000, 2}, {1100, 1024}, {1025, 1100},
                 {4095, 300},  {2200001, 1}, {1500, 1500}, {1921, 1200}};
    for (const auto& size : sizes) {
        for (const bool bright_original : {false, true}) {
            SCOPED_TRACE(testing::Message() << size.width << "x" << size.height
                                            << (bright_original ? " 255 - 0" : " 0 - 255"));
            TestPlane org(size.width, size.height, bright_original ? 255 : 0);
            TestPlane rec(size.width, size.height, bright_original ? 0 : 255);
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
TEST_P(PlaneRectSsdOnLevel, LargestDifferencesInTallNarrowRectanglesStayExact) {
    const int32_t height = 34000;
    for (const int32_t width : {16, 48, 63}) {
        SCOPED_TRACE(testing::Message() << width << "x" << height);
        TestPlane org(width, height, 255);
        TestPlane rec(width, height, 0);
        EXPECT_EQ(plane_rect_ssd(org.plane, rec.plane, 0, 0, width, height),
                  65025.0 * width * height);
    }
}

// A rectangle as wide as a plane can be: the steps across the row must stop
// at its width without the column passing the largest int32_t. The planes are
// mapped, not allocated: their untouched pages all read as one page of zeros.
TEST_P(PlaneRectSsdAgainstPlainForm, TheWidestRowEndsAtItsWidth) {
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
    const Plane org{width, 1, static_cast<uint8_t*>(org_block)};
    const Plane rec{width, 1, static_cast<uint8_t*>(rec_block)};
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
TEST_P(PlaneRectSsdOnLevel, RectanglesWithASideOfZeroOrLessReadNothing) {
    const Plane org{6, 4, nullptr};
    const Plane rec{3, 4, nullptr};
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
                 {2000000, -1000000, 100, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.width << "x" << c.height);
        EXPECT_EQ(plane_rect_ssd(org, rec, c.x, c.y, c.width, c.height), 0.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, PlaneRectSsdOnLevel, every_simd_level(), simd_level_test_name);
INSTANTIATE_TEST_SUITE_P(Levels, PlaneRectSsdAgainstPlainForm, vector_simd_levels(),
                         simd_level_test_name);

// ---------------------------------------------------------------------------
// The choice of level

TEST(SimdLevel, EveryLevelUpToTheBestIsSupportedAndNoOther) {
    const int best = static_cast<int>(simd_level_best());
    for (int level = -1; level <= SIMD_LEVEL_COUNT; ++level) {
        SCOPED_TRACE(level);
        EXPECT_EQ(simd_level_supported(static_cast<SimdLevel>(level)), level >= 0 && level <= best);
    }
#if defined(__x86_64__)
    // SSE2 is part of x86-64; the wider levels are found whenever the
    // processor and the operating system offer them.
    EXPECT_GE(best, static_cast<int>(SimdLevel::SSE2));
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) {
        EXPECT_EQ(simd_level_best(), __builtin_cpu_supports("avx512vnni") ? SimdLevel::AVX512_VNNI
                                                                          : SimdLevel::AVX512);
    } else if (__builtin_cpu_supports("avx2")) {
        EXPECT_EQ(simd_level_best(), SimdLevel::AVX2);
    }
#else
    EXPECT_EQ(simd_level_best(), SimdLevel::REFERENCE);
#endif
}

TEST(SimdLevel, SettingASupportedLevelMakesItCurrentAndOthersAreRefused) {
    const SimdLevel saved = simd_level_current();
    for (int level = 0; level <= static_cast<int>(simd_level_best()); ++level) {
        const auto chosen = static_cast<SimdLevel>(level);
        SCOPED_TRACE(simd_level_name(chosen));
        EXPECT_TRUE(simd_level_set(chosen));
        EXPECT_EQ(simd_level_current(), chosen);
    }
    ASSERT_TRUE(simd_level_set(SimdLevel::REFERENCE));
    for (const int refused : {-1, static_cast<int>(simd_level_best()) + 1, SIMD_LEVEL_COUNT}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(simd_level_set(static_cast<SimdLevel>(refused)));
        EXPECT_EQ(simd_level_current(), SimdLevel::REFERENCE);
    }
    simd_level_set(saved);
}

TEST(SimdLevel, EachLevelHasItsOwnName) {
    EXPECT_STREQ(simd_level_name(SimdLevel::REFERENCE), "reference");
    EXPECT_STREQ(simd_level_name(SimdLevel::SSE2), "sse2");
    EXPECT_STREQ(simd_level_name(SimdLevel::AVX2), "avx2");
    EXPECT_STREQ(simd_level_name(SimdLevel::AVX512), "avx512");
    EXPECT_STREQ(simd_level_name(SimdLevel::AVX512_VNNI), "avx512vnni");
}

} // namespace
