#!/usr/bin/env bash
# Builds the fuzz targets and runs each for a fixed time:  tools/fuzz.sh [seconds per target]
# CI runs them briefly; give a longer time to search harder. Findings land in build/fuzz/findings.
set -uo pipefail
cd "$(dirname "$0")/.."
source tools/lib.sh
run_unprivileged . tools/fuzz.sh "$@"
seconds=${1:-15}
tools/build.sh fuzz || exit 1
mkdir -p build/fuzz/findings
failed=0
for target in build/fuzz/tests/fuzz/fuzz_*; do
  name=$(basename "$target"); name=${name#fuzz_}
  work=build/fuzz/corpus/$name
  mkdir -p "$work"
  log=build/fuzz/$name.log
  "$target" -max_total_time="$seconds" -max_len=4096 -artifact_prefix=build/fuzz/findings/ \
    "$work" "tests/fuzz/corpus/$name" >"$log" 2>&1
  rc=$?
  runs=$(grep -oE 'Done [0-9]+ runs' "$log" | grep -oE '[0-9]+')
  if [ $rc -eq 0 ]; then
    printf '[fuzz] %-16s %12s executions in %s s, no finding\n' "$name" "${runs:-?}" "$seconds"
  else
    printf '[fuzz] %-16s FINDING (see %s)\n' "$name" "$log"; failed=1
  fi
done
exit $failed
