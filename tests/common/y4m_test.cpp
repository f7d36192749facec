// The Y4M reader: header lines of every colour space read, the fatal
// messages for the headers and frame lines it refuses, reading a pipe without
// reading past a line, and writing the lines back.

#include "test_support.h"
#include "y4m.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using namespace std::string_literals;

// `text` as an extended regular expression that matches only itself.
std::string regex_literal(const std::string& text) {
    std::string out;
    for (const char ch : text) {
        // The messages checked here hold parentheses, dots and, in one case, a space name ending
        // in a carriage return. The first two are escaped; the carriage return has no special
        // meaning and passes through.
        if (std::string("\\^$.|?*+()[]{}").find(ch) != std::string::npos) {
            out += '\\';
        }
        out += ch;
    }
    return out;
}

// A temporary file holding `bytes`, open for reading at its start.
std::FILE* stream_of(const std::string& bytes) {
    // The file removes itself when the stream is closed, so the tests just have to close it. A
    // null result has already been recorded as a failure.
    std::FILE* stream = std::tmpfile();
    if (stream == nullptr) {
        ADD_FAILURE() << "cannot create a temporary file";
        return nullptr;
    }
    // A stream open for both writing and reading needs a seek between the two; this one also
    // brings it to the first byte.
    if (std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size() ||
        std::fseek(stream, 0, SEEK_SET) != 0) {
        ADD_FAILURE() << "cannot write a temporary file";
    }
    return stream;
}

// Shows how far the code under test has read: what it took is missing from the result. It uses the
// stream up to its end.
std::string rest_of(std::FILE* stream) {
    std::string out;
    for (int c = std::getc(stream); c != EOF; c = std::getc(stream)) {
        out.push_back(static_cast<char>(c));
    }
    return out;
}

// A header line padded with an X tag to `size` bytes, its line feed included.
std::string header_of_size(const std::string& start, size_t size) {
    // The line grows to size - 1 characters before the line feed is added. For 1024 and "YUV4MPEG2
    // W2 H2", 15 characters and " X" make 17, then 1006 letters x bring it to 1023. The size must
    // be at least 3 more than the length of the start, or the resize would cut into the tag.
    std::string line = start + " X";
    line.resize(size - 1, 'x');
    return line + "\n";
}

// ---------------------------------------------------------------------------
// Headers that are read.

struct ValidHeader {
    std::string name;
    std::string line;
    int32_t width;
    int32_t height;
    int bit_depth;
    int32_t chroma_width;
    int32_t chroma_height;
    // The samples of one frame in bytes, two a sample above 8 bits, without the frame line.
    uint64_t frame_bytes;
};

