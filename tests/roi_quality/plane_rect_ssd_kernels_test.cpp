// The kernel table of the sum of squared differences against its reference
// forms: the 8-bit and the 16-bit entry of the table of every level this
// machine runs must return exactly what plane_rect_ssd_reference and
// plane_rect_ssd_16_reference return. The reference itself is
// checked against hand-worked values in plane_rect_ssd_test.cpp.

#include "kernel_levels.h"
#include "plane_rect_ssd.h"
#include "test_plane.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// A byte unlike TEST_GUARD_BYTE, for the row gaps of the reconstruction: a
// form that reads past a row's end into the gaps of both planes then sees a
// difference there.
constexpr uint8_t OTHER_GAP_BYTE = 0xA5;

void fill_row_gaps(TestPlane& plane, uint8_t value) {
    const Plane& p = plane.plane;
    for (int32_t r = 0; r + 1 < p.height; ++r) {
        for (int64_t c = plane_row_bytes(p); c < p.stride; ++c) {
            plane_row(p, r)[c] = value;
        }
    }
}

bool row_gaps_hold(const TestPlane& plane, uint8_t value) {
    const Plane& p = plane.plane;
    for (int32_t r = 0; r + 1 < p.height; ++r) {
        for (int64_t c = plane_row_bytes(p); c < p.stride; ++c) {
            if (plane_row(p, r)[c] != value) {
                return false;
            }
        }
    }
    return true;
}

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

// An original and a reconstruction, each of its own size and layout.
struct PlanePair {
    int32_t org_width;
    int32_t org_height;
    TestPlaneLayout org_layout;
    int32_t rec_width;
    int32_t rec_height;
    TestPlaneLayout rec_layout;
};

using Fence = TestPlaneLayout::Fence;

// Planes of one size in rows with gaps of different lengths; planes of
// different sizes, so that the same coordinates address different bytes in
// the two; planes next to a page the process may not touch, after their last
// byte or before their first; starts of every kind of alignment.
const PlanePair PAIRS[] = {
    {203, 40, {216, 3}, 203, 40, {232, 0}},
    {300, 40, {}, 203, 45, {}},
    {203, 40, {-1, 0, Fence::AFTER}, 203, 40, {-1, 0, Fence::AFTER}},
    {203, 40, {211, 0, Fence::BEFORE}, 203, 40, {-1, 0, Fence::BEFORE}},
    {203, 40, {-1, 1}, 203, 40, {205, 63, Fence::AFTER}},
    {200, 33, {207, 17, Fence::AFTER}, 200, 33, {201, 0, Fence::BEFORE}},
};

// Rectangles of every width around the vector steps (16, 32 and 64 samples)
// and beyond and heights from 1, at random positions and at each corner of
// the region that both planes share, on every pair of planes with uniform
// bytes, with 0 and 255 only, and with equal samples.
TEST(PlaneRectSsdKernels, EveryLevelsEntryMatchesTheReference) {
    const int32_t widths[] = {1,  2,  3,  5,  7,  8,  15, 16, 17, 31,  32,  33,  47,  48,
                              49, 63, 64, 65, 79, 80, 95, 96, 97, 127, 128, 129, 191, 200};
    const int32_t heights[] = {1, 2, 3, 7, 16, 33};
    const std::vector<SimdLevel> levels = machine_simd_levels();
    std::vector<PlaneRectSsdKernels> tables;
    for (const SimdLevel level : levels) {
        PlaneRectSsdKernels kernels{};
        plane_rect_ssd_kernels_init(kernels, level);
        ASSERT_NE(kernels.plane_rect_ssd, nullptr) << simd_level_name(level);
        tables.push_back(kernels);
    }
    std::mt19937 random(90210);
    std::bernoulli_distribution bright(0.5);
    for (const PlanePair& pair : PAIRS) {
        for (const Content content : {Content::UNIFORM, Content::EXTREMES, Content::EQUAL}) {
            SCOPED_TRACE(testing::Message()
                         << content_name(content) << ", original " << pair.org_width << "x"
                         << pair.org_height << " stride " << pair.org_layout.stride << " offset "
                         << pair.org_layout.offset << " fence "
                         << static_cast<int>(pair.org_layout.fence) << ", reconstruction "
                         << pair.rec_width << "x" << pair.rec_height << " stride "
                         << pair.rec_layout.stride << " offset " << pair.rec_layout.offset
                         << " fence " << static_cast<int>(pair.rec_layout.fence));
            TestPlane org(pair.org_width, pair.org_height, pair.org_layout);
            TestPlane rec(pair.rec_width, pair.rec_height, pair.rec_layout);
            org.fill_random(random);
            rec.fill_random(random);
            if (content == Content::EXTREMES) {
                for (TestPlane* plane : {&org, &rec}) {
                    for (int32_t r = 0; r < plane->plane.height; ++r) {
                        for (int32_t c = 0; c < plane->plane.width; ++c) {
                            plane->at(r, c) = bright(random) ? 255 : 0;
                        }
                    }
                }
            }
            const int32_t shared_width =
                pair.org_width < pair.rec_width ? pair.org_width : pair.rec_width;
            const int32_t shared_height =
                pair.org_height < pair.rec_height ? pair.org_height : pair.rec_height;
            if (content == Content::EQUAL) {
                for (int32_t r = 0; r < shared_height; ++r) {
                    for (int32_t c = 0; c < shared_width; ++c) {
                        rec.at(r, c) = org.at(r, c);
                    }
                }
            }
            fill_row_gaps(rec, OTHER_GAP_BYTE);

            for (const int32_t width : widths) {
                for (const int32_t height : heights) {
                    for (const TestRectPosition& at : test_rect_positions(
                             random, shared_width - width, shared_height - height)) {
                        const double expected = plane_rect_ssd_reference(org.plane, rec.plane, at.x,
                                                                         at.y, width, height);
                        if (content == Content::EQUAL) {
                            ASSERT_EQ(expected, 0.0);
                        }
                        for (size_t l = 0; l < levels.size(); ++l) {
                            ASSERT_EQ(tables[l].plane_rect_ssd(org.plane, rec.plane, at.x, at.y,
                                                               width, height),
                                      expected)
                                << simd_level_name(levels[l]) << ": " << width << "x" << height
                                << " at " << at.x << "," << at.y;
                        }
                    }
                }
            }
            EXPECT_TRUE(org.guards_intact());
            EXPECT_TRUE(row_gaps_hold(rec, OTHER_GAP_BYTE));
        }
    }
}

