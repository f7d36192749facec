// The figures of one frame: inside the rectangles, outside them, over the
// whole frame and per id, PSNR sums and SSIM, against hand-worked values and
// against a sample-by-sample model, at every instruction-set level.

#include "frame_figures.h"

#include "figures_model.h"
#include "kernel_levels.h"
#include "measure.h"
#include "test_plane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// This fixture hides the global struct of the same name inside the namespace, which is why the
// tests write ::FrameFigures for the result.
class FrameFigures : public KernelLevelTest {};

INSTANTIATE_TEST_SUITE_P(Levels, FrameFigures, every_simd_level(), kernel_level_test_name);

// Sets all three planes to one value. It writes single bytes, so it suits only 8-bit pictures and
// values from 0 to 255.
void fill(TestPicture& picture, int32_t value) {
    for (TestPlane* plane : {&picture.y, &picture.u, &picture.v}) {
        for (int32_t row = 0; row < plane->plane.height; ++row) {
            for (int32_t column = 0; column < plane->plane.width; ++column) {
                plane->at(row, column) = static_cast<uint8_t>(value);
            }
        }
    }
}

// Two 8 x 8 rectangles overlapping in a 4 x 4 square of a 16 x 16 frame
// whose samples all differ by 2: each figure worked by hand.
TEST_P(FrameFigures, OverlappingRectanglesWorkedByHand) {
    TestPicture original(16, 16);
    TestPicture reconstructed(16, 16);
    fill(original, 100);
    fill(reconstructed, 102);
    // Each entry is id, x, y, width, height. The second rectangle starts at (4, 4), so the two
    // share luma rows and columns 4 to 7.
    const std::vector<RoiRect> rects = {{1, 0, 0, 8, 8}, {2, 4, 4, 8, 8}};
    FrameFiguresWorkspace workspace;
    ::FrameFigures figures;
    frame_figures_measure(original.picture, reconstructed.picture, rects, true, true, workspace,
                          figures);
    const RegionFigures& roi = figures.region[REGION_ROI];
    const RegionFigures& background = figures.region[REGION_BACKGROUND];
    const RegionFigures& frame = figures.region[REGION_FRAME];
    // Luma: the overlap counts twice inside; the union is 64 + 64 - 16.
    EXPECT_EQ(roi.plane[0].ssd, 512.0);
    // Two areas of 64, overlap included. With a squared difference of 4 per sample this gives the
    // SSD of 512 above.
    EXPECT_EQ(roi.plane[0].n, 128.0);
    // The union covers 112 of the 256 samples, which leaves 144 outside.
    EXPECT_EQ(background.plane[0].ssd, 4.0 * 144);
    EXPECT_EQ(background.plane[0].n, 144.0);
    EXPECT_EQ(frame.plane[0].ssd, 1024.0);
    EXPECT_EQ(frame.plane[0].n, 256.0);
    // Chroma: rectangles (0, 0, 4, 4) and (2, 2, 4, 4) of 8 x 8 planes; n
    // inside is a quarter of the luma area.
    for (int p = 1; p < 3; ++p) {
        // Two rectangles of 16 chroma samples, each sample adding 4.
        EXPECT_EQ(roi.plane[p].ssd, 128.0);
        EXPECT_EQ(roi.plane[p].n, 32.0);
        // The chroma rectangles share a 2 x 2 square, so their union is 16 + 16 - 4 = 28 and 64 -
        // 28 = 36 samples stay outside.
        EXPECT_EQ(background.plane[p].ssd, 4.0 * 36);
        EXPECT_EQ(background.plane[p].n, 36.0);
        EXPECT_EQ(frame.plane[p].n, 64.0);
    }
    // The mean squared error is 512 / 128 = 4. Counting the overlap twice in both sum and count
    // leaves the mean unchanged here; 65025 is 255 squared.
    EXPECT_DOUBLE_EQ(figure_psnr(roi.plane[0], 65025.0), 10.0 * std::log10(65025.0 / 4.0));
    // Every window of a flat pair has b = d = 0, so its SSIM is
    // (2 s1 s2 + c1) / (s1^2 + s2^2 + c1) with s1 = 6400, s2 = 6528.
    const double c1 = 2.55 * 2.55 * 64;
    const double flat = (2.0 * 6400 * 6528 + c1) / (6400.0 * 6400 + 6528.0 * 6528 + c1);
    // Window starts 0, 4 and 8 in each direction.
    EXPECT_EQ(frame.plane[0].windows, 9);
    EXPECT_NEAR(figure_ssim(frame.plane[0]), flat, 1e-15);
    // Each 8 x 8 rectangle holds exactly one window, at its own corner.
    EXPECT_EQ(roi.plane[0].windows, 2);
    EXPECT_NEAR(figure_ssim(roi.plane[0]), flat, 1e-15);
    // The two rectangles touch all nine luma windows; the chroma rectangles
    // are under 8 samples: no window inside, the one chroma window touched.
    EXPECT_EQ(background.plane[0].windows, 0);
    // A region can have samples and still no window: the 144 background samples have a PSNR, but
    // their SSIM is undefined.
    EXPECT_TRUE(std::isnan(figure_ssim(background.plane[0])));
    EXPECT_EQ(roi.plane[1].windows, 0);
    EXPECT_TRUE(std::isnan(figure_ssim(roi.plane[1])));
    EXPECT_EQ(frame.plane[1].windows, 1);
    EXPECT_EQ(background.plane[1].windows, 0);
    // The ids: one rectangle each.
    ASSERT_EQ(figures.ids.size(), 2u);
    EXPECT_EQ(figures.ids[0].id, 1);
    EXPECT_EQ(figures.ids[1].id, 2);
    // An id's sums ignore the other ids, so both get the full 64 samples and 64 * 4 = 256, overlap
    // included.
    for (const IdFigures& id : figures.ids) {
        EXPECT_EQ(id.figures.plane[0].ssd, 256.0);
        EXPECT_EQ(id.figures.plane[0].n, 64.0);
        EXPECT_EQ(id.figures.plane[1].n, 16.0);
        EXPECT_EQ(id.figures.plane[0].windows, 1);
    }
    EXPECT_EQ(figures.rects, 2u);
}

