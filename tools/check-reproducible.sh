#!/usr/bin/env bash
# Builds the product a second time in another folder, from scratch, and compares the bytes.
set -uo pipefail
cd "$(dirname "$0")/.."
source tools/lib.sh
require_own_files build || exit 1
rm -rf build/win32-again
tools/build.sh win32 saver && tools/build.sh win32-again saver || exit 1
first=$(ls build/win32/*.scr) second=$(ls build/win32-again/*.scr)
if cmp "$first" "$second"; then
  echo "same bytes: $(sha256sum "$first" | cut -c1-16)… in $first and $second"
else
  echo "the two builds differ"; exit 1
fi
