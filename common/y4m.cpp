/*
 * Reads Y4M header and frame lines one byte at a time, so that the stream is left exactly at what
 * follows, and turns them into sizes or a status. The parse functions only return that status; the
 * read functions wrap them and pass fatal_errorf as the sink of the report functions. A caller
 * reads the header once, then alternates one frame line with frame_bytes of payload. The raw
 * header line is kept beside the parsed fields, so that it can be written out unchanged and its
 * offending tag quoted in a message.
 */
#include "y4m.h"

#include "fatal.h"

#include <cinttypes>
#include <cstring>

namespace {

constexpr char SIGNATURE[] = "YUV4MPEG2 ";
// The terminating zero is left out: 10 bytes, the final space included.
constexpr size_t SIGNATURE_SIZE = sizeof SIGNATURE - 1;
constexpr char FRAME_START[] = "FRAME";
constexpr size_t FRAME_START_SIZE = sizeof FRAME_START - 1;

// The colour spaces read, all 4:2:0, with their bit depths.
struct ColourSpace {
    const char* name;
    int bit_depth;
};
constexpr ColourSpace COLOUR_SPACES[] = {
    {"420", 8},     {"420jpeg", 8}, {"420mpeg2", 8}, {"420paldv", 8},
    {"420p9", 9},   {"420p10", 10}, {"420p11", 11},  {"420p12", 12},
    {"420p13", 13}, {"420p14", 14}, {"420p15", 15},  {"420p16", 16},
};

// The bit depth of the colour space `value` (`size` bytes), or 0 when it is
// not one that is read.
int colour_space_bit_depth(const char* value, size_t size) {
    for (const ColourSpace& space : COLOUR_SPACES) {
        // `value` points into the header line and has no terminating zero. Comparing lengths first
        // keeps memcmp inside both strings and stops 420p1 from passing for 420p10.
        if (std::strlen(space.name) == size && std::memcmp(space.name, value, size) == 0) {
            return space.bit_depth;
        }
    }
    return 0;
}

// Reads `size` bytes of decimal digits as a number from 1 to INT32_MAX.
// Anything else (no digit, a sign, another character, a larger value) gives
// false.
bool parse_size(const char* digits, size_t size, int32_t& value) {
    if (size == 0) {
        return false;
    }
    int64_t number = 0;
    for (size_t k = 0; k < size; ++k) {
        if (digits[k] < '0' || digits[k] > '9') {
            return false;
        }
        number = number * 10 + (digits[k] - '0');
        // Checked after each digit, so the next step starts from at most 2147483647 and reaches at
        // most 21474836479. However many digits follow, int64_t cannot overflow.
        if (number > INT32_MAX) {
            return false;
        }
    }
    if (number < 1) {
        return false;
    }
    value = static_cast<int32_t>(number);
    return true;
}

// The status for a read that returned EOF: a read error when the stream
// reports one, `end` otherwise.
Y4mStatus end_status(std::FILE* stream, Y4mStatus end) {
    return std::ferror(stream) ? Y4mStatus::read_error : end;
}

// getc gives a byte as 0 to 255, whereas a plain char may be signed, so the expected character is
// brought to the same range before the comparison.
bool same_byte(int c, char expected) {
    return c == static_cast<unsigned char>(expected);
}

} // namespace

