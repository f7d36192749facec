#pragma once

// The dyadic spatial downsampler: halves a picture in place, stage by stage,
// with one fixed, symmetric, separable 15-tap filter.
//
// DownsampleWorkspace holds the integer work plane and the plain two-pass
// form of a stage, which is the reference: every faster form gives exactly its
// bytes. The kernel table DownsampleKernels holds the form of a stage that
// each instruction-set level runs (its x86 forms are in x86/), and
// downsample_picture runs the stages through the table selected for the run.

#include "picture.h"
#include "simd_level.h"

#include <cstdint>
#include <memory>

// The filter: tap t multiplies the input sample at position t - 7 relative to
// the centre sample. The taps sum to 64; the taps at even and at odd
// positions each sum to 32, so a line that alternates between two values
// filters to their mean. A separable pass over rows and columns is divided by
// 64 * 64 = 4096 once, at the end.
inline constexpr int32_t DOWNSAMPLE_FILTER_TAPS = 15;
inline constexpr int32_t DOWNSAMPLE_FILTER_CENTRE = 7;
inline constexpr int32_t DOWNSAMPLE_FILTER[DOWNSAMPLE_FILTER_TAPS] = {0,  2, 0,  -4, -3, 5, 19, 26,
                                                                      19, 5, -3, -4, 0,  2, 0};
inline constexpr int32_t DOWNSAMPLE_FILTER_SUM = 64;

// The integer work plane of the spatial downsampler and the plain form of a
// stage. A region of 8-bit or 16-bit samples is loaded into the top-left
// corner of the work plane, filtered there in place into its top-left
// quarter, and stored back as clipped samples of the same size. The passes
// are the same for both: the sums of 16-bit samples lie in -14 * 65535 ...
// 78 * 65535 after the horizontal pass and within about +-4e8 after the
// vertical one, well inside 32 bits. One workspace sized for the luma plane serves every
// plane, stage and frame of a run.
class DownsampleWorkspace {
  public:
    DownsampleWorkspace() = default;
    // Releases `samples`, then `row_scratch`.
    ~DownsampleWorkspace();
    DownsampleWorkspace(const DownsampleWorkspace&) = delete;
    DownsampleWorkspace& operator=(const DownsampleWorkspace&) = delete;

    // Releases any arrays held, sets `stride` to width and allocates `samples`
    // (width * height ints) and `row_scratch` (max(width, height) ints), both
    // uninitialised. Fatal ("malloc failed") for a negative size, a size whose
    // arrays cannot be expressed in bytes, or a failed allocation.
    void alloc(int32_t width, int32_t height);

    // Copies the width x height region of bytes at `source` (rows
    // `source_stride` bytes apart) into the top-left corner of the work plane.
    void load_region(const uint8_t* source, int32_t width, int32_t height, int32_t source_stride);

    // The same for a region of 16-bit samples (words in the machine's byte
    // order) at `source`, rows `source_stride_bytes` bytes apart. The source
    // may start at any byte.
    void load_region_16(const uint8_t* source, int32_t width, int32_t height,
                        int32_t source_stride_bytes);

    // Filters the width x height region at the top left of the work plane into
    // its top-left (width / 2) x (height / 2) corner: the horizontal pass, then
    // the vertical pass. The results are rounded but not clipped.
    void downsample_region(int32_t width, int32_t height);

    // The first half of downsample_region: every row r below height gets, in
    // columns j below width / 2, the filter sum centred on column 2j of the
    // row as it was before the pass (scale: DOWNSAMPLE_FILTER_SUM). Other
    // columns keep their values.
    void horizontal_pass(int32_t width, int32_t height);

    // The second half of downsample_region: every column x below width / 2
    // gets, in rows k below height / 2, the filter sum centred on row 2k of
    // the column as it was before the pass, plus 2048 and divided by 4096
    // with truncation toward zero. Other rows keep their values.
    void vertical_pass(int32_t width, int32_t height);

    // Writes the width x height region at the top left of the work plane to
    // `destination` (rows `destination_stride` bytes apart), each value
    // clipped to 0 ... 255.
    void store_region(uint8_t* destination, int32_t width, int32_t height,
                      int32_t destination_stride) const;

