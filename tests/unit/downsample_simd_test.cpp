// The vector forms of the downsampler against the plain reference forms, on
// every vector level this machine runs: the one-sweep stage on regions of
// bytes, whole pictures, and each work-plane operation with random kernels.
// The plain forms themselves are checked against hand-worked values and a
// direct formula in downsample_workspace_test.cpp and
// downsample_picture_test.cpp, at every level. Every array is fenced by guard
// values, so that a write outside it shows up.

#include "cpu_dispatch.h"
#include "downsample_kernel.h"
#include "downsample_kernels_simd.h"
#include "downsample_picture.h"
#include "downsample_workspace.h"
#include "page_fenced_bytes.h"
#include "simd_level_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr size_t GUARD = 64;
constexpr uint8_t GUARD_BYTE = 0x5A;
constexpr int32_t GUARD_INT = -987654321;

size_t area(int32_t width, int32_t height) {
    return static_cast<size_t>(width) * static_cast<size_t>(height);
}

// Bytes of `size` with GUARD guard bytes on either side.
struct GuardedBytes {
    std::vector<uint8_t> store;

    explicit GuardedBytes(size_t size) : store(GUARD + size + GUARD, GUARD_BYTE) {}
    uint8_t* data() { return store.data() + GUARD; }
    size_t size() const { return store.size() - 2 * GUARD; }
    bool guards_intact() const {
        for (size_t k = 0; k < GUARD; ++k) {
            if (store[k] != GUARD_BYTE || store[store.size() - 1 - k] != GUARD_BYTE) {
                return false;
            }
        }
        return true;
    }
};

// Gives the workspace arrays of exactly stride x rows and max(stride, rows)
// ints, as alloc sizes them, each followed by guard ints, and fills them with
// leftovers that no result may depend on.
void give_guarded_arrays(DownsampleWorkspace& workspace, int32_t stride, int32_t rows,
                         std::mt19937::result_type leftover_seed) {
    const size_t plane = area(stride, rows);
    const size_t scratch = static_cast<size_t>(stride > rows ? stride : rows);
    workspace.stride = stride;
    workspace.samples.reset(new int32_t[plane + GUARD]);
    workspace.row_scratch.reset(new int32_t[scratch + GUARD]);
    std::mt19937 random(leftover_seed);
    for (size_t k = 0; k < plane + GUARD; ++k) {
        workspace.samples[k] = k < plane ? static_cast<int32_t>(random()) : GUARD_INT;
    }
    for (size_t k = 0; k < scratch + GUARD; ++k) {
        workspace.row_scratch[k] = k < scratch ? static_cast<int32_t>(random()) : GUARD_INT;
    }
}

bool workspace_guards_intact(const DownsampleWorkspace& workspace, int32_t rows) {
    const size_t plane = area(workspace.stride, rows);
    const size_t scratch = static_cast<size_t>(workspace.stride > rows ? workspace.stride : rows);
    for (size_t k = 0; k < GUARD; ++k) {
        if (workspace.samples[plane + k] != GUARD_INT ||
            workspace.row_scratch[scratch + k] != GUARD_INT) {
            return false;
        }
    }
    return true;
}

std::vector<int32_t> work_plane_of(const DownsampleWorkspace& workspace, int32_t rows) {
    return std::vector<int32_t>(workspace.samples.get(),
                                workspace.samples.get() + area(workspace.stride, rows) + GUARD);
}

// The bytes the plain forms leave after one stage on the width x height
// region at the start of `input` (rows `stride` bytes apart).
GuardedBytes reference_stage(const GuardedBytes& input, int32_t width, int32_t height,
                             int32_t stride, const DownsampleKernel& kernel) {
    GuardedBytes result = input;
    DownsampleWorkspace workspace;
    workspace.alloc(width, height);
    workspace.downsample_region_in_place_reference(result.data(), width, height, stride, kernel);
    return result;
}

// Runs `body` with the reference level in force, then restores the level.
template <typename Body> void on_reference_level(Body body) {
    const SimdLevel saved = simd_level_current();
    simd_level_set(SimdLevel::REFERENCE);
    body();
    simd_level_set(saved);
}

