#!/usr/bin/env bash
# Checks that this Debian 12 machine has what the chosen tiers need, and installs what they lack:
#   tools/setup-host.sh [native|fuzz|windows|wine8|wine10|all]...      (default: all)
#     native   the native unit tests: cmake, g++, GoogleTest's sources
#     fuzz     the fuzz targets: clang and libFuzzer
#     windows  the Windows builds: MinGW-w64, llvm-rc, Python (the artwork), ImageMagick (the
#              64-bit test build's pictures)
#     wine8    the Windows builds and Debian 12's Wine 8, 64- and 32-bit: Wine, Xvfb, ImageMagick,
#              bubblewrap that can make a user namespace, a Japanese locale, and where the kernel
#              cannot run i386 programs itself qemu-user 9.1 or later registered for them
#     wine10   the Windows builds and Debian 13's Wine 10 in a root folder of its own, with the
#              same locale, bubblewrap and 32-bit support
#     all      all of the above
# It checks first and changes nothing that serves already, so with everything present it runs
# as any user. What is missing it installs when run as root (what it made that other users cannot
# read, it opens to them); it never deletes, replaces or opens a folder it did not make, nor takes
# away a binfmt_misc registration it did not make. Any other user gets one line that names what
# is missing and the command that installs it.
set -euo pipefail
source "$(dirname "$(realpath "$0")")/lib.sh"
# What the set-up makes (the apt source, the binfmt.d file, the locale, the Wine 10 root and its
# lock) is read by every user, whatever umask sudo passed on.
umask 022

say() { printf '[setup] %s\n' "$*"; }

packages_native=(cmake make g++ googletest)
packages_fuzz=(cmake make clang libclang-rt-14-dev llvm-14)
packages_windows=(cmake make g++-mingw-w64-i686 g++-mingw-w64-x86-64 llvm-14 googletest python3 imagemagick)
packages_wine8=(wine wine64 wine32:i386 fonts-wine xvfb xserver-xephyr imagemagick bubblewrap locales)
# The Wine 10 tiers run everything inside the root but the screen pictures of failed tests,
# which ImageMagick turns into PNG here; the Japanese locale lets its runs start here in it.
packages_wine10=(debootstrap bubblewrap xserver-xephyr imagemagick locales)

# Where the kernel cannot run i386 programs itself (built without IA32 emulation, or started with
# ia32_emulation=0), both Wines run their 32-bit programs on qemu-user from bookworm-backports:
# from version 9.1 on it finds free guest memory quickly, which turns a start of 32-bit Wine from
# minutes into about a second (Debian 12's 7.2 scans its page table on every mmap, and Wine makes
# many while it reserves its address space). The registration's F flag keeps it usable inside the
# root. Where the kernel can, nothing is registered: a registration would make every 32-bit
# program of the machine run emulated, at every boot.
backports_list=/etc/apt/sources.list.d/bookworm-backports.list
qemu_min_version=1:9.1
binfmt_dir=/proc/sys/fs/binfmt_misc
# qemu-user ships the registration for i386 programs, but Debian's qemu-user-binfmt leaves it out
# on amd64, where the kernel usually runs them itself. A link in /etc/binfmt.d to the package's
# own file makes the boot register it again, wherever the boot applies binfmt.d (systemd-binfmt).
binfmt_conf=/etc/binfmt.d/qemu-i386.conf
qemu_binfmt_conf=/usr/share/qemu/binfmt.d/qemu-i386.conf
# The start of an i386 ELF file (e_machine 3), as binfmt_misc lists a registration's magic.
i386_elf_magic=7f454c4601010100000000000000000002000300
# A registration is the set-up's own when it has the name qemu-i386 and runs one of the files
# qemu-user names for i386 programs; one of another name or interpreter is someone else's.
own_registration_name=qemu-i386
own_interpreters=(/usr/libexec/qemu-binfmt/i386-binfmt-P /usr/bin/qemu-i386)
# A whole static i386 program that exits with 42 at once (exit through int 0x80), loaded at
# 0x8048000. Its header differs from an ordinary one in its last padding byte, which the kernel
# ignores and qemu-user's registration requires to be 0, so the kernel runs it itself even where
# qemu-i386 is registered.
i386_probe=7f454c46010101000000000000000001020003000100000054800408340000000000000000000000340020000100000000000000
i386_probe+=0100000000000000008004080080040860000000600000000500000000100000
i386_probe+=b801000000bb2a000000cd80

