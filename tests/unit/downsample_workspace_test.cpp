#include "downsample_workspace.h"
#include "simd_level_test.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

// Each test runs once per instruction-set level.
class DownsampleWorkspaceOnLevel : public SimdLevelTest {};

constexpr int32_t INT32_LOWEST = std::numeric_limits<int32_t>::min();
constexpr int32_t INT32_HIGHEST = std::numeric_limits<int32_t>::max();
const char* const MALLOC_FAILED = "^\nERROR: malloc failed!\n\n$";

int32_t& work_at(DownsampleWorkspace& workspace, int32_t r, int32_t x) {
    return workspace.samples[static_cast<size_t>(r * workspace.stride + x)];
}

// Distinct values that tell every work-plane position apart.
int32_t position_value(int32_t r, int32_t x) {
    return 1000 * r + x + 1;
}

void fill_work_plane(DownsampleWorkspace& workspace, int32_t rows) {
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t x = 0; x < workspace.stride; ++x) {
            work_at(workspace, r, x) = position_value(r, x);
        }
    }
}

// A kernel that picks the single sample at position tap - 7 of every line.
DownsampleKernel single_tap_kernel(int32_t tap, int32_t normaliser) {
    DownsampleKernel kernel{};
    kernel.taps[tap] = 1;
    kernel.normaliser = normaliser;
    return kernel;
}

int32_t clamp_to_line(int32_t i, int32_t n) {
    return i < 0 ? 0 : (i > n - 1 ? n - 1 : i);
}

// VmSize of this process in bytes.
rlim_t address_space_in_use() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    if (statm == nullptr || std::fscanf(statm, "%lu", &pages) != 1) {
        std::_Exit(3);
    }
    std::fclose(statm);
    return static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

TEST(DownsampleWorkspace, NewWorkspaceHasNoArrays) {
    const DownsampleWorkspace workspace;
    EXPECT_EQ(workspace.stride, 0);
    EXPECT_EQ(workspace.samples, nullptr);
    EXPECT_EQ(workspace.row_scratch, nullptr);
}

TEST(DownsampleWorkspace, AllocSetsStrideAndSizesBothArrays) {
    const struct {
        int32_t width;
        int32_t height;
    } cases[] = {{16, 8}, {8, 16}, {5, 5}, {1, 1}, {0, 0}, {0, 7}, {7, 0}};
    DownsampleWorkspace workspace;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        workspace.alloc(c.width, c.height);
        EXPECT_EQ(workspace.stride, c.width);
        ASSERT_NE(workspace.samples, nullptr);
        ASSERT_NE(workspace.row_scratch, nullptr);
        // Every element of both arrays holds a value (an undersized array
        // shows up under a memory checker).
        const size_t plane = static_cast<size_t>(c.width) * static_cast<size_t>(c.height);
        const size_t scratch = static_cast<size_t>(c.width > c.height ? c.width : c.height);
        for (size_t k = 0; k < plane; ++k) {
            workspace.samples[k] = static_cast<int32_t>(k);
        }
        for (size_t k = 0; k < scratch; ++k) {
            workspace.row_scratch[k] = -static_cast<int32_t>(k);
        }
        for (size_t k = 0; k < plane; ++k) {
            ASSERT_EQ(workspace.samples[k], static_cast<int32_t>(k));
        }
    }
}

