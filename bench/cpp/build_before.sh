#!/bin/sh
# build_before.sh REV DIR: builds the shared library of revision REV (for
# example the commit a branch starts at) in DIR, for
#   lumaris_bench --before=DIR/build/liblumaris.so
# with the same flags as `make bench` (-O2, like R). The library is built
# from `git archive`, outside the working tree.
set -eu
rev=${1:?usage: build_before.sh REV DIR}
dir=${2:?usage: build_before.sh REV DIR}
mkdir -p "$dir"
git archive "$rev" | tar -x -C "$dir"
cmake -S "$dir" -B "$dir/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMARIS_BUILD_TESTS=OFF > /dev/null
cmake --build "$dir/build" --target lumaris -j 4 > /dev/null
echo "$dir/build/liblumaris.so"
