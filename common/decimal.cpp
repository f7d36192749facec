#include "decimal.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// The white-space characters of the standard conversions.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

const char* skip_space(const char* p) {
    while (is_space(*p)) {
        ++p;
    }
    return p;
}

const char* skip_digits(const char* p) {
    while (is_digit(*p)) {
        ++p;
    }
    return p;
}

// Reads the digits from `p` on as a positive integer of at most `limit`;
// returns the position after them, or null when there is no digit or the
// value exceeds `limit`.
const char* read_magnitude(const char* p, uint64_t limit, uint64_t& magnitude) {
    if (!is_digit(*p)) {
        return nullptr;
    }
    uint64_t value = 0;
    for (; is_digit(*p); ++p) {
        const auto digit = static_cast<uint64_t>(*p - '0');
        if (value > (limit - digit) / 10) {
            return nullptr;
        }
        value = value * 10 + digit;
    }
    magnitude = value;
    return p;
}

} // namespace

int32_t decimal_to_int32(const char* text) {
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r') {
        ++p;
    }
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    // Accumulate the magnitude, stopping its growth just past the 32-bit range
    // so that any number of digits is consumed without overflow.
    constexpr int64_t limit = static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1;
    int64_t magnitude = 0;
    while (*p >= '0' && *p <= '9') {
        if (magnitude < limit) {
            magnitude = magnitude * 10 + (*p - '0');
        }
        ++p;
    }
    if (magnitude > limit) {
        magnitude = limit;
    }
    const int64_t value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<int32_t>::max()) {
        return std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>(value);
}

double decimal_to_double(const char* text) {
    return std::strtod(text, nullptr);
}

bool decimal_parse_int32(const char* text, int32_t& value) {
    const char* p = skip_space(text);
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    // INT32_MIN has one more unit of magnitude than INT32_MAX.
    const uint64_t limit =
        static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) + (negative ? 1u : 0u);
    uint64_t magnitude = 0;
    p = read_magnitude(p, limit, magnitude);
    if (p == nullptr || *skip_space(p) != '\0') {
        return false;
    }
    const int64_t signed_value =
        negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    value = static_cast<int32_t>(signed_value);
    return true;
}

bool frame_rate_parse(const char* text, double& fps) {
    const char* start = skip_space(text);

    // A ratio of two positive integers.
    uint64_t numerator = 0;
    const char* slash = read_magnitude(start, std::numeric_limits<uint64_t>::max(), numerator);
    if (slash != nullptr && *slash == '/') {
        uint64_t denominator = 0;
        const char* end =
            read_magnitude(slash + 1, std::numeric_limits<uint64_t>::max(), denominator);
        if (end == nullptr || *skip_space(end) != '\0' || numerator == 0 || denominator == 0) {
            return false;
        }
        fps = static_cast<double>(numerator) / static_cast<double>(denominator);
        return true;
    }

    // A plain decimal number: its shape is checked here, so that the standard
    // conversion sees none of the forms it accepts besides ("inf", "nan",
    // hexadecimal), and then converted by it.
    const char* p = start;
    if (*p == '+' || *p == '-') {
        ++p;
    }
    const char* integer_end = skip_digits(p);
    bool digits = integer_end != p;
    p = integer_end;
    if (*p == '.') {
        const char* fraction_end = skip_digits(p + 1);
        digits = digits || fraction_end != p + 1;
        p = fraction_end;
    }
    if (!digits) {
        return false;
    }
    if (*p == 'e' || *p == 'E') {
        const char* exponent = p + 1;
        if (*exponent == '+' || *exponent == '-') {
            ++exponent;
        }
        const char* exponent_end = skip_digits(exponent);
        if (exponent_end == exponent) {
            return false;
        }
        p = exponent_end;
    }
    if (*skip_space(p) != '\0') {
        return false;
    }
    char* converted_end = nullptr;
    const double value = std::strtod(start, &converted_end);
    if (converted_end != p || !std::isfinite(value)) {
        return false;
    }
    fps = value;
    return true;
}
