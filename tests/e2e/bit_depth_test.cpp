// High bit depths: --bit-depth for both programs, roi_quality's PSNR against
// the peak 2^B - 1 with and without spatial stages, and the check that ends a
// run at a sample above the peak. Every run of roi_quality is repeated at
// each instruction-set level this machine runs.

#include "expected_warnings.h"
#include "quality_model.h"
#include "scoped_environment.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

std::string overlay_usage(const std::string& program) {
    return "\nUsage: " + program + " [<options>] <w> <h> <input> <ROIdcr> <output>\n\n";
}

// 16-bit little-endian words.
Bytes words_of(const std::vector<uint32_t>& values) {
    Bytes bytes;
    for (const uint32_t v : values) {
        bytes.push_back(static_cast<uint8_t>(v & 0xFF));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
    }
    return bytes;
}

// `frames` raw frames whose Y samples are all `y` and chroma samples `c`,
// at `bit_depth` bits.
Bytes constant_frames(int32_t w, int32_t h, int frames, uint32_t y, uint32_t c, int bit_depth) {
    std::vector<uint32_t> values;
    for (int f = 0; f < frames; ++f) {
        values.insert(values.end(), static_cast<size_t>(w * h), y);
        values.insert(values.end(), static_cast<size_t>(2 * (w / 2) * (h / 2)), c);
    }
    if (bit_depth > 8) {
        return words_of(values);
    }
    return Bytes(values.begin(), values.end());
}

// The run's standard output, once per instruction-set level; every level
// must give the same report and status and write nothing else.
RunResult run_quality_at_every_level(const std::vector<std::string>& args) {
    RunResult first;
    bool have_first = false;
    for (const std::string& level : model::machine_levels()) {
        SCOPED_TRACE("ROI_SIMD=" + level);
        const ScopedEnvironment simd("ROI_SIMD", level);
        RunResult r = run_program(ROI_QUALITY_PATH, args);
        if (!have_first) {
            first = r;
            have_first = true;
            continue;
        }
        EXPECT_EQ(r.exit_status, first.exit_status);
        EXPECT_EQ(r.out, first.out);
        EXPECT_EQ(r.err, first.err);
    }
    return first;
}

// ---------------------------------------------------------------------------
// The option.

TEST(BitDepth, TheOptionRefusesAnythingButEightToSixteenBeforeAFileIsOpened) {
    TempDir dir;
    // Files that do not exist: the option is checked before any is opened.
    const std::string missing = dir.file("missing.yuv");
    const std::string out = dir.file("out.yuv");
    for (const std::string value : {"7", "17", "0", "-10", "x", "10x", "10.0", "1e1", ""}) {
        SCOPED_TRACE("--bit-depth=" + value);
        const std::string message =
            "\nERROR: option '--bit-depth' takes a whole number from 8 to 16, not '" + value +
            "'!\n\n";
        RunResult r = run_program(ROI_QUALITY_PATH,
                                  {"--bit-depth=" + value, "8", "8", missing, missing, missing});
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, message + roi_quality_usage_text(ROI_QUALITY_PATH));
        r = run_program(ROI_OVERLAY_PATH,
                        {"--bit-depth=" + value, "8", "8", missing, missing, out});
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, message + overlay_usage(ROI_OVERLAY_PATH));
        EXPECT_FALSE(file_exists(out));
    }
    const std::string needs =
        "\nERROR: option '--bit-depth' needs a value, as in '--bit-depth=<value>'!\n\n";
    RunResult r =
        run_program(ROI_QUALITY_PATH, {"--bit-depth", "8", "8", missing, missing, missing});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, needs + roi_quality_usage_text(ROI_QUALITY_PATH));
    r = run_program(ROI_OVERLAY_PATH, {"--bit-depth", "8", "8", missing, missing, out});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, needs + overlay_usage(ROI_OVERLAY_PATH));
    EXPECT_FALSE(file_exists(out));
}

