// The texts of numbers and strings in the JSON and CSV reports.

#include "report_text.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

TEST(ReportNumber, ShortestFormsThatReadBack) {
    struct Case {
        double value;
        const char* json;
        const char* csv;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {38.25, "38.25", "38.25"},
        {4096.0, "4096", "4096"},
        {0.1, "0.1", "0.1"},
        {1e16, "1e+16", "1e+16"},
        {-2.5, "-2.5", "-2.5"},
        {29.97002997002997, "29.97002997002997", "29.97002997002997"},
        {inf, "null", "inf"},
        {-inf, "null", "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "null", "nan"},
    };
    // The same buffer serves every call, so each text is compared before the next call writes over
    // it.
    char text[REPORT_NUMBER_SIZE];
    for (const Case& c : cases) {
        EXPECT_STREQ(report_number(c.value, text), c.json) << c.value;
        EXPECT_STREQ(report_number_csv(c.value, text), c.csv) << c.value;
    }
    // Any double, the longest ones included, reads back to itself.
    std::mt19937_64 random(3);
    // Random bit patterns reach exponents and long mantissas that hand-picked values would miss. A
    // pattern whose exponent bits are all ones is an infinity or a NaN and is skipped, since the
    // JSON form writes those as null, which strtod cannot read back.
    for (int k = 0; k < 20000; ++k) {
        double value = 0.0;
        const uint64_t bits = random();
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value)) {
            continue;
        }
        report_number(value, text);
        // ASSERT rather than EXPECT ends the test at the first mismatch instead of printing up to
        // 20000 of them.
        ASSERT_EQ(std::strtod(text, nullptr), value) << text;
    }
}

std::string json_string(const std::string& text) {
    std::FILE* stream = std::tmpfile();
    json_string_write(text.c_str(), stream);
    // A stream that was written to has to be repositioned before it is read, and this also goes
    // back to the first byte.
    std::rewind(stream);
    std::string written;
    // The int keeps EOF apart from the byte 0xFF, which a char could confuse with it.
    for (int c = std::fgetc(stream); c != EOF; c = std::fgetc(stream)) {
        written += static_cast<char>(c);
    }
    std::fclose(stream);
    return written;
}

TEST(JsonString, EscapesWhatJsonNeedsAndKeepsUtf8) {
    const std::pair<std::string, std::string> cases[] = {
        {"org.yuv", "\"org.yuv\""},
        {"a \"b\" \\c", "\"a \\\"b\\\" \\\\c\""},
        {"tab\there\nline\r\x01\x1f", "\"tab\\there\\nline\\r\\u0001\\u001f\""},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xa5",
         "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xa5\""},
        // Bytes that are not UTF-8: a lone continuation, a Latin-1 byte, an
        // overlong form, a surrogate, a sequence cut short at the end.
        {"\x80x\xe9y\xc0\xafz\xed\xa0\x80w\xe2\x82",
         "\"\\ufffdx\\ufffdy\\ufffd\\ufffdz\\ufffd\\ufffd\\ufffdw\\ufffd\\ufffd\""},
        {"", "\"\""},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(json_string(text), expected);
    }
}

} // namespace
