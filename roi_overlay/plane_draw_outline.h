#pragma once

#include "plane.h"

#include <cstdint>

// Draws the one-sample-wide outline of the rectangle at column x, row y with
// width w and height h into `plane`, in the sample value `colour`:
//   the top row y and the bottom row y + h - 1 over columns x .. x + w - 1,
//   the left column x and the right column x + w - 1 over rows y .. y + h - 1.
// The rows are drawn only when w > 0 and the columns only when h > 0, so a
// width of 0 marks columns x - 1 and x, and a height of 0 rows y - 1 and y.
// Only the outline changes; the inside keeps its samples.
//
// The outline is clipped to the plane: samples that fall outside it are
// skipped, and nothing outside the plane is read or written, whatever the
// rectangle. Coordinates are computed in 64 bits, so rectangles near the
// 32-bit limits neither overflow nor cost more than the outline's samples
// that lie inside the plane.
void plane_draw_outline(Plane& plane, int32_t x, int32_t y, int32_t w, int32_t h, uint8_t colour);
