// The progress line: when it appears, how often it is rewritten, that it is
// blanked at the end, and that it reaches a terminal and nothing else.

#include "progress.h"
#include "stream_capture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint64_t MS = 1000000; // nanoseconds

uint64_t fake_now = 0;
uint64_t fake_clock() {
    return fake_now;
}

// What a terminal shows on the current line after `bytes`: a carriage return
// moves to the start of the line, other characters overwrite.
std::string screen_line(const std::string& bytes) {
    std::string line;
    size_t column = 0;
    for (const char c : bytes) {
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            line.clear();
            column = 0;
        } else {
            if (column < line.size()) {
                line[column] = c;
            } else {
                line.push_back(c);
            }
            ++column;
        }
    }
    return line;
}

std::string trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

// The lines written, each the text between carriage returns, without blanks.
std::vector<std::string> lines_written(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\r', start + 1);
        if (end == std::string::npos) {
            end = bytes.size();
        }
        const std::string line = trimmed(bytes.substr(start + 1, end - start - 1));
        if (!line.empty()) {
            lines.push_back(line);
        }
        start = end;
    }
    return lines;
}

class ProgressTest : public ::testing::Test {
  protected:
    void SetUp() override { fake_now = 5000 * MS; } // any start
    StreamCapture capture_;
};

TEST_F(ProgressTest, AppearsAfterOneSecondAtMostFourTimesASecondAndIsBlankedAtTheEnd) {
    Progress progress(300, true, capture_.stream(), fake_clock);
    const uint64_t start = fake_now;
    struct Step {
        uint64_t at_ms;
        uint64_t done;
        std::string shown; // the new line, or "" when none is due
    };
    const Step steps[] = {
        {0, 0, ""},
        {500, 20, ""},
        {999, 40, ""},
        {1000, 50, "frames 50/300 (50.0 fps)"},
        {1100, 55, ""},
        {1249, 60, ""},
        {1250, 62, "frames 62/300 (49.6 fps)"},
        {1400, 70, ""},
        {2000, 100, "frames 100/300 (50.0 fps)"},
        {2100, 110, ""},
        {9000, 300, "frames 300/300 (33.3 fps)"},
    };
    std::string written;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.at_ms);
        fake_now = start + step.at_ms * MS;
        progress.update(step.done);
        const std::string now = capture_.text();
        const std::string added = now.substr(written.size());
        written = now;
        if (step.shown.empty()) {
            EXPECT_EQ(added, "");
        } else {
            EXPECT_EQ(added.substr(0, 1), "\r");
            EXPECT_EQ(trimmed(added.substr(1)), step.shown);
            EXPECT_EQ(trimmed(screen_line(written)), step.shown);
        }
    }
    progress.finish();
    const std::string blank = capture_.text().substr(written.size());
    EXPECT_EQ(blank, "\r" + std::string(25, ' ') + "\r");
    EXPECT_EQ(trimmed(screen_line(capture_.text())), "");
    // Nothing more after the end.
    fake_now += 10000 * MS;
    progress.update(300);
    progress.finish();
    EXPECT_EQ(capture_.text().size(), written.size() + blank.size());
}

TEST_F(ProgressTest, RewritesAtMostFourTimesASecondHoweverOftenUpdated) {
    Progress progress(20000, true, capture_.stream(), fake_clock);
    for (uint64_t frame = 1; frame <= 20000; ++frame) {
        fake_now += MS / 2; // 2000 frames a second for 10 seconds
        progress.update(frame);
    }
    const std::vector<std::string> lines = lines_written(capture_.text());
    // Lines from the first second on, one per quarter of a second.
    EXPECT_GE(lines.size(), 35u);
    EXPECT_LE(lines.size(), 37u);
    EXPECT_EQ(lines.front(), "frames 2000/20000 (2000.0 fps)");
    EXPECT_EQ(lines.back(), "frames 20000/20000 (2000.0 fps)");
}

