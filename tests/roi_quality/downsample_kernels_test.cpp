// The downsampler's kernel table against its reference forms: every entry of
// the table of every level this machine runs, and every one-sweep form called
// by itself, must store exactly the bytes of downsample_stage_reference (or,
// for 16-bit samples, of downsample_stage_16_reference) and touch nothing
// else. The reference form itself is checked against
// hand-worked values and a direct formula in downsample_test.cpp.

#include "downsample.h"
#include "guarded_workspace.h"
#include "kernel_levels.h"
#include "test_plane.h"

#if defined(__x86_64__)
#include "downsample_x86.h"
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <random>
#include <utility>
#include <vector>

namespace {

// The filter, written out independently of the program's table.
const int32_t TAPS[15] = {0, 2, 0, -4, -3, 5, 19, 26, 19, 5, -3, -4, 0, 2, 0};

// The bytes of a width x height region after one reference stage.
std::vector<uint8_t> reference_result(const std::vector<uint8_t>& input, int32_t width,
                                      int32_t height) {
    TestPlane plane(width, height);
    plane.set_samples(input);
    DownsampleWorkspace workspace;
    workspace.alloc(width, height);
    downsample_stage_reference(workspace, plane.plane.samples, width, height, width);
    return plane.samples();
}

// Patterns that drive single outputs to the largest and the smallest sums the
// filter can form from 8-bit samples: 255 wherever the product of the
// vertical and the horizontal tap at the output's centre is positive (the
// vertical sum 1601400, the filtered value 391), or wherever it is negative
// (-556920, the filtered value -135), with every horizontal sum of the rows
// involved at its own extreme, 19890 or -3570. Centres in the interior and
// next to all four edges.
constexpr int32_t EXTREME_WIDTH = 160;
constexpr int32_t EXTREME_HEIGHT = 48;

struct Centre {
    int32_t k;
    int32_t j;
};

const Centre EXTREME_CENTRES[] = {{12, 24}, {4, 4},   {0, 20},  {10, 0},
                                  {23, 30}, {11, 79}, {23, 79}, {12, 40}};

std::vector<uint8_t> extreme_pattern(Centre centre, bool largest) {
    std::vector<uint8_t> bytes;
    for (int32_t r = 0; r < EXTREME_HEIGHT; ++r) {
        for (int32_t x = 0; x < EXTREME_WIDTH; ++x) {
            const int32_t a = r - 2 * centre.k + 7;
            const int32_t b = x - 2 * centre.j + 7;
            int32_t product = 0;
            if (a >= 0 && a < 15 && b >= 0 && b < 15) {
                product = TAPS[a] * TAPS[b];
            }
            const bool on = largest ? product > 0 : product < 0;
            bytes.push_back(on ? 255 : 0);
        }
    }
    return bytes;
}

// The reference reaches the bounds at interior centres; at the edges the
// rule repeats edge samples, so only interior centres reach the bounds.
TEST(DownsampleKernels, ExtremePatternsReachTheBoundsOfTheFilteredValues) {
    int32_t checked = 0;
    for (const Centre& centre : EXTREME_CENTRES) {
        if (centre.k < 4 || centre.j < 4 || 2 * centre.k + 7 >= EXTREME_HEIGHT ||
            2 * centre.j + 7 >= EXTREME_WIDTH) {
            continue;
        }
        for (const bool largest : {true, false}) {
            SCOPED_TRACE(testing::Message() << "output " << centre.k << "," << centre.j
                                            << (largest ? " largest" : " smallest"));
            TestPlane plane(EXTREME_WIDTH, EXTREME_HEIGHT);
            plane.set_samples(extreme_pattern(centre, largest));
            DownsampleWorkspace workspace;
            workspace.alloc(EXTREME_WIDTH, EXTREME_HEIGHT);
            workspace.load_region(plane.plane.samples, EXTREME_WIDTH, EXTREME_HEIGHT,
                                  EXTREME_WIDTH);
            workspace.downsample_region(EXTREME_WIDTH, EXTREME_HEIGHT);
            EXPECT_EQ(
                workspace.samples[static_cast<size_t>(centre.k * workspace.stride + centre.j)],
                largest ? 391 : -135);
            ++checked;
        }
    }
    EXPECT_EQ(checked, 6); // three interior centres
}

#if defined(__x86_64__)
using OneSweep = void (*)(uint8_t*, int32_t, int32_t, int32_t, int32_t*, int32_t);

// The one-sweep form of each level above the reference and the smallest
// width it takes.
struct OneSweepForm {
    OneSweep form;
    int32_t min_width;
};

OneSweepForm one_sweep_form(SimdLevel level) {
    switch (level) {
    case SimdLevel::SSE2:
        return {&downsample_fused_sse2, DOWNSAMPLE_FUSED_MIN_WIDTH_SSE2};
    case SimdLevel::AVX2:
        return {&downsample_fused_avx2, DOWNSAMPLE_FUSED_MIN_WIDTH_AVX2};
    case SimdLevel::AVX512:
        return {&downsample_fused_avx512, DOWNSAMPLE_FUSED_MIN_WIDTH_AVX512};
    case SimdLevel::AVX512_VNNI:
        return {&downsample_fused_avx512vnni, DOWNSAMPLE_FUSED_MIN_WIDTH_AVX512};
    case SimdLevel::REFERENCE:
        break;
    }
    return {nullptr, 0};
}
#endif

// One input region and the layout of the plane it lies in.
struct StageCase {
    int32_t width;
    int32_t height;
    std::vector<uint8_t> samples;
    TestPlaneLayout layout;
    int32_t work_extra; // ints of the work plane's rows beyond the region's width
};

// Runs `run`(workspace, plane) on a copy of the case's region laid out as the
// case says, with a guarded workspace full of leftovers, and expects the
// reference bytes, intact guards around the plane, in its row gaps and after
// the workspace's arrays.
template <typename Run>
void expect_reference_bytes(const StageCase& c, const std::vector<uint8_t>& expected,
                            std::mt19937& random, Run run) {
    TestPlane plane(c.width, c.height, c.layout);
    plane.set_samples(c.samples);
    DownsampleWorkspace workspace;
    give_guarded_arrays(workspace, c.width + c.work_extra, c.height, random());
    run(workspace, plane.plane);
    ASSERT_EQ(plane.samples(), expected);
    ASSERT_TRUE(plane.guards_intact());
    ASSERT_TRUE(workspace_guards_intact(workspace, c.height));
}

// Every width up to and well beyond the smallest the one-sweep forms take
// (40, 72 and 144), and widths around the widest forms' vector steps (194 to
// 197 and 261 end a row with a block of 32 outputs whose loads start at or
// past the row's end; 191, 255 and 383 end whole-vector loads within a byte
// or two of it); heights from 1 and around the ring of 16 rows and the seven
// rows at either edge. The regions take the layouts in turn: rows with and
// without gaps, starts of every kind of alignment, next to a page the
// process may not touch (after its last byte or before its first), a work
// plane as wide as the region or up to four times wider. Then the extreme patterns and whole
// planes of large pictures.
std::vector<StageCase> stage_cases() {
    // Every width up to 160, then the steps of the widest forms.
    std::vector<int32_t> widths;
    for (int32_t width = 1; width <= 160; ++width) {
        widths.push_back(width);
    }
    for (const int32_t width :
         {191, 192, 194, 195, 196, 197, 200, 207, 208, 209, 255, 256, 257, 260, 261, 300, 383}) {
        widths.push_back(width);
    }
    const int32_t heights[] = {1,  2,  3,  4,  5,  7,  8,  13, 14, 15, 16,
                               17, 18, 19, 29, 31, 32, 33, 34, 40, 70};
    const struct {
        int32_t stride_extra; // -1: rows without gaps
        size_t offset;
        TestPlaneLayout::Fence fence;
    } layouts[] = {
        {-1, 0, TestPlaneLayout::Fence::NONE},  {13, 0, TestPlaneLayout::Fence::NONE},
        {-1, 1, TestPlaneLayout::Fence::AFTER}, {-1, 0, TestPlaneLayout::Fence::BEFORE},
        {3, 31, TestPlaneLayout::Fence::NONE},  {64, 63, TestPlaneLayout::Fence::NONE},
        {5, 0, TestPlaneLayout::Fence::AFTER},  {1, 0, TestPlaneLayout::Fence::BEFORE},
    };
    // The work plane as wide as the region, a little wider, and as wide as a
    // chroma region's or a later stage's is in a run: two or four times the
    // region's width.
    const auto work_extras = [](int32_t width) {
        return std::array<int32_t, 3>{0, width, 3 * width + 7};
    };
    std::mt19937 random(4711);
    std::vector<StageCase> cases;
    size_t k = 0;
    const auto add = [&](int32_t width, int32_t height, std::vector<uint8_t> samples) {
        const auto& layout = layouts[k % std::size(layouts)];
        const int32_t stride = layout.stride_extra < 0 ? -1 : width + layout.stride_extra;
        cases.push_back({width, height, std::move(samples),
                         TestPlaneLayout{stride, layout.offset, layout.fence},
                         work_extras(width)[k % 3]});
        ++k;
    };
    for (const int32_t width : widths) {
        for (const int32_t height : heights) {
            // The layouts in turn, with uniform bytes or with 0 and 255 only
            // (the largest differences between neighbours).
            std::vector<uint8_t> samples(static_cast<size_t>(width) * static_cast<size_t>(height));
            const bool extremes = (k / std::size(layouts)) % 2 == 1;
            for (uint8_t& s : samples) {
                s = extremes ? ((random() >> 31) != 0 ? 255 : 0)
                             : static_cast<uint8_t>(random() >> 24);
            }
            add(width, height, std::move(samples));
        }
    }
    for (const Centre& centre : EXTREME_CENTRES) {
        for (const bool largest : {true, false}) {
            add(EXTREME_WIDTH, EXTREME_HEIGHT, extreme_pattern(centre, largest));
        }
    }
    // Whole pictures' planes.
    for (const auto& size : {std::pair<int32_t, int32_t>{1920, 1080}, {960, 540}, {1921, 7}}) {
        std::vector<uint8_t> samples(static_cast<size_t>(size.first) *
                                     static_cast<size_t>(size.second));
        for (uint8_t& s : samples) {
            s = static_cast<uint8_t>(random() >> 24);
        }
        add(size.first, size.second, std::move(samples));
    }
    return cases;
}

TEST(DownsampleKernels, EveryFormOfEveryLevelMatchesTheReference) {
    const std::vector<SimdLevel> levels = machine_simd_levels();
    std::mt19937 random(2024);
    int32_t one_sweep_runs = 0;
    for (const StageCase& c : stage_cases()) {
        const std::vector<uint8_t> expected = reference_result(c.samples, c.width, c.height);
        for (const SimdLevel level : levels) {
            SCOPED_TRACE(testing::Message()
                         << simd_level_name(level) << ": " << c.width << "x" << c.height
                         << " stride " << c.layout.stride << " offset " << c.layout.offset
                         << " fence " << static_cast<int>(c.layout.fence) << " work +"
                         << c.work_extra);
            DownsampleKernels kernels{};
            downsample_kernels_init(kernels, level);
            ASSERT_NE(kernels.stage, nullptr);
            expect_reference_bytes(
                c, expected, random, [&](DownsampleWorkspace& workspace, const Plane& plane) {
                    kernels.stage(workspace, plane.samples, c.width, c.height, plane.stride);
                });
#if defined(__x86_64__)
            // The level's one-sweep form by itself, wherever it applies: a
            // table entry that handed the region to the wrong form would
            // otherwise leave it untested.
            const OneSweepForm one_sweep = one_sweep_form(level);
            if (one_sweep.form != nullptr && c.width >= one_sweep.min_width && c.height >= 2) {
                SCOPED_TRACE("one-sweep form called by itself");
                expect_reference_bytes(
                    c, expected, random, [&](DownsampleWorkspace& workspace, const Plane& plane) {
                        one_sweep.form(plane.samples, c.width, c.height, plane.stride,
                                       workspace.samples.get(), workspace.stride);
                    });
                ++one_sweep_runs;
            }
#endif
        }
    }
#if defined(__x86_64__)
    // SSE2 is part of every x86-64 processor.
    EXPECT_GT(one_sweep_runs, 0);
#endif
}

#if defined(__x86_64__)
// The forms give the same bytes, so the bytes cannot show which one ran; the
// work plane left behind can. The AVX512_VNNI form keeps the columns of each
// group of eight in its own order in its ring of row sums, the other
// one-sweep forms keep them in column order, and the reference leaves the
// 32-bit results of both passes. So each level's entry must leave the work
// plane, int for int, as the form expected for the region leaves it from the
// same leftovers in the same arrays (the ring's slots are placed by the
// arrays' alignment): the level's one-sweep form where the region is wide
// enough, else the one of the level below, and below 40 samples or 2 rows the
// reference. The SSE2, AVX2 and AVX512 forms leave the same work plane, so
// among them this cannot tell which one ran; it does catch the two AVX-512
// forms swapped, the reference where a one-sweep form applies (or the
// reverse), and a one-sweep form at the reference level.
TEST(DownsampleKernels, EachLevelsEntryRunsTheWidestFormTheRegionAllows) {
    std::mt19937 random(6174);
    for (const SimdLevel level : machine_simd_levels()) {
        DownsampleKernels kernels{};
        downsample_kernels_init(kernels, level);
        for (const int32_t width : {38, 39, 40, 41, 71, 72, 73, 143, 144, 145, 200}) {
            for (const int32_t height : {1, 2, 3, 17}) {
                SCOPED_TRACE(testing::Message()
                             << simd_level_name(level) << ": " << width << "x" << height);
                TestPlane input(width, height);
                input.fill_random(random);
                DownsampleWorkspace workspace;
                give_guarded_arrays(workspace, width, height, random());
                const std::vector<int32_t> leftovers = work_plane_of(workspace, height);

                OneSweep expected_form = nullptr;
                for (int l = static_cast<int>(level); l > 0 && expected_form == nullptr; --l) {
                    const OneSweepForm candidate = one_sweep_form(static_cast<SimdLevel>(l));
                    if (width >= candidate.min_width && height >= 2) {
                        expected_form = candidate.form;
                    }
                }
                TestPlane expected(width, height);
                expected.set_samples(input.samples());
                if (expected_form != nullptr) {
                    expected_form(expected.plane.samples, width, height, width,
                                  workspace.samples.get(), workspace.stride);
                } else {
                    downsample_stage_reference(workspace, expected.plane.samples, width, height,
                                               width);
                }
                const std::vector<int32_t> expected_work = work_plane_of(workspace, height);

                std::copy(leftovers.begin(), leftovers.end(), workspace.samples.get());
                TestPlane plane(width, height);
                plane.set_samples(input.samples());
                kernels.stage(workspace, plane.plane.samples, width, height, width);
                ASSERT_EQ(plane.samples(), expected.samples());
                ASSERT_EQ(work_plane_of(workspace, height), expected_work);
            }
        }
    }
}
#endif

// The run's table: the reference until a level is selected, then that
// level's table, the same as downsample_kernels_init builds.
TEST(DownsampleKernels, SelectingALevelMakesItsTableTheRunsTable) {
    for (const SimdLevel level : machine_simd_levels()) {
        SCOPED_TRACE(simd_level_name(level));
        DownsampleKernels expected{};
        downsample_kernels_init(expected, level);
        downsample_kernels_select(level);
        EXPECT_EQ(downsample_kernels().stage, expected.stage);
    }
    downsample_kernels_select(SimdLevel::REFERENCE);
    EXPECT_EQ(downsample_kernels().stage, &downsample_stage_reference);
}

// ---------------------------------------------------------------------------
// 16-bit samples

// The words of a width x height region of 16-bit samples after one reference
// stage clipped to 0 ... peak.
std::vector<uint16_t> reference_result_16(const std::vector<uint16_t>& input, int32_t width,
                                          int32_t height, int32_t peak) {
    TestPlane plane(width, height, {-1, 0, TestPlaneLayout::Fence::NONE, 2});
    plane.set_words(input);
    DownsampleWorkspace workspace;
    workspace.alloc(width, height);
    downsample_stage_16_reference(workspace, plane.plane.samples, width, height, plane.plane.stride,
                                  peak);
    return plane.words();
}

struct StageCase16 {
    int32_t width;
    int32_t height;
    std::vector<uint16_t> samples;
    int32_t peak;
    TestPlaneLayout layout;
    int32_t work_extra;
};

template <typename Run>
void expect_reference_words(const StageCase16& c, const std::vector<uint16_t>& expected,
                            std::mt19937& random, Run run) {
    TestPlane plane(c.width, c.height, c.layout);
    plane.set_words(c.samples);
    DownsampleWorkspace workspace;
    give_guarded_arrays(workspace, c.width + c.work_extra, c.height, random());
    run(workspace, plane.plane);
    ASSERT_EQ(plane.words(), expected);
    ASSERT_TRUE(plane.guards_intact());
    ASSERT_TRUE(workspace_guards_intact(workspace, c.height));
}

// Every width up to well beyond the smallest the 16-bit one-sweep form takes
// (16) and around its vector steps (8 outputs; rows of 2j + 22 samples end
// the loads that stay inside), heights from 1 and around the ring of 16 rows
// and the seven rows at either edge, in layouts with and without row gaps,
// starting at even and odd bytes, next to a page the process may not touch,
// with work planes as wide as the region or wider. Contents in turn: words
// over the whole 16-bit range (peak 65535), 10-bit and 12-bit samples (peak
// 1023, 4095: results above the peak are clipped), the extremes 0 and 65535
// or 0 and 1023, and the extreme patterns scaled to 65535; then whole planes
// of large pictures.
std::vector<StageCase16> stage_cases_16() {
    std::vector<int32_t> widths;
    for (int32_t width = 1; width <= 90; ++width) {
        widths.push_back(width);
    }
    for (const int32_t width : {101, 127, 128, 129, 150, 191, 200, 255, 300, 383}) {
        widths.push_back(width);
    }
    const int32_t heights[] = {1, 2, 3, 4, 5, 7, 8, 13, 14, 15, 16, 17, 18, 19, 31, 32, 33, 40};
    const struct {
        int32_t stride_extra; // bytes beyond the row's; -1: rows without gaps
        size_t offset;
        TestPlaneLayout::Fence fence;
    } layouts[] = {
        {-1, 0, TestPlaneLayout::Fence::NONE},  {26, 0, TestPlaneLayout::Fence::NONE},
        {-1, 1, TestPlaneLayout::Fence::AFTER}, {-1, 0, TestPlaneLayout::Fence::BEFORE},
        {3, 31, TestPlaneLayout::Fence::NONE},  {128, 62, TestPlaneLayout::Fence::NONE},
        {10, 0, TestPlaneLayout::Fence::AFTER}, {1, 0, TestPlaneLayout::Fence::BEFORE},
        {2, 7, TestPlaneLayout::Fence::NONE},
    };
    const auto work_extras = [](int32_t width) {
        return std::array<int32_t, 3>{0, width, 3 * width + 7};
    };
    std::mt19937 random(1618);
    std::vector<StageCase16> cases;
    size_t k = 0;
    const auto add = [&](int32_t width, int32_t height, std::vector<uint16_t> samples,
                         int32_t peak) {
        const auto& layout = layouts[k % std::size(layouts)];
        const int32_t stride = layout.stride_extra < 0 ? -1 : 2 * width + layout.stride_extra;
        cases.push_back({width, height, std::move(samples), peak,
                         TestPlaneLayout{stride, layout.offset, layout.fence, 2},
                         work_extras(width)[k % 3]});
        ++k;
    };
    for (const int32_t width : widths) {
        for (const int32_t height : heights) {
            std::vector<uint16_t> samples(static_cast<size_t>(width) * static_cast<size_t>(height));
            const size_t kind = (k / std::size(layouts)) % 5;
            const int32_t peaks[5] = {65535, 1023, 4095, 65535, 1023};
            for (uint16_t& s : samples) {
                const auto bits = static_cast<uint32_t>(random());
                switch (kind) {
                case 0:
                    s = static_cast<uint16_t>(bits >> 16);
                    break;
                case 1:
                    s = static_cast<uint16_t>(bits >> 22);
                    break;
                case 2:
                    s = static_cast<uint16_t>(bits >> 20);
                    break;
                case 3:
                    s = (bits >> 31) != 0 ? 65535 : 0;
                    break;
                default:
                    s = (bits >> 31) != 0 ? 1023 : 0;
                    break;
                }
            }
            add(width, height, std::move(samples), peaks[kind]);
        }
    }
    for (const Centre& centre : EXTREME_CENTRES) {
        for (const bool largest : {true, false}) {
            std::vector<uint16_t> samples;
            for (const uint8_t b : extreme_pattern(centre, largest)) {
                samples.push_back(static_cast<uint16_t>(b * 257));
            }
            add(EXTREME_WIDTH, EXTREME_HEIGHT, std::move(samples), 65535);
        }
    }
    for (const auto& size : {std::pair<int32_t, int32_t>{1920, 1080}, {960, 540}, {1921, 7}}) {
        std::vector<uint16_t> samples(static_cast<size_t>(size.first) *
                                      static_cast<size_t>(size.second));
        for (uint16_t& s : samples) {
            s = static_cast<uint16_t>(random() >> 22);
        }
        add(size.first, size.second, std::move(samples), 1023);
    }
    return cases;
}

TEST(DownsampleKernels, EveryLevels16BitEntryAndFormMatchTheReference) {
    const std::vector<SimdLevel> levels = machine_simd_levels();
    std::mt19937 random(2025);
    int32_t one_sweep_runs = 0;
    int32_t clipped_cases = 0;
    for (const StageCase16& c : stage_cases_16()) {
        const std::vector<uint16_t> expected =
            reference_result_16(c.samples, c.width, c.height, c.peak);
        if (c.height >= 2 && c.width >= 2 &&
            expected != reference_result_16(c.samples, c.width, c.height, 65535)) {
            ++clipped_cases;
        }
        for (const SimdLevel level : levels) {
            SCOPED_TRACE(testing::Message()
                         << simd_level_name(level) << ": " << c.width << "x" << c.height << " peak "
                         << c.peak << " stride " << c.layout.stride << " offset " << c.layout.offset
                         << " fence " << static_cast<int>(c.layout.fence) << " work +"
                         << c.work_extra);
            DownsampleKernels kernels{};
            downsample_kernels_init(kernels, level);
            ASSERT_NE(kernels.stage_16, nullptr);
            expect_reference_words(c, expected, random,
                                   [&](DownsampleWorkspace& workspace, const Plane& plane) {
                                       kernels.stage_16(workspace, plane.samples, c.width, c.height,
                                                        plane.stride, c.peak);
                                   });
#if defined(__x86_64__)
            if (level >= SimdLevel::AVX2 && c.width >= DOWNSAMPLE_16_FUSED_MIN_WIDTH_AVX2 &&
                c.height >= 2) {
                SCOPED_TRACE("one-sweep form called by itself");
                expect_reference_words(
                    c, expected, random, [&](DownsampleWorkspace& workspace, const Plane& plane) {
                        downsample_fused_16_avx2(plane.samples, c.width, c.height, plane.stride,
                                                 c.peak, workspace.samples.get(), workspace.stride);
                    });
                ++one_sweep_runs;
            }
#endif
        }
    }
    // The peaks below 65535 do clip some results.
    EXPECT_GT(clipped_cases, 100);
#if defined(__x86_64__)
    if (simd_level_supported(SimdLevel::AVX2)) {
        EXPECT_GT(one_sweep_runs, 0);
    }
#endif
}

// On 8-bit samples widened to 16 bits and clipped to 255, the 16-bit
// reference stores, word for word, the bytes the 8-bit reference stores: the
// filter, rounding and order are the same, only the sample size differs.
// Every level's 16-bit entry then agrees too.
TEST(DownsampleKernels, The16BitStageOnWidenedBytesGivesThe8BitStagesBytes) {
    std::mt19937 random(65537);
    const std::vector<SimdLevel> levels = machine_simd_levels();
    for (const int32_t width : {2, 3, 9, 16, 17, 40, 47, 72, 100, 161, 333}) {
        for (const int32_t height : {2, 3, 8, 15, 16, 17, 34, 61}) {
            for (const bool extremes : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << width << "x" << height << (extremes ? " 0 or 255" : " uniform"));
                std::vector<uint8_t> bytes(static_cast<size_t>(width) *
                                           static_cast<size_t>(height));
                for (uint8_t& b : bytes) {
                    b = extremes ? ((random() >> 31) != 0 ? 255 : 0)
                                 : static_cast<uint8_t>(random() >> 24);
                }
                const std::vector<uint8_t> expected = reference_result(bytes, width, height);
                const std::vector<uint16_t> widened_expected(expected.begin(), expected.end());
                const std::vector<uint16_t> widened(bytes.begin(), bytes.end());
                ASSERT_EQ(reference_result_16(widened, width, height, 255), widened_expected);
                for (const SimdLevel level : levels) {
                    SCOPED_TRACE(simd_level_name(level));
                    DownsampleKernels kernels{};
                    downsample_kernels_init(kernels, level);
                    TestPlane plane(width, height, {-1, 0, TestPlaneLayout::Fence::NONE, 2});
                    plane.set_words(widened);
                    DownsampleWorkspace workspace;
                    workspace.alloc(width, height);
                    kernels.stage_16(workspace, plane.plane.samples, width, height,
                                     plane.plane.stride, 255);
                    ASSERT_EQ(plane.words(), widened_expected);
                }
            }
        }
    }
}

