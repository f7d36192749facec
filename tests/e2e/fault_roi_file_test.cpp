// ROI description files that no one would write by hand: binary garbage, a
// line far longer than any written by hand, and a file of a million lines,
// read by both programs.

#include "expected_warnings.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

const std::string DONE = "Draw ROI is done!\n";

bool is_delimiter(uint8_t c) {
    return c == ' ' || c == '=' || c == '(' || c == ',' || c == ':' || c == ')';
}

// Deterministic garbage of `lines` lines, each at most `longest` bytes
// before its line feed; `allowed` says which bytes may appear in a line.
template <typename Allowed>
std::string garbage(int lines, size_t longest, uint32_t seed, Allowed allowed) {
    std::string text;
    uint64_t state = seed;
    auto next = [&state] {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return static_cast<uint32_t>(state >> 33);
    };
    for (int k = 0; k < lines; ++k) {
        // Some lines are empty, some exactly as long as a line may be.
        const uint32_t pick = next() % 16;
        const size_t length = pick == 0 ? 0 : (pick == 1 ? longest : next() % (longest + 1));
        for (size_t n = 0; n < length;) {
            const auto b = static_cast<uint8_t>(next());
            if (b != '\n' && allowed(b)) {
                text.push_back(static_cast<char>(b));
                ++n;
            }
        }
        text.push_back('\n');
    }
    return text;
}

// The lines of a text (its last line may lack the line feed).
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Whether a ROI line holds a token: a character other than a delimiter
// before the first zero byte.
bool has_token(const std::string& line) {
    for (const char c : line) {
        if (c == '\0') {
            return false;
        }
        if (!is_delimiter(static_cast<uint8_t>(c))) {
            return true;
        }
    }
    return false;
}

// A positive value scaled by 10000 and rounded, as the report writes it.
std::string report_text(int64_t scaled) {
    char text[64];
    std::snprintf(text, sizeof text, "%" PRId64 ".%04" PRId64, scaled / 10000, scaled % 10000);
    return text;
}

// A positive finite value rounded to four decimals, halves up.
std::string report_value(double v) {
    return report_text(static_cast<int64_t>(std::floor(v * 10000.0 + 0.5)));
}

TEST(FaultRoiFile, GarbageWithoutNumbersNamesOnlyEmptyRectangles) {
    // Without digits or signs every token is 0: each complete group is the
    // empty rectangle (0, 0, 0, 0, 0), which draws nothing and measures
    // nothing. Zero bytes, bytes of value 255, tabs and carriage returns
    // are all there.
    const std::string roi = garbage(
        300, 255, 97, [](uint8_t b) { return !(b >= '0' && b <= '9') && b != '+' && b != '-'; });
    const std::vector<std::string> lines = split_lines(roi);
    ASSERT_EQ(lines.size(), 300u);
    const int frames = 310; // the last ten frames have no line
    TempDir dir;
    write_file(dir.file("roi.txt"), roi);
    const Bytes input = make_sequence(8, 8, frames, 101);
    write_file(dir.file("in.yuv"), input);

    RunResult r = run_program(
        ROI_OVERLAY_PATH, {"8", "8", dir.file("in.yuv"), dir.file("roi.txt"), dir.file("out.yuv")});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, DONE);
    EXPECT_EQ(r.err, expected_warning::roi_lines(dir.file("roi.txt"), 300, 310, "drawn"));
    EXPECT_EQ(read_file(dir.file("out.yuv")), input);

    write_file(dir.file("rec.yuv"), make_sequence(8, 8, frames, 103));
    r = run_program(ROI_QUALITY_PATH,
                    {"8", "8", dir.file("in.yuv"), dir.file("rec.yuv"), dir.file("roi.txt")});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, expected_warning::roi_lines(dir.file("roi.txt"), 300, 310, "compared"));
    // A line with a token but no area gives nan; no line or no token, zeros.
    std::string expected;
    bool any_nan = false;
    for (int k = 0; k < frames; ++k) {
        const bool measured =
            k < static_cast<int>(lines.size()) && has_token(lines[static_cast<size_t>(k)]);
        any_nan = any_nan || measured;
        expected +=
            std::to_string(k) + (measured ? "\tnan\tnan\tnan\n" : "\t0.0000\t0.0000\t0.0000\n");
    }
    ASSERT_TRUE(any_nan) << "the garbage should hold lines with tokens";
    expected += "\nnan\tnan\tnan\n\n";
    EXPECT_EQ(r.out, expected);
}

// Any byte but the line feed, or mostly the bytes numbers and delimiters are
// made of, so that many complete rectangles of all kinds come about.
bool any_byte(uint8_t) {
    return true;
}

bool number_rich(uint8_t b) {
    return (b >= '0' && b <= '9') || b == '+' || b == '-' || is_delimiter(b) || b % 8 == 0;
}

