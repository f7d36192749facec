// Video inputs and coded streams that cannot tell their size: "-" (the
// standard input) for one video input, FIFOs, pipes and process
// substitutions. Their frames are read until one input ends, a partial last
// frame is warned of and ignored, a coded stream is read to its end, and
// the results are those of the same bytes in files. "-" as roi_overlay's
// output is the standard output. Memory stays that of the frames, however
// long the stream.

#include "address_sanitizer.h"
#include "expected_warnings.h"
#include "quality_model.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Bytes = std::vector<uint8_t>;

const std::string DONE = "Draw ROI is done!\n";
const std::string QUALITY = ROI_QUALITY_PATH;
const std::string OVERLAY = ROI_OVERLAY_PATH;

std::string q(const std::string& text) {
    return shell_quote(text);
}

// A sample from the generator: 64 x 48, 4 frames, at `depth` bits.
class Sample {
  public:
    explicit Sample(int depth, int s = 0) {
        const RunResult r =
            run_program(ROI_SAMPLE_GEN_PATH,
                        {dir_.path(), "64", "48", "4", std::to_string(s), std::to_string(depth)});
        EXPECT_EQ(r.exit_status, 0) << r.err;
        depth_option_ = "--bit-depth=" + std::to_string(depth);
    }
    std::string org() const { return dir_.file("original.yuv"); }
    std::string rec() const { return dir_.file("reconstructed.yuv"); }
    std::string roi() const { return dir_.file("roi.txt"); }
    std::string strm() const { return dir_.file("stream.bin"); }
    std::string file(const std::string& name) const { return dir_.file(name); }
    const std::string& depth_option() const { return depth_option_; }

  private:
    TempDir dir_;
    std::string depth_option_;
};

std::string joined(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& a : args) {
        text += " " + q(a);
    }
    return text;
}

TEST(Pipes, ADashReadsEachVideoInputFromTheStandardInput) {
    for (const int depth : {8, 10}) {
        SCOPED_TRACE(std::to_string(depth) + " bits");
        const Sample sample(depth);
        const std::string option = sample.depth_option();
        const RunResult from_files =
            run_program(QUALITY, {option, "64", "48", sample.org(), sample.rec(), sample.roi(), "0",
                                  "0", "0", sample.strm(), "25"});
        ASSERT_EQ(from_files.exit_status, 0) << from_files.err;
        ASSERT_EQ(from_files.err, "");
        ASSERT_EQ(model::parse_report(from_files.out).frames.size(), 4u) << from_files.out;

        const struct {
            std::string name;
            std::string command;
        } runs[] = {
            {"the original from cat",
             "cat " + q(sample.org()) + " | " + q(QUALITY) + " " + option + " 64 48 -" +
                 joined({sample.rec(), sample.roi(), "0", "0", "0", sample.strm(), "25"})},
            {"the reconstruction from cat",
             "cat " + q(sample.rec()) + " | " + q(QUALITY) + " " + option + " 64 48" +
                 joined({sample.org(), "-", sample.roi(), "0", "0", "0", sample.strm(), "25"})},
            {"the original redirected from its file",
             q(QUALITY) + " " + option + " 64 48 -" +
                 joined({sample.rec(), sample.roi(), "0", "0", "0", sample.strm(), "25"}) + " < " +
                 q(sample.org())},
        };
        for (const auto& run : runs) {
            SCOPED_TRACE(run.name);
            const RunResult r = run_shell(run.command);
            EXPECT_EQ(r.exit_status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.out, from_files.out);
        }

        // roi_overlay's input.
        const std::string out_file = sample.file("file.yuv");
        const RunResult overlay_file =
            run_program(OVERLAY, {option, "64", "48", sample.org(), sample.roi(), out_file});
        ASSERT_EQ(overlay_file.exit_status, 0) << overlay_file.err;
        const std::string out_pipe = sample.file("pipe.yuv");
        const RunResult r = run_shell("cat " + q(sample.org()) + " | " + q(OVERLAY) + " " + option +
                                      " 64 48 -" + joined({sample.roi(), out_pipe}));
        EXPECT_EQ(r.exit_status, 0) << r.err;
        EXPECT_EQ(r.out, DONE);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(read_file(out_pipe), read_file(out_file));
        EXPECT_NE(read_file(out_pipe), read_file(sample.org()));
    }
}

