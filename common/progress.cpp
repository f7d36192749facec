/*
 * Keeps one status line on a stream current by overwriting it in place. An update must pass two
 * time gates before anything is formatted, and what has been drawn so far decides both how much
 * the next line is padded and whether finish() has anything to blank. The destructor calls
 * finish() too, which writes nothing the second time.
 */
#include "progress.h"

#include <cinttypes>
#include <ctime>
#include <unistd.h>

uint64_t progress_steady_clock() {
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

bool progress_wanted(bool quiet) {
    return !quiet && isatty(STDERR_FILENO) == 1;
}

Progress::Progress(uint64_t total, bool enabled, std::FILE* stream, ProgressClock clock)
    : total_(total), enabled_(enabled), stream_(stream), clock_(clock),
      start_(enabled ? clock() : 0) {}

Progress::~Progress() {
    finish();
}

void Progress::update_enabled(uint64_t done) {
    const uint64_t now = clock_();
    const uint64_t elapsed = now - start_;
    // With a start at 0 s, an update at 1.0 s draws, one at 1.2 s is dropped and one at 1.25 s
    // draws. The first test also keeps the divisor below from being zero.
    if (elapsed < PROGRESS_DELAY_NS || (shown_ && now - last_shown_ < PROGRESS_INTERVAL_NS)) {
        return;
    }
    const double rate = static_cast<double>(done) / (static_cast<double>(elapsed) * 1e-9);
    // "\r", the line, and spaces over what is left of a longer earlier line.
    char line[96];
    // A stream read until it ends has no total to show.
    int length =
        total_ > 0
            ? std::snprintf(line, sizeof line, "\rframes %" PRIu64 "/%" PRIu64 " (%.1f fps)", done,
                            total_, rate)
            : std::snprintf(line, sizeof line, "\rframes %" PRIu64 " (%.1f fps)", done, rate);
    if (length < 0 || length >= static_cast<int>(sizeof line)) {
        return;
    }
    // The carriage return takes no column. After a 30-column line, a 28-column one has length 29
    // and gets two spaces.
    const int width = length - 1;
    while (length - 1 < width_ && length + 1 < static_cast<int>(sizeof line)) {
        line[length++] = ' ';
    }
    std::fwrite(line, 1, static_cast<size_t>(length), stream_);
    std::fflush(stream_);
    width_ = width > width_ ? width : width_;
    shown_ = true;
    last_shown_ = now;
}

void Progress::finish() {
    if (shown_) {
        // An empty string padded to the widest line overwrites it with spaces.
        std::fprintf(stream_, "\r%*s\r", width_, "");
        std::fflush(stream_);
        shown_ = false;
    }
    enabled_ = false;
}
