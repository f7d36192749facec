// The pooling of a figure over the frames that define it.

#include "figure_pool.h"

#include "measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double NAN_VALUE = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

TEST(FigurePool, UndefinedFramesAreLeftOut) {
    FigurePool pool;
    pool.add(NAN_VALUE);
    EXPECT_EQ(pool.frames, 0u);
    EXPECT_TRUE(std::isnan(pool.mean()));
    EXPECT_TRUE(std::isnan(pool.overall(65025.0)));
    pool.add(30.0);
    pool.add(NAN_VALUE);
    pool.add(40.0);
    pool.add(35.5);
    EXPECT_EQ(pool.frames, 3u);
    EXPECT_EQ(pool.mean(), 105.5 / 3);
    EXPECT_EQ(pool.min, 30.0);
    EXPECT_EQ(pool.max, 40.0);
}

TEST(FigurePool, AnInfiniteFrameMakesTheMeanInfinite) {
    FigurePool pool;
    pool.add(INF);
    pool.add(20.0);
    EXPECT_EQ(pool.mean(), INF);
    EXPECT_EQ(pool.max, INF);
    EXPECT_EQ(pool.min, 20.0);
}

// overall is the PSNR of the summed squared errors of the frames that
// define the figure, not the mean of their PSNRs.
TEST(FigurePool, OverallSumsTheSquaredErrors) {
    RegionPools pools;
    RegionFigures a;
    a.plane[0] = {100.0, 50.0, 0.0, 0};
    RegionFigures b;
    b.plane[0] = {300.0, 50.0, 0.0, 0};
    RegionFigures none; // n = 0: undefined, adds nothing
    none.plane[0] = {0.0, 0.0, 0.0, 0};
    for (const RegionFigures* f : {&a, &none, &b}) {
        pools.add(*f, 65025.0);
    }
    const FigurePool& y = pools.psnr[0];
    EXPECT_EQ(y.frames, 2u);
    EXPECT_EQ(y.overall(65025.0), psnr_from_ssd(400.0, 100.0, 65025.0));
    EXPECT_EQ(y.mean(),
              (psnr_from_ssd(100.0, 50.0, 65025.0) + psnr_from_ssd(300.0, 50.0, 65025.0)) / 2);
    EXPECT_NE(y.mean(), y.overall(65025.0));
    // No window in any frame: the SSIM is pooled over none.
    EXPECT_EQ(pools.ssim[0].frames, 0u);
}

TEST(FigurePool, RunPoolsKeepEachIdOverTheFramesThatListIt) {
    RunPools pools;
    FrameFigures one;
    one.ids = {{4, {}}, {9, {}}};
    one.ids[0].figures.plane[0] = {10.0, 16.0, 0.0, 0};
    one.ids[1].figures.plane[0] = {20.0, 16.0, 0.0, 0};
    FrameFigures two;
    two.ids = {{9, {}}};
    two.ids[0].figures.plane[0] = {0.0, 16.0, 0.0, 0};
    pools.add(one, 65025.0);
    pools.add(two, 65025.0);
    ASSERT_EQ(pools.ids.size(), 2u);
    EXPECT_EQ(pools.ids.at(4).psnr[0].frames, 1u);
    EXPECT_EQ(pools.ids.at(9).psnr[0].frames, 2u);
    EXPECT_EQ(pools.ids.at(9).psnr[0].max, INF);
    EXPECT_EQ(pools.ids.at(9).psnr[0].overall(65025.0), psnr_from_ssd(20.0, 32.0, 65025.0));
}

} // namespace
