/*
 * Sums squared sample differences over a rectangle of two planes, with separate forms for 8-bit
 * and 16-bit samples. Calls go through a file-wide table of function pointers that starts with the
 * reference forms and is refilled when a level is selected. plane_rect_ssd picks the entry from
 * the sample size, so callers need not know which form runs.
 */
#include "plane_rect_ssd.h"

#include <cstddef>
#include <cstring>

double plane_rect_ssd_reference(const Plane& original, const Plane& reconstructed, int32_t x,
                                int32_t y, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) {
        return 0.0;
    }
    double ssd = 0.0;
    // The 64-bit row index keeps both y + height and the product with the stride from wrapping at
    // 32 bits.
    for (int64_t r = y; r < static_cast<int64_t>(y) + height; ++r) {
        const uint8_t* org = original.samples + r * original.stride + x;
        const uint8_t* rec = reconstructed.samples + r * reconstructed.stride + x;
        for (int32_t c = 0; c < width; ++c) {
            const int d = static_cast<int>(rec[c]) - static_cast<int>(org[c]);
            ssd += static_cast<double>(d * d);
        }
    }
    return ssd;
}

double plane_rect_ssd_16_reference(const Plane& original, const Plane& reconstructed, int32_t x,
                                   int32_t y, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) {
        return 0.0;
    }
    // Each word is copied out of the bytes, so a plane may start at any byte.
    const auto word = [](const uint8_t* row, int32_t column) {
        uint16_t value = 0;
        // Columns count samples, so the byte offset is twice the column, formed in pointer width.
        std::memcpy(&value, row + 2 * static_cast<std::ptrdiff_t>(column), sizeof value);
        return static_cast<int64_t>(value);
    };
    // A square is at most 65535 * 65535, just under 2^32, so even 2^32 samples fit in this sum.
    uint64_t ssd = 0;
    for (int64_t r = y; r < static_cast<int64_t>(y) + height; ++r) {
        const uint8_t* org = original.samples + r * original.stride;
        const uint8_t* rec = reconstructed.samples + r * reconstructed.stride;
        // The row pointers leave out x here, unlike in the 8-bit form, because the column itself
        // starts at x and word() scales it to bytes.
        for (int32_t c = x; c < x + width; ++c) {
            const int64_t d = word(rec, c) - word(org, c);
            ssd += static_cast<uint64_t>(d * d);
        }
    }
    return static_cast<double>(ssd);
}

void plane_rect_ssd_kernels_init(PlaneRectSsdKernels& kernels, SimdLevel level) {
    // Filling both entries first leaves a callable form wherever the level's own step replaces
    // nothing.
    kernels.plane_rect_ssd = plane_rect_ssd_reference;
    kernels.plane_rect_ssd_16 = plane_rect_ssd_16_reference;
#if defined(__x86_64__)
    plane_rect_ssd_kernels_init_x86(kernels, level);
#else
    static_cast<void>(level);
#endif
}

namespace {

// The table of the run; the reference form until a level is selected.
PlaneRectSsdKernels active_kernels = {plane_rect_ssd_reference, plane_rect_ssd_16_reference};

} // namespace

void plane_rect_ssd_kernels_select(SimdLevel level) {
    plane_rect_ssd_kernels_init(active_kernels, level);
}

double plane_rect_ssd(const Plane& original, const Plane& reconstructed, int32_t x, int32_t y,
                      int32_t width, int32_t height) {
    // Only the original's sample size is examined; a reconstruction with another size would be
    // read with the wrong sample width.
    if (original.sample_bytes == 2) {
        return active_kernels.plane_rect_ssd_16(original, reconstructed, x, y, width, height);
    }
    return active_kernels.plane_rect_ssd(original, reconstructed, x, y, width, height);
}
