#include "bit_rate.h"

#include <cmath>

double bit_rate_kbps(uint64_t stream_bytes, uint64_t count, int32_t t, double fps) {
    const double kbit = static_cast<double>(stream_bytes) * 0.008;
    // count * 2^t as an exact integer converted to double: scaling by a power
    // of two after the conversion rounds the same way and cannot wrap.
    const double original_frames = std::ldexp(static_cast<double>(count), t);
    const double seconds = original_frames / fps;
    return kbit / seconds;
}
