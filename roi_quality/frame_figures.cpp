#include "frame_figures.h"

#include "frame_rects.h"
#include "measure.h"
#include "plane_rect_ssd.h"

#include <algorithm>
#include <cmath>
#include <limits>

const char* const REGION_NAMES[REGION_COUNT] = {"roi", "background", "frame"};
const char* const PLANE_NAMES[PLANE_COUNT] = {"y", "u", "v"};

double figure_psnr(const PlaneFigures& figures, double peak_squared) {
    if (!(figures.n > 0.0)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return psnr_from_ssd(figures.ssd, figures.n, peak_squared);
}

double figure_ssim(const PlaneFigures& figures) {
    if (figures.windows <= 0) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return figures.ssim_sum / static_cast<double>(figures.windows);
}

namespace {

const Plane& picture_plane(const Picture& picture, int plane) {
    return plane == 0 ? picture.y : plane == 1 ? picture.u : picture.v;
}

// The rectangle of `rect` in plane `plane`: the luma rectangle itself, or
// its chroma rectangle with every value halved (toward zero) on its own.
PlaneRect plane_rect_of(const RoiRect& rect, int plane) {
    if (plane == 0) {
        return {rect.x, rect.y, rect.width, rect.height};
    }
    return {rect.x / 2, rect.y / 2, rect.width / 2, rect.height / 2};
}

bool plane_rect_has_samples(const PlaneRect& rect) {
    return rect.width > 0 && rect.height > 0;
}

// The SSIM sums of the windows of `rect` in a plane. A rectangle whose
// corner lies on the grid of the whole plane's windows (both coordinates
// multiples of 4) has windows of that grid, whose values `grid` holds
// already; any other is measured.
void rect_ssim(const Plane& original, const Plane& reconstructed, const PlaneRect& rect,
               const SsimConstants& constants, FrameFiguresWorkspace& workspace,
               const std::vector<double>& grid, int32_t grid_columns, PlaneFigures& out) {
    const int32_t columns = ssim_window_count(rect.width);
    const int32_t rows = ssim_window_count(rect.height);
    if (columns == 0 || rows == 0) {
        return;
    }
    const double* values = nullptr;
    ptrdiff_t stride = 0;
    if (rect.x % 4 == 0 && rect.y % 4 == 0) {
        values = grid.data() + static_cast<ptrdiff_t>(rect.y / 4) * grid_columns + rect.x / 4;
        stride = grid_columns;
    } else {
        workspace.ssim_rect.resize(static_cast<size_t>(columns) * static_cast<size_t>(rows));
        plane_rect_ssim(original, reconstructed, rect.x, rect.y, rect.width, rect.height, constants,
                        workspace.ssim, workspace.ssim_rect.data(), columns);
        values = workspace.ssim_rect.data();
        stride = columns;
    }
    double sum = 0.0;
    for (int32_t j = 0; j < rows; ++j) {
        const double* row = values + j * stride;
        for (int32_t i = 0; i < columns; ++i) {
            sum += row[i];
        }
    }
    out.ssim_sum += sum;
    out.windows += static_cast<int64_t>(columns) * rows;
}

// The background and frame sums of one plane, and with `with_ssim` the SSIM
// of its windows in workspace.ssim_grid.
void plane_regions(const Plane& original, const Plane& reconstructed,
                   const std::vector<RoiRect>& rects, int plane, bool with_ssim,
                   const SsimConstants& constants, FrameFiguresWorkspace& workspace,
                   FrameFigures& figures) {
    const int32_t width = original.width;
    const int32_t height = original.height;
    std::vector<PlaneRect>& covering = workspace.plane_rects;
    covering.clear();
    for (const RoiRect& rect : rects) {
        const PlaneRect p = plane_rect_of(rect, plane);
        if (plane_rect_has_samples(p)) {
            covering.push_back(p);
        }
    }
    PlaneFigures& background = figures.region[REGION_BACKGROUND].plane[plane];
    PlaneFigures& frame = figures.region[REGION_FRAME].plane[plane];
    // The whole plane in one sweep, its rows end to end, and the covered
    // tiles, a small part of it as a rule; the background is the difference.
    // Every one of these sums is an exact integer as long as it stays below
    // 2^53 (always for 8-bit samples), and so is the difference; above that
    // (16-bit samples with huge errors) each is the exact sum rounded once.
    frame.ssd = plane_rect_ssd(original, reconstructed, 0, 0, width, height);
    coverage_tiles(width, height, covering, workspace.coverage);
    double covered_ssd = 0.0;
    int64_t covered_n = 0;
    for (const CoverageTile& tile : workspace.coverage.tiles) {
        const PlaneRect& r = tile.rect;
        if (tile.covered) {
            covered_ssd += plane_rect_ssd(original, reconstructed, r.x, r.y, r.width, r.height);
            covered_n += static_cast<int64_t>(r.width) * r.height;
        }
    }
    background.ssd = frame.ssd - covered_ssd;
    background.n = static_cast<double>(static_cast<int64_t>(width) * height - covered_n);
    frame.n = static_cast<double>(static_cast<int64_t>(width) * height);
    if (!with_ssim) {
        return;
    }

    const int32_t columns = ssim_window_count(width);
    const int32_t rows = ssim_window_count(height);
    std::vector<double>& grid = workspace.ssim_grid;
    grid.resize(static_cast<size_t>(columns) * static_cast<size_t>(rows));
    if (columns == 0 || rows == 0) {
        return;
    }
    plane_rect_ssim(original, reconstructed, 0, 0, width, height, constants, workspace.ssim,
                    grid.data(), columns);
    // Window (i, j) covers columns 4i .. 4i + 7 and rows 4j .. 4j + 7; a
    // rectangle touches the windows of a row from the first whose columns
    // reach its left side to the last that starts inside it.
    std::vector<int32_t>& marks = workspace.window_marks;
    double frame_sum = 0.0;
    double background_sum = 0.0;
    int64_t background_windows = 0;
    for (int32_t j = 0; j < rows; ++j) {
        marks.assign(static_cast<size_t>(columns) + 1, 0);
        const int32_t top = 4 * j;
        for (const PlaneRect& r : covering) {
            if (r.y >= top + 8 || r.y + r.height <= top) {
                continue;
            }
            const int32_t first = r.x <= 7 ? 0 : (r.x - 7 + 3) / 4;
            const int32_t last = std::min(columns - 1, (r.x + r.width - 1) / 4);
            if (first <= last) {
                ++marks[static_cast<size_t>(first)];
                --marks[static_cast<size_t>(last) + 1];
            }
        }
        const double* row = grid.data() + static_cast<ptrdiff_t>(j) * columns;
        int32_t touching = 0;
        for (int32_t i = 0; i < columns; ++i) {
            touching += marks[static_cast<size_t>(i)];
            frame_sum += row[i];
            if (touching == 0) {
                background_sum += row[i];
                ++background_windows;
            }
        }
    }
    frame.ssim_sum = frame_sum;
    frame.windows = static_cast<int64_t>(columns) * rows;
    background.ssim_sum = background_sum;
    background.windows = background_windows;
}

} // namespace

void frame_figures_measure(const Picture& original, const Picture& reconstructed,
                           const std::vector<RoiRect>& rects, bool line_read, bool with_ssim,
                           FrameFiguresWorkspace& workspace, FrameFigures& figures) {
    figures.line_read = line_read;
    figures.rects = rects.size();
    for (RegionFigures& region : figures.region) {
        region = RegionFigures{};
    }
    figures.ids.clear();
    const SsimConstants constants = ssim_constants(original.bit_depth);
    if (with_ssim) {
        // No rectangle has more windows than the luma plane: with room for
        // those, the window values of a rectangle never need more memory.
        workspace.ssim.reserve(original.y.width);
        workspace.ssim_rect.reserve(static_cast<size_t>(ssim_window_count(original.y.width)) *
                                    static_cast<size_t>(ssim_window_count(original.y.height)));
    }

    // Every rectangle once, in the order of the line: its PSNR sums as the
    // standard report forms them.
    std::vector<RegionFigures>& per_rect = workspace.rect_figures;
    per_rect.assign(rects.size(), RegionFigures{});
    PlaneFigures* roi = figures.region[REGION_ROI].plane;
    for (size_t k = 0; k < rects.size(); ++k) {
        const RoiRect& rect = rects[k];
        const YuvTriple ssd =
            picture_rect_ssd(original, reconstructed, rect.x, rect.y, rect.width, rect.height);
        const double area =
            rect_has_samples(rect)
                ? static_cast<double>(static_cast<int64_t>(rect.width) * rect.height)
                : 0.0;
        PlaneFigures* mine = per_rect[k].plane;
        mine[0].ssd = ssd.y;
        mine[1].ssd = ssd.u;
        mine[2].ssd = ssd.v;
        mine[0].n = area;
        roi[0].n += area;
        roi[0].ssd += ssd.y;
        roi[1].ssd += ssd.u;
        roi[2].ssd += ssd.v;
    }
    roi[1].n = roi[0].n * 0.25;
    roi[2].n = roi[0].n * 0.25;

    for (int plane = 0; plane < PLANE_COUNT; ++plane) {
        const Plane& o = picture_plane(original, plane);
        const Plane& r = picture_plane(reconstructed, plane);
        plane_regions(o, r, rects, plane, with_ssim, constants, workspace, figures);
        if (!with_ssim) {
            continue;
        }
        const int32_t grid_columns = ssim_window_count(o.width);
        for (size_t k = 0; k < rects.size(); ++k) {
            const PlaneRect p = plane_rect_of(rects[k], plane);
            if (plane_rect_has_samples(p)) {
                rect_ssim(o, r, p, constants, workspace, workspace.ssim_grid, grid_columns,
                          per_rect[k].plane[plane]);
            }
            roi[plane].ssim_sum += per_rect[k].plane[plane].ssim_sum;
            roi[plane].windows += per_rect[k].plane[plane].windows;
        }
    }

    // The ids: their rectangles' sums, added in the order of the line.
    std::vector<size_t>& order = workspace.order;
    order.resize(rects.size());
    for (size_t k = 0; k < order.size(); ++k) {
        order[k] = k;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return rects[a].id < rects[b].id; });
    for (const size_t k : order) {
        if (figures.ids.empty() || figures.ids.back().id != rects[k].id) {
            figures.ids.push_back(IdFigures{rects[k].id, RegionFigures{}});
        }
        PlaneFigures* sums = figures.ids.back().figures.plane;
        const PlaneFigures* mine = per_rect[k].plane;
        sums[0].n += mine[0].n;
        for (int plane = 0; plane < PLANE_COUNT; ++plane) {
            sums[plane].ssd += mine[plane].ssd;
            sums[plane].ssim_sum += mine[plane].ssim_sum;
            sums[plane].windows += mine[plane].windows;
        }
    }
    for (IdFigures& id : figures.ids) {
        id.figures.plane[1].n = id.figures.plane[0].n * 0.25;
        id.figures.plane[2].n = id.figures.plane[0].n * 0.25;
    }
}
