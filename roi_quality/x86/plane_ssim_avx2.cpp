// plane_rect_ssim with AVX2: the sums of 8 blocks (32 columns) of a strip per
// step, the integers of 8 windows per vector of 32-bit lanes and their SSIM
// in two vectors of 4 doubles; the last step of a strip or of a row of
// windows through masked loads and stores. The functions carry the
// instruction set as a target attribute, so the file builds with the default
// flags and is only entered when the processor has AVX2.

#include "plane_ssim_x86.h"
#include "target.h"

#if defined(__x86_64__)

#include <immintrin.h>

namespace {

// The 32-bit lanes of the first `count` of 8 (0 ... 8).
ROI_TARGET_AVX2 ROI_INLINE __m256i first_lanes(int32_t count) {
    const __m256i index = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(count), index);
}

// The block sums of 4 rows of 32 columns (or of the first `columns` / 4
// blocks through `mask`, the rest loading as 0). The samples are widened to
// 16 bits: the low halves hold columns 0 ... 7 and 16 ... 23, the high halves
// columns 8 ... 15 and 24 ... 31, so adding the neighbouring pairs of the
// pairwise sums of the low and the high halves (hadd) gives blocks 0 ... 7
// in order. The 16-bit sums of 4 rows reach 1020; the pairwise sums of
// squares and products of 4 rows reach 4 * 2 * 2 * 65025 in 32-bit lanes.
template <bool MASKED>
ROI_TARGET_AVX2 ROI_INLINE void strip_step(const uint8_t* org, std::ptrdiff_t org_stride,
                                           const uint8_t* rec, std::ptrdiff_t rec_stride,
                                           __m256i mask, __m256i out[4]) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i o_low = zero;
    __m256i o_high = zero;
    __m256i r_low = zero;
    __m256i r_high = zero;
    __m256i ss_low = zero;
    __m256i ss_high = zero;
    __m256i s12_low = zero;
    __m256i s12_high = zero;
    for (int32_t r = 0; r < 4; ++r) {
        const auto* o_at = reinterpret_cast<const int*>(org + r * org_stride);
        const auto* v_at = reinterpret_cast<const int*>(rec + r * rec_stride);
        const __m256i o = MASKED ? _mm256_maskload_epi32(o_at, mask)
                                 : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(o_at));
        const __m256i v = MASKED ? _mm256_maskload_epi32(v_at, mask)
                                 : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v_at));
        const __m256i ol = _mm256_unpacklo_epi8(o, zero);
        const __m256i oh = _mm256_unpackhi_epi8(o, zero);
        const __m256i vl = _mm256_unpacklo_epi8(v, zero);
        const __m256i vh = _mm256_unpackhi_epi8(v, zero);
        o_low = _mm256_add_epi16(o_low, ol);
        o_high = _mm256_add_epi16(o_high, oh);
        r_low = _mm256_add_epi16(r_low, vl);
        r_high = _mm256_add_epi16(r_high, vh);
        ss_low = _mm256_add_epi32(
            ss_low, _mm256_add_epi32(_mm256_madd_epi16(ol, ol), _mm256_madd_epi16(vl, vl)));
        ss_high = _mm256_add_epi32(
            ss_high, _mm256_add_epi32(_mm256_madd_epi16(oh, oh), _mm256_madd_epi16(vh, vh)));
        s12_low = _mm256_add_epi32(s12_low, _mm256_madd_epi16(ol, vl));
        s12_high = _mm256_add_epi32(s12_high, _mm256_madd_epi16(oh, vh));
    }
    const __m256i ones = _mm256_set1_epi16(1);
    out[0] = _mm256_hadd_epi32(_mm256_madd_epi16(o_low, ones), _mm256_madd_epi16(o_high, ones));
    out[1] = _mm256_hadd_epi32(_mm256_madd_epi16(r_low, ones), _mm256_madd_epi16(r_high, ones));
    out[2] = _mm256_hadd_epi32(ss_low, ss_high);
    out[3] = _mm256_hadd_epi32(s12_low, s12_high);
}

ROI_TARGET_AVX2 void strip_sums(const uint8_t* org, std::ptrdiff_t org_stride, const uint8_t* rec,
                                std::ptrdiff_t rec_stride, int32_t blocks, int32_t* sums) {
    const __m256i all = _mm256_set1_epi32(-1);
    __m256i out[4];
    int32_t b = 0;
    for (; blocks - b >= 8; b += 8) {
        strip_step<false>(org + 4 * std::ptrdiff_t{b}, org_stride, rec + 4 * std::ptrdiff_t{b},
                          rec_stride, all, out);
        for (int32_t array = 0; array < 4; ++array) {
            _mm256_storeu_si256(
                reinterpret_cast<__m256i*>(sums + std::ptrdiff_t{array} * blocks + b), out[array]);
        }
    }
    if (b < blocks) {
        // One 32-bit lane per block of 4 bytes; the masked lanes are neither
        // read nor stored.
        const __m256i mask = first_lanes(blocks - b);
        strip_step<true>(org + 4 * std::ptrdiff_t{b}, org_stride, rec + 4 * std::ptrdiff_t{b},
                         rec_stride, mask, out);
        for (int32_t array = 0; array < 4; ++array) {
            _mm256_maskstore_epi32(sums + std::ptrdiff_t{array} * blocks + b, mask, out[array]);
        }
    }
}

