#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing lumaris
# need, when any is missing. As root it installs them with apt-get; as
# another user it prints the exact command to run and stops.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config          # both builds
  gzip                                      # reading (and checking) gzip-compressed count files
  r-base-dev                                # the R package: R and its headers
  googletest libgtest-dev libbenchmark-dev  # C++ tests and benchmarks
  r-cran-data.table r-cran-optparse         # reading count files, the command line
  r-cran-jsonlite r-cran-fs                 # the command line's JSON output, its output files
  r-cran-future r-cran-future.apply r-cran-progressr r-cran-generics
  r-cran-future.batchtools                  # tests: a batch on a cluster backend (its local one)
  r-cran-testthat r-cran-roxygen2 r-cran-ggplot2 r-cran-knitr r-cran-rmarkdown
  r-cran-withr r-cran-vdiffr r-cran-vegan  # tests: snapshots, plots, rarefaction
  r-cran-cpp11                              # the .Call bindings' R API guard (header-only)
  qpdf tidy pandoc                          # R CMD check --as-cran
  clang libclang-rt-14-dev valgrind         # fuzzing and sanitizers
  libboost-dev                              # Boost.Math headers: the library (Pitman-Yor fit, band quantiles), a benchmark
  r-cran-janeaustenr r-cran-ade4            # accuracy benchmark data: words, fish and molluscs
  r-cran-tm fortunes-de fortunes-es fortunes-it  # accuracy benchmark data: Latin, news, German, Spanish, Italian
  r-cran-rglpk                              # accuracy benchmark: the LP "unseen" peer (benchmark only)
  python3-dev python3-venv python3-pybind11 # the Python package: headers, venv, bindings
  python3-setuptools python3-wheel          # its build backend (no package index needed)
  python3-build                             # its sdist (python3 -m build --sdist --no-isolation)
  python3-numpy python3-pandas python3-pytest python3-matplotlib  # its arrays, tables, tests, plots
  python3-distributed                       # a batch on a dask cluster (dask DataFrames, client=)
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "lumaris needs these Debian packages; install them with:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
