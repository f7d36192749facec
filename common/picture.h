#pragma once

#include "plane.h"

#include <cstdint>
#include <cstdio>

// One 4:2:0 frame: a luma plane and two chroma planes. `width` and `height`
// are the luma size of the frames the picture reads and writes; its planes
// are then W x H and (W / 2) x (H / 2). An operation that leaves a smaller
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
};

// Sizes and allocates the three planes for a luma size of width x height.
void picture_alloc(Picture& picture, int32_t width, int32_t height);

// Releases the three planes, y then u then v.
void picture_free(Picture& picture);

// Reads exactly one raw 4:2:0 frame of the picture's frame size: the y, u and
// v planes in that order.
void picture_read(Picture& picture, std::FILE* stream);

// Writes the three planes at their present sizes, y then u then v: exactly
// one raw 4:2:0 frame of the picture's frame size after picture_read.
void picture_write(const Picture& picture, std::FILE* stream);
