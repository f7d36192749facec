// The progress line of a long run: shown in a terminal only (here a
// pseudo-terminal), once the run has lasted about a second, rewritten with a
// carriage return and blanked at the end; never with --quiet, never in a
// file or a pipe. roi_quality shows it only when its report does not go to
// the terminal. The runs are made long by a ROI description file that is a
// FIFO fed one line at a time.

#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int FRAMES = 16;
constexpr auto LINE_INTERVAL = std::chrono::milliseconds(100); // 16 lines: 1.6 s

// Writes `lines` into the FIFO at `path` from a thread of its own, one every
// `interval`, starting when a program has opened the FIFO for reading.
class SlowFeeder {
  public:
    SlowFeeder(const std::string& path, std::vector<std::string> lines,
               std::chrono::milliseconds interval)
        : thread_([this, path, lines, interval] { feed(path, lines, interval); }) {}
    ~SlowFeeder() {
        stop_ = true;
        thread_.join();
    }
    SlowFeeder(const SlowFeeder&) = delete;
    SlowFeeder& operator=(const SlowFeeder&) = delete;

  private:
    void feed(const std::string& path, const std::vector<std::string>& lines,
              std::chrono::milliseconds interval) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int fd = -1;
        while ((fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK)) < 0) {
            if (errno != ENXIO || stop_ || std::chrono::steady_clock::now() > deadline) {
                return; // no reader came
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ::fcntl(fd, F_SETFL, 0);
        for (size_t k = 0; k < lines.size() && !stop_; ++k) {
            if (k > 0) {
                std::this_thread::sleep_for(interval);
            }
            if (::write(fd, lines[k].data(), lines[k].size()) < 0) {
                break;
            }
        }
        ::close(fd);
    }

    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct TerminalRun {
    int exit_status = -1;
    std::string terminal; // everything the program wrote to the terminal
};

// Runs `program` with its standard streams on a pseudo-terminal, or its
// standard output into the file `stdout_path` when that is given.
TerminalRun run_in_terminal(const std::string& program, const std::vector<std::string>& args,
                            const std::string& stdout_path = "") {
    std::vector<std::string> storage = {program};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : storage) {
        argv.push_back(s.data());
    }
    argv.push_back(nullptr);

    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) {
        ADD_FAILURE() << "forkpty failed: " << std::strerror(errno);
        return {};
    }
    if (pid == 0) {
        if (!stdout_path.empty()) {
            const int fd = ::open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) {
                ::_exit(126);
            }
            ::close(fd);
        }
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    TerminalRun run;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n > 0) {
            run.terminal.append(buffer, static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break; // EIO once the program has closed the terminal
        }
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ::close(master);
    run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::vector<std::string> roi_lines() {
    std::vector<std::string> lines;
    for (int k = 0; k < FRAMES; ++k) {
        lines.push_back(std::to_string(k) + " " + std::to_string(k % 8 + 1) + " 2 2 8 8\n");
    }
    return lines;
}

// A directory with a sequence of FRAMES frames, a second one to compare it
// with and a FIFO for the ROI description.
class Progress : public ::testing::Test {
  protected:
    void SetUp() override {
        write_file(org_, make_sequence(32, 16, FRAMES, 5));
        write_file(rec_, make_sequence(32, 16, FRAMES, 6));
        ASSERT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
    }

    std::vector<std::string> overlay_args() const { return {"32", "16", org_, fifo_, out_}; }
    std::vector<std::string> quality_args() const { return {"32", "16", org_, rec_, fifo_}; }

    TempDir dir_;
    const std::string org_ = dir_.file("org.yuv");
    const std::string rec_ = dir_.file("rec.yuv");
    const std::string fifo_ = dir_.file("roi.fifo");
    const std::string out_ = dir_.file("out.yuv");
};

// Checks the progress lines in `terminal` and returns what follows the line
// that blanks them: "\rframes <done>/<total> (<rate> fps)", each perhaps
// padded with spaces, then "\r", spaces at least as many as the longest line
// and "\r".
std::string expect_progress_then_blank(const std::string& terminal) {
    static const std::regex line("\rframes ([0-9]+)/([0-9]+) \\(([0-9]+\\.[0-9]) fps\\) *");
    size_t longest = 0;
    size_t end = 0;
    int shown = 0;
    int last_done = 0;
    for (auto it = std::sregex_iterator(terminal.begin(), terminal.end(), line);
         it != std::sregex_iterator(); ++it) {
        ++shown;
        const int done = std::stoi((*it)[1].str());
        EXPECT_EQ(std::stoi((*it)[2].str()), FRAMES);
        EXPECT_GE(done, last_done);
        EXPECT_LE(done, FRAMES);
        EXPECT_GT(std::stod((*it)[3].str()), 0.0);
        last_done = done;
        longest = std::max(longest, static_cast<size_t>(it->length()) - 1);
        end = static_cast<size_t>(it->position() + it->length());
    }
    EXPECT_GE(shown, 1) << "no progress line in:\n" << terminal;
    if (shown == 0) {
        return terminal;
    }
    // The blanking line.
    const std::string rest = terminal.substr(end);
    const std::smatch blank = [&rest] {
        std::smatch match;
        std::regex_search(rest, match, std::regex("^\r( +)\r"));
        return match;
    }();
    EXPECT_FALSE(blank.empty()) << "the progress line is not blanked:\n" << rest;
    if (blank.empty()) {
        return rest;
    }
    EXPECT_GE(blank[1].length(), static_cast<long>(longest));
    return rest.substr(static_cast<size_t>(blank.length()));
}

TEST_F(Progress, OverlayShowsProgressInATerminalAndBlanksIt) {
    TerminalRun run;
    {
        SlowFeeder feeder(fifo_, roi_lines(), LINE_INTERVAL);
        run = run_in_terminal(ROI_OVERLAY_PATH, overlay_args());
    }
    EXPECT_EQ(run.exit_status, 0);
    // After the blanked line, only the completion line (the terminal ends
    // lines with a carriage return as well).
    EXPECT_EQ(expect_progress_then_blank(run.terminal), "Draw ROI is done!\r\n");
    EXPECT_EQ(read_file(out_).size(), frame_bytes(32, 16) * FRAMES);
}

TEST_F(Progress, QualityShowsProgressOnlyWhenItsReportGoesElsewhere) {
    const std::string report = dir_.file("report.txt");
    TerminalRun run;
    {
        SlowFeeder feeder(fifo_, roi_lines(), LINE_INTERVAL);
        run = run_in_terminal(ROI_QUALITY_PATH, quality_args(), report);
    }
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(expect_progress_then_blank(run.terminal), "");
    // The report holds no trace of it, and is the report of a quick run.
    write_file(dir_.file("roi.txt"), [] {
        std::string text;
        for (const std::string& line : roi_lines()) {
            text += line;
        }
        return text;
    }());
    const RunResult quick =
        run_program(ROI_QUALITY_PATH, {"32", "16", org_, rec_, dir_.file("roi.txt")});
    ASSERT_EQ(quick.exit_status, 0);
    const std::vector<uint8_t> written = read_file(report);
    EXPECT_EQ(std::string(written.begin(), written.end()), quick.out);

    // With the report on the terminal, its lines are the progress.
    {
        SlowFeeder feeder(fifo_, roi_lines(), LINE_INTERVAL);
        run = run_in_terminal(ROI_QUALITY_PATH, quality_args());
    }
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.terminal.find("frames "), std::string::npos) << run.terminal;
    std::string expected;
    for (const char c : quick.out) {
        expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    EXPECT_EQ(run.terminal, expected);
}

TEST_F(Progress, QuietOrShortRunsShowNone) {
    TerminalRun run;
    {
        SlowFeeder feeder(fifo_, roi_lines(), LINE_INTERVAL);
        std::vector<std::string> args = overlay_args();
        args.insert(args.begin(), "--quiet");
        run = run_in_terminal(ROI_OVERLAY_PATH, args);
    }
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.terminal, "Draw ROI is done!\r\n");

    // A run well within a second shows nothing.
    {
        SlowFeeder feeder(fifo_, roi_lines(), std::chrono::milliseconds(0));
        run = run_in_terminal(ROI_OVERLAY_PATH, overlay_args());
    }
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.terminal, "Draw ROI is done!\r\n");
}

TEST_F(Progress, NoneReachesAFileOrAPipe) {
    // run_program sends both streams into files.
    RunResult r;
    {
        SlowFeeder feeder(fifo_, roi_lines(), LINE_INTERVAL);
        r = run_program(ROI_OVERLAY_PATH, overlay_args());
    }
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, "Draw ROI is done!\n");
    EXPECT_EQ(r.err, "");
    {
        SlowFeeder feeder(fifo_, roi_lines(), LINE_INTERVAL);
        r = run_program(ROI_QUALITY_PATH, quality_args());
    }
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.find('\r'), std::string::npos);

    // The standard error stream into a pipe, read through the shell.
    {
        SlowFeeder feeder(fifo_, roi_lines(), LINE_INTERVAL);
        std::string command = "'" + std::string(ROI_OVERLAY_PATH) + "'";
        for (const std::string& arg : overlay_args()) {
            command += " '" + arg + "'";
        }
        r = run_program("/bin/sh", {"-c", command + " 2>&1 | cat"});
    }
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, "Draw ROI is done!\n");
}

} // namespace
