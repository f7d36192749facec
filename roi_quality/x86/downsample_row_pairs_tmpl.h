// The row schedule of the one-sweep stage in its AVX2 and AVX-512 forms:
// output rows two at a time, each pair after the horizontal sums of the rows
// it needs that are not yet in the ring.
//
// The including file defines, in its unnamed namespace and before including
// this header, the vector form's FusedConstants and fused_constants(),
// FusedRowAddress (the type of a ring row's address as its vertical sums take
// it), horizontal_row(row, width, sums, constants) (all width / 2 biased sums
// of one row into a ring slot) and vertical_rows<ROWS>(rows, columns,
// destinations, constants) (ROWS output rows from the ring rows 2k - 6 ...
// 2k + 2 ROWS + 4), and the macros ROI_FUSED_TARGET (the form's target
// attribute) and ROI_INLINE. Including it defines fused_row_pairs(), the body
// of the form's entry point.

#include "downsample_x86.h"

#include <cstddef>
#include <cstdint>

namespace {

// Output rows k ... k + ROWS - 1 of the stage: first the horizontal sums of
// the rows they need that are not yet in the ring, then the rows themselves.
// Writing them over plane rows k ... k + ROWS - 1 is safe: those rows are
// in the ring by then, and the rows still to be read all lie below the last
// one needed, 2 (k + ROWS - 1) + 6.
template <size_t ROWS>
ROI_FUSED_TARGET ROI_INLINE void output_rows(uint8_t* plane, int32_t width, int32_t height,
                                             int32_t plane_stride, const DownsampleRing& ring,
                                             int32_t k, int32_t& next, const FusedConstants& c) {
    const int32_t count = static_cast<int32_t>(ROWS);
    const int32_t last_needed = 2 * (k + count - 1) + 6;
    const int32_t needed = last_needed < height - 1 ? last_needed : height - 1;
    for (; next <= needed; ++next) {
        horizontal_row(plane + static_cast<std::ptrdiff_t>(next) * plane_stride, width,
                       ring.row(next), c);
    }
    FusedRowAddress rows[2 * ROWS + 11];
    for (size_t i = 0; i < 2 * ROWS + 11; ++i) {
        rows[i] = ring.row(downsample_clamp(2 * k - 6 + static_cast<int32_t>(i), height));
    }
    uint8_t* destinations[ROWS];
    for (size_t q = 0; q < ROWS; ++q) {
        destinations[q] =
            plane + static_cast<std::ptrdiff_t>(k + static_cast<int32_t>(q)) * plane_stride;
    }
    vertical_rows<ROWS>(rows, width / 2, destinations, c);
}

// One stage of the width x height region at the top left of `plane`, in
// place, with its ring in the work plane's first rows.
ROI_FUSED_TARGET ROI_INLINE void fused_row_pairs(uint8_t* plane, int32_t width, int32_t height,
                                                 int32_t plane_stride, int32_t* work,
                                                 int32_t work_stride) {
    const FusedConstants c = fused_constants();
    const int32_t outputs = height / 2;
    const DownsampleRing ring(work, work_stride, width, height);
    int32_t next = 0; // the next row whose horizontal sums go into the ring
    // Two output rows at a time need rows 2k - 6 ... 2k + 8 at once, 15 of the
    // ring's 16 slots.
    static_assert(DOWNSAMPLE_RING_ROWS >= 15, "the ring holds the rows of two output rows");
    int32_t k = 0;
    for (; k + 1 < outputs; k += 2) {
        output_rows<2>(plane, width, height, plane_stride, ring, k, next, c);
    }
    if (k < outputs) {
        output_rows<1>(plane, width, height, plane_stride, ring, k, next, c);
    }
}

} // namespace
