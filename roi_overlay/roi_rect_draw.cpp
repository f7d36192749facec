#include "roi_rect_draw.h"

#include <algorithm>
#include <cstdint>

const RoiColour ROI_COLOURS[ROI_COLOUR_COUNT] = {
    {235, 128, 128}, // 1 white
    {161, 44, 142},  // 2 yellow
    {131, 156, 44},  // 3 cyan
    {112, 72, 58},   // 4 green
    {84, 184, 198},  // 5 magenta
    {65, 100, 212},  // 6 red
    {35, 212, 114},  // 7 blue
    {16, 128, 128},  // 8 black
};

int roi_colour_index(int32_t id) {
    // In 64 bits id - 1 cannot overflow; the remainder of a negative number is
    // negative (or zero), so one addition brings it into 0..7.
    const int64_t remainder = (static_cast<int64_t>(id) - 1) % ROI_COLOUR_COUNT;
    return static_cast<int>(remainder < 0 ? remainder + ROI_COLOUR_COUNT : remainder);
}

const RoiColour& roi_colour_for_id(int32_t id) {
    return ROI_COLOURS[roi_colour_index(id)];
}

namespace {

// Sets the sample at `column` of `line` to `colour`: a byte, or a 16-bit
// little-endian word for planes of more than 8 bits.
void set_sample(const Plane& plane, uint8_t* line, int64_t column, uint16_t colour) {
    if (plane.sample_bytes == 1) {
        line[column] = static_cast<uint8_t>(colour);
    } else {
        line[2 * column] = static_cast<uint8_t>(colour & 0xFF);
        line[2 * column + 1] = static_cast<uint8_t>(colour >> 8);
    }
}

// Sets row `row` over columns first .. last (inclusive), clipped to the plane.
void draw_row(Plane& plane, int64_t row, int64_t first, int64_t last, uint16_t colour) {
    if (row < 0 || row >= plane.height) {
        return;
    }
    const int64_t begin = std::max<int64_t>(first, 0);
    const int64_t end = std::min<int64_t>(last, static_cast<int64_t>(plane.width) - 1);
    if (begin > end) {
        return;
    }
    uint8_t* const line = plane_row(plane, static_cast<int32_t>(row));
    if (plane.sample_bytes == 1) {
        std::fill(line + begin, line + end + 1, static_cast<uint8_t>(colour));
        return;
    }
    for (int64_t column = begin; column <= end; ++column) {
        set_sample(plane, line, column, colour);
    }
}

// Sets column `column` over rows first .. last (inclusive), clipped to the plane.
void draw_column(Plane& plane, int64_t column, int64_t first, int64_t last, uint16_t colour) {
    if (column < 0 || column >= plane.width) {
        return;
    }
    const int64_t begin = std::max<int64_t>(first, 0);
    const int64_t end = std::min<int64_t>(last, static_cast<int64_t>(plane.height) - 1);
    for (int64_t row = begin; row <= end; ++row) {
        set_sample(plane, plane_row(plane, static_cast<int32_t>(row)), column, colour);
    }
}

} // namespace

void plane_draw_outline(Plane& plane, int32_t x, int32_t y, int32_t w, int32_t h, uint16_t colour) {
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

void roi_rect_draw(Picture& picture, const RoiRect& rect) {
    const RoiColour& colour = roi_colour_for_id(rect.id);
    // The 8-bit colours at the picture's bit depth: c * 2^(B - 8).
    const int shift = picture.bit_depth > 8 ? picture.bit_depth - 8 : 0;
    const auto y = static_cast<uint16_t>(colour.y << shift);
    const auto u = static_cast<uint16_t>(colour.u << shift);
    const auto v = static_cast<uint16_t>(colour.v << shift);
    plane_draw_outline(picture.y, rect.x, rect.y, rect.width, rect.height, y);
    // C++ integer division truncates toward zero, as the chroma rectangle requires.
    const int32_t cx = rect.x / 2;
    const int32_t cy = rect.y / 2;
    const int32_t cw = rect.width / 2;
    const int32_t ch = rect.height / 2;
    plane_draw_outline(picture.u, cx, cy, cw, ch, u);
    plane_draw_outline(picture.v, cx, cy, cw, ch, v);
}

void roi_rect_draw_thick(Picture& picture, const RoiRect& rect, int32_t thickness) {
    roi_rect_draw(picture, rect);
    for (int32_t k = 1; k < thickness; ++k) {
        const int64_t width = static_cast<int64_t>(rect.width) - 2 * static_cast<int64_t>(k);
        const int64_t height = static_cast<int64_t>(rect.height) - 2 * static_cast<int64_t>(k);
        const int64_t x = static_cast<int64_t>(rect.x) + k;
        const int64_t y = static_cast<int64_t>(rect.y) + k;
        if (width <= 0 || height <= 0) {
            return; // every further ring is smaller still
        }
        if (x > INT32_MAX || y > INT32_MAX) {
            return; // the ring, and every further one, lies right of or below any picture
        }
        roi_rect_draw(picture, RoiRect{rect.id, static_cast<int32_t>(x), static_cast<int32_t>(y),
                                       static_cast<int32_t>(width), static_cast<int32_t>(height)});
    }
}
