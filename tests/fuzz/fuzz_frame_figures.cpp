// Fuzz target: frame_figures_measure, every figure of one frame, against the
// sample-by-sample model of the unit tests.
//
// Input, front to back (past the end of the input every byte is 0, and every
// sample byte one of a fixed pseudo-random sequence):
// - the luma size: width 2 + 2 (byte % 32), height 2 + 2 (byte % 24), so
//   even sides from 2 x 2 to 64 x 48;
// - a format byte: bits 0-3 the bit depth (0 to 7: 8 bits, a byte per sample;
//   8 to 15: 9 to 16 bits, 16-bit little-endian words), bit 4 whether SSIM is
//   measured, bit 5 the `line_read` flag handed on, bit 6 whether a layout
//   follows, bit 7 whether the reconstruction is read as small differences
//   from the original (so that the SSIMs lie near 1, as in real coding) rather
//   than as samples of its own;
// - with bit 6, the layout: for the original and for the reconstruction a
//   byte whose low and high nibbles are the gaps after each luma and each
//   chroma row, in samples (0 to 15), then a byte whose bits 0-1 and 2-3 say
//   how many bytes (0 to 3) before each plane's first sample its block holds,
//   which the target marks as unreadable: samples at every alignment;
// - the number of rectangles (byte % 17), then each rectangle: an id byte
//   (below 0xF0: byte % 8 - 2, so that ids repeat; else one of the edge
//   values of the 32-bit range), a shape byte, and
//   - shape % 8 != 0: x, y, width and height bytes of a rectangle with
//     positive sides inside the luma plane (x = byte % W, width =
//     1 + byte % (W - x), the same for y and height);
//   - shape % 8 == 0: a rectangle with a zero side anywhere: x and y read as
//     fuzz_rect_value reads them, and by (shape / 8) % 3 a zero width, a zero
//     height or both, the other side a non-negative fuzz_rect_value;
//   these are exactly the rectangles the tool accepts;
// - the bytes of the original's Y, U and V blocks, row gaps included, then
//   those of the reconstruction's (with bit 7 the first byte of each of its
//   samples gives a difference of byte % 7 - 3 from the original's sample,
//   clipped to 0 ... 2^B - 1). Words of 9 to 16 bits are masked to the bit
//   depth; gap bytes keep whatever they hold.
//
// Every plane's block holds exactly its bytes, from the lead to the last
// sample, so AddressSanitizer ends the run on any read outside the planes.
// At every instruction-set level the machine runs (the kernel tables of the
// whole quality tool selected with roi_quality_kernels_select, the reference
// put back afterwards), frame_figures_measure, with one workspace and one
// result kept from level to level (the result filled with leftovers before
// the first), must give the model's sums for every
// region (roi, background, frame) and plane and for every id, the ids in
// ascending order: SSD, n and window counts exactly, SSIM sums within a
// relative 1e-12; and it must hand on `line_read` and the rectangle count.

#include "figures_model.h"
#include "frame_figures.h"
#include "fuzz_support.h"
#include "kernels.h"
#include "simd_level.h"

#include <sanitizer/asan_interface.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

struct PlaneLayout {
    int32_t luma_gap = 0;   // samples after each luma row
    int32_t chroma_gap = 0; // samples after each chroma row
    size_t lead = 0;        // unreadable bytes before each plane's first sample
};

// Bytes of a block holding rows of `width` samples `stride` bytes apart.
size_t block_bytes(int32_t width, int32_t height, int32_t stride, int32_t sample_bytes) {
    return static_cast<size_t>(height - 1) * static_cast<size_t>(stride) +
           static_cast<size_t>(width) * static_cast<size_t>(sample_bytes);
}

// A Picture whose planes each lie in a block of exactly their bytes, the
// lead before the first sample poisoned.
struct FuzzPicture {
    Picture picture;
    std::unique_ptr<uint8_t[]> blocks[3];
    size_t leads[3] = {0, 0, 0};

    FuzzPicture(int32_t w, int32_t h, int32_t bit_depth, const PlaneLayout& layout) {
        Plane* planes[3] = {&picture.y, &picture.u, &picture.v};
        const int32_t sample_bytes = bit_depth > 8 ? 2 : 1;
        for (int p = 0; p < 3; ++p) {
            Plane& plane = *planes[p];
            plane.width = p == 0 ? w : w / 2;
            plane.height = p == 0 ? h : h / 2;
            plane.sample_bytes = sample_bytes;
            plane.stride =
                (plane.width + (p == 0 ? layout.luma_gap : layout.chroma_gap)) * sample_bytes;
            const size_t n = block_bytes(plane.width, plane.height, plane.stride, sample_bytes);
            leads[p] = layout.lead;
            blocks[p].reset(new uint8_t[leads[p] + n]);
            ASAN_POISON_MEMORY_REGION(blocks[p].get(), leads[p]);
            plane.samples = blocks[p].get() + leads[p];
        }
        picture.width = w;
        picture.height = h;
        picture.chroma_width = w / 2;
        picture.chroma_height = h / 2;
        picture.bit_depth = bit_depth;
    }
    FuzzPicture(const FuzzPicture&) = delete;
    FuzzPicture& operator=(const FuzzPicture&) = delete;
    ~FuzzPicture() {
        for (int p = 0; p < 3; ++p) {
            ASAN_UNPOISON_MEMORY_REGION(blocks[p].get(), leads[p]);
        }
        picture = Picture{}; // the blocks are not the Picture's to free
    }
};

