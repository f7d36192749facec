// End-to-end runs of roi_overlay for what the command line, the environment
// and the files can get wrong: missing arguments, bad sizes, a bad ROI_SIMD,
// files that do not open, an output that is one of the inputs, rectangles
// outside the picture and odd ids.

#include "scoped_environment.h"
#include "simd_level.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The complete standard output of a successful run. Tests compare it for equality, so one extra
// line printed by the program fails them, and a failing run must print nothing here.
const std::string DONE = "Draw ROI is done!\n";

// A directory with an 8 x 8 input of two frames and a ROI file of two lines,
// the second empty.
class Files : public ::testing::Test {
  protected:
    void SetUp() override {
        input_bytes_ = make_sequence(8, 8, 2, 41);
        roi_text_ = "0 1 0 0 2 2\n\n";
        write_file(input_, input_bytes_);
        write_file(roi_, roi_text_);
    }

    // Both inputs are read back from disk and compared with the copies kept by SetUp. A test that
    // rewrites roi_ without updating roi_text_ therefore cannot use this helper afterwards.
    void expect_failure(const RunResult& result, const std::string& err) {
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, err);
        // The inputs are never harmed.
        EXPECT_EQ(read_file(input_), input_bytes_);
        EXPECT_EQ(read_file(roi_), Bytes(roi_text_.begin(), roi_text_.end()));
    }

    // Must stay the first member: members are initialised in declaration order, and the three
    // paths below call dir_.file() in their initialisers.
    TempDir dir_;
    const std::string input_ = dir_.file("in.yuv");
    const std::string roi_ = dir_.file("roi.txt");
    const std::string output_ = dir_.file("out.yuv");
    // In-memory copies of what SetUp wrote, the reference for expect_failure and the starting
    // point for expected outputs.
    Bytes input_bytes_;
    std::string roi_text_;
};

TEST_F(Files, FewerThanFiveArgumentsPrintTheUsageAndCreateNothing) {
    // The usage line repeats the name the program was started under, here the full path.
    const std::string usage = std::string("\nUsage: ") + ROI_OVERLAY_PATH +
                              " [<options>] <w> <h> <input> <ROIdcr> <output>\n\n";
    // A complete, valid command line. The loop runs its proper prefixes of 0 to 4 arguments, so
    // the argument count is the one thing wrong with each run.
    const std::vector<std::string> all = {"8", "8", input_, roi_, output_};
    const std::vector<std::string> before = directory_entries(dir_);
    for (size_t n = 0; n < all.size(); ++n) {
        SCOPED_TRACE(n);
        const std::vector<std::string> args(all.begin(), all.begin() + static_cast<long>(n));
        expect_failure(run_program(ROI_OVERLAY_PATH, args), usage);
        // Comparing the whole listing also catches a stray file under some other name, which a
        // check of output_ alone would miss.
        EXPECT_EQ(directory_entries(dir_), before);
    }
}

TEST_F(Files, AnEmptyProgramNameIsReplacedByTheToolsName) {
    // bash's exec -a sets argv[0]; an empty one still gives a usable usage line.
    if (!file_exists("/bin/bash")) {
        GTEST_SKIP() << "no /bin/bash";
    }
    // No arguments and four arguments: both are below five, so both end in the usage line where
    // the program name shows.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{"8", "8", input_, roi_}}) {
        // With bash -c, the first word after the script becomes $0 and the rest become $@. The
        // script thus replaces bash with the tool, under an empty argv[0] and with its arguments
        // unchanged; a quoted $@ with no arguments expands to nothing, not to one empty argument.
        std::vector<std::string> command = {"-c", "exec -a '' \"$0\" \"$@\"", ROI_OVERLAY_PATH};
        command.insert(command.end(), args.begin(), args.end());
        expect_failure(run_program("/bin/bash", command),
                       "\nUsage: roi_overlay [<options>] <w> <h> <input> <ROIdcr> <output>\n\n");
    }
}

