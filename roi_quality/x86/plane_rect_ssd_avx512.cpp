// plane_rect_ssd with AVX-512 foundation and byte/word instructions: 64 sample
// pairs per step, the last step of each row through a byte mask. The functions
// carry the instruction sets as a target attribute, so the file builds with
// the default flags and is only entered when the processor has them.

#include "plane_rect_ssd_x86.h"
#include "target.h"

#if defined(__x86_64__)

#include <cstddef>
#include <immintrin.h>


namespace {

// A step adds two squares of at most 255 * 255 to each 32-bit lane of each of
// the two sums, 2 * 65025 = 130050; 16384 steps (2.13e9) stay below 2^32, so
// the lanes are moved into 64-bit totals at least that often.
constexpr int32_t STEPS_PER_FLUSH = 16384;

// Full masks for the shifts: g++ 12 warns that the unmasked forms read an
// undefined source, which the masked forms do not have.
constexpr __mmask8 ALL_8 = 0xFF;
constexpr __mmask32 ALL_32 = 0xFFFFFFFF;

// Adds the unsigned 32-bit lanes into the eight 64-bit lanes of `total`.
ROI_TARGET_AVX512 __m512i flush_lanes(__m512i total, __m512i lanes) {
    const __m512i low_halves = _mm512_set1_epi64(0xFFFFFFFF);
    total = _mm512_add_epi64(total, _mm512_and_si512(lanes, low_halves));
    return _mm512_add_epi64(total, _mm512_maskz_srli_epi64(ALL_8, lanes, 32));
}

// Moves both sums into `total` once they hold STEPS_PER_FLUSH steps.
ROI_TARGET_AVX512 inline void flush_when_due(__m512i& total, __m512i& even, __m512i& odd,
                                             int32_t& pending) {
    if (pending == STEPS_PER_FLUSH) {
        total = flush_lanes(flush_lanes(total, even), odd);
        even = _mm512_setzero_si512();
        odd = _mm512_setzero_si512();
        pending = 0;
    }
}

// Adds the squares of the 64 byte differences |a - b| to the two sums: the
// even and the odd bytes of each 16-bit lane, each squared and added pairwise.
ROI_TARGET_AVX512 inline void squares_64(__m512i a, __m512i b, __m512i& even, __m512i& odd) {
    const __m512i low_bytes = _mm512_set1_epi16(0x00FF);
    const __m512i d = _mm512_sub_epi8(_mm512_max_epu8(a, b), _mm512_min_epu8(a, b));
    const __m512i d_even = _mm512_and_si512(d, low_bytes);
    const __m512i d_odd = _mm512_maskz_srli_epi16(ALL_32, d, 8);
    even = _mm512_add_epi32(even, _mm512_madd_epi16(d_even, d_even));
    odd = _mm512_add_epi32(odd, _mm512_madd_epi16(d_odd, d_odd));
}

} // namespace

ROI_TARGET_AVX512 double plane_rect_ssd_avx512(const Plane& original, const Plane& reconstructed,
                                               int32_t x, int32_t y, int32_t width,
                                               int32_t height) {
    if (width <= 0 || height <= 0) {
        return 0.0;
    }
    const __m512i zero = _mm512_setzero_si512();
    __m512i total = zero; // eight 64-bit sums
    __m512i even = zero;  // sixteen 32-bit sums of the even columns' squares since the last flush
    __m512i odd = zero;   // the same for the odd columns
    int32_t pending = 0;  // steps added to `even` and `odd` since the last flush
    for (int32_t r = 0; r < height; ++r) {
        const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(y) + r;
        const uint8_t* org = original.samples + row * original.stride + x;
        const uint8_t* rec = reconstructed.samples + row * reconstructed.stride + x;
        // The column only advances while a whole step is left, so it never
        // passes the width, even for widths near the largest int32_t.
        int32_t c = 0;
        for (; width - c >= 64; c += 64) {
            flush_when_due(total, even, odd, pending);
            squares_64(_mm512_loadu_si512(org + c), _mm512_loadu_si512(rec + c), even, odd);
            ++pending;
        }
        if (c < width) {
            flush_when_due(total, even, odd, pending);
            // The masked-off bytes are neither read nor counted: they load as 0.
            const __mmask64 left = ~uint64_t{0} >> (64 - (width - c));
            squares_64(_mm512_maskz_loadu_epi8(left, org + c),
                       _mm512_maskz_loadu_epi8(left, rec + c), even, odd);
            ++pending;
        }
    }
    total = flush_lanes(flush_lanes(total, even), odd);
    uint64_t sums[8];
    _mm512_storeu_si512(sums, total);
    uint64_t sum = 0;
    for (const uint64_t part : sums) {
        sum += part;
    }
    return static_cast<double>(sum);
}

#endif
