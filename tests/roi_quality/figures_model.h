/*
 * Computes SSD, sample counts and SSIM sums of a picture pair by brute force, for the rectangles,
 * the background, the whole frame and each id. model_figures goes plane by plane: it sums each
 * non-empty rectangle through model_rect and marks it in a coverage mask, then walks the whole
 * plane and uses the finished mask to tell background from covered samples. Both walks read
 * through model_sample and score windows through model_window_ssim. Chroma counts inside
 * rectangles come last, since they derive from the completed luma counts.
 */
#pragma once

// A sample-by-sample model of the figures of one frame, written from their
// definitions without the tool's shortcuts (no tiles, no window grid, no
// kernels): a coverage mask per plane, every window's 64 samples summed
// directly. Tests compare the tool's figures with it.

#include "picture.h"
#include "roi_rect.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

// Raw totals, not finished figures, so that rectangles can be added together before any division.
// n is a double because a rectangle's chroma count is a quarter of its luma area: 17 x 11 gives
// 187 / 4 = 46.75.
struct ModelSums {
    double ssd = 0.0;
    double n = 0.0;
    double ssim_sum = 0.0;
    int64_t windows = 0;
};

struct ModelFrame {
    ModelSums region[3][3];                        // [roi, background, frame][y, u, v]
    std::map<int32_t, std::vector<ModelSums>> ids; // three planes each
};

inline int64_t model_sample(const Plane& plane, int32_t row, int32_t column) {
    const uint8_t* p = plane.samples + static_cast<std::ptrdiff_t>(row) * plane.stride +
                       static_cast<std::ptrdiff_t>(column) * plane.sample_bytes;
    if (plane.sample_bytes == 1) {
        return *p;
    }
    // Copied rather than read through a uint16_t pointer, because the address may be odd. The two
    // bytes are taken in the machine's own byte order.
    uint16_t word = 0;
    std::memcpy(&word, p, 2);
    return word;
}

// The SSIM of the 8 x 8 window at (x, y), from its sums as the figure is
// defined.
inline double model_window_ssim(const Plane& o, const Plane& r, int32_t x, int32_t y,
                                int32_t bit_depth) {
    // 64-bit integers keep the sums exact. At 16 bits s1 is at most 64 * 65535 = 4194240 and its
    // square about 1.8e13, far below 2^53, so the later casts to double lose nothing either.
    int64_t s1 = 0;
    int64_t s2 = 0;
    int64_t ss = 0;
    int64_t s12 = 0;
    for (int32_t row = y; row < y + 8; ++row) {
        for (int32_t column = x; column < x + 8; ++column) {
            const int64_t a = model_sample(o, row, column);
            const int64_t b = model_sample(r, row, column);
            s1 += a;
            s2 += b;
            ss += a * a + b * b;
            s12 += a * b;
        }
    }
    // The largest sample value, 255 at 8 bits, which makes c1 2.55 * 2.55 * 64 = 416.16. Both
    // constants are positive, so two all-black windows do not divide by zero.
    const double m = static_cast<double>((int64_t{1} << bit_depth) - 1);
    const double c1 = (0.01 * m) * (0.01 * m) * 64.0;
    const double c2 = (0.03 * m) * (0.03 * m) * 64.0 * 63.0;
    const auto d = [](int64_t v) { return static_cast<double>(v); };
    // For equal windows ss is 2 * s12 and s1 is s2, so numerator and denominator hold the same
    // values and the result is exactly 1.
    return ((d(2 * s1 * s2) + c1) * (d(2 * (64 * s12 - s1 * s2)) + c2)) /
           ((d(s1 * s1 + s2 * s2) + c1) * (d(64 * ss - s1 * s1 - s2 * s2) + c2));
}

// SSD over a rectangle of a plane, and the SSIM sums of its windows.
inline void model_rect(const Plane& o, const Plane& r, int32_t x, int32_t y, int32_t w, int32_t h,
                       int32_t bit_depth, ModelSums& sums, bool with_ssim) {
    // Nothing is clipped here: the caller must pass a rectangle that lies inside both planes.
    for (int32_t row = y; row < y + h; ++row) {
        for (int32_t column = x; column < x + w; ++column) {
            const int64_t diff = model_sample(r, row, column) - model_sample(o, row, column);
            sums.ssd += static_cast<double>(diff * diff);
        }
    }
    if (!with_ssim || w < 8 || h < 8) {
        return;
    }
    double sum = 0.0;
    // Windows start at the rectangle's own corner, not on the plane's grid, and must fit entirely.
    // A 17 x 11 rectangle has starts 0, 4 and 8 across and only 0 down, so three windows; the
    // samples left over at the edges count in the SSD alone.
    for (int32_t j = 0; 4 * j + 8 <= h; ++j) {
        for (int32_t i = 0; 4 * i + 8 <= w; ++i) {
            sum += model_window_ssim(o, r, x + 4 * i, y + 4 * j, bit_depth);
            ++sums.windows;
        }
    }
    sums.ssim_sum += sum;
}

