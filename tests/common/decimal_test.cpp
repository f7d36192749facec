// decimal_to_int32 and decimal_to_double: the lenient conversions of ROI
// tokens; decimal_parse_int32 and frame_rate_parse: the strict reading of
// command-line numbers.

#include "decimal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace {

// Runs tables of texts through four number conversions and compares each result with the expected
// one. The lenient conversions return a number for whatever they are given, so their cases hold a
// text and a value. The strict ones return a verdict and fill an output variable, so their cases
// also say whether the text is accepted. A sentinel placed in that variable beforehand shows that
// a refused text leaves it unchanged. The integer tables of both kinds share the two limits
// defined here.
constexpr int32_t I32_MAX = std::numeric_limits<int32_t>::max();
constexpr int32_t I32_MIN = std::numeric_limits<int32_t>::min();

struct IntCase {
    // An owning string, so that the long digit runs below can be built by concatenation; the
    // literal-only tables further down manage with pointers.
    std::string text;
    int32_t value;
};

// Found by googletest through argument-dependent lookup when it prints a parameter. Control and
// non-ASCII bytes are escaped so that a failing case stays readable: the text "48\r" prints as
// "48\xd" -> 48.
void PrintTo(const IntCase& c, std::ostream* os) {
    *os << '"';
    for (const char ch : c.text) {
        // Where char is signed, the byte 0xff would be -1 and print as ffffffff; as unsigned char
        // it is 255, fails the range test and prints as \xff.
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 32 || byte > 126) {
            *os << "\\x" << std::hex << static_cast<int>(byte) << std::dec;
        } else {
            *os << ch;
        }
    }
    *os << "\" -> " << c.value;
}

class DecimalToInt32Test : public ::testing::TestWithParam<IntCase> {};

TEST_P(DecimalToInt32Test, Converts) {
    const IntCase& c = GetParam();
    EXPECT_EQ(decimal_to_int32(c.text.c_str()), c.value);
}

// Digits are read up to the first character that is not one, so a carriage return left at the end
// of a line does no harm: "48\r" gives 48. Without a digit to start from the result is 0.
INSTANTIATE_TEST_SUITE_P(Tokens, DecimalToInt32Test,
                         ::testing::Values(IntCase{"48", 48}, IntCase{"-5", -5}, IntCase{"+7", 7},
                                           IntCase{"12x", 12}, IntCase{"x12", 0},
                                           IntCase{"48\r", 48}, IntCase{"\r", 0}, IntCase{"", 0},
                                           IntCase{"0", 0}, IntCase{"-0", 0}, IntCase{"007", 7},
                                           IntCase{"-", 0}, IntCase{"+", 0}));

// White space is skipped before the sign but not after it, so "- 5" gives 0. There is no
// hexadecimal and no exponent: "0x1A" stops at the x with 0, "1e3" at the e with 1. The "\xff"
// literal is split from the "5" because a hex escape takes every hex digit that follows it.
INSTANTIATE_TEST_SUITE_P(Lenient, DecimalToInt32Test,
                         ::testing::Values(IntCase{" \t\n\v\f\r42", 42}, IntCase{"\r\r-3", -3},
                                           IntCase{"12 34", 12}, IntCase{"12\t34", 12},
                                           IntCase{"- 5", 0}, IntCase{"+-5", 0}, IntCase{"--5", 0},
                                           IntCase{"3.9", 3}, IntCase{"0x1A", 0}, IntCase{"1e3", 1},
                                           IntCase{"\xff"
                                                   "5",
                                                   0},
                                           IntCase{"5\xff", 5}, IntCase{"a5", 0}));

