#pragma once

// Target attributes of the x86 kernel forms. Every function of a form carries
// the instruction sets it uses as an attribute, so that every file builds
// with the project's default flags (the x86-64 baseline) and a form is only
// entered once the dispatch tables have found its level on the machine.

#define ROI_TARGET_SSE2
#define ROI_TARGET_AVX2 __attribute__((target("avx2")))
// AVX-512 forms may also call AVX2 helpers, so their targets include AVX2.
#define ROI_TARGET_AVX512 __attribute__((target("avx2,avx512f,avx512bw")))
#define ROI_TARGET_AVX512_VNNI __attribute__((target("avx2,avx512f,avx512bw,avx512vnni")))

// For the short helpers of a form whose loops must unroll into its callers
// and whose vectors must stay in registers.
#define ROI_INLINE inline __attribute__((always_inline))
