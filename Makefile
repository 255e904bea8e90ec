# The two entry points of the project, each doing all set-up itself:
#   make run    fit the bundled example and print the predictions
#   make test   run every test: C++ (plain, FMA-enabled, sanitized), R, R CMD check
SHELL := /bin/bash
JOBS  ?= $(shell nproc)
RLIB  := $(CURDIR)/.rlib
BUILD := $(CURDIR)/build

.PHONY: run test setup install cpp-test cpp-test-fma r-test r-check clean bench bench-r \
        cpp-test-sanitize cpp-test-tsan cpp-test-valgrind cpp-test-install fuzz-smoke fuzz-long no-fma-r \
        py-test py-test-without-r

setup:
	@scripts/setup.sh

# The package is built into a tarball with its vignette (R CMD build knits
# it against a temporary installation) and installed from that tarball, so
# that vignette("lumaris") finds it.
PKG_BUILD := $(BUILD)-package
install: setup
	@mkdir -p $(RLIB)
	rm -rf $(PKG_BUILD) && mkdir -p $(PKG_BUILD)
	cd $(PKG_BUILD) && R CMD build $(CURDIR) > build.log 2>&1 || { cat $(PKG_BUILD)/build.log; exit 1; }
	R CMD INSTALL --no-multiarch -l $(RLIB) $(PKG_BUILD)/lumaris_*.tar.gz > $(RLIB)/install.log 2>&1 || { cat $(RLIB)/install.log; exit 1; }
	@rm -f src/*/*.o src/*.o src/*.so
	@# the command-line tool, for PATH=$(RLIB)/bin:$$PATH (it finds its library itself)
	@mkdir -p $(RLIB)/bin && ln -sf ../lumaris/cli/lumaris $(RLIB)/bin/lumaris

run: install
	R_LIBS=$(RLIB) Rscript scripts/main_job.R

# The fused-instruction check, one pattern for every build (see the script).
NO_FMA := $(CURDIR)/cpp_tests/check_no_fma.sh

cpp-test: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
	cmake --build $(BUILD) -j $(JOBS)
	$(NO_FMA) $(BUILD)/liblumaris.so
	@# libm's lgamma writes the global signgam, a data race between threads:
	@# the library may call the reentrant lgamma_r only.
	! nm -D --undefined-only $(BUILD)/liblumaris.so | grep -Ew 'lgamma[fl]?'
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The bit-exact tests again with FMA instructions available to the compiler
# and without -ffp-contract=off: the sources must forbid contraction
# themselves. The library must contain no fused multiply-add instruction.
cpp-test-fma: setup
	cmake -S . -B $(BUILD)-fma -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS="-mfma -mavx2" -DLUMARIS_FP_CONTRACT_OFF_FLAG=OFF > /dev/null
	cmake --build $(BUILD)-fma -j $(JOBS)
	$(NO_FMA) $(BUILD)-fma/liblumaris.so
	@if grep -qw fma /proc/cpuinfo && grep -qw avx2 /proc/cpuinfo; then \
	  cd $(BUILD)-fma && ctest --output-on-failure -j $(JOBS); \
	else echo "this CPU lacks FMA/AVX2: the FMA build is checked by disassembly only"; fi

# The C++ suite again under AddressSanitizer and UndefinedBehaviorSanitizer
# (clang), every report fatal. The memory measurements skip themselves.
SANITIZE := -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
cpp-test-sanitize: setup
	cmake -S . -B $(BUILD)-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_CXX_FLAGS="$(SANITIZE)" -DCMAKE_EXE_LINKER_FLAGS="$(SANITIZE)" > /dev/null
	cmake --build $(BUILD)-asan -j $(JOBS)
	cd $(BUILD)-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

# The estimator's tests under ThreadSanitizer (clang), every report fatal:
# among them fits made on several threads at once and one fit read by all
# (test_estimate_threads.cpp). Not part of `make test`.
TSAN := -fsanitize=thread -fno-omit-frame-pointer
TSAN_TESTS := Estimat|Rarefaction|RandomStream|Resampling|SettingsLadder|PitmanYor
cpp-test-tsan: setup
	cmake -S . -B $(BUILD)-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_CXX_FLAGS="$(TSAN)" -DCMAKE_EXE_LINKER_FLAGS="$(TSAN)" > /dev/null
	cmake --build $(BUILD)-tsan -j $(JOBS) --target lumaris_tests
	cd $(BUILD)-tsan && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  ctest --output-on-failure -j $(JOBS) -R '$(TSAN_TESTS)'

# The boundary and entry-point tests under valgrind memcheck (slow; not part
# of `make test`, which runs the sanitizers instead). The boundary tests
# replace operator new, which valgrind replaces too (so new and delete look
# mismatched to it); their heap-exhaustion tests run under the sanitizers.
VALGRIND := valgrind --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite -q \
            --suppressions=$(CURDIR)/cpp_tests/valgrind.supp
cpp-test-valgrind: cpp-test
	$(VALGRIND) --show-mismatched-frees=no \
	  $(BUILD)/cpp_tests/lumaris_boundary_tests --gtest_filter=-HeapExhaustion.*
	$(VALGRIND) $(BUILD)/cpp_tests/lumaris_tests \
	  --gtest_filter='*EntryPoint*:Construction*:Differential.CalculateEntryPoint:Differential.EveryDiagonalAndDegree'

# Every libFuzzer harness on every kernel table this CPU runs, for
# FUZZ_SECONDS from its committed seeds (fuzz-smoke, part of `make test`) or
# for FUZZ_LONG_SECONDS (fuzz-long, 10 minutes by default; never part of
# `make test`). One process per harness and table: 15 on an AVX2 machine.
FUZZ_SECONDS ?= 60
FUZZ_LONG_SECONDS ?= 600
fuzz-smoke: setup
	$(MAKE) -C fuzz smoke BUILD_DIR=$(BUILD)-fuzz FUZZ_SECONDS=$(FUZZ_SECONDS) JOBS=$(JOBS)

fuzz-long: setup
	$(MAKE) -C fuzz long BUILD_DIR=$(BUILD)-fuzz FUZZ_LONG_SECONDS=$(FUZZ_LONG_SECONDS) JOBS=$(JOBS)

# Installs the CMake build into a scratch prefix and builds and runs a
# project outside the tree against it (find_package and pkg-config).
cpp-test-install: cpp-test
	rm -rf $(BUILD)-prefix $(BUILD)-consumer
	cmake --install $(BUILD) --prefix $(BUILD)-prefix > /dev/null
	PKG_CONFIG_PATH=$(BUILD)-prefix/lib/pkgconfig cmake -S cpp_tests/install_consumer -B $(BUILD)-consumer \
	  -DCMAKE_PREFIX_PATH=$(BUILD)-prefix > /dev/null
	cmake --build $(BUILD)-consumer > /dev/null
	LD_LIBRARY_PATH=$(BUILD)-prefix/lib $(BUILD)-consumer/consumer_cmake
	LD_LIBRARY_PATH=$(BUILD)-prefix/lib $(BUILD)-consumer/consumer_pkgconfig
	LD_LIBRARY_PATH=$(BUILD)-prefix/lib $(BUILD)-consumer/consumer_estimator tests/testthat/fixtures/estimate.tsv \
	  tests/testthat/fixtures/spawn_seeds.tsv
	@# Nothing of R: the library needs no libR, its config and .pc files name none.
	readelf -d $(BUILD)-prefix/lib/liblumaris.so | grep -q NEEDED
	! readelf -d $(BUILD)-prefix/lib/liblumaris.so | grep -E 'NEEDED.*\[libR(blas|lapack)?\.so'
	! grep -rqE 'find_dependency|FindR|R::R|libR|R_HOME|-lR\b' $(BUILD)-prefix/lib/cmake/lumaris
	test ! -e $(BUILD)-prefix/lib/cmake/lumaris/FindR.cmake
	! grep -qE 'libR|-lR\b|R_HOME|Requires' $(BUILD)-prefix/lib/pkgconfig/lumaris.pc
	@# One version: DESCRIPTION's, in the package config and the .pc file.
	version=$$(sed -n 's/^Version:[[:space:]]*//p' DESCRIPTION) && \
	  grep -qx "Version: $$version" $(BUILD)-prefix/lib/pkgconfig/lumaris.pc && \
	  grep -q "PACKAGE_VERSION \"$$version\"" $(BUILD)-prefix/lib/cmake/lumaris/lumaris-config-version.cmake
	@echo "installed library: found by find_package and by pkg-config; links no libR"

