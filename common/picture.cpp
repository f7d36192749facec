#include "picture.h"

namespace {

// The planes at the frame size of the picture.
void picture_restore_size(Picture& picture) {
    picture.y.width = picture.width;
    picture.y.height = picture.height;
    picture.u.width = picture.width / 2;
    picture.u.height = picture.height / 2;
    picture.v.width = picture.width / 2;
    picture.v.height = picture.height / 2;
}

} // namespace

void picture_alloc(Picture& picture, int32_t width, int32_t height) {
    picture.width = width;
    picture.height = height;
    picture_restore_size(picture);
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
