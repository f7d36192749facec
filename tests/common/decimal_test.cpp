// decimal_to_int32 and decimal_to_double: the lenient conversions of ROI tokens
// and command-line arguments.

#include "decimal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

constexpr int32_t I32_MAX = std::numeric_limits<int32_t>::max();
constexpr int32_t I32_MIN = std::numeric_limits<int32_t>::min();

struct IntCase {
    std::string text;
    int32_t value;
};

void PrintTo(const IntCase& c, std::ostream* os) {
    *os << '"';
    for (const char ch : c.text) {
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

INSTANTIATE_TEST_SUITE_P(Tokens, DecimalToInt32Test,
                         ::testing::Values(IntCase{"48", 48}, IntCase{"-5", -5}, IntCase{"+7", 7},
                                           IntCase{"12x", 12}, IntCase{"x12", 0},
                                           IntCase{"48\r", 48}, IntCase{"\r", 0}, IntCase{"", 0},
                                           IntCase{"0", 0}, IntCase{"-0", 0}, IntCase{"007", 7},
                                           IntCase{"-", 0}, IntCase{"+", 0}));

INSTANTIATE_TEST_SUITE_P(Lenient, DecimalToInt32Test,
                         ::testing::Values(IntCase{" \t\n\v\f\r42", 42}, IntCase{"\r\r-3", -3},
                                           IntCase{"12 34", 12}, IntCase{"12\t34", 12},
                                           IntCase{"- 5", 0}, IntCase{"+-5", 0}, IntCase{"--5", 0},
                                           IntCase{"3.9", 3}, IntCase{"0x1A", 0}, IntCase{"1e3", 1},
                                           IntCase{"\xff"
                                                   "5",
                                                   0},
                                           IntCase{"5\xff", 5}, IntCase{"a5", 0}));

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

TEST(DecimalToDouble, ConvertsLeniently) {
    const DoubleCase cases[] = {{"25", 25.0},    {"29.97", 29.97}, {"  -1.5", -1.5},
                                {"1e3", 1000.0}, {"30fps", 30.0},  {"fps", 0.0},
                                {"", 0.0}};
    for (const DoubleCase& c : cases) {
        EXPECT_DOUBLE_EQ(decimal_to_double(c.text), c.value) << '"' << c.text << '"';
    }
}

} // namespace
