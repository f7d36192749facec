// Long options before the positional arguments: what is an option, where the
// positional arguments start, and the messages for a wrong option.

#include "command_line.h"
#include "stream_capture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

namespace {

enum { HELP = 10, QUIET = 11, THICKNESS = 12, LEVEL = 13 };

const CommandLineOptionDefinition OPTIONS[] = {
    {"help", false, HELP, "", "show this text"},
    {"quiet", false, QUIET, "", "no warnings"},
    {"thickness", true, THICKNESS, "N", "outline width"},
    {"thick", false, LEVEL, "", "a name that is the start of another"},
};

// An option as the test expects it: its id and value ("<none>" for none).
struct Given {
    int id;
    std::string value;
    bool operator==(const Given& other) const { return id == other.id && value == other.value; }
};

void PrintTo(const Given& g, std::ostream* os) {
    *os << "{" << g.id << ", \"" << g.value << "\"}";
}

const std::string NONE = "<none>";

struct Case {
    std::vector<std::string> args; // after the program name
    std::vector<Given> options;
    int first_positional; // counting the program name as 0
    CommandLineError error;
    int error_index; // argument in error, when there is one
};

void PrintTo(const Case& c, std::ostream* os) {
    for (const std::string& a : c.args) {
        *os << '"' << a << "\" ";
    }
}

std::vector<const char*> argv_of(const std::vector<std::string>& args) {
    std::vector<const char*> argv = {"prog"};
    for (const std::string& a : args) {
        argv.push_back(a.c_str());
    }
    argv.push_back(nullptr);
    return argv;
}

class CommandLineParseTest : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLineParseTest, FindsOptionsAndTheFirstPositionalArgument) {
    const Case& c = GetParam();
    const std::vector<const char*> argv = argv_of(c.args);
    const int argc = static_cast<int>(argv.size()) - 1;
    const CommandLine line = command_line_parse(argc, argv.data(), OPTIONS);
    EXPECT_EQ(line.error, c.error);
    if (c.error == CommandLineError::none) {
        EXPECT_EQ(line.error_argument, nullptr);
        EXPECT_EQ(line.first_positional, c.first_positional);
    } else {
        EXPECT_EQ(line.error_argument, argv[static_cast<size_t>(c.error_index)]);
    }
    std::vector<Given> options;
    for (const CommandLineOption option : line) {
        options.push_back(Given{option.id, option.value != nullptr ? option.value : NONE});
        // The name is the definition's, the argument the one typed.
        EXPECT_EQ(std::string(option.argument).rfind("--" + std::string(option.name), 0), 0u);
    }
    EXPECT_EQ(options, c.options);
}

using E = CommandLineError;

INSTANTIATE_TEST_SUITE_P(
    Accepted, CommandLineParseTest,
    ::testing::Values(
        Case{{}, {}, 1, E::none, 0}, Case{{"16", "8", "in"}, {}, 1, E::none, 0},
        Case{{"--help"}, {{HELP, NONE}}, 2, E::none, 0},
        Case{{"--quiet", "16", "8"}, {{QUIET, NONE}}, 2, E::none, 0},
        Case{{"--thickness=3", "--quiet", "--thickness=12", "16"},
             {{THICKNESS, "3"}, {QUIET, NONE}, {THICKNESS, "12"}},
             4,
             E::none,
             0},
        // The value is all after the first '=', possibly empty.
        Case{{"--thickness=", "1"}, {{THICKNESS, ""}}, 2, E::none, 0},
        Case{{"--thickness=a=b c"}, {{THICKNESS, "a=b c"}}, 2, E::none, 0},
        // Names are whole: "thick" is its own option, not a prefix of another.
        Case{{"--thick", "--thickness=2"}, {{LEVEL, NONE}, {THICKNESS, "2"}}, 3, E::none, 0},
        // "--" ends the options; what follows is positional even if it looks
        // like an option.
        Case{{"--quiet", "--", "--help", "x"}, {{QUIET, NONE}}, 3, E::none, 0},
        Case{{"--"}, {}, 2, E::none, 0}, Case{{"--", "--"}, {}, 2, E::none, 0},
        // A single dash starts the positional arguments: negative numbers and
        // "-" stay values, and options after them are positional too.
        Case{{"-5", "--help"}, {}, 1, E::none, 0},
        Case{{"--quiet", "-5", "8"}, {{QUIET, NONE}}, 2, E::none, 0},
        Case{{"-", "--quiet"}, {}, 1, E::none, 0}, Case{{"-h"}, {}, 1, E::none, 0},
        Case{{"", "--quiet"}, {}, 1, E::none, 0}));

