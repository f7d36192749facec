#pragma once

// The structural similarity (SSIM) of two planes over the windows of a
// rectangle. The windows of the rectangle (x, y, width, height) are the 8 x 8
// squares at (x + 4i, y + 4j) for 0 <= i < ssim_window_count(width) and
// 0 <= j < ssim_window_count(height). The SSIM of a window is formed from the
// exact integer sums of its 64 samples (ssim_from_sums), so every form of the
// kernel gives the same value bit for bit.
//
// plane_rect_ssim_reference is the plain form and the reference; the kernel
// table PlaneSsimKernels holds the form each instruction-set level runs (its
// x86 forms are in x86/), and plane_rect_ssim runs the table selected for the
// run.

#include "plane.h"
#include "simd_level.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The stabilising constants of samples of 0 ... M, scaled for sums over 64
// samples: c1 = (0.01 M)^2 * 64 and c2 = (0.03 M)^2 * 64 * 63.
struct SsimConstants {
    double c1 = 0.0;
    double c2 = 0.0;
};

// The constants of bit depth B (M = 2^B - 1).
SsimConstants ssim_constants(int32_t bit_depth);

// Windows along a side of `side` samples: side / 4 - 1, or none when the side
// is under 8.
inline int32_t ssim_window_count(int32_t side) {
    return side >= 8 ? side / 4 - 1 : 0;
}

// The SSIM of one window from the sums over its 64 samples of the original o
// and the reconstruction r: s1 = sum o, s2 = sum r, ss = sum o^2 + sum r^2,
// s12 = sum o * r. With the integers a = 2 s1 s2, b = 64 s12 - s1 s2,
// c = s1^2 + s2^2, d = 64 ss - s1^2 - s2^2 (each exact, and exact as a double
// for samples of up to 16 bits):
//   ((a + c1) * (2 b + c2)) / ((c + c1) * (d + c2))
// evaluated in double precision in that order.
double ssim_from_sums(int64_t s1, int64_t s2, int64_t ss, int64_t s12, const SsimConstants& c);

// Scratch storage of the fast forms (sums of 4 x 4 blocks). reserve() sizes
// it for rectangles up to `width` samples wide; after that no call for such a
// rectangle allocates.
class SsimWorkspace {
  public:
    void reserve(int32_t width);

    // Owned by the kernel forms; the layout is theirs. The forms for 8-bit
    // samples keep their sums in 32-bit integers, those for 16-bit samples
    // in 64-bit integers: each holds the four sums of every block of two
    // strips of 4 rows (reserve gives each 8 * (width / 4) entries).
    std::vector<int32_t> sums_32;
    std::vector<int64_t> sums_64;
};

// Writes the SSIM of every window of the rectangle (x, y, width, height) of
// the two planes: window (i, j) to out[j * out_stride + i]. Each plane is
// addressed with its own stride (in bytes). Nothing is written when either
// side is under 8. The caller guarantees that the rectangle lies inside both
// planes and that `workspace` was reserved for `width`.
using PlaneRectSsim = void (*)(const Plane& original, const Plane& reconstructed, int32_t x,
                               int32_t y, int32_t width, int32_t height,
                               const SsimConstants& constants, SsimWorkspace& workspace,
                               double* out, ptrdiff_t out_stride);

// The kernel table of the SSIM.
struct PlaneSsimKernels {
    PlaneRectSsim plane_rect_ssim;    // planes of 8-bit samples
    PlaneRectSsim plane_rect_ssim_16; // planes of 16-bit samples
};

// The plain forms: the four sums of each window over its 64 samples, then
// ssim_from_sums.
void plane_rect_ssim_reference(const Plane& original, const Plane& reconstructed, int32_t x,
                               int32_t y, int32_t width, int32_t height,
                               const SsimConstants& constants, SsimWorkspace& workspace,
                               double* out, ptrdiff_t out_stride);
void plane_rect_ssim_16_reference(const Plane& original, const Plane& reconstructed, int32_t x,
                                  int32_t y, int32_t width, int32_t height,
                                  const SsimConstants& constants, SsimWorkspace& workspace,
                                  double* out, ptrdiff_t out_stride);

// Fills `kernels` with the forms of `level` (which the machine must run): the
// reference forms first, then each level's forms up to `level` in rising
// order, each replacing the entries it has a faster form of.
void plane_ssim_kernels_init(PlaneSsimKernels& kernels, SimdLevel level);

#if defined(__x86_64__)
// The x86 part of plane_ssim_kernels_init (x86/plane_ssim_init.cpp).
void plane_ssim_kernels_init_x86(PlaneSsimKernels& kernels, SimdLevel level);
#endif

// Makes plane_rect_ssim run the forms of `level` from now on. Until the first
// call it runs the reference form.
void plane_ssim_kernels_select(SimdLevel level);

// The selected form for the planes' samples: the 16-bit entry when
// original.sample_bytes is 2, the 8-bit entry otherwise.
void plane_rect_ssim(const Plane& original, const Plane& reconstructed, int32_t x, int32_t y,
                     int32_t width, int32_t height, const SsimConstants& constants,
                     SsimWorkspace& workspace, double* out, ptrdiff_t out_stride);
