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
cat >dist/INSTALL.txt <<TXT
$name: a screen-saver module for Windows (32-bit x86; runs on 32- and 64-bit Windows).

Install
  1. Put the product's companion program rds.dat in its install folder: the folder named by
     the text value InstallPath under
     HKEY_CURRENT_USER\\Software\\Corvane Entertainment\\Reefholm Duskorn Rippen Screensaver,
     or else the folder that holds $name itself.
  2. Right-click $name and choose Install. Or copy it to C:\\Windows\\System32 on 32-bit
     Windows, or to C:\\Windows\\SysWOW64 on 64-bit Windows, and pick it in the screen saver
     settings.

Use
  Settings: the screen saver settings' Settings button (or "$name /c") opens the dialog with
  the music and sound volumes and "Show current time"; OK stores them under the key above.
  Preview: the screen saver settings show the picture in their small preview.
  Test: the Preview button (or "$name /s") starts rds.dat with /screensaver.

The module shows no message of its own, writes no log and always exits with code 0.
Check the file: sha256sum -c SHA256SUMS
TXT
echo "[release] dist/$name  $(cut -c1-16 dist/SHA256SUMS)…"