TEST(DownsampleWorkspaceDeathTest, AllocOfAnImpossibleSizeReportsMallocFailed) {
    const struct {
        int32_t width;
        int32_t height;
    } cases[] = {
        {-1, 4},
        {4, -1},
        {INT32_LOWEST, 1},
        {-3, -3},
        {INT32_HIGHEST, INT32_HIGHEST},
        // A negative side is refused even where the product is 0.
        {-1, 0},
        {0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        EXPECT_EXIT(
            {
                DownsampleWorkspace workspace;
                workspace.alloc(c.width, c.height);
            },
            testing::ExitedWithCode(1), MALLOC_FAILED);
    }
}

// Under an address-space limit that holds one large work plane but not two,
// a second alloc of the same size only succeeds when the first work plane is
// released before the new one is requested.
TEST(DownsampleWorkspaceDeathTest, AllocReleasesTheHeldArraysBeforeAllocating) {
    constexpr int32_t side = 8192; // 256 MiB of ints
    constexpr rlim_t plane_bytes = rlim_t{side} * rlim_t{side} * sizeof(int32_t);
    EXPECT_EXIT(
        {
            DownsampleWorkspace workspace;
            rlimit limit{};
            limit.rlim_cur = address_space_in_use() + plane_bytes + plane_bytes / 2;
            limit.rlim_max = limit.rlim_cur;
            if (setrlimit(RLIMIT_AS, &limit) != 0) {
                std::_Exit(4);
            }
            workspace.alloc(side, side);
            // The limit must really forbid a second plane next to the first.
            // The probe calls malloc through a volatile pointer, so that the
            // compiler cannot drop the unused allocation and assume success.
            void* (*volatile probe)(size_t) = &std::malloc;
            void* second = probe(static_cast<size_t>(plane_bytes));
            if (second != nullptr) {
                std::_Exit(2);
            }
            workspace.alloc(side, side);
            std::_Exit(workspace.stride == side ? 0 : 5);
        },
        testing::ExitedWithCode(0), "");
}

TEST(DownsampleWorkspace, ClipValueTakesLowThenHighThenTheValue) {
    const struct {
        int32_t value;
        int32_t low;
        int32_t high;
        int32_t expected;
    } cases[] = {
        {0, 0, 255, 0},
        {255, 0, 255, 255},
        {128, 0, 255, 128},
        {-1, 0, 255, 0},
        {256, 0, 255, 255},
        {-135, 0, 255, 0},
        {391, 0, 255, 255},
        {INT32_LOWEST, 0, 255, 0},
        {INT32_HIGHEST, 0, 255, 255},
        {9, 10, 20, 10},
        {10, 10, 20, 10},
        {15, 10, 20, 15},
        {20, 10, 20, 20},
        {21, 10, 20, 20},
        {-7, -10, -5, -7},
        // With low above high the comparison with low comes first.
        {3, 10, 5, 10},
        {7, 10, 5, 10},
        {12, 10, 5, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " in " << c.low << " ... " << c.high);
        EXPECT_EQ(DownsampleWorkspace::clip_value(c.value, c.low, c.high), c.expected);
    }
}

TEST_P(DownsampleWorkspaceOnLevel, LoadRegionCopiesOnlyTheRegionAtTheWorkStride) {
    constexpr int32_t source_stride = 5;
    std::vector<uint8_t> source(static_cast<size_t>(source_stride * 3));
    for (size_t k = 0; k < source.size(); ++k) {
        source[k] = static_cast<uint8_t>(250 - 10 * static_cast<int>(k)); // wraps below 0
    }
    source[6] = 255;
    DownsampleWorkspace workspace;
    workspace.alloc(7, 4);
    fill_work_plane(workspace, 4);
    workspace.load_region(source.data(), 3, 2, source_stride);
    for (int32_t r = 0; r < 4; ++r) {
        for (int32_t x = 0; x < 7; ++x) {
            SCOPED_TRACE(testing::Message() << "row " << r << " column " << x);
            const int32_t expected = r < 2 && x < 3
                                         ? source[static_cast<size_t>(r * source_stride + x)]
                                         : position_value(r, x);
            EXPECT_EQ(work_at(workspace, r, x), expected);
        }
    }
    EXPECT_EQ(work_at(workspace, 1, 1), 255); // bytes are taken as 0 ... 255
}

TEST_P(DownsampleWorkspaceOnLevel, StoreRegionClipsIntoTheRegionOnly) {
    DownsampleWorkspace workspace;
    workspace.alloc(6, 3);
    const int32_t values[2][3] = {{-5, 0, 128}, {255, 256, 100000}};
    for (int32_t r = 0; r < 2; ++r) {
        for (int32_t x = 0; x < 3; ++x) {
            work_at(workspace, r, x) = values[r][x];
        }
    }
    constexpr int32_t destination_stride = 4;
    std::vector<uint8_t> destination(static_cast<size_t>(destination_stride * 3), 77);
    workspace.store_region(destination.data(), 3, 2, destination_stride, 0, 255);
    const std::vector<uint8_t> expected = {0, 0, 128, 77, 255, 255, 255, 77, 77, 77, 77, 77};
    EXPECT_EQ(destination, expected);

    std::vector<uint8_t> narrowed(static_cast<size_t>(destination_stride * 3), 77);
    workspace.store_region(narrowed.data(), 3, 2, destination_stride, 10, 200);
    const std::vector<uint8_t> expected_narrowed = {10,  10, 128, 77, 200, 200,
                                                    200, 77, 77,  77, 77,  77};
    EXPECT_EQ(narrowed, expected_narrowed);
}

// With a kernel of one tap, output j of a line is the sample at position
// 2j + tap - 7 after the edge rule, so this pins down the tap orientation, the
// clamping at both ends and that every sum reads the row as it was before the
// pass. The horizontal pass must not divide by the normaliser.
TEST_P(DownsampleWorkspaceOnLevel, HorizontalPassPicksClampedPositionsOfTheUnchangedRow) {
    constexpr int32_t rows = 3;
    DownsampleWorkspace workspace;
    workspace.alloc(12, rows + 1);
    for (int32_t tap = 0; tap < DOWNSAMPLE_KERNEL_TAPS; ++tap) {
        for (int32_t width = 1; width <= 11; ++width) {
            SCOPED_TRACE(testing::Message() << "tap " << tap << " width " << width);
            fill_work_plane(workspace, rows + 1);
            workspace.horizontal_pass(width, rows, single_tap_kernel(tap, 64));
            for (int32_t r = 0; r <= rows; ++r) {
                for (int32_t x = 0; x < workspace.stride; ++x) {
                    const bool output = r < rows && x < width / 2;
                    const int32_t expected =
                        output ? position_value(r, clamp_to_line(2 * x + tap - 7, width))
                               : position_value(r, x);
                    ASSERT_EQ(work_at(workspace, r, x), expected) << "row " << r << " x " << x;
                }
            }
        }
    }
}

TEST_P(DownsampleWorkspaceOnLevel, VerticalPassPicksClampedPositionsOfTheUnchangedColumn) {
    constexpr int32_t width = 7; // three result columns
    DownsampleWorkspace workspace;
    workspace.alloc(width + 1, 12);
    for (int32_t tap = 0; tap < DOWNSAMPLE_KERNEL_TAPS; ++tap) {
        for (int32_t height = 1; height <= 11; ++height) {
            SCOPED_TRACE(testing::Message() << "tap " << tap << " height " << height);
            fill_work_plane(workspace, 12);
            workspace.vertical_pass(width, height, single_tap_kernel(tap, 1));
            for (int32_t r = 0; r < 12; ++r) {
                for (int32_t x = 0; x < workspace.stride; ++x) {
                    const bool output = r < height / 2 && x < width / 2;
                    const int32_t expected =
                        output ? position_value(clamp_to_line(2 * r + tap - 7, height), x)
                               : position_value(r, x);
                    ASSERT_EQ(work_at(workspace, r, x), expected) << "row " << r << " x " << x;
                }
            }
        }
    }
}

TEST_P(DownsampleWorkspaceOnLevel, DownsampleRegionComposesBothPasses) {
    DownsampleWorkspace workspace;
    workspace.alloc(9, 9);
    for (int32_t tap = 0; tap < DOWNSAMPLE_KERNEL_TAPS; ++tap) {
        SCOPED_TRACE(testing::Message() << "tap " << tap);
        fill_work_plane(workspace, 9);
        workspace.downsample_region(9, 7, single_tap_kernel(tap, 1));
        for (int32_t k = 0; k < 3; ++k) {
            for (int32_t j = 0; j < 4; ++j) {
                EXPECT_EQ(work_at(workspace, k, j),
                          position_value(clamp_to_line(2 * k + tap - 7, 7),
                                         clamp_to_line(2 * j + tap - 7, 9)))
                    << "row " << k << " column " << j;
            }
        }
    }
}

// The vertical pass adds (N * N) / 2 and divides by N * N, truncating toward
// zero, so halves go up and negative sums round toward zero as well.
TEST_P(DownsampleWorkspaceOnLevel, VerticalPassRoundsWithTheKernelsNormaliser) {
    const struct {
        int32_t normaliser;
        int32_t sum;
        int32_t expected;
    } cases[] = {
        {64, 0, 0},       {64, 2047, 0},      {64, 2048, 1},       {64, 6143, 1},   {64, 6144, 2},
        {64, -2048, 0},   {64, -2049, 0},     {64, -6143, 0},      {64, -6144, -1}, {64, -6145, -1},
        {64, -10240, -2}, {64, 1601400, 391}, {64, -556920, -135}, {2, 1, 0},       {2, 2, 1},
        {2, -2, 0},       {2, -3, 0},         {2, -6, -1},         {2, -7, -1},     {1, -5, -5},
        {1, 17, 17},      {3, 4, 0},          {3, 5, 1},           {3, -13, -1},
    };
    DownsampleWorkspace workspace;
    workspace.alloc(2, 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "N " << c.normaliser << " sum " << c.sum);
        work_at(workspace, 0, 0) = c.sum;
        work_at(workspace, 1, 0) = 999;
        workspace.vertical_pass(2, 2, single_tap_kernel(7, c.normaliser));
        EXPECT_EQ(work_at(workspace, 0, 0), c.expected);
        EXPECT_EQ(work_at(workspace, 1, 0), 999);
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, DownsampleWorkspaceOnLevel, every_simd_level(),
                         simd_level_test_name);

} // namespace
