/*
 * Scores the likeness of two planes over overlapping 8 x 8 windows placed 4 samples apart. The
 * byte and word entry points differ only in the sample reader they hand to one shared loop, which
 * gathers four integer sums per window and turns them into a score. Callers normally go through a
 * file-wide kernel table that starts with the plain forms and is refilled when a level is
 * selected. The constants come from the bit depth and must match the samples being compared.
 */
#include "plane_ssim.h"

#include <cstring>

// For 8 bits the peak is 255, so k1 is 2.55 and k2 is 7.65, giving c1 = 416.16 and c2 = 235962.72.
SsimConstants ssim_constants(int32_t bit_depth) {
    const double peak = static_cast<double>((int64_t{1} << bit_depth) - 1);
    const double k1 = 0.01 * peak;
    const double k2 = 0.03 * peak;
    SsimConstants constants;
    constants.c1 = k1 * k1 * 64.0;
    constants.c2 = k2 * k2 * 64.0 * 63.0;
    return constants;
}

// Identical windows give exactly 1: s1 equals s2 and ss is 2 * s12, so a equals squares and 2 * b
// equals d. The positive constants keep the quotient defined for all-zero windows, where every
// integer term is 0. With 16-bit samples s1 stays below 2^22, so squares stays below 2^45 and
// converts to double without rounding.
double ssim_from_sums(int64_t s1, int64_t s2, int64_t ss, int64_t s12, const SsimConstants& c) {
    const int64_t a = 2 * s1 * s2;
    const int64_t b = 64 * s12 - s1 * s2;
    const int64_t squares = s1 * s1 + s2 * s2;
    const int64_t d = 64 * ss - squares;
    const double numerator = (static_cast<double>(a) + c.c1) * (static_cast<double>(2 * b) + c.c2);
    const double denominator =
        (static_cast<double>(squares) + c.c1) * (static_cast<double>(d) + c.c2);
    return numerator / denominator;
}

// The vectors only grow, so one workspace can serve rectangles of varying width and both sample
// sizes. A width of 1920 asks for 8 * 480 = 3840 entries in each; a width under 8 asks for none,
// as it has no windows.
void SsimWorkspace::reserve(int32_t width) {
    const size_t entries = width >= 8 ? 8 * static_cast<size_t>(width / 4) : 0;
    if (sums_32.size() < entries) {
        sums_32.resize(entries);
    }
    if (sums_64.size() < entries) {
        sums_64.resize(entries);
    }
}

namespace {

// The four sums of the 8 x 8 window whose top-left sample is at `org` and
// `rec` (rows `org_stride` and `rec_stride` bytes apart), each sample read by
// `sample` (a byte or a word), then its SSIM.
template <typename Sample>
double window_ssim(const uint8_t* org, std::ptrdiff_t org_stride, const uint8_t* rec,
                   std::ptrdiff_t rec_stride, const SsimConstants& constants, Sample sample) {
    int64_t s1 = 0;
    int64_t s2 = 0;
    int64_t ss = 0;
    int64_t s12 = 0;
    for (int32_t r = 0; r < 8; ++r) {
        for (int32_t c = 0; c < 8; ++c) {
            // Both samples are widened before multiplying, because 65535 * 65535 does not fit in
            // 32 signed bits.
            const int64_t o = sample(org + r * org_stride, c);
            const int64_t v = sample(rec + r * rec_stride, c);
            s1 += o;
            s2 += v;
            ss += o * o + v * v;
            s12 += o * v;
        }
    }
    return ssim_from_sums(s1, s2, ss, s12, constants);
}

// Samples past the last whole step of 4 belong to no window: a width of 18 gives 3 columns at
// offsets 0, 4 and 8, which leaves samples 16 and 17 out.
template <typename Sample>
void rect_ssim(const Plane& original, const Plane& reconstructed, int32_t x, int32_t y,
               int32_t width, int32_t height, const SsimConstants& constants, double* out,
               std::ptrdiff_t out_stride, int32_t sample_bytes, Sample sample) {
    const int32_t columns = ssim_window_count(width);
    const int32_t rows = ssim_window_count(height);
    for (int32_t j = 0; j < rows; ++j) {
        const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(y) + 4 * j;
        for (int32_t i = 0; i < columns; ++i) {
            // Strides are in bytes already, so only the column is scaled by the sample size.
            const std::ptrdiff_t column = (static_cast<std::ptrdiff_t>(x) + 4 * i) * sample_bytes;
            out[j * out_stride + i] =
                window_ssim(original.samples + row * original.stride + column, original.stride,
                            reconstructed.samples + row * reconstructed.stride + column,
                            reconstructed.stride, constants, sample);
        }
    }
}

} // namespace

