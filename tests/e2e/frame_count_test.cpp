// How many frames roi_quality compares: compared frame i reads original frame
// skip + i * 2^t, so an original of O frames provides
// P = floor((O - skip - 1) / 2^t) + 1 of them when O > skip, and none
// otherwise; min(P, reconstructed frames) are compared. The count is known
// before the first frame is read, so an original that is short for skip or t
// never ends a run with a read error, and every line printed belongs to a
// complete run. The bit rate uses that count.

#include "expected_warnings.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int32_t W = 8;
constexpr int32_t H = 8;
constexpr size_t FRAME = 96;

std::string roi_lines(uint64_t lines) {
    std::string text;
    for (uint64_t k = 0; k < lines; ++k) {
        text += std::to_string(k) + ": 1=(0,0,8,8) 2=(2,2,4,4)\n";
    }
    return text;
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

TEST(FrameCount, AShortOriginalUnderDecimationIsComparedInFull) {
    // t = 1 with 60 frames on either side: the original provides 30 frames,
    // and all 30 are compared; the ROI file, written for every original
    // frame, has twice as many lines.
    TempDir dir;
    const std::string org = dir.file("org.yuv");
    const std::string rec = dir.file("rec.yuv");
    const std::string roi = dir.file("roi.txt");
    const std::string strm = dir.file("strm.bin");
    write_file(org, make_sequence(W, H, 60, 1));
    write_file(rec, make_sequence(W, H, 60, 2));
    write_file(roi, roi_lines(60));
    // 3000 bytes over 30 compared frames standing for 60 original frames at
    // 25 frames per second, 2.4 s: 3000 * 0.008 / 2.4 = 10 kbit/s.
    write_file(strm, std::string(3000, 's'));
    const RunResult r =
        run_program(ROI_QUALITY_PATH, {"8", "8", org, rec, roi, "0", "1", "0", strm, "25"});
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, expected_warning::frame_counts(org, 30, 0, 2, rec, 60, 30) +
                         expected_warning::roi_lines(roi, 60, 30, "compared"));
    const std::vector<std::string> lines = split_lines(r.out);
    ASSERT_EQ(lines.size(), 33u) << r.out;
    for (size_t k = 0; k < 30; ++k) {
        EXPECT_EQ(lines[k].substr(0, lines[k].find('\t')), std::to_string(k));
    }
    EXPECT_EQ(lines[30], "");
    EXPECT_EQ(lines[31].substr(0, 8), "10.0000\t") << lines[31];
    EXPECT_EQ(lines[32], "");
}

// The original frames skip + i * 2^t of `org` for i = 0, 1, ... while they
// exist: what a run with skip and t compares.
Bytes decimated(const Bytes& org, uint64_t skip, int t) {
    Bytes picked;
    const uint64_t frames = org.size() / FRAME;
    for (uint64_t frame = skip; frame < frames; frame += uint64_t{1} << t) {
        picked.insert(picked.end(), org.begin() + static_cast<long>(frame * FRAME),
                      org.begin() + static_cast<long>((frame + 1) * FRAME));
    }
    return picked;
}