INSTANTIATE_TEST_SUITE_P(
    Refused, CommandLineParseTest,
    ::testing::Values(Case{{"--verbose"}, {}, 0, E::unknown_option, 1},
                      Case{{"--quiet", "--Help", "16"}, {}, 0, E::unknown_option, 2},
                      Case{{"--hel"}, {}, 0, E::unknown_option, 1},
                      Case{{"--helpme"}, {}, 0, E::unknown_option, 1},
                      Case{{"---help"}, {}, 0, E::unknown_option, 1},
                      Case{{"--=3"}, {}, 0, E::unknown_option, 1},
                      Case{{"--help=yes"}, {}, 0, E::unknown_option, 1},
                      Case{{"--quiet="}, {}, 0, E::unknown_option, 1},
                      Case{{"--thickness"}, {}, 0, E::missing_value, 1},
                      Case{{"--thickness", "3", "16"}, {}, 0, E::missing_value, 1},
                      // The first wrong option is the one reported.
                      Case{{"--nope", "--thickness"}, {}, 0, E::unknown_option, 1},
                      Case{{"--thickness", "--nope"}, {}, 0, E::missing_value, 1}));

// main's own argument vector, of non-constant strings, is taken as it is.
TEST(CommandLineParse, TakesMainsArgumentVector) {
    char program[] = "prog";
    char quiet[] = "--quiet";
    char width[] = "16";
    char* argv[] = {program, quiet, width, nullptr};
    const CommandLine line = command_line_parse(3, argv, OPTIONS);
    EXPECT_EQ(line.error, CommandLineError::none);
    EXPECT_EQ(line.first_positional, 2);
    EXPECT_EQ(argv[line.first_positional], width);
}

TEST(CommandLineParse, ProgramWithoutArgumentVectorHasNoPositionalArgument) {
    const char* argv[] = {nullptr};
    const CommandLine line = command_line_parse(0, argv, OPTIONS);
    EXPECT_EQ(line.error, CommandLineError::none);
    EXPECT_EQ(line.first_positional, 0);
    EXPECT_FALSE(line.begin() != line.end());
}

std::string error_message(std::initializer_list<const char*> args) {
    std::vector<const char*> argv = {"prog"};
    argv.insert(argv.end(), args);
    argv.push_back(nullptr);
    const CommandLine line =
        command_line_parse(static_cast<int>(argv.size()) - 1, argv.data(), OPTIONS);
    StreamCapture capture;
    command_line_error_print(line, capture.stream());
    return capture.text();
}

TEST(CommandLineErrorPrint, NamesTheArgumentAsTyped) {
    EXPECT_EQ(error_message({"--verbose", "1"}), "\nERROR: unknown option '--verbose'!\n\n");
    EXPECT_EQ(error_message({"--help=yes"}), "\nERROR: unknown option '--help=yes'!\n\n");
    EXPECT_EQ(error_message({"--quiet", "--x=%s%n"}), "\nERROR: unknown option '--x=%s%n'!\n\n");
    EXPECT_EQ(error_message({"--thickness"}),
              "\nERROR: option '--thickness' needs a value, as in '--thickness=<value>'!\n\n");
    EXPECT_EQ(error_message({"--quiet", "16"}), "");
}

TEST(CommandLineOptionsPrint, ListsEveryOptionAligned) {
    StreamCapture capture;
    command_line_options_print(OPTIONS, capture.stream());
    EXPECT_EQ(capture.text(), "  --help         show this text\n"
                              "  --quiet        no warnings\n"
                              "  --thickness=N  outline width\n"
                              "  --thick        a name that is the start of another\n");
}

} // namespace
