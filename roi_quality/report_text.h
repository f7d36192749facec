#pragma once

// The texts of numbers and strings in the JSON and CSV reports.

#include <cstddef>
#include <cstdio>

// Room for the longest text of a double in its shortest form.
inline constexpr size_t REPORT_NUMBER_SIZE = 32;

// Writes the shortest decimal form of a finite `value` that reads back to
// the same double ("38.25", "4096", "1e+16") into `text` (REPORT_NUMBER_SIZE
// bytes) and returns it. A value that is not finite is "null" in JSON
// (report_number) and "inf", "-inf" or "nan" in CSV (report_number_csv).
const char* report_number(double value, char* text);
const char* report_number_csv(double value, char* text);

// Writes `text` as a JSON string with its quotes: the quotation mark, the
// backslash and the control characters escaped, valid UTF-8 kept as it is,
// and each byte that is not part of valid UTF-8 written as U+FFFD.
void json_string_write(const char* text, std::FILE* stream);
