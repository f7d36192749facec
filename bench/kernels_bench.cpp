// Micro-benchmarks of the hot kernels of roi_quality at 1920 x 1080: the
// sum of squared differences over a whole luma plane, the SSIM of every
// window of a whole luma plane (and of a whole 4:2:0 picture) and one
// downsampling stage, each at every instruction-set level the machine runs,
// for 8-bit samples and for 10-bit samples in 16-bit words. The reference
// level runs the plain forms, so each pair of lines reads as plain against
// fast. Levels the machine does not run are reported as skipped.

#include "downsample.h"
#include "kernels.h"
#include "picture.h"
#include "plane_rect_ssd.h"
#include "plane_ssim.h"
#include "simd_level.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr int32_t WIDTH = 1920;
constexpr int32_t HEIGHT = 1080;

// Chooses the level of the benchmark's argument; false (and the benchmark
// skipped) when the machine does not run it.
bool choose_level(benchmark::State& state) {
    const auto level = static_cast<SimdLevel>(state.range(0));
    if (!simd_level_supported(level)) {
        state.SkipWithError("level not supported on this machine");
        return false;
    }
    roi_quality_kernels_select(level);
    state.SetLabel(simd_level_name(level));
    return true;
}

void fill_random(std::vector<uint8_t>& bytes, uint32_t seed) {
    std::mt19937 random(seed);
    for (uint8_t& b : bytes) {
        b = static_cast<uint8_t>(random() >> 24);
    }
}

void plane_rect_ssd_1080p(benchmark::State& state) {
    if (!choose_level(state)) {
        return;
    }
    std::vector<uint8_t> org(static_cast<size_t>(WIDTH) * HEIGHT);
    std::vector<uint8_t> rec(org.size());
    fill_random(org, 1);
    fill_random(rec, 2);
    const Plane org_plane{WIDTH, HEIGHT, WIDTH, org.data()};
    const Plane rec_plane{WIDTH, HEIGHT, WIDTH, rec.data()};
    for (auto _ : state) {
        benchmark::DoNotOptimize(plane_rect_ssd(org_plane, rec_plane, 0, 0, WIDTH, HEIGHT));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * WIDTH * HEIGHT);
}

// The SSIM of every window of planes of width x height 8-bit samples.
void plane_rect_ssim_planes(benchmark::State& state, int32_t width, int32_t height) {
    if (!choose_level(state)) {
        return;
    }
    std::vector<uint8_t> org(static_cast<size_t>(width) * static_cast<size_t>(height));
    std::vector<uint8_t> rec(org.size());
    fill_random(org, 1);
    fill_random(rec, 2);
    const Plane org_plane{width, height, width, org.data()};
    const Plane rec_plane{width, height, width, rec.data()};
    const SsimConstants constants = ssim_constants(8);
    SsimWorkspace workspace;
    workspace.reserve(width);
    const int32_t columns = ssim_window_count(width);
    std::vector<double> out(static_cast<size_t>(columns) *
                            static_cast<size_t>(ssim_window_count(height)));
    for (auto _ : state) {
        plane_rect_ssim(org_plane, rec_plane, 0, 0, width, height, constants, workspace, out.data(),
                        columns);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * width * height);
}

void plane_rect_ssim_1080p(benchmark::State& state) {
    plane_rect_ssim_planes(state, WIDTH, HEIGHT);
}

