// The downsampler's kernels with AVX2. Every function carries the instruction
// set as a target attribute, so the file builds with the default flags and is
// only entered when the processor has AVX2.

#include "downsample_kernels_simd.h"

#if defined(__x86_64__)

#include <immintrin.h>

#define ROI_TARGET_AVX2 __attribute__((target("avx2")))
#define ROI_INLINE inline __attribute__((always_inline))

namespace {

// The taps of the fixed kernel, which the one-sweep stage is written for.
constexpr const int32_t (&T)[DOWNSAMPLE_KERNEL_TAPS] = DOWNSAMPLE_KERNEL.taps;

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

// ---------------------------------------------------------------------------
// Work-plane passes

// The taps of a kernel that are not 0, as offsets from the centre and values.
struct TapList {
    int32_t count = 0;
    int32_t offsets[DOWNSAMPLE_KERNEL_TAPS] = {};
    int32_t values[DOWNSAMPLE_KERNEL_TAPS] = {};
};

TapList tap_list(const DownsampleKernel& kernel) {
    TapList list;
    for (int32_t t = 0; t < DOWNSAMPLE_KERNEL_TAPS; ++t) {
        if (kernel.taps[t] != 0) {
            list.offsets[list.count] = t - DOWNSAMPLE_KERNEL_CENTRE;
            list.values[list.count] = kernel.taps[t];
            ++list.count;
        }
    }
    return list;
}

int32_t* row_of(int32_t* work, int32_t stride, int32_t row) {
    return work + static_cast<std::ptrdiff_t>(row) * stride;
}

// The samples at even positions 0, 2, ..., 14 from `p`.
ROI_TARGET_AVX2 __m256i even_8(const int32_t* p) {
    const __m256 a = _mm256_castsi256_ps(load(p));
    const __m256 b = _mm256_castsi256_ps(load(p + 8));
    // Within each 128-bit half: a0 a2 b0 b2 | a4 a6 b4 b6; then the 64-bit
    // quarters in the order 0, 2, 1, 3.
    const __m256i mixed = _mm256_castps_si256(_mm256_shuffle_ps(a, b, 0x88));
    return _mm256_permute4x64_epi64(mixed, 0xD8);
}

// Output j of the horizontal pass in the plain form, with the edge rule.
int32_t horizontal_output(const int32_t* row, int32_t width, int32_t j,
                          const DownsampleKernel& kernel) {
    int32_t sum = 0;
    for (int32_t t = 0; t < DOWNSAMPLE_KERNEL_TAPS; ++t) {
        sum += kernel.taps[t] * row[downsample_clamp(2 * j + t - DOWNSAMPLE_KERNEL_CENTRE, width)];
    }
    return sum;
}

// The vertical sum of output k of column x in the plain form.
int32_t vertical_output(int32_t* work, int32_t stride, int32_t height, int32_t x, int32_t k,
                        const DownsampleKernel& kernel) {
    int32_t sum = 0;
    for (int32_t t = 0; t < DOWNSAMPLE_KERNEL_TAPS; ++t) {
        sum +=
            kernel.taps[t] *
            row_of(work, stride, downsample_clamp(2 * k + t - DOWNSAMPLE_KERNEL_CENTRE, height))[x];
    }
    return sum;
}

// (v + rounding) / divisor, truncated toward zero, for a divisor of 2^shift.
ROI_TARGET_AVX2 __m256i divide(__m256i sum, __m256i rounding, __m256i below, __m128i shift) {
    const __m256i v = _mm256_add_epi32(sum, rounding);
    // A negative value is raised by divisor - 1 first, so that the arithmetic
    // shift rounds it toward zero like the division.
    const __m256i raised = _mm256_add_epi32(v, _mm256_and_si256(_mm256_srai_epi32(v, 31), below));
    return _mm256_sra_epi32(raised, shift);
}

// Sum over the tap list of the 8 columns at `x` of the rows 2k + offset,
// clamped to the region's `height`.
ROI_TARGET_AVX2 __m256i vertical_8(int32_t* work, int32_t stride, int32_t height, int32_t x,
                                   int32_t k, const TapList& taps, const __m256i* values) {
    __m256i sum = _mm256_setzero_si256();
    for (int32_t i = 0; i < taps.count; ++i) {
        const int32_t r = downsample_clamp(2 * k + taps.offsets[i], height);
        sum =
            _mm256_add_epi32(sum, _mm256_mullo_epi32(load(row_of(work, stride, r) + x), values[i]));
    }
    return sum;
}

} // namespace

