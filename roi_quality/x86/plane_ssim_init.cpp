// The x86 forms of the kernel table of the SSIM, in rising level order. The
// AVX-512 levels both take the AVX512 forms: the dot-product instructions of
// VNNI have nothing to add to the 16-bit multiply-adds of the sums.

#include "plane_ssim_x86.h"

#if defined(__x86_64__)

void plane_ssim_kernels_init_x86(PlaneSsimKernels& kernels, SimdLevel level) {
    if (level >= SimdLevel::SSE2) {
        kernels.plane_rect_ssim = plane_rect_ssim_sse2;
        kernels.plane_rect_ssim_16 = plane_rect_ssim_16_sse2;
    }
    if (level >= SimdLevel::AVX2) {
        kernels.plane_rect_ssim = plane_rect_ssim_avx2;
        kernels.plane_rect_ssim_16 = plane_rect_ssim_16_avx2;
    }
    if (level >= SimdLevel::AVX512) {
        kernels.plane_rect_ssim = plane_rect_ssim_avx512;
        kernels.plane_rect_ssim_16 = plane_rect_ssim_16_avx512;
    }
}

#endif
