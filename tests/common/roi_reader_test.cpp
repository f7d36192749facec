// The ROI description reader: line reading, tokenising and the rectangles
// handed to the per-rectangle action.

#include "address_sanitizer.h"
#include "roi_reader.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace std::string_literals;

// A rectangle as (id, x, y, width, height), comparable and printable.
using Rect5 = std::array<int32_t, 5>;

// A ROI description file with the given bytes, open for reading in byte mode.
class RoiFile {
  public:
    explicit RoiFile(const std::string& bytes) : path_(dir_.file("roi.txt")) {
        write_file(path_, bytes);
        stream_ = std::fopen(path_.c_str(), "rb");
        if (stream_ == nullptr) {
            ADD_FAILURE() << "cannot open " << path_;
        }
    }
    ~RoiFile() {
        if (stream_ != nullptr) {
            std::fclose(stream_);
        }
    }
    RoiFile(const RoiFile&) = delete;
    RoiFile& operator=(const RoiFile&) = delete;

    std::FILE* stream() const { return stream_; }
    const std::string& path() const { return path_; }

  private:
    TempDir dir_;
    std::string path_;
    std::FILE* stream_ = nullptr;
};

struct Parsed {
    int result = 0;
    std::vector<Rect5> rects;
};

Parsed parse(std::FILE* stream, uint64_t line_number) {
    Parsed parsed;
    parsed.result = roi_parse_line(stream, line_number, [&parsed](const RoiRect& r) {
        parsed.rects.push_back(Rect5{r.id, r.x, r.y, r.width, r.height});
    });
    return parsed;
}

std::string printable(const std::string& bytes) {
    std::string out;
    for (const char ch : bytes) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\r') {
            out += "\\r";
        } else if (byte == '\t') {
            out += "\\t";
        } else if (byte < 32 || byte > 126) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned>(byte));
            out += hex;
        } else {
            out += ch;
        }
    }
    return out;
}

constexpr int32_t I32_MAX = std::numeric_limits<int32_t>::max();
constexpr int32_t I32_MIN = std::numeric_limits<int32_t>::min();

// ---------------------------------------------------------------------------
// One line: its result, the rectangles handed on, and that exactly that line
// (with its line feed) was consumed.

struct LineCase {
    const char* name;
    std::string text; // without the line feed
    int result;
    std::vector<Rect5> rects;
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << '"' << printable(c.text) << '"';
}

class RoiParseLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(RoiParseLineTest, HandsOnCompleteGroupsInOrder) {
    const LineCase& c = GetParam();
    RoiFile file(c.text + "\n" + "99 7 7 7 7 7\n");
    const Parsed parsed = parse(file.stream(), 1);
    EXPECT_EQ(parsed.result, c.result) << printable(c.text);
    EXPECT_EQ(parsed.rects, c.rects) << printable(c.text);
    EXPECT_EQ(static_cast<size_t>(std::ftell(file.stream())), c.text.size() + 1);

    const Parsed next = parse(file.stream(), 2);
    EXPECT_EQ(next.result, 1);
    EXPECT_EQ(next.rects, (std::vector<Rect5>{{7, 7, 7, 7, 7}}));
}

TEST_P(RoiParseLineTest, LastLineWithoutLineFeedParsesTheSame) {
    const LineCase& c = GetParam();
    RoiFile file(c.text);
    const Parsed parsed = parse(file.stream(), 1);
    EXPECT_EQ(parsed.result, c.result) << printable(c.text);
    EXPECT_EQ(parsed.rects, c.rects) << printable(c.text);
    EXPECT_EQ(parse(file.stream(), 2).result, -1);
}

