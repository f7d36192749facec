#include "simd_level.h"

#include "fatal.h"

#include <cstdlib>
#include <cstring>

namespace {

SimdLevel detect_best() {
#if defined(__x86_64__)
    __builtin_cpu_init();
    // The compiler's run-time checks also confirm that the operating system
    // saves the wider registers, not just that the processor has them. Each
    // level requires the instruction sets of the levels below it: a guest
    // with a masked feature set may offer AVX-512 without AVX2, and the
    // AVX-512 levels run AVX2 forms too.
    if (!__builtin_cpu_supports("avx2")) {
        return SimdLevel::SSE2; // part of every x86-64 processor
    }
    if (!__builtin_cpu_supports("avx512f") || !__builtin_cpu_supports("avx512bw")) {
        return SimdLevel::AVX2;
    }
    return __builtin_cpu_supports("avx512vnni") ? SimdLevel::AVX512_VNNI : SimdLevel::AVX512;
#else
    return SimdLevel::REFERENCE;
#endif
}

} // namespace

SimdLevel simd_level_best() {
    // Detected once; the programs run on one thread.
    static const SimdLevel best = detect_best();
    return best;
}

bool simd_level_supported(SimdLevel level) {
    return static_cast<int>(level) >= 0 &&
           static_cast<int>(level) <= static_cast<int>(simd_level_best());
}

const char* simd_level_name(SimdLevel level) {
    switch (level) {
    case SimdLevel::REFERENCE:
        return "reference";
    case SimdLevel::SSE2:
        return "sse2";
    case SimdLevel::AVX2:
        return "avx2";
    case SimdLevel::AVX512:
        return "avx512";
    case SimdLevel::AVX512_VNNI:
        return "avx512vnni";
    }
    return "unknown";
}

bool simd_level_parse(const char* name, SimdLevel& level) {
    for (int i = 0; i < SIMD_LEVEL_COUNT; ++i) {
        const auto candidate = static_cast<SimdLevel>(i);
        if (std::strcmp(name, simd_level_name(candidate)) == 0) {
            level = candidate;
            return true;
        }
    }
    return false;
}

SimdLevel simd_level_from_environment() {
    const char* value = std::getenv("ROI_SIMD");
    if (value == nullptr || value[0] == '\0') {
        return simd_level_best();
    }
    SimdLevel level = SimdLevel::REFERENCE;
    if (!simd_level_parse(value, level)) {
        fatal_errorf("\nERROR: ROI_SIMD='%s' names no instruction-set level (reference, sse2, "
                     "avx2, avx512 or avx512vnni)!\n\n",
                     value);
    }
    if (!simd_level_supported(level)) {
        fatal_errorf("\nERROR: ROI_SIMD='%s' asks for a level this machine does not run (its "
                     "best is %s)!\n\n",
                     value, simd_level_name(simd_level_best()));
    }
    return level;
}