// Frames skipped at the start and between compared frames are read and
// dropped from a pipe as from a file; the bit rate counts the frames
// compared.
TEST(Pipes, SkipTemporalAndSpatialStagesReadAPipeAsAFile) {
    const Sample sample(10, 1);
    const std::vector<std::string> rest = {sample.roi(), "1",           "1",
                                           "1",          sample.strm(), "30000/1001"};
    std::vector<std::string> args = {"--quiet", "--bit-depth=10", "64",
                                     "48",      sample.org(),     sample.rec()};
    args.insert(args.end(), rest.begin(), rest.end());
    const RunResult from_files = run_program(QUALITY, args);
    ASSERT_EQ(from_files.exit_status, 0) << from_files.err;
    // 4 original frames, skip 1, keep 1 in 2: frames 1 and 3 are compared.
    ASSERT_EQ(model::parse_report(from_files.out).frames.size(), 2u) << from_files.out;
    const RunResult r =
        run_shell("cat " + q(sample.org()) + " | " + q(QUALITY) +
                  " --quiet --bit-depth=10 64 48 -" + joined({sample.rec()}) + joined(rest));
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, from_files.out);
}

TEST(Pipes, AtMostOneVideoInputIsTheStandardInput) {
    TempDir dir;
    write_file(dir.file("roi.txt"), "0 1 0 0 8 8\n");
    const std::string both =
        "\nERROR: the original and the reconstructed file cannot both be the standard input "
        "('-')!\n\n";
    RunResult r = run_program(QUALITY, {"8", "8", "-", "-", dir.file("roi.txt")});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, both);
    // With data waiting on the standard input, nothing of it is read first.
    r = run_shell("printf 'YUV4MPEG2 W8 H8\\n' | " + q(QUALITY) + " --quiet 8 8 - - " +
                  q(dir.file("roi.txt")));
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, both);
    // The argument checks come first.
    r = run_program(QUALITY, {"8", "8", "-", "-", dir.file("roi.txt"), "x"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "\nERROR: Unvalid input width or spatial stages!\n" +
                         roi_quality_usage_text(QUALITY));
}

TEST(Pipes, FifosServeAsBothVideoInputs) {
    const Sample sample(10);
    const RunResult from_files = run_program(
        QUALITY, {"--bit-depth=10", "64", "48", sample.org(), sample.rec(), sample.roi()});
    ASSERT_EQ(from_files.exit_status, 0) << from_files.err;
    const std::string org_fifo = sample.file("org.fifo");
    const std::string rec_fifo = sample.file("rec.fifo");
    ASSERT_EQ(::mkfifo(org_fifo.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(rec_fifo.c_str(), 0600), 0);
    const Bytes org = read_file(sample.org());
    const Bytes rec = read_file(sample.rec());
    RunResult r;
    {
        // Each FIFO holds far more than a pipe's buffer: the writers wait for
        // the program, which reads the two in turn.
        const FifoFeeder org_feeder(org_fifo, org);
        const FifoFeeder rec_feeder(rec_fifo, rec);
        r = run_program(QUALITY, {"--bit-depth=10", "64", "48", org_fifo, rec_fifo, sample.roi()});
    }
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, from_files.out);
}

