#pragma once

#include "picture.h"
#include "roi_rect.h"

// Draws the outline of `rect` into all three planes of `picture` in the colour
// of its id: the luma rectangle as given, and in both chroma planes the
// rectangle whose x, y, width and height are each halved on their own (integer
// division truncating toward zero). Later calls overwrite earlier outlines
// where they share samples. Outlines are clipped to each plane.
void roi_rect_draw(Picture& picture, const RoiRect& rect);
