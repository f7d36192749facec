#include "downsample_workspace.h"

#include "cpu_dispatch.h"
#include "downsample_kernels_simd.h"
#include "fatal.h"

#include <cstddef>
#include <limits>
#include <new>

namespace {

// Allocates `count` ints, or ends the run when that is impossible.
std::unique_ptr<int32_t[]> allocate_ints(uint64_t count) {
    // Indices into the arrays are formed as ptrdiff_t, which also bounds what
    // an array new-expression accepts.
    constexpr auto most =
        static_cast<uint64_t>(std::numeric_limits<std::ptrdiff_t>::max()) / sizeof(int32_t);
    if (count > most) {
        fatal_error("\nERROR: malloc failed!\n\n");
    }
    int32_t* block = new (std::nothrow) int32_t[static_cast<size_t>(count)];
    if (block == nullptr) {
        fatal_error("\nERROR: malloc failed!\n\n");
    }
    return std::unique_ptr<int32_t[]>(block);
}

// Index of the sample that position centre + offset reads on a line of n
// samples: positions before the first sample read the first, positions after
// the last read the last. Written so that no intermediate value can overflow.
int32_t clamped_position(int32_t centre, int32_t offset, int32_t n) {
    if (offset < 0) {
        return centre >= -offset ? centre + offset : 0;
    }
    return centre < n - offset ? centre + offset : n - 1;
}

// Start of row `row` of a plane whose rows are `stride` elements apart.
template <typename T> T* row_start(T* base, int32_t row, int32_t stride) {
    return base + static_cast<std::ptrdiff_t>(row) * static_cast<std::ptrdiff_t>(stride);
}

} // namespace

DownsampleWorkspace::~DownsampleWorkspace() {
    samples.reset();
    row_scratch.reset();
}

void DownsampleWorkspace::alloc(int32_t width, int32_t height) {
    samples.reset();
    row_scratch.reset();
    stride = 0;
    if (width < 0 || height < 0) {
        fatal_error("\nERROR: malloc failed!\n\n");
    }
    stride = width;
    samples = allocate_ints(static_cast<uint64_t>(width) * static_cast<uint64_t>(height));
    row_scratch = allocate_ints(static_cast<uint64_t>(width > height ? width : height));
}

void DownsampleWorkspace::load_region_reference(const uint8_t* source, int32_t width,
                                                int32_t height, int32_t source_stride) {
    for (int32_t r = 0; r < height; ++r) {
        const uint8_t* source_row = row_start(source, r, source_stride);
        int32_t* work_row = row_start(samples.get(), r, stride);
        for (int32_t x = 0; x < width; ++x) {
            work_row[x] = source_row[x];
        }
    }
}

void DownsampleWorkspace::downsample_region_reference(int32_t width, int32_t height,
                                                      const DownsampleKernel& kernel) {
    horizontal_pass_reference(width, height, kernel);
    vertical_pass_reference(width, height, kernel);
}

void DownsampleWorkspace::horizontal_pass_reference(int32_t width, int32_t height,
                                                    const DownsampleKernel& kernel) {
    const int32_t outputs = width / 2;
    int32_t* scratch = row_scratch.get();
    for (int32_t r = 0; r < height; ++r) {
        int32_t* row = row_start(samples.get(), r, stride);
        // All sums of the row go to the scratch line first, because writing
        // output j into column j at once would overwrite inputs of later outputs.
        for (int32_t j = 0; j < outputs; ++j) {
            const int32_t centre = 2 * j;
            int32_t sum = 0;
            for (int32_t t = 0; t < DOWNSAMPLE_KERNEL_TAPS; ++t) {
                const int32_t x = clamped_position(centre, t - DOWNSAMPLE_KERNEL_CENTRE, width);
                sum += kernel.taps[t] * row[x];
            }
            scratch[j] = sum;
        }
        for (int32_t j = 0; j < outputs; ++j) {
            row[j] = scratch[j];
        }
    }
}

void DownsampleWorkspace::vertical_pass_reference(int32_t width, int32_t height,
                                                  const DownsampleKernel& kernel) {
    const int32_t columns = width / 2;
    const int32_t outputs = height / 2;
    const int32_t divisor = kernel.normaliser * kernel.normaliser;
    const int32_t rounding = divisor / 2;
    int32_t* scratch = row_scratch.get();
    int32_t* base = samples.get();
    for (int32_t x = 0; x < columns; ++x) {
        // As in the horizontal pass, every sum of the column is formed from
        // the column as it was before any result is written back.
        for (int32_t k = 0; k < outputs; ++k) {
            const int32_t centre = 2 * k;
            int32_t sum = 0;
            for (int32_t t = 0; t < DOWNSAMPLE_KERNEL_TAPS; ++t) {
                const int32_t r = clamped_position(centre, t - DOWNSAMPLE_KERNEL_CENTRE, height);
                sum += kernel.taps[t] * row_start(base, r, stride)[x];
            }
            scratch[k] = sum;
        }
        for (int32_t k = 0; k < outputs; ++k) {
            // Signed integer division truncates toward zero; negative results
            // are clipped away when the region is stored.
            row_start(base, k, stride)[x] = (scratch[k] + rounding) / divisor;
        }
    }
}

void DownsampleWorkspace::store_region_reference(uint8_t* destination, int32_t width,
                                                 int32_t height, int32_t destination_stride,
                                                 int32_t low, int32_t high) const {
    for (int32_t r = 0; r < height; ++r) {
        uint8_t* destination_row = row_start(destination, r, destination_stride);
        const int32_t* work_row = row_start(samples.get(), r, stride);
        for (int32_t x = 0; x < width; ++x) {
            destination_row[x] = static_cast<uint8_t>(clip_value(work_row[x], low, high));
        }
    }
}

