#!/usr/bin/env bash
# Runs every harness for SECONDS, all at once, each from its committed seeds
# (fuzz/corpus/NAME) into a scratch corpus under BUILD_DIR, so the tree is
# never written. Fails when any harness finds a crash, a sanitizer report or
# a failed check; the reproducer is left in BUILD_DIR/artifacts/.
#   fuzz/run.sh SECONDS [BUILD_DIR]
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
seconds="${1:-60}"
build="$(cd "${2:-$here/../build-fuzz}" && pwd)"
mkdir -p "$build/artifacts"
pids=()
for name in calculate extrapolate estimate powerseries; do
  work="$build/corpus/$name"
  mkdir -p "$work"
  "$build/fuzz_$name" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 \
    -max_len=2048 -print_final_stats=1 -artifact_prefix="$build/artifacts/$name-" \
    "$work" "$here/corpus/$name" > "$build/fuzz_$name.log" 2>&1 &
  pids+=($!)
done
status=0
i=0
for name in calculate extrapolate estimate powerseries; do
  if wait "${pids[$i]}"; then
    echo "fuzz_$name: $(grep -o 'stat::number_of_executed_units: [0-9]*' "$build/fuzz_$name.log" | awk '{print $2}') executions, no finding"
  else
    echo "fuzz_$name: FAILED, see $build/fuzz_$name.log"; tail -n 40 "$build/fuzz_$name.log"; status=1
  fi
  i=$((i + 1))
done
exit $status