// Values out of range stop at the nearer limit instead of wrapping. Cut to 32 bits, 4294967295
// would become -1 and 4294967296 would become 0; 18446744073709551616 would wrap to 0 even in 64
// bits. -2147483648 is the exact minimum, while -2147483649 is clamped to it.
INSTANTIATE_TEST_SUITE_P(
    Saturation, DecimalToInt32Test,
    ::testing::Values(IntCase{"2147483647", I32_MAX}, IntCase{"-2147483647", -I32_MAX},
                      IntCase{"2147483648", I32_MAX}, IntCase{"-2147483648", I32_MIN},
                      IntCase{"-2147483649", I32_MIN}, IntCase{"+2147483648", I32_MAX},
                      IntCase{"4294967295", I32_MAX}, IntCase{"4294967296", I32_MAX},
                      IntCase{"-4294967296", I32_MIN}, IntCase{"9223372036854775807", I32_MAX},
                      IntCase{"9223372036854775808", I32_MAX},
                      IntCase{"-9223372036854775809", I32_MIN},
                      IntCase{"18446744073709551616", I32_MAX}, IntCase{"21474836470", I32_MAX},
                      IntCase{"99999999999x", I32_MAX}));

// Length alone must not decide about overflow: 300 zeros before 17 still give 17, while a 1
// followed by 300 zeros saturates. The sign has to survive the run, since it picks the limit.
INSTANTIATE_TEST_SUITE_P(LongDigitRuns, DecimalToInt32Test,
                         ::testing::Values(IntCase{std::string(300, '0') + "17", 17},
                                           IntCase{"-" + std::string(300, '0') + "2147483648",
                                                   I32_MIN},
                                           IntCase{std::string(300, '0') + "2147483648", I32_MAX},
                                           IntCase{std::string(300, '9'), I32_MAX},
                                           IntCase{"-" + std::string(300, '9') + "x", I32_MIN},
                                           IntCase{"1" + std::string(300, '0'), I32_MAX},
                                           IntCase{std::string(200, ' ') + "-12", -12}));

struct DoubleCase {
    const char* text;
    double value;
};

// Here the exponent counts, so "1e3" is 1000, where decimal_to_int32 stops at 1. The comparison
// allows a few units in the last place.
TEST(DecimalToDouble, ConvertsLeniently) {
    const DoubleCase cases[] = {{"25", 25.0},    {"29.97", 29.97}, {"  -1.5", -1.5},
                                {"1e3", 1000.0}, {"30fps", 30.0},  {"fps", 0.0},
                                {"", 0.0}};
    for (const DoubleCase& c : cases) {
        EXPECT_DOUBLE_EQ(decimal_to_double(c.text), c.value) << '"' << c.text << '"';
    }
}

// ---------------------------------------------------------------------------
// Strict command-line numbers: the whole text or nothing.

struct StrictIntCase {
    const char* text;
    bool ok;
    int32_t value; // when ok
};

// White space around the number is accepted, but nothing else may be left over. A value out of
// range is refused rather than clamped: 2147483648 fails here, while the lenient conversion turns
// it into I32_MAX. Leading zeros do not count against the range.
TEST(DecimalParseInt32, AcceptsWholeIntegersOnly) {
    const StrictIntCase cases[] = {
        {"0", true, 0},
        {"7", true, 7},
        {"-5", true, -5},
        {"+12", true, 12},
        {"-0", true, 0},
        {"007", true, 7},
        {" \t\n\v\f\r31 \t\r\n", true, 31},
        {"2147483647", true, I32_MAX},
        {"-2147483648", true, I32_MIN},
        {"00000000000000000000002147483647", true, I32_MAX},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"4294967296", false, 0},
        {"99999999999999999999999", false, 0},
        {"", false, 0},
        {"   ", false, 0},
        {"-", false, 0},
        {"+", false, 0},
        {"--5", false, 0},
        {"+-5", false, 0},
        {"- 5", false, 0},
        {"x", false, 0},
        {"t=x", false, 0},
        {"12x", false, 0},
        {"x12", false, 0},
        {"1 2", false, 0},
        {"3.0", false, 0},
        {"3.", false, 0},
        {"1e3", false, 0},
        {"0x1A", false, 0},
        {"29,97", false, 0},
        {"5\xff", false, 0},
    };
    for (const StrictIntCase& c : cases) {
        // No accepted case has the value -77, so the check below catches both a success that
        // stores nothing and a refusal that stores something.
        int32_t value = -77;
        EXPECT_EQ(decimal_parse_int32(c.text, value), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(value, c.ok ? c.value : -77) << '"' << c.text << '"';
    }
}