std::string line_case_name(const ::testing::TestParamInfo<LineCase>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(
    Examples, RoiParseLineTest,
    ::testing::Values(
        LineCase{"TwoGroups",
                 "12: 1=(16,16,64,48) 2=(100,40,32,32)",
                 1,
                 {{1, 16, 16, 64, 48}, {2, 100, 40, 32, 32}}},
        LineCase{"SpacesOnly", "13 1 16 16 64 48", 1, {{1, 16, 16, 64, 48}}},
        LineCase{
            "CarriageReturnAfterParenthesis", "14 (1, 16, 16, 64, 48)\r", 1, {{1, 16, 16, 64, 48}}},
        LineCase{"FrameNumberOnly", "15", 1, {}}, LineCase{"IncompleteGroup", "16 1 2 3 4", 1, {}},
        LineCase{"LenientTokens", "17 a -5 +7 12x 3", 1, {{0, -5, 7, 12, 3}}},
        LineCase{"ThreeSpaces", "   ", -1, {}}, LineCase{"Empty", "", -1, {}}),
    line_case_name);

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, RoiParseLineTest,
    ::testing::Values(
        LineCase{"CarriageReturnAfterNumber", "21 1 16 16 64 48\r", 1, {{1, 16, 16, 64, 48}}},
        LineCase{"LoneCarriageReturn", "\r", 1, {}},
        LineCase{"TabsAreNoDelimiters", "18\t1\t16\t16\t64\t48", 1, {}},
        LineCase{"TabsInsideTokens", "18 1\t9 16 16 64 48", 1, {{1, 16, 16, 64, 48}}},
        LineCase{"CarriageReturnTokenIsAnId",
                 "19 1=(16,16,64,48)\r(5,6,7,8)",
                 1,
                 {{1, 16, 16, 64, 48}, {0, 5, 6, 7, 8}}},
        LineCase{"RunsOfDelimiters", "7 (1,,16,  16,64,48)", 1, {{1, 16, 16, 64, 48}}},
        LineCase{"EveryDelimiter", ")=:7(,1) =16::16,,64((48==", 1, {{1, 16, 16, 64, 48}}},
        LineCase{"AllDelimitersOnly", " =(,:) )(:,= ", -1, {}},
        LineCase{"NoFrameNumber", "1 16 16 64 48", 1, {}},
        LineCase{"ManyGroupsAndTail",
                 "3 1 0 0 1 1 2 10 20 30 40 3 -1 -2 -3 -4 4 5 6",
                 1,
                 {{1, 0, 0, 1, 1}, {2, 10, 20, 30, 40}, {3, -1, -2, -3, -4}}},
        LineCase{"SaturatedFields",
                 "8 9 99999999999 -99999999999 0 2147483648",
                 1,
                 {{9, I32_MAX, I32_MIN, 0, I32_MAX}}},
        LineCase{"ZeroByteEndsText", "22 1 2 3 4 5\0 6 7 8 9 10 11"s, 1, {{1, 2, 3, 4, 5}}},
        LineCase{"ZeroByteInsideGroup", "22 1 2 3\0 4 5"s, 1, {}},
        LineCase{"ZeroByteFirst", "\0 1 1 2 3 4 5"s, -1, {}},
        LineCase{"ByteFFIsATokenCharacter", "24 \xff 1 2 3 4", 1, {{0, 1, 2, 3, 4}}},
        LineCase{"ByteFFAlone", "\xff", 1, {}}),
    line_case_name);

// ---------------------------------------------------------------------------
// Whole files: one call per frame, each consuming one line.

struct FileCase {
    const char* name;
    std::string bytes;
    std::vector<Parsed> calls; // expected results in order; every later call gives -1
};

void PrintTo(const FileCase& c, std::ostream* os) {
    *os << '"' << printable(c.bytes) << '"';
}

class RoiParseFileTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(RoiParseFileTest, OneLinePerCallThenEndForever) {
    const FileCase& c = GetParam();
    RoiFile file(c.bytes);
    uint64_t line = 1;
    for (const Parsed& expected : c.calls) {
        const Parsed parsed = parse(file.stream(), line);
        EXPECT_EQ(parsed.result, expected.result) << "line " << line;
        EXPECT_EQ(parsed.rects, expected.rects) << "line " << line;
        ++line;
    }
    const long end = std::ftell(file.stream());
    EXPECT_EQ(static_cast<size_t>(end), c.bytes.size());
    for (int k = 0; k < 1000; ++k, ++line) {
        const Parsed parsed = parse(file.stream(), line);
        ASSERT_EQ(parsed.result, -1) << "call " << k << " after the end";
        ASSERT_TRUE(parsed.rects.empty()) << "call " << k << " after the end";
    }
    EXPECT_EQ(std::ftell(file.stream()), end);
}

Parsed outcome(int result, std::vector<Rect5> rects = {}) {
    Parsed p;
    p.result = result;
    p.rects = std::move(rects);
    return p;
}

std::string file_case_name(const ::testing::TestParamInfo<FileCase>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(
    Files, RoiParseFileTest,
    ::testing::Values(
        FileCase{"Empty", "", {}},
        FileCase{"LastLineWithoutLineFeed",
                 "0 1 1 2 3 4\n1 2 5 6 7 8",
                 {outcome(1, {{1, 1, 2, 3, 4}}), outcome(1, {{2, 5, 6, 7, 8}})}},
        FileCase{"EmptyLineIsConsumed",
                 "0 1 1 2 3 4\n\n2 3 9 9 9 9\n",
                 {outcome(1, {{1, 1, 2, 3, 4}}), outcome(-1), outcome(1, {{3, 9, 9, 9, 9}})}},
        FileCase{"EmptyLinesOnly", "\n\n\n", {outcome(-1), outcome(-1), outcome(-1)}},
        FileCase{"CrLfLineEnds",
                 "0: 1=(1,2,3,4)\r\n\r\n2 2 5 6 7 8\r\n",
                 {outcome(1, {{1, 1, 2, 3, 4}}), outcome(1), outcome(1, {{2, 5, 6, 7, 8}})}},
        FileCase{"ZeroByteRestOfLineIsSkipped",
                 "0 1 1 2 3 4\0 9 9 9 9 9\n1 2 5 6 7 8\n"s,
                 {outcome(1, {{1, 1, 2, 3, 4}}), outcome(1, {{2, 5, 6, 7, 8}})}},
        FileCase{"ZeroByteLine",
                 "\0 1 1 2 3 4\n1 2 5 6 7 8\n"s,
                 {outcome(-1), outcome(1, {{2, 5, 6, 7, 8}})}},
        FileCase{"ByteFFIsNoEnd",
                 "\xff\n1 \xff 1 2 3 4\n\xff\xff\xff",
                 {outcome(1), outcome(1, {{0, 1, 2, 3, 4}}), outcome(1)}},
        FileCase{"DelimiterLineThenLine",
                 " =(,:) \n1 2 5 6 7 8\n",
                 {outcome(-1), outcome(1, {{2, 5, 6, 7, 8}})}}),
    file_case_name);

// Once the end has been reached nothing more is read, not even lines that are
// appended to the file afterwards.
TEST(RoiParseLine, EndIsFinalEvenWhenTheFileGrows) {
    RoiFile file("0 1 1 2 3 4");
    EXPECT_EQ(parse(file.stream(), 1).result, 1);
    EXPECT_EQ(parse(file.stream(), 2).result, -1);
    std::FILE* append = std::fopen(file.path().c_str(), "ab");
    ASSERT_NE(append, nullptr);
    std::fputs("\n2 5 5 5 5 5\n", append);
    std::fclose(append);
    const Parsed after = parse(file.stream(), 3);
    EXPECT_EQ(after.result, -1);
    EXPECT_TRUE(after.rects.empty());
}

// The action runs while the line is being tokenised; it may tokenise text of
// its own with the same tokeniser without disturbing the parse.
TEST(RoiParseLine, ActionMayTokeniseWhileTheLineIsParsed) {
    RoiFile file("5 1=(1,2,3,4) 2=(5,6,7,8) 3=(9,10,11,12)\n");
    std::vector<Rect5> rects;
    std::vector<std::string> inner;
    const int result = roi_parse_line(file.stream(), 1, [&](const RoiRect& r) {
        rects.push_back(Rect5{r.id, r.x, r.y, r.width, r.height});
        char text[] = "(a, b) c=d";
        char* cursor = text;
        while (const char* token = roi_next_token(&cursor)) {
            inner.push_back(token);
        }
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(rects, (std::vector<Rect5>{{1, 1, 2, 3, 4}, {2, 5, 6, 7, 8}, {3, 9, 10, 11, 12}}));
    EXPECT_EQ(inner, (std::vector<std::string>{"a", "b", "c", "d", "a", "b", "c", "d", "a", "b",
                                               "c", "d"}));
}

// ---------------------------------------------------------------------------
// roi_next_token on its own.

struct TokenCase {
    std::string text;
    std::vector<std::string> tokens;
};

TEST(RoiNextToken, SplitsAtTheSixDelimitersOnly) {
    const TokenCase cases[] = {
        {"", {}},
        {" =(,:)", {}},
        {"abc", {"abc"}},
        {"abc ", {"abc"}},
        {"  12: 1=(16,16", {"12", "1", "16", "16"}},
        {"a\tb\rc\nd;e.f-g", {"a\tb\rc\nd;e.f-g"}},
        {"\r", {"\r"}},
        {")x(y)", {"x", "y"}},
        {"1 2\0 3"s, {"1", "2"}},
    };
    for (const TokenCase& c : cases) {
        std::vector<char> text(c.text.begin(), c.text.end());
        text.push_back('\0');
        char* cursor = text.data();
        std::vector<std::string> tokens;
        while (const char* token = roi_next_token(&cursor)) {
            tokens.push_back(token);
            ASSERT_LE(tokens.size(), c.tokens.size() + 1) << printable(c.text);
        }
        EXPECT_EQ(tokens, c.tokens) << printable(c.text);
        // The end is sticky: the cursor stays on the terminator.
        EXPECT_EQ(roi_next_token(&cursor), nullptr) << printable(c.text);
        EXPECT_EQ(*cursor, '\0');
        EXPECT_LE(cursor, text.data() + c.text.size());
    }
    EXPECT_EQ(std::strlen(ROI_DELIMITERS), 6u);
    EXPECT_EQ(std::string(ROI_DELIMITERS), " =(,:)");
}

// ---------------------------------------------------------------------------
// Line length: any line is read whole, and the buffer grows only for a line
// longer than any before it.

// A line of exactly `length` characters (at least 29) whose last token is the
// height of its last rectangle, so losing the final character changes the
// result.
std::string long_line(size_t length) {
    const std::string groups = "1 2 3 4 5 6 7 8 9 123456789";
    return "9" + std::string(length - 1 - groups.size(), ' ') + groups;
}

const std::vector<Rect5> LONG_LINE_RECTS = {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 123456789}};

std::string text_of(const RoiLineBuffer& line) {
    return std::string(line.text, line.length);
}

class RoiLineLengthTest : public ::testing::TestWithParam<size_t> {};

TEST_P(RoiLineLengthTest, LongLineThenShortLineAreReadWhole) {
    const std::string line = long_line(GetParam());
    ASSERT_EQ(line.size(), GetParam());
    // The long line again at the end of the file, without a line feed.
    RoiFile file(line + "\nab\n" + line);
    RoiLineBuffer buffer;
    ASSERT_EQ(roi_read_line(file.stream(), buffer), 1);
    EXPECT_EQ(text_of(buffer), line);
    EXPECT_EQ(buffer.text[line.size()], '\0');
    EXPECT_EQ(static_cast<size_t>(std::ftell(file.stream())), line.size() + 1);
    ASSERT_EQ(roi_read_line(file.stream(), buffer), 1);
    EXPECT_STREQ(buffer.text, "ab");
    EXPECT_EQ(buffer.length, 2u);
    ASSERT_EQ(roi_read_line(file.stream(), buffer), 1);
    EXPECT_EQ(text_of(buffer), line);
    EXPECT_EQ(buffer.text[line.size()], '\0');
    EXPECT_EQ(roi_read_line(file.stream(), buffer), -1);
}

TEST_P(RoiLineLengthTest, LongLineHandsOnEveryGroupAndTheNextLineFollows) {
    RoiFile file(long_line(GetParam()) + "\n1 4 4 4 4 4\n" + long_line(GetParam()));
    const Parsed first = parse(file.stream(), 1);
    EXPECT_EQ(first.result, 1);
    EXPECT_EQ(first.rects, LONG_LINE_RECTS);
    EXPECT_EQ(parse(file.stream(), 2).rects, (std::vector<Rect5>{{4, 4, 4, 4, 4}}));
    EXPECT_EQ(parse(file.stream(), 3).rects, LONG_LINE_RECTS);
    EXPECT_EQ(parse(file.stream(), 4).result, -1);
}

// Around the first block's size and its doublings, and far beyond.
INSTANTIATE_TEST_SUITE_P(Lengths, RoiLineLengthTest,
                         ::testing::Values(29, 254, 255, 256, 257, 511, 512, 513, 4097, 100000));

TEST(RoiReadLine, BufferGrowsOnlyForALongerLine) {
    RoiFile file(long_line(3000) + "\n12\n" + long_line(2999) + "\n" + long_line(3000) + "\n" +
                 long_line(3001) + "\n");
    RoiLineBuffer buffer;
    ASSERT_EQ(roi_read_line(file.stream(), buffer), 1);
    ASSERT_GT(buffer.capacity, 3000u);
    const char* block = buffer.text;
    const size_t capacity = buffer.capacity;
    for (const size_t length : {size_t{2}, size_t{2999}, size_t{3000}}) {
        ASSERT_EQ(roi_read_line(file.stream(), buffer), 1);
        EXPECT_EQ(buffer.length, length);
        EXPECT_EQ(buffer.text, block) << "a line no longer than the longest moved the buffer";
        EXPECT_EQ(buffer.capacity, capacity);
    }
    // The next line may need more room, and then its text is whole.
    ASSERT_EQ(roi_read_line(file.stream(), buffer), 1);
    EXPECT_GT(buffer.capacity, 3001u);
    EXPECT_EQ(text_of(buffer), long_line(3001));
}

TEST(RoiReadLine, ReportsEmptyLinesAndTheEnd) {
    RoiFile file("ab\n\ncd\n"
                 "e\0f\n"s
                 "gh");
    RoiLineBuffer buffer;
    ASSERT_EQ(roi_read_line(file.stream(), buffer), 1);
    EXPECT_STREQ(buffer.text, "ab");
    EXPECT_EQ(roi_read_line(file.stream(), buffer), -1);
    EXPECT_EQ(std::ftell(file.stream()), 4);
    ASSERT_EQ(roi_read_line(file.stream(), buffer), 1);
    EXPECT_STREQ(buffer.text, "cd");
    ASSERT_EQ(roi_read_line(file.stream(), buffer), 1);
    EXPECT_EQ(text_of(buffer), "e\0f"s); // a zero byte is a character of the line
    ASSERT_EQ(roi_read_line(file.stream(), buffer), 1);
    EXPECT_STREQ(buffer.text, "gh");
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(roi_read_line(file.stream(), buffer), -1);
    }
    EXPECT_EQ(std::ftell(file.stream()), 13);
}

// A crowd of rectangles on one line, as a detector writes them: 5,000 groups
// in a line of 100,000 characters, every one handed on in order, and the short
// line after it read as the next frame's.
TEST(RoiParseLine, LineOf100000CharactersWith5000RectanglesIsReadWhole) {
    std::string line = "41:";
    std::vector<Rect5> expected;
    std::string groups;
    for (int32_t k = 0; k < 5000; ++k) {
        const Rect5 rect = {k % 9 + 1, k % 1000, k / 10, k % 97, k % 89 + 10};
        expected.push_back(rect);
        groups += " " + std::to_string(rect[0]) + "=(" + std::to_string(rect[1]) + "," +
                  std::to_string(rect[2]) + "," + std::to_string(rect[3]) + "," +
                  std::to_string(rect[4]) + ")";
    }
    ASSERT_LT(line.size() + groups.size(), 100000u);
    line += std::string(100000 - line.size() - groups.size(), ' ') + groups;
    line.pop_back(); // the last ')': the line ends with the last height's digits (25)
    ASSERT_EQ(line.size(), 99999u);
    line += "\r"; // and a carriage return, as from a CR LF file
    RoiFile file(line + "\n42: 1=(1,2,3,4)\n");

    const Parsed first = parse(file.stream(), 1);
    EXPECT_EQ(first.result, 1);
    ASSERT_EQ(first.rects.size(), 5000u);
    EXPECT_EQ(first.rects, expected);
    EXPECT_EQ(std::ftell(file.stream()), 100001);
    const Parsed second = parse(file.stream(), 2);
    EXPECT_EQ(second.result, 1);
    EXPECT_EQ(second.rects, (std::vector<Rect5>{{1, 1, 2, 3, 4}}));
    EXPECT_EQ(parse(file.stream(), 3).result, -1);
}

// A line too long for the memory there is ends the run with the message of
// every other allocation failure. The address space is limited in a child
// process and an endless line is read from a stream that makes it up.
#if !defined(ROI_ADDRESS_SANITIZER)
ssize_t endless_line(void*, char* buffer, size_t size) {
    std::memset(buffer, '7', size);
    return static_cast<ssize_t>(size);
}

// Reads an endless line with the address space limited to about 64 MiB more
// than the process holds now; returns only when something does not work.
void read_endless_line_in_little_memory() {
    cookie_io_functions_t functions{};
    functions.read = endless_line;
    std::FILE* stream = fopencookie(nullptr, "r", functions);
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    if (stream == nullptr || statm == nullptr || std::fscanf(statm, "%lu", &pages) != 1) {
        return;
    }
    const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) +
                         (rlim_t{64} << 20);
    const rlimit address_space{limit, limit};
    if (setrlimit(RLIMIT_AS, &address_space) != 0) {
        return;
    }
    static_cast<void>(parse(stream, 1));
}

TEST(RoiReaderDeathTest, LineLongerThanTheMemoryIsFatal) {
    EXPECT_EXIT(
        {
            read_endless_line_in_little_memory();
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "^\nERROR: malloc failed!\n\n$");
}
#endif

// ---------------------------------------------------------------------------
// A read error is not the end of the file.

TEST(RoiReaderDeathTest, ReadErrorIsFatal) {
    TempDir dir;
    std::FILE* probe = std::fopen(dir.path().c_str(), "rb");
    if (probe == nullptr) {
        GTEST_SKIP() << "a directory cannot be opened as a stream here";
    }
    std::fclose(probe);
    const std::string path = dir.path();
    const std::string expected = "^\nERROR: while reading from ROI description file!\n\n$";
    EXPECT_EXIT(
        {
            std::FILE* stream = std::fopen(path.c_str(), "rb");
            static_cast<void>(parse(stream, 1));
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), expected);
    EXPECT_EXIT(
        {
            std::FILE* stream = std::fopen(path.c_str(), "rb");
            RoiLineBuffer buffer;
            static_cast<void>(roi_read_line(stream, buffer));
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), expected);
}

} // namespace
