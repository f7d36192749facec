// The sweep that every x86 form of plane_rect_ssim runs, and the plain tails
// of their vector steps.

#include "plane_ssim_x86.h"

#if defined(__x86_64__)

#include <cstring>

namespace {

// Strip by strip: the sums of strip j go into buffer j % 2, and then the row
// of windows j - 1 is evaluated from buffers (j - 1) % 2 and j % 2.
template <typename Sum, typename Strip, typename Windows>
void by_strips(const Plane& original, const Plane& reconstructed, int32_t x, int32_t y,
               int32_t width, int32_t height, const SsimConstants& constants, Sum* buffers,
               double* out, std::ptrdiff_t out_stride, int32_t sample_bytes, Strip strip,
               Windows windows) {
    // A window spans 2 x 2 blocks, so 8 x 8 samples; a smaller rectangle holds none, and `out` is
    // left untouched.
    if (width < 8 || height < 8) {
        return;
    }
    // The divisions drop a remainder: a width of 21 gives 5 blocks and 4 windows per row, and its
    // last column is not read.
    const int32_t blocks = width / 4;
    const int32_t strips = height / 4;
    // Each buffer takes 4 * blocks sums, so the workspace must already hold 8 * blocks of them: at
    // a width of 64 the second buffer starts at element 64 and ends at 128.
    Sum* const buffer[2] = {buffers, buffers + 4 * static_cast<std::ptrdiff_t>(blocks)};
    // Strides count bytes but x counts samples, so only x is scaled: x = 10 is byte 20 of a row of
    // 16-bit samples.
    const std::ptrdiff_t column = static_cast<std::ptrdiff_t>(x) * sample_bytes;
    for (int32_t j = 0; j < strips; ++j) {
        const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(y) + 4 * std::ptrdiff_t{j};
        strip(original.samples + row * original.stride + column, original.stride,
              reconstructed.samples + row * reconstructed.stride + column, reconstructed.stride,
              blocks, buffer[j % 2]);
        // Strip 0 has no strip above it. The windows must run before the next strip is summed,
        // since that overwrites the older buffer: strip 2 replaces strip 0, which row 0 last used
        // at j = 1.
        if (j > 0) {
            windows(buffer[(j - 1) % 2], buffer[j % 2], blocks, constants,
                    out + (j - 1) * out_stride);
        }
    }
}

// The copy lets a word start at an odd address, where a cast pointer would need alignment.
uint32_t word(const uint8_t* row, int32_t column) {
    uint16_t value = 0;
    std::memcpy(&value, row + 2 * static_cast<std::ptrdiff_t>(column), sizeof value);
    return value;
}

} // namespace

void plane_rect_ssim_by_strips(const Plane& original, const Plane& reconstructed, int32_t x,
                               int32_t y, int32_t width, int32_t height,
                               const SsimConstants& constants, SsimWorkspace& workspace,
                               double* out, std::ptrdiff_t out_stride, SsimStripSums strip,
                               SsimWindowRow windows) {
    by_strips(original, reconstructed, x, y, width, height, constants, workspace.sums_32.data(),
              out, out_stride, 1, strip, windows);
}

void plane_rect_ssim_16_by_strips(const Plane& original, const Plane& reconstructed, int32_t x,
                                  int32_t y, int32_t width, int32_t height,
                                  const SsimConstants& constants, SsimWorkspace& workspace,
                                  double* out, std::ptrdiff_t out_stride, SsimStripSums16 strip,
                                  SsimWindowRow16 windows) {
    by_strips(original, reconstructed, x, y, width, height, constants, workspace.sums_64.data(),
              out, out_stride, 2, strip, windows);
}

void ssim_strip_sums_tail(const uint8_t* org, std::ptrdiff_t org_stride, const uint8_t* rec,
                          std::ptrdiff_t rec_stride, int32_t from, int32_t blocks, int32_t* sums) {
    // `from` is the first block the vector loop left: with 18 blocks the SSE2 loop ends at 16, and
    // columns 64 ... 71 are summed here. Nothing is done when `from` equals `blocks`.
    for (int32_t b = from; b < blocks; ++b) {
        int32_t s1 = 0;
        int32_t s2 = 0;
        int32_t ss = 0;
        int32_t s12 = 0;
        for (int32_t r = 0; r < 4; ++r) {
            for (int32_t c = 4 * b; c < 4 * b + 4; ++c) {
                const int32_t o = org[r * org_stride + c];
                const int32_t v = rec[r * rec_stride + c];
                s1 += o;
                s2 += v;
                // At most 32 * 65025 = 2080800 per block, far within 32 bits.
                ss += o * o + v * v;
                s12 += o * v;
            }
        }
        // The arrays lie `blocks` apart: block 16 of 18 goes to elements 16, 34, 52 and 70.
        sums[b] = s1;
        sums[blocks + b] = s2;
        sums[2 * blocks + b] = ss;
        sums[3 * blocks + b] = s12;
    }
}

void ssim_window_row_tail(const int32_t* top, const int32_t* bottom, int32_t from, int32_t blocks,
                          const SsimConstants& constants, double* out) {
    // The window's sum of one of the four arrays: its 2 x 2 blocks.
    const auto window = [&](int32_t array, int32_t i) {
        const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(array) * blocks + i;
        // Widening the first term makes the whole left-to-right addition 64-bit.
        return int64_t{top[at]} + top[at + 1] + bottom[at] + bottom[at + 1];
    };
    // Window i also reads block i + 1, so the last one is blocks - 2.
    for (int32_t i = from; i < blocks - 1; ++i) {
        out[i] = ssim_from_sums(window(0, i), window(1, i), window(2, i), window(3, i), constants);
    }
}

void ssim_strip_sums_16_tail(const uint8_t* org, std::ptrdiff_t org_stride, const uint8_t* rec,
                             std::ptrdiff_t rec_stride, int32_t from, int32_t blocks,
                             int64_t* sums) {
    for (int32_t b = from; b < blocks; ++b) {
        int64_t s1 = 0;
        int64_t s2 = 0;
        int64_t ss = 0;
        int64_t s12 = 0;
        for (int32_t r = 0; r < 4; ++r) {
            for (int32_t c = 4 * b; c < 4 * b + 4; ++c) {
                // The row offset is in bytes, while c counts samples and is doubled in `word`.
                const int64_t o = word(org + r * org_stride, c);
                const int64_t v = word(rec + r * rec_stride, c);
                s1 += o;
                s2 += v;
                // One square reaches 4294836225, beyond a signed 32-bit integer, hence the 64-bit
                // operands. The samples are used unshifted, so these sums need no correction
                // afterwards.
                ss += o * o + v * v;
                s12 += o * v;
            }
        }
        sums[b] = s1;
        sums[blocks + b] = s2;
        sums[2 * blocks + b] = ss;
        sums[3 * blocks + b] = s12;
    }
}

void ssim_window_row_16_tail(const int64_t* top, const int64_t* bottom, int32_t from,
                             int32_t blocks, const SsimConstants& constants, double* out) {
    const auto window = [&](int32_t array, int32_t i) {
        const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(array) * blocks + i;
        // The sums are 64-bit already, so no widening is needed; four blocks of squares stay below
        // 2^40.
        return top[at] + top[at + 1] + bottom[at] + bottom[at + 1];
    };
    for (int32_t i = from; i < blocks - 1; ++i) {
        out[i] = ssim_from_sums(window(0, i), window(1, i), window(2, i), window(3, i), constants);
    }
}

#endif
