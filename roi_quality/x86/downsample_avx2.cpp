// The downsampler's kernels with AVX2. Every function carries the instruction
// set as a target attribute, so the file builds with the default flags and is
// only entered when the processor has AVX2.

#include "downsample_x86.h"
#include "target.h"

#if defined(__x86_64__)

#include <immintrin.h>


namespace {

// The filter's taps, which the one-sweep stage is written for.
constexpr const int32_t (&T)[DOWNSAMPLE_FILTER_TAPS] = DOWNSAMPLE_FILTER;

// Every 16-bit lane holding the signed bytes `low` (first in memory) and `high`.
ROI_TARGET_AVX2 __m256i byte_pair(int32_t low, int32_t high) {
    const auto lanes = static_cast<uint16_t>((static_cast<uint32_t>(high) & 0xFFu) << 8 |
                                             (static_cast<uint32_t>(low) & 0xFFu));
    return _mm256_set1_epi16(static_cast<int16_t>(lanes));
}

// Every 32-bit lane holding the 16-bit values `low` (first in memory) and `high`.
ROI_TARGET_AVX2 __m256i word_pair(int32_t low, int32_t high) {
    const uint32_t lanes =
        (static_cast<uint32_t>(high) & 0xFFFFu) << 16 | (static_cast<uint32_t>(low) & 0xFFFFu);
    return _mm256_set1_epi32(static_cast<int32_t>(lanes));
}

ROI_TARGET_AVX2 ROI_INLINE __m256i load(const void* address) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(address));
}

ROI_TARGET_AVX2 ROI_INLINE void store(void* address, __m256i value) {
    _mm256_storeu_si256(static_cast<__m256i*>(address), value);
}

// ---------------------------------------------------------------------------
// Fused stage

// The address of a ring row as the vertical sums take it.
using FusedRowAddress = const unsigned char*;

struct FusedConstants {
    // Horizontal: the load at offset 2m - 6 from the centre covers the taps at
    // offsets 2m - 6 and 2m - 5 as one byte pair.
    __m256i horizontal[7];
    __m256i bias;
    // Vertical: (centre, +-1), (+-2, +-3), (+-4, +-6) as 16-bit pairs.
    __m256i centre_one;
    __m256i two_three;
    __m256i four_six;
    __m256i offset;
};

ROI_TARGET_AVX2 FusedConstants fused_constants() {
    FusedConstants c{};
    for (int32_t m = 0; m < 7; ++m) {
        c.horizontal[m] = byte_pair(T[1 + 2 * m], T[2 + 2 * m]);
    }
    c.bias = _mm256_set1_epi16(static_cast<int16_t>(DOWNSAMPLE_SUM_BIAS));
    c.centre_one = word_pair(T[7], T[8]);
    c.two_three = word_pair(T[9], T[10]);
    c.four_six = word_pair(T[11], T[13]);
    c.offset = _mm256_set1_epi16(static_cast<int16_t>(DOWNSAMPLE_VERTICAL_OFFSET));
    return c;
}

// Biased horizontal sums of 16 consecutive outputs, stored at `sums`, from
// the 48 bytes that begin 6 bytes left of the first output's centre: `a`
// holds the first 32 of them and `b` the 32 that start 16 bytes later.
ROI_TARGET_AVX2 ROI_INLINE void horizontal_16_registers(__m256i a, __m256i b, unsigned char* sums,
                                                        const FusedConstants& c) {
    // The bytes from 2m on, m = 1 ... 6: within each 128-bit half, alignr
    // takes the 16 bytes that start 2m bytes into `a` and run on into `b`.
    // Every partial sum lies within the range of the whole sum, -3570 ... 19890,
    // and no byte pair exceeds 255 * 45: nothing saturates.
    __m256i s = _mm256_maddubs_epi16(a, c.horizontal[0]);
    s = _mm256_add_epi16(s, _mm256_maddubs_epi16(_mm256_alignr_epi8(b, a, 2), c.horizontal[1]));
    s = _mm256_add_epi16(s, _mm256_maddubs_epi16(_mm256_alignr_epi8(b, a, 4), c.horizontal[2]));
    s = _mm256_add_epi16(s, _mm256_maddubs_epi16(_mm256_alignr_epi8(b, a, 6), c.horizontal[3]));
    s = _mm256_add_epi16(s, _mm256_maddubs_epi16(_mm256_alignr_epi8(b, a, 8), c.horizontal[4]));
    s = _mm256_add_epi16(s, _mm256_maddubs_epi16(_mm256_alignr_epi8(b, a, 10), c.horizontal[5]));
    s = _mm256_add_epi16(s, _mm256_maddubs_epi16(_mm256_alignr_epi8(b, a, 12), c.horizontal[6]));
    store(sums, _mm256_sub_epi16(s, c.bias));
}

