/*
 * Collects the rectangles of one frame's line, checking each against the picture as the parser
 * hands it over, before it is stored.
 */
#include "frame_rects.h"

#include "fatal.h"
#include "roi_reader.h"

#include <cinttypes>

void frame_rect_check(const RoiRect& rect, int32_t width, int32_t height, uint64_t line_number) {
    if (rect.width < 0 || rect.height < 0) {
        fatal_errorf("\nERROR: rectangle %" PRId32 "=(%" PRId32 ",%" PRId32 ",%" PRId32 ",%" PRId32
                     ") on line %" PRIu64 " of ROI description file has a negative side!\n\n",
                     rect.id, rect.x, rect.y, rect.width, rect.height, line_number);
    }
    // Must precede the bounds test: a 0 x 16 rectangle at x = -5 is accepted and kept.
    if (rect.width == 0 || rect.height == 0) {
        return; // reads no sample wherever it lies
    }
    // The 64-bit sums cannot overflow, and an edge may touch the border: in a picture 1920 wide, x
    // = 1904 with width 16 passes and x = 1905 fails.
    const bool inside = rect.x >= 0 && rect.y >= 0 &&
                        static_cast<int64_t>(rect.x) + rect.width <= width &&
                        static_cast<int64_t>(rect.y) + rect.height <= height;
    if (!inside) {
        fatal_errorf("\nERROR: rectangle %" PRId32 "=(%" PRId32 ",%" PRId32 ",%" PRId32 ",%" PRId32
                     ") on line %" PRIu64 " of ROI description file lies outside the %" PRId32
                     "x%" PRId32 " picture!\n\n",
                     rect.id, rect.x, rect.y, rect.width, rect.height, line_number, width, height);
    }
}

int frame_rects_read(std::FILE* stream, uint64_t line_number, int32_t width, int32_t height,
                     std::vector<RoiRect>& rects) {
    // Drops what an earlier call left, so the list stays empty if the parser delivers nothing.
    rects.clear();
    auto keep = [&](const RoiRect& rect) {
        frame_rect_check(rect, width, height, line_number);
        rects.push_back(rect);
    };
    return roi_parse_line(stream, line_number, keep);
}
