// The downsampler: the work plane and its reference passes against
// hand-worked values and a direct formula, and downsample_picture at every
// instruction-set level against hand-worked values and the two-dimensional
// formula of a stage written out independently here.

#include "downsample.h"
#include "guarded_workspace.h"
#include "kernel_levels.h"
#include "test_plane.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <random>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int32_t INT32_LOWEST = std::numeric_limits<int32_t>::min();
constexpr int32_t INT32_HIGHEST = std::numeric_limits<int32_t>::max();
const char* const MALLOC_FAILED = "^\nERROR: malloc failed!\n\n$";

// The filter, written out independently of the program's table.
const int32_t TAPS[15] = {0, 2, 0, -4, -3, 5, 19, 26, 19, 5, -3, -4, 0, 2, 0};

int32_t clamp_to_line(int32_t i, int32_t n) {
    return i < 0 ? 0 : (i > n - 1 ? n - 1 : i);
}

int32_t& work_at(DownsampleWorkspace& workspace, int32_t r, int32_t x) {
    return workspace.samples[static_cast<size_t>(r) * static_cast<size_t>(workspace.stride) +
                             static_cast<size_t>(x)];
}

void fill(TestPlane& plane, const std::function<int(int32_t r, int32_t x)>& value) {
    for (int32_t r = 0; r < plane.plane.height; ++r) {
        for (int32_t x = 0; x < plane.plane.width; ++x) {
            plane.at(r, x) = static_cast<uint8_t>(value(r, x));
        }
    }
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

// ---------------------------------------------------------------------------
// The workspace and its reference passes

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

TEST(DownsampleWorkspace, LoadRegionCopiesOnlyTheRegionAtTheWorkStride) {
    // A 3 x 2 region in rows 5 bytes apart, bytes above 127 among them.
    TestPlane source(3, 2, {5});
    fill(source, [](int32_t r, int32_t x) { return 200 + 20 * (3 * r + x); });
    source.at(1, 1) = 255;
    DownsampleWorkspace workspace;
    give_guarded_arrays(workspace, 7, 4, 11);
    const std::vector<int32_t> before = work_plane_of(workspace, 4);
    workspace.load_region(source.plane.samples, 3, 2, source.plane.stride);
    for (int32_t r = 0; r < 4; ++r) {
        for (int32_t x = 0; x < 7; ++x) {
            SCOPED_TRACE(testing::Message() << "row " << r << " column " << x);
            const int32_t expected =
                r < 2 && x < 3 ? source.at(r, x) : before[static_cast<size_t>(7 * r + x)];
            EXPECT_EQ(work_at(workspace, r, x), expected);
        }
    }
    EXPECT_EQ(work_at(workspace, 1, 1), 255); // bytes are taken as 0 ... 255
    EXPECT_EQ(work_at(workspace, 0, 2), 240);
    EXPECT_TRUE(workspace_guards_intact(workspace, 4));
}

TEST(DownsampleWorkspace, StoreRegionClipsToBytesIntoTheRegionOnly) {
    DownsampleWorkspace workspace;
    workspace.alloc(6, 3);
    const int32_t values[2][4] = {{-5, 0, 128, INT32_LOWEST}, {255, 256, 100000, INT32_HIGHEST}};
    for (int32_t r = 0; r < 2; ++r) {
        for (int32_t x = 0; x < 4; ++x) {
            work_at(workspace, r, x) = values[r][x];
        }
    }
    // A plane of 5 x 3 samples, rows 8 bytes apart; the region is its
    // top-left 4 x 2.
    TestPlane destination(5, 3, {8}, 77);
    workspace.store_region(destination.plane.samples, 4, 2, destination.plane.stride);
    const std::vector<uint8_t> expected = {0,   0,   128, 0,   77, //
                                           255, 255, 255, 255, 77, //
                                           77,  77,  77,  77,  77};
    EXPECT_EQ(destination.samples(), expected);
    EXPECT_TRUE(destination.guards_intact());
}

// Random work-plane values (far outside 0 ... 255, so that any misplaced
// weight shows) in rows and columns beyond the region as well.
void fill_work_plane_randomly(DownsampleWorkspace& workspace, int32_t rows, std::mt19937& random) {
    std::uniform_int_distribution<int32_t> value(-(1 << 20), 1 << 20);
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t x = 0; x < workspace.stride; ++x) {
            work_at(workspace, r, x) = value(random);
        }
    }
}

// Output j of a row is the filter sum centred on column 2j with the edge
// rule, formed from the row as it was before the pass and not divided;
// every other value of the work plane keeps its value.
TEST(DownsampleWorkspace, HorizontalPassIsTheClampedFilterSumOfTheUnchangedRow) {
    constexpr int32_t stride = 26;
    constexpr int32_t rows = 3;
    std::mt19937 random(15);
    DownsampleWorkspace workspace;
    workspace.alloc(stride, rows + 1);
    for (int32_t width = 1; width < stride; ++width) {
        SCOPED_TRACE(testing::Message() << "width " << width);
        fill_work_plane_randomly(workspace, rows + 1, random);
        const std::vector<int32_t> before(workspace.samples.get(),
                                          workspace.samples.get() + stride * (rows + 1));
        workspace.horizontal_pass(width, rows);
        for (int32_t r = 0; r <= rows; ++r) {
            for (int32_t x = 0; x < stride; ++x) {
                int32_t expected = before[static_cast<size_t>(r * stride + x)];
                if (r < rows && x < width / 2) {
                    expected = 0;
                    for (int32_t t = 0; t < 15; ++t) {
                        expected +=
                            TAPS[t] * before[static_cast<size_t>(
                                          r * stride + clamp_to_line(2 * x + t - 7, width))];
                    }
                }
                ASSERT_EQ(work_at(workspace, r, x), expected) << "row " << r << " column " << x;
            }
        }
    }
}