#if defined(__x86_64__)
// As for 8-bit samples, the work plane left behind shows which form ran: the
// 16-bit one-sweep form leaves biased 32-bit row sums in its ring, the
// reference the results of both passes. From AVX2 on, each level's 16-bit
// entry must take the one-sweep form for regions at least 16 wide and 2
// high, and the reference otherwise; below AVX2 always the reference.
TEST(DownsampleKernels, Each16BitEntryRunsTheFormTheRegionAllows) {
    std::mt19937 random(1729);
    for (const SimdLevel level : machine_simd_levels()) {
        DownsampleKernels kernels{};
        downsample_kernels_init(kernels, level);
        for (const int32_t width : {14, 15, 16, 17, 40, 200}) {
            for (const int32_t height : {1, 2, 3, 17}) {
                SCOPED_TRACE(testing::Message()
                             << simd_level_name(level) << ": " << width << "x" << height);
                const TestPlaneLayout layout{-1, 0, TestPlaneLayout::Fence::NONE, 2};
                TestPlane input(width, height, layout);
                input.fill_random_words(random, 1023);
                DownsampleWorkspace workspace;
                give_guarded_arrays(workspace, width, height, random());
                const std::vector<int32_t> leftovers = work_plane_of(workspace, height);

                TestPlane expected(width, height, layout);
                expected.set_words(input.words());
                const bool one_sweep = level >= SimdLevel::AVX2 &&
                                       width >= DOWNSAMPLE_16_FUSED_MIN_WIDTH_AVX2 && height >= 2;
                if (one_sweep) {
                    downsample_fused_16_avx2(expected.plane.samples, width, height,
                                             expected.plane.stride, 1023, workspace.samples.get(),
                                             workspace.stride);
                } else {
                    downsample_stage_16_reference(workspace, expected.plane.samples, width, height,
                                                  expected.plane.stride, 1023);
                }
                const std::vector<int32_t> expected_work = work_plane_of(workspace, height);
                if (height >= 2) {
                    ASSERT_NE(expected_work, leftovers);
                }

                std::copy(leftovers.begin(), leftovers.end(), workspace.samples.get());
                TestPlane plane(width, height, layout);
                plane.set_words(input.words());
                kernels.stage_16(workspace, plane.plane.samples, width, height, plane.plane.stride,
                                 1023);
                ASSERT_EQ(plane.words(), expected.words());
                ASSERT_EQ(work_plane_of(workspace, height), expected_work);
            }
        }
    }
}
#endif

TEST(DownsampleKernels, SelectingALevelMakesIts16BitEntryTheRunsEntry) {
    for (const SimdLevel level : machine_simd_levels()) {
        SCOPED_TRACE(simd_level_name(level));
        DownsampleKernels expected{};
        downsample_kernels_init(expected, level);
        downsample_kernels_select(level);
        EXPECT_EQ(downsample_kernels().stage_16, expected.stage_16);
    }
    downsample_kernels_select(SimdLevel::REFERENCE);
    EXPECT_EQ(downsample_kernels().stage_16, &downsample_stage_16_reference);
}

} // namespace
