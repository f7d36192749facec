/*
 * Streams the measurements of a run as JSON or CSV text, one frame at a time, so no report is held
 * in memory. The JSON calls must come in the order begin, frames, end, since each leaves brackets
 * open for the next to continue. Both formats walk the figures by kind, then region, then plane,
 * and the same parameters must be passed throughout so that SSIM is present or absent
 * consistently. Values that do not exist travel as NaN and become text only when written.
 */
#include "report_files.h"

#include "report_text.h"
#include "roi_version.h"

#include <cinttypes>
#include <limits>

namespace {

// The kinds of figure, in the order of the reports: every PSNR, then every
// SSIM.
enum FigureKind { KIND_PSNR, KIND_SSIM };
const char* const KIND_NAMES[] = {"psnr", "ssim"};

// Stands for a figure that does not exist; number_write turns it into null in the JSON report.
constexpr double UNDEFINED = std::numeric_limits<double>::quiet_NaN();

// Works as a loop bound because KIND_PSNR is 0 and KIND_SSIM is 1: a bound of 1 leaves the SSIM
// out.
int kind_count(const ReportParams& params) {
    return params.with_ssim ? 2 : 1;
}

// For 8-bit samples of peak 255 this is 65025. The product is formed in double, as the square of a
// 16-bit peak exceeds a signed 32-bit integer.
double peak_squared(const ReportParams& params) {
    const double peak = sample_peak(params.bit_depth);
    return peak * peak;
}

double figure_value(const PlaneFigures& sums, int kind, double peak2) {
    return kind == KIND_PSNR ? figure_psnr(sums, peak2) : figure_ssim(sums);
}

void number_write(double value, std::FILE* out) {
    char text[REPORT_NUMBER_SIZE];
    std::fputs(report_number(value, text), out);
}

void uint_write(uint64_t value, std::FILE* out) {
    std::fprintf(out, "%" PRIu64, value);
}

// "key": with the separator before it unless it is the first of its object.
void key_write(const char* key, bool& first, std::FILE* out) {
    // The key goes out without escaping, so it must hold no quotation mark, backslash or control
    // character.
    std::fputs(first ? "\"" : ", \"", out);
    std::fputs(key, out);
    std::fputs("\": ", out);
    first = false;
}

// Writes the members of a pool but not its braces, which the caller supplies. "overall" appears
// for PSNR only, so readers must not expect it in an SSIM pool.
void pool_write(const FigurePool& pool, int kind, double peak2, std::FILE* out) {
    bool first = true;
    key_write("mean", first, out);
    number_write(pool.mean(), out);
    key_write("min", first, out);
    // A pool without frames has no smallest or largest value, so null is written instead of
    // whatever the fields hold.
    number_write(pool.frames > 0 ? pool.min : UNDEFINED, out);
    key_write("max", first, out);
    number_write(pool.frames > 0 ? pool.max : UNDEFINED, out);
    if (kind == KIND_PSNR) {
        key_write("overall", first, out);
        number_write(pool.overall(peak2), out);
    }
    key_write("frames", first, out);
    uint_write(pool.frames, out);
}

const FigurePool& pool_of(const RegionPools& pools, int kind, int plane) {
    return kind == KIND_PSNR ? pools.psnr[plane] : pools.ssim[plane];
}

} // namespace

