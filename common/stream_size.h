#pragma once

#include <cstdint>
#include <cstdio>

// Size in bytes of an open file stream, told by seeking to its end; the
// stream is left at its start with its end-of-file indicator cleared. A stream
// whose size cannot be told (seeking or telling fails, as for a pipe) or that
// cannot be read (as for a directory) is fatal, with a message naming
// `description` (such as "input file") and `path`, instead of a size made from
// an error value.
uint64_t stream_size(std::FILE* stream, const char* description, const char* path);

// Number of bytes of an open stream: the size of a file on disk as
// stream_size tells it, or, for a pipe, the bytes read from it to its end.
// Fatal, naming the stream, when it cannot be read.
uint64_t stream_byte_count(std::FILE* stream, const char* description, const char* path);