// The three planes of a 1080p 4:2:0 picture, one after the other, as a
// whole-frame figure takes them.
void plane_rect_ssim_1080p_picture(benchmark::State& state) {
    if (!choose_level(state)) {
        return;
    }
    const int32_t widths[3] = {WIDTH, WIDTH / 2, WIDTH / 2};
    const int32_t heights[3] = {HEIGHT, HEIGHT / 2, HEIGHT / 2};
    std::vector<uint8_t> org[3];
    std::vector<uint8_t> rec[3];
    Plane org_planes[3];
    Plane rec_planes[3];
    for (int p = 0; p < 3; ++p) {
        org[p].resize(static_cast<size_t>(widths[p]) * static_cast<size_t>(heights[p]));
        rec[p].resize(org[p].size());
        fill_random(org[p], static_cast<uint32_t>(10 + p));
        fill_random(rec[p], static_cast<uint32_t>(20 + p));
        org_planes[p] = Plane{widths[p], heights[p], widths[p], org[p].data()};
        rec_planes[p] = Plane{widths[p], heights[p], widths[p], rec[p].data()};
    }
    const SsimConstants constants = ssim_constants(8);
    SsimWorkspace workspace;
    workspace.reserve(WIDTH);
    std::vector<double> out(static_cast<size_t>(ssim_window_count(WIDTH)) *
                            static_cast<size_t>(ssim_window_count(HEIGHT)));
    for (auto _ : state) {
        for (int p = 0; p < 3; ++p) {
            plane_rect_ssim(org_planes[p], rec_planes[p], 0, 0, widths[p], heights[p], constants,
                            workspace, out.data(), ssim_window_count(widths[p]));
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 3 * WIDTH * HEIGHT);
}

// One stage of a width x height plane through the level's table entry: the
// one-sweep form at the vector levels, load, filter and store at the
// reference level.
void downsample_stage(benchmark::State& state, int32_t width, int32_t height, uint32_t seed) {
    if (!choose_level(state)) {
        return;
    }
    std::vector<uint8_t> plane(static_cast<size_t>(width) * static_cast<size_t>(height));
    fill_random(plane, seed);
    DownsampleWorkspace workspace;
    workspace.alloc(width, height);
    const DownsampleStage stage = downsample_kernels().stage;
    for (auto _ : state) {
        // The plane's top-left quarter takes each result; the filter's work
        // does not depend on the values, so the input need not be restored.
        stage(workspace, plane.data(), width, height, width);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * width * height);
}

// The 1080p luma plane.
void downsample_stage_1080p_luma(benchmark::State& state) {
    downsample_stage(state, WIDTH, HEIGHT, 3);
}

// A 1080p chroma plane (960 x 540), the size of the first stage's u and v
// regions.
void downsample_stage_1080p_chroma(benchmark::State& state) {
    downsample_stage(state, WIDTH / 2, HEIGHT / 2, 5);
}

// A whole 4:2:0 picture brought down by one stage, as roi_quality does it for
// s = 1.
void downsample_picture_1080p_one_stage(benchmark::State& state) {
    if (!choose_level(state)) {
        return;
    }
    Picture picture;
    picture_alloc(picture, WIDTH, HEIGHT);
    for (Plane* plane : {&picture.y, &picture.u, &picture.v}) {
        std::mt19937 random(4);
        const size_t bytes = static_cast<size_t>(plane->width) * static_cast<size_t>(plane->height);
        for (size_t k = 0; k < bytes; ++k) {
            plane->samples[k] = static_cast<uint8_t>(random() >> 24);
        }
    }
    DownsampleWorkspace workspace;
    workspace.alloc(WIDTH, HEIGHT);
    const Picture frame = picture; // the planes at the frame size
    for (auto _ : state) {
        // The stage leaves the planes at the halved size; each iteration
        // starts from the frame size, as each frame read does.
        picture = frame;
        downsample_picture(picture, workspace, 1);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * WIDTH * HEIGHT * 3 / 2);
    picture_free(picture);
}

// 10-bit samples, one 16-bit word each.
void fill_random_10_bit(std::vector<uint16_t>& words, uint32_t seed) {
    std::mt19937 random(seed);
    for (uint16_t& w : words) {
        w = static_cast<uint16_t>(random() >> 22);
    }
}

void plane_rect_ssd_1080p_10_bit(benchmark::State& state) {
    if (!choose_level(state)) {
        return;
    }
    std::vector<uint16_t> org(static_cast<size_t>(WIDTH) * HEIGHT);
    std::vector<uint16_t> rec(org.size());
    fill_random_10_bit(org, 1);
    fill_random_10_bit(rec, 2);
    const Plane org_plane{WIDTH, HEIGHT, 2 * WIDTH, reinterpret_cast<uint8_t*>(org.data()), 2};
    const Plane rec_plane{WIDTH, HEIGHT, 2 * WIDTH, reinterpret_cast<uint8_t*>(rec.data()), 2};
    for (auto _ : state) {
        benchmark::DoNotOptimize(plane_rect_ssd(org_plane, rec_plane, 0, 0, WIDTH, HEIGHT));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 4 * WIDTH * HEIGHT);
}

void plane_rect_ssim_1080p_10_bit(benchmark::State& state) {
    if (!choose_level(state)) {
        return;
    }
    std::vector<uint16_t> org(static_cast<size_t>(WIDTH) * HEIGHT);
    std::vector<uint16_t> rec(org.size());
    fill_random_10_bit(org, 1);
    fill_random_10_bit(rec, 2);
    const Plane org_plane{WIDTH, HEIGHT, 2 * WIDTH, reinterpret_cast<uint8_t*>(org.data()), 2};
    const Plane rec_plane{WIDTH, HEIGHT, 2 * WIDTH, reinterpret_cast<uint8_t*>(rec.data()), 2};
    const SsimConstants constants = ssim_constants(10);
    SsimWorkspace workspace;
    workspace.reserve(WIDTH);
    const int32_t columns = ssim_window_count(WIDTH);
    std::vector<double> out(static_cast<size_t>(columns) *
                            static_cast<size_t>(ssim_window_count(HEIGHT)));
    for (auto _ : state) {
        plane_rect_ssim(org_plane, rec_plane, 0, 0, WIDTH, HEIGHT, constants, workspace, out.data(),
                        columns);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 4 * WIDTH * HEIGHT);
}

// One stage of a 10-bit width x height plane through the level's 16-bit
// table entry.
void downsample_stage_10_bit(benchmark::State& state, int32_t width, int32_t height,
                             uint32_t seed) {
    if (!choose_level(state)) {
        return;
    }
    std::vector<uint16_t> plane(static_cast<size_t>(width) * static_cast<size_t>(height));
    fill_random_10_bit(plane, seed);
    DownsampleWorkspace workspace;
    workspace.alloc(width, height);
    const DownsampleStage16 stage = downsample_kernels().stage_16;
    for (auto _ : state) {
        stage(workspace, reinterpret_cast<uint8_t*>(plane.data()), width, height, 2 * width, 1023);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * width * height);
}

void downsample_stage_1080p_luma_10_bit(benchmark::State& state) {
    downsample_stage_10_bit(state, WIDTH, HEIGHT, 3);
}

void downsample_stage_1080p_chroma_10_bit(benchmark::State& state) {
    downsample_stage_10_bit(state, WIDTH / 2, HEIGHT / 2, 5);
}

void levels(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgName("level");
    for (int level = 0; level < SIMD_LEVEL_COUNT; ++level) {
        benchmark->Arg(level);
    }
    benchmark->Unit(benchmark::kMicrosecond);
}

} // namespace

BENCHMARK(plane_rect_ssd_1080p)->Apply(levels);
BENCHMARK(plane_rect_ssim_1080p)->Apply(levels);
BENCHMARK(plane_rect_ssim_1080p_picture)->Apply(levels);
BENCHMARK(downsample_stage_1080p_luma)->Apply(levels);
BENCHMARK(downsample_stage_1080p_chroma)->Apply(levels);
BENCHMARK(downsample_picture_1080p_one_stage)->Apply(levels);

BENCHMARK(plane_rect_ssd_1080p_10_bit)->Apply(levels);
BENCHMARK(plane_rect_ssim_1080p_10_bit)->Apply(levels);
BENCHMARK(downsample_stage_1080p_luma_10_bit)->Apply(levels);
BENCHMARK(downsample_stage_1080p_chroma_10_bit)->Apply(levels);

BENCHMARK_MAIN();
