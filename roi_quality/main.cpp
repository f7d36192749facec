// roi_quality: PSNR of Y, U and V between an original and a reconstructed raw
// 4:2:0 sequence inside the ROI rectangles listed for each frame, with frame
// skipping, temporal decimation and dyadic spatial downsampling of the
// original, and the bit rate of a coded stream; on request a JSON and a CSV
// report of every figure (inside, outside the rectangles and over the whole
// frame, per id, PSNR and SSIM).

#include "command_line.h"
#include "decimal.h"
#include "downsample.h"
#include "fatal.h"
#include "figure_pool.h"
#include "fixed4_split.h"
#include "frame_figures.h"
#include "frame_rects.h"
#include "input_warnings.h"
#include "kernels.h"
#include "measure.h"
#include "output_path_check.h"
#include "picture.h"
#include "progress.h"
#include "report_file.h"
#include "report_files.h"
#include "roi_version.h"
#include "simd_level.h"
#include "stream_size.h"
#include "usage_exit_if.h"
#include "video_input.h"
#include "warning.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <new>
#include <unistd.h>
#include <vector>

namespace {

// A side is valid for s spatial stages when it is positive and a multiple of
// 2^(s + 1); no side of the 32-bit range is a multiple of 2^31 or more.
bool side_valid(int32_t side, int32_t s) {
    if (side <= 0 || s < 0 || s >= 30) {
        return false;
    }
    return side % (int32_t{1} << (s + 1)) == 0;
}

enum QualityOption {
    OPTION_HELP,
    OPTION_VERSION,
    OPTION_QUIET,
    OPTION_BIT_DEPTH,
    OPTION_JSON,
    OPTION_CSV,
    OPTION_SSIM
};

constexpr CommandLineOptionDefinition QUALITY_OPTIONS[] = {
    {"help", false, OPTION_HELP, "", "print this text and exit"},
    {"version", false, OPTION_VERSION, "", "print the version and exit"},
    {"quiet", false, OPTION_QUIET, "", "print no warnings and no progress line"},
    {"bit-depth", true, OPTION_BIT_DEPTH, "B",
     "samples of B bits, 8 to 16 (default 8); above 8 each is a 16-bit little-endian word"},
    {"json", true, OPTION_JSON, "FILE",
     "write every figure of every frame and their pools as JSON to FILE ('-': the standard "
     "output, in place of the report)"},
    {"csv", true, OPTION_CSV, "FILE",
     "write every figure of every frame as CSV to FILE ('-': the standard output, in place of "
     "the report)"},
    {"ssim", false, OPTION_SSIM, "", "add the SSIM figures to the JSON and CSV reports"},
};

// An integer argument; `invalid` when the text is not a whole number, so that
// it fails the check of its value.
int32_t integer_argument(const char* text, int32_t invalid) {
    int32_t value = 0;
    return decimal_parse_int32(text, value) ? value : invalid;
}

// Original frames that compared frames can read: compared frame i reads
// original frame skip + i * 2^t, so an original of `frames` frames provides
// floor((frames - skip - 1) / 2^t) + 1 of them when it holds more than skip
// frames, and none otherwise.
uint64_t original_frames_provided(uint64_t frames, uint32_t skip, int32_t t) {
    if (frames <= skip) {
        return 0;
    }
    return ((frames - skip - 1) >> t) + 1;
}

int quality_main(int argc, char** argv);

} // namespace

int main(int argc, char** argv) {
    // Every allocation that fails ends the run as plane allocations do, also
    // those of the containers of the reports' figures.
    try {
        return quality_main(argc, argv);
    } catch (const std::bad_alloc&) {
        fatal_error("\nERROR: malloc failed!\n\n");
    }
}

