#!/usr/bin/env bash
# Runs every test tier, installing what is missing first (Debian 12, as root):
#   ./test.sh            all tiers, then the check that two builds give the same bytes
#   ./test.sh native     tier 1: native unit tests (ASan, UBSan)
#   ./test.sh fuzz       the fuzz targets, briefly
#   ./test.sh wine       tiers 2 and 3: Windows-side and end-to-end tests under 64-bit Wine
#   ./test.sh smoke      tier 4: the 32-bit product under 32-bit Wine on qemu-user
# Each tier's whole output goes to build/test-logs/; the console shows what ran, what passed
# and what failed. A failed end-to-end test keeps its output and a picture of the screen in
# build/test-failures/<test>/ (build/test-failures/32-bit/<test>/ for tier 4).
set -uo pipefail
cd "$(dirname "$0")"
tier=${1:-all}
case "$tier" in
  all | native | fuzz | wine | smoke) ;;
  *) echo "usage: ./test.sh [native|fuzz|wine|smoke]" >&2; exit 2 ;;
esac

./tools/setup-host.sh || exit 1
mkdir -p build
source tools/build-all.sh
build_all || { echo "[test] build failed"; exit 1; }

logs=build/test-logs
failures=build/test-failures
rm -rf "$logs" "$failures"
mkdir -p "$logs"

results=()
failed=0
record() {  # name, status
  results+=("$(printf '%-36s %s' "$1" "$([ "$2" -eq 0 ] && echo passed || echo FAILED)")")
  [ "$2" -eq 0 ] || failed=1
}

# Screen pictures as PNG, which any viewer opens.
pictures_to_png() {
  local bmp
  for bmp in "$failures"/*/screen.bmp "$failures"/*/*/screen.bmp; do
    [ -f "$bmp" ] && convert "$bmp" "${bmp%.bmp}.png" && rm -f "$bmp"
  done
  return 0
}

# Runs the CTest tests of a build, showing CTest's line per program as it ends, then the digest.
ctest_tier() {  # name, build folder, log
  local log=$3 rc
  : >"$log"
  ctest --test-dir "$2" -V >"$log" 2>&1 &
  local pid=$!
  tail -n +1 -f --pid=$pid "$log" 2>/dev/null | grep --line-buffered -E '^ *[0-9]+/[0-9]+ Test' | sed 's/^ */[test]   /'
  wait $pid; rc=$?
  pictures_to_png
  python3 tools/test-digest.py "$log" --failures "$failures" || rc=1
  echo "[test]   whole output: $log"
  record "$1" $rc
}

if [ "$tier" = all ] || [ "$tier" = native ]; then
  echo "[test] tier 1: native unit tests of the pure logic (ASan, UBSan)"
  ctest_tier "tier 1: native unit tests" build/native "$logs/native.log"
fi

if [ "$tier" = all ] || [ "$tier" = fuzz ]; then
  echo "[test] fuzz targets, a short fixed time each (tools/fuzz.sh <seconds> runs them longer)"
  tools/fuzz.sh 10
  record "fuzz targets" $?
fi

if [ "$tier" != native ] && [ "$tier" != fuzz ]; then
  source tools/wine-env.sh
  trap wine_env_stop EXIT
  wine_env_start --fresh
fi

if [ "$tier" = all ] || [ "$tier" = wine ]; then
  echo "[test] tiers 2 and 3: Windows-side tests (win_tests) and end-to-end tests (e2e_tests) under 64-bit Wine"
  ctest_tier "tiers 2-3: 64-bit Wine" build/win64 "$logs/wine.log"
fi

if [ "$tier" = all ] || [ "$tier" = smoke ]; then
  echo "[test] tier 4: the 32-bit product under 32-bit Wine on qemu-user (Smoke.*, Resources.*)"
  SAVER_TEST_FAILURES=$PWD/$failures/32-bit tools/wine-run 64 build/win64/tests/e2e/e2e_tests.exe \
    "$(ls "$PWD"/build/win32/*.scr)" --gtest_filter='Smoke*:Resources*' >"$logs/smoke.log" 2>&1
  rc=$?
  pictures_to_png
  python3 tools/test-digest.py "$logs/smoke.log" --label "e2e_tests on the 32-bit product" \
    --failures "$failures/32-bit" || rc=1
  echo "[test]   whole output: $logs/smoke.log"
  record "tier 4: 32-bit product smoke" $rc
fi

if [ "$tier" = all ]; then
  echo "[test] the product builds to the same bytes twice"
  tools/check-reproducible.sh
  record "reproducible product" $?
fi

echo
echo "[test] summary"
printf '  %s\n' "${results[@]}"
if [ -n "$(find "$failures" -name output.txt 2>/dev/null)" ]; then
  echo "[test] kept from failed end-to-end tests (output.txt, screen.png):"
  find "$failures" -name output.txt -printf '  %h/\n' | sort
fi
exit $failed
