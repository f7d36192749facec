#include "roi_reader.h"

#include "decimal.h"
#include "fatal.h"

#include <cinttypes>
#include <cstring>

int roi_read_line(std::FILE* stream, char* buffer, uint64_t line_number) {
    for (int i = 0; i < ROI_LINE_BUFFER_SIZE; ++i) {
        if (std::feof(stream)) {
            buffer[i] = '\0';
            return -1;
        }
        const int c = std::fgetc(stream);
        if (c == EOF && std::ferror(stream)) {
            fatal_error("\nERROR: while reading from ROI description file!\n\n");
        }
        if (c == '\n' || std::feof(stream)) {
            if (i == 0) {
                return -1;
            }
            buffer[i] = '\0';
            return 1;
        }
        if (i == ROI_LINE_BUFFER_SIZE - 1) {
            // A character beyond the last one the buffer can hold: refuse the
            // line rather than cut it or read its remainder as the next line.
            fatal_errorf("\nERROR: line %" PRIu64
                         " of ROI description file is longer than %d characters!\n\n",
                         line_number, ROI_LINE_BUFFER_SIZE - 1);
        }
        buffer[i] = static_cast<char>(c);
    }
    return -1; // not reached: the loop returns or ends the process at its last pass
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

int roi_parse_line(std::FILE* stream, uint64_t line_number, RoiRectAction action) {
    char line[ROI_LINE_BUFFER_SIZE];
    if (roi_read_line(stream, line, line_number) == -1) {
        return -1;
    }
    char* cursor = line;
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
