// The downsampler's one-sweep stage with SSE2, the x86-64 baseline: eight
// outputs per vector, one output row at a time.

#include "downsample_x86.h"
#include "target.h"

#if defined(__x86_64__)

#include <emmintrin.h>

namespace {

// The filter's taps, which the one-sweep stage is written for.
constexpr const int32_t (&T)[DOWNSAMPLE_FILTER_TAPS] = DOWNSAMPLE_FILTER;

// Every 32-bit lane holding the 16-bit values `low` (first in memory) and `high`.
__m128i word_pair(int32_t low, int32_t high) {
    const uint32_t lanes =
        (static_cast<uint32_t>(high) & 0xFFFFu) << 16 | (static_cast<uint32_t>(low) & 0xFFFFu);
    return _mm_set1_epi32(static_cast<int32_t>(lanes));
}

__m128i words(int32_t value) {
    return _mm_set1_epi16(static_cast<int16_t>(value));
}

ROI_INLINE __m128i load(const void* address) {
    return _mm_loadu_si128(static_cast<const __m128i*>(address));
}

ROI_INLINE void store(void* address, __m128i value) {
    _mm_storeu_si128(static_cast<__m128i*>(address), value);
}

// ---------------------------------------------------------------------------
// Fused stage

struct FusedConstants {
    __m128i low_bytes;
    // Horizontal taps by offset from the centre.
    __m128i six;
    __m128i four;
    __m128i three;
    __m128i two;
    __m128i one;
    __m128i centre;
    __m128i bias;
    // Vertical: (centre, +-1), (+-2, +-3), (+-4, +-6) as 16-bit pairs.
    __m128i centre_one;
    __m128i two_three;
    __m128i four_six;
    __m128i offset;
};

FusedConstants fused_constants() {
    FusedConstants c{};
    c.low_bytes = _mm_set1_epi16(0x00FF);
    c.six = words(T[13]);
    c.four = words(T[11]);
    c.three = words(T[10]);
    c.two = words(T[9]);
    c.one = words(T[8]);
    c.centre = words(T[7]);
    c.bias = words(DOWNSAMPLE_SUM_BIAS);
    c.centre_one = word_pair(T[7], T[8]);
    c.two_three = word_pair(T[9], T[10]);
    c.four_six = word_pair(T[11], T[13]);
    c.offset = words(DOWNSAMPLE_VERTICAL_OFFSET);
    return c;
}

// Biased horizontal sums of 8 consecutive outputs, stored at `sums`; `p`
// points 6 bytes left of the first output's centre, and the 28 bytes from
// there are read.
ROI_INLINE void horizontal_8(const uint8_t* p, unsigned char* sums, const FusedConstants& c) {
    // Load m holds, in 16-bit lane i, the samples at offsets 2m - 6 (low
    // byte) and 2m - 5 (high byte) from the centre of output i.
    __m128i even[7];
    __m128i odd[7];
    for (int32_t m = 0; m < 7; ++m) {
        const __m128i bytes = load(p + 2 * m);
        even[m] = _mm_and_si128(bytes, c.low_bytes);
        odd[m] = _mm_srli_epi16(bytes, 8);
    }
    // Every partial sum lies within the range of the whole sum, -3570 ... 19890.
    __m128i s = _mm_mullo_epi16(even[3], c.centre);
    s = _mm_add_epi16(s, _mm_mullo_epi16(_mm_add_epi16(odd[2], odd[3]), c.one));
    s = _mm_add_epi16(s, _mm_mullo_epi16(_mm_add_epi16(even[2], even[4]), c.two));
    s = _mm_add_epi16(s, _mm_mullo_epi16(_mm_add_epi16(odd[1], odd[4]), c.three));
    s = _mm_add_epi16(s, _mm_mullo_epi16(_mm_add_epi16(even[1], even[5]), c.four));
    s = _mm_add_epi16(s, _mm_mullo_epi16(_mm_add_epi16(even[0], even[6]), c.six));
    store(sums, _mm_sub_epi16(s, c.bias));
}

// All width / 2 biased horizontal sums of one row of at least 40 bytes.
ROI_INLINE void horizontal_row(const uint8_t* row, int32_t width, unsigned char* sums,
                               const FusedConstants& c) {
    const int32_t outputs = width / 2;
    // The first and the last 8 outputs come from copies of the row's ends
    // extended by the edge rule; between them every vector reads inside the
    // row. A vector at output j reads bytes 2 j - 6 ... 2 j + 21, so the last
    // inner one starts at outputs - 16 (2 outputs - 11 <= width - 1), which
    // with at least 20 outputs is far enough from the left end.
    uint8_t left[32];
    downsample_left_edge<32, 24>(row, left);
    horizontal_8(left + 2, sums, c);
    const int32_t last = outputs - 16;
    for (int32_t j = 8; j < last; j += 8) {
        horizontal_8(row + 2 * j - 6, sums + 2 * j, c);
    }
    horizontal_8(row + 2 * last - 6, sums + 2 * last, c);
    uint8_t right[32];
    const int32_t first = downsample_right_edge(row, width, 8, right);
    horizontal_8(right, sums + 2 * first, c);
}

// Eight output values (16-bit, not yet clipped) of the columns at byte offset
// `at` of the eleven ring rows of an output row.
ROI_INLINE __m128i vertical_8(const unsigned char* const* rows, std::ptrdiff_t at,
                              const FusedConstants& c) {
    const __m128i centre = load(rows[5] + at);
    const __m128i one = _mm_add_epi16(load(rows[4] + at), load(rows[6] + at));
    const __m128i two = _mm_add_epi16(load(rows[3] + at), load(rows[7] + at));
    const __m128i three = _mm_add_epi16(load(rows[2] + at), load(rows[8] + at));
    const __m128i four = _mm_add_epi16(load(rows[1] + at), load(rows[9] + at));
    const __m128i six = _mm_add_epi16(load(rows[0] + at), load(rows[10] + at));
    __m128i low = _mm_madd_epi16(_mm_unpacklo_epi16(centre, one), c.centre_one);
    low = _mm_add_epi32(low, _mm_madd_epi16(_mm_unpacklo_epi16(two, three), c.two_three));
    low = _mm_add_epi32(low, _mm_madd_epi16(_mm_unpacklo_epi16(four, six), c.four_six));
    __m128i high = _mm_madd_epi16(_mm_unpackhi_epi16(centre, one), c.centre_one);
    high = _mm_add_epi32(high, _mm_madd_epi16(_mm_unpackhi_epi16(two, three), c.two_three));
    high = _mm_add_epi32(high, _mm_madd_epi16(_mm_unpackhi_epi16(four, six), c.four_six));
    const __m128i shifted = _mm_packs_epi32(_mm_srai_epi32(low, 12), _mm_srai_epi32(high, 12));
    return _mm_add_epi16(shifted, c.offset);
}

// Stores 8 output values as clipped bytes.
ROI_INLINE void store_8(uint8_t* destination, __m128i values) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(destination), _mm_packus_epi16(values, values));
}

