#pragma once

// The figures of one compared frame: PSNR and SSIM of Y, U and V inside the
// frame's rectangles (`roi`), outside them (`background`) and over the whole
// picture (`frame`), and inside the rectangles of each id.

#include "coverage_tiles.h"
#include "picture.h"
#include "plane_ssim.h"
#include "roi_rect.h"

#include <cstdint>
#include <vector>

// The regions of a frame, in the order of the reports.
enum FigureRegion { REGION_ROI, REGION_BACKGROUND, REGION_FRAME, REGION_COUNT };

// Their names in the reports: "roi", "background", "frame".
extern const char* const REGION_NAMES[REGION_COUNT];

// The planes, and their names in the reports: "y", "u", "v".
inline constexpr int PLANE_COUNT = 3;
extern const char* const PLANE_NAMES[PLANE_COUNT];

// What a region of one plane sums up to. PSNR: the sum of squared
// differences over n samples; SSIM: the sum of the SSIMs of `windows` windows.
struct PlaneFigures {
    double ssd = 0.0;
    double n = 0.0;
    double ssim_sum = 0.0;
    int64_t windows = 0;
};

// The sums of Y, U and V of one region.
struct RegionFigures {
    PlaneFigures plane[PLANE_COUNT];
};

// The sums of the rectangles of one id.
struct IdFigures {
    int32_t id = 0;
    RegionFigures figures;
};

struct FrameFigures {
    bool line_read = false; // the ROI file had a line with a token for the frame
    uint64_t rects = 0;     // complete rectangles on the line
    RegionFigures region[REGION_COUNT];
    std::vector<IdFigures> ids; // every id on the line, in ascending order
};

// PSNR of the sums: 10 log10(peak^2 n / ssd) as psnr_from_ssd forms it, +inf
// for ssd 0; NaN (undefined) when n is 0.
double figure_psnr(const PlaneFigures& figures, double peak_squared);

// SSIM of the sums: the mean SSIM of the windows; NaN (undefined) without a
// window.
double figure_ssim(const PlaneFigures& figures);

// Storage of frame_figures_measure, kept from frame to frame.
struct FrameFiguresWorkspace {
    std::vector<PlaneRect> plane_rects;
    CoverageWorkspace coverage;
    std::vector<RegionFigures> rect_figures; // per rectangle of the line
    std::vector<size_t> order;               // rectangles sorted by id
    std::vector<double> ssim_grid;           // window SSIMs of a whole plane
    std::vector<double> ssim_rect;           // window SSIMs of one rectangle
    std::vector<int32_t> window_marks;       // windows of a row that rectangles touch
    SsimWorkspace ssim;
};

// Measures every figure of a frame between the compared original and the
// reconstruction (same plane sizes and bit depth) over `rects`, the
// rectangles of the frame's line as frame_rects_read gives them (checked),
// `line_read` as it returned. The roi sums are today's: each rectangle
// counted once (overlaps count again), Y over its luma rectangle and U and V
// over the chroma rectangle (x / 2, y / 2, width / 2, height / 2), n the
// summed luma area for Y and a quarter of it for U and V, added rectangle by
// rectangle in the order of the line, so the roi PSNR equals roi_frame_psnr's
// bit for bit. `frame` covers the whole planes, `background` the samples of
// each plane that no rectangle with positive sides (chroma: no chroma
// rectangle with positive sides) covers. With `with_ssim` the SSIM sums too:
// `frame` over the windows of the whole plane, `background` over those of
// them that no rectangle touches, `roi` and the ids over the windows of each
// rectangle.
void frame_figures_measure(const Picture& original, const Picture& reconstructed,
                           const std::vector<RoiRect>& rects, bool line_read, bool with_ssim,
                           FrameFiguresWorkspace& workspace, FrameFigures& figures);