TEST(FrameCount, SkipAndDecimationCountOnlyTheFramesTheOriginalProvides) {
    const struct {
        uint64_t original, reconstructed, skip;
        int t;
        uint64_t compared;
    } cases[] = {
        {60, 60, 0, 1, 30}, {61, 60, 0, 1, 31}, {60, 60, 1, 1, 30}, {59, 60, 1, 1, 29},
        {7, 10, 2, 2, 2},   {10, 3, 0, 2, 3},   {5, 5, 5, 0, 0},    {5, 5, 6, 0, 0},
        {5, 5, 4, 3, 1},    {4, 9, 0, 31, 1},   {3, 2, 0, 0, 2},    {2, 3, 0, 0, 2},
    };
    for (const auto& c : cases) {
        const std::string name = "O=" + std::to_string(c.original) +
                                 " R=" + std::to_string(c.reconstructed) +
                                 " skip=" + std::to_string(c.skip) + " t=" + std::to_string(c.t);
        SCOPED_TRACE(name);
        TempDir dir;
        const std::string org = dir.file("org.yuv");
        const std::string rec = dir.file("rec.yuv");
        const std::string roi = dir.file("roi.txt");
        const Bytes original = make_sequence(W, H, static_cast<int>(c.original), 3);
        write_file(org, original);
        write_file(rec, make_sequence(W, H, static_cast<int>(c.reconstructed), 4));
        write_file(roi, roi_lines(c.compared));
        // The same comparison with the picked original frames in a file of
        // their own, read without skip or decimation.
        write_file(dir.file("picked.yuv"), decimated(original, c.skip, c.t));

        const RunResult r =
            run_program(ROI_QUALITY_PATH, {"8", "8", org, rec, roi, "0", std::to_string(c.t),
                                           std::to_string(c.skip)});
        const RunResult reference =
            run_program(ROI_QUALITY_PATH, {"--quiet", "8", "8", dir.file("picked.yuv"), rec, roi});
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.exit_status, 0);
        ASSERT_EQ(reference.exit_status, 0);
        EXPECT_EQ(split_lines(r.out).size(), c.compared + 3) << r.out;
        EXPECT_EQ(r.out, reference.out);

        const uint64_t provided =
            c.original > c.skip ? (c.original - c.skip - 1) / (uint64_t{1} << c.t) + 1 : 0;
        std::string warnings;
        if (provided != c.reconstructed) {
            warnings += expected_warning::frame_counts(org, provided, c.skip, uint64_t{1} << c.t,
                                                       rec, c.reconstructed, c.compared);
        }
        if (c.compared == 0) {
            warnings += expected_warning::quality_no_frames();
        }
        EXPECT_EQ(r.err, warnings);
    }
}

TEST(FrameCount, TheBitRateCountsTheComparedFrames) {
    TempDir dir;
    const std::string org = dir.file("org.yuv");
    const std::string rec = dir.file("rec.yuv");
    const std::string roi = dir.file("roi.txt");
    const std::string strm = dir.file("strm.bin");
    write_file(org, make_sequence(W, H, 20, 5));
    write_file(rec, make_sequence(W, H, 20, 6));
    write_file(roi, roi_lines(10));
    write_file(strm, std::string(1000, 's'));
    // Skipping 10 of 20 frames compares 10: 1000 * 0.008 / (10 / 10) = 8 kbit/s.
    RunResult r = run_program(ROI_QUALITY_PATH,
                              {"--quiet", "8", "8", org, rec, roi, "0", "0", "10", strm, "10"});
    EXPECT_EQ(r.exit_status, 0);
    std::vector<std::string> lines = split_lines(r.out);
    ASSERT_EQ(lines.size(), 13u) << r.out;
    EXPECT_EQ(lines[11].substr(0, 7), "8.0000\t") << lines[11];

    // With none compared the bit rate divides by zero.
    r = run_program(ROI_QUALITY_PATH,
                    {"--quiet", "8", "8", org, rec, roi, "0", "0", "20", strm, "10"});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, "\ninf\tnan\tnan\tnan\n\n");
}

TEST(FrameCount, ANegativeSkipLeavesNoFrameToCompare) {
    // A skip of -1 is a whole number, taken as 4294967295 frames to skip:
    // more than any original holds, so the report is its summary alone,
    // without a read error.
    TempDir dir;
    const std::string org = dir.file("org.yuv");
    const std::string rec = dir.file("rec.yuv");
    const std::string roi = dir.file("roi.txt");
    write_file(org, make_sequence(W, H, 3, 7));
    write_file(rec, make_sequence(W, H, 3, 8));
    write_file(roi, roi_lines(3));
    const RunResult r = run_program(ROI_QUALITY_PATH, {"8", "8", org, rec, roi, "0", "0", "-1"});
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, "\nnan\tnan\tnan\n\n");
    EXPECT_EQ(r.err, expected_warning::frame_counts(org, 0, 4294967295u, 1, rec, 3, 0) +
                         expected_warning::quality_no_frames() +
                         expected_warning::roi_lines(roi, 3, 0, "compared"));
}

} // namespace
