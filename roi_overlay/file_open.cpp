/*
 * Opens a file or ends the process, so callers never receive null.
 */
#include "file_open.h"

#include "fatal.h"

#include <cerrno>
#include <cstring>

std::FILE* file_open(const char* path, const char* mode, const char* description) {
    // Cleared so that a stale value cannot pass for fopen's reason.
    errno = 0;
    std::FILE* stream = std::fopen(path, mode);
    if (stream == nullptr) {
        const int reason = errno;
        fatal_errorf("\nERROR: cannot open %s '%s' (%s)!\n\n", description, path,
                     reason != 0 ? std::strerror(reason) : "unknown reason");
    }
    return stream;
}
