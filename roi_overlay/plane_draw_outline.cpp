#include "plane_draw_outline.h"

#include <algorithm>

namespace {

// Sets row `row` over columns first .. last (inclusive), clipped to the plane.
void draw_row(Plane& plane, int64_t row, int64_t first, int64_t last, uint8_t colour) {
    if (row < 0 || row >= plane.height) {
        return;
    }
    const int64_t begin = std::max<int64_t>(first, 0);
    const int64_t end = std::min<int64_t>(last, static_cast<int64_t>(plane.width) - 1);
    if (begin > end) {
        return;
    }
    uint8_t* const line = plane.samples + row * plane.width;
    std::fill(line + begin, line + end + 1, colour);
}

// Sets column `column` over rows first .. last (inclusive), clipped to the plane.
void draw_column(Plane& plane, int64_t column, int64_t first, int64_t last, uint8_t colour) {
    if (column < 0 || column >= plane.width) {
        return;
    }
    const int64_t begin = std::max<int64_t>(first, 0);
    const int64_t end = std::min<int64_t>(last, static_cast<int64_t>(plane.height) - 1);
    for (int64_t row = begin; row <= end; ++row) {
        plane.samples[row * plane.width + column] = colour;
    }
}

} // namespace

void plane_draw_outline(Plane& plane, int32_t x, int32_t y, int32_t w, int32_t h, uint8_t colour) {
    if (plane.width <= 0 || plane.height <= 0 || plane.samples == nullptr) {
        return; // an empty plane has no sample to draw
    }
    const int64_t left = x;
    const int64_t top = y;
    const int64_t right = left + w - 1;
    const int64_t bottom = top + h - 1;
    if (w > 0) {
        draw_row(plane, top, left, right, colour);
        draw_row(plane, bottom, left, right, colour);
    }
    if (h > 0) {
        draw_column(plane, left, top, bottom, colour);
        draw_column(plane, right, top, bottom, colour);
    }
}
