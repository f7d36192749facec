#pragma once

// One run of the built roi_overlay on an input and a ROI file written to a
// fresh directory: what it printed and the output it left.

#include "test_support.h"

#include <cstdint>
#include <string>
#include <vector>

struct Drawn {
    RunResult result;
    std::vector<uint8_t> output; // empty when the run left no output file
};

inline Drawn overlay(int w, int h, const std::vector<uint8_t>& input, const std::string& roi,
                     const std::vector<std::string>& options) {
    TempDir dir;
    write_file(dir.file("in.yuv"), input);
    write_file(dir.file("roi.txt"), roi);
    std::vector<std::string> args = options;
    for (const std::string& arg : {std::to_string(w), std::to_string(h), dir.file("in.yuv"),
                                   dir.file("roi.txt"), dir.file("out.yuv")}) {
        args.push_back(arg);
    }
    Drawn drawn;
    drawn.result = run_program(ROI_OVERLAY_PATH, args);
    if (file_exists(dir.file("out.yuv"))) {
        drawn.output = read_file(dir.file("out.yuv"));
    }
    return drawn;
}
