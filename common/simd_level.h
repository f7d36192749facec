#pragma once

// The instruction-set level that the hot kernels run. Every level gives
// results identical, bit for bit, to the plain reference forms; only the speed
// differs. Each program chooses its level once at start-up
// (simd_level_from_environment) and fills its kernel tables for it.

// Levels in increasing order of capability. REFERENCE runs the plain C++
// forms everywhere; SSE2 (the x86-64 baseline) and AVX2 run the vector forms
// written for those instruction sets; AVX512 (AVX2 with the AVX-512
// foundation and its byte and word instructions) adds 512-bit forms;
// AVX512_VNNI is AVX512 with the dot-product instructions of AVX-512 VNNI. On
// processors other than x86-64 only REFERENCE exists.
enum class SimdLevel { REFERENCE = 0, SSE2 = 1, AVX2 = 2, AVX512 = 3, AVX512_VNNI = 4 };

// Number of levels of SimdLevel, for iterating over them.
inline constexpr int SIMD_LEVEL_COUNT = 5;

// The best level that this machine runs: every instruction set of the level
// and of the levels below it is present, and the operating system saves the
// registers they use.
SimdLevel simd_level_best();

// Whether this machine runs `level` (every level up to simd_level_best()).
bool simd_level_supported(SimdLevel level);

// Lower-case name of a level ("reference", "sse2", "avx2", "avx512",
// "avx512vnni"), the names ROI_SIMD takes.
const char* simd_level_name(SimdLevel level);

// The level named `name`; false when no level has that name.
bool simd_level_parse(const char* name, SimdLevel& level);

// The level a program runs: the best one, capped by the environment variable
// ROI_SIMD when it is set and not empty. A value that names no level, or a
// level this machine does not run, is fatal with a message that says so.
SimdLevel simd_level_from_environment();
