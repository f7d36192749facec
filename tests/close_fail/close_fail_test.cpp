// A write that fails only when the output file is closed, as a network file
// system may report it: roi_overlay must end with the write error and exit
// status 1, must not have printed its completion line first, and must leave
// an existing output as it was, without a temporary file beside it. The shim
// (close_fail.cpp) makes the fclose of the output file fail after closing it.

#include "address_sanitizer.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Runs roi_overlay with the shim loaded and naming `failing` as the file whose
// close fails; the variables are set for that run alone.
RunResult run_overlay_with_close_failing(const std::string& failing,
                                         const std::vector<std::string>& args) {
    setenv("LD_PRELOAD", ROI_CLOSE_FAIL_LIBRARY, 1);
    setenv("ROI_CLOSE_FAIL_PATH", failing.c_str(), 1);
    RunResult result = run_program(ROI_OVERLAY_PATH, args);
    unsetenv("LD_PRELOAD");
    unsetenv("ROI_CLOSE_FAIL_PATH");
    return result;
}

TEST(CloseFail, OverlayReportsAFailedCloseOfItsOutputAndNotCompletion) {
#ifdef ROI_ADDRESS_SANITIZER
    GTEST_SKIP() << "AddressSanitizer's runtime must come first in the process: an LD_PRELOAD "
                    "shim cannot be loaded before it";
#endif
    TempDir dir;
    write_file(dir.file("in.yuv"), make_sequence(8, 4, 2, 3));
    write_file(dir.file("roi.txt"), "0 1 0 0 2 2\n1 2 2 0 4 4\n");
    const std::string output = dir.file("out.yuv");
    const std::vector<std::string> args = {"8", "4", dir.file("in.yuv"), dir.file("roi.txt"),
                                           output};

    // Without the shim the same run succeeds: the failure below is the close's.
    const RunResult plain = run_program(ROI_OVERLAY_PATH, args);
    ASSERT_EQ(plain.exit_status, 0) << plain.err;
    ASSERT_EQ(plain.out, "Draw ROI is done!\n");

    // An older output, which a failed run must leave as it was.
    const std::string older = "an older output, not a frame of this run";
    write_file(output, older);
    const std::vector<std::string> before = directory_entries(dir);

    const RunResult r = run_overlay_with_close_failing(output, args);

    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "\nERROR: while writing for output file!\n\n");
    EXPECT_EQ(r.out, "");
    const std::vector<uint8_t> kept = read_file(output);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), older);
    EXPECT_EQ(directory_entries(dir), before) << "a temporary file was left beside the output";

    // Without an older output, none appears.
    std::filesystem::remove(output);
    const RunResult fresh = run_overlay_with_close_failing(output, args);
    EXPECT_EQ(fresh.exit_status, 1);
    EXPECT_EQ(fresh.err, "\nERROR: while writing for output file!\n\n");
    EXPECT_EQ(fresh.out, "");
    EXPECT_FALSE(file_exists(output));
    EXPECT_EQ(directory_entries(dir).size(), before.size() - 1);
}

TEST(CloseFail, AY4mOutputWhoseCloseFailsIsNotLeftBehind) {
#ifdef ROI_ADDRESS_SANITIZER
    GTEST_SKIP() << "AddressSanitizer's runtime must come first in the process";
#endif
    // The header line and the frame lines go through the same stream: a
    // failed close after them is a failed run.
    TempDir dir;
    write_file(dir.file("in.y4m"),
               make_y4m("YUV4MPEG2 W8 H4 C420p10\n", make_sequence_16(8, 4, 2, 3, 10),
                        y4m_frame_bytes(8, 4, 10)));
    write_file(dir.file("roi.txt"), "0 1 0 0 2 2\n1 2 2 0 4 4\n");
    const std::string output = dir.file("out.y4m");
    const std::vector<std::string> args = {"8", "4", dir.file("in.y4m"), dir.file("roi.txt"),
                                           output};
    const RunResult plain = run_program(ROI_OVERLAY_PATH, args);
    ASSERT_EQ(plain.exit_status, 0) << plain.err;
    std::filesystem::remove(output);
    const std::vector<std::string> before = directory_entries(dir);

    const RunResult r = run_overlay_with_close_failing(output, args);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "\nERROR: while writing for output file!\n\n");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(file_exists(output));
    EXPECT_EQ(directory_entries(dir), before);
}

TEST(CloseFail, AFailedCloseOfTheRoiFileWhichIsOnlyReadLeavesTheRunAsItIs) {
#ifdef ROI_ADDRESS_SANITIZER
    GTEST_SKIP() << "AddressSanitizer's runtime must come first in the process";
#endif
    // Nothing the run produces depends on closing a stream it only reads.
    TempDir dir;
    write_file(dir.file("in.yuv"), make_sequence(8, 4, 1, 4));
    write_file(dir.file("roi.txt"), "0 1 0 0 2 2\n");
    const RunResult r = run_overlay_with_close_failing(
        dir.file("roi.txt"),
        {"8", "4", dir.file("in.yuv"), dir.file("roi.txt"), dir.file("out.yuv")});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, "Draw ROI is done!\n");
}

} // namespace
