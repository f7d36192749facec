/*
 * Turns doubles and C strings into report text that stays parseable for any value or byte. Numbers
 * are built in a buffer the caller owns, which is also the return value, so a second call with
 * that buffer overwrites the first text. Strings go straight to the stream.
 */
#include "report_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// std::to_chars ignores the locale, so the decimal mark is always a point. It writes no
// terminator, so one byte of the buffer is held back for it.
const char* shortest(double value, char* text) {
    const std::to_chars_result result = std::to_chars(text, text + REPORT_NUMBER_SIZE - 1, value);
    *result.ptr = '\0';
    return text;
}

// The length of the valid UTF-8 sequence at `s` (1 to 4), or 0 when the
// bytes there are not one: overlong forms, surrogates and code points above
// U+10FFFF are not valid.
int utf8_sequence_length(const unsigned char* s) {
    const unsigned char lead = s[0];
    if (lead < 0x80) {
        return 1;
    }
    int length = 0;
    uint32_t code = 0;
    // 0xC0 and 0xC1 could only begin overlong forms, and leads above 0xF4 only code points past
    // U+10FFFF, so they are refused at once.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    for (int k = 1; k < length; ++k) {
        if ((s[k] & 0xC0u) != 0x80u) {
            return 0; // also stops at the terminating zero
        }
        // Each following byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        code = (code << 6) | (s[k] & 0x3Fu);
    }
    // Two-byte forms need no test here, as a lead of at least 0xC2 already gives 0x80 or more.
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    if (overlong || surrogate || code > 0x10FFFF) {
        return 0;
    }
    return length;
}

} // namespace

const char* report_number(double value, char* text) {
    if (!std::isfinite(value)) {
        // The count of 5 includes the terminating zero.
        std::memcpy(text, "null", 5);
        return text;
    }
    return shortest(value, text);
}

const char* report_number_csv(double value, char* text) {
    if (std::isnan(value)) {
        std::memcpy(text, "nan", 4);
        return text;
    }
    if (std::isinf(value)) {
        std::memcpy(text, value > 0 ? "inf" : "-inf", value > 0 ? 4 : 5);
        return text;
    }
    return shortest(value, text);
}

void json_string_write(const char* text, std::FILE* stream) {
    std::fputc('"', stream);
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    while (*s != 0) {
        const unsigned char c = *s;
        if (c == '"' || c == '\\') {
            std::fputc('\\', stream);
            std::fputc(c, stream);
            ++s;
        } else if (c < 0x20) {
            switch (c) {
            case '\n':
                std::fputs("\\n", stream);
                break;
            case '\t':
                std::fputs("\\t", stream);
                break;
            case '\r':
                std::fputs("\\r", stream);
                break;
            default:
                std::fprintf(stream, "\\u%04x", static_cast<unsigned>(c));
            }
            ++s;
        } else {
            const int length = utf8_sequence_length(s);
            if (length == 0) {
                std::fputs("\\ufffd", stream);
                // Only one byte is skipped, so reading resumes at the next possible lead: E2 82 41
                // gives two replacement characters and then "A".
                ++s;
            } else {
                std::fwrite(s, 1, static_cast<size_t>(length), stream);
                s += length;
            }
        }
    }
    std::fputc('"', stream);
}
