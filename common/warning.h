#pragma once

#include <cstdio>

// Warnings: lines on the standard error stream that begin with "warning: ",
// for mistakes that do not stop a run but probably make its result wrong.
// Each kind is written at most once per run, and none when the run is quiet.
// A warning changes no result and no exit status.

enum class WarningKind {
    partial_frame,        // a file's size is not a whole number of frames
    frame_count_mismatch, // the original and the reconstruction give different frame counts
    roi_line_count,       // the ROI description file has fewer or more lines than frames
    no_frames,            // an input without a single whole frame
};

// The number of kinds above.
inline constexpr int WARNING_KIND_COUNT = 4;

// Suppresses (true) or allows (false, the default) every later warning.
void warnings_set_quiet(bool quiet);

// Where warnings go; null, the default, is the standard error stream.
void warnings_set_stream(std::FILE* stream);

// Writes "warning: ", the printf-style message and a line feed, unless the
// run is quiet or a warning of this kind was written before.
void warn_once(WarningKind kind, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Forgets which kinds were written, so that each may be written again (for a
// fresh start in tests).
void warnings_reset();