// The same with the 48 bytes in memory from `p` on.
ROI_TARGET_AVX2 ROI_INLINE void horizontal_16(const uint8_t* p, unsigned char* sums,
                                              const FusedConstants& c) {
    horizontal_16_registers(load(p), load(p + 16), sums, c);
}

ROI_TARGET_AVX2 ROI_INLINE __m128i load_16(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// All width / 2 biased horizontal sums of one row of at least 72 bytes.
ROI_TARGET_AVX2 ROI_INLINE void horizontal_row(const uint8_t* row, int32_t width,
                                               unsigned char* sums, const FusedConstants& c) {
    const int32_t outputs = width / 2;
    // A vector at output j reads bytes 2 j - 6 ... 2 j + 41. Between the first
    // and the last 16 outputs every vector reads inside the row; the last
    // inner one starts at outputs - 32 (2 outputs - 23 <= width - 1), which
    // with at least 36 outputs is far enough from the left end.
    const int32_t last = outputs - 32;
    for (int32_t j = 16; j < last; j += 16) {
        horizontal_16(row + 2 * j - 6, sums + 2 * j, c);
    }
    horizontal_16(row + 2 * last - 6, sums + 2 * last, c);
    // The first and the last 16 outputs read beyond the row's ends. Their
    // bytes are put together in registers with the edge rule applied; bytes
    // copied through memory would be read back by wide loads before the
    // narrower stores that wrote them have reached the cache, which stalls.
    {
        // Bytes -6 ... 25: six copies of byte 0 shifted in front of bytes
        // 0 ... 9, then bytes 10 ... 25; and bytes 10 ... 41.
        const __m128i edge = _mm_set1_epi8(static_cast<char>(row[0]));
        const __m256i b = load(row + 10);
        const __m128i low = _mm_alignr_epi8(load_16(row), edge, 10);
        horizontal_16_registers(_mm256_set_m128i(_mm256_castsi256_si128(b), low), b, sums, c);
    }
    {
        // From `start` on: the first 38 (even width) or 39 (odd width) bytes
        // lie inside the row; the 16 bytes from start + 32 are the row's last
        // 6 or 7 bytes followed by copies of its last byte.
        const int32_t first = outputs - 16;
        const int32_t start = 2 * first - 6;
        const __m128i edge = _mm_set1_epi8(static_cast<char>(row[width - 1]));
        const __m128i tail = load_16(row + width - 16);
        const __m128i high =
            (width & 1) == 0 ? _mm_alignr_epi8(edge, tail, 10) : _mm_alignr_epi8(edge, tail, 9);
        const __m256i b = _mm256_set_m128i(high, load_16(row + start + 16));
        horizontal_16_registers(load(row + start), b, sums + 2 * first, c);
    }
}

// Sixteen output values (16-bit, not yet clipped) from the sums of the
// symmetric pairs of ring rows around an output row's centre row.
ROI_TARGET_AVX2 ROI_INLINE __m256i vertical_sums(__m256i centre, __m256i one, __m256i two,
                                                 __m256i three, __m256i four, __m256i six,
                                                 const FusedConstants& c) {
    __m256i low = _mm256_madd_epi16(_mm256_unpacklo_epi16(centre, one), c.centre_one);
    low = _mm256_add_epi32(low, _mm256_madd_epi16(_mm256_unpacklo_epi16(two, three), c.two_three));
    low = _mm256_add_epi32(low, _mm256_madd_epi16(_mm256_unpacklo_epi16(four, six), c.four_six));
    __m256i high = _mm256_madd_epi16(_mm256_unpackhi_epi16(centre, one), c.centre_one);
    high =
        _mm256_add_epi32(high, _mm256_madd_epi16(_mm256_unpackhi_epi16(two, three), c.two_three));
    high = _mm256_add_epi32(high, _mm256_madd_epi16(_mm256_unpackhi_epi16(four, six), c.four_six));
    // The unpacks and the pack work within 128-bit halves alike, so the
    // values come back in column order.
    const __m256i shifted =
        _mm256_packs_epi32(_mm256_srai_epi32(low, 12), _mm256_srai_epi32(high, 12));
    return _mm256_add_epi16(shifted, c.offset);
}

// Sixteen output values of each of ROWS (1 or 2) consecutive output rows
// k ... k + ROWS - 1, for the columns at byte offset `at` of the ring rows;
// rows[i] is the ring row of input row 2k - 6 + i. Two rows at once share
// nine of their eleven loads.
template <size_t ROWS>
ROI_TARGET_AVX2 ROI_INLINE void vertical_16(const FusedRowAddress* rows, std::ptrdiff_t at,
                                            const FusedConstants& c, __m256i (&values)[ROWS]) {
    static_assert(ROWS == 1 || ROWS == 2, "one or two rows");
    // Every row of the span is loaded, which keeps the indexing plain; the
    // two that no output row weighs (2k - 5, and 2k + 5 with one row or
    // 2k + 7 with two) are never used.
    constexpr size_t COUNT = 2 * ROWS + 11;
    __m256i r[COUNT];
    for (size_t i = 0; i < COUNT; ++i) {
        r[i] = load(rows[i] + at);
    }
    for (size_t q = 0; q < ROWS; ++q) {
        const size_t m = 6 + 2 * q; // the centre row of output row k + q
        values[q] = vertical_sums(
            r[m], _mm256_add_epi16(r[m - 1], r[m + 1]), _mm256_add_epi16(r[m - 2], r[m + 2]),
            _mm256_add_epi16(r[m - 3], r[m + 3]), _mm256_add_epi16(r[m - 4], r[m + 4]),
            _mm256_add_epi16(r[m - 6], r[m + 6]), c);
    }
}

// Stores 16 output values as clipped bytes.
ROI_TARGET_AVX2 ROI_INLINE void store_16(uint8_t* destination, __m256i values) {
    const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(values, values), 0xD8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination), _mm256_castsi256_si128(bytes));
}

