// Warnings: lines on the standard error stream for mistakes that do not stop
// a run. Each kind is written once at most, names the file and the figures,
// and changes nothing else: with --quiet the run writes no warning and the
// same report, output and exit status.

#include "expected_warnings.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

const std::string DONE = "Draw ROI is done!\n";
constexpr uint64_t FRAME = 96; // an 8 x 8 frame

// `frames` frames of 8 x 8 and `extra` bytes more.
Bytes sequence(int frames, size_t extra, uint32_t seed) {
    Bytes bytes = make_sequence(8, 8, frames + 1, seed);
    bytes.resize(static_cast<size_t>(frames) * FRAME + extra);
    return bytes;
}

// A sequence whose first bytes are `header`, of the same length.
Bytes with_header(Bytes bytes, const std::string& header) {
    std::copy(header.begin(), header.end(), bytes.begin());
    return bytes;
}

// `lines` lines, each with one rectangle inside an 8 x 8 picture.
std::string roi_lines(int lines) {
    std::string text;
    for (int k = 0; k < lines; ++k) {
        text += std::to_string(k) + " " + std::to_string(k % 8 + 1) + " 1 1 4 4\n";
    }
    return text;
}

// The files of one run and the warnings expected from it.
struct WarningCase {
    const char* name;
    bool overlay;
    Bytes org; // roi_overlay's input
    Bytes rec;
    std::string roi;
    std::vector<std::string> extra; // roi_quality's arguments after the ROI file
    // The expected standard error stream, given the paths of org, rec and roi.
    std::function<std::string(const std::string&, const std::string&, const std::string&)> warnings;
};

namespace w = expected_warning;

// `frames` frames of 8 x 8 as a Y4M file with the header line `header`, and
// `extra` bytes more.
// `frames` whole frames, then, for `extra` > 6, a frame line and the first
// extra - 6 bytes of a frame that the file cuts short.
Bytes y4m_sequence(const std::string& header, int frames, size_t extra, uint32_t seed) {
    Bytes bytes = make_y4m(header, sequence(frames, 0, seed), FRAME);
    if (extra > 6) {
        const std::string line = "FRAME\n";
        bytes.insert(bytes.end(), line.begin(), line.end());
        const Bytes more = sequence(0, extra - 6, seed + 1);
        bytes.insert(bytes.end(), more.begin(), more.end());
    }
    return bytes;
}

// The warning for a Y4M file cut inside frame `frame` after `got` of its 96
// bytes (8 x 8).
std::string y4m_cut(const std::string& description, const std::string& path, uint64_t frame,
                    uint64_t got) {
    return "warning: " + description + " '" + path + "' ends inside frame " +
           std::to_string(frame) + ", after " + std::to_string(got) +
           " of its 96 bytes: the partial frame is ignored (a wrong size or bit depth, or a cut "
           "stream?)\n";
}