// Tests that hold at every level, the reference level included.
class DownsampleOnLevel : public SimdLevelTest {};

// Tests that compare a vector level with the plain forms.
class DownsampleAgainstPlainForms : public SimdLevelTest {};

enum class Content { UNIFORM, EXTREMES, DARK, BRIGHT };

const char* content_name(Content content) {
    switch (content) {
    case Content::UNIFORM:
        return "uniform bytes";
    case Content::EXTREMES:
        return "0 or 255";
    case Content::DARK:
        return "all 0";
    case Content::BRIGHT:
        return "all 255";
    }
    return "?";
}

uint8_t sample_of(Content content, std::mt19937& random) {
    switch (content) {
    case Content::UNIFORM:
        return static_cast<uint8_t>(random() >> 24);
    case Content::EXTREMES:
        return (random() >> 31) != 0 ? 255 : 0;
    case Content::DARK:
        return 0;
    case Content::BRIGHT:
        return 255;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// One stage on a region of bytes

// Widths around the smallest the one-sweep forms take (40, 72 and 144) and
// around their vector steps (194 to 197 and 261 end a row with a block of
// 32 outputs whose views start at or past the row's end), heights around
// the ring of 16 rows and the seven rows at either edge; rows `extra` bytes
// longer than the region, two rows below it and a work plane wider than the
// region. Everything outside the result, the region's other bytes included,
// must keep its value.
TEST_P(DownsampleAgainstPlainForms, InPlaceStageMatchesTheReferenceOnRegionsOfManySizes) {
    const int32_t widths[] = {2,   3,   5,   16,  17,  30,  31,  32,  38,  39,  40,  41,
                              42,  47,  48,  63,  64,  65,  70,  71,  72,  73,  74,  95,
                              96,  97,  127, 128, 130, 142, 143, 144, 145, 146, 160, 194,
                              195, 196, 197, 200, 207, 208, 209, 257, 261, 300, 383};
    const int32_t heights[] = {2,  3,  4,  5,  7,  8,  13, 14, 15, 16,
                               17, 18, 19, 29, 31, 32, 33, 34, 40, 70};
    std::mt19937 random(4711);
    for (const int32_t width : widths) {
        for (const int32_t height : heights) {
            for (const Content content : {Content::UNIFORM, Content::EXTREMES}) {
                for (const int32_t extra : {0, 13}) {
                    SCOPED_TRACE(testing::Message()
                                 << width << "x" << height << " " << content_name(content)
                                 << " stride +" << extra);
                    const int32_t stride = width + extra;
                    const int32_t rows = height + 2;
                    GuardedBytes fast(area(stride, rows));
                    for (size_t k = 0; k < fast.size(); ++k) {
                        fast.data()[k] = sample_of(content, random);
                    }
                    const GuardedBytes expected =
                        reference_stage(fast, width, height, stride, DOWNSAMPLE_KERNEL);

                    DownsampleWorkspace workspace;
                    give_guarded_arrays(workspace, width + extra, height, random());
                    workspace.downsample_region_in_place(fast.data(), width, height, stride,
                                                         DOWNSAMPLE_KERNEL);

                    ASSERT_EQ(fast.store, expected.store);
                    ASSERT_TRUE(workspace_guards_intact(workspace, height));
                }
            }
        }
    }
}

// Constant regions keep their value, including the two extremes.
TEST_P(DownsampleOnLevel, InPlaceStageKeepsConstantRegions) {
    for (const Content content : {Content::DARK, Content::BRIGHT}) {
        for (const int32_t width : {32, 40, 72, 100, 144, 300}) {
            SCOPED_TRACE(testing::Message() << content_name(content) << " width " << width);
            std::mt19937 random(1);
            const int32_t height = 24;
            GuardedBytes region(area(width, height));
            for (size_t k = 0; k < region.size(); ++k) {
                region.data()[k] = sample_of(content, random);
            }
            const GuardedBytes before = region;
            DownsampleWorkspace workspace;
            workspace.alloc(width, height);
            workspace.downsample_region_in_place(region.data(), width, height, width,
                                                 DOWNSAMPLE_KERNEL);
            EXPECT_EQ(region.store, before.store);
        }
    }
}

// Patterns that drive single outputs to the largest and the smallest sums the
// kernel can form from 8-bit samples: 255 wherever the product of the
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

GuardedBytes extreme_pattern(Centre centre, bool largest) {
    GuardedBytes bytes(area(EXTREME_WIDTH, EXTREME_HEIGHT));
    for (int32_t r = 0; r < EXTREME_HEIGHT; ++r) {
        for (int32_t x = 0; x < EXTREME_WIDTH; ++x) {
            const int32_t a = r - 2 * centre.k + DOWNSAMPLE_KERNEL_CENTRE;
            const int32_t b = x - 2 * centre.j + DOWNSAMPLE_KERNEL_CENTRE;
            int32_t product = 0;
            if (a >= 0 && a < DOWNSAMPLE_KERNEL_TAPS && b >= 0 && b < DOWNSAMPLE_KERNEL_TAPS) {
                product = DOWNSAMPLE_KERNEL.taps[a] * DOWNSAMPLE_KERNEL.taps[b];
            }
            const bool on = largest ? product > 0 : product < 0;
            bytes.data()[area(EXTREME_WIDTH, r) + static_cast<size_t>(x)] = on ? 255 : 0;
        }
    }
    return bytes;
}

// The plain forms reach the bounds at interior centres; at the edges the
// rule repeats edge samples, so only interior centres reach the bounds.
TEST(DownsamplePlainForms, ExtremePatternsReachTheBoundsOfTheFilteredValues) {
    for (const Centre& centre : EXTREME_CENTRES) {
        if (centre.k < 4 || centre.j < 4 || 2 * centre.k + 7 >= EXTREME_HEIGHT ||
            2 * centre.j + 7 >= EXTREME_WIDTH) {
            continue;
        }
        for (const bool largest : {true, false}) {
            SCOPED_TRACE(testing::Message() << "output " << centre.k << "," << centre.j
                                            << (largest ? " largest" : " smallest"));
            GuardedBytes bytes = extreme_pattern(centre, largest);
            DownsampleWorkspace workspace;
            workspace.alloc(EXTREME_WIDTH, EXTREME_HEIGHT);
            workspace.load_region_reference(bytes.data(), EXTREME_WIDTH, EXTREME_HEIGHT,
                                            EXTREME_WIDTH);
            workspace.downsample_region_reference(EXTREME_WIDTH, EXTREME_HEIGHT, DOWNSAMPLE_KERNEL);
            EXPECT_EQ(
                workspace.samples[static_cast<size_t>(centre.k * workspace.stride + centre.j)],
                largest ? 391 : -135);
        }
    }
}

// Runs `stage`(bytes, workspace) on every extreme pattern, with a guarded
// workspace of the pattern's size, and expects the bytes of the plain forms.
template <typename Stage> void expect_reference_bytes_at_extreme_sums(Stage stage) {
    for (const Centre& centre : EXTREME_CENTRES) {
        for (const bool largest : {true, false}) {
            SCOPED_TRACE(testing::Message() << "output " << centre.k << "," << centre.j
                                            << (largest ? " largest" : " smallest"));
            GuardedBytes fast = extreme_pattern(centre, largest);
            const GuardedBytes expected = reference_stage(fast, EXTREME_WIDTH, EXTREME_HEIGHT,
                                                          EXTREME_WIDTH, DOWNSAMPLE_KERNEL);
            DownsampleWorkspace workspace;
            give_guarded_arrays(workspace, EXTREME_WIDTH, EXTREME_HEIGHT, 99);
            stage(fast.data(), workspace);
            EXPECT_EQ(fast.store, expected.store);
            EXPECT_TRUE(workspace_guards_intact(workspace, EXTREME_HEIGHT));
        }
    }
}

// The same patterns at this level give the bytes of the plain forms.
TEST_P(DownsampleAgainstPlainForms, InPlaceStageMatchesTheReferenceAtTheExtremeSums) {
    expect_reference_bytes_at_extreme_sums([](uint8_t* bytes, DownsampleWorkspace& workspace) {
        workspace.downsample_region_in_place(bytes, EXTREME_WIDTH, EXTREME_HEIGHT, EXTREME_WIDTH,
                                             DOWNSAMPLE_KERNEL);
    });
}

// A kernel other than the fixed one goes through the work-plane operations,
// with the same bytes as the reference: one with other centre taps, and ones
// that differ from the fixed kernel in nothing but their first tap, their
// last tap or their normaliser, which the check for the fixed kernel must
// compare as well.
TEST_P(DownsampleAgainstPlainForms, InPlaceStageWithAnotherKernelMatchesTheReference) {
    DownsampleKernel centre = DOWNSAMPLE_KERNEL;
    centre.taps[7] = 25;
    centre.taps[6] = 20;
    DownsampleKernel first = DOWNSAMPLE_KERNEL;
    first.taps[0] = 3;
    DownsampleKernel last = DOWNSAMPLE_KERNEL;
    last.taps[DOWNSAMPLE_KERNEL_TAPS - 1] = 3;
    DownsampleKernel normaliser = DOWNSAMPLE_KERNEL;
    normaliser.normaliser = 128;
    const struct {
        const char* name;
        DownsampleKernel kernel;
    } kernels[] = {{"centre taps", centre},
                   {"first tap", first},
                   {"last tap", last},
                   {"normaliser", normaliser}};
    for (const auto& k : kernels) {
        for (const int32_t width : {16, 40, 72, 96, 144, 200}) {
            SCOPED_TRACE(testing::Message() << k.name << " width " << width);
            const DownsampleKernel& kernel = k.kernel;
            const int32_t height = 30;
            std::mt19937 random(static_cast<uint32_t>(width));
            GuardedBytes fast(area(width, height));
            for (size_t b = 0; b < fast.size(); ++b) {
                fast.data()[b] = sample_of(Content::UNIFORM, random);
            }
            const GuardedBytes expected = reference_stage(fast, width, height, width, kernel);
            DownsampleWorkspace workspace;
            workspace.alloc(width, height);
            workspace.downsample_region_in_place(fast.data(), width, height, width, kernel);
            EXPECT_EQ(fast.store, expected.store);
        }
    }
}

// ---------------------------------------------------------------------------
// Whole pictures

// downsample_picture at this level against the same call at the reference
// level: sizes that the command line accepts for their stage counts, sizes
// that are not multiples of 2^(s+1), and a full 1920 x 1080 picture.
TEST_P(DownsampleAgainstPlainForms, PicturesMatchTheReferenceForEveryStageCount) {
    const struct {
        int32_t width;
        int32_t height;
        int32_t stages;
    } cases[] = {{64, 64, 1},   {64, 64, 2},  {64, 64, 3},     {128, 32, 4},   {176, 144, 3},
                 {352, 288, 4}, {100, 70, 3}, {130, 34, 2},    {66, 130, 5},   {640, 360, 3},
                 {256, 16, 3},  {48, 200, 2}, {1920, 1080, 2}, {1920, 1088, 3}};
    std::mt19937 random(1080);
    for (const auto& c : cases) {
        for (const Content content : {Content::UNIFORM, Content::EXTREMES}) {
            SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " s " << c.stages
                                            << " " << content_name(content));
            const size_t luma = area(c.width, c.height);
            const size_t chroma = area(c.width / 2, c.height / 2);
            GuardedBytes planes[3] = {GuardedBytes(luma), GuardedBytes(chroma),
                                      GuardedBytes(chroma)};
            for (GuardedBytes& plane : planes) {
                for (size_t k = 0; k < plane.size(); ++k) {
                    plane.data()[k] = sample_of(content, random);
                }
            }
            GuardedBytes expected[3] = {planes[0], planes[1], planes[2]};
            const auto picture_of = [&](GuardedBytes* bytes) {
                Picture picture;
                picture.y = Plane{c.width, c.height, bytes[0].data()};
                picture.u = Plane{c.width / 2, c.height / 2, bytes[1].data()};
                picture.v = Plane{c.width / 2, c.height / 2, bytes[2].data()};
                return picture;
            };
            on_reference_level([&] {
                Picture picture = picture_of(expected);
                DownsampleWorkspace workspace;
                workspace.alloc(c.width, c.height);
                downsample_picture(picture, workspace, c.stages);
            });
            Picture picture = picture_of(planes);
            DownsampleWorkspace workspace;
            give_guarded_arrays(workspace, c.width, c.height, random());
            downsample_picture(picture, workspace, c.stages);
            for (int p = 0; p < 3; ++p) {
                SCOPED_TRACE(p);
                ASSERT_EQ(planes[p].store, expected[p].store);
            }
            ASSERT_TRUE(workspace_guards_intact(workspace, c.height));
        }
    }
}

// ---------------------------------------------------------------------------
// Work-plane operations

// A random kernel with taps from -limit to limit, some of them 0, and one of
// several normalisers: powers of two, whose division the vector forms do
// themselves, and others, which the plain division serves.
DownsampleKernel random_kernel(std::mt19937& random, int32_t limit) {
    DownsampleKernel kernel{};
    std::uniform_int_distribution<int32_t> tap(-limit, limit);
    for (int32_t& t : kernel.taps) {
        t = (random() % 4 == 0) ? 0 : tap(random);
    }
    const int32_t normalisers[] = {64, 1, 2, 4, 16, 256, -8, 3, 5, 100};
    kernel.normaliser = normalisers[random() % (sizeof normalisers / sizeof normalisers[0])];
    return kernel;
}

enum class Operation { HORIZONTAL, VERTICAL, BOTH };

const char* operation_name(Operation operation) {
    switch (operation) {
    case Operation::HORIZONTAL:
        return "horizontal_pass";
    case Operation::VERTICAL:
        return "vertical_pass";
    case Operation::BOTH:
        return "downsample_region";
    }
    return "?";
}

// The passes at this level against their plain forms on random work planes
// (negative values included) with random kernels and the fixed one, for
// every width up to 40 and wider ones around the vector steps, heights
// around the seven rows that the vertical pass holds back, and work planes
// wider and higher than the region. The whole work plane must agree,
// including everything outside the pass's outputs.
TEST_P(DownsampleAgainstPlainForms, PassesMatchTheReferenceWithRandomKernels) {
    std::vector<int32_t> widths;
    for (int32_t w = 0; w <= 40; ++w) {
        widths.push_back(w);
    }
    for (const int32_t w : {46, 47, 48, 49, 55, 63, 64, 65, 100, 131}) {
        widths.push_back(w);
    }
    const int32_t heights[] = {0, 1, 2, 3, 5, 8, 13, 14, 15, 16, 17, 29};
    std::mt19937 random(2718);
    for (const Operation operation :
         {Operation::HORIZONTAL, Operation::VERTICAL, Operation::BOTH}) {
        for (const int32_t width : widths) {
            for (const int32_t height : heights) {
                for (const int32_t extra : {0, 5}) {
                    // Sums stay within 32 bits: one pass weighs values up to
                    // 2^20 with taps up to 64; both passes values up to 4096
                    // with taps up to 16.
                    const bool both = operation == Operation::BOTH;
                    const int32_t magnitude = both ? 4096 : (1 << 20);
                    const bool fixed = random() % 4 == 0;
                    const DownsampleKernel kernel =
                        fixed ? DOWNSAMPLE_KERNEL : random_kernel(random, both ? 16 : 64);
                    SCOPED_TRACE(testing::Message()
                                 << operation_name(operation) << " " << width << "x" << height
                                 << " work +" << extra << " normaliser " << kernel.normaliser
                                 << (fixed ? " (fixed kernel)" : ""));
                    const int32_t stride = width + extra;
                    const int32_t rows = height + extra;
                    DownsampleWorkspace workspace;
                    give_guarded_arrays(workspace, stride, rows, random());
                    std::uniform_int_distribution<int32_t> value(-magnitude, magnitude);
                    for (size_t k = 0; k < area(stride, rows); ++k) {
                        workspace.samples[k] = value(random);
                    }
                    DownsampleWorkspace reference;
                    give_guarded_arrays(reference, stride, rows, 0);
                    for (size_t k = 0; k < area(stride, rows); ++k) {
                        reference.samples[k] = workspace.samples[k];
                    }
                    switch (operation) {
                    case Operation::HORIZONTAL:
                        workspace.horizontal_pass(width, height, kernel);
                        reference.horizontal_pass_reference(width, height, kernel);
                        break;
                    case Operation::VERTICAL:
                        workspace.vertical_pass(width, height, kernel);
                        reference.vertical_pass_reference(width, height, kernel);
                        break;
                    case Operation::BOTH:
                        workspace.downsample_region(width, height, kernel);
                        reference.downsample_region_reference(width, height, kernel);
                        break;
                    }
                    ASSERT_EQ(work_plane_of(workspace, rows), work_plane_of(reference, rows));
                    ASSERT_TRUE(workspace_guards_intact(workspace, rows));
                }
            }
        }
    }
}

// load_region and store_region at this level against their plain forms, at
// offsets into larger planes with their own strides; store_region with values
// far outside 0 ... 255 and limits that lie outside 0 ... 255 or cross.
TEST_P(DownsampleAgainstPlainForms, LoadAndStoreMatchTheReference) {
    const int32_t widths[] = {0, 1, 3, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100};
    const struct {
        int32_t low;
        int32_t high;
    } limits[] = {{0, 255}, {10, 200}, {200, 10}, {-5, 300}, {0, 0}, {255, 255}, {-300, -100}};
    constexpr int32_t INT32_LOWEST = std::numeric_limits<int32_t>::min();
    constexpr int32_t INT32_HIGHEST = std::numeric_limits<int32_t>::max();
    const int32_t specials[] = {INT32_LOWEST, INT32_HIGHEST, -1, 0, 255, 256, -135, 391};
    std::mt19937 random(314);
    for (const int32_t width : widths) {
        for (const int32_t height : {1, 2, 5}) {
            SCOPED_TRACE(testing::Message() << width << "x" << height);
            const int32_t source_stride = width + 11;
            GuardedBytes source(area(source_stride, height + 1));
            for (size_t k = 0; k < source.size(); ++k) {
                source.data()[k] = sample_of(Content::UNIFORM, random);
            }
            const int32_t stride = width + 3;
            DownsampleWorkspace workspace;
            give_guarded_arrays(workspace, stride, height + 1, random());
            DownsampleWorkspace reference;
            give_guarded_arrays(reference, stride, height + 1, 0);
            for (size_t k = 0; k < area(stride, height + 1); ++k) {
                reference.samples[k] = workspace.samples[k];
            }
            workspace.load_region(source.data() + 5, width, height, source_stride);
            reference.load_region_reference(source.data() + 5, width, height, source_stride);
            ASSERT_EQ(work_plane_of(workspace, height + 1), work_plane_of(reference, height + 1));

            std::uniform_int_distribution<int32_t> value(-1000, 1000);
            for (size_t k = 0; k < area(stride, height + 1); ++k) {
                const int32_t v = random() % 5 == 0 ? specials[random() % 8] : value(random);
                workspace.samples[k] = v;
                reference.samples[k] = v;
            }
            for (const auto& limit : limits) {
                SCOPED_TRACE(testing::Message() << "limits " << limit.low << " " << limit.high);
                GuardedBytes stored(area(source_stride, height + 1));
                GuardedBytes expected(area(source_stride, height + 1));
                workspace.store_region(stored.data() + 2, width, height, source_stride, limit.low,
                                       limit.high);
                reference.store_region_reference(expected.data() + 2, width, height, source_stride,
                                                 limit.low, limit.high);
                ASSERT_EQ(stored.store, expected.store);
            }
        }
    }
}

#if defined(__x86_64__)
using Fused = void (*)(uint8_t*, int32_t, int32_t, int32_t, int32_t*, int32_t);

// The one-sweep forms, each with the level that runs it and the smallest
// width it takes.
struct Form {
    const char* name;
    Fused fused;
    SimdLevel needs;
    int32_t min_width;
};

const Form FUSED_FORMS[] = {
    {"sse2", &downsample_fused_sse2, SimdLevel::SSE2, DOWNSAMPLE_FUSED_MIN_WIDTH_SSE2},
    {"avx2", &downsample_fused_avx2, SimdLevel::AVX2, DOWNSAMPLE_FUSED_MIN_WIDTH_AVX2},
    {"avx512", &downsample_fused_avx512, SimdLevel::AVX512, DOWNSAMPLE_FUSED_MIN_WIDTH_AVX512},
    {"avx512vnni", &downsample_fused_avx512_vnni, SimdLevel::AVX512_VNNI,
     DOWNSAMPLE_FUSED_MIN_WIDTH_AVX512},
};

// Each one-sweep form called by itself, not through the level's dispatch:
// two forms that give the same bytes would otherwise hide a dispatch that
// sends a level to the wrong one and leaves the other untested.
TEST(DownsampleFusedForms, EachFormMatchesTheReferenceWhenCalledDirectly) {
    std::mt19937 random(2024);
    int32_t forms_run = 0;
    for (const Form& form : FUSED_FORMS) {
        if (!simd_level_supported(form.needs)) {
            continue;
        }
        ++forms_run;
        SCOPED_TRACE(form.name);
        for (const int32_t width :
             {form.min_width, form.min_width + 1, form.min_width + 2, 200, 383}) {
            for (const int32_t height : {2, 15, 16, 17, 40}) {
                SCOPED_TRACE(testing::Message() << width << "x" << height);
                GuardedBytes fast(area(width, height));
                for (size_t k = 0; k < fast.size(); ++k) {
                    fast.data()[k] = sample_of(Content::EXTREMES, random);
                }
                const GuardedBytes expected =
                    reference_stage(fast, width, height, width, DOWNSAMPLE_KERNEL);
                DownsampleWorkspace workspace;
                give_guarded_arrays(workspace, width, height, random());
                form.fused(fast.data(), width, height, width, workspace.samples.get(),
                           workspace.stride);
                ASSERT_EQ(fast.store, expected.store);
                ASSERT_TRUE(workspace_guards_intact(workspace, height));
            }
        }
        expect_reference_bytes_at_extreme_sums(
            [&form](uint8_t* bytes, DownsampleWorkspace& workspace) {
                form.fused(bytes, EXTREME_WIDTH, EXTREME_HEIGHT, EXTREME_WIDTH,
                           workspace.samples.get(), workspace.stride);
            });
    }
    // SSE2 is part of every x86-64 processor.
    EXPECT_GE(forms_run, 1);
}

// Each one-sweep form called by itself on a region that fills a buffer right
// next to a page the process may not touch, after the region's last byte or
// before its first, so that a read of even one byte beyond the region's last
// or first row faults. Widths around each form's smallest, and widths where a
// block of 32 outputs at output j ends its whole-vector loads within a byte
// or two of the row's end (2 j + 127 = 191, 255, 383; 2 j + 68 or 69 = 196,
// 197, 260, 261).
TEST(DownsampleFusedForms, EachFormReadsOnlyInsideTheRegion) {
    std::mt19937 random(1913);
    for (const Form& form : FUSED_FORMS) {
        if (!simd_level_supported(form.needs)) {
            continue;
        }
        SCOPED_TRACE(form.name);
        std::vector<int32_t> widths = {form.min_width, form.min_width + 1, form.min_width + 2,
                                       form.min_width + 3};
        for (const int32_t w : {191, 192, 196, 197, 255, 256, 260, 261, 383}) {
            if (w > form.min_width + 3) {
                widths.push_back(w);
            }
        }
        for (const int32_t width : widths) {
            for (const int32_t height : {2, 3, 17}) {
                for (const auto fence :
                     {PageFencedBytes::Fence::AFTER, PageFencedBytes::Fence::BEFORE}) {
                    SCOPED_TRACE(testing::Message()
                                 << width << "x" << height
                                 << (fence == PageFencedBytes::Fence::AFTER ? " fenced after"
                                                                            : " fenced before"));
                    PageFencedBytes fast(area(width, height), fence);
                    GuardedBytes input(area(width, height));
                    for (size_t k = 0; k < input.size(); ++k) {
                        input.data()[k] = sample_of(Content::UNIFORM, random);
                        fast.data()[k] = input.data()[k];
                    }
                    GuardedBytes expected =
                        reference_stage(input, width, height, width, DOWNSAMPLE_KERNEL);
                    DownsampleWorkspace workspace;
                    give_guarded_arrays(workspace, width, height, random());
                    form.fused(fast.data(), width, height, width, workspace.samples.get(),
                               workspace.stride);
                    ASSERT_EQ(
                        std::vector<uint8_t>(fast.data(), fast.data() + fast.size()),
                        std::vector<uint8_t>(expected.data(), expected.data() + expected.size()));
                    ASSERT_TRUE(workspace_guards_intact(workspace, height));
                }
            }
        }
    }
}

// The form that runs the in-place stage of the fixed kernel at each level for
// each region: the widest one-sweep form that the level has and the width
// allows, or, below the narrowest, the work-plane operations of the level.
// nullptr stands for the work-plane operations.
Fused expected_form(SimdLevel level, int32_t width) {
    if (level >= SimdLevel::AVX512 && width >= DOWNSAMPLE_FUSED_MIN_WIDTH_AVX512) {
        return level == SimdLevel::AVX512_VNNI ? &downsample_fused_avx512_vnni
                                               : &downsample_fused_avx512;
    }
    if (level >= SimdLevel::AVX2 && width >= DOWNSAMPLE_FUSED_MIN_WIDTH_AVX2) {
        return &downsample_fused_avx2;
    }
    if (level >= SimdLevel::SSE2 && width >= DOWNSAMPLE_FUSED_MIN_WIDTH_SSE2) {
        return &downsample_fused_sse2;
    }
    return nullptr;
}

// The forms give the same bytes, so the bytes cannot show which one ran; the
// work plane left behind can. The AVX512_VNNI form keeps the columns of each
// group of eight in its own order in the ring, the other forms keep them in
// column order, and the work-plane operations leave the 32-bit results of both
// passes. So the in-place stage must leave the work plane, byte for byte, as
// the expected form called by itself leaves it, from the same leftovers in
// the same arrays (the ring's slots are placed by the arrays' alignment).
// The SSE2, AVX2 and AVX512 forms leave the same work plane, so among them
// this cannot tell which one ran; it does catch the two AVX-512 forms
// swapped, a fall back to the work-plane operations where a one-sweep form
// applies (or the reverse), and a one-sweep form at the reference level.
TEST_P(DownsampleOnLevel, InPlaceStageRunsTheWidestFormTheLevelAndWidthAllow) {
    const SimdLevel level = GetParam();
    std::mt19937 random(6174);
    for (const int32_t width : {38, 39, 40, 41, 71, 72, 73, 143, 144, 145, 200}) {
        for (const int32_t height : {2, 3, 17}) {
            SCOPED_TRACE(testing::Message() << width << "x" << height);
            GuardedBytes input(area(width, height));
            for (size_t k = 0; k < input.size(); ++k) {
                input.data()[k] = sample_of(Content::UNIFORM, random);
            }
            DownsampleWorkspace workspace;
            give_guarded_arrays(workspace, width, height, random());
            const std::vector<int32_t> leftovers = work_plane_of(workspace, height);

            GuardedBytes expected = input;
            const Fused form = expected_form(level, width);
            if (form != nullptr) {
                form(expected.data(), width, height, width, workspace.samples.get(),
                     workspace.stride);
            } else if (level == SimdLevel::REFERENCE) {
                workspace.downsample_region_in_place_reference(expected.data(), width, height,
                                                               width, DOWNSAMPLE_KERNEL);
            } else {
                workspace.load_region(expected.data(), width, height, width);
                workspace.downsample_region(width, height, DOWNSAMPLE_KERNEL);
                workspace.store_region(expected.data(), width / 2, height / 2, width, 0, 255);
            }
            const std::vector<int32_t> expected_work = work_plane_of(workspace, height);

            std::copy(leftovers.begin(), leftovers.end(), workspace.samples.get());
            GuardedBytes fast = input;
            workspace.downsample_region_in_place(fast.data(), width, height, width,
                                                 DOWNSAMPLE_KERNEL);
            ASSERT_EQ(fast.store, expected.store);
            ASSERT_EQ(work_plane_of(workspace, height), expected_work);
        }
    }
}
#endif

INSTANTIATE_TEST_SUITE_P(Levels, DownsampleOnLevel, every_simd_level(), simd_level_test_name);
INSTANTIATE_TEST_SUITE_P(Levels, DownsampleAgainstPlainForms, vector_simd_levels(),
                         simd_level_test_name);

} // namespace