void DownsampleWorkspace::downsample_region_in_place_reference(uint8_t* plane, int32_t width,
                                                               int32_t height, int32_t plane_stride,
                                                               const DownsampleKernel& kernel) {
    load_region_reference(plane, width, height, plane_stride);
    downsample_region_reference(width, height, kernel);
    store_region_reference(plane, width / 2, height / 2, plane_stride, 0, 255);
}

// ---------------------------------------------------------------------------
// The entry points: the vector form of the current level where there is one.

void DownsampleWorkspace::load_region(const uint8_t* source, int32_t width, int32_t height,
                                      int32_t source_stride) {
    switch (simd_level_current()) {
#if defined(__x86_64__)
    case SimdLevel::AVX512_VNNI: // the work-plane passes have no 512-bit forms
    case SimdLevel::AVX512:
    case SimdLevel::AVX2:
        downsample_load_avx2(samples.get(), stride, source, width, height, source_stride);
        return;
    case SimdLevel::SSE2:
        downsample_load_sse2(samples.get(), stride, source, width, height, source_stride);
        return;
#endif
    default:
        load_region_reference(source, width, height, source_stride);
        return;
    }
}

void DownsampleWorkspace::downsample_region(int32_t width, int32_t height,
                                            const DownsampleKernel& kernel) {
    horizontal_pass(width, height, kernel);
    vertical_pass(width, height, kernel);
}

void DownsampleWorkspace::horizontal_pass(int32_t width, int32_t height,
                                          const DownsampleKernel& kernel) {
    switch (simd_level_current()) {
#if defined(__x86_64__)
    case SimdLevel::AVX512_VNNI: // the work-plane passes have no 512-bit forms
    case SimdLevel::AVX512:
    case SimdLevel::AVX2:
        downsample_horizontal_avx2(samples.get(), stride, row_scratch.get(), width, height, kernel);
        return;
    case SimdLevel::SSE2:
        downsample_horizontal_sse2(samples.get(), stride, row_scratch.get(), width, height, kernel);
        return;
#endif
    default:
        horizontal_pass_reference(width, height, kernel);
        return;
    }
}

void DownsampleWorkspace::vertical_pass(int32_t width, int32_t height,
                                        const DownsampleKernel& kernel) {
    switch (simd_level_current()) {
#if defined(__x86_64__)
    case SimdLevel::AVX512_VNNI: // the work-plane passes have no 512-bit forms
    case SimdLevel::AVX512:
    case SimdLevel::AVX2:
        if (downsample_vertical_avx2(samples.get(), stride, row_scratch.get(), width, height,
                                     kernel)) {
            return;
        }
        break;
    case SimdLevel::SSE2:
        if (downsample_vertical_sse2(samples.get(), stride, row_scratch.get(), width, height,
                                     kernel)) {
            return;
        }
        break;
#endif
    default:
        break;
    }
    // The plain form, also for a kernel whose N * N is not a power of two.
    vertical_pass_reference(width, height, kernel);
}

void DownsampleWorkspace::store_region(uint8_t* destination, int32_t width, int32_t height,
                                       int32_t destination_stride, int32_t low,
                                       int32_t high) const {
    switch (simd_level_current()) {
#if defined(__x86_64__)
    case SimdLevel::AVX512_VNNI: // the work-plane passes have no 512-bit forms
    case SimdLevel::AVX512:
    case SimdLevel::AVX2:
        downsample_store_avx2(samples.get(), stride, destination, width, height, destination_stride,
                              low, high);
        return;
    case SimdLevel::SSE2:
        downsample_store_sse2(samples.get(), stride, destination, width, height, destination_stride,
                              low, high);
        return;
#endif
    default:
        store_region_reference(destination, width, height, destination_stride, low, high);
        return;
    }
}

void DownsampleWorkspace::downsample_region_in_place(uint8_t* plane, int32_t width, int32_t height,
                                                     int32_t plane_stride,
                                                     const DownsampleKernel& kernel) {
#if defined(__x86_64__)
    // The widest one-sweep form the level and the region's width allow;
    // regions too narrow for the wider vectors take the narrower ones.
    const SimdLevel level = simd_level_current();
    if (level != SimdLevel::REFERENCE && height >= 2 && downsample_kernel_is_fixed(kernel)) {
        if (level >= SimdLevel::AVX512 && width >= DOWNSAMPLE_FUSED_MIN_WIDTH_AVX512) {
            if (level == SimdLevel::AVX512_VNNI) {
                downsample_fused_avx512_vnni(plane, width, height, plane_stride, samples.get(),
                                             stride);
            } else {
                downsample_fused_avx512(plane, width, height, plane_stride, samples.get(), stride);
            }
            return;
        }
        if (level >= SimdLevel::AVX2 && width >= DOWNSAMPLE_FUSED_MIN_WIDTH_AVX2) {
            downsample_fused_avx2(plane, width, height, plane_stride, samples.get(), stride);
            return;
        }
        if (width >= DOWNSAMPLE_FUSED_MIN_WIDTH_SSE2) {
            downsample_fused_sse2(plane, width, height, plane_stride, samples.get(), stride);
            return;
        }
    }
#endif
    load_region(plane, width, height, plane_stride);
    downsample_region(width, height, kernel);
    store_region(plane, width / 2, height / 2, plane_stride, 0, 255);
}

int32_t DownsampleWorkspace::clip_value(int32_t value, int32_t low, int32_t high) {
    if (value < low) {
        return low;
    }
    if (value > high) {
        return high;
    }
    return value;
}
