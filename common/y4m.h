#pragma once

// Y4M video streams: the header line and the line that opens each frame.
//
// A Y4M stream is a header line ("YUV4MPEG2 " and tags separated by spaces,
// ended by a line feed), then frames, each a line that begins with "FRAME"
// followed by the frame's planes Y, U and V. Only 4:2:0 is read: 8-bit samples
// (one byte each) or 9- to 16-bit samples (16-bit little-endian words). Chroma
// planes are ⌈W/2⌉ × ⌈H/2⌉ samples: Y4M rounds odd sizes up.
//
// The stream may be a pipe: nothing is sought, and each call reads only the
// bytes of its own line, so that the caller reads the frame's payload next.
//
// Each reading function has a core form that returns what went wrong as a
// status, for callers that must not end the process (the fuzz target), and a
// form that ends the process with the status's message.

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Longest header line, its line feed included.
inline constexpr size_t Y4M_HEADER_MAX = 1024;
// Longest frame line ("FRAME", its parameters and the line feed).
inline constexpr size_t Y4M_FRAME_LINE_MAX = 256;

struct Y4mHeader {
    char line[Y4M_HEADER_MAX] = {}; // the header line as read, "YUV4MPEG2 " to the line feed
    size_t line_size = 0;           // bytes of `line`, the line feed included
    int32_t width = 0;              // W, luma samples per row
    int32_t height = 0;             // H, luma rows
    int bit_depth = 8;              // 8 to 16; above 8 a sample is a 16-bit little-endian word
    int32_t chroma_width = 0;       // ⌈W/2⌉
    int32_t chroma_height = 0;      // ⌈H/2⌉
    uint64_t frame_bytes = 0;       // payload bytes of one frame after its frame line
};

// Reads the header line from the start of `stream` into `header`; the stream
// is left just past its line feed. Fatal, with a message that names
// `description` (such as "original file") and `path`, when the stream does not
// begin with "YUV4MPEG2 ", the line has no line feed within Y4M_HEADER_MAX
// bytes, W or H is missing or not a number from 1 to 2147483647, the colour
// space (C) is not 4:2:0, or the stream reports a read error. Tags other than
// W, H and C are ignored; when a tag letter appears twice, the last one counts.
// `consumed` holds the first `consumed_size` bytes of the stream when the
// caller has already read them (to tell a Y4M stream from raw video in a pipe,
// which cannot go back); the header is read as if they came first.
void y4m_read_header(std::FILE* stream, const char* description, const char* path,
                     Y4mHeader& header, const char* consumed = nullptr, size_t consumed_size = 0);

// Reads the line that opens frame `frame_number` (counted from 0; used only in
// messages). Returns true when a frame line was read (the stream is then just
// past its line feed) and false at a clean end of the stream: no byte at all
// before "FRAME". Fatal, naming the frame and the file, when the bytes are
// not "FRAME" followed by a line feed or by a space, parameters and a line
// feed within Y4M_FRAME_LINE_MAX bytes, when the stream ends inside the line,
// or when it reports a read error.
bool y4m_read_frame_line(std::FILE* stream, const char* description, const char* path,
                         uint64_t frame_number);

// Writes the header line exactly as it was read. Returns false on a write error.
bool y4m_write_header(std::FILE* stream, const Y4mHeader& header);

// Writes "FRAME\n". Returns false on a write error.
bool y4m_write_frame_line(std::FILE* stream);

// The core forms.

enum class Y4mStatus {
    ok,               // a header or frame line was read
    end_of_stream,    // frame line: no byte before "FRAME"
    read_error,       // the stream reported an error
    no_signature,     // header: the stream does not begin with "YUV4MPEG2 "
    header_too_long,  // header: no line feed within Y4M_HEADER_MAX bytes
    header_cut_off,   // header: the stream ends before the line feed
    no_width,         // header: no W tag
    no_height,        // header: no H tag
    bad_width,        // header: W is not a number from 1 to 2147483647
    bad_height,       // header: H is not a number from 1 to 2147483647
    bad_colour_space, // header: C names no 4:2:0 colour space
    frame_cut_off,    // frame line: the stream ends inside it
    not_frame,        // frame line: does not begin with "FRAME" and a space or line feed
    frame_too_long,   // frame line: no line feed within Y4M_FRAME_LINE_MAX bytes
};

// What y4m_parse_header found wrong. For bad_width, bad_height and
// bad_colour_space, the offending tag is header.line[tag_offset] onwards,
// `tag_size` bytes, its letter included.
struct Y4mHeaderResult {
    Y4mStatus status = Y4mStatus::ok;
    size_t tag_offset = 0;
    size_t tag_size = 0;
};

// y4m_read_header without ending the process. On a status other than ok,
// `header` holds the bytes read so far (header.line, header.line_size) and
// its other fields are of no use.
Y4mHeaderResult y4m_parse_header(std::FILE* stream, Y4mHeader& header,
                                 const char* consumed = nullptr, size_t consumed_size = 0);

// y4m_read_frame_line without ending the process: ok, end_of_stream or an
// error status. Reading stops at the first byte that makes the line wrong.
Y4mStatus y4m_parse_frame_line(std::FILE* stream);

// Receives a message in printf form; fatal_errorf is one.
typedef void (*Y4mMessageSink)(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Hands the message for a failed y4m_parse_header (result.status not ok) to
// `sink`: "\nERROR: ...!\n\n", naming `description` and `path`.
void y4m_report_header_error(Y4mMessageSink sink, const Y4mHeaderResult& result,
                             const Y4mHeader& header, const char* description, const char* path);

// Hands the message for a failed y4m_parse_frame_line (an error status) to
// `sink`, naming the frame, `description` and `path`.
void y4m_report_frame_error(Y4mMessageSink sink, Y4mStatus status, const char* description,
                            const char* path, uint64_t frame_number);
