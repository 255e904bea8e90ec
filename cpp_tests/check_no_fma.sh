#!/usr/bin/env bash
# check_no_fma.sh DIR...: fails when any object file or shared library under
# the given directories holds a fused multiply-add instruction (vfmadd,
# vfmsub, vfnmadd, vfnmsub). Every result of the library is defined by its
# order of roundings, and a fused instruction rounds once where the code
# rounds twice. Run it on both builds, e.g.
#   benchmarks/check_no_fma.sh build/CMakeFiles/lumaris_objects.dir src
set -euo pipefail
status=0
found=0
while IFS= read -r -d '' f; do
  found=$((found + 1))
  n=$(objdump -d "$f" | grep -cE '\bv?f(n)?m(add|sub)[0-9]{3}' || true)
  if [ "$n" -ne 0 ]; then
    echo "FUSED: $n fused multiply-add instructions in $f"
    status=1
  fi
done < <(find "$@" \( -name '*.o' -o -name '*.so' -o -name '*.so.*' \) -type f -print0)
[ "$found" -eq 0 ] && { echo "no objects found under $*"; exit 2; }
[ "$status" -eq 0 ] && echo "no fused multiply-add instructions in $found objects"
exit $status
