// plane_rect_ssim with AVX-512 foundation and byte/word instructions: the
// sums of 16 blocks (64 columns) of a strip per step, the integers of 16
// windows per vector of 32-bit lanes and their SSIM in two vectors of 8
// doubles; the last step of a strip or of a row of windows through masks. The
// functions carry the instruction sets as a target attribute, so the file
// builds with the default flags and is only entered when the processor has
// them.

#include "plane_ssim_x86.h"
#include "target.h"

#if defined(__x86_64__)

#include <immintrin.h>

namespace {

// Full masks for the shifts, conversions and extractions: g++ 12 warns that
// the unmasked forms read an undefined source, which the masked forms do not
// have.
constexpr __mmask8 ALL_4 = 0x0F;
constexpr __mmask8 ALL_8 = 0xFF;
constexpr __mmask16 ALL_16 = 0xFFFF;

// [a0 + a1, a2 + a3, b0 + b1, b2 + b3] of the 32-bit lanes of each 128-bit
// quarter, as the AVX2 hadd does it per half.
ROI_TARGET_AVX512 ROI_INLINE __m512i add_pairs(__m512i a, __m512i b) {
    const __m512 fa = _mm512_castsi512_ps(a);
    const __m512 fb = _mm512_castsi512_ps(b);
    return _mm512_add_epi32(_mm512_castps_si512(_mm512_shuffle_ps(fa, fb, 0x88)),
                            _mm512_castps_si512(_mm512_shuffle_ps(fa, fb, 0xDD)));
}

// The block sums of 4 rows of 64 columns, the bytes outside `mask` loading as
// 0. The unpacked low quarters hold columns 16 q ... 16 q + 7 of quarter q,
// the high ones the next 8, so add_pairs of the pairwise sums of the two
// gives blocks 0 ... 15 in order. Bounds as in the AVX2 form.
ROI_TARGET_AVX512 ROI_INLINE void strip_step(const uint8_t* org, std::ptrdiff_t org_stride,
                                             const uint8_t* rec, std::ptrdiff_t rec_stride,
                                             __mmask64 mask, __m512i out[4]) {
    const __m512i zero = _mm512_setzero_si512();
    __m512i o_low = zero;
    __m512i o_high = zero;
    __m512i r_low = zero;
    __m512i r_high = zero;
    __m512i ss_low = zero;
    __m512i ss_high = zero;
    __m512i s12_low = zero;
    __m512i s12_high = zero;
    for (int32_t r = 0; r < 4; ++r) {
        const __m512i o = _mm512_maskz_loadu_epi8(mask, org + r * org_stride);
        const __m512i v = _mm512_maskz_loadu_epi8(mask, rec + r * rec_stride);
        const __m512i ol = _mm512_unpacklo_epi8(o, zero);
        const __m512i oh = _mm512_unpackhi_epi8(o, zero);
        const __m512i vl = _mm512_unpacklo_epi8(v, zero);
        const __m512i vh = _mm512_unpackhi_epi8(v, zero);
        o_low = _mm512_add_epi16(o_low, ol);
        o_high = _mm512_add_epi16(o_high, oh);
        r_low = _mm512_add_epi16(r_low, vl);
        r_high = _mm512_add_epi16(r_high, vh);
        ss_low = _mm512_add_epi32(
            ss_low, _mm512_add_epi32(_mm512_madd_epi16(ol, ol), _mm512_madd_epi16(vl, vl)));
        ss_high = _mm512_add_epi32(
            ss_high, _mm512_add_epi32(_mm512_madd_epi16(oh, oh), _mm512_madd_epi16(vh, vh)));
        s12_low = _mm512_add_epi32(s12_low, _mm512_madd_epi16(ol, vl));
        s12_high = _mm512_add_epi32(s12_high, _mm512_madd_epi16(oh, vh));
    }
    const __m512i ones = _mm512_set1_epi16(1);
    out[0] = add_pairs(_mm512_madd_epi16(o_low, ones), _mm512_madd_epi16(o_high, ones));
    out[1] = add_pairs(_mm512_madd_epi16(r_low, ones), _mm512_madd_epi16(r_high, ones));
    out[2] = add_pairs(ss_low, ss_high);
    out[3] = add_pairs(s12_low, s12_high);
}

ROI_TARGET_AVX512 void strip_sums(const uint8_t* org, std::ptrdiff_t org_stride, const uint8_t* rec,
                                  std::ptrdiff_t rec_stride, int32_t blocks, int32_t* sums) {
    __m512i out[4];
    int32_t b = 0;
    for (; blocks - b >= 16; b += 16) {
        strip_step(org + 4 * std::ptrdiff_t{b}, org_stride, rec + 4 * std::ptrdiff_t{b}, rec_stride,
                   ~__mmask64{0}, out);
        for (int32_t array = 0; array < 4; ++array) {
            _mm512_storeu_si512(sums + std::ptrdiff_t{array} * blocks + b, out[array]);
        }
    }
    if (b < blocks) {
        // The bytes of the blocks left and their sums; nothing else is read
        // or stored.
        const int32_t left = blocks - b;
        const __mmask64 bytes = ~uint64_t{0} >> (64 - 4 * left);
        const auto lanes = static_cast<__mmask16>((1u << left) - 1);
        strip_step(org + 4 * std::ptrdiff_t{b}, org_stride, rec + 4 * std::ptrdiff_t{b}, rec_stride,
                   bytes, out);
        for (int32_t array = 0; array < 4; ++array) {
            _mm512_mask_storeu_epi32(sums + std::ptrdiff_t{array} * blocks + b, lanes, out[array]);
        }
    }
}

// Eight 32-bit integers as doubles, and the halves of 16 (the masked
// forms: see ALL_16).
ROI_TARGET_AVX512 ROI_INLINE __m512d to_double(__m256i value) {
    return _mm512_maskz_cvtepi32_pd(ALL_8, value);
}
ROI_TARGET_AVX512 ROI_INLINE __m256i low_half(__m512i value) {
    return _mm512_maskz_extracti64x4_epi64(ALL_4, value, 0);
}
ROI_TARGET_AVX512 ROI_INLINE __m256i high_half(__m512i value) {
    return _mm512_maskz_extracti64x4_epi64(ALL_4, value, 1);
}

// The SSIM of eight windows from the integers of ssim_from_sums (each exact in
// a 32-bit lane and as a double).
ROI_TARGET_AVX512 ROI_INLINE __m512d window_ssim(__m256i a, __m256i b2, __m256i squares, __m256i d,
                                                 __m512d c1, __m512d c2) {
    const __m512d numerator =
        _mm512_mul_pd(_mm512_add_pd(to_double(a), c1), _mm512_add_pd(to_double(b2), c2));
    const __m512d denominator =
        _mm512_mul_pd(_mm512_add_pd(to_double(squares), c1), _mm512_add_pd(to_double(d), c2));
    return _mm512_div_pd(numerator, denominator);
}

// The SSIM of the windows i ... of `lanes` (at most 16), as in the AVX2 form.
ROI_TARGET_AVX512 ROI_INLINE void window_step(const int32_t* top, const int32_t* bottom,
                                              int32_t blocks, int32_t i, __mmask16 lanes,
                                              __m512d c1, __m512d c2, double* out) {
    __m512i sum[4];
    for (int32_t array = 0; array < 4; ++array) {
        const std::ptrdiff_t at = std::ptrdiff_t{array} * blocks + i;
        sum[array] =
            _mm512_add_epi32(_mm512_add_epi32(_mm512_maskz_loadu_epi32(lanes, top + at),
                                              _mm512_maskz_loadu_epi32(lanes, top + at + 1)),
                             _mm512_add_epi32(_mm512_maskz_loadu_epi32(lanes, bottom + at),
                                              _mm512_maskz_loadu_epi32(lanes, bottom + at + 1)));
    }
    const __m512i product = _mm512_mullo_epi32(sum[0], sum[1]);
    const __m512i a = _mm512_add_epi32(product, product);
    const __m512i b2 = _mm512_sub_epi32(_mm512_maskz_slli_epi32(ALL_16, sum[3], 7), a);
    const __m512i squares =
        _mm512_add_epi32(_mm512_mullo_epi32(sum[0], sum[0]), _mm512_mullo_epi32(sum[1], sum[1]));
    const __m512i d = _mm512_sub_epi32(_mm512_maskz_slli_epi32(ALL_16, sum[2], 6), squares);
    const __m512d low =
        window_ssim(low_half(a), low_half(b2), low_half(squares), low_half(d), c1, c2);
    const __m512d high =
        window_ssim(high_half(a), high_half(b2), high_half(squares), high_half(d), c1, c2);
    _mm512_mask_storeu_pd(out + i, static_cast<__mmask8>(lanes), low);
    _mm512_mask_storeu_pd(out + i + 8, static_cast<__mmask8>(lanes >> 8), high);
}

ROI_TARGET_AVX512 void window_row(const int32_t* top, const int32_t* bottom, int32_t blocks,
                                  const SsimConstants& constants, double* out) {
    const __m512d c1 = _mm512_set1_pd(constants.c1);
    const __m512d c2 = _mm512_set1_pd(constants.c2);
    const int32_t windows = blocks - 1;
    int32_t i = 0;
    for (; windows - i >= 16; i += 16) {
        window_step(top, bottom, blocks, i, ALL_16, c1, c2, out);
    }
    if (i < windows) {
        // The masked lanes read no sum beyond the last block and write no
        // window beyond the last one.
        window_step(top, bottom, blocks, i, static_cast<__mmask16>((1u << (windows - i)) - 1), c1,
                    c2, out);
    }
}

} // namespace

ROI_TARGET_AVX512 void plane_rect_ssim_avx512(const Plane& original, const Plane& reconstructed,
                                              int32_t x, int32_t y, int32_t width, int32_t height,
                                              const SsimConstants& constants,
                                              SsimWorkspace& workspace, double* out,
                                              std::ptrdiff_t out_stride) {
    plane_rect_ssim_by_strips(original, reconstructed, x, y, width, height, constants, workspace,
                              out, out_stride, strip_sums, window_row);
}

#endif
