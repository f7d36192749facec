// The one-sweep stage for the AVX512_VNNI level: the AVX512 stage with its
// horizontal and vertical sums formed by the dot-product instructions of
// AVX-512 VNNI.

#include "target.h"

#define ROI_AVX512_TARGET ROI_TARGET_AVX512_VNNI
#define ROI_AVX512_VNNI 1
#define ROI_AVX512_FUSED downsample_fused_avx512vnni
#define ROI_AVX512_STAGE downsample_stage_avx512vnni
#include "downsample_avx512_tmpl.h"
