// roi_overlay: copies a raw 4:2:0 sequence and draws the outline of every
// rectangle of each frame's line of a ROI description file into that frame.
//
//   roi_overlay <w> <h> <input> <ROIdcr> <output>

#include "fatal.h"
#include "overlay_command_line.h"
#include "picture.h"
#include "raw_frame_count.h"
#include "roi_reader.h"
#include "roi_rect_draw.h"
#include "simd_level.h"
#include "stream_size.h"

#include <cstdint>
#include <cstdio>

int main(int argc, char** argv) {
    // The overlay has no vector kernels, but it takes ROI_SIMD as roi_quality
    // does: a value that names no level, or a level this machine lacks, is
    // refused before anything else.
    static_cast<void>(simd_level_from_environment());

    const OverlayArguments args = overlay_arguments_parse(argc, argv);
    const OverlayFiles files = overlay_files_open(args);

    const uint64_t size = stream_size(files.input, "input file", args.input);
    const uint64_t count = raw_frame_count(size, args.w, args.h);

    Picture picture;
    picture_alloc(picture, args.w, args.h);

    std::rewind(files.roi);
    auto draw = [&picture](const RoiRect& rect) { roi_rect_draw(picture, rect); };
    for (uint64_t frame = 0; frame < count; ++frame) {
        picture_read(picture, files.input);
        static_cast<void>(roi_parse_line(files.roi, frame + 1, draw)); // no line: frame unchanged
        picture_write(picture, files.output);
    }
    // Frames still in the stream's buffer must reach the file, and the file
    // must close without error (some file systems report a failed write only
    // then), before the run is reported as done.
    const bool flushed = std::fflush(files.output) == 0;
    if (std::fclose(files.output) != 0 || !flushed) {
        fatal_error("\nERROR: while writing for output file!\n\n");
    }

    std::printf("Draw ROI is done!\n");

    picture_free(picture);
    std::fclose(files.input);
    std::fclose(files.roi);
    return 0;
}
