// Fuzz target: the Y4M reader on arbitrary bytes.
//
// The bytes are a stream in memory. The header is parsed, then frame lines
// and their payloads until the stream ends or a line is refused. Every status
// and every count of bytes consumed must be what the target's own model of
// the format says (the header line up to its line feed within 1024 bytes,
// the W, H and C tags, frame lines of at most 256 bytes), the header's values
// must hold together (W, H > 0, bit depth 8 to 16, chroma rounded up, the
// payload size), and each refusal must give one message in the tools' form
// that names the file. The reader's core forms are called: the fatal forms
// would end the run.

#include "fuzz_support.h"
#include "y4m.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const DESCRIPTION = "input file";
const char* const PATH = "fuzz.y4m";

// The messages handed to the sink since the last reset.
std::string messages;
int message_count = 0;

__attribute__((format(printf, 1, 2))) void collect_message(const char* format, ...) {
    char text[4096];
    std::va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    FUZZ_CHECK(length > 0 && static_cast<size_t>(length) < sizeof text);
    messages.assign(text, static_cast<size_t>(length));
    ++message_count;
}

void check_one_message(const std::string& names) {
    FUZZ_CHECK(message_count == 1);
    FUZZ_CHECK(messages.compare(0, 8, "\nERROR: ") == 0);
    FUZZ_CHECK(messages.size() > 11 && messages.compare(messages.size() - 3, 3, "!\n\n") == 0);
    FUZZ_CHECK(messages.find(names) != std::string::npos);
    message_count = 0;
}

// The model.

struct ModelHeader {
    Y4mStatus status = Y4mStatus::ok;
    size_t line_size = 0; // bytes the reader consumes
    int64_t width = 0;
    int64_t height = 0;
    int bit_depth = 8;
};

// A number from 1 to 2^31 - 1 in plain decimal digits, or -1.
FUZZ_MODEL int64_t model_size(const std::string& digits) {
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) {
        return -1;
    }
    const size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) {
        return -1; // zero
    }
    const std::string significant = digits.substr(first);
    if (significant.size() > 10 || (significant.size() == 10 && significant > "2147483647")) {
        return -1;
    }
    return std::stoll(significant);
}

FUZZ_MODEL int model_bit_depth(const std::string& space) {
    if (space == "420" || space == "420jpeg" || space == "420mpeg2" || space == "420paldv") {
        return 8;
    }
    for (int depth = 9; depth <= 16; ++depth) {
        if (space == "420p" + std::to_string(depth)) {
            return depth;
        }
    }
    return 0;
}

FUZZ_MODEL ModelHeader model_header(const std::vector<char>& bytes) {
    ModelHeader model;
    const std::string signature = "YUV4MPEG2 ";
    for (size_t k = 0; k < signature.size(); ++k) {
        if (k == bytes.size()) {
            model.status = Y4mStatus::no_signature;
            model.line_size = k;
            return model;
        }
        if (bytes[k] != signature[k]) {
            model.status = Y4mStatus::no_signature;
            model.line_size = k + 1;
            return model;
        }
    }
    const std::string text(bytes.begin(), bytes.end());
    const size_t feed = text.find('\n', signature.size());
    if (feed == std::string::npos || feed >= Y4M_HEADER_MAX) {
        const bool long_enough = bytes.size() >= Y4M_HEADER_MAX;
        model.status = long_enough ? Y4mStatus::header_too_long : Y4mStatus::header_cut_off;
        model.line_size = long_enough ? Y4M_HEADER_MAX : bytes.size();
        return model;
    }
    model.line_size = feed + 1;

    bool width = false;
    bool height = false;
    std::string tag;
    const std::string tags = text.substr(signature.size(), feed - signature.size()) + " ";
    for (const char c : tags) {
        if (c != ' ') {
            tag.push_back(c);
            continue;
        }
        if (tag.empty()) {
            continue;
        }
        const std::string value = tag.substr(1);
        if (tag[0] == 'W') {
            model.width = model_size(value);
            if (model.width < 0) {
                model.status = Y4mStatus::bad_width;
                return model;
            }
            width = true;
        } else if (tag[0] == 'H') {
            model.height = model_size(value);
            if (model.height < 0) {
                model.status = Y4mStatus::bad_height;
                return model;
            }
            height = true;
        } else if (tag[0] == 'C') {
            model.bit_depth = model_bit_depth(value);
            if (model.bit_depth == 0) {
                model.status = Y4mStatus::bad_colour_space;
                return model;
            }
        }
        tag.clear();
    }
    if (!width) {
        model.status = Y4mStatus::no_width;
    } else if (!height) {
        model.status = Y4mStatus::no_height;
    }
    return model;
}

struct ModelFrameLine {
    Y4mStatus status;
    size_t consumed;
};

