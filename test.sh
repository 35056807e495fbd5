#!/usr/bin/env bash
# Runs every test tier, installing what is missing first (Debian 12, as root):
#   ./test.sh            all tiers
#   ./test.sh native     native unit tests only (ASan, UBSan)
#   ./test.sh fuzz       the fuzz targets, briefly
#   ./test.sh wine       Windows-side and end-to-end tests under 64-bit Wine
#   ./test.sh smoke      the 32-bit product under 32-bit Wine on qemu-user
set -uo pipefail
cd "$(dirname "$0")"
tier=${1:-all}

./tools/setup-host.sh || exit 1
mkdir -p build
source tools/build-all.sh
build_all || { echo "[test] build failed"; exit 1; }

results=()
record() {  # name, status
  results+=("$(printf '%-34s %s' "$1" "$([ "$2" -eq 0 ] && echo passed || echo FAILED)")")
  [ "$2" -eq 0 ] || failed=1
}
failed=0

if [ "$tier" = all ] || [ "$tier" = native ]; then
  echo "[test] tier 1: native unit tests"
  ctest --test-dir build/native --output-on-failure
  record "native unit tests" $?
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
  echo "[test] tiers 2 and 3: Windows-side and end-to-end tests under 64-bit Wine"
  ctest --test-dir build/win64 --output-on-failure
  record "64-bit Wine: win and e2e" $?
fi

if [ "$tier" = all ] || [ "$tier" = smoke ]; then
  echo "[test] tier 4: the 32-bit product under 32-bit Wine on qemu-user"
  tools/wine-run 64 build/win64/tests/e2e/e2e_tests.exe "$(ls "$PWD"/build/win32/*.scr)" \
    --gtest_filter='Smoke*:Resources*'
  record "32-bit product smoke" $?
fi

if [ "$tier" = all ]; then
  echo "[test] the product builds to the same bytes twice"
  tools/check-reproducible.sh
  record "reproducible product" $?
fi

echo
echo "[test] summary"
printf '  %s\n' "${results[@]}"
exit $failed