std::vector<ValidHeader> valid_headers() {
    // Three groups of cases are at limits. A repeated tag overrides the earlier one, so W8 H8 W16
    // H2 is 16 x 2. The largest width gives 2147483647 + 2 * 1073741824 = 4294967295 samples,
    // twice that in bytes. The largest picture takes 13835058046692229122 bytes, which is more
    // than a signed 64-bit number holds but fits an unsigned one.
    std::vector<ValidHeader> cases = {
        {"no C tag", "YUV4MPEG2 W352 H288 F30000:1001 Ip A1:1\n", 352, 288, 8, 176, 144, 152064},
        {"C420", "YUV4MPEG2 W176 H144 C420\n", 176, 144, 8, 88, 72, 38016},
        {"C420jpeg", "YUV4MPEG2 W176 H144 F25:1 C420jpeg XYSCSS=420JPEG\n", 176, 144, 8, 88, 72,
         38016},
        {"C420mpeg2", "YUV4MPEG2 W16 H8 C420mpeg2 XYSCSS=420MPEG2\n", 16, 8, 8, 8, 4, 192},
        {"C420paldv", "YUV4MPEG2 W16 H8 C420paldv\n", 16, 8, 8, 8, 4, 192},
        {"tags in another order", "YUV4MPEG2 C420p10 Ib H2 F25:1 W3\n", 3, 2, 10, 2, 1, 20},
        {"odd sizes round chroma up", "YUV4MPEG2 W5 H3\n", 5, 3, 8, 3, 2, 27},
        {"one sample", "YUV4MPEG2 W1 H1\n", 1, 1, 8, 1, 1, 3},
        {"one sample, 16 bits", "YUV4MPEG2 W1 H1 C420p16\n", 1, 1, 16, 1, 1, 6},
        {"runs of spaces", "YUV4MPEG2  W4   H2 \n", 4, 2, 8, 2, 1, 12},
        {"leading zeros", "YUV4MPEG2 W0016 H008\n", 16, 8, 8, 8, 4, 192},
        {"unknown tags and bytes", "YUV4MPEG2 W8 H2 Xa=b,c A0:0 I? \t\r Z \x80\xff\n", 8, 2, 8, 4,
         1, 24},
        {"the last of a repeated tag counts", "YUV4MPEG2 W8 H8 W16 C420p10 C420 H2\n", 16, 2, 8, 8,
         1, 48},
        {"largest width", "YUV4MPEG2 W2147483647 H1 C420p16\n", 2147483647, 1, 16, 1073741824, 1,
         8589934590u},
        {"largest picture", "YUV4MPEG2 W2147483647 H2147483647 C420p16\n", 2147483647, 2147483647,
         16, 1073741824, 1073741824, 13835058046692229122u},
        {"header of 1024 bytes", header_of_size("YUV4MPEG2 W2 H2", 1024), 2, 2, 8, 1, 1, 6},
        {"header of 11 bytes", "YUV4MPEG2 W2 H2\n", 2, 2, 8, 1, 1, 6},
    };
    // Every high bit depth, on one odd size.
    for (int depth = 9; depth <= 16; ++depth) {
        // 65 x 33 has 2145 luma samples and, rounded up, 33 x 17 in each chroma plane: 3267
        // samples and 6534 bytes at all eight depths, as 9 bits already take two bytes.
        cases.push_back({"C420p" + std::to_string(depth),
                         "YUV4MPEG2 W65 H33 C420p" + std::to_string(depth) + " F50:1\n", 65, 33,
                         depth, 33, 17, (65 * 33 + 2 * 33 * 17) * 2});
    }
    return cases;
}

TEST(Y4mHeaderTest, ReadsEveryFourTwoZeroColourSpaceAndItsSizes) {
    for (const ValidHeader& c : valid_headers()) {
        SCOPED_TRACE(c.name);
        // The frame line after the header is there to be left alone; a reader that took one byte
        // too many would leave "RAME".
        std::FILE* stream = stream_of(c.line + "FRAME\n");
        ASSERT_NE(stream, nullptr);
        Y4mHeader header;
        y4m_read_header(stream, "original file", "clip.y4m", header);
        EXPECT_EQ(header.width, c.width);
        EXPECT_EQ(header.height, c.height);
        EXPECT_EQ(header.bit_depth, c.bit_depth);
        EXPECT_EQ(header.chroma_width, c.chroma_width);
        EXPECT_EQ(header.chroma_height, c.chroma_height);
        EXPECT_EQ(header.frame_bytes, c.frame_bytes);
        // The line is kept as it came, unknown tags, repeated spaces and line feed included, which
        // is what lets it be written back unchanged later.
        EXPECT_EQ(std::string(header.line, header.line_size), c.line);
        // Nothing after the header line's line feed has been read.
        EXPECT_EQ(rest_of(stream), "FRAME\n");
        std::fclose(stream);
    }
}

// ---------------------------------------------------------------------------
// Headers that are refused, each with its message.

struct InvalidHeader {
    std::string name;
    std::string bytes;
    std::string message; // after "\nERROR: ", before "!\n\n"
};

