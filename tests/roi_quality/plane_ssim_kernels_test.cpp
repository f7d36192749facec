// The kernel table of the SSIM against its reference forms: the 8-bit and
// the 16-bit entry of the table of every level this machine runs must write
// exactly, bit for bit, the figures plane_rect_ssim_reference and
// plane_rect_ssim_16_reference write, and nothing else. The reference itself
// is checked against hand-worked values in plane_ssim_test.cpp.

#include "kernel_levels.h"
#include "plane_ssim.h"
#include "test_plane.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>

namespace {

using Fence = TestPlaneLayout::Fence;

// An original and a reconstruction, each of its own size and layout.
struct PlanePair {
    int32_t org_width;
    int32_t org_height;
    TestPlaneLayout org_layout;
    int32_t rec_width;
    int32_t rec_height;
    TestPlaneLayout rec_layout;
};

// Planes of one size in rows with gaps of different lengths; planes of
// different sizes, so that the same coordinates address different bytes in
// the two; planes next to a page the process may not touch, after their last
// byte or before their first; starts of every kind of alignment.
const PlanePair PAIRS[] = {
    {203, 41, {216, 3}, 203, 41, {232, 0}},
    {300, 40, {}, 203, 45, {}},
    {203, 40, {-1, 0, Fence::AFTER}, 203, 40, {-1, 0, Fence::AFTER}},
    {203, 40, {211, 0, Fence::BEFORE}, 203, 40, {-1, 0, Fence::BEFORE}},
    {203, 40, {-1, 1}, 203, 40, {205, 63, Fence::AFTER}},
    {200, 37, {207, 17, Fence::AFTER}, 200, 37, {201, 0, Fence::BEFORE}},
};

// The same for 16-bit planes, with strides and offsets in bytes (odd ones
// included: a plane of words may start at any byte).
const PlanePair PAIRS_16[] = {
    {203, 41, {432, 3, Fence::NONE, 2}, 203, 41, {470, 0, Fence::NONE, 2}},
    {300, 40, {-1, 0, Fence::NONE, 2}, 203, 45, {-1, 0, Fence::NONE, 2}},
    {203, 40, {-1, 0, Fence::AFTER, 2}, 203, 40, {-1, 0, Fence::AFTER, 2}},
    {203, 40, {423, 0, Fence::BEFORE, 2}, 203, 40, {-1, 0, Fence::BEFORE, 2}},
    {203, 40, {-1, 1, Fence::NONE, 2}, 203, 40, {411, 63, Fence::AFTER, 2}},
    {200, 37, {415, 17, Fence::AFTER, 2}, 200, 37, {401, 0, Fence::BEFORE, 2}},
};

enum class Content { UNIFORM, TEN_BIT, EXTREMES, EQUAL, BOTH_PEAK };

const char* content_name(Content content) {
    switch (content) {
    case Content::UNIFORM:
        return "uniform samples";
    case Content::TEN_BIT:
        return "uniform 10-bit samples";
    case Content::EXTREMES:
        return "0 or the peak";
    case Content::EQUAL:
        return "equal planes";
    case Content::BOTH_PEAK:
        return "the peak in both";
    }
    return "?";
}

// Rectangle widths around the steps of the forms (2, 4, 8 and 16 blocks of 4
// samples) and beyond, with every remainder modulo 4, and heights from 8
// (and a few below, which write nothing).
const int32_t WIDTHS[] = {1,  7,  8,  9,   11,  12,  13,  15,  16,  19,  20,  23, 24,
                          28, 31, 32, 35,  36,  40,  44,  48,  60,  63,  64,  67, 68,
                          72, 76, 92, 124, 127, 128, 131, 132, 136, 140, 196, 200};
const int32_t HEIGHTS[] = {3, 7, 8, 9, 11, 12, 15, 16, 20, 33, 37};

const double UNWRITTEN = -123.25;

// The figures of a rectangle into rows of windows + 3 (and one more row), the
// rest left at UNWRITTEN; a workspace reserved for exactly the width.
std::vector<double> run(PlaneRectSsim form, const Plane& org, const Plane& rec, int32_t x,
                        int32_t y, int32_t width, int32_t height, const SsimConstants& constants) {
    const int32_t stride = ssim_window_count(width) + 3;
    std::vector<double> out(static_cast<size_t>(stride) *
                                static_cast<size_t>(ssim_window_count(height) + 1),
                            UNWRITTEN);
    SsimWorkspace workspace;
    workspace.reserve(width);
    form(org, rec, x, y, width, height, constants, workspace, out.data(), stride);
    return out;
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Every rectangle of WIDTHS x HEIGHTS at two random positions and at each
// corner of the region both planes share, on every pair of planes of
// `pairs` with each content, through `entry` of every level's table against
// `reference`.
void check_every_level(const PlanePair* pairs, size_t pair_count, int32_t sample_bytes,
                       PlaneRectSsim PlaneSsimKernels::*entry, PlaneRectSsim reference,
                       uint32_t seed) {
    const std::vector<SimdLevel> levels = machine_simd_levels();
    std::vector<PlaneSsimKernels> tables;
    for (const SimdLevel level : levels) {
        PlaneSsimKernels kernels{};
        plane_ssim_kernels_init(kernels, level);
        ASSERT_NE(kernels.*entry, nullptr) << simd_level_name(level);
        tables.push_back(kernels);
    }
    const uint16_t peak = sample_bytes == 2 ? 65535 : 255;
    std::mt19937 random(seed);
    std::bernoulli_distribution bright(0.5);
    for (size_t p = 0; p < pair_count; ++p) {
        const PlanePair& pair = pairs[p];
        for (const Content content : {Content::UNIFORM, Content::TEN_BIT, Content::EXTREMES,
                                      Content::EQUAL, Content::BOTH_PEAK}) {
            if (content == Content::TEN_BIT && sample_bytes == 1) {
                continue;
            }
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
            for (TestPlane* plane : {&org, &rec}) {
                if (content == Content::TEN_BIT) {
                    plane->fill_random_words(random, 1023);
                } else {
                    plane->fill_random(random);
                }
                for (int32_t r = 0; r < plane->plane.height; ++r) {
                    for (int32_t c = 0; c < plane->plane.width; ++c) {
                        uint16_t value = 0;
                        if (content == Content::EXTREMES) {
                            value = bright(random) ? peak : 0;
                        } else if (content == Content::BOTH_PEAK) {
                            value = peak;
                        } else {
                            continue;
                        }
                        if (sample_bytes == 2) {
                            plane->set_word(r, c, value);
                        } else {
                            plane->at(r, c) = static_cast<uint8_t>(value);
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
                        if (sample_bytes == 2) {
                            rec.set_word(r, c, org.word(r, c));
                        } else {
                            rec.at(r, c) = org.at(r, c);
                        }
                    }
                }
            }
            const SsimConstants constants = ssim_constants(sample_bytes == 2 ? 16 : 8);
            for (const int32_t width : WIDTHS) {
                for (const int32_t height : HEIGHTS) {
                    for (const TestRectPosition& at : test_rect_positions(
                             random, shared_width - width, shared_height - height)) {
                        const std::vector<double> expected = run(
                            reference, org.plane, rec.plane, at.x, at.y, width, height, constants);
                        if (content == Content::EQUAL || content == Content::BOTH_PEAK) {
                            for (const double value : expected) {
                                ASSERT_TRUE(value == 1.0 || value == UNWRITTEN);
                            }
                        }
                        for (size_t l = 0; l < levels.size(); ++l) {
                            const std::vector<double> out =
                                run(tables[l].*entry, org.plane, rec.plane, at.x, at.y, width,
                                    height, constants);
                            ASSERT_TRUE(same_bits(out, expected))
                                << simd_level_name(levels[l]) << ": " << width << "x" << height
                                << " at " << at.x << "," << at.y;
                        }
                    }
                }
            }
            EXPECT_TRUE(org.guards_intact());
            EXPECT_TRUE(rec.guards_intact());
        }
    }
}

TEST(PlaneSsimKernels, EveryLevelsEntryMatchesTheReference) {
    check_every_level(PAIRS, std::size(PAIRS), 1, &PlaneSsimKernels::plane_rect_ssim,
                      plane_rect_ssim_reference, 90210);
}

TEST(PlaneSsimKernels, EveryLevels16BitEntryMatchesTheReference) {
    check_every_level(PAIRS_16, std::size(PAIRS_16), 2, &PlaneSsimKernels::plane_rect_ssim_16,
                      plane_rect_ssim_16_reference, 31337);
}

// A whole plane of a common size, wider than any tested rectangle above,
// for both sample sizes, with the workspace reused from plane to plane as a
// run reuses it.
TEST(PlaneSsimKernels, WholePlanesMatchTheReference) {
    std::mt19937 random(2024);
    const std::vector<SimdLevel> levels = machine_simd_levels();
    for (const int32_t sample_bytes : {1, 2}) {
        SCOPED_TRACE(testing::Message() << sample_bytes << "-byte samples");
        TestPlane org(720, 96, {-1, 0, Fence::AFTER, sample_bytes});
        TestPlane rec(720, 96, {-1, 0, Fence::AFTER, sample_bytes});
        org.fill_random(random);
        rec.set_samples(org.samples());
        // A reconstruction close to the original, as a coder leaves it.
        std::uniform_int_distribution<int32_t> noise(-6, 6);
        for (int32_t r = 0; r < 96; ++r) {
            for (int32_t c = 0; c < 720; ++c) {
                if (sample_bytes == 2) {
                    const int32_t value = org.word(r, c) + noise(random);
                    rec.set_word(r, c,
                                 static_cast<uint16_t>(value < 0       ? 0
                                                       : value > 65535 ? 65535
                                                                       : value));
                } else {
                    const int32_t value = org.at(r, c) + noise(random);
                    rec.at(r, c) = static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
                }
            }
        }
        const SsimConstants constants = ssim_constants(sample_bytes == 2 ? 10 : 8);
        const PlaneRectSsim reference =
            sample_bytes == 2 ? plane_rect_ssim_16_reference : plane_rect_ssim_reference;
        const std::vector<double> expected =
            run(reference, org.plane, rec.plane, 0, 0, 720, 96, constants);
        SsimWorkspace workspace;
        workspace.reserve(720);
        for (const SimdLevel level : levels) {
            PlaneSsimKernels kernels{};
            plane_ssim_kernels_init(kernels, level);
            const PlaneRectSsim form =
                sample_bytes == 2 ? kernels.plane_rect_ssim_16 : kernels.plane_rect_ssim;
            std::vector<double> out(expected.size(), UNWRITTEN);
            form(org.plane, rec.plane, 0, 0, 720, 96, constants, workspace, out.data(), 179 + 3);
            EXPECT_TRUE(same_bits(out, expected)) << simd_level_name(level);
        }
    }
}

// The run's table: plane_rect_ssim takes the 16-bit entry for planes of
// 16-bit samples and the 8-bit entry otherwise, at every level. Bytes that
// give different figures read as bytes or as words show which entry ran.
TEST(PlaneSsimKernels, TheEntryPointChoosesTheEntryBySampleSize) {
    std::mt19937 random(271828);
    TestPlane org_16(16, 8, {-1, 0, Fence::NONE, 2});
    TestPlane rec_16(16, 8, {-1, 0, Fence::NONE, 2});
    org_16.fill_random(random);
    rec_16.fill_random(random);
    // The same bytes as 8-bit planes of twice the width.
    TestPlane org_8(32, 8);
    TestPlane rec_8(32, 8);
    org_8.set_samples(org_16.samples());
    rec_8.set_samples(rec_16.samples());
    const SsimConstants constants = ssim_constants(8);
    const std::vector<double> as_words =
        run(plane_rect_ssim_16_reference, org_16.plane, rec_16.plane, 0, 0, 16, 8, constants);
    const std::vector<double> as_bytes =
        run(plane_rect_ssim_reference, org_8.plane, rec_8.plane, 0, 0, 16, 8, constants);
    ASSERT_FALSE(same_bits(as_words, as_bytes));
    for (const SimdLevel level : machine_simd_levels()) {
        SCOPED_TRACE(simd_level_name(level));
        plane_ssim_kernels_select(level);
        EXPECT_TRUE(same_bits(
            run(plane_rect_ssim, org_16.plane, rec_16.plane, 0, 0, 16, 8, constants), as_words));
        EXPECT_TRUE(same_bits(
            run(plane_rect_ssim, org_8.plane, rec_8.plane, 0, 0, 16, 8, constants), as_bytes));
    }
    plane_ssim_kernels_select(SimdLevel::REFERENCE);
}

} // namespace