std::vector<WarningCase> cases() {
    // A Y4M file is read as Y4M: its frames are drawn or compared, and only
    // bytes left over after its whole frames are warned of.
    const std::string y4m = "YUV4MPEG2 W8 H8 F25:1 C420jpeg\n";
    return {
        // roi_overlay
        {"input with bytes left over",
         true,
         sequence(2, 10, 1),
         {},
         roi_lines(2),
         {},
         [](auto& org, auto&, auto&) { return w::partial_frame("input file", org, 202, 8, 8); }},
        {"fewer ROI lines than frames",
         true,
         sequence(3, 0, 2),
         {},
         roi_lines(1),
         {},
         [](auto&, auto&, auto& roi) { return w::roi_lines(roi, 1, 3, "drawn"); }},
        {"more ROI lines than frames",
         true,
         sequence(2, 0, 3),
         {},
         roi_lines(5),
         {},
         [](auto&, auto&, auto& roi) { return w::roi_lines(roi, 5, 2, "drawn"); }},
        {"a last ROI line without a line feed counts",
         true,
         sequence(2, 0, 3),
         {},
         roi_lines(2) + "2 1 0 0 2 2",
         {},
         [](auto&, auto&, auto& roi) { return w::roi_lines(roi, 3, 2, "drawn"); }},
        {"a Y4M input: no warning",
         true,
         y4m_sequence(y4m, 2, 0, 4),
         {},
         roi_lines(2),
         {},
         [](auto&, auto&, auto&) { return std::string(); }},
        {"no whole frame",
         true,
         sequence(0, 95, 5),
         {},
         roi_lines(2),
         {},
         [](auto& org, auto&, auto&) {
             return w::partial_frame("input file", org, 95, 8, 8) +
                    w::overlay_no_frames(org, 8, 8, 95);
         }},
        {"every kind at once, in the order of the checks",
         true,
         y4m_sequence(y4m, 3, 7, 6),
         {},
         roi_lines(1),
         {},
         [](auto& org, auto&, auto& roi) {
             return y4m_cut("input file", org, 3, 1) + w::roi_lines(roi, 1, 3, "drawn");
         }},
        {"a header that is not Y4M's",
         true,
         with_header(sequence(2, 0, 7), "YUV4MPEG2\n"),
         {},
         roi_lines(2),
         {},
         [](auto&, auto&, auto&) { return std::string(); }},

        // roi_quality
        {"original with bytes left over",
         false,
         sequence(2, 5, 11),
         sequence(2, 0, 12),
         roi_lines(2),
         {},
         [](auto& org, auto&, auto&) { return w::partial_frame("original file", org, 197, 8, 8); }},
        {"reconstruction with bytes left over",
         false,
         sequence(2, 0, 13),
         sequence(2, 50, 14),
         roi_lines(2),
         {},
         [](auto&, auto& rec, auto&) {
             return w::partial_frame("reconstructed file", rec, 242, 8, 8);
         }},
        {"both with bytes left over: one warning, the original's",
         false,
         sequence(2, 5, 15),
         sequence(2, 50, 16),
         roi_lines(2),
         {},
         [](auto& org, auto&, auto&) { return w::partial_frame("original file", org, 197, 8, 8); }},
        {"the original provides more frames",
         false,
         sequence(3, 0, 17),
         sequence(2, 0, 18),
         roi_lines(2),
         {},
         [](auto& org, auto& rec, auto&) { return w::frame_counts(org, 3, 0, 1, rec, 2, 2); }},
        {"the original provides fewer frames after skip and t",
         false,
         sequence(9, 0, 19),
         sequence(9, 0, 20),
         roi_lines(3),
         {"0", "1", "3"},
         [](auto& org, auto& rec, auto&) { return w::frame_counts(org, 3, 3, 2, rec, 9, 3); }},
        {"fewer ROI lines than compared frames",
         false,
         sequence(3, 0, 21),
         sequence(3, 0, 22),
         roi_lines(2),
         {},
         [](auto&, auto&, auto& roi) { return w::roi_lines(roi, 2, 3, "compared"); }},
        {"a ROI line for every original frame read with t = 1",
         false,
         sequence(6, 0, 23),
         sequence(3, 0, 24),
         roi_lines(6),
         {"0", "1"},
         [](auto&, auto&, auto& roi) { return w::roi_lines(roi, 6, 3, "compared"); }},
        {"a Y4M original and reconstruction: no warning",
         false,
         y4m_sequence(y4m, 2, 0, 25),
         y4m_sequence(y4m, 2, 0, 26),
         roi_lines(2),
         {},
         [](auto&, auto&, auto&) { return std::string(); }},
        {"a Y4M reconstruction cut inside a frame",
         false,
         sequence(3, 0, 27),
         y4m_sequence(y4m, 2, 101, 28),
         roi_lines(2),
         {},
         [](auto& org, auto& rec, auto&) {
             // Once the reconstruction has ended: its two frames against three.
             return y4m_cut("reconstructed file", rec, 2, 95) +
                    w::frame_counts(org, 3, 0, 1, rec, 2, 2);
         }},
        {"a Y4M original of fewer frames than the raw reconstruction",
         false,
         y4m_sequence(y4m, 2, 0, 29),
         sequence(3, 0, 30),
         roi_lines(2),
         {},
         [](auto& org, auto& rec, auto&) { return w::frame_counts(org, 2, 0, 1, rec, 3, 2); }},
        {"no frame to compare",
         false,
         sequence(2, 0, 29),
         Bytes{},
         "",
         {},
         [](auto& org, auto& rec, auto&) {
             return w::frame_counts(org, 2, 0, 1, rec, 0, 0) + w::quality_no_frames();
         }},
    };
}

