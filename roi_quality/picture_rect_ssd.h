#pragma once

#include "picture.h"
#include "yuv_triple.h"

#include <cstdint>

// SSD of Y over the luma rectangle (x, y, width, height) and of U and V over
// its chroma counterpart (x / 2, y / 2, width / 2, height / 2), each value
// halved on its own with truncation toward zero.
YuvTriple picture_rect_ssd(const Picture& original, const Picture& reconstructed, int32_t x,
                           int32_t y, int32_t width, int32_t height);
