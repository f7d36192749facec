/*
 * Measures one luma rectangle of two pictures plane by plane, with U and V sharing a single halved
 * rectangle.
 */
#include "picture_rect_ssd.h"

#include "plane_rect_ssd.h"

YuvTriple picture_rect_ssd(const Picture& original, const Picture& reconstructed, int32_t x,
                           int32_t y, int32_t width, int32_t height) {
    // Odd values round down separately: x = 3 with width = 3 gives cx = 1 and cw = 1, chroma
    // column 1 alone.
    const int32_t cx = x / 2;
    const int32_t cy = y / 2;
    const int32_t cw = width / 2;
    const int32_t ch = height / 2;
    return YuvTriple{plane_rect_ssd(original.y, reconstructed.y, x, y, width, height),
                     plane_rect_ssd(original.u, reconstructed.u, cx, cy, cw, ch),
                     plane_rect_ssd(original.v, reconstructed.v, cx, cy, cw, ch)};
}
