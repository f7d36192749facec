// ROI description lines of any length: a line of more than 100,000
// characters listing one rectangle per luma sample of a 128 x 64 picture,
// 8192 rectangles, is drawn and measured rectangle by rectangle.

#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int32_t W = 128;
constexpr int32_t H = 64;
constexpr size_t LUMA = size_t{W} * H;

constexpr uint8_t LUMA_COLOURS[8] = {235, 161, 131, 112, 84, 65, 35, 16};

// The id of the 1 x 1 rectangle at (x, y): its colour changes from sample to
// sample.
int id_at(int x, int y) {
    return (x + 3 * y) % 8 + 1;
}

// One line with a 1 x 1 rectangle on every luma sample, in the spelling
// "id=(x,y,1,1)", row by row.
std::string crowd_line() {
    std::string line = "0:";
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            line += " " + std::to_string(id_at(x, y)) + "=(" + std::to_string(x) + "," +
                    std::to_string(y) + ",1,1)";
        }
    }
    return line;
}

TEST(LongRoiLine, EveryRectangleOfAHundredThousandCharacterLineIsDrawn) {
    const std::string line = crowd_line();
    ASSERT_GT(line.size(), 100000u);
    TempDir dir;
    const Bytes input = make_sequence(W, H, 2, 11);
    write_file(dir.file("in.yuv"), input);
    // The long line, then a short one for the second frame.
    write_file(dir.file("roi.txt"), line + "\n1: 1=(0,0,2,2)\n");
    const RunResult r = run_program(ROI_OVERLAY_PATH, {"128", "64", dir.file("in.yuv"),
                                                       dir.file("roi.txt"), dir.file("out.yuv")});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, "Draw ROI is done!\n");
    EXPECT_EQ(r.err, "");
    // Each luma sample of the first frame takes its rectangle's colour; the
    // chroma rectangles (x/2, y/2, 0, 0) mark nothing.
    Bytes expected = input;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            expected[static_cast<size_t>(y * W + x)] = LUMA_COLOURS[id_at(x, y) - 1];
        }
    }
    const size_t second = static_cast<size_t>(frame_bytes(W, H));
    for (const size_t at : {second, second + 1, second + W, second + W + 1}) {
        expected[at] = 235;
    }
    expected[second + LUMA] = 128;
    expected[second + LUMA + LUMA / 4] = 128;
    EXPECT_TRUE(read_file(dir.file("out.yuv")) == expected);
}

TEST(LongRoiLine, EveryRectangleOfAHundredThousandCharacterLineIsMeasured) {
    // The 8192 rectangles of 1 x 1 cover the luma picture once: the same
    // samples as the one rectangle (0, 0, 128, 64), so Y is the same; their
    // chroma rectangles are empty, so U and V have no difference: inf.
    TempDir dir;
    write_file(dir.file("org.yuv"), make_sequence(W, H, 2, 13));
    write_file(dir.file("rec.yuv"), make_sequence(W, H, 2, 17));
    const std::string line = crowd_line();
    write_file(dir.file("crowd.txt"), line + "\n" + line + "\n");
    write_file(dir.file("whole.txt"), "0 1 0 0 128 64\n1 1 0 0 128 64\n");
    const RunResult crowd =
        run_program(ROI_QUALITY_PATH,
                    {"128", "64", dir.file("org.yuv"), dir.file("rec.yuv"), dir.file("crowd.txt")});
    const RunResult whole =
        run_program(ROI_QUALITY_PATH,
                    {"128", "64", dir.file("org.yuv"), dir.file("rec.yuv"), dir.file("whole.txt")});
    EXPECT_EQ(crowd.exit_status, 0);
    EXPECT_EQ(crowd.err, "");
    ASSERT_EQ(whole.exit_status, 0);
    // Frame by frame: "<i>\t<Y>\t<U>\t<V>" with the Y of the whole picture.
    std::string expected;
    size_t at = 0;
    for (int k = 0; k < 2; ++k) {
        const size_t end = whole.out.find('\n', at);
        const std::string frame = whole.out.substr(at, end - at);
        const size_t u = frame.find('\t', frame.find('\t') + 1);
        expected += frame.substr(0, u) + "\tinf\tinf\n";
        at = end + 1;
    }
    ASSERT_EQ(crowd.out.substr(0, expected.size()), expected);
    EXPECT_EQ(crowd.out.find("nan"), std::string::npos) << crowd.out;
}

} // namespace
