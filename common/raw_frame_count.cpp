#include "raw_frame_count.h"

uint64_t raw_frame_count(uint64_t size, int32_t width, int32_t height, int32_t sample_bytes) {
    if (width < 1 || height < 1 || sample_bytes < 1) {
        return 0;
    }
    // Odd sides make a frame shorter than 1.5 W H bytes, so the count divides
    // by the exact frame size: dividing by 1.5 W H would leave whole frames
    // at the end of the file uncounted. F < 1.5 * 2^62 * 2 fits 64 bits.
    const auto w = static_cast<uint64_t>(width);
    const auto h = static_cast<uint64_t>(height);
    const uint64_t frame =
        (w * h + 2 * (w / 2) * (h / 2)) * static_cast<uint64_t>(sample_bytes > 1 ? 2 : 1);
    return size / frame;
}
