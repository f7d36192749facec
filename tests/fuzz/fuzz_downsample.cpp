// Fuzz target: the spatial downsampler on arbitrary sizes, stages and samples.
//
// Input: the luma size (width 1 to 256, height 1 to 64, any parity), the
// number of stages (from -2 to 9), a byte that fills the workspace before
// each call (the result must not depend on what it held), then the samples
// of the three planes (past the end of the input, a fixed pseudo-random
// sequence). Every form of the downsampler must leave the Picture exactly as
// a direct reference computes it: per stage and plane, each output sample is
// the two-dimensional kernel sum over the region as it was before the stage,
// with the edge rule, rounded and clipped; every sample outside the result
// regions keeps its value; no Plane field changes.

#include "cpu_dispatch.h"
#include "downsample_kernel.h"
#include "downsample_picture.h"
#include "downsample_workspace.h"
#include "fuzz_support.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

using DownsampleForm = void (*)(Picture&, DownsampleWorkspace&, int32_t);

// Runs downsample_picture with the plain forms or one instruction-set level
// forced (a level the machine lacks runs the best one it has), then returns
// to the best level.
template <SimdLevel LEVEL> void downsample_at_level(Picture& p, DownsampleWorkspace& w, int32_t s) {
    simd_level_set(LEVEL);
    downsample_picture(p, w, s);
    simd_level_set(simd_level_best());
}

// Every form of the downsampler; each must give the reference result.
const DownsampleForm DOWNSAMPLE_FORMS[] = {
    &downsample_picture,
    &downsample_at_level<SimdLevel::REFERENCE>,
    &downsample_at_level<SimdLevel::SSE2>,
    &downsample_at_level<SimdLevel::AVX2>,
    &downsample_at_level<SimdLevel::AVX512>,
    &downsample_at_level<SimdLevel::AVX512_VNNI>,
};

// The kernel, written out independently of the program's table.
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

struct Planes {
    int32_t widths[3];
    int32_t heights[3];
    std::vector<uint8_t> samples[3];
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzBytes in(data, size);
    // Rows up to 256 samples long reach every width the vector forms handle
    // in one piece, in several and with a remainder.
    const int32_t w = 1 + in.byte();
    const int32_t h = 1 + in.byte() % 64;
    const int32_t stages = static_cast<int32_t>(in.byte() % 12) - 2;
    const uint8_t leftover = in.byte();

    Planes input;
    for (int p = 0; p < 3; ++p) {
        input.widths[p] = p == 0 ? w : w / 2;
        input.heights[p] = p == 0 ? h : h / 2;
        const auto n = static_cast<size_t>(input.widths[p]) * static_cast<size_t>(input.heights[p]);
        input.samples[p].resize(n);
        for (size_t k = 0; k < n; ++k) {
            input.samples[p][k] = in.sample(k + static_cast<size_t>(p) * 65536);
        }
    }

    Planes expected = input;
    int64_t rw = w;
    int64_t rh = h;
    for (int32_t stage = 0; stage < stages; ++stage) {
        reference_stage(expected.samples[0], w, rw, rh);
        reference_stage(expected.samples[1], w / 2, rw / 2, rh / 2);
        reference_stage(expected.samples[2], w / 2, rw / 2, rh / 2);
        rw /= 2;
        rh /= 2;
    }

    DownsampleWorkspace workspace;
    workspace.alloc(w, h);
    for (const DownsampleForm form : DOWNSAMPLE_FORMS) {
        // Planes of exactly their size, so that any access outside them is seen.
        std::unique_ptr<uint8_t[]> blocks[3];
        Picture picture;
        Plane* planes[3] = {&picture.y, &picture.u, &picture.v};
        for (int p = 0; p < 3; ++p) {
            blocks[p].reset(new uint8_t[input.samples[p].size()]);
            if (!input.samples[p].empty()) {
                std::memcpy(blocks[p].get(), input.samples[p].data(), input.samples[p].size());
            }
            planes[p]->width = input.widths[p];
            planes[p]->height = input.heights[p];
            planes[p]->samples = blocks[p].get();
        }
        const size_t work = static_cast<size_t>(w) * static_cast<size_t>(h);
        for (size_t k = 0; k < work; ++k) {
            workspace.samples[k] = leftover * 40503 - 3000000;
        }
        for (int32_t k = 0; k < (w > h ? w : h); ++k) {
            workspace.row_scratch[static_cast<size_t>(k)] = -leftover * 7919;
        }

        form(picture, workspace, stages);

        for (int p = 0; p < 3; ++p) {
            FUZZ_CHECK(planes[p]->width == input.widths[p]);
            FUZZ_CHECK(planes[p]->height == input.heights[p]);
            FUZZ_CHECK(planes[p]->samples == blocks[p].get());
            FUZZ_CHECK(expected.samples[p].empty() ||
                       std::memcmp(blocks[p].get(), expected.samples[p].data(),
                                   expected.samples[p].size()) == 0);
        }
        FUZZ_CHECK(workspace.stride == w);
        picture = Picture{};
    }
    return 0;
}
