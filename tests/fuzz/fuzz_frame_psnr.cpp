// Fuzz target: roi_frame_psnr with arbitrary ROI lines on two pictures.
//
// Input: the plane size of both Pictures, a byte whose parity says whether
// their rows lie without gaps or, as in an original that the downsampler
// reduced in place, with gaps (then two bytes set their lengths), the length
// and bytes of a ROI description file, then the bytes of both Pictures'
// planes, gaps included (past the end of the input, a fixed pseudo-random
// sequence). The lines are split and tokenised by the target's own model; a
// file that lists a rectangle the tool refuses by design (a negative side, or
// positive sides reaching outside the luma plane) is not used. For every
// line, roi_frame_psnr must return the model's result and write the PSNR
// values that a direct computation of the summed squared differences and
// areas gives, bit for bit, and the plane_rect_ssd form of every level the
// machine runs must give the direct sum for each rectangle.

#include "fuzz_support.h"
#include "measure.h"
#include "plane_rect_ssd.h"
#include "simd_level.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The table of every level the machine runs; each entry must equal the
// direct sum.
std::vector<PlaneRectSsdKernels> every_level_table() {
    std::vector<PlaneRectSsdKernels> tables;
    for (int level = 0; level < SIMD_LEVEL_COUNT; ++level) {
        if (simd_level_supported(static_cast<SimdLevel>(level))) {
            PlaneRectSsdKernels kernels{};
            plane_rect_ssd_kernels_init(kernels, static_cast<SimdLevel>(level));
            tables.push_back(kernels);
        }
    }
    return tables;
}

// A Picture of w x h whose planes' rows lie `gap` bytes (the chroma planes
// half as many) apart beyond their width, each plane in a block of exactly
// the bytes from its first sample to its last.
struct FuzzPicture {
    Picture picture;
    std::unique_ptr<uint8_t[]> blocks[3];

    FuzzPicture(int32_t w, int32_t h, int32_t gap, FuzzBytes& in, size_t salt) {
        Plane* planes[3] = {&picture.y, &picture.u, &picture.v};
        const int32_t widths[3] = {w, w / 2, w / 2};
        const int32_t heights[3] = {h, h / 2, h / 2};
        const int32_t gaps[3] = {gap, gap / 2, gap / 2};
        for (int p = 0; p < 3; ++p) {
            const int32_t stride = widths[p] + gaps[p];
            const size_t n =
                heights[p] == 0 || widths[p] == 0
                    ? 0
                    : static_cast<size_t>(heights[p] - 1) * static_cast<size_t>(stride) +
                          static_cast<size_t>(widths[p]);
            blocks[p].reset(new uint8_t[n]);
            for (size_t k = 0; k < n; ++k) {
                blocks[p][k] = in.sample(k + static_cast<size_t>(p) * 65536 + salt);
            }
            planes[p]->width = widths[p];
            planes[p]->height = heights[p];
            planes[p]->stride = stride;
            planes[p]->samples = blocks[p].get();
        }
        picture.width = w;
        picture.height = h;
    }
    FuzzPicture(const FuzzPicture&) = delete;
    FuzzPicture& operator=(const FuzzPicture&) = delete;
    ~FuzzPicture() { picture = Picture{}; } // the blocks are not the Picture's to free
};

// Direct sum of squared differences over a rectangle, each plane addressed
// with its own stride.
FUZZ_MODEL int64_t direct_ssd(const Plane& org, const Plane& rec, int32_t x, int32_t y, int32_t w,
                              int32_t h) {
    int64_t sum = 0;
    for (int64_t r = y; r < static_cast<int64_t>(y) + h; ++r) {
        for (int64_t c = x; c < static_cast<int64_t>(x) + w; ++c) {
            const int d = rec.samples[r * rec.stride + c] - org.samples[r * org.stride + c];
            sum += d * d;
        }
    }
    return sum;
}

double psnr(double ssd, double n) {
    return 10.0 * std::log10((65025.0 / ssd) * n);
}

