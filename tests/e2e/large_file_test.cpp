// Files of more than 4 GiB, made sparse with ftruncate (nothing is written
// but a few marked bytes): 1385 frames of 1920 x 1080, 4307904000 bytes.
// Frame 1380 straddles the 4 GiB boundary and frames 1381 to 1384 lie wholly
// beyond it, so a size, a count or a file position kept in 32 bits anywhere
// would lose frames or read the wrong bytes. Each run reads the whole file
// and takes seconds. The files are made in a memory filesystem where there is
// one (reading a hole there costs no disk and fills no page cache), otherwise
// in the temporary directory; the tests are skipped with a message where the
// filesystem cannot hold such a sparse file.

#include "expected_warnings.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr int32_t W = 1920;
constexpr int32_t H = 1080;
constexpr uint64_t LUMA = uint64_t{W} * H;    // 2073600
constexpr uint64_t CHROMA = LUMA / 4;         // 518400
constexpr uint64_t FRAME = LUMA + 2 * CHROMA; // 3110400
constexpr uint64_t FRAMES = 1385;             // frame 1380 straddles 2^32
constexpr uint64_t SIZE = FRAMES * FRAME;     // 4307904000
constexpr uint64_t FOUR_GIB = uint64_t{1} << 32;

static_assert(1380 * FRAME < FOUR_GIB && 1381 * FRAME > FOUR_GIB, "frame 1380 straddles 4 GiB");

// A fresh directory for the large files, removed with its contents at the
// end: under /dev/shm when that is a memory filesystem, else like TempDir.
class LargeFileDir {
  public:
    LargeFileDir() {
        struct statfs fs {};
        constexpr long TMPFS_MAGIC_NUMBER = 0x01021994;
        std::string base = std::filesystem::temp_directory_path().string();
        if (::statfs("/dev/shm", &fs) == 0 && fs.f_type == TMPFS_MAGIC_NUMBER &&
            ::access("/dev/shm", W_OK) == 0) {
            base = "/dev/shm";
        }
        std::string pattern = base + "/roi_large_XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~LargeFileDir() {
        if (!path_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(path_, ignored);
        }
    }
    LargeFileDir(const LargeFileDir&) = delete;
    LargeFileDir& operator=(const LargeFileDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// Creates a sparse file of SIZE bytes holding zeros except the given bytes.
// Returns an empty string on success, otherwise why the filesystem cannot.
std::string make_sparse(const std::string& path,
                        const std::vector<std::pair<uint64_t, uint8_t>>& marks) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) {
        return std::string("cannot create a file: ") + std::strerror(errno);
    }
    std::string problem;
    if (::ftruncate(fd, static_cast<off_t>(SIZE)) != 0) {
        problem = std::string("cannot extend a file to ") + std::to_string(SIZE) +
                  " bytes: " + std::strerror(errno);
    }
    for (const auto& [offset, value] : marks) {
        if (problem.empty() && ::pwrite(fd, &value, 1, static_cast<off_t>(offset)) != 1) {
            problem = std::string("cannot write into a large file: ") + std::strerror(errno);
        }
    }
    struct stat info {};
    if (problem.empty() && ::fstat(fd, &info) == 0 &&
        static_cast<uint64_t>(info.st_blocks) * 512 > 64u * 1024 * 1024) {
        problem = "the filesystem does not keep files sparse";
    }
    ::close(fd);
    if (!problem.empty()) {
        ::unlink(path.c_str());
    }
    return problem;
}

// Skips unless the directory exists and has room for the few marked blocks
// and the small files beside them.
#define SKIP_WITHOUT_ROOM(dir)                                                                     \
    do {                                                                                           \
        struct statvfs fs {};                                                                      \
        if ((dir).path().empty()) {                                                                \
            GTEST_SKIP() << "cannot create a directory for the large files";                       \
        }                                                                                          \
        if (::statvfs((dir).path().c_str(), &fs) != 0 ||                                           \
            static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize < 256u * 1024 * 1024) {               \
            GTEST_SKIP() << "less than 256 MiB free in " << (dir).path();                          \
        }                                                                                          \
    } while (false)

std::string whole_picture_lines(uint64_t lines) {
    std::string text;
    for (uint64_t k = 0; k < lines; ++k) {
        text += std::to_string(k) + ": 1=(0,0,1920,1080)\n";
    }
    return text;
}

// Offsets of one frame's samples.
uint64_t luma_at(uint64_t frame, uint64_t offset) {
    return frame * FRAME + offset;
}
uint64_t v_at(uint64_t frame, uint64_t offset) {
    return frame * FRAME + LUMA + CHROMA + offset;
}