// With no error the PSNR is infinite and the SSIM exactly 1, so the comparisons need no tolerance.
// The rectangle sits at an odd position to take the windows inside it off the frame's grid.
TEST_P(FrameFigures, IdenticalPicturesAreInfiniteAndOne) {
    TestPicture original(32, 16);
    std::mt19937 random(5);
    original.fill_random(random);
    TestPicture reconstructed(32, 16);
    reconstructed.y.set_samples(original.y.samples());
    reconstructed.u.set_samples(original.u.samples());
    reconstructed.v.set_samples(original.v.samples());
    const std::vector<RoiRect> rects = {{3, 5, 3, 16, 9}};
    FrameFiguresWorkspace workspace;
    ::FrameFigures figures;
    frame_figures_measure(original.picture, reconstructed.picture, rects, true, true, workspace,
                          figures);
    for (const RegionFigures& region : figures.region) {
        for (int p = 0; p < 3; ++p) {
            EXPECT_EQ(region.plane[p].ssd, 0.0);
            EXPECT_EQ(figure_psnr(region.plane[p], 65025.0), INFINITY);
            // Some regions have no window and thus no SSIM to compare: the 16 x 9 rectangle is 8 x
            // 4 in chroma, too low for one.
            if (region.plane[p].windows > 0) {
                EXPECT_EQ(figure_ssim(region.plane[p]), 1.0);
            }
        }
    }
}

// With nothing covered, the background must equal the frame to the last bit, the SSIM sums
// included, and the roi figures must be undefined rather than zero.
TEST_P(FrameFigures, AFrameWithoutRectanglesIsAllBackground) {
    TestPicture original(16, 8);
    TestPicture reconstructed(16, 8);
    std::mt19937 random(9);
    original.fill_random(random);
    reconstructed.fill_random(random);
    FrameFiguresWorkspace workspace;
    ::FrameFigures figures;
    // line_read is only carried through to the result and must not alter the figures. Workspace
    // and result are reused for the second pass, so anything left over from the first would show
    // up.
    for (const bool line_read : {false, true}) {
        frame_figures_measure(original.picture, reconstructed.picture, {}, line_read, true,
                              workspace, figures);
        EXPECT_EQ(figures.line_read, line_read);
        EXPECT_EQ(figures.rects, 0u);
        EXPECT_TRUE(figures.ids.empty());
        for (int p = 0; p < 3; ++p) {
            EXPECT_TRUE(std::isnan(figure_psnr(figures.region[REGION_ROI].plane[p], 65025.0)));
            EXPECT_TRUE(std::isnan(figure_ssim(figures.region[REGION_ROI].plane[p])));
            const PlaneFigures& background = figures.region[REGION_BACKGROUND].plane[p];
            const PlaneFigures& frame = figures.region[REGION_FRAME].plane[p];
            EXPECT_EQ(background.ssd, frame.ssd);
            EXPECT_EQ(background.n, frame.n);
            EXPECT_EQ(background.windows, frame.windows);
            EXPECT_EQ(background.ssim_sum, frame.ssim_sum);
        }
    }
}