struct FrameRateCase {
    const char* text;
    bool ok;
    double value; // when ok
};

// Both parts of a ratio are bare digits without sign, inner space or fraction, are not zero, and
// fit in 64 unsigned bits: 18446744073709551615 passes, one more is refused. Zero is therefore
// accepted as "0" but not as "0/1001". Infinity is refused whether spelled out or reached by
// overflow, as with "1e999".
TEST(FrameRateParse, AcceptsPlainDecimalsAndRatiosOnly) {
    const FrameRateCase cases[] = {
        // Plain decimals, as the standard conversion reads them.
        {"25", true, 25.0},
        {"29.97", true, 29.97},
        {"2.5e1", true, 25.0},
        {"2.5E+1", true, 25.0},
        {"250e-1", true, 25.0},
        {"25.", true, 25.0},
        {".5", true, 0.5},
        {"+50", true, 50.0},
        {" \t25\n", true, 25.0},
        {"1e308", true, 1e308},
        // Zero and negative values are the caller's to refuse.
        {"0", true, 0.0},
        {"-5", true, -5.0},
        {"-0.0", true, 0.0},
        // Ratios of two positive integers.
        {"30000/1001", true, 30000.0 / 1001.0},
        {"24000/1001", true, 24000.0 / 1001.0},
        {"25/1", true, 25.0},
        {"1/3", true, 1.0 / 3.0},
        {" 60000/1001 ", true, 60000.0 / 1001.0},
        {"0030/01", true, 30.0},
        {"18446744073709551615/1", true, 18446744073709551615.0},
        // Everything else.
        {"", false, 0},
        {"  ", false, 0},
        {"29,97", false, 0},
        {"25fps", false, 0},
        {"25 fps", false, 0},
        {"2 5", false, 0},
        {".", false, 0},
        {"-.", false, 0},
        {"+", false, 0},
        {"e5", false, 0},
        {"1e", false, 0},
        {"1e+", false, 0},
        {"1.2.3", false, 0},
        {"--5", false, 0},
        {"inf", false, 0},
        {"-inf", false, 0},
        {"infinity", false, 0},
        {"nan", false, 0},
        {"NAN", false, 0},
        {"0x19", false, 0},
        {"0x1p3", false, 0},
        {"1e999", false, 0},
        {"-1e999", false, 0},
        {"30000/0", false, 0},
        {"0/1001", false, 0},
        {"30000/", false, 0},
        {"/1001", false, 0},
        {"-30000/1001", false, 0},
        {"30000/-1001", false, 0},
        {"+30000/1001", false, 0},
        {"30000/+1001", false, 0},
        {"30000 / 1001", false, 0},
        {"30000/ 1001", false, 0},
        {"30000 /1001", false, 0},
        {"30000/1001/2", false, 0},
        {"29.97/1", false, 0},
        {"30000/1001.0", false, 0},
        {"18446744073709551616/1", false, 0},
        {"1/18446744073709551616", false, 0},
    };
    for (const FrameRateCase& c : cases) {
        double fps = -77.0;
        EXPECT_EQ(frame_rate_parse(c.text, fps), c.ok) << '"' << c.text << '"';
        if (c.ok) {
            // An exact comparison: "30000/1001" must give the same double as dividing 30000.0 by
            // 1001.0, not one close to it. The sign of zero goes unchecked, as -0.0 equals 0.0.
            EXPECT_EQ(fps, c.value) << '"' << c.text << '"';
        } else {
            EXPECT_EQ(fps, -77.0) << '"' << c.text << '"';
        }
    }
}

} // namespace
