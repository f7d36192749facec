/*
 * Compares the size of a raw file and the line count of a ROI description file with what the
 * frames need, and warns on a mismatch. Both checks stay silent when the numbers agree; a read
 * error while counting lines ends the run.
 */
#include "input_warnings.h"

#include "fatal.h"
#include "warning.h"

#include <cinttypes>
#include <cstring>
#include <sys/stat.h>

uint64_t raw_frame_bytes(int32_t width, int32_t height, int32_t sample_bytes) {
    const auto w = static_cast<uint64_t>(width);
    const auto h = static_cast<uint64_t>(height);
    // The sides are widened to 64 bits before multiplying, and odd sides round down: 5x3 gives 15
    // + 2 * 2 * 1 = 19 bytes, or 38 with two-byte samples.
    return (w * h + 2 * (w / 2) * (h / 2)) * static_cast<uint64_t>(sample_bytes > 1 ? 2 : 1);
}

void warn_if_partial_frame(const char* description, const char* path, uint64_t size, int32_t width,
                           int32_t height, int32_t sample_bytes) {
    const uint64_t frame = raw_frame_bytes(width, height, sample_bytes);
    // The zero test comes first because an empty frame would make the remainder divide by zero.
    if (frame == 0 || size % frame == 0) {
        return;
    }
    warn_once(WarningKind::partial_frame,
              "%s '%s' holds %" PRIu64 " bytes, not a whole number of %" PRId32 "x%" PRId32
              " frames of %" PRIu64 " bytes: %" PRIu64
              " bytes are left over (a wrong size, a wrong bit depth, or a file with a header?)",
              description, path, size, width, height, frame, size % frame);
}

uint64_t text_line_count(std::FILE* stream, const char* description) {
    std::rewind(stream);
    uint64_t lines = 0;
    bool open_line = false; // text since the last line feed
    char block[65536];
    for (;;) {
        const size_t got = std::fread(block, 1, sizeof block, stream);
        for (size_t k = 0; k < got; ++k) {
            if (block[k] == '\n') {
                ++lines;
                open_line = false;
            } else {
                open_line = true;
            }
        }
        // A short block means end of file or an error; ferror has to tell them apart before the
        // final rewind, which clears the error flag.
        if (got < sizeof block) {
            break;
        }
    }
    if (std::ferror(stream)) {
        fatal_errorf("\nERROR: while reading from %s!\n\n", description);
    }
    std::rewind(stream);
    // "a", line feed, "b" counts 1 + 1 = 2 lines; a closing line feed makes it 2 + 0, and an empty
    // stream gives 0.
    return lines + (open_line ? 1 : 0);
}

void warn_if_roi_lines_differ(const char* path, std::FILE* roi, uint64_t frames, const char* what,
                              const char* more_lines_cause) {
    // Only a regular file can be counted and read again from its start.
    struct stat info {};
    if (::fstat(fileno(roi), &info) != 0 || !S_ISREG(info.st_mode)) {
        return;
    }
    const uint64_t lines = text_line_count(roi, "ROI description file");
    if (lines == frames) {
        return;
    }
    warn_once(WarningKind::roi_line_count,
              "ROI description file '%s' has %" PRIu64 " lines for %" PRIu64 " %s frames (%s)",
              path, lines, frames, what,
              lines > frames ? more_lines_cause
                             : "a file for a shorter sequence, or frames it was not written for?");
}
