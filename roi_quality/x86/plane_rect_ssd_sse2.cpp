// plane_rect_ssd with SSE2, the x86-64 baseline: 16 sample pairs per step.

#include "plane_rect_ssd_x86.h"
#include "target.h"

#if defined(__x86_64__)

#include <cstddef>
#include <emmintrin.h>

namespace {

// A step adds two squares of at most 255 * 255 to each 32-bit lane from each
// half of the step, 4 * 65025 = 260100 in all; 16384 steps (4.26e9) stay below
// 2^32, so the lanes are moved into 64-bit totals at least that often.
constexpr int32_t STEPS_PER_FLUSH = 16384;

// Adds the unsigned 32-bit lanes into the two 64-bit lanes of `total`.
__m128i flush_lanes(__m128i total, __m128i lanes) {
    const __m128i zero = _mm_setzero_si128();
    total = _mm_add_epi64(total, _mm_unpacklo_epi32(lanes, zero));
    return _mm_add_epi64(total, _mm_unpackhi_epi32(lanes, zero));
}

} // namespace

double plane_rect_ssd_sse2(const Plane& original, const Plane& reconstructed, int32_t x, int32_t y,
                           int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) {
        return 0.0;
    }
    const __m128i zero = _mm_setzero_si128();
    __m128i total = zero; // two 64-bit sums
    __m128i lanes = zero; // four 32-bit sums since the last flush
    int32_t pending = 0;  // steps added to `lanes` since the last flush
    uint64_t tail = 0;    // the samples right of the last whole step of each row
    for (int32_t r = 0; r < height; ++r) {
        const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(y) + r;
        const uint8_t* org = original.samples + row * original.stride + x;
        const uint8_t* rec = reconstructed.samples + row * reconstructed.stride + x;
        int32_t c = 0;
        while (width - c >= 16) {
            if (pending == STEPS_PER_FLUSH) {
                total = flush_lanes(total, lanes);
                lanes = zero;
                pending = 0;
            }
            const int32_t left = (width - c) / 16;
            const int32_t steps =
                left < STEPS_PER_FLUSH - pending ? left : STEPS_PER_FLUSH - pending;
            for (int32_t s = 0; s < steps; ++s, c += 16) {
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(org + c));
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rec + c));
                // |a - b| in unsigned bytes: one of the saturating differences is 0.
                const __m128i d = _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a));
                const __m128i low = _mm_unpacklo_epi8(d, zero);
                const __m128i high = _mm_unpackhi_epi8(d, zero);
                lanes = _mm_add_epi32(
                    lanes, _mm_add_epi32(_mm_madd_epi16(low, low), _mm_madd_epi16(high, high)));
            }
            pending += steps;
        }
        for (; c < width; ++c) {
            const int d = static_cast<int>(rec[c]) - static_cast<int>(org[c]);
            tail += static_cast<uint64_t>(d * d);
        }
    }
    total = flush_lanes(total, lanes);
    uint64_t sums[2];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sums), total);
    return static_cast<double>(sums[0] + sums[1] + tail);
}

#endif
