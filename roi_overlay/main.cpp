// roi_overlay: copies a raw 4:2:0 sequence and draws the outline of every
// rectangle of each frame's line of a ROI description file into that frame.
//
//   roi_overlay [<options>] <w> <h> <input> <ROIdcr> <output>
//
// The input may be raw 4:2:0 video or Y4M, a file, a pipe or the standard
// input ("-"); the output is of the input's kind, "-" for the standard output.

#include "fatal.h"
#include "input_warnings.h"
#include "overlay_command_line.h"
#include "picture.h"
#include "progress.h"
#include "roi_reader.h"
#include "roi_rect_draw.h"
#include "simd_level.h"
#include "video_input.h"
#include "warning.h"
#include "y4m.h"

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

    VideoInput& input = files.input;
    video_input_start(input);
    int32_t bit_depth = args.bit_depth;
    video_input_check(input, args.w, args.h, bit_depth, "--bit-depth");
    if (bit_depth == 0) {
        bit_depth = 8;
    }
    Picture picture;
    picture.width = args.w;
    picture.height = args.h;
    picture.bit_depth = bit_depth;
    video_input_chroma(input, args.w, args.h, picture.chroma_width, picture.chroma_height);

    // A file on disk is counted before the first frame; a pipe is read until
    // it ends.
    uint64_t left_over = 0;
    const uint64_t count =
        input.counted ? video_input_frame_count(input, picture, left_over) : UINT64_MAX;
    if (input.counted && left_over != 0) {
        video_input_warn_partial(input, picture, left_over);
    }
    static constexpr char MORE_ROI_LINES[] = "a file for a longer sequence?";
    if (count == 0) {
        warn_once(WarningKind::no_frames,
                  "input file '%s' holds no whole frame of %" PRId32 "x%" PRId32 " (%" PRIu64
                  " bytes; a frame is %" PRIu64 " bytes): the output is empty (a wrong size?)",
                  args.input, args.w, args.h, input.size, video_input_frame_bytes(input, picture));
    } else if (input.counted) {
        warn_if_roi_lines_differ(args.roi, files.roi, count, "drawn", MORE_ROI_LINES);
    }

    // Nothing is allocated when there is nothing to draw: a wrong size that
    // leaves no whole frame must not fail for want of memory.
    if (count > 0) {
        picture_alloc_chroma(picture, args.w, args.h, picture.chroma_width, picture.chroma_height,
                             bit_depth);
    }

    std::rewind(files.roi);
    const int32_t thickness = args.thickness;
    auto draw = [&picture, thickness](const RoiRect& rect) {
        roi_rect_draw_thick(picture, rect, thickness);
    };
    std::FILE* output = files.out;
    // A Y4M input gives a Y4M output: its header line unchanged, and a plain
    // frame line before each frame.
    if (input.y4m && !y4m_write_header(output, input.header)) {
        fatal_error("\nERROR: while writing for output file!\n\n");
    }
    Progress progress(input.counted ? count : 0, progress_wanted(args.quiet));
    uint64_t drawn = 0;
    for (; drawn < count; ++drawn) {
        if (!video_input_read_frame(input, picture)) {
            break;
        }
        picture_check_range(picture, "input file", args.input, drawn);
        static_cast<void>(roi_parse_line(files.roi, drawn + 1, draw)); // no line: frame unchanged
        if (input.y4m && !y4m_write_frame_line(output)) {
            fatal_error("\nERROR: while writing for output file!\n\n");
        }
        picture_write(picture, output);
        progress.update(drawn + 1);
    }
    progress.finish();
    if (!input.counted) {
        if (drawn == 0 && input.y4m) {
            warn_once(WarningKind::no_frames,
                      "input file '%s' holds no whole frame of %" PRId32 "x%" PRId32
                      ": the output holds only its Y4M header line (a wrong size?)",
                      args.input, args.w, args.h);
        } else if (drawn == 0) {
            warn_once(WarningKind::no_frames,
                      "input file '%s' holds no whole frame of %" PRId32 "x%" PRId32
                      ": the output is empty (a wrong size?)",
                      args.input, args.w, args.h);
        } else {
            warn_if_roi_lines_differ(args.roi, files.roi, drawn, "drawn", MORE_ROI_LINES);
        }
    }
    // Frames still in the stream's buffer must reach the file, and the file
    // must close without error (some file systems report a failed write only
    // then), before it takes the place of the output and the run is reported
    // as done.
    if (files.to_stdout) {
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            fatal_error("\nERROR: while writing for output file!\n\n");
        }
    } else if (!files.output.commit()) {
        fatal_error("\nERROR: while writing for output file!\n\n");
    }

    // With the frames on the standard output, the completion line goes to the
    // standard error stream, so that the output can be piped into a player.
    std::fputs("Draw ROI is done!\n", files.to_stdout ? stderr : stdout);

    picture_free(picture);
    std::fclose(input.stream);
    std::fclose(files.roi);
    return 0;
}
