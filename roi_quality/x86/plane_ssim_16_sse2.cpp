// plane_rect_ssim_16 with SSE2, the x86-64 baseline: the sums of 2 blocks (8
// columns of 16-bit samples) of a strip per step, the SSIM of 2 windows per
// vector of doubles.

#include "plane_ssim_x86.h"
#include "target.h"

#if defined(__x86_64__)

#include <emmintrin.h>

namespace {

// The strips are summed over the samples shifted to the signed range,
// o' = o - 32768 (the sign bit flipped), which the 16-bit multiply-add takes.
// Over 4 rows a block (16 samples) of o' has:
//   - pairwise sums of o' in 32-bit lanes, 8 pairs per block side: the true
//     sum of a pair of lanes is that plus 8 * 32768 (at most 524280);
//   - pairwise sums of squares o'^2 in [0, 2^31], exact as unsigned 32-bit
//     lanes, widened to 64 bits before they are added;
//   - pairwise sums of products o' r' in [-(2^31 - 2^16), 2^31]: plus
//     PRODUCT_BIAS they are exact as unsigned 32-bit lanes, then widened.
// Per block, with s1 = sum o = sum o' + 16 * 32768 (K = 32768):
//   sum o^2 = sum o'^2 + 2 K s1 - 16 K^2
//   sum o r = sum o' r' + K (s1 + s2) - 16 K^2
constexpr int32_t PRODUCT_BIAS = 2147418112; // 2^31 - 2^16
constexpr int64_t SIXTEEN_K_SQUARED = int64_t{1} << 34;

// Adds the two 32-bit halves of each 64-bit lane, as unsigned integers.
inline __m128i widen_pairs(__m128i lanes) {
    const __m128i low_halves = _mm_set1_epi64x(0xFFFFFFFF);
    return _mm_add_epi64(_mm_and_si128(lanes, low_halves), _mm_srli_epi64(lanes, 32));
}

void strip_sums(const uint8_t* org, std::ptrdiff_t org_stride, const uint8_t* rec,
                std::ptrdiff_t rec_stride, int32_t blocks, int64_t* sums) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i sign = _mm_set1_epi16(-32768);
    const __m128i ones = _mm_set1_epi16(1);
    const __m128i bias = _mm_set1_epi32(PRODUCT_BIAS);
    const __m128i eight_k = _mm_set1_epi32(8 * 32768);
    int32_t b = 0;
    for (; blocks - b >= 2; b += 2) {
        __m128i o_sum = zero;
        __m128i r_sum = zero;
        __m128i ss = zero;
        __m128i s12 = zero;
        for (int32_t r = 0; r < 4; ++r) {
            const __m128i o =
                _mm_xor_si128(sign, _mm_loadu_si128(reinterpret_cast<const __m128i*>(
                                        org + r * org_stride + 8 * std::ptrdiff_t{b})));
            const __m128i v =
                _mm_xor_si128(sign, _mm_loadu_si128(reinterpret_cast<const __m128i*>(
                                        rec + r * rec_stride + 8 * std::ptrdiff_t{b})));
            o_sum = _mm_add_epi32(o_sum, _mm_madd_epi16(o, ones));
            r_sum = _mm_add_epi32(r_sum, _mm_madd_epi16(v, ones));
            ss = _mm_add_epi64(ss, _mm_add_epi64(widen_pairs(_mm_madd_epi16(o, o)),
                                                 widen_pairs(_mm_madd_epi16(v, v))));
            s12 = _mm_add_epi64(s12, widen_pairs(_mm_add_epi32(_mm_madd_epi16(o, v), bias)));
        }
        const __m128i s1 = widen_pairs(_mm_add_epi32(o_sum, eight_k));
        const __m128i s2 = widen_pairs(_mm_add_epi32(r_sum, eight_k));
        const __m128i both = _mm_add_epi64(s1, s2);
        ss = _mm_add_epi64(
            ss, _mm_sub_epi64(_mm_slli_epi64(both, 16), _mm_set1_epi64x(2 * SIXTEEN_K_SQUARED)));
        s12 = _mm_add_epi64(
            s12, _mm_sub_epi64(_mm_slli_epi64(both, 15),
                               _mm_set1_epi64x(8 * int64_t{PRODUCT_BIAS} + SIXTEEN_K_SQUARED)));
        const __m128i out[4] = {s1, s2, ss, s12};
        for (int32_t array = 0; array < 4; ++array) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + std::ptrdiff_t{array} * blocks + b),
                             out[array]);
        }
    }
    ssim_strip_sums_16_tail(org, org_stride, rec, rec_stride, b, blocks, sums);
}