// One output row of `columns` bytes (at least 8) from its eleven ring rows.
ROI_INLINE void vertical_row(const unsigned char* const* rows, int32_t columns,
                             uint8_t* destination, const FusedConstants& c) {
    int32_t x = 0;
    for (; x + 16 <= columns; x += 16) {
        const __m128i a = vertical_8(rows, 2 * static_cast<std::ptrdiff_t>(x), c);
        const __m128i b = vertical_8(rows, 2 * static_cast<std::ptrdiff_t>(x) + 16, c);
        // Clipped to 0 ... 255 by the saturating pack.
        store(destination + x, _mm_packus_epi16(a, b));
    }
    if (columns - x >= 8) {
        store_8(destination + x, vertical_8(rows, 2 * static_cast<std::ptrdiff_t>(x), c));
        x += 8;
    }
    if (x < columns) {
        // The last 8 columns, rewriting columns already written with the same
        // values.
        const int32_t at = columns - 8;
        store_8(destination + at, vertical_8(rows, 2 * static_cast<std::ptrdiff_t>(at), c));
    }
}

} // namespace

void downsample_fused_sse2(uint8_t* plane, int32_t width, int32_t height, int32_t plane_stride,
                           int32_t* work, int32_t work_stride) {
    const FusedConstants c = fused_constants();
    const int32_t columns = width / 2;
    const int32_t outputs = height / 2;
    const DownsampleRing ring(work, work_stride, width, height);
    int32_t next = 0; // the next row whose horizontal sums go into the ring
    for (int32_t k = 0; k < outputs; ++k) {
        // Output row k needs rows up to 2k + 6. Writing it over plane row k is
        // safe: rows 0 ... 2k + 6, row k among them, are in the ring by then,
        // and the rows still to be read all lie below row 2k + 6.
        const int32_t needed = 2 * k + 6 < height - 1 ? 2 * k + 6 : height - 1;
        for (; next <= needed; ++next) {
            horizontal_row(plane + static_cast<std::ptrdiff_t>(next) * plane_stride, width,
                           ring.row(next), c);
        }
        const unsigned char* rows[11];
        for (int32_t i = 0; i < 11; ++i) {
            rows[i] = ring.row(downsample_clamp(2 * k + DOWNSAMPLE_VERTICAL_OFFSETS[i], height));
        }
        vertical_row(rows, columns, plane + static_cast<std::ptrdiff_t>(k) * plane_stride, c);
    }
}

void downsample_stage_sse2(DownsampleWorkspace& workspace, uint8_t* plane, int32_t width,
                           int32_t height, int32_t stride) {
    if (width < DOWNSAMPLE_FUSED_MIN_WIDTH_SSE2 || height < 2) {
        downsample_stage_reference(workspace, plane, width, height, stride);
        return;
    }
    downsample_fused_sse2(plane, width, height, stride, workspace.samples.get(), workspace.stride);
}

#endif
