// plane_rect_ssd with AVX2: 32 sample pairs per step. The functions carry the
// instruction set as a target attribute, so the file builds with the default
// flags and is only entered when the processor has AVX2.

#include "plane_rect_ssd_x86.h"
#include "target.h"

#if defined(__x86_64__)

#include <cstddef>
#include <immintrin.h>


namespace {

// A step adds two squares of at most 255 * 255 to each 32-bit lane from each
// half of the step, 4 * 65025 = 260100 in all; 16384 steps (4.26e9) stay below
// 2^32, so the lanes are moved into 64-bit totals at least that often.
constexpr int32_t STEPS_PER_FLUSH = 16384;

// Adds the unsigned 32-bit lanes into the four 64-bit lanes of `total`.
ROI_TARGET_AVX2 __m256i flush_lanes(__m256i total, __m256i lanes) {
    const __m256i zero = _mm256_setzero_si256();
    total = _mm256_add_epi64(total, _mm256_unpacklo_epi32(lanes, zero));
    return _mm256_add_epi64(total, _mm256_unpackhi_epi32(lanes, zero));
}

// Squares of 32 byte differences, summed pairwise into eight 32-bit lanes.
ROI_TARGET_AVX2 __m256i squares_32(const uint8_t* org, const uint8_t* rec) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(org));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rec));
    const __m256i d = _mm256_sub_epi8(_mm256_max_epu8(a, b), _mm256_min_epu8(a, b));
    const __m256i low = _mm256_unpacklo_epi8(d, zero);
    const __m256i high = _mm256_unpackhi_epi8(d, zero);
    return _mm256_add_epi32(_mm256_madd_epi16(low, low), _mm256_madd_epi16(high, high));
}

// The same for 16 byte differences.
ROI_TARGET_AVX2 __m256i squares_16(const uint8_t* org, const uint8_t* rec) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(org));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rec));
    const __m256i d = _mm256_cvtepu8_epi16(_mm_sub_epi8(_mm_max_epu8(a, b), _mm_min_epu8(a, b)));
    return _mm256_madd_epi16(d, d);
}

} // namespace

ROI_TARGET_AVX2 double plane_rect_ssd_avx2(const Plane& original, const Plane& reconstructed,
                                           int32_t x, int32_t y, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) {
        return 0.0;
    }
    const __m256i zero = _mm256_setzero_si256();
    __m256i total = zero; // four 64-bit sums
    __m256i lanes = zero; // eight 32-bit sums since the last flush
    __m256i more = zero;  // a second set, so that two steps run side by side
    int32_t pending = 0;  // steps added to each of `lanes` and `more` since the last flush
    uint64_t tail = 0;    // the samples right of the last 16-sample step of each row
    for (int32_t r = 0; r < height; ++r) {
        const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(y) + r;
        const uint8_t* org = original.samples + row * original.stride + x;
        const uint8_t* rec = reconstructed.samples + row * reconstructed.stride + x;
        int32_t c = 0;
        while (width - c >= 64) {
            if (pending == STEPS_PER_FLUSH) {
                total = flush_lanes(flush_lanes(total, lanes), more);
                lanes = zero;
                more = zero;
                pending = 0;
            }
            const int32_t left = (width - c) / 64;
            const int32_t steps =
                left < STEPS_PER_FLUSH - pending ? left : STEPS_PER_FLUSH - pending;
            for (int32_t s = 0; s < steps; ++s, c += 64) {
                lanes = _mm256_add_epi32(lanes, squares_32(org + c, rec + c));
                more = _mm256_add_epi32(more, squares_32(org + c + 32, rec + c + 32));
            }
            pending += steps;
        }
        // At most one step of 32 and one of 16 per row follow; they go into
        // `more` and `lanes`, whose count then rises by one each.
        if (width - c >= 16) {
            if (pending == STEPS_PER_FLUSH) {
                total = flush_lanes(flush_lanes(total, lanes), more);
                lanes = zero;
                more = zero;
                pending = 0;
            }
            if (width - c >= 32) {
                more = _mm256_add_epi32(more, squares_32(org + c, rec + c));
                c += 32;
            }
            if (width - c >= 16) {
                lanes = _mm256_add_epi32(lanes, squares_16(org + c, rec + c));
                c += 16;
            }
            ++pending;
        }
        for (; c < width; ++c) {
            const int d = static_cast<int>(rec[c]) - static_cast<int>(org[c]);
            tail += static_cast<uint64_t>(d * d);
        }
    }
    total = flush_lanes(flush_lanes(total, lanes), more);
    uint64_t sums[4];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums), total);
    return static_cast<double>(sums[0] + sums[1] + sums[2] + sums[3] + tail);
}

#endif
