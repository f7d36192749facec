// End-to-end runs of roi_overlay --thickness=N: N nested outlines per
// rectangle, (x + k, y + k, width - 2k, height - 2k) for k = 0 ... N - 1 while
// both sides stay positive, each with its own chroma rectangle. The expected
// pictures are drawn by hand; a small model of the rule checks rectangles of
// every kind.

#include "overlay_run.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

const std::string DONE = "Draw ROI is done!\n";

struct Colour {
    uint8_t y, u, v;
};

constexpr Colour YELLOW{161, 44, 142};
constexpr Colour CYAN{131, 156, 44};

// `frame` (one frame of w x h) with the samples marked '#' in the pictures of
// the luma plane and of the chroma planes (one row of text per row of
// samples) set to the colour.
Bytes painted(const Bytes& frame, int w, int h, const std::vector<std::string>& luma,
              const std::vector<std::string>& chroma, Colour colour) {
    const int cw = w / 2;
    const int ch = h / 2;
    EXPECT_EQ(luma.size(), static_cast<size_t>(h));
    EXPECT_EQ(chroma.size(), static_cast<size_t>(ch));
    Bytes bytes = frame;
    for (int r = 0; r < h; ++r) {
        EXPECT_EQ(luma[static_cast<size_t>(r)].size(), static_cast<size_t>(w)) << "luma row " << r;
        for (int c = 0; c < w; ++c) {
            if (luma[static_cast<size_t>(r)][static_cast<size_t>(c)] == '#') {
                bytes[static_cast<size_t>(r * w + c)] = colour.y;
            }
        }
    }
    for (int r = 0; r < ch; ++r) {
        EXPECT_EQ(chroma[static_cast<size_t>(r)].size(), static_cast<size_t>(cw))
            << "chroma row " << r;
        for (int c = 0; c < cw; ++c) {
            if (chroma[static_cast<size_t>(r)][static_cast<size_t>(c)] == '#') {
                bytes[static_cast<size_t>(w * h + r * cw + c)] = colour.u;
                bytes[static_cast<size_t>(w * h + cw * ch + r * cw + c)] = colour.v;
            }
        }
    }
    return bytes;
}

TEST(OverlayThickness, ThreeRingsOfARectangleInLumaAndChroma) {
    // (2, 1, 19, 13) in a 24 x 16 frame, id 2: the rings (2, 1, 19, 13),
    // (3, 2, 17, 11) and (4, 3, 15, 9); their chroma rectangles (1, 0, 9, 6),
    // (1, 1, 8, 5) and (2, 1, 7, 4), each halved from its own ring.
    const std::vector<std::string> luma = {
        "........................", //
        "..###################...", //
        "..###################...", //
        "..###################...", //
        "..###.............###...", //
        "..###.............###...", //
        "..###.............###...", //
        "..###.............###...", //
        "..###.............###...", //
        "..###.............###...", //
        "..###.............###...", //
        "..###################...", //
        "..###################...", //
        "..###################...", //
        "........................", //
        "........................", //
    };
    const std::vector<std::string> chroma = {
        ".#########..", //
        ".#########..", //
        ".##.....##..", //
        ".##.....##..", //
        ".#########..", //
        ".#########..", //
        "............", //
        "............", //
    };
    const Bytes input = make_sequence(24, 16, 1, 71);
    const Drawn drawn = overlay(24, 16, input, "0: 2=(2,1,19,13)\n", {"--thickness=3"});
    EXPECT_EQ(drawn.result.exit_status, 0);
    EXPECT_EQ(drawn.result.out, DONE);
    EXPECT_EQ(drawn.result.err, "");
    EXPECT_EQ(drawn.output, painted(input, 24, 16, luma, chroma, YELLOW));
}

