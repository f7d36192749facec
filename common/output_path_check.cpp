/*
 * Stops the run when an output path leads to a file that is already open as a stream, by comparing
 * what stat and fstat report.
 */
#include "output_path_check.h"

#include "fatal.h"

#include <sys/stat.h>

void output_path_check(const char* output_description, const char* output_path, std::FILE* stream,
                       const char* description, const char* path) {
    struct stat output_info {};
    if (::stat(output_path, &output_info) != 0) {
        return; // nothing there yet (or unreachable): opening it cannot destroy an open file
    }
    struct stat open_info {};
    if (::fstat(fileno(stream), &open_info) != 0) {
        return;
    }
    // Inode numbers are unique only within one device, so both fields must match.
    if (output_info.st_dev == open_info.st_dev && output_info.st_ino == open_info.st_ino) {
        fatal_errorf("\nERROR: %s '%s' is the same file as %s '%s'; refusing to overwrite it!\n\n",
                     output_description, output_path, description, path);
    }
}
