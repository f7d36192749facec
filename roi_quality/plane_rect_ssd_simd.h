#pragma once

// The vector forms of plane_rect_ssd, one per instruction set. Same contract
// as plane_rect_ssd_reference (plane_rect_ssd.h), same results bit for bit:
// the squares are summed exactly in integers and converted to double once.
// Call them only when the machine runs the instruction set
// (simd_level_supported); plane_rect_ssd chooses among them, and takes the
// AVX512 form at both AVX-512 levels.

#include "plane.h"

#include <cstdint>

#if defined(__x86_64__)

double plane_rect_ssd_sse2(const Plane& original, const Plane& reconstructed, int32_t x, int32_t y,
                           int32_t width, int32_t height);

double plane_rect_ssd_avx2(const Plane& original, const Plane& reconstructed, int32_t x, int32_t y,
                           int32_t width, int32_t height);

double plane_rect_ssd_avx512(const Plane& original, const Plane& reconstructed, int32_t x,
                             int32_t y, int32_t width, int32_t height);

#endif
