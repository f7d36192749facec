#pragma once

#include "plane.h"

#include <cstdint>
#include <cstdio>

// One 4:2:0 frame: a W x H luma plane and two (W / 2) x (H / 2) chroma planes.
struct Picture {
    Plane y;
    Plane u;
    Plane v;
};

// Sizes and allocates the three planes for a luma size of width x height.
void picture_alloc(Picture& picture, int32_t width, int32_t height);

// Releases the three planes, y then u then v.
void picture_free(Picture& picture);

// Reads exactly one raw 4:2:0 frame: the y, u and v planes in that order.
void picture_read(Picture& picture, std::FILE* stream);

// Writes exactly one raw 4:2:0 frame: the y, u and v planes in that order.
void picture_write(const Picture& picture, std::FILE* stream);
