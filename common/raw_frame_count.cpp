#include "raw_frame_count.h"

uint64_t raw_frame_count(uint64_t size, int32_t width, int32_t height) {
    if (width < 1 || height < 1) {
        return 0;
    }
    // floor(4 s / 6 A) = floor(2 s / d) with d = 3 A. With s = q d + r this is
    // 2 q + (2 r >= d), and 2 r >= d is tested as r >= d - r so that nothing
    // can wrap: d < 2^64 for any two positive 32-bit sides.
    const uint64_t d = 3 * static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    const uint64_t q = size / d;
    const uint64_t r = size % d;
    return 2 * q + (r >= d - r ? 1 : 0);
}
