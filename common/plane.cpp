#include "plane.h"

#include "address_sanitizer.h"
#include "fatal.h"

#include <cstdint>
#include <cstdlib>
#include <limits>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

// The rounding up to whole alignment units leaves bytes past the plane's
// block that nothing may touch; under AddressSanitizer they are marked so,
// and an access to them is reported as one past the block would be.
void forbid_padding(uint8_t* block, size_t used, size_t size) {
#if defined(ROI_ADDRESS_SANITIZER)
    ASAN_POISON_MEMORY_REGION(block + used, size - used);
#else
    static_cast<void>(block);
    static_cast<void>(used);
    static_cast<void>(size);
#endif
}

// Calls `move`(start, bytes) for the plane's samples in file order: once for
// the whole block when its rows have no gaps, as they lie in the file, else
// once per row. An empty plane makes no call.
template <typename Move> void plane_blocks(const Plane& plane, Move move) {
    if (plane_byte_count(plane) == 0) {
        return;
    }
    if (plane.stride == plane_row_bytes(plane)) {
        move(plane.samples, static_cast<size_t>(plane_byte_count(plane)));
        return;
    }
    for (int32_t r = 0; r < plane.height; ++r) {
        move(plane_row(plane, r), static_cast<size_t>(plane_row_bytes(plane)));
    }
}

} // namespace

uint64_t plane_byte_count(const Plane& plane) {
    if (plane.width <= 0 || plane.height <= 0) {
        return 0;
    }
    return static_cast<uint64_t>(plane.width) * static_cast<uint64_t>(plane.height) *
           static_cast<uint64_t>(plane.sample_bytes);
}

void plane_alloc(Plane& plane) {
    if (plane.width < 0 || plane.height < 0 || plane.sample_bytes < 1 || plane.sample_bytes > 2 ||
        plane_row_bytes(plane) > INT32_MAX) {
        fatal_error("\nERROR: malloc failed!\n\n");
    }
    plane.stride = static_cast<int32_t>(plane_row_bytes(plane));
    const uint64_t bytes = plane_byte_count(plane);
    const size_t unit = bytes >= LARGE_PLANE_BYTES ? LARGE_PLANE_ALIGNMENT : PLANE_ALIGNMENT;
    // One extra byte keeps a zero-length block a valid, distinct allocation;
    // the size is rounded up to a whole number of alignment units.
    if (bytes > std::numeric_limits<size_t>::max() - unit) {
        fatal_error("\nERROR: malloc failed!\n\n");
    }
    const size_t size = (static_cast<size_t>(bytes) + unit) / unit * unit;
    void* block = std::aligned_alloc(unit, size);
    if (block == nullptr) {
        fatal_error("\nERROR: malloc failed!\n\n");
    }
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Advice only: where the kernel has no large pages to give, the plane
    // works the same with small ones.
    if (unit == LARGE_PLANE_ALIGNMENT) {
        static_cast<void>(madvise(block, size, MADV_HUGEPAGE));
    }
#endif
    plane.samples = static_cast<uint8_t*>(block);
    forbid_padding(plane.samples, static_cast<size_t>(bytes) + 1, size);
}

void plane_free(Plane& plane) {
    std::free(plane.samples);
    plane.samples = nullptr;
}

void plane_read(Plane& plane, std::FILE* stream) {
    plane_blocks(plane, [stream](uint8_t* block, size_t bytes) {
        if (std::fread(block, 1, bytes, stream) != bytes) {
            fatal_error("\nERROR: while reading from input file!\n\n");
        }
    });
}

void plane_write(const Plane& plane, std::FILE* stream) {
    plane_blocks(plane, [stream](const uint8_t* block, size_t bytes) {
        if (std::fwrite(block, 1, bytes, stream) != bytes) {
            fatal_error("\nERROR: while writing for output file!\n\n");
        }
    });
}
