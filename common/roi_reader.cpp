#include "roi_reader.h"

#include "decimal.h"
#include "fatal.h"

#include <cstdlib>
#include <cstring>

namespace {

// The first block of a line buffer; most lines fit into it.
constexpr size_t INITIAL_CAPACITY = 256;

// Makes room for at least `needed` bytes, doubling the block each time.
void line_reserve(RoiLineBuffer& line, size_t needed) {
    size_t capacity = line.capacity == 0 ? INITIAL_CAPACITY : line.capacity;
    while (capacity < needed) {
        capacity *= 2;
    }
    void* grown = std::realloc(line.text, capacity);
    if (grown == nullptr) {
        fatal_error("\nERROR: malloc failed!\n\n");
    }
    line.text = static_cast<char*>(grown);
    line.capacity = capacity;
}

// The buffer of roi_parse_line, kept between calls.
RoiLineBuffer parse_buffer;

} // namespace

RoiLineBuffer::~RoiLineBuffer() {
    std::free(text);
}

int roi_read_line(std::FILE* stream, RoiLineBuffer& line) {
    line.length = 0;
    // Only this reader's own reads set the end-of-file indicator, and they end
    // the line at once: a set indicator means the end was reached before.
    if (std::feof(stream)) {
        if (line.capacity != 0) {
            line.text[0] = '\0';
        }
        return -1;
    }
    size_t i = 0;
    for (;;) {
        const int c = getc_unlocked(stream);
        if (c == EOF) {
            if (std::ferror(stream)) {
                fatal_error("\nERROR: while reading from ROI description file!\n\n");
            }
            break; // the end of the file ends the line
        }
        if (c == '\n') {
            break;
        }
        if (i + 1 >= line.capacity) {
            line_reserve(line, i + 2); // the character and the terminating zero
        }
        line.text[i] = static_cast<char>(c);
        ++i;
    }
    if (i == 0) {
        return -1;
    }
    line.text[i] = '\0';
    line.length = i;
    return 1;
}

char* roi_next_token(char** cursor) {
    char* start = *cursor + std::strspn(*cursor, ROI_DELIMITERS);
    if (*start == '\0') {
        *cursor = start;
        return nullptr;
    }
    char* end = start + std::strcspn(start, ROI_DELIMITERS);
    if (*end != '\0') {
        *end = '\0';
        ++end;
    }
    *cursor = end;
    return start;
}

int roi_parse_line(std::FILE* stream, uint64_t /*line_number*/, RoiRectAction action) {
    if (roi_read_line(stream, parse_buffer) == -1) {
        return -1;
    }
    char* cursor = parse_buffer.text;
    const char* frame_number = roi_next_token(&cursor);
    if (frame_number == nullptr) {
        return -1;
    }
    static_cast<void>(decimal_to_int32(frame_number)); // lines are matched by position only
    for (;;) {
        int32_t fields[5];
        for (int k = 0; k < 5; ++k) {
            const char* token = roi_next_token(&cursor);
            if (token == nullptr) {
                return 1; // an incomplete final group reaches no action
            }
            fields[k] = decimal_to_int32(token);
        }
        action(RoiRect{fields[0], fields[1], fields[2], fields[3], fields[4]});
    }
}
