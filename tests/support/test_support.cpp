/*
 * Runs programs as child processes for tests and builds the inputs they read: raw and Y4M
 * pictures, files in temporary directories and bytes fed through a FIFO. A run sends the child's
 * two output streams to files in a TempDir, waits for the child to end, and only then reads them
 * back into the result. Failing to start a program, make a directory or write a file throws
 * std::runtime_error, whereas a missing file reads as empty. The raw sequences take their sizes
 * from frame_bytes, and Y4M frames from y4m_frame_bytes, which rounds chroma the other way.
 */
#include "test_support.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// A stream that did not open yields the end iterator at once, so a missing file gives an empty
// string rather than an error.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

RunResult run_program(const std::string& program, const std::vector<std::string>& args) {
    // Capturing into files rather than pipes means the child cannot block on a full pipe while the
    // parent sits in waitpid. The directory must outlive both slurp calls below, as its destructor
    // deletes the files.
    TempDir capture;
    const std::string out_path = capture.file("stdout");
    const std::string err_path = capture.file("stderr");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);

    std::vector<std::string> storage;
    storage.push_back(program);
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers aim into the strings of `storage`, so they are taken only once it is complete;
    // a later push_back could move the strings and leave them dangling.
    for (std::string& s : storage) {
        argv.push_back(s.data());
    }
    argv.push_back(nullptr);

    pid_t pid = 0;
    // posix_spawn returns the error number instead of setting errno, hence strerror(rc). It takes
    // `program` as a path and does not search the PATH.
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        throw std::runtime_error("cannot start " + program + ": " + std::strerror(rc));
    }
    int status = 0;
    // A signal can interrupt the wait before the child has ended; retrying on EINTR keeps `status`
    // from being read before it is set.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            throw std::runtime_error("waitpid failed");
        }
    }
    RunResult result;
    if (WIFEXITED(status)) {
        result.exit_status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    result.out = slurp(out_path);
    result.err = slurp(err_path);
    return result;
}

std::string roi_quality_usage_text(const std::string& program) {
    return "\nUsage: " + program +
           " [<options>] <w> <h> <org> <rec> <ROIdcr> [<s> [<t> [<skip> [<strm> <fps>]]]]\n\n"
           "\t      w: original width  (luma samples)\n"
           "\t      h: original height (luma samples)\n"
           "\t    org: original file\n"
           "\t    rec: reconstructed file\n"
           "\t ROIdcr: ROI description file\n"
           "\t      s: number of spatial  downsampling stages (default: 0)\n"
           "\t      t: number of temporal downsampling stages (default: 0)\n"
           "\t   skip: number of frames to skip at start      (default: 0)\n"
           "\t   strm: coded stream\n"
           "\t    fps: frames per second\n"
           "\n";
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "roi_test_XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so afterwards `pattern` holds the real
    // directory name.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overload reports a failed removal instead of throwing, which from a
    // destructor would end the whole test program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::file(const std::string& name) const {
    return path_ + "/" + name;
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    write_file(path, std::string(bytes.begin(), bytes.end()));
}

