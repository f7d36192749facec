#pragma once

// The x86 forms of plane_rect_ssim, one per instruction set. Same contract as
// plane_rect_ssim_reference (plane_ssim.h), same results bit for bit.
//
// Every form runs the same sweep (plane_rect_ssim_by_strips): the rectangle's
// rows are taken 4 at a time, and the four sums of each 4 x 4 block of such a
// strip are formed once, with vectors, into one of two strip buffers of the
// workspace. Each window is the 2 x 2 blocks at its position in the strips
// above and below, so once a strip is summed the row of windows between it
// and the strip before it is evaluated from the two buffers, several windows
// per vector. The evaluation forms the integers of ssim_from_sums exactly
// (in 32-bit integers, or in doubles, where every value involved is an
// integer below 2^53 and so exact) and then takes the same double-precision
// additions, multiplications and division in the same order.
//
// Fused multiply-adds cannot change a figure: g++ contracts a product and a
// sum into one where the target has them (the AVX-512 targets do; -std=c++17
// does not stop it in C++), but the only products that feed a sum here are
// those of the exact integers, whose sum is exact either way. The formula
// itself adds before it multiplies and ends with the division, which nothing
// contracts.
//
// A strip buffer holds four arrays of `blocks` sums each, one after the
// other: sum o, sum r, sum o^2 + sum r^2, sum o * r of every block.

#include "plane_ssim.h"

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__)

// The sums of the blocks of one strip of 8-bit samples: `blocks` blocks of
// 4 x 4 samples, the first at `org` and `rec`, into the four arrays of `sums`.
using SsimStripSums = void (*)(const uint8_t* org, std::ptrdiff_t org_stride, const uint8_t* rec,
                               std::ptrdiff_t rec_stride, int32_t blocks, int32_t* sums);

// The SSIM of the blocks - 1 windows between the strip buffers `top` and
// `bottom` of `blocks` blocks each, into out[0 ... blocks - 2].
using SsimWindowRow = void (*)(const int32_t* top, const int32_t* bottom, int32_t blocks,
                               const SsimConstants& constants, double* out);

// The same for 16-bit samples (words at any byte), with 64-bit sums.
using SsimStripSums16 = void (*)(const uint8_t* org, std::ptrdiff_t org_stride, const uint8_t* rec,
                                 std::ptrdiff_t rec_stride, int32_t blocks, int64_t* sums);
using SsimWindowRow16 = void (*)(const int64_t* top, const int64_t* bottom, int32_t blocks,
                                 const SsimConstants& constants, double* out);

// The sweep of every form: the contract of PlaneRectSsim, with the level's
// strip and window-row functions.
void plane_rect_ssim_by_strips(const Plane& original, const Plane& reconstructed, int32_t x,
                               int32_t y, int32_t width, int32_t height,
                               const SsimConstants& constants, SsimWorkspace& workspace,
                               double* out, std::ptrdiff_t out_stride, SsimStripSums strip,
                               SsimWindowRow windows);
void plane_rect_ssim_16_by_strips(const Plane& original, const Plane& reconstructed, int32_t x,
                                  int32_t y, int32_t width, int32_t height,
                                  const SsimConstants& constants, SsimWorkspace& workspace,
                                  double* out, std::ptrdiff_t out_stride, SsimStripSums16 strip,
                                  SsimWindowRow16 windows);

// Plain tails of the vector steps. The sums of blocks from ... blocks - 1 of
// a strip (same arguments as SsimStripSums), and the SSIM of windows
// from ... blocks - 2 of a row (same arguments as SsimWindowRow; through
// ssim_from_sums).
void ssim_strip_sums_tail(const uint8_t* org, std::ptrdiff_t org_stride, const uint8_t* rec,
                          std::ptrdiff_t rec_stride, int32_t from, int32_t blocks, int32_t* sums);
void ssim_window_row_tail(const int32_t* top, const int32_t* bottom, int32_t from, int32_t blocks,
                          const SsimConstants& constants, double* out);
void ssim_strip_sums_16_tail(const uint8_t* org, std::ptrdiff_t org_stride, const uint8_t* rec,
                             std::ptrdiff_t rec_stride, int32_t from, int32_t blocks,
                             int64_t* sums);
void ssim_window_row_16_tail(const int64_t* top, const int64_t* bottom, int32_t from,
                             int32_t blocks, const SsimConstants& constants, double* out);

void plane_rect_ssim_sse2(const Plane& original, const Plane& reconstructed, int32_t x, int32_t y,
                          int32_t width, int32_t height, const SsimConstants& constants,
                          SsimWorkspace& workspace, double* out, std::ptrdiff_t out_stride);
void plane_rect_ssim_avx2(const Plane& original, const Plane& reconstructed, int32_t x, int32_t y,
                          int32_t width, int32_t height, const SsimConstants& constants,
                          SsimWorkspace& workspace, double* out, std::ptrdiff_t out_stride);
void plane_rect_ssim_avx512(const Plane& original, const Plane& reconstructed, int32_t x, int32_t y,
                            int32_t width, int32_t height, const SsimConstants& constants,
                            SsimWorkspace& workspace, double* out, std::ptrdiff_t out_stride);

// The forms for 16-bit samples. A square of a 16-bit sample needs all 32
// bits of a lane, so the strips are summed with the samples shifted to the
// signed range (o - 32768, which the 16-bit multiply-add takes), the sums of
// their squares and products widened to 64 bits, and the shift is undone
// exactly per block.
void plane_rect_ssim_16_sse2(const Plane& original, const Plane& reconstructed, int32_t x,
                             int32_t y, int32_t width, int32_t height,
                             const SsimConstants& constants, SsimWorkspace& workspace, double* out,
                             std::ptrdiff_t out_stride);
void plane_rect_ssim_16_avx2(const Plane& original, const Plane& reconstructed, int32_t x,
                             int32_t y, int32_t width, int32_t height,
                             const SsimConstants& constants, SsimWorkspace& workspace, double* out,
                             std::ptrdiff_t out_stride);
void plane_rect_ssim_16_avx512(const Plane& original, const Plane& reconstructed, int32_t x,
                               int32_t y, int32_t width, int32_t height,
                               const SsimConstants& constants, SsimWorkspace& workspace,
                               double* out, std::ptrdiff_t out_stride);

#endif