    // The same for 16-bit samples: each value clipped to 0 ... peak (at most
    // 65535) and written as a word to `destination` (rows
    // `destination_stride_bytes` bytes apart), which may start at any byte.
    void store_region_16(uint8_t* destination, int32_t width, int32_t height,
                         int32_t destination_stride_bytes, int32_t peak) const;

    // low when value < low; otherwise high when value > high; otherwise value.
    static int32_t clip_value(int32_t value, int32_t low, int32_t high);

    // Distance in ints between the starts of two rows of the work plane.
    int32_t stride = 0;
    // The work plane: the value at row r, column x is element r * stride + x.
    std::unique_ptr<int32_t[]> samples;
    // Sums of one row or one column until they are written back into the work plane.
    std::unique_ptr<int32_t[]> row_scratch;
};

// One stage of the width x height region of bytes at `plane` (rows `stride`
// bytes apart), in place: stores exactly the bytes that load_region, then
// downsample_region, then store_region of the (width / 2) x (height / 2)
// result store, and changes no other byte of the plane. May use the first
// height rows and width columns of the workspace's work plane, whose contents
// are unspecified afterwards, and its row scratch. The workspace must have
// been sized for at least width x height.
using DownsampleStage = void (*)(DownsampleWorkspace& workspace, uint8_t* plane, int32_t width,
                                 int32_t height, int32_t stride);

// One stage of a region of 16-bit samples at `plane` (rows `stride_bytes`
// bytes apart), in place, each result clipped to 0 ... peak: stores exactly
// the words that load_region_16, then downsample_region, then store_region_16
// with `peak` store, and changes no other byte of the plane. Otherwise as
// DownsampleStage.
using DownsampleStage16 = void (*)(DownsampleWorkspace& workspace, uint8_t* plane, int32_t width,
                                   int32_t height, int32_t stride_bytes, int32_t peak);

// The downsampler's kernel table.
struct DownsampleKernels {
    DownsampleStage stage;      // planes of 8-bit samples
    DownsampleStage16 stage_16; // planes of 16-bit samples
};

// The plain form of a stage: load_region, downsample_region, store_region.
void downsample_stage_reference(DownsampleWorkspace& workspace, uint8_t* plane, int32_t width,
                                int32_t height, int32_t stride);

// The plain form of a stage of 16-bit samples: load_region_16,
// downsample_region, store_region_16.
void downsample_stage_16_reference(DownsampleWorkspace& workspace, uint8_t* plane, int32_t width,
                                   int32_t height, int32_t stride_bytes, int32_t peak);

// Fills `kernels` with the forms of `level` (which the machine must run): the
// reference forms first, then each level's forms up to `level` in rising
// order, each replacing the entries it has a faster form of.
void downsample_kernels_init(DownsampleKernels& kernels, SimdLevel level);

#if defined(__x86_64__)
// The x86 part of downsample_kernels_init (x86/downsample_init.cpp).
void downsample_kernels_init_x86(DownsampleKernels& kernels, SimdLevel level);
#endif

// Makes downsample_picture run the forms of `level` from now on. Until the
// first call it runs the reference forms.
void downsample_kernels_select(SimdLevel level);

// The table downsample_picture runs.
const DownsampleKernels& downsample_kernels();

// Halves the picture `stages` times in place. After s stages of a picture
// whose planes are W x H and (W / 2) x (H / 2), the top-left (W / 2^s) x
// (H / 2^s) samples of `y` and ((W / 2) / 2^s) x ((H / 2) / 2^s) samples of
// `u` and `v` hold the result, and the planes' width and height are those
// sizes; their strides stay, and samples outside the result regions keep
// their values. Planes of 16-bit samples (sample_bytes 2) run the 16-bit
// entry, clipped to sample_peak(picture.bit_depth); the others the 8-bit
// entry. With stages 0 or less nothing is touched. The workspace must
// have been sized with alloc for at least the `y` plane's width and height.
void downsample_picture(Picture& picture, DownsampleWorkspace& workspace, int32_t stages);
