// The instruction-set levels: which ones the machine runs, their names, and
// the level a program takes from ROI_SIMD.

#include "scoped_environment.h"
#include "simd_level.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(SimdLevel, EveryLevelUpToTheBestIsSupportedAndNoOther) {
    const int best = static_cast<int>(simd_level_best());
    // The range runs one past both ends, so that -1 and SIMD_LEVEL_COUNT, which are no levels,
    // must be reported as unsupported too.
    for (int level = -1; level <= SIMD_LEVEL_COUNT; ++level) {
        SCOPED_TRACE(level);
        EXPECT_EQ(simd_level_supported(static_cast<SimdLevel>(level)), level >= 0 && level <= best);
    }
#if defined(__x86_64__)
    // SSE2 is part of x86-64; the wider levels are found whenever the
    // processor and the operating system offer them, and each level needs
    // the instruction sets of every level below it.
    EXPECT_GE(best, static_cast<int>(SimdLevel::SSE2));
    __builtin_cpu_init();
    const bool avx2 = __builtin_cpu_supports("avx2");
    const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    const bool vnni = __builtin_cpu_supports("avx512vnni");
    // The nesting follows the rule that a level counts only on top of those below it. A processor
    // with avx512f but without avx512bw stays at AVX2, and avx512vnni matters only once both of
    // those are present.
    SimdLevel expected = SimdLevel::SSE2;
    if (avx2) {
        expected = SimdLevel::AVX2;
        if (avx512) {
            expected = vnni ? SimdLevel::AVX512_VNNI : SimdLevel::AVX512;
        }
    }
    EXPECT_EQ(simd_level_best(), expected);
#else
    EXPECT_EQ(simd_level_best(), SimdLevel::REFERENCE);
#endif
}

TEST(SimdLevel, EachLevelHasItsOwnNameAndParsesBackFromIt) {
    const struct {
        SimdLevel level;
        const char* name;
    } cases[] = {{SimdLevel::REFERENCE, "reference"},
                 {SimdLevel::SSE2, "sse2"},
                 {SimdLevel::AVX2, "avx2"},
                 {SimdLevel::AVX512, "avx512"},
                 {SimdLevel::AVX512_VNNI, "avx512vnni"}};
    // A level added to the enumeration without a row here stops the build, so the table cannot
    // silently fall behind.
    static_assert(sizeof cases / sizeof cases[0] == SIMD_LEVEL_COUNT, "every level has a case");
    std::set<std::string> names;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(simd_level_name(c.level), c.name);
        names.insert(simd_level_name(c.level));
        // The starting value differs from the expected one, so a parse that returns true without
        // storing its result fails the comparison below.
        SimdLevel parsed = c.level == SimdLevel::REFERENCE ? SimdLevel::SSE2 : SimdLevel::REFERENCE;
        EXPECT_TRUE(simd_level_parse(simd_level_name(c.level), parsed));
        EXPECT_EQ(parsed, c.level);
    }
    EXPECT_EQ(names.size(), static_cast<size_t>(SIMD_LEVEL_COUNT));
}

TEST(SimdLevel, ParseRefusesEveryOtherName) {
    // Matching is exact: other capitals, spaces or a newline around a valid name, a shortened name
    // and other separators are all refused.
    for (const char* name :
         {"", "Reference", "REFERENCE", "AVX2", "avx", "sse", "sse3", "avx512_vnni", "avx512-vnni",
          "avx512f", " sse2", "sse2 ", "sse2\n", "best", "auto", "none", "0", "unknown"}) {
        // The quotes make the empty name and stray spaces visible in a failure message.
        SCOPED_TRACE(std::string("'") + name + "'");
        SimdLevel level = SimdLevel::REFERENCE;
        EXPECT_FALSE(simd_level_parse(name, level));
    }
}

TEST(SimdLevel, FromEnvironmentIsTheBestUnlessROI_SIMDCapsIt) {
    {
        // Each block ends the life of its object, which restores ROI_SIMD before the next block
        // sets it again.
        const ScopedEnvironment unset("ROI_SIMD", std::nullopt);
        EXPECT_EQ(simd_level_from_environment(), simd_level_best());
    }
    {
        // A variable that is set but empty counts as unset, although the parser itself refuses the
        // empty name.
        const ScopedEnvironment empty("ROI_SIMD", "");
        EXPECT_EQ(simd_level_from_environment(), simd_level_best());
    }
    // The loop stops at the machine's best because a higher level ends the process, which the last
    // death test covers.
    for (int level = 0; level <= static_cast<int>(simd_level_best()); ++level) {
        const auto chosen = static_cast<SimdLevel>(level);
        SCOPED_TRACE(simd_level_name(chosen));
        const ScopedEnvironment set("ROI_SIMD", simd_level_name(chosen));
        EXPECT_EQ(simd_level_from_environment(), chosen);
    }
}

TEST(SimdLevelDeathTest, FromEnvironmentRefusesANameOfNoLevel) {
    // Only the capitals are wrong here, so the refusal comes from the name, even on a machine that
    // runs AVX2.
    const ScopedEnvironment bogus("ROI_SIMD", "AVX2");
    // The call exits, so gtest runs it in a child process, which inherits the variable set above.
    // The pattern is anchored at both ends, so the message must be all that the child writes to
    // stderr.
    EXPECT_EXIT(simd_level_from_environment(), testing::ExitedWithCode(1),
                "^\nERROR: ROI_SIMD='AVX2' names no instruction-set level \\(reference, sse2, "
                "avx2, avx512 or avx512vnni\\)!\n\n$");
}

TEST(SimdLevelDeathTest, FromEnvironmentRefusesEveryLevelAboveTheMachinesBest) {
    const int best = static_cast<int>(simd_level_best());
    // With five levels, a best of 4 leaves nothing above it, and the test reports a skip rather
    // than passing with an empty loop. A best of 2 tries 3 and 4.
    if (best + 1 >= SIMD_LEVEL_COUNT) {
        GTEST_SKIP() << "this machine runs every level";
    }
    for (int level = best + 1; level < SIMD_LEVEL_COUNT; ++level) {
        const char* above = simd_level_name(static_cast<SimdLevel>(level));
        SCOPED_TRACE(above);
        const ScopedEnvironment set("ROI_SIMD", above);
        // Each exit ends only the child process, so the loop goes on to the next level. The level
        // names hold just letters and digits and need no escaping in the pattern, unlike the
        // parentheses.
        EXPECT_EXIT(simd_level_from_environment(), testing::ExitedWithCode(1),
                    std::string("^\nERROR: ROI_SIMD='") + above +
                        "' asks for a level this machine does not run \\(its best is " +
                        simd_level_name(simd_level_best()) + "\\)!\n\n$");
    }
}

} // namespace
