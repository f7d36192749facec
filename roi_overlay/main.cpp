// roi_overlay: copies a raw 4:2:0 sequence and draws the outline of every
// rectangle of each frame's line of a ROI description file into that frame.
//
//   roi_overlay [<options>] <w> <h> <input> <ROIdcr> <output>

#include "fatal.h"
#include "input_warnings.h"
#include "overlay_command_line.h"
#include "picture.h"
#include "progress.h"
#include "raw_frame_count.h"
#include "roi_reader.h"
#include "roi_rect_draw.h"
#include "simd_level.h"
#include "stream_size.h"
#include "warning.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>

int main(int argc, char** argv) {
    // The overlay has no vector kernels, but it takes ROI_SIMD as roi_quality
    // does: a value that names no level, or a level this machine lacks, is
    // refused before anything else.
    static_cast<void>(simd_level_from_environment());

    const OverlayArguments args = overlay_arguments_parse(argc, argv);
    warnings_set_quiet(args.quiet);
    OverlayFiles files;
    overlay_files_open(args, files);

    const uint64_t size = stream_size(files.input, "input file", args.input);
    const uint64_t count = raw_frame_count(size, args.w, args.h);
    warn_if_y4m("input file", args.input, files.input);
    warn_if_partial_frame("input file", args.input, size, args.w, args.h);
    if (count == 0) {
        warn_once(WarningKind::no_frames,
                  "input file '%s' holds no whole frame of %" PRId32 "x%" PRId32 " (%" PRIu64
                  " bytes; a frame is %" PRIu64 " bytes): the output is empty (a wrong size?)",
                  args.input, args.w, args.h, size, raw_frame_bytes(args.w, args.h));
    } else {
        warn_if_roi_lines_differ(args.roi, files.roi, count, "drawn",
                                 "a file for a longer sequence?");
    }

    // Nothing is allocated when there is nothing to draw: a wrong size that
    // leaves no whole frame must not fail for want of memory.
    Picture picture;
    if (count > 0) {
        picture_alloc(picture, args.w, args.h);
    }

    std::rewind(files.roi);
    const int32_t thickness = args.thickness;
    auto draw = [&picture, thickness](const RoiRect& rect) {
        roi_rect_draw_thick(picture, rect, thickness);
    };
    std::FILE* output = files.output.stream();
    Progress progress(count, progress_wanted(args.quiet));
    for (uint64_t frame = 0; frame < count; ++frame) {
        picture_read(picture, files.input);
        static_cast<void>(roi_parse_line(files.roi, frame + 1, draw)); // no line: frame unchanged
        picture_write(picture, output);
        progress.update(frame + 1);
    }
    progress.finish();
    // Frames still in the stream's buffer must reach the file, and the file
    // must close without error (some file systems report a failed write only
    // then), before it takes the place of the output and the run is reported
    // as done.
    if (!files.output.commit()) {
        fatal_error("\nERROR: while writing for output file!\n\n");
    }

    std::printf("Draw ROI is done!\n");

    picture_free(picture);
    std::fclose(files.input);
    std::fclose(files.roi);
    return 0;
}
