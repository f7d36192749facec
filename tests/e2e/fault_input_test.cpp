// Inputs that are not what they claim to be: files that end inside a plane,
// a file whose size promises more bytes than reading it gives, directories
// named where a file is expected, and FIFOs, which are read like files that
// cannot be sized, for both programs.

#include "expected_warnings.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

const std::string DONE = "Draw ROI is done!\n";
const std::string READ_FAILED = "\nERROR: while reading from input file!\n\n";
const std::string ROI_READ_FAILED = "\nERROR: while reading from ROI description file!\n\n";

std::string size_unknown(const std::string& description, const std::string& path) {
    return "\nERROR: cannot tell the size of " + description + " '" + path +
           "' (not a readable, seekable file)!\n\n";
}

// Collects what a program writes into the FIFO at `path`, from a thread of
// its own, until the program closes it; stop() ends the wait for a program
// that never opened it.
class FifoCollector {
  public:
    explicit FifoCollector(const std::string& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK)), thread_([this] { collect(); }) {}
    ~FifoCollector() {
        stop();
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FifoCollector(const FifoCollector&) = delete;
    FifoCollector& operator=(const FifoCollector&) = delete;

    bool opened() const { return fd_ >= 0; }

    // Waits for the end of the data (the program has ended before this is called).
    const Bytes& stop() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        return bytes_;
    }

  private:
    void collect() {
        if (fd_ < 0) {
            return;
        }
        uint8_t buffer[65536];
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            // Before a writer has come, poll reports nothing; after it has
            // gone, it reports the hang-up once the data is drained.
            const int ready = ::poll(&p, 1, 20);
            if (ready == 0) {
                if (stop_) {
                    return;
                }
                continue;
            }
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n > 0) {
                bytes_.insert(bytes_.end(), buffer, buffer + n);
            } else if (n == 0 && (p.revents & POLLHUP) != 0) {
                return;
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                return;
            }
        }
    }

    int fd_;
    std::atomic<bool> stop_{false};
    Bytes bytes_;
    std::thread thread_;
};

// A file of the kernel's sysfs: seeking to its end tells 4096 bytes, while
// reading it gives a short line. Empty when there is none.
std::string file_shorter_than_its_size(long at_least, size_t fewer_than) {
    const char* candidates[] = {"/sys/kernel/mm/transparent_hugepage/enabled",
                                "/sys/kernel/mm/transparent_hugepage/defrag",
                                "/sys/kernel/profiling",
                                "/sys/power/state",
                                "/sys/devices/system/cpu/online",
                                "/sys/devices/system/cpu/possible"};
    for (const char* path : candidates) {
        std::FILE* f = std::fopen(path, "rb");
        if (f == nullptr) {
            continue;
        }
        long size = -1;
        if (std::fseek(f, 0, SEEK_END) == 0) {
            size = std::ftell(f);
        }
        std::rewind(f);
        char buffer[8192];
        const size_t got = std::fread(buffer, 1, sizeof buffer, f);
        std::fclose(f);
        if (size >= at_least && got < fewer_than) {
            return path;
        }
    }
    return "";
}

// A sequence whose every luma sample is `y` and every chroma sample `c`.
Bytes uniform_frames(int32_t w, int32_t h, int frames, uint8_t y, uint8_t c) {
    Bytes bytes;
    for (int k = 0; k < frames; ++k) {
        bytes.insert(bytes.end(), static_cast<size_t>(w * h), y);
        bytes.insert(bytes.end(), static_cast<size_t>(2 * (w / 2) * (h / 2)), c);
    }
    return bytes;
}

