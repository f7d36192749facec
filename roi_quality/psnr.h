#pragma once

#include "yuv_triple.h"

// Running totals of one frame's ROI rectangles.
struct RoiTotals {
    double ssd_y = 0.0; // sum of the luma SSDs
    double ssd_u = 0.0; // sum of the U SSDs
    double ssd_v = 0.0; // sum of the V SSDs
    double area = 0.0;  // sum of the rectangles' luma areas
};

// 10 * log10((65025 / ssd) * n), evaluated in this order in IEEE double
// arithmetic without guards: ssd 0 gives +inf (or NaN when n is also 0), n 0
// with a positive ssd gives -inf.
double psnr_from_ssd(double ssd, double n);

// PSNR of Y over the luma area, and of U and V over a quarter of it.
YuvTriple psnr_from_totals(const RoiTotals& totals);