TEST(Pipes, ProcessSubstitutionsServeForVideoInputsAndTheCodedStream) {
    if (!program_on_path("bash")) {
        GTEST_SKIP() << "no bash for process substitution";
    }
    const Sample sample(8);
    // A larger stream than one read block of the counting.
    const std::string big = sample.file("big.bin");
    write_file(big, make_sequence(1000, 300, 1, 4)); // 450000 bytes
    const RunResult from_files = run_program(
        QUALITY, {"64", "48", sample.org(), sample.rec(), sample.roi(), "0", "0", "0", big, "25"});
    ASSERT_EQ(from_files.exit_status, 0) << from_files.err;
    // 450000 bytes over 4 frames at 25 fps: 450000 * 0.008 / 0.16 = 22500 kbit/s.
    ASSERT_EQ(model::parse_report(from_files.out).summary.at(0), 22500.0) << from_files.out;
    const RunResult r =
        run_program("/bin/bash", {"-c", q(QUALITY) + " 64 48 <(cat " + q(sample.org()) +
                                            ") <(cat " + q(sample.rec()) + ") " + q(sample.roi()) +
                                            " 0 0 0 <(cat " + q(big) + ") 25"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, from_files.out);

    // The coded stream from the standard input, through /dev/stdin.
    const RunResult piped = run_shell(
        "cat " + q(big) + " | " + q(QUALITY) + " 64 48" +
        joined({sample.org(), sample.rec(), sample.roi(), "0", "0", "0", "/dev/stdin", "25"}));
    EXPECT_EQ(piped.exit_status, 0) << piped.err;
    EXPECT_EQ(piped.out, from_files.out);
    // An empty stream from a pipe: 0 kbit/s.
    const RunResult empty = run_shell(
        ": | " + q(QUALITY) + " 64 48" +
        joined({sample.org(), sample.rec(), sample.roi(), "0", "0", "0", "/dev/stdin", "25"}));
    EXPECT_EQ(empty.exit_status, 0) << empty.err;
    EXPECT_EQ(model::parse_report(empty.out).summary.at(0), 0.0) << empty.out;
}

TEST(Pipes, AStreamEndingInsideAFrameIsWarnedOfAndThePartialFrameIgnored) {
    const Sample sample(10);
    const uint64_t frame = 2 * frame_bytes(64, 48); // 9216 bytes at 10 bits
    const RunResult whole = run_program(
        QUALITY, {"--bit-depth=10", "64", "48", sample.org(), sample.rec(), sample.roi()});
    ASSERT_EQ(whole.exit_status, 0) << whole.err;
    const std::string two_lines = whole.out.substr(0, whole.out.find("\n2\t") + 1);
    const model::Report two = model::parse_report(two_lines + "\n\n");
    ASSERT_EQ(two.frames.size(), 2u);
    // The report of two frames: their lines, and their means.
    const std::string roi_warning = expected_warning::roi_lines(sample.roi(), 4, 2, "compared");
    for (const bool original : {true, false}) {
        SCOPED_TRACE(original ? "the original" : "the reconstruction");
        const std::string cut = "head -c " + std::to_string(2 * frame + 1000) + " " +
                                q(original ? sample.org() : sample.rec()) + " | ";
        const RunResult r = run_shell(
            cut + q(QUALITY) + " --bit-depth=10 64 48" +
            joined({original ? "-" : sample.org(), original ? sample.rec() : "-", sample.roi()}));
        EXPECT_EQ(r.exit_status, 0) << r.err;
        EXPECT_EQ(r.out.substr(0, two_lines.size()), two_lines);
        const model::Report report = model::parse_report(r.out);
        ASSERT_EQ(report.frames.size(), 2u) << r.out;
        ASSERT_EQ(report.summary.size(), 3u);
        for (size_t p = 0; p < 3; ++p) {
            model::expect_reported(report.summary[p], (two.frames[0][p] + two.frames[1][p]) / 2,
                                   "mean " + std::to_string(p));
        }
        // Once the stream has ended, its two frames against the file's four.
        const std::string counts =
            original ? expected_warning::frame_counts("-", 2, 0, 1, sample.rec(), 4, 2)
                     : expected_warning::frame_counts(sample.org(), 4, 0, 1, "-", 2, 2);
        EXPECT_EQ(r.err,
                  expected_warning::stream_partial_frame(
                      original ? "original file" : "reconstructed file", "-", 2, 1000, frame) +
                      counts + roi_warning);
    }

    // roi_overlay writes the whole frames only.
    const std::string out = sample.file("out.yuv");
    const RunResult r =
        run_shell("head -c " + std::to_string(3 * frame + 5) + " " + q(sample.org()) + " | " +
                  q(OVERLAY) + " --bit-depth=10 64 48 -" + joined({sample.roi(), out}));
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, DONE);
    EXPECT_EQ(r.err, expected_warning::stream_partial_frame("input file", "-", 3, 5, frame) +
                         expected_warning::roi_lines(sample.roi(), 4, 3, "drawn"));
    const RunResult from_file = run_program(
        OVERLAY, {"--bit-depth=10", "64", "48", sample.org(), sample.roi(), sample.file("f.yuv")});
    ASSERT_EQ(from_file.exit_status, 0);
    const Bytes full = read_file(sample.file("f.yuv"));
    EXPECT_EQ(read_file(out), Bytes(full.begin(), full.begin() + static_cast<long>(3 * frame)));
}