Y4mHeaderResult y4m_parse_header(std::FILE* stream, Y4mHeader& header, const char* consumed,
                                 size_t consumed_size) {
    // Clears what an earlier parse left behind. A header without a C tag relies on this for its
    // bit depth of 8.
    header = Y4mHeader{};
    Y4mHeaderResult result;

    // The line, byte by byte: nothing after its line feed is read.
    size_t size = 0;
    for (;;) {
        // Tested before the read, so a line feed as byte 1024 is still accepted, and no byte is
        // taken that `line` has no room for.
        if (size == Y4M_HEADER_MAX) {
            result.status = Y4mStatus::header_too_long;
            return result;
        }
        // The caller's bytes come first, then the stream. The cast keeps a byte of 0xFF from
        // looking like EOF where char is signed.
        const int c =
            size < consumed_size ? static_cast<unsigned char>(consumed[size]) : std::getc(stream);
        if (c == EOF) {
            // An end within the first ten bytes, an empty stream included, counts as a missing
            // signature; after them the line was cut off.
            result.status = end_status(stream, size < SIGNATURE_SIZE ? Y4mStatus::no_signature
                                                                     : Y4mStatus::header_cut_off);
            return result;
        }
        header.line[size] = static_cast<char>(c);
        header.line_size = ++size;
        // `size` already counts the new byte, hence the - 1. Checking during the read stops at the
        // first wrong byte instead of reading on for a line feed. It also refuses a line feed
        // within the signature, so past this loop `size` is at least 11 and `end` at least 10.
        if (size <= SIGNATURE_SIZE && !same_byte(c, SIGNATURE[size - 1])) {
            result.status = Y4mStatus::no_signature;
            return result;
        }
        if (c == '\n') {
            break;
        }
    }

    // The tags between the signature and the line feed.
    const char* line = header.line;
    const size_t end = size - 1;
    bool have_width = false;
    bool have_height = false;
    size_t k = SIGNATURE_SIZE;
    while (k < end) {
        if (line[k] == ' ') {
            ++k;
            continue;
        }
        // Spaces were skipped above, so the inner loop advances at least once and value_size
        // cannot wrap below zero. In "YUV4MPEG2 W352 H288" the first tag has start 10 and k stops
        // at 14, which leaves 3 bytes for "352". A lone W leaves 0 bytes, which parse_size
        // refuses.
        const size_t start = k;
        while (k < end && line[k] != ' ') {
            ++k;
        }
        const char* value = line + start + 1;
        const size_t value_size = k - start - 1;
        // Recorded before the tag is judged, so that an early return below leaves its position for
        // the error message.
        result.tag_offset = start;
        result.tag_size = k - start;
        switch (line[start]) {
        case 'W':
            if (!parse_size(value, value_size, header.width)) {
                result.status = Y4mStatus::bad_width;
                return result;
            }
            have_width = true;
            break;
        case 'H':
            if (!parse_size(value, value_size, header.height)) {
                result.status = Y4mStatus::bad_height;
                return result;
            }
            have_height = true;
            break;
        case 'C':
            header.bit_depth = colour_space_bit_depth(value, value_size);
            if (header.bit_depth == 0) {
                result.status = Y4mStatus::bad_colour_space;
                return result;
            }
            break;
        default:
            break;
        }
    }
    // No single tag is at fault from here on; without this the result would still point at the
    // last one read.
    result.tag_offset = 0;
    result.tag_size = 0;
    if (!have_width) {
        result.status = Y4mStatus::no_width;
        return result;
    }
    if (!have_height) {
        result.status = Y4mStatus::no_height;
        return result;
    }

    // Half, rounded up: 5 gives 2 + 1 = 3. Adding 1 before halving would overflow int32_t at
    // 2147483647.
    header.chroma_width = header.width / 2 + header.width % 2;
    header.chroma_height = header.height / 2 + header.height % 2;
    // Widened before multiplying, since the products exceed 32 bits. Even the largest width and
    // height give about 6.9e18 samples, and twice that still fits in uint64_t.
    const uint64_t samples =
        static_cast<uint64_t>(header.width) * static_cast<uint64_t>(header.height) +
        2 * static_cast<uint64_t>(header.chroma_width) *
            static_cast<uint64_t>(header.chroma_height);
    // A 5x3 frame has 15 luma and 2 * 3 * 2 = 12 chroma samples: 27 bytes at 8 bits, 54 at 10
    // bits.
    header.frame_bytes = samples * (header.bit_depth > 8 ? 2 : 1);
    return result;
}

Y4mStatus y4m_parse_frame_line(std::FILE* stream) {
    for (size_t k = 0; k < FRAME_START_SIZE; ++k) {
        const int c = std::getc(stream);
        // With k at 0 no byte of the line was read, which is how a stream ends after its last
        // frame. An end after one to four letters is an error.
        if (c == EOF) {
            return end_status(stream, k == 0 ? Y4mStatus::end_of_stream : Y4mStatus::frame_cut_off);
        }
        if (!same_byte(c, FRAME_START[k])) {
            return Y4mStatus::not_frame;
        }
    }
    int c = std::getc(stream);
    if (c == EOF) {
        return end_status(stream, Y4mStatus::frame_cut_off);
    }
    if (c == '\n') {
        return Y4mStatus::ok;
    }
    // The letters must stand alone: FRAMEX is refused here.
    if (c != ' ') {
        return Y4mStatus::not_frame;
    }
    // The parameters, up to the line feed.
    for (size_t size = FRAME_START_SIZE + 1; size < Y4M_FRAME_LINE_MAX; ++size) {
        // "FRAME" and the space make 6 bytes, so the 250 reads at sizes 6 to 255 bring the line to
        // at most 256 bytes, its line feed included.
        c = std::getc(stream);
        if (c == EOF) {
            return end_status(stream, Y4mStatus::frame_cut_off);
        }
        if (c == '\n') {
            return Y4mStatus::ok;
        }
    }
    return Y4mStatus::frame_too_long;
}

