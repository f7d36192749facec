// The check that keeps an output from being one of the files still to be
// read.

#include "output_path_check.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A regular expression that matches `text` literally (text of letters, digits,
// punctuation and line feeds; each other character is put in brackets).
std::string literal(const std::string& text) {
    std::string pattern;
    for (const char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)) != 0 || c == ' ' || c == '\n' || c == '/' ||
            c == '_' || c == '\'' || c == ':' || c == ';' || c == ',' || c == '!' || c == '-') {
            pattern += c;
        } else {
            pattern += '[';
            pattern += c;
            pattern += ']';
        }
    }
    return pattern;
}

// An input file, open for reading as the program holds it when it checks the
// output path.
class OpenInput : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = dir_.file("input.yuv");
        write_file(path_, std::string("frame bytes"));
        stream_ = std::fopen(path_.c_str(), "rb");
        ASSERT_NE(stream_, nullptr);
    }
    void TearDown() override {
        if (stream_ != nullptr) {
            std::fclose(stream_);
        }
    }

    TempDir dir_;
    std::string path_;
    std::FILE* stream_ = nullptr;
};

TEST_F(OpenInput, OtherFilesAndMissingPathsPass) {
    const std::string other = dir_.file("other.yuv");
    write_file(other, std::string("x"));
    output_path_check("output file", other.c_str(), stream_, "input file", path_.c_str());
    output_path_check("output file", dir_.file("new.yuv").c_str(), stream_, "input file",
                      path_.c_str());
    output_path_check("output file", dir_.file("missing/new.yuv").c_str(), stream_, "input file",
                      path_.c_str());
    SUCCEED();
}

TEST_F(OpenInput, RefusesEverySpellingOfTheSameFile) {
    const std::string dotted = dir_.path() + "/./input.yuv";
    const std::string symlinked = dir_.file("link.yuv");
    const std::string hard = dir_.file("hard.yuv");
    ASSERT_EQ(::symlink(path_.c_str(), symlinked.c_str()), 0);
    ASSERT_EQ(::link(path_.c_str(), hard.c_str()), 0);
    for (const std::string& output : {path_, dotted, symlinked, hard}) {
        SCOPED_TRACE(output);
        const std::string message = "\nERROR: output file '" + output +
                                    "' is the same file as input file '" + path_ +
                                    "'; refusing to overwrite it!\n\n";
        EXPECT_EXIT(
            output_path_check("output file", output.c_str(), stream_, "input file", path_.c_str()),
            ::testing::ExitedWithCode(1), literal(message));
    }
    // Nothing was truncated or written.
    const std::vector<uint8_t> contents = read_file(path_);
    EXPECT_EQ(std::string(contents.begin(), contents.end()), "frame bytes");
}

TEST_F(OpenInput, NamesTheDescriptionOfTheOpenFile) {
    EXPECT_EXIT(output_path_check("output file", path_.c_str(), stream_, "ROI description file",
                                  path_.c_str()),
                ::testing::ExitedWithCode(1),
                literal("is the same file as ROI description file '" + path_ + "'"));
}

// Only the same file is refused: two files on different devices may carry the
// same inode number, as the roots of /proc and /sys (inode 1 each) do.
TEST(OutputPathCheck, SameInodeNumberOnAnotherDevicePasses) {
    struct stat a {};
    struct stat b {};
    std::FILE* proc = std::fopen("/proc", "rb");
    if (proc == nullptr || ::stat("/proc", &a) != 0 || ::stat("/sys", &b) != 0 ||
        a.st_ino != b.st_ino || a.st_dev == b.st_dev) {
        if (proc != nullptr) {
            std::fclose(proc);
        }
        GTEST_SKIP() << "no two files with one inode number on two devices here";
    }
    // Returns, not the same file; a refusal would end the child with status 1
    // and its message.
    EXPECT_EXIT(
        {
            output_path_check("output file", "/sys", proc, "input file", "/proc");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^$");
    std::fclose(proc);
}

} // namespace