# The second Wine: Debian 13's Wine 10 in a root folder of its own, entered with bubblewrap
# (tools/run-in-wine). It lives outside the work tree, so that every clone on this machine
# shares it, and is made again only when it lacks a package of the list. It is made in a
# folder beside it and renamed when complete, so an interrupted run leaves no half root. The
# lock beside it is held shared by every Wine 10 run and taken whole to replace the root: the
# replacing waits until those runs have ended, and a second set-up until the first is done.
wine10_root=${SAVER_WINE10_ROOT:-/var/cache/reefholm-saver/debian13-wine10}
wine10_packages="wine wine64 wine32:i386 fonts-wine xdotool xvfb imagemagick locales"

# A Japanese locale, in which Wine takes code page 932 as the system code page: one test runs
# the module there, where 0x5C is also the second byte of some characters. On the host it is
# listed in /etc/locale.gen, since an upgrade of the locales package runs locale-gen, which makes
# the listed locales only and drops one made by localedef alone. Inside the Wine 10 root, which
# is never upgraded but made again, localedef serves.
make_japanese_locale="localedef -i ja_JP -f UTF-8 ja_JP.UTF-8"
locale_gen=/etc/locale.gen
japanese_locale_line='ja_JP.UTF-8 UTF-8'
japanese_locale_pattern='ja_JP\.UTF-8 +UTF-8 *'

# --- checks: none of them needs root ------------------------------------------------------------

package_present() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

qemu_present() {
  local have
  have=$(dpkg-query -W -f='${Version}' qemu-user 2>/dev/null) || return 1
  [ -n "$have" ] && dpkg --compare-versions "$have" ge "$qemu_min_version"
}

# The line of qemu-user's registration file (":name:type:offset:magic:mask:interpreter:flags"),
# and the interpreter it names.
packaged_registration() { grep -m1 '^:' "$qemu_binfmt_conf" 2>/dev/null || true; }
packaged_interpreter() { packaged_registration | cut -d: -f7; }

binfmt_switched_on() { [ "$(cat "$binfmt_dir/status" 2>/dev/null)" = enabled ]; }

# The registrations binfmt_misc lists (it also holds its own files status and register).
registrations() {
  local entry
  for entry in "$binfmt_dir"/*; do
    case ${entry##*/} in status | register | '*') ;; *) [ -f "$entry" ] && echo "$entry" ;; esac
  done
}

