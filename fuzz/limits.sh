# limits.sh: the memory and time limits of every run of the harnesses
# (run.sh, refresh_seeds.sh), sourced; set here deliberately instead of
# left at the sanitizer's and libFuzzer's defaults, which a long run
# outgrew. With those defaults fuzz_extrapolate passed libFuzzer's 2,048 MB
# limit after about 6 minutes on the AVX-512 table, with a live heap of
# 25 MB, and peaked at 1,657-1,798 MB within 5 minutes on the AVX2 machine's
# three tables. Both causes are the sanitizer's bookkeeping, not the
# library's memory:
#   - the stack store, which grew without bound while the reference had no
#     frame pointers (the Makefile keeps them);
#   - AddressSanitizer's quarantine, which keeps freed chunks from reuse so
#     that a use after free meets poisoned memory. Its default, 256 MB, is
#     filled with whatever sizes the recent inputs freed, and each size
#     class of the allocator grows to hold its share at its largest, so the
#     allocator's regions grow long after the quarantine is full.
# With frame pointers and the settings below, a 5-minute run of every
# harness on every table peaks at 505-510 MB for fuzz_extrapolate (level
# after the second minute) and 148-191 MB for the others; a 10-minute run
# of fuzz_extrapolate on the AVX2 table peaks at 591 MB, its resident size
# staying between 420 and 510 MB from the second minute on.
#
# ASan:
#   quarantine_size_mb=64     a quarter of the default: still far more than
#                             one input frees, so a use after free within
#                             an input is caught as before;
#   allocator_release_to_os_interval_ms=1000
#                             free pages of the allocator's regions go back
#                             to the system once a second (never, by
#                             default on Linux);
#   detect_leaks=1            a leak is reported, with its input: run.sh
#                             proves on every run that it still is
#                             (leak_check.cpp);
# A user's own ASAN_OPTIONS come after these and win.
#
# libFuzzer:
#   -rss_limit_mb=2048        the resident size at which a run fails as
#                             out of memory: over three times the peaks above, so
#                             that only real growth (memory the library
#                             keeps reachable) reaches it;
#   -malloc_limit_mb=512      one allocation larger than this fails with its
#                             input: no input of up to 50,000 terms needs a
#                             thousandth of it;
#   -timeout=600              an input running longer is a hang. A limit, not
#                             a measure of speed: the slowest input found so
#                             far takes 6 s alone on the sse2 table (10 s
#                             among the 15 processes of a run here), and a
#                             run starts all 15 at once whatever the number of
#                             cores, so on two slow cores it takes minutes.
FUZZ_ASAN_OPTIONS="quarantine_size_mb=64:allocator_release_to_os_interval_ms=1000:detect_leaks=1"
export ASAN_OPTIONS="$FUZZ_ASAN_OPTIONS${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
FUZZ_LIMITS=(-rss_limit_mb=2048 -malloc_limit_mb=512 -timeout=600)
