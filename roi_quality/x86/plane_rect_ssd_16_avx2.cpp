// plane_rect_ssd_16 with AVX2: 32 pairs of 16-bit samples per step. The
// functions carry the instruction set as a target attribute, so the file
// builds with the default flags and is only entered when the processor has
// AVX2.

#include "plane_rect_ssd_x86.h"
#include "target.h"

#if defined(__x86_64__)

#include <cstddef>
#include <immintrin.h>

namespace {

// Adds the squares of the sixteen differences |a - b| of 16-bit samples to
// the four 64-bit lanes of `total`. A square reaches 65535^2 and needs all 32
// bits of a lane, so the squares are widened to 64 bits before they are
// summed: no lane can wrap.
ROI_TARGET_AVX2 ROI_INLINE __m256i add_squares_16(__m256i total, __m256i a, __m256i b) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i d = _mm256_sub_epi16(_mm256_max_epu16(a, b), _mm256_min_epu16(a, b));
    // The low and the high 16 bits of each square, put together as 32-bit squares.
    const __m256i low = _mm256_mullo_epi16(d, d);
    const __m256i high = _mm256_mulhi_epu16(d, d);
    const __m256i first = _mm256_unpacklo_epi16(low, high);
    const __m256i second = _mm256_unpackhi_epi16(low, high);
    total = _mm256_add_epi64(total, _mm256_unpacklo_epi32(first, zero));
    total = _mm256_add_epi64(total, _mm256_unpackhi_epi32(first, zero));
    total = _mm256_add_epi64(total, _mm256_unpacklo_epi32(second, zero));
    return _mm256_add_epi64(total, _mm256_unpackhi_epi32(second, zero));
}

// The same for eight differences, into the low two 64-bit lanes.
ROI_TARGET_AVX2 ROI_INLINE __m256i add_squares_8(__m256i total, const uint8_t* org,
                                                 const uint8_t* rec) {
    const __m256i a =
        _mm256_zextsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(org)));
    const __m256i b =
        _mm256_zextsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rec)));
    return add_squares_16(total, a, b);
}

ROI_TARGET_AVX2 ROI_INLINE __m256i load(const uint8_t* address) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(address));
}

} // namespace

ROI_TARGET_AVX2 double plane_rect_ssd_16_avx2(const Plane& original, const Plane& reconstructed,
                                              int32_t x, int32_t y, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) {
        return 0.0;
    }
    __m256i total = _mm256_setzero_si256(); // four 64-bit sums
    __m256i more = _mm256_setzero_si256();  // a second set, so that two steps run side by side
    uint64_t tail = 0; // the samples right of the last 8-sample step of each row
    for (int32_t r = 0; r < height; ++r) {
        const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(y) + r;
        const uint8_t* org = original.samples + row * original.stride + 2 * std::ptrdiff_t{x};
        const uint8_t* rec =
            reconstructed.samples + row * reconstructed.stride + 2 * std::ptrdiff_t{x};
        int32_t c = 0;
        for (; width - c >= 32; c += 32) {
            const std::ptrdiff_t at = 2 * std::ptrdiff_t{c};
            total = add_squares_16(total, load(org + at), load(rec + at));
            more = add_squares_16(more, load(org + at + 32), load(rec + at + 32));
        }
        if (width - c >= 16) {
            const std::ptrdiff_t at = 2 * std::ptrdiff_t{c};
            total = add_squares_16(total, load(org + at), load(rec + at));
            c += 16;
        }
        if (width - c >= 8) {
            const std::ptrdiff_t at = 2 * std::ptrdiff_t{c};
            more = add_squares_8(more, org + at, rec + at);
            c += 8;
        }
        tail += plane_rect_ssd_16_row_tail(org, rec, c, width);
    }
    total = _mm256_add_epi64(total, more);
    uint64_t sums[4];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums), total);
    return static_cast<double>(sums[0] + sums[1] + sums[2] + sums[3] + tail);
}

#endif