const Plane& plane_of(const Picture& picture, int p) {
    return p == 0 ? picture.y : p == 1 ? picture.u : picture.v;
}

int32_t sample_at(const Plane& plane, int32_t row, int32_t column) {
    return static_cast<int32_t>(model_sample(plane, row, column));
}

void set_sample(const Plane& plane, int32_t row, int32_t column, int32_t value) {
    uint8_t* at = plane.samples + static_cast<std::ptrdiff_t>(row) * plane.stride +
                  static_cast<std::ptrdiff_t>(column) * plane.sample_bytes;
    at[0] = static_cast<uint8_t>(value);
    if (plane.sample_bytes == 2) {
        at[1] = static_cast<uint8_t>(value >> 8);
    }
}

// Every byte of every block from the input, then the words masked to the
// bit depth.
void fill_samples(FuzzPicture& target, FuzzBytes& in, size_t salt) {
    const int32_t peak = sample_peak(target.picture.bit_depth);
    for (int p = 0; p < 3; ++p) {
        const Plane& plane = plane_of(target.picture, p);
        const size_t n = block_bytes(plane.width, plane.height, plane.stride, plane.sample_bytes);
        for (size_t k = 0; k < n; ++k) {
            plane.samples[k] = in.sample(k + static_cast<size_t>(p) * 65536 + salt);
        }
        if (plane.sample_bytes == 1) {
            continue;
        }
        for (int32_t row = 0; row < plane.height; ++row) {
            for (int32_t column = 0; column < plane.width; ++column) {
                set_sample(plane, row, column, sample_at(plane, row, column) & peak);
            }
        }
    }
}

// The reconstruction as the original plus a difference of -3 to 3 per
// sample, byte % 7 - 3 of the sample's first byte, clipped to the range; gap
// bytes as the input gives them.
void fill_close(FuzzPicture& target, const Picture& original, FuzzBytes& in, size_t salt) {
    const int32_t peak = sample_peak(target.picture.bit_depth);
    for (int p = 0; p < 3; ++p) {
        const Plane& plane = plane_of(target.picture, p);
        const Plane& from = plane_of(original, p);
        const size_t n = block_bytes(plane.width, plane.height, plane.stride, plane.sample_bytes);
        for (size_t k = 0; k < n; ++k) {
            plane.samples[k] = in.sample(k + static_cast<size_t>(p) * 65536 + salt);
        }
        for (int32_t row = 0; row < plane.height; ++row) {
            const uint8_t* bytes = plane.samples + static_cast<std::ptrdiff_t>(row) * plane.stride;
            for (int32_t column = 0; column < plane.width; ++column) {
                const int32_t difference = bytes[column * plane.sample_bytes] % 7 - 3;
                const int32_t value = sample_at(from, row, column) + difference;
                set_sample(plane, row, column, value < 0 ? 0 : value > peak ? peak : value);
            }
        }
    }
}

// The next rectangle of the input, one the tool accepts on a luma plane of
// width x height.
RoiRect read_rect(FuzzBytes& in, int32_t width, int32_t height) {
    RoiRect rect;
    const uint8_t id = in.byte();
    rect.id = id < 0xF0 ? id % 8 - 2 : FUZZ_EDGE_VALUES[id - 0xF0];
    const uint8_t shape = in.byte();
    if (shape % 8 != 0) {
        rect.x = in.byte() % width;
        rect.y = in.byte() % height;
        rect.width = 1 + in.byte() % (width - rect.x);
        rect.height = 1 + in.byte() % (height - rect.y);
        return rect;
    }
    rect.x = fuzz_rect_value(in);
    rect.y = fuzz_rect_value(in);
    const int32_t side = fuzz_rect_value(in) & std::numeric_limits<int32_t>::max();
    const int zero = shape / 8 % 3;
    rect.width = zero == 1 ? side : 0;
    rect.height = zero == 0 ? side : 0;
    return rect;
}

void print_rects(const std::vector<RoiRect>& rects) {
    for (const RoiRect& r : rects) {
        std::fprintf(stderr, "  rectangle id %d: (%d, %d, %d, %d)\n", r.id, r.x, r.y, r.width,
                     r.height);
    }
}