// A shorter line than the one before leaves nothing of the longer one.
TEST_F(ProgressTest, ShorterLineCoversTheLongerOne) {
    Progress progress(100000, true, capture_.stream(), fake_clock);
    fake_now += 1000 * MS;
    progress.update(12345);
    EXPECT_EQ(trimmed(screen_line(capture_.text())), "frames 12345/100000 (12345.0 fps)");
    fake_now += 99000 * MS;
    progress.update(12346);
    EXPECT_EQ(trimmed(screen_line(capture_.text())), "frames 12346/100000 (123.5 fps)");
    progress.finish();
    EXPECT_EQ(trimmed(screen_line(capture_.text())), "");
    EXPECT_EQ(capture_.text().back(), '\r');
}

TEST_F(ProgressTest, ShortRunAndDisabledProgressWriteNothing) {
    {
        Progress quick(10, true, capture_.stream(), fake_clock);
        for (uint64_t frame = 1; frame <= 10; ++frame) {
            fake_now += 99 * MS;
            quick.update(frame);
        }
        quick.finish();
    }
    {
        Progress off(10, false, capture_.stream(), fake_clock);
        for (uint64_t frame = 1; frame <= 10; ++frame) {
            fake_now += 1000 * MS;
            off.update(frame);
        }
    }
    EXPECT_EQ(capture_.text(), "");
}

TEST_F(ProgressTest, DestructionBlanksALineStillShown) {
    {
        Progress progress(10, true, capture_.stream(), fake_clock);
        fake_now += 2000 * MS;
        progress.update(3);
        EXPECT_NE(trimmed(screen_line(capture_.text())), "");
    }
    EXPECT_EQ(trimmed(screen_line(capture_.text())), "");
}

// ---------------------------------------------------------------------------
// On a terminal and off it.

TEST(ProgressWanted, NeverWhenQuietAndNeverIntoAFile) {
    EXPECT_FALSE(progress_wanted(true));
    EXPECT_EXIT(
        {
            std::FILE* file = std::tmpfile();
            if (file == nullptr || dup2(fileno(file), STDERR_FILENO) < 0) {
                std::exit(2);
            }
            std::exit(progress_wanted(false) ? 3 : 0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
            int channel[2];
            if (pipe(channel) != 0 || dup2(channel[1], STDERR_FILENO) < 0) {
                std::exit(2);
            }
            std::exit(progress_wanted(false) ? 3 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

// A run of about 1.3 seconds with the standard error stream on a terminal,
// on the system's clock: the line appears, and the terminal's line is blank
// at the end.
TEST(ProgressTerminal, LineAppearsOnATerminalAndIsClearedAtTheEnd) {
    const uint64_t started = progress_steady_clock();
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        const bool wanted = progress_wanted(false) && !progress_wanted(true);
        {
            Progress progress(130, wanted);
            for (uint64_t frame = 1; frame <= 130; ++frame) {
                usleep(10000);
                progress.update(frame);
            }
            progress.finish();
        }
        _exit(wanted ? 0 : 3);
    }
    std::string received;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n > 0) {
            received.append(buffer, static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break; // EIO once the child has closed the terminal
        }
    }
    close(master);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const uint64_t elapsed = progress_steady_clock() - started;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the progress line was not wanted on a terminal";
    const std::vector<std::string> lines = lines_written(received);
    ASSERT_GE(lines.size(), 1u) << "no progress line in: " << received;
    // One line at the first second and at most one per quarter after it.
    ASSERT_LE(lines.size(), 1 + (elapsed - PROGRESS_DELAY_NS) / PROGRESS_INTERVAL_NS) << received;
    for (const std::string& line : lines) {
        EXPECT_EQ(line.rfind("frames ", 0), 0u) << line;
        EXPECT_NE(line.find("/130 ("), std::string::npos) << line;
        EXPECT_EQ(line.substr(line.size() - 5), " fps)") << line;
    }
    EXPECT_EQ(trimmed(screen_line(received)), "") << received;
    EXPECT_EQ(received.find('\n'), std::string::npos) << received;
}

} // namespace