std::vector<uint8_t> read_file(const std::string& path) {
    const std::string bytes = slurp(path);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

bool file_exists(const std::string& path) {
    struct stat info {};
    // stat follows symbolic links and accepts any kind of entry: a directory counts as existing, a
    // dangling link does not.
    return ::stat(path.c_str(), &info) == 0;
}

uint64_t frame_bytes(int32_t width, int32_t height) {
    const auto w = static_cast<uint64_t>(width);
    const auto h = static_cast<uint64_t>(height);
    // Each chroma side is halved before multiplying, rounding down: 5x3 gives 15 + 2 * 2 * 1 = 19
    // bytes.
    return w * h + 2 * (w / 2) * (h / 2);
}

std::vector<uint8_t> make_sequence(int32_t width, int32_t height, int frames, uint32_t seed) {
    const uint64_t total = frame_bytes(width, height) * static_cast<uint64_t>(frames);
    std::vector<uint8_t> bytes(static_cast<size_t>(total));
    uint32_t state = seed * 2654435761u + 12345u;
    for (size_t k = 0; k < bytes.size(); ++k) {
        // Unsigned arithmetic wraps modulo 2^32, so the bytes are the same on every platform. The
        // top byte is taken because the low bits of such a generator repeat after short periods.
        state = state * 1664525u + 1013904223u;
        bytes[k] = static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}

std::vector<std::string> directory_entries(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

RunResult run_shell(const std::string& command) {
    return run_program("/bin/sh", {"-c", command});
}

std::string shell_quote(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

bool program_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) {
        return false;
    }
    std::string dirs = path;
    size_t start = 0;
    // The bound is inclusive so that an empty last entry is still tried: for "/bin:" the second
    // pass has start = end = 5, and an empty entry means the current directory.
    while (start <= dirs.size()) {
        const size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
        if (::access((dir + "/" + name).c_str(), X_OK) == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

std::vector<uint8_t> widen_samples(const std::vector<uint8_t>& bytes, int shift) {
    std::vector<uint8_t> words(2 * bytes.size());
    for (size_t k = 0; k < bytes.size(); ++k) {
        // With shift 2, a byte of 200 becomes 800 = 0x0320, stored as 0x20 then 0x03. A shift
        // above 8 would lose high bits in the 16-bit word.
        const auto word = static_cast<uint16_t>(bytes[k] << shift);
        words[2 * k] = static_cast<uint8_t>(word & 0xFF);
        words[2 * k + 1] = static_cast<uint8_t>(word >> 8);
    }
    return words;
}

std::vector<uint8_t> make_sequence_16(int32_t width, int32_t height, int frames, uint32_t seed,
                                      int bit_depth) {
    const uint64_t samples = frame_bytes(width, height) * static_cast<uint64_t>(frames);
    std::vector<uint8_t> words(static_cast<size_t>(2 * samples));
    // At 10 bits the peak is 1023, and the largest 16-bit draw maps to (65535 * 1024) >> 16 =
    // 1023, so no value exceeds it.
    const uint32_t peak = (uint32_t{1} << bit_depth) - 1;
    uint32_t state = seed * 2654435761u + 777u;
    for (size_t k = 0; k < samples; ++k) {
        state = state * 1664525u + 1013904223u;
        // The high bits, scaled onto 0 ... peak.
        const auto value =
            static_cast<uint32_t>((static_cast<uint64_t>(state >> 16) * (peak + 1)) >> 16);
        words[2 * k] = static_cast<uint8_t>(value & 0xFF);
        words[2 * k + 1] = static_cast<uint8_t>(value >> 8);
    }
    return words;
}

uint64_t y4m_frame_bytes(int32_t width, int32_t height, int bit_depth) {
    const auto w = static_cast<uint64_t>(width);
    const auto h = static_cast<uint64_t>(height);
    // Chroma sides round up here, unlike in frame_bytes: 5x3 gives 15 + 2 * 3 * 2 = 27 samples.
    const uint64_t samples = w * h + 2 * ((w + 1) / 2) * ((h + 1) / 2);
    return samples * (bit_depth > 8 ? 2 : 1);
}

std::vector<uint8_t> make_y4m(const std::string& header, const std::vector<uint8_t>& frames,
                              uint64_t frame_size, const std::string& frame_line) {
    std::vector<uint8_t> bytes(header.begin(), header.end());
    // Only whole frames are copied: 100 bytes at a frame size of 40 give two frames and drop the
    // last 20. The frame size must be above zero, or `at` would never advance.
    for (uint64_t at = 0; at + frame_size <= frames.size(); at += frame_size) {
        bytes.insert(bytes.end(), frame_line.begin(), frame_line.end());
        bytes.insert(bytes.end(), frames.begin() + static_cast<std::ptrdiff_t>(at),
                     frames.begin() + static_cast<std::ptrdiff_t>(at + frame_size));
    }
    return bytes;
}

// Shared by the feeder's owner and its thread, hence the atomics. It lives on the heap until the
// thread has been joined.
struct FifoFeeder::State {
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> written{0};
    std::thread thread;
};

FifoFeeder::FifoFeeder(const std::string& path, std::string bytes) : state_(new State) {
    State* state = state_;
    state->thread = std::thread([state, path, bytes = std::move(bytes)] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int fd = -1;
        // Opening a FIFO for writing without blocking fails with ENXIO while nobody reads it.
        // Polling this way lets the loop notice `stop` and the deadline, where a blocking open
        // could hang the destructor.
        while ((fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK)) < 0) {
            if (errno != ENXIO || state->stop || std::chrono::steady_clock::now() > deadline) {
                return; // no reader came
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ::fcntl(fd, F_SETFL, 0);
        // The descriptor is back in blocking mode by now, so a full pipe makes write wait for the
        // reader; in non-blocking mode it would fail and end the loop early.
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) {
                break; // the reader has gone
            }
            done += static_cast<size_t>(n);
            state->written = done;
        }
        ::close(fd);
    });
}

FifoFeeder::~FifoFeeder() {
    // The flag ends only the wait for a reader; a transfer already under way still runs until its
    // loop ends. The join must come before the delete, as the thread uses the state to its end.
    state_->stop = true;
    state_->thread.join();
    delete state_;
}

uint64_t FifoFeeder::written() const {
    return state_->written;
}
