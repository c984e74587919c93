#!/usr/bin/env bash
# `make fuzz`: every fuzz target for FUZZ_SECONDS seconds (default 60), one
# after the other, each starting from its seed corpus and from what earlier
# runs found (build/fuzz/corpus/<name>/; the repository's corpus is only
# read). A crash input and the target's log go to build/artifacts/fuzz/<name>/.
# Ends with one line: "fuzz: T targets, E executions, C crashes".
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${FUZZ_SECONDS:-60}
manifest=build/fuzz/fuzz-targets.txt
[ -f "$manifest" ] || { echo "fuzz: $manifest is missing; build the fuzz preset first" >&2; exit 1; }

# The number after "stat::<name>:" in a libFuzzer log, else the last
# "#<runs>" status line's count (a crash report has no final statistics).
final_stat() {
  local value
  value=$(sed -n "s/^stat::$2: *//p" "$1" | tail -n1)
  [ -n "$value" ] || [ "$2" != number_of_executed_units ] || value=$(sed -n 's/^#\([0-9]\+\).*/\1/p' "$1" | tail -n1)
  echo "${value:-0}"
}

targets=0 executions=0 crashes=0
while read -r name program seeds; do
  [ -n "$name" ] || continue
  work=build/fuzz/corpus/$name
  artifacts=build/artifacts/fuzz/$name
  mkdir -p "$work" "$artifacts"
  rm -f "$artifacts"/crash-* "$artifacts"/leak-* "$artifacts"/timeout-* "$artifacts"/oom-*
  "$program" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 -artifact_prefix="$artifacts/" \
    "$work" "$seeds" >"$artifacts/fuzz.log" 2>&1
  status=$?
  runs=$(final_stat "$artifacts/fuzz.log" number_of_executed_units)
  rate=$(final_stat "$artifacts/fuzz.log" average_exec_per_sec)
  targets=$((targets + 1))
  executions=$((executions + runs))
  found=$(ls "$artifacts"/crash-* "$artifacts"/leak-* "$artifacts"/timeout-* "$artifacts"/oom-* 2>/dev/null | head -n1)
  if [ $status -ne 0 ]; then
    crashes=$((crashes + 1))
    echo "$name: $runs executions ($rate/s), crash: ${found:-see $artifacts/fuzz.log}"
  else
    echo "$name: $runs executions ($rate/s)"
  fi
done <"$manifest"
echo "fuzz: $targets targets, $executions executions, $crashes crashes"
[ $crashes -eq 0 ]
