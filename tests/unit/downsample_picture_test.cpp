/*
 * Tests of the in-place picture downsampler, run at each instruction-set level. Pictures and work
 * arrays are set up with guard values or forbidden pages around them, the downsampler runs, and
 * the planes are compared with values worked out by hand or with a slow reference that evaluates
 * the two-dimensional formula directly. Some tests drive the workspace passes themselves, to see
 * sums and filtered values before they are rounded or clipped. As the downsampler overwrites its
 * input, a test that needs the original or a reference result must take its snapshot before the
 * call.
 */
#include "downsample_picture.h"
#include "page_fenced_bytes.h"
#include "simd_level_test.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <random>
#include <vector>

namespace {

// Each test runs once per instruction-set level.
class DownsamplePicture : public SimdLevelTest {};

// Extreme stage counts: the lowest cannot be negated or decremented without overflow, and the
// highest ends in reasonable time only if the stages stop once the region is empty.
constexpr int32_t INT32_LOWEST = std::numeric_limits<int32_t>::min();
constexpr int32_t INT32_HIGHEST = std::numeric_limits<int32_t>::max();

// ---------------------------------------------------------------------------
// Fixtures: pictures and workspaces whose arrays are fenced by guard values,
// so that any write outside a plane, the work plane or row_scratch shows up.

constexpr size_t GUARD = 64;
// 165 in decimal, so neither 0 nor 255, the two values clipping produces, passes for an untouched
// guard.
constexpr uint8_t GUARD_BYTE = 0xA5;
// Far outside what the filter can form from bytes: with the reference taps below, the largest sum
// after both passes is 6280 * 255 = 1601400.
constexpr int32_t GUARD_INT = -123456789;

size_t area(int32_t width, int32_t height) {
    return static_cast<size_t>(width) * static_cast<size_t>(height);
}

// Rows are plane.width apart, with no padding, and the indices are not checked. The reference
// returned lets tests write through it as well as read.
uint8_t& at(Plane& plane, int32_t r, int32_t x) {
    return plane.samples[static_cast<size_t>(r) * static_cast<size_t>(plane.width) +
                         static_cast<size_t>(x)];
}

// The samples of a plane, row by row.
std::vector<uint8_t> bytes_of(const Plane& plane) {
    return std::vector<uint8_t>(plane.samples, plane.samples + area(plane.width, plane.height));
}

// The cast keeps the low eight bits of what the callback returns, so a formula may run past 255:
// 300 is stored as 44. Samples are visited row by row, which fixes the order in which random
// callbacks draw their numbers.
void fill(Plane& plane, const std::function<int(int32_t r, int32_t x)>& value) {
    for (int32_t r = 0; r < plane.height; ++r) {
        for (int32_t x = 0; x < plane.width; ++x) {
            at(plane, r, x) = static_cast<uint8_t>(value(r, x));
        }
    }
}

// A 4:2:0 picture of W x H whose three planes lie inside larger buffers with
// GUARD bytes before and after each plane.
class GuardedPicture {
  public:
    GuardedPicture(int32_t width, int32_t height) {
        attach(y_store_, picture.y, width, height);
        attach(u_store_, picture.u, width / 2, height / 2);
        attach(v_store_, picture.v, width / 2, height / 2);
    }
    // The planes point into this object's own vectors. A copy would get new vectors but keep
    // pointers into the old ones, so its guards would say nothing about its planes.
    GuardedPicture(const GuardedPicture&) = delete;
    GuardedPicture& operator=(const GuardedPicture&) = delete;

    bool guards_intact() const { return intact(y_store_) && intact(u_store_) && intact(v_store_); }

    Picture picture;

  private:
    // Fills the whole store with the guard byte, plane included, so a plane that a test never
    // fills still has defined contents. The store must not be resized afterwards, because samples
    // points into it. An empty plane leaves 2 * GUARD guard bytes in a row.
    static void attach(std::vector<uint8_t>& store, Plane& plane, int32_t width, int32_t height) {
        store.assign(GUARD + area(width, height) + GUARD, GUARD_BYTE);
        plane.width = width;
        plane.height = height;
        plane.samples = store.data() + GUARD;
    }
    // Checks both ends at once: k counts forward from the first byte and backward from the last.
    static bool intact(const std::vector<uint8_t>& store) {
        for (size_t k = 0; k < GUARD; ++k) {
            if (store[k] != GUARD_BYTE || store[store.size() - 1 - k] != GUARD_BYTE) {
                return false;
            }
        }
        return true;
    }

