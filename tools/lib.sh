# Shell helpers that test.sh and demo.sh share; sourced, not run.

# A file's path as Windows programs under Wine see it: Z: is the Unix root.
winpath() { local p; p=$(realpath -m "$1"); printf 'Z:%s' "${p//\//\\}"; }

# Stops with one line when a folder of the clone holds files of another user, as a command run
# with sudo leaves them: every write there would fail, each with an error of its own.
require_own_files() {  # folder
  local other
  [ "$(id -u)" -ne 0 ] && [ -e "$1" ] || return 0
  other=$(find "$1" ! -user "$(id -u)" -print -quit 2>/dev/null)
  [ -z "$other" ] && return 0
  echo "$other belongs to $(stat -c %U "$other"), not to you, so nothing can be written there; sudo chown -R $(id -un): $(quoted "$(realpath -m "$1")") gives it back" >&2
  return 1
}

# A text in single quotes, to be pasted into a shell as it stands.
quoted() { local q="'\\''"; printf "'%s'" "${1//\'/$q}"; }

# Stops with one line when the clone lies where the tiers cannot run it: on a file system mounted
# noexec, where the built programs cannot start, or in a folder whose path holds a character that
# a Windows path cannot, where the Windows programs cannot name its files.
require_usable_clone() {  # the clone's folder
  local top
  top=$(realpath -m "$1")
  if [[ "$top" =~ [\\:*?\"\<\>\|[:cntrl:]] ]]; then
    echo "$top: the path holds a character that a Windows path cannot (\\ : * ? \" < > | or a control character), so the Windows programs cannot name the clone's files; clone it into another folder" >&2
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