// Leaves the "frames" array and the outer object open. json_report_end closes both, so the text is
// not valid JSON until that call, even for a run without frames.
void json_report_begin(std::FILE* out, const ReportParams& params) {
    std::fputs("{\"tool\": \"roi_quality\", \"version\": ", out);
    json_string_write(ROI_VERSION, out);
    std::fprintf(out,
                 ",\n \"params\": {\"width\": %" PRId32 ", \"height\": %" PRId32
                 ", \"compared_width\": %" PRId32 ", \"compared_height\": %" PRId32
                 ", \"bit_depth\": %" PRId32 ", \"peak\": %" PRId32 ", \"spatial_stages\": %" PRId32
                 ", \"temporal_stages\": %" PRId32 ", \"skip\": %" PRIu32 ", \"original\": ",
                 params.width, params.height, params.compared_width, params.compared_height,
                 params.bit_depth, sample_peak(params.bit_depth), params.spatial_stages,
                 params.temporal_stages, params.skip);
    json_string_write(params.original, out);
    std::fputs(", \"reconstructed\": ", out);
    json_string_write(params.reconstructed, out);
    std::fputs(", \"roi\": ", out);
    json_string_write(params.roi, out);
    std::fputs(", \"stream\": ", out);
    if (params.stream != nullptr) {
        json_string_write(params.stream, out);
    } else {
        std::fputs("null", out);
    }
    std::fputs(", \"fps\": ", out);
    // Without a stream the default rate of 0.0 would look like a measured value, so null is
    // written.
    number_write(params.stream != nullptr ? params.fps : UNDEFINED, out);
    std::fputs("},\n \"frames\": [", out);
}

void json_report_frame(std::FILE* out, const ReportParams& params, uint64_t frame,
                       uint64_t original_frame, const FrameFigures& figures) {
    const double peak2 = peak_squared(params);
    // The comma goes before each frame except number 0, so the first frame written must be
    // numbered 0 and the later ones must not be. `original_frame` is reported separately and has
    // no part in the separators.
    std::fprintf(out,
                 "%s\n  {\"frameNum\": %" PRIu64 ", \"originalFrame\": %" PRIu64
                 ", \"rects\": %" PRIu64 ", \"metrics\": {",
                 frame == 0 ? "" : ",", frame, original_frame, figures.rects);
    bool first = true;
    char key[64];
    for (int kind = 0; kind < kind_count(params); ++kind) {
        for (int region = 0; region < REGION_COUNT; ++region) {
            for (int plane = 0; plane < PLANE_COUNT; ++plane) {
                std::snprintf(key, sizeof key, "%s_%s_%s", REGION_NAMES[region], KIND_NAMES[kind],
                              PLANE_NAMES[plane]);
                key_write(key, first, out);
                number_write(figure_value(figures.region[region].plane[plane], kind, peak2), out);
            }
        }
    }
    // The raw sums behind the metrics follow them, so a reader can combine frames by adding sums,
    // which averaging PSNR values would not reproduce.
    std::fputs("}, \"sums\": {", out);
    // A new object starts here, so its first key must again go without a separator.
    first = true;
    for (int region = 0; region < REGION_COUNT; ++region) {
        for (int plane = 0; plane < PLANE_COUNT; ++plane) {
            const PlaneFigures& sums = figures.region[region].plane[plane];
            std::snprintf(key, sizeof key, "%s_ssd_%s", REGION_NAMES[region], PLANE_NAMES[plane]);
            key_write(key, first, out);
            number_write(sums.ssd, out);
            std::snprintf(key, sizeof key, "%s_n_%s", REGION_NAMES[region], PLANE_NAMES[plane]);
            key_write(key, first, out);
            number_write(sums.n, out);
        }
    }
    std::fputs("}, \"ids\": {", out);
    first = true;
    for (const IdFigures& id : figures.ids) {
        // JSON keys must be strings, so the numeric id is written as text: id 7 becomes "7".
        std::snprintf(key, sizeof key, "%" PRId32, id.id);
        key_write(key, first, out);
        std::fputs("{", out);
        // The inner object needs its own flag, as `first` still tracks the separators between ids.
        bool first_figure = true;
        for (int kind = 0; kind < kind_count(params); ++kind) {
            for (int plane = 0; plane < PLANE_COUNT; ++plane) {
                std::snprintf(key, sizeof key, "%s_%s", KIND_NAMES[kind], PLANE_NAMES[plane]);
                key_write(key, first_figure, out);
                number_write(figure_value(id.figures.plane[plane], kind, peak2), out);
            }
        }
        std::fputs("}", out);
    }
    std::fputs("}}", out);
}

