/*
 * Prints a warning the first time its kind comes up, from file-level state that the setters,
 * warn_once and the reset share.
 */
#include "warning.h"

#include <cstdarg>

namespace {

bool quiet_run = false;
std::FILE* warning_stream = nullptr;
bool written[WARNING_KIND_COUNT] = {};

} // namespace

void warnings_set_quiet(bool quiet) {
    quiet_run = quiet;
}

void warnings_set_stream(std::FILE* stream) {
    warning_stream = stream;
}

void warn_once(WarningKind kind, const char* format, ...) {
    const auto index = static_cast<int>(kind);
    if (quiet_run || written[index]) {
        return;
    }
    // Marked only past the quiet check, so a warning held back by quiet can still appear later.
    written[index] = true;
    std::FILE* stream = warning_stream != nullptr ? warning_stream : stderr;
    std::va_list args;
    va_start(args, format);
    std::fputs("warning: ", stream);
    std::vfprintf(stream, format, args);
    std::fputc('\n', stream);
    va_end(args);
}

void warnings_reset() {
    for (bool& kind : written) {
        kind = false;
    }
}

// Enumerators count from 0: the last is 3, and 3 + 1 = 4 entries keep every index inside
// `written`.
static_assert(static_cast<int>(WarningKind::no_frames) + 1 == WARNING_KIND_COUNT,
              "WARNING_KIND_COUNT counts every kind");