# Whether a registration, switched on, takes a file that starts with these bytes, as the kernel
# matches them: its magic against the bytes at its offset, under its mask. One registered by
# file name extension takes none, as the files here have no extension.
registration_takes() {  # registration, the file's first bytes in hex
  local head=$2 state key value offset=0 magic='' mask='' i byte bits
  read -r state <"$1" && [ "$state" = enabled ] || return 1
  while read -r key value; do
    case $key in offset) offset=$value ;; magic) magic=$value ;; mask) mask=$value ;; esac
  done <"$1"
  [ -n "$magic" ] || return 1
  for ((i = 0; i < ${#magic} / 2; i++)); do
    byte=${head:2 * (offset + i):2}  # the kernel reads past a file's end as zeros
    bits=${mask:2 * i:2}
    (( ((16#${byte:-00} ^ 16#${magic:2 * i:2}) & 16#${bits:-ff}) == 0 )) || return 1
  done
}

registration_interpreter() { sed -n 's/^interpreter //p' "$1"; }

own_registration() {  # registration
  local interpreter
  interpreter=$(registration_interpreter "$1")
  [ "${1##*/}" = "$own_registration_name" ] && [[ " ${own_interpreters[*]} " == *" $interpreter "* ]]
}

# The first registration someone else made that stands where the set-up's would: one switched on
# that takes i386 programs, or one under the set-up's name.
foreign_registration() {
  local entry
  while read -r entry; do
    own_registration "$entry" && continue
    if registration_takes "$entry" "$i386_elf_magic" || [ "${entry##*/}" = "$own_registration_name" ]; then
      echo "$entry"
      return
    fi
  done < <(registrations)
}

# The kernel runs i386 programs itself when the probe program exits with its 42. No registration
# takes the probe where only qemu-user's is there; should another take it, the answer is no, and
# the registration the set-up then needs meets that one (foreign_registration). The probe is
# written where programs may start (a folder mounted noexec would make any program fail).
kernel_runs_i386() {
  local entry folder probe code=1
  while read -r entry; do
    registration_takes "$entry" "$i386_probe" && return 1
  done < <(binfmt_switched_on && registrations)
  for folder in "${TMPDIR:-/tmp}" /dev/shm /var/tmp; do
    [ -d "$folder" ] && [ -w "$folder" ] || continue
    findmnt -n -o OPTIONS -T "$folder" | tr , '\n' | grep -qx noexec && continue
    probe=$(mktemp -d "$folder/saver-i386-probe.XXXXXX") || continue
    printf "$(sed 's/../\\x&/g' <<<"$i386_probe")" >"$probe/probe"
    chmod +x "$probe/probe"
    code=$({ "$probe/probe"; echo $?; } 2>/dev/null)  # a crash is an answer, not a message
    rm -rf "$probe"
    [ "$code" = 42 ]
    return
  done
  return 1
}

# binfmt_misc is switched on, and so is some registration for i386 ELF programs that has the F
# flag and runs them on the interpreter qemu-user's file names.
binfmt_registered() {
  local interpreter entry
  interpreter=$(packaged_interpreter)
  [ -n "$interpreter" ] && binfmt_switched_on || return 1
  for entry in "$binfmt_dir"/*; do
    [ -f "$entry" ] && grep -qx enabled "$entry" &&
      grep -qx "magic $i386_elf_magic" "$entry" &&
      grep -q '^flags: .*F' "$entry" &&
      grep -qxF "interpreter $interpreter" "$entry" && return 0
  done 2>/dev/null
  return 1
}

# The boot registers it again.
binfmt_kept() { [ -f "$binfmt_conf" ]; }

locale_listed() { grep -qxE "$japanese_locale_pattern" "$locale_gen" 2>/dev/null; }
locale_present() { locale -a 2>/dev/null | grep -qx 'ja_JP.utf8' && locale_listed; }

# What the Wine 10 root folder is: "complete" when its stamp names every package of the list (a
# root made with more serves too); "outdated" when the set-up made it (it holds the stamp) with
# fewer, or did not finish it; "missing"; "foreign" when it is a folder without the stamp, which
# the set-up did not make and never deletes; "hidden" when this user cannot look inside.
wine10_root_state() {
  local stamp="$wine10_root/.saver-root" package
  if [ ! -e "$wine10_root" ]; then
    [ -e "$(dirname "$wine10_root")" ] && [ ! -x "$(dirname "$wine10_root")" ] && echo hidden || echo missing
  elif [ -d "$wine10_root" ] && [ ! -x "$wine10_root" ]; then
    echo hidden
  elif [ ! -f "$stamp" ]; then
    echo foreign
  elif [ ! -r "$stamp" ]; then
    echo hidden
  else
    for package in $wine10_packages; do
      [[ " $(cat "$stamp") " == *" $package "* ]] || { echo outdated; return; }
    done
    echo complete
  fi
}

# The first folder on the way to the root that other users cannot pass, as a run of the tests
# needs to (none where it prints nothing); a folder still to be made is made open.
closed_folder_on_the_way() {
  local folder
  folder=$(dirname "$(realpath -m "$wine10_root")")
  while [ ! -e "$folder" ]; do folder=$(dirname "$folder"); done
  while :; do
    [ -z "$(find "$folder" -maxdepth 0 ! -perm -o=x 2>/dev/null)" ] || { echo "$folder"; return; }
    [ "$folder" != / ] || return 0
    folder=$(dirname "$folder")
  done
}

# Every user can list the root folder, and read its stamp and the lock beside it.
wine10_root_open() {
  [ -z "$(find "$wine10_root" -maxdepth 0 ! -perm -o=rx)" ] &&
    [ -z "$(find "$wine10_root/.saver-root" "$wine10_root.lock" ! -perm -o=r 2>&1)" ]
}

# bubblewrap, which every Wine run enters, makes a user namespace; a locked-down container or
# kernel refuses one to users without privileges (kernel.unprivileged_userns_clone=0,
# user.max_user_namespaces=0, AppArmor's restriction of unprivileged user namespaces). The tests
# run as such a user, so it is tried as one: the caller, or for root the user nobody (where root
# can become nobody: root of a user namespace that maps no other user tries as itself). When it
# fails, bubblewrap's own first line says why.
user_namespace_refused() {
  local try=(bwrap --unshare-user --ro-bind / / true) why
  local as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  if [ "$(id -u)" -eq 0 ] && "${as_nobody[@]}" true 2>/dev/null; then try=("${as_nobody[@]}" "${try[@]}"); fi
  why=$(cd / && "${try[@]}" 2>&1) && return 1
  echo "${why%%$'\n'*}"
}

refuse_without_user_namespaces() {
  local why
  why=$(user_namespace_refused) || return 0
  echo "[setup] bubblewrap cannot make a user namespace here for a user without privileges ($why), so no Wine run can start; allow them (kernel.unprivileged_userns_clone=1, user.max_user_namespaces above 0, or kernel.apparmor_restrict_unprivileged_userns=0), or run the tests where they are allowed" >&2
  exit 1
}

# --- the work, as root ---------------------------------------------------------------------------

# The URI this machine's own apt sources use for a Debian suite (one-line or deb822 format alike,
# as apt itself reads them), so that added suites come from the same, reachable mirror.
debian_mirror() {  # suite
  apt-get indextargets --no-release-info --format '$(RELEASE) $(REPO_URI)' 2>/dev/null \
    | awk -v suite="$1" '$1 == suite { print $2; found = 1; exit } END { exit !found }'
}

install_packages() {  # package...
  if [[ " $* " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    say "adding the i386 architecture (32-bit Wine)"
    dpkg --add-architecture i386
  fi
  say "installing $#: $* (several minutes on a fresh machine)"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q -o=Dpkg::Use-Pty=0 >/dev/null
  apt-get install -y -q -o=Dpkg::Use-Pty=0 --no-install-recommends "$@" \
    | grep -E '^(Setting up|Unpacking)' | awk '{ n++; if (n % 25 == 0) printf "[setup]   %d package steps done\n", n }'
  say "packages installed"
}

install_backports_qemu() {
  # A source of the machine's own that names the suite serves; a second one would only doubt it.
  if ! debian_mirror bookworm-backports >/dev/null; then
    local mirror
    mirror=$(debian_mirror bookworm) || { say "no apt source names the bookworm suite"; return 1; }
    echo "deb $mirror bookworm-backports main" >"$backports_list"
  fi
  say "installing qemu-user from bookworm-backports (runs the 32-bit Wine)"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q -o=Dpkg::Use-Pty=0 >/dev/null
  apt-get install -y -q -o=Dpkg::Use-Pty=0 --no-install-recommends -t bookworm-backports qemu-user >/dev/null
  say "qemu-user $(dpkg-query -W -f='${Version}' qemu-user) installed"
}

# The kernel cannot run 32-bit x86 code here, so 32-bit Wine runs on qemu-i386 through binfmt_misc.
# The F flag keeps the interpreter file that was opened at registration, so a qemu-user this
# script has just installed is registered afresh. The registration is the line of the package's
# file, written as the boot writes it. Everything it needs is checked before the set-up's own
# earlier registration gives way, so a set-up that cannot register leaves the one that works;
# someone else's it never takes away.
register_binfmt() {
  local line interpreter entry
  refuse_foreign_registration
  if [ ! -e "$binfmt_dir/register" ]; then
    mount -t binfmt_misc binfmt_misc "$binfmt_dir" 2>/dev/null || true
  fi
  if [ ! -e "$binfmt_dir/register" ]; then
    say "binfmt_misc is not available: 32-bit programs cannot run here"
    return 1
  fi
  binfmt_switched_on || refuse_binfmt_off
  line=$(packaged_registration) interpreter=$(packaged_interpreter)
  if [ -z "$interpreter" ]; then
    say "$qemu_binfmt_conf is missing or holds no registration; apt-get install --reinstall qemu-user brings it back"
    return 1
  fi
  if [ ! -x "$interpreter" ]; then
    say "$interpreter, which $qemu_binfmt_conf registers, is missing; apt-get install --reinstall qemu-user brings it back"
    return 1
  fi
  entry=$binfmt_dir/$own_registration_name
  if [ -e "$entry" ]; then echo -1 >"$entry" || return 1; fi
  echo "$line" >"$binfmt_dir/register" || return 1
  binfmt_registered || { say "binfmt_misc took the registration, but it does not serve: see $binfmt_dir"; return 1; }
  say "binfmt: registered $interpreter for i386 ELF programs"
}

refuse_foreign_registration() {
  local entry
  entry=$(foreign_registration)
  [ -n "$entry" ] || return 0
  echo "[setup] $entry is a binfmt_misc registration for i386 programs that this set-up did not make (it runs $(registration_interpreter "$entry")), and it stands where qemu-i386's would; the set-up leaves it in place: remove it if it may go (as root, echo -1 >$entry) and run the set-up again" >&2
  exit 1
}

# Switched off as a whole, binfmt_misc runs no registration; that switch is not the set-up's.
refuse_binfmt_off() {
  echo "[setup] binfmt_misc is switched off as a whole ($binfmt_dir/status), so no registration runs 32-bit programs; the set-up leaves that switch to you: as root, echo 1 >$binfmt_dir/status" >&2
  exit 1
}

# The boot registers it again, wherever it applies binfmt.d; that folder belongs to systemd and
# is missing where systemd is not installed.
keep_binfmt() {
  mkdir -p "$(dirname "$binfmt_conf")"
  ln -sfn "$qemu_binfmt_conf" "$binfmt_conf"
  say "binfmt: $binfmt_conf registers it again at every boot that applies binfmt.d"
}

# The line commented out, as Debian ships the file, is switched on; where there is none, it is added.
make_host_locale() {
  if ! locale_listed; then
    if grep -qxE "# *$japanese_locale_pattern" "$locale_gen" 2>/dev/null; then
      sed -i -E "s/^# *$japanese_locale_pattern\$/$japanese_locale_line/" "$locale_gen"
    else
      echo "$japanese_locale_line" >>"$locale_gen"
    fi
  fi
  locale-gen >/dev/null
  say "made the ja_JP.UTF-8 locale, listed in $locale_gen"
}

# Gives every user what a Wine 10 run opens of what the set-up made: the root folder's list, its
# stamp and the lock. A redirection keeps the mode of a lock that is there already.
open_wine10_root() {
  chmod a+rx "$wine10_root"
  : >>"$wine10_root.lock"
  chmod a+r "$wine10_root/.saver-root" "$wine10_root.lock"
}

refuse_foreign() {  # folder
  echo "[setup] $1 has no .saver-root in it, so this set-up did not make it and leaves it alone; remove it yourself, or name another folder in SAVER_WINE10_ROOT" >&2
  exit 1
}

refuse_closed_folder() {  # folder
  echo "[setup] $1, on the way to the Wine 10 root $wine10_root, is closed to other users (mode $(stat -c %a "$1")), whom the tests run as; the set-up did not make it and leaves its mode alone: open it (as root, chmod o+x $(quoted "$1")), or name a root elsewhere in SAVER_WINE10_ROOT" >&2
  exit 1
}

# Removes a root folder the set-up made, with whatever a debootstrap that stopped half-way left
# mounted in it (proc, sys): every mount below it is unmounted first, the deepest first, and the
# removal never crosses into another file system, so nothing of the host's goes with it. The
# mount points come from mountinfo, where a blank or a backslash of a path is an octal escape.
remove_made_root() {  # folder
  local top mounts mount
  top=$(realpath -m "$1")
  [ -e "$top" ] || return 0
  mapfile -t mounts < <(awk '{ print $5 }' /proc/self/mountinfo | while read -r mount; do
    mount=$(printf '%b' "$mount")
    [[ "$mount" == "$top" || "$mount" == "$top"/* ]] && echo "$mount"
  done | sort -r)
  for mount in "${mounts[@]}"; do
    umount "$mount" || { say "$mount, mounted inside $top, cannot be unmounted; unmount it and run the set-up again"; return 1; }
  done
  rm -rf --one-file-system "$top"
}

# apt inside the root runs in its own mount, process and IPC namespaces and a session of its own,
# with the host's network for the mirror and only the capabilities installing packages takes:
# files' owners and modes (CAP_CHOWN, CAP_FOWNER; CAP_DAC_OVERRIDE for the _apt user's folders),
# set-group-id bits for groups root is not in (CAP_FSETID), file capabilities that package
# scripts set (CAP_SETFCAP; without it they fall back to set-user-id root), and the _apt user
# that downloads (CAP_SETUID, CAP_SETGID). Without any of them a package fails or comes out
# different; nothing else is needed, and without the others no package script can mount a disk
# or make a device node.
root_apt_capabilities=(CAP_CHOWN CAP_DAC_OVERRIDE CAP_FOWNER CAP_FSETID CAP_SETFCAP CAP_SETUID CAP_SETGID)

make_wine10_root() {
  local lock
  mkdir -p "$(dirname "$wine10_root")"
  exec {lock}>>"$wine10_root.lock"
  if ! flock -n "$lock"; then
    say "waiting for the Wine 10 runs or the set-up that use $wine10_root to end"
    flock "$lock"
  fi
  # Another set-up may have made it while this one waited.
  case $(wine10_root_state) in
    complete) open_wine10_root; say "Wine 10 root present: $wine10_root"; return ;;
    foreign) refuse_foreign "$wine10_root" ;;
  esac
  local mirror partial="$wine10_root.partial" started=$SECONDS capability caps=()
  # A half-made root of an earlier set-up holds the stamp, written before anything else.
  [ ! -e "$partial" ] || [ -f "$partial/.saver-root" ] || refuse_foreign "$partial"
  mirror=$(debian_mirror bookworm) || { say "no apt source names the bookworm suite"; return 1; }
  say "making the Debian 13 root with Wine 10 in $wine10_root (a few minutes, about 2.2 GB)"
  remove_made_root "$partial"
  mkdir "$partial"
  echo "unfinished" >"$partial/.saver-root"
  debootstrap --variant=minbase trixie "$partial" "$mirror" >"$partial.log" 2>&1 \
    || { tail -20 "$partial.log"; return 1; }
  for capability in "${root_apt_capabilities[@]}"; do caps+=(--cap-add "$capability"); done
  bwrap --bind "$partial" / --dev /dev --proc /proc --perms 1777 --tmpfs /tmp \
        --ro-bind /etc/resolv.conf /etc/resolv.conf --unshare-pid --unshare-ipc --new-session \
        --die-with-parent --cap-drop ALL "${caps[@]}" --clearenv \
        --setenv DEBIAN_FRONTEND noninteractive --setenv PATH /usr/sbin:/usr/bin:/sbin:/bin \
        /bin/sh -c "dpkg --add-architecture i386 && apt-get update -q &&
                    apt-get install -y -q --no-install-recommends $wine10_packages && apt-get clean &&
                    $make_japanese_locale" \
        </dev/null >>"$partial.log" 2>&1 || { tail -20 "$partial.log"; return 1; }
  echo "trixie: $wine10_packages" >"$partial/.saver-root"
  # Only a root this set-up made (it holds the stamp) is replaced.
  remove_made_root "$wine10_root"
  mv "$partial" "$wine10_root"
  mv "$partial.log" "$wine10_root.log"
  open_wine10_root
  say "Wine 10 root ready after $((SECONDS - started)) s"
}

# --- the user that root's runs go on as ------------------------------------------------------------

# No test program runs as root: started as root in a clone of root's, the scripts go on as this
# system user (run_unprivileged in tools/lib.sh), the way apt hands its downloads to _apt. It
# owns only its home; the clone folder beside it is root's and stays empty, a mount point where
# a run binds a clone that lies where the user cannot reach it. Made when missing, whatever the
# needs; what is there already is left as it is.
make_run_user() {
  local base=${run_user_clone%/*}
  if ! getent passwd "$run_user" >/dev/null; then
    useradd --system --user-group --no-create-home --home-dir "$base/home" --shell /usr/sbin/nologin "$run_user"
    say "made the system user $run_user, as whom root's runs go on"
  fi
  [ -d "$base" ] || install -d -m 755 "$base"
  [ -d "$base/home" ] || install -d -m 700 -o "$run_user" -g "$(id -g "$run_user")" "$base/home"
  [ -d "$run_user_clone" ] || install -d -m 755 "$run_user_clone"
}

# --- what the chosen needs lack, then the work -----------------------------------------------------

needs=("$@")
[ ${#needs[@]} -gt 0 ] || needs=(all)
want_native=0 want_fuzz=0 want_windows=0 want_wine8=0 want_wine10=0
for need in "${needs[@]}"; do
  case "$need" in
    native) want_native=1 ;;
    fuzz) want_fuzz=1 ;;
    windows) want_windows=1 ;;
    wine8) want_windows=1 want_wine8=1 ;;
    wine10) want_windows=1 want_wine10=1 ;;
    all) want_native=1 want_fuzz=1 want_windows=1 want_wine8=1 want_wine10=1 ;;
    *) sed -n '2,12p' "$0" >&2; exit 2 ;;
  esac
done

wanted=()
[ $want_native = 1 ] && wanted+=("${packages_native[@]}")
[ $want_fuzz = 1 ] && wanted+=("${packages_fuzz[@]}")
[ $want_windows = 1 ] && wanted+=("${packages_windows[@]}")
[ $want_wine8 = 1 ] && wanted+=("${packages_wine8[@]}")
[ $want_wine10 = 1 ] && wanted+=("${packages_wine10[@]}")
missing_packages=()
for package in $(printf '%s\n' "${wanted[@]}" | sort -u); do
  package_present "$package" || missing_packages+=("$package")
done
need_qemu=0 need_binfmt=0 need_boot_file=0 need_locale=0 root_state=complete need_root_modes=0
namespaces_tried=0
if [ $want_wine8 = 1 ] || [ $want_wine10 = 1 ]; then
  if kernel_runs_i386; then
    # What an earlier set-up registered here makes every 32-bit program run emulated: root takes
    # it away (only the set-up's own: its name, its interpreter, its boot link); any other user
    # is told.
    take_away=''
    [ "$(readlink "$binfmt_conf")" != "$qemu_binfmt_conf" ] || take_away="rm $binfmt_conf"
    entry=$binfmt_dir/$own_registration_name
    if own_registration "$entry" 2>/dev/null && registration_takes "$entry" "$i386_elf_magic"; then
      take_away+="${take_away:+; }echo -1 >$entry"
    fi
    if [ -n "$take_away" ] && [ "$(id -u)" -ne 0 ]; then
      echo "[setup] note: this kernel runs i386 programs itself, so 32-bit Wine needs no qemu-i386, which an earlier set-up registered for them (every 32-bit program it takes runs emulated); $(as_root "sh -c '$take_away'") takes it away" >&2
    fi
  else
    qemu_present || need_qemu=1
    binfmt_registered || need_binfmt=1
    if [ $need_binfmt = 1 ] || [ $need_qemu = 1 ]; then
      [ ! -e "$binfmt_dir/status" ] || binfmt_switched_on || refuse_binfmt_off
      refuse_foreign_registration
    fi
    binfmt_kept || need_boot_file=1
  fi
  locale_present || need_locale=1
  if command -v bwrap >/dev/null; then refuse_without_user_namespaces; namespaces_tried=1; fi
fi
if [ $want_wine10 = 1 ]; then
  closed=$(closed_folder_on_the_way)
  [ -z "$closed" ] || refuse_closed_folder "$closed"
  root_state=$(wine10_root_state)
  [ "$root_state" != foreign ] || refuse_foreign "$wine10_root"
  [ "$root_state" != complete ] || wine10_root_open || need_root_modes=1
fi
is_root=0
[ "$(id -u)" -ne 0 ] || is_root=1
[ $is_root = 0 ] || make_run_user
# By its full path, which serves from any folder.
setup_command="$(printf %q "$(realpath "$0")") ${needs[*]}"

lacking=()
case ${#missing_packages[@]} in
  0) ;;
  1) lacking+=("the package ${missing_packages[*]}") ;;
  *) lacking+=("the packages ${missing_packages[*]}") ;;
esac
[ $need_qemu = 0 ] || lacking+=("qemu-user $qemu_min_version or later from bookworm-backports")
if [ $need_binfmt = 1 ]; then
  if [ $need_boot_file = 0 ]; then
    lacking+=("qemu-i386 registered with binfmt_misc ($binfmt_conf registers it at boot only where the boot applies binfmt.d, which this one did not)")
  else
    lacking+=("qemu-i386 registered with binfmt_misc, at boot too")
  fi
elif [ $need_boot_file = 1 ]; then
  # Running needs a registration that works now; the boot file is the set-up's own concern.
  [ $is_root = 1 ] && lacking+=("$binfmt_conf") ||
    echo "[setup] note: qemu-i386 is registered, but nothing registers it again at the next boot ($binfmt_conf is missing); $(as_root "$setup_command") adds it" >&2
fi
[ $need_locale = 0 ] || lacking+=("the ja_JP.UTF-8 locale, listed in $locale_gen")
case $root_state in
  missing | outdated) lacking+=("the Wine 10 root $wine10_root") ;;
  hidden) lacking+=("the Wine 10 root $wine10_root, which you cannot read") ;;
esac
[ $need_root_modes = 0 ] || lacking+=("the Wine 10 root $wine10_root readable for every user")
[ -z "${take_away:-}" ] || [ $is_root = 0 ] || lacking+=("the qemu-i386 registration an earlier set-up made taken away")
if [ ${#lacking[@]} -eq 0 ]; then
  say "present: what ${needs[*]} needs"
  exit 0
fi
if [ $is_root = 0 ]; then
  lacks=$(printf '%s, ' "${lacking[@]}")
  echo "[setup] missing for ${needs[*]}: ${lacks%, }; $(as_root "$setup_command") installs it" >&2
  exit 1
fi

[ ${#missing_packages[@]} -eq 0 ] || install_packages "${missing_packages[@]}"
if [ -n "${take_away:-}" ]; then
  sh -c "$take_away"
  say "this kernel runs i386 programs itself: took away the qemu-i386 registration an earlier set-up made ($take_away)"
fi
if [ $want_wine8 = 1 ] || [ $want_wine10 = 1 ]; then
  [ $namespaces_tried = 1 ] || refuse_without_user_namespaces
fi
if [ $need_qemu = 1 ]; then install_backports_qemu; need_binfmt=1; fi
[ $need_binfmt = 0 ] || register_binfmt
[ $need_boot_file = 0 ] || keep_binfmt
[ $need_locale = 0 ] || make_host_locale
case $root_state in
  complete) [ $need_root_modes = 0 ] || { open_wine10_root; say "the Wine 10 root $wine10_root is readable for every user again"; } ;;
  *) make_wine10_root ;;
esac
say "ready for ${needs[*]} after $SECONDS s"
