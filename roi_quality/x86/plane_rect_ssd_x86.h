#pragma once

// The x86 forms of plane_rect_ssd, one per instruction set. Same contract as
// plane_rect_ssd_reference (plane_rect_ssd.h), same results bit for bit: the
// squares are summed exactly in integers and converted to double once. The
// AVX-512 levels both take the AVX512 form: the dot-product instructions of
// VNNI save nothing where the loads set the pace.

#include "plane_rect_ssd.h"

#include <cstdint>

#if defined(__x86_64__)

double plane_rect_ssd_sse2(const Plane& original, const Plane& reconstructed, int32_t x, int32_t y,
                           int32_t width, int32_t height);

double plane_rect_ssd_avx2(const Plane& original, const Plane& reconstructed, int32_t x, int32_t y,
                           int32_t width, int32_t height);

double plane_rect_ssd_avx512(const Plane& original, const Plane& reconstructed, int32_t x,
                             int32_t y, int32_t width, int32_t height);

// The forms for 16-bit samples. A square of a difference of 16-bit samples
// needs all 32 bits of a lane, so each form widens the squares to 64-bit
// lanes before it sums them.
double plane_rect_ssd_16_sse2(const Plane& original, const Plane& reconstructed, int32_t x,
                              int32_t y, int32_t width, int32_t height);

double plane_rect_ssd_16_avx2(const Plane& original, const Plane& reconstructed, int32_t x,
                              int32_t y, int32_t width, int32_t height);

double plane_rect_ssd_16_avx512(const Plane& original, const Plane& reconstructed, int32_t x,
                                int32_t y, int32_t width, int32_t height);

// The exact sum of the squared differences of the 16-bit samples in columns
// from ... width - 1 of two rows that start at `org` and `rec`: the columns
// right of a form's last vector step.
uint64_t plane_rect_ssd_16_row_tail(const uint8_t* org, const uint8_t* rec, int32_t from,
                                    int32_t width);

#endif
