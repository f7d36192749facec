#pragma once

// Drawing the rectangles of a ROI description line into a picture: the colour
// each rectangle's id stands for, the one-sample-wide outline written into one
// plane, and the rectangle drawn into all three planes of a 4:2:0 picture.

#include "picture.h"
#include "plane.h"
#include "roi_rect.h"

#include <cstdint>

// The outline colour of one rectangle: one sample value for each plane.
struct RoiColour {
    uint8_t y;
    uint8_t u;
    uint8_t v;
};

// Number of entries of ROI_COLOURS.
inline constexpr int ROI_COLOUR_COUNT = 8;

// Studio-range YCbCr samples for rectangle ids 1 to 8 (entry id - 1): white,
// the six colours of 75 % colour bars (yellow, cyan, green, magenta, red,
// blue), and black.
extern const RoiColour ROI_COLOURS[ROI_COLOUR_COUNT];

// Index into ROI_COLOURS for a rectangle id: (id - 1) mod 8, taken into 0..7,
// so that ids repeat the table every eight (9 is white again, 0 black, -1
// blue). Defined for every 32-bit id, INT32_MIN included.
int roi_colour_index(int32_t id);

// The table entry for a rectangle id (see roi_colour_index).
const RoiColour& roi_colour_for_id(int32_t id);

// Draws the one-sample-wide outline of the rectangle at column x, row y with
// width w and height h into `plane`, in the sample value `colour`:
//   the top row y and the bottom row y + h - 1 over columns x .. x + w - 1,
//   the left column x and the right column x + w - 1 over rows y .. y + h - 1.
// The rows are drawn only when w > 0 and the columns only when h > 0, so a
// width of 0 marks columns x - 1 and x, and a height of 0 rows y - 1 and y.
// Only the outline changes; the inside keeps its samples.
//
// Rows are the plane's stride apart, so the plane may be a region of a larger
// block; the bytes between the end of one row and the start of the next are
// never touched. The outline is clipped to the plane: samples that fall
// outside it are skipped, and nothing outside the plane is read or written,
// whatever the rectangle. Coordinates are computed in 64 bits, so rectangles
// near the 32-bit limits neither overflow nor cost more than the outline's
// samples that lie inside the plane.
//
// `colour` is the sample value: a byte for 8-bit planes, a 16-bit word for
// planes of more bits.
void plane_draw_outline(Plane& plane, int32_t x, int32_t y, int32_t w, int32_t h, uint16_t colour);

// Draws the outline of `rect` into all three planes of `picture` in the colour
// of its id, each 8-bit component c written as c * 2^(B - 8) in a picture of
// B > 8 bits: the luma rectangle as given, and in both chroma planes the
// rectangle whose x, y, width and height are each halved on their own (integer
// division truncating toward zero). Later calls overwrite earlier outlines
// where they share samples. Outlines are clipped to each plane.
void roi_rect_draw(Picture& picture, const RoiRect& rect);

// Draws `thickness` nested outlines of `rect`: the outline of `rect` as
// roi_rect_draw draws it, then for k = 1 ... thickness - 1 the outline of
// (x + k, y + k, width - 2k, height - 2k) while both of its sides stay
// positive, each with its own chroma rectangle derived as roi_rect_draw
// derives it.
void roi_rect_draw_thick(Picture& picture, const RoiRect& rect, int32_t thickness);
