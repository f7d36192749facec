#include "overlay_command_line.h"

#include "decimal.h"
#include "fatal.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

int32_t dimension_parse(const char* text, const char* name) {
    const int32_t value = decimal_to_int32(text);
    if (value < 1) {
        fatal_errorf("\nERROR: %s '%s' is not a number of samples of at least 1!\n\n", name, text);
    }
    return value;
}

} // namespace

OverlayArguments overlay_arguments_parse(int argc, char** argv) {
    if (argc < 6) {
        // Without a program name (some systems then pass an empty one) the
        // usage line names the tool all the same.
        const char* program =
            argc > 0 && argv[0] != nullptr && argv[0][0] != '\0' ? argv[0] : "roi_overlay";
        fatal_errorf("\nUsage: %s <w> <h> <input> <ROIdcr> <output>\n\n", program);
    }
    OverlayArguments arguments;
    arguments.w = dimension_parse(argv[1], "width");
    arguments.h = dimension_parse(argv[2], "height");
    arguments.input = argv[3];
    arguments.roi = argv[4];
    arguments.output = argv[5];
    return arguments;
}

OverlayFiles overlay_files_open(const OverlayArguments& arguments) {
    OverlayFiles files;
    files.input = file_open(arguments.input, "rb", "input file");
    files.roi = file_open(arguments.roi, "rb", "ROI description file");
    // Opening the output truncates it: make sure it is neither of the files
    // still to be read.
    output_path_check(arguments.output, files.input, "input file", arguments.input);
    output_path_check(arguments.output, files.roi, "ROI description file", arguments.roi);
    files.output = file_open(arguments.output, "wb", "output file");
    return files;
}

std::FILE* file_open(const char* path, const char* mode, const char* description) {
    errno = 0;
    std::FILE* stream = std::fopen(path, mode);
    if (stream == nullptr) {
        const int reason = errno;
        fatal_errorf("\nERROR: cannot open %s '%s' (%s)!\n\n", description, path,
                     reason != 0 ? std::strerror(reason) : "unknown reason");
    }
    return stream;
}

void output_path_check(const char* output_path, std::FILE* stream, const char* description,
                       const char* path) {
    struct stat output_info {};
    if (::stat(output_path, &output_info) != 0) {
        return; // nothing there yet (or unreachable): opening it cannot destroy an open file
    }
    struct stat open_info {};
    if (::fstat(fileno(stream), &open_info) != 0) {
        return;
    }
    if (output_info.st_dev == open_info.st_dev && output_info.st_ino == open_info.st_ino) {
        fatal_errorf("\nERROR: output file '%s' is the same file as %s '%s'; refusing to "
                     "overwrite it!\n\n",
                     output_path, description, path);
    }
}