TEST_F(Files, ARoiSimdThatNamesNoLevelIsRefusedBeforeAnythingElse) {
    const std::vector<std::string> before = directory_entries(dir_);
    // Near misses show that the match is exact: wrong case, a prefix of avx2, and a trailing space
    // are refused like a word that is no level at all.
    for (const char* value : {"bogus", "REFERENCE", "avx", "sse2 "}) {
        SCOPED_TRACE(value);
        const std::string err = std::string("\nERROR: ROI_SIMD='") + value +
                                "' names no instruction-set level (reference, sse2, avx2, avx512 "
                                "or avx512vnni)!\n\n";
        // A named object, so that it lives to the end of the loop body and covers all three runs
        // below.
        const ScopedEnvironment simd(
            "ROI_SIMD", value == nullptr ? std::nullopt : std::optional<std::string>(value));
        expect_failure(run_program(ROI_OVERLAY_PATH, {"8", "8", input_, roi_, output_}), err);
        EXPECT_FALSE(file_exists(output_));
        // Checked before the arguments: a wrong command line gets the same message.
        expect_failure(run_program(ROI_OVERLAY_PATH, {"8", "8", input_}), err);
        // Width 0 has an error message of its own; getting the ROI_SIMD one here shows which check
        // comes first.
        expect_failure(run_program(ROI_OVERLAY_PATH, {"0", "8", input_, roi_, output_}), err);
        EXPECT_EQ(directory_entries(dir_), before);
    }
}

TEST_F(Files, EveryRoiSimdLevelGivesTheSameOutputAndALevelTheMachineLacksIsRefused) {
    // Two frames, two rectangles, so that the output is more than a copy.
    write_file(roi_, std::string("0 1 0 0 2 2 3 2 1 5 6\n1 6 -1 3 9 4\n"));
    RunResult unset;
    {
        // Clears a ROI_SIMD that the test process itself may have inherited, so that the baseline
        // is the program's own choice of level. The inner block ends this setting before the loop
        // makes its own.
        const ScopedEnvironment simd("ROI_SIMD", std::nullopt);
        unset = run_program(ROI_OVERLAY_PATH, {"8", "8", input_, roi_, output_});
    }
    ASSERT_EQ(unset.exit_status, 0);
    ASSERT_EQ(unset.out, DONE);
    ASSERT_EQ(unset.err, "");
    const Bytes expected = read_file(output_);
    // If nothing were drawn, the levels would agree on a plain copy and the comparison below would
    // prove nothing.
    ASSERT_NE(expected, input_bytes_);

    std::vector<std::string> values = {""}; // empty: as if unset
    for (int k = 0; k < SIMD_LEVEL_COUNT; ++k) {
        values.emplace_back(simd_level_name(static_cast<SimdLevel>(k)));
    }
    for (const std::string& value : values) {
        SCOPED_TRACE("ROI_SIMD='" + value + "'");
        SimdLevel level = SimdLevel::REFERENCE;
        // The order matters: an empty value counts as unset and skips the parser, and
        // simd_level_supported reads the level that simd_level_parse has just filled in. What is
        // expected thus depends on the machine running the test.
        const bool runs = value.empty() ||
                          (simd_level_parse(value.c_str(), level) && simd_level_supported(level));
        // Without this, the file from the previous round would remain: a run that wrote nothing
        // could pass on old bytes, and a refused level would seem to have created an output.
        std::filesystem::remove(output_);
        const ScopedEnvironment simd("ROI_SIMD", value);
        const RunResult result = run_program(ROI_OVERLAY_PATH, {"8", "8", input_, roi_, output_});
        if (runs) {
            EXPECT_EQ(result.exit_status, 0);
            EXPECT_EQ(result.out, DONE);
            EXPECT_EQ(result.err, "");
            EXPECT_EQ(read_file(output_), expected);
        } else {
            // Checked by hand, since expect_failure would compare roi_ with the text from SetUp,
            // which this test has replaced.
            EXPECT_EQ(result.exit_status, 1);
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.err, "\nERROR: ROI_SIMD='" + value +
                                      "' asks for a level this machine does not run (its best is " +
                                      simd_level_name(simd_level_best()) + ")!\n\n");
            EXPECT_FALSE(file_exists(output_));
        }
    }
}

