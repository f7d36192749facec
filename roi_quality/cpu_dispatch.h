#pragma once

// Choice of the instruction-set variant that the hot kernels (the ROI sum of
// squared differences and the downsampler) run. Every variant gives results
// identical, bit for bit, to the plain reference forms; only the speed differs.
//
// On first use the level is the best one that the processor and the operating
// system support. Tests and benchmarks can force any supported level, so that
// every code path the machine can run is exercised and compared.

// Levels in increasing order of capability. REFERENCE runs the plain C++
// forms everywhere; SSE2 (the x86-64 baseline) and AVX2 run the vector forms
// built for those instruction sets; AVX512 (the foundation and the byte and
// word instructions) runs the sum of squared differences and the
// downsampler's one-sweep stage with 512-bit vectors and the AVX2 forms of
// everything else; AVX512_VNNI is AVX512 with the stage's sums formed by the
// dot-product instructions. On processors other than x86-64 only REFERENCE
// exists.
enum class SimdLevel { REFERENCE = 0, SSE2 = 1, AVX2 = 2, AVX512 = 3, AVX512_VNNI = 4 };

// Number of levels of SimdLevel, for iterating over them.
inline constexpr int SIMD_LEVEL_COUNT = 5;

// The best level that this machine runs.
SimdLevel simd_level_best();

// Whether this machine runs `level` (every level up to simd_level_best()).
bool simd_level_supported(SimdLevel level);

// The level the kernels use now.
SimdLevel simd_level_current();

// Makes the kernels use `level` from now on and returns true; returns false
// and changes nothing when the machine does not run that level.
bool simd_level_set(SimdLevel level);

// Lower-case name of a level ("reference", "sse2", "avx2", "avx512",
// "avx512vnni").
const char* simd_level_name(SimdLevel level);
