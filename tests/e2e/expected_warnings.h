#pragma once

// The warning lines the programs write on the standard error stream, as a
// user reads them: one function per kind, with the file and the figures
// filled in.

#include "test_support.h"

#include <cstdint>
#include <string>

namespace expected_warning {

// A raw file of `size` bytes that is not a whole number of w x h frames.
inline std::string partial_frame(const std::string& description, const std::string& path,
                                 uint64_t size, int32_t w, int32_t h) {
    const uint64_t frame = frame_bytes(w, h);
    return "warning: " + description + " '" + path + "' holds " + std::to_string(size) +
           " bytes, not a whole number of " + std::to_string(w) + "x" + std::to_string(h) +
           " frames of " + std::to_string(frame) + " bytes: " + std::to_string(size % frame) +
           " bytes are left over (a wrong size, a wrong bit depth, or a file with a header?)\n";
}

// A Y4M file on disk of `size` bytes, its header line `header_bytes` of
// them, that is not a whole number of w x h frames (samples of
// `sample_bytes` bytes) with plain frame lines.
inline std::string y4m_partial_frame(const std::string& description, const std::string& path,
                                     uint64_t size, uint64_t header_bytes, int32_t w, int32_t h,
                                     int sample_bytes = 1) {
    const auto cw = static_cast<uint64_t>((w + 1) / 2);
    const auto ch = static_cast<uint64_t>((h + 1) / 2);
    const uint64_t frame = (static_cast<uint64_t>(w) * static_cast<uint64_t>(h) + 2 * cw * ch) *
                               static_cast<uint64_t>(sample_bytes) +
                           6;
    const uint64_t body = size - header_bytes;
    return "warning: Y4M " + description + " '" + path + "' holds " + std::to_string(body) +
           " bytes after its header, not a whole number of " + std::to_string(w) + "x" +
           std::to_string(h) + " frames of " + std::to_string(frame) +
           " bytes with their FRAME lines: " + std::to_string(body % frame) +
           " bytes are left over (a cut file, or frame lines with parameters?)\n";
}

// A stream (a pipe, "-") that ends inside frame `frame` after `got` of its
// `bytes` bytes.
inline std::string stream_partial_frame(const std::string& description, const std::string& path,
                                        uint64_t frame, uint64_t got, uint64_t bytes) {
    return "warning: " + description + " '" + path + "' ends inside frame " +
           std::to_string(frame) + ", after " + std::to_string(got) + " of its " +
           std::to_string(bytes) +
           " bytes: the partial frame is ignored (a wrong size or bit depth, or a cut stream?)\n";
}

// The ROI description file at `path` has `lines` lines for `frames` frames
// (`what`: "drawn" for roi_overlay, "compared" for roi_quality).
inline std::string roi_lines(const std::string& path, uint64_t lines, uint64_t frames,
                             const std::string& what) {
    std::string cause;
    if (lines < frames) {
        cause = "a file for a shorter sequence, or frames it was not written for?";
    } else if (what == "drawn") {
        cause = "a file for a longer sequence?";
    } else {
        cause = "a file for every original frame read with t > 0, or one for a longer sequence?";
    }
    return "warning: ROI description file '" + path + "' has " + std::to_string(lines) +
           " lines for " + std::to_string(frames) + " " + what + " frames (" + cause + ")\n";
}

// roi_quality: the original provides `provided` frames (skipping `skip`,
// keeping 1 in `keep`), the reconstruction holds `held`; `compared` are.
inline std::string frame_counts(const std::string& org, uint64_t provided, uint64_t skip,
                                uint64_t keep, const std::string& rec, uint64_t held,
                                uint64_t compared) {
    return "warning: original file '" + org + "' provides " + std::to_string(provided) +
           " frames to compare (skipping " + std::to_string(skip) + " and keeping 1 in " +
           std::to_string(keep) + "), reconstructed file '" + rec + "' holds " +
           std::to_string(held) + "; comparing " + std::to_string(compared) +
           " (a wrong skip or t, or files that do not belong together?)\n";
}

// roi_overlay: an input of `size` bytes without a whole w x h frame.
inline std::string overlay_no_frames(const std::string& input, int32_t w, int32_t h,
                                     uint64_t size) {
    return "warning: input file '" + input + "' holds no whole frame of " + std::to_string(w) +
           "x" + std::to_string(h) + " (" + std::to_string(size) + " bytes; a frame is " +
           std::to_string(frame_bytes(w, h)) + " bytes): the output is empty (a wrong size?)\n";
}

// roi_quality: no frame to compare.
inline std::string quality_no_frames() {
    return "warning: no frame to compare: the report holds only its summary\n";
}

} // namespace expected_warning