TEST_F(Files, WidthOrHeightBelowOneIsRefusedBeforeAnyFileIsOpened) {
    // Each row holds the two size arguments and the exact message. With both sizes bad, as in 0 x
    // 0, the width is the one named. The eleven-digit values do not fit in 32 bits and must be
    // refused, not wrapped into some other size.
    const struct {
        std::string w, h, err;
    } cases[] = {
        {"0", "8", "\nERROR: width '0' is not a number of samples of at least 1!\n\n"},
        {"-8", "8", "\nERROR: width '-8' is not a number of samples of at least 1!\n\n"},
        {"abc", "8", "\nERROR: width 'abc' is not a number of samples of at least 1!\n\n"},
        {"", "8", "\nERROR: width '' is not a number of samples of at least 1!\n\n"},
        {"-99999999999", "8",
         "\nERROR: width '-99999999999' is not a number of samples of at least 1!\n\n"},
        {"8", "0", "\nERROR: height '0' is not a number of samples of at least 1!\n\n"},
        {"8", "x8", "\nERROR: height 'x8' is not a number of samples of at least 1!\n\n"},
        {"0", "0", "\nERROR: width '0' is not a number of samples of at least 1!\n\n"},
        // A size must be a whole number and nothing else.
        {"8px", "8", "\nERROR: width '8px' is not a number of samples of at least 1!\n\n"},
        {"8", "8px", "\nERROR: height '8px' is not a number of samples of at least 1!\n\n"},
        {"1e3", "8", "\nERROR: width '1e3' is not a number of samples of at least 1!\n\n"},
        {"8.0", "8", "\nERROR: width '8.0' is not a number of samples of at least 1!\n\n"},
        {"0x10", "8", "\nERROR: width '0x10' is not a number of samples of at least 1!\n\n"},
        {"8", "8 8", "\nERROR: height '8 8' is not a number of samples of at least 1!\n\n"},
        {"8", " ", "\nERROR: height ' ' is not a number of samples of at least 1!\n\n"},
        {"99999999999", "8",
         "\nERROR: width '99999999999' is not a number of samples of at least 1!\n\n"},
    };
    const std::vector<std::string> before = directory_entries(dir_);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.w + " x " + c.h);
        expect_failure(run_program(ROI_OVERLAY_PATH, {c.w, c.h, input_, roi_, output_}), c.err);
        EXPECT_EQ(directory_entries(dir_), before);
        // Checked before the files: a missing input does not change the message.
        expect_failure(
            run_program(ROI_OVERLAY_PATH, {c.w, c.h, dir_.file("missing"), roi_, output_}), c.err);
    }
}

TEST_F(Files, SizesMayHaveASignAndSpaceAroundTheNumber) {
    // " +8" and "08 " are 8: a whole number, with white space around it.
    const RunResult result = run_program(ROI_OVERLAY_PATH, {" +8", "08 ", input_, roi_, output_});
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, DONE);
    EXPECT_EQ(result.err, "");
    // 192 = 2 x 96 bytes, the two whole 8x8 frames, so both arguments were read as 8.
    EXPECT_EQ(read_file(output_).size(), 192u);
}

