#pragma once

// The sum of squared differences over a rectangle of two planes: the hottest
// kernel of the quality measure. plane_rect_ssd_reference is the plain form
// and the reference; the kernel table PlaneRectSsdKernels holds the form each
// instruction-set level runs (its x86 forms are in x86/), and plane_rect_ssd
// runs the table selected for the run.

#include "plane.h"
#include "simd_level.h"

#include <cstdint>

// Sum of squared differences, reconstructed minus original, over the
// rectangle of `width` x `height` samples at column x, row y of two planes.
// Each plane is addressed with its own stride (in bytes), so the two may
// differ in size. The form for 8-bit planes reads a byte per sample, the form
// for 16-bit planes a 16-bit word per sample (in the machine's byte order).
// A rectangle with a side of 0 or less reads nothing and gives 0. The caller
// guarantees that a rectangle with positive sides lies inside both planes.
// For 8-bit samples every partial sum is an integer far below 2^53, so the
// result is exact. For 16-bit samples a square reaches 65535^2, so the forms
// sum the squares exactly in 64-bit integers and convert the total to double
// once: the result is the exact sum rounded once, whatever the form.
using PlaneRectSsd = double (*)(const Plane& original, const Plane& reconstructed, int32_t x,
                                int32_t y, int32_t width, int32_t height);

// The kernel table of the sum of squared differences.
struct PlaneRectSsdKernels {
    PlaneRectSsd plane_rect_ssd;    // planes of 8-bit samples
    PlaneRectSsd plane_rect_ssd_16; // planes of 16-bit samples
};

// The plain form: one integer difference, one integer square and one
// double-precision addition per sample, row by row.
double plane_rect_ssd_reference(const Plane& original, const Plane& reconstructed, int32_t x,
                                int32_t y, int32_t width, int32_t height);

// The plain form for 16-bit samples: one integer difference and one square
// per sample in 64-bit integers, summed in a 64-bit integer, converted to
// double at the end.
double plane_rect_ssd_16_reference(const Plane& original, const Plane& reconstructed, int32_t x,
                                   int32_t y, int32_t width, int32_t height);

// Fills `kernels` with the forms of `level` (which the machine must run): the
// reference forms first, then each level's forms up to `level` in rising
// order, each replacing the entries it has a faster form of.
void plane_rect_ssd_kernels_init(PlaneRectSsdKernels& kernels, SimdLevel level);

#if defined(__x86_64__)
// The x86 part of plane_rect_ssd_kernels_init (x86/plane_rect_ssd_init.cpp).
void plane_rect_ssd_kernels_init_x86(PlaneRectSsdKernels& kernels, SimdLevel level);
#endif

// Makes plane_rect_ssd run the forms of `level` from now on. Until the first
// call it runs the reference form.
void plane_rect_ssd_kernels_select(SimdLevel level);

// The selected form for the planes' samples: the 16-bit entry when
// original.sample_bytes is 2 (the reconstruction must hold samples of the
// same size), the 8-bit entry otherwise.
double plane_rect_ssd(const Plane& original, const Plane& reconstructed, int32_t x, int32_t y,
                      int32_t width, int32_t height);
