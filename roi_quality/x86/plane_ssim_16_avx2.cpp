// plane_rect_ssim_16 with AVX2: the sums of 4 blocks (16 columns of 16-bit
// samples) of a strip per step, the SSIM of 4 windows per vector of doubles;
// the last step of a strip or of a row of windows through masked loads and
// stores. The functions carry the instruction set as a target attribute, so
// the file builds with the default flags and is only entered when the
// processor has AVX2.

#include "plane_ssim_x86.h"
#include "target.h"

#if defined(__x86_64__)

#include <immintrin.h>

namespace {

// The shifted samples and the bounds of their sums are those of the SSE2
// form (plane_ssim_16_sse2.cpp).
constexpr int32_t PRODUCT_BIAS = 2147418112; // 2^31 - 2^16
constexpr int64_t SIXTEEN_K_SQUARED = int64_t{1} << 34;

// The 64-bit lanes of the first `count` of 4 (0 ... 4).
ROI_TARGET_AVX2 ROI_INLINE __m256i first_lanes_64(int32_t count) {
    const __m256i index = _mm256_setr_epi64x(0, 1, 2, 3);
    return _mm256_cmpgt_epi64(_mm256_set1_epi64x(count), index);
}

// Adds the two 32-bit halves of each 64-bit lane, as unsigned integers.
ROI_TARGET_AVX2 ROI_INLINE __m256i widen_pairs(__m256i lanes) {
    const __m256i low_halves = _mm256_set1_epi64x(0xFFFFFFFF);
    return _mm256_add_epi64(_mm256_and_si256(lanes, low_halves), _mm256_srli_epi64(lanes, 32));
}

template <bool MASKED>
ROI_TARGET_AVX2 ROI_INLINE __m256i load_words(const uint8_t* address, __m256i mask) {
    return MASKED ? _mm256_maskload_epi32(reinterpret_cast<const int*>(address), mask)
                  : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(address));
}

// The sums of 4 blocks of 4 rows (or of those whose 32-bit pairs of words
// `mask` keeps; the rest load as 0 and give sums that are not stored), one
// per 64-bit lane.
template <bool MASKED>
ROI_TARGET_AVX2 ROI_INLINE void strip_step(const uint8_t* org, std::ptrdiff_t org_stride,
                                           const uint8_t* rec, std::ptrdiff_t rec_stride,
                                           __m256i mask, __m256i out[4]) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i sign = _mm256_set1_epi16(-32768);
    const __m256i ones = _mm256_set1_epi16(1);
    const __m256i bias = _mm256_set1_epi32(PRODUCT_BIAS);
    __m256i o_sum = zero;
    __m256i r_sum = zero;
    __m256i ss = zero;
    __m256i s12 = zero;
    for (int32_t r = 0; r < 4; ++r) {
        const __m256i o = _mm256_xor_si256(sign, load_words<MASKED>(org + r * org_stride, mask));
        const __m256i v = _mm256_xor_si256(sign, load_words<MASKED>(rec + r * rec_stride, mask));
        o_sum = _mm256_add_epi32(o_sum, _mm256_madd_epi16(o, ones));
        r_sum = _mm256_add_epi32(r_sum, _mm256_madd_epi16(v, ones));
        ss = _mm256_add_epi64(ss, _mm256_add_epi64(widen_pairs(_mm256_madd_epi16(o, o)),
                                                   widen_pairs(_mm256_madd_epi16(v, v))));
        s12 = _mm256_add_epi64(s12, widen_pairs(_mm256_add_epi32(_mm256_madd_epi16(o, v), bias)));
    }
    const __m256i eight_k = _mm256_set1_epi32(8 * 32768);
    const __m256i s1 = widen_pairs(_mm256_add_epi32(o_sum, eight_k));
    const __m256i s2 = widen_pairs(_mm256_add_epi32(r_sum, eight_k));
    const __m256i both = _mm256_add_epi64(s1, s2);
    out[0] = s1;
    out[1] = s2;
    out[2] = _mm256_add_epi64(ss, _mm256_sub_epi64(_mm256_slli_epi64(both, 16),
                                                   _mm256_set1_epi64x(2 * SIXTEEN_K_SQUARED)));
    out[3] = _mm256_add_epi64(
        s12, _mm256_sub_epi64(_mm256_slli_epi64(both, 15),
                              _mm256_set1_epi64x(8 * int64_t{PRODUCT_BIAS} + SIXTEEN_K_SQUARED)));
}