std::vector<InvalidHeader> invalid_headers() {
    const std::string of = "Y4M header of original file 'in/clip.y4m'";
    // Starts with the quote that closes the name of the space, so a case adds the name and then
    // this: "colour space '420p8" becomes "colour space '420p8' is not 4:2:0".
    const std::string colour = "' is not 4:2:0 (only 420, 420jpeg, 420mpeg2, 420paldv and 420p9 "
                               "... 420p16 are read)";
    const std::string not_signed = of + " does not begin with 'YUV4MPEG2 '";
    // The signature is judged before the rest, so a short or foreign stream gets that message and
    // not one about a missing line feed or tag. The width of 20 digits is 2^64 + 4, which would
    // pass as 4 if the number were allowed to wrap in 64 bits. A carriage return is part of the
    // tag before it, so a line ending in one spoils a W or C tag at its end.
    std::vector<InvalidHeader> cases = {
        {"empty stream", "", not_signed},
        {"short stream", "YUV4MPEG", not_signed},
        {"no space after the signature", "YUV4MPEG2\n", not_signed},
        {"a tag right after the signature", "YUV4MPEG2W4 H4\n", not_signed},
        {"another signature", "YUV4MPEG3 W4 H4\n", not_signed},
        {"raw samples", "\x10\x10\x10\x10\x80\x80\x80\x80\x80\x80\x80\x80", not_signed},
        {"signature only", "YUV4MPEG2 ", of + " ends before its line feed"},
        {"end before the line feed", "YUV4MPEG2 W4 H4", of + " ends before its line feed"},
        {"line feed as byte 1025", header_of_size("YUV4MPEG2 W2 H2", 1025),
         of + " has no line feed within 1024 bytes"},
        {"no line feed at all", "YUV4MPEG2 W2 H2 X" + std::string(3000, 'x'),
         of + " has no line feed within 1024 bytes"},
        {"no W", "YUV4MPEG2 H4 C420\n", of + " has no W tag"},
        {"no tag", "YUV4MPEG2 \n", of + " has no W tag"},
        {"lower-case w and h", "YUV4MPEG2 w4 h4\n", of + " has no W tag"},
        {"no H", "YUV4MPEG2 W4 F25:1\n", of + " has no H tag"},
        {"W without value", "YUV4MPEG2 W H4\n",
         of + ": tag 'W' is not a width of 1 to 2147483647 samples"},
        {"W0", "YUV4MPEG2 W0 H4\n", of + ": tag 'W0' is not a width of 1 to 2147483647 samples"},
        {"negative W", "YUV4MPEG2 W-4 H4\n",
         of + ": tag 'W-4' is not a width of 1 to 2147483647 samples"},
        {"W with a plus sign", "YUV4MPEG2 W+4 H4\n",
         of + ": tag 'W+4' is not a width of 1 to 2147483647 samples"},
        {"W with a suffix", "YUV4MPEG2 W4x H4\n",
         of + ": tag 'W4x' is not a width of 1 to 2147483647 samples"},
        {"W before a carriage return", "YUV4MPEG2 H4 W4\r\n",
         of + ": tag 'W4\r' is not a width of 1 to 2147483647 samples"},
        {"W of 2^31", "YUV4MPEG2 W2147483648 H4\n",
         of + ": tag 'W2147483648' is not a width of 1 to 2147483647 samples"},
        {"W of 20 digits", "YUV4MPEG2 W18446744073709551620 H4\n",
         of + ": tag 'W18446744073709551620' is not a width of 1 to 2147483647 samples"},
        {"H0", "YUV4MPEG2 W4 H0\n", of + ": tag 'H0' is not a height of 1 to 2147483647 rows"},
        {"H with a decimal point", "YUV4MPEG2 W4 H4.0\n",
         of + ": tag 'H4.0' is not a height of 1 to 2147483647 rows"},
        {"C without value", "YUV4MPEG2 W4 H4 C\n", of + ": colour space '" + colour},
        {"C420p8", "YUV4MPEG2 W4 H4 C420p8\n", of + ": colour space '420p8" + colour},
        {"C420p17", "YUV4MPEG2 W4 H4 C420p17\n", of + ": colour space '420p17" + colour},
        {"C420p010", "YUV4MPEG2 W4 H4 C420p010\n", of + ": colour space '420p010" + colour},
        {"C420JPEG", "YUV4MPEG2 W4 H4 C420JPEG\n", of + ": colour space '420JPEG" + colour},
        {"C420 before a carriage return", "YUV4MPEG2 W4 H4 C420\r\n",
         of + ": colour space '420\r" + colour},
    };
    // Other subsamplings, with and without a bit depth. Names such as 422p10 make sure that a
    // valid depth does not get a space accepted.
    for (const char* space : {"mono", "mono16", "411", "422", "444", "444alpha", "422p10", "444p12",
                              "444p16", "411p9", "yuyv"}) {
        cases.push_back({"C"s + space, "YUV4MPEG2 W4 H4 C"s + space + "\n",
                         of + ": colour space '" + space + colour});
    }
    return cases;
}