// Size and bit depth are taken from the original, so the reconstruction must match it. Non-empty
// rectangles must lie inside the picture, since the mask is written without bounds checks.
inline ModelFrame model_figures(const Picture& original, const Picture& reconstructed,
                                const std::vector<RoiRect>& rects, bool with_ssim) {
    ModelFrame model;
    const Plane* o[3] = {&original.y, &original.u, &original.v};
    const Plane* r[3] = {&reconstructed.y, &reconstructed.u, &reconstructed.v};
    const int32_t depth = original.bit_depth;
    for (int p = 0; p < 3; ++p) {
        const int32_t shift = p == 0 ? 0 : 1;
        const int32_t width = o[p]->width;
        const int32_t height = o[p]->height;
        std::vector<char> covered(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
        for (const RoiRect& rect : rects) {
            // Position and size are halved separately, each rounding down. Luma columns 3 to 19 (x
            // = 3, width 17) become chroma columns 1 to 8, so chroma column 9 counts as background
            // although luma columns 18 and 19 are covered.
            const int32_t x = rect.x >> shift;
            const int32_t y = rect.y >> shift;
            const int32_t w = rect.width >> shift;
            const int32_t h = rect.height >> shift;
            // Done before the size test, so an id whose rectangles are all empty still gets an
            // entry, with zero sums.
            std::vector<ModelSums>& id = model.ids[rect.id];
            id.resize(3);
            if (w > 0 && h > 0) {
                ModelSums one;
                model_rect(*o[p], *r[p], x, y, w, h, depth, one, with_ssim);
                // Each rectangle is added in full, so samples under two rectangles count twice in
                // the roi sums. The mask below only records covered or not, so the background
                // leaves them out once.
                model.region[0][p].ssd += one.ssd;
                model.region[0][p].ssim_sum += one.ssim_sum;
                model.region[0][p].windows += one.windows;
                id[static_cast<size_t>(p)].ssd += one.ssd;
                id[static_cast<size_t>(p)].ssim_sum += one.ssim_sum;
                id[static_cast<size_t>(p)].windows += one.windows;
                for (int32_t row = y; row < y + h; ++row) {
                    for (int32_t column = x; column < x + w; ++column) {
                        covered[static_cast<size_t>(row) * static_cast<size_t>(width) +
                                static_cast<size_t>(column)] = 1;
                    }
                }
            }
            // Only luma areas are counted here. The chroma counts are a quarter of the total, not
            // the number of chroma samples summed.
            if (p == 0 && rect.width > 0 && rect.height > 0) {
                id[0].n += static_cast<double>(rect.width) * rect.height;
                model.region[0][0].n += static_cast<double>(rect.width) * rect.height;
            }
        }
        ModelSums& background = model.region[1][p];
        ModelSums& frame = model.region[2][p];
        for (int32_t row = 0; row < height; ++row) {
            for (int32_t column = 0; column < width; ++column) {
                const int64_t diff =
                    model_sample(*r[p], row, column) - model_sample(*o[p], row, column);
                const double square = static_cast<double>(diff * diff);
                frame.ssd += square;
                frame.n += 1.0;
                if (covered[static_cast<size_t>(row) * static_cast<size_t>(width) +
                            static_cast<size_t>(column)] == 0) {
                    background.ssd += square;
                    background.n += 1.0;
                }
            }
        }
        if (!with_ssim) {
            continue;
        }
        // The frame's windows lie on a grid of step 4 from the plane's origin: a 16 x 16 plane has
        // starts 0, 4 and 8 each way, nine windows, and a plane under 8 samples on a side has
        // none.
        for (int32_t y = 0; y + 8 <= height; y += 4) {
            for (int32_t x = 0; x + 8 <= width; x += 4) {
                const double value = model_window_ssim(*o[p], *r[p], x, y, depth);
                frame.ssim_sum += value;
                ++frame.windows;
                // One covered sample is enough to keep a window out of the background, so
                // background windows can be none even where background samples remain.
                bool touched = false;
                for (int32_t row = y; row < y + 8 && !touched; ++row) {
                    for (int32_t column = x; column < x + 8 && !touched; ++column) {
                        touched = covered[static_cast<size_t>(row) * static_cast<size_t>(width) +
                                          static_cast<size_t>(column)] != 0;
                    }
                }
                if (!touched) {
                    background.ssim_sum += value;
                    ++background.windows;
                }
            }
        }
    }
    // Must follow the plane loop, when the luma count holds all rectangles. The background and
    // frame counts need no such step, as they were counted sample by sample.
    model.region[0][1].n = model.region[0][0].n / 4;
    model.region[0][2].n = model.region[0][0].n / 4;
    for (auto& [id, sums] : model.ids) {
        sums[1].n = sums[0].n / 4;
        sums[2].n = sums[0].n / 4;
    }
    return model;
}
