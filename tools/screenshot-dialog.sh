#!/usr/bin/env bash
# Photographs the module's settings dialog as it opens with the default settings:
#   tools/screenshot-dialog.sh [module.scr] [picture.png]
# (defaults: the 64-bit build's module, docs/settings-dialog.png). Runs in the project's Wine
# environment on a display of its own and crops the screen to the dialog's window. Not to be
# run while the Wine tests of the same work tree run: it shares their prefix.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
module=$(realpath "${1:-$root/build/win64/ReefholmDuskornRippen.scr}")
out=$(realpath -m "${2:-$root/docs/settings-dialog.png}")
caption="Reefholm Frostide Screensaver Settings"
[ -f "$module" ] || { echo "screenshot: no module at $module" >&2; exit 1; }
case "$(file -b "$module")" in
  *x86-64*) loader=/usr/lib/wine/wine64 ;;
  *) loader=/usr/bin/wine ;;
esac

source "$root/tools/wine-env.sh"
unset DISPLAY
wine_env_start

reg() { /usr/lib/wine/wine64 reg "$@" >/dev/null 2>&1; }
frame_key="HKCU\\Software\\Wine\\AppDefaults\\$(basename "$module")"
product_maker_key="HKCU\\Software\\Corvane Entertainment"
# Wine here does not find the fonts it ships, so it draws the caption's close box with a
# letter instead of Marlett's cross: offer Marlett through fontconfig while the picture is
# taken. (Wine's own Tahoma stays out: its glyphs are wider than the labels' room in the
# template, and the tests see the same fallback face as this picture.)
export XDG_DATA_HOME="$WINE_ROOT/screenshot-fonts"
cleanup() {
  reg delete "$frame_key" /f
  reg delete "$product_maker_key" /f
  wine_env_stop
  rm -rf "$XDG_DATA_HOME"
}
trap cleanup EXIT
mkdir -p "$XDG_DATA_HOME/fonts"
ln -sf /usr/share/wine/fonts/marlett.ttf "$XDG_DATA_HOME/fonts/"

# With no window manager on Xvfb, Wine draws the window frame itself only when told to.
reg add "$frame_key\\X11 Driver" /v Decorated /d N /f
reg delete "$product_maker_key" /f

"$loader" "$module" /c &
wine_pid=$!
window=$(timeout 180 xdotool search --sync --name "$caption" | head -1)
[ -n "$window" ] || { echo "screenshot: the dialog did not show" >&2; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove 0 0

# Take pictures until two in a row are the same: the dialog has finished painting.
mkdir -p "$(dirname "$out")"
shot="$WINE_ROOT/screenshot.png"
previous=
for _ in $(seq 50); do
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -strip "$shot"
  current=$(md5sum <"$shot")
  [ "$current" = "$previous" ] && break
  previous=$current
done
mv "$shot" "$out"
echo "screenshot: ${WIDTH}x${HEIGHT} written to $out"

# Esc, with the pointer on the dialog's frame so that the key reaches it.
xdotool mousemove $((X + 10)) $((Y + HEIGHT - 3)) key Escape
wait "$wine_pid"
