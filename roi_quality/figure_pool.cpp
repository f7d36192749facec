/*
 * Folds each frame's sums into running totals, going from frame to region or id, then to plane and
 * figure; means and the pooled PSNR are formed only on request.
 */
#include "figure_pool.h"

#include "measure.h"

#include <cmath>
#include <limits>

void FigurePool::add(double value) {
    if (std::isnan(value)) {
        return;
    }
    // The first value must set both extremes, or the initial 0.0 would stay the minimum of
    // positive figures.
    if (frames == 0 || value < min) {
        min = value;
    }
    if (frames == 0 || value > max) {
        max = value;
    }
    sum += value;
    ++frames;
}

void FigurePool::add_psnr(double value, const PlaneFigures& sums) {
    // Tested here as well, because add would drop only the value while ssd and n still grew.
    if (std::isnan(value)) {
        return;
    }
    add(value);
    ssd += sums.ssd;
    n += sums.n;
}

double FigurePool::mean() const {
    if (frames == 0) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return sum / static_cast<double>(frames);
}

double FigurePool::overall(double peak_squared) const {
    if (frames == 0) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return psnr_from_ssd(ssd, n, peak_squared);
}

void RegionPools::add(const RegionFigures& figures, double peak_squared) {
    for (int plane = 0; plane < PLANE_COUNT; ++plane) {
        const PlaneFigures& sums = figures.plane[plane];
        psnr[plane].add_psnr(figure_psnr(sums, peak_squared), sums);
        ssim[plane].add(figure_ssim(sums));
    }
}

void RunPools::add(const FrameFigures& figures, double peak_squared) {
    for (int k = 0; k < REGION_COUNT; ++k) {
        region[k].add(figures.region[k], peak_squared);
    }
    for (const IdFigures& id : figures.ids) {
        // An id seen for the first time gets empty pools here.
        ids[id.id].add(id.figures, peak_squared);
    }
}
