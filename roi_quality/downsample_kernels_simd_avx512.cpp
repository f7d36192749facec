// The downsampler's one-sweep stage with AVX-512 (foundation and byte/word
// instructions): the AVX2 stage with twice the vector width. The work-plane
// passes have no form of their own here; the AVX512 level runs their AVX2
// forms. Every function carries the instruction sets as a target attribute,
// so the file builds with the default flags and is only entered when the
// processor has them.

#include "downsample_kernels_simd.h"

#if defined(__x86_64__)

#include <immintrin.h>

#define ROI_TARGET_AVX512 __attribute__((target("avx512f,avx512bw")))
#define ROI_INLINE inline __attribute__((always_inline))

namespace {

// The taps of the fixed kernel, which the one-sweep stage is written for.
constexpr const int32_t (&T)[DOWNSAMPLE_KERNEL_TAPS] = DOWNSAMPLE_KERNEL.taps;

// Every 16-bit lane holding the signed bytes `low` (first in memory) and `high`.
ROI_TARGET_AVX512 __m512i byte_pair(int32_t low, int32_t high) {
    const auto lanes = static_cast<uint16_t>((static_cast<uint32_t>(high) & 0xFFu) << 8 |
                                             (static_cast<uint32_t>(low) & 0xFFu));
    return _mm512_set1_epi16(static_cast<int16_t>(lanes));
}

// Every 32-bit lane holding the 16-bit values `low` (first in memory) and `high`.
ROI_TARGET_AVX512 __m512i word_pair(int32_t low, int32_t high) {
    const uint32_t lanes =
        (static_cast<uint32_t>(high) & 0xFFFFu) << 16 | (static_cast<uint32_t>(low) & 0xFFFFu);
    return _mm512_set1_epi32(static_cast<int32_t>(lanes));
}

ROI_TARGET_AVX512 ROI_INLINE __m512i load(const void* address) {
    return _mm512_loadu_si512(address);
}

ROI_TARGET_AVX512 ROI_INLINE void store(void* address, __m512i value) {
    _mm512_storeu_si512(address, value);
}

// The forms with a mask of all lanes do what the plain intrinsics do; unlike
// those, they name no undefined source vector, which g++ 12 reports as
// possibly uninitialised.
constexpr __mmask16 ALL_16 = 0xFFFF;
constexpr __mmask8 ALL_8 = 0xFF;

ROI_TARGET_AVX512 ROI_INLINE __m512i shift_right_12(__m512i value) {
    return _mm512_maskz_srai_epi32(ALL_16, value, 12);
}

ROI_TARGET_AVX512 ROI_INLINE __m512i permute_quarters(__m512i order, __m512i value) {
    return _mm512_maskz_permutexvar_epi64(ALL_8, order, value);
}

struct FusedConstants {
    // Horizontal: the bytes at offset 2m - 6 from the centre, m = 0 ... 6,
    // and the next ones as one byte pair.
    __m512i horizontal[7];
    __m512i bias;
    // Vertical: (centre, +-1), (+-2, +-3), (+-4, +-6) as 16-bit pairs.
    __m512i centre_one;
    __m512i two_three;
    __m512i four_six;
    __m512i offset;
    // The 64-bit quarters of each 128-bit lane after a pack, back in order.
    __m512i order;
};

ROI_TARGET_AVX512 FusedConstants fused_constants() {
    FusedConstants c{};
    for (int32_t m = 0; m < 7; ++m) {
        c.horizontal[m] = byte_pair(T[1 + 2 * m], T[2 + 2 * m]);
    }
    c.bias = _mm512_set1_epi16(static_cast<int16_t>(DOWNSAMPLE_SUM_BIAS));
    c.centre_one = word_pair(T[7], T[8]);
    c.two_three = word_pair(T[9], T[10]);
    c.four_six = word_pair(T[11], T[13]);
    c.offset = _mm512_set1_epi16(static_cast<int16_t>(DOWNSAMPLE_VERTICAL_OFFSET));
    c.order = _mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7);
    return c;
}

// Biased horizontal sums of 32 consecutive outputs, stored at `sums`; `p`
// points 6 bytes left of the first output's centre, and the 80 bytes from
// there are read.
ROI_TARGET_AVX512 ROI_INLINE void horizontal_32(const uint8_t* p, unsigned char* sums,
                                                const FusedConstants& c) {
    // The bytes from p + 2m come from loads of their own for m = 3 and 4 and
    // otherwise from alignr of two loads: within each 128-bit lane it takes
    // the 16 bytes that start 2m bytes into `a` and run on into `b`. The mix
    // balances the load ports against the shuffle units.
    const __m512i a = load(p);
    const __m512i b = load(p + 16);
    // Every partial sum lies within the range of the whole sum, -3570 ... 19890,
    // and no byte pair exceeds 255 * 45: nothing saturates.
    __m512i s = _mm512_maddubs_epi16(a, c.horizontal[0]);
    s = _mm512_add_epi16(s, _mm512_maddubs_epi16(_mm512_alignr_epi8(b, a, 2), c.horizontal[1]));
    s = _mm512_add_epi16(s, _mm512_maddubs_epi16(_mm512_alignr_epi8(b, a, 4), c.horizontal[2]));
    s = _mm512_add_epi16(s, _mm512_maddubs_epi16(load(p + 6), c.horizontal[3]));
    s = _mm512_add_epi16(s, _mm512_maddubs_epi16(load(p + 8), c.horizontal[4]));
    s = _mm512_add_epi16(s, _mm512_maddubs_epi16(_mm512_alignr_epi8(b, a, 10), c.horizontal[5]));
    s = _mm512_add_epi16(s, _mm512_maddubs_epi16(_mm512_alignr_epi8(b, a, 12), c.horizontal[6]));
    store(sums, _mm512_sub_epi16(s, c.bias));
}

