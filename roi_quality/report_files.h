#pragma once

// The JSON and CSV reports of roi_quality: the figures of every compared
// frame and their pools, written while the frames are measured.

#include "figure_pool.h"
#include "frame_figures.h"

#include <cstdint>
#include <cstdio>

// What the run compared, for the report's "params".
struct ReportParams {
    int32_t width = 0;
    int32_t height = 0;
    int32_t compared_width = 0;
    int32_t compared_height = 0;
    int32_t bit_depth = 8;
    int32_t spatial_stages = 0;
    int32_t temporal_stages = 0;
    uint32_t skip = 0;
    const char* original = "";
    const char* reconstructed = "";
    const char* roi = "";
    const char* stream = nullptr; // null without a coded stream
    double fps = 0.0;             // without a coded stream: none
    bool with_ssim = false;
};

// The JSON report: begin() writes everything before the first frame, frame()
// one frame, end() the pools and the totals.
void json_report_begin(std::FILE* out, const ReportParams& params);
void json_report_frame(std::FILE* out, const ReportParams& params, uint64_t frame,
                       uint64_t original_frame, const FrameFigures& figures);
// `bit_rate` is NaN without a coded stream.
void json_report_end(std::FILE* out, const ReportParams& params, const RunPools& pools,
                     uint64_t frame_count, double bit_rate);

// The CSV report: a header line, then one line per frame.
void csv_report_begin(std::FILE* out, const ReportParams& params);
void csv_report_frame(std::FILE* out, const ReportParams& params, uint64_t frame,
                      uint64_t original_frame, const FrameFigures& figures);
