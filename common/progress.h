#pragma once

#include <cstdint>
#include <cstdio>

// The progress line of a long run: "frames <done>/<total> (<rate> fps)",
// rewritten in place with a carriage return. It appears only once the run has
// lasted PROGRESS_DELAY_NS, is rewritten at most once per
// PROGRESS_INTERVAL_NS, and finish() blanks it again, so that whatever is
// written after it starts on a clean line.

inline constexpr uint64_t PROGRESS_DELAY_NS = 1000000000;   // one second
inline constexpr uint64_t PROGRESS_INTERVAL_NS = 250000000; // a quarter of a second

// A reading of a steady clock in nanoseconds.
using ProgressClock = uint64_t (*)();

// The system's steady clock.
uint64_t progress_steady_clock();

// Whether a run should show a progress line: not when quiet, and only when
// the standard error stream is a terminal (never into a file or a pipe).
bool progress_wanted(bool quiet);

class Progress {
  public:
    // A run of `total` frames (0: not known, as for a pipe) that starts now. When `enabled` is false
    // nothing is ever written. `stream` and `clock` are for tests.
    Progress(uint64_t total, bool enabled, std::FILE* stream = stderr,
             ProgressClock clock = progress_steady_clock);
    // Blanks a line still shown.
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // `done` frames of the total are done. Reads the clock and, when a line
    // is due, writes it; costs a test when disabled.
    void update(uint64_t done) {
        if (enabled_) {
            update_enabled(done);
        }
    }

    // Blanks the line if one was shown; later updates write nothing.
    void finish();

  private:
    void update_enabled(uint64_t done);

    uint64_t total_;
    bool enabled_;
    std::FILE* stream_;
    ProgressClock clock_;
    uint64_t start_;
    uint64_t last_shown_ = 0;
    bool shown_ = false;
    int width_ = 0; // of the longest line shown
};