// All width / 2 biased horizontal sums of one row of at least 144 bytes.
ROI_TARGET_AVX512 ROI_INLINE void horizontal_row(const uint8_t* row, int32_t width,
                                                 unsigned char* sums, const FusedConstants& c) {
    const int32_t outputs = width / 2;
    // The first and the last 32 outputs come from copies of the row's ends
    // extended by the edge rule; between them every vector reads inside the
    // row. A vector at output j reads bytes 2 j - 6 ... 2 j + 73, so the last
    // inner one starts at outputs - 64 (2 outputs - 55 <= width - 1), which
    // with at least 72 outputs is far enough from the left end.
    uint8_t left[96];
    downsample_left_edge<96, 80>(row, left);
    horizontal_32(left + 2, sums, c);
    const int32_t last = outputs - 64;
    for (int32_t j = 32; j < last; j += 32) {
        horizontal_32(row + 2 * j - 6, sums + 2 * j, c);
    }
    horizontal_32(row + 2 * last - 6, sums + 2 * last, c);
    uint8_t right[96];
    const int32_t first = downsample_right_edge(row, width, 32, right);
    horizontal_32(right, sums + 2 * first, c);
}

// Thirty-two output values (16-bit, not yet clipped) of the columns at byte
// offset `at` of the eleven ring rows of an output row.
ROI_TARGET_AVX512 ROI_INLINE __m512i vertical_32(const unsigned char* const* rows,
                                                 std::ptrdiff_t at, const FusedConstants& c) {
    const __m512i centre = load(rows[5] + at);
    const __m512i one = _mm512_add_epi16(load(rows[4] + at), load(rows[6] + at));
    const __m512i two = _mm512_add_epi16(load(rows[3] + at), load(rows[7] + at));
    const __m512i three = _mm512_add_epi16(load(rows[2] + at), load(rows[8] + at));
    const __m512i four = _mm512_add_epi16(load(rows[1] + at), load(rows[9] + at));
    const __m512i six = _mm512_add_epi16(load(rows[0] + at), load(rows[10] + at));
    __m512i low = _mm512_madd_epi16(_mm512_unpacklo_epi16(centre, one), c.centre_one);
    low = _mm512_add_epi32(low, _mm512_madd_epi16(_mm512_unpacklo_epi16(two, three), c.two_three));
    low = _mm512_add_epi32(low, _mm512_madd_epi16(_mm512_unpacklo_epi16(four, six), c.four_six));
    __m512i high = _mm512_madd_epi16(_mm512_unpackhi_epi16(centre, one), c.centre_one);
    high =
        _mm512_add_epi32(high, _mm512_madd_epi16(_mm512_unpackhi_epi16(two, three), c.two_three));
    high = _mm512_add_epi32(high, _mm512_madd_epi16(_mm512_unpackhi_epi16(four, six), c.four_six));
    // The unpacks and the pack work within 128-bit lanes alike, so the values
    // come back in column order.
    const __m512i shifted = _mm512_packs_epi32(shift_right_12(low), shift_right_12(high));
    return _mm512_add_epi16(shifted, c.offset);
}

// Stores 32 output values as clipped bytes: the first 32 bytes of the
// packed vector, through a store mask.
ROI_TARGET_AVX512 ROI_INLINE void store_32(uint8_t* destination, __m512i values,
                                           const FusedConstants& c) {
    const __m512i bytes = permute_quarters(c.order, _mm512_packus_epi16(values, values));
    _mm512_mask_storeu_epi8(destination, 0xFFFFFFFFu, bytes);
}

// One output row of `columns` bytes (at least 32) from its eleven ring rows.
ROI_TARGET_AVX512 ROI_INLINE void vertical_row(const unsigned char* const* rows, int32_t columns,
                                               uint8_t* destination, const FusedConstants& c) {
    int32_t x = 0;
    for (; x + 64 <= columns; x += 64) {
        const __m512i a = vertical_32(rows, 2 * static_cast<std::ptrdiff_t>(x), c);
        const __m512i b = vertical_32(rows, 2 * static_cast<std::ptrdiff_t>(x) + 64, c);
        // Clipped to 0 ... 255 by the saturating pack; the permutation undoes
        // the pack's interleaving of the 128-bit lanes.
        store(destination + x, permute_quarters(c.order, _mm512_packus_epi16(a, b)));
    }
    if (columns - x >= 32) {
        store_32(destination + x, vertical_32(rows, 2 * static_cast<std::ptrdiff_t>(x), c), c);
        x += 32;
    }
    if (x < columns) {
        // The last 32 columns, rewriting columns already written with the
        // same values.
        const int32_t at = columns - 32;
        store_32(destination + at, vertical_32(rows, 2 * static_cast<std::ptrdiff_t>(at), c), c);
    }
}

} // namespace

ROI_TARGET_AVX512 void downsample_fused_avx512(uint8_t* plane, int32_t width, int32_t height,
                                               int32_t plane_stride, int32_t* work,
                                               int32_t work_stride) {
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

#endif
