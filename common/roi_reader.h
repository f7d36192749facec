#pragma once

#include "roi_rect.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The six characters that separate the tokens of a ROI description line:
// space, equals sign, left parenthesis, comma, colon, right parenthesis.
inline constexpr char ROI_DELIMITERS[7] = " =(,:)";

// Storage for one line of a ROI description file, of any length. It grows to
// hold the longest line read so far and keeps that size, so reading lines
// that are no longer allocates nothing. Owns its block; not copyable.
struct RoiLineBuffer {
    char* text = nullptr; // the line's text without its line feed, zero-terminated
    size_t length = 0;    // characters before the terminating zero (zero bytes included)
    size_t capacity = 0;  // bytes of `text`

    RoiLineBuffer() = default;
    ~RoiLineBuffer();
    RoiLineBuffer(const RoiLineBuffer&) = delete;
    RoiLineBuffer& operator=(const RoiLineBuffer&) = delete;
};

// Reads one line of the ROI description stream into `line`. Returns 1 when a
// line was read (its text, without the line feed, is zero-terminated in
// line.text) and -1 when the end of the file came before any character or the
// line is empty; the buffer's content is then of no use. Once the end of the
// file has been reached every call returns -1 without reading. Fatal when the
// buffer cannot grow ("malloc failed!") or the stream reports a read error.
int roi_read_line(std::FILE* stream, RoiLineBuffer& line);

// Finds the next token of `text` from position `*cursor` on, skipping
// ROI_DELIMITERS. Returns the token's start and zero-terminates it in place,
// moving `*cursor` past the delimiter that ended it; returns null when no token
// is left. Keeps no hidden state, so an action may tokenise text of its own.
char* roi_next_token(char** cursor);

// Reads one line and calls `action` for every complete group of five tokens
// after the frame number (id, x, y, width, height), in the order of the line.
// Returns 1 when the line held at least one token and -1 when no line was read
// or it held no token; in that case the action has not been called.
// `line_number` (counting from 1) is the caller's count of the line; the
// reader itself does not need it.
//
// The line is read into one buffer that the reader keeps for the whole run,
// so this is not reentrant: the action must not call roi_parse_line, and
// only one thread may use it.
int roi_parse_line(std::FILE* stream, uint64_t line_number, RoiRectAction action);
