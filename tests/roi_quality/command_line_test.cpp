// End-to-end runs of the built roi_quality: what a user sees on the standard
// output and error streams and in the exit status.

#include "scoped_environment.h"
#include "simd_level.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const std::string QUALITY = ROI_QUALITY_PATH;

std::string usage_text() {
    return roi_quality_usage_text(QUALITY);
}

std::string error_then_usage(const std::string& message) {
    return "\nERROR: " + message + "\n" + usage_text();
}

// Appends one frame of width x height whose planes are uniform.
void add_uniform_frame(std::vector<uint8_t>& file, int32_t w, int32_t h, uint8_t y, uint8_t u,
                       uint8_t v) {
    const auto luma = static_cast<size_t>(w) * static_cast<size_t>(h);
    const auto chroma = static_cast<size_t>(w / 2) * static_cast<size_t>(h / 2);
    file.insert(file.end(), luma, y);
    file.insert(file.end(), chroma, u);
    file.insert(file.end(), chroma, v);
}

std::string whole_picture_lines(int lines, int32_t w, int32_t h) {
    std::string text;
    for (int i = 0; i < lines; ++i) {
        text +=
            std::to_string(i) + ": 1=(0,0," + std::to_string(w) + "," + std::to_string(h) + ")\n";
    }
    return text;
}

// A directory with org.yuv, rec.yuv and roi.txt for 16 x 16 frames.
struct QualityFixture {
    TempDir dir;
    std::string org = dir.file("org.yuv");
    std::string rec = dir.file("rec.yuv");
    std::string roi = dir.file("roi.txt");

    RunResult run(const std::vector<std::string>& extra = {}, int32_t w = 16, int32_t h = 16) {
        std::vector<std::string> args = {std::to_string(w), std::to_string(h), org, rec, roi};
        args.insert(args.end(), extra.begin(), extra.end());
        return run_program(QUALITY, args);
    }
};

TEST(RoiQualityCommandLine, WrongArgumentCountsPrintOnlyTheUsage) {
    for (size_t count : {0u, 1u, 4u, 9u, 11u, 12u}) {
        std::vector<std::string> args;
        for (size_t k = 0; k < count; ++k) {
            args.push_back(k < 2 ? "16" : "/nonexistent/file");
        }
        const RunResult r = run_program(QUALITY, args);
        SCOPED_TRACE(count);
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, usage_text());
    }
}

TEST(RoiQualityCommandLine, AnEmptyArgumentVectorGetsTheUsageWithTheToolsName) {
    TempDir dir;
    const std::string err_path = dir.file("stderr");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    char* no_arguments[] = {nullptr};
    char* no_environment[] = {nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, QUALITY.c_str(), &actions, nullptr, no_arguments, no_environment),
              0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::vector<uint8_t> err = read_file(err_path);
    EXPECT_EQ(std::string(err.begin(), err.end()), roi_quality_usage_text("roi_quality"));
}

