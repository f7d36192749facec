// The JSON and CSV reports end to end: what the built program writes, read
// back by Python's json and csv modules and compared with the sample model;
// the standard report unchanged beside them; the reports on the standard
// output; the mistakes refused before anything is written; a failed run
// leaving no report.

#include "figures_model.h"
#include "fixed4_split.h"
#include "measure.h"
#include "report_values.h"
#include "test_plane.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Runs the built program on small generated sequences and checks its JSON and CSV reports against
// figures computed separately from the same bytes. The fixture writes the input files into a
// temporary directory. Tests build a command line, run it, and read a report back as dotted keys
// with their JSON text, or as CSV rows. Expected values come from the model, which reads the
// in-memory sequences rather than the files, so the ROI text on disk and the rectangles given to
// the model have to describe the same thing. Other tests compare messages, exit status and the
// directory listing before and after a run.
const std::string QUALITY = ROI_QUALITY_PATH;
using Bytes = std::vector<uint8_t>;

// A figure as the JSON gives it: null when the model leaves it undefined,
// else the model's value (within `tolerance`).
void expect_figure(const std::string& text, double expected, double tolerance,
                   const std::string& what) {
    // JSON has no number for NaN or infinity, so both an undefined figure and an infinite PSNR (no
    // difference at all) are expected as null. A tolerance of exactly 0.0 asks for the identical
    // double, which also requires that the number's text loses no digits.
    if (std::isnan(expected) || std::isinf(expected)) {
        EXPECT_EQ(text, "null") << what;
    } else if (tolerance == 0.0) {
        EXPECT_EQ(report_value_number(text), expected) << what;
    } else {
        EXPECT_NEAR(report_value_number(text), expected, tolerance) << what;
    }
}

// A reconstruction near the original: each byte moved by -3 ... 3 within
// 0 ... 255, so that the SSIMs are well above 0.
Bytes near_copy(const Bytes& original, uint32_t seed) {
    // The fixed seed repeats the same noise in each run. The sum is formed as an int and clamped
    // before the cast: 254 + 3 = 257 becomes 255, where a bare cast to a byte would wrap it to 1
    // and give a huge error.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> noise(-3, 3);
    Bytes copy = original;
    for (uint8_t& byte : copy) {
        byte = static_cast<uint8_t>(std::min(255, std::max(0, byte + noise(random))));
    }
    return copy;
}

// Frame `f` of a raw 8-bit sequence as a picture.
void load_frame(TestPicture& picture, const Bytes& sequence, int32_t w, int32_t h, int f) {
    // Frames are stored one after another as Y, U, V, each chroma plane a quarter of the luma. For
    // 40x24 that is 960 + 240 + 240 = 1440 bytes, so frame 2 starts at byte 2880. The picture must
    // have been made with the same w and h, and the sequence must hold frame f in full.
    const size_t luma = static_cast<size_t>(w) * static_cast<size_t>(h);
    const size_t chroma = luma / 4;
    const auto start = sequence.begin() +
                       static_cast<std::ptrdiff_t>(static_cast<size_t>(f) * (luma + 2 * chroma));
    picture.y.set_samples(Bytes(start, start + static_cast<std::ptrdiff_t>(luma)));
    picture.u.set_samples(Bytes(start + static_cast<std::ptrdiff_t>(luma),
                                start + static_cast<std::ptrdiff_t>(luma + chroma)));
    picture.v.set_samples(Bytes(start + static_cast<std::ptrdiff_t>(luma + chroma),
                                start + static_cast<std::ptrdiff_t>(luma + 2 * chroma)));
}

// The order of these names is the order of the model's region and plane indices and of the metrics
// in the reports; the tests use one index for all three.
const char* const REGIONS[] = {"roi", "background", "frame"};
const char* const PLANES[] = {"y", "u", "v"};