// Output k of a column is the filter sum centred on row 2k with the edge
// rule, formed from the column as it was before the pass, plus 2048 and
// divided by 4096 with truncation toward zero.
TEST(DownsampleWorkspace, VerticalPassIsTheRoundedClampedFilterSumOfTheUnchangedColumn) {
    constexpr int32_t stride = 8;
    constexpr int32_t width = 7; // three result columns
    constexpr int32_t rows = 26;
    std::mt19937 random(16);
    DownsampleWorkspace workspace;
    workspace.alloc(stride, rows);
    for (int32_t height = 1; height < rows; ++height) {
        SCOPED_TRACE(testing::Message() << "height " << height);
        fill_work_plane_randomly(workspace, rows, random);
        const std::vector<int32_t> before(workspace.samples.get(),
                                          workspace.samples.get() + stride * rows);
        workspace.vertical_pass(width, height);
        for (int32_t r = 0; r < rows; ++r) {
            for (int32_t x = 0; x < stride; ++x) {
                int32_t expected = before[static_cast<size_t>(r * stride + x)];
                if (r < height / 2 && x < width / 2) {
                    int32_t sum = 0;
                    for (int32_t t = 0; t < 15; ++t) {
                        sum += TAPS[t] * before[static_cast<size_t>(
                                             clamp_to_line(2 * r + t - 7, height) * stride + x)];
                    }
                    expected = (sum + 2048) / 4096;
                }
                ASSERT_EQ(work_at(workspace, r, x), expected) << "row " << r << " column " << x;
            }
        }
    }
}

// In a column of two values a over b the only output's sum is 45 a + 19 b
// (the taps at and above the centre reach a, the others b), so any sum can be
// set up. Halves go up; negative sums are truncated toward zero after the
// rounding is added, as a signed division does.
TEST(DownsampleWorkspace, VerticalPassRoundsHalvesUpAndTruncatesTowardZero) {
    const struct {
        int32_t sum;
        int32_t expected;
    } cases[] = {
        {0, 0},       {2047, 0},    {2048, 1},      {6143, 1},       {6144, 2},
        {-2048, 0},   {-2049, 0},   {-6143, 0},     {-6144, -1},     {-6145, -1},
        {-10240, -2}, {-10241, -2}, {1601400, 391}, {-556920, -135},
    };
    DownsampleWorkspace workspace;
    workspace.alloc(2, 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "sum " << c.sum);
        int32_t a = c.sum / 45 - 19;
        while ((c.sum - 45 * a) % 19 != 0) {
            ++a;
        }
        const int32_t b = (c.sum - 45 * a) / 19;
        ASSERT_EQ(45 * a + 19 * b, c.sum);
        work_at(workspace, 0, 0) = a;
        work_at(workspace, 1, 0) = b;
        work_at(workspace, 0, 1) = 999;
        workspace.vertical_pass(2, 2);
        EXPECT_EQ(work_at(workspace, 0, 0), c.expected);
        EXPECT_EQ(work_at(workspace, 1, 0), b);
        EXPECT_EQ(work_at(workspace, 0, 1), 999);
    }
}

// Every row 0, 16, 32, ..., 240.
int ramp(int32_t, int32_t x) {
    return 16 * x;
}

TEST(DownsampleWorkspace, RampRowSumsBeforeNormalising) {
    TestPlane plane(16, 16);
    fill(plane, ramp);
    DownsampleWorkspace workspace;
    workspace.alloc(16, 16);
    workspace.load_region(plane.plane.samples, 16, 16, 16);
    workspace.horizontal_pass(16, 16);
    const int32_t expected_sums[8] = {256, 2000, 4160, 6144, 8192, 10208, 12256, 14384};
    for (int32_t r = 0; r < 16; ++r) {
        for (int32_t x = 0; x < 16; ++x) {
            const int32_t expected = x < 8 ? expected_sums[x] : ramp(r, x);
            EXPECT_EQ(work_at(workspace, r, x), expected) << "row " << r << " column " << x;
        }
    }
}

TEST(DownsampleWorkspace, LineOfFourSamplesWeighsItsInputs) {
    // Row i of the table: the sums of outputs 0 and 1 for a 1 at input i.
    const int32_t weights[4][2] = {{45, 0}, {19, 19}, {5, 26}, {-5, 19}};
    DownsampleWorkspace workspace;
    workspace.alloc(4, 4);
    for (int32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        for (int32_t x = 0; x < 4; ++x) {
            work_at(workspace, 0, x) = x == i ? 1 : 0;
        }
        workspace.horizontal_pass(4, 1);
        EXPECT_EQ(work_at(workspace, 0, 0), weights[i][0]);
        EXPECT_EQ(work_at(workspace, 0, 1), weights[i][1]);
    }
}

// The filtered values before they are clipped: an impulse gives -5 two
// outputs from its centre, a step -7 and 275.
TEST(DownsampleWorkspace, DownsampleRegionLeavesFilteredValuesUnclipped) {
    TestPlane impulse(16, 16);
    impulse.at(8, 8) = 255;
    DownsampleWorkspace workspace;
    workspace.alloc(16, 16);
    workspace.load_region(impulse.plane.samples, 16, 16, 16);
    workspace.downsample_region(16, 16);
    const struct {
        int32_t r;
        int32_t x;
        int32_t filtered;
    } impulse_cases[] = {
        {4, 4, 42}, {3, 4, 8},  {5, 4, 8},  {4, 3, 8},  {4, 5, 8},  {3, 3, 2},
        {3, 5, 2},  {5, 3, 2},  {5, 5, 2},  {1, 4, 3},  {7, 4, 3},  {4, 1, 3},
        {4, 7, 3},  {2, 4, -5}, {6, 4, -5}, {4, 2, -5}, {4, 6, -5},
    };
    for (const auto& c : impulse_cases) {
        EXPECT_EQ(work_at(workspace, c.r, c.x), c.filtered) << "row " << c.r << " column " << c.x;
    }

    TestPlane step(8, 8);
    fill(step, [](int32_t, int32_t x) { return x < 4 ? 0 : 255; });
    workspace.alloc(8, 8);
    workspace.load_region(step.plane.samples, 8, 8, 8);
    workspace.downsample_region(8, 8);
    const int32_t filtered[4] = {-7, 0, 179, 275};
    for (int32_t r = 0; r < 4; ++r) {
        for (int32_t x = 0; x < 4; ++x) {
            EXPECT_EQ(work_at(workspace, r, x), filtered[x]) << "row " << r << " column " << x;
        }
    }
}