TEST(RoiQualityCommandLine, ChecksReportTheFirstFailureInOrder) {
    QualityFixture f;
    std::vector<uint8_t> frames;
    add_uniform_frame(frames, 176, 144, 1, 2, 3);
    write_file(f.org, frames);
    write_file(f.rec, frames);
    write_file(f.roi, "0 1 0 0 16 16\n");
    write_file(f.dir.file("strm.bin"), std::string(10, 'x'));
    const std::string missing = f.dir.file("missing");
    const std::string strm = f.dir.file("strm.bin");
    struct Case {
        std::vector<std::string> args;
        const char* message; // null: a complete run
    };
    const std::string width = "Unvalid input width or spatial stages!";
    const std::string height = "Unvalid input height or spatial stages!";
    const std::vector<Case> cases = {
        {{"175", "144", f.org, f.rec, f.roi}, width.c_str()},
        {{"0", "144", f.org, f.rec, f.roi}, width.c_str()},
        {{"abc", "144", f.org, f.rec, f.roi}, width.c_str()},
        {{"176", "144", f.org, f.rec, f.roi, "4"}, width.c_str()},
        {{"176", "144", f.org, f.rec, f.roi, "-1"}, width.c_str()},
        {{"176", "144", f.org, f.rec, f.roi, "30"}, width.c_str()},
        {{"176", "0", f.org, f.rec, f.roi}, height.c_str()},
        {{"176", "x9", f.org, f.rec, f.roi}, height.c_str()},
        {{"176", "-144", f.org, f.rec, f.roi}, height.c_str()},
        {{"176", "145", f.org, f.rec, f.roi}, height.c_str()},
        {{"176", "144", f.org, f.rec, f.roi, "3"}, nullptr},
        // Every open comes before the checks: a bad width hides a missing file.
        {{"175", "144", missing, missing, missing}, width.c_str()},
        {{"176", "145", missing, missing, missing}, height.c_str()},
        {{"176", "144", missing, missing, missing}, "Cannot open original file!"},
        {{"176", "144", f.org, missing, missing}, "Cannot open reconstructed file!"},
        {{"176", "144", f.org, f.rec, missing}, "Cannot open ROI description file!"},
        {{"176", "144", f.org, f.rec, missing, "0", "0", "0", missing, "25"},
         "Cannot open ROI description file!"},
        {{"176", "144", f.org, f.rec, f.roi, "0", "0", "0", missing, "0"}, "Cannot open stream!"},
        {{"176", "144", f.org, f.rec, f.roi, "0", "0", "0", strm, "0"},
         "Unvalid frames per second!"},
        {{"176", "144", f.org, f.rec, f.roi, "0", "0", "0", strm, "-25"},
         "Unvalid frames per second!"},
        {{"176", "144", f.org, f.rec, f.roi, "0", "0", "0", strm, "fast"},
         "Unvalid frames per second!"},
        {{"176", "144", f.org, f.rec, f.roi, "0", "0", "0", strm, "nan"},
         "Unvalid frames per second!"},
        {{"176", "144", f.org, f.rec, f.roi, "0", "0", "0", strm, "inf"},
         "Unvalid frames per second!"},
        {{"176", "144", f.org, f.rec, f.roi, "0", "-1"}, "Unvalid temporal downsampling stages!"},
        {{"176", "144", f.org, f.rec, f.roi, "0", "32"}, "Unvalid temporal downsampling stages!"},
        // The frame-rate check comes before the temporal one.
        {{"176", "144", f.org, f.rec, f.roi, "0", "32", "0", strm, "0"},
         "Unvalid frames per second!"},
        {{"176", "144", f.org, f.rec, f.roi, "0", "31"}, nullptr},
    };
    for (const Case& c : cases) {
        std::string trace;
        for (const std::string& a : c.args) {
            trace += a + " ";
        }
        SCOPED_TRACE(trace);
        const RunResult r = run_program(QUALITY, c.args);
        if (c.message == nullptr) {
            // A complete run: at most warnings (the one frame of the original
            // against the many that a 22x18 reconstruction holds is worth one).
            EXPECT_EQ(r.exit_status, 0);
            std::istringstream lines(r.err);
            for (std::string text; std::getline(lines, text);) {
                EXPECT_EQ(text.rfind("warning: ", 0), 0u) << r.err;
            }
        } else {
            EXPECT_EQ(r.exit_status, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, error_then_usage(c.message));
        }
    }
}

