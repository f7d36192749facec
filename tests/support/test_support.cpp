#include "test_support.h"

#include <algorithm>
#include <cerrno>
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
#include <unistd.h>

extern char** environ;

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

RunResult run_program(const std::string& program, const std::vector<std::string>& args) {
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
    for (std::string& s : storage) {
        argv.push_back(s.data());
    }
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        throw std::runtime_error("cannot start " + program + ": " + std::strerror(rc));
    }
    int status = 0;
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
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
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
    return ::stat(path.c_str(), &info) == 0;
}

uint64_t frame_bytes(int32_t width, int32_t height) {
    const auto w = static_cast<uint64_t>(width);
    const auto h = static_cast<uint64_t>(height);
    return w * h + 2 * (w / 2) * (h / 2);
}

std::vector<uint8_t> make_sequence(int32_t width, int32_t height, int frames, uint32_t seed) {
    const uint64_t total = frame_bytes(width, height) * static_cast<uint64_t>(frames);
    std::vector<uint8_t> bytes(static_cast<size_t>(total));
    uint32_t state = seed * 2654435761u + 12345u;
    for (size_t k = 0; k < bytes.size(); ++k) {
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
