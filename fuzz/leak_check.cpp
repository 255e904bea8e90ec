// leak_check.cpp: a harness that leaks on purpose, for run.sh to prove that
// the sanitizer and libFuzzer options the real harnesses run with still
// report a leak. An input that begins with 'L' leaves one allocation
// unreachable; any other input allocates nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
// Written through a volatile pointer, so that no compiler removes the
// allocation; overwritten at once, so that nothing refers to it.
void *volatile sink = nullptr;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size > 0 && data[0] == 'L') {
    void *p = std::malloc(64);
    std::memset(p, 1, 64);
    sink = p;
    sink = nullptr;
  }
  return 0;
}
