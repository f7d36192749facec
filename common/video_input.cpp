/*
 * Reads raw or Y4M video frame by frame from a file or a pipe through one interface.
 * video_input_open comes first, then video_input_start, which settles the format and the flags
 * that the other functions branch on. Bytes taken from a pipe to tell its format stay in the
 * input's prefix, and input_read serves them before the stream, so a raw pipe's first frame is
 * complete. The picture's planes decide how many bytes a frame read asks for.
 */
#include "video_input.h"

#include "fatal.h"
#include "input_warnings.h"
#include "raw_frame_count.h"
#include "stream_size.h"
#include "warning.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

constexpr char SIGNATURE[] = "YUV4MPEG2 ";
static_assert(sizeof(SIGNATURE) - 1 == VIDEO_SIGNATURE_SIZE, "the signature's size");

// A Y4M frame line as this program writes it, and as sized files are counted.
constexpr uint64_t PLAIN_FRAME_LINE_BYTES = 6; // "FRAME\n"

[[noreturn]] void read_failed() {
    fatal_error("\nERROR: while reading from input file!\n\n");
}

// Up to `bytes` bytes into `to`: first those kept from telling the format,
// then from the stream. Fewer only at the end of the stream.
size_t input_read(VideoInput& input, uint8_t* to, size_t bytes) {
    size_t got = 0;
    // prefix_used lives in the input, so a plane smaller than the prefix leaves the rest for the
    // next plane or frame.
    while (got < bytes && input.prefix_used < input.prefix_size) {
        to[got++] = static_cast<uint8_t>(input.prefix[input.prefix_used++]);
    }
    if (got < bytes) {
        got += std::fread(to + got, 1, bytes - got, input.stream);
        if (got < bytes && std::ferror(input.stream)) {
            read_failed();
        }
    }
    return got;
}

// Reads the plane's bytes in file order; returns how many arrived.
uint64_t plane_read_from(VideoInput& input, Plane& plane) {
    // A raw frame one sample wide or high has empty chroma planes; they count as fully read.
    if (plane_byte_count(plane) == 0) {
        return 0;
    }
    // Without padding between rows the whole plane is one block, and a single read fills it.
    if (plane.stride == plane_row_bytes(plane)) {
        return input_read(input, plane.samples, static_cast<size_t>(plane_byte_count(plane)));
    }
    uint64_t got = 0;
    const auto row_bytes = static_cast<size_t>(plane_row_bytes(plane));
    for (int32_t r = 0; r < plane.height; ++r) {
        const size_t row = input_read(input, plane_row(plane, r), row_bytes);
        got += row;
        // A short row means the stream has ended, so later rows would get nothing.
        if (row < row_bytes) {
            break;
        }
    }
    return got;
}

} // namespace

// Keeps the two pointers, not copies, so both strings must outlive the input because later
// messages print them.
bool video_input_open(VideoInput& input, const char* path, const char* description) {
    input.path = path;
    input.description = description;
    if (std::strcmp(path, "-") == 0) {
        input.stream = stdin;
        return true;
    }
    // Cleared so that a value left by an earlier call is not taken for the reason of this failure.
    errno = 0;
    input.stream = std::fopen(path, "rb");
    return input.stream != nullptr;
}

void video_input_start(VideoInput& input) {
    struct stat info {};
    // Asks about the descriptor, not the path, so "-" redirected from a file on disk is sized like
    // a named file.
    const bool on_disk = ::fstat(fileno(input.stream), &info) == 0 &&
                         (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode) || S_ISBLK(info.st_mode));
    if (on_disk) {
        // A directory is refused here, as any file that cannot be read.
        input.size = stream_size(input.stream, input.description, input.path);
        input.sized = true;
        char start[VIDEO_SIGNATURE_SIZE];
        const size_t got = std::fread(start, 1, sizeof start, input.stream);
        // A file shorter than the signature sets the end-of-file indicator here and goes on as
        // raw. Going back to the start lets the header parser, or the first raw frame, see the
        // file from its first byte.
        std::clearerr(input.stream);
        std::rewind(input.stream);
        if (got == sizeof start && std::memcmp(start, SIGNATURE, sizeof start) == 0) {
            input.y4m = true;
            y4m_read_header(input.stream, input.description, input.path, input.header);
        }
        input.counted = !input.y4m;
        return;
    }
#if defined(F_SETPIPE_SZ)
    // A larger pipe moves a frame in fewer, larger reads, with fewer switches
    // between the writer and this process. Advice only: where the system
    // refuses, the pipe works as it is.
    static_cast<void>(::fcntl(fileno(input.stream), F_SETPIPE_SZ, 1 << 20));
#endif
    // A pipe cannot go back: the bytes read to tell its format are kept.
    input.prefix_size = std::fread(input.prefix, 1, sizeof input.prefix, input.stream);
    // A pipe that ends within these bytes is no error: it is treated as raw, and the few bytes
    // kept are served as frame data.
    if (input.prefix_size < sizeof input.prefix && std::ferror(input.stream)) {
        read_failed();
    }
    if (input.prefix_size == sizeof input.prefix &&
        std::memcmp(input.prefix, SIGNATURE, sizeof input.prefix) == 0) {
        input.y4m = true;
        y4m_read_header(input.stream, input.description, input.path, input.header, input.prefix,
                        input.prefix_size);
        // The header parser was handed these bytes, so they must not be served again as samples of
        // the first frame.
        input.prefix_size = 0;
    }
}

