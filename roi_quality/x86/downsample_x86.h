#pragma once

// What the x86 forms of the downsampler share: the constants of the one-sweep
// stage, its ring of row sums and the forms' entry points.
//
// The one-sweep stage halves one region of 8-bit samples in place and stores
// exactly the bytes of the plain form (downsample_stage_reference). It never
// builds the 32-bit work plane: each row's horizontal sums are formed straight
// from the bytes in 16-bit lanes and kept in a ring of the last
// DOWNSAMPLE_RING_ROWS rows, and each output row is formed from the ring as
// soon as the rows it needs are there (the AVX2 and AVX-512 forms take output
// rows in pairs), rounded, clipped and written over the region's top-left
// quarter. The ring lives in the work plane.
//
// Each form needs a minimum region width (its vectors span that many
// samples); a narrower region goes to the form of the level below, and below
// the SSE2 form's width to the reference.

#include "downsample.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)

// The properties of the filter that the one-sweep stages rely on: the taps
// at offsets +-5 and +-7 are 0 (so 11 taps remain), the filter is symmetric,
// its taps sum to 64 (the divisor is 4096), and the positive and negative
// taps sum to 78 and -14 (the ranges of the sums below).
constexpr bool downsample_filter_as_expected() {
    const int32_t* t = DOWNSAMPLE_FILTER;
    int32_t positive = 0;
    int32_t negative = 0;
    for (int32_t i = 0; i < DOWNSAMPLE_FILTER_TAPS; ++i) {
        if (t[i] != t[DOWNSAMPLE_FILTER_TAPS - 1 - i]) {
            return false;
        }
        (t[i] > 0 ? positive : negative) += t[i];
    }
    return t[0] == 0 && t[2] == 0 && DOWNSAMPLE_FILTER_SUM == 64 && positive == 78 &&
           negative == -14;
}
static_assert(downsample_filter_as_expected(),
              "the one-sweep stages are written for the filter's taps");

// Rows of horizontal sums an output row needs: centre 2k and six on each side
// (the outermost taps are 0). A ring of 16 holds them with room.
inline constexpr int32_t DOWNSAMPLE_RING_ROWS = 16;

// The horizontal sums of the filter on 8-bit samples lie in
// -3570 ... 19890. Stored minus this bias they lie in -11730 ... 11730, so the
// sum of the two sums that a symmetric pair of vertical taps weighs alike
// still fits a 16-bit lane.
inline constexpr int32_t DOWNSAMPLE_SUM_BIAS = 8160;

// The vertical sum of biased values is the true sum minus 64 *
// DOWNSAMPLE_SUM_BIAS (the taps sum to 64) = 522240 = 127.5 * 4096. Shifted
// right by 12 and raised by this offset it gives (true sum + 2048) >> 12: the
// rounding 2048 and the bias together are 128 * 4096, a whole multiple of the
// divisor, which the shift passes through unchanged. An arithmetic shift
// rounds negative sums down where the plain division truncates toward zero;
// both give a result of 0 or less, which the store clips to 0, so the stored
// bytes agree. The shifted value lies in -264 ... 263, so it fits 16 bits
// before the offset is added. The AVX512_VNNI form starts its sums at
// offset * 4096 instead, which the shift turns into the same values.
inline constexpr int32_t DOWNSAMPLE_VERTICAL_OFFSET = 128;
static_assert((64 * DOWNSAMPLE_SUM_BIAS + 2048) == DOWNSAMPLE_VERTICAL_OFFSET * 4096,
              "bias and rounding make a whole multiple of the divisor");

// Index of the sample that position `position` reads on a line of n samples.
inline int32_t downsample_clamp(int32_t position, int32_t n) {
    return position < 0 ? 0 : (position > n - 1 ? n - 1 : position);
}

// Bytes from which the SSE2 fused stage forms the vector of the first outputs of
// a row: byte k is row byte k - 8, with the edge rule, so that the vector's
// loads, which start 6 bytes left of output 0's centre, start at byte 2. The
// row has at least `copied` bytes, which is more than one vector reads.
template <size_t SIZE, size_t COPIED>
void downsample_left_edge(const uint8_t* row, uint8_t (&bytes)[SIZE]) {
    static_assert(8 + COPIED <= SIZE, "the copy fits");
    std::memset(bytes, row[0], 8);
    std::memcpy(bytes + 8, row, COPIED);
}

// Bytes from which the SSE2 fused stage forms the vector of the last `outputs_per_vector`
// outputs of a row of `width` bytes: byte k is row byte start + k, with the edge
// rule, where start is 6 bytes left of the first of those outputs' centre.
// Returns the vector's first output.
template <size_t SIZE>
int32_t downsample_right_edge(const uint8_t* row, int32_t width, int32_t outputs_per_vector,
                              uint8_t (&bytes)[SIZE]) {
    const int32_t first = width / 2 - outputs_per_vector;
    const int32_t start = 2 * first - 6;
    const auto inside = static_cast<size_t>(width - start); // 2 * outputs_per_vector + 6 or 7
    std::memcpy(bytes, row + start, inside);
    std::memset(bytes + inside, row[width - 1], SIZE - inside);
    return first;
}

