// The options of both programs, given before the positional arguments:
// --help, --version, --quiet, unknown options and values given to options
// that take none, "--" ending the options, and arguments that begin with a
// single dash staying positional. The usage texts name the arguments in the
// order they are read.

#include "expected_warnings.h"
#include "roi_version.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

const std::string DONE = "Draw ROI is done!\n";

std::string overlay_usage(const std::string& program) {
    return "\nUsage: " + program + " [<options>] <w> <h> <input> <ROIdcr> <output>\n\n";
}

// The lines of a text without their line feeds.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// A directory with what both programs need for a run of two 8 x 8 frames.
class OptionFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        write_file(org_, make_sequence(8, 8, 2, 3));
        write_file(rec_, make_sequence(8, 8, 2, 4));
        write_file(roi_, "0 1 0 0 8 8\n1 2 2 2 4 4\n");
    }

    std::vector<std::string> overlay_args() const { return {"8", "8", org_, roi_, out_}; }
    std::vector<std::string> quality_args() const { return {"8", "8", org_, rec_, roi_}; }

    static std::vector<std::string> with(std::vector<std::string> front,
                                         const std::vector<std::string>& rest) {
        front.insert(front.end(), rest.begin(), rest.end());
        return front;
    }

    TempDir dir_;
    const std::string org_ = dir_.file("org.yuv");
    const std::string rec_ = dir_.file("rec.yuv");
    const std::string roi_ = dir_.file("roi.txt");
    const std::string out_ = dir_.file("out.yuv");
};

// The option list that --help prints after the usage text: a line
// "Options:", then for each option "  --name" (or "  --name=VALUE"), spaces
// and a description, then an empty line.
void expect_option_list(const std::string& list, const std::vector<std::string>& options) {
    const std::vector<std::string> lines = lines_of(list);
    ASSERT_EQ(lines.size(), options.size() + 2) << list;
    EXPECT_EQ(lines[0], "Options:");
    EXPECT_EQ(lines.back(), "");
    for (size_t k = 0; k < options.size(); ++k) {
        SCOPED_TRACE(options[k]);
        const std::string& line = lines[k + 1];
        const std::string start = "  " + options[k] + "  ";
        EXPECT_EQ(line.compare(0, start.size(), start), 0) << line;
        EXPECT_NE(line.find_first_not_of(' ', start.size()), std::string::npos)
            << "no description: " << line;
    }
    EXPECT_EQ(list.back(), '\n');
}

