#pragma once

// The command line of roi_overlay and the three files it names:
//
//   roi_overlay <w> <h> <input> <ROIdcr> <output>
//
// The arguments are taken apart and checked before any file is opened; then
// the two files to read are opened, and the output is opened (which creates
// or truncates it) only once it is known to be neither of them. Every failure
// is fatal with a message that names what failed.

#include <cstdint>
#include <cstdio>

// The arguments; any after the fifth are ignored.
struct OverlayArguments {
    int32_t w = 0;                // luma width in samples, at least 1
    int32_t h = 0;                // luma height in samples, at least 1
    const char* input = nullptr;  // raw 4:2:0 sequence to read
    const char* roi = nullptr;    // ROI description file
    const char* output = nullptr; // raw 4:2:0 sequence to write
};

// Takes the arguments apart without opening anything. Fewer than five
// arguments print a one-line usage message naming the program (argv[0]);
// a width or height below 1, which includes text without digits, is refused
// with a message naming the argument. Both are fatal.
OverlayArguments overlay_arguments_parse(int argc, char** argv);

// The open streams of a run, owned by the caller, who closes them.
struct OverlayFiles {
    std::FILE* input = nullptr;  // opened "rb"
    std::FILE* roi = nullptr;    // opened "rb"
    std::FILE* output = nullptr; // opened "wb"
};

// Opens the input, then the ROI description file, then checks the output
// path against both (output_path_check) and opens the output. When the input
// or the ROI description file cannot be opened, or the output is one of them,
// the output is neither created nor truncated.
OverlayFiles overlay_files_open(const OverlayArguments& arguments);

// Opens `path` in `mode` ("rb" or "wb"). Fatal when the file cannot be opened,
// with a message naming `description` (such as "input file"), the path and
// the reason.
std::FILE* file_open(const char* path, const char* mode, const char* description);

// Refuses an output path that names the same file as the already open
// `stream` (compared by device and inode, so another spelling of the path, a
// symbolic or a hard link are all caught). Opening the output for writing
// would truncate that file before it is read. Fatal, with a message naming
// both paths and `description` (such as "input file"), when they are the same
// file; an output path that does not exist yet always passes.
void output_path_check(const char* output_path, std::FILE* stream, const char* description,
                       const char* path);
