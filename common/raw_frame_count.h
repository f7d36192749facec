#pragma once

#include <cstdint>

// Number of frames of luma size width x height in a raw 4:2:0 file of `size`
// bytes: floor(4 * size / (6 * width * height)), computed without wrap-around
// for every 64-bit size. 0 when width or height is below 1.
uint64_t raw_frame_count(uint64_t size, int32_t width, int32_t height);
