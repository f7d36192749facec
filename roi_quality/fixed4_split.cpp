#include "fixed4_split.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

Fixed4 fixed4_split_scaled(double scaled, bool& ok) {
    const double r = std::floor(scaled + 0.5);
    // Only values strictly inside the 64-bit range convert without undefined
    // behaviour; 2^63 itself is exactly representable and excluded.
    ok = std::isfinite(r) && r > -9223372036854775808.0 && r < 9223372036854775808.0;
    if (!ok) {
        return Fixed4{};
    }
    const auto rounded = static_cast<int64_t>(r);
    return Fixed4{rounded / 10000, rounded % 10000};
}

Fixed4 fixed4_split(double value, bool& ok) {
    return fixed4_split_scaled(value * 10000.0, ok);
}

namespace {

const char* nonfinite_text(double value) {
    if (std::isnan(value)) {
        return "nan"; // whatever its sign bit
    }
    return value > 0 ? "inf" : "-inf";
}

// `value` is the unscaled value the text stands for, used when the scaled
// one cannot be split.
const char* format_scaled(double scaled, double value, char* text) {
    if (!std::isfinite(value)) {
        std::snprintf(text, FIXED4_TEXT_SIZE, "%s", nonfinite_text(value));
        return text;
    }
    bool ok = false;
    const Fixed4 split = fixed4_split_scaled(scaled, ok);
    if (!ok) {
        std::snprintf(text, FIXED4_TEXT_SIZE, "%.4f", value);
        return text;
    }
    // A negative value has a negative integer part and fraction; print the
    // sign once in front of both magnitudes.
    const bool negative = split.integer_part < 0 || split.fraction < 0;
    const int64_t integer_part = negative ? -split.integer_part : split.integer_part;
    const int64_t fraction = negative ? -split.fraction : split.fraction;
    std::snprintf(text, FIXED4_TEXT_SIZE, "%s%" PRId64 ".%04" PRId64, negative ? "-" : "",
                  integer_part, fraction);
    return text;
}

} // namespace

const char* fixed4_format(double value, char* text) {
    return format_scaled(value * 10000.0, value, text);
}

const char* fixed4_format_average(double sum, uint64_t count, char* text) {
    const auto n = static_cast<double>(count);
    return format_scaled((sum * 10000.0) / n, sum / n, text);
}
