# Shell helpers that the scripts share; sourced, not run.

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
# keeps, in a folder named after the test, below the folder of its run's logs (named by the
# time the run started).
require_usable_clone() {  # the clone's folder
  local LC_ALL=C top windows longest deepest length name='<suite>.<test>'
  top=$(realpath -m "$1")
  if [[ "$top" =~ [\\:*?\"\<\>\|] || "$top" =~ [^[:print:]] ]]; then
    echo "$top: the path holds a character that the Windows programs cannot name (\\ : * ? \" < > |, a control character, or one outside ASCII), so they cannot reach the clone's files; clone it into another folder" >&2
    return 1
  fi
  longest=$(sed -nE 's/^TEST(_F)?\(([A-Za-z0-9_]+), *([A-Za-z0-9_]+)\).*/\2.\3/p' "$top"/tests/e2e/*.cpp |
    awk '{ if (length > n) n = length } END { print n + 0 }')
  deepest="build\\test-logs\\YYYYmmdd-HHMMSS\\wine10\\e2e-64\\$name\\screen.bmp"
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

# The system user that root's runs go on as in a clone that root owns (tools/setup-host.sh makes
# it), and the empty folder where such a run binds the clone when that user cannot reach it
# where it lies, as under /root.
run_user=reefholm-saver
run_user_clone=/var/lib/reefholm-saver/clone

# Only the set-up needs root. Started as root, every script that runs what it built or Wine calls
# this right after its set-up check, and the script starts again as a user without privileges:
# the clone's owner, or in a clone of root's, $run_user. So no build, test program or Wine run
# is the host's root, and nothing a run leaves (a set-user-id file, say) can give anyone root.
# The run gets a mount namespace of its own, where the clone can be bound for that user.
run_unprivileged() {  # the clone's folder, the script's path in it, its arguments...
  [ "$(id -u)" -eq 0 ] || return 0
  local lib
  lib=$(cd "$1" && pwd -P)/tools/lib.sh
  exec unshare --mount --propagation private -- bash -c 'source "$0" && continue_unprivileged "$@"' "$lib" "$@"
}

# The rest of run_unprivileged, as root in the run's own mount namespace. The user gets build/,
# and the clone at its own path, or bound at $run_user_clone where the path is closed to it. It
# runs with no capability and no way to gain one (no_new_privs), with its own HOME.
continue_unprivileged() {  # the clone's folder, the script's path in it, its arguments...
  local top script=$2 owner entry user uid gid home place here unreadable
  top=$(cd "$1" && pwd -P)
  shift 2
  owner=$(stat -c %u "$top")
  if [ "$owner" -ne 0 ]; then
    entry=$(getent passwd "$owner") ||
      { echo "$top belongs to uid $owner, who is no user of this machine, so root's run cannot go on as its owner; give the clone to a user (chown -R)" >&2; exit 1; }
  else
    entry=$(getent passwd "$run_user") ||
      { echo "$top is root's, and root's runs go on as the user $run_user, who is missing; $(realpath "$top/tools/setup-host.sh") makes it" >&2; exit 1; }
  fi
  IFS=: read -r user _ uid gid _ home _ <<<"$entry"
  local as_user=(setpriv --reuid="$uid" --regid="$gid" --init-groups --inh-caps=-all --no-new-privs --)
  place=$top
  if ! "${as_user[@]}" test -x "$top"; then
    [ "$owner" -eq 0 ] ||
      { echo "$top: its owner $user cannot reach it there, so root's run cannot go on as $user; move the clone to where $user can" >&2; exit 1; }
    place=$run_user_clone
    mount --rbind "$top" "$place" || exit 1
  fi
  unreadable=$("${as_user[@]}" find "$place" -path "$place/build" -prune -o \( ! -readable -o -type d ! -executable \) -print -quit 2>/dev/null)
  if [ -n "$unreadable" ]; then
    echo "${unreadable/#"$place"/$top}: $user, as whom root's run goes on, cannot read it; chmod -R a+rX $(quoted "$top") opens the clone to every user" >&2
    exit 1
  fi
  # Never through a link: build/ may hold what an earlier run left.
  mkdir -p "$place/build" && chown -R -P -h "$uid:$gid" "$place/build" || exit 1
  hand_over_display_cookie
  here=$(pwd -P)
  [[ "$here/" != "$top/"* ]] || here=$place${here#"$top"}
  cd "$here" || exit 1
  if [ "$place" = "$top" ]; then
    echo "[root] the rest runs as $user (uid $uid), who now owns build/" >&2
  else
    echo "[root] the rest runs as $user (uid $uid), who now owns build/, with the clone bound at $place" >&2
  fi
  exec "${as_user[@]}" env -u XDG_RUNTIME_DIR HOME="$home" USER="$user" LOGNAME="$user" "$place/$script" "$@"
}

# With a local display, the user needs its cookie: the file in use where the user can read it
# (the caller's own under sudo), else a copy of this display's cookie alone, which the user
# writes into build/ itself; root's other cookies stay root's.
hand_over_display_cookie() {  # uses as_user and place of continue_unprivileged
  [ -n "${DISPLAY:-}" ] || return 0
  local cookies=${XAUTHORITY:-$HOME/.Xauthority} copy=$place/build/display-cookie
  if "${as_user[@]}" test -r "$cookies"; then
    export XAUTHORITY=$cookies
    return 0
  fi
  unset XAUTHORITY
  "${as_user[@]}" rm -f "$copy"
  if command -v xauth >/dev/null; then
    xauth -f "$cookies" nextract - "$DISPLAY" 2>/dev/null | "${as_user[@]}" xauth -q -f "$copy" nmerge - 2>/dev/null
  fi
  if "${as_user[@]}" test -s "$copy"; then
    export XAUTHORITY=$copy
  else
    echo "[root] no cookie for DISPLAY=$DISPLAY to hand over (none in $cookies, or no xauth); the run tries the one in ~/.Xauthority of its user" >&2
  fi
}