// ---------------------------------------------------------------------------
// An independent reference of downsample_picture, written straight from the
// two-dimensional formula of one stage:
//   out(k, j) = clip((sum_t sum_u T_t T_u P(clamp(2k + u - 7), clamp(2j + t - 7)) + 2048) / 4096)

struct ReferencePlane {
    int32_t stride = 0; // the plane's full width
    int32_t width = 0;  // the present region
    int32_t height = 0;
    std::vector<uint8_t> bytes; // the whole plane, rows `stride` apart
};

void reference_stage(ReferencePlane& plane) {
    const int32_t width = plane.width;
    const int32_t height = plane.height;
    const int32_t out_width = width / 2;
    const int32_t out_height = height / 2;
    std::vector<uint8_t> result(static_cast<size_t>(out_width) * static_cast<size_t>(out_height));
    for (int32_t k = 0; k < out_height; ++k) {
        for (int32_t j = 0; j < out_width; ++j) {
            int32_t sum = 0;
            for (int32_t t = 0; t < 15; ++t) {
                for (int32_t u = 0; u < 15; ++u) {
                    const int32_t r = clamp_to_line(2 * k + u - 7, height);
                    const int32_t x = clamp_to_line(2 * j + t - 7, width);
                    sum +=
                        TAPS[t] * TAPS[u] * plane.bytes[static_cast<size_t>(r * plane.stride + x)];
                }
            }
            const int32_t value = (sum + 2048) / 4096;
            result[static_cast<size_t>(k * out_width + j)] =
                static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
        }
    }
    for (int32_t k = 0; k < out_height; ++k) {
        for (int32_t j = 0; j < out_width; ++j) {
            plane.bytes[static_cast<size_t>(k * plane.stride + j)] =
                result[static_cast<size_t>(k * out_width + j)];
        }
    }
    plane.width = out_width;
    plane.height = out_height;
}

struct ReferencePicture {
    ReferencePlane planes[3];
};

ReferencePicture snapshot(const TestPicture& picture) {
    ReferencePicture reference;
    const TestPlane* planes[3] = {&picture.y, &picture.u, &picture.v};
    for (int p = 0; p < 3; ++p) {
        reference.planes[p].stride = planes[p]->plane.width;
        reference.planes[p].width = planes[p]->plane.width;
        reference.planes[p].height = planes[p]->plane.height;
        reference.planes[p].bytes = planes[p]->samples();
    }
    return reference;
}

// `stages` stages, each on the present regions of the three planes, which it
// halves; once every region is empty nothing changes any more.
void reference_downsample(ReferencePicture& picture, int32_t stages) {
    for (int32_t stage = 0; stage < stages; ++stage) {
        bool empty = true;
        for (ReferencePlane& plane : picture.planes) {
            empty = empty && plane.width == 0 && plane.height == 0;
        }
        if (empty) {
            break;
        }
        for (ReferencePlane& plane : picture.planes) {
            reference_stage(plane);
        }
    }
}

// The whole planes hold the expected bytes; the Picture's planes have the
// result sizes, with their strides and samples unchanged; the frame size
// stays; no guard byte changed.
void expect_same_picture(const TestPicture& picture, const ReferencePicture& expected) {
    const TestPlane* planes[3] = {&picture.y, &picture.u, &picture.v};
    const Plane* result[3] = {&picture.picture.y, &picture.picture.u, &picture.picture.v};
    const char* names[3] = {"y", "u", "v"};
    for (int p = 0; p < 3; ++p) {
        SCOPED_TRACE(names[p]);
        EXPECT_EQ(planes[p]->samples(), expected.planes[p].bytes);
        EXPECT_EQ(result[p]->width, expected.planes[p].width);
        EXPECT_EQ(result[p]->height, expected.planes[p].height);
        EXPECT_EQ(result[p]->stride, planes[p]->plane.stride);
        EXPECT_EQ(result[p]->samples, planes[p]->plane.samples);
    }
    EXPECT_EQ(picture.picture.width, picture.y.plane.width);
    EXPECT_EQ(picture.picture.height, picture.y.plane.height);
    EXPECT_TRUE(picture.guards_intact());
}

// ---------------------------------------------------------------------------
// downsample_picture at every level

class DownsamplePicture : public KernelLevelTest {};

// Widths whose regions the forms of every level take: the reference below
// 40, SSE2 from 40, AVX2 from 72, AVX-512 from 144.
const int32_t LEVEL_WIDTHS[] = {16, 48, 80, 160, 320};

TEST_P(DownsamplePicture, ZeroOrNegativeStagesTouchNothing) {
    for (const int32_t stages : {0, -1, -5, INT32_LOWEST}) {
        SCOPED_TRACE(stages);
        TestPicture picture(160, 16, {171, 3});
        std::mt19937 random(static_cast<uint32_t>(stages));
        picture.fill_random(random);
        const std::vector<uint8_t> y = picture.y.samples();
        const std::vector<uint8_t> u = picture.u.samples();
        const std::vector<uint8_t> v = picture.v.samples();
        DownsampleWorkspace workspace;
        give_guarded_arrays(workspace, 160, 16, 5);
        const std::vector<int32_t> work_before = work_plane_of(workspace, 16);
        const std::vector<int32_t> scratch_before = row_scratch_of(workspace, 16);

        downsample_picture(picture.picture, workspace, stages);

        EXPECT_EQ(picture.y.samples(), y);
        EXPECT_EQ(picture.u.samples(), u);
        EXPECT_EQ(picture.v.samples(), v);
        EXPECT_TRUE(picture.guards_intact());
        const Plane* planes[3] = {&picture.y.plane, &picture.u.plane, &picture.v.plane};
        const Plane* result[3] = {&picture.picture.y, &picture.picture.u, &picture.picture.v};
        for (int p = 0; p < 3; ++p) {
            EXPECT_EQ(result[p]->width, planes[p]->width);
            EXPECT_EQ(result[p]->height, planes[p]->height);
            EXPECT_EQ(result[p]->stride, planes[p]->stride);
            EXPECT_EQ(result[p]->samples, planes[p]->samples);
        }
        EXPECT_EQ(workspace.stride, 160);
        EXPECT_EQ(work_plane_of(workspace, 16), work_before);
        EXPECT_EQ(row_scratch_of(workspace, 16), scratch_before);
    }
}

