#pragma once

#include <cstddef>
#include <cstdint>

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

// Room for the longest report text of a double: a sign, 309 integer digits,
// the point, four decimals and the terminating zero byte.
inline constexpr size_t FIXED4_TEXT_SIZE = 320;

// Writes the report text of a value into `text` (FIXED4_TEXT_SIZE bytes) and
// returns it: "%d.%04d" of its split, with a leading minus
// sign for negative values; "inf", "-inf" or "nan" for values that are not
// finite; the plain four-decimal form for finite values too large to split.
const char* fixed4_format(double value, char* text);

// Writes the report text of an average sum / count, rounded as the report rounds it:
// floor((sum * 10000) / count + 0.5), evaluated in this order.
const char* fixed4_format_average(double sum, uint64_t count, char* text);