TEST(Warnings, EachKindNamesTheFileAndTheFiguresAndQuietSilencesIt) {
    for (const WarningCase& c : cases()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string org = dir.file(c.overlay ? "in.yuv" : "org.yuv");
        const std::string rec = dir.file("rec.yuv");
        const std::string roi = dir.file("roi.txt");
        const std::string out = dir.file("out.yuv");
        write_file(org, c.org);
        write_file(rec, c.rec);
        write_file(roi, c.roi);
        std::vector<std::string> args = {"8", "8", org};
        if (c.overlay) {
            args.insert(args.end(), {roi, out});
        } else {
            args.insert(args.end(), {rec, roi});
            args.insert(args.end(), c.extra.begin(), c.extra.end());
        }
        const std::string program = c.overlay ? ROI_OVERLAY_PATH : ROI_QUALITY_PATH;

        const RunResult warned = run_program(program, args);
        const Bytes warned_output = c.overlay ? read_file(out) : Bytes{};
        EXPECT_EQ(warned.exit_status, 0);
        EXPECT_EQ(warned.err, c.warnings(org, rec, roi));

        args.insert(args.begin(), "--quiet");
        const RunResult quiet = run_program(program, args);
        EXPECT_EQ(quiet.exit_status, 0);
        EXPECT_EQ(quiet.err, "");
        EXPECT_EQ(quiet.out, warned.out);
        if (c.overlay) {
            EXPECT_EQ(warned.out, DONE);
            EXPECT_EQ(read_file(out), warned_output);
        } else {
            // A report: a summary at least.
            EXPECT_NE(warned.out.find("\n\n"), std::string::npos) << warned.out;
        }
    }
}

TEST(Warnings, AWarningComesBeforeAFailureAndLeavesItsStatus) {
    // The reconstruction is too short for the ROI file and has bytes left
    // over; the ROI file then refuses a rectangle outside the picture.
    TempDir dir;
    write_file(dir.file("org.yuv"), sequence(2, 0, 31));
    write_file(dir.file("rec.yuv"), sequence(2, 3, 32));
    write_file(dir.file("roi.txt"), "0 1 0 0 8 8\n1 1 4 4 8 8\n");
    const RunResult r = run_program(ROI_QUALITY_PATH, {"8", "8", dir.file("org.yuv"),
                                                       dir.file("rec.yuv"), dir.file("roi.txt")});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, w::partial_frame("reconstructed file", dir.file("rec.yuv"), 195, 8, 8) +
                         "\nERROR: rectangle 1=(4,4,8,8) on line 2 of ROI description file lies "
                         "outside the 8x8 picture!\n\n");
    const RunResult quiet =
        run_program(ROI_QUALITY_PATH, {"--quiet", "8", "8", dir.file("org.yuv"),
                                       dir.file("rec.yuv"), dir.file("roi.txt")});
    EXPECT_EQ(quiet.exit_status, 1);
    EXPECT_EQ(quiet.out, r.out);
    EXPECT_EQ(quiet.err, "\nERROR: rectangle 1=(4,4,8,8) on line 2 of ROI description file lies "
                         "outside the 8x8 picture!\n\n");
}

} // namespace
