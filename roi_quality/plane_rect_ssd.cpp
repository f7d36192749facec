/*
 * Picks the sum-of-squares routine for a sample rectangle by the current SIMD level and holds the
 * scalar version that serves as fallback.
 */
#include "plane_rect_ssd.h"

#include "cpu_dispatch.h"
#include "plane_rect_ssd_simd.h"

#include <cstddef>

double plane_rect_ssd(const Plane& original, const Plane& reconstructed, int32_t x, int32_t y,
                      int32_t width, int32_t height) {
    switch (simd_level_current()) {
#if defined(__x86_64__)
    case SimdLevel::AVX512_VNNI: // its dot products save nothing where the loads set the pace
    case SimdLevel::AVX512:
        return plane_rect_ssd_avx512(original, reconstructed, x, y, width, height);
    case SimdLevel::AVX2:
        return plane_rect_ssd_avx2(original, reconstructed, x, y, width, height);
    case SimdLevel::SSE2:
        return plane_rect_ssd_sse2(original, reconstructed, x, y, width, height);
#endif
    // Builds for other processors have only this branch, since the vector cases are compiled out.
    default:
        return plane_rect_ssd_reference(original, reconstructed, x, y, width, height);
    }
}

double plane_rect_ssd_reference(const Plane& original, const Plane& reconstructed, int32_t x,
                                int32_t y, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) {
        return 0.0;
    }
    double ssd = 0.0;
    // A 64-bit row keeps both y + height and the offset r * width from wrapping in 32 bits.
    for (int64_t r = y; r < static_cast<int64_t>(y) + height; ++r) {
        const uint8_t* org = original.samples + r * original.width + x;
        const uint8_t* rec = reconstructed.samples + r * reconstructed.width + x;
        for (int32_t c = 0; c < width; ++c) {
            const int d = static_cast<int>(rec[c]) - static_cast<int>(org[c]);
            // The square is at most 255 * 255 = 65025, so it fits an int; samples 10 and 13 add 9.
            ssd += static_cast<double>(d * d);
        }
    }
    return ssd;
}
