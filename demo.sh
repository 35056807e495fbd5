#!/usr/bin/env bash
# Shows the 32-bit product at work under Wine 10, as Windows starts it (Debian 12, any user):
#   1. /c   the settings dialog
#   2. /p   the preview, inside a stand-in for the Display control panel, at two sizes
#   3. /s   the saver run: the companion stand-in rds.dat, started from the install folder
# With DISPLAY set to a local display it runs in a window of its own there (tools/run-in-wine's
# nested X server) and waits for you at each stage. Without one it runs on a virtual display
# (Xvfb), takes a screenshot of each stage and prints where it is (build/demo/, or the folder in
# DEMO_SCREENSHOTS).
set -uo pipefail
cd "$(dirname "$0")"
source tools/lib.sh
root=$PWD
work=$root/build/demo-work
say() { printf '[demo] %s\n' "$*"; }
interactive=0
[ -n "${DISPLAY:-}" ] && interactive=1

product=$root/build/win32/ReefholmDuskornRippen.scr
module=$(basename "$product")
panel_exe=$root/build/win64/tools/display_panel.exe
companion=$root/build/win64/tools/companion/rds.dat
key='HKCU\Software\Corvane Entertainment\Reefholm Duskorn Rippen Screensaver'
install_dir='C:\Program Files (x86)\Corvane\Reefholm Duskorn Rippen'
# The sandbox may write only into the work folder: the stages take their screenshots there,
# and they are moved to their folder once the sandbox has ended.
shots=$work/screenshots

reg() { wine64 reg "$@" >>"$work/reg.log" 2>&1; }

# --- helpers -------------------------------------------------------------------------------

# The first X window whose name matches, waiting up to `seconds` for it.
find_window() {  # name regex, seconds
  timeout "$2" xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -1
}

window_geometry() {  # X window -> X Y WIDTH HEIGHT variables
  eval "$(xdotool getwindowgeometry --shell "$1")"
}

# Takes pictures of a part of the screen until `ready` accepts one, or 60 s have passed.
photograph() {  # crop geometry, output file, ready command taking the picture's path
  local crop=$1 out=$2 ready=$3 shot=$work/shot.png
  previous_shot=
  for _ in $(seq 120); do
    sleep 0.5
    import -window root -crop "$crop" +repage -strip "$shot" 2>/dev/null || continue
    $ready "$shot" && break
  done
  mv "$shot" "$out"
  say "  screenshot: $(basename "$out")"
}

# Ready when two pictures in a row are the same: the windows have finished painting.
settled() {
  local current
  current=$(md5sum <"$1")
  [ "$current" = "$previous_shot" ] && return 0
  previous_shot=$current
  return 1
}

# Ready when the picture, or the part of it given, has many colours: a preview or the scene
# has been painted where an empty window has one colour.
colourful() {  # picture, [crop geometry]
  [ "$(convert "$1" ${2:+-crop "$2"} +repage -format %k info:)" -gt 16 ]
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
  # What you type reaches the sandbox through the pipe that tools/run-in-wine copies it into;
  # read shows no prompt of its own on a pipe.
  printf '[demo] %s ' "$1" >&2
  read -r _
}

show_settings() {
  local name value
  for name in MusicVolume SoundVolume ShowCurrentTime; do
    value=$(wine64 reg query "$key" /v "$name" 2>/dev/null | tr -d '\r' \
      | awk -v n="$name" '$1 == n { print $3 }')
    if [ -n "$value" ]; then say "    $name = $((value))"; else say "    $name: not stored"; fi
  done
}

# --- 1. the settings dialog ------------------------------------------------------------------

