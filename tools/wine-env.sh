# The one Wine environment every test tier and the demo use. Source it, then call
#   wine_env_start [--fresh]   prefix, HOME and display ready; exports the variables below
#   wine_env_stop              ends only the wineserver and the Xvfb started here
#   wine_prefix_make <folder>  makes another prefix there, unless one is ready
# SAVER_WINE names the Wine (8, the host's, or 10, inside tools/wine-sandbox); each has its own
# folder in the build tree (build/wine8, build/wine10), since a prefix belongs to the Wine that
# made it. The prefix there serves 64-bit and 32-bit programs alike; --fresh throws the old one
# away first.

SAVER_WINE=${SAVER_WINE:-8}
WINE_ROOT=${WINE_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build/wine$SAVER_WINE}
WINE64_LOADER=/usr/lib/wine/wine64
WINE32_LOADER=/usr/bin/wine

_wine_say() { printf '[wine] %s\n' "$*"; }

_wine_start_xvfb() {
  local n
  for n in $(seq 90 199); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
  done
  Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >"$WINE_ROOT/xvfb.log" 2>&1 &
  echo $! >"$WINE_ROOT/xvfb.pid"
  for _ in $(seq 50); do
    [ -e "/tmp/.X11-unix/X$n" ] && break
    sleep 0.1
  done
  export DISPLAY=":$n"
  _wine_say "started Xvfb on $DISPLAY (pid $(cat "$WINE_ROOT/xvfb.pid"))"
}

wine_env_start() {
  mkdir -p "$WINE_ROOT"
  # Two runs in one prefix spoil each other's tests (a fresh start even deletes it under the
  # other), so a second run waits for the first. The lock is let go when this shell and what it
  # started (wineserver, Xvfb) have ended, which the sandbox makes sure of.
  exec {_wine_lock}>"$WINE_ROOT/lock"
  if ! flock -n "$_wine_lock"; then
    _wine_say "another run is using $WINE_ROOT; waiting for it to end"
    flock "$_wine_lock"
  fi
  export WINEPREFIX="$WINE_ROOT/prefix"
  export HOME="$WINE_ROOT/home"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=,winemenubuilder.exe="
  export WINE_OUTPUT_DIR="$WINE_ROOT/output"
  mkdir -p "$HOME" "$WINE_OUTPUT_DIR"
  if [ -z "${DISPLAY:-}" ]; then
    _wine_start_xvfb
  fi
  if [ "${1:-}" = "--fresh" ] && [ -d "$WINEPREFIX" ]; then
    WINEPREFIX="$WINEPREFIX" wineserver -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
  fi
  wine_prefix_make "$WINEPREFIX"
}

# Makes a prefix (64- and 32-bit) unless one is ready there, saying how far along it is.
wine_prefix_make() {
  local prefix=$1
  [ -f "$prefix/.ready" ] && return 0
  rm -rf "$prefix"
  _wine_say "making the Wine prefix $prefix (64- and 32-bit; well under a minute)"
  local started=$SECONDS
  ( while sleep 15; do _wine_say "  still making the prefix: $((SECONDS - started)) s"; done ) &
  local ticker=$!
  WINEPREFIX=$prefix WINEARCH=win64 "$WINE64_LOADER" wineboot --init >"$WINE_ROOT/wineboot.log" 2>&1 || true
  WINEPREFIX=$prefix "$WINE64_LOADER" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
    >>"$WINE_ROOT/wineboot.log" 2>&1
  WINEPREFIX=$prefix wineserver -w
  kill "$ticker" 2>/dev/null; wait "$ticker" 2>/dev/null
  touch "$prefix/.ready"
  _wine_say "prefix ready after $((SECONDS - started)) s"
}

wine_env_stop() {
  [ -n "${WINEPREFIX:-}" ] && wineserver -k 2>/dev/null
  if [ -f "$WINE_ROOT/xvfb.pid" ]; then
    kill "$(cat "$WINE_ROOT/xvfb.pid")" 2>/dev/null
    rm -f "$WINE_ROOT/xvfb.pid"
  fi
  return 0
}