TEST(FaultInput, FilesEndingInsideAnyPlaneCountOnlyTheirWholeFrames) {
    // 8 x 8 frames of 96 bytes: Y is bytes 0..63, U 64..79 and V 80..95 of a frame.
    const struct {
        const char* where;
        size_t extra; // bytes of a third frame
    } cuts[] = {
        {"after one byte of Y", 1}, {"inside Y", 40},        {"at the end of Y", 64},
        {"inside U", 70},           {"at the end of U", 80}, {"one byte short", 95},
    };
    const Bytes whole = make_sequence(8, 8, 3, 21);
    for (const auto& cut : cuts) {
        SCOPED_TRACE(cut.where);
        TempDir dir;
        const Bytes input(whole.begin(), whole.begin() + 2 * 96 + static_cast<long>(cut.extra));
        write_file(dir.file("in.yuv"), input);
        write_file(dir.file("roi.txt"), "");
        RunResult r = run_program(ROI_OVERLAY_PATH, {"8", "8", dir.file("in.yuv"),
                                                     dir.file("roi.txt"), dir.file("out.yuv")});
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(r.out, DONE);
        // The bytes left over, and the frames without a line, are warned of.
        EXPECT_EQ(r.err, expected_warning::partial_frame("input file", dir.file("in.yuv"),
                                                         input.size(), 8, 8) +
                             expected_warning::roi_lines(dir.file("roi.txt"), 0, 2, "drawn"));
        EXPECT_EQ(read_file(dir.file("out.yuv")), Bytes(whole.begin(), whole.begin() + 2 * 96));

        // The same file as reconstruction: two frames are compared.
        write_file(dir.file("org.yuv"), uniform_frames(8, 8, 3, 10, 10));
        write_file(dir.file("rec.yuv"), Bytes(input.size(), 10));
        write_file(dir.file("roi.txt"), "0 1 0 0 8 8\n1 1 0 0 8 8\n2 1 0 0 8 8\n");
        r = run_program(ROI_QUALITY_PATH,
                        {"8", "8", dir.file("org.yuv"), dir.file("rec.yuv"), dir.file("roi.txt")});
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(r.err, expected_warning::partial_frame("reconstructed file", dir.file("rec.yuv"),
                                                         input.size(), 8, 8) +
                             expected_warning::frame_counts(dir.file("org.yuv"), 3, 0, 1,
                                                            dir.file("rec.yuv"), 2, 2) +
                             expected_warning::roi_lines(dir.file("roi.txt"), 3, 2, "compared"));
        EXPECT_EQ(r.out, "0\tinf\tinf\tinf\n1\tinf\tinf\tinf\n\ninf\tinf\tinf\n\n");
    }
}

TEST(FaultInput, OriginalEndingInsideAPlaneLimitsTheCountBeforeAnyFrameIsRead) {
    // Skipping two frames, three compared frames would need five original
    // frames; the original ends inside frame 4 (the third compared one), so
    // it provides two, and two are compared: a complete run, warned of.
    const struct {
        const char* where;
        size_t extra;
    } cuts[] = {{"inside Y", 10}, {"inside U", 66}, {"inside V", 90}, {"one byte short", 95}};
    for (const auto& cut : cuts) {
        SCOPED_TRACE(cut.where);
        TempDir dir;
        Bytes org = uniform_frames(8, 8, 5, 50, 50);
        org.resize(4 * 96 + cut.extra);
        write_file(dir.file("org.yuv"), org);
        write_file(dir.file("rec.yuv"), uniform_frames(8, 8, 3, 50, 50));
        write_file(dir.file("roi.txt"), "0 1 0 0 8 8\n1 1 0 0 8 8\n2 1 0 0 8 8\n");
        const RunResult r =
            run_program(ROI_QUALITY_PATH, {"8", "8", dir.file("org.yuv"), dir.file("rec.yuv"),
                                           dir.file("roi.txt"), "0", "0", "2"});
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(r.out, "0\tinf\tinf\tinf\n1\tinf\tinf\tinf\n\ninf\tinf\tinf\n\n");
        EXPECT_EQ(r.err, expected_warning::partial_frame("original file", dir.file("org.yuv"),
                                                         org.size(), 8, 8) +
                             expected_warning::frame_counts(dir.file("org.yuv"), 2, 2, 1,
                                                            dir.file("rec.yuv"), 3, 2) +
                             expected_warning::roi_lines(dir.file("roi.txt"), 3, 2, "compared"));
    }
}

TEST(FaultInput, AFileThatHoldsLessThanItsSizeIsAReadError) {
    // 52 x 52 frames are 4056 bytes: a 4096-byte size holds one, but the
    // file ends inside its luma plane of 2704 bytes.
    const std::string liar = file_shorter_than_its_size(4056, 2704);
    if (liar.empty()) {
        GTEST_SKIP() << "no file here whose size is larger than its content (such as a sysfs "
                        "attribute)";
    }
    TempDir dir;
    write_file(dir.file("roi.txt"), "0 1 0 0 4 4\n");
    const std::string out = dir.file("out.yuv");
    // The size is not a whole number of frames: warned of before the frames are read.
    const std::string warning = expected_warning::partial_frame("input file", liar, 4096, 52, 52);
    RunResult r = run_program(ROI_OVERLAY_PATH, {"52", "52", liar, dir.file("roi.txt"), out});
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, warning + READ_FAILED);
    EXPECT_FALSE(file_exists(out)) << "a failed run must not leave an output";

    // An older output is left as it was.
    write_file(out, std::string("older output"));
    r = run_program(ROI_OVERLAY_PATH, {"52", "52", liar, dir.file("roi.txt"), out});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, warning + READ_FAILED);
    EXPECT_EQ(read_file(out), Bytes({'o', 'l', 'd', 'e', 'r', ' ', 'o', 'u', 't', 'p', 'u', 't'}));

    write_file(dir.file("rec.yuv"), uniform_frames(52, 52, 1, 0, 0));
    r = run_program(ROI_QUALITY_PATH, {"52", "52", liar, dir.file("rec.yuv"), dir.file("roi.txt")});
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              expected_warning::partial_frame("original file", liar, 4096, 52, 52) + READ_FAILED);
}

