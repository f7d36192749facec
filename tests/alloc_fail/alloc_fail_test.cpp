// Runs each program on a small complete run again and again with the
// allocator shim preloaded, making its first, then its second, then each
// further allocation fail, until a run makes fewer allocations than the one
// chosen to fail. Every run must end either with exit status 1 and one of the
// program's clear messages on the standard error stream, or, when the program
// can do without the memory (the C library then leaves a stream unbuffered),
// with exit status 0 and exactly the output of an undisturbed run. A failed
// run leaves no output file and no temporary file behind. An abort, a crash,
// another message or status, a success with different output, or a file left
// by a failed run is a failure.

#include "address_sanitizer.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

const std::string SHIM = ROI_ALLOC_FAIL_LIBRARY;
const std::string MALLOC_FAILED = "\nERROR: malloc failed!\n\n";

// Sets environment variables for the programs started while it lives; the
// test process itself has long been loaded, so LD_PRELOAD affects only them.
class ScopedEnvironment {
  public:
    explicit ScopedEnvironment(const std::map<std::string, std::string>& variables) {
        for (const auto& [name, value] : variables) {
            names_.push_back(name);
            setenv(name.c_str(), value.c_str(), 1);
        }
    }
    ~ScopedEnvironment() {
        for (const std::string& name : names_) {
            unsetenv(name.c_str());
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    std::vector<std::string> names_;
};

// What the shim tells about a run.
struct ShimReport {
    bool present = false;
    uint64_t allocations = 0;
    bool injected = false;
};

ShimReport read_report(const std::string& path) {
    ShimReport report;
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) {
        return report;
    }
    unsigned long long allocations = 0;
    int injected = 0;
    report.present =
        std::fscanf(file, "allocations=%llu injected=%d", &allocations, &injected) == 2;
    std::fclose(file);
    report.allocations = allocations;
    report.injected = injected == 1;
    return report;
}

// One complete run of a program and the files it writes.
struct Scenario {
    std::string program;
    std::vector<std::string> args;
    std::vector<std::string> outputs; // files the run writes; removed before each run
    std::set<std::string> messages;   // every standard error text a failed run may show
};

struct Outcome {
    RunResult result;
    ShimReport report;
    std::vector<std::vector<uint8_t>> outputs;
    std::vector<bool> exists;
    std::vector<std::string> hidden; // names beginning with '.' in the directory of the run
};

Outcome run_scenario(const Scenario& s, const std::map<std::string, std::string>& environment,
                     const TempDir& dir, const std::string& report_path) {
    for (const std::string& path : s.outputs) {
        std::remove(path.c_str());
    }
    std::remove(report_path.c_str());
    Outcome outcome;
    {
        const ScopedEnvironment scoped(environment);
        outcome.result = run_program(s.program, s.args);
    }
    outcome.report = read_report(report_path);
    for (const std::string& path : s.outputs) {
        outcome.exists.push_back(file_exists(path));
        outcome.outputs.push_back(file_exists(path) ? read_file(path) : std::vector<uint8_t>{});
    }
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        if (name[0] == '.') {
            outcome.hidden.push_back(name);
        }
    }
    return outcome;
}