TEST_F(OptionFiles, HelpPrintsTheUsageAndTheOptionsOnStandardOutput) {
    const std::vector<std::string> before = directory_entries(dir_);
    const struct {
        const char* name;
        std::string program;
        std::string usage;
        std::vector<std::string> options;
        std::vector<std::string> args;
    } cases[] = {
        {"roi_quality alone",
         ROI_QUALITY_PATH,
         roi_quality_usage_text(ROI_QUALITY_PATH),
         {"--help", "--version", "--quiet", "--bit-depth=B", "--json=FILE", "--csv=FILE", "--ssim"},
         {"--help"}},
        {"roi_quality before a run",
         ROI_QUALITY_PATH,
         roi_quality_usage_text(ROI_QUALITY_PATH),
         {"--help", "--version", "--quiet", "--bit-depth=B", "--json=FILE", "--csv=FILE", "--ssim"},
         with({"--quiet", "--help"}, quality_args())},
        {"roi_overlay alone",
         ROI_OVERLAY_PATH,
         overlay_usage(ROI_OVERLAY_PATH),
         {"--help", "--version", "--quiet", "--bit-depth=B", "--thickness=N"},
         {"--help"}},
        {"roi_overlay before a run",
         ROI_OVERLAY_PATH,
         overlay_usage(ROI_OVERLAY_PATH),
         {"--help", "--version", "--quiet", "--bit-depth=B", "--thickness=N"},
         with({"--thickness=3", "--help"}, overlay_args())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult r = run_program(c.program, c.args);
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(r.err, "");
        ASSERT_EQ(r.out.compare(0, c.usage.size(), c.usage), 0) << r.out;
        expect_option_list(r.out.substr(c.usage.size()), c.options);
        // Nothing was run: no output was created.
        EXPECT_EQ(directory_entries(dir_), before);
    }
}

TEST_F(OptionFiles, VersionPrintsTheProjectVersionOnOneLine) {
    // The version is the project's, in three numbers.
    EXPECT_TRUE(std::regex_match(std::string(ROI_VERSION), std::regex("[0-9]+\\.[0-9]+\\.[0-9]+")))
        << ROI_VERSION;
    const std::vector<std::string> before = directory_entries(dir_);
    const struct {
        std::string program;
        std::string line;
        std::vector<std::string> args;
    } cases[] = {
        {ROI_QUALITY_PATH, std::string("roi_quality ") + ROI_VERSION + "\n", {"--version"}},
        {ROI_QUALITY_PATH, std::string("roi_quality ") + ROI_VERSION + "\n",
         with({"--version"}, quality_args())},
        {ROI_OVERLAY_PATH, std::string("roi_overlay ") + ROI_VERSION + "\n", {"--version"}},
        {ROI_OVERLAY_PATH, std::string("roi_overlay ") + ROI_VERSION + "\n",
         with({"--quiet", "--version"}, overlay_args())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const RunResult r = run_program(c.program, c.args);
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(r.out, c.line);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(directory_entries(dir_), before);
    }
}

TEST_F(OptionFiles, HelpOrVersionThatCannotBeWrittenIsAFailure) {
    if (!file_exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    for (const std::string program : {ROI_QUALITY_PATH, ROI_OVERLAY_PATH}) {
        for (const char* option : {"--help", "--version"}) {
            SCOPED_TRACE(program + " " + option);
            const RunResult r =
                run_program("/bin/sh", {"-c", "exec '" + program + "' " + option + " > /dev/full"});
            EXPECT_EQ(r.signal, 0);
            EXPECT_EQ(r.exit_status, 1);
        }
    }
}

TEST_F(OptionFiles, UnknownOptionsAndValuesForOptionsWithoutOneAreRefusedBeforeAnything) {
    // The files named after the option do not exist: had the program looked
    // at them first, it would have said so.
    const std::string missing = dir_.file("missing.yuv");
    const std::vector<std::string> before = directory_entries(dir_);
    const std::vector<std::string> common = {"--bogus", "--quiet=1", "--help=yes", "--version=2",
                                             "--HELP",  "--he",      "--quiet=",   "---quiet"};
    for (const std::string& option : common) {
        SCOPED_TRACE(option);
        const std::string message = "\nERROR: unknown option '" + option + "'!\n\n";
        RunResult r = run_program(ROI_QUALITY_PATH, {option, "8", "8", missing, missing, missing});
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, message + roi_quality_usage_text(ROI_QUALITY_PATH));

        // After a valid option as well.
        r = run_program(ROI_OVERLAY_PATH, {"--quiet", option, "8", "8", org_, roi_, out_});
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, message + overlay_usage(ROI_OVERLAY_PATH));
        EXPECT_EQ(directory_entries(dir_), before) << "the output was created";
    }
    // --thickness is roi_overlay's alone.
    const RunResult r = run_program(ROI_QUALITY_PATH, with({"--thickness=2"}, quality_args()));
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "\nERROR: unknown option '--thickness=2'!\n\n" +
                         roi_quality_usage_text(ROI_QUALITY_PATH));
}

TEST_F(OptionFiles, AnOptionThatTakesAValueRefusesToGoWithout) {
    const std::vector<std::string> before = directory_entries(dir_);
    const RunResult r = run_program(ROI_OVERLAY_PATH, with({"--thickness"}, overlay_args()));
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "\nERROR: option '--thickness' needs a value, as in '--thickness=<value>'!\n\n" +
                  overlay_usage(ROI_OVERLAY_PATH));
    EXPECT_EQ(directory_entries(dir_), before);
}

TEST_F(OptionFiles, ADoubleDashEndsTheOptions) {
    // What follows "--" is positional, even when it begins with "--".
    RunResult r = run_program(ROI_OVERLAY_PATH, {"--", "--quiet", "8", org_, roi_, out_});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "\nERROR: width '--quiet' is not a number of samples of at least 1!\n\n");
    r = run_program(ROI_QUALITY_PATH, {"--", "--help", "8", org_, rec_, roi_});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "\nERROR: Unvalid input width or spatial stages!\n" +
                         roi_quality_usage_text(ROI_QUALITY_PATH));

    // Before ordinary arguments it changes nothing.
    const RunResult plain = run_program(ROI_QUALITY_PATH, quality_args());
    ASSERT_EQ(plain.exit_status, 0);
    r = run_program(ROI_QUALITY_PATH, with({"--quiet", "--"}, quality_args()));
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, plain.out);
    r = run_program(ROI_OVERLAY_PATH, with({"--"}, overlay_args()));
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, DONE);
    EXPECT_EQ(r.err, "");
}

