// Cross-checks with Debian's ffmpeg, a peer that no one here wrote: Y4M
// pairs that it makes and decodes, measured with one whole-picture
// rectangle per frame, give per frame the PSNR of Y, U and V that its psnr
// filter gives for the same pair; and the JSON report's whole-frame PSNR
// and SSIM, with any rectangles, those of its psnr and ssim filters.
//
// The psnr filter's stats_file prints two decimals only, too few to compare
// with; the same filter's frame metadata (printed by the metadata filter)
// holds six. The report rounds to four decimals, so a value agrees when it
// is within 0.0001 dB of ffmpeg's after rounding: |report - ffmpeg| <=
// 0.0001 + 0.00005 (the report's rounding) + 0.0000005 (ffmpeg's).

#include "quality_model.h"
#include "report_values.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int FRAMES = 10;

// Runs ffmpeg (without reading the standard input) with `args`, quiet
// unless it fails.
RunResult ffmpeg(const std::string& args) {
    return run_shell("ffmpeg -nostdin -hide_banner -v error " + args);
}

bool ffmpeg_has_encoder(const std::string& name) {
    const RunResult r = ffmpeg("-encoders");
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string flags;
        std::string encoder;
        if (fields >> flags >> encoder && encoder == name) {
            return true;
        }
    }
    return false;
}

// Per frame, the values of Y, U and V that `filter` (psnr or ssim) sets
// (lavfi.psnr.psnr.y, ...; lavfi.ssim.Y, ...), from the metadata filter's
// print.
std::vector<std::array<double, 3>> ffmpeg_measure(const std::string& filter, const std::string& rec,
                                                  const std::string& org,
                                                  const std::string& metadata) {
    const RunResult r =
        ffmpeg("-i " + shell_quote(rec) + " -i " + shell_quote(org) + " -lavfi " +
               shell_quote(filter + ",metadata=mode=print:file=" + metadata) + " -f null -");
    EXPECT_EQ(r.exit_status, 0) << r.err;
    const std::vector<uint8_t> bytes = read_file(metadata);
    std::istringstream lines(std::string(bytes.begin(), bytes.end()));
    std::vector<std::array<double, 3>> frames;
    const std::string psnr_keys[3] = {
        "lavfi.psnr.psnr.y=", "lavfi.psnr.psnr.u=", "lavfi.psnr.psnr.v="};
    const std::string ssim_keys[3] = {"lavfi.ssim.Y=", "lavfi.ssim.U=", "lavfi.ssim.V="};
    const std::string* keys = filter == "psnr" ? psnr_keys : ssim_keys;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("frame:", 0) == 0) {
            frames.push_back({NAN, NAN, NAN});
            continue;
        }
        for (size_t p = 0; p < 3; ++p) {
            if (!frames.empty() && line.rfind(keys[p], 0) == 0) {
                frames.back()[p] = std::strtod(line.c_str() + keys[p].size(), nullptr);
            }
        }
    }
    return frames;
}

struct Pair {
    std::string name;
    int depth;
    std::string codec; // "" for a lossy copy made by a filter
};

// Makes the original `org` of the pair from ffmpeg's test source and its
// reconstruction `rec`, both Y4M files; skips the test when this ffmpeg
// cannot make the pair.
void make_pair(const Pair& pair, const std::string& org, const std::string& rec) {
    const std::string format = pair.depth == 8 ? "yuv420p" : "yuv420p10le";
    // ffmpeg writes high-bit-depth Y4M only when told that it may.
    const std::string y4m = " -pix_fmt " + format + " -strict -1 -f yuv4mpegpipe ";
    RunResult r = ffmpeg("-f lavfi -i testsrc2=size=352x288:rate=25 -frames:v " +
                         std::to_string(FRAMES) + y4m + shell_quote(org));
    ASSERT_EQ(r.exit_status, 0) << r.err;
    if (pair.codec.empty()) {
        r = ffmpeg("-i " + shell_quote(org) + " -vf noise=alls=20:allf=t" + y4m + shell_quote(rec));
        ASSERT_EQ(r.exit_status, 0) << r.err;
    } else {
        const std::string coded = rec + ".mkv";
        r = ffmpeg("-i " + shell_quote(org) + " -c:v " + pair.codec + " -preset ultrafast -crf 32" +
                   " -pix_fmt " + format + " " + shell_quote(coded));
        if (r.exit_status != 0) {
            GTEST_SKIP() << pair.codec << " does not encode " << format << " here: " << r.err;
        }
        r = ffmpeg("-i " + shell_quote(coded) + y4m + shell_quote(rec));
        ASSERT_EQ(r.exit_status, 0) << r.err;
    }
}

std::vector<Pair> pairs() {
    return {Pair{"noise_10bit", 10, ""}, Pair{"noise_8bit", 8, ""},
            Pair{"libx264_10bit", 10, "libx264"}, Pair{"libx264_8bit", 8, "libx264"},
            Pair{"libx265_10bit", 10, "libx265"}};
}

std::string pair_name(const ::testing::TestParamInfo<Pair>& pair) {
    return pair.param.name;
}

