#!/usr/bin/env bash
# Rewrites the committed seeds (fuzz/corpus/NAME) from what a run found:
# the current seeds, the run's scratch corpus (BUILD_DIR/corpus/NAME) and
# the well-formed inputs of seed_inputs.py are merged by libFuzzer into the
# smallest set with the same coverage, once per kernel table this CPU runs
# (each table reaches code of its own), and inputs slower than MAX_MS are
# left out so that a short smoke run still spends its time fuzzing; the
# long inputs they stand for are one length field away.
#   fuzz/refresh_seeds.sh [BUILD_DIR] [MAX_MS]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build-fuzz}" && pwd)"
max_ms="${2:-500}"
source "$here/limits.sh"
mapfile -t tables < <(LUMARIS_FUZZ_KERNELS=list "$build/fuzz_calculate")
scratch="$build/seed-refresh"
rm -rf "$scratch"
python3 "$here/seed_inputs.py" "$scratch/generated"
for name in calculate extrapolate curves estimate powerseries; do
  merged="$scratch/merged/$name"
  mkdir -p "$merged" "$build/corpus/$name" "$here/corpus/$name"
  for table in "${tables[@]}"; do
    LUMARIS_FUZZ_KERNELS="$table" "$build/fuzz_$name" -merge=1 "${FUZZ_LIMITS[@]}" \
      -max_len=4096 "$merged" "$here/corpus/$name" "$build/corpus/$name" \
      "$scratch/generated/$name" > "$scratch/merge_${name}_${table}.log" 2>&1
  done
  kept=0
  dropped=0
  rm -f "$here/corpus/$name"/*
  for f in "$merged"/*; do
    start=$(date +%s%N)
    LUMARIS_FUZZ_KERNELS="${tables[0]}" "$build/fuzz_$name" "$f" > /dev/null 2>&1
    ms=$(( ($(date +%s%N) - start) / 1000000 ))
    if [ "$ms" -le "$max_ms" ]; then cp "$f" "$here/corpus/$name/"; kept=$((kept + 1)); else dropped=$((dropped + 1)); fi
  done
  echo "$name: $kept seeds ($dropped slower than $max_ms ms left out)"
done
