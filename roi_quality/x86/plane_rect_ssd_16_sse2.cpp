// plane_rect_ssd_16 with SSE2, the x86-64 baseline: 8 pairs of 16-bit samples
// per step.

#include "plane_rect_ssd_x86.h"
#include "target.h"

#if defined(__x86_64__)

#include <cstddef>
#include <cstring>
#include <emmintrin.h>

namespace {

// Adds the squares of the eight differences |a - b| of 16-bit samples to the
// two 64-bit lanes of `total`. A square reaches 65535^2 and needs all 32 bits
// of a lane, so the squares are widened to 64 bits before they are summed:
// no lane can wrap.
inline __m128i add_squares_8(__m128i total, __m128i a, __m128i b) {
    const __m128i zero = _mm_setzero_si128();
    // |a - b| in unsigned 16-bit lanes: one of the saturating differences is 0.
    const __m128i d = _mm_or_si128(_mm_subs_epu16(a, b), _mm_subs_epu16(b, a));
    // The low and the high 16 bits of each square, put together as 32-bit squares.
    const __m128i low = _mm_mullo_epi16(d, d);
    const __m128i high = _mm_mulhi_epu16(d, d);
    const __m128i first = _mm_unpacklo_epi16(low, high);
    const __m128i second = _mm_unpackhi_epi16(low, high);
    total = _mm_add_epi64(total, _mm_unpacklo_epi32(first, zero));
    total = _mm_add_epi64(total, _mm_unpackhi_epi32(first, zero));
    total = _mm_add_epi64(total, _mm_unpacklo_epi32(second, zero));
    return _mm_add_epi64(total, _mm_unpackhi_epi32(second, zero));
}

uint64_t word_square(const uint8_t* org, const uint8_t* rec, int32_t column) {
    uint16_t a = 0;
    uint16_t b = 0;
    std::memcpy(&a, org + 2 * static_cast<std::ptrdiff_t>(column), sizeof a);
    std::memcpy(&b, rec + 2 * static_cast<std::ptrdiff_t>(column), sizeof b);
    const int64_t d = static_cast<int64_t>(b) - static_cast<int64_t>(a);
    return static_cast<uint64_t>(d * d);
}

} // namespace

uint64_t plane_rect_ssd_16_row_tail(const uint8_t* org, const uint8_t* rec, int32_t from,
                                    int32_t width) {
    uint64_t sum = 0;
    for (int32_t c = from; c < width; ++c) {
        sum += word_square(org, rec, c);
    }
    return sum;
}

double plane_rect_ssd_16_sse2(const Plane& original, const Plane& reconstructed, int32_t x,
                              int32_t y, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) {
        return 0.0;
    }
    __m128i total = _mm_setzero_si128(); // two 64-bit sums
    __m128i more = _mm_setzero_si128();  // a second pair, so that two steps run side by side
    uint64_t tail = 0;                   // the samples right of the last whole step of each row
    for (int32_t r = 0; r < height; ++r) {
        const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(y) + r;
        const uint8_t* org = original.samples + row * original.stride + 2 * std::ptrdiff_t{x};
        const uint8_t* rec =
            reconstructed.samples + row * reconstructed.stride + 2 * std::ptrdiff_t{x};
        int32_t c = 0;
        for (; width - c >= 16; c += 16) {
            const auto* a = reinterpret_cast<const __m128i*>(org + 2 * std::ptrdiff_t{c});
            const auto* b = reinterpret_cast<const __m128i*>(rec + 2 * std::ptrdiff_t{c});
            total = add_squares_8(total, _mm_loadu_si128(a), _mm_loadu_si128(b));
            more = add_squares_8(more, _mm_loadu_si128(a + 1), _mm_loadu_si128(b + 1));
        }
        if (width - c >= 8) {
            total = add_squares_8(
                total,
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(org + 2 * std::ptrdiff_t{c})),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(rec + 2 * std::ptrdiff_t{c})));
            c += 8;
        }
        tail += plane_rect_ssd_16_row_tail(org, rec, c, width);
    }
    total = _mm_add_epi64(total, more);
    uint64_t sums[2];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sums), total);
    return static_cast<double>(sums[0] + sums[1] + tail);
}

#endif
