#!/usr/bin/env bash
# Builds the product and runs it under Wine, as Windows would start it (Debian 12, as root).
set -uo pipefail
cd "$(dirname "$0")"

./tools/setup-host.sh || exit 1
mkdir -p build
source tools/build-all.sh
build_all || exit 1

source tools/wine-env.sh
trap wine_env_stop EXIT
wine_env_start

product=$(ls "$PWD"/build/win32/*.scr)
key='HKCU\Software\Corvane Entertainment\Reefholm Duskorn Rippen Screensaver'
"$WINE64_LOADER" reg delete "$key" /f >/dev/null 2>&1

for tail in "/c" "/s" "/p 0" "/a 1"; do
  echo "[demo] starting the 32-bit product with $tail (about a minute on qemu-user)"
  # shellcheck disable=SC2086  # the switch and its number are two arguments, as Windows passes them
  timeout 600 "$WINE32_LOADER" "$product" $tail >"$WINE_OUTPUT_DIR/demo.log" 2>&1
  echo "[demo]   exit code $?"
done

echo "[demo] the product's settings key after those starts:"
"$WINE64_LOADER" reg query "$key" 2>&1 | tr -d '\r' | sed 's/^/[demo]   /'
