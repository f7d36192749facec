#include "stream_size.h"

#include "fatal.h"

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
    if (fseeko(stream, 0, SEEK_SET) != 0) {
        size_unknown(description, path);
    }
    return static_cast<uint64_t>(end);
}
