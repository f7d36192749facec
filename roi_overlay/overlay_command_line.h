#pragma once

// The command line of roi_overlay and the three files it names:
//
//   roi_overlay [<options>] <w> <h> <input> <ROIdcr> <output>
//
// The options and arguments are taken apart and checked before any file is
// opened; then the two files to read are opened, and the output is opened
// only once it is known to be neither of them. Every failure is fatal with a
// message that names what failed.

#include "output_file.h"
#include "video_input.h"

#include <cstdint>
#include <cstdio>

// Widest outline --thickness draws.
inline constexpr int32_t OVERLAY_THICKNESS_MAX = 64;

// The options and arguments; any arguments after the fifth are ignored.
struct OverlayArguments {
    int32_t w = 0;                // luma width in samples, at least 1
    int32_t h = 0;                // luma height in samples, at least 1
    const char* input = nullptr;  // raw 4:2:0 sequence to read
    const char* roi = nullptr;    // ROI description file
    const char* output = nullptr; // raw 4:2:0 sequence to write
    int32_t thickness = 1;        // --thickness: nested outlines per rectangle
    bool quiet = false;           // --quiet: no warnings, no progress line
    int32_t bit_depth = 0;        // --bit-depth: bits per sample, 8 to 16; 0 when not given
};

// Takes the command line apart without opening anything. --help prints the
// usage text and the options on the standard output and --version the
// version, and both end the run with status 0. An unknown option, or a value
// given to an option that takes none, prints its message and the usage text;
// a --thickness outside 1 ... OVERLAY_THICKNESS_MAX its own message. Fewer
// than five arguments print the usage text naming the program (argv[0]); a
// width or height that is not a whole number of at least 1 is refused with a
// message naming the argument. All of these are fatal.
OverlayArguments overlay_arguments_parse(int argc, char** argv);

// The open streams of a run. The caller closes the inputs and commits the
// output.
struct OverlayFiles {
    VideoInput input;         // a file, a pipe, or the standard input ("-")
    std::FILE* roi = nullptr; // opened "rb"
    OutputFile output;        // written beside the target, renamed over it by commit()
    bool to_stdout = false;   // the output is "-": the standard output
    std::FILE* out = nullptr; // where the frames go: output's stream or stdout
};

// Opens the input ("-": the standard input), then the ROI description file,
// then checks the output path against both (output_path_check) and opens the
// output ("-": the standard output). When the input or the ROI description
// file cannot be opened, or the output is one of them, the output is not
// created.
void overlay_files_open(const OverlayArguments& arguments, OverlayFiles& files);

// Opens `path` in `mode` ("rb" or "wb"). Fatal when the file cannot be opened,
// with a message naming `description` (such as "input file"), the path and
// the reason.
std::FILE* file_open(const char* path, const char* mode, const char* description);
