#pragma once

#include "roi_rect.h"

#include <cstdint>
#include <cstdio>

// The six characters that separate the tokens of a ROI description line:
// space, equals sign, left parenthesis, comma, colon, right parenthesis.
inline constexpr char ROI_DELIMITERS[7] = " =(,:)";

// A line's text without its line feed, plus the terminating zero byte: a line
// holds at most ROI_LINE_BUFFER_SIZE - 1 characters.
inline constexpr int ROI_LINE_BUFFER_SIZE = 256;

// Reads one line of the ROI description stream into `buffer` (which holds
// ROI_LINE_BUFFER_SIZE bytes). Returns 1 when a line was read (its text,
// without the line feed, is zero-terminated in the buffer) and -1 when the end
// of the file came before any character or the line is empty. `line_number`
// (counting from 1) only names the line in messages. Fatal when the line holds
// more than ROI_LINE_BUFFER_SIZE - 1 characters or the stream reports a read
// error.
int roi_read_line(std::FILE* stream, char* buffer, uint64_t line_number);

// Finds the next token of `text` from position `*cursor` on, skipping
// ROI_DELIMITERS. Returns the token's start and zero-terminates it in place,
// moving `*cursor` past the delimiter that ended it; returns null when no token
// is left. Keeps no hidden state, so an action may tokenise text of its own.
char* roi_next_token(char** cursor);

// Reads one line and calls `action` for every complete group of five tokens
// after the frame number (id, x, y, width, height), in the order of the line.
// Returns 1 when the line held at least one token and -1 when no line was read
// or it held no token; in that case the action has not been called.
int roi_parse_line(std::FILE* stream, uint64_t line_number, RoiRectAction action);
