// Numbers on roi_quality's command line are read whole: optional white space,
// the number, nothing else. An integer argument that is not one fails the
// check of its value; the frame rate is a decimal number or a ratio N/D of
// two positive integers. (roi_overlay's sizes are checked in
// tests/roi_overlay.)

#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Two 8 x 8 frames on either side, a ROI line for each and a coded stream of
// 1001 bytes.
class Numbers : public ::testing::Test {
  protected:
    void SetUp() override {
        write_file(org_, make_sequence(8, 8, 2, 1));
        write_file(rec_, make_sequence(8, 8, 2, 2));
        write_file(roi_, "0 1 0 0 8 8\n1 1 2 2 4 4\n");
        write_file(strm_, std::string(1001, 's'));
    }

    // w, h, org, rec, ROIdcr, s, t, skip, strm, fps.
    std::vector<std::string> args() const {
        return {"8", "8", org_, rec_, roi_, "0", "0", "0", strm_, "25"};
    }

    RunResult run(const std::vector<std::string>& arguments) const {
        return run_program(ROI_QUALITY_PATH, arguments);
    }

    // The bit rate, the first field of the summary line.
    static std::string bit_rate(const RunResult& r) {
        const size_t summary = r.out.rfind("\n\n", r.out.size() - 3);
        EXPECT_NE(summary, std::string::npos) << r.out;
        const std::string line = r.out.substr(summary + 2);
        return line.substr(0, line.find('\t'));
    }

    TempDir dir_;
    const std::string org_ = dir_.file("org.yuv");
    const std::string rec_ = dir_.file("rec.yuv");
    const std::string roi_ = dir_.file("roi.txt");
    const std::string strm_ = dir_.file("strm.bin");
};

const std::string WIDTH = "Unvalid input width or spatial stages!";
const std::string HEIGHT = "Unvalid input height or spatial stages!";
const std::string TEMPORAL = "Unvalid temporal downsampling stages!";
const std::string SKIP = "Unvalid number of frames to skip!";
const std::string FPS = "Unvalid frames per second!";

TEST_F(Numbers, ANumberThatIsNotWholeFailsTheCheckOfItsArgument) {
    const struct {
        size_t argument; // index into args()
        std::string text;
        std::string message;
    } cases[] = {
        {0, "1e3", WIDTH},
        {0, "8x", WIDTH},
        {0, "8.0", WIDTH},
        {0, "", WIDTH},
        {0, " ", WIDTH},
        {0, "0x8", WIDTH},
        {0, "8 8", WIDTH},
        {0, "+-8", WIDTH},
        {0, "99999999999", WIDTH},
        {1, "8.0", HEIGHT},
        {1, "8px", HEIGHT},
        {1, "1e1", HEIGHT},
        {1, "", HEIGHT},
        {5, "x", WIDTH},
        {5, "0.0", WIDTH},
        {5, "1e0", WIDTH},
        {5, "", WIDTH},
        {6, "x", TEMPORAL},
        {6, "1.0", TEMPORAL},
        {6, "1e0", TEMPORAL},
        {6, "", TEMPORAL},
        {6, "t=1", TEMPORAL},
        {6, "1 1", TEMPORAL},
        {7, "x", SKIP},
        {7, "1.5", SKIP},
        {7, "", SKIP},
        {7, "1e2", SKIP},
        {7, "3 frames", SKIP},
        {7, "99999999999", SKIP},
        {9, "29,97", FPS},
        {9, "30000/0", FPS},
        {9, "0/1001", FPS},
        {9, "-30000/1001", FPS},
        {9, "30000/-1001", FPS},
        {9, "30000/1001/1", FPS},
        {9, "30000.0/1001", FPS},
        {9, "/1001", FPS},
        {9, "30000/", FPS},
        {9, "30000 / 1001", FPS},
        {9, "inf", FPS},
        {9, "nan", FPS},
        {9, "0x19", FPS},
        {9, "0x1p4", FPS},
        {9, "25fps", FPS},
        {9, "", FPS},
        {9, " ", FPS},
        {9, "0", FPS},
        {9, "-25", FPS},
        {9, "1e999", FPS},
        {9, "25 25", FPS},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = args();
        SCOPED_TRACE("argument " + std::to_string(c.argument + 1) + " '" + c.text + "'");
        arguments[c.argument] = c.text;
        const RunResult r = run(arguments);
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "\nERROR: " + c.message + "\n" + roi_quality_usage_text(ROI_QUALITY_PATH));
    }
}

TEST_F(Numbers, TheChecksComeInTheirOrder) {
    // A bad frame rate is named before a bad t, and a bad t before a bad skip.
    std::vector<std::string> arguments = args();
    arguments[6] = "x";
    arguments[7] = "x";
    arguments[9] = "x";
    RunResult r = run(arguments);
    EXPECT_EQ(r.err, "\nERROR: " + FPS + "\n" + roi_quality_usage_text(ROI_QUALITY_PATH));
    arguments[9] = "25";
    r = run(arguments);
    EXPECT_EQ(r.err, "\nERROR: " + TEMPORAL + "\n" + roi_quality_usage_text(ROI_QUALITY_PATH));
    arguments[6] = "0";
    r = run(arguments);
    EXPECT_EQ(r.err, "\nERROR: " + SKIP + "\n" + roi_quality_usage_text(ROI_QUALITY_PATH));
}

TEST_F(Numbers, WholeNumbersMayHaveASignAndWhiteSpaceAround) {
    const RunResult plain = run(args());
    ASSERT_EQ(plain.exit_status, 0) << plain.err;
    const struct {
        size_t argument;
        std::string text;
    } cases[] = {
        {0, " 8"},    {0, "+8"},     {0, "8 "},   {0, "\t8\n"}, {0, "0008"}, {1, " +8 "},
        {5, " 0"},    {6, "+0"},     {7, " 0 "},  {9, " 25 "},  {9, "+25"},  {9, "25.0"},
        {9, "2.5e1"}, {9, "250e-1"}, {9, "50/2"}, {9, "025"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = args();
        SCOPED_TRACE("argument " + std::to_string(c.argument + 1) + " '" + c.text + "'");
        arguments[c.argument] = c.text;
        const RunResult r = run(arguments);
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, plain.out);
    }
}

TEST_F(Numbers, AFrameRateGivenAsARatioIsItsQuotient) {
    // 1001 bytes over 2 frames at 30000/1001 frames per second:
    // 1001 * 0.008 / (2 * 1001 / 30000) = 120 kbit/s.
    std::vector<std::string> arguments = args();
    arguments[9] = "30000/1001";
    const RunResult ratio = run(arguments);
    EXPECT_EQ(ratio.exit_status, 0);
    EXPECT_EQ(ratio.err, "");
    EXPECT_EQ(bit_rate(ratio), "120.0000");
    arguments[9] = "29.97002997002997";
    const RunResult decimal = run(arguments);
    EXPECT_EQ(decimal.exit_status, 0);
    EXPECT_EQ(decimal.out, ratio.out);
    // And at 25 frames per second: 1001 * 0.008 / (2 / 25) = 100.1 kbit/s.
    EXPECT_EQ(bit_rate(run(args())), "100.1000");
    arguments[9] = " 24000/1001 ";
    EXPECT_EQ(bit_rate(run(arguments)), "96.0000");
}

} // namespace