// Fails each allocation of the scenario in turn; returns the messages seen.
std::set<std::string> fail_each_allocation(const Scenario& s, const TempDir& dir) {
    const std::string report_path = dir.file("shim_report");

    const Outcome baseline = run_scenario(s, {}, dir, report_path);
    EXPECT_EQ(baseline.result.exit_status, 0) << baseline.result.err;
    EXPECT_EQ(baseline.result.err, "");
    EXPECT_FALSE(baseline.report.present) << "the shim was loaded without being asked for";

    // With the shim loaded but nothing to fail, the run is undisturbed.
    const Outcome counting = run_scenario(
        s, {{"LD_PRELOAD", SHIM}, {"ROI_ALLOC_FAIL_REPORT", report_path}}, dir, report_path);
    EXPECT_TRUE(counting.report.present) << "the shim did not report; was it loaded?";
    EXPECT_FALSE(counting.report.injected);
    EXPECT_GE(counting.report.allocations, 1u);
    EXPECT_EQ(counting.result.exit_status, 0);
    EXPECT_EQ(counting.result.out, baseline.result.out);
    EXPECT_EQ(counting.outputs, baseline.outputs);

    std::set<std::string> seen;
    const uint64_t limit = counting.report.allocations + 1;
    for (uint64_t n = 1; n <= limit; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
        const Outcome o = run_scenario(s,
                                       {{"LD_PRELOAD", SHIM},
                                        {"ROI_ALLOC_FAIL_AT", std::to_string(n)},
                                        {"ROI_ALLOC_FAIL_REPORT", report_path}},
                                       dir, report_path);
        EXPECT_EQ(o.result.signal, 0) << "killed by signal " << o.result.signal << "\n"
                                      << o.result.err;
        EXPECT_TRUE(o.report.present) << "the process did not end normally";
        EXPECT_EQ(o.hidden, std::vector<std::string>{}) << "a temporary file was left";
        if (!o.report.injected) {
            // The run needed fewer allocations than n: the sequence is complete,
            // and the same run as the counting one.
            EXPECT_EQ(n, limit);
            EXPECT_EQ(o.result.exit_status, 0);
            EXPECT_EQ(o.result.out, baseline.result.out);
            EXPECT_EQ(o.outputs, baseline.outputs);
            return seen;
        }
        if (o.result.exit_status == 0) {
            // Done without the memory: the result must be the undisturbed one.
            EXPECT_EQ(o.result.out, baseline.result.out);
            EXPECT_EQ(o.result.err, "");
            EXPECT_EQ(o.outputs, baseline.outputs);
            continue;
        }
        EXPECT_EQ(o.result.exit_status, 1);
        EXPECT_EQ(o.result.out, "") << "a failed run printed part of its result";
        EXPECT_EQ(s.messages.count(o.result.err), 1u) << "unexpected message:\n" << o.result.err;
        for (size_t k = 0; k < s.outputs.size(); ++k) {
            EXPECT_FALSE(o.exists[k]) << "a failed run left its output " << s.outputs[k];
        }
        seen.insert(o.result.err);
    }
    ADD_FAILURE() << "the run made more allocations than the counting run";
    return seen;
}

class AllocationFailure : public ::testing::Test {
  protected:
    void SetUp() override {
#ifdef ROI_ADDRESS_SANITIZER
        GTEST_SKIP() << "AddressSanitizer owns the allocator: an LD_PRELOAD allocator shim cannot "
                        "be combined with it, so allocation failures are tested in the other "
                        "builds";
#endif
    }
    TempDir dir_;
};

TEST_F(AllocationFailure, EveryAllocationOfAnOverlayRunFailsCleanly) {
    const std::string in = dir_.file("in.yuv");
    const std::string roi = dir_.file("roi.txt");
    const std::string out = dir_.file("out.yuv");
    write_file(in, make_sequence(16, 8, 3, 61));
    // A line for each frame, so that the run warns of nothing; the last line
    // is longer than any line before it, so that the line buffer grows.
    write_file(roi, "0: 1=(0,0,16,8)\n1: 2=(2,2,4,4) 3=(8,0,8,8)\n2: 4=(1,1,6,6)" +
                        std::string(300, ' ') + "5=(0,0,16,8)\n");
    Scenario s;
    s.program = ROI_OVERLAY_PATH;
    s.args = {"16", "8", in, roi, out};
    s.outputs = {out};
    const std::set<std::string> opens = {
        "\nERROR: cannot open input file '" + in + "' (Cannot allocate memory)!\n\n",
        "\nERROR: cannot open ROI description file '" + roi + "' (Cannot allocate memory)!\n\n",
        "\nERROR: cannot open output file '" + out + "' (Cannot allocate memory)!\n\n",
    };
    s.messages = opens;
    s.messages.insert(MALLOC_FAILED);

    const std::set<std::string> seen = fail_each_allocation(s, dir_);
    // Each open and the Picture were reached by a failure, and reported.
    for (const std::string& message : s.messages) {
        EXPECT_EQ(seen.count(message), 1u) << "never seen:\n" << message;
    }
}

