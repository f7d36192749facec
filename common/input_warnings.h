#pragma once

// Checks of the input files that warn (warning.h) about a likely mistake
// without changing what a run does with the files.

#include <cstdint>
#include <cstdio>

// Bytes of one raw 4:2:0 frame of luma size width x height (chroma halved,
// rounding down) with samples of `sample_bytes` bytes.
uint64_t raw_frame_bytes(int32_t width, int32_t height, int32_t sample_bytes = 1);

// Warns when a raw file of `size` bytes is not a whole number of frames of
// width x height: the size, the frame size and the bytes left over.
void warn_if_partial_frame(const char* description, const char* path, uint64_t size, int32_t width,
                           int32_t height, int32_t sample_bytes = 1);

// The number of lines of a text stream: its line feeds, plus one for text
// after the last of them. Reads the stream to its end and puts it back at
// its start. Fatal when the stream reports a read error.
uint64_t text_line_count(std::FILE* stream, const char* description);

// Warns when the ROI description file has another number of lines than
// `frames`, the frames that read a line of it (`what`: "compared" or
// "drawn"), naming `more_lines_cause` as the likely cause of too many lines.
// Leaves `roi` at its start. A ROI description file that is not a regular
// file (a pipe) is not counted, since its lines could not be read again.
void warn_if_roi_lines_differ(const char* path, std::FILE* roi, uint64_t frames, const char* what,
                              const char* more_lines_cause);