void json_report_end(std::FILE* out, const ReportParams& params, const RunPools& pools,
                     uint64_t frame_count, double bit_rate) {
    const double peak2 = peak_squared(params);
    // With no frames the array closes on its opening line as []; otherwise the bracket goes on a
    // line of its own after the last frame.
    std::fputs(frame_count == 0 ? "],\n \"pooled_metrics\": {" : "\n ],\n \"pooled_metrics\": {",
               out);
    char key[64];
    bool first = true;
    for (int kind = 0; kind < kind_count(params); ++kind) {
        for (int region = 0; region < REGION_COUNT; ++region) {
            for (int plane = 0; plane < PLANE_COUNT; ++plane) {
                std::snprintf(key, sizeof key, "%s_%s_%s", REGION_NAMES[region], KIND_NAMES[kind],
                              PLANE_NAMES[plane]);
                std::fputs(first ? "\n  " : ",\n  ", out);
                // The separator and line break are already written above, so key_write gets a
                // fresh flag each time; passing `first` would add a second comma from the second
                // entry on.
                bool only = true;
                key_write(key, only, out);
                first = false;
                std::fputs("{", out);
                pool_write(pool_of(pools.region[region], kind, plane), kind, peak2, out);
                std::fputs("}", out);
            }
        }
    }
    std::fputs("},\n \"ids\": {", out);
    first = true;
    // The ids here are those pooled over the run, each with the same figures as a region but
    // without a region name in the keys.
    for (const auto& [id, id_pools] : pools.ids) {
        std::snprintf(key, sizeof key, "%" PRId32, id);
        std::fputs(first ? "\n  " : ",\n  ", out);
        bool only = true;
        key_write(key, only, out);
        first = false;
        std::fputs("{", out);
        bool first_figure = true;
        for (int kind = 0; kind < kind_count(params); ++kind) {
            for (int plane = 0; plane < PLANE_COUNT; ++plane) {
                std::snprintf(key, sizeof key, "%s_%s", KIND_NAMES[kind], PLANE_NAMES[plane]);
                key_write(key, first_figure, out);
                std::fputs("{", out);
                pool_write(pool_of(id_pools, kind, plane), kind, peak2, out);
                std::fputs("}", out);
            }
        }
        std::fputs("}", out);
    }
    std::fprintf(out, "},\n \"frame_count\": %" PRIu64 ", \"bit_rate_kbps\": ", frame_count);
    // A NaN bit rate, the case without a coded stream, comes out as null.
    number_write(bit_rate, out);
    std::fputs("}\n", out);
}

// The loops must nest exactly as in csv_report_frame, since only the position ties a value to its
// column. Without SSIM both leave its columns out.
void csv_report_begin(std::FILE* out, const ReportParams& params) {
    std::fputs("frame,original_frame,rects", out);
    for (int kind = 0; kind < kind_count(params); ++kind) {
        for (int region = 0; region < REGION_COUNT; ++region) {
            for (int plane = 0; plane < PLANE_COUNT; ++plane) {
                std::fprintf(out, ",%s_%s_%s", REGION_NAMES[region], KIND_NAMES[kind],
                             PLANE_NAMES[plane]);
            }
        }
    }
    std::fputs("\n", out);
}

// Every frame fills every column, so an undefined figure is written as a word and never as an
// empty field.
void csv_report_frame(std::FILE* out, const ReportParams& params, uint64_t frame,
                      uint64_t original_frame, const FrameFigures& figures) {
    const double peak2 = peak_squared(params);
    std::fprintf(out, "%" PRIu64 ",%" PRIu64 ",%" PRIu64, frame, original_frame, figures.rects);
    char text[REPORT_NUMBER_SIZE];
    for (int kind = 0; kind < kind_count(params); ++kind) {
        for (int region = 0; region < REGION_COUNT; ++region) {
            for (int plane = 0; plane < PLANE_COUNT; ++plane) {
                const double value = figure_value(figures.region[region].plane[plane], kind, peak2);
                std::fputc(',', out);
                // The CSV keeps infinities apart from undefined values, as "inf", "-inf" and
                // "nan", where the JSON report writes null for all three.
                std::fputs(report_number_csv(value, text), out);
            }
        }
    }
    std::fputs("\n", out);
}