TEST_P(DownsamplePicture, ConstantPlanesKeepTheirValue) {
    for (const int32_t width : {16, 320}) {
        TestPicture picture(width, 48);
        DownsampleWorkspace workspace;
        workspace.alloc(width, 48);
        for (int c = 0; c <= 255; ++c) {
            SCOPED_TRACE(testing::Message() << "width " << width << " value " << c);
            for (TestPlane* plane : {&picture.y, &picture.u, &picture.v}) {
                fill(*plane, [c](int32_t, int32_t) { return c; });
            }
            picture.picture = Picture{picture.y.plane, picture.u.plane, picture.v.plane, width, 48};
            downsample_picture(picture.picture, workspace, 2);
            for (const TestPlane* plane : {&picture.y, &picture.u, &picture.v}) {
                ASSERT_EQ(plane->samples(), std::vector<uint8_t>(plane_byte_count(plane->plane),
                                                                 static_cast<uint8_t>(c)));
            }
        }
    }
}

TEST_P(DownsamplePicture, RampRowsGiveTheirFilteredValuesAndKeepTheRest) {
    TestPicture picture(16, 16);
    fill(picture.y, ramp);
    fill(picture.u, [](int32_t, int32_t) { return 128; });
    fill(picture.v, [](int32_t, int32_t) { return 128; });
    DownsampleWorkspace workspace;
    workspace.alloc(16, 16);
    downsample_picture(picture.picture, workspace, 1);

    const int expected_row[8] = {4, 31, 65, 96, 128, 160, 192, 225};
    for (int32_t r = 0; r < 16; ++r) {
        for (int32_t x = 0; x < 16; ++x) {
            const int expected = r < 8 && x < 8 ? expected_row[x] : ramp(r, x);
            EXPECT_EQ(picture.y.at(r, x), expected) << "row " << r << " column " << x;
        }
    }
    EXPECT_EQ(picture.picture.y.width, 8);
    EXPECT_EQ(picture.picture.y.height, 8);
    EXPECT_TRUE(picture.guards_intact());
}

// Columns (or rows) alternating 0, 255: inside, every output is the mean
// 127.5 with the half going up; the two outputs at the start of a line and
// the three at its end see the edge rule: 64, 139, 128, ..., 128, 135, 120, 139.
TEST_P(DownsamplePicture, AlternatingColumnsOrRowsFilterToTheirMeanInside) {
    const auto expected_at = [](int32_t j, int32_t outputs) {
        if (j < 2) {
            return j == 0 ? 64 : 139;
        }
        if (j >= outputs - 3) {
            const int end[3] = {135, 120, 139};
            return end[j - (outputs - 3)];
        }
        return 128;
    };
    for (const int32_t width : LEVEL_WIDTHS) {
        for (const int32_t height : {16, 40}) {
            for (const bool columns : {true, false}) {
                SCOPED_TRACE(testing::Message()
                             << width << "x" << height
                             << (columns ? " alternating columns" : " alternating rows"));
                TestPicture picture(width, height, {width + 9, 1});
                fill(picture.y, [columns](int32_t r, int32_t x) {
                    return (columns ? x : r) % 2 == 0 ? 0 : 255;
                });
                DownsampleWorkspace workspace;
                workspace.alloc(width, height);
                downsample_picture(picture.picture, workspace, 1);
                for (int32_t r = 0; r < height / 2; ++r) {
                    for (int32_t x = 0; x < width / 2; ++x) {
                        const int expected =
                            columns ? expected_at(x, width / 2) : expected_at(r, height / 2);
                        ASSERT_EQ(picture.y.at(r, x), expected) << "row " << r << " column " << x;
                    }
                }
                EXPECT_TRUE(picture.guards_intact());
            }
        }
    }
}

// A single 255 at row 8, column 2c of a region of 0 spreads around output
// (4, c) with the products of the taps: 42 at the centre, 8 and 2 next to it,
// 3 three outputs away, and 0 where the filtered value is -5; outputs more
// than three away see no tap.
TEST_P(DownsamplePicture, ImpulseSpreadsWithTheFilterWeights) {
    const struct {
        int32_t dr;
        int32_t dx;
        int value;
    } spread[] = {
        {0, 0, 42}, {-1, 0, 8}, {1, 0, 8}, {0, -1, 8}, {0, 1, 8}, {-1, -1, 2},
        {-1, 1, 2}, {1, -1, 2}, {1, 1, 2}, {-3, 0, 3}, {3, 0, 3}, {0, -3, 3},
        {0, 3, 3},  {-2, 0, 0}, {2, 0, 0}, {0, -2, 0}, {0, 2, 0},
    };
    for (const int32_t width : LEVEL_WIDTHS) {
        SCOPED_TRACE(testing::Message() << "width " << width);
        const int32_t centre = width / 4;
        TestPicture picture(width, 16);
        picture.y.at(8, 2 * centre) = 255;
        DownsampleWorkspace workspace;
        workspace.alloc(width, 16);
        downsample_picture(picture.picture, workspace, 1);
        for (const auto& s : spread) {
            EXPECT_EQ(picture.y.at(4 + s.dr, centre + s.dx), s.value)
                << "row " << 4 + s.dr << " column " << centre + s.dx;
        }
        for (int32_t r = 0; r < 8; ++r) {
            for (int32_t x = 0; x < width / 2; ++x) {
                if (r - 4 > 3 || 4 - r > 3 || x - centre > 3 || centre - x > 3) {
                    ASSERT_EQ(picture.y.at(r, x), 0) << "row " << r << " column " << x;
                }
            }
        }
    }
}