// The ring of a fused stage over a region of `width` x `height` (width at
// least 40): DOWNSAMPLE_RING_ROWS slots (or `height`, when that is fewer),
// each holding the width / 2 biased 16-bit sums of one row, and row r of the
// region going into slot r mod DOWNSAMPLE_RING_ROWS. The slots lie in the
// work plane's first rows, within each row's first `width` ints (4 * width
// bytes), as many to a row as fit; each starts on a multiple of 64 bytes, so
// that no vector load of a slot straddles two cache lines.
class DownsampleRing {
  public:
    DownsampleRing(int32_t* work, int32_t work_stride, int32_t width, int32_t height)
        : wraps_(height > DOWNSAMPLE_RING_ROWS) {
        const auto pitch = static_cast<std::uintptr_t>((width + 63) & ~63);
        // Up to 60 bytes go to the alignment of a row's first slot.
        const auto room = static_cast<std::uintptr_t>(4 * width - 60);
        const auto per_row = static_cast<int32_t>(room / pitch); // at least 1 for width >= 40
        const int32_t slots = wraps_ ? DOWNSAMPLE_RING_ROWS : height;
        for (int32_t slot = 0; slot < slots; ++slot) {
            const auto row = reinterpret_cast<std::uintptr_t>(
                work + static_cast<std::ptrdiff_t>(slot / per_row) * work_stride);
            const std::uintptr_t aligned = (row + 63) & ~std::uintptr_t{63};
            slots_[slot] = reinterpret_cast<unsigned char*>(
                aligned + static_cast<std::uintptr_t>(slot % per_row) * pitch);
        }
    }

    // The slot of region row `row` (0 <= row < height).
    unsigned char* row(int32_t row) const {
        return slots_[wraps_ ? row % DOWNSAMPLE_RING_ROWS : row];
    }

  private:
    bool wraps_;
    unsigned char* slots_[DOWNSAMPLE_RING_ROWS] = {};
};

// Vertical tap offsets of the filter that are not 0, in the order the
// fused stages take their ring rows: -6, -4, -3, -2, -1, 0, +1, +2, +3, +4, +6.
inline constexpr int32_t DOWNSAMPLE_VERTICAL_OFFSETS[11] = {-6, -4, -3, -2, -1, 0, 1, 2, 3, 4, 6};

// Smallest region width of each form's one-sweep stage; every stage also
// needs a height of at least 2.
inline constexpr int32_t DOWNSAMPLE_FUSED_MIN_WIDTH_SSE2 = 40;
inline constexpr int32_t DOWNSAMPLE_FUSED_MIN_WIDTH_AVX2 = 72;
inline constexpr int32_t DOWNSAMPLE_FUSED_MIN_WIDTH_AVX512 = 144;

// The one-sweep stage of each form on the width x height region at the top
// left of `plane` (rows `plane_stride` bytes apart), in place, for regions of
// at least the form's minimum width. `work` is the work plane with rows
// `work_stride` ints apart, at least width wide and height high.
void downsample_fused_sse2(uint8_t* plane, int32_t width, int32_t height, int32_t plane_stride,
                           int32_t* work, int32_t work_stride);
void downsample_fused_avx2(uint8_t* plane, int32_t width, int32_t height, int32_t plane_stride,
                           int32_t* work, int32_t work_stride);
void downsample_fused_avx512(uint8_t* plane, int32_t width, int32_t height, int32_t plane_stride,
                             int32_t* work, int32_t work_stride);
void downsample_fused_avx512vnni(uint8_t* plane, int32_t width, int32_t height,
                                 int32_t plane_stride, int32_t* work, int32_t work_stride);

// The table entries of each level (DownsampleStage): the one-sweep stage
// where the region is wide enough, otherwise the entry of the level below.
void downsample_stage_sse2(DownsampleWorkspace& workspace, uint8_t* plane, int32_t width,
                           int32_t height, int32_t stride);
void downsample_stage_avx2(DownsampleWorkspace& workspace, uint8_t* plane, int32_t width,
                           int32_t height, int32_t stride);
void downsample_stage_avx512(DownsampleWorkspace& workspace, uint8_t* plane, int32_t width,
                             int32_t height, int32_t stride);
void downsample_stage_avx512vnni(DownsampleWorkspace& workspace, uint8_t* plane, int32_t width,
                                 int32_t height, int32_t stride);

// The one-sweep stage for 16-bit samples (x86/downsample_16_avx2.cpp): the
// width x height region of 16-bit words at the top left of `plane` (rows
// `plane_stride_bytes` bytes apart, starting at any byte), in place, each
// result clipped to 0 ... peak, with the same results as
// downsample_stage_16_reference. It keeps the 32-bit horizontal sums of the
// last DOWNSAMPLE_RING_ROWS rows in the work plane's first rows, one row of
// sums to a work-plane row. Needs a region at least
// DOWNSAMPLE_16_FUSED_MIN_WIDTH_AVX2 wide (eight outputs to a vector) and 2
// high; `work` as for the 8-bit forms.
inline constexpr int32_t DOWNSAMPLE_16_FUSED_MIN_WIDTH_AVX2 = 16;
void downsample_fused_16_avx2(uint8_t* plane, int32_t width, int32_t height,
                              int32_t plane_stride_bytes, int32_t peak, int32_t* work,
                              int32_t work_stride);

// The 16-bit table entry of the AVX2 and AVX-512 levels (DownsampleStage16):
// the one-sweep stage where the region is wide and high enough, otherwise the
// reference.
void downsample_stage_16_avx2(DownsampleWorkspace& workspace, uint8_t* plane, int32_t width,
                              int32_t height, int32_t stride_bytes, int32_t peak);

#endif
