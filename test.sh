#!/usr/bin/env bash
# Runs every test tier, installing what is missing first (Debian 12, as root):
#   ./test.sh               all tiers on both Wines, then the check that two builds give the same bytes
#   ./test.sh native        native unit tests of the pure logic (ASan, UBSan)
#   ./test.sh fuzz          the fuzz targets, briefly
#   ./test.sh wine8 [64|32] Windows-side and end-to-end tests on Debian 12's Wine 8
#   ./test.sh wine10 [64|32] the same on Debian 13's Wine 10
#   ./test.sh reproducible  the product builds to the same bytes twice
# On a Wine, 64 runs only the fast tier (the Windows-side tests and the end-to-end tests on the
# 64-bit test build), 32 only the end-to-end tests on the 32-bit product; the default is both.
# Each run's whole output goes to build/test-logs/; the console shows what ran, passed and
# failed, and the last line counts every test of every tier run: "N passed, M failed". A failed
# end-to-end test keeps its output and a picture of the screen in
# build/test-failures/<wine>/<run>/<test>/.
set -uo pipefail
cd "$(dirname "$0")"
tier=${1:-all}
builds=${2:-64 32}
case "$tier" in
  all | native | fuzz | wine8 | wine10 | reproducible) ;;
  *) echo "usage: ./test.sh [native|fuzz|wine8|wine10|reproducible] [64|32]" >&2; exit 2 ;;
esac
case "$builds" in
  "64 32" | 64 | 32) ;;
  *) echo "usage: ./test.sh wine8|wine10 [64|32]" >&2; exit 2 ;;
esac

./tools/setup-host.sh || exit 1
mkdir -p build
source tools/build-all.sh
build_all || { echo "[test] build failed"; exit 1; }

logs=build/test-logs
failures=build/test-failures
counts=$logs/counts
rm -rf "$logs" "$failures"
mkdir -p "$logs"
: >"$counts"

results=()
failed=0
record() {  # name, status
  results+=("$(printf '%-52s %s' "$1" "$([ "$2" -eq 0 ] && echo passed || echo FAILED)")")
  [ "$2" -eq 0 ] || failed=1
}

# Screen pictures as PNG, which any viewer opens.
pictures_to_png() {
  local bmp
  find "$failures" -name screen.bmp 2>/dev/null | while read -r bmp; do
    convert "$bmp" "${bmp%.bmp}.png" && rm -f "$bmp"
  done
  return 0
}

# What a GoogleTest log says, for a person and for the closing count.
digest() {  # log, exit code of its run, failures folder, digest arguments...
  local log=$1 rc=$2 kept=$3; shift 3
  pictures_to_png
  python3 tools/test-digest.py "$log" --failures "$kept" --counts "$counts" "$@" || rc=1
  echo "[test]   whole output: $log"
  return "$rc"
}

if [ "$tier" = all ] || [ "$tier" = native ]; then
  echo "[test] native unit tests of the pure logic (ASan, UBSan)"
  ctest --test-dir build/native -V >"$logs/native.log" 2>&1
  digest "$logs/native.log" $? ""
  record "native unit tests" $?
fi

if [ "$tier" = all ] || [ "$tier" = fuzz ]; then
  echo "[test] fuzz targets, a short fixed time each (tools/fuzz.sh <seconds> runs them longer)"
  tools/fuzz.sh 10 | tee "$logs/fuzz.log"
  rc=${PIPESTATUS[0]}
  echo "$(grep -c 'no finding' "$logs/fuzz.log") $(grep -c 'FINDING' "$logs/fuzz.log")" >>"$counts"
  record "fuzz targets" $rc
fi

# Each Wine in a sandbox of its own, with a fresh prefix; the runs' logs are read out here.
wine_tiers() {  # 8 or 10
  local wine=$1 run rc started=$SECONDS
  case "$builds" in
    64) echo "[test] Wine $wine: Windows-side tests, end-to-end tests on the 64-bit test build" ;;
    32) echo "[test] Wine $wine: end-to-end tests on the 32-bit product" ;;
    *) echo "[test] Wine $wine: Windows-side tests, end-to-end tests on the 64-bit test build, then on the 32-bit product" ;;
  esac
  tools/with-wine --wine "$wine" --fresh tools/wine-tests.sh "$logs/wine$wine" "$failures/wine$wine" $builds
  for run in win-tests e2e-64 e2e-32; do
    [ -f "$logs/wine$wine/$run.rc" ] || continue
    rc=$(cat "$logs/wine$wine/$run.rc")
    case "$run" in
      win-tests) what="Windows-side tests, 64-bit" ;;
      e2e-64) what="end-to-end tests, 64-bit test build" ;;
      e2e-32) what="end-to-end tests, 32-bit product" ;;
    esac
    digest "$logs/wine$wine/$run.log" "$rc" "$failures/wine$wine/$run" --label "$what"
    record "Wine $wine: $what" $?
  done
  if [ -z "$(ls "$logs/wine$wine"/*.rc 2>/dev/null)" ]; then
    echo "0 1" >>"$counts"
    record "Wine $wine: the Wine environment" 1
  fi
  echo "[test] Wine $wine: $((SECONDS - started)) s"
}

for wine in 8 10; do
  if [ "$tier" = all ] || [ "$tier" = "wine$wine" ]; then wine_tiers $wine; fi
done

if [ "$tier" = all ] || [ "$tier" = reproducible ]; then
  echo "[test] the product builds to the same bytes twice"
  tools/check-reproducible.sh
  rc=$?
  echo "$((rc == 0)) $((rc != 0))" >>"$counts"
  record "reproducible product" $rc
fi

echo
echo "[test] summary"
printf '  %s\n' "${results[@]}"
if [ -n "$(find "$failures" -name output.txt 2>/dev/null)" ]; then
  echo "[test] kept from failed end-to-end tests (output.txt, screen.png):"
  find "$failures" -name output.txt -printf '  %h/\n' | sort
fi
awk '{ p += $1; f += $2; s += $3 }
     END { printf "%d passed, %d failed", p, f; if (s) printf ", %d skipped", s; print "" }' "$counts"
exit $failed
