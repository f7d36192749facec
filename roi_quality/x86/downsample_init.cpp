// The x86 forms of the downsampler's kernel table, in rising level order.

#include "downsample_x86.h"

#if defined(__x86_64__)

void downsample_kernels_init_x86(DownsampleKernels& kernels, SimdLevel level) {
    if (level >= SimdLevel::SSE2) {
        kernels.stage = downsample_stage_sse2;
    }
    if (level >= SimdLevel::AVX2) {
        kernels.stage = downsample_stage_avx2;
        // The AVX-512 levels keep this 16-bit entry.
        kernels.stage_16 = downsample_stage_16_avx2;
    }
    if (level >= SimdLevel::AVX512) {
        kernels.stage = downsample_stage_avx512;
    }
    if (level >= SimdLevel::AVX512_VNNI) {
        kernels.stage = downsample_stage_avx512vnni;
    }
}

#endif
