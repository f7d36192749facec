// The one-sweep stage for the AVX512_VNNI level: the AVX512 stage with its
// horizontal and vertical sums formed by the dot-product instructions of
// AVX-512 VNNI.

#define ROI_AVX512_FEATURES "avx512f,avx512bw,avx512vnni"
#define ROI_AVX512_VNNI 1
#define ROI_AVX512_FUSED downsample_fused_avx512_vnni
#include "downsample_kernels_simd_avx512_body.h"