// Builds the names in report order: all PSNRs first, then the SSIMs, and within each kind region
// by region, plane by plane. The tests take a name's position m apart again, so the order matters:
// m = 13 is an SSIM (m >= 9), region 13 / 3 % 3 = 1 and plane 13 % 3 = 1, which is
// background_ssim_u.
std::vector<std::string> metric_names(bool with_ssim) {
    std::vector<std::string> names;
    for (const char* kind : {"psnr", "ssim"}) {
        if (std::string(kind) == "ssim" && !with_ssim) {
            break;
        }
        for (const char* region : REGIONS) {
            for (const char* plane : PLANES) {
                names.push_back(std::string(region) + "_" + kind + "_" + plane);
            }
        }
    }
    return names;
}

// NaN stands for a figure with no samples to measure; the tests turn it into null or nan. The peak
// term 65025 is 255 squared, so this holds for 8-bit samples only.
double model_psnr(const ModelSums& sums) {
    return sums.n > 0 ? psnr_from_ssd(sums.ssd, sums.n, 65025.0) : std::nan("");
}
// The plain mean over the windows. A region can have samples and still no window, and then its
// PSNR is defined while its SSIM is NaN.
double model_ssim(const ModelSums& sums) {
    return sums.windows > 0 ? sums.ssim_sum / static_cast<double>(sums.windows) : std::nan("");
}

// Holds the input files of a 40x24 run of four frames and the bytes they were written from. A test
// may overwrite an input for its own case, but the model goes on using the bytes and rectangles
// kept here.
class Reports : public ::testing::Test {
  protected:
    static constexpr int32_t W = 40;
    static constexpr int32_t H = 24;
    static constexpr int FRAMES = 4;

    // Writes the four inputs that args() names. The reconstruction must differ from the original
    // only slightly, and the seeds are fixed, so the expected figures are the same in each run.
    void SetUp() override {
        original_ = make_sequence(W, H, FRAMES, 21);
        reconstructed_ = near_copy(original_, 5);
        org_ = dir_.file("org.yuv");
        rec_ = dir_.file("rec.yuv");
        roi_ = dir_.file("roi.txt");
        strm_ = dir_.file("strm.bin");
        write_file(org_, original_);
        write_file(rec_, reconstructed_);
        // Overlapping rectangles of two ids, a rectangle under 8 samples at
        // odd coordinates and one with a zero side; a line with no
        // rectangle; a frame whose rectangle hides nothing of the
        // background's windows; no line for the last frame.
        write_file(roi_, std::string("0 1=(3,5,17,11) 2=(8,4,20,16) 3=(31,1,5,7) 4=(0,0,0,9)\n"
                                     "1\n"
                                     "2 2=(0,0,40,24)\n"));
        write_file(strm_, std::string(1234, 'x'));
    }

    // The rectangles of each frame's line, and whether it had one.
    std::vector<std::vector<RoiRect>> frame_rects() const {
        // Each entry is id, x, y, width, height and repeats the ROI text written by SetUp; change
        // the two together. Frame 1, whose line has no rectangle, and frame 3, which has no line,
        // both give an empty list.
        return {{{1, 3, 5, 17, 11}, {2, 8, 4, 20, 16}, {3, 31, 1, 5, 7}, {4, 0, 0, 0, 9}},
                {},
                {{2, 0, 0, 40, 24}},
                {}};
    }

    // Computes the expected sums of each frame from the in-memory bytes, without running the
    // program, so that an error in the program's own reading or summing shows up as a difference.
    std::vector<ModelFrame> model(bool with_ssim) const {
        std::vector<ModelFrame> frames;
        for (int f = 0; f < FRAMES; ++f) {
            TestPicture o(W, H);
            TestPicture r(W, H);
            load_frame(o, original_, W, H, f);
            load_frame(r, reconstructed_, W, H, f);
            frames.push_back(model_figures(o.picture, r.picture,
                                           frame_rects()[static_cast<size_t>(f)], with_ssim));
        }
        return frames;
    }

    // Puts the options first and then the positional arguments: width, height, original,
    // reconstruction, ROI file, spatial stages, temporal stages, skip, stream and frame rate. A
    // test that needs other stages or no stream has to spell out its own list.
    std::vector<std::string> args(const std::vector<std::string>& options) const {
        std::vector<std::string> all = options;
        for (const std::string& a :
             {std::string("40"), std::string("24"), org_, rec_, roi_, std::string("0"),
              std::string("0"), std::string("0"), strm_, std::string("25")}) {
            all.push_back(a);
        }
        return all;
    }

