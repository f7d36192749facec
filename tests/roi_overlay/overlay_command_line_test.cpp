// The command line taken apart, and the check that keeps the output from
// being one of the files still to be read. What the program prints for each
// mistake on its command line is tested end to end in command_line_test.cpp.

#include "overlay_command_line.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr int32_t MAX32 = std::numeric_limits<int32_t>::max();

// An argument vector of roi_overlay followed by `args`, kept alive as long as
// the parsed arguments point into it.
class CommandLine {
  public:
    explicit CommandLine(std::vector<std::string> args) : args_(std::move(args)) {
        args_.insert(args_.begin(), "roi_overlay");
        for (std::string& arg : args_) {
            argv_.push_back(arg.data());
        }
        argv_.push_back(nullptr);
    }
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    OverlayArguments parse() {
        return overlay_arguments_parse(static_cast<int>(args_.size()), argv_.data());
    }

  private:
    std::vector<std::string> args_;
    std::vector<char*> argv_;
};

TEST(OverlayArgumentsParse, TakesWholeSizesAndThePathsInTheirPositions) {
    const struct {
        std::string w, h;
        int32_t width, height;
    } cases[] = {
        {"16", "4", 16, 4},
        {" +8", "8 ", 8, 8},
        {"1", "1", 1, 1},
        {"2147483647", "0002147483647", MAX32, MAX32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.w + " x " + c.h);
        CommandLine line({c.w, c.h, "in.yuv", "roi.txt", "out.yuv", "ignored"});
        const OverlayArguments arguments = line.parse();
        EXPECT_EQ(arguments.w, c.width);
        EXPECT_EQ(arguments.h, c.height);
        EXPECT_STREQ(arguments.input, "in.yuv");
        EXPECT_STREQ(arguments.roi, "roi.txt");
        EXPECT_STREQ(arguments.output, "out.yuv");
        EXPECT_EQ(arguments.thickness, 1);
        EXPECT_FALSE(arguments.quiet);
    }
}

TEST(OverlayArgumentsParse, TakesOptionsBeforeThePositionalArguments) {
    CommandLine line({"--quiet", "--thickness=7", "--", "-8", "4", "in.yuv", "roi.txt", "out"});
    EXPECT_EXIT(line.parse(), ::testing::ExitedWithCode(1),
                "width '-8' is not a number of samples of at least 1");
    CommandLine options({"--thickness=64", "--quiet", "16", "4", "in.yuv", "roi.txt", "out"});
    const OverlayArguments arguments = options.parse();
    EXPECT_EQ(arguments.thickness, 64);
    EXPECT_TRUE(arguments.quiet);
    EXPECT_EQ(arguments.w, 16);
    EXPECT_STREQ(arguments.output, "out");
}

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
    output_path_check(other.c_str(), stream_, "input file", path_.c_str());
    output_path_check(dir_.file("new.yuv").c_str(), stream_, "input file", path_.c_str());
    output_path_check(dir_.file("missing/new.yuv").c_str(), stream_, "input file", path_.c_str());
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
        EXPECT_EXIT(output_path_check(output.c_str(), stream_, "input file", path_.c_str()),
                    ::testing::ExitedWithCode(1), literal(message));
    }
    // Nothing was truncated or written.
    const std::vector<uint8_t> contents = read_file(path_);
    EXPECT_EQ(std::string(contents.begin(), contents.end()), "frame bytes");
}

TEST_F(OpenInput, NamesTheDescriptionOfTheOpenFile) {
    EXPECT_EXIT(output_path_check(path_.c_str(), stream_, "ROI description file", path_.c_str()),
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
            output_path_check("/sys", proc, "input file", "/proc");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^$");
    std::fclose(proc);
}

} // namespace
