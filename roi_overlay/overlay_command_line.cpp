/*
 * Turns the command line into checked OverlayArguments, then opens the files they name. Parsing
 * opens nothing, so a wrong option or size ends the run before any file is touched. The input and
 * the ROI file are opened before the output, because the output path is checked against their
 * streams. Failures end the process with a message, so main needs no error handling for either
 * step.
 */
#include "overlay_command_line.h"

#include "command_line.h"
#include "decimal.h"
#include "fatal.h"
#include "output_path_check.h"
#include "roi_version.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {

// These ids tie a row of OVERLAY_OPTIONS to its case in overlay_arguments_parse; a new option
// needs both.
enum OverlayOption {
    OPTION_HELP,
    OPTION_VERSION,
    OPTION_QUIET,
    OPTION_THICKNESS,
    OPTION_BIT_DEPTH
};

// The rows with `true` are those whose case reads option.value. The ranges in the help texts are
// repeated by the checks in those cases and must change with them.
constexpr CommandLineOptionDefinition OVERLAY_OPTIONS[] = {
    {"help", false, OPTION_HELP, "", "print this text and exit"},
    {"version", false, OPTION_VERSION, "", "print the version and exit"},
    {"quiet", false, OPTION_QUIET, "", "print no warnings and no progress line"},
    {"bit-depth", true, OPTION_BIT_DEPTH, "B",
     "samples of B bits, 8 to 16 (default 8); above 8 each is a 16-bit little-endian word"},
    {"thickness", true, OPTION_THICKNESS, "N",
     "draw N nested outlines per rectangle, 1 to 64 (default 1)"},
};

void usage_print(const char* program, std::FILE* stream) {
    std::fprintf(stream, "\nUsage: %s [<options>] <w> <h> <input> <ROIdcr> <output>\n\n", program);
}

[[noreturn]] void usage_exit(const char* program) {
    usage_print(program, stderr);
    std::exit(1);
}

int32_t dimension_parse(const char* text, const char* name) {
    int32_t value = 0;
    // Text that does not parse and a number below 1, such as 0, end in the same message.
    if (!decimal_parse_int32(text, value) || value < 1) {
        fatal_errorf("\nERROR: %s '%s' is not a number of samples of at least 1!\n\n", name, text);
    }
    return value;
}

} // namespace

OverlayArguments overlay_arguments_parse(int argc, char** argv) {
    // Without a program name (some systems then pass an empty one) the usage
    // line names the tool all the same.
    const char* program =
        argc > 0 && argv[0] != nullptr && argv[0][0] != '\0' ? argv[0] : "roi_overlay";
    OverlayArguments arguments;
    const CommandLine line = command_line_parse(argc, argv, OVERLAY_OPTIONS);
    if (line.error != CommandLineError::none) {
        command_line_error_print(line, stderr);
        usage_exit(program);
    }
    // Options act as the loop reaches them: help and version end the run there, before the
    // positional arguments are counted, so they work without any. Of a repeated value option, the
    // later one stays.
    for (const CommandLineOption option : line) {
        switch (option.id) {
        case OPTION_HELP:
            usage_print(program, stdout);
            std::fputs("Options:\n", stdout);
            command_line_options_print(OVERLAY_OPTIONS, stdout);
            std::fputs("\n", stdout);
            // The flush brings out a write error that buffering would hide, such as a full disk,
            // and turns it into exit status 1.
            std::exit(std::fflush(stdout) == 0 ? 0 : 1);
        case OPTION_VERSION:
            std::printf("roi_overlay %s\n", ROI_VERSION);
            std::exit(std::fflush(stdout) == 0 ? 0 : 1);
        case OPTION_QUIET:
            arguments.quiet = true;
            break;
        case OPTION_THICKNESS:
            // The parse must stand first, since it fills the field that the two comparisons read.
            if (!decimal_parse_int32(option.value, arguments.thickness) ||
                arguments.thickness < 1 || arguments.thickness > OVERLAY_THICKNESS_MAX) {
                std::fprintf(stderr,
                             "\nERROR: option '--thickness' takes a whole number from 1 to %d, "
                             "not '%s'!\n\n",
                             static_cast<int>(OVERLAY_THICKNESS_MAX), option.value);
                usage_exit(program);
            }
            break;
        case OPTION_BIT_DEPTH:
            if (!decimal_parse_int32(option.value, arguments.bit_depth) ||
                arguments.bit_depth < 8 || arguments.bit_depth > 16) {
                std::fprintf(stderr,
                             "\nERROR: option '--bit-depth' takes a whole number from 8 to 16, not "
                             "'%s'!\n\n",
                             option.value);
                usage_exit(program);
            }
            break;
        default:
            break;
        }
    }
    // first_positional is an index into argv: with `--thickness 2` before five arguments, argc is
    // 8 and the index 3, which gives 5. Further arguments are accepted but not read.
    const int positional = argc - line.first_positional;
    if (positional < 5) {
        usage_exit(program);
    }
    char** args = argv + line.first_positional;
    arguments.w = dimension_parse(args[0], "width");
    arguments.h = dimension_parse(args[1], "height");
    arguments.input = args[2];
    arguments.roi = args[3];
    arguments.output = args[4];
    return arguments;
}

void overlay_files_open(const OverlayArguments& arguments, OverlayFiles& files) {
    if (!video_input_open(files.input, arguments.input, "input file")) {
        // Copied at once, because a later library call may change errno.
        const int reason = errno;
        fatal_errorf("\nERROR: cannot open %s '%s' (%s)!\n\n", "input file", arguments.input,
                     reason != 0 ? std::strerror(reason) : "unknown reason");
    }
    files.roi = file_open(arguments.roi, "rb", "ROI description file");
    if (std::strcmp(arguments.output, "-") == 0) {
        // files.output stays unopened on this path; main flushes stdout instead of calling
        // commit().
        files.to_stdout = true;
        files.out = stdout;
        return;
    }
    // The output replaces its target when the run is done: make sure it is
    // neither of the files still to be read.
    output_path_check("output file", arguments.output, files.input.stream, "input file",
                      arguments.input);
    output_path_check("output file", arguments.output, files.roi, "ROI description file",
                      arguments.roi);
    // Cleared so that a failure that sets no errno is reported as "unknown reason", not with a
    // value left by an earlier call.
    errno = 0;
    if (files.output.open(arguments.output) == nullptr) {
        const int reason = errno;
        fatal_errorf("\nERROR: cannot open %s '%s' (%s)!\n\n", "output file", arguments.output,
                     reason != 0 ? std::strerror(reason) : "unknown reason");
    }
    // main writes through `out` in both cases, but a named output takes its target's place only at
    // commit().
    files.out = files.output.stream();
}

std::FILE* file_open(const char* path, const char* mode, const char* description) {
    // The C standard does not oblige fopen to set errno, so an old value must not pass for the
    // reason.
    errno = 0;
    std::FILE* stream = std::fopen(path, mode);
    if (stream == nullptr) {
        const int reason = errno;
        fatal_errorf("\nERROR: cannot open %s '%s' (%s)!\n\n", description, path,
                     reason != 0 ? std::strerror(reason) : "unknown reason");
    }
    // Not null at this point; the caller owns the stream and closes it, as main does with the ROI
    // file.
    return stream;
}
