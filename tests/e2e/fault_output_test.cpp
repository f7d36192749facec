// Output that cannot be written in full: a full device at each point where
// roi_overlay writes (the first plane of a large frame, the final flush of a
// small run), and a file that stops growing in the middle of a run (a file
// size limit, as a filesystem that fills up). The run must end with the write
// error and exit status 1, never with the completion line. roi_overlay's
// output file appears complete or not at all: after a failure an older output
// is as it was and nothing is left beside it. The report of roi_quality goes
// where the shell sends it: what was written before the failure is a prefix
// of the complete report.

#include "address_sanitizer.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

const std::string WRITE_FAILED = "\nERROR: while writing for output file!\n\n";

// Runs `command` through the shell after limiting the size of files it writes
// to `blocks` blocks of 512 bytes; the limit's signal is ignored, so that a
// write past it fails with an error instead of ending the process.
RunResult run_with_file_size_limit(int blocks, const std::string& command) {
    return run_program("/bin/sh", {"-c", "ulimit -f " + std::to_string(blocks) +
                                             " && trap '' XFSZ && exec " + command});
}

std::string quoted(const std::string& s) {
    return "'" + s + "'";
}

bool is_prefix(const Bytes& part, const Bytes& whole) {
    return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

TEST(FaultOutput, FullDeviceFailsTheOverlayWhereverTheWriteComesShort) {
    if (!file_exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full on this system";
    }
    const struct {
        const char* name;
        int32_t w, h;
        int frames;
    } cases[] = {
        // Frames larger than the stream's buffer: the first plane write fails.
        {"one large frame", 256, 128, 1},
        // A luma plane that fills the buffer exactly, then chroma beyond it.
        {"frames of one buffer", 64, 64, 3},
        // Everything fits the buffer: the failure shows at the final flush.
        {"small frames", 4, 2, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_file(dir.file("in.yuv"), make_sequence(c.w, c.h, c.frames, 5));
        std::string lines;
        for (int k = 0; k < c.frames; ++k) {
            lines += std::to_string(k) + " 1 0 0 2 2\n";
        }
        write_file(dir.file("roi.txt"), lines);
        const RunResult r =
            run_program(ROI_OVERLAY_PATH, {std::to_string(c.w), std::to_string(c.h),
                                           dir.file("in.yuv"), dir.file("roi.txt"), "/dev/full"});
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, WRITE_FAILED);
    }
}

TEST(FaultOutput, OverlayOutputThatStopsGrowingFailsAndLeavesTheOlderOutput) {
    TempDir dir;
    const std::string in = dir.file("in.yuv");
    const std::string roi = dir.file("roi.txt");
    const std::string out = dir.file("out.yuv");
    // 100 frames of 96 bytes, each with an outline: 9600 bytes in all.
    write_file(in, make_sequence(8, 8, 100, 9));
    std::string lines;
    for (int k = 0; k < 100; ++k) {
        lines += std::to_string(k) + " " + std::to_string(k % 8 + 1) + " 1 1 4 4\n";
    }
    write_file(roi, lines);
    const RunResult complete = run_program(ROI_OVERLAY_PATH, {"8", "8", in, roi, out});
    ASSERT_EQ(complete.exit_status, 0);
    const Bytes expected = read_file(out);
    ASSERT_EQ(expected.size(), 9600u);

    // An older output, shorter than the limit below, which a failed run must
    // leave as it was.
    const Bytes older(700, 0xab);
    write_file(out, older);
    const std::vector<std::string> before = directory_entries(dir);
    const std::string command =
        quoted(ROI_OVERLAY_PATH) + " 8 8 " + quoted(in) + " " + quoted(roi) + " " + quoted(out);

    // Two blocks of 512 bytes may be written, a small part of the output.
    RunResult r = run_with_file_size_limit(2, command);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, WRITE_FAILED);
    EXPECT_EQ(read_file(out), older);
    EXPECT_EQ(directory_entries(dir), before) << "a temporary file was left beside the output";

    // Without an older output, none appears.
    std::filesystem::remove(out);
    r = run_with_file_size_limit(2, command);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, WRITE_FAILED);
    EXPECT_FALSE(file_exists(out));
    EXPECT_EQ(directory_entries(dir).size(), before.size() - 1);
}

TEST(FaultOutput, OverlayEndedByTheFileSizeLimitsSignalLeavesTheOlderOutput) {
    TempDir dir;
    const std::string in = dir.file("in.yuv");
    const std::string roi = dir.file("roi.txt");
    const std::string out = dir.file("out.yuv");
    write_file(in, make_sequence(8, 8, 100, 9));
    std::string lines;
    for (int k = 0; k < 100; ++k) {
        lines += std::to_string(k) + " 1 1 1 4 4\n";
    }
    write_file(roi, lines);
    const Bytes older(300, 0x5a);
    write_file(out, older);
    const std::vector<std::string> before = directory_entries(dir);

    // The limit's signal keeps its default action here: the run ends by it,
    // without a message, as the system stops the write.
    const RunResult r =
        run_program("/bin/sh", {"-c", "ulimit -f 2 && exec " + quoted(ROI_OVERLAY_PATH) + " 8 8 " +
                                          quoted(in) + " " + quoted(roi) + " " + quoted(out)});
    EXPECT_EQ(r.signal, SIGXFSZ);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(out), older);
    EXPECT_EQ(directory_entries(dir), before) << "a temporary file was left beside the output";
}

TEST(FaultOutput, QualityReportThatStopsGrowingIsAFailureAfterAPrefix) {
    TempDir dir;
    const std::string org = dir.file("org.yuv");
    const std::string rec = dir.file("rec.yuv");
    const std::string roi = dir.file("roi.txt");
    const std::string report = dir.file("report.txt");
    // 400 frames of 4 x 4 give a report of several kilobytes.
    write_file(org, make_sequence(4, 4, 400, 3));
    write_file(rec, make_sequence(4, 4, 400, 4));
    std::string lines;
    for (int k = 0; k < 400; ++k) {
        lines += std::to_string(k) + ": 1=(0,0,4,4)\n";
    }
    write_file(roi, lines);
    const std::string command =
        quoted(ROI_QUALITY_PATH) + " 4 4 " + quoted(org) + " " + quoted(rec) + " " + quoted(roi);
    const RunResult complete = run_program("/bin/sh", {"-c", command + " > " + quoted(report)});
    ASSERT_EQ(complete.exit_status, 0);
    const Bytes expected = read_file(report);
    ASSERT_GT(expected.size(), 4096u);

    // Fully buffered, as for a file, the failed writes leave bytes pending at
    // the final flush. Line-buffered or unbuffered, as on a terminal, nothing
    // is pending at the end, and only the stream's error state tells.
    std::vector<std::string> buffering = {""};
#ifndef ROI_ADDRESS_SANITIZER
    // stdbuf sets the buffering with a preloaded library, which cannot come
    // before the sanitizer's runtime.
    if (file_exists("/usr/bin/stdbuf")) {
        buffering.push_back("/usr/bin/stdbuf -oL ");
        buffering.push_back("/usr/bin/stdbuf -o0 ");
    }
#endif
    for (const std::string& prefix : buffering) {
        SCOPED_TRACE("buffering: " + prefix);
        const RunResult r = run_with_file_size_limit(2, prefix + command + " > " + quoted(report));
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_EQ(r.err, "\nERROR: while writing the report!\n\n");
        const Bytes partial = read_file(report);
        EXPECT_LE(partial.size(), 1024u);
        EXPECT_TRUE(is_prefix(partial, expected))
            << "the report is not the start of the full report";
    }
}

} // namespace
