/*
 * Passes one instruction-set level to three kernel modules, each selecting its own forms.
 */
#include "kernels.h"

#include "downsample.h"
#include "plane_rect_ssd.h"
#include "plane_ssim.h"

void roi_quality_kernels_select(SimdLevel level) {
    plane_rect_ssd_kernels_select(level);
    plane_ssim_kernels_select(level);
    downsample_kernels_select(level);
}
