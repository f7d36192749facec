/*
 * Measures how many bytes a stream holds, either by seeking to its end or by reading it through.
 * stream_byte_count picks the way from the kind of file behind the descriptor and hands whatever
 * is on disk to stream_size. Seeking leaves the stream at its start, while counting by reading
 * uses it up.
 */
#include "stream_size.h"

#include "fatal.h"

#include <sys/stat.h>
#include <sys/types.h>

namespace {

[[noreturn]] void size_unknown(const char* description, const char* path) {
    fatal_errorf("\nERROR: cannot tell the size of %s '%s' (not a readable, seekable file)!\n\n",
                 description, path);
}

} // namespace

uint64_t stream_size(std::FILE* stream, const char* description, const char* path) {
    if (fseeko(stream, 0, SEEK_END) != 0) {
        size_unknown(description, path);
    }
    const off_t end = ftello(stream);
    if (end < 0 || fseeko(stream, 0, SEEK_SET) != 0) {
        size_unknown(description, path);
    }
    // A directory opens and seeks like a file on some systems but cannot be
    // read; one probing read tells it apart before any frame is counted.
    if (std::fgetc(stream) == EOF && std::ferror(stream)) {
        size_unknown(description, path);
    }
    // The probe consumed a byte, or set the end-of-file indicator on an empty file, which passes
    // with size 0; this seek undoes both.
    if (fseeko(stream, 0, SEEK_SET) != 0) {
        size_unknown(description, path);
    }
    return static_cast<uint64_t>(end);
}

uint64_t stream_byte_count(std::FILE* stream, const char* description, const char* path) {
    struct stat info {};
    // Directories count as on disk so that stream_size refuses them with its own message.
    const bool on_disk = ::fstat(fileno(stream), &info) == 0 &&
                         (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode) || S_ISBLK(info.st_mode));
    if (on_disk) {
        return stream_size(stream, description, path);
    }
    uint64_t bytes = 0;
    char block[65536];
    for (;;) {
        const size_t got = std::fread(block, 1, sizeof block, stream);
        bytes += got;
        // A short block means the end or an error, which ferror tells apart below. Exactly 65536
        // bytes take a second read that returns 0.
        if (got < sizeof block) {
            break;
        }
    }
    if (std::ferror(stream)) {
        fatal_errorf("\nERROR: while reading from %s '%s'!\n\n", description, path);
    }
    return bytes;
}
