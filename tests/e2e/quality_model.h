#pragma once

// An independent model of what roi_quality reports, computed in the test
// from the files it reads: the samples of raw and Y4M 4:2:0 frames at any
// bit depth, the PSNR of the rectangles of a line, and the report read back
// as numbers. Also the instruction-set levels this machine runs, to run the
// programs at each.

#include "simd_level.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace model {

using Bytes = std::vector<uint8_t>;

// How the frames of a file are laid out: a header of `header` bytes, then
// frames of `frame_line` bytes of frame line followed by the planes Y, U, V
// of samples of one byte (8 bits) or two (little-endian words).
struct Layout {
    int32_t width = 0;
    int32_t height = 0;
    int32_t chroma_width = 0;
    int32_t chroma_height = 0;
    int sample_bytes = 1;
    uint64_t header = 0;
    uint64_t frame_line = 0;

    uint64_t plane_samples(int plane) const {
        return plane == 0
                   ? static_cast<uint64_t>(width) * static_cast<uint64_t>(height)
                   : static_cast<uint64_t>(chroma_width) * static_cast<uint64_t>(chroma_height);
    }
    uint64_t frame_bytes() const {
        return frame_line +
               (plane_samples(0) + 2 * plane_samples(1)) * static_cast<uint64_t>(sample_bytes);
    }
};

// A raw file: chroma halved rounding down, no header.
inline Layout raw_layout(int32_t width, int32_t height, int bit_depth) {
    return Layout{width, height, width / 2, height / 2, bit_depth > 8 ? 2 : 1, 0, 0};
}

// A Y4M file with a header line of `header` bytes and plain frame lines:
// chroma halved rounding up.
inline Layout y4m_layout(int32_t width, int32_t height, int bit_depth, uint64_t header) {
    return Layout{width,  height, (width + 1) / 2, (height + 1) / 2, bit_depth > 8 ? 2 : 1,
                  header, 6};
}

// Sample (x, y) of plane `plane` (0 Y, 1 U, 2 V) of frame `frame`.
inline uint32_t sample(const Bytes& file, const Layout& layout, uint64_t frame, int plane,
                       int32_t x, int32_t y) {
    uint64_t at = layout.header + frame * layout.frame_bytes() + layout.frame_line;
    for (int p = 0; p < plane; ++p) {
        at += layout.plane_samples(p) * static_cast<uint64_t>(layout.sample_bytes);
    }
    const int32_t plane_width = plane == 0 ? layout.width : layout.chroma_width;
    at +=
        (static_cast<uint64_t>(y) * static_cast<uint64_t>(plane_width) + static_cast<uint64_t>(x)) *
        static_cast<uint64_t>(layout.sample_bytes);
    if (layout.sample_bytes == 1) {
        return file.at(at);
    }
    return file.at(at) | (uint32_t{file.at(at + 1)} << 8);
}

struct Rect {
    int32_t x;
    int32_t y;
    int32_t w;
    int32_t h;
};

// The PSNR of Y, U and V over the rectangles, between frame `org_frame` of
// the original and frame `rec_frame` of the reconstruction (at the same
// size): 10 log10(M^2 n / SSD), with M = 2^B - 1, SSD summed over every
// rectangle (chroma rectangle x/2, y/2, w/2, h/2), n the summed luma area
// for Y and a quarter of it for U and V.
inline std::array<double, 3> psnr(const Bytes& org, const Layout& org_layout, uint64_t org_frame,
                                  const Bytes& rec, const Layout& rec_layout, uint64_t rec_frame,
                                  const std::vector<Rect>& rects, int bit_depth) {
    std::array<double, 3> ssd = {0, 0, 0};
    double area = 0;
    for (const Rect& r : rects) {
        area += static_cast<double>(r.w) * r.h;
        for (int plane = 0; plane < 3; ++plane) {
            const int32_t sub = plane == 0 ? 1 : 2;
            for (int32_t y = r.y / sub; y < r.y / sub + r.h / sub; ++y) {
                for (int32_t x = r.x / sub; x < r.x / sub + r.w / sub; ++x) {
                    const double d =
                        static_cast<double>(sample(org, org_layout, org_frame, plane, x, y)) -
                        static_cast<double>(sample(rec, rec_layout, rec_frame, plane, x, y));
                    ssd[static_cast<size_t>(plane)] += d * d;
                }
            }
        }
    }
    const double peak = std::ldexp(1.0, bit_depth) - 1.0;
    std::array<double, 3> result{};
    for (int plane = 0; plane < 3; ++plane) {
        const double n = plane == 0 ? area : area / 4;
        result[static_cast<size_t>(plane)] =
            10.0 * std::log10(peak * peak * n / ssd[static_cast<size_t>(plane)]);
    }
    return result;
}

// A report read back: the Y, U and V of each frame line (numbered from 0
// in order), and the summary's fields.
struct Report {
    std::vector<std::array<double, 3>> frames;
    std::vector<double> summary;
    bool well_formed = false;
};

inline Report parse_report(const std::string& text) {
    Report report;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line) && !line.empty()) {
        std::istringstream fields(line);
        std::string index;
        std::array<std::string, 3> values;
        if (!(fields >> index >> values[0] >> values[1] >> values[2]) ||
            index != std::to_string(report.frames.size())) {
            return report;
        }
        report.frames.push_back({std::strtod(values[0].c_str(), nullptr),
                                 std::strtod(values[1].c_str(), nullptr),
                                 std::strtod(values[2].c_str(), nullptr)});
    }
    if (!std::getline(in, line)) {
        return report;
    }
    std::istringstream fields(line);
    for (std::string value; fields >> value;) {
        report.summary.push_back(std::strtod(value.c_str(), nullptr));
    }
    std::string rest;
    report.well_formed = std::getline(in, rest) && rest.empty() && !std::getline(in, rest);
    return report;
}

// A reported value, rounded to four decimals, against the model's: within
// half a unit of the last decimal (and a little for the order of the
// floating-point operations); infinities must match.
inline void expect_reported(double reported, double expected, const std::string& what) {
    if (std::isinf(expected)) {
        EXPECT_EQ(reported, expected) << what;
        return;
    }
    EXPECT_NEAR(reported, expected, 0.00005 + 1e-9) << what;
}

// Each frame line of the report against the model's values per frame.
inline void expect_report(const std::string& out,
                          const std::vector<std::array<double, 3>>& expected) {
    const Report report = parse_report(out);
    ASSERT_TRUE(report.well_formed) << out;
    ASSERT_EQ(report.frames.size(), expected.size()) << out;
    for (size_t f = 0; f < expected.size(); ++f) {
        for (size_t p = 0; p < 3; ++p) {
            expect_reported(report.frames[f][p], expected[f][p],
                            "frame " + std::to_string(f) + " plane " + "YUV"[p]);
        }
    }
}

// The ROI_SIMD names of the levels this machine runs, reference first.
inline std::vector<std::string> machine_levels() {
    std::vector<std::string> names;
    for (int k = 0; k < SIMD_LEVEL_COUNT; ++k) {
        const auto level = static_cast<SimdLevel>(k);
        if (simd_level_supported(level)) {
            names.push_back(simd_level_name(level));
        }
    }
    return names;
}

} // namespace model
