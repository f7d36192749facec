// The downsampler's one-sweep stage for 16-bit samples with AVX2. Every
// function carries the instruction set as a target attribute, so the file
// builds with the default flags and is only entered when the processor has
// AVX2.
//
// The stage works in 32-bit lanes, eight outputs to a vector:
//
// - Horizontal sums. Each sample is flipped to a signed 16-bit value, its
//   value minus 32768, so that pmaddwd can weigh two neighbouring samples in
//   one 32-bit lane: a load of 16 samples that starts at offset L from the
//   first output's centre holds, in lane i, the samples at offsets L and
//   L + 1 from the centre of output i. Seven loads (L = -6, -4, ..., 6) cover
//   the taps. As the taps sum to 64, each sum is the true sum minus
//   64 * 32768 (the bias); biased sums lie within +-3014656 (the largest
//   sample distance from 32768 times the 92 of the taps' magnitudes).
// - Row ends. No load reads outside the row: the vectors whose loads would
//   reach past either end are formed from a small copy of the samples they
//   read, with the edge rule (the first or last sample repeated).
// - A ring of 16 rows of biased sums in the work plane's first rows, one row
//   of 32-bit sums to a work-plane row, as in the 8-bit forms: an output row
//   is formed as soon as the rows it needs are there, and written over plane
//   row k once rows up to 2k + 6 have been read.
// - Vertical sums. The symmetric pairs are added and multiplied in 32-bit
//   lanes. The vertical sum of biased sums is the true sum minus 64 * 64 *
//   32768 = 32768 * 4096, a whole multiple of the divisor, and lies within
//   about +-2.8e8, so ((sum + 2048) >> 12) + 32768 is (true sum + 2048) >> 12.
//   An arithmetic shift rounds negative sums down where the plain division
//   truncates toward zero; both give 0 or less there, which the clip makes 0,
//   so the stored words agree. The clip to 0 ... peak comes before the pack,
//   which then never saturates.

#include "downsample_x86.h"
#include "target.h"

#if defined(__x86_64__)

#include <cstring>
#include <immintrin.h>

namespace {

// The tap at `offset` from the centre; 0 beyond the filter.
constexpr int32_t tap(int32_t offset) {
    return offset < -DOWNSAMPLE_FILTER_CENTRE || offset > DOWNSAMPLE_FILTER_CENTRE
               ? 0
               : DOWNSAMPLE_FILTER[offset + DOWNSAMPLE_FILTER_CENTRE];
}

// The bias of the horizontal sums and the offset that undoes the vertical
// bias after the shift.
constexpr int32_t SAMPLE_FLIP = 32768;
constexpr int32_t VERTICAL_OFFSET_16 = SAMPLE_FLIP;
static_assert(DOWNSAMPLE_FILTER_SUM * DOWNSAMPLE_FILTER_SUM == 4096, "the divisor is 4096");

struct Constants16 {
    // The load at offset 2m - 6 from the centre weighs the samples at offsets
    // 2m - 6 and 2m - 5 as one 16-bit pair.
    __m256i horizontal[7];
    __m256i flip;
    // Vertical taps at offsets 0, 1, 2, 3, 4 and 6.
    __m256i centre;
    __m256i one;
    __m256i two;
    __m256i three;
    __m256i four;
    __m256i six;
    __m256i rounding;
    __m256i offset;
    __m256i zero;
    __m256i peak;
};

ROI_TARGET_AVX2 Constants16 constants_16(int32_t peak) {
    Constants16 c{};
    for (int32_t m = 0; m < 7; ++m) {
        const uint32_t low = static_cast<uint32_t>(tap(2 * m - 6)) & 0xFFFFu;
        const uint32_t high = static_cast<uint32_t>(tap(2 * m - 5)) & 0xFFFFu;
        c.horizontal[m] = _mm256_set1_epi32(static_cast<int32_t>(high << 16 | low));
    }
    c.flip = _mm256_set1_epi16(static_cast<int16_t>(0x8000));
    c.centre = _mm256_set1_epi32(tap(0));
    c.one = _mm256_set1_epi32(tap(1));
    c.two = _mm256_set1_epi32(tap(2));
    c.three = _mm256_set1_epi32(tap(3));
    c.four = _mm256_set1_epi32(tap(4));
    c.six = _mm256_set1_epi32(tap(6));
    c.rounding = _mm256_set1_epi32(DOWNSAMPLE_FILTER_SUM * DOWNSAMPLE_FILTER_SUM / 2);
    c.offset = _mm256_set1_epi32(VERTICAL_OFFSET_16);
    c.zero = _mm256_setzero_si256();
    c.peak = _mm256_set1_epi32(peak);
    return c;
}

ROI_TARGET_AVX2 ROI_INLINE __m256i load(const void* address) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(address));
}

ROI_TARGET_AVX2 ROI_INLINE void store(void* address, __m256i value) {
    _mm256_storeu_si256(static_cast<__m256i*>(address), value);
}

// Biased horizontal sums of eight consecutive outputs, stored at `sums`, from
// the samples at byte address `centre` (the first output's centre): reads the
// samples at offsets -6 ... 21 from it.
ROI_TARGET_AVX2 ROI_INLINE void horizontal_8(const uint8_t* centre, int32_t* sums,
                                             const Constants16& c) {
    __m256i s = c.zero;
    for (int32_t m = 0; m < 7; ++m) {
        const __m256i v = _mm256_xor_si256(load(centre + 2 * (2 * m - 6)), c.flip);
        s = _mm256_add_epi32(s, _mm256_madd_epi16(v, c.horizontal[m]));
    }
    store(sums, s);
}

