#pragma once

#include <cstdio>

// Writes the usage text with `program` as the program name to `stream`.
void usage_print(const char* program, std::FILE* stream);

// When `condition` holds, writes "\nERROR: <message>\n" (only when a message
// is given) and then the usage text with `program` as the program name to the
// standard error stream, and ends the process with exit status 1. Returns at
// once when the condition is false.
void usage_exit_if(bool condition, const char* program, const char* message);
