#pragma once

// The rectangles of one frame: the next line of the ROI description file,
// read and checked against the compared picture.

#include "roi_rect.h"

#include <cstdint>
#include <cstdio>
#include <vector>

// Reads the next line of the ROI description stream into `rects` (all its
// complete rectangles in the order of the line, those with a zero side
// included) and checks each against the compared picture of luma size width x
// height. Returns 1 when a line with at least one token was read and -1 when
// none was (end of file, empty line, delimiters only); `rects` is then empty.
// A rectangle with a negative side, or with positive sides reaching outside
// the picture, is fatal with a message naming the line (`line_number`,
// counting from 1) and the rectangle. `rects` keeps its storage from call to
// call.
int frame_rects_read(std::FILE* stream, uint64_t line_number, int32_t width, int32_t height,
                     std::vector<RoiRect>& rects);

// Ends the run when a rectangle of line `line_number` cannot be measured on
// the compared picture of luma size width x height: a negative side, or
// positive sides that leave the picture. A rectangle with a zero side and no
// negative one passes wherever it lies.
void frame_rect_check(const RoiRect& rect, int32_t width, int32_t height, uint64_t line_number);

// Whether a rectangle reads any sample: both sides positive.
inline bool rect_has_samples(const RoiRect& rect) {
    return rect.width > 0 && rect.height > 0;
}