std::string usage_of_quality() {
    return roi_quality_usage_text(ROI_QUALITY_PATH);
}

TEST_F(AllocationFailure, EveryAllocationOfAQualityRunFailsCleanly) {
    // One spatial stage, a frame skipped and a coded stream: every allocation
    // the tool makes (four streams, two Pictures, the workspace) is reached.
    const std::string org = dir_.file("org.yuv");
    const std::string rec = dir_.file("rec.yuv");
    const std::string roi = dir_.file("roi.txt");
    const std::string strm = dir_.file("strm.bin");
    write_file(org, make_sequence(16, 16, 3, 67));
    write_file(rec, make_sequence(8, 8, 2, 71));
    write_file(roi, "0 1 0 0 8 8\n1 1 2 2 4 4\n");
    write_file(strm, std::string(1000, 's'));
    Scenario s;
    s.program = ROI_QUALITY_PATH;
    s.args = {"16", "16", org, rec, roi, "1", "0", "1", strm, "25"};
    for (const char* check : {"Cannot open original file!", "Cannot open reconstructed file!",
                              "Cannot open ROI description file!", "Cannot open stream!"}) {
        s.messages.insert(std::string("\nERROR: ") + check + "\n" + usage_of_quality());
    }
    s.messages.insert(MALLOC_FAILED);

    const std::set<std::string> seen = fail_each_allocation(s, dir_);
    for (const std::string& message : s.messages) {
        EXPECT_EQ(seen.count(message), 1u) << "never seen:\n" << message;
    }
}

TEST_F(AllocationFailure, EveryAllocationOfAQualityRunWithReportsFailsCleanly) {
    // Both reports with SSIM: the containers of the figures, the pools of
    // the ids and the two report files are allocated too. Every id appears
    // on the first line, so that nothing is allocated once a frame has been
    // printed.
    const std::string org = dir_.file("org.yuv");
    const std::string rec = dir_.file("rec.yuv");
    const std::string roi = dir_.file("roi.txt");
    const std::string json = dir_.file("report.json");
    const std::string csv = dir_.file("report.csv");
    write_file(org, make_sequence(16, 16, 2, 67));
    write_file(rec, make_sequence(16, 16, 2, 71));
    write_file(roi, "0 1 0 0 8 8 2 3 5 9 9\n1 2 2 2 12 12\n");
    Scenario s;
    s.program = ROI_QUALITY_PATH;
    s.args = {"--ssim", "--json=" + json, "--csv=" + csv, "16", "16", org, rec, roi};
    s.outputs = {json, csv};
    for (const char* check : {"Cannot open original file!", "Cannot open reconstructed file!",
                              "Cannot open ROI description file!"}) {
        s.messages.insert(std::string("\nERROR: ") + check + "\n" + usage_of_quality());
    }
    for (const std::string& report : {"JSON report '" + json, "CSV report '" + csv}) {
        s.messages.insert("\nERROR: cannot open " + report + "' (Cannot allocate memory)!\n\n");
    }
    s.messages.insert(MALLOC_FAILED);

    const std::set<std::string> seen = fail_each_allocation(s, dir_);
    for (const std::string& message : s.messages) {
        EXPECT_EQ(seen.count(message), 1u) << "never seen:\n" << message;
    }
}

