#!/usr/bin/env bash
# Runs the test tiers, after checking that the machine has what they need (Debian 12):
#   ./test.sh               all tiers on both Wines, then the check that two builds give the same bytes
#   ./test.sh native        native unit tests of the pure logic (ASan, UBSan)
#   ./test.sh fuzz          the fuzz targets, briefly
#   ./test.sh wine8 [64|32] Windows-side and end-to-end tests on Debian 12's Wine 8
#   ./test.sh wine10 [64|32] the same on Debian 13's Wine 10
#   ./test.sh reproducible  the product builds to the same bytes twice
#   ./test.sh quick         one start of each mode (the Smoke tests), the 32-bit product on Wine 8:
#                           a first look after a change; not part of the whole run
# On a Wine, 64 runs only the fast tier (the Windows-side tests and the end-to-end tests on the
# 64-bit test build), 32 only the end-to-end tests on the 32-bit product; the default is both.
#
# tools/setup-host.sh checks first for what the chosen tier needs. Run as root, it installs
# what is missing (everything on a fresh machine); run as any other user, it names what is
# missing and the command that installs it. Once it is there, every tier runs as any user.
# Started as root, the script goes on after the set-up as a user without privileges (the
# clone's owner, or reefholm-saver in a clone of root's), so no test program runs as root.
# Only the wine10 tier and the whole run need the Wine 10 root.
#
# Each run of the script keeps its logs in a folder of its own, build/test-logs/<start time>/
# (build/test-logs/latest names the last one): each GoogleTest run's output (native.log,
# wine8/e2e-64.log and so on) with its JUnit XML beside it. The console shows a line as each
# test suite ends, each failed test, and GoogleTest's own summary of the run; last comes a
# line over every test of every tier: "N passed, M failed", with ", K skipped" after it when a
# test skipped. A test program that runs no test at all (its filter matched none) fails.
# A failed end-to-end test keeps a picture of the screen at its first failure, in a folder
# beside its run's log: <wine>/<run>/<suite>.<test>/screen.png.
set -uo pipefail
cd "$(dirname "$0")"
source tools/lib.sh
tier=${1:-all}
builds=${2:-64 32}
# What each tier needs of the machine (tools/setup-host.sh).
case "$tier" in
  all) needs=all ;;
  native | fuzz | wine8 | wine10) needs=$tier ;;
  quick) needs=wine8 ;;
  reproducible) needs=windows ;;
  *) echo "usage: ./test.sh [native|fuzz|wine8|wine10|reproducible|quick] [64|32]" >&2; exit 2 ;;
esac
case "$builds" in
  "64 32" | 64 | 32) ;;
  *) echo "usage: ./test.sh wine8|wine10 [64|32]" >&2; exit 2 ;;
esac
# The quick tier is not part of the whole run.
runs() { [ "$tier" = "$1" ] || { [ "$tier" = all ] && [ "$1" != quick ]; }; }

require_usable_clone . || exit 1
./tools/setup-host.sh $needs || exit 1
run_unprivileged . test.sh "$@"
require_own_files build || exit 1
# The fuzz targets and the reproducibility check build what they need themselves.
if runs native; then tools/build.sh native || exit 1; fi
if runs wine8 || runs wine10 || runs quick; then
  # The 32-bit build makes the product only: its tests run from the 64-bit build.
  tools/build.sh win64 && tools/build.sh win32 saver || exit 1
fi

# The logs and pictures of earlier runs stay; a second run started in the same second takes the
# next one.
mkdir -p build/test-logs || exit 1
logs=build/test-logs/$(date +%Y%m%d-%H%M%S)
mkdir "$logs" 2>/dev/null || { sleep 1; logs=build/test-logs/$(date +%Y%m%d-%H%M%S); mkdir "$logs"; } || exit 1
ln -sfn "${logs##*/}" build/test-logs/latest
echo "[test] this run's logs: $logs (build/test-logs/latest)"
# The tests expect a screen of their own with no window manager: always a private Xvfb.
unset DISPLAY

passed=0 failed=0 skipped=0
results=()
result() {  # what, passed, failed, skipped
  passed=$((passed + $2)) failed=$((failed + $3)) skipped=$((skipped + $4))
  local counts="$2 passed"
  [ "$3" -eq 0 ] || counts+=", $3 FAILED"
  [ "$4" -eq 0 ] || counts+=", $4 skipped"
  results+=("$(printf '%-56s %s' "$1" "$counts")")
}

