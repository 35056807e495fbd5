#!/usr/bin/env bash
# Configures and builds one preset of CMakePresets.json; every script that builds calls it:
#   tools/build.sh <preset> [target...]     (no target: all of the preset's targets)
# It says what the preset makes and how far along the build is, a line at each quarter. The
# compiler's output goes to build/<preset>.build.log; when the build fails its end is shown.
set -uo pipefail
cd "$(dirname "$0")/.."
[ $# -ge 1 ] || { echo "usage: tools/build.sh <preset> [target...]" >&2; exit 2; }
preset=$1; shift
source tools/lib.sh
require_usable_clone . || exit 1
require_own_files build || exit 1
targets=()
[ $# -gt 0 ] && targets=(--target "$@")
mkdir -p build
started=$SECONDS
printf '[build] %s: %s\n' "$preset" "$(cmake --list-presets | sed -n "s/^ *\"$preset\" *- //p")"
cmake --preset "$preset" >"build/$preset.configure.log" 2>&1 \
  || { cat "build/$preset.configure.log"; exit 1; }
# The make tool's own percentages, shown at each quarter.
cmake --build --preset "$preset" -j2 "${targets[@]}" 2>&1 | tee "build/$preset.build.log" \
  | awk -v name="$preset" '
      match($0, /^\[ *[0-9]+%\]/) {
        p = substr($0, 2, RLENGTH - 3) + 0
        while (p >= next_mark + 25 && next_mark < 75) {
          next_mark += 25; printf "[build]   %s %d%%\n", name, next_mark; fflush()
        }
      }'
if [ "${PIPESTATUS[0]}" -ne 0 ]; then
  tail -40 "build/$preset.build.log"
  printf '[build] %s FAILED (whole log: build/%s.build.log)\n' "$preset" "$preset"
  exit 1
fi
printf '[build]   %s done in %d s\n' "$preset" $((SECONDS - started))
