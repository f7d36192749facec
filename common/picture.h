#pragma once

#include "plane.h"

#include <cstdint>
#include <cstdio>

// One 4:2:0 frame: a luma plane and two chroma planes. `width` and `height`
// are the luma size of the frames the picture reads and writes, and
// `chroma_width` and `chroma_height` the size of their chroma planes: (W / 2)
// x (H / 2) in raw files, which round down, ((W + 1) / 2) x ((H + 1) / 2) in
// Y4M files, which round up. An operation that leaves a smaller
// picture in the planes' top-left corners (the downsampler) makes the planes
// that smaller size, with their strides unchanged, so that every consumer
// takes the size of what it compares from the planes; the next picture_read
// restores the frame size.
struct Picture {
    Plane y;
    Plane u;
    Plane v;
    int32_t width = 0;
    int32_t height = 0;
    int32_t chroma_width = 0;
    int32_t chroma_height = 0;
    // Bits per sample, 8 to 16: 8-bit pictures hold a byte per sample, the
    // others a 16-bit little-endian word holding a value of 0 to
    // 2^bit_depth - 1.
    int32_t bit_depth = 8;
};

// The largest sample value of a bit depth, 2^bit_depth - 1.
inline int32_t sample_peak(int32_t bit_depth) {
    return (int32_t{1} << bit_depth) - 1;
}

// Sizes and allocates the three planes for a luma size of width x height,
// chroma planes of (width / 2) x (height / 2) and samples of `bit_depth` bits
// (8 to 16).
void picture_alloc(Picture& picture, int32_t width, int32_t height, int32_t bit_depth = 8);

// The same with chroma planes of chroma_width x chroma_height.
void picture_alloc_chroma(Picture& picture, int32_t width, int32_t height, int32_t chroma_width,
                          int32_t chroma_height, int32_t bit_depth);

// The first sample of the picture's planes above sample_peak(bit_depth), in
// the order y, u, v and row by row; false when there is none. For an 8-bit
// picture always false.
bool picture_find_out_of_range(const Picture& picture, int32_t& value);

// Ends the run when frame `frame` (counted from 0) of the file just read into
// the picture holds a sample above sample_peak(bit_depth), naming the file,
// the frame, the value and the bit depth.
void picture_check_range(const Picture& picture, const char* description, const char* path,
                         uint64_t frame);

// Releases the three planes, y then u then v.
void picture_free(Picture& picture);

// Gives the planes the picture's frame size again (after the downsampler has
// left a smaller picture in them).
void picture_restore_size(Picture& picture);

// Reads exactly one raw 4:2:0 frame of the picture's frame size: the y, u and
// v planes in that order.
void picture_read(Picture& picture, std::FILE* stream);

// Writes the three planes at their present sizes, y then u then v: exactly
// one raw 4:2:0 frame of the picture's frame size after picture_read.
void picture_write(const Picture& picture, std::FILE* stream);