TEST(RoiQualityReport, FrameLinesAndSummaryWithoutStream) {
    QualityFixture f;
    std::vector<uint8_t> org;
    std::vector<uint8_t> rec;
    const uint8_t dy[] = {1, 2, 3};
    const uint8_t du[] = {4, 5, 6};
    const uint8_t dv[] = {7, 8, 10};
    for (int i = 0; i < 3; ++i) {
        add_uniform_frame(org, 16, 16, 100, 100, 100);
        add_uniform_frame(rec, 16, 16, static_cast<uint8_t>(100 + dy[i]),
                          static_cast<uint8_t>(100 - du[i]), static_cast<uint8_t>(100 + dv[i]));
    }
    write_file(f.org, org);
    write_file(f.rec, rec);
    write_file(f.roi, whole_picture_lines(3, 16, 16));
    const RunResult r = f.run();
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "");
    // 10 log10(65025 / d^2) for d = 1 .. 10; the averages round the mean of the three.
    EXPECT_EQ(r.out, "0\t48.1308\t36.0896\t31.2288\n"
                     "1\t42.1102\t34.1514\t30.0690\n"
                     "2\t38.5884\t32.5678\t28.1308\n"
                     "\n"
                     "42.9431\t34.2696\t29.8096\n"
                     "\n");
}

TEST(RoiQualityReport, BitRateLeadsTheSummaryWithAStream) {
    struct Case {
        size_t stream_bytes;
        int frames;
        const char* t;
        const char* fps;
        const char* rate;
    };
    const Case cases[] = {
        {1234567, 300, "0", "30", "987.6536"},
        {1234567, 300, "1", "30", "493.8268"},
        {1000000, 150, "1", "25", "666.6667"},
        {0, 300, "0", "30", "0.0000"},
        // Frame rates are decimal numbers, not only whole ones.
        {1000, 2, "0", "29.97", "119.8800"},
        {1000, 2, "0", "0.5", "2.0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        QualityFixture f;
        std::vector<uint8_t> rec;
        for (int i = 0; i < c.frames; ++i) {
            add_uniform_frame(rec, 4, 4, 50, 50, 50);
        }
        // With t stages the original must hold 2^t frames per compared frame.
        std::vector<uint8_t> org;
        for (int i = 0; i < c.frames * (c.t[0] == '1' ? 2 : 1); ++i) {
            add_uniform_frame(org, 4, 4, 52, 50, 50);
        }
        write_file(f.org, org);
        write_file(f.rec, rec);
        write_file(f.roi, whole_picture_lines(c.frames, 4, 4));
        write_file(f.dir.file("strm.bin"), std::string(c.stream_bytes, '\x5a'));
        const RunResult r = f.run({"0", c.t, "0", f.dir.file("strm.bin"), c.fps}, 4, 4);
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(r.err, "");
        const std::string summary = std::string("\n") + c.rate + "\t42.1102\tinf\tinf\n\n";
        ASSERT_GE(r.out.size(), summary.size());
        EXPECT_EQ(r.out.substr(r.out.size() - summary.size()), summary);
        const std::string last_line =
            "\n" + std::to_string(c.frames - 1) + "\t42.1102\tinf\tinf\n\n";
        EXPECT_NE(r.out.find(last_line), std::string::npos);
    }
}

// Original frame k has luma 100 + k, every reconstructed frame luma 100, so
// the PSNR of each frame line tells which original frame was compared.
void write_numbered_original(QualityFixture& f, int original_frames, int reconstructed_frames) {
    std::vector<uint8_t> org;
    for (int k = 0; k < original_frames; ++k) {
        add_uniform_frame(org, 16, 16, static_cast<uint8_t>(100 + k), 100, 100);
    }
    std::vector<uint8_t> rec;
    for (int i = 0; i < reconstructed_frames; ++i) {
        add_uniform_frame(rec, 16, 16, 100, 100, 100);
    }
    write_file(f.org, org);
    write_file(f.rec, rec);
    write_file(f.roi, whole_picture_lines(reconstructed_frames, 16, 16));
}

TEST(RoiQualityWalk, SkipAndTemporalStagesPickOriginalFrames) {
    QualityFixture f;
    write_numbered_original(f, 7, 3);
    const RunResult r = f.run({"0", "1", "2"});
    EXPECT_EQ(r.exit_status, 0);
    // Original frames 2, 4 and 6 against reconstructed frames 0, 1, 2.
    EXPECT_EQ(r.out, "0\t42.1102\tinf\tinf\n"
                     "1\t36.0896\tinf\tinf\n"
                     "2\t32.5678\tinf\tinf\n"
                     "\n"
                     "36.9225\tinf\tinf\n"
                     "\n");
}

// An original of 6 frames read from frame 2 in steps of 2 provides frames 2
// and 4 only: the run compares two frames, known before the first is read,
// and completes, with a warning naming both counts.
TEST(RoiQualityWalk, ShortOriginalIsCountedBeforeTheFirstFrame) {
    QualityFixture f;
    write_numbered_original(f, 6, 3);
    const RunResult r = f.run({"0", "1", "2"});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, "0\t42.1102\tinf\tinf\n"
                     "1\t36.0896\tinf\tinf\n"
                     "\n"
                     "39.0999\tinf\tinf\n"
                     "\n");
    EXPECT_NE(r.err.find("provides 2 frames to compare"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("holds 3; comparing 2"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("ERROR"), std::string::npos) << r.err;
}

// A negative skip is a count of 2^32 - 1 frames: nothing is left to compare,
// which the run says instead of failing on a read.
TEST(RoiQualityWalk, NegativeSkipIsAHugeCountThatLeavesNothingToCompare) {
    QualityFixture f;
    write_numbered_original(f, 20, 2);
    const RunResult r = f.run({"0", "0", "-1"});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, "\nnan\tnan\tnan\n\n");
    EXPECT_NE(r.err.find("skipping 4294967295"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("warning: no frame to compare"), std::string::npos) << r.err;
}

TEST(RoiQualityWalk, CountFollowsTheShorterFile) {
    QualityFixture f;
    write_numbered_original(f, 5, 3);
    // Bytes beyond the last whole reconstructed frame are not a frame.
    std::vector<uint8_t> rec = read_file(f.rec);
    rec.insert(rec.end(), frame_bytes(16, 16) - 1, 100);
    write_file(f.rec, rec);
    write_file(f.roi, whole_picture_lines(10, 16, 16));
    const RunResult r = f.run();
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, "0\tinf\tinf\tinf\n"
                     "1\t48.1308\tinf\tinf\n"
                     "2\t42.1102\tinf\tinf\n"
                     "\n"
                     "inf\tinf\tinf\n"
                     "\n");
}

TEST(RoiQualityReport, CountZeroPrintsOnlyTheSummary) {
    QualityFixture f;
    write_file(f.org, std::string(100, '\0'));
    write_file(f.rec, std::string(1000, '\0'));
    write_file(f.roi, "");
    write_file(f.dir.file("strm.bin"), std::string(100, 'x'));
    RunResult r = f.run();
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, "\nnan\tnan\tnan\n\n");
    r = f.run({"0", "0", "0", f.dir.file("strm.bin"), "25"});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, "\ninf\tnan\tnan\tnan\n\n");
}

