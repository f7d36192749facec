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

#endif
