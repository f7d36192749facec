// roi_overlay: copies a raw 4:2:0 sequence and draws the outline of every
// rectangle of each frame's line of a ROI description file into that frame.
//
//   roi_overlay <w> <h> <input> <ROIdcr> <output>

#include "fatal.h"
#include "file_open.h"
#include "output_path_check.h"
#include "overlay_arguments.h"
#include "picture.h"
#include "raw_frame_count.h"
#include "roi_reader.h"
#include "roi_rect_draw.h"
#include "stream_size.h"

#include <cstdint>
#include <cstdio>

int main(int argc, char** argv) {
    const OverlayArguments args = overlay_arguments_parse(argc, argv);

    std::FILE* input = file_open(args.input, "rb", "input file");
    std::FILE* roi = file_open(args.roi, "rb", "ROI description file");
    // Opening the output truncates it: make sure it is neither of the files
    // still to be read.
    output_path_check(args.output, input, "input file", args.input);
    output_path_check(args.output, roi, "ROI description file", args.roi);
    std::FILE* output = file_open(args.output, "wb", "output file");

    const uint64_t size = stream_size(input, "input file", args.input);
    const uint64_t count = raw_frame_count(size, args.w, args.h);

    Picture picture;
    picture_alloc(picture, args.w, args.h);

    std::rewind(roi);
    auto draw = [&picture](const RoiRect& rect) { roi_rect_draw(picture, rect); };
    for (uint64_t frame = 0; frame < count; ++frame) {
        picture_read(picture, input);
        static_cast<void>(roi_parse_line(roi, frame + 1, draw)); // no line: frame unchanged
        picture_write(picture, output);
    }
    // Frames still in the stream's buffer must reach the file, and the file
    // must close without error (some file systems report a failed write only
    // then), before the run is reported as done.
    const bool flushed = std::fflush(output) == 0;
    if (std::fclose(output) != 0 || !flushed) {
        fatal_error("\nERROR: while writing for output file!\n\n");
    }

    std::printf("Draw ROI is done!\n");

    picture_free(picture);
    std::fclose(input);
    std::fclose(roi);
    return 0;
}