// One picture size, depth and rectangle list for the comparison with the model. Non-empty
// rectangles must fit the picture, because the model does not clip them.
struct ModelCase {
    const char* name;
    int32_t width;
    int32_t height;
    int32_t bit_depth;
    std::vector<RoiRect> rects;
};

// The SSDs are whole numbers and the counts multiples of a quarter, both exact in a double, so
// they must match exactly. SSIM sums are rounded and may depend on the order of addition, hence a
// tolerance that grows with the sum: about 1e-11 for a sum of 9.
void expect_sums(const PlaneFigures& tool, const ModelSums& model, const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(tool.ssd, model.ssd);
    EXPECT_EQ(tool.n, model.n);
    EXPECT_EQ(tool.windows, model.windows);
    EXPECT_NEAR(tool.ssim_sum, model.ssim_sum, 1e-12 * (1.0 + std::fabs(model.ssim_sum)));
}

// Rectangles at odd positions, under 8 samples, overlapping, nested, with
// zero sides, repeated ids, at the edges; 8-bit and 16-bit samples.
TEST_P(FrameFigures, MatchesTheSampleModel) {
    // Halving makes several of these special in chroma. The 1 x 32 rectangle of id 4 has no chroma
    // column, yet its chroma count is 32 / 4 = 8 with an SSD of 0. Id 6 has only an empty
    // rectangle, placed outside the picture, and must still be listed.
    const std::vector<ModelCase> cases = {
        {"one odd rectangle", 40, 24, 8, {{1, 3, 5, 17, 11}}},
        {"small ones", 40, 24, 8, {{1, 1, 1, 7, 7}, {2, 9, 2, 3, 9}, {3, 30, 15, 1, 1}}},
        {"overlapping and nested",
         48,
         32,
         8,
         {{1, 0, 0, 24, 16}, {1, 4, 4, 8, 8}, {2, 20, 10, 28, 22}, {7, 13, 7, 9, 13}}},
        {"zero sides and edges",
         32,
         32,
         8,
         {{4, 0, 0, 0, 5}, {4, 31, 0, 1, 32}, {5, 0, 28, 32, 4}, {6, 40, 40, 0, 0}}},
        {"the whole frame", 24, 16, 8, {{9, 0, 0, 24, 16}}},
        {"10 bits", 40, 24, 10, {{1, 3, 5, 17, 11}, {2, 6, 2, 30, 20}}},
        {"16 bits", 40, 24, 16, {{1, 2, 2, 20, 12}, {-3, 11, 9, 29, 15}}},
        {"9 bits, many",
         64,
         40,
         9,
         {{1, 1, 3, 9, 9},
          {2, 12, 0, 8, 40},
          {3, 33, 13, 31, 21},
          {2, 50, 5, 6, 33},
          {1, 0, 36, 64, 4}}},
    };
    // A fixed seed keeps failures repeatable. The cases share the generator, so adding or moving
    // one changes the samples of those after it.
    std::mt19937 random(77);
    for (const ModelCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestPlaneLayout layout;
        // Any depth above 8 takes two bytes per sample, 9 bits included.
        layout.sample_bytes = c.bit_depth > 8 ? 2 : 1;
        // Rows are padded by five samples, so code that takes the width for the stride reads the
        // wrong samples. A 40-column plane at 10 bits has a stride of 90 bytes for 80 bytes of
        // samples.
        layout.stride = (c.width + 5) * layout.sample_bytes;
        layout.offset = 3;
        TestPicture original(c.width, c.height, layout);
        TestPicture reconstructed(c.width, c.height, layout);
        // The depth sets the SSIM constants, so it has to be in place before either the tool or
        // the model runs.
        original.picture.bit_depth = c.bit_depth;
        reconstructed.picture.bit_depth = c.bit_depth;
        // 255 at 8 bits, 1023 at 10 and 65535 at 16, the most a uint16_t can hold.
        const auto peak = static_cast<uint16_t>((1 << c.bit_depth) - 1);
        if (c.bit_depth > 8) {
            original.y.fill_random_words(random, peak);
            original.u.fill_random_words(random, peak);
            original.v.fill_random_words(random, peak);
        } else {
            original.fill_random(random);
        }
        // A reconstruction close to the original, so that the SSIMs are far
        // from 0, with samples at 0 and at the peak.
        std::uniform_int_distribution<int> noise(-3, 3);
        for (const auto& [o, r] : {std::pair<TestPlane*, TestPlane*>{&original.y, &reconstructed.y},
                                   {&original.u, &reconstructed.u},
                                   {&original.v, &reconstructed.v}}) {
            for (int32_t row = 0; row < o->plane.height; ++row) {
                for (int32_t column = 0; column < o->plane.width; ++column) {
                    const int value = c.bit_depth > 8 ? o->word(row, column) : o->at(row, column);
                    // Clamped before the narrowing cast, which would otherwise wrap: 0 - 3 would
                    // become 253 in a byte, an error far larger than the noise meant here. At 10
                    // bits, 1022 + 3 is held at 1023.
                    const int near = std::min<int>(peak, std::max(0, value + noise(random)));
                    if (c.bit_depth > 8) {
                        r->set_word(row, column, static_cast<uint16_t>(near));
                    } else {
                        r->at(row, column) = static_cast<uint8_t>(near);
                    }
                }
            }
        }
        FrameFiguresWorkspace workspace;
        ::FrameFigures figures;
        frame_figures_measure(original.picture, reconstructed.picture, c.rects, true, true,
                              workspace, figures);
        const ModelFrame model =
            model_figures(original.picture, reconstructed.picture, c.rects, true);
        // One index serves both sides, so the tool's region constants must keep the model's order:
        // roi, background, frame.
        for (int region = 0; region < REGION_COUNT; ++region) {
            for (int p = 0; p < 3; ++p) {
                expect_sums(figures.region[region].plane[p], model.region[region][p],
                            std::string(REGION_NAMES[region]) + " " + PLANE_NAMES[p]);
            }
        }
        // Asserted rather than expected, because the loop below indexes the tool's list by the
        // model's count.
        ASSERT_EQ(figures.ids.size(), model.ids.size());
        size_t k = 0;
        // The map runs in ascending id order, so this also checks that the tool lists each id once
        // and sorted: in the 16-bit case -3 must come before 1, although it is given second.
        for (const auto& [id, sums] : model.ids) {
            EXPECT_EQ(figures.ids[k].id, id);
            for (int p = 0; p < 3; ++p) {
                expect_sums(figures.ids[k].figures.plane[p], sums[static_cast<size_t>(p)],
                            "id " + std::to_string(id) + " " + PLANE_NAMES[p]);
            }
            ++k;
        }
        EXPECT_TRUE(original.guards_intact());
        EXPECT_TRUE(reconstructed.guards_intact());
    }
}

