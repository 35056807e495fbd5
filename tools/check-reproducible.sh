#!/usr/bin/env bash
# Builds the product a second time in another folder and compares the bytes.
set -uo pipefail
cd "$(dirname "$0")/.."
other=build/repro
rm -rf "$other"
cmake -S . -B "$other" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake >"$other.log" 2>&1 \
  && cmake --build "$other" -j2 --target saver >>"$other.log" 2>&1 || { tail -20 "$other.log"; exit 1; }
first=$(ls build/win32/*.scr); second=$(ls "$other"/*.scr)
if cmp "$first" "$second"; then
  echo "same bytes: $(sha256sum "$first" | cut -c1-16)… in $first and $second"
else
  echo "the two builds differ"; exit 1
fi