    std::vector<uint8_t> y_store_;
    std::vector<uint8_t> u_store_;
    std::vector<uint8_t> v_store_;
};

// Gives the workspace arrays of exactly stride x rows and scratch ints, the
// same sizes alloc provides, each followed by GUARD guard ints, and fills the
// arrays with leftovers that the downsampler must not depend on.
void give_guarded_arrays(DownsampleWorkspace& workspace, int32_t stride, int32_t rows,
                         int32_t scratch) {
    // The arrays have no spare room before the guards, so the first int past the work plane or the
    // scratch row is already a guard. new leaves the ints uninitialised, which is why both loops
    // cover every element.
    const size_t plane = area(stride, rows);
    workspace.stride = stride;
    workspace.samples.reset(new int32_t[plane + GUARD]);
    workspace.row_scratch.reset(new int32_t[static_cast<size_t>(scratch) + GUARD]);
    for (size_t k = 0; k < plane + GUARD; ++k) {
        // The leftovers run from -50000 up to at most 50002, mostly outside the range of a byte,
        // so one that leaks into a result is likely to change it. The first two are -50000 and
        // -42081.
        workspace.samples[k] =
            k < plane ? static_cast<int32_t>(k * 7919 % 100003) - 50000 : GUARD_INT;
    }
    for (size_t k = 0; k < static_cast<size_t>(scratch) + GUARD; ++k) {
        workspace.row_scratch[k] = k < static_cast<size_t>(scratch) ? 31337 : GUARD_INT;
    }
}

// rows and scratch must be the values given to give_guarded_arrays, since they locate the guards.
// Just the ints behind each array are guarded, not those before it.
bool workspace_guards_intact(const DownsampleWorkspace& workspace, int32_t rows, int32_t scratch) {
    const size_t plane = area(workspace.stride, rows);
    for (size_t k = 0; k < GUARD; ++k) {
        if (workspace.samples[plane + k] != GUARD_INT ||
            workspace.row_scratch[static_cast<size_t>(scratch) + k] != GUARD_INT) {
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// An independent reference of the downsampler, written straight from the
// two-dimensional formula of one stage:
//   out(k, j) = clip((sum_t sum_u T_t T_u P(clamp(2k + u - 7), clamp(2j + t - 7)) + 2048) / 4096)

const int32_t REFERENCE_TAPS[15] = {0, 2, 0, -4, -3, 5, 19, 26, 19, 5, -3, -4, 0, 2, 0};

// Repeats the edge sample beyond the line: with n = 16, index -7 becomes 0 and 21 becomes 15. It
// needs n of at least 1; reference_stage calls it only for regions of 2 or more samples each way,
// since smaller ones have no outputs.
int32_t clamp_to_line(int32_t i, int32_t n) {
    return i < 0 ? 0 : (i > n - 1 ? n - 1 : i);
}

// One stage on the width x height region at the top left of a plane of bytes
// whose rows are `stride` apart; the result replaces the region's top-left quarter.
void reference_stage(std::vector<uint8_t>& plane, int32_t stride, int32_t width, int32_t height) {
    const int32_t out_width = width / 2;
    const int32_t out_height = height / 2;
    // The result is collected apart because writing it straight into the plane would overwrite
    // samples that later outputs still read.
    std::vector<uint8_t> result(area(out_width, out_height));
    for (int32_t k = 0; k < out_height; ++k) {
        for (int32_t j = 0; j < out_width; ++j) {
            int32_t sum = 0;
            for (int32_t t = 0; t < 15; ++t) {
                for (int32_t u = 0; u < 15; ++u) {
                    // Clamping is to the current region, not to the whole plane, so after the
                    // first stage the old samples to the right of the region and below it have no
                    // influence.
                    const int32_t r = clamp_to_line(2 * k + u - 7, height);
                    const int32_t x = clamp_to_line(2 * j + t - 7, width);
                    sum += REFERENCE_TAPS[t] * REFERENCE_TAPS[u] *
                           plane[static_cast<size_t>(r * stride + x)];
                }
            }
            // The taps add up to 64, so the two-dimensional weights add up to 64 * 64 = 4096, and
            // adding 2048 rounds to nearest. Division truncates toward zero, which makes no
            // difference to the stored byte because negative values are clipped to 0 anyway.
            const int32_t value = (sum + 2048) / 4096;
            result[static_cast<size_t>(k * out_width + j)] =
                static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
        }
    }
    for (int32_t k = 0; k < out_height; ++k) {
        for (int32_t j = 0; j < out_width; ++j) {
            plane[static_cast<size_t>(k * stride + j)] =
                result[static_cast<size_t>(k * out_width + j)];
        }
    }
}

// A plain copy of a picture for the reference to work on. The width and height are those of the
// luma plane; both chroma planes have half of each, rounded down.
struct ReferencePicture {
    int32_t width;
    int32_t height;
    std::vector<uint8_t> y;
    std::vector<uint8_t> u;
    std::vector<uint8_t> v;
};

ReferencePicture snapshot(const Picture& picture) {
    return {picture.y.width, picture.y.height, bytes_of(picture.y), bytes_of(picture.u),
            bytes_of(picture.v)};
}

void reference_downsample(ReferencePicture& picture, int32_t stages) {
    // The region shrinks in these locals while picture.width stays as it is, because it remains
    // the distance between rows at every stage. A 9 x 17 picture goes through 4 x 8, 2 x 4 and 1 x
    // 2 to 0 x 1, where the loop ends whatever the stage count.
    int32_t width = picture.width;
    int32_t height = picture.height;
    for (int32_t stage = 0; stage < stages && width > 0 && height > 0; ++stage) {
        reference_stage(picture.y, picture.width, width, height);
        reference_stage(picture.u, picture.width / 2, width / 2, height / 2);
        reference_stage(picture.v, picture.width / 2, width / 2, height / 2);
        width /= 2;
        height /= 2;
    }
}

// Compares whole planes, so samples outside the reduced region must agree as well, not just the
// result.
void expect_same_picture(const Picture& picture, const ReferencePicture& expected) {
    EXPECT_EQ(bytes_of(picture.y), expected.y) << "y plane";
    EXPECT_EQ(bytes_of(picture.u), expected.u) << "u plane";
    EXPECT_EQ(bytes_of(picture.v), expected.v) << "v plane";
}

// ---------------------------------------------------------------------------

TEST_P(DownsamplePicture, ZeroOrNegativeStagesTouchNothing) {
    for (const int32_t stages : {0, -1, -5, INT32_LOWEST}) {
        SCOPED_TRACE(stages);
        GuardedPicture guarded(16, 16);
        Picture& picture = guarded.picture;
        fill(picture.y, [](int32_t r, int32_t x) { return 13 * r + 7 * x; });
        fill(picture.u, [](int32_t r, int32_t x) { return 200 - r * x; });
        fill(picture.v, [](int32_t r, int32_t x) { return (r + x) % 2 == 0 ? 0 : 255; });
        const ReferencePicture before = snapshot(picture);
        DownsampleWorkspace workspace;
        give_guarded_arrays(workspace, 16, 16, 16);
        // 256 is the 16 x 16 work plane. Copying the guards along with it lets one comparison show
        // that neither the leftovers nor the guards were changed.
        const std::vector<int32_t> work_before(workspace.samples.get(),
                                               workspace.samples.get() + 256 + GUARD);
        const std::vector<int32_t> scratch_before(workspace.row_scratch.get(),
                                                  workspace.row_scratch.get() + 16 + GUARD);

        downsample_picture(picture, workspace, stages);

        expect_same_picture(picture, before);
        EXPECT_TRUE(guarded.guards_intact());
        EXPECT_EQ(workspace.stride, 16);
        EXPECT_EQ(
            std::vector<int32_t>(workspace.samples.get(), workspace.samples.get() + 256 + GUARD),
            work_before);
        EXPECT_EQ(std::vector<int32_t>(workspace.row_scratch.get(),
                                       workspace.row_scratch.get() + 16 + GUARD),
                  scratch_before);
    }
}

TEST_P(DownsamplePicture, ConstantPlanesKeepTheirValue) {
    GuardedPicture guarded(16, 16);
    Picture& picture = guarded.picture;
    DownsampleWorkspace workspace;
    workspace.alloc(16, 16);
    // As the weights add up to 4096, a constant c gives (4096 c + 2048) / 4096 = c. Going through
    // every byte value would expose a rounding offset or a narrow intermediate that fails only for
    // some of them, and the second stage filters the output of the first.
    for (int c = 0; c <= 255; ++c) {
        SCOPED_TRACE(c);
        for (Plane* plane : {&picture.y, &picture.u, &picture.v}) {
            fill(*plane, [c](int32_t, int32_t) { return c; });
        }
        downsample_picture(picture, workspace, 2);
        const std::vector<uint8_t> y(256, static_cast<uint8_t>(c));
        const std::vector<uint8_t> chroma(64, static_cast<uint8_t>(c));
        ASSERT_EQ(bytes_of(picture.y), y);
        ASSERT_EQ(bytes_of(picture.u), chroma);
        ASSERT_EQ(bytes_of(picture.v), chroma);
    }
}

// Every row 0, 16, 32, ..., 240.
int ramp(int32_t, int32_t x) {
    return 16 * x;
}

TEST_P(DownsamplePicture, RampRowsGiveTheirFilteredValuesAndKeepTheRest) {
    GuardedPicture guarded(16, 16);
    Picture& picture = guarded.picture;
    fill(picture.y, ramp);
    fill(picture.u, [](int32_t, int32_t) { return 128; });
    fill(picture.v, [](int32_t, int32_t) { return 128; });
    DownsampleWorkspace workspace;
    workspace.alloc(16, 16);
    downsample_picture(picture, workspace, 1);

    // The rows are equal, so the vertical pass multiplies each horizontal sum by 64. Column 1 has
    // the sum 2000, and 2000 / 64 = 31.25 gives 31; column 5 has 10208, and 159.5 rounds up to
    // 160.
    const int expected_row[8] = {4, 31, 65, 96, 128, 160, 192, 225};
    for (int32_t r = 0; r < 16; ++r) {
        for (int32_t x = 0; x < 16; ++x) {
            const int expected = r < 8 && x < 8 ? expected_row[x] : ramp(r, x);
            EXPECT_EQ(at(picture.y, r, x), expected) << "row " << r << " column " << x;
        }
    }
    EXPECT_TRUE(guarded.guards_intact());
}

TEST_P(DownsamplePicture, RampRowSumsBeforeNormalising) {
    GuardedPicture guarded(16, 16);
    fill(guarded.picture.y, ramp);
    DownsampleWorkspace workspace;
    workspace.alloc(16, 16);
    // Runs the first half of a stage alone: the bytes are loaded into the work plane and filtered
    // along the rows, with no division yet. The stride of the work plane is 16 here, which the
    // index 16 * r + x below relies on.
    workspace.load_region(guarded.picture.y.samples, 16, 16, 16);
    workspace.horizontal_pass(16, 16, DOWNSAMPLE_KERNEL);
    // Output 0 is centred on column 0, where the samples to the left repeat the value 0, so just
    // the right half counts: 19 * 16 + 5 * 32 - 3 * 48 - 4 * 64 + 2 * 96 = 256. Columns 8 to 15
    // must still hold the samples as loaded.
    const int32_t expected_sums[8] = {256, 2000, 4160, 6144, 8192, 10208, 12256, 14384};
    for (int32_t r = 0; r < 16; ++r) {
        for (int32_t x = 0; x < 16; ++x) {
            const int32_t expected = x < 8 ? expected_sums[x] : ramp(r, x);
            EXPECT_EQ(workspace.samples[static_cast<size_t>(16 * r + x)], expected)
                << "row " << r << " column " << x;
        }
    }
}

TEST_P(DownsamplePicture, AlternatingColumnsOrRowsFilterToTheirMeanInside) {
    // Away from the edges the odd offsets carry a weight of 32 out of 64, so 255 * 32 / 64 = 127.5
    // rounds to 128. At output 0 the repeated sample on the left is 0, which leaves 16 and gives
    // 64. Near the far end the repeated 255 counts more than once: output 7 gets a weight of 35
    // and gives 139.
    const int expected_line[8] = {64, 139, 128, 128, 128, 135, 120, 139};
    for (const bool columns : {true, false}) {
        SCOPED_TRACE(columns ? "alternating columns" : "alternating rows");
        GuardedPicture guarded(16, 16);
        Picture& picture = guarded.picture;
        fill(picture.y,
             [columns](int32_t r, int32_t x) { return (columns ? x : r) % 2 == 0 ? 0 : 255; });
        DownsampleWorkspace workspace;
        workspace.alloc(16, 16);
        downsample_picture(picture, workspace, 1);
        for (int32_t r = 0; r < 8; ++r) {
            for (int32_t x = 0; x < 8; ++x) {
                EXPECT_EQ(at(picture.y, r, x), expected_line[columns ? x : r])
                    << "row " << r << " column " << x;
            }
        }
    }
}

TEST_P(DownsamplePicture, ImpulseSpreadsWithTheKernelWeights) {
    GuardedPicture guarded(16, 16);
    Picture& picture = guarded.picture;
    fill(picture.y, [](int32_t r, int32_t x) { return r == 8 && x == 8 ? 255 : 0; });
    DownsampleWorkspace workspace;
    workspace.alloc(16, 16);
    workspace.load_region(picture.y.samples, 16, 16, 16);
    // Runs both passes in the work plane and leaves the picture alone, so downsample_picture
    // further down starts from the same impulse. The work plane keeps the rounded values before
    // clipping, which is where negative results can be seen.
    workspace.downsample_region(16, 16, DOWNSAMPLE_KERNEL);
    const struct {
        int32_t r;
        int32_t x;
        int32_t filtered;
    } cases[] = {
        {4, 4, 42}, {3, 4, 8},  {5, 4, 8},  {4, 3, 8},  {4, 5, 8},  {3, 3, 2},
        {3, 5, 2},  {5, 3, 2},  {5, 5, 2},  {1, 4, 3},  {7, 4, 3},  {4, 1, 3},
        {4, 7, 3},  {2, 4, -5}, {6, 4, -5}, {4, 2, -5}, {4, 6, -5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(workspace.samples[static_cast<size_t>(16 * c.r + c.x)], c.filtered)
            << "row " << c.r << " column " << c.x;
    }

    downsample_picture(picture, workspace, 1);
    for (const auto& c : cases) {
        // The same values after storing to bytes: only the negative ones change, to 0.
        EXPECT_EQ(at(picture.y, c.r, c.x), c.filtered < 0 ? 0 : c.filtered)
            << "row " << c.r << " column " << c.x;
    }
}

TEST_P(DownsamplePicture, StepIsFilteredBeforeItIsClipped) {
    GuardedPicture guarded(8, 8);
    Picture& picture = guarded.picture;
    fill(picture.y, [](int32_t, int32_t x) { return x < 4 ? 0 : 255; });
    DownsampleWorkspace workspace;
    workspace.alloc(8, 8);
    workspace.load_region(picture.y.samples, 8, 8, 8);
    workspace.downsample_region(8, 8, DOWNSAMPLE_KERNEL);
    // All rows are equal, so column weights decide. Output 0 reaches the bright half with weights
    // adding up to -2, giving (-2 * 64 * 255 + 2048) / 4096 = -7; output 3 collects 69 of 64 and
    // overshoots to 275. Clipping may come only after both passes, or these excursions would be
    // lost too early.
    const int32_t filtered[4] = {-7, 0, 179, 275};
    const int stored[4] = {0, 0, 179, 255};
    for (int32_t r = 0; r < 4; ++r) {
        for (int32_t x = 0; x < 4; ++x) {
            EXPECT_EQ(workspace.samples[static_cast<size_t>(8 * r + x)], filtered[x])
                << "row " << r << " column " << x;
        }
    }
    downsample_picture(picture, workspace, 1);
    for (int32_t r = 0; r < 4; ++r) {
        for (int32_t x = 0; x < 4; ++x) {
            EXPECT_EQ(at(picture.y, r, x), stored[x]) << "row " << r << " column " << x;
        }
    }
}

TEST_P(DownsamplePicture, LineOfFourSamplesWeighsItsInputs) {
    // Row i of the table: the sums of outputs 0 and 1 for a 1 at input i.
    const int32_t weights[4][2] = {{45, 0}, {19, 19}, {5, 26}, {-5, 19}};
    DownsampleWorkspace workspace;
    workspace.alloc(4, 4);
    // Setting a single input to 1 makes each output equal to the weight of that input. Input 0
    // also stands in for every position left of the line, so output 0 takes 26 + 19 = 45 from it.
    // Each column of the table adds up to 64.
    for (int32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // The row is written afresh each time, because the pass works in place and leaves its two
        // outputs in samples 0 and 1.
        for (int32_t x = 0; x < 4; ++x) {
            workspace.samples[static_cast<size_t>(x)] = x == i ? 1 : 0;
        }
        workspace.horizontal_pass(4, 1, DOWNSAMPLE_KERNEL);
        EXPECT_EQ(workspace.samples[0], weights[i][0]);
        EXPECT_EQ(workspace.samples[1], weights[i][1]);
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
        GuardedPicture guarded(4, 4);
        Picture& picture = guarded.picture;
        fill(picture.y, [](int32_t r, int32_t x) { return 40 * r + 10 * x; });
        const int u_values[2][2] = {{c.a, c.b}, {c.c, c.d}};
        // The v plane holds the same four values in reverse order, so a mix-up of the two chroma
        // planes shows whenever the reversal changes the result. That is why expected_v below
        // swaps a with d and b with c.
        const int v_values[2][2] = {{c.d, c.c}, {c.b, c.a}};
        fill(picture.u, [&u_values](int32_t r, int32_t x) { return u_values[r][x]; });
        fill(picture.v, [&v_values](int32_t r, int32_t x) { return v_values[r][x]; });
        DownsampleWorkspace workspace;
        workspace.alloc(4, 4);
        downsample_picture(picture, workspace, 1);

        // In a line of 4, output 0 weighs its inputs 45, 19, 5 and -5. For the columns 0, 10, 20,
        // 30 that is 140 / 64 = 2.19, and for the rows four times as much, 8.75; together 10.94,
        // rounded to 11.
        EXPECT_EQ(at(picture.y, 0, 0), 11);
        EXPECT_EQ(at(picture.y, 0, 1), 29);
        EXPECT_EQ(at(picture.y, 1, 0), 82);
        EXPECT_EQ(at(picture.y, 1, 1), 100);
        EXPECT_EQ(at(picture.y, 0, 2), 20); // outside the result: as read
        EXPECT_EQ(at(picture.y, 3, 3), 150);
        // A line of 2 gives its first sample the weight 45 and its second 19, hence 45 * 45 =
        // 2025, 45 * 19 = 855 and 19 * 19 = 361. For 10, 20, 30, 40 this is (77440 + 2048) / 4096
        // = 19.
        const int expected_u = (2025 * c.a + 855 * c.b + 855 * c.c + 361 * c.d + 2048) / 4096;
        const int expected_v = (2025 * c.d + 855 * c.c + 855 * c.b + 361 * c.a + 2048) / 4096;
        EXPECT_EQ(at(picture.u, 0, 0), expected_u);
        EXPECT_EQ(at(picture.v, 0, 0), expected_v);
        if (c.hand_worked_u >= 0) {
            EXPECT_EQ(at(picture.u, 0, 0), c.hand_worked_u);
        }
        EXPECT_EQ(at(picture.u, 1, 1), c.d);
        EXPECT_TRUE(guarded.guards_intact());
    }
}

TEST_P(DownsamplePicture, WholePictureOfSixteenBySixteen) {
    GuardedPicture guarded(16, 16);
    Picture& picture = guarded.picture;
    fill(picture.y, ramp);
    fill(picture.u, [](int32_t, int32_t) { return 128; });
    fill(picture.v, [](int32_t r, int32_t) { return 32 * r; });
    DownsampleWorkspace workspace;
    workspace.alloc(16, 16);
    downsample_picture(picture, workspace, 1);

    const int expected_row[8] = {4, 31, 65, 96, 128, 160, 192, 225};
    for (int32_t r = 0; r < 8; ++r) {
        for (int32_t x = 0; x < 8; ++x) {
            EXPECT_EQ(at(picture.y, r, x), expected_row[x]) << "y row " << r << " column " << x;
        }
    }
    // Chroma is 8 x 8 here, so its ramp changes along the rows and tests the vertical pass. Row 1
    // has the sum 3936, and 3936 / 64 = 61.5 rounds up to 62. Samples outside the top-left 4 x 4
    // must keep 32 * r.
    const int expected_v_row[4] = {8, 62, 129, 194};
    for (int32_t r = 0; r < 8; ++r) {
        for (int32_t x = 0; x < 8; ++x) {
            EXPECT_EQ(at(picture.u, r, x), 128) << "u row " << r << " column " << x;
            const int expected_v = r < 4 && x < 4 ? expected_v_row[r] : 32 * r;
            EXPECT_EQ(at(picture.v, r, x), expected_v) << "v row " << r << " column " << x;
        }
    }
    EXPECT_TRUE(guarded.guards_intact());
}

// s stages equal s - 1 stages followed by one stage of a picture that holds
// just the reduced top-left regions; samples outside the last stage's result
// regions keep what the earlier stages left there.
TEST_P(DownsamplePicture, EachStageWorksOnTheReducedTopLeftRegion) {
    const struct {
        int32_t width;
        int32_t height;
        int32_t stages;
    } cases[] = {{32, 32, 2}, {24, 40, 2}, {64, 32, 3}, {48, 48, 4}};
    // A fixed seed, set anew in each test instance, gives every level the same pictures.
    std::mt19937 random(20240517);
    std::uniform_int_distribution<int> sample(0, 255);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " s " << c.stages);
        GuardedPicture earlier(c.width, c.height);
        GuardedPicture full(c.width, c.height);
        Plane* const earlier_planes[3] = {&earlier.picture.y, &earlier.picture.u,
                                          &earlier.picture.v};
        Plane* const full_planes[3] = {&full.picture.y, &full.picture.u, &full.picture.v};
        for (int p = 0; p < 3; ++p) {
            fill(*earlier_planes[p], [&](int32_t, int32_t) { return sample(random); });
            // Copied from the first picture rather than drawn again, since the generator would go
            // on to other numbers.
            fill(*full_planes[p],
                 [&](int32_t r, int32_t x) { return at(*earlier_planes[p], r, x); });
        }
        DownsampleWorkspace workspace;
        workspace.alloc(c.width, c.height);
        downsample_picture(earlier.picture, workspace, c.stages - 1);
        downsample_picture(full.picture, workspace, c.stages);

        // Size of the luma region that the last stage reads: 48 x 48 with 4 stages gives 48 >> 3 =
        // 6 each way, and the 3 x 3 chroma regions then yield a single sample.
        const int32_t width = c.width >> (c.stages - 1);
        const int32_t height = c.height >> (c.stages - 1);
        GuardedPicture reduced(width, height);
        Plane* const reduced_planes[3] = {&reduced.picture.y, &reduced.picture.u,
                                          &reduced.picture.v};
        for (int p = 0; p < 3; ++p) {
            fill(*reduced_planes[p],
                 [&](int32_t r, int32_t x) { return at(*earlier_planes[p], r, x); });
        }
        DownsampleWorkspace small_workspace;
        small_workspace.alloc(width, height);
        downsample_picture(reduced.picture, small_workspace, 1);

        for (int p = 0; p < 3; ++p) {
            SCOPED_TRACE(p);
            Plane& plane = *full_planes[p];
            // Just the quarter written by the last stage comes from the reduced picture.
            // Everything else must match the picture after s - 1 stages, which also shows that the
            // last stage leaves the older samples alone.
            const int32_t result_width = reduced_planes[p]->width / 2;
            const int32_t result_height = reduced_planes[p]->height / 2;
            for (int32_t r = 0; r < plane.height; ++r) {
                for (int32_t x = 0; x < plane.width; ++x) {
                    const int expected = r < result_height && x < result_width
                                             ? at(*reduced_planes[p], r, x)
                                             : at(*earlier_planes[p], r, x);
                    ASSERT_EQ(at(plane, r, x), expected) << "row " << r << " column " << x;
                }
            }
        }
    }
}

// The in-place passes against the straightforward formula, on random planes of
// many sizes, including sizes that are not multiples of 2^(s+1), odd sizes and
// workspaces larger than the picture. Guards around every array catch writes
// outside it; the leftovers in the work plane must not matter.
TEST_P(DownsamplePicture, MatchesTheDirectFormulaOnRandomPlanesOfManySizes) {
    const struct {
        int32_t width;
        int32_t height;
    } sizes[] = {
        {0, 0},   {0, 8},   {8, 0},   {1, 1},   {1, 20},  {20, 1}, {2, 2},   {3, 2},
        {2, 3},   {3, 3},   {4, 4},   {5, 5},   {7, 3},   {6, 10}, {8, 8},   {9, 17},
        {15, 15}, {16, 16}, {17, 16}, {24, 40}, {33, 31}, {50, 6}, {64, 48}, {100, 70},
    };
    // Counts of 31 and above go far beyond what these sizes allow: 100 x 70 is down to nothing
    // after 7 halvings, and the remaining stages must do nothing.
    const int32_t stage_counts[] = {1, 2, 3, 5, 31, INT32_HIGHEST};
    std::mt19937 random(7);
    std::uniform_int_distribution<int> sample(0, 255);
    std::bernoulli_distribution bright(0.5);
    for (const auto& size : sizes) {
        for (const int32_t stages : stage_counts) {
            for (const int32_t extra : {0, 5}) {
                for (const bool extremes : {false, true}) {
                    SCOPED_TRACE(testing::Message()
                                 << size.width << "x" << size.height << " s " << stages
                                 << " workspace +" << extra << (extremes ? " 0/255" : ""));
                    GuardedPicture guarded(size.width, size.height);
                    Picture& picture = guarded.picture;
                    for (Plane* plane : {&picture.y, &picture.u, &picture.v}) {
                        fill(*plane, [&](int32_t, int32_t) {
                            // Planes of 0 and 255 alone push the sums further than mixed samples
                            // do. The reference taps add up to 78 where positive and -14 where
                            // negative, so one pass ranges from -3570 to 19890, and filtered
                            // values can reach from about -135 to 391, past both clipping limits.
                            return extremes ? (bright(random) ? 255 : 0) : sample(random);
                        });
                    }
                    ReferencePicture expected = snapshot(picture);
                    reference_downsample(expected, stages);

                    // A workspace with 5 extra columns and rows separates its stride from the
                    // picture width, so code that confuses the two fails here.
                    const int32_t stride = size.width + extra;
                    const int32_t rows = size.height + extra;
                    // The scratch row gets the longer of the two sides, the least that holds a
                    // whole row or a whole column of the work plane.
                    const int32_t scratch = stride > rows ? stride : rows;
                    DownsampleWorkspace workspace;
                    give_guarded_arrays(workspace, stride, rows, scratch);
                    downsample_picture(picture, workspace, stages);

                    expect_same_picture(picture, expected);
                    EXPECT_TRUE(guarded.guards_intact());
                    EXPECT_TRUE(workspace_guards_intact(workspace, rows, scratch));
                    // The result is smaller, but the planes keep their nominal size; callers have
                    // to work out the reduced region from the stage count.
                    EXPECT_EQ(picture.y.width, size.width);
                    EXPECT_EQ(picture.y.height, size.height);
                    EXPECT_EQ(picture.u.width, size.width / 2);
                    EXPECT_EQ(picture.v.height, size.height / 2);
                    // Ends the test at the first bad combination, so that one fault does not print
                    // its message for hundreds of others.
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
// byte beyond a plane faults even where the guard bytes of GuardedPicture
// would have let it through. Widths around the smallest that each vector
// form of the stage takes for its luma and chroma regions (40, 72, 144) and
// around their steps; one and two stages.
TEST_P(DownsamplePicture, ReadsStayInsideEachPlane) {
    const int32_t widths[] = {40, 42, 48, 64, 70, 72, 74, 80, 96, 142, 144, 146, 176, 288, 290};
    std::mt19937 random(4242);
    std::uniform_int_distribution<int> sample(0, 255);
    for (const int32_t width : widths) {
        for (const int32_t height : {4, 8, 16, 18}) {
            for (const int32_t stages : {1, 2}) {
                for (const auto fence :
                     {PageFencedBytes::Fence::AFTER, PageFencedBytes::Fence::BEFORE}) {
                    SCOPED_TRACE(testing::Message()
                                 << width << "x" << height << " s " << stages
                                 << (fence == PageFencedBytes::Fence::AFTER ? " fenced after"
                                                                            : " fenced before"));
                    // Each plane has a mapping of its own, so a stray read at its fenced end meets
                    // a forbidden page and not the neighbouring plane. AFTER covers reads past the
                    // end of the last row, BEFORE those ahead of the first row; both are needed,
                    // as a buffer touches just one fence at a time.
                    PageFencedBytes y(area(width, height), fence);
                    PageFencedBytes u(area(width / 2, height / 2), fence);
                    PageFencedBytes v(area(width / 2, height / 2), fence);
                    Picture picture;
                    picture.y = Plane{width, height, y.data()};
                    picture.u = Plane{width / 2, height / 2, u.data()};
                    picture.v = Plane{width / 2, height / 2, v.data()};
                    for (Plane* plane : {&picture.y, &picture.u, &picture.v}) {
                        fill(*plane, [&](int32_t, int32_t) { return sample(random); });
                    }
                    // Taken before the call, because the downsampler replaces the samples that the
                    // reference needs as its input.
                    ReferencePicture expected = snapshot(picture);
                    reference_downsample(expected, stages);
                    DownsampleWorkspace workspace;
                    workspace.alloc(width, height);
                    downsample_picture(picture, workspace, stages);
                    expect_same_picture(picture, expected);
                    if (HasFailure()) {
                        return;
                    }
                }
            }
        }
    }
}

TEST_P(DownsamplePicture, WorkspaceLeftoversFromAnotherPictureDoNotMatter) {
    DownsampleWorkspace workspace;
    workspace.alloc(32, 32);
    GuardedPicture first(32, 32);
    fill(first.picture.y, [](int32_t r, int32_t x) { return (r * 37 + x * 11) % 256; });
    fill(first.picture.u, [](int32_t r, int32_t x) { return r * x % 256; });
    fill(first.picture.v, [](int32_t r, int32_t) { return 255 - r; });
    // Leaves the work plane and the scratch row full of values from another picture. The workspace
    // is not allocated again before the second one, which also runs a different number of stages.
    downsample_picture(first.picture, workspace, 2);

    GuardedPicture second(32, 32);
    fill(second.picture.y, [](int32_t r, int32_t x) { return (r + x) % 3 == 0 ? 255 : 0; });
    fill(second.picture.u, [](int32_t, int32_t x) { return 8 * x; });
    fill(second.picture.v, [](int32_t r, int32_t x) { return (r ^ x) * 9 % 256; });
    ReferencePicture expected = snapshot(second.picture);
    // The reference has no workspace at all, so its result cannot depend on the first picture.
    reference_downsample(expected, 3);
    downsample_picture(second.picture, workspace, 3);
    expect_same_picture(second.picture, expected);
}

// The reference level is included because the expected values here come from hand calculation or
// the direct formula, not from the plain forms themselves.
INSTANTIATE_TEST_SUITE_P(Levels, DownsamplePicture, every_simd_level(), simd_level_test_name);

} // namespace
