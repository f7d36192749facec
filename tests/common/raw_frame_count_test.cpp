// raw_frame_count: whole frames of a raw 4:2:0 file, exact for every 64-bit size.

#include "raw_frame_count.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <vector>

namespace {

__extension__ typedef unsigned __int128 Wide;

constexpr uint64_t U64_MAX = std::numeric_limits<uint64_t>::max();
constexpr int32_t I32_MAX = std::numeric_limits<int32_t>::max();

// size / (W H + 2 (W / 2) (H / 2)) in 128-bit arithmetic, where nothing can wrap.
uint64_t reference_count(uint64_t size, int32_t width, int32_t height) {
    const Wide w = static_cast<Wide>(width);
    const Wide h = static_cast<Wide>(height);
    return static_cast<uint64_t>(static_cast<Wide>(size) / (w * h + 2 * (w / 2) * (h / 2)));
}

struct CountCase {
    uint64_t size;
    int32_t width;
    int32_t height;
    uint64_t frames;
};

void PrintTo(const CountCase& c, std::ostream* os) {
    *os << c.size << " bytes at " << c.width << "x" << c.height << " -> " << c.frames;
}

class RawFrameCountTest : public ::testing::TestWithParam<CountCase> {};

TEST_P(RawFrameCountTest, CountsWholeFrames) {
    const CountCase c = GetParam();
    EXPECT_EQ(raw_frame_count(c.size, c.width, c.height), c.frames)
        << c.size << " bytes at " << c.width << "x" << c.height;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RawFrameCountTest,
    ::testing::Values(
        CountCase{380160, 176, 144, 10}, CountCase{380159, 176, 144, 9},
        CountCase{38016, 176, 144, 1}, CountCase{38015, 176, 144, 0}, CountCase{0, 176, 144, 0},
        // Odd sizes: a 5x3 frame is 15 + 2 * 2 = 19 bytes, fewer than
        // 1.5 W H = 22.5, and every whole one counts.
        CountCase{38, 5, 3, 2}, CountCase{37, 5, 3, 1}, CountCase{19, 5, 3, 1},
        CountCase{18, 5, 3, 0}, CountCase{57, 5, 3, 3}, CountCase{56, 5, 3, 2},
        // 7x5: 35 + 2 * 6 = 47 bytes; 1x4: chroma of width 0, 4 bytes.
        CountCase{141, 7, 5, 3}, CountCase{140, 7, 5, 2}, CountCase{8, 1, 4, 2},
        // 175x144 (odd width): 25200 + 2 * 87 * 72 = 37728 bytes.
        CountCase{37728000, 175, 144, 1000}, CountCase{37727999, 175, 144, 999},
        // 2000 frames of 1920x1080: 6,220,800,000 bytes, beyond 2^32.
        CountCase{6220800000ULL, 1920, 1080, 2000}, CountCase{6220800000ULL - 1, 1920, 1080, 1999},
        CountCase{6220800000ULL + 3110400, 1920, 1080, 2001},
        // Exactly 4 GiB of 1x1 frames (one luma byte each, no chroma),
        // and the largest size.
        CountCase{1ULL << 32, 1, 1, 1ULL << 32}, CountCase{U64_MAX, 1, 1, U64_MAX},
        CountCase{U64_MAX, 2, 1, U64_MAX / 2}, CountCase{U64_MAX, 2, 2, U64_MAX / 6}));

TEST(RawFrameCount, NoFramesWithoutAPositiveSide) {
    for (const int32_t bad : {0, -1, -2, std::numeric_limits<int32_t>::min()}) {
        EXPECT_EQ(raw_frame_count(380160, bad, 144), 0u) << "width " << bad;
        EXPECT_EQ(raw_frame_count(380160, 176, bad), 0u) << "height " << bad;
        EXPECT_EQ(raw_frame_count(U64_MAX, bad, bad), 0u) << "both " << bad;
        EXPECT_EQ(raw_frame_count(0, bad, 1), 0u) << "empty file, width " << bad;
    }
}

// Sizes near the top of the 64-bit range and exactly at frame boundaries,
// against the 128-bit reference; with the largest sides a frame is close to
// 1.5 * 2^62 bytes.
TEST(RawFrameCount, MatchesWideReferenceNearTheLimits) {
    const std::vector<std::pair<int32_t, int32_t>> sides = {
        {1, 1},           {1, 2},         {3, 1},       {5, 3},       {176, 144},
        {1920, 1080},     {65536, 65536}, {I32_MAX, 1}, {1, I32_MAX}, {I32_MAX, I32_MAX},
        {I32_MAX, 46341}, {99991, 77777}};
    for (const auto& [width, height] : sides) {
        const auto w = static_cast<uint64_t>(width);
        const auto h = static_cast<uint64_t>(height);
        const uint64_t frame = w * h + 2 * (w / 2) * (h / 2);
        std::vector<uint64_t> sizes = {
            U64_MAX,          U64_MAX - 1, U64_MAX - 2,      1ULL << 63,
            (1ULL << 63) - 1, 1ULL << 32,  (1ULL << 32) - 1, frame,
            frame - 1,        frame + 1,   2 * frame,        2 * frame - 1};
        // Boundaries of the last whole frames below U64_MAX.
        const uint64_t top = U64_MAX - U64_MAX % frame;
        for (uint64_t delta = 0; delta < 3; ++delta) {
            sizes.push_back(top - delta);
            sizes.push_back(top - frame + delta);
        }
        for (const uint64_t size : sizes) {
            EXPECT_EQ(raw_frame_count(size, width, height), reference_count(size, width, height))
                << size << " bytes at " << width << "x" << height;
        }
    }
}

// A deterministic spread of sizes and sides over the whole ranges.
TEST(RawFrameCount, MatchesWideReferenceOverSpread) {
    uint64_t state = 0x9E3779B97F4A7C15ULL;
    auto next = [&state]() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return state;
    };
    for (int k = 0; k < 20000; ++k) {
        const uint64_t size = next() >> (next() % 64);
        const auto width =
            static_cast<int32_t>(1 + (next() >> 33) % (k % 2 == 0 ? 4096 : 0x7FFFFFFFULL));
        const auto height =
            static_cast<int32_t>(1 + (next() >> 33) % (k % 3 == 0 ? 0x7FFFFFFFULL : 4096));
        ASSERT_EQ(raw_frame_count(size, width, height), reference_count(size, width, height))
            << size << " bytes at " << width << "x" << height;
    }
}

} // namespace
