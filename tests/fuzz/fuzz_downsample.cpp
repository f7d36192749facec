// Fuzz target: the spatial downsampler on arbitrary sizes, stages and samples.
//
// Input: the luma size (width 1 to 256, height 1 to 64, any parity), the
// number of stages (from -2 to 9), a byte that fills the workspace before
// each call (the result must not depend on what it held) and sets the gaps
// after each row of the planes (0 to 6 bytes), then the samples of the three
// planes (past the end of the input, a fixed pseudo-random sequence). At
// every instruction-set level the machine runs, downsample_picture must leave
// the Picture exactly as a direct reference computes it: per stage and
// plane, each output sample is the two-dimensional filter sum over the
// region as it was before the stage, with the edge rule, rounded and
// clipped; every other byte of each plane's block, the row gaps included,
// keeps its value; the planes take the result sizes and keep their strides
// and samples.

#include "downsample.h"
#include "fuzz_support.h"
#include "simd_level.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

// The filter, written out independently of the program's table.
constexpr int64_t TAPS[15] = {0, 2, 0, -4, -3, 5, 19, 26, 19, 5, -3, -4, 0, 2, 0};

FUZZ_MODEL int64_t clamp_index(int64_t i, int64_t n) {
    return i < 0 ? 0 : (i > n - 1 ? n - 1 : i);
}

// The positions of a line of n samples that the output centred on `centre`
// reads, one per nonzero tap: outside the line, the nearest end sample.
struct TapPositions {
    int64_t position[15];
};

FUZZ_MODEL std::vector<TapPositions> tap_positions(int64_t outputs, int64_t n) {
    std::vector<TapPositions> all(static_cast<size_t>(outputs));
    for (int64_t j = 0; j < outputs; ++j) {
        for (int64_t t = 0; t < 15; ++t) {
            all[static_cast<size_t>(j)].position[t] = clamp_index(2 * j + t - 7, n);
        }
    }
    return all;
}

// One stage on the w x h region at the top left of a plane whose rows are
// `stride` samples apart: the (w / 2) x (h / 2) result replaces the corner.
// Each output is the full two-dimensional sum, over the 15 x 15 taps, of the
// product of a row tap and a column tap with the sample they select in the
// region as it was before the stage.
FUZZ_MODEL void reference_stage(std::vector<uint8_t>& plane, int64_t stride, int64_t w, int64_t h) {
    const std::vector<uint8_t> before = plane;
    const std::vector<TapPositions> rows = tap_positions(h / 2, h);
    const std::vector<TapPositions> columns = tap_positions(w / 2, w);
    for (int64_t k = 0; k < h / 2; ++k) {
        for (int64_t j = 0; j < w / 2; ++j) {
            const TapPositions& row_of = rows[static_cast<size_t>(k)];
            const TapPositions& column_of = columns[static_cast<size_t>(j)];
            int64_t sum = 0;
            for (int64_t a = 0; a < 15; ++a) {
                const uint8_t* row = before.data() + row_of.position[a] * stride;
                for (int64_t b = 0; b < 15; ++b) {
                    sum += TAPS[a] * TAPS[b] * row[column_of.position[b]];
                }
            }
            // Rounded to the nearest integer, halves up; negative sums clip to 0.
            int64_t value = sum < 0 ? 0 : (sum + 2048) / 4096;
            value = value > 255 ? 255 : value;
            plane[static_cast<size_t>(k * stride + j)] = static_cast<uint8_t>(value);
        }
    }
}

// Three planes, each a block of rows `strides[p]` bytes apart whose present
// region is widths[p] x heights[p].
struct Planes {
    int32_t widths[3];
    int32_t heights[3];
    int32_t strides[3];
    std::vector<uint8_t> bytes[3];
};

// Bytes from the first sample of a plane to its last.
size_t block_size(int32_t width, int32_t height, int32_t stride) {
    return height == 0 || width == 0
               ? 0
               : static_cast<size_t>(height - 1) * static_cast<size_t>(stride) +
                     static_cast<size_t>(width);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzBytes in(data, size);
    // Rows up to 256 samples long reach every width the vector forms handle
    // in one piece, in several and with a remainder.
    const int32_t w = 1 + in.byte();
    const int32_t h = 1 + in.byte() % 64;
    const int32_t stages = static_cast<int32_t>(in.byte() % 12) - 2;
    const uint8_t leftover = in.byte();
    const int32_t gap = leftover % 7;

    Planes input;
    for (int p = 0; p < 3; ++p) {
        input.widths[p] = p == 0 ? w : w / 2;
        input.heights[p] = p == 0 ? h : h / 2;
        input.strides[p] = input.widths[p] + (p == 0 ? gap : gap / 2);
        input.bytes[p].resize(block_size(input.widths[p], input.heights[p], input.strides[p]));
        for (size_t k = 0; k < input.bytes[p].size(); ++k) {
            input.bytes[p][k] = in.sample(k + static_cast<size_t>(p) * 65536);
        }
    }

    // Each stage halves the present regions; once they are all empty
    // nothing changes any more.
    Planes expected = input;
    for (int32_t stage = 0; stage < stages; ++stage) {
        for (int p = 0; p < 3; ++p) {
            reference_stage(expected.bytes[p], expected.strides[p], expected.widths[p],
                            expected.heights[p]);
            expected.widths[p] /= 2;
            expected.heights[p] /= 2;
        }
    }

    DownsampleWorkspace workspace;
    workspace.alloc(w, h);
    for (int level = 0; level < SIMD_LEVEL_COUNT; ++level) {
        if (!simd_level_supported(static_cast<SimdLevel>(level))) {
            continue;
        }
        downsample_kernels_select(static_cast<SimdLevel>(level));
        // Blocks of exactly their size, so that any access outside them is seen.
        std::unique_ptr<uint8_t[]> blocks[3];
        Picture picture;
        Plane* planes[3] = {&picture.y, &picture.u, &picture.v};
        for (int p = 0; p < 3; ++p) {
            blocks[p].reset(new uint8_t[input.bytes[p].size()]);
            if (!input.bytes[p].empty()) {
                std::memcpy(blocks[p].get(), input.bytes[p].data(), input.bytes[p].size());
            }
            planes[p]->width = input.widths[p];
            planes[p]->height = input.heights[p];
            planes[p]->stride = input.strides[p];
            planes[p]->samples = blocks[p].get();
        }
        picture.width = w;
        picture.height = h;
        const size_t work = static_cast<size_t>(w) * static_cast<size_t>(h);
        for (size_t k = 0; k < work; ++k) {
            workspace.samples[k] = leftover * 40503 - 3000000;
        }
        for (int32_t k = 0; k < (w > h ? w : h); ++k) {
            workspace.row_scratch[static_cast<size_t>(k)] = -leftover * 7919;
        }

        downsample_picture(picture, workspace, stages);

        for (int p = 0; p < 3; ++p) {
            FUZZ_CHECK(planes[p]->width == expected.widths[p]);
            FUZZ_CHECK(planes[p]->height == expected.heights[p]);
            FUZZ_CHECK(planes[p]->stride == input.strides[p]);
            FUZZ_CHECK(planes[p]->samples == blocks[p].get());
            FUZZ_CHECK(expected.bytes[p].empty() ||
                       std::memcmp(blocks[p].get(), expected.bytes[p].data(),
                                   expected.bytes[p].size()) == 0);
        }
        FUZZ_CHECK(picture.width == w && picture.height == h);
        FUZZ_CHECK(workspace.stride == w);
        picture = Picture{};
    }
    return 0;
}