#define ROI_FUSED_TARGET ROI_TARGET_AVX2
#include "downsample_fused_row_pairs.h"
#undef ROI_FUSED_TARGET

ROI_TARGET_AVX2 void downsample_fused_avx2(uint8_t* plane, int32_t width, int32_t height,
                                           int32_t plane_stride, int32_t* work,
                                           int32_t work_stride) {
    fused_row_pairs(plane, width, height, plane_stride, work, work_stride);
}

ROI_TARGET_AVX2 void downsample_load_avx2(int32_t* work, int32_t work_stride, const uint8_t* source,
                                          int32_t width, int32_t height, int32_t source_stride) {
    for (int32_t r = 0; r < height; ++r) {
        const uint8_t* from = source + static_cast<std::ptrdiff_t>(r) * source_stride;
        int32_t* to = row_of(work, work_stride, r);
        int32_t x = 0;
        for (; x + 8 <= width; x += 8) {
            const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + x));
            store(to + x, _mm256_cvtepu8_epi32(bytes));
        }
        for (; x < width; ++x) {
            to[x] = from[x];
        }
    }
}

ROI_TARGET_AVX2 void downsample_store_avx2(const int32_t* work, int32_t work_stride,
                                           uint8_t* destination, int32_t width, int32_t height,
                                           int32_t destination_stride, int32_t low, int32_t high) {
    const __m256i lows = _mm256_set1_epi32(low);
    const __m256i highs = _mm256_set1_epi32(high);
    const __m256i byte_mask = _mm256_set1_epi32(0xFF);
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    for (int32_t r = 0; r < height; ++r) {
        const int32_t* from = work + static_cast<std::ptrdiff_t>(r) * work_stride;
        uint8_t* to = destination + static_cast<std::ptrdiff_t>(r) * destination_stride;
        int32_t x = 0;
        for (; x + 32 <= width; x += 32) {
            __m256i v[4];
            for (int32_t i = 0; i < 4; ++i) {
                const __m256i value = load(from + x + 8 * i);
                // low when value < low, otherwise min(value, high): clip_value,
                // also when low lies above high. The byte is the value's low
                // 8 bits, as the conversion to an 8-bit sample takes it.
                const __m256i clipped = _mm256_blendv_epi8(_mm256_min_epi32(value, highs), lows,
                                                           _mm256_cmpgt_epi32(lows, value));
                v[i] = _mm256_and_si256(clipped, byte_mask);
            }
            const __m256i words_ab = _mm256_packs_epi32(v[0], v[1]);
            const __m256i words_cd = _mm256_packs_epi32(v[2], v[3]);
            const __m256i bytes = _mm256_packus_epi16(words_ab, words_cd);
            store(to + x, _mm256_permutevar8x32_epi32(bytes, order));
        }
        for (; x < width; ++x) {
            const int32_t value = from[x];
            to[x] = static_cast<uint8_t>(value < low ? low : (value > high ? high : value));
        }
    }
}

