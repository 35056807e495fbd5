#!/usr/bin/env bash
# Shows the 32-bit product at work under Wine, as Windows starts it (Debian 12, as root):
#   1. /c   the settings dialog
#   2. /p   the preview, inside a stand-in for the Display control panel, at two sizes
#   3. /s   the saver run: the companion stand-in rds.dat, started from the install folder
# With DISPLAY set it runs on that display and waits for you at each stage. Without one it
# runs on a virtual display (Xvfb), takes a screenshot of each stage and prints where it is
# (build/demo/, or the folder in DEMO_SCREENSHOTS).
set -uo pipefail
cd "$(dirname "$0")"
root=$PWD

./tools/setup-host.sh || exit 1
mkdir -p build
source tools/build-all.sh
build_demo || exit 1

say() { printf '[demo] %s\n' "$*"; }
interactive=0
[ -n "${DISPLAY:-}" ] && interactive=1
shots=$(realpath -m "${DEMO_SCREENSHOTS:-build/demo}")
work=$root/build/demo-work
rm -rf "$work" && mkdir -p "$work"
[ $interactive -eq 1 ] || mkdir -p "$shots"

source tools/wine-env.sh
winpath() { local p; p=$(realpath -m "$1"); printf 'Z:%s' "${p//\//\\}"; }
reg() { "$WINE64_LOADER" reg "$@" >>"$work/reg.log" 2>&1; }

product=$root/build/win32/ReefholmDuskornRippen.scr
module=$(basename "$product")
panel_exe=$root/build/win64/tools/display_panel.exe
companion=$root/build/win64/tools/companion/rds.dat
key='HKCU\Software\Corvane Entertainment\Reefholm Duskorn Rippen Screensaver'
install_dir='C:\Program Files (x86)\Corvane\Reefholm Duskorn Rippen'

cleanup() {
  reg delete "HKCU\\Software\\Wine\\AppDefaults\\$module" /f
  reg delete 'HKCU\Software\Wine\AppDefaults\display_panel.exe' /f
  reg delete 'HKCU\Software\Corvane Entertainment' /f
  [ -n "${preview_prefix:-}" ] && WINEPREFIX=$preview_prefix wineserver -k 2>/dev/null
  wine_env_stop
}
trap cleanup EXIT
wine_env_start

# Wine here does not find the fonts it ships, so the caption's close box would show a letter
# instead of Marlett's cross: offer Marlett through fontconfig.
export XDG_DATA_HOME=$work/fonts
mkdir -p "$XDG_DATA_HOME/fonts"
ln -sf /usr/share/wine/fonts/marlett.ttf "$XDG_DATA_HOME/fonts/"
if [ $interactive -eq 0 ]; then
  # No window manager on Xvfb: Wine draws the window frames itself only when told to.
  reg add "HKCU\\Software\\Wine\\AppDefaults\\$module\\X11 Driver" /v Decorated /d N /f
  reg add 'HKCU\Software\Wine\AppDefaults\display_panel.exe\X11 Driver' /v Decorated /d N /f
  say "no DISPLAY: running on Xvfb ($DISPLAY); screenshots go to $shots"
else
  say "running on your display $DISPLAY; each stage waits for you"
fi
reg delete 'HKCU\Software\Corvane Entertainment' /f

# --- helpers -------------------------------------------------------------------------------

# The first X window whose name matches, waiting up to `seconds` for it.
find_window() {  # name regex, seconds
  timeout "$2" xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -1
}

window_geometry() {  # X window -> X Y WIDTH HEIGHT variables
  eval "$(xdotool getwindowgeometry --shell "$1")"
}

# Takes pictures of a part of the screen until two in a row are the same and `ready` accepts
# the picture (or 60 s have passed): the windows have finished painting.
photograph() {  # crop geometry, output file, [ready command taking the picture's path]
  local crop=$1 out=$2 ready=${3:-true} shot=$work/shot.png previous= current
  for _ in $(seq 120); do
    sleep 0.5
    import -window root -crop "$crop" +repage -strip "$shot" 2>/dev/null || continue
    current=$(md5sum <"$shot")
    if [ "$current" = "$previous" ] && $ready "$shot"; then break; fi
    previous=$current
  done
  mv "$shot" "$out"
  say "  screenshot: $out"
}