stage_dialog() {
  say "1. settings dialog: $module /c (the 32-bit start takes a second or two)"
  wine "$product" /c >"$work/dialog.log" 2>&1 &
  local pid=$! window
  window=$(find_window '^Reefholm Frostide Screensaver Settings$' 180)
  if [ -z "$window" ]; then say "  the dialog did not show"; kill "$pid"; return 1; fi
  if [ $interactive -eq 1 ]; then
    say "  move the sliders, tick or clear the box, then press OK (stores them) or Cancel"
  else
    window_geometry "$window"
    xdotool mousemove 0 0
    photograph "${WIDTH}x${HEIGHT}+${X}+${Y}" "$shots/settings-dialog.png" settled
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

# The panel has finished painting, and the preview shows in its screen area.
screen_painted() {
  local sx sy w h
  settled "$1" || return 1
  read -r sx sy w h < <(sed -n 's/^screen=//p' "$report") || return 1
  colourful "$1" "${w}x${h}+$((sx - X))+$((sy - Y))"
}

stage_preview() {  # width, height
  local w=$1 h=$2
  report=$work/panel-$w.txt
  say "2. preview at ${w}x${h}: $module /p <window>, in a stand-in for the Display control panel"
  wine64 "$panel_exe" "$(winpath "$product")" "/p " panel "$w" "$h" closed "$(winpath "$report")" \
    >"$work/panel-$w.log" 2>&1 &
  local pid=$! panel
  panel=$(find_window '^Display Properties$' 60)
  if [ -z "$panel" ]; then say "  the panel did not show"; kill "$pid"; wait "$pid"; return 1; fi
  if [ $interactive -eq 1 ]; then
    say "  the panel's Settings and Preview buttons start the module with /c:<panel> and /s"
    say "  close the panel (OK, Cancel or Esc) to go on"
  else
    window_geometry "$panel"
    xdotool mousemove 0 0
    photograph "${WIDTH}x${HEIGHT}+${X}+${Y}" "$shots/preview-${w}x${h}.png" screen_painted
    keys_to "$panel" Escape
  fi
  wait "$pid"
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
  wine "$product" /s >"$work/run.log" 2>&1 &
  local pid=$! scene
  scene=$(find_window '^rds.dat stand-in$' 180)
  if [ -z "$scene" ]; then say "  the companion did not show"; kill "$pid"; return 1; fi
  if [ $interactive -eq 1 ]; then
    say "  the companion runs full screen: press a key or move the mouse to end it"
  else
    # The scene never settles: the picture is taken once the fish have swum into view.
    sleep 6
    window_geometry "$scene"
    photograph "${WIDTH}x${HEIGHT}+${X}+${Y}" "$shots/saver-run.png" colourful
    # The window covers the screen, so the key reaches it with the pointer where it is: a move
    # would end the companion too.
    say "  pressing a key: the companion ends, and then the module"
    xdotool key space
  fi
  wait "$pid"
  note_exit "/s   saver run" $?
}

# --- the stages, inside the Wine 10 sandbox ---------------------------------------------------

demo_stages() {
  exit_codes=()
  # No window manager on Xvfb or the nested display: Wine draws the window frames itself only
  # when told to.
  reg add "HKCU\\Software\\Wine\\AppDefaults\\$module\\X11 Driver" /v Decorated /d N /f
  reg add 'HKCU\Software\Wine\AppDefaults\display_panel.exe\X11 Driver' /v Decorated /d N /f
  if [ $interactive -eq 0 ]; then
    say "no DISPLAY: running on Xvfb"
  else
    say "running in a window of its own on your display; each stage waits for you"
  fi
  reg delete 'HKCU\Software\Corvane Entertainment' /f

  stage_dialog
  wait_for_person "Enter: on to the preview"
  stage_preview 152 112
  stage_preview 320 180
  wait_for_person "Enter: on to the saver run"
  stage_run

  reg delete "HKCU\\Software\\Wine\\AppDefaults\\$module" /f
  reg delete 'HKCU\Software\Wine\AppDefaults\display_panel.exe' /f
  reg delete 'HKCU\Software\Corvane Entertainment' /f
  echo
  say "summary"
  printf '  %s\n' "${exit_codes[@]}"
}

# --- set-up and builds here, then the stages in the sandbox -----------------------------------

require_usable_clone . || exit 1
./tools/setup-host.sh wine10 || exit 1
run_unprivileged . demo.sh
tools/build.sh win64 display_panel companion || exit 1
tools/build.sh win32 saver || exit 1
rm -rf "$work" && mkdir -p "$shots"
# The bash inside the sandbox gets this script's functions and settings.
export -f $(compgen -A function)
started=$SECONDS
tools/run-in-wine 10 --writable "$work" bash -c \
  "$(declare -p root work interactive product module panel_exe companion key install_dir shots); demo_stages"
code=$?
say "the stages took $((SECONDS - started)) s, after $started s of checks and builds"
if [ $interactive -eq 0 ]; then
  folder=$(realpath -m "${DEMO_SCREENSHOTS:-build/demo}")
  mkdir -p "$folder"
  say "screenshots:"
  # Written in the sandbox: plain files only, never through a link. Named from the clone, which
  # a run that root started may see at another path than root does.
  while IFS= read -r -d '' picture; do
    mv "$picture" "$folder/" && say "  ${folder#"$root/"}/${picture##*/}"
  done < <(find "$shots" -maxdepth 1 -type f -name '*.png' -print0 | sort -z)
fi
exit $code