# Shows a GoogleTest run while it goes: a line as each test suite ends, each failed test, the
# sandbox's own messages, and at the end GoogleTest's summary with the failed tests' names.
follow() {  # log, process to wait for
  tail -n +1 -s 0.5 -F --pid="$2" "$1" 2>/dev/null | awk '
    { sub(/\r$/, "") }
    /^\[==========\] [0-9]+ tests? from .* ran\./ { summary = 1 }
    summary || /^\[----------\] .* total\)$/ || /^\[  FAILED  \] .* \([0-9]+ ms\)$/ || /^\[wine\]/ {
      print "[test]     " $0; fflush()
    }'
}

# The count GoogleTest's summary gives in a line such as "[  PASSED  ] 28 tests." or
# "[  FAILED  ] 1 test, listed below:"; 0 when there is no such line.
summary_count() {  # log, PASSED|FAILED|SKIPPED
  local n
  n=$(sed -n "s/^\[  $2 *\] \([0-9]*\) tests\?[.,].*/\1/p" "$1" | tail -1)
  echo "${n:-0}"
}

# Runs one GoogleTest program, shows it as it goes, and counts its tests. A run that never
# reached its summary (it crashed, or never started) counts as one failed test, and so does a
# run whose tests passed but whose exit code says otherwise.
gtest_run() {  # what, log, command...
  local what=$1 log=$2 pid code
  shift 2
  echo "[test]   $what"
  "$@" >"$log" 2>&1 &
  pid=$!
  follow "$log" "$pid"
  wait "$pid"
  code=$?
  local p f s
  p=$(summary_count "$log" PASSED) f=$(summary_count "$log" FAILED) s=$(summary_count "$log" SKIPPED)
  # A run made for the tests that skip elsewhere (skips_fail set) fails each test it skips.
  if [ -n "${skips_fail:-}" ] && [ "$s" -gt 0 ]; then
    echo "[test]     $s skipped, which this run is there to run: counted as failed"
    f=$((f + s)) s=0
  fi
  if ! grep -q '^\[==========\] [0-9]* tests\? from .* ran\.' "$log"; then
    echo "[test]     ended before its summary, exit code $code; its last lines:"
    tail -5 "$log" | sed 's/^/[test]       /'
    f=$((f + 1))
  elif [ $((p + f + s)) -eq 0 ]; then
    echo "[test]     ran no test: its filter matched none, counted as one failed"
    f=1
  elif [ "$code" -ne 0 ] && [ "$f" -eq 0 ]; then
    echo "[test]     its tests passed, but it ended with exit code $code"
    f=1
  fi
  echo "[test]     output: $log"
  result "$what" "$p" "$f" "$s"
}

# Screen pictures of failed tests as PNG, which any viewer opens. The sandbox wrote them, so
# they are read as data: plain files only, never through a link, decoded as BMP whatever their
# bytes say, by names that may hold any byte.
pictures_to_png() {  # folder
  local bmp png
  while IFS= read -r -d '' bmp; do
    png=${bmp%.bmp}.png
    rm -f "$png"
    if convert bmp:- png:- <"$bmp" >"$png"; then rm -f "$bmp"; else rm -f "$png"; fi
  done < <(find "$1" -type f -name screen.bmp -print0)
}

if runs native; then
  echo "[test] native unit tests of the pure logic (ASan, UBSan)"
  gtest_run "native unit tests" "$logs/native.log" \
    build/native/tests/unit/unit_tests --gtest_output="xml:$logs/native.xml"
  # The check configures the Windows and fuzz builds too: the whole run has their compilers, the
  # native tier alone may not, and then it says so and counts the check as skipped.
  citations="tests and fuzz targets cited by the docs"
  if [ "$tier" = native ] && ! lacking=$(tools/setup-host.sh windows fuzz 2>&1); then
    echo "[test] the citation check was not run, as it needs the Windows and fuzz compilers: ${lacking##*\[setup\] }"
    result "$citations (not run)" 0 0 1
  else
    echo "[test] the tests and fuzz targets the docs cite are ones the builds compile"
    if tools/check-doc-citations.sh; then result "$citations" 1 0 0; else result "$citations" 0 1 0; fi
  fi