bool same(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

// Whether the tool measures the rectangle rather than refusing it.
FUZZ_MODEL bool measurable(const FuzzRect& r, int32_t width, int32_t height) {
    if (r.width < 0 || r.height < 0) {
        return false;
    }
    if (r.width == 0 || r.height == 0) {
        return true;
    }
    return r.x >= 0 && r.y >= 0 && static_cast<int64_t>(r.x) + r.width <= width &&
           static_cast<int64_t>(r.y) + r.height <= height;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<PlaneRectSsdKernels> tables = every_level_table();
    // roi_frame_psnr runs the table of the machine's best level, as the
    // program does.
    static const bool selected = [] {
        plane_rect_ssd_kernels_select(simd_level_best());
        return true;
    }();
    static_cast<void>(selected);

    FuzzBytes in(data, size);
    // Rows up to 128 samples long reach the vector forms' whole blocks and
    // remainders alike.
    const int32_t width = 1 + in.byte() % 128;
    const int32_t height = 1 + in.byte() % 32;
    const uint8_t shape = in.byte();
    const int32_t org_gap = shape % 2 == 0 ? 0 : in.byte() % 128;
    const int32_t rec_gap = shape % 2 == 0 ? 0 : in.byte() % 32;
    const size_t text_length = in.byte() + 256u * (in.byte() % 4);
    const std::vector<char> file = fuzz_break_long_lines(in.bytes(text_length));
    const std::vector<FuzzRoiLine> lines = fuzz_roi_model(file);

    for (const FuzzRoiLine& line : lines) {
        for (const FuzzRect& r : line.rects) {
            if (!measurable(r, width, height)) {
                return -1; // refused by design: ends the run with a message
            }
        }
    }

    const FuzzPicture org(width, height, org_gap, in, 0);
    const FuzzPicture rec(width, height, rec_gap, in, 5);

    std::vector<char> buffer(file);
    buffer.push_back('\0');
    std::FILE* stream = fmemopen(buffer.data(), file.size(), "r");
    FUZZ_CHECK(stream != nullptr);
    for (size_t k = 0; k < lines.size() + 2; ++k) {
        double y = -7.0;
        double u = -7.0;
        double v = -7.0;
        const int result = roi_frame_psnr(org.picture, rec.picture, stream, k + 1, y, u, v);
        if (k >= lines.size() || lines[k].result == -1) {
            // No line: zeros, and -1.
            FUZZ_CHECK(result == -1);
            FUZZ_CHECK(same(y, 0.0) && same(u, 0.0) && same(v, 0.0));
            continue;
        }
        FUZZ_CHECK(result == 1);
        double ssd_y = 0.0;
        double ssd_u = 0.0;
        double ssd_v = 0.0;
        double area = 0.0;
        for (const FuzzRect& r : lines[k].rects) {
            area += static_cast<double>(static_cast<int64_t>(r.width) * r.height);
            if (r.width == 0 || r.height == 0) {
                continue;
            }
            const int64_t luma =
                direct_ssd(org.picture.y, rec.picture.y, r.x, r.y, r.width, r.height);
            const int64_t cu = direct_ssd(org.picture.u, rec.picture.u, r.x / 2, r.y / 2,
                                          r.width / 2, r.height / 2);
            const int64_t cv = direct_ssd(org.picture.v, rec.picture.v, r.x / 2, r.y / 2,
                                          r.width / 2, r.height / 2);
            for (const PlaneRectSsdKernels& kernels : tables) {
                const PlaneRectSsd form = kernels.plane_rect_ssd;
                FUZZ_CHECK(same(form(org.picture.y, rec.picture.y, r.x, r.y, r.width, r.height),
                                static_cast<double>(luma)));
                FUZZ_CHECK(same(
                    form(org.picture.u, rec.picture.u, r.x / 2, r.y / 2, r.width / 2, r.height / 2),
                    static_cast<double>(cu)));
                FUZZ_CHECK(same(
                    form(org.picture.v, rec.picture.v, r.x / 2, r.y / 2, r.width / 2, r.height / 2),
                    static_cast<double>(cv)));
            }
            ssd_y += static_cast<double>(luma);
            ssd_u += static_cast<double>(cu);
            ssd_v += static_cast<double>(cv);
        }
        FUZZ_CHECK(same(y, psnr(ssd_y, area)));
        FUZZ_CHECK(same(u, psnr(ssd_u, area * 0.25)));
        FUZZ_CHECK(same(v, psnr(ssd_v, area * 0.25)));
    }
    std::fclose(stream);
    return 0;
}
