#include "plane_rect_ssd.h"

#include <cstddef>

double plane_rect_ssd_reference(const Plane& original, const Plane& reconstructed, int32_t x,
                                int32_t y, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) {
        return 0.0;
    }
    double ssd = 0.0;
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

void plane_rect_ssd_kernels_init(PlaneRectSsdKernels& kernels, SimdLevel level) {
    kernels.plane_rect_ssd = plane_rect_ssd_reference;
#if defined(__x86_64__)
    plane_rect_ssd_kernels_init_x86(kernels, level);
#else
    static_cast<void>(level);
#endif
}

namespace {

// The table of the run; the reference form until a level is selected.
PlaneRectSsdKernels active_kernels = {plane_rect_ssd_reference};

} // namespace

void plane_rect_ssd_kernels_select(SimdLevel level) {
    plane_rect_ssd_kernels_init(active_kernels, level);
}

double plane_rect_ssd(const Plane& original, const Plane& reconstructed, int32_t x, int32_t y,
                      int32_t width, int32_t height) {
    return active_kernels.plane_rect_ssd(original, reconstructed, x, y, width, height);
}
