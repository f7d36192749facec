#pragma once

// A fixture that runs each of its tests once per instruction-set level, so
// that a test written against hand-worked values or a direct formula checks
// the reference forms and every faster form the machine runs alike. SetUp
// selects the level's kernel tables for the whole quality tool; TearDown puts
// the reference tables back, the state the test program starts in, so that
// the tests outside the fixture always run the reference forms whatever ran
// before them. Levels the machine does not run are reported as skipped.

#include "kernels.h"
#include "simd_level.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

// Shows a level by its name in gtest's messages.
inline void PrintTo(SimdLevel level, std::ostream* os) {
    *os << simd_level_name(level);
}

class KernelLevelTest : public testing::TestWithParam<SimdLevel> {
  protected:
    void SetUp() override {
        if (!simd_level_supported(GetParam())) {
            GTEST_SKIP() << "this machine does not run " << simd_level_name(GetParam());
        }
        roi_quality_kernels_select(GetParam());
    }
    void TearDown() override { roi_quality_kernels_select(SimdLevel::REFERENCE); }
};

// Test-name suffix of a level ("reference", "sse2", ...).
inline std::string kernel_level_test_name(const testing::TestParamInfo<SimdLevel>& info) {
    return simd_level_name(info.param);
}

// Every level, for INSTANTIATE_TEST_SUITE_P.
inline auto every_simd_level() {
    return testing::Values(SimdLevel::REFERENCE, SimdLevel::SSE2, SimdLevel::AVX2,
                           SimdLevel::AVX512, SimdLevel::AVX512_VNNI);
}

// The levels this machine runs, in rising order, for tests that build a
// table of every level themselves.
inline std::vector<SimdLevel> machine_simd_levels() {
    std::vector<SimdLevel> levels;
    for (int level = 0; level < SIMD_LEVEL_COUNT; ++level) {
        if (simd_level_supported(static_cast<SimdLevel>(level))) {
            levels.push_back(static_cast<SimdLevel>(level));
        }
    }
    return levels;
}