// Columns 0 ... 3 at 0 and the rest at 255: the first four outputs of every
// row are filtered to -7, 0, 179 and 275 and stored as 0, 0, 179, 255. In a
// wider region output 4 still reaches column 2 with its tap of 2 at -6, so
// it holds 62 * 255 / 64, rounded: 247; all later outputs lie in the bright
// part.
TEST_P(DownsamplePicture, StepIsFilteredBeforeItIsClipped) {
    for (const int32_t width : {8, 48, 80, 160, 320}) {
        SCOPED_TRACE(testing::Message() << "width " << width);
        TestPicture picture(width, 8);
        fill(picture.y, [](int32_t, int32_t x) { return x < 4 ? 0 : 255; });
        DownsampleWorkspace workspace;
        workspace.alloc(width, 8);
        downsample_picture(picture.picture, workspace, 1);
        const int stored[4] = {0, 0, 179, 255};
        for (int32_t r = 0; r < 4; ++r) {
            for (int32_t x = 0; x < width / 2; ++x) {
                ASSERT_EQ(picture.y.at(r, x), x < 4 ? stored[x] : (x == 4 ? 247 : 255))
                    << "row " << r << " column " << x;
            }
        }
    }
}

TEST_P(DownsamplePicture, SmallestPictureForOneStage) {
    // Each 2 x 2 chroma region a, b over c, d yields one sample,
    // (2025 a + 855 b + 855 c + 361 d + 2048) / 4096; the first two cases
    // carry their values worked out by hand (-1: none).
    const struct {
        int a, b, c, d;
        int hand_worked_u;
    } chroma_cases[] = {
        {255, 0, 0, 0, 126},      {10, 20, 30, 40, 19},   {0, 0, 0, 0, -1},
        {255, 255, 255, 255, -1}, {0, 255, 255, 255, -1}, {7, 200, 13, 91, -1},
        {128, 129, 127, 1, -1},   {1, 2, 3, 250, -1},
    };
    for (const auto& c : chroma_cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " / " << c.c << " " << c.d);
        TestPicture picture(4, 4);
        fill(picture.y, [](int32_t r, int32_t x) { return 40 * r + 10 * x; });
        const int u_values[2][2] = {{c.a, c.b}, {c.c, c.d}};
        const int v_values[2][2] = {{c.d, c.c}, {c.b, c.a}};
        fill(picture.u, [&u_values](int32_t r, int32_t x) { return u_values[r][x]; });
        fill(picture.v, [&v_values](int32_t r, int32_t x) { return v_values[r][x]; });
        DownsampleWorkspace workspace;
        workspace.alloc(4, 4);
        downsample_picture(picture.picture, workspace, 1);

        EXPECT_EQ(picture.y.at(0, 0), 11);
        EXPECT_EQ(picture.y.at(0, 1), 29);
        EXPECT_EQ(picture.y.at(1, 0), 82);
        EXPECT_EQ(picture.y.at(1, 1), 100);
        EXPECT_EQ(picture.y.at(0, 2), 20); // outside the result: as read
        EXPECT_EQ(picture.y.at(3, 3), 150);
        const int expected_u = (2025 * c.a + 855 * c.b + 855 * c.c + 361 * c.d + 2048) / 4096;
        const int expected_v = (2025 * c.d + 855 * c.c + 855 * c.b + 361 * c.a + 2048) / 4096;
        EXPECT_EQ(picture.u.at(0, 0), expected_u);
        EXPECT_EQ(picture.v.at(0, 0), expected_v);
        if (c.hand_worked_u >= 0) {
            EXPECT_EQ(picture.u.at(0, 0), c.hand_worked_u);
        }
        EXPECT_EQ(picture.u.at(1, 1), c.d);
        EXPECT_EQ(picture.picture.y.width, 2);
        EXPECT_EQ(picture.picture.u.width, 1);
        EXPECT_EQ(picture.picture.v.height, 1);
        EXPECT_TRUE(picture.guards_intact());
    }
}

TEST_P(DownsamplePicture, WholePictureOfSixteenBySixteen) {
    TestPicture picture(16, 16, {21, 7});
    fill(picture.y, ramp);
    fill(picture.u, [](int32_t, int32_t) { return 128; });
    fill(picture.v, [](int32_t r, int32_t) { return 32 * r; });
    DownsampleWorkspace workspace;
    workspace.alloc(16, 16);
    downsample_picture(picture.picture, workspace, 1);

    const int expected_row[8] = {4, 31, 65, 96, 128, 160, 192, 225};
    for (int32_t r = 0; r < 8; ++r) {
        for (int32_t x = 0; x < 8; ++x) {
            EXPECT_EQ(picture.y.at(r, x), expected_row[x]) << "y row " << r << " column " << x;
        }
    }
    const int expected_v_row[4] = {8, 62, 129, 194};
    for (int32_t r = 0; r < 8; ++r) {
        for (int32_t x = 0; x < 8; ++x) {
            EXPECT_EQ(picture.u.at(r, x), 128) << "u row " << r << " column " << x;
            const int expected_v = r < 4 && x < 4 ? expected_v_row[r] : 32 * r;
            EXPECT_EQ(picture.v.at(r, x), expected_v) << "v row " << r << " column " << x;
        }
    }
    EXPECT_EQ(picture.picture.u.width, 4);
    EXPECT_EQ(picture.picture.u.height, 4);
    EXPECT_EQ(picture.picture.u.stride, 11);
    EXPECT_TRUE(picture.guards_intact());
}