// Non-negative 64-bit integers below 2^52 as doubles, exactly: placed in the
// mantissa of 2^52, which is then subtracted.
inline __m128d to_double(__m128i value) {
    const __m128i two_52_bits = _mm_set1_epi64x(0x4330000000000000);
    return _mm_sub_pd(_mm_castsi128_pd(_mm_add_epi64(value, two_52_bits)), _mm_set1_pd(0x1p52));
}

inline __m128i load(const int64_t* address) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(address));
}

// The SSIM of two windows from their sums in doubles. For 16-bit samples a
// window's s1 and s2 stay below 2^22, ss and s12 below 2^39, and every
// integer formed from them below 2^46: all exact, and equal to the integers
// of ssim_from_sums.
inline __m128d window_ssim(__m128d s1, __m128d s2, __m128d ss, __m128d s12, __m128d c1,
                           __m128d c2) {
    const __m128d sixty_four = _mm_set1_pd(64.0);
    const __m128d product = _mm_mul_pd(s1, s2);
    const __m128d a = _mm_add_pd(product, product);
    const __m128d b = _mm_sub_pd(_mm_mul_pd(s12, sixty_four), product);
    const __m128d squares = _mm_add_pd(_mm_mul_pd(s1, s1), _mm_mul_pd(s2, s2));
    const __m128d d = _mm_sub_pd(_mm_mul_pd(ss, sixty_four), squares);
    const __m128d numerator = _mm_mul_pd(_mm_add_pd(a, c1), _mm_add_pd(_mm_add_pd(b, b), c2));
    const __m128d denominator = _mm_mul_pd(_mm_add_pd(squares, c1), _mm_add_pd(d, c2));
    return _mm_div_pd(numerator, denominator);
}

void window_row(const int64_t* top, const int64_t* bottom, int32_t blocks,
                const SsimConstants& constants, double* out) {
    const __m128d c1 = _mm_set1_pd(constants.c1);
    const __m128d c2 = _mm_set1_pd(constants.c2);
    const int32_t windows = blocks - 1;
    int32_t i = 0;
    for (; windows - i >= 2; i += 2) {
        __m128d sum[4];
        for (int32_t array = 0; array < 4; ++array) {
            const std::ptrdiff_t at = std::ptrdiff_t{array} * blocks + i;
            sum[array] =
                to_double(_mm_add_epi64(_mm_add_epi64(load(top + at), load(top + at + 1)),
                                        _mm_add_epi64(load(bottom + at), load(bottom + at + 1))));
        }
        _mm_storeu_pd(out + i, window_ssim(sum[0], sum[1], sum[2], sum[3], c1, c2));
    }
    ssim_window_row_16_tail(top, bottom, i, blocks, constants, out);
}

} // namespace

void plane_rect_ssim_16_sse2(const Plane& original, const Plane& reconstructed, int32_t x,
                             int32_t y, int32_t width, int32_t height,
                             const SsimConstants& constants, SsimWorkspace& workspace, double* out,
                             std::ptrdiff_t out_stride) {
    plane_rect_ssim_16_by_strips(original, reconstructed, x, y, width, height, constants, workspace,
                                 out, out_stride, strip_sums, window_row);
}

#endif
