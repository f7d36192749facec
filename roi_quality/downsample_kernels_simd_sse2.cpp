// The downsampler's kernels with SSE2, the x86-64 baseline.

#include "downsample_kernels_simd.h"

#if defined(__x86_64__)

#include <emmintrin.h>

#define ROI_INLINE inline __attribute__((always_inline))

namespace {

// The taps of the fixed kernel, which the one-sweep stage is written for.
constexpr const int32_t (&T)[DOWNSAMPLE_KERNEL_TAPS] = DOWNSAMPLE_KERNEL.taps;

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

// The low 32 bits of the lane-wise products: the same for signed and
// unsigned operands, formed from the 64-bit products of lanes 0, 2 and 1, 3.
__m128i multiply(__m128i a, __m128i b) {
    const __m128i even = _mm_mul_epu32(a, b);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, 0x08), _mm_shuffle_epi32(odd, 0x08));
}

// a where `mask` is set, b elsewhere.
__m128i select(__m128i mask, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// The samples at even positions 0, 2, 4, 6 from `p`.
__m128i even_4(const int32_t* p) {
    return _mm_castps_si128(
        _mm_shuffle_ps(_mm_castsi128_ps(load(p)), _mm_castsi128_ps(load(p + 4)), 0x88));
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
__m128i divide(__m128i sum, __m128i rounding, __m128i below, __m128i shift) {
    const __m128i v = _mm_add_epi32(sum, rounding);
    // A negative value is raised by divisor - 1 first, so that the arithmetic
    // shift rounds it toward zero like the division.
    const __m128i raised = _mm_add_epi32(v, _mm_and_si128(_mm_srai_epi32(v, 31), below));
    return _mm_sra_epi32(raised, shift);
}

// Sum over the tap list of the 4 columns at `x` of the rows 2k + offset,
// clamped to the region's `height`.
__m128i vertical_4(int32_t* work, int32_t stride, int32_t height, int32_t x, int32_t k,
                   const TapList& taps, const __m128i* values) {
    __m128i sum = _mm_setzero_si128();
    for (int32_t i = 0; i < taps.count; ++i) {
        const int32_t r = downsample_clamp(2 * k + taps.offsets[i], height);
        sum = _mm_add_epi32(sum, multiply(load(row_of(work, stride, r) + x), values[i]));
    }
    return sum;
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

void downsample_load_sse2(int32_t* work, int32_t work_stride, const uint8_t* source, int32_t width,
                          int32_t height, int32_t source_stride) {
    const __m128i zero = _mm_setzero_si128();
    for (int32_t r = 0; r < height; ++r) {
        const uint8_t* from = source + static_cast<std::ptrdiff_t>(r) * source_stride;
        int32_t* to = row_of(work, work_stride, r);
        int32_t x = 0;
        for (; x + 16 <= width; x += 16) {
            const __m128i bytes = load(from + x);
            const __m128i low = _mm_unpacklo_epi8(bytes, zero);
            const __m128i high = _mm_unpackhi_epi8(bytes, zero);
            store(to + x, _mm_unpacklo_epi16(low, zero));
            store(to + x + 4, _mm_unpackhi_epi16(low, zero));
            store(to + x + 8, _mm_unpacklo_epi16(high, zero));
            store(to + x + 12, _mm_unpackhi_epi16(high, zero));
        }
        for (; x < width; ++x) {
            to[x] = from[x];
        }
    }
}

void downsample_store_sse2(const int32_t* work, int32_t work_stride, uint8_t* destination,
                           int32_t width, int32_t height, int32_t destination_stride, int32_t low,
                           int32_t high) {
    const __m128i lows = _mm_set1_epi32(low);
    const __m128i highs = _mm_set1_epi32(high);
    const __m128i byte_mask = _mm_set1_epi32(0xFF);
    for (int32_t r = 0; r < height; ++r) {
        const int32_t* from = work + static_cast<std::ptrdiff_t>(r) * work_stride;
        uint8_t* to = destination + static_cast<std::ptrdiff_t>(r) * destination_stride;
        int32_t x = 0;
        for (; x + 16 <= width; x += 16) {
            __m128i v[4];
            for (int32_t i = 0; i < 4; ++i) {
                const __m128i value = load(from + x + 4 * i);
                // low when value < low, otherwise min(value, high): clip_value,
                // also when low lies above high. The byte is the value's low
                // 8 bits, as the conversion to an 8-bit sample takes it.
                const __m128i limited = select(_mm_cmpgt_epi32(value, highs), highs, value);
                const __m128i clipped = select(_mm_cmpgt_epi32(lows, value), lows, limited);
                v[i] = _mm_and_si128(clipped, byte_mask);
            }
            const __m128i words_ab = _mm_packs_epi32(v[0], v[1]);
            const __m128i words_cd = _mm_packs_epi32(v[2], v[3]);
            store(to + x, _mm_packus_epi16(words_ab, words_cd));
        }
        for (; x < width; ++x) {
            const int32_t value = from[x];
            to[x] = static_cast<uint8_t>(value < low ? low : (value > high ? high : value));
        }
    }
}

void downsample_horizontal_sse2(int32_t* work, int32_t work_stride, int32_t* row_scratch,
                                int32_t width, int32_t height, const DownsampleKernel& kernel) {
    const int32_t outputs = width / 2;
    const TapList taps = tap_list(kernel);
    __m128i values[DOWNSAMPLE_KERNEL_TAPS];
    for (int32_t i = 0; i < taps.count; ++i) {
        values[i] = _mm_set1_epi32(taps.values[i]);
    }
    // Vectors of 4 outputs start at j0 >= 4 (so that 2 j0 - 7 >= 0) and read up
    // to sample 2 j0 + 14, which must lie in the row: j0 <= last.
    const int32_t last = (width - 15) / 2;
    const bool vectors = last >= 4;
    for (int32_t r = 0; r < height; ++r) {
        int32_t* row = row_of(work, work_stride, r);
        int32_t j = 0;
        if (vectors) {
            for (; j < 4; ++j) {
                row_scratch[j] = horizontal_output(row, width, j, kernel);
            }
            for (int32_t j0 = 4;; j0 += 4) {
                const int32_t at = j0 < last ? j0 : last;
                __m128i sum = _mm_setzero_si128();
                for (int32_t i = 0; i < taps.count; ++i) {
                    const int32_t* p = row + 2 * at + taps.offsets[i];
                    sum = _mm_add_epi32(sum, multiply(even_4(p), values[i]));
                }
                store(row_scratch + at, sum);
                if (at == last) {
                    break;
                }
            }
            j = last + 4;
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

bool downsample_vertical_sse2(int32_t* work, int32_t work_stride, int32_t* row_scratch,
                              int32_t width, int32_t height, const DownsampleKernel& kernel) {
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
    const __m128i roundings = _mm_set1_epi32(rounding);
    const __m128i below = _mm_set1_epi32(divisor32 - 1);
    const __m128i shifts = _mm_cvtsi32_si128(shift);

    const TapList taps = tap_list(kernel);
    __m128i values[DOWNSAMPLE_KERNEL_TAPS];
    for (int32_t i = 0; i < taps.count; ++i) {
        values[i] = _mm_set1_epi32(taps.values[i]);
    }
    const int32_t columns = width / 2;
    const int32_t outputs = height / 2;
    const int32_t vector_columns = columns - columns % 4;

    // Output k goes into row k, which outputs up to (k + 7) / 2 still read:
    // for k < 7 some of them come later. So the first seven outputs of each
    // group of 4 columns are all formed before any of them is written.
    constexpr int32_t HELD = 7;
    const int32_t held = outputs < HELD ? outputs : HELD;
    for (int32_t x = 0; x < vector_columns; x += 4) {
        __m128i results[HELD];
        for (int32_t k = 0; k < held; ++k) {
            results[k] = divide(vertical_4(work, work_stride, height, x, k, taps, values),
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
        for (int32_t x = 0; x < vector_columns; x += 4) {
            store(destination + x, divide(vertical_4(work, work_stride, height, x, k, taps, values),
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