TEST_F(OptionFiles, AnArgumentWithASingleDashIsPositional) {
    // "-5" is a width of -5, refused by the width check, and "-" the standard
    // input.
    RunResult r = run_program(ROI_OVERLAY_PATH, {"-5", "8", org_, roi_, out_});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "\nERROR: width '-5' is not a number of samples of at least 1!\n\n");
    EXPECT_FALSE(file_exists(out_));
    r = run_program(ROI_OVERLAY_PATH, {"--quiet", "8", "-5", org_, roi_, out_});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "\nERROR: height '-5' is not a number of samples of at least 1!\n\n");
    r = run_program(ROI_QUALITY_PATH, {"-8", "8", org_, rec_, roi_});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "\nERROR: Unvalid input width or spatial stages!\n" +
                         roi_quality_usage_text(ROI_QUALITY_PATH));
    // "-" is the standard input, here empty (run_program gives /dev/null):
    // a reconstruction without a frame, so only the summary is reported.
    r = run_program(ROI_QUALITY_PATH, {"--quiet", "8", "8", org_, "-", roi_});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, "\nnan\tnan\tnan\n\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(OptionFiles, AnOptionAfterThePositionalArgumentsIsAnArgument) {
    // roi_overlay ignores arguments after the fifth: --quiet there is one of
    // them, and the warning about the short ROI file still comes.
    write_file(roi_, "0 1 0 0 8 8\n");
    RunResult r = run_program(ROI_OVERLAY_PATH, with(overlay_args(), {"--quiet"}));
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, DONE);
    EXPECT_EQ(r.err, expected_warning::roi_lines(roi_, 1, 2, "drawn"));
    // For roi_quality it is the sixth argument, s, which is not a number.
    r = run_program(ROI_QUALITY_PATH, with(quality_args(), {"--quiet"}));
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "\nERROR: Unvalid input width or spatial stages!\n" +
                         roi_quality_usage_text(ROI_QUALITY_PATH));
}

// The names between "<" and ">" on the first line of a usage text, after
// the "[<options>]".
std::vector<std::string> usage_names(const std::string& usage) {
    const std::string line = lines_of(usage).at(1);
    const size_t options = line.find("[<options>]");
    EXPECT_NE(options, std::string::npos) << line;
    std::vector<std::string> names;
    const std::regex name("<([A-Za-z]+)>");
    const std::string rest = line.substr(options + 11);
    for (auto it = std::sregex_iterator(rest.begin(), rest.end(), name);
         it != std::sregex_iterator(); ++it) {
        names.push_back((*it)[1].str());
    }
    return names;
}

TEST_F(OptionFiles, ArgumentsGivenInTheOrderOfTheUsageTextAreReadAsNamed) {
    // The usage text of a run with too few arguments, followed as a user
    // follows it: each name is given the file it stands for.
    const std::map<std::string, std::string> meaning = {
        {"w", "8"},       {"h", "8"},      {"org", org_},    {"rec", rec_},
        {"ROIdcr", roi_}, {"input", org_}, {"output", out_}, {"s", "0"},
        {"t", "0"},       {"skip", "0"},   {"strm", roi_},   {"fps", "25"}};

    const RunResult quality_usage = run_program(ROI_QUALITY_PATH, {});
    EXPECT_EQ(quality_usage.exit_status, 1);
    EXPECT_EQ(quality_usage.err, roi_quality_usage_text(ROI_QUALITY_PATH));
    const std::vector<std::string> quality_names = usage_names(quality_usage.err);
    EXPECT_EQ(quality_names, (std::vector<std::string>{"w", "h", "org", "rec", "ROIdcr", "s", "t",
                                                       "skip", "strm", "fps"}));
    // Each name is explained on a line of its own, in the same order.
    size_t at = 0;
    for (const std::string& name : quality_names) {
        const std::string explained = "\t" + std::string(7 - name.size(), ' ') + name + ": ";
        const size_t found = quality_usage.err.find(explained, at);
        EXPECT_NE(found, std::string::npos) << name;
        at = found == std::string::npos ? at : found;
    }
    std::vector<std::string> args;
    for (const std::string& name : quality_names) {
        args.push_back(meaning.at(name));
    }
    const RunResult report = run_program(ROI_QUALITY_PATH, args);
    EXPECT_EQ(report.exit_status, 0);
    EXPECT_EQ(report.err, "");
    const std::vector<std::string> lines = lines_of(report.out);
    ASSERT_EQ(lines.size(), 5u) << report.out;
    // Two different sequences measured over rectangles: finite numbers.
    for (const size_t k : {size_t{0}, size_t{1}, size_t{3}}) {
        EXPECT_EQ(lines[k].find("nan"), std::string::npos) << lines[k];
        EXPECT_EQ(lines[k].find("inf"), std::string::npos) << lines[k];
    }

    const RunResult overlay_usage_run = run_program(ROI_OVERLAY_PATH, {});
    EXPECT_EQ(overlay_usage_run.exit_status, 1);
    EXPECT_EQ(overlay_usage_run.err, overlay_usage(ROI_OVERLAY_PATH));
    args.clear();
    for (const std::string& name : usage_names(overlay_usage_run.err)) {
        args.push_back(meaning.at(name));
    }
    ASSERT_EQ(args, overlay_args());
    const RunResult overlay = run_program(ROI_OVERLAY_PATH, args);
    EXPECT_EQ(overlay.exit_status, 0);
    EXPECT_EQ(overlay.out, DONE);
    EXPECT_NE(read_file(out_), read_file(org_));
}

} // namespace
