// fuzz_kernels.h: the kernel table a harness process tests besides the one
// the library selected for this CPU.
//
// The entry points always run on the library's own choice (the widest
// table this CPU runs). A harness reaches the other tables through the
// internal functions that take a table explicitly, the way the C++ tests
// do; the library itself has no switch. The environment variable
// LUMARIS_FUZZ_KERNELS names the table a process tests:
//
//   LUMARIS_FUZZ_KERNELS=sse2 build-fuzz/fuzz_estimate ...   sse2 against the selected table
//   LUMARIS_FUZZ_KERNELS=list build-fuzz/fuzz_estimate       prints the tables this CPU runs
//
// Unset, it is the selected table: the harness then checks the entry point
// alone (and against the reference where that is affordable).
#ifndef LUMARIS_FUZZ_KERNELS_H
#define LUMARIS_FUZZ_KERNELS_H

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz_input.h"
#include "kernels/kernel_table.h"

inline const KernelTable *&tested_table_slot() {
  static const KernelTable *table = nullptr;
  return table;
}

// The table under test, chosen at start-up.
inline const KernelTable &tested_kernels() { return *tested_table_slot(); }

// True when the table under test is not the one the entry points run on,
// so that running it is a second, independent computation.
inline bool testing_another_table() { return &tested_kernels() != &selected_kernels(); }

inline void choose_tested_kernels() {
  const char *name = std::getenv("LUMARIS_FUZZ_KERNELS");
  if (name == nullptr || *name == '\0') {
    tested_table_slot() = &selected_kernels();
  } else if (std::strcmp(name, "list") == 0) {
    for (const KernelTable *k : kernel_tables())
      if (runnable_kernels(k->name) != nullptr) std::printf("%s\n", k->name);
    std::exit(0);
  } else if ((tested_table_slot() = runnable_kernels(name)) == nullptr) {
    std::fprintf(stderr, "LUMARIS_FUZZ_KERNELS=%s: no such table, or this CPU does not run it\n", name);
    std::exit(2);
  }
  std::fprintf(stderr, "kernel table under test: %s (entry points on %s)\n", tested_kernels().name,
               selected_kernels().name);
}

// One definition per harness binary (each includes this header once): the
// table under test, and the input lengths reported at exit.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  choose_tested_kernels();
  std::atexit(print_term_stats);
  return 0;
}

#endif  // LUMARIS_FUZZ_KERNELS_H