# The library R loads, as R's own build compiled it (R's flags, not CMake's).
no-fma-r: install
	$(NO_FMA) $(RLIB)/lumaris/libs/lumaris.so

r-test: install
	cd tests && R_LIBS=$(RLIB) NOT_CRAN=true Rscript -e 'res <- testthat::test_dir("testthat", package = "lumaris", load_package = "installed", reporter = "summary", stop_on_failure = TRUE)'

r-check: setup
	rm -rf $(BUILD)-check && mkdir -p $(BUILD)-check
	cd $(BUILD)-check && R CMD build $(CURDIR) > build.log 2>&1 || { cat build.log; exit 1; }
	cd $(BUILD)-check && _R_CHECK_FORCE_SUGGESTS_=false _R_CHECK_CRAN_INCOMING_REMOTE_=false _R_CHECK_FUTURE_FILE_TIMESTAMPS_=false R CMD check --as-cran --no-manual lumaris_*.tar.gz > check.log 2>&1; \
	  status=$$?; cat check.log; \
	  if [ $$status -ne 0 ] || grep -qE "^Status:.*(ERROR|WARNING)" check.log; then echo "R CMD check failed"; exit 1; fi

# The Python package in a fresh virtual environment on Debian's python3 (the
# one that sees Debian's numpy, pandas and pybind11; another python3 may come
# first on PATH), installed without a package index, its extension checked
# for fused instructions, then its pytest suite.
PYTHON   := /usr/bin/python3
PY_BUILD := $(BUILD)-python
py-test: setup
	rm -rf $(PY_BUILD)/venv python/build python/src/lumaris.egg-info
	$(PYTHON) -m venv --system-site-packages $(PY_BUILD)/venv
	LUMARIS_BUILD_JOBS=$(JOBS) $(PY_BUILD)/venv/bin/pip install --no-build-isolation --no-index --no-cache-dir ./python > $(PY_BUILD)/install.log 2>&1 || { cat $(PY_BUILD)/install.log; exit 1; }
	$(NO_FMA) $(PY_BUILD)/venv/lib/python3*/site-packages/lumaris
	cd $(PY_BUILD) && venv/bin/python -m pytest -p no:cacheprovider $(CURDIR)/python/tests