TEST(OverlayThickness, RingsStopWhenASideWouldNotStayPositive) {
    // (1, 1, 5, 8): rings (1, 1, 5, 8), (2, 2, 3, 6) and (3, 3, 1, 4); the
    // next, (4, 4, -1, 2), would mark chroma column 2 of row 2. Chroma
    // rectangles (0, 0, 2, 4), (1, 1, 1, 3) and (1, 1, 0, 2), the last one
    // of width 0 marking columns 0 and 1.
    const std::vector<std::string> luma = {
        "........", //
        ".#####..", //
        ".#####..", //
        ".#####..", //
        ".#####..", //
        ".#####..", //
        ".#####..", //
        ".#####..", //
        ".#####..", //
        "........", //
    };
    const std::vector<std::string> chroma = {
        "##..", //
        "##..", //
        "##..", //
        "##..", //
        "....", //
    };
    const Bytes input = make_sequence(8, 10, 1, 73);
    const Bytes expected = painted(input, 8, 10, luma, chroma, CYAN);
    for (const char* n : {"3", "4", "64"}) {
        SCOPED_TRACE(n);
        const Drawn drawn =
            overlay(8, 10, input, "0 3 1 1 5 8\n", {std::string("--thickness=") + n});
        EXPECT_EQ(drawn.result.exit_status, 0);
        EXPECT_EQ(drawn.result.err, "");
        EXPECT_EQ(drawn.output, expected);
    }
    // Two rings leave the middle column of the third.
    const Drawn two = overlay(8, 10, input, "0 3 1 1 5 8\n", {"--thickness=2"});
    EXPECT_EQ(two.result.exit_status, 0);
    EXPECT_NE(two.output, expected);
    EXPECT_EQ(two.output[3 * 8 + 3], input[3 * 8 + 3]);
}

// A model of the documented outline: the top and bottom rows when the width
// is positive, the left and right columns when the height is positive,
// clipped to the plane.
void model_outline(Bytes& bytes, size_t plane, int64_t pw, int64_t ph, int64_t x, int64_t y,
                   int64_t w, int64_t h, uint8_t value) {
    auto set = [&](int64_t c, int64_t r) {
        if (c >= 0 && c < pw && r >= 0 && r < ph) {
            bytes[plane + static_cast<size_t>(r * pw + c)] = value;
        }
    };
    for (int64_t c = std::max<int64_t>(x, 0); w > 0 && c <= std::min(x + w - 1, pw - 1); ++c) {
        set(c, y);
        set(c, y + h - 1);
    }
    for (int64_t r = std::max<int64_t>(y, 0); h > 0 && r <= std::min(y + h - 1, ph - 1); ++r) {
        set(x, r);
        set(x + w - 1, r);
    }
}

struct Rect {
    int32_t id, x, y, w, h;
};

constexpr Colour COLOURS[8] = {{235, 128, 128}, {161, 44, 142}, {131, 156, 44}, {112, 72, 58},
                               {84, 184, 198},  {65, 100, 212}, {35, 212, 114}, {16, 128, 128}};

// The frame with the rings of each rectangle drawn, in order.
Bytes model(const Bytes& frame, int pw, int ph, const std::vector<Rect>& rects, int thickness) {
    Bytes bytes = frame;
    const size_t luma = static_cast<size_t>(pw * ph);
    const size_t chroma = static_cast<size_t>((pw / 2) * (ph / 2));
    for (const Rect& rect : rects) {
        const Colour colour = COLOURS[((int64_t{rect.id} - 1) % 8 + 8) % 8];
        for (int64_t k = 0; k < thickness; ++k) {
            const int64_t w = int64_t{rect.w} - 2 * k;
            const int64_t h = int64_t{rect.h} - 2 * k;
            if (k > 0 && (w <= 0 || h <= 0)) {
                break;
            }
            const int64_t x = int64_t{rect.x} + k;
            const int64_t y = int64_t{rect.y} + k;
            model_outline(bytes, 0, pw, ph, x, y, w, h, colour.y);
            // Halved toward zero, each field on its own.
            model_outline(bytes, luma, pw / 2, ph / 2, x / 2, y / 2, w / 2, h / 2, colour.u);
            model_outline(bytes, luma + chroma, pw / 2, ph / 2, x / 2, y / 2, w / 2, h / 2,
                          colour.v);
        }
    }
    return bytes;
}

TEST(OverlayThickness, EveryKindOfRectangleFollowsTheRule) {
    // Overlapping rectangles, odd corners and sides, rectangles leaving the
    // picture on any side, sides of 0 and below, and sides up to the 32-bit
    // limit. Later rectangles paint over earlier ones.
    const std::vector<Rect> rects = {
        {1, 3, 2, 20, 15},
        {2, 5, 4, 9, 9},
        {3, -4, -3, 12, 10},
        {4, 25, 18, 40, 40},
        {5, 10, 0, 1, 24},
        {6, 0, 11, 32, 2},
        {7, 13, 13, 0, 6},
        {8, 2, 20, -3, 5},
        {9, -2147483647, 5, 2147483647, 9},
        {10, 28, 1, 2147483647, 2147483647},
        {11, 17, 7, 7, 7},
    };
    std::string line = "0";
    for (const Rect& r : rects) {
        line += " " + std::to_string(r.id) + " " + std::to_string(r.x) + " " + std::to_string(r.y) +
                " " + std::to_string(r.w) + " " + std::to_string(r.h);
    }
    const Bytes input = make_sequence(32, 24, 1, 79);
    for (const int n : {2, 3, 5, 64}) {
        SCOPED_TRACE("thickness " + std::to_string(n));
        const Drawn drawn =
            overlay(32, 24, input, line + "\n", {"--thickness=" + std::to_string(n)});
        EXPECT_EQ(drawn.result.exit_status, 0);
        EXPECT_EQ(drawn.result.out, DONE);
        EXPECT_EQ(drawn.result.err, "");
        EXPECT_EQ(drawn.output, model(input, 32, 24, rects, n));
    }
}

