#pragma once

#include <cstdint>

// The command line of roi_overlay: <w> <h> <input> <ROIdcr> <output>; any
// further arguments are ignored.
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
