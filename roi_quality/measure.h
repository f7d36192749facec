#pragma once

// The measures of roi_quality: the sum of squared differences over a ROI
// rectangle of two pictures, the PSNR of a frame's rectangles, and the bit
// rate of the coded stream.

#include "picture.h"

#include <cstdint>
#include <cstdio>

// One double-precision value for each of the planes Y, U and V of a frame:
// sums of squared differences, or PSNR values in decibels.
struct YuvTriple {
    double y = 0.0;
    double u = 0.0;
    double v = 0.0;
};

// Running totals of one frame's ROI rectangles.
struct RoiTotals {
    double ssd_y = 0.0; // sum of the luma SSDs
    double ssd_u = 0.0; // sum of the U SSDs
    double ssd_v = 0.0; // sum of the V SSDs
    double area = 0.0;  // sum of the rectangles' luma areas
};

// 10 * log10((peak_squared / ssd) * n), evaluated in this order in IEEE
// double arithmetic without guards: ssd 0 gives +inf (or NaN when n is also
// 0), n 0 with a positive ssd gives -inf. peak_squared is M * M for samples of
// 0 ... M: 65025 for 8 bits.
double psnr_from_ssd(double ssd, double n, double peak_squared = 65025.0);

// PSNR of Y over the luma area, and of U and V over a quarter of it.
YuvTriple psnr_from_totals(const RoiTotals& totals, double peak_squared = 65025.0);

// SSD of Y over the luma rectangle (x, y, width, height) and of U and V over
// its chroma counterpart (x / 2, y / 2, width / 2, height / 2), each value
// halved on its own with truncation toward zero.
YuvTriple picture_rect_ssd(const Picture& original, const Picture& reconstructed, int32_t x,
                           int32_t y, int32_t width, int32_t height);

// Reads the next line of the ROI description stream and measures the PSNR of
// Y, U and V between the two pictures, which have the same plane sizes and
// bit depth B (the peak of the PSNR is 2^B - 1), over
// the rectangles it lists, writing all three results in every case:
// - no line (end of file, empty line, delimiters only): 0.0 each, result -1;
// - otherwise the PSNR over the summed SSDs and areas, result 1; a line
//   without a complete rectangle gives NaN, a plane without differences +inf.
// A rectangle with a negative side, or with positive sides reaching outside
// the luma plane, is fatal with a message naming the line (`line_number`,
// counting from 1) and the rectangle. A rectangle with a zero side and no
// negative one adds nothing.
int roi_frame_psnr(const Picture& original, const Picture& reconstructed, std::FILE* stream,
                   uint64_t line_number, double& psnr_y, double& psnr_u, double& psnr_v);

// Bit rate in kbit/s of a coded stream of `stream_bytes` bytes that stands for
// `count` compared frames, each of which stands for 2^t original frames at
// `fps` frames per second: (bytes * 0.008) / ((count * 2^t) / fps).
double bit_rate_kbps(uint64_t stream_bytes, uint64_t count, int32_t t, double fps);