TEST(FaultRoiFile, ArbitraryGarbageIsDrawnOrRefusedRectangleByRectangle) {
    TempDir dir;
    int refused = 0;
    int completed = 0;
    for (const uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const std::string roi = garbage(200, 255, seed, seed % 2 == 0 ? number_rich : any_byte);
        write_file(dir.file("roi.txt"), roi);
        const Bytes input = make_sequence(16, 16, 200, seed);
        write_file(dir.file("in.yuv"), input);

        // The overlay clips every outline and wraps every id: it always completes.
        RunResult r = run_program(ROI_OVERLAY_PATH, {"16", "16", dir.file("in.yuv"),
                                                     dir.file("roi.txt"), dir.file("out.yuv")});
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(r.out, DONE);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(read_file(dir.file("out.yuv")).size(), input.size());

        // The quality tool completes, or refuses the first rectangle it
        // cannot measure, after the frame lines of the lines before it.
        write_file(dir.file("rec.yuv"), make_sequence(16, 16, 200, seed + 100));
        r = run_program(ROI_QUALITY_PATH,
                        {"16", "16", dir.file("in.yuv"), dir.file("rec.yuv"), dir.file("roi.txt")});
        EXPECT_EQ(r.signal, 0);
        const std::vector<std::string> report = split_lines(r.out);
        if (r.exit_status == 0) {
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(report.size(), 203u);
            ++completed;
            continue;
        }
        ++refused;
        EXPECT_EQ(r.exit_status, 1);
        static const std::regex refusal(
            "\nERROR: rectangle -?[0-9]+=\\((-?[0-9]+,){3}-?[0-9]+\\) on line ([0-9]+) of ROI "
            "description file (has a negative side|lies outside the 16x16 picture)!\n\n");
        std::smatch match;
        ASSERT_TRUE(std::regex_match(r.err, match, refusal)) << r.err;
        const size_t line = std::stoul(match[2].str());
        ASSERT_GE(line, 1u);
        ASSERT_EQ(report.size(), line - 1);
        for (size_t k = 0; k < report.size(); ++k) {
            EXPECT_EQ(report[k].substr(0, report[k].find('\t')), std::to_string(k));
        }
    }
    // Both outcomes were met: the garbage is not all of one kind.
    EXPECT_GT(refused, 0);
    EXPECT_GT(completed, 0);
}

TEST(FaultRoiFile, AGarbageLineLongerThanAnyBeforeItIsReadWhole) {
    // Line 37 holds 4000 characters of garbage without numbers, then a
    // rectangle; line 38 one more. Both are measured and drawn as their
    // short forms are.
    const std::string head = garbage(
        36, 255, 11, [](uint8_t b) { return !(b >= '0' && b <= '9') && b != '+' && b != '-'; });
    const std::string tail = " 2 4 2 4 6\n0 1 0 0 4 4\n";
    TempDir dir;
    write_file(dir.file("long.txt"), head + std::string(4000, 'x') + tail);
    write_file(dir.file("short.txt"), head + "x" + tail);
    const Bytes input = make_sequence(8, 8, 40, 107);
    write_file(dir.file("in.yuv"), input);
    write_file(dir.file("rec.yuv"), make_sequence(8, 8, 40, 108));

    RunResult r = run_program(ROI_OVERLAY_PATH, {"8", "8", dir.file("in.yuv"), dir.file("long.txt"),
                                                 dir.file("long.yuv")});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, DONE);
    EXPECT_EQ(r.err, expected_warning::roi_lines(dir.file("long.txt"), 38, 40, "drawn"));
    const Bytes drawn = read_file(dir.file("long.yuv"));
    ASSERT_EQ(drawn.size(), input.size());
    // Frame 36 carries the yellow outline of (4, 2, 4, 6): rows 2 and 7,
    // columns 4 and 7 of Y.
    for (int row = 0; row < 8; ++row) {
        for (int column = 0; column < 8; ++column) {
            const size_t at = 36 * 96 + static_cast<size_t>(row * 8 + column);
            const bool outline =
                column >= 4 && row >= 2 && (row == 2 || row == 7 || column == 4 || column == 7);
            EXPECT_EQ(drawn[at], outline ? 161 : input[at])
                << "column " << column << " row " << row;
        }
    }
    r = run_program(ROI_OVERLAY_PATH,
                    {"8", "8", dir.file("in.yuv"), dir.file("short.txt"), dir.file("short.yuv")});
    ASSERT_EQ(r.exit_status, 0);
    EXPECT_EQ(drawn, read_file(dir.file("short.yuv")));

    const RunResult long_report =
        run_program(ROI_QUALITY_PATH,
                    {"8", "8", dir.file("in.yuv"), dir.file("rec.yuv"), dir.file("long.txt")});
    const RunResult short_report =
        run_program(ROI_QUALITY_PATH,
                    {"8", "8", dir.file("in.yuv"), dir.file("rec.yuv"), dir.file("short.txt")});
    EXPECT_EQ(long_report.exit_status, 0);
    EXPECT_EQ(long_report.err,
              expected_warning::roi_lines(dir.file("long.txt"), 38, 40, "compared"));
    EXPECT_EQ(split_lines(long_report.out).size(), 43u);
    EXPECT_EQ(long_report.out, short_report.out);
    // Frames 36 and 37 are measured: neither zeros (no line) nor nan (no area).
    const std::vector<std::string> lines = split_lines(long_report.out);
    for (const size_t k : {size_t{36}, size_t{37}}) {
        EXPECT_EQ(lines[k].find("nan"), std::string::npos) << lines[k];
        EXPECT_EQ(lines[k].find("0.0000"), std::string::npos) << lines[k];
    }
}