// The same for outputs first ... first + 7 of a row of `width` samples whose
// loads would reach past an end of the row: from a copy of the samples they
// read, with the edge rule.
ROI_TARGET_AVX2 void horizontal_8_edge(const uint8_t* row, int32_t width, int32_t first,
                                       int32_t* sums, const Constants16& c) {
    constexpr int32_t before = 8; // copied samples left of the centre
    uint16_t words[32];
    for (int32_t k = 0; k < 32; ++k) {
        const int32_t column = downsample_clamp(2 * first - before + k, width);
        std::memcpy(&words[k], row + 2 * static_cast<std::ptrdiff_t>(column), sizeof words[k]);
    }
    horizontal_8(reinterpret_cast<const uint8_t*>(words + before), sums, c);
}

// The biased horizontal sums of a row of `width` samples into `sums`
// (width / 2 of them, at least 8).
ROI_TARGET_AVX2 void horizontal_row(const uint8_t* row, int32_t width, int32_t* sums,
                                    const Constants16& c) {
    const int32_t outputs = width / 2;
    horizontal_8_edge(row, width, 0, sums, c);
    int32_t j = 8;
    // Outputs j ... j + 7 read samples 2j - 6 ... 2j + 21.
    for (; j + 8 <= outputs && 2 * j + 22 <= width; j += 8) {
        horizontal_8(row + 4 * static_cast<std::ptrdiff_t>(j), sums + j, c);
    }
    for (; j < outputs; j += 8) {
        const int32_t first = j + 8 <= outputs ? j : outputs - 8;
        horizontal_8_edge(row, width, first, sums + first, c);
    }
}

// The sum of the ring rows' sums at `a` and `b`, which a vertical tap pair
// weighs alike.
ROI_TARGET_AVX2 ROI_INLINE __m256i pair(const int32_t* a, const int32_t* b) {
    return _mm256_add_epi32(load(a), load(b));
}

// Output row of the vertical sums of the ring rows `rows` (at offsets -6, -4,
// -3, ..., +4, +6 from its centre, DOWNSAMPLE_VERTICAL_OFFSETS), `outputs`
// words (at least 8) written to `destination`.
ROI_TARGET_AVX2 void vertical_row(const int32_t* const (&rows)[11], int32_t outputs,
                                  uint8_t* destination, const Constants16& c) {
    for (int32_t j = 0; j < outputs; j += 8) {
        const int32_t at = j + 8 <= outputs ? j : outputs - 8;
        __m256i s = _mm256_mullo_epi32(load(rows[5] + at), c.centre);
        s = _mm256_add_epi32(s, _mm256_mullo_epi32(pair(rows[4] + at, rows[6] + at), c.one));
        s = _mm256_add_epi32(s, _mm256_mullo_epi32(pair(rows[3] + at, rows[7] + at), c.two));
        s = _mm256_add_epi32(s, _mm256_mullo_epi32(pair(rows[2] + at, rows[8] + at), c.three));
        s = _mm256_add_epi32(s, _mm256_mullo_epi32(pair(rows[1] + at, rows[9] + at), c.four));
        s = _mm256_add_epi32(s, _mm256_mullo_epi32(pair(rows[0] + at, rows[10] + at), c.six));
        s = _mm256_srai_epi32(_mm256_add_epi32(s, c.rounding), 12);
        s = _mm256_add_epi32(s, c.offset);
        s = _mm256_min_epi32(_mm256_max_epi32(s, c.zero), c.peak);
        // The pack leaves words 0 ... 3 in the first 64 bits of each 128-bit
        // half; the permutation puts the two halves' first 64 bits together.
        const __m256i words = _mm256_permute4x64_epi64(_mm256_packus_epi32(s, s), 0x08);
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(destination + 2 * static_cast<std::ptrdiff_t>(at)),
            _mm256_castsi256_si128(words));
    }
}

} // namespace

ROI_TARGET_AVX2 void downsample_fused_16_avx2(uint8_t* plane, int32_t width, int32_t height,
                                              int32_t plane_stride_bytes, int32_t peak,
                                              int32_t* work, int32_t work_stride) {
    const Constants16 c = constants_16(peak);
    const bool wraps = height > DOWNSAMPLE_RING_ROWS;
    const auto slot = [&](int32_t row) {
        const int32_t index = wraps ? row % DOWNSAMPLE_RING_ROWS : row;
        return work + static_cast<std::ptrdiff_t>(index) * work_stride;
    };
    const auto plane_row = [&](int32_t row) {
        return plane + static_cast<std::ptrdiff_t>(row) * plane_stride_bytes;
    };
    const int32_t outputs = width / 2;
    const int32_t output_rows = height / 2;
    int32_t k = 0; // the next output row
    for (int32_t r = 0; r < height; ++r) {
        horizontal_row(plane_row(r), width, slot(r), c);
        // Output row k needs rows up to 2k + 6, or the last row.
        for (; k < output_rows && (2 * k + 6 <= r || r == height - 1); ++k) {
            const int32_t* rows[11];
            for (int32_t t = 0; t < 11; ++t) {
                rows[t] = slot(downsample_clamp(2 * k + DOWNSAMPLE_VERTICAL_OFFSETS[t], height));
            }
            vertical_row(rows, outputs, plane_row(k), c);
        }
    }
}

void downsample_stage_16_avx2(DownsampleWorkspace& workspace, uint8_t* plane, int32_t width,
                              int32_t height, int32_t stride_bytes, int32_t peak) {
    if (width < DOWNSAMPLE_16_FUSED_MIN_WIDTH_AVX2 || height < 2) {
        downsample_stage_16_reference(workspace, plane, width, height, stride_bytes, peak);
        return;
    }
    downsample_fused_16_avx2(plane, width, height, stride_bytes, peak, workspace.samples.get(),
                             workspace.stride);
}

#endif
