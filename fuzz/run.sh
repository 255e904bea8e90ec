#!/usr/bin/env bash
# Runs every harness on every kernel table this CPU runs, for SECONDS, all
# at once: one process per harness and table (LUMARIS_FUZZ_KERNELS, see
# fuzz_kernels.h), the processes of one harness sharing a scratch corpus
# under BUILD_DIR/corpus/NAME that starts from the committed seeds
# (fuzz/corpus/NAME), so the tree is never written. Fails when any process
# finds a crash, a sanitizer report, a failed check or a hang; the
# reproducer is left in BUILD_DIR/artifacts/. Prints per process the
# executions and executions per second, libFuzzer's coverage (cov: edges,
# ft: features) and the longest input in terms the call used.
#   fuzz/run.sh SECONDS [BUILD_DIR]
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
seconds="${1:-60}"
build="$(cd "${2:-$here/../build-fuzz}" && pwd)"
# Sanitizer and libFuzzer memory settings (see there why).
source "$here/limits.sh"
harnesses=(calculate extrapolate curves estimate powerseries estimator)
# 4096 bytes: room for every header, a few hundred values given one by one
# and every patch; the structured series need far fewer bytes than terms.
# Inputs that run faster are mutated more often (up to 30 times), so that
# the long searches, which cost up to seconds, are explored without
# starving the rest.
max_len=4096
mapfile -t tables < <(LUMARIS_FUZZ_KERNELS=list "$build/fuzz_calculate")
if [ "${#tables[@]}" -eq 0 ]; then echo "no kernel table listed"; exit 1; fi
echo "kernel tables this CPU runs: ${tables[*]}; ${#harnesses[@]} harnesses, ${seconds} s each"
mkdir -p "$build/artifacts"
# These settings must still report a leak: the toy harness leaks on "L".
leak="$build/leak-check"
rm -rf "$leak" && mkdir -p "$leak/corpus" && printf 'L' > "$leak/corpus/leak"
if "$build/fuzz_leak_check" "${FUZZ_LIMITS[@]}" -runs=1 -artifact_prefix="$leak/" "$leak/corpus" > "$leak/log" 2>&1 ||
   ! grep -q 'ERROR: LeakSanitizer: detected memory leaks' "$leak/log"; then
  echo "a deliberate leak was not reported under these settings; see $leak/log"; exit 1
fi
echo "a deliberate leak is reported under these settings ($ASAN_OPTIONS)"
pids=()
runs=()
for name in "${harnesses[@]}"; do
  work="$build/corpus/$name"
  mkdir -p "$work"
  for table in "${tables[@]}"; do
    log="$build/fuzz_${name}_${table}.log"
    LUMARIS_FUZZ_KERNELS="$table" "$build/fuzz_$name" -max_total_time="$seconds" \
      "${FUZZ_LIMITS[@]}" -max_len="$max_len" -entropic_scale_per_exec_time=1 -print_final_stats=1 \
      -artifact_prefix="$build/artifacts/$name-$table-" "$work" "$here/corpus/$name" \
      > "$log" 2>&1 &
    pids+=($!)
    runs+=("$name $table")
  done
done
status=0
for i in "${!pids[@]}"; do
  read -r name table <<< "${runs[$i]}"
  log="$build/fuzz_${name}_${table}.log"
  if wait "${pids[$i]}"; then
    execs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | awk '{print $2}')
    rate=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | awk '{print $2}')
    cov=$(grep -E '^#[0-9]+.*(DONE|pulse|NEW|REDUCE)' "$log" | tail -n 1 | grep -oE 'cov: [0-9]+ ft: [0-9]+')
    terms=$(grep -o 'terms used: .*' "$log" | sed 's/terms used: //')
    peak=$(grep -o 'stat::peak_rss_mb: *[0-9]*' "$log" | awk '{print $2}')
    echo "fuzz_$name [$table]: $execs executions ($rate/s), $cov; terms $terms; peak ${peak} MB; no finding"
  else
    echo "fuzz_$name [$table]: FAILED, see $log"; tail -n 40 "$log"; status=1
  fi
done
exit $status
