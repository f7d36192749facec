// roi_quality: PSNR of Y, U and V between an original and a reconstructed raw
// 4:2:0 sequence inside the ROI rectangles listed for each frame, with frame
// skipping, temporal decimation and dyadic spatial downsampling of the
// original, and the bit rate of a coded stream.

#include "decimal.h"
#include "downsample.h"
#include "fatal.h"
#include "fixed4_split.h"
#include "kernels.h"
#include "measure.h"
#include "picture.h"
#include "raw_frame_count.h"
#include "simd_level.h"
#include "stream_size.h"
#include "usage_exit_if.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

// A side is valid for s spatial stages when it is positive and a multiple of
// 2^(s + 1); no side of the 32-bit range is a multiple of 2^31 or more.
bool side_valid(int32_t side, int32_t s) {
    if (side <= 0 || s < 0 || s >= 30) {
        return false;
    }
    return side % (int32_t{1} << (s + 1)) == 0;
}

} // namespace

int main(int argc, char** argv) {
    roi_quality_kernels_select(simd_level_from_environment());

    // The workspace exists from the start so that its destructor releases its
    // arrays however main is left.
    DownsampleWorkspace workspace;

    // A process may be started without a program name (some systems then pass
    // an empty one); the usage text names the tool all the same.
    const char* program =
        argc > 0 && argv[0] != nullptr && argv[0][0] != '\0' ? argv[0] : "roi_quality";
    usage_exit_if(argc != 6 && argc != 7 && argc != 8 && argc != 9 && argc != 11, program, nullptr);

    const int32_t w = decimal_to_int32(argv[1]);
    const int32_t h = decimal_to_int32(argv[2]);
    const char* org_path = argv[3];
    const char* rec_path = argv[4];
    const char* roi_path = argv[5];
    std::FILE* org = std::fopen(org_path, "rb");
    std::FILE* rec = std::fopen(rec_path, "rb");
    std::FILE* roi = std::fopen(roi_path, "rb");
    const int32_t s = argc > 6 ? decimal_to_int32(argv[6]) : 0;
    const int32_t t = argc > 7 ? decimal_to_int32(argv[7]) : 0;
    const uint32_t skip = argc > 8 ? static_cast<uint32_t>(decimal_to_int32(argv[8])) : 0;
    const bool with_stream = argc == 11;
    const char* strm_path = with_stream ? argv[9] : nullptr;
    std::FILE* strm = with_stream ? std::fopen(strm_path, "rb") : nullptr;
    const double fps = with_stream ? decimal_to_double(argv[10]) : 0.0;

    usage_exit_if(!side_valid(w, s), program, "Unvalid input width or spatial stages!");
    usage_exit_if(!side_valid(h, s), program, "Unvalid input height or spatial stages!");
    usage_exit_if(org == nullptr, program, "Cannot open original file!");
    usage_exit_if(rec == nullptr, program, "Cannot open reconstructed file!");
    usage_exit_if(roi == nullptr, program, "Cannot open ROI description file!");
    usage_exit_if(with_stream && strm == nullptr, program, "Cannot open stream!");
    usage_exit_if(with_stream && !(std::isfinite(fps) && fps > 0.0), program,
                  "Unvalid frames per second!");
    usage_exit_if(t < 0 || t > 31, program, "Unvalid temporal downsampling stages!");

    // The reconstruction of a spatially reduced original is stored at the
    // reduced size, as a decoder of the reduced layer writes it.
    const int32_t rec_w = w >> s;
    const int32_t rec_h = h >> s;

    const uint64_t rec_size = stream_size(rec, "reconstructed file", rec_path);
    const uint64_t org_size = stream_size(org, "original file", org_path);
    std::rewind(roi);
    const uint64_t count =
        std::min(raw_frame_count(org_size, w, h), raw_frame_count(rec_size, rec_w, rec_h));

    double bit_rate = 0.0;
    if (with_stream) {
        const uint64_t strm_size = stream_size(strm, "coded stream", strm_path);
        bit_rate = bit_rate_kbps(strm_size, count, t, fps);
    }

    const uint32_t step = static_cast<uint32_t>((uint64_t{1} << t) - 1);
    Picture original;
    Picture reconstructed;
    picture_alloc(original, w, h);
    picture_alloc(reconstructed, rec_w, rec_h);
    workspace.alloc(w, h);

    char text_y[FIXED4_TEXT_SIZE];
    char text_u[FIXED4_TEXT_SIZE];
    char text_v[FIXED4_TEXT_SIZE];
    char text_rate[FIXED4_TEXT_SIZE];
    double sum_y = 0.0;
    double sum_u = 0.0;
    double sum_v = 0.0;
    for (uint64_t i = 0; i < count; ++i) {
        const uint32_t discard = i == 0 ? skip : step;
        for (uint32_t k = 0; k < discard; ++k) {
            picture_read(original, org);
        }
        picture_read(original, org);
        downsample_picture(original, workspace, s);
        picture_read(reconstructed, rec);
        double y = 0.0;
        double u = 0.0;
        double v = 0.0;
        roi_frame_psnr(original, reconstructed, roi, i + 1, y, u, v);
        sum_y = y + sum_y;
        sum_u = u + sum_u;
        sum_v = v + sum_v;
        std::printf("%" PRIu64 "\t%s\t%s\t%s\n", i, fixed4_format(y, text_y),
                    fixed4_format(u, text_u), fixed4_format(v, text_v));
    }

    std::printf("\n");
    fixed4_format_average(sum_y, count, text_y);
    fixed4_format_average(sum_u, count, text_u);
    fixed4_format_average(sum_v, count, text_v);
    if (with_stream) {
        std::printf("%s\t%s\t%s\t%s\n", fixed4_format(bit_rate, text_rate), text_y, text_u, text_v);
    } else {
        std::printf("%s\t%s\t%s\n", text_y, text_u, text_v);
    }
    std::printf("\n");

    picture_free(original);
    picture_free(reconstructed);
    std::fclose(org);
    std::fclose(rec);
    std::fclose(roi);
    if (strm != nullptr) {
        std::fclose(strm);
    }
    // The report is the product of the run: a report that did not reach its
    // destination in full must not end with the status of success.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        fatal_error("\nERROR: while writing the report!\n\n");
    }
    return 0;
}