ROI_TARGET_AVX2 void strip_sums(const uint8_t* org, std::ptrdiff_t org_stride, const uint8_t* rec,
                                std::ptrdiff_t rec_stride, int32_t blocks, int64_t* sums) {
    const __m256i all = _mm256_set1_epi32(-1);
    __m256i out[4];
    int32_t b = 0;
    for (; blocks - b >= 4; b += 4) {
        strip_step<false>(org + 8 * std::ptrdiff_t{b}, org_stride, rec + 8 * std::ptrdiff_t{b},
                          rec_stride, all, out);
        for (int32_t array = 0; array < 4; ++array) {
            _mm256_storeu_si256(
                reinterpret_cast<__m256i*>(sums + std::ptrdiff_t{array} * blocks + b), out[array]);
        }
    }
    if (b < blocks) {
        // A block's 4 words are two 32-bit lanes, its sums one 64-bit lane;
        // the masked lanes are neither read nor stored.
        const __m256i mask = first_lanes_64(blocks - b);
        strip_step<true>(org + 8 * std::ptrdiff_t{b}, org_stride, rec + 8 * std::ptrdiff_t{b},
                         rec_stride, mask, out);
        for (int32_t array = 0; array < 4; ++array) {
            _mm256_maskstore_epi64(
                reinterpret_cast<long long*>(sums + std::ptrdiff_t{array} * blocks + b), mask,
                out[array]);
        }
    }
}

// Non-negative 64-bit integers below 2^52 as doubles, exactly: placed in the
// mantissa of 2^52, which is then subtracted.
ROI_TARGET_AVX2 ROI_INLINE __m256d to_double(__m256i value) {
    const __m256i two_52_bits = _mm256_set1_epi64x(0x4330000000000000);
    return _mm256_sub_pd(_mm256_castsi256_pd(_mm256_add_epi64(value, two_52_bits)),
                         _mm256_set1_pd(0x1p52));
}

template <bool MASKED>
ROI_TARGET_AVX2 ROI_INLINE __m256i load_sums(const int64_t* address, __m256i mask) {
    return MASKED ? _mm256_maskload_epi64(reinterpret_cast<const long long*>(address), mask)
                  : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(address));
}

// The SSIM of the 4 windows at i (or of the first of them through `mask`),
// from their sums in doubles, with the bounds of the SSE2 form.
template <bool MASKED>
ROI_TARGET_AVX2 ROI_INLINE void window_step(const int64_t* top, const int64_t* bottom,
                                            int32_t blocks, int32_t i, __m256i mask, __m256d c1,
                                            __m256d c2, double* out) {
    __m256d sum[4];
    for (int32_t array = 0; array < 4; ++array) {
        const std::ptrdiff_t at = std::ptrdiff_t{array} * blocks + i;
        sum[array] =
            to_double(_mm256_add_epi64(_mm256_add_epi64(load_sums<MASKED>(top + at, mask),
                                                        load_sums<MASKED>(top + at + 1, mask)),
                                       _mm256_add_epi64(load_sums<MASKED>(bottom + at, mask),
                                                        load_sums<MASKED>(bottom + at + 1, mask))));
    }
    const __m256d sixty_four = _mm256_set1_pd(64.0);
    const __m256d product = _mm256_mul_pd(sum[0], sum[1]);
    const __m256d a = _mm256_add_pd(product, product);
    const __m256d b = _mm256_sub_pd(_mm256_mul_pd(sum[3], sixty_four), product);
    const __m256d squares =
        _mm256_add_pd(_mm256_mul_pd(sum[0], sum[0]), _mm256_mul_pd(sum[1], sum[1]));
    const __m256d d = _mm256_sub_pd(_mm256_mul_pd(sum[2], sixty_four), squares);
    const __m256d numerator =
        _mm256_mul_pd(_mm256_add_pd(a, c1), _mm256_add_pd(_mm256_add_pd(b, b), c2));
    const __m256d denominator = _mm256_mul_pd(_mm256_add_pd(squares, c1), _mm256_add_pd(d, c2));
    const __m256d ssim = _mm256_div_pd(numerator, denominator);
    if (MASKED) {
        _mm256_maskstore_pd(out + i, mask, ssim);
    } else {
        _mm256_storeu_pd(out + i, ssim);
    }
}

ROI_TARGET_AVX2 void window_row(const int64_t* top, const int64_t* bottom, int32_t blocks,
                                const SsimConstants& constants, double* out) {
    const __m256d c1 = _mm256_set1_pd(constants.c1);
    const __m256d c2 = _mm256_set1_pd(constants.c2);
    const __m256i all = _mm256_set1_epi32(-1);
    const int32_t windows = blocks - 1;
    int32_t i = 0;
    for (; windows - i >= 4; i += 4) {
        window_step<false>(top, bottom, blocks, i, all, c1, c2, out);
    }
    if (i < windows) {
        // The masked lanes read no sum beyond the last block and write no
        // window beyond the last one.
        window_step<true>(top, bottom, blocks, i, first_lanes_64(windows - i), c1, c2, out);
    }
}

} // namespace

ROI_TARGET_AVX2 void plane_rect_ssim_16_avx2(const Plane& original, const Plane& reconstructed,
                                             int32_t x, int32_t y, int32_t width, int32_t height,
                                             const SsimConstants& constants,
                                             SsimWorkspace& workspace, double* out,
                                             std::ptrdiff_t out_stride) {
    plane_rect_ssim_16_by_strips(original, reconstructed, x, y, width, height, constants, workspace,
                                 out, out_stride, strip_sums, window_row);
}

#endif