TEST_F(AllocationFailure, AnOverlayRunWithoutAWholeFrameAllocatesNoPicture) {
    // A size far beyond any memory and an input smaller than one frame:
    // whichever allocation fails, it is one of opening the files, never the
    // Picture's ("malloc failed!"), and without a failure the run completes.
    const std::string in = dir_.file("in.yuv");
    const std::string roi = dir_.file("roi.txt");
    const std::string out = dir_.file("out.yuv");
    write_file(in, make_sequence(16, 8, 3, 73));
    write_file(roi, "0: 1=(0,0,16,8)\n");
    Scenario s;
    s.program = ROI_OVERLAY_PATH;
    s.args = {"--quiet", "2147483647", "2147483647", in, roi, out};
    s.outputs = {out};
    s.messages = {
        "\nERROR: cannot open input file '" + in + "' (Cannot allocate memory)!\n\n",
        "\nERROR: cannot open ROI description file '" + roi + "' (Cannot allocate memory)!\n\n",
        "\nERROR: cannot open output file '" + out + "' (Cannot allocate memory)!\n\n",
    };
    fail_each_allocation(s, dir_);
    EXPECT_TRUE(file_exists(out));
    EXPECT_TRUE(read_file(out).empty());
}

TEST_F(AllocationFailure, EveryAllocationOfTenBitY4mRunsFailsCleanly) {
    // Y4M inputs at 10 bits: the header read, the Y4M output of the overlay,
    // and roi_quality with a spatial stage, whose reduced reconstruction is
    // Y4M as well.
    const std::string in = dir_.file("in.y4m");
    const std::string rec = dir_.file("rec.y4m");
    const std::string roi = dir_.file("roi.txt");
    const std::string out = dir_.file("out.y4m");
    const std::string strm = dir_.file("strm.bin");
    write_file(in, make_y4m("YUV4MPEG2 W16 H16 F25:1 C420p10\n", make_sequence_16(16, 16, 3, 5, 10),
                            y4m_frame_bytes(16, 16, 10)));
    write_file(rec, make_y4m("YUV4MPEG2 W8 H8 F25:1 C420p10\n", make_sequence_16(8, 8, 2, 6, 10),
                             y4m_frame_bytes(8, 8, 10)));
    write_file(roi, "0 1 0 0 8 8\n1 1 2 2 4 4\n");
    write_file(strm, std::string(1000, 's'));

    Scenario overlay;
    overlay.program = ROI_OVERLAY_PATH;
    overlay.args = {"--quiet", "16", "16", in, roi, out};
    overlay.outputs = {out};
    overlay.messages = {
        "\nERROR: cannot open input file '" + in + "' (Cannot allocate memory)!\n\n",
        "\nERROR: cannot open ROI description file '" + roi + "' (Cannot allocate memory)!\n\n",
        "\nERROR: cannot open output file '" + out + "' (Cannot allocate memory)!\n\n",
        MALLOC_FAILED,
    };
    std::set<std::string> seen = fail_each_allocation(overlay, dir_);
    for (const std::string& message : overlay.messages) {
        EXPECT_EQ(seen.count(message), 1u) << "never seen:\n" << message;
    }

    Scenario quality;
    quality.program = ROI_QUALITY_PATH;
    quality.args = {"--quiet", "16", "16", in, rec, roi, "1", "0", "1", strm, "25"};
    for (const char* check : {"Cannot open original file!", "Cannot open reconstructed file!",
                              "Cannot open ROI description file!", "Cannot open stream!"}) {
        quality.messages.insert(std::string("\nERROR: ") + check + "\n" + usage_of_quality());
    }
    quality.messages.insert(MALLOC_FAILED);
    seen = fail_each_allocation(quality, dir_);
    for (const std::string& message : quality.messages) {
        EXPECT_EQ(seen.count(message), 1u) << "never seen:\n" << message;
    }
}

