#pragma once

// A test fixture that runs each of its tests once per instruction-set level,
// so that tests written against hand-worked values or a direct formula check
// the plain forms as well as every vector form the machine runs, whichever
// level the machine would choose by itself. Levels the machine does not run
// are reported as skipped.

#include "cpu_dispatch.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

// Shows a level by its name in gtest's messages.
inline void PrintTo(SimdLevel level, std::ostream* os) {
    *os << simd_level_name(level);
}

class SimdLevelTest : public testing::TestWithParam<SimdLevel> {
  protected:
    void SetUp() override {
        saved_ = simd_level_current();
        if (!simd_level_supported(GetParam())) {
            GTEST_SKIP() << "this machine does not run " << simd_level_name(GetParam());
        }
        ASSERT_TRUE(simd_level_set(GetParam()));
    }
    void TearDown() override { simd_level_set(saved_); }

  private:
    SimdLevel saved_ = SimdLevel::REFERENCE;
};

// Test-name suffix of a level ("reference", "sse2", ...).
inline std::string simd_level_test_name(const testing::TestParamInfo<SimdLevel>& info) {
    return simd_level_name(info.param);
}

// Every level, for INSTANTIATE_TEST_SUITE_P.
inline auto every_simd_level() {
    return testing::Values(SimdLevel::REFERENCE, SimdLevel::SSE2, SimdLevel::AVX2,
                           SimdLevel::AVX512, SimdLevel::AVX512_VNNI);
}

// The vector levels alone: for tests that compare a level's forms with the
// plain forms, which at the reference level would compare them with themselves.
inline auto vector_simd_levels() {
    return testing::Values(SimdLevel::SSE2, SimdLevel::AVX2, SimdLevel::AVX512,
                           SimdLevel::AVX512_VNNI);
}