TEST(FaultInput, OverlayInputFromAFifoIsReadFrameByFrame) {
    // A FIFO cannot be sized: its frames are read until it ends, and the
    // output is that of the same frames read from a file.
    TempDir dir;
    const std::string fifo = dir.file("frames.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const Bytes frames = make_sequence(8, 8, 3, 41);
    write_file(dir.file("in.yuv"), frames);
    write_file(dir.file("roi.txt"), "0 1 0 0 2 2\n1 2 1 1 6 6\n2 3 0 2 8 4\n");
    const RunResult from_file = run_program(
        ROI_OVERLAY_PATH, {"8", "8", dir.file("in.yuv"), dir.file("roi.txt"), dir.file("f.yuv")});
    ASSERT_EQ(from_file.exit_status, 0) << from_file.err;
    RunResult r;
    {
        FifoFeeder feeder(fifo, frames);
        r = run_program(ROI_OVERLAY_PATH,
                        {"8", "8", fifo, dir.file("roi.txt"), dir.file("out.yuv")});
    }
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, DONE);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(dir.file("out.yuv")), read_file(dir.file("f.yuv")));
    EXPECT_NE(read_file(dir.file("out.yuv")), frames);
}

TEST(FaultInput, RoiDescriptionFromAPipeIsReadLikeAFile) {
    // The ROI description is only read front to back, never sized: a pipe
    // serves as well as a file, for both programs.
    TempDir dir;
    const std::string roi_text = "0: 1=(0,0,4,4)\n\n2: 2=(2,2,4,4) 3=(0,4,8,4)\n";
    write_file(dir.file("roi.txt"), roi_text);
    write_file(dir.file("in.yuv"), make_sequence(8, 8, 4, 77));
    write_file(dir.file("rec.yuv"), make_sequence(8, 8, 4, 78));
    const std::string fifo = dir.file("roi.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    const RunResult from_file =
        run_program(ROI_OVERLAY_PATH,
                    {"8", "8", dir.file("in.yuv"), dir.file("roi.txt"), dir.file("file_out.yuv")});
    ASSERT_EQ(from_file.exit_status, 0);
    RunResult from_pipe;
    {
        FifoFeeder feeder(fifo, roi_text);
        from_pipe = run_program(ROI_OVERLAY_PATH,
                                {"8", "8", dir.file("in.yuv"), fifo, dir.file("pipe_out.yuv")});
    }
    EXPECT_EQ(from_pipe.exit_status, 0);
    EXPECT_EQ(from_pipe.out, DONE);
    EXPECT_EQ(from_pipe.err, "");
    EXPECT_EQ(read_file(dir.file("pipe_out.yuv")), read_file(dir.file("file_out.yuv")));
    EXPECT_NE(read_file(dir.file("pipe_out.yuv")), read_file(dir.file("in.yuv")));

    const std::vector<std::string> quality = {"8", "8", dir.file("in.yuv"), dir.file("rec.yuv")};
    std::vector<std::string> args = quality;
    args.push_back(dir.file("roi.txt"));
    const RunResult report_from_file = run_program(ROI_QUALITY_PATH, args);
    ASSERT_EQ(report_from_file.exit_status, 0);
    args.back() = fifo;
    RunResult report_from_pipe;
    {
        FifoFeeder feeder(fifo, roi_text);
        report_from_pipe = run_program(ROI_QUALITY_PATH, args);
    }
    EXPECT_EQ(report_from_pipe.exit_status, 0);
    EXPECT_EQ(report_from_pipe.err, "");
    EXPECT_EQ(report_from_pipe.out, report_from_file.out);
}

TEST(FaultInput, OverlayOutputIntoAPipeIsTheSameSequence) {
    TempDir dir;
    write_file(dir.file("in.yuv"), make_sequence(16, 8, 3, 79));
    write_file(dir.file("roi.txt"), "0 1 0 0 16 8\n1 5 3 1 6 6\n2 2 4 2 4 4\n");
    const std::string fifo = dir.file("out.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const RunResult to_file = run_program(
        ROI_OVERLAY_PATH, {"16", "8", dir.file("in.yuv"), dir.file("roi.txt"), dir.file("o")});
    ASSERT_EQ(to_file.exit_status, 0);

    FifoCollector collector(fifo);
    ASSERT_TRUE(collector.opened());
    const RunResult to_pipe =
        run_program(ROI_OVERLAY_PATH, {"16", "8", dir.file("in.yuv"), dir.file("roi.txt"), fifo});
    const Bytes piped = collector.stop();
    EXPECT_EQ(to_pipe.exit_status, 0);
    EXPECT_EQ(to_pipe.out, DONE);
    EXPECT_EQ(to_pipe.err, "");
    EXPECT_EQ(piped, read_file(dir.file("o")));
}

TEST(FaultInput, DirectoriesCannotBeSizedButAFifoIsRead) {
    TempDir dir;
    write_file(dir.file("org.yuv"), uniform_frames(8, 8, 2, 1, 2));
    write_file(dir.file("rec.yuv"), uniform_frames(8, 8, 2, 1, 2));
    write_file(dir.file("roi.txt"), "0 1 0 0 8 8\n1 1 0 0 8 8\n");
    const std::string fifo = dir.file("a.fifo");
    const std::string directory = dir.file("a_directory");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(directory.c_str(), 0700), 0);
    const struct {
        std::string org;
        std::string rec;
        std::string strm;
        std::string err;
    } cases[] = {
        {dir.file("org.yuv"), directory, dir.file("org.yuv"),
         size_unknown("reconstructed file", directory)},
        {directory, dir.file("rec.yuv"), dir.file("org.yuv"),
         size_unknown("original file", directory)},
        {dir.file("org.yuv"), dir.file("rec.yuv"), directory,
         size_unknown("coded stream", directory)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        const RunResult r =
            run_program(ROI_QUALITY_PATH,
                        {"8", "8", c.org, c.rec, dir.file("roi.txt"), "0", "0", "0", c.strm, "25"});
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }

    // A coded stream in a FIFO is read to its end: the bit rate of its bytes.
    const std::string stream_bytes(3000, 's');
    write_file(dir.file("strm.bin"), stream_bytes);
    const std::vector<std::string> args = {
        "8", "8", dir.file("org.yuv"), dir.file("rec.yuv"), dir.file("roi.txt"), "0", "0", "0"};
    std::vector<std::string> with_file = args;
    with_file.insert(with_file.end(), {dir.file("strm.bin"), "25"});
    const RunResult from_file = run_program(ROI_QUALITY_PATH, with_file);
    ASSERT_EQ(from_file.exit_status, 0) << from_file.err;
    // 3000 bytes over 2 frames at 25 fps: 3000 * 0.008 / 0.08 = 300 kbit/s.
    EXPECT_EQ(from_file.out, "0\tinf\tinf\tinf\n1\tinf\tinf\tinf\n\n300.0000\tinf\tinf\tinf\n\n");
    std::vector<std::string> with_fifo = args;
    with_fifo.insert(with_fifo.end(), {fifo, "25"});
    RunResult r;
    {
        FifoFeeder feeder(fifo, stream_bytes);
        r = run_program(ROI_QUALITY_PATH, with_fifo);
    }
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, from_file.out);
}