// 16-bit planes: the same kinds of pair, with strides and offsets in bytes
// (odd ones included: a plane of words may start at any byte).
const PlanePair PAIRS_16[] = {
    {203, 40, {432, 3, Fence::NONE, 2}, 203, 40, {470, 0, Fence::NONE, 2}},
    {300, 40, {-1, 0, Fence::NONE, 2}, 203, 45, {-1, 0, Fence::NONE, 2}},
    {203, 40, {-1, 0, Fence::AFTER, 2}, 203, 40, {-1, 0, Fence::AFTER, 2}},
    {203, 40, {423, 0, Fence::BEFORE, 2}, 203, 40, {-1, 0, Fence::BEFORE, 2}},
    {203, 40, {-1, 1, Fence::NONE, 2}, 203, 40, {411, 63, Fence::AFTER, 2}},
    {200, 33, {415, 17, Fence::AFTER, 2}, 200, 33, {401, 0, Fence::BEFORE, 2}},
};

enum class Content16 { FULL_RANGE, TEN_BIT, EXTREMES, EQUAL };

const char* content_16_name(Content16 content) {
    switch (content) {
    case Content16::FULL_RANGE:
        return "uniform 16-bit words";
    case Content16::TEN_BIT:
        return "uniform 10-bit samples";
    case Content16::EXTREMES:
        return "0 or 65535";
    case Content16::EQUAL:
        return "equal planes";
    }
    return "?";
}

