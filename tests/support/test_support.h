#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What a finished child process left behind.
struct RunResult {
    int exit_status = -1; // exit status, or -1 when the process did not exit normally
    int signal = 0;       // terminating signal when it did not
    std::string out;      // everything written to the standard output stream
    std::string err;      // everything written to the standard error stream
};

// Runs `program` with `args` (without the program name, which is argv[0])
// and no standard input, capturing both output streams.
RunResult run_program(const std::string& program, const std::vector<std::string>& args);

// The usage text roi_quality writes, with `program` as its program name.
std::string roi_quality_usage_text(const std::string& program);

// A fresh directory under the system's temporary directory, removed with all
// its contents when the object goes out of scope.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // Path of `name` inside the directory.
    std::string file(const std::string& name) const;

  private:
    std::string path_;
};

void write_file(const std::string& path, const std::string& bytes);
void write_file(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> read_file(const std::string& path);
bool file_exists(const std::string& path);

// Names of the entries of the directory, sorted: what a run left behind.
std::vector<std::string> directory_entries(const TempDir& dir);

// Bytes of one 4:2:0 frame at width x height (odd sizes lose their last chroma
// column or row).
uint64_t frame_bytes(int32_t width, int32_t height);

// A deterministic sequence of `frames` frames at width x height: byte k of
// the whole file is a simple function of k and `seed`, so every frame differs.
std::vector<uint8_t> make_sequence(int32_t width, int32_t height, int frames, uint32_t seed);

// Runs `command` with /bin/sh -c, as run_program runs a program (no standard
// input, both output streams captured): for pipelines such as
// "cat a.yuv | roi_quality ... -".
RunResult run_shell(const std::string& command);

// `text` quoted for the shell: in single quotes, each quote written as '\''.
std::string shell_quote(const std::string& text);

// Whether an executable `name` is on the PATH.
bool program_on_path(const std::string& name);

// The samples of `bytes` as 16-bit little-endian words, each byte shifted up
// by `shift` bits: 8-bit content at a higher bit depth.
std::vector<uint8_t> widen_samples(const std::vector<uint8_t>& bytes, int shift);

// A deterministic raw sequence of `frames` frames at width x height (chroma
// halved rounding down) of 16-bit little-endian words, each from 0 to
// 2^bit_depth - 1, spread over that whole range.
std::vector<uint8_t> make_sequence_16(int32_t width, int32_t height, int frames, uint32_t seed,
                                      int bit_depth);

// Bytes of the samples of one Y4M frame (without its frame line): chroma
// planes of ceil(width / 2) x ceil(height / 2), two bytes a sample above 8 bits.
uint64_t y4m_frame_bytes(int32_t width, int32_t height, int bit_depth);

// A Y4M stream: `header` (the whole line, its line feed included), then each
// `frame_size` bytes of `frames` after a frame line, `frame_line` ("FRAME\n"
// unless given).
std::vector<uint8_t> make_y4m(const std::string& header, const std::vector<uint8_t>& frames,
                              uint64_t frame_size, const std::string& frame_line = "FRAME\n");

// Writes `bytes` into the FIFO at `path` from a thread of its own: it opens
// the FIFO for writing as soon as a program has opened it for reading (or
// gives up after a minute), writes everything and closes it, so that the
// program then reads the end of the file. The destructor waits for the
// thread.
class FifoFeeder {
  public:
    FifoFeeder(const std::string& path, std::string bytes);
    FifoFeeder(const std::string& path, const std::vector<uint8_t>& bytes)
        : FifoFeeder(path, std::string(bytes.begin(), bytes.end())) {}
    ~FifoFeeder();
    FifoFeeder(const FifoFeeder&) = delete;
    FifoFeeder& operator=(const FifoFeeder&) = delete;

    // Bytes written so far; after the destructor's wait, all that went in.
    uint64_t written() const;

  private:
    struct State;
    State* state_;
};
