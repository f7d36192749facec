#pragma once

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
