// simd_path.cpp: CPU detection and the forcing hook of the grid kernels.
//
// Detection uses the compiler's CPU-feature builtins, which also check
// that the operating system saves the wide registers (XGETBV). The build
// itself is compiled for the baseline of its target (no -m flags): the
// wider paths live in functions with target attributes and run only when
// detection allows.
#include "strict_fp.h"

#include "simd_path.h"

#include <atomic>

namespace {

// -1: nothing forced. Otherwise the forced path's value. Atomic so that a
// test may force a path while searches run on other threads.
std::atomic<int> forced_path{-1};

}  // namespace

const char *simd_path_name(SimdPath path) noexcept {
  switch (path) {
    case SimdPath::scalar: return "scalar";
    case SimdPath::sse2: return "sse2";
    case SimdPath::avx2: return "avx2";
    case SimdPath::avx512: return "avx512";
  }
  return "unknown";
}

bool simd_path_supported(SimdPath path) noexcept {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  __builtin_cpu_init();  // idempotent; needed if called before main
  switch (path) {
    case SimdPath::scalar: return true;
    case SimdPath::sse2: return true;  // part of x86-64 itself
    case SimdPath::avx2: return __builtin_cpu_supports("avx2");
    case SimdPath::avx512: return __builtin_cpu_supports("avx512f");
  }
  return false;
#else
  return path == SimdPath::scalar;
#endif
}

SimdPath best_simd_path() noexcept {
  if (simd_path_supported(SimdPath::avx512)) return SimdPath::avx512;
  if (simd_path_supported(SimdPath::avx2)) return SimdPath::avx2;
  if (simd_path_supported(SimdPath::sse2)) return SimdPath::sse2;
  return SimdPath::scalar;
}

SimdPath active_simd_path() noexcept {
  const int forced = forced_path.load(std::memory_order_relaxed);
  return forced < 0 ? best_simd_path() : static_cast<SimdPath>(forced);
}

bool force_simd_path(SimdPath path) noexcept {
  if (!simd_path_supported(path)) return false;
  forced_path.store(static_cast<int>(path), std::memory_order_relaxed);
  return true;
}

void release_simd_path() noexcept { forced_path.store(-1, std::memory_order_relaxed); }
