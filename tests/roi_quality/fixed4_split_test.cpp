#include "fixed4_split.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

std::string format(double value) {
    char text[FIXED4_TEXT_SIZE];
    return fixed4_format(value, text);
}

std::string format_average(double sum, uint64_t count) {
    char text[FIXED4_TEXT_SIZE];
    return fixed4_format_average(sum, count, text);
}

TEST(Fixed4Format, RoundsToFourDecimalsWithHalvesUp) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {35.123456, "35.1235"},
        {35.12345, "35.1235"},
        {35.12344999, "35.1234"},
        {7, "7.0000"},
        {0.05, "0.0500"},
        {0.00004, "0.0000"},
        {0.00005, "0.0001"},
        {99.99995, "100.0000"},
        {300000, "300000.0000"},
        {0.0, "0.0000"},
        {-0.0, "0.0000"},
        {41.25, "41.2500"},
        {-1.5, "-1.5000"},
        {-0.25, "-0.2500"},
        {-12.00004, "-12.0000"},
        // A negative half goes up too, toward zero.
        {-0.00125, "-0.0012"},
        // Ten thousand times this is 2^63 as a double, one past the largest
        // 64-bit integer: printed without the split.
        {922337203685477.625, "922337203685477.6250"},
        // The largest value that still splits: ten thousand times it is the
        // double just below 2^63.
        {922337203685477.5, "922337203685477.4784"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format(c.value), c.text) << c.value;
    }
}

TEST(Fixed4Split, ReturnsIntegerPartAndFraction) {
    bool ok = false;
    const Fixed4 split = fixed4_split(35.123456, ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(split.integer_part, 35);
    EXPECT_EQ(split.fraction, 1235);
}

TEST(Fixed4Split, ValuesWithoutASplitAreRefusedWithoutUndefinedBehaviour) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double value :
         {inf, -inf, nan, -nan, 1e300, -1e300, 9.3e14, std::numeric_limits<double>::max()}) {
        bool ok = true;
        const Fixed4 split = fixed4_split(value, ok);
        EXPECT_FALSE(ok) << value;
        EXPECT_EQ(split.integer_part, 0);
        EXPECT_EQ(split.fraction, 0);
    }
    bool ok = false;
    fixed4_split(9.2e14, ok); // 9.2e18 after scaling still fits 64 bits
    EXPECT_TRUE(ok);
}

TEST(Fixed4Format, NonFiniteValuesAreWords) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(format(inf), "inf");
    EXPECT_EQ(format(-inf), "-inf");
    EXPECT_EQ(format(nan), "nan");
    EXPECT_EQ(format(-nan), "nan");
    EXPECT_EQ(format(std::copysign(nan, -1.0)), "nan");
    // A finite value too large to split is printed in full, not as a word.
    EXPECT_EQ(format(1e20), "100000000000000000000.0000");
}

TEST(Fixed4FormatAverage, RoundsTheScaledMean) {
    EXPECT_EQ(format_average(35.1 + 36.2 + 37.3, 3), "36.2000");
    EXPECT_EQ(format_average(30.12345 + 30.12346, 2), "30.1235");
    // The sum is scaled before it is divided: (sum / 3) * 10000 lands just
    // below the half and would give 30.0066, unlike every frame's own line.
    EXPECT_EQ(format_average(30.00665 + 30.00665 + 30.00665, 3), "30.0067");
    EXPECT_EQ(format_average(0.0, 0), "nan");
    EXPECT_EQ(format_average(std::numeric_limits<double>::infinity(), 4), "inf");
    EXPECT_EQ(format_average(std::nan(""), 4), "nan");
}

} // namespace