// s stages equal s - 1 stages followed by one stage of a picture that holds
// just the reduced top-left regions; samples outside the last stage's result
// regions keep what the earlier stages left there.
TEST_P(DownsamplePicture, EachStageWorksOnTheReducedTopLeftRegion) {
    const struct {
        int32_t width;
        int32_t height;
        int32_t stages;
    } cases[] = {{32, 32, 2}, {24, 40, 2}, {64, 32, 3}, {48, 48, 4}, {320, 48, 2}, {176, 144, 3}};
    std::mt19937 random(20240517);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " s " << c.stages);
        TestPicture earlier(c.width, c.height);
        earlier.fill_random(random);
        TestPicture full(c.width, c.height, {c.width + 3});
        full.y.set_samples(earlier.y.samples());
        full.u.set_samples(earlier.u.samples());
        full.v.set_samples(earlier.v.samples());
        DownsampleWorkspace workspace;
        workspace.alloc(c.width, c.height);
        downsample_picture(earlier.picture, workspace, c.stages - 1);
        downsample_picture(full.picture, workspace, c.stages);

        const int32_t width = c.width >> (c.stages - 1);
        const int32_t height = c.height >> (c.stages - 1);
        ASSERT_EQ(earlier.picture.y.width, width);
        ASSERT_EQ(earlier.picture.y.height, height);
        TestPicture reduced(width, height);
        const TestPlane* earlier_planes[3] = {&earlier.y, &earlier.u, &earlier.v};
        TestPlane* reduced_planes[3] = {&reduced.y, &reduced.u, &reduced.v};
        const TestPlane* full_planes[3] = {&full.y, &full.u, &full.v};
        for (int p = 0; p < 3; ++p) {
            fill(*reduced_planes[p],
                 [&](int32_t r, int32_t x) { return earlier_planes[p]->at(r, x); });
        }
        DownsampleWorkspace small_workspace;
        small_workspace.alloc(width, height);
        downsample_picture(reduced.picture, small_workspace, 1);

        for (int p = 0; p < 3; ++p) {
            SCOPED_TRACE(p);
            const TestPlane& plane = *full_planes[p];
            const int32_t result_width = reduced_planes[p]->plane.width / 2;
            const int32_t result_height = reduced_planes[p]->plane.height / 2;
            for (int32_t r = 0; r < plane.plane.height; ++r) {
                for (int32_t x = 0; x < plane.plane.width; ++x) {
                    const int expected = r < result_height && x < result_width
                                             ? reduced_planes[p]->at(r, x)
                                             : earlier_planes[p]->at(r, x);
                    ASSERT_EQ(plane.at(r, x), expected) << "row " << r << " column " << x;
                }
            }
        }
        EXPECT_TRUE(full.guards_intact());
    }
}

// downsample_picture against the direct formula on random planes of many
// sizes, including sizes that are not multiples of 2^(s+1), odd sizes, stage
// counts far beyond what empties the planes, rows with gaps, starts of every
// alignment and workspaces larger than the picture. Guards around every
// array catch writes outside it; the leftovers in the work plane must not
// matter.
TEST_P(DownsamplePicture, MatchesTheDirectFormulaOnRandomPlanesOfManySizes) {
    const struct {
        int32_t width;
        int32_t height;
    } sizes[] = {
        {0, 0},  {0, 8},   {8, 0},    {1, 1},   {1, 20},   {20, 1},  {2, 2},
        {3, 2},  {2, 3},   {3, 3},    {4, 4},   {5, 5},    {7, 3},   {6, 10},
        {8, 8},  {9, 17},  {15, 15},  {16, 16}, {17, 16},  {24, 40}, {33, 31},
        {50, 6}, {64, 48}, {100, 70}, {81, 34}, {146, 20}, {163, 9}, {300, 18},
    };
    // Extra bytes at the end of each luma row, and bytes before the first row.
    const struct {
        int32_t extra;
        size_t offset;
    } layouts[] = {{-1, 0}, {13, 0}, {-1, 1}, {7, 33}, {64, 17}};
    const int32_t stage_counts[] = {1, 2, 3, 5, 31, INT32_HIGHEST};
    std::mt19937 random(7);
    std::bernoulli_distribution bright(0.5);
    size_t layout_index = 0;
    for (const auto& size : sizes) {
        for (const int32_t stages : stage_counts) {
            for (const int32_t extra : {0, 5}) {
                for (const bool extremes : {false, true}) {
                    const auto& layout = layouts[layout_index++ % std::size(layouts)];
                    SCOPED_TRACE(testing::Message()
                                 << size.width << "x" << size.height << " s " << stages
                                 << " stride +" << layout.extra << " offset " << layout.offset
                                 << " workspace +" << extra << (extremes ? " 0/255" : ""));
                    TestPicture picture(
                        size.width, size.height,
                        {layout.extra < 0 ? -1 : size.width + layout.extra, layout.offset});
                    picture.fill_random(random);
                    if (extremes) {
                        for (TestPlane* plane : {&picture.y, &picture.u, &picture.v}) {
                            fill(*plane,
                                 [&](int32_t, int32_t) { return bright(random) ? 255 : 0; });
                        }
                    }
                    ReferencePicture expected = snapshot(picture);
                    reference_downsample(expected, stages);

                    const int32_t stride = size.width + extra;
                    const int32_t rows = size.height + extra;
                    DownsampleWorkspace workspace;
                    give_guarded_arrays(workspace, stride, rows, random());
                    downsample_picture(picture.picture, workspace, stages);

                    expect_same_picture(picture, expected);
                    EXPECT_TRUE(workspace_guards_intact(workspace, rows));
                    if (HasFailure()) {
                        return;
                    }
                }
            }
        }
    }
}

