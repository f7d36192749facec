// Absurd picture sizes: widths and heights near 2^31 and products far beyond
// any memory. roi_overlay counts no whole frame in a small file, so it
// allocates nothing, warns and writes an empty output; roi_quality ends with a
// clear message when its pictures cannot be allocated. Neither may crash,
// wrap a size around 2^32 or 2^64, or write a huge output.

#include "expected_warnings.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

const std::string DONE = "Draw ROI is done!\n";
const std::string MALLOC_FAILED = "\nERROR: malloc failed!\n\n";

struct SizeCase {
    const char* name;
    int32_t w;
    int32_t h;
};

// The first three have a luma plane beyond 2^47 bytes, which no system can
// allocate; the others need a few gigabytes, which a system may or may not
// reserve.
const SizeCase SIZES[] = {
    {"both sides 2^31 - 1", 2147483647, 2147483647},
    {"both sides 2^31 - 2", 2147483646, 2147483646},
    // A product of exactly 2^48: its low 32 bits are zero, and so is a frame
    // size taken modulo 2^32.
    {"both sides 2^24", 16777216, 16777216},
    {"width 2^31 - 1, height 1", 2147483647, 1},
    {"width 1, height 2^31 - 1", 1, 2147483647},
    // W x H beyond 2^31: a signed 32-bit product would be negative.
    {"46341 x 46341", 46341, 46341},
    // Frames of exactly 2^32 bytes, 1.5 x W x H = 4295000064 of them by the
    // counting rule, which is 32768 modulo 2^32: a count taken in 32 bits
    // would find two frames in the 65536-byte input, or divide by zero.
    {"65536 x 43691", 65536, 43691},
};

TEST(FaultSize, OverlayWithoutAWholeFrameAllocatesNothingAndWritesAnEmptyOutput) {
    TempDir dir;
    const std::string in = dir.file("in.yuv");
    const std::string roi = dir.file("roi.txt");
    const std::string out = dir.file("out.yuv");
    write_file(in, std::vector<uint8_t>(65536, 7));
    write_file(roi, "0 1 0 0 16 16\n1 2 0 0 2147483647 2147483647\n");
    for (const SizeCase& c : SIZES) {
        SCOPED_TRACE(c.name);
        // An older output is replaced by the empty one.
        write_file(out, std::string("older output"));
        const RunResult r =
            run_program(ROI_OVERLAY_PATH, {std::to_string(c.w), std::to_string(c.h), in, roi, out});
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(r.out, DONE);
        // Never "malloc failed": nothing is allocated for no frame.
        EXPECT_EQ(r.err, expected_warning::partial_frame("input file", in, 65536, c.w, c.h) +
                             expected_warning::overlay_no_frames(in, c.w, c.h, 65536));
        EXPECT_TRUE(file_exists(out));
        EXPECT_TRUE(read_file(out).empty());

        // Quiet, the same run says nothing but its completion.
        const RunResult quiet = run_program(
            ROI_OVERLAY_PATH, {"--quiet", std::to_string(c.w), std::to_string(c.h), in, roi, out});
        EXPECT_EQ(quiet.exit_status, 0);
        EXPECT_EQ(quiet.out, DONE);
        EXPECT_EQ(quiet.err, "");
        EXPECT_TRUE(read_file(out).empty());
    }
}

TEST(FaultSize, QualityRefusesPicturesBeyondAnyMemory) {
    TempDir dir;
    write_file(dir.file("org.yuv"), std::vector<uint8_t>(65536, 7));
    write_file(dir.file("rec.yuv"), std::vector<uint8_t>(65536, 9));
    write_file(dir.file("roi.txt"), "0 1 0 0 16 16\n");
    const struct {
        const char* w;
        const char* h;
        const char* s;
    } cases[] = {
        {"2147483646", "2147483646", "0"},
        {"16777216", "16777216", "0"},
        // The reduced reconstruction is 2^23 a side, still beyond any memory.
        {"16777216", "16777216", "1"},
        {"2147483646", "16777216", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.w) + " x " + c.h + ", s = " + c.s);
        const RunResult r =
            run_program(ROI_QUALITY_PATH, {c.w, c.h, dir.file("org.yuv"), dir.file("rec.yuv"),
                                           dir.file("roi.txt"), c.s});
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_EQ(r.out, "");
        // The warnings about the files come before the pictures are allocated.
        EXPECT_EQ(r.err, expected_warning::partial_frame("original file", dir.file("org.yuv"),
                                                         65536, std::stoi(c.w), std::stoi(c.h)) +
                             expected_warning::quality_no_frames() +
                             expected_warning::roi_lines(dir.file("roi.txt"), 1, 0, "compared") +
                             MALLOC_FAILED);
        const RunResult quiet =
            run_program(ROI_QUALITY_PATH, {"--quiet", c.w, c.h, dir.file("org.yuv"),
                                           dir.file("rec.yuv"), dir.file("roi.txt"), c.s});
        EXPECT_EQ(quiet.exit_status, 1);
        EXPECT_EQ(quiet.out, "");
        EXPECT_EQ(quiet.err, MALLOC_FAILED);
    }
}

} // namespace