void video_input_check(const VideoInput& input, int32_t width, int32_t height, int32_t& bit_depth,
                       const char* depth_source) {
    if (!input.y4m) {
        return;
    }
    if (input.header.width != width || input.header.height != height) {
        fatal_errorf("\nERROR: Y4M %s '%s' is %" PRId32 "x%" PRId32
                     ", but the command line gives %" PRId32 "x%" PRId32 " for it!\n\n",
                     input.description, input.path, input.header.width, input.header.height, width,
                     height);
    }
    // The first Y4M input checked with no depth set decides it, and inputs checked later with the
    // same variable must agree. If the first holds 10-bit samples, a second with 8-bit ones is
    // fatal.
    if (bit_depth == 0) {
        bit_depth = input.header.bit_depth;
    } else if (input.header.bit_depth != bit_depth) {
        fatal_errorf("\nERROR: Y4M %s '%s' holds %d-bit samples, but %s has %" PRId32 " bits!\n\n",
                     input.description, input.path, input.header.bit_depth, depth_source,
                     bit_depth);
    }
}

void video_input_chroma(const VideoInput& input, int32_t width, int32_t height,
                        int32_t& chroma_width, int32_t& chroma_height) {
    if (input.y4m) {
        // Widened to 64 bits because adding 1 to the largest 32-bit width would overflow. A luma
        // width of 5 gives 3 here and 2 for a raw file.
        chroma_width = static_cast<int32_t>((static_cast<int64_t>(width) + 1) / 2);
        chroma_height = static_cast<int32_t>((static_cast<int64_t>(height) + 1) / 2);
    } else {
        chroma_width = width / 2;
        chroma_height = height / 2;
    }
}

uint64_t video_input_frame_bytes(const VideoInput& input, const Picture& picture) {
    const uint64_t sample = picture.bit_depth > 8 ? 2 : 1;
    const auto luma = static_cast<uint64_t>(picture.width) * static_cast<uint64_t>(picture.height);
    const auto chroma =
        static_cast<uint64_t>(picture.chroma_width) * static_cast<uint64_t>(picture.chroma_height);
    // A 4x4 picture of 8 bits with 2x2 chroma takes 16 + 2 * 4 = 24 bytes raw and 30 in Y4M; at 10
    // bits the raw size is 48.
    return (luma + 2 * chroma) * sample + (input.y4m ? PLAIN_FRAME_LINE_BYTES : 0);
}

uint64_t video_input_frame_count(const VideoInput& input, const Picture& picture,
                                 uint64_t& left_over) {
    const int32_t sample_bytes = picture.bit_depth > 8 ? 2 : 1;
    // Needs a size, so it suits only an input that video_input_start has sized. For 8-bit 5x3
    // video a frame is 15 + 2 * 2 * 1 = 19 bytes, so 100 bytes hold 5 frames. A count of 0 leaves
    // the whole size in left_over.
    const uint64_t count = raw_frame_count(input.size, picture.width, picture.height, sample_bytes);
    left_over = input.size - count * raw_frame_bytes(picture.width, picture.height, sample_bytes);
    return count;
}

void video_input_warn_partial(const VideoInput& input, const Picture& picture, uint64_t left_over) {
    static_cast<void>(left_over); // the raw warning works it out from the size
    warn_if_partial_frame(input.description, input.path, input.size, picture.width, picture.height,
                          picture.bit_depth > 8 ? 2 : 1);
}

bool video_input_read_frame(VideoInput& input, Picture& picture) {
    const uint64_t frame = input.frames_read;
    // When no frame line follows, the input ends here, before the picture is touched.
    if (input.y4m && !y4m_read_frame_line(input.stream, input.description, input.path, frame)) {
        return false;
    }
    // Must come before the byte counts below, which are taken from the planes' current sizes.
    picture_restore_size(picture);
    const uint64_t expected =
        plane_byte_count(picture.y) + plane_byte_count(picture.u) + plane_byte_count(picture.v);
    uint64_t got = plane_read_from(input, picture.y);
    // Each plane is read only after the one before it arrived whole, so `got` is the number of the
    // frame's bytes present, in the order Y, U, V.
    if (got == plane_byte_count(picture.y)) {
        got += plane_read_from(input, picture.u);
        if (got == plane_byte_count(picture.y) + plane_byte_count(picture.u)) {
            got += plane_read_from(input, picture.v);
        }
    }
    if (got == expected) {
        // Counts complete frames only, so the number in messages starts at 0 and is that of the
        // frame being read.
        ++input.frames_read;
        return true;
    }
    // The caller has to stop at the known count, since asking for one frame more gets 0 bytes and
    // also ends here.
    if (input.counted) {
        read_failed(); // the file ended early, or shrank during the run
    }
    // With no bytes at all, a raw stream has ended cleanly between frames. In Y4M the frame line
    // was already read, so even 0 bytes after it make a partial frame.
    if (got > 0 || input.y4m) {
        warn_once(WarningKind::partial_frame,
                  "%s '%s' ends inside frame %" PRIu64 ", after %" PRIu64 " of its %" PRIu64
                  " bytes: the partial frame is ignored (a wrong size or bit depth, or a cut "
                  "stream?)",
                  input.description, input.path, frame, got, expected);
    }
    return false;
}