TEST_F(Files, AMissingInputOrRoiFileIsNamedAndNoOutputIsCreated) {
    const std::string missing = dir_.file("missing.yuv");
    expect_failure(run_program(ROI_OVERLAY_PATH, {"8", "8", missing, roi_, output_}),
                   "\nERROR: cannot open input file '" + missing +
                       "' (No such file or directory)!\n\n");
    EXPECT_FALSE(file_exists(output_));
    expect_failure(run_program(ROI_OVERLAY_PATH, {"8", "8", input_, missing, output_}),
                   "\nERROR: cannot open ROI description file '" + missing +
                       "' (No such file or directory)!\n\n");
    EXPECT_FALSE(file_exists(output_));
    // With both missing, the input is named: it is opened first.
    const std::string missing_roi = dir_.file("missing.txt");
    expect_failure(run_program(ROI_OVERLAY_PATH, {"8", "8", missing, missing_roi, output_}),
                   "\nERROR: cannot open input file '" + missing +
                       "' (No such file or directory)!\n\n");
    EXPECT_FALSE(file_exists(output_));
}

TEST_F(Files, AnOutputThatCannotBeCreatedIsNamed) {
    // The parent directories do not exist, and the program is expected to report that, not to
    // create them.
    const std::string nowhere = dir_.file("no/such/dir/out.yuv");
    expect_failure(run_program(ROI_OVERLAY_PATH, {"8", "8", input_, roi_, nowhere}),
                   "\nERROR: cannot open output file '" + nowhere +
                       "' (No such file or directory)!\n\n");
    const std::string directory = dir_.path();
    expect_failure(run_program(ROI_OVERLAY_PATH, {"8", "8", input_, roi_, directory}),
                   "\nERROR: cannot open output file '" + directory + "' (Is a directory)!\n\n");
}

TEST_F(Files, AnOutputNamingTheInputOrRoiFileIsRefusedWithoutTruncatingIt) {
    // Comparing path strings would catch only the first of the four names for the input. The hard
    // link is the strictest case: it resolves to a different path, and only the identity of the
    // file itself gives it away.
    const std::string dotted = dir_.path() + "/./in.yuv";
    const std::string symlinked = dir_.file("link.yuv");
    const std::string hard = dir_.file("hard.yuv");
    const std::string roi_link = dir_.file("roi_link.txt");
    ASSERT_EQ(::symlink(input_.c_str(), symlinked.c_str()), 0);
    ASSERT_EQ(::link(input_.c_str(), hard.c_str()), 0);
    ASSERT_EQ(::symlink(roi_.c_str(), roi_link.c_str()), 0);
    // expect_failure reads the input again after each run, so opening the output with truncation
    // before the identity check would show up as lost bytes.
    for (const std::string& output : {input_, dotted, symlinked, hard}) {
        SCOPED_TRACE(output);
        expect_failure(run_program(ROI_OVERLAY_PATH, {"8", "8", input_, roi_, output}),
                       "\nERROR: output file '" + output + "' is the same file as input file '" +
                           input_ + "'; refusing to overwrite it!\n\n");
    }
    for (const std::string& output : {roi_, roi_link}) {
        SCOPED_TRACE(output);
        expect_failure(run_program(ROI_OVERLAY_PATH, {"8", "8", input_, roi_, output}),
                       "\nERROR: output file '" + output +
                           "' is the same file as ROI description file '" + roi_ +
                           "'; refusing to overwrite it!\n\n");
    }
    // Named through the link, the input is still recognised.
    expect_failure(run_program(ROI_OVERLAY_PATH, {"8", "8", symlinked, roi_, hard}),
                   "\nERROR: output file '" + hard + "' is the same file as input file '" +
                       symlinked + "'; refusing to overwrite it!\n\n");
}

