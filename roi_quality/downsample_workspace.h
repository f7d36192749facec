#pragma once

#include "downsample_kernel.h"

#include <cstdint>
#include <memory>

// The integer work plane of the spatial downsampler. A region of 8-bit samples
// is loaded into the top-left corner of the work plane, filtered there in place
// into its top-left quarter, and stored back as clipped bytes. One workspace
// sized for the luma plane serves every plane, stage and frame of a run.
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

    // Filters the width x height region at the top left of the work plane into
    // its top-left (width / 2) x (height / 2) corner: the horizontal pass, then
    // the vertical pass. The results are rounded but not clipped.
    void downsample_region(int32_t width, int32_t height, const DownsampleKernel& kernel);

    // The first half of downsample_region: every row r below height gets, in
    // columns j below width / 2, the kernel sum centred on column 2j of the row
    // as it was before the pass (scale: normaliser). Other columns keep their values.
    void horizontal_pass(int32_t width, int32_t height, const DownsampleKernel& kernel);

    // The second half of downsample_region: every column x below width / 2
    // gets, in rows k below height / 2, the kernel sum centred on row 2k of
    // the column as it was before the pass, plus (N * N) / 2 and divided by
    // N * N with truncation toward zero, N being the normaliser. Other rows
    // keep their values.
    void vertical_pass(int32_t width, int32_t height, const DownsampleKernel& kernel);

    // Writes the width x height region at the top left of the work plane to
    // `destination` (rows `destination_stride` bytes apart), each value passed
    // through clip_value(value, low, high). low and high are expected to lie
    // within 0 ... 255.
    void store_region(uint8_t* destination, int32_t width, int32_t height,
                      int32_t destination_stride, int32_t low, int32_t high) const;

    // One downsampling stage of the width x height region of bytes at `plane`
    // (rows `plane_stride` bytes apart), in place. Stores exactly the bytes
    // that load_region(plane, width, height, plane_stride), then
    // downsample_region(width, height, kernel), then store_region(plane,
    // width / 2, height / 2, plane_stride, 0, 255) store, and changes no other
    // byte. May use the first height rows and width columns of the work plane,
    // whose contents are unspecified afterwards, and row_scratch.
    //
    // With the fixed kernel DOWNSAMPLE_KERNEL, a vector level and a region wide
    // enough, it runs in one sweep over the region and never builds the 32-bit
    // copy (downsample_kernels_simd.h); otherwise it makes the three calls.
    void downsample_region_in_place(uint8_t* plane, int32_t width, int32_t height,
                                    int32_t plane_stride, const DownsampleKernel& kernel);

    // The operations above run the vector form of the current SimdLevel
    // (cpu_dispatch.h) where there is one, with the same results as these plain
    // forms, which are the reference every vector form is tested against. The
    // vector forms of the passes give those results for any kernel, wherever
    // the plain form's 32-bit sums do not overflow.
    void load_region_reference(const uint8_t* source, int32_t width, int32_t height,
                               int32_t source_stride);
    void downsample_region_reference(int32_t width, int32_t height, const DownsampleKernel& kernel);
    void horizontal_pass_reference(int32_t width, int32_t height, const DownsampleKernel& kernel);
    void vertical_pass_reference(int32_t width, int32_t height, const DownsampleKernel& kernel);
    void store_region_reference(uint8_t* destination, int32_t width, int32_t height,
                                int32_t destination_stride, int32_t low, int32_t high) const;
    // load_region_reference, downsample_region_reference and
    // store_region_reference(plane, width / 2, height / 2, plane_stride, 0, 255).
    void downsample_region_in_place_reference(uint8_t* plane, int32_t width, int32_t height,
                                              int32_t plane_stride, const DownsampleKernel& kernel);

    // low when value < low; otherwise high when value > high; otherwise value.
    static int32_t clip_value(int32_t value, int32_t low, int32_t high);

    // Distance in ints between the starts of two rows of the work plane.
    int32_t stride = 0;
    // The work plane: the value at row r, column x is element r * stride + x.
    std::unique_ptr<int32_t[]> samples;
    // Sums of one row or one column until they are written back into the work plane.
    std::unique_ptr<int32_t[]> row_scratch;
};