void plane_rect_ssim_reference(const Plane& original, const Plane& reconstructed, int32_t x,
                               int32_t y, int32_t width, int32_t height,
                               const SsimConstants& constants, SsimWorkspace& workspace,
                               double* out, ptrdiff_t out_stride) {
    // The plain form needs no scratch storage; the parameter is there to fit the PlaneRectSsim
    // pointer type.
    static_cast<void>(workspace);
    const auto byte = [](const uint8_t* row, int32_t column) {
        return static_cast<int64_t>(row[column]);
    };
    rect_ssim(original, reconstructed, x, y, width, height, constants, out, out_stride, 1, byte);
}

void plane_rect_ssim_16_reference(const Plane& original, const Plane& reconstructed, int32_t x,
                                  int32_t y, int32_t width, int32_t height,
                                  const SsimConstants& constants, SsimWorkspace& workspace,
                                  double* out, ptrdiff_t out_stride) {
    static_cast<void>(workspace);
    // Each word is copied out of the bytes, so a plane may start at any byte.
    const auto word = [](const uint8_t* row, int32_t column) {
        // The copy keeps the machine's byte order, so the words of the plane must be stored in it.
        uint16_t value = 0;
        std::memcpy(&value, row + 2 * static_cast<std::ptrdiff_t>(column), sizeof value);
        return static_cast<int64_t>(value);
    };
    rect_ssim(original, reconstructed, x, y, width, height, constants, out, out_stride, 2, word);
}

void plane_ssim_kernels_init(PlaneSsimKernels& kernels, SimdLevel level) {
    // Filling both entries first makes the result independent of what the table held, so selecting
    // a lower level later leaves no entry of a higher one behind.
    kernels.plane_rect_ssim = plane_rect_ssim_reference;
    kernels.plane_rect_ssim_16 = plane_rect_ssim_16_reference;
#if defined(__x86_64__)
    plane_ssim_kernels_init_x86(kernels, level);
#else
    static_cast<void>(level);
#endif
}

namespace {

// The table of the run; the reference form until a level is selected.
PlaneSsimKernels active_kernels = {plane_rect_ssim_reference, plane_rect_ssim_16_reference};

} // namespace

void plane_ssim_kernels_select(SimdLevel level) {
    // The table is a plain global written without locking, so select the level before other
    // threads start measuring.
    plane_ssim_kernels_init(active_kernels, level);
}

void plane_rect_ssim(const Plane& original, const Plane& reconstructed, int32_t x, int32_t y,
                     int32_t width, int32_t height, const SsimConstants& constants,
                     SsimWorkspace& workspace, double* out, ptrdiff_t out_stride) {
    // Only the original is asked for its sample size; one form reads both planes, so the
    // reconstruction must have the same size.
    if (original.sample_bytes == 2) {
        active_kernels.plane_rect_ssim_16(original, reconstructed, x, y, width, height, constants,
                                          workspace, out, out_stride);
        return;
    }
    active_kernels.plane_rect_ssim(original, reconstructed, x, y, width, height, constants,
                                   workspace, out, out_stride);
}