# Keys to a Wine window: with no window manager, the key reaches the window under the pointer.
keys_to() {  # X window, xdotool key arguments...
  local window=$1; shift
  window_geometry "$window"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + 8)) sleep 0.3 key --delay 80 "$@"
}

exit_codes=()
note_exit() {  # stage, exit code
  exit_codes+=("$(printf '%-44s exit code %s' "$1" "$2")")
  say "  the module ended with exit code $2"
}

wait_for_person() {
  [ $interactive -eq 1 ] || return 0
  read -r -p "[demo] $1 " _ </dev/tty
}

show_settings() {
  local name value
  for name in MusicVolume SoundVolume ShowCurrentTime; do
    value=$("$WINE64_LOADER" reg query "$key" /v "$name" 2>/dev/null | tr -d '\r' \
      | awk -v n="$name" '$1 == n { print $3 }')
    if [ -n "$value" ]; then say "    $name = $((value))"; else say "    $name: not stored"; fi
  done
}

# --- 1. the settings dialog ------------------------------------------------------------------

stage_dialog() {
  say "1. settings dialog: $module /c (the 32-bit start takes a second or two)"
  "$WINE32_LOADER" "$product" /c >"$work/dialog.log" 2>&1 &
  local pid=$! window
  window=$(find_window '^Reefholm Frostide Screensaver Settings$' 180)
  if [ -z "$window" ]; then say "  the dialog did not show"; kill "$pid"; return 1; fi
  if [ $interactive -eq 1 ]; then
    say "  move the sliders, tick or clear the box, then press OK (stores them) or Cancel"
  else
    window_geometry "$window"
    xdotool mousemove 0 0
    photograph "${WIDTH}x${HEIGHT}+${X}+${Y}" "$shots/settings-dialog.png"
    # The music slider has the focus.
    say "  pressing Page Down on the music slider, Tab, Page Up on the sound slider, Enter (OK)"
    keys_to "$window" Next Tab Prior Return
  fi
  wait "$pid"
  note_exit "/c   settings dialog" $?
  say "  the product's settings in the registry now:"
  show_settings
}

# --- 2. the preview ----------------------------------------------------------------------------

# The preview parent is the window of a Wine virtual desktop of the monitor's size, and the
# desktop's X window is moved into the panel's monitor: Wine 8 does not show a child window
# drawn over another process's window, so the panel's own monitor cannot be the parent on
# screen. The virtual desktops run in a prefix of their own, because each one sets the screen
# size that every later program of its prefix sees.
preview_prefix=$WINE_ROOT/preview-prefix
in_preview_prefix() { WINEPREFIX=$preview_prefix "$@"; }

# The picture has many colours; the empty desktop has one.
screen_painted() {
  local sx sy w h
  read -r sx sy w h <"$panel_geometry"
  [ "$(convert "$1" -crop "${w}x${h}+$((sx - X))+$((sy - Y))" +repage -format %k info:)" -gt 16 ]
}

