#pragma once

#include <cstdint>

// Converts decimal text to a signed 32-bit integer the lenient way: leading
// white space (space, \t, \n, \v, \f, \r) is skipped, one optional sign is
// taken, then the longest run of decimal digits; anything after it is
// ignored. Text without digits there gives 0. Values outside the 32-bit range
// saturate to INT32_MIN or INT32_MAX. Never fails.
int32_t decimal_to_int32(const char* text);

// Converts decimal floating-point text with the standard conversion; text that
// does not begin with a number gives 0.0. Never fails.
double decimal_to_double(const char* text);

// Reads a whole command-line integer strictly: optional white space, one
// optional sign, one or more decimal digits, optional white space and nothing
// else, with a value in the signed 32-bit range. Returns false, leaving
// `value` untouched, for any other text.
bool decimal_parse_int32(const char* text, int32_t& value);

// Reads a whole frame rate: optional white space around either a plain
// decimal number (an optional sign, digits with an optional decimal point and
// an optional exponent, such as "25", "29.97", ".5" or "2.5e1") with a finite
// value, or a ratio N/D of two positive integers written as digits alone
// ("30000/1001", taken as double(N) / double(D)). Returns false, leaving `fps`
// untouched, for anything else: "inf", "nan", hexadecimal numbers, "29,97",
// "30000/0", trailing text. A decimal number that is 0 or negative is
// returned as it is: its range is the caller's check.
bool frame_rate_parse(const char* text, double& fps);
