#pragma once

// The pooling of one figure over the compared frames.

#include "frame_figures.h"

#include <cstdint>

// A figure pooled over the frames that define it: the arithmetic mean (a +inf
// makes it +inf), the least and the greatest value, how many frames define
// it, and for PSNR the figure of the summed squared errors over those frames.
struct FigurePool {
    double sum = 0.0; // of the values
    double min = 0.0; // valid when frames > 0
    double max = 0.0; // valid when frames > 0
    uint64_t frames = 0;
    double ssd = 0.0; // PSNR: summed over the frames that define it
    double n = 0.0;   // PSNR: summed over the frames that define it

    // Adds the value of one frame; an undefined (NaN) value adds nothing.
    void add(double value);
    // Adds a PSNR value with the sums it was formed from.
    void add_psnr(double value, const PlaneFigures& sums);

    // NaN when no frame defines the figure.
    double mean() const;
    // 10 log10(peak^2 * n / ssd) over the frames that define the figure, as
    // psnr_from_ssd forms it; NaN when none does.
    double overall(double peak_squared) const;
};

// The pools of one region's (or one id's) Y, U and V figures.
struct RegionPools {
    FigurePool psnr[PLANE_COUNT];
    FigurePool ssim[PLANE_COUNT];

    // Adds the figures of one frame.
    void add(const RegionFigures& figures, double peak_squared);
};

#include <map>

// The pools of a run: every region's, and every id's over the frames whose
// lines list it.
struct RunPools {
    RegionPools region[REGION_COUNT];
    std::map<int32_t, RegionPools> ids;

    void add(const FrameFigures& figures, double peak_squared);
};
