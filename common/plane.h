#pragma once

#include <cstdint>
#include <cstdio>

// One 8-bit sample plane. The sample at column c, row r is byte
// r * width + c of `samples`: rows follow each other without gaps, so the row
// stride equals `width`.
struct Plane {
    int32_t width = 0;
    int32_t height = 0;
    uint8_t* samples = nullptr; // owned; null before plane_alloc and after plane_free
};

// Number of bytes a plane of the given size holds; 0 for a negative side.
uint64_t plane_byte_count(const Plane& plane);

// Allocates width * height bytes (contents uninitialised). A plane without
// samples receives a valid zero-length block. Fatal when the block cannot be
// obtained, including for a negative width or height.
void plane_alloc(Plane& plane);

// Releases the samples and sets the pointer to null; harmless when already null.
void plane_free(Plane& plane);

// Reads exactly width * height bytes with one block read. Fatal when fewer arrive.
void plane_read(Plane& plane, std::FILE* stream);

// Writes exactly width * height bytes with one block write. Fatal when fewer are accepted.
void plane_write(const Plane& plane, std::FILE* stream);
