// The one-sweep stage for the AVX512 level: AVX-512 foundation and byte/word
// instructions.

#define ROI_AVX512_FEATURES "avx512f,avx512bw"
#define ROI_AVX512_VNNI 0
#define ROI_AVX512_FUSED downsample_fused_avx512
#include "downsample_kernels_simd_avx512_body.h"