TEST_F(Files, AnExistingOtherOutputIsOverwritten) {
    // 1000 bytes is longer than the 192-byte result, so an old tail left in place would make the
    // comparison fail.
    write_file(output_, std::string(1000, 'x'));
    const RunResult result = run_program(ROI_OVERLAY_PATH, {"8", "8", input_, roi_, output_});
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, DONE);
    Bytes expected = input_bytes_;
    // A 2x2 outline has no interior: columns 0 and 1 of rows 0 and 1 are bytes 0, 1, 8 and 9.
    for (const int k : {0, 1, 8, 9}) {
        expected[static_cast<size_t>(k)] = 235;
    }
    // One chroma sample covers the box. U starts after the 64 luma bytes and V after 16 more, at
    // 80.
    expected[64] = 128;
    expected[80] = 128;
    EXPECT_EQ(read_file(output_), expected);
}

TEST_F(Files, AnInputWhoseSizeCannotBeToldIsFatal) {
    const std::string directory = dir_.file("frames");
    // A directory can be opened for reading on Linux but not read as a file, so the run gets past
    // the open and fails at the sizing step, with a different message.
    std::filesystem::create_directory(directory);
    const RunResult result = run_program(ROI_OVERLAY_PATH, {"8", "8", directory, roi_, output_});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "\nERROR: cannot tell the size of input file '" + directory +
                              "' (not a readable, seekable file)!\n\n");
    // The output is opened before the input is sized, and a failed run
    // leaves none behind (output_replacement_test.cpp has more of these).
    EXPECT_FALSE(file_exists(output_));
}

TEST_F(Files, AFullDeviceIsAWriteError) {
    if (!file_exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    // This device opens normally and fails writes with "no space left". Output this small may sit
    // in a buffer, so the error may surface only at a flush or close, and that too must end in
    // exit status 1.
    const RunResult result = run_program(ROI_OVERLAY_PATH, {"8", "8", input_, roi_, "/dev/full"});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "\nERROR: while writing for output file!\n\n");
}

// Colours of ids outside 1 to 8: entry (id - 1) mod 8 of the table.
TEST(RoiOverlayIds, IdsOutsideOneToEightWrapAroundTheColourTable) {
    TempDir dir;
    // 16 x 4: five 2x2 rectangles side by side at columns 0, 4, 8, 12 and 14.
    const Bytes input = make_sequence(16, 4, 1, 43);
    write_file(dir.file("in.yuv"), input);
    // After the frame number come groups of id, x, y, w, h. The modulus must not be negative: id 0
    // gives -1 mod 8 = 7, id -1 gives -2 mod 8 = 6, and INT32_MIN also gives 7. The last id is too
    // large for 32 bits and is taken as 2147483647, which gives 2147483646 mod 8 = 6.
    write_file(dir.file("roi.txt"), std::string("0 9 0 0 2 2 0 4 0 2 2 -1 8 0 2 2 "
                                                "-2147483648 12 0 2 2 99999999999 14 2 2 2\n"));
    const RunResult result = run_program(
        ROI_OVERLAY_PATH, {"16", "4", dir.file("in.yuv"), dir.file("roi.txt"), dir.file("o")});
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, DONE);
    EXPECT_EQ(result.err, "");
    Bytes expected = input;
    const struct {
        int x, y;
        uint8_t luma, u, v;
    } boxes[] = {
        {0, 0, 235, 128, 128}, // 9: white
        {4, 0, 16, 128, 128},  // 0: black
        {8, 0, 35, 212, 114},  // -1: blue
        {12, 0, 16, 128, 128}, // INT32_MIN: black
        {14, 2, 35, 212, 114}, // saturates to INT32_MAX: blue
    };
    for (const auto& box : boxes) {
        for (const int dy : {0, 1}) {
            for (const int dx : {0, 1}) {
                expected[static_cast<size_t>((box.y + dy) * 16 + box.x + dx)] = box.luma;
            }
        }
        // Chroma planes are 8 x 2, and each box sits on even coordinates, so it covers one sample.
        // For the box at (14, 2) that is 64 + 8 + 7 = 79 in U and 95 in V, the last byte of each
        // plane.
        expected[static_cast<size_t>(64 + box.y / 2 * 8 + box.x / 2)] = box.u;
        expected[static_cast<size_t>(64 + 16 + box.y / 2 * 8 + box.x / 2)] = box.v;
    }
    EXPECT_EQ(read_file(dir.file("o")), expected);
}