// A Y4M stream that ends inside a frame's samples: the frame line is not
// counted among the bytes that arrived.
TEST(Pipes, AY4mStreamEndingInsideAFrameIsWarnedOf) {
    TempDir dir;
    const std::string header = "YUV4MPEG2 W8 H8 C420p10\n";
    const Bytes frames = make_sequence_16(8, 8, 3, 3, 10);
    const Bytes y4m = make_y4m(header, frames, 192);
    write_file(dir.file("in.y4m"), y4m);
    write_file(dir.file("roi.txt"), "0 1 0 0 8 8\n1 1 0 0 8 8\n");
    const struct {
        std::string name;
        size_t bytes; // of the stream
        uint64_t got; // of frame 2
    } cuts[] = {
        {"inside the samples", header.size() + 2 * 198 + 6 + 50, 50},
        {"right after the frame line", header.size() + 2 * 198 + 6, 0},
    };
    for (const auto& c : cuts) {
        SCOPED_TRACE(c.name);
        const RunResult r = run_shell("head -c " + std::to_string(c.bytes) + " " +
                                      q(dir.file("in.y4m")) + " | " + q(OVERLAY) + " 8 8 - " +
                                      q(dir.file("roi.txt")) + " " + q(dir.file("out.y4m")));
        EXPECT_EQ(r.exit_status, 0) << r.err;
        EXPECT_EQ(r.err, expected_warning::stream_partial_frame("input file", "-", 2, c.got, 192));
        EXPECT_EQ(read_file(dir.file("out.y4m")).size(), header.size() + 2 * 198);
    }
    // Ending inside the frame line itself is an error, as for a file.
    const RunResult r = run_shell("head -c " + std::to_string(header.size() + 2 * 198 + 3) + " " +
                                  q(dir.file("in.y4m")) + " | " + q(OVERLAY) + " 8 8 - " +
                                  q(dir.file("roi.txt")) + " " + q(dir.file("cut.y4m")));
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "\nERROR: frame 2 of Y4M input file '-' ends inside its FRAME line!\n\n");
    EXPECT_FALSE(file_exists(dir.file("cut.y4m")));
}