TEST(FaultInput, RoiDescriptionThatIsADirectoryFailsAtTheFirstLineRead) {
    TempDir dir;
    const std::string directory = dir.file("rois");
    ASSERT_EQ(::mkdir(directory.c_str(), 0700), 0);
    {
        std::FILE* probe = std::fopen(directory.c_str(), "rb");
        if (probe == nullptr) {
            GTEST_SKIP() << "a directory cannot be opened as a stream here";
        }
        std::fclose(probe);
    }
    write_file(dir.file("in.yuv"), make_sequence(8, 8, 2, 83));
    const std::string out = dir.file("out.yuv");
    RunResult r = run_program(ROI_OVERLAY_PATH, {"8", "8", dir.file("in.yuv"), directory, out});
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, ROI_READ_FAILED);
    // The first frame has no line yet, so it is not written, and a failed
    // run leaves no output at all.
    EXPECT_FALSE(file_exists(out));

    r = run_program(ROI_QUALITY_PATH,
                    {"8", "8", dir.file("in.yuv"), dir.file("in.yuv"), directory});
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, ROI_READ_FAILED);

    // Without a whole frame no line is ever read, and both runs complete.
    write_file(dir.file("short.yuv"), Bytes(95, 0));
    r = run_program(ROI_OVERLAY_PATH, {"8", "8", dir.file("short.yuv"), directory, out});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, DONE);
    EXPECT_TRUE(file_exists(out));
    EXPECT_TRUE(read_file(out).empty());
    r = run_program(ROI_QUALITY_PATH,
                    {"8", "8", dir.file("short.yuv"), dir.file("in.yuv"), directory});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, "\nnan\tnan\tnan\n\n");
}

} // namespace