// Every depth from 8 to 16 on samples spread over its whole range: the
// report is the model's, with the peak of that depth. 64 x 32 frames and
// rectangles of odd sides and positions, so that the wide forms meet their
// tails.
TEST(BitDepth, EveryDepthFromEightToSixteenMeasuresAgainstItsOwnPeak) {
    const int32_t w = 64;
    const int32_t h = 32;
    const std::vector<std::vector<model::Rect>> rects = {
        {{0, 0, 64, 32}},
        {{3, 5, 37, 11}, {10, 2, 20, 20}, {63, 31, 1, 1}},
        {{1, 1, 62, 30}},
    };
    const std::string roi = "0 1 0 0 64 32\n1: 1=(3,5,37,11) 2=(10,2,20,20) 3=(63,31,1,1)\n"
                            "2 7 1 1 62 30\n";
    for (int depth = 8; depth <= 16; ++depth) {
        SCOPED_TRACE(std::to_string(depth) + " bits");
        TempDir dir;
        const Bytes org =
            depth == 8 ? make_sequence(w, h, 3, 5) : make_sequence_16(w, h, 3, 5, depth);
        // The reconstruction: the original with errors of all sizes, some
        // reaching across the whole range.
        Bytes rec = depth == 8 ? make_sequence(w, h, 3, 6) : make_sequence_16(w, h, 3, 6, depth);
        for (size_t k = 0; k < rec.size(); k += 3) {
            rec[k] = org[k];
        }
        if (depth > 8) {
            // Keep every word within the depth after the byte copy above.
            for (size_t k = 1; k < rec.size(); k += 2) {
                rec[k] = static_cast<uint8_t>(rec[k] & ((1u << (depth - 8)) - 1));
            }
        }
        write_file(dir.file("org.yuv"), org);
        write_file(dir.file("rec.yuv"), rec);
        write_file(dir.file("roi.txt"), roi);
        const model::Layout layout = model::raw_layout(w, h, depth);
        std::vector<std::array<double, 3>> expected;
        for (uint64_t f = 0; f < 3; ++f) {
            expected.push_back(model::psnr(org, layout, f, rec, layout, f, rects[f], depth));
        }
        const RunResult r = run_quality_at_every_level(
            {"--bit-depth=" + std::to_string(depth), std::to_string(w), std::to_string(h),
             dir.file("org.yuv"), dir.file("rec.yuv"), dir.file("roi.txt")});
        EXPECT_EQ(r.exit_status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        model::expect_report(r.out, expected);
        if (depth == 8) {
            // 8 bits is the default: the same report without the option.
            EXPECT_EQ(run_program(ROI_QUALITY_PATH, {"64", "32", dir.file("org.yuv"),
                                                     dir.file("rec.yuv"), dir.file("roi.txt")})
                          .out,
                      r.out);
        }
    }
}

// The sample generator's 10-bit pair: every frame line is the model's, and
// the bit rate is that of the 8-bit run of the same sample (the stream and
// the frame count are the same).
TEST(BitDepth, TheGeneratorsTenBitSampleMeasuresAsTheModelSays) {
    TempDir eight;
    TempDir ten;
    ASSERT_EQ(run_program(ROI_SAMPLE_GEN_PATH, {eight.path(), "96", "64", "4", "0"}).exit_status,
              0);
    const RunResult made =
        run_program(ROI_SAMPLE_GEN_PATH, {ten.path(), "96", "64", "4", "0", "10"});
    ASSERT_EQ(made.exit_status, 0) << made.err;
    const Bytes org = read_file(ten.file("original.yuv"));
    const Bytes rec = read_file(ten.file("reconstructed.yuv"));
    const model::Layout layout = model::raw_layout(96, 64, 10);
    ASSERT_EQ(org.size(), 4 * layout.frame_bytes());

    // The rectangles of each line, "N: 1=(x,y,w,h) 2=(x,y,w,h) ...".
    const Bytes roi = read_file(ten.file("roi.txt"));
    std::istringstream lines(std::string(roi.begin(), roi.end()));
    const std::regex group(R"((\d+)=\((\d+),(\d+),(\d+),(\d+)\))");
    std::vector<std::array<double, 3>> expected;
    uint64_t frame = 0;
    for (std::string line; std::getline(lines, line); ++frame) {
        std::vector<model::Rect> rects;
        for (auto it = std::sregex_iterator(line.begin(), line.end(), group);
             it != std::sregex_iterator(); ++it) {
            rects.push_back({std::stoi((*it)[2]), std::stoi((*it)[3]), std::stoi((*it)[4]),
                             std::stoi((*it)[5])});
        }
        ASSERT_FALSE(rects.empty()) << line;
        expected.push_back(model::psnr(org, layout, frame, rec, layout, frame, rects, 10));
    }
    ASSERT_EQ(expected.size(), 4u);

    const RunResult r = run_quality_at_every_level(
        {"--bit-depth=10", "96", "64", ten.file("original.yuv"), ten.file("reconstructed.yuv"),
         ten.file("roi.txt"), "0", "0", "0", ten.file("stream.bin"), "25"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    model::expect_report(r.out, expected);
    const RunResult at_8 = run_program(
        ROI_QUALITY_PATH, {"96", "64", eight.file("original.yuv"), eight.file("reconstructed.yuv"),
                           eight.file("roi.txt"), "0", "0", "0", eight.file("stream.bin"), "25"});
    ASSERT_EQ(at_8.exit_status, 0) << at_8.err;
    const model::Report report_10 = model::parse_report(r.out);
    const model::Report report_8 = model::parse_report(at_8.out);
    ASSERT_EQ(report_10.summary.size(), 4u);
    ASSERT_EQ(report_8.summary.size(), 4u);
    EXPECT_EQ(report_10.summary[0], report_8.summary[0]) << "bit rate";
    // 4 * 96 * 64 / 40 = 614 bytes over 4 frames at 25 frames a second:
    // 614 * 0.008 / 0.16 = 30.7 kbit/s.
    EXPECT_DOUBLE_EQ(report_10.summary[0], 30.7);
}

// Spatial stages at 10 and 16 bits on pictures at the ends of the range: the
// filter of a constant picture is that constant, so the reduced original
// keeps the peak (neither clipped to 8 bits nor overshooting), and a
// reconstruction one step away gives 20 log10(M) exactly.
TEST(BitDepth, SpatialStagesKeepAConstantPictureAtTheEndsOfTheRange) {
    const struct {
        int depth;
        uint32_t org;
        uint32_t rec;
        std::string psnr;
    } cases[] = {
        {10, 1023, 1022, "60.1975"}, {10, 0, 1, "60.1975"},         {10, 1023, 1023, "inf"},
        {10, 512, 512, "inf"},       {16, 65535, 65534, "96.3295"}, {16, 0, 1, "96.3295"},
        {12, 4095, 4095, "inf"},
    };
    for (const auto& c : cases) {
        for (const int s : {1, 2}) {
            SCOPED_TRACE(std::to_string(c.depth) + " bits, " + std::to_string(c.org) + " vs " +
                         std::to_string(c.rec) + ", s = " + std::to_string(s));
            TempDir dir;
            const int32_t w = 64;
            const int32_t h = 32;
            write_file(dir.file("org.yuv"), constant_frames(w, h, 2, c.org, c.org, c.depth));
            write_file(dir.file("rec.yuv"),
                       constant_frames(w >> s, h >> s, 2, c.rec, c.rec, c.depth));
            const std::string whole =
                "1 0 0 " + std::to_string(w >> s) + " " + std::to_string(h >> s) + "\n";
            write_file(dir.file("roi.txt"), "0 " + whole + "1 " + whole);
            const RunResult r = run_quality_at_every_level(
                {"--bit-depth=" + std::to_string(c.depth), "64", "32", dir.file("org.yuv"),
                 dir.file("rec.yuv"), dir.file("roi.txt"), std::to_string(s)});
            EXPECT_EQ(r.exit_status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            const std::string line = c.psnr + "\t" + c.psnr + "\t" + c.psnr;
            EXPECT_EQ(r.out, "0\t" + line + "\n1\t" + line + "\n\n" + line + "\n\n");
        }
    }
}

// The filter is linear and its taps sum to 64 x 64, so adding a constant c
// to every sample adds exactly c to every reduced sample (the rounding does
// not change). Smooth 8-bit content in 100 ... 155, which filters to values
// well inside 0 ... 255, raised by c into the upper part of a 10-bit or
// 16-bit range, therefore reduces to the 8-bit reduction plus c: the
// differences, and the SSD, are those of the 8-bit run, and the PSNR
// differs from it by 20 log10(M / 255) exactly. Each report rounds to four
// decimals, so the two may differ by 0.0001 from that.
TEST(BitDepth, SpatialStagesFilterHighBitDepthSamplesAsTheyFilterEightBitOnes) {
    const int32_t w = 128;
    const int32_t h = 64;
    const int frames = 3;
    auto smooth = [](Bytes bytes) {
        for (uint8_t& b : bytes) {
            b = static_cast<uint8_t>(100 + b % 56);
        }
        return bytes;
    };
    auto raised = [](const Bytes& bytes, uint32_t offset) {
        std::vector<uint32_t> values(bytes.begin(), bytes.end());
        for (uint32_t& v : values) {
            v += offset;
        }
        return words_of(values);
    };
    const struct {
        int depth;
        uint32_t offset;
    } depths[] = {{10, 700}, {16, 40000}, {9, 300}};
    for (const int s : {1, 2}) {
        TempDir dir;
        const Bytes org = smooth(make_sequence(w, h, frames, 11));
        const Bytes rec = smooth(make_sequence(w >> s, h >> s, frames, 12));
        write_file(dir.file("org8.yuv"), org);
        write_file(dir.file("rec8.yuv"), rec);
        const std::string rects = "1 0 0 " + std::to_string(w >> s) + " " + std::to_string(h >> s) +
                                  " 2 3 1 " + std::to_string((w >> s) - 5) + " 9";
        write_file(dir.file("roi.txt"), "0 " + rects + "\n1 " + rects + "\n2 " + rects + "\n");
        const RunResult at_8 =
            run_quality_at_every_level({"128", "64", dir.file("org8.yuv"), dir.file("rec8.yuv"),
                                        dir.file("roi.txt"), std::to_string(s)});
        ASSERT_EQ(at_8.exit_status, 0) << at_8.err;
        const model::Report report_8 = model::parse_report(at_8.out);
        ASSERT_EQ(report_8.frames.size(), static_cast<size_t>(frames)) << at_8.out;
        for (const auto& d : depths) {
            SCOPED_TRACE(std::to_string(d.depth) + " bits, s = " + std::to_string(s));
            write_file(dir.file("org.yuv"), raised(org, d.offset));
            write_file(dir.file("rec.yuv"), raised(rec, d.offset));
            const RunResult r = run_quality_at_every_level(
                {"--bit-depth=" + std::to_string(d.depth), "128", "64", dir.file("org.yuv"),
                 dir.file("rec.yuv"), dir.file("roi.txt"), std::to_string(s)});
            ASSERT_EQ(r.exit_status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            const model::Report report = model::parse_report(r.out);
            ASSERT_EQ(report.frames.size(), static_cast<size_t>(frames)) << r.out;
            const double gain = 20.0 * std::log10((std::ldexp(1.0, d.depth) - 1.0) / 255.0);
            for (size_t f = 0; f < report.frames.size(); ++f) {
                for (size_t p = 0; p < 3; ++p) {
                    EXPECT_NEAR(report.frames[f][p] - report_8.frames[f][p], gain, 0.0001 + 1e-9)
                        << "frame " << f << " plane "
                        << "YUV"[p] << "\n"
                        << r.out << at_8.out;
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Samples above the peak.

std::string above_peak(uint64_t frame, const std::string& what, const std::string& path,
                       uint32_t value, int depth) {
    return "\nERROR: frame " + std::to_string(frame) + " of " + what + " '" + path +
           "' holds the sample value " + std::to_string(value) + ", above " +
           std::to_string((1u << depth) - 1) + ", the largest of " + std::to_string(depth) +
           " bits (a wrong --bit-depth, big-endian samples, or 16-bit samples?)!\n\n";
}

// Sets sample `index` (counted over the whole raw file of words) to `value`.
void set_word(Bytes& words, size_t index, uint32_t value) {
    words.at(2 * index) = static_cast<uint8_t>(value & 0xFF);
    words.at(2 * index + 1) = static_cast<uint8_t>(value >> 8);
}

// The first word of frame `frame` above `peak`, in file order (Y, U, V, row
// by row), as the programs report it.
uint32_t first_above(const Bytes& words, uint64_t frame_samples, uint64_t frame, uint32_t peak) {
    for (uint64_t k = frame * frame_samples; k < (frame + 1) * frame_samples; ++k) {
        const uint32_t v = words.at(2 * k) | (uint32_t{words.at(2 * k + 1)} << 8);
        if (v > peak) {
            return v;
        }
    }
    ADD_FAILURE() << "no sample above " << peak << " in frame " << frame;
    return 0;
}

TEST(BitDepth, ASampleAboveThePeakEndsTheRunNamingFileFrameValueAndDepth) {
    const int32_t w = 16;
    const int32_t h = 8;
    const uint64_t frame_samples = frame_bytes(w, h); // 192 samples
    const std::string roi = "0 1 0 0 16 8\n1 1 0 0 16 8\n2 1 0 0 16 8\n";
    struct Case {
        std::string name;
        int depth;
        Bytes org;
        Bytes rec;
        std::vector<std::string> extra; // after the ROI file
        std::string which;              // "original file" or "reconstructed file"; "" for none
        uint64_t frame;
        uint32_t value;
        size_t lines; // frame lines printed before the error
    };
    std::vector<Case> cases;
    {
        Case c{"1024 in the luma of frame 2 of a 10-bit original",
               10,
               {},
               {},
               {},
               "original file",
               2,
               1024,
               2};
        c.org = make_sequence_16(w, h, 3, 1, 10);
        c.rec = make_sequence_16(w, h, 3, 2, 10);
        set_word(c.org, 2 * frame_samples + 37, 1024);
        cases.push_back(c);
    }
    {
        // The first sample above the peak in file order is named: 1500 in
        // U comes before 2000 in V, though 65535 stands later in V as well.
        Case c{"1500 in U of frame 1 of a 10-bit reconstruction",
               10,
               {},
               {},
               {},
               "reconstructed file",
               1,
               1500,
               1};
        c.org = make_sequence_16(w, h, 3, 3, 10);
        c.rec = make_sequence_16(w, h, 3, 4, 10);
        set_word(c.rec, frame_samples + 128 + 5, 1500);
        set_word(c.rec, frame_samples + 160 + 1, 2000);
        set_word(c.rec, frame_samples + 191, 65535);
        cases.push_back(c);
    }
    {
        Case c{"a 16-bit original read at 10 bits", 10, {}, {}, {}, "original file", 0, 0, 0};
        c.org = make_sequence_16(w, h, 3, 5, 16);
        c.rec = make_sequence_16(w, h, 3, 6, 10);
        c.value = first_above(c.org, frame_samples, 0, 1023);
        cases.push_back(c);
    }
    {
        // 10-bit samples stored big-endian: 0x0300 reads as 0x0003, but
        // 0x03FF as 0xFF03.
        Case c{"a big-endian 10-bit original", 10, {}, {}, {}, "original file", 0, 0, 0};
        c.org = make_sequence_16(w, h, 3, 7, 10);
        for (size_t k = 0; k + 1 < c.org.size(); k += 2) {
            std::swap(c.org[k], c.org[k + 1]);
        }
        c.rec = make_sequence_16(w, h, 3, 8, 10);
        c.value = first_above(c.org, frame_samples, 0, 1023);
        cases.push_back(c);
    }
    {
        Case c{"512 at 9 bits", 9, {}, {}, {}, "reconstructed file", 0, 512, 0};
        c.org = make_sequence_16(w, h, 3, 9, 9);
        c.rec = make_sequence_16(w, h, 3, 10, 9);
        set_word(c.rec, frame_samples - 1, 512);
        cases.push_back(c);
    }
    {
        Case c{"32768 at 15 bits", 15, {}, {}, {}, "original file", 1, 32768, 1};
        c.org = make_sequence_16(w, h, 3, 11, 15);
        c.rec = make_sequence_16(w, h, 3, 12, 15);
        set_word(c.org, frame_samples, 32768);
        cases.push_back(c);
    }
    {
        // Frames that are skipped or left out by t are not compared, and
        // not checked: original frames 0 (skipped) and 2 (between compared
        // frames 1 and 3) hold 1024.
        Case c{"skipped and discarded frames are not checked",
               10,
               {},
               {},
               {"0", "1", "1"},
               "",
               0,
               0,
               2};
        c.org = make_sequence_16(w, h, 4, 13, 10);
        c.rec = make_sequence_16(w, h, 2, 14, 10);
        set_word(c.org, 3, 1024);
        set_word(c.org, 2 * frame_samples + 100, 1024);
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_file(dir.file("org.yuv"), c.org);
        write_file(dir.file("rec.yuv"), c.rec);
        write_file(dir.file("roi.txt"), roi);
        std::vector<std::string> args = {"--quiet",
                                         "--bit-depth=" + std::to_string(c.depth),
                                         "16",
                                         "8",
                                         dir.file("org.yuv"),
                                         dir.file("rec.yuv"),
                                         dir.file("roi.txt")};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const RunResult r = run_quality_at_every_level(args);
        const size_t printed = model::parse_report(r.out + "\n\n").frames.size();
        EXPECT_EQ(printed, c.lines) << r.out;
        if (c.which.empty()) {
            EXPECT_EQ(r.exit_status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            continue;
        }
        EXPECT_EQ(r.exit_status, 1);
        const std::string path = dir.file(c.which == "original file" ? "org.yuv" : "rec.yuv");
        EXPECT_EQ(r.err, above_peak(c.frame, c.which, path, c.value, c.depth));
    }
}

TEST(BitDepth, ASampleAboveThePeakInADrawnFrameEndsTheOverlayWithoutAnOutput) {
    TempDir dir;
    const uint64_t frame_samples = frame_bytes(16, 8);
    Bytes input = make_sequence_16(16, 8, 3, 21, 12);
    set_word(input, frame_samples + 70, 4096);
    write_file(dir.file("in.yuv"), input);
    write_file(dir.file("roi.txt"), "0 1 0 0 4 4\n1 2 0 0 4 4\n2 3 0 0 4 4\n");
    const std::string out = dir.file("out.yuv");
    RunResult r = run_program(ROI_OVERLAY_PATH, {"--bit-depth=12", "16", "8", dir.file("in.yuv"),
                                                 dir.file("roi.txt"), out});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, above_peak(1, "input file", dir.file("in.yuv"), 4096, 12));
    EXPECT_FALSE(file_exists(out));
    EXPECT_EQ(directory_entries(dir), (std::vector<std::string>{"in.yuv", "roi.txt"}));

    // At 13 bits the same file is valid and drawn.
    r = run_program(ROI_OVERLAY_PATH,
                    {"--bit-depth=13", "16", "8", dir.file("in.yuv"), dir.file("roi.txt"), out});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(read_file(out).size(), input.size());
}

} // namespace