TEST(RoiQualityReport, MissingAndEmptyLinesGiveZerosThatEnterTheAverages) {
    QualityFixture f;
    write_numbered_original(f, 4, 4);
    // Line 2 is empty, there is no line 4; line 3 has no complete rectangle.
    write_file(f.roi, "0 1 0 0 16 16\n\n2 1 0 0 16\n");
    const RunResult r = f.run();
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, "0\tinf\tinf\tinf\n"
                     "1\t0.0000\t0.0000\t0.0000\n"
                     "2\tnan\tnan\tnan\n"
                     "3\t0.0000\t0.0000\t0.0000\n"
                     "\n"
                     "nan\tnan\tnan\n"
                     "\n");

    // Finite values everywhere: every plane of original frame k is 101 + k
    // against a reconstruction of 100, and the file has lines for frames 0
    // and 1 only. The means are taken over all three frames, (48.1308 +
    // 42.1102 + 0) / 3; leaving the zeros out would give 45.1205.
    std::vector<uint8_t> org;
    std::vector<uint8_t> rec;
    for (int k = 0; k < 3; ++k) {
        const auto value = static_cast<uint8_t>(101 + k);
        add_uniform_frame(org, 16, 16, value, value, value);
        add_uniform_frame(rec, 16, 16, 100, 100, 100);
    }
    write_file(f.org, org);
    write_file(f.rec, rec);
    write_file(f.roi, "0 1 0 0 16 16\n1 1 0 0 16 16\n");
    const RunResult two_lines = f.run();
    EXPECT_EQ(two_lines.exit_status, 0);
    EXPECT_EQ(two_lines.out, "0\t48.1308\t48.1308\t48.1308\n"
                             "1\t42.1102\t42.1102\t42.1102\n"
                             "2\t0.0000\t0.0000\t0.0000\n"
                             "\n"
                             "30.0803\t30.0803\t30.0803\n"
                             "\n");
}

