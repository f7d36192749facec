// The output file that appears complete or not at all: the temporary file
// beside the target, the rename at commit, the target left as it was on every
// failure (also a fatal error and a signal), the targets written in place,
// and the permissions of the result.

#include "fatal.h"
#include "output_file.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <pty.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The names in `directory`, sorted, without "." and "..".
std::vector<std::string> entries(const std::string& directory) {
    std::vector<std::string> names;
    DIR* d = opendir(directory.c_str());
    if (d == nullptr) {
        // The ASSERT macros need a function returning void, so the failure is recorded here and an
        // empty list returned.
        ADD_FAILURE() << "cannot list " << directory;
        return names;
    }
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        // Other names with a leading dot are kept, because the temporary files looked for have
        // one.
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    closedir(d);
    // readdir gives the names in no fixed order; the tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

std::string content(const std::string& path) {
    const std::vector<uint8_t> bytes = read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

// Follows symbolic links. The mask drops the file type and keeps the permission bits with
// set-user-ID, set-group-ID and sticky. If stat fails, the failure is recorded and the zeroed
// structure gives 0.
mode_t mode_of(const std::string& path) {
    struct stat status = {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// True means that the stream took all bytes, not that they reached the file: they may still be in
// its buffer, and an error can show up as late as the flush or the commit.
bool write_text(std::FILE* stream, const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
}

// Limits the size of every file the process writes (for a child process).
void limit_file_size(rlim_t bytes) {
    // Sets the soft and the hard limit together.
    const rlimit limit{bytes, bytes};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        // A code of its own, so that a limit that could not be set is not taken for an outcome the
        // tests expect.
        std::exit(4);
    }
}

// googletest builds a new fixture for each test, so each has its own directory and the fixed name
// out.yuv cannot clash between tests.
class OutputFileTest : public ::testing::Test {
  protected:
    std::string target() const { return dir_.file("out.yuv"); }
    TempDir dir_;
};

TEST_F(OutputFileTest, CommitReplacesTheTargetInOneStep) {
    write_file(target(), std::string("old frames"));
    // A reader of the old file keeps reading the old file.
    std::FILE* reader = std::fopen(target().c_str(), "rb");
    ASSERT_NE(reader, nullptr);

    OutputFile out;
    std::FILE* stream = out.open(target().c_str());
    ASSERT_NE(stream, nullptr);
    ASSERT_NE(out.temporary_path(), nullptr);
    // Copied, because the name is still needed for the checks and should not depend on the
    // object's own storage.
    const std::string temporary = out.temporary_path();
    // The temporary file must be in the target's directory: rename works only within one file
    // system. Its name is a dot, the target's name, another dot and six more characters.
    const std::string prefix = dir_.path() + "/.out.yuv.";
    EXPECT_EQ(temporary.rfind(prefix, 0), 0u) << temporary;
    EXPECT_EQ(temporary.size(), prefix.size() + 6) << temporary;
    ASSERT_TRUE(write_text(stream, "new frames, all of them"));
    // Without the flush this short text would still be in the stream's buffer and the temporary
    // file would read as empty.
    std::fflush(stream);
    // Until the commit the target is the old one, and the new data is beside it.
    EXPECT_EQ(content(target()), "old frames");
    EXPECT_EQ(content(temporary), "new frames, all of them");
    // The dot sorts before the letter o, so the temporary name comes first. The substr drops the
    // directory and the slash after it.
    EXPECT_EQ(entries(dir_.path()),
              (std::vector<std::string>{temporary.substr(dir_.path().size() + 1), "out.yuv"}));

    EXPECT_TRUE(out.commit());
    // commit gives up the stream, so the pointer taken from open must not be used after it.
    EXPECT_EQ(out.stream(), nullptr);
    EXPECT_EQ(content(target()), "new frames, all of them");
    EXPECT_EQ(entries(dir_.path()), std::vector<std::string>{"out.yuv"});
    char old[32] = {};
    // The rename gives the name to another file, while the old one lives on as long as it is open.
    // Had the target been truncated and rewritten, the reader would not get the 10 bytes of "old
    // frames".
    EXPECT_EQ(std::fread(old, 1, sizeof old, reader), 10u);
    EXPECT_STREQ(old, "old frames");
    std::fclose(reader);
}

TEST_F(OutputFileTest, NewTargetAppearsOnlyAtCommit) {
    OutputFile out;
    std::FILE* stream = out.open(target().c_str());
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(write_text(stream, "frames"));
    std::fflush(stream);
    // The data is flushed by now, so it exists somewhere, but not yet under the target's name.
    EXPECT_FALSE(file_exists(target()));
    EXPECT_TRUE(out.commit());
    EXPECT_EQ(content(target()), "frames");
    EXPECT_EQ(entries(dir_.path()), std::vector<std::string>{"out.yuv"});
}

// A relative target: the temporary file is made in the current directory.
TEST_F(OutputFileTest, RelativeTargetIsReplacedInTheCurrentDirectory) {
    write_file(target(), std::string("old"));
    char here[4096];
    // The current directory belongs to the whole process, so it is remembered and restored for the
    // tests that follow.
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    {
        // The inner block destroys the object before the directory changes back, as its temporary
        // path is relative and would then name something else.
        OutputFile out;
        std::FILE* stream = out.open("out.yuv");
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(std::string(out.temporary_path()).rfind(".out.yuv.", 0), 0u);
        ASSERT_TRUE(write_text(stream, "new"));
        EXPECT_TRUE(out.commit());
    }
    ASSERT_EQ(chdir(here), 0);
    EXPECT_EQ(content(target()), "new");
    EXPECT_EQ(entries(dir_.path()), std::vector<std::string>{"out.yuv"});
}

TEST_F(OutputFileTest, WithoutCommitTheTargetStaysAsItWas) {
    // The existing target comes first; it is unlinked at the end of that round so that the second
    // starts without one.
    for (const bool existed : {true, false}) {
        SCOPED_TRACE(existed ? "existing target" : "no target");
        if (existed) {
            write_file(target(), std::string("old frames"));
        }
        {
            // Leaving the block without a commit makes the destructor abandon the output. The text
            // is larger than the usual stream buffer, so part of it has already reached the
            // temporary file.
            OutputFile out;
            std::FILE* stream = out.open(target().c_str());
            ASSERT_NE(stream, nullptr);
            ASSERT_TRUE(write_text(stream, std::string(100000, 'x')));
        }
        if (existed) {
            EXPECT_EQ(content(target()), "old frames");
            EXPECT_EQ(entries(dir_.path()), std::vector<std::string>{"out.yuv"});
            ASSERT_EQ(unlink(target().c_str()), 0);
        } else {
            EXPECT_EQ(entries(dir_.path()), std::vector<std::string>{});
        }
    }
}

// The rename fails: the target has become a directory in the meantime.
TEST_F(OutputFileTest, FailedRenameRemovesTheTemporaryFile) {
    write_file(target(), std::string("old"));
    OutputFile out;
    std::FILE* stream = out.open(target().c_str());
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(write_text(stream, "new"));
    // The swap comes after open, which saw a regular file and chose a temporary one. A file cannot
    // be renamed onto a directory, so the error arises in commit itself; the file inside shows
    // that the directory was left alone.
    ASSERT_EQ(unlink(target().c_str()), 0);
    ASSERT_EQ(mkdir(target().c_str(), 0755), 0);
    write_file(target() + "/inside", std::string("kept"));
    EXPECT_FALSE(out.commit());
    EXPECT_EQ(entries(dir_.path()), std::vector<std::string>{"out.yuv"});
    EXPECT_EQ(entries(target()), std::vector<std::string>{"inside"});
}

// The data cannot be written (the file size limit, with its signal ignored):
// the commit fails and nothing changes.
TEST_F(OutputFileTest, FailedWriteFailsTheCommit) {
    write_file(target(), std::string("old"));
    const std::string path = target();
    // The block runs in a child process, so the limit and the ignored signal do not affect the
    // other tests. With SIGXFSZ ignored, a write past 1000 bytes returns an error instead of
    // killing the child. The result of write_text is dropped because buffering decides when the
    // error appears; commit has to report it in either case. Exit code 0 means the commit was
    // refused, 3 that it succeeded, 2 that open failed.
    EXPECT_EXIT(
        {
            std::signal(SIGXFSZ, SIG_IGN);
            limit_file_size(1000);
            OutputFile out;
            std::FILE* stream = out.open(path.c_str());
            if (stream == nullptr) {
                std::exit(2);
            }
            static_cast<void>(write_text(stream, std::string(5000, 'x')));
            std::exit(out.commit() ? 3 : 0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(content(target()), "old");
    EXPECT_EQ(entries(dir_.path()), std::vector<std::string>{"out.yuv"});
}

// A fatal error ends the process while the output is being written: the
// exit handler removes the temporary file.
TEST_F(OutputFileTest, FatalErrorLeavesTheTargetAndNoTemporaryFile) {
    // Ending through exit does not run the destructors of local objects, so the cleanup seen in
    // the test without commit cannot help here.
    for (const bool existed : {true, false}) {
        SCOPED_TRACE(existed ? "existing target" : "no target");
        if (existed) {
            write_file(target(), std::string("old frames"));
        }
        const std::string path = target();
        // The pattern is anchored at both ends: the message must be all that the child prints to
        // standard error. Code 1 comes from fatal_error, code 2 from a failed preparation.
        EXPECT_EXIT(
            {
                OutputFile out;
                std::FILE* stream = out.open(path.c_str());
                if (stream == nullptr || !write_text(stream, std::string(10000, 'x'))) {
                    std::exit(2);
                }
                std::fflush(stream);
                fatal_error("\nERROR: while reading from input file!\n\n");
            },
            ::testing::ExitedWithCode(1), "^\nERROR: while reading from input file!\n\n$");
        if (existed) {
            EXPECT_EQ(content(target()), "old frames");
            EXPECT_EQ(entries(dir_.path()), std::vector<std::string>{"out.yuv"});
            ASSERT_EQ(unlink(target().c_str()), 0);
        } else {
            EXPECT_EQ(entries(dir_.path()), std::vector<std::string>{});
        }
    }
}

// A signal ends the process: raised, or the file size limit reached while
// writing.
TEST_F(OutputFileTest, SignalLeavesTheTargetAndNoTemporaryFile) {
    // Written once for all rounds, as each must leave it intact for the next.
    write_file(target(), std::string("old frames"));
    const std::string path = target();
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGXFSZ}) {
        SCOPED_TRACE(strsignal(signal));
        // KilledBySignal accepts only a process that died of the signal itself. Cleaning up and
        // then calling exit would not pass; a parent process must still see the signal as the
        // cause. Code 3 is reached if the child survives.
        EXPECT_EXIT(
            {
                OutputFile out;
                std::FILE* stream = out.open(path.c_str());
                if (stream == nullptr) {
                    std::exit(2);
                }
                if (signal == SIGXFSZ) {
                    // Past 4096 bytes the kernel sends SIGXFSZ from within a write, so here the
                    // signal arrives while the stream is busy, unlike the raised ones.
                    limit_file_size(4096);
                    static_cast<void>(write_text(stream, std::string(100000, 'x')));
                    std::fflush(stream);
                } else {
                    static_cast<void>(write_text(stream, "new"));
                    // Puts the data into the temporary file first, so that the signal finds a file
                    // with content to remove.
                    std::fflush(stream);
                    raise(signal);
                }
                std::exit(3);
            },
            ::testing::KilledBySignal(signal), "");
        EXPECT_EQ(content(target()), "old frames");
        EXPECT_EQ(entries(dir_.path()), std::vector<std::string>{"out.yuv"});
    }
}

// ---------------------------------------------------------------------------
// Targets written in place.

TEST_F(OutputFileTest, PipeIsWrittenInPlace) {
    ASSERT_EQ(mkfifo(target().c_str(), 0600), 0);
    // Opening a pipe for writing waits until it has a reader. The reader therefore comes first,
    // and O_NONBLOCK lets it open without waiting for a writer in turn.
    const int reader = ::open(target().c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    OutputFile out;
    std::FILE* stream = out.open(target().c_str());
    ASSERT_NE(stream, nullptr);
    // A null temporary path is how the object tells that it writes in place.
    EXPECT_EQ(out.temporary_path(), nullptr);
    ASSERT_TRUE(write_text(stream, "through the pipe"));
    // Committing before anyone reads does not block, since the 16 bytes fit in the pipe's buffer.
    EXPECT_TRUE(out.commit());
    char received[64] = {};
    EXPECT_EQ(read(reader, received, sizeof received - 1), 16);
    EXPECT_STREQ(received, "through the pipe");
    close(reader);
    struct stat status = {};
    // A rename would have left a regular file under this name.
    ASSERT_EQ(lstat(target().c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    EXPECT_EQ(entries(dir_.path()), std::vector<std::string>{"out.yuv"});
}

TEST_F(OutputFileTest, DeviceIsWrittenInPlace) {
    struct stat before = {};
    ASSERT_EQ(stat("/dev/null", &before), 0);
    ASSERT_TRUE(S_ISCHR(before.st_mode));
    OutputFile out;
    std::FILE* stream = out.open("/dev/null");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(out.temporary_path(), nullptr);
    ASSERT_TRUE(write_text(stream, std::string(100000, 'x')));
    EXPECT_TRUE(out.commit());
    struct stat after = {};
    ASSERT_EQ(stat("/dev/null", &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    // With enough privileges a rename could replace the device by a plain file; the same inode and
    // device number show that it is still the old one.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_rdev, before.st_rdev);
}

TEST_F(OutputFileTest, TerminalIsWrittenInPlace) {
    int master = -1;
    int slave = -1;
    char name[256] = {};
    // Creates a pseudo-terminal: what is written to the slave, opened again by name, can be read
    // from the master. The slave descriptor stays open until the read is done, because on Linux
    // reading a master without an open slave can fail with EIO.
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    OutputFile out;
    std::FILE* stream = out.open(name);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(out.temporary_path(), nullptr);
    // The text has no newline, which the terminal would by default turn into two characters,
    // changing the count of 15.
    ASSERT_TRUE(write_text(stream, "on the terminal"));
    EXPECT_TRUE(out.commit());
    char received[64] = {};
    EXPECT_EQ(read(master, received, sizeof received - 1), 15);
    EXPECT_STREQ(received, "on the terminal");
    close(slave);
    close(master);
}

// A link to a regular file stays a link, and the file it leads to (in a
// directory of its own) is replaced there.
TEST_F(OutputFileTest, SymbolicLinkLeadsToTheFileReplaced) {
    const std::string real_directory = dir_.file("real");
    ASSERT_EQ(mkdir(real_directory.c_str(), 0755), 0);
    const std::string real = real_directory + "/frames.yuv";
    write_file(real, std::string("old"));
    // A relative link is resolved from the directory it is in, not from the current one, so the
    // current directory does not matter here.
    ASSERT_EQ(symlink("real/frames.yuv", target().c_str()), 0);
    OutputFile out;
    std::FILE* stream = out.open(target().c_str());
    ASSERT_NE(stream, nullptr);
    ASSERT_NE(out.temporary_path(), nullptr);
    // The match must start at the last component of real_directory, "/real", which is 5 characters
    // long. For "/tmp/a/real", of length 11, that is position 6.
    EXPECT_EQ(std::string(out.temporary_path()).find("/real/.frames.yuv."),
              real_directory.size() - 5)
        << out.temporary_path();
    ASSERT_TRUE(write_text(stream, "new"));
    EXPECT_TRUE(out.commit());
    char link[256] = {};
    // readlink adds no terminator; the zeroed array and the byte held back provide it.
    EXPECT_GT(readlink(target().c_str(), link, sizeof link - 1), 0);
    EXPECT_STREQ(link, "real/frames.yuv");
    EXPECT_EQ(content(real), "new");
    EXPECT_EQ(entries(real_directory), std::vector<std::string>{"frames.yuv"});
}

// A name so long that the temporary name must be shortened to fit.
TEST_F(OutputFileTest, LongestNameIsReplacedToo) {
    // The name is exactly NAME_MAX long, which is 255 on Linux: 251 letters and the 4 of ".yuv".
    // The usual temporary name adds two dots and six characters, giving 263, which the file system
    // would refuse.
    const std::string path = dir_.file(std::string(NAME_MAX - 4, 'n') + ".yuv");
    write_file(path, std::string("old"));
    OutputFile out;
    std::FILE* stream = out.open(path.c_str());
    ASSERT_NE(stream, nullptr);
    EXPECT_NE(out.temporary_path(), nullptr);
    ASSERT_TRUE(write_text(stream, "new"));
    EXPECT_TRUE(out.commit());
    EXPECT_EQ(content(path), "new");
    EXPECT_EQ(entries(dir_.path()).size(), 1u);
}

// ---------------------------------------------------------------------------
// Permissions.

class Umask {
  public:
    // umask sets the new mask and returns the previous one, so a single call does both.
    explicit Umask(mode_t mask) : saved_(umask(mask)) {}
    // Runs also when a failed ASSERT leaves the test early, so the mask does not leak into later
    // tests.
    ~Umask() { umask(saved_); }
    // A copy would restore the mask a second time, possibly after another had been set.
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

  private:
    mode_t saved_;
};

// The result must be what fopen gives, 0666 without the bits of the mask: for 027 that is 0640. A
// temporary file that kept the mode 0600, as mkstemp creates it, would match under 077 alone.
TEST_F(OutputFileTest, NewFileGetsThePermissionsOfFopen) {
    for (const mode_t mask : {mode_t{022}, mode_t{027}, mode_t{077}, mode_t{002}, mode_t{0}}) {
        // The number is printed in decimal, so 022 appears as 18.
        SCOPED_TRACE("umask " + std::to_string(mask));
        const Umask scoped(mask);
        {
            OutputFile out;
            ASSERT_NE(out.open(target().c_str()), nullptr);
            EXPECT_TRUE(out.commit());
        }
        std::FILE* plain = std::fopen(dir_.file("plain").c_str(), "wb");
        ASSERT_NE(plain, nullptr);
        std::fclose(plain);
        EXPECT_EQ(mode_of(target()), 0666 & ~mask);
        EXPECT_EQ(mode_of(target()), mode_of(dir_.file("plain")));
        // Without this the next round would replace an existing file and keep its permissions
        // instead of making a new one.
        ASSERT_EQ(unlink(target().c_str()), 0);
        ASSERT_EQ(unlink(dir_.file("plain").c_str()), 0);
    }
}

TEST_F(OutputFileTest, ReplacementKeepsThePermissionsOfTheTarget) {
    // Under this mask a new file would get 0644. None of the modes below is 0644, so each shows
    // that the target's mode was carried over.
    const Umask scoped(022);
    for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0664}, mode_t{0755}}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        write_file(target(), std::string("old"));
        // chmod is not subject to the mask, so the mode is set exactly as listed, even where 0664
        // has a bit the mask would remove.
        ASSERT_EQ(chmod(target().c_str(), mode), 0);
        OutputFile out;
        std::FILE* stream = out.open(target().c_str());
        ASSERT_NE(stream, nullptr);
        ASSERT_TRUE(write_text(stream, "new"));
        EXPECT_TRUE(out.commit());
        EXPECT_EQ(content(target()), "new");
        EXPECT_EQ(mode_of(target()), mode);
    }
}

// ---------------------------------------------------------------------------
// Opening fails exactly where and how fopen(path, "wb") fails. Tried by an
// unprivileged process, for which permissions count.

// Runs `body` in a child process without privileges (user and group nobody
// when the test runs as root) and returns what it returns.
std::string unprivileged(const std::function<std::string()>& body) {
    int channel[2];
    if (pipe(channel) != 0) {
        return "no pipe";
    }
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        std::string result;
        // The group goes first: once the user is no longer root, the process may not change it.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            // Equals no expected outcome, so the test fails instead of running with root's
            // permissions, for which the modes would not count.
            result = "cannot drop privileges";
        } else {
            result = body();
        }
        const ssize_t written = write(channel[1], result.data(), result.size());
        // _exit skips the exit handlers and stream buffers inherited from the test process, which
        // would otherwise run or be written twice.
        _exit(written == static_cast<ssize_t>(result.size()) ? 0 : 1);
    }
    // As long as the parent holds a writing end, the loop below would never see the end of the
    // data.
    close(channel[1]);
    std::string result;
    char buffer[256];
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;) {
        result.append(buffer, static_cast<size_t>(n));
    }
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return result;
}

// How an open ended: "errno <name>", or "open" plus whether in place.
std::string outcome_of_output_file(const std::string& path) {
    // Cleared so that an error left from earlier cannot pass for the reason of this failure.
    errno = 0;
    OutputFile out;
    std::FILE* stream = out.open(path.c_str());
    if (stream == nullptr) {
        // The text is built before the destructor of out runs, so the cleanup cannot change the
        // reported error.
        return std::string("errno ") + strerrorname_np(errno);
    }
    const bool in_place = out.temporary_path() == nullptr;
    const bool written = write_text(stream, "new") && out.commit();
    return std::string(in_place ? "open in place" : "open") + (written ? "" : ", commit failed");
}

// A successful call empties an existing file, so the content has to be checked before this is run
// on the same path.
std::string outcome_of_fopen(const std::string& path) {
    errno = 0;
    std::FILE* stream = std::fopen(path.c_str(), "wb");
    if (stream == nullptr) {
        return std::string("errno ") + strerrorname_np(errno);
    }
    std::fclose(stream);
    return "open";
}

struct OpenCase {
    const char* name;
    const char* path;    // inside the test's directory
    const char* outcome; // of OutputFile::open, see outcome_of_output_file
    const char* after;   // the content of the path afterwards, "<absent>" or "<directory>"
};

std::string what_is_at(const std::string& path) {
    struct stat status = {};
    // stat follows links and fails for a dangling one, which therefore counts as absent, as does a
    // path that leads through a regular file.
    if (stat(path.c_str(), &status) != 0) {
        return "<absent>";
    }
    return S_ISDIR(status.st_mode) ? "<directory>" : content(path);
}

TEST_F(OutputFileTest, OpenFailsLikeFopen) {
    // Everyone may enter the test's directory; "locked" may not be written.
    ASSERT_EQ(chmod(dir_.path().c_str(), 0777), 0);
    const std::string locked = dir_.file("locked");
    ASSERT_EQ(mkdir(locked.c_str(), 0777), 0);
    // The files are made and given their modes before the directory is locked, since afterwards an
    // ordinary user could not create them.
    write_file(locked + "/writable.yuv", std::string("old"));
    ASSERT_EQ(chmod((locked + "/writable.yuv").c_str(), 0666), 0);
    write_file(locked + "/read_only.yuv", std::string("old"));
    ASSERT_EQ(chmod((locked + "/read_only.yuv").c_str(), 0444), 0);
    // Writing to an existing file needs permission on the file alone, but creating one beside it
    // needs permission on the directory. That is why the writable target here is opened in place.
    ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
    write_file(dir_.file("read_only.yuv"), std::string("old"));
    ASSERT_EQ(chmod(dir_.file("read_only.yuv").c_str(), 0444), 0);
    ASSERT_EQ(mkdir(dir_.file("subdirectory").c_str(), 0777), 0);
    ASSERT_EQ(symlink("missing/x.yuv", dir_.file("dangling_in_missing").c_str()), 0);

    const OpenCase cases[] = {
        {"read-only target", "read_only.yuv", "errno EACCES", "old"},
        {"new file in a locked directory", "locked/new.yuv", "errno EACCES", "<absent>"},
        {"read-only target in a locked directory", "locked/read_only.yuv", "errno EACCES", "old"},
        {"writable target in a locked directory", "locked/writable.yuv", "open in place", "new"},
        {"missing directory", "missing/new.yuv", "errno ENOENT", "<absent>"},
        {"a file as directory", "read_only.yuv/new.yuv", "errno ENOTDIR", "<absent>"},
        {"a directory", "subdirectory", "errno EISDIR", "<directory>"},
        {"a directory with a slash", "subdirectory/", "errno EISDIR", "<directory>"},
        {"missing directory with a slash", "missing/", "errno EISDIR", "<absent>"},
        {"dangling link into nowhere", "dangling_in_missing", "errno ENOENT", "<absent>"},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_.file(c.path);
        const std::string ours = unprivileged([&path] { return outcome_of_output_file(path); });
        EXPECT_EQ(ours, c.outcome);
        // Checked before fopen gets its turn, which would empty the writable target.
        EXPECT_EQ(what_is_at(path), c.after);
        // fopen, tried after, says the same.
        const std::string theirs = unprivileged([&path] { return outcome_of_fopen(path); });
        // The first four characters tell success from failure: "open in place" and "open" both
        // give "open". Failures are then compared in full, with the error name.
        EXPECT_EQ(ours.substr(0, 4), theirs.substr(0, 4)) << ours << " / " << theirs;
        if (ours.rfind("errno", 0) == 0) {
            EXPECT_EQ(ours, theirs);
        }
    }
    // No attempt may leave a temporary file behind, whether it was refused or written in place.
    EXPECT_EQ(entries(locked), (std::vector<std::string>{"read_only.yuv", "writable.yuv"}));
    EXPECT_EQ(entries(dir_.file("subdirectory")), std::vector<std::string>{});
    ASSERT_EQ(chmod(locked.c_str(), 0755), 0); // for the directory's removal
}

TEST_F(OutputFileTest, EmptyPathFailsLikeFopen) {
    EXPECT_EQ(outcome_of_output_file(""), outcome_of_fopen(""));
    // Fixes the error itself; the comparison above would also hold if both calls failed with some
    // other one.
    EXPECT_EQ(outcome_of_output_file(""), "errno ENOENT");
}

} // namespace
