#pragma once

// Ends the process after a condition that no caller can recover from: writes
// `message` to the standard error stream exactly as given and exits with
// status 1. The normal process end flushes and closes every open stream, so
// output written before the failure is kept.
[[noreturn]] void fatal_error(const char* message);

// The same with a printf-style message.
[[noreturn]] void fatal_errorf(const char* format, ...) __attribute__((format(printf, 1, 2)));
