#include "cpu_dispatch.h"

namespace {

SimdLevel detect_best() {
#if defined(__x86_64__)
    __builtin_cpu_init();
    // The compiler's run-time checks also confirm that the operating system
    // saves the wider registers, not just that the processor has them.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) {
        return __builtin_cpu_supports("avx512vnni") ? SimdLevel::AVX512_VNNI : SimdLevel::AVX512;
    }
    if (__builtin_cpu_supports("avx2")) {
        return SimdLevel::AVX2;
    }
    return SimdLevel::SSE2; // part of every x86-64 processor
#else
    return SimdLevel::REFERENCE;
#endif
}

// Detected once; the program runs on one thread.
SimdLevel best_level() {
    static const SimdLevel best = detect_best();
    return best;
}

bool level_chosen = false;
SimdLevel chosen_level = SimdLevel::REFERENCE;

} // namespace

SimdLevel simd_level_best() {
    return best_level();
}

bool simd_level_supported(SimdLevel level) {
    return static_cast<int>(level) >= 0 &&
           static_cast<int>(level) <= static_cast<int>(simd_level_best());
}

SimdLevel simd_level_current() {
    if (!level_chosen) {
        chosen_level = simd_level_best();
        level_chosen = true;
    }
    return chosen_level;
}

bool simd_level_set(SimdLevel level) {
    if (!simd_level_supported(level)) {
        return false;
    }
    chosen_level = level;
    level_chosen = true;
    return true;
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
