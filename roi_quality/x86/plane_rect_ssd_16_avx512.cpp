// plane_rect_ssd_16 with AVX-512 foundation and byte/word instructions: 32
// pairs of 16-bit samples per step, the last step of each row through a word
// mask. The functions carry the instruction sets as a target attribute, so
// the file builds with the default flags and is only entered when the
// processor has them.

#include "plane_rect_ssd_x86.h"
#include "target.h"

#if defined(__x86_64__)

#include <cstddef>
#include <immintrin.h>

namespace {

// A full mask for the 32-bit unpacks: g++ 12 warns that the unmasked forms
// read an undefined source, which the masked forms do not have.
constexpr __mmask16 ALL_16 = 0xFFFF;

// Adds the squares of the 32 differences |a - b| of 16-bit samples to the
// eight 64-bit lanes of `total`, widened to 64 bits before they are summed (a
// square needs all 32 bits of a lane).
ROI_TARGET_AVX512 ROI_INLINE __m512i add_squares_32(__m512i total, __m512i a, __m512i b) {
    const __m512i zero = _mm512_setzero_si512();
    const __m512i d = _mm512_sub_epi16(_mm512_max_epu16(a, b), _mm512_min_epu16(a, b));
    const __m512i low = _mm512_mullo_epi16(d, d);
    const __m512i high = _mm512_mulhi_epu16(d, d);
    const __m512i first = _mm512_unpacklo_epi16(low, high);
    const __m512i second = _mm512_unpackhi_epi16(low, high);
    total = _mm512_add_epi64(total, _mm512_maskz_unpacklo_epi32(ALL_16, first, zero));
    total = _mm512_add_epi64(total, _mm512_maskz_unpackhi_epi32(ALL_16, first, zero));
    total = _mm512_add_epi64(total, _mm512_maskz_unpacklo_epi32(ALL_16, second, zero));
    return _mm512_add_epi64(total, _mm512_maskz_unpackhi_epi32(ALL_16, second, zero));
}

} // namespace

ROI_TARGET_AVX512 double plane_rect_ssd_16_avx512(const Plane& original, const Plane& reconstructed,
                                                  int32_t x, int32_t y, int32_t width,
                                                  int32_t height) {
    if (width <= 0 || height <= 0) {
        return 0.0;
    }
    __m512i total = _mm512_setzero_si512(); // eight 64-bit sums
    __m512i more = _mm512_setzero_si512();  // a second set, so that two steps run side by side
    for (int32_t r = 0; r < height; ++r) {
        const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(y) + r;
        const uint8_t* org = original.samples + row * original.stride + 2 * std::ptrdiff_t{x};
        const uint8_t* rec =
            reconstructed.samples + row * reconstructed.stride + 2 * std::ptrdiff_t{x};
        int32_t c = 0;
        for (; width - c >= 64; c += 64) {
            const std::ptrdiff_t at = 2 * std::ptrdiff_t{c};
            total =
                add_squares_32(total, _mm512_loadu_si512(org + at), _mm512_loadu_si512(rec + at));
            more = add_squares_32(more, _mm512_loadu_si512(org + at + 64),
                                  _mm512_loadu_si512(rec + at + 64));
        }
        if (width - c >= 32) {
            const std::ptrdiff_t at = 2 * std::ptrdiff_t{c};
            total =
                add_squares_32(total, _mm512_loadu_si512(org + at), _mm512_loadu_si512(rec + at));
            c += 32;
        }
        if (c < width) {
            // The masked-off words are neither read nor counted: they load as 0.
            const std::ptrdiff_t at = 2 * std::ptrdiff_t{c};
            const auto left = static_cast<__mmask32>(~uint32_t{0} >> (32 - (width - c)));
            more = add_squares_32(more, _mm512_maskz_loadu_epi16(left, org + at),
                                  _mm512_maskz_loadu_epi16(left, rec + at));
        }
    }
    total = _mm512_add_epi64(total, more);
    uint64_t sums[8];
    _mm512_storeu_si512(sums, total);
    uint64_t sum = 0;
    for (const uint64_t part : sums) {
        sum += part;
    }
    return static_cast<double>(sum);
}

#endif
