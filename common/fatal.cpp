/*
 * Both functions leave through std::exit, so atexit handlers and static destructors still run
 * before the process ends.
 */
#include "fatal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

void fatal_error(const char* message) {
    std::fputs(message, stderr);
    std::exit(1);
}

void fatal_errorf(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::exit(1);
}