// The bytes read from a raw pipe to tell its format are the start of its
// first frames: with frames of 6 bytes (2 x 2) the first 10 bytes are a
// frame and a part of the next.
TEST(Pipes, TheBytesReadToTellARawPipesFormatStartItsFrames) {
    TempDir dir;
    write_file(dir.file("roi.txt"), "0 1 0 0 2 2\n1\n2 8 0 0 2 2\n");
    const struct {
        std::string bytes;
        std::string output;
        std::string warning; // after "warning: input file '-' "
    } cases[] = {
        // White (235, 128, 128) over frame 0, frame 1 unchanged, black
        // (16, 128, 128) over frame 2.
        {"abcdefghijklmnopqr", "\xeb\xeb\xeb\xeb\x80\x80ghijkl\x10\x10\x10\x10\x80\x80", ""},
        {"abcdefghijk", "\xeb\xeb\xeb\xeb\x80\x80", "ends inside frame 1, after 5 of its 6"},
        {"abc", "", "ends inside frame 0, after 3 of its 6"},
        {"YUV4MPEG", "\xeb\xeb\xeb\xeb\x80\x80", "ends inside frame 1, after 2 of its 6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        write_file(dir.file("in.yuv"), c.bytes);
        const RunResult r = run_shell("cat " + q(dir.file("in.yuv")) + " | " + q(OVERLAY) +
                                      " --quiet 2 2 - " + q(dir.file("roi.txt")) + " -");
        EXPECT_EQ(r.exit_status, 0) << r.err;
        EXPECT_EQ(r.out, c.output);
        EXPECT_EQ(r.err, DONE);
        if (!c.warning.empty()) {
            const RunResult warned = run_shell("cat " + q(dir.file("in.yuv")) + " | " + q(OVERLAY) +
                                               " 2 2 - " + q(dir.file("roi.txt")) + " -");
            EXPECT_EQ(warned.err.rfind("warning: input file '-' " + c.warning + " bytes", 0), 0u)
                << warned.err;
        }
    }
}

TEST(Pipes, TheOverlaysOutputDashIsTheStandardOutputAndItsCompletionLineGoesToErrors) {
    const Sample sample(8);
    const RunResult to_file = run_program(
        OVERLAY, {"--thickness=2", "64", "48", sample.org(), sample.roi(), sample.file("o.yuv")});
    ASSERT_EQ(to_file.exit_status, 0) << to_file.err;
    const Bytes expected = read_file(sample.file("o.yuv"));

    const RunResult r =
        run_program(OVERLAY, {"--thickness=2", "64", "48", sample.org(), sample.roi(), "-"});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(Bytes(r.out.begin(), r.out.end()), expected);
    EXPECT_EQ(r.err, DONE);

    // From a pipe into a pipe, as into a player; warnings come before the
    // completion line.
    write_file(sample.file("short_roi.txt"), "0 1 0 0 8 8\n");
    const RunResult chained =
        run_shell("cat " + q(sample.org()) + " | " + q(OVERLAY) + " --thickness=2 64 48 - " +
                  q(sample.roi()) + " - | cat > " + q(sample.file("chained.yuv")));
    EXPECT_EQ(chained.exit_status, 0);
    EXPECT_EQ(chained.out, "");
    EXPECT_EQ(chained.err, DONE);
    EXPECT_EQ(read_file(sample.file("chained.yuv")), expected);
    const RunResult warned =
        run_program(OVERLAY, {"64", "48", sample.org(), sample.file("short_roi.txt"), "-"});
    EXPECT_EQ(warned.exit_status, 0);
    EXPECT_EQ(warned.err,
              expected_warning::roi_lines(sample.file("short_roi.txt"), 1, 4, "drawn") + DONE);
    // No file named "-" is made anywhere it could be.
    EXPECT_FALSE(file_exists(sample.file("-")));
    EXPECT_FALSE(file_exists("-"));
}

// ---------------------------------------------------------------------------
// Memory on a long stream.

// The peak resident set, VmHWM in /proc/<pid>/status, of a running process
// in KiB; -1 when it cannot be read.
long peak_rss_kib(pid_t pid) {
    std::FILE* status = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    if (status == nullptr) {
        return -1;
    }
    long kib = -1;
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) {
            break;
        }
    }
    std::fclose(status);
    return kib;
}

// Starts `program` with `args`, its standard input the read end of a pipe
// that this test writes `frames` frames of `frame` zero bytes into, its
// standard output and errors into files. Once every frame has gone into
// the pipe, and before the pipe is closed, the program is still running:
// its peak resident set then is that of the whole run. Returns that peak
// in KiB, and the exit status in `status`.
long peak_of_piped_run(const std::string& program, const std::vector<std::string>& args,
                       uint64_t frame, int frames, const std::string& out, const std::string& err,
                       int& status) {
    status = -1;
    int fds[2];
    if (::pipe(fds) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> storage = {program};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : storage) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int started = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    if (started != 0) {
        ::close(fds[1]);
        return -1;
    }
    const std::vector<char> zeros(static_cast<size_t>(frame), 0);
    bool written = true;
    for (int f = 0; f < frames && written; ++f) {
        size_t done = 0;
        while (done < zeros.size()) {
            const ssize_t n = ::write(fds[1], zeros.data() + done, zeros.size() - done);
            if (n <= 0) {
                written = false;
                break;
            }
            done += static_cast<size_t>(n);
        }
    }
    const long peak = written ? peak_rss_kib(pid) : -1;
    ::close(fds[1]);
    int wait_status = 0;
    if (::waitpid(pid, &wait_status, 0) == pid && WIFEXITED(wait_status)) {
        status = WEXITSTATUS(wait_status);
    }
    return peak;
}