TEST(RoiQualityWalk, SpatialStageComparesTheReducedOriginalWithAReducedReconstruction) {
    // A 16 x 16 original whose rows all read 0, 16, ..., 240 reduces to rows
    // of 4, 31, 65, 96, 128, 160, 192, 225; U 128 stays 128 and V rows 32 r
    // become rows 8, 62, 129, 194. A reconstruction holding exactly these
    // values at 8 x 8 matches everywhere.
    QualityFixture f;
    std::vector<uint8_t> org;
    for (int r = 0; r < 16; ++r) {
        for (int c = 0; c < 16; ++c) {
            org.push_back(static_cast<uint8_t>(16 * c));
        }
    }
    org.insert(org.end(), 64, 128);
    for (int r = 0; r < 8; ++r) {
        org.insert(org.end(), 8, static_cast<uint8_t>(32 * r));
    }
    std::vector<uint8_t> rec;
    const uint8_t row[] = {4, 31, 65, 96, 128, 160, 192, 225};
    for (int r = 0; r < 8; ++r) {
        rec.insert(rec.end(), row, row + 8);
    }
    rec.insert(rec.end(), 16, 128);
    const uint8_t v_rows[] = {8, 62, 129, 194};
    for (uint8_t value : v_rows) {
        rec.insert(rec.end(), 4, value);
    }
    // Second frame: the same original, a reconstruction off by 2 in luma.
    std::vector<uint8_t> org2 = org;
    org.insert(org.end(), org2.begin(), org2.end());
    std::vector<uint8_t> rec2 = rec;
    for (int k = 0; k < 64; ++k) {
        rec2[static_cast<size_t>(k)] = static_cast<uint8_t>(rec2[static_cast<size_t>(k)] + 2);
    }
    rec.insert(rec.end(), rec2.begin(), rec2.end());
    write_file(f.org, org);
    write_file(f.rec, rec);
    write_file(f.roi, "0 1 0 0 8 8\n1 1 0 0 8 8\n");
    const RunResult r = f.run({"1"});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "0\tinf\tinf\tinf\n"
                     "1\t42.1102\tinf\tinf\n"
                     "\n"
                     "inf\tinf\tinf\n"
                     "\n");
    // The rectangles are in the coordinates of the reduced picture.
    write_file(f.roi, "0 1 0 0 16 16\n1 1 0 0 8 8\n");
    const RunResult outside = f.run({"1"});
    EXPECT_EQ(outside.exit_status, 1);
    EXPECT_EQ(outside.out, "");
    EXPECT_EQ(outside.err, "\nERROR: rectangle 1=(0,0,16,16) on line 1 of ROI description file "
                           "lies outside the 8x8 picture!\n\n");
}