// The roi sums are those of the standard report, bit for bit.
TEST_P(FrameFigures, RoiPsnrIsTheStandardReportsFigure) {
    TestPicture original(48, 32);
    TestPicture reconstructed(48, 32);
    std::mt19937 random(31);
    original.fill_random(random);
    reconstructed.fill_random(random);
    // After the first number come groups of five: id, x, y, width, height. They repeat the list in
    // rects below, and the two must be changed together.
    const std::string line = "0 1 3 5 17 11 2 0 0 48 32 3 7 9 1 1 4 2 2 0 9\n";
    std::FILE* roi = std::tmpfile();
    ASSERT_NE(roi, nullptr);
    std::fputs(line.c_str(), roi);
    // The same stream is written and then read, so it has to go back to the start in between.
    std::rewind(roi);
    double y = 0.0;
    double u = 0.0;
    double v = 0.0;
    ASSERT_EQ(roi_frame_psnr(original.picture, reconstructed.picture, roi, 1, y, u, v), 1);
    std::fclose(roi);
    // The second rectangle is the whole frame, so the samples of the others count twice. The last
    // one has no width and adds nothing.
    const std::vector<RoiRect> rects = {
        {1, 3, 5, 17, 11}, {2, 0, 0, 48, 32}, {3, 7, 9, 1, 1}, {4, 2, 2, 0, 9}};
    FrameFiguresWorkspace workspace;
    ::FrameFigures figures;
    // SSIM is switched off, as only the PSNR sums are compared here.
    frame_figures_measure(original.picture, reconstructed.picture, rects, true, false, workspace,
                          figures);
    // The chroma counts must follow the quarter rule for the figures to agree. The luma areas add
    // up to 187 + 1536 + 1 = 1724, so n is 431 for each chroma plane, while the halved rectangles
    // hold only 40 + 384 = 424 samples.
    const PlaneFigures* roi_sums = figures.region[REGION_ROI].plane;
    EXPECT_EQ(psnr_from_ssd(roi_sums[0].ssd, roi_sums[0].n, 65025.0), y);
    EXPECT_EQ(psnr_from_ssd(roi_sums[1].ssd, roi_sums[1].n, 65025.0), u);
    EXPECT_EQ(psnr_from_ssd(roi_sums[2].ssd, roi_sums[2].n, 65025.0), v);
    // Without SSIM no window is counted.
    EXPECT_EQ(figures.region[REGION_FRAME].plane[0].windows, 0);
}

} // namespace
