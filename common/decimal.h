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
