#pragma once

// One double-precision value for each of the planes Y, U and V of a frame:
// sums of squared differences, or PSNR values in decibels.
struct YuvTriple {
    double y = 0.0;
    double u = 0.0;
    double v = 0.0;
};