// Eight sums, or the first of them through `mask` (the rest load as 0).
template <bool MASKED>
ROI_TARGET_AVX2 ROI_INLINE __m256i load(const int32_t* address, __m256i mask) {
    return MASKED ? _mm256_maskload_epi32(address, mask)
                  : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(address));
}

// The SSIM of four windows from the integers of ssim_from_sums (each exact in
// a 32-bit lane and as a double).
ROI_TARGET_AVX2 ROI_INLINE __m256d window_ssim(__m128i a, __m128i b2, __m128i squares, __m128i d,
                                               __m256d c1, __m256d c2) {
    const __m256d numerator = _mm256_mul_pd(_mm256_add_pd(_mm256_cvtepi32_pd(a), c1),
                                            _mm256_add_pd(_mm256_cvtepi32_pd(b2), c2));
    const __m256d denominator = _mm256_mul_pd(_mm256_add_pd(_mm256_cvtepi32_pd(squares), c1),
                                              _mm256_add_pd(_mm256_cvtepi32_pd(d), c2));
    return _mm256_div_pd(numerator, denominator);
}

// The SSIM of 8 windows at i (or of the first of them through `mask`). For
// 8-bit samples a window's s1 and s2 reach 16320 and 64 * ss, 128 * s12 and
// every integer of ssim_from_sums (2 b formed as 128 s12 - a) stay within
// 5.4e8: 32-bit lanes hold them exactly.
template <bool MASKED>
ROI_TARGET_AVX2 ROI_INLINE void window_step(const int32_t* top, const int32_t* bottom,
                                            int32_t blocks, int32_t i, __m256i mask, __m256d c1,
                                            __m256d c2, double* out) {
    __m256i sum[4];
    for (int32_t array = 0; array < 4; ++array) {
        const std::ptrdiff_t at = std::ptrdiff_t{array} * blocks + i;
        sum[array] = _mm256_add_epi32(
            _mm256_add_epi32(load<MASKED>(top + at, mask), load<MASKED>(top + at + 1, mask)),
            _mm256_add_epi32(load<MASKED>(bottom + at, mask), load<MASKED>(bottom + at + 1, mask)));
    }
    const __m256i product = _mm256_mullo_epi32(sum[0], sum[1]);
    const __m256i a = _mm256_add_epi32(product, product);
    const __m256i b2 = _mm256_sub_epi32(_mm256_slli_epi32(sum[3], 7), a);
    const __m256i squares =
        _mm256_add_epi32(_mm256_mullo_epi32(sum[0], sum[0]), _mm256_mullo_epi32(sum[1], sum[1]));
    const __m256i d = _mm256_sub_epi32(_mm256_slli_epi32(sum[2], 6), squares);
    const __m256d low =
        window_ssim(_mm256_castsi256_si128(a), _mm256_castsi256_si128(b2),
                    _mm256_castsi256_si128(squares), _mm256_castsi256_si128(d), c1, c2);
    const __m256d high =
        window_ssim(_mm256_extracti128_si256(a, 1), _mm256_extracti128_si256(b2, 1),
                    _mm256_extracti128_si256(squares, 1), _mm256_extracti128_si256(d, 1), c1, c2);
    if (MASKED) {
        // The 64-bit lanes of the low and the high four windows.
        _mm256_maskstore_pd(out + i, _mm256_cvtepi32_epi64(_mm256_castsi256_si128(mask)), low);
        _mm256_maskstore_pd(out + i + 4, _mm256_cvtepi32_epi64(_mm256_extracti128_si256(mask, 1)),
                            high);
    } else {
        _mm256_storeu_pd(out + i, low);
        _mm256_storeu_pd(out + i + 4, high);
    }
}

ROI_TARGET_AVX2 void window_row(const int32_t* top, const int32_t* bottom, int32_t blocks,
                                const SsimConstants& constants, double* out) {
    const __m256d c1 = _mm256_set1_pd(constants.c1);
    const __m256d c2 = _mm256_set1_pd(constants.c2);
    const __m256i all = _mm256_set1_epi32(-1);
    const int32_t windows = blocks - 1;
    int32_t i = 0;
    for (; windows - i >= 8; i += 8) {
        window_step<false>(top, bottom, blocks, i, all, c1, c2, out);
    }
    if (i < windows) {
        // The masked lanes read no sum beyond the last block and write no
        // window beyond the last one.
        window_step<true>(top, bottom, blocks, i, first_lanes(windows - i), c1, c2, out);
    }
}

} // namespace

ROI_TARGET_AVX2 void plane_rect_ssim_avx2(const Plane& original, const Plane& reconstructed,
                                          int32_t x, int32_t y, int32_t width, int32_t height,
                                          const SsimConstants& constants, SsimWorkspace& workspace,
                                          double* out, std::ptrdiff_t out_stride) {
    plane_rect_ssim_by_strips(original, reconstructed, x, y, width, height, constants, workspace,
                              out, out_stride, strip_sums, window_row);
}

#endif