    TempDir dir_;
    Bytes original_;
    Bytes reconstructed_;
    std::string org_;
    std::string rec_;
    std::string roi_;
    std::string strm_;
};

TEST_F(Reports, JsonAndCsvHoldEveryFigureOfTheModel) {
    const std::string json = dir_.file("report.json");
    const std::string csv = dir_.file("report.csv");
    // The run without reports gives the baseline: the later run with reports must print exactly
    // the same standard output.
    const RunResult plain = run_program(QUALITY, args({"--quiet"}));
    ASSERT_EQ(plain.exit_status, 0) << plain.err;
    const RunResult r =
        run_program(QUALITY, args({"--quiet", "--json=" + json, "--csv=" + csv, "--ssim"}));
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, plain.out) << "the standard report changed";
    EXPECT_EQ(r.err, "");

    // The flat list keeps the order of the file and serves the checks of key order. The map made
    // from it gives lookup by key but loses that order, so both are needed.
    const ReportValues flat = report_values("json", json);
    const std::map<std::string, std::string> v = report_map(flat);
    // The keys of the top level and of the parameters, in their order.
    std::vector<std::string> top;
    // A name is added only when it differs from the one before, so the many params.* entries give
    // a single "params". A key without a dot is taken whole, since substr with npos runs to the
    // end. A section split in two would appear twice and fail the comparison.
    for (const auto& [key, value] : flat) {
        const std::string head = key.substr(0, key.find('.'));
        if (top.empty() || top.back() != head) {
            top.push_back(head);
        }
    }
    EXPECT_EQ(top,
              (std::vector<std::string>{"tool", "version", "params", "frames", "pooled_metrics",
                                        "ids", "frame_count", "bit_rate_kbps"}));
    EXPECT_EQ(v.at("tool"), "\"roi_quality\"");
    // The keys of a frame, of its sums, of a pool, and the ids in ascending
    // order.
    const auto keys_under = [&](const std::string& prefix) {
        // Collects the next part of each key below the prefix, again once per run of equal names:
        // under "frames.0." the key "frames.0.sums.roi_n_y" gives "sums". The prefix must end in a
        // dot, or "ids.1" would also match an id 10.
        std::vector<std::string> keys;
        for (const auto& [key, value] : flat) {
            if (key.rfind(prefix, 0) == 0) {
                const std::string rest = key.substr(prefix.size());
                const std::string head = rest.substr(0, rest.find('.'));
                if (keys.empty() || keys.back() != head) {
                    keys.push_back(head);
                }
            }
        }
        return keys;
    };
    EXPECT_EQ(
        keys_under("frames.0."),
        (std::vector<std::string>{"frameNum", "originalFrame", "rects", "metrics", "sums", "ids"}));
    // The squared error and the sample count of a plane stand side by side, so the expected order
    // is ssd, n for y, then for u, then for v, region after region.
    std::vector<std::string> sum_keys;
    for (const char* region : {"roi", "background", "frame"}) {
        for (const char* plane : {"y", "u", "v"}) {
            sum_keys.push_back(std::string(region) + "_ssd_" + plane);
            sum_keys.push_back(std::string(region) + "_n_" + plane);
        }
    }
    EXPECT_EQ(keys_under("frames.0.sums."), sum_keys);
    EXPECT_EQ(keys_under("frames.0.ids."), (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(
        keys_under("frames.0.ids.2."),
        (std::vector<std::string>{"psnr_y", "psnr_u", "psnr_v", "ssim_y", "ssim_u", "ssim_v"}));
    EXPECT_EQ(keys_under("pooled_metrics.roi_psnr_u."),
              (std::vector<std::string>{"mean", "min", "max", "overall", "frames"}));
    EXPECT_EQ(keys_under("pooled_metrics.frame_ssim_v."),
              (std::vector<std::string>{"mean", "min", "max", "frames"}));
    EXPECT_EQ(keys_under("ids."), (std::vector<std::string>{"1", "2", "3", "4"}));
    // The values are the JSON text, so numbers stand bare and strings keep their quotes. The
    // vector is compared in order, which checks the sequence of the parameters as well as their
    // values.
    const std::vector<std::pair<std::string, std::string>> params = {
        {"width", "40"},
        {"height", "24"},
        {"compared_width", "40"},
        {"compared_height", "24"},
        {"bit_depth", "8"},
        {"peak", "255"},
        {"spatial_stages", "0"},
        {"temporal_stages", "0"},
        {"skip", "0"},
        {"original", "\"" + org_ + "\""},
        {"reconstructed", "\"" + rec_ + "\""},
        {"roi", "\"" + roi_ + "\""},
        {"stream", "\"" + strm_ + "\""},
        {"fps", "25"}};
    ReportValues seen_params;
    for (const auto& [key, value] : flat) {
        if (key.rfind("params.", 0) == 0) {
            // 7 is the length of "params.".
            seen_params.emplace_back(key.substr(7), value);
        }
    }
    EXPECT_EQ(seen_params, params);
    EXPECT_EQ(v.at("frame_count"), "4");
    // The bit rate of the standard report's summary line.
    const std::string summary = plain.out.substr(plain.out.rfind("\n\n", plain.out.size() - 3) + 2);
    char rate[FIXED4_TEXT_SIZE];
    // The summary's first field is formatted text, so the JSON number goes through fixed4_format
    // before the two are compared.
    EXPECT_EQ(summary.substr(0, summary.find('\t')),
              fixed4_format(report_value_number(v.at("bit_rate_kbps")), rate));

    // The local variable hides the member function of the same name from here on, hence this->.
    const std::vector<ModelFrame> model = this->model(true);
    const std::vector<std::string> metrics = metric_names(true);
    const ReportValues rows = report_values("csv", csv);
    // One header row and one row for each of the four frames. A row's first column is in first,
    // and the remaining columns are in second, joined by tabs.
    ASSERT_EQ(rows.size(), static_cast<size_t>(FRAMES) + 1);
    std::string header_tabs = "original_frame\trects";
    for (const std::string& m : metrics) {
        header_tabs += "\t" + m;
    }
    EXPECT_EQ(rows[0].first, "frame");
    EXPECT_EQ(rows[0].second, header_tabs);
    // Rectangles are counted as listed: frame 0 has 4 although one of them has a zero side and
    // covers no sample.
    const int rect_counts[FRAMES] = {4, 0, 1, 0};
    for (int f = 0; f < FRAMES; ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        const std::string p = "frames." + std::to_string(f) + ".";
        EXPECT_EQ(v.at(p + "frameNum"), std::to_string(f));
        EXPECT_EQ(v.at(p + "originalFrame"), std::to_string(f));
        EXPECT_EQ(v.at(p + "rects"), std::to_string(rect_counts[f]));
        // The metrics in their order, each the model's figure.
        std::vector<std::string> keys;
        std::vector<std::string> csv_fields;
        // Row f + 1, because row 0 is the header.
        std::istringstream fields(rows[static_cast<size_t>(f) + 1].second);
        std::string field;
        while (std::getline(fields, field, '\t')) {
            csv_fields.push_back(field);
        }
        // The two extra fields are the original frame number and the rectangle count, which come
        // before the metrics; this is also why metric m is read from field m + 2 below.
        ASSERT_EQ(csv_fields.size(), metrics.size() + 2);
        EXPECT_EQ(rows[static_cast<size_t>(f) + 1].first, std::to_string(f));
        EXPECT_EQ(csv_fields[1], std::to_string(rect_counts[f]));
        for (const auto& [key, value] : flat) {
            if (key.rfind(p + "metrics.", 0) == 0) {
                // 8 is the length of "metrics.", which follows the frame's prefix.
                keys.push_back(key.substr(p.size() + 8));
            }
        }
        EXPECT_EQ(keys, metrics);
        for (size_t m = 0; m < metrics.size(); ++m) {
            // Undoes the order of metric_names: m = 7 gives region 2 (frame) and plane 1 (u) as a
            // PSNR, and m = 16 the same region and plane as an SSIM.
            const int region = static_cast<int>(m / 3) % 3;
            const int plane = static_cast<int>(m % 3);
            const ModelSums& sums = model[static_cast<size_t>(f)].region[region][plane];
            const double expected = m < 9 ? model_psnr(sums) : model_ssim(sums);
            const double got = report_value_number(v.at(p + "metrics." + metrics[m]));
            const double from_csv = std::strtod(csv_fields[m + 2].c_str(), nullptr);
            SCOPED_TRACE(metrics[m]);
            // An undefined figure is spelled differently in the two reports, null in JSON and nan
            // in CSV, so the text is compared; NaN would not compare equal to itself as a number.
            if (std::isnan(expected)) {
                EXPECT_EQ(v.at(p + "metrics." + metrics[m]), "null");
                EXPECT_EQ(csv_fields[m + 2], "nan");
            } else if (m < 9) {
                // PSNRs must match to the last bit, since they come from whole-number sums.
                EXPECT_EQ(got, expected);
                EXPECT_EQ(from_csv, expected);
            } else {
                // An SSIM is a mean of rounded doubles and can shift in its last digits with the
                // order of addition, so it gets a small tolerance against the model. The two
                // reports print the same number, so between them there is none.
                EXPECT_NEAR(got, expected, 1e-12);
                EXPECT_EQ(from_csv, got);
            }
        }
        for (int region = 0; region < 3; ++region) {
            for (int plane = 0; plane < 3; ++plane) {
                const ModelSums& sums = model[static_cast<size_t>(f)].region[region][plane];
                const std::string ssd_key = p + "sums." + REGIONS[region] + "_ssd_" + PLANES[plane];
                const std::string n_key = p + "sums." + REGIONS[region] + "_n_" + PLANES[plane];
                // Whole numbers of this size are exact in a double: even 960 luma samples that all
                // differ by 255 sum to 62424000, far below 2^53.
                EXPECT_EQ(report_value_number(v.at(ssd_key)), sums.ssd) << ssd_key;
                EXPECT_EQ(report_value_number(v.at(n_key)), sums.n) << n_key;
            }
        }
        // Every id of the line, none of another.
        for (const auto& [id, sums] : model[static_cast<size_t>(f)].ids) {
            const std::string q = p + "ids." + std::to_string(id) + ".";
            for (int plane = 0; plane < 3; ++plane) {
                const std::string psnr = q + "psnr_" + PLANES[plane];
                const std::string ssim = q + "ssim_" + PLANES[plane];
                expect_figure(v.at(psnr), model_psnr(sums[static_cast<size_t>(plane)]), 0.0, psnr);
                expect_figure(v.at(ssim), model_ssim(sums[static_cast<size_t>(plane)]), 1e-12,
                              ssim);
            }
        }
        // The loop above finds the ids that should be there; this count catches surplus ones.
        // Frame 0 has four ids with three PSNRs and three SSIMs each, 24 values. An empty ids
        // object is listed under the key without the trailing dot, so it counts as 0.
        size_t id_values = 0;
        for (const auto& [key, value] : flat) {
            id_values += key.rfind(p + "ids.", 0) == 0 ? 1u : 0u;
        }
        EXPECT_EQ(id_values, 6 * model[static_cast<size_t>(f)].ids.size());
    }
    // A frame without a line: 0 in the standard report, undefined here.
    EXPECT_EQ(v.at("frames.3.metrics.roi_psnr_y"), "null");
    // An empty object is reported as one entry of its own, with the text {}.
    EXPECT_EQ(v.at("frames.1.ids"), "{}");

    // The pools over the frames that define each figure.
    for (size_t m = 0; m < metrics.size(); ++m) {
        SCOPED_TRACE(metrics[m]);
        const int region = static_cast<int>(m / 3) % 3;
        const int plane = static_cast<int>(m % 3);
        double sum = 0.0;
        double ssd = 0.0;
        double n = 0.0;
        // Starting from the infinities lets the first defined value replace both bounds. They are
        // not compared if no frame defines the figure.
        double lo = INFINITY;
        double hi = -INFINITY;
        int frames = 0;
        for (const ModelFrame& frame : model) {
            const ModelSums& sums = frame.region[region][plane];
            const double value = m < 9 ? model_psnr(sums) : model_ssim(sums);
            // An undefined frame is left out altogether instead of counting as 0: roi_psnr_y is
            // averaged over frames 0 and 2 only, the ones with rectangles.
            if (std::isnan(value)) {
                continue;
            }
            sum += value;
            ssd += sums.ssd;
            n += sums.n;
            lo = std::min(lo, value);
            hi = std::max(hi, value);
            ++frames;
        }
        const std::string q = "pooled_metrics." + metrics[m] + ".";
        EXPECT_EQ(v.at(q + "frames"), std::to_string(frames));
        // Leaves before the division by the frame count, which would be 0 here.
        if (frames == 0) {
            EXPECT_EQ(v.at(q + "mean"), "null");
            continue;
        }
        EXPECT_NEAR(report_value_number(v.at(q + "mean")), sum / frames, 1e-12);
        EXPECT_NEAR(report_value_number(v.at(q + "min")), lo, 1e-12);
        EXPECT_NEAR(report_value_number(v.at(q + "max")), hi, 1e-12);
        if (m < 9) {
            // The overall PSNR comes from the summed errors and samples, not from the frames'
            // PSNRs. For two equal-sized frames with mean squared errors of 1 and 100, the mean of
            // the PSNRs is about 38.1 dB, but the overall figure, from an error of 50.5, is about
            // 31.1 dB. SSIM has no such figure, so its key must be absent.
            EXPECT_EQ(report_value_number(v.at(q + "overall")), psnr_from_ssd(ssd, n, 65025.0));
        } else {
            EXPECT_EQ(v.count(q + "overall"), 0u);
        }
    }
    // Id 2 is on two lines, ids 1, 3 and 4 on one; id 4 has no sample.
    EXPECT_EQ(v.at("ids.2.psnr_y.frames"), "2");
    EXPECT_EQ(v.at("ids.1.psnr_y.frames"), "1");
    EXPECT_EQ(v.at("ids.4.psnr_y.frames"), "0");
    EXPECT_EQ(v.at("ids.4.psnr_y.mean"), "null");
    // The rectangle of id 3 is 5x7, too small for an 8x8 window, so its SSIM has no frame even
    // though the id has samples.
    EXPECT_EQ(v.at("ids.3.ssim_y.frames"), "0");
    // Nothing else was left in the directory.
    EXPECT_EQ(directory_entries(dir_),
              (std::vector<std::string>{"org.yuv", "rec.yuv", "report.csv", "report.json",
                                        "roi.txt", "strm.bin"}));
}

TEST_F(Reports, WithoutSsimTheReportsHoldThePsnrFiguresOnly) {
    const std::string json = dir_.file("report.json");
    const RunResult r = run_program(QUALITY, args({"--quiet", "--json=" + json}));
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const std::map<std::string, std::string> v = report_map(report_values("json", json));
    // Without --ssim the keys must be missing, not null, so they are counted; at() would throw on
    // a missing key. The two PSNR keys after them show that the names are looked up in the right
    // form.
    EXPECT_EQ(v.count("frames.0.metrics.roi_ssim_y"), 0u);
    EXPECT_EQ(v.count("pooled_metrics.frame_ssim_v.mean"), 0u);
    EXPECT_EQ(v.count("frames.0.ids.1.ssim_y"), 0u);
    EXPECT_EQ(v.count("frames.0.metrics.frame_psnr_v"), 1u);
    EXPECT_EQ(v.count("ids.1.psnr_v.overall"), 1u);
}

// "-" puts a report on the standard output in place of the standard report.
TEST_F(Reports, TheStandardOutputTakesOneReport) {
    for (const std::string& kind : {std::string("json"), std::string("csv")}) {
        SCOPED_TRACE(kind);
        const RunResult r = run_program(QUALITY, args({"--quiet", "--" + kind + "=-"}));
        ASSERT_EQ(r.exit_status, 0) << r.err;
        const std::string path = dir_.file("stdout." + kind);
        // The reader takes a path, so the captured output is first saved to a file.
        write_file(path, r.out);
        const ReportValues flat = report_values(kind, path);
        ASSERT_FALSE(flat.empty());
        if (kind == "json") {
            EXPECT_EQ(report_map(flat).at("frame_count"), "4");
        } else {
            // The header and four frames.
            EXPECT_EQ(flat.size(), 5u);
        }
        // The standard report has a blank line before its summary, which the reports do not, so a
        // blank line would betray it in the output.
        EXPECT_EQ(r.out.find("\n\n"), std::string::npos) << "the standard report was printed";
    }
    // The other report still goes to its file.
    const std::string json = dir_.file("beside.json");
    const RunResult r = run_program(QUALITY, args({"--quiet", "--csv=-", "--json=" + json}));
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(report_map(report_values("json", json)).at("frame_count"), "4");
}

// Mistakes are refused before any file is written: the message, the usage
// text for a mistake of the command line, status 1, and the directory as it
// was.
TEST_F(Reports, MistakesAreRefusedBeforeAnythingIsWritten) {
    // The usage text contains the program's path, so it is built from the same path the program is
    // run with.
    const std::string usage = roi_quality_usage_text(QUALITY);
    const std::string same = dir_.file("same.out");
    struct Case {
        std::vector<std::string> options;
        std::string err;
    };
    // The first four cases are mistakes of the command line itself and end with the usage text;
    // the others concern files and do not. The new.json case names a file that does not exist yet
    // by two spellings, so the clash has to be found without the file being there, and the message
    // quotes the JSON option's path. When a report clashes with an input, the message gives the
    // report's path as typed.
    const std::vector<Case> cases = {
        {{"--ssim"},
         "\nERROR: option '--ssim' adds figures to a report: give '--json' or '--csv' too!\n\n" +
             usage},
        {{"--json=" + same, "--csv=" + same},
         "\nERROR: the JSON and the CSV report cannot go to the same file ('" + same + "')!\n\n" +
             usage},
        {{"--json=" + dir_.file("new.json"), "--csv=" + dir_.path() + "/./new.json"},
         "\nERROR: the JSON and the CSV report cannot go to the same file ('" +
             dir_.file("new.json") + "')!\n\n" + usage},
        {{"--json=-", "--csv=-"},
         "\nERROR: the JSON and the CSV report cannot go to the same file ('-')!\n\n" + usage},
        {{"--json=" + org_},
         "\nERROR: JSON report '" + org_ + "' is the same file as original file '" + org_ +
             "'; refusing to overwrite it!\n\n"},
        {{"--csv=" + dir_.path() + "/./rec.yuv"},
         "\nERROR: CSV report '" + dir_.path() +
             "/./rec.yuv' is the same file as reconstructed file '" + rec_ +
             "'; refusing to overwrite it!\n\n"},
        {{"--json=" + roi_},
         "\nERROR: JSON report '" + roi_ + "' is the same file as ROI description file '" + roi_ +
             "'; refusing to overwrite it!\n\n"},
        {{"--csv=" + strm_},
         "\nERROR: CSV report '" + strm_ + "' is the same file as coded stream '" + strm_ +
             "'; refusing to overwrite it!\n\n"},
        {{"--json=" + dir_.file("missing/report.json")},
         "\nERROR: cannot open JSON report '" + dir_.file("missing/report.json") +
             "' (No such file or directory)!\n\n"},
    };
    // Taken once before the loop, so a file left by one case also fails the cases after it.
    const std::vector<std::string> before = directory_entries(dir_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.back());
        const RunResult r = run_program(QUALITY, args(c.options));
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(directory_entries(dir_), before);
    }
    // The listing compares names only; reading the sequences back shows that naming one as a
    // report did not truncate or change it.
    EXPECT_EQ(read_file(org_), original_);
    EXPECT_EQ(read_file(rec_), reconstructed_);
}

