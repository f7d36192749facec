// End-to-end runs of roi_overlay on small generated sequences: every expected
// output is the input with the outline samples set by hand.

#include "../e2e/expected_warnings.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using Points = std::vector<std::pair<int, int>>; // (column, row)
using Bytes = std::vector<uint8_t>;

const std::string DONE = "Draw ROI is done!\n";

// Columns first .. last of one row.
Points row(int r, int first, int last) {
    Points points;
    for (int c = first; c <= last; ++c) {
        points.emplace_back(c, r);
    }
    return points;
}

// Rows first .. last of one column.
Points column(int c, int first, int last) {
    Points points;
    for (int r = first; r <= last; ++r) {
        points.emplace_back(c, r);
    }
    return points;
}

Points join(std::initializer_list<Points> parts) {
    Points all;
    for (const Points& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Byte positions in a raw 4:2:0 file of luma size w x h.
struct Layout {
    int w;
    int h;
    size_t frame_size() const { return static_cast<size_t>(frame_bytes(w, h)); }
    size_t luma(int frame, int c, int r) const {
        return static_cast<size_t>(frame) * frame_size() + static_cast<size_t>(r * w + c);
    }
    size_t chroma(int frame, int plane, int c, int r) const { // plane 0: U, 1: V
        const int cw = w / 2;
        const int ch = h / 2;
        return static_cast<size_t>(frame) * frame_size() + static_cast<size_t>(w * h) +
               static_cast<size_t>(plane * cw * ch + r * cw + c);
    }
};

struct Colour {
    uint8_t y, u, v;
};

// Sets the luma points and the chroma points of one frame in `bytes`.
void paint(Bytes& bytes, const Layout& layout, int frame, const Points& luma, const Points& chroma,
           Colour colour) {
    for (const auto& [c, r] : luma) {
        bytes.at(layout.luma(frame, c, r)) = colour.y;
    }
    for (const auto& [c, r] : chroma) {
        bytes.at(layout.chroma(frame, 0, c, r)) = colour.u;
        bytes.at(layout.chroma(frame, 1, c, r)) = colour.v;
    }
}

constexpr Colour WHITE{235, 128, 128};
constexpr Colour YELLOW{161, 44, 142};
constexpr Colour CYAN{131, 156, 44};
constexpr Colour GREEN{112, 72, 58};
constexpr Colour MAGENTA{84, 184, 198};
constexpr Colour RED{65, 100, 212};
constexpr Colour BLUE{35, 212, 114};
constexpr Colour BLACK{16, 128, 128};

// One run of the program in a fresh directory.
struct OverlayRun {
    RunResult result;
    bool output_exists = false;
    Bytes output;
    std::string input_path; // as the run named its files (the directory is gone)
    std::string roi_path;
};

OverlayRun run_overlay(int w, int h, const Bytes& input, const std::string& roi,
                       const std::vector<std::string>& extra = {}) {
    TempDir dir;
    const std::string in = dir.file("in.yuv");
    const std::string roi_path = dir.file("roi.txt");
    const std::string out = dir.file("out.yuv");
    write_file(in, input);
    write_file(roi_path, roi);
    std::vector<std::string> args = {std::to_string(w), std::to_string(h), in, roi_path, out};
    args.insert(args.end(), extra.begin(), extra.end());
    OverlayRun run;
    run.input_path = in;
    run.roi_path = roi_path;
    run.result = run_program(ROI_OVERLAY_PATH, args);
    run.output_exists = file_exists(out);
    if (run.output_exists) {
        run.output = read_file(out);
    }
    return run;
}

// A complete run with the expected output and, on the standard error stream,
// exactly the warnings `warnings`.
void expect_done(const OverlayRun& run, const Bytes& expected, const std::string& warnings = "") {
    EXPECT_EQ(run.result.exit_status, 0);
    EXPECT_EQ(run.result.out, DONE);
    EXPECT_EQ(run.result.err, warnings);
    ASSERT_TRUE(run.output_exists);
    EXPECT_EQ(run.output, expected);
}

struct OneRectangleCase {
    const char* name;
    std::string line;
    Points luma;
    Points chroma;
    Colour colour;
};

// Single rectangles in one 8 x 8 frame (96 bytes: 64 luma, 16 U, 16 V).
TEST(RoiOverlayEdgeCases, OneRectangleInAnEightByEightFrame) {
    const OneRectangleCase cases[] = {
        {"id 2 at (2,2) 4x3",
         "0: 2=(2,2,4,3)\n",
         join({row(2, 2, 5), row(4, 2, 5), column(2, 3, 3), column(5, 3, 3)}),
         {{1, 1}, {2, 1}},
         YELLOW},
        {"width 1", "0 3 4 4 1 4\n", column(4, 4, 7), join({column(1, 2, 3), column(2, 2, 3)}),
         CYAN},
        {"height 1", "0 4 2 4 4 1\n", row(4, 2, 5), join({row(1, 1, 2), row(2, 1, 2)}), GREEN},
        {"width 1 and height 1", "0 5 5 3 1 1\n", {{5, 3}}, {}, MAGENTA},
        {"width 0", "0 6 4 4 0 4\n", join({column(3, 4, 7), column(4, 4, 7)}),
         join({column(1, 2, 3), column(2, 2, 3)}), RED},
        {"height 0", "0 7 2 4 4 0\n", join({row(3, 2, 5), row(4, 2, 5)}),
         join({row(1, 1, 2), row(2, 1, 2)}), BLUE},
        {"odd x and width", "0 8 3 1 5 4\n",
         join({row(1, 3, 7), row(4, 3, 7), column(3, 1, 4), column(7, 1, 4)}),
         join({row(0, 1, 2), row(1, 1, 2)}), BLACK},
        {"whole frame", "0 1 0 0 8 8\n",
         join({row(0, 0, 7), row(7, 0, 7), column(0, 0, 7), column(7, 0, 7)}),
         join({row(0, 0, 3), row(3, 0, 3), column(0, 0, 3), column(3, 0, 3)}), WHITE},
    };
    const Layout layout{8, 8};
    for (const OneRectangleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes input = make_sequence(8, 8, 1, 7);
        Bytes expected = input;
        paint(expected, layout, 0, c.luma, c.chroma, c.colour);
        expect_done(run_overlay(8, 8, input, c.line), expected);
    }
}

TEST(RoiOverlayEdgeCases, TheSpelledOutEightByEightCaseChangesFourteenBytes) {
    const Bytes input = make_sequence(8, 8, 1, 3);
    const OverlayRun run = run_overlay(8, 8, input, "0: 2=(2,2,4,3)\n");
    ASSERT_EQ(run.output.size(), 96u);
    Bytes expected = input;
    for (const int k : {18, 19, 20, 21, 26, 29, 34, 35, 36, 37}) { // rows 2..4 of Y
        expected[static_cast<size_t>(k)] = 161;
    }
    expected[64 + 5] = 44; // U (1, 1) and (2, 1)
    expected[64 + 6] = 44;
    expected[80 + 5] = 142; // V (1, 1) and (2, 1)
    expected[80 + 6] = 142;
    expect_done(run, expected);
}

TEST(RoiOverlayEdgeCases, LaterRectangleOnALineWinsSharedSamples) {
    const Layout layout{8, 8};
    const Points white_luma = join({row(0, 0, 7), row(7, 0, 7), column(0, 0, 7), column(7, 0, 7)});
    const Points white_chroma =
        join({row(0, 0, 3), row(3, 0, 3), column(0, 0, 3), column(3, 0, 3)});
    const Points yellow_luma = join({row(0, 0, 3), row(3, 0, 3), column(0, 0, 3), column(3, 0, 3)});
    const Points yellow_chroma = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    const Bytes input = make_sequence(8, 8, 2, 11);
    Bytes expected = input;
    // Frame 0: white frame border, then yellow 4x4 in the corner on top of it.
    paint(expected, layout, 0, white_luma, white_chroma, WHITE);
    paint(expected, layout, 0, yellow_luma, yellow_chroma, YELLOW);
    // Frame 1: the same two rectangles in the other order: white wins.
    paint(expected, layout, 1, yellow_luma, yellow_chroma, YELLOW);
    paint(expected, layout, 1, white_luma, white_chroma, WHITE);
    expect_done(run_overlay(8, 8, input, "0 1 0 0 8 8 2 0 0 4 4\n1 2 0 0 4 4 1 0 0 8 8\n"),
                expected);
}

TEST(RoiOverlayEdgeCases, InputShorterThanOneFrameGivesAnEmptyOutput) {
    for (const size_t size : {size_t{0}, size_t{1}, size_t{95}}) {
        SCOPED_TRACE(size);
        Bytes input = make_sequence(8, 8, 1, 5);
        input.resize(size);
        const OverlayRun run = run_overlay(8, 8, input, "0 1 0 0 8 8\n");
        const std::string partial =
            size == 0 ? ""
                      : expected_warning::partial_frame("input file", run.input_path, size, 8, 8);
        expect_done(run, Bytes{},
                    partial + expected_warning::overlay_no_frames(run.input_path, 8, 8, size));
    }
}

TEST(RoiOverlayEdgeCases, PartialLastFrameIsDropped) {
    const Layout layout{8, 8};
    Bytes input = make_sequence(8, 8, 3, 9);
    input.resize(2 * 96 + 50);
    Bytes expected(input.begin(), input.begin() + 2 * 96);
    paint(expected, layout, 0, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, {{0, 0}}, WHITE);
    paint(expected, layout, 1, {{6, 6}, {7, 6}, {6, 7}, {7, 7}}, {{3, 3}}, BLUE);
    const OverlayRun run = run_overlay(8, 8, input, "0 1 0 0 2 2\n1 7 6 6 2 2\n2 1 0 0 8 8\n");
    expect_done(run, expected,
                expected_warning::partial_frame("input file", run.input_path, input.size(), 8, 8) +
                    expected_warning::roi_lines(run.roi_path, 3, 2, "drawn"));
}

TEST(RoiOverlayEdgeCases, FramesAfterTheLastLineAreCopiedUnchanged) {
    const Layout layout{8, 8};
    const Bytes input = make_sequence(8, 8, 4, 13);
    Bytes expected = input;
    paint(expected, layout, 0, {{2, 2}, {3, 2}, {2, 3}, {3, 3}}, {{1, 1}}, GREEN);
    // The last line has no line feed; frames 1 to 3 have no line.
    const OverlayRun run = run_overlay(8, 8, input, "0 4 2 2 2 2");
    expect_done(run, expected, expected_warning::roi_lines(run.roi_path, 1, 4, "drawn"));
}

TEST(RoiOverlayEdgeCases, EmptyLineLeavesItsFrameAndTheNextLineTakesTheNextFrame) {
    const Layout layout{8, 8};
    const Bytes input = make_sequence(8, 8, 4, 17);
    Bytes expected = input;
    paint(expected, layout, 0, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, {{0, 0}}, WHITE);
    // frame 1: empty line; frame 2: a frame number without rectangles; frame 3: yellow.
    paint(expected, layout, 3, {{4, 4}, {5, 4}, {4, 5}, {5, 5}}, {{2, 2}}, YELLOW);
    expect_done(run_overlay(8, 8, input, "0 1 0 0 2 2\n\n2\n3 2 4 4 2 2\n"), expected);
}

TEST(RoiOverlayEdgeCases, ALongLineIsDrawnWholeAndLinesAfterTheLastFrameAreNot) {
    // The first line holds its second rectangle 400 characters in; the
    // second line belongs to no frame.
    const Layout layout{8, 8};
    const Bytes input = make_sequence(8, 8, 1, 19);
    Bytes expected = input;
    paint(expected, layout, 0, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, {{0, 0}}, WHITE);
    paint(expected, layout, 0, {{4, 4}, {5, 4}, {4, 5}, {5, 5}}, {{2, 2}}, YELLOW);
    const OverlayRun run = run_overlay(
        8, 8, input, "0 1 0 0 2 2" + std::string(400, ' ') + "2 4 4 2 2\n1 3 0 0 8 8\n");
    expect_done(run, expected, expected_warning::roi_lines(run.roi_path, 2, 1, "drawn"));
}

TEST(RoiOverlayEdgeCases, OddWidthAndHeightRoundChromaDown) {
    // 7 x 5: 35 luma bytes, U and V 3 x 2 each: 47 bytes a frame, fewer than
    // 1.5 * 35. Every whole frame is marked up and written; a partial one at
    // the end is not.
    const Layout layout{7, 5};
    ASSERT_EQ(layout.frame_size(), 47u);
    Bytes input = make_sequence(7, 5, 3, 23);
    Bytes expected = input;
    input.insert(input.end(), 20, 0x55); // a partial fourth frame
    // (0, 0, 7, 5) id 1: the luma border; chroma (0, 0, 3, 2) covers all six samples.
    const auto border = join({row(0, 0, 6), row(4, 0, 6), column(0, 1, 3), column(6, 1, 3)});
    const auto chroma = join({row(0, 0, 2), row(1, 0, 2)});
    paint(expected, layout, 0, border, chroma, WHITE);
    paint(expected, layout, 2, border, chroma, WHITE);
    const OverlayRun run = run_overlay(7, 5, input, "0 1 0 0 7 5\n1\n2 1 0 0 7 5\n");
    expect_done(run, expected,
                expected_warning::partial_frame("input file", run.input_path, input.size(), 7, 5));

    // Two whole 5 x 3 frames (19 bytes each), 38 bytes: both are copied.
    const Bytes two = make_sequence(5, 3, 2, 29);
    const OverlayRun copy = run_overlay(5, 3, two, "");
    expect_done(copy, two, expected_warning::roi_lines(copy.roi_path, 0, 2, "drawn"));
}

TEST(RoiOverlayEdgeCases, ExtraArgumentsHaveNoEffect) {
    const Layout layout{8, 8};
    const Bytes input = make_sequence(8, 8, 2, 31);
    Bytes expected = input;
    paint(expected, layout, 1, join({row(2, 2, 5), row(4, 2, 5), column(2, 3, 3), column(5, 3, 3)}),
          {{1, 1}, {2, 1}}, YELLOW);
    expect_done(run_overlay(8, 8, input, "\n1: 2=(2,2,4,3)\n", {"extra", "-1", ""}), expected);
}

TEST(RoiOverlayEdgeCases, ManyFramesPairLinesByPosition) {
    // 16 x 8, five frames, each line a different rectangle; the frame numbers written
    // on the lines are ignored.
    const Layout layout{16, 8};
    const Bytes input = make_sequence(16, 8, 5, 37);
    Bytes expected = input;
    const std::string roi = "9: 1=(0,0,2,2)\n"
                            "9: 2=(2,0,2,2) 3=(4,0,2,2)\n"
                            "\n"
                            "9: 5=(14,6,2,2)\r\n"
                            "9: 6=(8,4,2,2)";
    paint(expected, layout, 0, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, {{0, 0}}, WHITE);
    paint(expected, layout, 1, {{2, 0}, {3, 0}, {2, 1}, {3, 1}}, {{1, 0}}, YELLOW);
    paint(expected, layout, 1, {{4, 0}, {5, 0}, {4, 1}, {5, 1}}, {{2, 0}}, CYAN);
    paint(expected, layout, 3, {{14, 6}, {15, 6}, {14, 7}, {15, 7}}, {{7, 3}}, MAGENTA);
    paint(expected, layout, 4, {{8, 4}, {9, 4}, {8, 5}, {9, 5}}, {{4, 2}}, RED);
    expect_done(run_overlay(16, 8, input, roi), expected);
}

} // namespace
