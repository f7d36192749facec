// The one-sweep stage for the AVX512 level: AVX-512 foundation and byte/word
// instructions.

#include "target.h"

#define ROI_AVX512_TARGET ROI_TARGET_AVX512
#define ROI_AVX512_VNNI 0
#define ROI_AVX512_FUSED downsample_fused_avx512
#define ROI_AVX512_STAGE downsample_stage_avx512
#include "downsample_avx512_tmpl.h"
