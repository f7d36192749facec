// plane_rect_ssim with SSE2, the x86-64 baseline: the sums of 4 blocks (16
// columns) of a strip per step, the SSIM of 2 windows per vector of doubles.

#include "plane_ssim_x86.h"
#include "target.h"

#if defined(__x86_64__)

#include <emmintrin.h>

namespace {

// [a0 + a1, a2 + a3, b0 + b1, b2 + b3] of 32-bit lanes.
inline __m128i add_pairs(__m128i a, __m128i b) {
    const __m128 fa = _mm_castsi128_ps(a);
    const __m128 fb = _mm_castsi128_ps(b);
    return _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(fa, fb, 0x88)),
                         _mm_castps_si128(_mm_shuffle_ps(fa, fb, 0xDD)));
}

// The block sums of 4 x 16 samples, with the samples widened to 16 bits: the
// low half holds columns 0 ... 7, the high half columns 8 ... 15. The 16-bit
// sums of 4 rows reach 1020; the pairwise sums of squares and products of 4
// rows reach 4 * 2 * 2 * 65025 in 32-bit lanes.
void strip_sums(const uint8_t* org, std::ptrdiff_t org_stride, const uint8_t* rec,
                std::ptrdiff_t rec_stride, int32_t blocks, int32_t* sums) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi16(1);
    int32_t b = 0;
    for (; blocks - b >= 4; b += 4) {
        __m128i o_low = zero;
        __m128i o_high = zero;
        __m128i r_low = zero;
        __m128i r_high = zero;
        __m128i ss_low = zero;
        __m128i ss_high = zero;
        __m128i s12_low = zero;
        __m128i s12_high = zero;
        for (int32_t r = 0; r < 4; ++r) {
            const __m128i o = _mm_loadu_si128(
                reinterpret_cast<const __m128i*>(org + r * org_stride + 4 * std::ptrdiff_t{b}));
            const __m128i v = _mm_loadu_si128(
                reinterpret_cast<const __m128i*>(rec + r * rec_stride + 4 * std::ptrdiff_t{b}));
            const __m128i ol = _mm_unpacklo_epi8(o, zero);
            const __m128i oh = _mm_unpackhi_epi8(o, zero);
            const __m128i vl = _mm_unpacklo_epi8(v, zero);
            const __m128i vh = _mm_unpackhi_epi8(v, zero);
            o_low = _mm_add_epi16(o_low, ol);
            o_high = _mm_add_epi16(o_high, oh);
            r_low = _mm_add_epi16(r_low, vl);
            r_high = _mm_add_epi16(r_high, vh);
            ss_low = _mm_add_epi32(ss_low,
                                   _mm_add_epi32(_mm_madd_epi16(ol, ol), _mm_madd_epi16(vl, vl)));
            ss_high = _mm_add_epi32(ss_high,
                                    _mm_add_epi32(_mm_madd_epi16(oh, oh), _mm_madd_epi16(vh, vh)));
            s12_low = _mm_add_epi32(s12_low, _mm_madd_epi16(ol, vl));
            s12_high = _mm_add_epi32(s12_high, _mm_madd_epi16(oh, vh));
        }
        const auto store = [&](int32_t array, __m128i value) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + std::ptrdiff_t{array} * blocks + b),
                             value);
        };
        store(0, add_pairs(_mm_madd_epi16(o_low, ones), _mm_madd_epi16(o_high, ones)));
        store(1, add_pairs(_mm_madd_epi16(r_low, ones), _mm_madd_epi16(r_high, ones)));
        store(2, add_pairs(ss_low, ss_high));
        store(3, add_pairs(s12_low, s12_high));
    }
    ssim_strip_sums_tail(org, org_stride, rec, rec_stride, b, blocks, sums);
}

// The SSIM of two windows from their sums in doubles. Every sum and every
// integer formed from them is below 2^53, so it is exact, and equal to the
// integers of ssim_from_sums.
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

inline __m128i load(const int32_t* address) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(address));
}

void window_row(const int32_t* top, const int32_t* bottom, int32_t blocks,
                const SsimConstants& constants, double* out) {
    const __m128d c1 = _mm_set1_pd(constants.c1);
    const __m128d c2 = _mm_set1_pd(constants.c2);
    const int32_t windows = blocks - 1;
    int32_t i = 0;
    for (; windows - i >= 4; i += 4) {
        __m128i sum[4];
        for (int32_t array = 0; array < 4; ++array) {
            const std::ptrdiff_t at = std::ptrdiff_t{array} * blocks + i;
            sum[array] = _mm_add_epi32(_mm_add_epi32(load(top + at), load(top + at + 1)),
                                       _mm_add_epi32(load(bottom + at), load(bottom + at + 1)));
        }
        _mm_storeu_pd(out + i,
                      window_ssim(_mm_cvtepi32_pd(sum[0]), _mm_cvtepi32_pd(sum[1]),
                                  _mm_cvtepi32_pd(sum[2]), _mm_cvtepi32_pd(sum[3]), c1, c2));
        for (__m128i& s : sum) {
            s = _mm_srli_si128(s, 8);
        }
        _mm_storeu_pd(out + i + 2,
                      window_ssim(_mm_cvtepi32_pd(sum[0]), _mm_cvtepi32_pd(sum[1]),
                                  _mm_cvtepi32_pd(sum[2]), _mm_cvtepi32_pd(sum[3]), c1, c2));
    }
    ssim_window_row_tail(top, bottom, i, blocks, constants, out);
}

} // namespace

void plane_rect_ssim_sse2(const Plane& original, const Plane& reconstructed, int32_t x, int32_t y,
                          int32_t width, int32_t height, const SsimConstants& constants,
                          SsimWorkspace& workspace, double* out, std::ptrdiff_t out_stride) {
    plane_rect_ssim_by_strips(original, reconstructed, x, y, width, height, constants, workspace,
                              out, out_stride, strip_sums, window_row);
}

#endif
