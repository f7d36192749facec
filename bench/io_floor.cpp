// io_floor: the I/O floor of roi_quality. Reads an original and a
// reconstructed raw 4:2:0 sequence frame by frame, each plane with one block
// read into a buffer allocated once, exactly as the quality tool moves its
// frames, and does nothing else with the samples. Its CPU time is what a
// quality run cannot go below.
//
//   io_floor <org> <org_w> <org_h> <rec> <rec_w> <rec_h>
//
// The number of frames is the smaller of the two files' whole-frame counts.

#include "picture.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "io_floor: %s\n", what);
    std::exit(1);
}

struct Sequence {
    std::FILE* file = nullptr;
    size_t plane_bytes[3] = {0, 0, 0};
    Picture picture;
    uint8_t* planes[3] = {nullptr, nullptr, nullptr};
    uint64_t frames = 0;
};

void open_sequence(Sequence& sequence, const char* path, const char* width_text,
                   const char* height_text) {
    const long width = std::strtol(width_text, nullptr, 10);
    const long height = std::strtol(height_text, nullptr, 10);
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) {
        fail("width and height must be positive 32-bit numbers");
    }
    sequence.file = std::fopen(path, "rb");
    if (sequence.file == nullptr) {
        fail("cannot open an input file");
    }
    const auto luma = static_cast<size_t>(width) * static_cast<size_t>(height);
    const auto chroma = static_cast<size_t>(width / 2) * static_cast<size_t>(height / 2);
    sequence.plane_bytes[0] = luma;
    sequence.plane_bytes[1] = chroma;
    sequence.plane_bytes[2] = chroma;
    // The planes' blocks come from the programs' own allocation, so that the
    // operating system's copies cost the same here as there.
    picture_alloc(sequence.picture, static_cast<int32_t>(width), static_cast<int32_t>(height));
    sequence.planes[0] = sequence.picture.y.samples;
    sequence.planes[1] = sequence.picture.u.samples;
    sequence.planes[2] = sequence.picture.v.samples;
    if (std::fseek(sequence.file, 0, SEEK_END) != 0) {
        fail("cannot size an input file");
    }
    const long size = std::ftell(sequence.file);
    std::rewind(sequence.file);
    if (size < 0) {
        fail("cannot size an input file");
    }
    sequence.frames = static_cast<uint64_t>(size) / (luma + 2 * chroma);
}

void read_frame(Sequence& sequence) {
    for (int p = 0; p < 3; ++p) {
        const size_t bytes = sequence.plane_bytes[p];
        if (bytes != 0 && std::fread(sequence.planes[p], 1, bytes, sequence.file) != bytes) {
            fail("short read");
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: io_floor <org> <org_w> <org_h> <rec> <rec_w> <rec_h>\n");
        return 1;
    }
    Sequence original;
    Sequence reconstructed;
    open_sequence(original, argv[1], argv[2], argv[3]);
    open_sequence(reconstructed, argv[4], argv[5], argv[6]);
    const uint64_t count =
        original.frames < reconstructed.frames ? original.frames : reconstructed.frames;
    for (uint64_t i = 0; i < count; ++i) {
        read_frame(original);
        read_frame(reconstructed);
    }
    std::printf("%llu frames read\n", static_cast<unsigned long long>(count));
    for (Sequence* sequence : {&original, &reconstructed}) {
        picture_free(sequence->picture);
        std::fclose(sequence->file);
    }
    return 0;
}
