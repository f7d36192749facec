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
