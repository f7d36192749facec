/*
 * Turns sums of squared differences into PSNR values, and a byte count into a bit rate. For a
 * frame, the line parser hands rectangles to a callback that checks each one, measures it on three
 * planes and adds it to local totals. Only the finished totals become decibels, so large
 * rectangles weigh more than small ones and samples shared by overlapping rectangles count
 * repeatedly.
 */
#include "measure.h"

#include "frame_rects.h"
#include "plane_rect_ssd.h"
#include "roi_reader.h"

#include <cmath>

double psnr_from_ssd(double ssd, double n, double peak_squared) {
    return 10.0 * std::log10((peak_squared / ssd) * n);
}

YuvTriple psnr_from_totals(const RoiTotals& totals, double peak_squared) {
    // A 16x8 rectangle has 128 luma samples and 32 in each chroma plane, which is 8x4.
    const double chroma_count = totals.area * 0.25;
    return YuvTriple{psnr_from_ssd(totals.ssd_y, totals.area, peak_squared),
                     psnr_from_ssd(totals.ssd_u, chroma_count, peak_squared),
                     psnr_from_ssd(totals.ssd_v, chroma_count, peak_squared)};
}

YuvTriple picture_rect_ssd(const Picture& original, const Picture& reconstructed, int32_t x,
                           int32_t y, int32_t width, int32_t height) {
    // For example, x = 5 and width = 7 give chroma column 2 and width 3.
    const int32_t cx = x / 2;
    const int32_t cy = y / 2;
    const int32_t cw = width / 2;
    const int32_t ch = height / 2;
    return YuvTriple{plane_rect_ssd(original.y, reconstructed.y, x, y, width, height),
                     plane_rect_ssd(original.u, reconstructed.u, cx, cy, cw, ch),
                     plane_rect_ssd(original.v, reconstructed.v, cx, cy, cw, ch)};
}

int roi_frame_psnr(const Picture& original, const Picture& reconstructed, std::FILE* stream,
                   uint64_t line_number, double& psnr_y, double& psnr_u, double& psnr_v) {
    psnr_y = 0.0;
    psnr_u = 0.0;
    psnr_v = 0.0;
    RoiTotals totals;
    const int32_t width = original.y.width;
    const int32_t height = original.y.height;
    auto accumulate = [&](const RoiRect& rect) {
        // This check must come first: plane_rect_ssd does no bounds checking of its own and would
        // read outside the planes.
        frame_rect_check(rect, width, height, line_number);
        // Sides are non-negative here; the product is formed in 64 bits so
        // that no area wraps.
        totals.area += static_cast<double>(static_cast<int64_t>(rect.width) * rect.height);
        const YuvTriple ssd =
            picture_rect_ssd(original, reconstructed, rect.x, rect.y, rect.width, rect.height);
        totals.ssd_y += ssd.y;
        totals.ssd_u += ssd.u;
        totals.ssd_v += ssd.v;
    };
    // Returning here keeps the zeros set above; empty totals would turn them into NaN.
    if (roi_parse_line(stream, line_number, accumulate) == -1) {
        return -1;
    }
    const double peak = sample_peak(original.bit_depth);
    const YuvTriple psnr = psnr_from_totals(totals, peak * peak);
    psnr_y = psnr.y;
    psnr_u = psnr.u;
    psnr_v = psnr.v;
    return 1;
}

double bit_rate_kbps(uint64_t stream_bytes, uint64_t count, int32_t t, double fps) {
    const double kbit = static_cast<double>(stream_bytes) * 0.008;
    // count * 2^t as an exact integer converted to double: scaling by a power
    // of two after the conversion rounds the same way and cannot wrap.
    const double original_frames = std::ldexp(static_cast<double>(count), t);
    // For example, 125000 bytes are 1000 kbit; 25 frames at t = 1 stand for 50 original frames, or
    // one second at 50 fps, giving 1000 kbit/s. A count of 0 makes the duration 0, so the result
    // is not finite.
    const double seconds = original_frames / fps;
    return kbit / seconds;
}