TEST(OverlayThickness, OneIsTheDefault) {
    // Several frames and lines, with rectangles inside and outside the
    // picture: --thickness=1 draws exactly what no option draws.
    const Bytes input = make_sequence(16, 12, 3, 83);
    const std::string roi = "0: 1=(0,0,16,12) 2=(3,3,6,5)\n"
                            "1: 5=(-3,-3,8,8) 6=(11,9,9,9) 7=(4,4,0,3)\n"
                            "2: 3=(1,1,14,10) 4=(2,2,12,8)\n";
    const Drawn plain = overlay(16, 12, input, roi, {});
    ASSERT_EQ(plain.result.exit_status, 0);
    ASSERT_EQ(plain.output.size(), input.size());
    const Drawn one = overlay(16, 12, input, roi, {"--thickness=1"});
    EXPECT_EQ(one.result.exit_status, 0);
    EXPECT_EQ(one.result.out, DONE);
    EXPECT_EQ(one.result.err, "");
    EXPECT_EQ(one.output, plain.output);
    // Both are the one-sample outlines of the rule, frame by frame.
    const std::vector<std::vector<Rect>> lines = {
        {{1, 0, 0, 16, 12}, {2, 3, 3, 6, 5}},
        {{5, -3, -3, 8, 8}, {6, 11, 9, 9, 9}, {7, 4, 4, 0, 3}},
        {{3, 1, 1, 14, 10}, {4, 2, 2, 12, 8}},
    };
    Bytes expected;
    for (size_t k = 0; k < lines.size(); ++k) {
        const auto first = input.begin() + static_cast<long>(k * 288);
        const Bytes frame = model(Bytes(first, first + 288), 16, 12, lines[k], 1);
        expected.insert(expected.end(), frame.begin(), frame.end());
    }
    EXPECT_EQ(one.output, expected);
    // A second ring changes the picture.
    const Drawn two = overlay(16, 12, input, roi, {"--thickness=2"});
    EXPECT_EQ(two.result.exit_status, 0);
    EXPECT_NE(two.output, plain.output);
}

// The message for a --thickness that is not a whole number from 1 to 64.
std::string thickness_refused(const std::string& value) {
    return "\nERROR: option '--thickness' takes a whole number from 1 to 64, not '" + value +
           "'!\n\n\nUsage: " + std::string(ROI_OVERLAY_PATH) +
           " [<options>] <w> <h> <input> <ROIdcr> <output>\n\n";
}

TEST(OverlayThickness, ValuesOutsideOneToSixtyFourOrNotWholeAreRefused) {
    TempDir dir;
    write_file(dir.file("in.yuv"), make_sequence(8, 8, 1, 89));
    write_file(dir.file("roi.txt"), "0 1 0 0 4 4\n");
    const std::string out = dir.file("out.yuv");
    for (const std::string value :
         {"0", "65", "-1", "x", "", " ", "3.0", "1e1", "4x", "0x4", "99999999999", "+65"}) {
        SCOPED_TRACE("'" + value + "'");
        const RunResult r =
            run_program(ROI_OVERLAY_PATH, {"--thickness=" + value, "8", "8", dir.file("in.yuv"),
                                           dir.file("roi.txt"), out});
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, thickness_refused(value));
        EXPECT_FALSE(file_exists(out));
    }
    // The limits themselves, with sign and white space around them, are taken.
    for (const std::string value : {"1", "64", "+64", " 2 "}) {
        SCOPED_TRACE("'" + value + "'");
        const RunResult r =
            run_program(ROI_OVERLAY_PATH, {"--thickness=" + value, "8", "8", dir.file("in.yuv"),
                                           dir.file("roi.txt"), out});
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(r.out, DONE);
        EXPECT_EQ(r.err, "");
    }
}

} // namespace