// The allocations of one undisturbed run, as the shim counts them.
uint64_t allocations_of(const std::string& program, const std::vector<std::string>& args,
                        const TempDir& dir) {
    const std::string report_path = dir.file("shim_report");
    std::remove(report_path.c_str());
    RunResult result;
    {
        const ScopedEnvironment scoped(
            {{"LD_PRELOAD", SHIM}, {"ROI_ALLOC_FAIL_REPORT", report_path}});
        result = run_program(program, args);
    }
    EXPECT_EQ(result.exit_status, 0) << result.err;
    const ShimReport report = read_report(report_path);
    EXPECT_TRUE(report.present) << "the shim did not report; was it loaded?";
    return report.allocations;
}

TEST_F(AllocationFailure, TheFrameLoopAllocatesNothingOnceTheLongestLineHasBeenRead) {
    // Every ROI line is some 6000 characters long, far beyond the first
    // block of the line buffer: a run of 40 frames makes no more
    // allocations than a run of 2.
    const std::string roi = dir_.file("roi.txt");
    auto lines = [](int count) {
        std::string text;
        for (int k = 0; k < count; ++k) {
            text += std::to_string(k) + ":";
            for (int n = 0; n < 400; ++n) {
                text += " " + std::to_string(n % 8 + 1) + "=(1,1,4,4)";
            }
            text += "\n";
        }
        return text;
    };
    uint64_t overlay[2] = {};
    uint64_t quality[2] = {};
    const int frames[2] = {2, 40};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(std::to_string(frames[k]) + " frames");
        write_file(dir_.file("org.yuv"), make_sequence(16, 8, frames[k], 79));
        write_file(dir_.file("rec.yuv"), make_sequence(16, 8, frames[k], 83));
        write_file(roi, lines(frames[k]));
        overlay[k] = allocations_of(
            ROI_OVERLAY_PATH, {"16", "8", dir_.file("org.yuv"), roi, dir_.file("out.yuv")}, dir_);
        quality[k] = allocations_of(
            ROI_QUALITY_PATH, {"16", "8", dir_.file("org.yuv"), dir_.file("rec.yuv"), roi}, dir_);
    }
    EXPECT_GT(overlay[0], 0u);
    EXPECT_EQ(overlay[1], overlay[0]);
    EXPECT_GT(quality[0], 0u);
    EXPECT_EQ(quality[1], quality[0]);
}

TEST_F(AllocationFailure, TheFrameLoopOfY4mAndHighBitDepthRunsAllocatesNothing) {
    // Y4M inputs at 12 bits with a spatial stage: a run of 40 frames makes
    // no more allocations than a run of 2.
    const std::string roi = dir_.file("roi.txt");
    uint64_t overlay[2] = {};
    uint64_t quality[2] = {};
    const int frames[2] = {2, 40};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(std::to_string(frames[k]) + " frames");
        write_file(dir_.file("org.y4m"), make_y4m("YUV4MPEG2 W32 H16 C420p12\n",
                                                  make_sequence_16(32, 16, frames[k], 7, 12),
                                                  y4m_frame_bytes(32, 16, 12)));
        write_file(dir_.file("rec.y4m"), make_y4m("YUV4MPEG2 W16 H8 C420p12 Ip\n",
                                                  make_sequence_16(16, 8, frames[k], 8, 12),
                                                  y4m_frame_bytes(16, 8, 12), "FRAME Ip\n"));
        std::string lines;
        for (int f = 0; f < frames[k]; ++f) {
            lines += std::to_string(f) + " 1 0 0 16 8 2 3 3 5 4\n";
        }
        write_file(roi, lines);
        overlay[k] = allocations_of(
            ROI_OVERLAY_PATH,
            {"--quiet", "32", "16", dir_.file("org.y4m"), roi, dir_.file("out.y4m")}, dir_);
        quality[k] = allocations_of(
            ROI_QUALITY_PATH,
            {"--quiet", "32", "16", dir_.file("org.y4m"), dir_.file("rec.y4m"), roi, "1"}, dir_);
    }
    EXPECT_GT(overlay[0], 0u);
    EXPECT_EQ(overlay[1], overlay[0]);
    EXPECT_GT(quality[0], 0u);
    EXPECT_EQ(quality[1], quality[0]);
}

} // namespace
