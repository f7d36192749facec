/*
 * Turns summed squared differences into decibels for each plane.
 */
#include "psnr.h"

#include <cmath>

double psnr_from_ssd(double ssd, double n) {
    return 10.0 * std::log10((65025.0 / ssd) * n);
}

YuvTriple psnr_from_totals(const RoiTotals& totals) {
    // A luma area of 128 counts as 32 samples per chroma plane.
    const double chroma_count = totals.area * 0.25;
    return YuvTriple{psnr_from_ssd(totals.ssd_y, totals.area),
                     psnr_from_ssd(totals.ssd_u, chroma_count),
                     psnr_from_ssd(totals.ssd_v, chroma_count)};
}
