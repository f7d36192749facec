/*
 * Applies the plane functions to y, u and v in turn, the order in which a raw frame stores them.
 */
#include "picture.h"

void picture_alloc(Picture& picture, int32_t width, int32_t height) {
    picture.y.width = width;
    picture.y.height = height;
    plane_alloc(picture.y);
    // Halving rounds down, so a 5 x 3 frame gets 2 x 1 chroma planes; plane_alloc reads these
    // sides, so they are set first.
    picture.u.width = width / 2;
    picture.u.height = height / 2;
    plane_alloc(picture.u);
    picture.v.width = width / 2;
    picture.v.height = height / 2;
    plane_alloc(picture.v);
}

void picture_free(Picture& picture) {
    plane_free(picture.y);
    plane_free(picture.u);
    plane_free(picture.v);
}

void picture_read(Picture& picture, std::FILE* stream) {
    plane_read(picture.y, stream);
    plane_read(picture.u, stream);
    plane_read(picture.v, stream);
}

void picture_write(const Picture& picture, std::FILE* stream) {
    plane_write(picture.y, stream);
    plane_write(picture.u, stream);
    plane_write(picture.v, stream);
}
