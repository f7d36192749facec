#pragma once

#include <cstdint>

// Number of taps of a downsampling kernel and the index of its centre tap.
constexpr int32_t DOWNSAMPLE_KERNEL_TAPS = 15;
constexpr int32_t DOWNSAMPLE_KERNEL_CENTRE = 7;

// A symmetric 15-tap filter for halving a line. Tap t multiplies the input
// sample at position t - 7 relative to the centre sample. The taps are
// expected to sum to `normaliser`, so that a separable pass over rows and
// columns is divided by normaliser * normaliser once at the end.
struct DownsampleKernel {
    int32_t taps[DOWNSAMPLE_KERNEL_TAPS];
    int32_t normaliser;
};

// The fixed kernel of the spatial downsampler. Its taps sum to 64; the taps at
// even and at odd positions each sum to 32, so a line that alternates between
// two values filters to their mean.
constexpr DownsampleKernel DOWNSAMPLE_KERNEL = {
    {0, 2, 0, -4, -3, 5, 19, 26, 19, 5, -3, -4, 0, 2, 0},
    64,
};
