#!/usr/bin/env bash
# The Windows-side and end-to-end tiers on one Wine; run by test.sh through tools/with-wine:
#   tools/wine-tests.sh <log folder> <failures folder> [64] [32]
# 64: the Windows-side tests and the end-to-end tests on the 64-bit test build;
# 32: the end-to-end tests on the 32-bit product. Each run writes <log folder>/<run>.log and
# its exit code to <run>.rc; test.sh sums them up outside (the Wine 10 root has no Python).
set -uo pipefail
logs=$1 failures=$2; shift 2
mkdir -p "$logs"
winpath() { local p; p=$(realpath -m "$1"); printf 'Z:%s' "${p//\//\\}"; }

run() {  # name, program, arguments...
  local name=$1; shift
  echo "[test]   $name ..."
  SAVER_TEST_FAILURES=$(winpath "$failures/$name") tools/wine-run 64 "$@" >"$logs/$name.log" 2>&1
  echo $? >"$logs/$name.rc"
}

for build in "$@"; do
  case "$build" in
    64)
      run win-tests build/win64/tests/win/win_tests.exe
      run e2e-64 build/win64/tests/e2e/e2e_tests.exe "$(winpath build/win64/ReefholmDuskornRippen.scr)" ;;
    32)
      run e2e-32 build/win64/tests/e2e/e2e_tests.exe "$(winpath build/win32/ReefholmDuskornRippen.scr)" ;;
  esac
done
