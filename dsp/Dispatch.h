#pragma once

// Hot loops are built twice, for baseline x86-64 and for AVX2 (wider vectors, one
// instruction per lane select), and the loader picks one for the machine. Both
// builds perform the same IEEE operations in the same order (no fused
// multiply-add: contraction is off), so their results are identical.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define BRACKWIND_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define BRACKWIND_CLONES
#endif