// The frame line at `start`: what the reader returns and how many bytes it
// takes (it stops at the first byte that makes the line wrong).
FUZZ_MODEL ModelFrameLine model_frame_line(const std::vector<char>& bytes, size_t start) {
    const size_t left = bytes.size() - start;
    if (left == 0) {
        return {Y4mStatus::end_of_stream, 0};
    }
    const std::string word = "FRAME";
    for (size_t k = 0; k < word.size(); ++k) {
        if (k == left) {
            return {Y4mStatus::frame_cut_off, k};
        }
        if (bytes[start + k] != word[k]) {
            return {Y4mStatus::not_frame, k + 1};
        }
    }
    if (left == word.size()) {
        return {Y4mStatus::frame_cut_off, left};
    }
    const char after = bytes[start + word.size()];
    if (after == '\n') {
        return {Y4mStatus::ok, word.size() + 1};
    }
    if (after != ' ') {
        return {Y4mStatus::not_frame, word.size() + 1};
    }
    for (size_t k = word.size() + 1; k < Y4M_FRAME_LINE_MAX; ++k) {
        if (k == left) {
            return {Y4mStatus::frame_cut_off, left};
        }
        if (bytes[start + k] == '\n') {
            return {Y4mStatus::ok, k + 1};
        }
    }
    return {Y4mStatus::frame_too_long, Y4M_FRAME_LINE_MAX};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<char> file(data, data + size);

    // fmemopen takes a writable buffer even for reading; one spare byte gives
    // an empty stream a buffer.
    std::vector<char> buffer(file);
    buffer.push_back('\0');
    std::FILE* stream = fmemopen(buffer.data(), file.size(), "r");
    FUZZ_CHECK(stream != nullptr);
    const std::string names = std::string(DESCRIPTION) + " '" + PATH + "'";
    message_count = 0;

    Y4mHeader header;
    const Y4mHeaderResult result = y4m_parse_header(stream, header);
    const ModelHeader model = model_header(file);
    FUZZ_CHECK(result.status == model.status);
    FUZZ_CHECK(header.line_size == model.line_size);
    FUZZ_CHECK(std::ftell(stream) == static_cast<long>(model.line_size));
    FUZZ_CHECK(std::memcmp(header.line, buffer.data(), header.line_size) == 0);
    if (result.status != Y4mStatus::ok) {
        const char letter = result.status == Y4mStatus::bad_width          ? 'W'
                            : result.status == Y4mStatus::bad_height       ? 'H'
                            : result.status == Y4mStatus::bad_colour_space ? 'C'
                                                                           : '\0';
        if (letter != '\0') {
            FUZZ_CHECK(result.tag_offset + result.tag_size < header.line_size);
            FUZZ_CHECK(header.line[result.tag_offset] == letter);
        }
        y4m_report_header_error(collect_message, result, header, DESCRIPTION, PATH);
        check_one_message(names);
        std::fclose(stream);
        return 0;
    }

    FUZZ_CHECK(header.width == model.width && header.height == model.height);
    FUZZ_CHECK(header.width > 0 && header.height > 0);
    FUZZ_CHECK(header.bit_depth == model.bit_depth);
    FUZZ_CHECK(header.bit_depth >= 8 && header.bit_depth <= 16);
    FUZZ_CHECK(header.chroma_width == (model.width + 1) / 2);
    FUZZ_CHECK(header.chroma_height == (model.height + 1) / 2);
    // At most (2^31 - 1)^2 * 3: within 64 bits.
    const auto w = static_cast<uint64_t>(model.width);
    const auto h = static_cast<uint64_t>(model.height);
    const uint64_t payload =
        (w * h + 2 * ((w + 1) / 2) * ((h + 1) / 2)) * (model.bit_depth > 8 ? 2u : 1u);
    FUZZ_CHECK(payload == header.frame_bytes);
    FUZZ_CHECK(header.line[header.line_size - 1] == '\n');

    // Frame lines and payloads to the end.
    std::vector<char> skip(65536);
    for (uint64_t frame = 0;; ++frame) {
        const auto start = static_cast<size_t>(std::ftell(stream));
        const ModelFrameLine line = model_frame_line(file, start);
        const Y4mStatus status = y4m_parse_frame_line(stream);
        FUZZ_CHECK(status == line.status);
        FUZZ_CHECK(std::ftell(stream) == static_cast<long>(start + line.consumed));
        if (status == Y4mStatus::end_of_stream) {
            FUZZ_CHECK(y4m_parse_frame_line(stream) == Y4mStatus::end_of_stream);
            break;
        }
        if (status != Y4mStatus::ok) {
            y4m_report_frame_error(collect_message, status, DESCRIPTION, PATH, frame);
            check_one_message("frame " + std::to_string(frame) + " of Y4M " + names);
            break;
        }
        // The payload; a partial one ends the stream.
        uint64_t left = header.frame_bytes;
        while (left > 0) {
            const size_t want = left < skip.size() ? static_cast<size_t>(left) : skip.size();
            const size_t got = std::fread(skip.data(), 1, want, stream);
            left -= got;
            if (got < want) {
                break;
            }
        }
        if (left > 0) {
            FUZZ_CHECK(std::ftell(stream) == static_cast<long>(file.size()));
            break;
        }
    }
    std::fclose(stream);
    return 0;
}