// A run that fails on its third frame leaves the reports it would have
// replaced as they were, and no temporary file.
TEST_F(Reports, AFailedRunLeavesNoReport) {
    // The third line puts a rectangle at x = 36 with width 8, which ends at 44, beyond the width
    // of 40. The first two frames are valid, so the run has already begun when it fails.
    write_file(roi_, std::string("0 1 0 0 8 8\n1 1 0 0 8 8\n2 1 36 0 8 8\n"));
    const std::string json = dir_.file("report.json");
    const std::string csv = dir_.file("report.csv");
    // Only the JSON report exists beforehand, so the test covers both outcomes: an old report
    // keeps its contents, and one that did not exist is not created.
    write_file(json, std::string("old json"));
    const RunResult r =
        run_program(QUALITY, args({"--quiet", "--ssim", "--json=" + json, "--csv=" + csv}));
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.err.find("lies outside the 40x24 picture"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(json), Bytes({'o', 'l', 'd', ' ', 'j', 's', 'o', 'n'}));
    EXPECT_FALSE(file_exists(csv));
    EXPECT_EQ(
        directory_entries(dir_),
        (std::vector<std::string>{"org.yuv", "rec.yuv", "report.json", "roi.txt", "strm.bin"}));
}

// Without a coded stream the rate and the frame rate are null; with
// spatial and temporal stages and a skip, the compared size and the original
// frame numbers follow them.
TEST_F(Reports, ParametersFollowTheStages) {
    const std::string json = dir_.file("report.json");
    // One spatial stage halves 40x24 to 20x12, so the reconstruction is written at that size, with
    // two frames. Its contents are unrelated to the original, which does not matter here: sizes,
    // counts and frame numbers are checked, not quality.
    Bytes reduced;
    for (int f = 0; f < 2; ++f) {
        const Bytes frame = make_sequence(20, 12, 1, static_cast<uint32_t>(40 + f));
        reduced.insert(reduced.end(), frame.begin(), frame.end());
    }
    write_file(rec_, reduced);
    // The rectangles are in the coordinates of the reduced picture; the second ends at x = 12 and
    // y = 10, inside 20x12.
    write_file(roi_, std::string("0 5 2 2 8 8\n1 5 4 2 8 8\n"));
    // The argument list is written out because args() would add the stream and the frame rate,
    // which have to be absent for the nulls below.
    const RunResult r = run_program(
        QUALITY, {"--quiet", "--json=" + json, "40", "24", org_, rec_, roi_, "1", "1", "1"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const std::map<std::string, std::string> v = report_map(report_values("json", json));
    EXPECT_EQ(v.at("params.compared_width"), "20");
    EXPECT_EQ(v.at("params.compared_height"), "12");
    EXPECT_EQ(v.at("params.spatial_stages"), "1");
    EXPECT_EQ(v.at("params.temporal_stages"), "1");
    EXPECT_EQ(v.at("params.skip"), "1");
    EXPECT_EQ(v.at("params.stream"), "null");
    EXPECT_EQ(v.at("params.fps"), "null");
    EXPECT_EQ(v.at("bit_rate_kbps"), "null");
    // With one temporal stage the original is read at every second frame, and the skip of 1 shifts
    // the start: frame f maps to 2f + 1, giving 1 and 3, the last of the four original frames.
    EXPECT_EQ(v.at("frames.0.originalFrame"), "1");
    EXPECT_EQ(v.at("frames.1.originalFrame"), "3");
    // 20 x 12 = 240 luma and 10 x 6 = 60 chroma samples; the 8x8 rectangle takes 64 of the luma
    // and leaves 176 to the background.
    EXPECT_EQ(v.at("frames.1.sums.frame_n_y"), "240");
    EXPECT_EQ(v.at("frames.1.sums.frame_n_u"), "60");
    EXPECT_EQ(v.at("frames.1.sums.roi_n_y"), "64");
    EXPECT_EQ(v.at("frames.1.sums.background_n_y"), "176");
    // The roi figure is the standard report's.
    const RunResult plain =
        run_program(QUALITY, {"--quiet", "40", "24", org_, rec_, roi_, "1", "1", "1"});
    char text[FIXED4_TEXT_SIZE];
    // Rebuilds the start of the standard report's row for frame 1, its number and then the luma
    // PSNR of the ROI, from the JSON value. The closing tab makes the whole field match, not just
    // its first digits.
    const std::string line =
        std::string("1\t") +
        fixed4_format(report_value_number(v.at("frames.1.metrics.roi_psnr_y")), text) + "\t";
    EXPECT_NE(plain.out.find(line), std::string::npos) << plain.out;
}

} // namespace
