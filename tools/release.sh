#!/usr/bin/env bash
# Makes dist/: the product .scr, its SHA-256 and the install steps, from a fresh 32-bit build.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/build.sh win32 saver
rm -rf dist && mkdir -p dist
product=$(ls build/win32/*.scr)
cp "$product" dist/
name=$(basename "$product")
(cd dist && sha256sum "$name" >SHA256SUMS)
# The install steps are the README's section "Installing on Windows", as plain text.
{
  echo "$name: a screen-saver module for Windows (32-bit x86; runs on 32- and 64-bit Windows)."
  awk '/^## / { inside = ($0 == "## Installing on Windows") ; next } inside' README.md | sed 's/\*\*//g; s/`//g'
  echo "Check the file: sha256sum -c SHA256SUMS"
} >dist/INSTALL.txt
echo "[release] dist/$name  $(cut -c1-16 dist/SHA256SUMS)…"
