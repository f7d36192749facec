#include "downsample.h"

#include "fatal.h"

#include <cstddef>
#include <cstring>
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

void DownsampleWorkspace::load_region(const uint8_t* source, int32_t width, int32_t height,
                                      int32_t source_stride) {
    for (int32_t r = 0; r < height; ++r) {
        const uint8_t* source_row = row_start(source, r, source_stride);
        int32_t* work_row = row_start(samples.get(), r, stride);
        for (int32_t x = 0; x < width; ++x) {
            work_row[x] = source_row[x];
        }
    }
}

void DownsampleWorkspace::load_region_16(const uint8_t* source, int32_t width, int32_t height,
                                         int32_t source_stride_bytes) {
    for (int32_t r = 0; r < height; ++r) {
        const uint8_t* source_row = row_start(source, r, source_stride_bytes);
        int32_t* work_row = row_start(samples.get(), r, stride);
        for (int32_t x = 0; x < width; ++x) {
            uint16_t word = 0;
            std::memcpy(&word, source_row + 2 * static_cast<std::ptrdiff_t>(x), sizeof word);
            work_row[x] = word;
        }
    }
}

void DownsampleWorkspace::downsample_region(int32_t width, int32_t height) {
    horizontal_pass(width, height);
    vertical_pass(width, height);
}

void DownsampleWorkspace::horizontal_pass(int32_t width, int32_t height) {
    const int32_t outputs = width / 2;
    int32_t* scratch = row_scratch.get();
    for (int32_t r = 0; r < height; ++r) {
        int32_t* row = row_start(samples.get(), r, stride);
        // All sums of the row go to the scratch line first, because writing
        // output j into column j at once would overwrite inputs of later outputs.
        for (int32_t j = 0; j < outputs; ++j) {
            const int32_t centre = 2 * j;
            int32_t sum = 0;
            for (int32_t t = 0; t < DOWNSAMPLE_FILTER_TAPS; ++t) {
                const int32_t x = clamped_position(centre, t - DOWNSAMPLE_FILTER_CENTRE, width);
                sum += DOWNSAMPLE_FILTER[t] * row[x];
            }
            scratch[j] = sum;
        }
        for (int32_t j = 0; j < outputs; ++j) {
            row[j] = scratch[j];
        }
    }
}

void DownsampleWorkspace::vertical_pass(int32_t width, int32_t height) {
    const int32_t columns = width / 2;
    const int32_t outputs = height / 2;
    constexpr int32_t divisor = DOWNSAMPLE_FILTER_SUM * DOWNSAMPLE_FILTER_SUM;
    constexpr int32_t rounding = divisor / 2;
    int32_t* scratch = row_scratch.get();
    int32_t* base = samples.get();
    for (int32_t x = 0; x < columns; ++x) {
        // As in the horizontal pass, every sum of the column is formed from
        // the column as it was before any result is written back.
        for (int32_t k = 0; k < outputs; ++k) {
            const int32_t centre = 2 * k;
            int32_t sum = 0;
            for (int32_t t = 0; t < DOWNSAMPLE_FILTER_TAPS; ++t) {
                const int32_t r = clamped_position(centre, t - DOWNSAMPLE_FILTER_CENTRE, height);
                sum += DOWNSAMPLE_FILTER[t] * row_start(base, r, stride)[x];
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

void DownsampleWorkspace::store_region(uint8_t* destination, int32_t width, int32_t height,
                                       int32_t destination_stride) const {
    for (int32_t r = 0; r < height; ++r) {
        uint8_t* destination_row = row_start(destination, r, destination_stride);
        const int32_t* work_row = row_start(samples.get(), r, stride);
        for (int32_t x = 0; x < width; ++x) {
            destination_row[x] = static_cast<uint8_t>(clip_value(work_row[x], 0, 255));
        }
    }
}

void DownsampleWorkspace::store_region_16(uint8_t* destination, int32_t width, int32_t height,
                                          int32_t destination_stride_bytes, int32_t peak) const {
    for (int32_t r = 0; r < height; ++r) {
        uint8_t* destination_row = row_start(destination, r, destination_stride_bytes);
        const int32_t* work_row = row_start(samples.get(), r, stride);
        for (int32_t x = 0; x < width; ++x) {
            const auto word = static_cast<uint16_t>(clip_value(work_row[x], 0, peak));
            std::memcpy(destination_row + 2 * static_cast<std::ptrdiff_t>(x), &word, sizeof word);
        }
    }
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

void downsample_stage_reference(DownsampleWorkspace& workspace, uint8_t* plane, int32_t width,
                                int32_t height, int32_t stride) {
    workspace.load_region(plane, width, height, stride);
    workspace.downsample_region(width, height);
    workspace.store_region(plane, width / 2, height / 2, stride);
}

void downsample_stage_16_reference(DownsampleWorkspace& workspace, uint8_t* plane, int32_t width,
                                   int32_t height, int32_t stride_bytes, int32_t peak) {
    workspace.load_region_16(plane, width, height, stride_bytes);
    workspace.downsample_region(width, height);
    workspace.store_region_16(plane, width / 2, height / 2, stride_bytes, peak);
}

void downsample_kernels_init(DownsampleKernels& kernels, SimdLevel level) {
    kernels.stage = downsample_stage_reference;
    kernels.stage_16 = downsample_stage_16_reference;
#if defined(__x86_64__)
    downsample_kernels_init_x86(kernels, level);
#else
    static_cast<void>(level);
#endif
}

namespace {

// The table of the run; the reference forms until a level is selected.
DownsampleKernels active_kernels = {downsample_stage_reference, downsample_stage_16_reference};

} // namespace

void downsample_kernels_select(SimdLevel level) {
    downsample_kernels_init(active_kernels, level);
}

const DownsampleKernels& downsample_kernels() {
    return active_kernels;
}

void downsample_picture(Picture& picture, DownsampleWorkspace& workspace, int32_t stages) {
    const DownsampleStage stage = active_kernels.stage;
    const DownsampleStage16 stage_16 = active_kernels.stage_16;
    const int32_t peak = sample_peak(picture.bit_depth);
    for (int32_t done = 0; done < stages; ++done) {
        Plane* const planes[3] = {&picture.y, &picture.u, &picture.v};
        // A luma region narrower or lower than 2 samples yields nothing, and
        // the chroma regions are smaller still: the planes only shrink.
        const bool filtered = picture.y.width >= 2 && picture.y.height >= 2;
        for (Plane* plane : planes) {
            if (filtered && plane->sample_bytes == 2) {
                stage_16(workspace, plane->samples, plane->width, plane->height, plane->stride,
                         peak);
            } else if (filtered) {
                stage(workspace, plane->samples, plane->width, plane->height, plane->stride);
            }
            plane->width /= 2;
            plane->height /= 2;
        }
        if (picture.y.width == 0 && picture.y.height == 0) {
            break; // every later stage leaves empty planes empty
        }
    }
}
