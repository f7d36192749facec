#pragma once

#include "plane.h"

#include <cstdint>

// Sum of squared differences, reconstructed minus original, over the
// rectangle of `width` x `height` samples at column x, row y of two planes.
// Each plane is addressed with its own width as row stride, so the two may
// differ in size. A rectangle with a side of 0 or less reads nothing and gives
// 0. The caller guarantees that a rectangle with positive sides lies inside
// both planes. Every partial sum is an integer far below 2^53, so the result
// is exact.
//
// Runs the variant of the current SimdLevel (cpu_dispatch.h); all variants
// return the same value as plane_rect_ssd_reference.
double plane_rect_ssd(const Plane& original, const Plane& reconstructed, int32_t x, int32_t y,
                      int32_t width, int32_t height);

// The plain form: one integer difference, one integer square and one
// double-precision addition per sample, row by row.
double plane_rect_ssd_reference(const Plane& original, const Plane& reconstructed, int32_t x,
                                int32_t y, int32_t width, int32_t height);