TEST(Y4mHeaderDeathTest, RefusedHeadersAreFatalWithTheirMessage) {
    for (const InvalidHeader& c : invalid_headers()) {
        SCOPED_TRACE(c.name);
        // Anchored at both ends, so the message must be the whole error output, with nothing
        // before or after it.
        const std::string expected = "^" + regex_literal("\nERROR: " + c.message + "!\n\n") + "$";
        const std::string bytes = c.bytes;
        // A header that is accepted by mistake reaches exit(0), and the exit code gives it away.
        EXPECT_EXIT(
            {
                std::FILE* stream = stream_of(bytes);
                Y4mHeader header;
                y4m_read_header(stream, "original file", "in/clip.y4m", header);
                std::exit(0);
            },
            ::testing::ExitedWithCode(1), expected);
    }
}

// Reading stops at the byte that shows a stream is not Y4M, so that a caller
// could still tell what it is; a header without line feed is not read on and
// on.
TEST(Y4mHeaderTest, StopsReadingAtTheFirstWrongByte) {
    // The byte that shows the mismatch is itself read: the X in "YUV4MPEX2" is the eighth byte, so
    // 8 are gone, and a line feed in front costs 1. The long header is given up after 1024 bytes,
    // although its line feed comes at byte 1500.
    const struct {
        std::string bytes;
        Y4mStatus status;
        size_t read;
    } cases[] = {
        {"YUV4MPEG2 W4 H4\n", Y4mStatus::ok, 16},
        {"YUV4MPEX2 W4 H4\n", Y4mStatus::no_signature, 8},
        {"\nYUV4MPEG2 W4 H4\n", Y4mStatus::no_signature, 1},
        {header_of_size("YUV4MPEG2 W2 H2", 1500), Y4mStatus::header_too_long, 1024},
    };
    for (const auto& c : cases) {
        // Cut to 20 characters, as one of the headers is 1500 long.
        SCOPED_TRACE(c.bytes.substr(0, 20));
        std::FILE* stream = stream_of(c.bytes);
        ASSERT_NE(stream, nullptr);
        Y4mHeader header;
        // The parsing form returns a status where y4m_read_header ends the process, so refused
        // headers can be tested here without a child process.
        EXPECT_EQ(y4m_parse_header(stream, header).status, c.status);
        EXPECT_EQ(std::ftell(stream), static_cast<long>(c.read));
        // The bytes read are counted in the header even when it is refused, so that a caller can
        // tell how many have been taken from the stream.
        EXPECT_EQ(header.line_size, c.read);
        std::fclose(stream);
    }
}