[[noreturn]] void mismatch(const std::vector<RoiRect>& rects, SimdLevel level,
                           const std::string& what, const PlaneFigures& tool,
                           const ModelSums& model) {
    std::fprintf(stderr,
                 "frame_figures_measure differs from the model at level %s, %s:\n"
                 "  ssd %.17g (model %.17g), n %.17g (model %.17g),\n"
                 "  windows %lld (model %lld), ssim_sum %.17g (model %.17g)\n",
                 simd_level_name(level), what.c_str(), tool.ssd, model.ssd, tool.n, model.n,
                 static_cast<long long>(tool.windows), static_cast<long long>(model.windows),
                 tool.ssim_sum, model.ssim_sum);
    print_rects(rects);
    std::abort();
}

FUZZ_MODEL void check_sums(const std::vector<RoiRect>& rects, SimdLevel level,
                           const std::string& what, const PlaneFigures& tool,
                           const ModelSums& model) {
    const bool ssim_close =
        std::fabs(tool.ssim_sum - model.ssim_sum) <= 1e-12 * (1.0 + std::fabs(model.ssim_sum));
    if (tool.ssd != model.ssd || tool.n != model.n || tool.windows != model.windows ||
        !ssim_close) {
        mismatch(rects, level, what, tool, model);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzBytes in(data, size);
    const int32_t width = 2 + 2 * (in.byte() % 32);
    const int32_t height = 2 + 2 * (in.byte() % 24);
    const uint8_t format = in.byte();
    const int32_t depth_code = format % 16;
    const int32_t bit_depth = depth_code < 8 ? 8 : depth_code + 1;
    const bool with_ssim = (format & 0x10) != 0;
    const bool line_read = (format & 0x20) != 0;
    const bool laid_out = (format & 0x40) != 0;
    const bool close = (format & 0x80) != 0;
    PlaneLayout org_layout;
    PlaneLayout rec_layout;
    if (laid_out) {
        const uint8_t org_gaps = in.byte();
        const uint8_t rec_gaps = in.byte();
        const uint8_t leads = in.byte();
        org_layout = {org_gaps % 16, org_gaps / 16, leads % 4u};
        rec_layout = {rec_gaps % 16, rec_gaps / 16, leads / 4u % 4u};
    }
    std::vector<RoiRect> rects(in.byte() % 17u);
    for (RoiRect& rect : rects) {
        rect = read_rect(in, width, height);
    }

    FuzzPicture original(width, height, bit_depth, org_layout);
    FuzzPicture reconstructed(width, height, bit_depth, rec_layout);
    fill_samples(original, in, 0);
    if (close) {
        fill_close(reconstructed, original.picture, in, 5);
    } else {
        fill_samples(reconstructed, in, 5);
    }

    const ModelFrame model =
        model_figures(original.picture, reconstructed.picture, rects, with_ssim);

    FrameFiguresWorkspace workspace;
    FrameFigures figures;
    // Leftovers that measuring must replace.
    for (RegionFigures& region : figures.region) {
        for (PlaneFigures& plane : region.plane) {
            plane = PlaneFigures{1e300, -1.0, std::nan(""), 99};
        }
    }
    figures.ids.push_back(IdFigures{12345, figures.region[0]});
    figures.rects = 77;
    figures.line_read = !line_read;

    for (int l = 0; l < SIMD_LEVEL_COUNT; ++l) {
        const auto level = static_cast<SimdLevel>(l);
        if (!simd_level_supported(level)) {
            continue;
        }
        roi_quality_kernels_select(level);
        frame_figures_measure(original.picture, reconstructed.picture, rects, line_read, with_ssim,
                              workspace, figures);
        FUZZ_CHECK(figures.line_read == line_read);
        FUZZ_CHECK(figures.rects == rects.size());
        for (int region = 0; region < REGION_COUNT; ++region) {
            for (int p = 0; p < PLANE_COUNT; ++p) {
                check_sums(rects, level, std::string(REGION_NAMES[region]) + " " + PLANE_NAMES[p],
                           figures.region[region].plane[p], model.region[region][p]);
            }
        }
        if (figures.ids.size() != model.ids.size()) {
            std::fprintf(stderr, "level %s: %zu ids, the model %zu\n", simd_level_name(level),
                         figures.ids.size(), model.ids.size());
            print_rects(rects);
            std::abort();
        }
        size_t k = 0;
        for (const auto& [id, sums] : model.ids) {
            FUZZ_CHECK(figures.ids[k].id == id);
            for (int p = 0; p < PLANE_COUNT; ++p) {
                check_sums(rects, level, "id " + std::to_string(id) + " " + PLANE_NAMES[p],
                           figures.ids[k].figures.plane[p], sums[static_cast<size_t>(p)]);
            }
            ++k;
        }
    }
    roi_quality_kernels_select(SimdLevel::REFERENCE);
    return 0;
}
