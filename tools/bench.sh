#!/usr/bin/env bash
# Measures the module beside minimal programs of ours that do the same visible work, each
# figure and its reference in the same run, and prints one table, then how the figures grow
# with their work:
#
#   tools/bench.sh [--wine 8|10] [--runs N] [--runs32 N] [--idle SECONDS] [--no-32]
#
#   --wine 8|10    the Wine that runs the Windows side (default 8), see tools/run-in-wine
#   --runs N       timed pairs per figure on 64-bit Wine, timed reads per Storage.xml (default 7)
#   --runs32 N     timed pairs per figure for the 32-bit product (default 3)
#   --idle S       how long the waiting saver run and the idle preview are watched (default 10)
#   --no-32        leave out the 32-bit product's rows (its size is still measured)
#
# It first checks the clone and the machine as ./test.sh does (tools/setup-host.sh native and the
# chosen Wine; started as root, it goes on as a user without privileges). It builds what it needs
# (the win64, win32 and native-release presets), makes the pictures once under build/bench, and
# runs the Windows side in the sandbox of the chosen Wine, with a prefix of its own for each
# Wine (build/bench-wine8, build/bench-wine10); the builds, objdump and the
# native reader, which writes its own Storage.xml files, run here. The raw output of each part
# stays in build/bench/wine<8|10>/*.txt, and the printed report in report.txt beside it.
# About 4 minutes with the 32-bit rows.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
wine=8
runs=7
runs32=3
idle=10
with32=1
usage() { sed -n '2,12p' "$0" >&2; exit 2; }
arguments=("$@")
while [ $# -gt 0 ]; do
  case "$1" in
    --wine) wine=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --runs32) runs32=$2; shift 2 ;;
    --idle) idle=$2; shift 2 ;;
    --no-32) with32=0; shift ;;
    *) usage ;;
  esac
done
[ "$wine" = 8 ] || [ "$wine" = 10 ] || usage

# The native reader's benchmark and the chosen Wine, as the tiers check them.
source tools/lib.sh
require_usable_clone . || exit 1
tools/setup-host.sh native "wine$wine" >&2 || exit 1
run_unprivileged . tools/bench.sh "${arguments[@]}"
require_own_files build || exit 1

out=build/bench
raw=$out/wine$wine
mkdir -p "$raw"
say() { printf '[bench] %s\n' "$*" >&2; }

say "building the 64-bit module, the 32-bit product, their references and the native reader's benchmark"
tools/build.sh win64 saver companion saver_bench ref_launch ref_launch_registry ref_paint ref_paint_look ref_window >&2 \
  && tools/build.sh win32 saver ref_launch ref_launch_registry ref_paint ref_paint_look ref_window ref_read >&2 \
  && tools/build.sh native-release scan_bench >&2 || exit 1
scan=build/native-release/bench/scan_bench

# Tank pictures with the detail of a photograph (a seeded plasma fractal), in three sizes.
mkdir -p "$out/pictures"
for size in 640x360 1920x1080 3840x2160; do
  picture=$out/pictures/tank-$size.jpg
  [ -s "$picture" ] && continue
  say "making $picture"
  convert -size "$size" -seed 7 plasma:navy-seagreen -quality 90 "$picture" || exit 1
done