TEST(RoiQualityErrors, InvalidRectangleEndsTheRunAfterTheLinesWritten) {
    QualityFixture f;
    write_numbered_original(f, 3, 3);
    write_file(f.roi, "0 1 0 0 16 16\n1 7 2 2 -2 3\n2 1 0 0 16 16\n");
    const RunResult r = f.run();
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "0\tinf\tinf\tinf\n");
    EXPECT_EQ(r.err, "\nERROR: rectangle 7=(2,2,-2,3) on line 2 of ROI description file has a "
                     "negative side!\n\n");
}

// A ROI line is read whole however long it is: the rectangles after the
// first 255 characters are measured like the others.
TEST(RoiQualityErrors, LongRoiLinesAreReadWhole) {
    QualityFixture f;
    write_numbered_original(f, 2, 2);
    write_file(f.roi, "0 1 0 0 16 16\n1" + std::string(300, ' ') + " 1 0 0 16 16\n");
    const RunResult r = f.run();
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "0\tinf\tinf\tinf\n"
                     "1\t48.1308\tinf\tinf\n"
                     "\n"
                     "inf\tinf\tinf\n"
                     "\n");
}

TEST(RoiQualityErrors, DirectoriesAreRefusedAndPipesAreRead) {
    QualityFixture f;
    write_numbered_original(f, 2, 2);
    // A directory opens for reading but cannot be read.
    const std::string dir = f.dir.file("a_directory");
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    RunResult r = run_program(QUALITY, {"16", "16", dir, f.rec, f.roi});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("original file '" + dir + "'"), std::string::npos) << r.err;

    // The reconstruction is sized before the original.
    r = run_program(QUALITY, {"16", "16", dir, dir, f.roi});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.err.find("reconstructed file '" + dir + "'"), std::string::npos) << r.err;

    // A pipe cannot be sized: it is read until it ends, and gives the report
    // of the same bytes in a file.
    const RunResult from_file = run_program(QUALITY, {"16", "16", f.org, f.rec, f.roi});
    ASSERT_EQ(from_file.exit_status, 0);
    const std::string fifo = f.dir.file("a_fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::vector<uint8_t> rec = read_file(f.rec);
    std::thread writer([&fifo, &rec] {
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        if (fd >= 0) {
            for (size_t done = 0; done < rec.size();) {
                const ssize_t put = ::write(fd, rec.data() + done, rec.size() - done);
                if (put <= 0) {
                    break;
                }
                done += static_cast<size_t>(put);
            }
            ::close(fd);
        }
    });
    r = run_program(QUALITY, {"16", "16", f.org, fifo, f.roi});
    writer.join();
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, from_file.out);
}

TEST(RoiQualityErrors, ReportThatCannotBeWrittenIsAFailure) {
    if (!file_exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full on this system";
    }
    QualityFixture f;
    write_numbered_original(f, 2, 2);
    // Runs through a shell so that the standard output is the full device.
    const std::string command =
        "'" + QUALITY + "' 16 16 '" + f.org + "' '" + f.rec + "' '" + f.roi + "' > /dev/full";
    const RunResult r = run_program("/bin/sh", {"-c", command});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "\nERROR: while writing the report!\n\n");
}

// ---------------------------------------------------------------------------
// The instruction-set level: ROI_SIMD

std::string no_level_message(const std::string& value) {
    return "\nERROR: ROI_SIMD='" + value +
           "' names no instruction-set level (reference, sse2, avx2, avx512 or avx512vnni)!\n\n";
}

// A sample of roi_sample_gen: a w x h original of `frames` frames, its
// reconstruction at the size s stages leave, and their ROI description.
struct GeneratedSample {
    TempDir dir;
    int32_t w;
    int32_t h;
    int32_t s;

    GeneratedSample(int32_t width, int32_t height, int frames, int32_t stages)
        : w(width), h(height), s(stages) {
        const RunResult r =
            run_program(ROI_SAMPLE_GEN_PATH, {dir.path(), std::to_string(w), std::to_string(h),
                                              std::to_string(frames), std::to_string(s)});
        EXPECT_EQ(r.exit_status, 0) << r.err;
    }

