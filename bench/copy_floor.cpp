// copy_floor: the I/O floor of roi_overlay. Copies a raw 4:2:0 sequence frame
// by frame, each plane with one block read and one block write through a
// buffer allocated once, exactly as the overlay tool moves its frames, and
// does nothing else with the samples.
//
//   copy_floor <w> <h> <input> <output>

#include "picture.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "copy_floor: %s\n", what);
    std::exit(1);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: copy_floor <w> <h> <input> <output>\n");
        return 1;
    }
    const long width = std::strtol(argv[1], nullptr, 10);
    const long height = std::strtol(argv[2], nullptr, 10);
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) {
        fail("width and height must be positive 32-bit numbers");
    }
    std::FILE* input = std::fopen(argv[3], "rb");
    if (input == nullptr) {
        fail("cannot open the input file");
    }
    std::FILE* output = std::fopen(argv[4], "wb");
    if (output == nullptr) {
        fail("cannot open the output file");
    }
    const auto luma = static_cast<size_t>(width) * static_cast<size_t>(height);
    const auto chroma = static_cast<size_t>(width / 2) * static_cast<size_t>(height / 2);
    const size_t plane_bytes[3] = {luma, chroma, chroma};
    // The planes' blocks come from the programs' own allocation, so that the
    // operating system's copies cost the same here as there.
    Picture picture;
    picture_alloc(picture, static_cast<int32_t>(width), static_cast<int32_t>(height));
    uint8_t* const planes[3] = {picture.y.samples, picture.u.samples, picture.v.samples};
    if (std::fseek(input, 0, SEEK_END) != 0) {
        fail("cannot size the input file");
    }
    const long size = std::ftell(input);
    std::rewind(input);
    if (size < 0) {
        fail("cannot size the input file");
    }
    const uint64_t count = static_cast<uint64_t>(size) / (luma + 2 * chroma);
    for (uint64_t i = 0; i < count; ++i) {
        for (int p = 0; p < 3; ++p) {
            const size_t bytes = plane_bytes[p];
            if (bytes != 0 && std::fread(planes[p], 1, bytes, input) != bytes) {
                fail("short read");
            }
        }
        for (int p = 0; p < 3; ++p) {
            const size_t bytes = plane_bytes[p];
            if (bytes != 0 && std::fwrite(planes[p], 1, bytes, output) != bytes) {
                fail("short write");
            }
        }
    }
    if (std::fclose(output) != 0) {
        fail("cannot close the output file");
    }
    std::printf("%llu frames copied\n", static_cast<unsigned long long>(count));
    picture_free(picture);
    std::fclose(input);
    return 0;
}