fi

if runs fuzz; then
  echo "[test] fuzz targets, a short fixed time each (tools/fuzz.sh <seconds> runs them longer)"
  tools/fuzz.sh 10 | tee "$logs/fuzz.log"
  code=${PIPESTATUS[0]}
  clean=$(grep -c 'no finding' "$logs/fuzz.log") found=$(grep -c 'FINDING' "$logs/fuzz.log")
  # A build that failed has run no target.
  [ "$code" -ne 0 ] && [ "$found" -eq 0 ] && found=1
  result "fuzz targets" "$clean" "$found" 0
fi

# One test program on one Wine, in a sandbox of its own; the first run on each Wine makes a
# fresh prefix. Besides its prefix, the program may write only its XML report and a folder for
# the pictures of its failed tests; the logs are written here, where it cannot reach them.
wine_run() {  # wine, what, run name, program, arguments...
  local wine=$1 what=$2 name=$3
  shift 3
  local dir=$logs/wine$wine pictures=$logs/wine$wine/$name
  mkdir -p "$dir" "$pictures"
  : >"$dir/$name.xml"
  export SAVER_TEST_FAILURES
  SAVER_TEST_FAILURES=$(winpath "$pictures")
  gtest_run "Wine $wine: $what" "$dir/$name.log" tools/run-in-wine "$wine" "${fresh[@]}" \
    --writable "$dir/$name.xml" --writable "$pictures" wine64 "$@" --gtest_output="xml:$(winpath "$dir/$name.xml")"
  fresh=()
  pictures_to_png "$pictures"
  rmdir "$pictures" 2>/dev/null
  if [ -n "$(find "$pictures" -name screen.png 2>/dev/null)" ]; then
    echo "[test]     screen of each failed test: $pictures/<suite>.<test>/screen.png"
  fi
}

# The end-to-end program gets the module to drive as a Windows path. The tests that need the
# system code page to be a double-byte one run once more in a Japanese locale, where each Wine
# process takes code page 932 (tools/setup-host.sh makes the locale); there a skip, which a
# locale that gave another code page would cause, is a failure.
wine_tests() {  # wine
  local wine=$1 started=$SECONDS build
  fresh=(--fresh)
  echo "[test] Wine $wine"
  for build in $builds; do
    case "$build" in
      64)
        wine_run "$wine" "Windows-side tests, 64-bit" win-tests build/win64/tests/win/win_tests.exe
        e2e_runs "$wine" "64-bit test build" 64 ;;
      32)
        e2e_runs "$wine" "32-bit product" 32 ;;
    esac
  done
  echo "[test] Wine $wine: $((SECONDS - started)) s"
}
e2e_runs() {  # wine, what, 64|32
  local module
  module=$(winpath "build/win$3/ReefholmDuskornRippen.scr")
  wine_run "$1" "end-to-end tests, $2" "e2e-$3" build/win64/tests/e2e/e2e_tests.exe "$module"
  skips_fail=1 LC_ALL=ja_JP.UTF-8 wine_run "$1" "end-to-end tests in code page 932, $2" "e2e-$3-cp932" \
    build/win64/tests/e2e/e2e_tests.exe "$module" --gtest_filter='SaverRun.InstallFolderEndingInADoubleByte*'
}
for wine in 8 10; do
  if runs "wine$wine"; then wine_tests "$wine"; fi
done

if runs quick; then
  echo "[test] quick: one start of each mode, the 32-bit product on Wine 8 (the Smoke tests)"
  fresh=()
  wine_run 8 "Smoke tests, 32-bit product" smoke-32 build/win64/tests/e2e/e2e_tests.exe \
    "$(winpath build/win32/ReefholmDuskornRippen.scr)" --gtest_filter='Smoke*'
fi

if runs reproducible; then
  echo "[test] the product builds to the same bytes twice"
  if tools/check-reproducible.sh; then result "reproducible product" 1 0 0; else result "reproducible product" 0 1 0; fi
fi

echo
echo "[test] summary"
printf '  %s\n' "${results[@]}"
printf '%d passed, %d failed' "$passed" "$failed"
[ "$skipped" -eq 0 ] || printf ', %d skipped' "$skipped"
echo
[ "$failed" -eq 0 ]