void y4m_report_header_error(Y4mMessageSink sink, const Y4mHeaderResult& result,
                             const Y4mHeader& header, const char* description, const char* path) {
    // The offending tag, zero-terminated (a zero byte inside it ends it early).
    char tag[Y4M_HEADER_MAX + 1] = {};
    // The two limits keep the copy inside header.line, and testing the offset first keeps the
    // subtraction from wrapping. `tag` starts zeroed and is one byte longer than the line, so a
    // terminator remains.
    if (result.tag_offset < Y4M_HEADER_MAX) {
        const size_t size = result.tag_size < Y4M_HEADER_MAX - result.tag_offset
                                ? result.tag_size
                                : Y4M_HEADER_MAX - result.tag_offset;
        std::memcpy(tag, header.line + result.tag_offset, size);
    }
    switch (result.status) {
    case Y4mStatus::read_error:
        sink("\nERROR: while reading the Y4M header of %s '%s'!\n\n", description, path);
        return;
    case Y4mStatus::no_signature:
        sink("\nERROR: Y4M header of %s '%s' does not begin with 'YUV4MPEG2 '!\n\n", description,
             path);
        return;
    case Y4mStatus::header_too_long:
        // The text spells out Y4M_HEADER_MAX and must change with it.
        sink("\nERROR: Y4M header of %s '%s' has no line feed within 1024 bytes!\n\n", description,
             path);
        return;
    case Y4mStatus::header_cut_off:
        sink("\nERROR: Y4M header of %s '%s' ends before its line feed!\n\n", description, path);
        return;
    case Y4mStatus::no_width:
        sink("\nERROR: Y4M header of %s '%s' has no W tag!\n\n", description, path);
        return;
    case Y4mStatus::no_height:
        sink("\nERROR: Y4M header of %s '%s' has no H tag!\n\n", description, path);
        return;
    case Y4mStatus::bad_width:
        sink("\nERROR: Y4M header of %s '%s': tag '%s' is not a width of 1 to 2147483647 "
             "samples!\n\n",
             description, path, tag);
        return;
    case Y4mStatus::bad_height:
        sink("\nERROR: Y4M header of %s '%s': tag '%s' is not a height of 1 to 2147483647 "
             "rows!\n\n",
             description, path, tag);
        return;
    case Y4mStatus::bad_colour_space:
        // tag + 1 skips the letter: C422 is reported as '422'.
        sink("\nERROR: Y4M header of %s '%s': colour space '%s' is not 4:2:0 (only 420, "
             "420jpeg, 420mpeg2, 420paldv and 420p9 ... 420p16 are read)!\n\n",
             description, path, tag + 1);
        return;
    case Y4mStatus::ok:
    case Y4mStatus::end_of_stream:
    case Y4mStatus::frame_cut_off:
    case Y4mStatus::not_frame:
    case Y4mStatus::frame_too_long:
        return;
    }
}

void y4m_report_frame_error(Y4mMessageSink sink, Y4mStatus status, const char* description,
                            const char* path, uint64_t frame_number) {
    switch (status) {
    case Y4mStatus::read_error:
        sink("\nERROR: while reading frame %" PRIu64 " of Y4M %s '%s'!\n\n", frame_number,
             description, path);
        return;
    case Y4mStatus::frame_cut_off:
        sink("\nERROR: frame %" PRIu64 " of Y4M %s '%s' ends inside its FRAME line!\n\n",
             frame_number, description, path);
        return;
    case Y4mStatus::not_frame:
        sink("\nERROR: frame %" PRIu64 " of Y4M %s '%s' does not begin with FRAME!\n\n",
             frame_number, description, path);
        return;
    case Y4mStatus::frame_too_long:
        // As with the header, the limit is written out here and must follow Y4M_FRAME_LINE_MAX.
        sink("\nERROR: frame %" PRIu64
             " of Y4M %s '%s' has a FRAME line longer than 256 bytes!\n\n",
             frame_number, description, path);
        return;
    case Y4mStatus::ok:
    case Y4mStatus::end_of_stream:
    case Y4mStatus::no_signature:
    case Y4mStatus::header_too_long:
    case Y4mStatus::header_cut_off:
    case Y4mStatus::no_width:
    case Y4mStatus::no_height:
    case Y4mStatus::bad_width:
    case Y4mStatus::bad_height:
    case Y4mStatus::bad_colour_space:
        return;
    }
}

void y4m_read_header(std::FILE* stream, const char* description, const char* path,
                     Y4mHeader& header, const char* consumed, size_t consumed_size) {
    const Y4mHeaderResult result = y4m_parse_header(stream, header, consumed, consumed_size);
    if (result.status != Y4mStatus::ok) {
        // The sink here ends the process, so a caller never goes on with a half-filled header.
        y4m_report_header_error(fatal_errorf, result, header, description, path);
    }
}

bool y4m_read_frame_line(std::FILE* stream, const char* description, const char* path,
                         uint64_t frame_number) {
    const Y4mStatus status = y4m_parse_frame_line(stream);
    if (status == Y4mStatus::ok) {
        return true;
    }
    // A clean end gives false without a message, which lets a caller's frame loop stop; the other
    // statuses end the process here.
    if (status != Y4mStatus::end_of_stream) {
        y4m_report_frame_error(fatal_errorf, status, description, path, frame_number);
    }
    return false;
}

bool y4m_write_header(std::FILE* stream, const Y4mHeader& header) {
    // A line of 1024 bytes fills `line` without a terminating zero, so line_size sets the length,
    // not a string function.
    return std::fwrite(header.line, 1, header.line_size, stream) == header.line_size;
}

bool y4m_write_frame_line(std::FILE* stream) {
    // Parameters on an input frame line are not kept by the parser, so the line written is always
    // these 6 bytes.
    static constexpr char LINE[] = "FRAME\n";
    return std::fwrite(LINE, 1, sizeof LINE - 1, stream) == sizeof LINE - 1;
}
