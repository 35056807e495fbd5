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
  echo "$other belongs to $(stat -c %U "$other"), not to you, so nothing can be written there; sudo chown -R $(id -un): $1 gives it back" >&2
  return 1
}

# Only the set-up needs root: a script that was started with sudo by the owner of the clone goes
# on as that owner once the set-up is done, so that build/ stays theirs for every later command.
continue_as_invoking_user() {  # the script's path, its arguments...
  [ "$(id -u)" -eq 0 ] && [ "${SUDO_UID:-0}" -ne 0 ] && [ "$(stat -c %u .)" = "$SUDO_UID" ] || return 0
  echo "[setup] the set-up is done; the rest runs as $SUDO_USER, whose clone this is" >&2
  exec runuser -u "$SUDO_USER" -- "$@"
}
