#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// One sample plane: `width` x `height` samples of `sample_bytes` bytes each
// (1: 8-bit samples; 2: samples of 9 to 16 bits, each a 16-bit little-endian
// word), rows `stride` bytes apart. The sample at column c, row r starts at
// byte r * stride + c * sample_bytes of `samples`.
// A plane allocated with plane_alloc has stride == width (rows follow each
// other without gaps); a plane may later describe a smaller region of the
// same block, such as the result of the downsampler in its top-left corner,
// by a smaller width and height with the stride unchanged.
struct Plane {
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    uint8_t* samples = nullptr; // owned; null before plane_alloc and after plane_free
    int32_t sample_bytes = 1;
};

// Number of bytes of the plane's samples, width * height * sample_bytes; 0
// for a negative side.
uint64_t plane_byte_count(const Plane& plane);

// Bytes of one row's samples, width * sample_bytes.
inline int64_t plane_row_bytes(const Plane& plane) {
    return static_cast<int64_t>(plane.width) * plane.sample_bytes;
}

// Start of row `row`.
inline uint8_t* plane_row(const Plane& plane, int32_t row) {
    return plane.samples + static_cast<std::ptrdiff_t>(row) * plane.stride;
}

// Alignment of every plane's block, in bytes: a cache line. The operating
// system copies a read or written block fastest when the block and the file
// position are aligned alike; raw 4:2:0 planes of the usual sizes start at
// file offsets that are multiples of 64, and a plain heap block would sit
// 16 bytes off.
inline constexpr size_t PLANE_ALIGNMENT = 64;

// Planes of at least LARGE_PLANE_BYTES (a 1080p luma plane, not its chroma
// planes) start on a LARGE_PLANE_ALIGNMENT boundary and span whole units of
// it, and on Linux the kernel is asked to back them with 2 MiB pages: every
// frame is copied into these planes and swept over, and with 4 KiB pages the
// address translations of a 2 MB plane miss the processor's translation
// caches often. The unused tail of the last unit costs less than one large
// page of memory per large plane.
inline constexpr size_t LARGE_PLANE_BYTES = size_t{1} << 20;
inline constexpr size_t LARGE_PLANE_ALIGNMENT = size_t{2} << 20;

// Sets the stride to the row's bytes and allocates width * height *
// sample_bytes bytes (contents uninitialised), aligned to PLANE_ALIGNMENT, or to
// LARGE_PLANE_ALIGNMENT for large planes. A plane without samples receives a valid zero-length
// block. Fatal when the block cannot be obtained, including for a negative width or height.
void plane_alloc(Plane& plane);

// Releases the samples and sets the pointer to null; harmless when already null.
void plane_free(Plane& plane);

// Reads exactly the plane's bytes, row after row (one block read when the
// rows have no gaps). Fatal when fewer arrive.
void plane_read(Plane& plane, std::FILE* stream);

// Writes exactly the plane's bytes, row after row (one block write when the
// rows have no gaps). Fatal when fewer are accepted.
void plane_write(const Plane& plane, std::FILE* stream);
