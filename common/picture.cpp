/*
 * Sets up, reads, writes and range-checks the three planes of a picture, leaving the work on each
 * plane's bytes to the plane functions. The frame size kept in the picture is the reference: it is
 * copied into the planes on allocation and before each read, since the planes may have been made
 * smaller in between. Writing and range checking take the planes at their present sizes.
 */
#include "picture.h"

#include "fatal.h"

#include <cinttypes>
#include <cstdint>

void picture_restore_size(Picture& picture) {
    picture.y.width = picture.width;
    picture.y.height = picture.height;
    picture.u.width = picture.chroma_width;
    picture.u.height = picture.chroma_height;
    picture.v.width = picture.chroma_width;
    picture.v.height = picture.chroma_height;
}

void picture_alloc(Picture& picture, int32_t width, int32_t height, int32_t bit_depth) {
    // Halving rounds down, so a 5x3 luma plane gets 2x1 chroma planes.
    picture_alloc_chroma(picture, width, height, width / 2, height / 2, bit_depth);
}

void picture_alloc_chroma(Picture& picture, int32_t width, int32_t height, int32_t chroma_width,
                          int32_t chroma_height, int32_t bit_depth) {
    picture.width = width;
    picture.height = height;
    picture.chroma_width = chroma_width;
    picture.chroma_height = chroma_height;
    picture.bit_depth = bit_depth;
    // The planes need their sizes before plane_alloc, which derives the stride and the block size
    // from them and from sample_bytes.
    picture_restore_size(picture);
    const int32_t sample_bytes = bit_depth > 8 ? 2 : 1;
    picture.y.sample_bytes = sample_bytes;
    picture.u.sample_bytes = sample_bytes;
    picture.v.sample_bytes = sample_bytes;
    plane_alloc(picture.y);
    plane_alloc(picture.u);
    plane_alloc(picture.v);
}

void picture_free(Picture& picture) {
    plane_free(picture.y);
    plane_free(picture.u);
    plane_free(picture.v);
}

void picture_read(Picture& picture, std::FILE* stream) {
    // Without this, planes left smaller would take too few bytes, and the next read would start in
    // the middle of a frame.
    picture_restore_size(picture);
    plane_read(picture.y, stream);
    plane_read(picture.u, stream);
    plane_read(picture.v, stream);
}

void picture_write(const Picture& picture, std::FILE* stream) {
    plane_write(picture.y, stream);
    plane_write(picture.u, stream);
    plane_write(picture.v, stream);
}

namespace {

// The first word of the plane above `peak` (2^B - 1). The common case, no
// such word, is one sweep that ORs the words of each row together: a word
// above the peak has a bit set at B or above. The compiler turns the sweep
// into vector ORs at every instruction-set level.
bool plane_find_above(const Plane& plane, uint16_t peak, int32_t& value) {
    // For 10 bits the peak is 1023 (0x03FF) and the mask 0xFC00: a sample of 1024 (0x0400) hits
    // it, 1023 does not.
    const auto above = static_cast<uint16_t>(~peak);
    for (int32_t r = 0; r < plane.height; ++r) {
        const auto* row = reinterpret_cast<const uint16_t*>(plane_row(plane, r));
        uint16_t bits = 0;
        for (int32_t c = 0; c < plane.width; ++c) {
            bits = static_cast<uint16_t>(bits | row[c]);
        }
        // A masked bit means at least one word of this row exceeds the peak, so the second scan
        // finds the leftmost one and returns.
        if ((bits & above) != 0) {
            for (int32_t c = 0; c < plane.width; ++c) {
                if (row[c] > peak) {
                    value = row[c];
                    return true;
                }
            }
        }
    }
    return false;
}

} // namespace

bool picture_find_out_of_range(const Picture& picture, int32_t& value) {
    // Returning here also keeps one-byte samples out of plane_find_above, which reads rows as
    // 16-bit words.
    if (picture.bit_depth <= 8 || picture.bit_depth >= 16) {
        return false; // every byte, and every 16-bit word, is in range
    }
    const auto peak = static_cast<uint16_t>(sample_peak(picture.bit_depth));
    return plane_find_above(picture.y, peak, value) || plane_find_above(picture.u, peak, value) ||
           plane_find_above(picture.v, peak, value);
}

void picture_check_range(const Picture& picture, const char* description, const char* path,
                         uint64_t frame) {
    int32_t value = 0;
    if (picture_find_out_of_range(picture, value)) {
        fatal_errorf("\nERROR: frame %" PRIu64 " of %s '%s' holds the sample value %" PRId32
                     ", above %" PRId32 ", the largest of %" PRId32
                     " bits (a wrong --bit-depth, big-endian samples, or 16-bit samples?)!\n\n",
                     frame, description, path, value, sample_peak(picture.bit_depth),
                     picture.bit_depth);
    }
}
