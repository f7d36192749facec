#pragma once

// The values of a JSON or CSV report of roi_quality as Python's json and csv
// modules read them (tests/support/report_reader.py), for the test programs
// that know the interpreter and the reader (ROI_PYTHON_PATH,
// ROI_REPORT_READER_PATH).

#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using ReportValues = std::vector<std::pair<std::string, std::string>>;

// JSON: every value as (path, text) in the order of the file; CSV: every row
// as (first field, the other fields joined by tabs).
inline ReportValues report_values(const std::string& kind, const std::string& path) {
    const RunResult r = run_program(ROI_PYTHON_PATH, {ROI_REPORT_READER_PATH, kind, path});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    ReportValues values;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t tab = line.find('\t');
        values.emplace_back(line.substr(0, tab),
                            tab == std::string::npos ? "" : line.substr(tab + 1));
    }
    return values;
}

inline std::map<std::string, std::string> report_map(const ReportValues& values) {
    return std::map<std::string, std::string>(values.begin(), values.end());
}

// A number as the reader printed it; NaN for null.
inline double report_value_number(const std::string& text) {
    return text == "null" ? std::nan("") : std::strtod(text.c_str(), nullptr);
}