// Every read stays inside the planes: each plane ends right before, or
// starts right after, a page the process may not touch, so that a read one
// byte beyond a plane faults even where guard bytes would let it through.
// Widths around the smallest that each form of the stage takes for its luma
// and chroma regions (40, 72, 144) and around their steps; one and two
// stages; rows with and without gaps.
TEST_P(DownsamplePicture, ReadsStayInsideEachPlane) {
    const int32_t widths[] = {40, 42, 48, 64, 70, 72, 74, 80, 96, 142, 144, 146, 176, 288, 290};
    std::mt19937 random(4242);
    for (const int32_t width : widths) {
        for (const int32_t height : {4, 8, 16, 18}) {
            for (const int32_t stages : {1, 2}) {
                for (const auto fence :
                     {TestPlaneLayout::Fence::AFTER, TestPlaneLayout::Fence::BEFORE}) {
                    for (const int32_t extra : {-1, 6}) {
                        SCOPED_TRACE(testing::Message()
                                     << width << "x" << height << " s " << stages
                                     << (fence == TestPlaneLayout::Fence::AFTER ? " fenced after"
                                                                                : " fenced before")
                                     << " stride +" << extra);
                        TestPicture picture(width, height,
                                            {extra < 0 ? -1 : width + extra, 0, fence});
                        picture.fill_random(random);
                        ReferencePicture expected = snapshot(picture);
                        reference_downsample(expected, stages);
                        DownsampleWorkspace workspace;
                        workspace.alloc(width, height);
                        downsample_picture(picture.picture, workspace, stages);
                        expect_same_picture(picture, expected);
                        if (HasFailure()) {
                            return;
                        }
                    }
                }
            }
        }
    }
}

TEST_P(DownsamplePicture, WorkspaceLeftoversFromAnotherPictureDoNotMatter) {
    for (const int32_t width : {32, 160}) {
        SCOPED_TRACE(testing::Message() << "width " << width);
        DownsampleWorkspace workspace;
        workspace.alloc(width, 32);
        TestPicture first(width, 32);
        fill(first.y, [](int32_t r, int32_t x) { return (r * 37 + x * 11) % 256; });
        fill(first.u, [](int32_t r, int32_t x) { return r * x % 256; });
        fill(first.v, [](int32_t r, int32_t) { return 255 - r; });
        downsample_picture(first.picture, workspace, 2);

        TestPicture second(width, 32);
        fill(second.y, [](int32_t r, int32_t x) { return (r + x) % 3 == 0 ? 255 : 0; });
        fill(second.u, [](int32_t, int32_t x) { return 8 * x % 256; });
        fill(second.v, [](int32_t r, int32_t x) { return (r ^ x) * 9 % 256; });
        ReferencePicture expected = snapshot(second);
        reference_downsample(expected, 3);
        downsample_picture(second.picture, workspace, 3);
        expect_same_picture(second, expected);
    }
}

// downsample_picture at this level against the reference level, on sizes
// that the command line accepts for their stage counts, sizes that are not
// multiples of 2^(s+1), and full 1080p pictures.
TEST_P(DownsamplePicture, PicturesOfCommandLineSizesMatchTheReferenceLevel) {
    if (GetParam() == SimdLevel::REFERENCE) {
        GTEST_SKIP() << "the reference level would be compared with itself";
    }
    const struct {
        int32_t width;
        int32_t height;
        int32_t stages;
    } cases[] = {{64, 64, 1},   {64, 64, 2},  {64, 64, 3},     {128, 32, 4},   {176, 144, 3},
                 {352, 288, 4}, {100, 70, 3}, {130, 34, 2},    {66, 130, 5},   {640, 360, 3},
                 {256, 16, 3},  {48, 200, 2}, {1920, 1080, 2}, {1920, 1088, 3}};
    std::mt19937 random(1080);
    std::bernoulli_distribution bright(0.5);
    for (const auto& c : cases) {
        for (const bool extremes : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " s " << c.stages
                                            << (extremes ? " 0/255" : ""));
            const TestPlaneLayout layout = {extremes ? c.width + 37 : -1, extremes ? 5u : 0u};
            TestPicture picture(c.width, c.height, layout);
            picture.fill_random(random);
            if (extremes) {
                for (TestPlane* plane : {&picture.y, &picture.u, &picture.v}) {
                    fill(*plane, [&](int32_t, int32_t) { return bright(random) ? 255 : 0; });
                }
            }
            TestPicture expected(c.width, c.height, layout);
            expected.y.set_samples(picture.y.samples());
            expected.u.set_samples(picture.u.samples());
            expected.v.set_samples(picture.v.samples());

            roi_quality_kernels_select(SimdLevel::REFERENCE);
            DownsampleWorkspace reference_workspace;
            reference_workspace.alloc(c.width, c.height);
            downsample_picture(expected.picture, reference_workspace, c.stages);
            roi_quality_kernels_select(GetParam());

            DownsampleWorkspace workspace;
            give_guarded_arrays(workspace, c.width, c.height, random());
            downsample_picture(picture.picture, workspace, c.stages);
            ASSERT_EQ(picture.y.samples(), expected.y.samples());
            ASSERT_EQ(picture.u.samples(), expected.u.samples());
            ASSERT_EQ(picture.v.samples(), expected.v.samples());
            ASSERT_TRUE(picture.guards_intact());
            ASSERT_TRUE(workspace_guards_intact(workspace, c.height));
        }
    }
}

// ---------------------------------------------------------------------------
// downsample_picture on 16-bit pictures at every level

// A TestPicture of 16-bit samples of `bit_depth` bits.
const TestPlaneLayout WORDS{-1, 0, TestPlaneLayout::Fence::NONE, 2};

void fill_words(TestPlane& plane, const std::function<int(int32_t r, int32_t x)>& value) {
    for (int32_t r = 0; r < plane.plane.height; ++r) {
        for (int32_t x = 0; x < plane.plane.width; ++x) {
            plane.set_word(r, x, static_cast<uint16_t>(value(r, x)));
        }
    }
}

TEST_P(DownsamplePicture, ConstantTenBitPlanesKeepTheirValue) {
    for (const int32_t width : {16, 48, 320}) {
        for (const int value : {0, 1, 255, 256, 511, 777, 1022, 1023}) {
            SCOPED_TRACE(testing::Message() << "width " << width << " value " << value);
            TestPicture picture(width, 48, WORDS);
            picture.picture.bit_depth = 10;
            for (TestPlane* plane : {&picture.y, &picture.u, &picture.v}) {
                fill_words(*plane, [value](int32_t, int32_t) { return value; });
            }
            DownsampleWorkspace workspace;
            workspace.alloc(width, 48);
            downsample_picture(picture.picture, workspace, 2);
            const Plane* result[3] = {&picture.picture.y, &picture.picture.u, &picture.picture.v};
            const TestPlane* planes[3] = {&picture.y, &picture.u, &picture.v};
            for (int p = 0; p < 3; ++p) {
                for (int32_t r = 0; r < result[p]->height; ++r) {
                    for (int32_t x = 0; x < result[p]->width; ++x) {
                        ASSERT_EQ(planes[p]->word(r, x), value)
                            << "plane " << p << " row " << r << " column " << x;
                    }
                }
            }
            EXPECT_EQ(picture.picture.y.width, width / 4);
            EXPECT_TRUE(picture.guards_intact());
        }
    }
}