# The Python package as a packager builds it, with R hidden (shared/tools/
# without-r, which needs root): its sdist unpacked outside the checkout, a
# wheel built and installed from it, the extension's ldd free of libR, its
# version DESCRIPTION's, and a fit (scripts/check_python_without_r.sh).
WITHOUT_R ?= $(CURDIR)/../shared/tools/without-r
py-test-without-r: setup
	@test -x $(WITHOUT_R) || { echo "no $(WITHOUT_R): set WITHOUT_R to the tool that hides R"; exit 1; }
	$(WITHOUT_R) $(CURDIR)/scripts/check_python_without_r.sh $(PYTHON) $(JOBS)

test: cpp-test cpp-test-fma cpp-test-sanitize cpp-test-install fuzz-smoke no-fma-r r-test r-check py-test \
      py-test-without-r

# Speed against the literal transcription kept in the test tree, every
# kernel table this CPU runs timed in interleaved rounds (medians of the
# per-round ratios), and the R-level timing of fit and predict. Never part
# of `make test`.
bench: setup
	cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMARIS_BUILD_BENCHMARKS=ON -DLUMARIS_BUILD_TESTS=OFF > /dev/null
	cmake --build $(BUILD)-bench -j $(JOBS) --target lumaris_bench
	$(BUILD)-bench/bench/cpp/lumaris_bench $(BENCH_ARGS)

bench-r: install
	R_LIBS=$(RLIB) Rscript bench/R/estimator_speed.R

clean:
	rm -rf $(BUILD) $(BUILD)-* $(RLIB)
