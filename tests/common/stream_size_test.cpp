// stream_size: the byte size of an open file, leaving it at its start, and
// the fatal path for streams whose size cannot be told.

#include "stream_size.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <ostream>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace {

// `text` as an extended regular expression that matches only itself.
std::string regex_literal(const std::string& text) {
    std::string out;
    for (const char ch : text) {
        // The listed characters are the ones with a special meaning in an extended regular
        // expression; a backslash makes them plain. A path such as "a.b" becomes "a\.b", so its
        // dot no longer matches some other character.
        if (std::string("\\^$.|?*+()[]{}").find(ch) != std::string::npos) {
            out += '\\';
        }
        out += ch;
    }
    return out;
}

// Reads from the current position, not from the start, and leaves the end-of-file flag set. The
// size test relies on both: it uses this to bring a stream to its end, and later to show that
// reading starts at byte 0 again.
std::vector<uint8_t> read_rest(std::FILE* stream) {
    std::vector<uint8_t> bytes;
    for (int c = std::fgetc(stream); c != EOF; c = std::fgetc(stream)) {
        bytes.push_back(static_cast<uint8_t>(c));
    }
    return bytes;
}

enum class Before { AtStart, InMiddle, AtEnd };

struct SizeCase {
    uint64_t bytes;
    Before position;
};

void PrintTo(const SizeCase& c, std::ostream* os) {
    // Indexed by the enumerator's value, so the names must stay in the order of Before.
    static const char* const names[] = {"at start", "in middle", "at end"};
    *os << c.bytes << " bytes, stream " << names[static_cast<int>(c.position)];
}

class StreamSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(StreamSizeTest, GivesTheSizeAndRewinds) {
    const SizeCase c = GetParam();
    TempDir dir;
    const std::string path = dir.file("data.bin");
    // The length is asserted before the file is written, because the expected size below is the
    // case's figure and not the length of the content.
    const std::vector<uint8_t> content = make_sequence(1, static_cast<int32_t>(c.bytes), 1, 5);
    ASSERT_EQ(content.size(), c.bytes);
    write_file(path, content);
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    if (c.position == Before::InMiddle) {
        // Half is rounded down: 19 bytes give offset 9, and 100001 give 50000.
        ASSERT_EQ(std::fseek(stream, static_cast<long>(c.bytes / 2), SEEK_SET), 0);
    } else if (c.position == Before::AtEnd) {
        // Reading to the end sets the end-of-file flag, which a seek to the end would not do.
        // Without it the check that the flag is clear after the call would prove nothing. An empty
        // file gets the flag from its first failed read.
        read_rest(stream);
        ASSERT_TRUE(std::feof(stream));
    }

    EXPECT_EQ(stream_size(stream, "input file", path.c_str()), c.bytes);
    EXPECT_EQ(std::ftell(stream), 0);
    EXPECT_FALSE(std::feof(stream));
    EXPECT_FALSE(std::ferror(stream));
    EXPECT_EQ(read_rest(stream), content);
    std::fclose(stream);
}

INSTANTIATE_TEST_SUITE_P(Sizes, StreamSizeTest,
                         ::testing::Values(SizeCase{0, Before::AtStart}, SizeCase{0, Before::AtEnd},
                                           SizeCase{1, Before::AtStart},
                                           SizeCase{19, Before::InMiddle},
                                           SizeCase{38016, Before::AtStart},
                                           SizeCase{38016, Before::AtEnd},
                                           SizeCase{100001, Before::InMiddle}));

// Sizes of 4 GiB and more are told exactly (sparse files, so nothing is written).
TEST(StreamSize, LargeFilesAreSizedWithoutWrapAround) {
    TempDir dir;
    const std::string path = dir.file("large.bin");
    // The sizes are 4294967295, 4294967296 and 5368709127. Held in 32 unsigned bits, the second
    // would become 0 and the third 1073741831, while the first still fits.
    for (const uint64_t bytes : {(1ULL << 32) - 1, 1ULL << 32, (5ULL << 30) + 7}) {
        // The three rounds share one path; O_TRUNC empties the file of the round before, and
        // ftruncate then extends it.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        const bool sized = ::ftruncate(fd, static_cast<off_t>(bytes)) == 0;
        ::close(fd);
        if (!sized) {
            GTEST_SKIP() << "cannot create a sparse file of " << bytes << " bytes here";
        }
        std::FILE* stream = std::fopen(path.c_str(), "rb");
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(stream_size(stream, "input file", path.c_str()), bytes);
        EXPECT_EQ(ftello(stream), 0);
        EXPECT_FALSE(std::feof(stream));
        std::fclose(stream);
    }
}

std::string size_unknown_regex(const std::string& description, const std::string& path) {
    // Anchored at the start only, so what follows the quoted path is left open.
    return "^\nERROR: cannot tell the size of " + regex_literal(description + " '" + path + "'");
}

TEST(StreamSizeDeathTest, PipeIsFatalAndNamesTheFile) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // The pipe holds data when it is asked for its size, so the failure comes from a pipe having
    // no position to seek to, not from its being empty.
    ASSERT_EQ(::write(fds[1], "abc", 3), 3);
    const std::string name = "/tmp/no-such-dir/stream.264";
    // The block runs in a child process. If stream_size returned, exit(0) would end the child with
    // the wrong code and the test would fail.
    EXPECT_EXIT(
        {
            std::FILE* stream = ::fdopen(fds[0], "rb");
            static_cast<void>(stream_size(stream, "coded stream file", name.c_str()));
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), size_unknown_regex("coded stream file", name));
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(StreamSizeDeathTest, DirectoryIsFatalAndNamesTheFile) {
    TempDir dir;
    const std::string path = dir.path();
    std::FILE* probe = std::fopen(path.c_str(), "rb");
    // Tried in the parent first, since a skip from inside the child process would not reach the
    // test.
    if (probe == nullptr) {
        GTEST_SKIP() << "a directory cannot be opened as a stream here";
    }
    std::fclose(probe);
    EXPECT_EXIT(
        {
            std::FILE* stream = std::fopen(path.c_str(), "rb");
            static_cast<void>(stream_size(stream, "original file", path.c_str()));
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), size_unknown_regex("original file", path));
}

} // namespace