# --- the Windows side, in the sandbox with a prefix of its own ---------------------------------
wine_folder=build/bench-wine$wine
tools/run-in-wine "$wine" --folder "$wine_folder" true || exit 1
product=$(ls build/win32/*.scr)
run_side() {  # label, module, reference folder, runs, extra options...
  local label=$1 module=$2 refs=$3 n=$4; shift 4
  tools/run-in-wine "$wine" --folder "$wine_folder" wine64 build/win64/bench/saver_bench.exe \
    --build "$label" --module "$root/$module" --companion "$root/build/win64/tools/companion/rds.dat" \
    --ref-launch "$root/$refs/ref_launch.exe" --ref-launch-registry "$root/$refs/ref_launch_registry.exe" \
    --ref-paint "$root/$refs/ref_paint.exe" --ref-paint-look "$root/$refs/ref_paint_look.exe" \
    --ref-window "$root/$refs/ref_window.exe" \
    --pictures "$root/$out/pictures" --runs "$n" --idle "$idle" "$@" 2>&1
}
say "64-bit Wine $wine: $runs pairs per figure, the idle figures over $idle s"
run_side 64-bit "$(ls build/win64/*.scr)" build/win64/bench "$runs" --sizes --in-process >"$raw/win64.txt"
if [ "$with32" = 1 ]; then
  say "32-bit product on 32-bit Wine $wine: $runs32 pairs per figure"
  run_side 32-bit "$product" build/win32/bench "$runs32" >"$raw/win32.txt"
else
  : >"$raw/win32.txt"
fi

# --- the product's size and the DLLs it imports -----------------------------------------------
system_dir=$wine_folder/prefix/drive_c/windows/syswow64
imports_at_start() { i686-w64-mingw32-objdump -p "$1" | sed -n 's/^\s*DLL Name: //p' | sort -f | paste -sd' '; }
# The DLLs that the module loads on first use: named by the delay-import libraries it was
# linked with, and present in the image.
imports_on_use() {
  local def dll
  for def in build/win32/delay-imports/*.def; do
    [ -e "$def" ] || continue
    dll=$(sed -n 's/^LIBRARY //p' "$def")
    grep -qaiF "$dll" "$1" && printf '%s\n' "$dll"
  done | sort -f | paste -sd' '
}
not_system() {  # the DLLs of the list that the system folder lacks
  local dll
  for dll in $1; do
    [ -n "$(find "$system_dir" -maxdepth 1 -iname "$dll" -print -quit)" ] || printf '%s ' "$dll"
  done
}
reference=build/win32/bench/ref_read.exe
product_bytes=$(stat -c %s "$product")
reference_bytes=$(stat -c %s "$reference")
{
  awk -v a="$product_bytes" -v b="$reference_bytes" 'BEGIN {
    printf "| size of the 32-bit product | 32-bit | %d bytes | %d bytes | %.3f | at most 400,000 bytes | %s |\n",
           a, b, a / b, a <= 400000 ? "yes" : "**no**" }'
  start=$(imports_at_start "$product")
  on_use=$(imports_on_use "$product")
  missing=$(not_system "$start $on_use")
  printf '| DLLs the 32-bit product imports | 32-bit | at start: %s; on first use: %s | %s | - | system DLLs only | %s |\n' \
    "$start" "$on_use" "$(imports_at_start "$reference")" "$([ -z "$missing" ] && echo yes || echo "**no**: $missing")"
} >"$raw/size.txt"

# --- the Storage.xml reader, natively ------------------------------------------------------------
say "the Storage.xml reader at 10 and 100 MB, natively"
"$scan" "$out/storage" "$runs" >"$raw/native.txt"

# --- one table ----------------------------------------------------------------------------------
# The measuring program's own lines only: the table's rows, and the indented lines of how the
# figures grow (the raw files may also hold Wine's messages).
{
echo
# 32-bit programs run on qemu-user where it is registered for them, else on the kernel itself.
if grep -qx enabled /proc/sys/fs/binfmt_misc/qemu-i386 2>/dev/null; then
  runs_32=" on qemu-user $(dpkg-query -W -f='${Version}' qemu-user 2>/dev/null)"
else
  runs_32=" on the kernel itself"
fi
echo "Figures of $(date -u '+%Y-%m-%d %H:%M UTC'); $(tools/run-in-wine "$wine" --folder "$wine_folder" wine64 --version), 32-bit programs$runs_32, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| figure | build | measured: median (min-max) | reference, same run: median (min-max) | ratio, pair by pair: median (min-max) | target | met |"
echo "|---|---|---|---|---|---|---|"
grep -h '^|' "$raw/win64.txt" "$raw/win32.txt" "$raw/size.txt" "$raw/native.txt"
echo
echo "How the figures grow with their work, and where the time goes:"
grep -h '^  ' "$raw/win64.txt" "$raw/win32.txt" "$raw/native.txt"
} | tee "$raw/report.txt"
say "the report is also in $raw/report.txt"