// Colours of ids 1 to 8: Y, U, V.
constexpr uint8_t COLOURS[8][3] = {
    {235, 128, 128}, {161, 44, 142}, {131, 156, 44}, {112, 72, 58},
    {84, 184, 198},  {65, 100, 212}, {35, 212, 114}, {16, 128, 128},
};

constexpr int MILLION = 1000000;

std::string million_line_roi(const std::string& last_line) {
    std::string roi;
    roi.reserve(static_cast<size_t>(MILLION) * 20);
    for (int k = 0; k + 1 < MILLION; ++k) {
        roi += std::to_string(k) + ": " + std::to_string(k % 8 + 1) + "=(0,0,2,2)\n";
    }
    return roi + last_line;
}

TEST(FaultRoiFile, AMillionLinesDrawAMillionFrames) {
    TempDir dir;
    // 2 x 2 frames of 6 bytes: the outline of (0, 0, 2, 2) covers all four
    // luma samples, and its chroma rectangle (0, 0, 1, 1) the one U and V
    // sample, so every output byte is the colour of the frame's line.
    write_file(dir.file("in.yuv"), make_sequence(2, 2, MILLION, 109));
    Bytes expected;
    expected.reserve(static_cast<size_t>(MILLION) * 6);
    for (int k = 0; k < MILLION; ++k) {
        const uint8_t* c = COLOURS[k % 8];
        expected.insert(expected.end(), {c[0], c[0], c[0], c[0], c[1], c[2]});
    }

    write_file(dir.file("roi.txt"), million_line_roi("999999: 8=(0,0,2,2)\n"));
    RunResult r = run_program(
        ROI_OVERLAY_PATH, {"2", "2", dir.file("in.yuv"), dir.file("roi.txt"), dir.file("out.yuv")});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, DONE);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(read_file(dir.file("out.yuv")) == expected);

    // The last of the million lines is longer than all before it: it is
    // read whole, and its rectangle drawn as that of the short form.
    write_file(dir.file("roi.txt"),
               million_line_roi("999999:" + std::string(3000, ' ') + "8=(0,0,2,2)\n"));
    r = run_program(ROI_OVERLAY_PATH,
                    {"2", "2", dir.file("in.yuv"), dir.file("roi.txt"), dir.file("out.yuv")});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, DONE);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(read_file(dir.file("out.yuv")) == expected);
}

TEST(FaultRoiFile, AMillionLinesMeasureAMillionFrames) {
    TempDir dir;
    // Original all 0; reconstructed luma 1, 2, 3, 1, 2, 3, ... by frame.
    Bytes rec;
    rec.reserve(static_cast<size_t>(MILLION) * 6);
    for (int k = 0; k < MILLION; ++k) {
        const auto d = static_cast<uint8_t>(1 + k % 3);
        rec.insert(rec.end(), {d, d, d, d, 0, 0});
    }
    write_file(dir.file("org.yuv"), Bytes(static_cast<size_t>(MILLION) * 6, 0));
    write_file(dir.file("rec.yuv"), rec);
    write_file(dir.file("roi.txt"), million_line_roi("999999 1 0 0 2 2"));
    const RunResult r = run_program(ROI_QUALITY_PATH, {"2", "2", dir.file("org.yuv"),
                                                       dir.file("rec.yuv"), dir.file("roi.txt")});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "");

    std::string expected;
    expected.reserve(static_cast<size_t>(MILLION) * 24);
    double sum = 0.0;
    for (int k = 0; k < MILLION; ++k) {
        const double d = 1 + k % 3;
        const double y = 10.0 * std::log10((65025.0 / (4 * d * d)) * 4.0);
        sum = y + sum;
        expected += std::to_string(k) + "\t" + report_value(y) + "\tinf\tinf\n";
    }
    const auto average = static_cast<int64_t>(std::floor((sum * 10000.0) / MILLION + 0.5));
    expected += "\n" + report_text(average) + "\tinf\tinf\n\n";
    EXPECT_TRUE(r.out == expected) << "the report differs; its last 200 bytes:\n"
                                   << r.out.substr(r.out.size() > 200 ? r.out.size() - 200 : 0);
    EXPECT_NE(expected.find("\n999998\t38.5884\tinf\tinf\n999999\t48.1308\tinf\tinf\n\n"),
              std::string::npos);
}

} // namespace