namespace {

int quality_main(int argc, char** argv) {
    roi_quality_kernels_select(simd_level_from_environment());

    // The workspace exists from the start so that its destructor releases its
    // arrays however main is left.
    DownsampleWorkspace workspace;

    // A process may be started without a program name (some systems then pass
    // an empty one); the usage text names the tool all the same.
    const char* program =
        argc > 0 && argv[0] != nullptr && argv[0][0] != '\0' ? argv[0] : "roi_quality";
    const CommandLine line = command_line_parse(argc, argv, QUALITY_OPTIONS);
    if (line.error != CommandLineError::none) {
        command_line_error_print(line, stderr);
        usage_exit_if(true, program, nullptr);
    }
    bool quiet = false;
    int32_t bit_depth = 0; // until --bit-depth or a Y4M input sets it
    ReportFile json("JSON report");
    ReportFile csv("CSV report");
    bool with_ssim = false;
    for (const CommandLineOption option : line) {
        if (option.id == OPTION_HELP) {
            usage_print(program, stdout);
            std::fputs("Options:\n", stdout);
            command_line_options_print(QUALITY_OPTIONS, stdout);
            std::fputs("\n", stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        if (option.id == OPTION_VERSION) {
            std::printf("roi_quality %s\n", ROI_VERSION);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        quiet = quiet || option.id == OPTION_QUIET;
        with_ssim = with_ssim || option.id == OPTION_SSIM;
        if (option.id == OPTION_JSON) {
            json.path = option.value;
        }
        if (option.id == OPTION_CSV) {
            csv.path = option.value;
        }
        if (option.id == OPTION_BIT_DEPTH &&
            (!decimal_parse_int32(option.value, bit_depth) || bit_depth < 8 || bit_depth > 16)) {
            std::fprintf(stderr,
                         "\nERROR: option '--bit-depth' takes a whole number from 8 to 16, not "
                         "'%s'!\n\n",
                         option.value);
            usage_exit_if(true, program, nullptr);
        }
    }
    const bool depth_given = bit_depth != 0;
    const bool reports = json.path != nullptr || csv.path != nullptr;
    if (with_ssim && !reports) {
        std::fputs("\nERROR: option '--ssim' adds figures to a report: give '--json' or "
                   "'--csv' too!\n\n",
                   stderr);
        usage_exit_if(true, program, nullptr);
    }
    if (json.path != nullptr && csv.path != nullptr && same_report_file(json.path, csv.path)) {
        std::fprintf(stderr,
                     "\nERROR: the JSON and the CSV report cannot go to the same file ('%s')!\n\n",
                     json.path);
        usage_exit_if(true, program, nullptr);
    }
    // The standard report goes to the standard output unless a report does.
    const bool standard = !json.to_stdout() && !csv.to_stdout();
    warnings_set_quiet(quiet);
    // The positional arguments, counted from 1 as the usage text lists them.
    const int count_given = argc - line.first_positional;
    char** arg = argv + line.first_positional - 1;
    usage_exit_if(count_given != 5 && count_given != 6 && count_given != 7 && count_given != 8 &&
                      count_given != 10,
                  program, nullptr);

    // A number that is not whole fails the check of its value: a width of 0,
    // stages of -1, no frame rate.
    const int32_t w = integer_argument(arg[1], 0);
    const int32_t h = integer_argument(arg[2], 0);
    const char* org_path = arg[3];
    const char* rec_path = arg[4];
    const char* roi_path = arg[5];
    VideoInput org;
    VideoInput rec;
    const bool org_open = video_input_open(org, org_path, "original file");
    const bool rec_open = video_input_open(rec, rec_path, "reconstructed file");
    std::FILE* roi = std::fopen(roi_path, "rb");
    const int32_t s = count_given > 5 ? integer_argument(arg[6], -1) : 0;
    const int32_t t = count_given > 6 ? integer_argument(arg[7], -1) : 0;
    int32_t skip_given = 0;
    const bool skip_whole = count_given <= 7 || decimal_parse_int32(arg[8], skip_given);
    const auto skip = static_cast<uint32_t>(skip_given);
    const bool with_stream = count_given == 10;
    const char* strm_path = with_stream ? arg[9] : nullptr;
    std::FILE* strm = with_stream ? std::fopen(strm_path, "rb") : nullptr;
    double fps = 0.0;
    if (with_stream && !frame_rate_parse(arg[10], fps)) {
        fps = std::nan("");
    }

    usage_exit_if(!side_valid(w, s), program, "Unvalid input width or spatial stages!");
    usage_exit_if(!side_valid(h, s), program, "Unvalid input height or spatial stages!");
    usage_exit_if(!org_open, program, "Cannot open original file!");
    usage_exit_if(!rec_open, program, "Cannot open reconstructed file!");
    usage_exit_if(roi == nullptr, program, "Cannot open ROI description file!");
    usage_exit_if(with_stream && strm == nullptr, program, "Cannot open stream!");
    usage_exit_if(with_stream && !(std::isfinite(fps) && fps > 0.0), program,
                  "Unvalid frames per second!");
    usage_exit_if(t < 0 || t > 31, program, "Unvalid temporal downsampling stages!");
    usage_exit_if(!skip_whole, program, "Unvalid number of frames to skip!");

    // The reconstruction of a spatially reduced original is stored at the
    // reduced size, as a decoder of the reduced layer writes it.
    const int32_t rec_w = w >> s;
    const int32_t rec_h = h >> s;

    if (org.stream == stdin && rec.stream == stdin) {
        fatal_error("\nERROR: the original and the reconstructed file cannot both be the standard "
                    "input ('-')!\n\n");
    }
    // A report replaces its target at the end: it must be none of the files
    // being read.
    for (ReportFile* report : {&json, &csv}) {
        if (report->path == nullptr || report->to_stdout()) {
            continue;
        }
        output_path_check(report->name, report->path, org.stream, "original file", org_path);
        output_path_check(report->name, report->path, rec.stream, "reconstructed file", rec_path);
        output_path_check(report->name, report->path, roi, "ROI description file", roi_path);
        if (strm != nullptr) {
            output_path_check(report->name, report->path, strm, "coded stream", strm_path);
        }
    }
    json.open();
    csv.open();
    video_input_start(rec);
    video_input_start(org);
    // The bit depth: --bit-depth, or that of the Y4M inputs, which must agree
    // with it and with each other; 8 when nothing sets it.
    video_input_check(org, w, h, bit_depth, "--bit-depth");
    video_input_check(rec, rec_w, rec_h, bit_depth,
                      depth_given ? "--bit-depth" : "the original file");
    if (bit_depth == 0) {
        bit_depth = 8;
    }

    // The frames' layout, before anything is allocated for them.
    Picture original;
    Picture reconstructed;
    original.width = w;
    original.height = h;
    original.bit_depth = bit_depth;
    video_input_chroma(org, w, h, original.chroma_width, original.chroma_height);
    reconstructed.width = rec_w;
    reconstructed.height = rec_h;
    reconstructed.bit_depth = bit_depth;
    video_input_chroma(rec, rec_w, rec_h, reconstructed.chroma_width, reconstructed.chroma_height);

    std::rewind(roi);
    // With files on disk, every frame compared is known to be there before
    // the first is read, so that every line printed is a line of a complete
    // run. A pipe is read until it ends.
    uint64_t org_left = 0;
    uint64_t rec_left = 0;
    const uint64_t provided =
        org.counted
            ? original_frames_provided(video_input_frame_count(org, original, org_left), skip, t)
            : UINT64_MAX;
    const uint64_t rec_frames =
        rec.counted ? video_input_frame_count(rec, reconstructed, rec_left) : UINT64_MAX;
    const bool counted = org.counted && rec.counted;
    const uint64_t limit = std::min(provided, rec_frames);

    if (org.counted && org_left != 0) {
        video_input_warn_partial(org, original, org_left);
    }
    if (rec.counted && rec_left != 0) {
        video_input_warn_partial(rec, reconstructed, rec_left);
    }
    if (counted && provided != rec_frames) {
        warn_once(WarningKind::frame_count_mismatch,
                  "original file '%s' provides %" PRIu64 " frames to compare (skipping %" PRIu32
                  " and keeping 1 in %" PRIu64 "), reconstructed file '%s' holds %" PRIu64
                  "; comparing %" PRIu64 " (a wrong skip or t, or files that do not belong "
                  "together?)",
                  org_path, provided, skip, uint64_t{1} << t, rec_path, rec_frames, limit);
    }
    if (counted && limit == 0) {
        warn_once(WarningKind::no_frames, "no frame to compare: the report holds only its summary");
    }
    static constexpr char MORE_ROI_LINES[] =
        "a file for every original frame read with t > 0, or one for a longer sequence?";
    if (counted) {
        warn_if_roi_lines_differ(roi_path, roi, limit, "compared", MORE_ROI_LINES);
    }

    uint64_t strm_size = 0;
    if (with_stream) {
        strm_size = stream_byte_count(strm, "coded stream", strm_path);
    }

    const uint32_t step = static_cast<uint32_t>((uint64_t{1} << t) - 1);
    picture_alloc_chroma(original, w, h, original.chroma_width, original.chroma_height, bit_depth);
    picture_alloc_chroma(reconstructed, rec_w, rec_h, reconstructed.chroma_width,
                         reconstructed.chroma_height, bit_depth);
    workspace.alloc(w, h);

    ReportParams params;
    params.width = w;
    params.height = h;
    params.compared_width = rec_w;
    params.compared_height = rec_h;
    params.bit_depth = bit_depth;
    params.spatial_stages = s;
    params.temporal_stages = t;
    params.skip = skip;
    params.original = org_path;
    params.reconstructed = rec_path;
    params.roi = roi_path;
    params.stream = strm_path;
    params.fps = fps;
    params.with_ssim = with_ssim;
    if (json.out != nullptr) {
        json_report_begin(json.out, params);
    }
    if (csv.out != nullptr) {
        csv_report_begin(csv.out, params);
    }
    const double peak = sample_peak(bit_depth);
    const double peak_squared = peak * peak;
    std::vector<RoiRect> rects;
    FrameFiguresWorkspace figures_workspace;
    FrameFigures figures;
    RunPools pools;

    char text_y[FIXED4_TEXT_SIZE];
    char text_u[FIXED4_TEXT_SIZE];
    char text_v[FIXED4_TEXT_SIZE];
    char text_rate[FIXED4_TEXT_SIZE];
    double sum_y = 0.0;
    double sum_u = 0.0;
    double sum_v = 0.0;
    // The report's frame lines show the progress when they go to the
    // terminal; the progress line is for a report that goes elsewhere.
    Progress progress(counted ? limit : 0,
                      progress_wanted(quiet) && (!standard || isatty(STDOUT_FILENO) == 0));
    uint64_t count = 0;
    bool org_ran_out = false; // the loop ended because an input ended
    bool rec_ran_out = false;
    for (; count < limit; ++count) {
        const uint64_t i = count;
        const uint32_t discard = i == 0 ? skip : step;
        bool more = true;
        for (uint32_t k = 0; k < discard && more; ++k) {
            more = video_input_read_frame(org, original);
        }
        if (!more || !video_input_read_frame(org, original)) {
            org_ran_out = true;
            break;
        }
        picture_check_range(original, "original file", org_path, skip + (i << t));
        downsample_picture(original, workspace, s);
        if (!video_input_read_frame(rec, reconstructed)) {
            rec_ran_out = true;
            break;
        }
        picture_check_range(reconstructed, "reconstructed file", rec_path, i);
        double y = 0.0;
        double u = 0.0;
        double v = 0.0;
        if (reports) {
            const bool line_read =
                frame_rects_read(roi, i + 1, original.y.width, original.y.height, rects) == 1;
            frame_figures_measure(original, reconstructed, rects, line_read, with_ssim,
                                  figures_workspace, figures);
            if (line_read) {
                const PlaneFigures* sums = figures.region[REGION_ROI].plane;
                y = psnr_from_ssd(sums[0].ssd, sums[0].n, peak_squared);
                u = psnr_from_ssd(sums[1].ssd, sums[1].n, peak_squared);
                v = psnr_from_ssd(sums[2].ssd, sums[2].n, peak_squared);
            }
            pools.add(figures, peak_squared);
            const uint64_t original_frame = skip + (i << t);
            if (json.out != nullptr) {
                json_report_frame(json.out, params, i, original_frame, figures);
            }
            if (csv.out != nullptr) {
                csv_report_frame(csv.out, params, i, original_frame, figures);
            }
        } else {
            roi_frame_psnr(original, reconstructed, roi, i + 1, y, u, v);
        }
        sum_y = y + sum_y;
        sum_u = u + sum_u;
        sum_v = v + sum_v;
        if (standard) {
            std::printf("%" PRIu64 "\t%s\t%s\t%s\n", i, fixed4_format(y, text_y),
                        fixed4_format(u, text_u), fixed4_format(v, text_v));
        }
        progress.update(i + 1);
    }
    progress.finish();
    if (!counted) {
        // Known only now: how many frames the input read to its end gave,
        // against the frames the other one holds.
        const uint64_t org_frames = org_ran_out ? count : provided;
        const uint64_t held = rec_ran_out ? count : rec_frames;
        if ((org_ran_out && rec.counted && count < rec_frames) ||
            (rec_ran_out && org.counted && count < provided)) {
            warn_once(WarningKind::frame_count_mismatch,
                      "original file '%s' provides %" PRIu64 " frames to compare (skipping %" PRIu32
                      " and keeping 1 in %" PRIu64 "), reconstructed file '%s' holds %" PRIu64
                      "; comparing %" PRIu64 " (a wrong skip or t, or files that do not belong "
                      "together?)",
                      org_path, org_frames, skip, uint64_t{1} << t, rec_path, held, count);
        }
        if (count == 0) {
            warn_once(WarningKind::no_frames,
                      "no frame to compare: the report holds only its summary");
        }
        warn_if_roi_lines_differ(roi_path, roi, count, "compared", MORE_ROI_LINES);
    }
    const double bit_rate = with_stream ? bit_rate_kbps(strm_size, count, t, fps) : 0.0;

    if (standard) {
        std::printf("\n");
        fixed4_format_average(sum_y, count, text_y);
        fixed4_format_average(sum_u, count, text_u);
        fixed4_format_average(sum_v, count, text_v);
        if (with_stream) {
            std::printf("%s\t%s\t%s\t%s\n", fixed4_format(bit_rate, text_rate), text_y, text_u,
                        text_v);
        } else {
            std::printf("%s\t%s\t%s\n", text_y, text_u, text_v);
        }
        std::printf("\n");
    }
    if (json.out != nullptr) {
        json_report_end(json.out, params, pools, count,
                        with_stream ? bit_rate : std::numeric_limits<double>::quiet_NaN());
    }

    picture_free(original);
    picture_free(reconstructed);
    std::fclose(org.stream);
    std::fclose(rec.stream);
    std::fclose(roi);
    if (strm != nullptr) {
        std::fclose(strm);
    }
    // The report is the product of the run: a report that did not reach its
    // destination in full must not end with the status of success.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        fatal_error("\nERROR: while writing the report!\n\n");
    }
    json.commit();
    csv.commit();
    return 0;
}

} // namespace
