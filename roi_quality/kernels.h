#pragma once

#include "simd_level.h"

// Fills the kernel table of every kernel module of the quality tool (the sum
// of squared differences, the SSIM and the downsampler) with the forms of
// `level`, which the machine must run. The program calls it once at start-up.
void roi_quality_kernels_select(SimdLevel level);
