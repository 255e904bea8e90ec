// peak_arithmetic.h: the CPU's peak rate of multiplications and additions,
// as a workload of a given number of operations, for the benchmark's floor.
#ifndef LUMARIS_BENCH_PEAK_ARITHMETIC_H
#define LUMARIS_BENCH_PEAK_ARITHMETIC_H

#include <cstdint>

// Operations one call of peak_arithmetic(n) does per unit of n.
std::int64_t peak_operations_per_iteration(int width);

// n iterations of independent vector multiplications and additions in
// equal numbers (enough chains to cover their latencies) on vectors of
// `width` doubles (1, 2, 4 or 8; the widest a kernel table uses), with
// nothing else in the loop: the rate any kernel's multiplications and
// additions can at best reach. Returns a value the caller keeps alive.
double peak_arithmetic(std::int64_t n, int width);

// Divisions one call of peak_divisions(n) does per unit of n.
std::int64_t peak_divisions_per_iteration(int width);

// n iterations of independent vector divisions (enough chains to cover
// their latency): the rate at which any kernel's divisions can at best
// run, the divider being one unit that takes several cycles a vector.
double peak_divisions(std::int64_t n, int width);

#endif  // LUMARIS_BENCH_PEAK_ARITHMETIC_H
