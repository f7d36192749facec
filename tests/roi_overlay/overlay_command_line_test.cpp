// The command line taken apart. What the program prints for each mistake on
// its command line is tested end to end in command_line_test.cpp.

#include "overlay_command_line.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int32_t MAX32 = std::numeric_limits<int32_t>::max();

// An argument vector of roi_overlay followed by `args`, kept alive as long as
// the parsed arguments point into it.
class CommandLine {
  public:
    explicit CommandLine(std::vector<std::string> args) : args_(std::move(args)) {
        // Inserted before any pointer is taken, since inserting moves the strings and would leave
        // earlier pointers dangling.
        args_.insert(args_.begin(), "roi_overlay");
        for (std::string& arg : args_) {
            // These point into the buffers of args_ itself, so args_ must not change after this
            // loop.
            argv_.push_back(arg.data());
        }
        // Ends the vector as main's argv ends; parse() counts args_, so this null is not part of
        // argc.
        argv_.push_back(nullptr);
    }
    // A copied argv_ would still point into the strings of the source object.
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
        // The sixth positional argument must neither cause an error nor shift the five before it.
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
    // After "--" the "-8" is taken as the width, so the error is about its value and not about an
    // option.
    CommandLine line({"--quiet", "--thickness=7", "--", "-8", "4", "in.yuv", "roi.txt", "out"});
    // The parse ends the process, so it runs in a child whose exit code and stderr are checked.
    EXPECT_EXIT(line.parse(), ::testing::ExitedWithCode(1),
                "width '-8' is not a number of samples of at least 1");
    CommandLine options({"--thickness=64", "--quiet", "16", "4", "in.yuv", "roi.txt", "out"});
    const OverlayArguments arguments = options.parse();
    EXPECT_EQ(arguments.thickness, 64);
    EXPECT_TRUE(arguments.quiet);
    EXPECT_EQ(arguments.w, 16);
    EXPECT_STREQ(arguments.output, "out");
}

} // namespace
