/*
 * Draws a rectangle as three clipped outlines, one for each plane, with the sample values its id
 * selects.
 */
#include "roi_rect_draw.h"

#include "plane_draw_outline.h"
#include "roi_colours.h"

void roi_rect_draw(Picture& picture, const RoiRect& rect) {
    const RoiColour& colour = roi_colour_for_id(rect.id);
    plane_draw_outline(picture.y, rect.x, rect.y, rect.width, rect.height, colour.y);
    // C++ integer division truncates toward zero, as the chroma rectangle requires.
    const int32_t cx = rect.x / 2;
    const int32_t cy = rect.y / 2;
    // A width of 1 halves to 0: with x = 4 the chroma outline has no rows and, if ch > 0, marks
    // columns 1 and 2.
    const int32_t cw = rect.width / 2;
    const int32_t ch = rect.height / 2;
    plane_draw_outline(picture.u, cx, cy, cw, ch, colour.u);
    plane_draw_outline(picture.v, cx, cy, cw, ch, colour.v);
}