// The reconstruction differs from the all-zero original in three frames:
// by 1 in one luma sample of frame 0, by 2 in one V sample of frame 1380
// just past 4 GiB, and (marked in the original) by 3 in one luma sample of
// frame 1383. Their PSNR over the whole picture: 10 log10(65025 / d^2 * n)
// with n = 2073600 for luma and 518400 for chroma.
const std::string FRAME_0 = "0\t111.2981\tinf\tinf\n";
const std::string FRAME_1380 = "1380\tinf\tinf\t99.2569\n";
const std::string FRAME_1383 = "1383\t101.7556\tinf\tinf\n";

TEST(LargeFile, QualityCountsAndReadsEveryFrameAcrossFourGiB) {
    LargeFileDir dir;
    SKIP_WITHOUT_ROOM(dir);
    const std::string org = dir.file("org.yuv");
    const std::string rec = dir.file("rec.yuv");
    const uint64_t v_mark = FOUR_GIB + 1000;
    ASSERT_GT(v_mark, v_at(1380, 0));
    ASSERT_LT(v_mark, v_at(1380, CHROMA));
    std::string problem = make_sparse(org, {{luma_at(1383, 12345), 3}});
    if (problem.empty()) {
        problem = make_sparse(rec, {{luma_at(0, 5), 1}, {v_mark, 2}});
    }
    if (!problem.empty()) {
        GTEST_SKIP() << problem;
    }
    write_file(dir.file("roi.txt"), whole_picture_lines(FRAMES));

    RunResult r = run_program(ROI_QUALITY_PATH, {"1920", "1080", org, rec, dir.file("roi.txt")});
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "");
    std::string expected;
    for (uint64_t k = 0; k < FRAMES; ++k) {
        if (k == 0) {
            expected += FRAME_0;
        } else if (k == 1380) {
            expected += FRAME_1380;
        } else if (k == 1383) {
            expected += FRAME_1383;
        } else {
            expected += std::to_string(k) + "\tinf\tinf\tinf\n";
        }
    }
    expected += "\ninf\tinf\tinf\n\n";
    EXPECT_TRUE(r.out == expected) << "first 200 bytes of the report:\n" << r.out.substr(0, 200);

    // Skipping 1380 original frames leaves original frames 1380 to 1384,
    // read across the boundary, for reconstructed frames 0 to 4: five frames
    // are compared, a count known before the first is read.
    r = run_program(ROI_QUALITY_PATH,
                    {"1920", "1080", org, rec, dir.file("roi.txt"), "0", "0", "1380"});
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, FRAME_0 + "1\tinf\tinf\tinf\n2\tinf\tinf\tinf\n3\t101.7556\tinf\tinf\n"
                               "4\tinf\tinf\tinf\n\ninf\tinf\tinf\n\n");
    EXPECT_EQ(r.err, expected_warning::frame_counts(org, 5, 1380, 1, rec, FRAMES, 5) +
                         expected_warning::roi_lines(dir.file("roi.txt"), FRAMES, 5, "compared"));
}

// The overlay's count is proved without writing 4 GiB anywhere: the warning
// about the ROI description file names the number of frames drawn, and a
// file with a line for each frame draws no warning. The output goes to
// /dev/null, written in place; every frame is read whole, or the run ends
// with a read error.
TEST(LargeFile, OverlayCountsAndReadsEveryFrameAcrossFourGiB) {
    LargeFileDir dir;
    SKIP_WITHOUT_ROOM(dir);
    if (!file_exists("/dev/null")) {
        GTEST_SKIP() << "no /dev/null";
    }
    const std::string in = dir.file("in.yuv");
    const std::string problem = make_sparse(in, {});
    if (!problem.empty()) {
        GTEST_SKIP() << problem;
    }
    std::string lines;
    for (uint64_t k = 0; k + 1 < FRAMES; ++k) {
        lines += std::to_string(k) + " 1 0 0 2 2\n";
    }

    // One line short: 1385 frames are drawn (a count kept in 32 bits would
    // find 4).
    write_file(dir.file("roi.txt"), lines);
    RunResult r =
        run_program(ROI_OVERLAY_PATH, {"1920", "1080", in, dir.file("roi.txt"), "/dev/null"});
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, "Draw ROI is done!\n");
    EXPECT_EQ(r.err, expected_warning::roi_lines(dir.file("roi.txt"), FRAMES - 1, FRAMES, "drawn"));

    // A line for each frame.
    write_file(dir.file("roi.txt"), lines + "1384 1 0 0 2 2\n");
    r = run_program(ROI_OVERLAY_PATH, {"1920", "1080", in, dir.file("roi.txt"), "/dev/null"});
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, "Draw ROI is done!\n");
    EXPECT_EQ(r.err, "");
}

} // namespace