// A step from 0 to 1023 at column 4 of a 10-bit luma plane: the filter
// overshoots to 1103 (stored as 1023, the peak) and undershoots to 991, and
// the samples left of the step go below 0 (stored as 0); the values are the
// 8-bit step's hand-worked ones for a step of 1023.
TEST_P(DownsamplePicture, TenBitStepIsFilteredBeforeItIsClippedToThePeak) {
    for (const int32_t width : {16, 48, 80, 160, 320}) {
        SCOPED_TRACE(testing::Message() << "width " << width);
        TestPicture picture(width, 8, WORDS);
        picture.picture.bit_depth = 10;
        fill_words(picture.y, [](int32_t, int32_t x) { return x < 4 ? 0 : 1023; });
        fill_words(picture.u, [](int32_t, int32_t) { return 512; });
        fill_words(picture.v, [](int32_t, int32_t) { return 512; });
        DownsampleWorkspace workspace;
        workspace.alloc(width, 8);
        downsample_picture(picture.picture, workspace, 1);
        const int stored[4] = {0, 0, 719, 1023};
        for (int32_t r = 0; r < 4; ++r) {
            for (int32_t x = 0; x < width / 2; ++x) {
                ASSERT_EQ(picture.y.word(r, x), x < 4 ? stored[x] : (x == 4 ? 991 : 1023))
                    << "row " << r << " column " << x;
            }
        }
        EXPECT_EQ(picture.u.word(1, 1), 512);
        EXPECT_TRUE(picture.guards_intact());
    }
}

// Random pictures of 10, 12 and 16 bits, one to three stages: every plane
// as the chain of 16-bit reference stages clipped to the picture's peak
// leaves it (so the 16-bit entry ran, with the peak of the bit depth), in
// planes with row gaps.
TEST_P(DownsamplePicture, SixteenBitPicturesMatchTheReferenceStagesAtTheirPeak) {
    std::mt19937 random(97);
    const struct {
        int32_t width;
        int32_t height;
        int32_t stages;
    } sizes[] = {{64, 32, 1}, {160, 48, 2}, {320, 64, 3}, {352, 288, 2}, {48, 32, 1}};
    for (const auto& size : sizes) {
        for (const int32_t bit_depth : {10, 12, 16}) {
            SCOPED_TRACE(testing::Message() << size.width << "x" << size.height
                                            << " s=" << size.stages << " " << bit_depth << " bits");
            const int32_t peak = (1 << bit_depth) - 1;
            TestPicture picture(size.width, size.height,
                                {2 * size.width + 10, 2, TestPlaneLayout::Fence::NONE, 2});
            picture.picture.bit_depth = bit_depth;
            // Chroma samples uniform in 0 ... peak; luma blocks of 4 x 4 of
            // 0 or the peak, whose edges the filter overshoots.
            for (TestPlane* plane : {&picture.u, &picture.v}) {
                plane->fill_random_words(random, static_cast<uint16_t>(peak));
            }
            std::vector<int> blocks(static_cast<size_t>(size.width / 4 * (size.height / 4)));
            for (int& block : blocks) {
                block = (random() >> 31) != 0 ? peak : 0;
            }
            fill_words(picture.y, [&](int32_t r, int32_t x) {
                return blocks[static_cast<size_t>(r / 4 * (size.width / 4) + x / 4)];
            });
            // The expected planes: each plane's region through the stages.
            std::vector<std::vector<uint16_t>> expected;
            bool clipped = false;
            for (const TestPlane* plane : {&picture.y, &picture.u, &picture.v}) {
                TestPlane copy(plane->plane.width, plane->plane.height, WORDS);
                copy.set_words(plane->words());
                TestPlane unclipped(plane->plane.width, plane->plane.height, WORDS);
                unclipped.set_words(plane->words());
                int32_t w = plane->plane.width;
                int32_t h = plane->plane.height;
                DownsampleWorkspace workspace;
                workspace.alloc(w, h);
                for (int32_t s = 0; s < size.stages; ++s) {
                    downsample_stage_16_reference(workspace, copy.plane.samples, w, h,
                                                  copy.plane.stride, peak);
                    downsample_stage_16_reference(workspace, unclipped.plane.samples, w, h,
                                                  unclipped.plane.stride, 65535);
                    w /= 2;
                    h /= 2;
                }
                copy.plane.width = w;
                copy.plane.height = h;
                unclipped.plane.width = w;
                unclipped.plane.height = h;
                clipped = clipped || copy.words() != unclipped.words();
                expected.push_back(copy.words());
            }
            if (bit_depth < 16) {
                ASSERT_TRUE(clipped) << "the case clips nothing at its peak";
            }
            DownsampleWorkspace workspace;
            give_guarded_arrays(workspace, size.width, size.height, random());
            downsample_picture(picture.picture, workspace, size.stages);
            TestPlane* planes[3] = {&picture.y, &picture.u, &picture.v};
            const Plane* result[3] = {&picture.picture.y, &picture.picture.u, &picture.picture.v};
            for (int p = 0; p < 3; ++p) {
                planes[p]->plane.width = result[p]->width;
                planes[p]->plane.height = result[p]->height;
                EXPECT_EQ(planes[p]->words(), expected[static_cast<size_t>(p)]) << "plane " << p;
            }
            EXPECT_TRUE(workspace_guards_intact(workspace, size.height));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, DownsamplePicture, every_simd_level(), kernel_level_test_name);

} // namespace
