#pragma once

// Shared by the fuzz targets and the seed corpus generator: the check that
// ends a run when a property does not hold, the reader that turns fuzz bytes
// into values, and a small ROI description model of its own (line splitting,
// tokens, decimal values) against which the project's reader is compared.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Ends the run with a message naming the property when it does not hold;
// libFuzzer then keeps the input as a crash artifact.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "property does not hold: %s (%s:%d)\n", #condition, __FILE__,     \
                         __LINE__);                                                                \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

// Marks the targets' own model code: its comparisons are not coverage that
// guides the fuzzer, and tracing them would only slow every run down.
#define FUZZ_MODEL __attribute__((no_sanitize("coverage")))

// Reads values front to back from the fuzz input; past its end every byte is 0.
class FuzzBytes {
  public:
    FuzzBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    size_t remaining() const { return size_ - position_; }

    uint8_t byte() { return position_ < size_ ? data_[position_++] : 0; }

    int32_t int32() {
        uint32_t value = 0;
        for (int k = 0; k < 4; ++k) {
            value |= static_cast<uint32_t>(byte()) << (8 * k);
        }
        return static_cast<int32_t>(value);
    }

    // The next byte, or past the end of the input a byte of a fixed
    // pseudo-random sequence (element `index` of it), so that short inputs
    // still give samples that vary.
    uint8_t sample(size_t index) {
        if (position_ < size_) {
            return data_[position_++];
        }
        return static_cast<uint8_t>((static_cast<uint32_t>(index) * 2654435761u) >> 24);
    }

    // The next `count` bytes (fewer at the end of the input).
    std::vector<uint8_t> bytes(size_t count) {
        const size_t n = count < remaining() ? count : remaining();
        std::vector<uint8_t> out(data_ + position_, data_ + position_ + n);
        position_ += n;
        return out;
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
};

// A coordinate or size of a rectangle, chosen to lie mostly near a picture of
// up to 64 samples a side and sometimes anywhere in the signed 32-bit range:
//   selector below 0xE0: selector % 72 - 12 (from -12 to 59);
//   0xE0 to 0xEF: one of the values at the edges of the range;
//   0xF0 and above: the next four bytes, little-endian.
inline constexpr int32_t FUZZ_EDGE_VALUES[16] = {
    INT32_MIN, INT32_MIN + 1, INT32_MIN + 2, -1073741824, -65536,        -256,      -2, -1, 0, 1,
    2,         256,           65536,         1073741824,  INT32_MAX - 1, INT32_MAX,
};

inline int32_t fuzz_rect_value(FuzzBytes& in) {
    const uint8_t selector = in.byte();
    if (selector < 0xE0) {
        return static_cast<int32_t>(selector % 72) - 12;
    }
    if (selector < 0xF0) {
        return FUZZ_EDGE_VALUES[selector - 0xE0];
    }
    return in.int32();
}

// The ROI description model: what one call of the line parser must do with
// each line of a file.

// A line holds at most this many characters before its line feed; longer
// lines end the run by design.
inline constexpr size_t FUZZ_ROI_LINE_MAX = 255;

// The bytes with a line feed inserted wherever a line would grow past
// FUZZ_ROI_LINE_MAX characters, so that the reader never meets a line it
// refuses.
FUZZ_MODEL inline std::vector<char> fuzz_break_long_lines(const std::vector<uint8_t>& bytes) {
    std::vector<char> out;
    out.reserve(bytes.size() + bytes.size() / FUZZ_ROI_LINE_MAX + 1);
    size_t line_length = 0;
    for (const uint8_t b : bytes) {
        if (b != '\n' && line_length == FUZZ_ROI_LINE_MAX) {
            out.push_back('\n');
            line_length = 0;
        }
        out.push_back(static_cast<char>(b));
        line_length = b == '\n' ? 0 : line_length + 1;
    }
    return out;
}

struct FuzzRect {
    int32_t id, x, y, width, height;
};

inline bool operator==(const FuzzRect& a, const FuzzRect& b) {
    return a.id == b.id && a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

struct FuzzRoiLine {
    size_t end = 0;  // offset just past the line and its line feed
    int result = -1; // what the parser returns for it
    std::vector<FuzzRect> rects;
};

inline bool fuzz_is_delimiter(char c) {
    return c == ' ' || c == '=' || c == '(' || c == ',' || c == ':' || c == ')';
}

// Leading white space, an optional sign, then the digits that follow; no
// digits give 0 and values beyond the 32-bit range stop at its ends.
FUZZ_MODEL inline int32_t fuzz_token_value(const std::string& token) {
    size_t k = 0;
    while (k < token.size() && (token[k] == ' ' || token[k] == '\t' || token[k] == '\n' ||
                                token[k] == '\v' || token[k] == '\f' || token[k] == '\r')) {
        ++k;
    }
    bool negative = false;
    if (k < token.size() && (token[k] == '+' || token[k] == '-')) {
        negative = token[k] == '-';
        ++k;
    }
    int64_t magnitude = 0;
    for (; k < token.size() && token[k] >= '0' && token[k] <= '9'; ++k) {
        if (magnitude < 10000000000) {
            magnitude = magnitude * 10 + (token[k] - '0');
        }
    }
    const int64_t value = negative ? -magnitude : magnitude;
    if (value < INT32_MIN) {
        return INT32_MIN;
    }
    if (value > INT32_MAX) {
        return INT32_MAX;
    }
    return static_cast<int32_t>(value);
}

// Splits a ROI description file into its lines and says for each what the
// parser returns and which rectangles it hands on. Calls after the last line
// return -1 and hand on nothing.
FUZZ_MODEL inline std::vector<FuzzRoiLine> fuzz_roi_model(const std::vector<char>& bytes) {
    std::vector<FuzzRoiLine> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t stop = start;
        while (stop < bytes.size() && bytes[stop] != '\n') {
            ++stop;
        }
        FuzzRoiLine line;
        line.end = stop < bytes.size() ? stop + 1 : stop;
        // The text that is tokenised ends at the first zero byte.
        std::string text;
        for (size_t k = start; k < stop && bytes[k] != '\0'; ++k) {
            text.push_back(bytes[k]);
        }
        std::vector<std::string> tokens;
        std::string token;
        for (const char c : text) {
            if (fuzz_is_delimiter(c)) {
                if (!token.empty()) {
                    tokens.push_back(token);
                }
                token.clear();
            } else {
                token.push_back(c);
            }
        }
        if (!token.empty()) {
            tokens.push_back(token);
        }
        // An empty line and a line without tokens give -1 alike.
        line.result = tokens.empty() ? -1 : 1;
        for (size_t g = 1; g + 5 <= tokens.size(); g += 5) {
            line.rects.push_back(
                FuzzRect{fuzz_token_value(tokens[g]), fuzz_token_value(tokens[g + 1]),
                         fuzz_token_value(tokens[g + 2]), fuzz_token_value(tokens[g + 3]),
                         fuzz_token_value(tokens[g + 4])});
        }
        lines.push_back(line);
        start = line.end;
    }
    return lines;
}
