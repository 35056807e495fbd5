# Shell helpers that test.sh and demo.sh share; sourced, not run.

# A file's path as Windows programs under Wine see it: Z: is the Unix root.
winpath() { local p; p=$(realpath -m "$1"); printf 'Z:%s' "${p//\//\\}"; }

# Stops with one line when a folder of the clone holds files of another user, as a command run
# with sudo leaves them: every write there would fail, each with an error of its own.
require_own_files() {  # folder
  local folder=$1 depth=() other
  [ "$(id -u)" -ne 0 ] || return 0
  # A folder still to be made is made in the nearest one that is there.
  while [ ! -e "$folder" ]; do folder=$(dirname "$folder") depth=(-maxdepth 0); done
  other=$(find "$folder" "${depth[@]}" ! -user "$(id -u)" -print -quit 2>/dev/null)
  [ -z "$other" ] && return 0
  echo "$other belongs to $(stat -c %U "$other"), not to you, so nothing can be written there; $(as_root "chown -R $(id -un): $(quoted "$(realpath -m "$folder")")") gives it back" >&2
  return 1
}

# A command that needs root, as this machine runs it, for a line that names it: with sudo where
# there is sudo; minimal Debian images have none, and there the line says to run it as root.
as_root() {  # command
  if command -v sudo >/dev/null; then printf 'sudo %s' "$1"; else printf 'as root, %s' "$1"; fi
}

# A text in single quotes, to be pasted into a shell as it stands.
quoted() { local q="'\\''"; printf "'%s'" "${1//\'/$q}"; }

# Stops with one line when the clone lies where the tiers cannot run it, before anything is
# built: on a file system mounted noexec, where the built programs cannot start; under a path
# that the Windows programs cannot name, because it holds a character a Windows path cannot
# (\ : * ? " < > | or a control character) or a byte outside ASCII (the programs see the path
# in the system code page, 1252 and 932 in the Japanese runs; a letter such as é is not in 932,
# a Japanese one not in 1252, and what the code page cannot hold reaches them as "?" or a
# look-alike, é as e); or under a path so long that the deepest file the test programs use
# there passes the 259 characters of a Windows path (MAX_PATH with its closing zero, the size
# of the programs' path buffers). That file is the screen picture a failed end-to-end test
# keeps, in a folder named after the test.
require_usable_clone() {  # the clone's folder
  local LC_ALL=C top windows longest deepest length name='<suite>.<test>'
  top=$(realpath -m "$1")
  if [[ "$top" =~ [\\:*?\"\<\>\|] || "$top" =~ [^[:print:]] ]]; then
    echo "$top: the path holds a character that the Windows programs cannot name (\\ : * ? \" < > |, a control character, or one outside ASCII), so they cannot reach the clone's files; clone it into another folder" >&2
    return 1
  fi
  longest=$(sed -nE 's/^TEST(_F)?\(([A-Za-z0-9_]+), *([A-Za-z0-9_]+)\).*/\2.\3/p' "$top"/tests/e2e/*.cpp |
    awk '{ if (length > n) n = length } END { print n + 0 }')
  deepest="build\\test-failures\\wine10\\e2e-64\\$name\\screen.bmp"
  windows=$(winpath "$top")
  length=$((${#windows} + 1 + ${#deepest} - ${#name} + longest))
  if [ "$length" -gt 259 ]; then
    echo "$top: the path is too long for the Windows programs: the deepest file they use below it, $windows\\$deepest, has $length characters with the longest test name, more than the 259 of a Windows path; clone it into a folder whose path has at most $((${#top} - length + 259)) characters" >&2
    return 1
  fi
  if findmnt -n -o OPTIONS -T "$top" | tr , '\n' | grep -qx noexec; then
    echo "$top lies on a file system mounted noexec, where the built programs cannot start; clone it into another folder" >&2
    return 1
  fi
}

# Only the set-up needs root: a script that was started with sudo by the owner of the clone goes
# on as that owner once the set-up is done, so that build/ stays theirs for every later command.
continue_as_invoking_user() {  # the script's path, its arguments...
  [ "$(id -u)" -eq 0 ] && [ "${SUDO_UID:-0}" -ne 0 ] && [ "$(stat -c %u .)" = "$SUDO_UID" ] || return 0
  echo "[setup] the set-up is done; the rest runs as $SUDO_USER, whose clone this is" >&2
  exec runuser -u "$SUDO_USER" -- "$@"
}
