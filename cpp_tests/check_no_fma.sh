#!/usr/bin/env bash
# check_no_fma.sh PATH...: fails when any object file or shared library at
# or under the given paths holds a fused multiply-add instruction. Every
# result of the library is defined by its order of roundings, and a fused
# instruction rounds once where the code rounds twice. `make test` runs it
# on the CMake builds and on the lumaris.so that R loads.
#
# The one pattern: x86 FMA3/FMA4 (vfmadd231pd, vfnmsub132sd, vfmaddsub...,
# vfmaddpd) and AArch64 (fmadd, fmsub, fnmadd, fnmsub, fmla, fmls).
set -euo pipefail
pattern='\b(v?fn?m(add|sub)(add|sub)?([0-9]{3})?[ps][sd]|fn?m(add|sub)|fml[as])\b'
status=0
found=0
while IFS= read -r -d '' f; do
  found=$((found + 1))
  n=$(objdump -d --no-show-raw-insn "$f" | grep -cE "$pattern" || true)
  if [ "$n" -ne 0 ]; then
    echo "FUSED: $n fused multiply-add instructions in $f"
    status=1
  fi
done < <(find -L "$@" \( -name '*.o' -o -name '*.so' -o -name '*.so.*' -o -name '*.a' \) -type f -print0)
[ "$found" -eq 0 ] && { echo "no objects found at $*"; exit 2; }
[ "$status" -eq 0 ] && echo "no fused multiply-add instructions in $found objects at $*"
exit $status
