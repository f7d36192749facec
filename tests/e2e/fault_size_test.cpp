// Absurd picture sizes: widths and heights near 2^31 and products far beyond
// any memory. A run must end with a clear message (the Picture cannot be
// allocated) or, where the memory can be reserved, count the frames right
// (none in a small file) - never crash, never wrap a size around 2^32 or
// 2^64, and never write a huge output.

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
    const char* w;
    const char* h;
    bool must_fail; // the Picture is larger than any address space
};

// Cases whose luma plane exceeds 2^47 bytes cannot be allocated anywhere; the
// others need a few gigabytes, which a system may or may not reserve.
const SizeCase SIZES[] = {
    {"both sides 2^31 - 1", "2147483647", "2147483647", true},
    {"both sides 2^31 - 2", "2147483646", "2147483646", true},
    // A product of exactly 2^48: its low 32 bits are zero, and so is a frame
    // size taken modulo 2^32.
    {"both sides 2^24", "16777216", "16777216", true},
    {"width 2^31 - 1, height 1", "2147483647", "1", false},
    {"width 1, height 2^31 - 1", "1", "2147483647", false},
    // W x H beyond 2^31: a signed 32-bit product would be negative.
    {"46341 x 46341", "46341", "46341", false},
    // Frames of exactly 2^32 bytes, 1.5 x W x H = 4295000064 of them by the
    // counting rule, which is 32768 modulo 2^32: a count taken in 32 bits
    // would find two frames in the 65536-byte input, or divide by zero.
    {"65536 x 43691", "65536", "43691", false},
};

TEST(FaultSize, OverlayRefusesOrCountsNoFrameButNeverWrapsOrCrashes) {
    TempDir dir;
    const std::string in = dir.file("in.yuv");
    const std::string roi = dir.file("roi.txt");
    const std::string out = dir.file("out.yuv");
    write_file(in, std::vector<uint8_t>(65536, 7));
    write_file(roi, "0 1 0 0 16 16\n1 2 0 0 2147483647 2147483647\n");
    for (const SizeCase& c : SIZES) {
        SCOPED_TRACE(c.name);
        const RunResult r = run_program(ROI_OVERLAY_PATH, {c.w, c.h, in, roi, out});
        EXPECT_EQ(r.signal, 0);
        if (c.must_fail || r.exit_status != 0) {
            EXPECT_EQ(r.exit_status, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, MALLOC_FAILED);
        } else {
            EXPECT_EQ(r.out, DONE);
            EXPECT_EQ(r.err, "");
        }
        // No frame fits the input: nothing is written either way.
        EXPECT_TRUE(file_exists(out));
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
        EXPECT_EQ(r.err, MALLOC_FAILED);
    }
}

} // namespace