// Rectangles partly or wholly outside the picture are clipped to each plane.
TEST(RoiOverlayClipping, OutlinesAreClippedToEachPlane) {
    TempDir dir;
    const Bytes input = make_sequence(8, 8, 4, 47);
    write_file(dir.file("in.yuv"), input);
    // The huge values test the edge arithmetic: 4 + 2147483647 - 1 does not fit in 32 bits, and
    // neither does INT32_MIN plus a width of INT32_MIN. An edge that wrapped around could land
    // inside the picture and draw there.
    write_file(dir.file("roi.txt"), std::string("0 2 -2 -2 6 6\n"
                                                "1 3 4 2 2147483647 2147483647\n"
                                                "2 4 100 100 4 4 4 -2147483648 -2147483648 "
                                                "-2147483648 5 4 -9 3 4 2147483647\n"
                                                "3 5 -2147483648 6 2147483647 2147483647\n"));
    const RunResult result = run_program(
        ROI_OVERLAY_PATH, {"8", "8", dir.file("in.yuv"), dir.file("roi.txt"), dir.file("o")});
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, DONE);
    EXPECT_EQ(result.err, "");
    Bytes expected = input;
    // A frame is 96 bytes. at() stops an index past the whole buffer, but a column above 7 would
    // silently land in the next row.
    auto luma = [&expected](int frame, int x, int y, uint8_t value) {
        expected.at(static_cast<size_t>(frame * 96 + y * 8 + x)) = value;
    };
    // Chroma rows are 4 samples; U starts at byte 64 of the frame and V at byte 80. The same
    // position is set in both planes.
    auto chroma = [&expected](int frame, int x, int y, uint8_t u, uint8_t v) {
        expected.at(static_cast<size_t>(frame * 96 + 64 + y * 4 + x)) = u;
        expected.at(static_cast<size_t>(frame * 96 + 80 + y * 4 + x)) = v;
    };
    // Frame 0, id 2 (-2, -2, 6, 6): bottom row 3 over columns 0..3 and right column 3
    // over rows 0..3; chroma (-1, -1, 3, 3): row 1 over columns 0..1 and column 1 over
    // rows 0..1.
    for (int k = 0; k <= 3; ++k) {
        luma(0, k, 3, 161);
        luma(0, 3, k, 161);
    }
    // Sample (0, 0) is left out because it lies inside the outline, whose top and left edges are
    // at -1, off the plane.
    chroma(0, 0, 1, 44, 142);
    chroma(0, 1, 1, 44, 142);
    chroma(0, 1, 0, 44, 142);
    // Frame 1, id 3 (4, 2, huge, huge): top row 2 over columns 4..7 and left column 4
    // over rows 2..7; chroma (2, 1, huge, huge): row 1 over columns 2..3, column 2 over
    // rows 1..3.
    for (int k = 4; k <= 7; ++k) {
        // Only the top and left edges are visible; the right and bottom ones lie far outside, so
        // column 7 and row 7 must not be drawn as a border.
        luma(1, k, 2, 131);
    }
    for (int k = 2; k <= 7; ++k) {
        luma(1, 4, k, 131);
    }
    chroma(1, 2, 1, 156, 44);
    chroma(1, 3, 1, 156, 44);
    chroma(1, 2, 2, 156, 44);
    chroma(1, 2, 3, 156, 44);
    // Frame 2: all three rectangles lie wholly outside the planes: unchanged.
    // Frame 3, id 5 (INT32_MIN, 6, INT32_MAX, huge): columns up to -2 only: nothing in
    // luma; chroma (-1073741824, 3, 1073741823, huge) ends at column -2: nothing.
    EXPECT_EQ(read_file(dir.file("o")), expected);
}

} // namespace
