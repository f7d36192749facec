// The x86 forms of the kernel table of the sum of squared differences, in
// rising level order.

#include "plane_rect_ssd_x86.h"

#if defined(__x86_64__)

void plane_rect_ssd_kernels_init_x86(PlaneRectSsdKernels& kernels, SimdLevel level) {
    if (level >= SimdLevel::SSE2) {
        kernels.plane_rect_ssd = plane_rect_ssd_sse2;
        kernels.plane_rect_ssd_16 = plane_rect_ssd_16_sse2;
    }
    if (level >= SimdLevel::AVX2) {
        kernels.plane_rect_ssd = plane_rect_ssd_avx2;
        kernels.plane_rect_ssd_16 = plane_rect_ssd_16_avx2;
    }
    if (level >= SimdLevel::AVX512) {
        kernels.plane_rect_ssd = plane_rect_ssd_avx512;
        kernels.plane_rect_ssd_16 = plane_rect_ssd_16_avx512;
    }
}

#endif
