#pragma once

#include <cstdint>
#include <string>

// A value rounded to four decimals with halves going up, as an integer part
// and a fraction of four digits: r = floor(v * 10000 + 0.5), integer part
// r / 10000, fraction r % 10000 (both truncating toward zero).
struct Fixed4 {
    int64_t integer_part = 0;
    int64_t fraction = 0;
};

// Splits a finite `value` whose rounded form fits 64 bits; `ok` is false (and
// the result zero) for any other double, which has no such split.
Fixed4 fixed4_split(double value, bool& ok);

// Splits a value that is already scaled by 10000: r = floor(scaled + 0.5).
Fixed4 fixed4_split_scaled(double scaled, bool& ok);

// The report text of a value: "%d.%04d" of its split, with a leading minus
// sign for negative values; "inf", "-inf" or "nan" for values that are not
// finite; the plain four-decimal form for finite values too large to split.
std::string fixed4_format(double value);

// The report text of an average sum / count, rounded as the report rounds it:
// floor((sum * 10000) / count + 0.5), evaluated in this order.
std::string fixed4_format_average(double sum, uint64_t count);