// ROWS consecutive output rows of `columns` bytes (at least 16) each, written
// to `destinations`, from the ring rows as vertical_16 takes them.
template <size_t ROWS>
ROI_TARGET_AVX2 ROI_INLINE void vertical_rows(const FusedRowAddress* rows, int32_t columns,
                                              uint8_t* const (&destinations)[ROWS],
                                              const FusedConstants& c) {
    int32_t x = 0;
    for (; x + 32 <= columns; x += 32) {
        __m256i a[ROWS];
        __m256i b[ROWS];
        vertical_16<ROWS>(rows, 2 * static_cast<std::ptrdiff_t>(x), c, a);
        vertical_16<ROWS>(rows, 2 * static_cast<std::ptrdiff_t>(x) + 32, c, b);
        for (size_t q = 0; q < ROWS; ++q) {
            // Clipped to 0 ... 255 by the saturating pack; the permutation
            // undoes the pack's interleaving of the 128-bit halves.
            store(destinations[q] + x,
                  _mm256_permute4x64_epi64(_mm256_packus_epi16(a[q], b[q]), 0xD8));
        }
    }
    if (columns - x >= 16) {
        __m256i a[ROWS];
        vertical_16<ROWS>(rows, 2 * static_cast<std::ptrdiff_t>(x), c, a);
        for (size_t q = 0; q < ROWS; ++q) {
            store_16(destinations[q] + x, a[q]);
        }
        x += 16;
    }
    if (x < columns) {
        // The last 16 columns, rewriting columns already written with the
        // same values.
        const int32_t at = columns - 16;
        __m256i a[ROWS];
        vertical_16<ROWS>(rows, 2 * static_cast<std::ptrdiff_t>(at), c, a);
        for (size_t q = 0; q < ROWS; ++q) {
            store_16(destinations[q] + at, a[q]);
        }
    }
}

} // namespace

#define ROI_FUSED_TARGET ROI_TARGET_AVX2
#include "downsample_row_pairs_tmpl.h"
#undef ROI_FUSED_TARGET

ROI_TARGET_AVX2 void downsample_fused_avx2(uint8_t* plane, int32_t width, int32_t height,
                                           int32_t plane_stride, int32_t* work,
                                           int32_t work_stride) {
    fused_row_pairs(plane, width, height, plane_stride, work, work_stride);
}

void downsample_stage_avx2(DownsampleWorkspace& workspace, uint8_t* plane, int32_t width,
                           int32_t height, int32_t stride) {
    if (width < DOWNSAMPLE_FUSED_MIN_WIDTH_AVX2 || height < 2) {
        downsample_stage_sse2(workspace, plane, width, height, stride);
        return;
    }
    downsample_fused_avx2(plane, width, height, stride, workspace.samples.get(), workspace.stride);
}

#endif
