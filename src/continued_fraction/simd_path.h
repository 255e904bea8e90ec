// simd_path.h: which instruction set the grid kernels run on.
// Internal to the library (not installed).
//
// Every path computes the same IEEE operations in the same order, lane by
// lane, so every path gives the same bits; they differ only in how many
// grid points one instruction handles. The path is chosen per call from
// the CPU's features; tests and benchmarks may force one.
#ifndef LUMARIS_SIMD_PATH_H
#define LUMARIS_SIMD_PATH_H

enum class SimdPath {
  scalar,  // plain C++, one point at a time: every platform
  sse2,    // two points per instruction: every x86-64 CPU
  avx2,    // four points per instruction, no FMA in use
  avx512,  // eight points per instruction (AVX-512F), no FMA in use
};

// The four paths, slowest first.
constexpr SimdPath ALL_SIMD_PATHS[] = {SimdPath::scalar, SimdPath::sse2,
                                       SimdPath::avx2, SimdPath::avx512};

// "scalar", "sse2", "avx2", "avx512".
const char *simd_path_name(SimdPath path) noexcept;

// True when this build holds the path and this CPU (and its operating
// system) can run it.
bool simd_path_supported(SimdPath path) noexcept;

// The fastest supported path.
SimdPath best_simd_path() noexcept;

// The path the kernels use now: the forced one if any, else the best.
SimdPath active_simd_path() noexcept;

// Test and benchmark hook: forces `path` for every later call in the
// process; returns false (and changes nothing) when it is not supported.
bool force_simd_path(SimdPath path) noexcept;

// Undoes force_simd_path: back to the best path.
void release_simd_path() noexcept;

#endif  // LUMARIS_SIMD_PATH_H
