// roi_overlay writes its output beside the target and puts it in place only
// after a complete run: a run that fails, or is ended by a signal, leaves an
// existing output as it was and no temporary file behind; a complete run
// replaces it, keeping its permissions, and a symbolic link stays a link.
// Outputs that are not regular files (/dev/null, a FIFO, /dev/full) are
// written in place.

#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Bytes = std::vector<uint8_t>;

const std::string DONE = "Draw ROI is done!\n";
const Bytes OLDER(500, 0x3c); // an older output, no frame of any run here

// Names of the entries of a directory, sorted.
std::vector<std::string> entries(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The temporary files of `name` in the directory: ".<name>.XXXXXX".
std::vector<std::string> temporaries(const std::string& directory, const std::string& name) {
    std::vector<std::string> found;
    for (const std::string& entry : entries(directory)) {
        if (entry.size() == name.size() + 8 &&
            entry.compare(0, name.size() + 2, "." + name + ".") == 0) {
            found.push_back(entry);
        }
    }
    return found;
}

mode_t mode_of(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

class Replacement : public ::testing::Test {
  protected:
    void SetUp() override {
        input_bytes_ = make_sequence(8, 8, 2, 51);
        write_file(input_, input_bytes_);
        write_file(roi_, "0 1 0 0 4 4\n1 2 2 2 4 4\n");
    }

    TempDir dir_;
    const std::string input_ = dir_.file("in.yuv");
    const std::string roi_ = dir_.file("roi.txt");
    const std::string output_ = dir_.file("out.yuv");
    Bytes input_bytes_;
};

TEST_F(Replacement, AFailedRunLeavesTheOlderOutputAndNothingBesideIt) {
    const std::string directory = dir_.file("a_directory");
    ASSERT_EQ(::mkdir(directory.c_str(), 0700), 0);
    const struct {
        const char* name;
        std::string input, roi, err;
    } cases[] = {
        // The input is sized after the output is opened.
        {"an input that cannot be sized", directory, roi_,
         "\nERROR: cannot tell the size of input file '" + directory +
             "' (not a readable, seekable file)!\n\n"},
        // The first frame is read and drawn into, then its line cannot be read.
        {"a ROI description file that cannot be read", input_, directory,
         "\nERROR: while reading from ROI description file!\n\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(output_, OLDER);
        const std::vector<std::string> before = entries(dir_.path());
        RunResult r = run_program(ROI_OVERLAY_PATH, {"8", "8", c.input, c.roi, output_});
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(read_file(output_), OLDER);
        EXPECT_EQ(entries(dir_.path()), before);

        // Without an older output, none appears.
        std::filesystem::remove(output_);
        r = run_program(ROI_OVERLAY_PATH, {"8", "8", c.input, c.roi, output_});
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(file_exists(output_));
        EXPECT_EQ(entries(dir_.path()).size(), before.size() - 1);
    }
}

// Starts roi_overlay with `args`, its streams on /dev/null and the signals
// below at their default action (a test runner may have set them ignored).
pid_t spawn_overlay(const std::vector<std::string>& args) {
    std::vector<std::string> storage = {ROI_OVERLAY_PATH};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : storage) {
        argv.push_back(s.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (const int fd : {0, 1, 2}) {
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY,
                                         0);
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        sigaddset(&defaults, signal);
    }
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, ROI_OVERLAY_PATH, &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(rc, 0) << std::strerror(rc);
    return rc == 0 ? pid : -1;
}

TEST_F(Replacement, ARunEndedByASignalLeavesTheOlderOutputAndNothingBesideIt) {
    // The ROI description comes from a FIFO that this test holds open: the
    // run draws the first frame and then waits for the second line, with
    // its output half written beside the older one.
    const std::string fifo = dir_.file("roi.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        write_file(output_, OLDER);
        const int feeder = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(feeder, 0);
        const std::string first = "0 1 0 0 4 4\n";
        ASSERT_EQ(::write(feeder, first.data(), first.size()), static_cast<ssize_t>(first.size()));
        const pid_t pid = spawn_overlay({"8", "8", input_, fifo, output_});
        ASSERT_GT(pid, 0);

        // The temporary file appears beside the output, which is untouched.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (temporaries(dir_.path(), "out.yuv").empty() &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(temporaries(dir_.path(), "out.yuv").size(), 1u);
        EXPECT_EQ(read_file(output_), OLDER);
        // Give the run the time to reach the second line.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));

        ASSERT_EQ(::kill(pid, signal), 0);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        ::close(feeder);
        EXPECT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(read_file(output_), OLDER);
        EXPECT_EQ(temporaries(dir_.path(), "out.yuv"), std::vector<std::string>{});
    }
}

TEST_F(Replacement, ACompleteRunReplacesTheOutputKeepingItsPermissions) {
    const RunResult fresh = run_program(ROI_OVERLAY_PATH, {"8", "8", input_, roi_, output_});
    ASSERT_EQ(fresh.exit_status, 0);
    const Bytes expected = read_file(output_);
    ASSERT_EQ(expected.size(), input_bytes_.size());
    // A new output has the permissions a created file has: 0666 less the umask.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(mode_of(output_), 0666 & ~mask);

    for (const mode_t mode : {mode_t{0640}, mode_t{0604}, mode_t{0755}}) {
        SCOPED_TRACE(mode);
        write_file(output_, OLDER);
        ASSERT_EQ(::chmod(output_.c_str(), mode), 0);
        const RunResult r = run_program(ROI_OVERLAY_PATH, {"8", "8", input_, roi_, output_});
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(r.out, DONE);
        EXPECT_EQ(read_file(output_), expected);
        EXPECT_EQ(mode_of(output_), mode);
        EXPECT_EQ(temporaries(dir_.path(), "out.yuv"), std::vector<std::string>{});
    }
}

TEST_F(Replacement, ASymbolicLinkStaysALinkToTheReplacedFile) {
    const RunResult plain = run_program(ROI_OVERLAY_PATH, {"8", "8", input_, roi_, output_});
    ASSERT_EQ(plain.exit_status, 0);
    const Bytes expected = read_file(output_);

    const std::string elsewhere = dir_.file("elsewhere");
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
    const std::string target = elsewhere + "/target.yuv";
    const std::string link = dir_.file("link.yuv");
    write_file(target, OLDER);
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    const RunResult r = run_program(ROI_OVERLAY_PATH, {"8", "8", input_, roi_, link});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, DONE);
    struct stat info {};
    ASSERT_EQ(::lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(read_file(target), expected);
    EXPECT_EQ(entries(elsewhere), std::vector<std::string>{"target.yuv"});
    EXPECT_EQ(temporaries(dir_.path(), "link.yuv"), std::vector<std::string>{});
}

TEST_F(Replacement, OutputsThatAreNotRegularFilesAreWrittenInPlace) {
    if (!file_exists("/dev/null")) {
        GTEST_SKIP() << "no /dev/null";
    }
    const RunResult r = run_program(ROI_OVERLAY_PATH, {"8", "8", input_, roi_, "/dev/null"});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, DONE);
    EXPECT_EQ(r.err, "");
    struct stat info {};
    ASSERT_EQ(::stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode)) << "/dev/null was replaced";
}

} // namespace