    RunResult run() const {
        return run_program(QUALITY,
                           {std::to_string(w), std::to_string(h), dir.file("original.yuv"),
                            dir.file("reconstructed.yuv"), dir.file("roi.txt"), std::to_string(s)});
    }
};

TEST(RoiQualitySimdLevel, ANameOfNoLevelIsRefusedBeforeAnythingIsOpened) {
    const GeneratedSample sample(64, 32, 2, 0);
    for (const char* value : {"bogus", "AVX2", "avx512_vnni", " sse2", "best"}) {
        SCOPED_TRACE(std::string("'") + value + "'");
        const ScopedEnvironment env("ROI_SIMD", value);
        const RunResult complete = sample.run();
        EXPECT_EQ(complete.exit_status, 1);
        EXPECT_EQ(complete.out, "");
        EXPECT_EQ(complete.err, no_level_message(value));
        // No file is opened: the missing ones are not what is reported.
        const RunResult missing = run_program(
            QUALITY, {"16", "16", "/nonexistent/org", "/nonexistent/rec", "/nonexistent/roi"});
        EXPECT_EQ(missing.exit_status, 1);
        EXPECT_EQ(missing.out, "");
        EXPECT_EQ(missing.err, no_level_message(value));
    }
}

TEST(RoiQualitySimdLevel, ALevelAboveTheMachinesBestIsRefused) {
    const int best = static_cast<int>(simd_level_best());
    if (best + 1 >= SIMD_LEVEL_COUNT) {
        GTEST_SKIP() << "this machine runs every level";
    }
    const GeneratedSample sample(64, 32, 2, 0);
    for (int level = best + 1; level < SIMD_LEVEL_COUNT; ++level) {
        const std::string name = simd_level_name(static_cast<SimdLevel>(level));
        SCOPED_TRACE(name);
        const ScopedEnvironment env("ROI_SIMD", name);
        const RunResult r = sample.run();
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "\nERROR: ROI_SIMD='" + name +
                             "' asks for a level this machine does not run (its best is " +
                             simd_level_name(simd_level_best()) + ")!\n\n");
    }
}

// Every level the machine runs, and an empty ROI_SIMD, give the report of a
// run without it, byte for byte. The samples' planes reach every form: with
// s = 2, regions of 352 and 176 samples (AVX-512), 120 and 88 (AVX2), 60
// (SSE2) and 30 (the reference).
TEST(RoiQualitySimdLevel, EveryLevelGivesTheReportOfTheBestLevel) {
    const struct {
        int32_t w;
        int32_t h;
        int32_t s;
    } cases[] = {{352, 288, 0}, {352, 288, 2}, {120, 72, 2}};
    constexpr int frames = 3;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " s " << c.s);
        const GeneratedSample sample(c.w, c.h, frames, c.s);
        RunResult best;
        {
            const ScopedEnvironment unset("ROI_SIMD", std::nullopt);
            best = sample.run();
        }
        ASSERT_EQ(best.exit_status, 0);
        EXPECT_EQ(best.err, "");
        // A report of finite values, one line per frame, so that a form that
        // differs shows in its digits.
        EXPECT_EQ(std::count(best.out.begin(), best.out.end(), '\n'), frames + 3) << best.out;
        EXPECT_EQ(best.out.find("inf"), std::string::npos) << best.out;
        EXPECT_EQ(best.out.find("nan"), std::string::npos) << best.out;

        std::vector<std::string> values = {""};
        for (int level = 0; level <= static_cast<int>(simd_level_best()); ++level) {
            values.push_back(simd_level_name(static_cast<SimdLevel>(level)));
        }
        for (const std::string& value : values) {
            SCOPED_TRACE("ROI_SIMD='" + value + "'");
            const ScopedEnvironment env("ROI_SIMD", value);
            const RunResult r = sample.run();
            EXPECT_EQ(r.exit_status, 0);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.out, best.out);
        }
    }
}

} // namespace
