// plane_rect_ssim_16 with AVX-512 foundation and byte/word instructions: the
// sums of 8 blocks (32 columns of 16-bit samples) of a strip per step, the
// SSIM of 8 windows per vector of doubles; the last step of a strip or of a
// row of windows through masks. The functions carry the instruction sets as a
// target attribute, so the file builds with the default flags and is only
// entered when the processor has them.

#include "plane_ssim_x86.h"
#include "target.h"

#if defined(__x86_64__)

#include <immintrin.h>

namespace {

// The shifted samples and the bounds of their sums are those of the SSE2
// form (plane_ssim_16_sse2.cpp).
constexpr int32_t PRODUCT_BIAS = 2147418112; // 2^31 - 2^16
constexpr int64_t SIXTEEN_K_SQUARED = int64_t{1} << 34;

// Full masks for the shifts: g++ 12 warns that the unmasked forms read an
// undefined source, which the masked forms do not have.
constexpr __mmask8 ALL_8 = 0xFF;

// Adds the two 32-bit halves of each 64-bit lane, as unsigned integers.
ROI_TARGET_AVX512 ROI_INLINE __m512i widen_pairs(__m512i lanes) {
    const __m512i low_halves = _mm512_set1_epi64(0xFFFFFFFF);
    return _mm512_add_epi64(_mm512_and_si512(lanes, low_halves),
                            _mm512_maskz_srli_epi64(ALL_8, lanes, 32));
}

// The sums of 8 blocks of 4 rows, one per 64-bit lane; the words outside
// `mask` load as 0 and give sums that are not stored.
ROI_TARGET_AVX512 ROI_INLINE void strip_step(const uint8_t* org, std::ptrdiff_t org_stride,
                                             const uint8_t* rec, std::ptrdiff_t rec_stride,
                                             __mmask32 mask, __m512i out[4]) {
    const __m512i zero = _mm512_setzero_si512();
    const __m512i sign = _mm512_set1_epi16(-32768);
    const __m512i ones = _mm512_set1_epi16(1);
    const __m512i bias = _mm512_set1_epi32(PRODUCT_BIAS);
    __m512i o_sum = zero;
    __m512i r_sum = zero;
    __m512i ss = zero;
    __m512i s12 = zero;
    for (int32_t r = 0; r < 4; ++r) {
        const __m512i o =
            _mm512_xor_si512(sign, _mm512_maskz_loadu_epi16(mask, org + r * org_stride));
        const __m512i v =
            _mm512_xor_si512(sign, _mm512_maskz_loadu_epi16(mask, rec + r * rec_stride));
        o_sum = _mm512_add_epi32(o_sum, _mm512_madd_epi16(o, ones));
        r_sum = _mm512_add_epi32(r_sum, _mm512_madd_epi16(v, ones));
        ss = _mm512_add_epi64(ss, _mm512_add_epi64(widen_pairs(_mm512_madd_epi16(o, o)),
                                                   widen_pairs(_mm512_madd_epi16(v, v))));
        s12 = _mm512_add_epi64(s12, widen_pairs(_mm512_add_epi32(_mm512_madd_epi16(o, v), bias)));
    }
    const __m512i eight_k = _mm512_set1_epi32(8 * 32768);
    const __m512i s1 = widen_pairs(_mm512_add_epi32(o_sum, eight_k));
    const __m512i s2 = widen_pairs(_mm512_add_epi32(r_sum, eight_k));
    const __m512i both = _mm512_add_epi64(s1, s2);
    out[0] = s1;
    out[1] = s2;
    out[2] = _mm512_add_epi64(ss, _mm512_sub_epi64(_mm512_maskz_slli_epi64(ALL_8, both, 16),
                                                   _mm512_set1_epi64(2 * SIXTEEN_K_SQUARED)));
    out[3] = _mm512_add_epi64(
        s12, _mm512_sub_epi64(_mm512_maskz_slli_epi64(ALL_8, both, 15),
                              _mm512_set1_epi64(8 * int64_t{PRODUCT_BIAS} + SIXTEEN_K_SQUARED)));
}

ROI_TARGET_AVX512 void strip_sums(const uint8_t* org, std::ptrdiff_t org_stride, const uint8_t* rec,
                                  std::ptrdiff_t rec_stride, int32_t blocks, int64_t* sums) {
    __m512i out[4];
    int32_t b = 0;
    for (; blocks - b >= 8; b += 8) {
        strip_step(org + 8 * std::ptrdiff_t{b}, org_stride, rec + 8 * std::ptrdiff_t{b}, rec_stride,
                   ~__mmask32{0}, out);
        for (int32_t array = 0; array < 4; ++array) {
            _mm512_storeu_si512(sums + std::ptrdiff_t{array} * blocks + b, out[array]);
        }
    }
    if (b < blocks) {
        // The words of the blocks left and their sums; nothing else is read
        // or stored.
        const int32_t left = blocks - b;
        const __mmask32 words = ~uint32_t{0} >> (32 - 4 * left);
        const auto lanes = static_cast<__mmask8>((1u << left) - 1);
        strip_step(org + 8 * std::ptrdiff_t{b}, org_stride, rec + 8 * std::ptrdiff_t{b}, rec_stride,
                   words, out);
        for (int32_t array = 0; array < 4; ++array) {
            _mm512_mask_storeu_epi64(sums + std::ptrdiff_t{array} * blocks + b, lanes, out[array]);
        }
    }
}

// Non-negative 64-bit integers below 2^52 as doubles, exactly: placed in the
// mantissa of 2^52, which is then subtracted.
ROI_TARGET_AVX512 ROI_INLINE __m512d to_double(__m512i value) {
    const __m512i two_52_bits = _mm512_set1_epi64(0x4330000000000000);
    return _mm512_sub_pd(_mm512_castsi512_pd(_mm512_add_epi64(value, two_52_bits)),
                         _mm512_set1_pd(0x1p52));
}

// The SSIM of the windows i ... of `lanes` (at most 8), from their sums in
// doubles, with the bounds of the SSE2 form.
ROI_TARGET_AVX512 ROI_INLINE void window_step(const int64_t* top, const int64_t* bottom,
                                              int32_t blocks, int32_t i, __mmask8 lanes, __m512d c1,
                                              __m512d c2, double* out) {
    __m512d sum[4];
    for (int32_t array = 0; array < 4; ++array) {
        const std::ptrdiff_t at = std::ptrdiff_t{array} * blocks + i;
        sum[array] = to_double(
            _mm512_add_epi64(_mm512_add_epi64(_mm512_maskz_loadu_epi64(lanes, top + at),
                                              _mm512_maskz_loadu_epi64(lanes, top + at + 1)),
                             _mm512_add_epi64(_mm512_maskz_loadu_epi64(lanes, bottom + at),
                                              _mm512_maskz_loadu_epi64(lanes, bottom + at + 1))));
    }
    const __m512d sixty_four = _mm512_set1_pd(64.0);
    const __m512d product = _mm512_mul_pd(sum[0], sum[1]);
    const __m512d a = _mm512_add_pd(product, product);
    const __m512d b = _mm512_sub_pd(_mm512_mul_pd(sum[3], sixty_four), product);
    const __m512d squares =
        _mm512_add_pd(_mm512_mul_pd(sum[0], sum[0]), _mm512_mul_pd(sum[1], sum[1]));
    const __m512d d = _mm512_sub_pd(_mm512_mul_pd(sum[2], sixty_four), squares);
    const __m512d numerator =
        _mm512_mul_pd(_mm512_add_pd(a, c1), _mm512_add_pd(_mm512_add_pd(b, b), c2));
    const __m512d denominator = _mm512_mul_pd(_mm512_add_pd(squares, c1), _mm512_add_pd(d, c2));
    _mm512_mask_storeu_pd(out + i, lanes, _mm512_div_pd(numerator, denominator));
}

ROI_TARGET_AVX512 void window_row(const int64_t* top, const int64_t* bottom, int32_t blocks,
                                  const SsimConstants& constants, double* out) {
    const __m512d c1 = _mm512_set1_pd(constants.c1);
    const __m512d c2 = _mm512_set1_pd(constants.c2);
    const int32_t windows = blocks - 1;
    int32_t i = 0;
    for (; windows - i >= 8; i += 8) {
        window_step(top, bottom, blocks, i, ALL_8, c1, c2, out);
    }
    if (i < windows) {
        // The masked lanes read no sum beyond the last block and write no
        // window beyond the last one.
        window_step(top, bottom, blocks, i, static_cast<__mmask8>((1u << (windows - i)) - 1), c1,
                    c2, out);
    }
}

} // namespace

ROI_TARGET_AVX512 void plane_rect_ssim_16_avx512(const Plane& original, const Plane& reconstructed,
                                                 int32_t x, int32_t y, int32_t width,
                                                 int32_t height, const SsimConstants& constants,
                                                 SsimWorkspace& workspace, double* out,
                                                 std::ptrdiff_t out_stride) {
    plane_rect_ssim_16_by_strips(original, reconstructed, x, y, width, height, constants, workspace,
                                 out, out_stride, strip_sums, window_row);
}

#endif
