#pragma once

#include <cstdint>

// Number of whole frames of luma size width x height in a raw 4:2:0 file of
// `size` bytes: size / F, rounded down, where a frame of F = W H + 2 (W / 2)
// (H / 2) bytes is a luma plane and two chroma planes halved rounding down.
// For even sizes F is 1.5 W H. Samples of more than 8 bits take
// `sample_bytes` = 2 bytes each, which doubles F. Exact for every 64-bit size;
// 0 when width or height is below 1.
uint64_t raw_frame_count(uint64_t size, int32_t width, int32_t height, int32_t sample_bytes = 1);