ROI_TARGET_AVX2 void downsample_horizontal_avx2(int32_t* work, int32_t work_stride,
                                                int32_t* row_scratch, int32_t width, int32_t height,
                                                const DownsampleKernel& kernel) {
    const int32_t outputs = width / 2;
    const TapList taps = tap_list(kernel);
    __m256i values[DOWNSAMPLE_KERNEL_TAPS];
    for (int32_t i = 0; i < taps.count; ++i) {
        values[i] = _mm256_set1_epi32(taps.values[i]);
    }
    // Vectors of 8 outputs start at j0 >= 4 (so that 2 j0 - 7 >= 0) and read up
    // to sample 2 j0 + 22, which must lie in the row: j0 <= last.
    const int32_t last = (width - 23) / 2;
    const bool vectors = last >= 4;
    for (int32_t r = 0; r < height; ++r) {
        int32_t* row = row_of(work, work_stride, r);
        int32_t j = 0;
        if (vectors) {
            for (; j < 4; ++j) {
                row_scratch[j] = horizontal_output(row, width, j, kernel);
            }
            for (int32_t j0 = 4;; j0 += 8) {
                const int32_t at = j0 < last ? j0 : last;
                __m256i sum = _mm256_setzero_si256();
                for (int32_t i = 0; i < taps.count; ++i) {
                    const int32_t* p = row + 2 * at + taps.offsets[i];
                    sum = _mm256_add_epi32(sum, _mm256_mullo_epi32(even_8(p), values[i]));
                }
                store(row_scratch + at, sum);
                if (at == last) {
                    break;
                }
            }
            j = last + 8;
        }
        for (; j < outputs; ++j) {
            row_scratch[j] = horizontal_output(row, width, j, kernel);
        }
        // Every sum of the row has been formed from the row as it was; now
        // they replace its first half.
        for (int32_t i = 0; i < outputs; ++i) {
            row[i] = row_scratch[i];
        }
    }
}

ROI_TARGET_AVX2 bool downsample_vertical_avx2(int32_t* work, int32_t work_stride,
                                              int32_t* row_scratch, int32_t width, int32_t height,
                                              const DownsampleKernel& kernel) {
    const int64_t divisor = static_cast<int64_t>(kernel.normaliser) * kernel.normaliser;
    if (divisor <= 0 || divisor > INT32_MAX || (divisor & (divisor - 1)) != 0) {
        return false;
    }
    const auto divisor32 = static_cast<int32_t>(divisor);
    const int32_t rounding = divisor32 / 2;
    int32_t shift = 0;
    while ((int32_t{1} << shift) != divisor32) {
        ++shift;
    }
    const __m256i roundings = _mm256_set1_epi32(rounding);
    const __m256i below = _mm256_set1_epi32(divisor32 - 1);
    const __m128i shifts = _mm_cvtsi32_si128(shift);

    const TapList taps = tap_list(kernel);
    __m256i values[DOWNSAMPLE_KERNEL_TAPS];
    for (int32_t i = 0; i < taps.count; ++i) {
        values[i] = _mm256_set1_epi32(taps.values[i]);
    }
    const int32_t columns = width / 2;
    const int32_t outputs = height / 2;
    const int32_t vector_columns = columns - columns % 8;

    // Output k goes into row k, which outputs up to (k + 7) / 2 still read:
    // for k < 7 some of them come later. So the first seven outputs of each
    // group of 8 columns are all formed before any of them is written.
    constexpr int32_t HELD = 7;
    const int32_t held = outputs < HELD ? outputs : HELD;
    for (int32_t x = 0; x < vector_columns; x += 8) {
        __m256i results[HELD];
        for (int32_t k = 0; k < held; ++k) {
            results[k] = divide(vertical_8(work, work_stride, height, x, k, taps, values),
                                roundings, below, shifts);
        }
        for (int32_t k = 0; k < held; ++k) {
            store(row_of(work, work_stride, k) + x, results[k]);
        }
    }
    // From k = 7 on, output k reads only rows 2k - 7 and further down, which
    // no output has been written to yet (2k - 7 >= k): each row can be written
    // as soon as it is formed.
    for (int32_t k = HELD; k < outputs; ++k) {
        int32_t* destination = row_of(work, work_stride, k);
        for (int32_t x = 0; x < vector_columns; x += 8) {
            store(destination + x, divide(vertical_8(work, work_stride, height, x, k, taps, values),
                                          roundings, below, shifts));
        }
    }
    // The last columns one by one, as the plain form does them.
    for (int32_t x = vector_columns; x < columns; ++x) {
        for (int32_t k = 0; k < outputs; ++k) {
            row_scratch[k] = vertical_output(work, work_stride, height, x, k, kernel);
        }
        for (int32_t k = 0; k < outputs; ++k) {
            row_of(work, work_stride, k)[x] = (row_scratch[k] + rounding) / divisor32;
        }
    }
    return true;
}

#endif
