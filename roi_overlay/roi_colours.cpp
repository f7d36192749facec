#include "roi_colours.h"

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
