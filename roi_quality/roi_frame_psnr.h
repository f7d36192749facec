#pragma once

#include "picture.h"

#include <cstdint>
#include <cstdio>

// Reads the next line of the ROI description stream and measures the PSNR of
// Y, U and V between the two pictures over the rectangles it lists, writing
// all three results in every case:
// - no line (end of file, empty line, delimiters only): 0.0 each, result -1;
// - otherwise the PSNR over the summed SSDs and areas, result 1; a line
//   without a complete rectangle gives NaN, a plane without differences +inf.
// A rectangle with a negative side, or with positive sides reaching outside
// the luma plane of either picture, is fatal with a message naming the line
// (`line_number`, counting from 1) and the rectangle. A rectangle with a zero
// side and no negative one adds nothing.
int roi_frame_psnr(const Picture& original, const Picture& reconstructed, std::FILE* stream,
                   uint64_t line_number, double& psnr_y, double& psnr_u, double& psnr_v);