// The bytes a caller has already read from a pipe (to tell Y4M from raw
// video) are the start of the header: they count towards its length, and
// the stream is read on from where the caller left it, to the line feed.
TEST(Y4mHeaderTest, BytesAlreadyReadCountAsTheStartOfTheHeader) {
    // The two long cases sit on either side of the limit. 10 bytes given, 7 for "W2 H2 X" and 1007
    // letters make 1024 without a line feed, which is too long, and the line feed stays in the
    // stream. With 1006 letters the line feed is byte 1024 and the header is read. A wrong
    // signature among the given bytes is refused without touching the stream, so its rest is the
    // whole stream.
    const struct {
        std::string name;
        std::string consumed;
        std::string stream;
        Y4mStatus status;
        std::string line; // of a header read
        std::string rest; // of the stream after the call
    } cases[] = {
        {"the signature", "YUV4MPEG2 ", "W4 H2 C420p10\nFRAME\n", Y4mStatus::ok,
         "YUV4MPEG2 W4 H2 C420p10\n", "FRAME\n"},
        {"a part of the signature", "YUV4", "MPEG2 W4 H2 C420p10\nFRAME\n", Y4mStatus::ok,
         "YUV4MPEG2 W4 H2 C420p10\n", "FRAME\n"},
        {"nothing", "", "YUV4MPEG2 W4 H2 C420p10\nFRAME\n", Y4mStatus::ok,
         "YUV4MPEG2 W4 H2 C420p10\n", "FRAME\n"},
        {"the whole line", "YUV4MPEG2 W4 H2 C420p10\n", "FRAME\n", Y4mStatus::ok,
         "YUV4MPEG2 W4 H2 C420p10\n", "FRAME\n"},
        {"another signature", "YUV4MPEG3 ", "W4 H2\n", Y4mStatus::no_signature, "", "W4 H2\n"},
        {"the signature and the end", "YUV4MPEG2 ", "", Y4mStatus::header_cut_off, "", ""},
        {"no line feed within 1024 bytes, these 10 included", "YUV4MPEG2 ",
         "W2 H2 X" + std::string(1007, 'x') + "\nFRAME\n", Y4mStatus::header_too_long, "",
         "\nFRAME\n"},
        {"a line feed at byte 1024, these 10 included", "YUV4MPEG2 ",
         "W2 H2 X" + std::string(1006, 'x') + "\nFRAME\n", Y4mStatus::ok,
         "YUV4MPEG2 W2 H2 X" + std::string(1006, 'x') + "\n", "FRAME\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::FILE* stream = stream_of(c.stream);
        ASSERT_NE(stream, nullptr);
        Y4mHeader header;
        const Y4mHeaderResult result =
            y4m_parse_header(stream, header, c.consumed.data(), c.consumed.size());
        EXPECT_EQ(result.status, c.status);
        if (c.status == Y4mStatus::ok) {
            EXPECT_EQ(std::string(header.line, header.line_size), c.line);
            // The successful cases use one of two widths, so the expected one is told from the
            // line.
            EXPECT_EQ(header.width, c.line.find("W4") != std::string::npos ? 4 : 2);
        }
        EXPECT_EQ(rest_of(stream), c.rest);
        std::fclose(stream);
    }
    // The message of the fatal form names the file, as without them.
    EXPECT_EXIT(
        {
            std::FILE* stream = stream_of("W4 F25:1\n");
            Y4mHeader header;
            y4m_read_header(stream, "original file", "-", header, "YUV4MPEG2 ", 10);
            std::exit(0);
        },
        ::testing::ExitedWithCode(1),
        "^" + regex_literal("\nERROR: Y4M header of original file '-' has no H tag!\n\n") + "$");
    // The ten given bytes and the stream together make "YUV4MPEG2 W4 H4 C444". The tags come after
    // the given part, and a refused one is reported just as in a header read from a single stream.
    EXPECT_EXIT(
        {
            std::FILE* stream = stream_of("W4 H4 C444\n");
            Y4mHeader header;
            y4m_read_header(stream, "input file", "-", header, "YUV4MPEG2 ", 10);
            std::exit(0);
        },
        ::testing::ExitedWithCode(1),
        "^" +
            regex_literal("\nERROR: Y4M header of input file '-': colour space '444' is not 4:2:0 "
                          "(only 420, 420jpeg, 420mpeg2, 420paldv and 420p9 ... 420p16 are "
                          "read)!\n\n") +
            "$");
}

// ---------------------------------------------------------------------------
// Frame lines.

TEST(Y4mFrameLineTest, ReadsFrameLinesAndTheCleanEnd) {
    // The figure counts the line feed: "FRAME Ixyz XA=1" is 15 characters, so 16 bytes are read.
    // "FRAME " with 249 letters and a line feed makes 256, the longest line accepted. The word
    // FRAME among the parameters does not begin a new line.
    const struct {
        std::string name;
        std::string bytes;
        bool frame;
        size_t read; // bytes of the line, or 0 at the end
    } cases[] = {
        {"plain", "FRAME\nFRAME\n", true, 6},
        {"with parameters", "FRAME Ixyz XA=1\n\x01\x02", true, 16},
        {"empty parameters", "FRAME \n", true, 7},
        {"parameters holding FRAME", "FRAME FRAME\nFRAME\n", true, 12},
        {"256 bytes", "FRAME " + std::string(249, 'x') + "\n", true, 256},
        {"end of stream", "", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::FILE* stream = stream_of(c.bytes);
        ASSERT_NE(stream, nullptr);
        // False stands for an end before the first byte of a line, which is the normal end of a
        // stream. The last argument is the frame's number and serves the error messages.
        EXPECT_EQ(y4m_read_frame_line(stream, "input file", "clip.y4m", 0), c.frame);
        // Comparing the rest shows that the sample bytes after the line feed are still there.
        EXPECT_EQ(rest_of(stream), c.bytes.substr(c.read));
        std::fclose(stream);
    }
}

TEST(Y4mFrameLineDeathTest, BadFrameLinesAreFatalNamingTheFrame) {
    // The number is the one passed to the call, printed as it is, although this is the first line
    // of the stream.
    const std::string frame = "frame 3 of Y4M input file 'out/x.y4m'";
    // An end after some bytes of the line is an error, unlike an end before the first. After FRAME
    // just a space or a line feed may follow, so FRAMES and a carriage return are refused as a
    // wrong beginning. The length limit is met before the end: 6 + 250 = 256 bytes without a line
    // feed are too long, even when the stream stops right there.
    const struct {
        std::string name;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"partial FRA at the end", "FRA", frame + " ends inside its FRAME line"},
        {"FRAME at the end", "FRAME", frame + " ends inside its FRAME line"},
        {"parameters at the end", "FRAME Ixyz", frame + " ends inside its FRAME line"},
        {"wrong letter", "FRAMX\n", frame + " does not begin with FRAME"},
        {"lower case", "frame\n", frame + " does not begin with FRAME"},
        {"longer word", "FRAMES\n", frame + " does not begin with FRAME"},
        {"carriage return", "FRAME\r\n", frame + " does not begin with FRAME"},
        {"empty line first", "\nFRAME\n", frame + " does not begin with FRAME"},
        {"samples", "\x80\x80\x80\x80\x80\x80", frame + " does not begin with FRAME"},
        {"257 bytes", "FRAME " + std::string(250, 'x') + "\n",
         frame + " has a FRAME line longer than 256 bytes"},
        {"256 bytes and the end", "FRAME " + std::string(250, 'x'),
         frame + " has a FRAME line longer than 256 bytes"},
        {"no line feed at all", "FRAME " + std::string(5000, 'x'),
         frame + " has a FRAME line longer than 256 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string expected = "^" + regex_literal("\nERROR: " + c.message + "!\n\n") + "$";
        const std::string bytes = c.bytes;
        // If the bad line were taken for a frame or for the end, the call would return and the
        // child would end with code 0.
        EXPECT_EXIT(
            {
                std::FILE* stream = stream_of(bytes);
                static_cast<void>(y4m_read_frame_line(stream, "input file", "out/x.y4m", 3));
                std::exit(0);
            },
            ::testing::ExitedWithCode(1), expected);
    }
}

// A read error (a directory read as a stream) is not the end of the stream.
TEST(Y4mReadErrorDeathTest, ReadErrorsAreFatal) {
    TempDir dir;
    // Some systems refuse to open a directory this way. It is tried here, in the parent, because a
    // skip inside the child process would not count for the test.
    std::FILE* probe = std::fopen(dir.path().c_str(), "rb");
    if (probe == nullptr) {
        GTEST_SKIP() << "a directory cannot be opened as a stream here";
    }
    std::fclose(probe);
    const std::string path = dir.path();
    // Opening succeeds and the first read fails. To the reader, a failed read and the end of the
    // stream both look like EOF; the error flag of the stream tells them apart, and the message
    // must speak of reading, not of a missing signature.
    EXPECT_EXIT(
        {
            std::FILE* stream = std::fopen(path.c_str(), "rb");
            Y4mHeader header;
            y4m_read_header(stream, "reconstructed file", path.c_str(), header);
            std::exit(0);
        },
        ::testing::ExitedWithCode(1),
        "^" +
            regex_literal("\nERROR: while reading the Y4M header of reconstructed file '" + path +
                          "'!\n\n") +
            "$");
    // Matters most for frame lines: an error taken for the end would make a stream that failed
    // look like one that is complete.
    EXPECT_EXIT(
        {
            std::FILE* stream = std::fopen(path.c_str(), "rb");
            static_cast<void>(y4m_read_frame_line(stream, "reconstructed file", path.c_str(), 7));
            std::exit(0);
        },
        ::testing::ExitedWithCode(1),
        "^" +
            regex_literal("\nERROR: while reading frame 7 of Y4M reconstructed file '" + path +
                          "'!\n\n") +
            "$");
}

// ---------------------------------------------------------------------------
// A pipe: header and frames arrive in pieces, and each line is written only
// after the reader has parsed the previous one. A reader that wanted bytes
// beyond its line would wait for them; the writer then gives up, closes the
// pipe and says so.

class LockStep {
  public:
    // The stage only grows, so a wait for a stage that has already been passed returns at once,
    // and it does not matter which thread arrives first.
    void advance() {
        std::lock_guard<std::mutex> lock(mutex_);
        ++stage_;
        changed_.notify_all();
    }
    // Returns false when ten seconds pass without the stage being reached. That turns a reader and
    // a writer waiting for each other into a failed test instead of a hang. The condition is
    // checked again at each wake-up, so a spurious one does no harm.
    bool wait_for(int stage) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return stage_ >= stage; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    // Counts the lines the reader has parsed, the header included; guarded by mutex_.
    int stage_ = 0;
};

bool write_all(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // A pipe may take less than it is offered, above all for a payload larger than its
        // capacity, so the rest is offered again.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

TEST(Y4mPipeTest, ReadsHeaderAndFramesFromAPipeWithoutReadingAhead) {
    // 10-bit, odd sizes: chroma 161 x 121, 232646 bytes a frame, more than a
    // pipe holds. The payload holds frame lines of its own.
    const std::string header = "YUV4MPEG2 W321 H241 F25:1 Ip A1:1 C420p10 XCOLORRANGE=LIMITED\n";
    // 77361 luma samples and 2 * 19481 chroma samples make 116323, at two bytes each 232646.
    const uint64_t payload_bytes = (321 * 241 + 2 * 161 * 121) * 2;
    const std::vector<std::string> frame_lines = {"FRAME\n", "FRAME Ixyz\n", "FRAME\n"};
    std::vector<std::string> payloads;
    for (size_t f = 0; f < frame_lines.size(); ++f) {
        std::string payload(payload_bytes, '\0');
        for (size_t k = 0; k < payload.size(); ++k) {
            // The offset f * 7 shifts the pattern from frame to frame, so frames that were swapped
            // or repeated would not compare equal.
            payload[k] = static_cast<char>((k * 31 + f * 7) % 251);
        }
        // Replaces six bytes with six, so the size stays the same. A reader that looked for the
        // next FRAME instead of counting bytes would stop here, at offset 100, 101 or 102.
        payload.replace(100 + f, 6, "FRAME\n");
        payloads.push_back(payload);
    }

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    LockStep step;
    // Written by the thread and read after the join, so it needs no lock.
    bool writer_waited_in_vain = false;
    // The thread uses the test's variables by reference, so it must be joined before they go out
    // of scope.
    std::thread writer([&] {
        // The header in two pieces, split inside a tag.
        bool ok = write_all(fds[1], header.substr(0, 15)) && write_all(fds[1], header.substr(15));
        // Stage 1 is reached when the header has been parsed, and stage f + 2 when the line of
        // frame f has.
        int stage = 1;
        ok = ok && step.wait_for(stage);
        for (size_t f = 0; ok && f < frame_lines.size(); ++f) {
            const std::string& line = frame_lines[f];
            // The line goes out in two pieces, "FRA" and the rest, so the reader has to cope with
            // a line that is not there at once. The payload follows after the reader has reported
            // the line as parsed; wanting even one payload byte before that would make the wait
            // run out.
            ok = write_all(fds[1], line.substr(0, 3)) && write_all(fds[1], line.substr(3)) &&
                 step.wait_for(++stage) && write_all(fds[1], payloads[f]);
        }
        // True after a wait that ran out or a write that failed. Either one stops the loop, and
        // closing the pipe then lets the reader reach an end.
        writer_waited_in_vain = !ok;
        ::close(fds[1]);
    });

    // No ASSERT until the writer has been joined.
    std::FILE* stream = fdopen(fds[0], "rb");
    // A fatal assertion would return from the test and destroy a thread that has not been joined,
    // which terminates the program.
    EXPECT_NE(stream, nullptr);
    Y4mHeader parsed;
    size_t frames = 0;
    if (stream != nullptr) {
        EXPECT_EQ(y4m_parse_header(stream, parsed).status, Y4mStatus::ok);
        // Reported whatever the parse gave, so a failed header does not leave the writer waiting
        // for its ten seconds.
        step.advance();
        EXPECT_EQ(parsed.frame_bytes, payload_bytes);
        std::string payload(payload_bytes, '\0');
        for (;;) {
            const Y4mStatus status = y4m_parse_frame_line(stream);
            if (status != Y4mStatus::ok) {
                EXPECT_EQ(status, Y4mStatus::end_of_stream);
                break;
            }
            step.advance();
            // The count is checked first, so an unexpected fourth frame is reported before it is
            // used as an index into the payloads. A short read means that the pipe ended inside a
            // frame.
            if (frames == payloads.size() ||
                std::fread(&payload[0], 1, payload.size(), stream) != payload.size()) {
                ADD_FAILURE() << "frame " << frames << " is missing or cut off";
                break;
            }
            // Compared with == inside EXPECT_TRUE, so a difference does not print two payloads of
            // 232646 bytes.
            EXPECT_TRUE(payload == payloads[frames]) << "payload of frame " << frames;
            ++frames;
        }
        // After a failure the writer may still be writing: take in the rest
        // of what it sends, until it gives up and closes the pipe.
        while (std::getc(stream) != EOF) {
        }
    }
    // Joined before the read end is closed, as a write to a pipe without a reader raises SIGPIPE.
    // If the stream could not be opened, the writer's first wait runs out and it ends by itself.
    writer.join();
    // Closing the stream closes its descriptor as well; without a stream the descriptor is closed
    // directly.
    if (stream != nullptr) {
        std::fclose(stream);
    } else {
        ::close(fds[0]);
    }
    EXPECT_FALSE(writer_waited_in_vain) << "the reader waited for bytes beyond a line";
    EXPECT_EQ(frames, frame_lines.size());
    EXPECT_EQ(std::string(parsed.line, parsed.line_size), header);
}

// ---------------------------------------------------------------------------
// Writing back.

TEST(Y4mWriteTest, WritesTheHeaderLineUnchangedAndPlainFrameLines) {
    // Double spaces, a space before the line feed, tags without a meaning to the reader and a byte
    // above 127 are all things that a header rebuilt from its parsed values would lose.
    const std::string header_line =
        "YUV4MPEG2 C420jpeg  W3 H3 F30000:1001 It A0:0 XYSCSS=420JPEG Z\x80 \n";
    std::FILE* input = stream_of(header_line + "FRAME Ia\n");
    ASSERT_NE(input, nullptr);
    Y4mHeader header;
    y4m_read_header(input, "input file", "in.y4m", header);
    std::fclose(input);

    std::FILE* output = std::tmpfile();
    ASSERT_NE(output, nullptr);
    // The header line comes out as it was read, while a frame line is written plain: the parameter
    // in "FRAME Ia" of the input has no place in the output.
    EXPECT_TRUE(y4m_write_header(output, header));
    EXPECT_TRUE(y4m_write_frame_line(output));
    EXPECT_TRUE(y4m_write_frame_line(output));
    // Needed between writing and reading the same stream, and it takes the reading back to the
    // first byte.
    std::rewind(output);
    EXPECT_EQ(rest_of(output), header_line + "FRAME\nFRAME\n");
    std::fclose(output);
}

TEST(Y4mWriteTest, WriteErrorsAreReported) {
    // On Linux, writing to this device fails as if the disk were full.
    std::FILE* full = std::fopen("/dev/full", "wb");
    if (full == nullptr) {
        GTEST_SKIP() << "no /dev/full here";
    }
    // With a buffer the few bytes would be accepted in memory and the error would come at a later
    // flush or at the close. Unbuffered, the write itself fails and the functions can report it.
    // The buffering has to be set before the stream is used.
    std::setvbuf(full, nullptr, _IONBF, 0);
    std::FILE* input = stream_of("YUV4MPEG2 W2 H2\n");
    ASSERT_NE(input, nullptr);
    Y4mHeader header;
    y4m_read_header(input, "input file", "in.y4m", header);
    std::fclose(input);
    EXPECT_FALSE(y4m_write_header(full, header));
    EXPECT_FALSE(y4m_write_frame_line(full));
    std::fclose(full);
}

} // namespace