// A test on the pair of its parameter, made in SetUp (in dir, as org and rec);
// skipped when ffmpeg or its encoder is missing.
class FfmpegPairTest : public ::testing::TestWithParam<Pair> {
  protected:
    void SetUp() override {
        if (!program_on_path("ffmpeg")) {
            GTEST_SKIP() << "ffmpeg is not on the PATH";
        }
        if (!pair.codec.empty() && !ffmpeg_has_encoder(pair.codec)) {
            GTEST_SKIP() << "this ffmpeg has no " << pair.codec << " encoder";
        }
        make_pair(pair, org, rec);
    }

    const Pair pair = GetParam();
    TempDir dir;
    const std::string org = dir.file("orig.y4m");
    const std::string rec = dir.file("rec.y4m");
};

class FfmpegPsnr : public FfmpegPairTest {};

TEST_P(FfmpegPsnr, WholePictureReportsAgreeWithThePsnrFilterFrameByFrame) {
    // The header tells the depth: C420p10 for 10 bits, none or C420jpeg for 8.
    const std::vector<uint8_t> head = read_file(org);
    const std::string header(head.begin(), head.begin() + 64);
    EXPECT_EQ(header.find("C420p10") != std::string::npos, pair.depth == 10) << header;

    std::string roi;
    for (int k = 0; k < FRAMES; ++k) {
        roi += std::to_string(k) + " 1 0 0 352 288\n";
    }
    write_file(dir.file("roi.txt"), roi);
    const RunResult r =
        run_program(ROI_QUALITY_PATH, {"352", "288", org, rec, dir.file("roi.txt")});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const model::Report report = model::parse_report(r.out);
    ASSERT_TRUE(report.well_formed) << r.out;

    const std::vector<std::array<double, 3>> expected =
        ffmpeg_measure("psnr", rec, org, dir.file("psnr_metadata.txt"));
    ASSERT_EQ(expected.size(), static_cast<size_t>(FRAMES));
    ASSERT_EQ(report.frames.size(), expected.size()) << r.out;
    for (size_t f = 0; f < expected.size(); ++f) {
        for (size_t p = 0; p < 3; ++p) {
            SCOPED_TRACE("frame " + std::to_string(f) + " plane " + "YUV"[p]);
            ASSERT_TRUE(std::isfinite(expected[f][p]));
            // A lossy copy: far from identical, far from noise.
            EXPECT_GT(expected[f][p], 20.0);
            EXPECT_LT(expected[f][p], 60.0);
            EXPECT_NEAR(report.frames[f][p], expected[f][p], 0.0001 + 0.00005 + 0.0000005);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Pairs, FfmpegPsnr, ::testing::ValuesIn(pairs()), pair_name);

// The JSON report's frame figures do not depend on the rectangles: the
// frames here list two small ones (and one none), and the whole-frame PSNR
// and SSIM agree with the psnr and ssim filters, which print six decimals:
// within 0.0001 dB and 0.00001, plus their rounding.
class FfmpegFrameFigures : public FfmpegPairTest {};

TEST_P(FfmpegFrameFigures, JsonFramePsnrAndSsimAgreeWithThePsnrAndSsimFilters) {
    std::string roi;
    for (int k = 0; k < FRAMES; ++k) {
        roi += std::to_string(k) + (k == 3 ? "\n" : " 1 17 9 40 31 2 100 200 63 50\n");
    }
    write_file(dir.file("roi.txt"), roi);
    const std::string json = dir.file("report.json");
    const RunResult r = run_program(ROI_QUALITY_PATH, {"--ssim", "--json=" + json, "352", "288",
                                                       org, rec, dir.file("roi.txt")});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::map<std::string, std::string> v = report_map(report_values("json", json));
    const std::vector<std::array<double, 3>> psnr =
        ffmpeg_measure("psnr", rec, org, dir.file("psnr_metadata.txt"));
    const std::vector<std::array<double, 3>> ssim =
        ffmpeg_measure("ssim", rec, org, dir.file("ssim_metadata.txt"));
    ASSERT_EQ(psnr.size(), static_cast<size_t>(FRAMES));
    ASSERT_EQ(ssim.size(), static_cast<size_t>(FRAMES));
    ASSERT_EQ(v.at("frame_count"), std::to_string(FRAMES));
    const char* const planes[3] = {"y", "u", "v"};
    for (size_t f = 0; f < psnr.size(); ++f) {
        for (size_t p = 0; p < 3; ++p) {
            SCOPED_TRACE("frame " + std::to_string(f) + " plane " + "YUV"[p]);
            const std::string key = "frames." + std::to_string(f) + ".metrics.frame_";
            EXPECT_GT(ssim[f][p], 0.2);
            EXPECT_LT(ssim[f][p], 0.9999);
            EXPECT_NEAR(report_value_number(v.at(key + "psnr_" + planes[p])), psnr[f][p],
                        0.0001 + 0.0000005);
            EXPECT_NEAR(report_value_number(v.at(key + "ssim_" + planes[p])), ssim[f][p],
                        0.00001 + 0.0000005);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Pairs, FfmpegFrameFigures, ::testing::ValuesIn(pairs()), pair_name);

} // namespace