// Rectangles of every width around the vector steps (8, 16, 32 and 64
// samples) and beyond, heights from 1, at random positions and at each
// corner of the shared region, on every pair of 16-bit planes with uniform
// words over the whole range, with 10-bit samples, with 0 and 65535 only, and
// with equal samples.
TEST(PlaneRectSsdKernels, EveryLevels16BitEntryMatchesTheReference) {
    const int32_t widths[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  15, 16, 17,  23,  24,  25, 31,
                              32, 33, 47, 48, 49, 63, 64, 65, 95, 96, 97, 127, 128, 129, 200};
    const int32_t heights[] = {1, 2, 3, 7, 16, 33};
    const std::vector<SimdLevel> levels = machine_simd_levels();
    std::vector<PlaneRectSsdKernels> tables;
    for (const SimdLevel level : levels) {
        PlaneRectSsdKernels kernels{};
        plane_rect_ssd_kernels_init(kernels, level);
        ASSERT_NE(kernels.plane_rect_ssd_16, nullptr) << simd_level_name(level);
        tables.push_back(kernels);
    }
    std::mt19937 random(31337);
    std::bernoulli_distribution bright(0.5);
    for (const PlanePair& pair : PAIRS_16) {
        for (const Content16 content :
             {Content16::FULL_RANGE, Content16::TEN_BIT, Content16::EXTREMES, Content16::EQUAL}) {
            SCOPED_TRACE(testing::Message()
                         << content_16_name(content) << ", original " << pair.org_width << "x"
                         << pair.org_height << " stride " << pair.org_layout.stride << " offset "
                         << pair.org_layout.offset << " fence "
                         << static_cast<int>(pair.org_layout.fence) << ", reconstruction "
                         << pair.rec_width << "x" << pair.rec_height << " stride "
                         << pair.rec_layout.stride << " offset " << pair.rec_layout.offset
                         << " fence " << static_cast<int>(pair.rec_layout.fence));
            TestPlane org(pair.org_width, pair.org_height, pair.org_layout);
            TestPlane rec(pair.rec_width, pair.rec_height, pair.rec_layout);
            for (TestPlane* plane : {&org, &rec}) {
                if (content == Content16::TEN_BIT) {
                    plane->fill_random_words(random, 1023);
                } else {
                    plane->fill_random(random);
                }
                if (content == Content16::EXTREMES) {
                    for (int32_t r = 0; r < plane->plane.height; ++r) {
                        for (int32_t c = 0; c < plane->plane.width; ++c) {
                            plane->set_word(r, c, bright(random) ? 65535 : 0);
                        }
                    }
                }
            }
            const int32_t shared_width =
                pair.org_width < pair.rec_width ? pair.org_width : pair.rec_width;
            const int32_t shared_height =
                pair.org_height < pair.rec_height ? pair.org_height : pair.rec_height;
            if (content == Content16::EQUAL) {
                for (int32_t r = 0; r < shared_height; ++r) {
                    for (int32_t c = 0; c < shared_width; ++c) {
                        rec.set_word(r, c, org.word(r, c));
                    }
                }
            }
            fill_row_gaps(rec, OTHER_GAP_BYTE);

            for (const int32_t width : widths) {
                for (const int32_t height : heights) {
                    for (const TestRectPosition& at : test_rect_positions(
                             random, shared_width - width, shared_height - height)) {
                        const double expected = plane_rect_ssd_16_reference(
                            org.plane, rec.plane, at.x, at.y, width, height);
                        if (content == Content16::EQUAL) {
                            ASSERT_EQ(expected, 0.0);
                        }
                        for (size_t l = 0; l < levels.size(); ++l) {
                            ASSERT_EQ(tables[l].plane_rect_ssd_16(org.plane, rec.plane, at.x, at.y,
                                                                  width, height),
                                      expected)
                                << simd_level_name(levels[l]) << ": " << width << "x" << height
                                << " at " << at.x << "," << at.y;
                        }
                    }
                }
            }
            EXPECT_TRUE(org.guards_intact());
            EXPECT_TRUE(row_gaps_hold(rec, OTHER_GAP_BYTE));
        }
    }
}

// The 16-bit reference against a direct sum of its own: the differences of
// words read from the bytes, low byte first, squared and summed exactly.
TEST(PlaneRectSsdKernels, The16BitReferenceSumsTheSquaresOfTheWordsDifferences) {
    std::mt19937 random(8128);
    TestPlane org(37, 9, {81, 5, Fence::NONE, 2});
    TestPlane rec(40, 11, {-1, 0, Fence::NONE, 2});
    org.fill_random(random);
    rec.fill_random(random);
    uint64_t sum = 0;
    for (int32_t r = 2; r < 9; ++r) {
        for (int32_t c = 3; c < 37; ++c) {
            const uint8_t* a = plane_row(org.plane, r) + 2 * c;
            const uint8_t* b = plane_row(rec.plane, r) + 2 * c;
            const int64_t d = (b[0] | b[1] << 8) - (a[0] | a[1] << 8);
            sum += static_cast<uint64_t>(d * d);
        }
    }
    EXPECT_EQ(plane_rect_ssd_16_reference(org.plane, rec.plane, 3, 2, 34, 7),
              static_cast<double>(sum));
}

// The run's table: plane_rect_ssd takes the 16-bit entry for planes of
// 16-bit samples and the 8-bit entry otherwise, at every level. Bytes that
// give different sums read as bytes or as words show which entry ran.
TEST(PlaneRectSsdKernels, TheEntryPointChoosesTheEntryBySampleSize) {
    std::mt19937 random(271828);
    TestPlane org_16(50, 6, {-1, 0, Fence::NONE, 2});
    TestPlane rec_16(50, 6, {-1, 0, Fence::NONE, 2});
    org_16.fill_random(random);
    rec_16.fill_random(random);
    // The same bytes as 8-bit planes of twice the width.
    TestPlane org_8(100, 6);
    TestPlane rec_8(100, 6);
    org_8.set_samples(org_16.samples());
    rec_8.set_samples(rec_16.samples());
    const double as_words = plane_rect_ssd_16_reference(org_16.plane, rec_16.plane, 0, 0, 50, 6);
    const double as_bytes = plane_rect_ssd_reference(org_8.plane, rec_8.plane, 0, 0, 100, 6);
    ASSERT_NE(as_words, as_bytes);
    for (const SimdLevel level : machine_simd_levels()) {
        SCOPED_TRACE(simd_level_name(level));
        plane_rect_ssd_kernels_select(level);
        EXPECT_EQ(plane_rect_ssd(org_16.plane, rec_16.plane, 0, 0, 50, 6), as_words);
        EXPECT_EQ(plane_rect_ssd(org_8.plane, rec_8.plane, 0, 0, 100, 6), as_bytes);
    }
    plane_rect_ssd_kernels_select(SimdLevel::REFERENCE);
}

} // namespace