stage_preview() {  # width, height
  local w=$1 h=$2 desktop="ReefholmPreview${1}x${2}" event="ReefholmDemoPreviewEnd"
  local report=$work/preview-$w.txt release=$work/release-monitor-$w.sh
  panel_geometry=$work/panel-$w.txt
  say "2. preview at ${w}x${h}: $module /p <window>, in a stand-in for the Display control panel"
  rm -f "$panel_geometry" "$report" "$release"
  "$WINE64_LOADER" "$panel_exe" panel "$(winpath "$product")" "$w" "$h" "$(winpath "$panel_geometry")" \
    "/bin/sh \"$release\"" >"$work/panel-$w.log" 2>&1 &
  local panel_pid=$!
  in_preview_prefix "$WINE64_LOADER" explorer "/desktop=$desktop,${w}x${h}" "$panel_exe" preview \
    "$(winpath "$product")" "$event" "$(winpath "$report")" >"$work/preview-$w.log" 2>&1 &
  local preview_pid=$!
  local panel screen
  panel=$(find_window '^Display Properties$' 60)
  screen=$(find_window "^$desktop - Wine desktop\$" 60)
  for _ in $(seq 100); do [ -s "$panel_geometry" ] && break; sleep 0.1; done
  if [ -n "$panel" ] && [ -n "$screen" ] && [ -s "$panel_geometry" ]; then
    local sx sy
    read -r sx sy _ _ <"$panel_geometry"
    window_geometry "$panel"
    # Unmapped while it moves, so that the panel is not asked to repaint the place it leaves.
    xdotool windowunmap --sync "$screen" windowreparent "$screen" "$panel" \
      windowmove "$screen" $((sx - X)) $((sy - Y)) windowmap "$screen"
    # Run by the panel when it closes: the desktop goes back to the root window first, as an
    # X window inside the panel's would be destroyed with it, under the feet of Wine.
    printf 'xdotool windowunmap --sync %s windowreparent %s %s\n' "$screen" "$screen" \
      "$(xwininfo -root | awk '/Window id:/ { print $4 }')" >"$release"
    if [ $interactive -eq 1 ]; then
      say "  the panel's Settings and Preview buttons start the module with /c:<panel> and /s"
      say "  close the panel (OK, Cancel or Esc) to go on"
    else
      window_geometry "$panel"
      xdotool mousemove 0 0
      photograph "${WIDTH}x${HEIGHT}+${X}+${Y}" "$shots/preview-${w}x${h}.png" screen_painted
      keys_to "$panel" Escape
    fi
  else
    say "  the panel or the preview's desktop did not show"
    kill "$panel_pid" 2>/dev/null
  fi
  wait "$panel_pid"
  # The control panel ends a preview by destroying its parent; a desktop window cannot be
  # destroyed, so the stand-in closes the module's window, which ends the preview the same way.
  in_preview_prefix timeout 60 "$WINE64_LOADER" explorer "/desktop=$desktop,${w}x${h}" "$panel_exe" end \
    "$event" >>"$work/preview-$w.log" 2>&1
  wait "$preview_pid"
  local code
  code=$(sed -n 's/^exit_code=//p' "$report" 2>/dev/null)
  note_exit "/p   preview ${w}x${h}" "${code:-unknown}"
}

# --- 3. the saver run ------------------------------------------------------------------------

stage_run() {
  local folder="$WINEPREFIX/drive_c/Program Files (x86)/Corvane/Reefholm Duskorn Rippen"
  mkdir -p "$folder"
  cp "$companion" "$folder/rds.dat"
  reg add "$key" /v InstallPath /t REG_SZ /d "$install_dir" /f
  say "3. saver run: $module /s starts rds.dat /screensaver in InstallPath"
  say "  InstallPath = $install_dir (holds the companion stand-in rds.dat)"
  "$WINE32_LOADER" "$product" /s >"$work/run.log" 2>&1 &
  local pid=$! scene
  scene=$(find_window '^rds.dat stand-in$' 180)
  if [ -z "$scene" ]; then say "  the companion did not show"; kill "$pid"; return 1; fi
  if [ $interactive -eq 1 ]; then
    say "  the companion runs full screen: press a key or move the mouse to end it"
  else
    sleep 2
    window_geometry "$scene"
    photograph "${WIDTH}x${HEIGHT}+${X}+${Y}" "$shots/saver-run.png"
    say "  pressing a key: the companion ends, and then the module"
    keys_to "$scene" space
  fi
  wait "$pid"
  note_exit "/s   saver run" $?
}

stage_dialog
wine_prefix_make "$preview_prefix"
wait_for_person "Enter: on to the preview"
stage_preview 152 112
stage_preview 320 180
wait_for_person "Enter: on to the saver run"
stage_run

echo
say "summary"
printf '  %s\n' "${exit_codes[@]}"
if [ $interactive -eq 0 ]; then
  say "screenshots:"
  ls -1 "$shots"/*.png | sed 's/^/  /'
fi
