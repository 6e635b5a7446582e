#pragma once

// Hot loops are built twice, for baseline x86-64 and for AVX2 (wider vectors, one
// instruction per lane select), and the loader picks one for the machine. Both
// builds perform the same IEEE operations in the same order (no fused
// multiply-add: contraction is off), so their results are identical.
// BRACKWIND_BASELINE_ONLY builds the baseline alone, so that the tests can run it
// on a machine whose loader would pick the AVX2 build; so does a build that flushes
// denormals in software (FlushedArithmetic.h), whose AVX2 loops would not.
#include "FlushedArithmetic.h"

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(BRACKWIND_BASELINE_ONLY) &&            \
    !BRACKWIND_SOFT_FLUSH
#define BRACKWIND_CLONES __attribute__((target_clones("avx2", "default")))
// Loops written for a vector width: the AVX2 build of a wider one, which the code
// calls only where the loader found AVX2; BRACKWIND_INLINE bodies take the
// caller's instruction set.
#define BRACKWIND_WIDE __attribute__((target("avx2")))
#define BRACKWIND_INLINE __attribute__((always_inline)) inline
#else
#define BRACKWIND_INLINE inline
#define BRACKWIND_CLONES
#endif