std::string text_of(const std::string& path) {
    const Bytes bytes = read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

// 1080p through a pipe: a run of 100 frames peaks at the memory of a run of
// 10, and below three frames and 8 MiB (with a spatial stage, the work plane
// as well) for the program, its libraries and buffers. The reconstruction
// is /dev/zero, a stream without end, so that the piped original sets the
// length.
TEST(Pipes, MemoryStaysThatOfTheFramesHoweverLongTheStream) {
    if (peak_rss_kib(::getpid()) < 0) {
        GTEST_SKIP() << "no VmHWM in /proc/<pid>/status here";
    }
    TempDir dir;
    struct Run {
        std::string name;
        int depth;
        int s;
        bool overlay;
    };
    const Run runs[] = {
        {"roi_quality, 8 bits", 8, 0, false},
        {"roi_quality, 10 bits, one spatial stage", 10, 1, false},
        {"roi_overlay, 8 bits, to the standard output", 8, 0, true},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.name);
        const uint64_t frame = frame_bytes(1920, 1080) * (run.depth > 8 ? 2 : 1);
        long peak[2] = {0, 0};
        const int lengths[2] = {10, 100};
        for (int k = 0; k < 2; ++k) {
            const int frames = lengths[k];
            std::string roi;
            const int32_t rw = 1920 >> run.s;
            const int32_t rh = 1080 >> run.s;
            for (int f = 0; f < frames; ++f) {
                roi += std::to_string(f) + " 1 0 0 " + std::to_string(rw) + " " +
                       std::to_string(rh) + "\n";
            }
            write_file(dir.file("roi.txt"), roi);
            const std::string depth = "--bit-depth=" + std::to_string(run.depth);
            const std::vector<std::string> args =
                run.overlay
                    ? std::vector<std::string>{depth, "1920", "1080", "-", dir.file("roi.txt"), "-"}
                    : std::vector<std::string>{depth,
                                               "1920",
                                               "1080",
                                               "-",
                                               "/dev/zero",
                                               dir.file("roi.txt"),
                                               std::to_string(run.s)};
            int status = -1;
            // The overlay's frames go to /dev/null.
            const std::string out = run.overlay ? "/dev/null" : dir.file("report");
            peak[k] = peak_of_piped_run(run.overlay ? OVERLAY : QUALITY, args, frame, frames, out,
                                        dir.file("err"), status);
            EXPECT_EQ(status, 0) << text_of(dir.file("err"));
            ASSERT_GT(peak[k], 0);
            if (run.overlay) {
                EXPECT_EQ(text_of(dir.file("err")), DONE);
            } else {
                EXPECT_EQ(text_of(dir.file("err")), "");
                const model::Report report = model::parse_report(text_of(dir.file("report")));
                EXPECT_EQ(report.frames.size(), static_cast<size_t>(frames));
            }
        }
        EXPECT_LE(peak[1], peak[0] + 1024) << "a run of 100 frames peaked at " << peak[1]
                                           << " KiB, a run of 10 at " << peak[0] << " KiB";
#ifndef ROI_ADDRESS_SANITIZER
        // Not under the address sanitizer, whose shadow memory and runtime
        // come on top.
        const long frame_kib = static_cast<long>(frame / 1024);
        const long workspace_kib = run.s > 0 ? 1920L * 1080L * 4 / 1024 : 0;
        EXPECT_LT(peak[1], 3 * frame_kib + workspace_kib + 8 * 1024)
            << "peak " << peak[1] << " KiB, frames of " << frame_kib << " KiB";
#endif
        RecordProperty(run.name, std::to_string(peak[0]) + " KiB for 10 frames, " +
                                     std::to_string(peak[1]) + " KiB for 100");
    }
}

} // namespace
